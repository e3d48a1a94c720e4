// The engine feature adapter: turns member classes and features into the topology engine's records
// (GK_ClassName, GK_Feature with its shape buffer, attribute sets and curve runs) and turns the
// records the engine hands back into geometries. True curves cannot cross into the engine: they are
// densified into straight runs, each run tied through its feature's curve-run list to an entry of the
// process-wide CurveRegistry, and put back when the feature returns; shapes with vertex attributes
// (Z, M) register every segment so that the values come back on the rebuilt vertices.
//
// Two clients: the validation session (validation mode: curve vertices snapped through the engine's
// coordinate adaptation, one geometry per feature) and the graph-cache build (graph mode: every
// polyline and every attribute-aware shape registered per segment; edges come back with their
// parents and side features). Every operation runs on the thread of the one engine conversation under
// way; the registry and the three scratch points are process-wide and not locked.
//
// Failures answer an HRESULT with error information and never throw: engine callbacks pass the code
// on. Records the adapter fills are freed with FreeAdapterFeature (the engine's Feature_Free).
//
// The registry is emptied by ResetFeatureAdapter when each engine session is made and when it ends
// (under the conversation mutex), and released with the scratch points at module unload; restoration puts the
// arcs back from the last run to the first. Choices:
// - No operation throws: "unrecognized shape type" (E_FAIL) and "not yet implemented" (E_NOTIMPL)
//   are reported through `ReportError`, so callbacks answer the code instead of unwinding through
//   the engine.
// - Class names are UTF-8, cut to at most 128 bytes at a character boundary and terminated.
// - The engine's records are read defensively: a run naming no registry entry of this
//   conversation, lying outside the shape's points or across two parts stays as it is; shape buffers
//   are checked by the geometry library's codec before any vertex is read.
// - Parts handed out by the geometry library are copies, so runs are replaced through the whole
//   shape's segment list at the part's global segment index.
// - The graph-mode attribute pass shifts later runs only for runs that were replaced by one curve
//   (straight runs keep their segments); the last vertex of a group takes the value of the group's
//   own far end, and a group of one run on an edge of more than two vertices gets its orientation
//   from its two ends projected onto the source segment.
// - A graph edge may run either way along a closed source curve (a circle): its third point (the
//   vertex after its start, or the middle of a one-segment run) decides whether it crosses the curve's
//   start, forward or backward, and such a run becomes the two sub-curves on either side of the start;
//   taking the sub-curve between the two distances alone would give the long way round.
// - The type-word bit 28 and type byte 51 that the restoration tests cannot occur in this geometry
//   library's buffers, so their branches are left out.
#pragma once

#include <cstdint>
#include <vector>

#include "com/interface_ptr.h"
#include "geometry/awareness.h"
#include "geometry/geometry.h"
#include "interfaces/classes.h"
#include "interfaces/rows.h"
#include "topoengine/gk_records.h"
#include "topology/curve_registry.h"

// The registry of the current engine conversation (process-wide).
CurveRegistry& FeatureAdapterRegistry() noexcept;

// Empties the registry and renews the three scratch points (a point that cannot be made stays null).
// Called before every engine conversation. S_OK.
HRESULT ResetFeatureAdapter() noexcept;
// Empties the registry and releases the scratch points (C, B, A): the library's unload.
void ReleaseFeatureAdapter() noexcept;

// Fills `record` for a member class (kinds 1, 3, 6) or an error class (10, 11, 12) of a graph named
// `names`: its shape type's kind, weight and rank weights (a topology member's own, 1.0 and 63 for
// other classes, 0.0 and 1 for an error class) and its dataset name in UTF-8, cut at a character
// boundary to at most 128 bytes and terminated. S_OK; E_POINTER; E_FAIL "unrecognized shape type"
// for a shape type other than point, multipoint, polyline or polygon (the record then holds the names
// and no kind); the class's failure.
HRESULT FillClassName(GK_ClassName* record, const GK_GraphName& names, bool isErrorClass,
                      IGeometryClass* featureClass) noexcept;
// Fills `record` for an engine-side class ("chains", "nodes", "Fake"): the names, `kind` and
// `className` (cut as above); weight and rank weights 0.
void FillNamedClassName(GK_ClassName* record, const GK_GraphName& names, int32_t kind, const char* className) noexcept;

// Fills `record` for `feature` of a member class (or the feature wrapped by an error or dirty-area
// feature), in graph mode (class number 0) or validation mode; `tolerance` is the densification
// tolerance. S_OK; E_POINTER; the feature's or the geometry's failure; E_OUTOFMEMORY. On failure the
// record is zeroed and owns nothing.
HRESULT MakeGraphFeature(GK_Feature* record, IFeatureRow* feature, double tolerance) noexcept;
HRESULT MakeValidationFeature(GK_Feature* record, IFeatureRow* feature, int32_t classNumber,
                              double tolerance) noexcept;
// The shape buffer (malloc'd, the caller's) and its size for `geometry` belonging to no feature (a
// validation area), built in validation mode with class and object ID 0; no curve runs are kept.
HRESULT MakeAreaShape(IImportedGeometry* geometry, double tolerance, uint8_t** shape, int32_t* size) noexcept;
// Source records that are not features: zeroes `record` and answers E_NOTIMPL "not yet implemented".
HRESULT MakeRawFeature(GK_Feature* record) noexcept;

// A new shape buffer (malloc'd) of `geometry` with its size and its curve-run list (null when it has
// none); registers the densified curves, or in per-segment mode every segment, under `featureClass`
// and `objectId`. In validation mode the inner vertices of every run are adapted (AdaptCurveVertices).
// S_OK; the geometry's failure; E_OUTOFMEMORY. Outputs are written only on success.
HRESULT BuildShapeBuffer(bool validationMode, uintptr_t featureClass, int32_t objectId, IImportedGeometry* geometry,
                         double tolerance, uint8_t** shape, int32_t* size, GK_CurveRunList** runs) noexcept;

// A new null-terminated attribute-set array holding one set {"pFC" = featureClass, "FID" = objectId};
// null when memory runs out.
GK_AttributeSet** BuildFeatureAttributes(uintptr_t featureClass, int32_t objectId) noexcept;
// Frees the attribute sets of a record the adapter made; the pointer becomes null.
void FreeFeatureAttributes(GK_Feature* record) noexcept;
// Frees everything a record made by the adapter owns (attributes, shape buffer, curve runs) and
// zeroes it. A null record is ignored.
void FreeAdapterFeature(GK_Feature* record) noexcept;
// The class identity ("pFC", the first attribute of the first set) of a record; 0 when it has none.
uintptr_t FeatureClassOf(const GK_Feature& record) noexcept;

// Snaps the inner vertices of each run (first .. first + count - 2) through GK_X_Adapt and
// GK_Y_Adapt in the shape buffer; the run's end vertices stay. Runs outside the buffer's points are
// passed over.
void AdaptCurveVertices(uint8_t* shape, int32_t size, const GK_CurveRunList& runs) noexcept;
// Maps the global vertex index of a polyline or polygon buffer (or a multipoint's point) to its part
// and its index within the part and copies its x, y. False, outputs untouched, when no part holds
// the index or the buffer is too short for what it announces.
bool LocateVertex(const uint8_t* shape, int32_t size, int32_t globalIndex, int32_t* part, int32_t* indexInPart,
                  double point[2]) noexcept;
// CompareCurveRuns over the registry of the current conversation.
int CompareCurveRuns(const GK_CurveRun& a, const GK_CurveRun& b) noexcept;

// The geometry of a feature the engine hands back in validation mode: the buffer imported, then,
// over the runs from the last to the first, each curve put back in place of its straight run (whole,
// reversed, or the part between the run's ends; a closed curve's run across its start as two
// segments) and the Z and M of straight and one-segment runs taken from their source segments.
// `tolerance` × 10 is the distance within which a run end counts as the curve's end. With
// `sameFeatureOnly`, runs registered for another feature stay densified. Runs naming no registry
// entry, or not lying within one part of the shape, stay as they are. S_OK; E_POINTER; E_INVALIDARG
// for a buffer the geometry library refuses; the geometry's failure (*geometry null on failure).
HRESULT RestoreFeatureGeometry(const GK_Feature& record, double tolerance, bool sameFeatureOnly,
                               IImportedGeometry** geometry) noexcept;

// A feature named by an attribute set of an engine edge: its class identity and object ID.
struct GraphFeatureRef {
  uintptr_t featureClass;
  int32_t objectId;
};

// What the vertex-attribute pass of graph mode learns of one source segment under an edge: the
// segment (its feature, part and segment index), the distance along it of the edge's first vertex
// on it as a share of its length, whether the edge runs against it and, when the segment carries Z
// or M, the attribute block of every vertex of the rebuilt edge (empty otherwise).
struct SegmentAttributeRecord {
  uintptr_t featureClass;
  int32_t objectId;
  int32_t partIndex;
  int32_t segmentIndex;
  double startRatio;
  bool reversed;
  std::vector<VertexAttributeBlock> vertexAttributes;
};

// The geometry of an edge or node the engine hands out in graph mode, its curves put back as in
// RestoreFeatureGeometry (a closed curve's run across its start becomes its sub-curve run
// backwards), with the features it came from, those on either side ("$SideCode" 1 and other) and,
// when a run was registered per segment, the vertices' Z and M taken from the source segments with
// one SegmentAttributeRecord per group of runs of one source segment.
struct GraphRestoration {
  InterfacePtr<IImportedGeometry> geometry;
  std::vector<GraphFeatureRef> parents;
  std::vector<GraphFeatureRef> sideOne;
  std::vector<GraphFeatureRef> sideTwo;
  std::vector<SegmentAttributeRecord> attributeRecords;
};
// S_OK; E_POINTER; E_INVALIDARG for a buffer refused; the geometry's failure; E_OUTOFMEMORY.
HRESULT RestoreGraphGeometry(const GK_Feature& record, double tolerance, GraphRestoration* restored) noexcept;
