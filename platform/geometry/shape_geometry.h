// ShapeGeometry: the one class behind PointGeometry, MultipointGeometry, LineGeometry,
// PolygonGeometry, ExternalSingletonClass (the two-point line), ImportedShapeClass (the path) and
// RingGeometry (the ring). Each object holds a Shape of its kind and a reference to its spatial
// reference; its kind decides which of the interfaces it answers (a point IPointCoords and
// IVertexAttributes, the others IPointSequence, polylines and polygons IGeometryParts, polylines
// IPolylineShape, polygons IPolygonShape and ISurfaceGeometry, the line ILineConstruction,
// ICurveSegment and ILineSegment, all but points, multipoints and the line ISegmentSequence,
// polylines and paths ICurveConstruction), so that answering them stays the type test callers rely
// on. The line holds a one-part polyline shape of two vertices (or none) and reports
// kGeometrySegment, or kGeometryCircularArc (the arc kind: no ILineConstruction, no ILineSegment)
// while its segment is an arc; the path a polyline shape of one part (or none) and reports kGeometryPath; the
// ring a polygon shape of one part (or none) and reports kGeometryRing. The X/Y bounds of the shape are
// kept once computed; every change of the coordinates, parts or awareness calls ShapeChanged, which
// forgets them and sets the changed flag (IGeometryChangeFlag). Internal to platform/geometry: the
// bodies are split by interface over shape_geometry.cpp (the first slice's interfaces),
// shape_geometry_edits.cpp (awareness, changed flag, M completion, transformation, line
// construction), shape_geometry_curves.cpp (curves, polylines, surfaces, overlay),
// shape_geometry_segments.cpp (segments, path construction, hit tests) and
// shape_geometry_attributes.cpp (the attribute setting, a point's attribute block).
//
// Stream form (version 1): the stream head of geometry_support.h (int16 version, the spatial
// reference element), int32 byte count, then the shape buffer (shape_buffer.h).
//
// How the geometries behave:
// Polylines also answer `ICurveConstruction`: the stretch toward a point builds an edge's polyline
// curve in place, one part. Polylines and polygons also answer `ISegmentSequence` and
// `ISegmentConstruction` (a polygon's segments are its rings' as their vertices stand; set from an
// envelope it stays a polygon). The ring holds a one-part polygon shape: it is filled from a
// polygon of one ring (`CopyFrom`, a shape buffer) and adds to a polygon as a part; it is measured
// closed, and relations see it as its area. Every shape class, the line and the path answer
// `IShapeHitTest`.
//
// The shape classes, the line and the path also answer `IShapeTransform`, `IGeometryAwareness`,
// `IZAwareGeometry`, `IMAwareGeometry`, `IMeasureCompletion` and `IGeometryChangeFlag`; envelopes
// answer none of these. Answering `IPointCoords` is the point test, `IPolylineShape` the polyline
// test, `IPolygonShape` (and `ISurfaceGeometry`) the polygon test, `ILineConstruction` the two-
// point-line test and `IImportedShape` the envelope test: one C++ class serves the four shape
// classes and the line, and refuses the interfaces its kind does not have.
//
// - **Emptiness.** A point is empty while X or Y is NaN (its getters then read NaN); a multipoint,
//   polyline or polygon while it has no vertex; an envelope while XMin > XMax or its X range is NaN
//   (the rule of `WKSEnvelope`; Y is not consulted). A union with an empty envelope gives the
//   other.
// - **Z and M.** A geometry is Z-aware or M-aware when a shape buffer of a Z or M type was imported
//   into it or its awareness was set (`SetZAware`, `SetMAware`, or both bits at once through
//   `IGeometryAwareness::SetSetting`: `kAwareZ` 1, `kAwareM` 2); vertices keep Z and M values
//   either way, and buffers carry them when aware. `SetZ` stores a value; it does not make a
//   geometry Z-aware. `ZSimple` is the all-Z-set test (true for an empty geometry). Split pieces
//   take the awareness of the shape they come from by `Setting`/`SetSetting`; `AddPart` copies
//   vertex values.
// - **Attribute setting.** `IAttributeFlags` reads and sets a geometry's attribute setting as one
//   byte: bit 1 Z-aware, bit 2 M-aware (the awareness itself), bit 4 point IDs (ignored: vertices
//   carry no point IDs, `IIDAwareGeometry` answers false and refuses true with E_NOTIMPL), and the
//   bits 8 to 128 held beside the shape for callers that pass them on (not copied, streamed or
//   stored). Setters take effect at once; the commit, `IAttributeSettingOps` (64 or 128 added) and
//   `IAttributeFollowUp` have nothing pending to do. A point's `IVertexAttributes` block (24 bytes)
//   is its Z, its M, ID 0 and the point's setting as the mark at byte 20; written, it takes Z and
//   M, and `UpdatePoint` carries them into a shape.
// - **M completion.** `CompleteMs` fills the missing M values of an M-aware polyline or polygon
//   part by part (interpolated by distance between known values, held beyond the first and last,
//   the distance from the part's start in a part without any); a spatial reference's measure
//   setting (`IMSpatialReference`) says whether callers complete them. It is false and unset until
//   given.
// - **Changed flag.** `IGeometryChangeFlag` is false when a geometry is made and set by every edit
//   in place: coordinates, Z values, vertices, parts, awareness, import, load, content copied in
//   (`CopyFrom`, so a `Duplicate` copy starts changed), projection, snapping, moving, rotating,
//   reversing, splitting, simplifying (only when something changed), clipping, `SetRectangle`, M
//   completion and line construction. A failed edit changes nothing, the flag included. Points and
//   parts handed out start unchanged. Holders clear it with `SetChanged(VARIANT_FALSE)`.
// - **Curves.** Polylines, polygons and the line answer `ICurveShape`. A polygon is measured as its
//   rings, closed: its length is the perimeter. Points along are found over the parts in order, Z
//   and M interpolated; the ratio 0.5 is half the total length. `kExtendTangents` (5) continues
//   beyond the ends along the end segments, for `QueryPointAlong` and `QueryPointAndDistance`
//   alike.
// - **True curves.** A polyline's or polygon's segment (and so a path's, a ring's and a segment's)
//   may be a circular arc: `Shape::arcs` holds, by rising start vertex, the arc's center and turn
//   (`ShapeArc`); its radius is its first vertex's distance from the center, it ends at its second
//   vertex, and ends that coincide make a whole circle. Length, the envelope, points along, the
//   nearest point (right of an arc is outside a counter-clockwise turn; `kExtendTangents` continues
//   an end arc along its tangent, for points along and nearest points alike), sub-curves, reversal,
//   splitting (both halves keep the center), simplifying polylines (a whole circle is not a
//   repeated vertex), parts, segment runs, moving, rotating, transformations and projection (the
//   center is projected) follow the arcs; `UpdatePoint` on an arc's end keeps the arc's direction
//   at its other end (`MoveVertexKeepingArcs`). Segments handed out (`Segment`, the cursor,
//   `Densify`'s report) are arcs where the shape has them: `ExternalSingletonClass` of type 14
//   answering `ICurveSegment` (curvature ±1/radius, the tangent along the arc; its ends put with
//   their Z and M or keeping the segment's, the center staying) but neither `ILineSegment` nor
//   `ILineConstruction`; a sub-curve of no sweep is straight again. Segment cursors never recycle
//   (`Recycling` is false). To put a segment into a shape, copy it into a path (`CopyFrom`) and
//   replace segments with the path. GEOS sees arcs as straight runs within 1e-4 of their radius
//   (`kGeosArcDeviationShare`), the same vertices whichever way an arc runs (so shapes sharing an
//   arc share its run; shapes related, overlaid or united together first split the arcs of a circle
//   they share at one another's ends, `SplitArcsOnSharedCircles`, so that a stretch of an arc they
//   share is one run in each too): relations, distances, overlay, cut, clip, area, the inside
//   point and polygon simplify (whose results are straight; a polygon that needs no mending, or only turning round,
//   keeps its arcs, and one GEOS mends keeps those whose runs the mending leaves whole). Reshape and the stretch (`ConstructStretched`) work on the same
//   straight runs, then put back the arcs a reshape left whole and carry each arc onto its
//   stretched ends; snapping carries arcs onto their snapped ends likewise; M completion measures
//   chords.
// - **Densify.** `ICurveDensify::Densify(0, 0, deviation, perSegment, ...)` replaces each arc by
//   straight segments at equal steps on it whose chords stay within `deviation` (at most 4096; as
//   many for 0), Z and M interpolated, and reports each replaced arc (with `perSegment` every
//   segment, straight ones as runs of one) as {segment, part index, index of the run's first
//   segment in the densified shape, straight segments in the run}: part + second + 1 is the vertex
//   after the run's start. The array is `CoTaskMemAlloc`'d and the segment references are the
//   caller's.
// - **Shape factory.** `IShapeFactory::CreateEmpty(typeWord)` makes the empty point, multipoint,
//   polyline or polygon of a shape type code (the low byte; Z- and M-aware as the code says), to
//   import a buffer into; the null code and unknown ones are E_INVALIDARG.
// - **Area and inside point.** GEOS computes them on the rings as `ShapeToGeos` reads them (holes
//   by nesting, crossing rings by winding, arcs as straight runs); a ring of fewer than three
//   vertices (once its arcs are densified) answers E_FAIL.
// - **Simplify.** One operation behind `IPolygonShape`, `IPolylineShape` and `IGeometryOverlay`, by
//   kind. Polygons: rings of fewer than three distinct vertices dropped, the rest read as
//   `ShapeToGeos` reads them (a hole along its shell stays a notch) and made valid by GEOS, outer
//   rings clockwise and closed, holes counter-clockwise. Polylines: repeated vertices
//   and parts of fewer than two vertices dropped, no noding, order kept. Multipoints: repeated
//   points dropped.
// - **Cut.** A polygon cut by a polyline or line: GEOS nodes the polygon's boundary with the cutter
//   and polygonizes it; each piece inside the polygon goes to the left or the right polygon by the
//   side of the cutter nearest its inside point. A cutter that misses gives the whole polygon on
//   one side and an empty polygon on the other (S_OK); the areas always add up.
// - **Split.** `SplitAtPoint` inserts the (projected) point as a vertex and, with a new part, cuts
//   the part there: the new part's index is then the part after the split (callers take parts
//   before it for the first piece and from it on for the second). A point at a part's end does not
//   split. Without a new part the segment index is the first segment after the split; at an
//   existing interior vertex nothing is split, but the part and the segment starting there are
//   still answered, so that a caller cutting a curve into the segments before and after it can.
// - **Reshape.** `Reshape(path)` finds where the path (a path or a one-part polyline) crosses or
//   touches each part of the polyline; the first part met at two places has its stretch between the
//   path's first and last meeting (in the path's order) replaced by the path's stretch between
//   them, run in the part's direction. A path meeting a part once, or only along a shared stretch,
//   does not reshape (S_OK, false, unchanged). `shape_reshape.h` does the work.
// - **Overlay.** Union and difference answer the type of this geometry (a multipoint for a point);
//   intersection the type of its dimension code. Result vertices take Z and M from the operand
//   segment beneath them. Results and cut pieces carry this geometry's spatial reference and
//   awareness. Overlay, clip and cut refuse coordinates beyond GEOS's range as the relations do
//   (below).
// - **Collections and their union.** A `ShapeCollection` holds shapes and envelopes of this library
//   by reference, in the order added (another collection or a geometry of another library:
//   E_INVALIDARG). Its own spatial reference is not imposed on the members; its extent is the union
//   of theirs as they stand; `SetEmpty` drops the members; `Project` and `SnapToSpatialReference`
//   answer E_NOTIMPL, as the members may be shared. `UnionCollection` unites every member at once
//   (GEOS's unary union, envelopes as rectangles), reading any `IShapeCollection` through its
//   interface: the result has this geometry's type, spatial reference and awareness, and this
//   geometry's own coordinates take no part (callers pass a new polygon). Members of another
//   dimension do not appear in the result, and what of the others they cover is left out, as with
//   `Union`. An empty collection gives the empty geometry; a member GEOS cannot take fails the
//   whole union (E_FAIL).
// - **Move and rotate.** `MoveByVector` takes the vector from the first to the last vertex of a
//   line or polyline; angles are radians, counter-clockwise.
// - **Transformation descriptions** (`ImportedGeometryHelper`): translations, rotations about (0,
//   0) and the vector of a move line compose in call order into one rigid motion, answered as its
//   angle and its translation (where it carries (0, 0)); a rotation about a point is built as
//   callers build it, translate to the origin, rotate, translate back. The origin point and the
//   spatial reference are kept for readers and take no part in the mapping.
//   `IShapeTransform::Transform` reads any description through `Angle` and `Translation` and
//   applies it forwards (0) or inverted (1) to X and Y; Z and M stay.
// - **Move items and their set.** A network or a topology graph tells an editing client what a move
//   changes besides the features moved by handing out an `EditedFeatureSet` of items: a
//   `FeatureGeometryPair` (a curve moved whole), a `GeometryEditHelper` (a curve stretched, its
//   anchor staying) or a `ShapeMoveItem` (any shape moved whole). `IEditItem::Setup(geometry,
//   motion)` fills an item: the geometry must be one of this library (a polyline, a path or a two-
//   point line for the pair and the helper), the motion a geometry of this library (a move line,
//   the point a node moves to) or an `IAffineTransformation`; anything else is E_INVALIDARG, a null
//   E_POINTER, and the item keeps what it held. The helper's anchor is set apart
//   (`IEditAnchor::SetAnchor`). Items hold the objects given, not copies, and answer them back
//   (S_FALSE and null before a setup); `GetClassID` tells the kinds apart. The set is wendle's
//   `ObjectSet` behind `IObjectSet` (its owner adds) and `IEditFeedback` (`Next`, `Reset`: the
//   client's walk); both interfaces share one walk.
// - **Settings.** `GeometrySettings` objects share one process-wide default tolerance, 0 until set
//   (`SetDefaultTolerance`, after `DefaultTolerance`, lets tests set it).
// - **Paths** (`ImportedShapeClass`, type 6): one run of vertices, held as a polyline shape of one
//   part or none, exported and imported as such (a polyline of more parts: E_INVALIDARG) and
//   persisted in the stream form of the shapes. A path copies (`CopyFrom`) from a path, or from a
//   polyline or two-point line of at most one part, as callers fill a path from a polyline's part;
//   polylines take a path as a part (`AddPart`).
// - **Segments.** `ISegmentSequence` numbers segments from 0 over all parts. Copies keep a part per
//   part they come from; appending, inserting and replacing join a run to the part before it where
//   it starts at the X and Y where that part ends, and start a new part otherwise, which a path
//   refuses (E_INVALIDARG, unchanged). Segments handed out are new two-point lines; the cursor
//   walks a copy.
// - **Stretched construction.** `ConstructStretched(source, keepFromEnd, extendAtFrom, extendAtTo,
//   point)` moves one end of a one-part source onto the point: the to end when `keepFromEnd`, else
//   the from end. Every vertex follows by its share of the length from the end that stays, except
//   when the moving end's extension flag is set and the point lies on the line of that end's
//   segment, beyond its inner vertex: then only the end vertex moves. Callers pass (false, true,
//   true) to move the from end and (true, false, false) to move the to end.
// - **Hit tests.** Part kind 1 finds the nearest vertex, 4 the nearest point of the boundary (the
//   segments of lines and rings, the points of points and multipoints); a negative radius (callers
//   pass -1) searches without limit, else the hit lies within it, inclusive. S_OK with the outs
//   filled on a hit, S_FALSE with only the hit flag written otherwise. Indexes are within the part.
// - **Nearest point with extension and sub-curves.** `QueryPointAndDistance` with `kExtendTangents`
//   measures to the curve continued along its first and last segments (distances along below 0 or
//   beyond the length). `GetSubcurve` cuts the stretch between two positions (clamped), running
//   from the first to the second; polygons give polylines.
// - **The two-point line** (`ExternalSingletonClass`, type 13): two vertices or none, built by
//   `ConstructFromPoints` (X, Y and Z of each; the spatial reference is set apart). It holds,
//   exports and imports a one-part polyline of two vertices (other polylines: E_INVALIDARG),
//   persists in the stream form of the shapes, and serves callers as the vector of a move.
// - **Parts.** Polylines and polygons keep their parts as the index of each part's first vertex.
//   `AddPoint` adds to the last part (starting the first); `AddPart` appends the parts of another
//   polyline or polygon, or the points of a multipoint as one part; `Part` hands out a one-part
//   copy of the same class. Polygon rings are kept as given: open rings are closed when GEOS sees
//   them, holes are told from shells by nesting, not by orientation, except among rings that cross
//   one another, which are read by winding (`ShapeToGeos`). A ring whose envelope meets no
//   other ring's (and that encloses an area) is a shell as it is; GEOS polygonises only the others,
//   so a polygon of many scattered parts, as a dirty region is, converts without building its whole
//   area.
// - **Copies.** `Duplicate` makes a new object of the same class ID through the class table; a copy
//   shares the spatial reference object. `ContentEquals` compares vertices exactly (Z and M only
//   when aware, NaN equal to NaN), the awareness, and the spatial references by content (both
//   absent agree).
// - **Projection.** `Project(target)` projects in place and then holds `target`. It is the identity
//   (coordinates untouched, `target` held) when the geometry has no spatial reference, when either
//   system is unknown, and when both are the same object or the same system. X is always the
//   easting or longitude: PROJ's transformations are normalised to that axis order whatever a
//   system declares. An envelope projects 16 points per side and takes the bounds of the image. A
//   failed projection (no transformation, a point without an image) answers E_FAIL and changes
//   nothing.
// - **Snapping.** `SnapToSpatialReference` rounds X and Y to the XY grid of the spatial reference
//   (nothing without one or without XY precision); a vertex outside the XY domain answers
//   `GEOMETRY_E_OUTOFDOMAIN` (0x80040238) and changes nothing.
#pragma once

#include "geometry/awareness.h"
#include "geometry/curves.h"
#include "geometry/geometry_object.h"
#include "geometry/geos_overlay.h"
#include "geometry/hit_test.h"
#include "geometry/overlay.h"
#include "geometry/parts.h"
#include "geometry/points.h"
#include "geometry/segments.h"
#include "geometry/shape_arcs.h"
#include "geometry/shape_buffer.h"
#include "geometry/shape_codec.h"
#include "geometry/shape_measure.h"
#include "geometry/surface.h"
#include "geometry/transform.h"
#include "ole/platform_object.h"

namespace geometry {

// The interfaces a kind answers beyond those every geometry answers.
enum KindAnswers : uint32_t {
  kAnswersPointCoords = 1,
  kAnswersPointSequence = 2,
  kAnswersParts = 4,
  kAnswersPolygon = 8,  // IPolygonShape and ISurfaceGeometry
  kAnswersCurve = 16,
  kAnswersPolyline = 32,
  kAnswersOverlay = 64,
  kAnswersLine = 128,
  kAnswersSegments = 256,       // ISegmentSequence
  kAnswersSegmentSource = 512,  // ISegmentConstruction
  kAnswersConstruction = 1024,  // ICurveConstruction
  kAnswersCurveSegment = 2048,  // ICurveSegment
};

// What one kind of shape is: the type it reports, the type of the Shape it holds, its class, its
// dimension and the interfaces it answers.
struct Kind {
  int32_t type;
  int32_t shapeType;
  const CLSID* clsid;
  int32_t dimension;
  uint32_t answers;
};

extern const Kind kPointKind;
extern const Kind kMultipointKind;
extern const Kind kPolylineKind;
extern const Kind kPolygonKind;
extern const Kind kSegmentKind;
extern const Kind kArcKind;
extern const Kind kPathKind;
extern const Kind kRingKind;

class ShapeGeometry;
using ShapeGeometryBase =
    PlatformObject<ShapeGeometry, IImportedGeometry, IPointCoords, IPointSequence, IGeometryParts, IPolygonShape,
                   ISurfaceGeometry, ICurveShape, IPolylineShape, IGeometryOverlay, IShapeTransform, ILineConstruction,
                   IGeometryAwareness, IZAwareGeometry, IMAwareGeometry, IMeasureCompletion, IGeometryChangeFlag,
                   IIDAwareGeometry, IAttributeFlags, IAttributeSettingOps, IAttributeFollowUp, IVertexAttributes,
                   ICurveSegment, ILineSegment, ICurveDensify,
                   ISegmentSequence, ISegmentConstruction, ICurveConstruction, IShapeHitTest, IShapeRelations, IShapeProximity, IShapeBuffer, IDuplicable, IPersistStream,
                   Via<IPersist, IPersistStream>>;

class ShapeGeometry final : public GeometryObject<DuplicableValue<ShapeGeometryBase>> {
  using Base = ShapeGeometryBase;

 public:
  // A new empty geometry of `kind` with one reference; null when memory runs out.
  static ShapeGeometry* Create(const Kind& kind) { return Base::Create(kind); }
  // IShapeFactory::CreateEmpty's work (geometry_settings.h).
  static HRESULT CreateEmpty(int32_t typeWord, IImportedGeometry** geometry);

  // Refuses the interfaces the kind does not answer.
  HRESULT QueryInterface(REFIID iid, void** out) override;

  // IImportedGeometry (geometry.h); the spatial reference is GeometryObject's.
  HRESULT GeometryType(int32_t* type) override { return HandOutValue(OwnKind().type, type); }
  HRESULT Dimension(int32_t* dimension) override { return HandOutValue(OwnKind().dimension, dimension); }
  HRESULT IsEmpty(VARIANT_BOOL* empty) override;
  HRESULT SetEmpty() override;
  HRESULT QueryEnvelope(IImportedShape* target) override;
  HRESULT Envelope(IImportedShape** envelope) override;
  HRESULT Project(ISpatialReference* target) override;
  HRESULT SnapToSpatialReference() override;
  HRESULT QueryWKSEnvelope(WKSEnvelope* envelope) override;

  // IPointCoords (points.h), points only.
  HRESULT X(double* x) override;
  HRESULT Y(double* y) override;
  HRESULT SetX(double x) override { return PutCoords(x, Point().y); }
  HRESULT SetY(double y) override { return PutCoords(Point().x, y); }
  HRESULT QueryCoords(double* x, double* y) override;
  HRESULT PutCoords(double x, double y) override;
  HRESULT Z(double* z) override { return HandOutValue(Point().z, z); }
  HRESULT SetZ(double z) override;
  HRESULT Compare(IPointCoords* other, int32_t* result) override;

  // IPointSequence (points.h), multipoints, polylines and polygons.
  HRESULT PointCount(int32_t* count) override { return HandOutValue(int32_t(shape_.points.size()), count); }
  HRESULT Point(int32_t index, IPointCoords** point) override;
  HRESULT UpdatePoint(int32_t index, IPointCoords* point) override;
  HRESULT AddPoint(IPointCoords* point) override;
  HRESULT EnumVertices(IVertexCursor** cursor) override;

  // IGeometryParts (parts.h), polylines and polygons.
  HRESULT PartCount(int32_t* count) override { return HandOutValue(int32_t(shape_.parts.size()), count); }
  HRESULT Part(int32_t index, IImportedGeometry** part) override;
  HRESULT AddPart(IImportedGeometry* part) override;
  HRESULT RemoveParts(int32_t index, int32_t count) override;
  HRESULT ReplaceParts(int32_t index, int32_t count, IGeometryParts* source) override;
  HRESULT PartsChanged() override { return S_OK; }

  // IPolygonShape (parts.h) and ISurfaceGeometry (surface.h), polygons only. IPolygonShape's,
  // IPolylineShape's and IGeometryOverlay's Simplify are one operation, by kind.
  HRESULT Simplify() override;
  HRESULT ExteriorRingCount(int32_t* count) override;
  HRESULT SetRectangle(IImportedShape* envelope) override;
  HRESULT Area(double* area) override;
  HRESULT LabelPoint(IPointCoords** point) override;

  // ICurveShape (curves.h), polylines, polygons and the line.
  HRESULT Length(double* length) override;
  HRESULT FromPoint(IPointCoords** point) override;
  HRESULT ToPoint(IPointCoords** point) override;
  HRESULT IsClosed(VARIANT_BOOL* closed) override;
  HRESULT ReverseOrientation() override;
  HRESULT QueryPointAlong(int32_t extension, double distance, VARIANT_BOOL asRatio, IPointCoords** point) override;
  HRESULT QueryPointAndDistance(int32_t extension, IPointCoords* query, VARIANT_BOOL asRatio, IPointCoords** nearest,
                                double* distanceAlong, double* distanceFrom, VARIANT_BOOL* rightSide) override;
  HRESULT GetSubcurve(double from, double to, VARIANT_BOOL asRatio, ICurveShape** curve) override;

  // IPolylineShape (curves.h), polylines only.
  HRESULT SplitAtPoint(IPointCoords* point, VARIANT_BOOL projectOnto, VARIANT_BOOL createPart, VARIANT_BOOL* split,
                       int32_t* newPartIndex, int32_t* newSegmentIndex) override;
  HRESULT SplitAtDistance(double distance, VARIANT_BOOL asRatio, VARIANT_BOOL createPart, VARIANT_BOOL* split,
                          int32_t* newPartIndex, int32_t* newSegmentIndex) override;
  HRESULT Reshape(IImportedGeometry* path, VARIANT_BOOL* reshaped) override;

  // IGeometryOverlay (overlay.h), points, multipoints, polylines and polygons.
  HRESULT Union(IImportedGeometry* other, IImportedGeometry** result) override;
  HRESULT Difference(IImportedGeometry* other, IImportedGeometry** result) override;
  HRESULT Intersect(IImportedGeometry* other, int32_t dimension, IImportedGeometry** result) override;
  HRESULT Cut(IImportedGeometry* cutter, IImportedGeometry** left, IImportedGeometry** right) override;
  HRESULT UnionCollection(IShapeCollection* collection, IImportedGeometry** result) override;
  HRESULT Clip(IImportedShape* envelope) override;

  // IShapeTransform (transform.h).
  HRESULT MoveByVector(IImportedGeometry* line) override;
  HRESULT Move(double dx, double dy) override;
  HRESULT Rotate(IPointCoords* origin, double angle) override;
  HRESULT Transform(int32_t direction, IAffineTransformation* transformation) override;

  // ILineConstruction (curves.h), the line only.
  HRESULT ConstructFromPoints(IPointCoords* from, IPointCoords* to) override;

  // ISegmentSequence (segments.h), polylines and paths.
  HRESULT SegmentCount(int32_t* count) override;
  HRESULT Segment(int32_t index, ICurveShape** segment) override;
  HRESULT CopySegments(int32_t index, int32_t count, ISegmentSequence** copy) override;
  HRESULT AppendSegments(ISegmentSequence* source) override;
  HRESULT InsertSegmentsAtStart(ISegmentSequence* source) override;
  HRESULT ReplaceSegments(int32_t start, int32_t count, ISegmentSequence* source) override;
  HRESULT EnumSegments(VARIANT_BOOL recycling, ISegmentCursor** cursor) override;
  HRESULT SetFromEnvelope(IImportedShape* envelope) override;

  // ICurveSegment (the line and the arc) and ILineSegment (the line only) (curves.h).
  HRESULT PutFromPointKeepingAttributes(IPointCoords* point) override { return PutEnd(0, point, true); }
  HRESULT PutToPointKeepingAttributes(IPointCoords* point) override { return PutEnd(1, point, true); }
  HRESULT PutFromPoint(IPointCoords* point) override { return PutEnd(0, point, false); }
  HRESULT PutToPoint(IPointCoords* point) override { return PutEnd(1, point, false); }
  HRESULT Curvature(double ratio, double* curvature) override;
  HRESULT QueryTangent(double ratio, double length, ILineConstruction* line) override;
  HRESULT Angle(double* radians) override;

  // ICurveDensify (curves.h), polylines, polygons, paths and rings.
  HRESULT Densify(int32_t reserved1, int32_t reserved2, double deviation, VARIANT_BOOL perSegment, int32_t* count,
                  DensifiedCurve** curves) override;

  // ICurveConstruction (segments.h), paths only; ISegmentConstruction has no operations.
  HRESULT ConstructStretched(ISegmentConstruction* source, VARIANT_BOOL keepFromEnd, VARIANT_BOOL extendAtFrom,
                             VARIANT_BOOL extendAtTo, IPointCoords* point) override;

  // IShapeHitTest (hit_test.h).
  HRESULT HitTest(IPointCoords* query, double radius, int32_t partKind, IPointCoords* hitPoint, double* distance,
                  int32_t* partIndex, int32_t* segmentOrVertexIndex, VARIANT_BOOL* rightSide,
                  VARIANT_BOOL* hit) override;

  // IGeometryAwareness, IZAwareGeometry, IMAwareGeometry, IMeasureCompletion, IGeometryChangeFlag
  // (awareness.h).
  HRESULT Setting(int32_t* setting) override;
  HRESULT SetSetting(int32_t setting) override;
  HRESULT ZAware(VARIANT_BOOL* aware) override { return HandOutFlag(shape_.zAware, aware); }
  HRESULT SetZAware(VARIANT_BOOL aware) override;
  HRESULT ZSimple(VARIANT_BOOL* simple) override;
  HRESULT DropZs() override;
  HRESULT MAware(VARIANT_BOOL* aware) override { return HandOutFlag(shape_.mAware, aware); }
  HRESULT SetMAware(VARIANT_BOOL aware) override;
  HRESULT CompleteMs() override;
  HRESULT Changed(VARIANT_BOOL* changed) override { return HandOutFlag(changed_, changed); }
  HRESULT SetChanged(VARIANT_BOOL changed) override;

  // IIDAwareGeometry, IAttributeFlags, IAttributeSettingOps, IAttributeFollowUp and, points only,
  // IVertexAttributes (awareness.h), in shape_geometry_attributes.cpp.
  HRESULT IDAware(VARIANT_BOOL* aware) override { return HandOutFlag(false, aware); }
  HRESULT SetIDAware(VARIANT_BOOL aware) override { return aware != VARIANT_FALSE ? E_NOTIMPL : S_OK; }
  HRESULT AttributeSetting(int32_t* setting) override;
  HRESULT SetAttributeSetting(int32_t setting) override;
  HRESULT AddAttributeFlags(int32_t flags) override;
  HRESULT CommitAttributeSetting() override { return S_OK; }
  HRESULT KeepAttributeFlag(int32_t flag) override;
  HRESULT FollowUpAttributes() override { return S_OK; }
  HRESULT QueryVertexAttributes(VertexAttributeBlock* block) override;
  HRESULT PutVertexAttributes(const VertexAttributeBlock* block) override;

  // ShapeSource: the relations of GeometryObject see the shape.
  GEOSGeometry* MakeGeos(GEOSContextHandle_t context) const override { return ShapeToGeos(context, shape_); }
  const Shape* Coordinates() const override { return &shape_; }

  // IShapeBuffer (shape_buffer.h); the line reads and writes a one-part polyline of two vertices.
  HRESULT Size(int32_t* bytes) override;
  HRESULT Import(const BYTE* buffer, int32_t size) override;
  HRESULT Export(BYTE* buffer, int32_t* size) override;

  // IDuplicable and IPersist::GetClassID are DuplicableValue's, with the kind's class: a copy holds
  // the same spatial reference object; contents compare the vertices exactly and the spatial
  // references by content. Copying content in is an edit: the copy made by Duplicate starts with
  // its changed flag set. A path also copies from a polyline or two-point line of at most one part
  // (E_INVALIDARG for more, unchanged), as callers fill a path from the part of a polyline.
  HRESULT CopyFrom(IUnknown* other) override;

  // IPersistStream: the stream form above (IsDirty is GeometryObject's). Load reads with the
  // checks of Import (and refuses another version: E_FAIL) and leaves the geometry unchanged on
  // failure.
  HRESULT Load(IStream* stream) override;
  HRESULT Save(IStream* stream, BOOL clearDirty) override;
  HRESULT GetSizeMax(ULARGE_INTEGER* size) override;

 private:
  friend Base;
  // The kinds that shape_'s type does not tell apart.
  enum FixedKind : uint8_t { kByShapeType, kFixedSegment, kFixedPath, kFixedRing };

  explicit ShapeGeometry(const Kind& kind)
      : shape_(kind.shapeType),
        fixedKind_(kind.type == kGeometrySegment || kind.type == kGeometryCircularArc ? kFixedSegment
                   : kind.type == kGeometryPath  ? kFixedPath
                   : kind.type == kGeometryRing  ? kFixedRing
                                                 : kByShapeType) {}
  // Paths and rings hold one part at most.
  bool OnePart() const noexcept { return fixedKind_ == kFixedPath || fixedKind_ == kFixedRing; }
  ~ShapeGeometry() override = default;

  // DuplicableValue's hooks.
  const CLSID& DuplicableClassId() const noexcept override { return *OwnKind().clsid; }
  HRESULT TakeContentFrom(IUnknown* source) noexcept override;
  HRESULT CompareContentWith(IUnknown* other, VARIANT_BOOL* equal) noexcept override;

  Vertex& Point() { return shape_.points[0]; }
  // The X/Y bounds of shape_, computed on the first call after a change.
  const WKSEnvelope& Bounds() const;
  // Forgets the bounds and sets the changed flag: called by every edit of shape_.
  void ShapeChanged() noexcept {
    boundsKnown_ = false;
    changed_ = true;
  }
  // Takes `shape` in place of shape_ (an edit).
  void TakeShape(Shape shape) noexcept {
    shape_ = std::move(shape);
    ShapeChanged();
  }
  // A new geometry of `kind` with `shape` (moved in) and this geometry's spatial reference; its
  // changed flag is clear.
  HRESULT MakeSibling(const Kind& kind, Shape shape, ShapeGeometry** out) const;
  // A new point at `vertex` (awareness of this geometry), handed out through *point.
  HRESULT HandOutPoint(const Vertex& vertex, IPointCoords** point) const;
  // A new geometry of `kind` with `shape`, handed out through *out.
  HRESULT HandOutSibling(const Kind& kind, Shape shape, IImportedGeometry** out) const;
  // The vertex of a point: X, Y and Z (all of it from a point of this library). E_POINTER for null;
  // E_INVALIDARG for an empty point or one that is not finite; the point's failure.
  static HRESULT VertexOf(IPointCoords* point, Vertex* vertex);
  // The layout of a shape buffer (ReadShapeLayout), checked to suit this kind: the null shape reads
  // as an empty shape of the kind's type. S_OK; E_INVALIDARG.
  HRESULT OwnLayoutOf(const uint8_t* buffer, size_t size, ShapeLayout* layout) const;
  // The shape of a geometry of this library with vertices; null for a point or another library's.
  static const Shape* VerticesOf(IUnknown* geometry);
  // The shape of any geometry of this library (points and the line too); null for another's.
  static const Shape* ShapeOf(IUnknown* geometry);
  // The shape measured as a curve: polygons with their rings closed.
  Shape CurveShape() const;
  // The shape of a polyline or path of this library (ISegmentSequence); null for another geometry.
  static const Shape* SegmentsOf(IUnknown* geometry);
  // Moves vertex `end` (0 or 1) of the segment to the X and Y of `point`, keeping its Z and M when
  // `keepAttributes`, else taking the point's.
  HRESULT PutEnd(size_t end, IPointCoords* point, bool keepAttributes);
  // The reported segments of Densify as new segments of shape_ (before it is densified) in a
  // CoTaskMemAlloc'd array; on failure nothing is left to free.
  HRESULT MakeDensifiedCurves(const std::vector<DensifiedSegment>& report, DensifiedCurve** curves) const;
  // Replaces segments [start, start + count) by those of `source` (ISegmentSequence's edits).
  HRESULT ReplaceRun(int32_t start, int32_t count, ISegmentSequence* source);
  // Splits at the location `at` of shape_ (SplitAtPoint's outs).
  HRESULT SplitAtLocation(const Location& at, VARIANT_BOOL createPart, VARIANT_BOOL* split,
                          int32_t* newPartIndex, int32_t* newSegmentIndex);
  // The members of `collection`, held in `held`, as the union takes them. S_OK; E_INVALIDARG for a
  // member of another library; the collection's failure.
  static HRESULT MembersOf(IShapeCollection* collection, std::vector<ole::HeldRef<IImportedGeometry>>* held,
                           std::vector<UnionMember>* members);
  // An overlay of this geometry and `other` as a geometry of `resultType`.
  HRESULT OverlayWith(Overlay op, IImportedGeometry* other, int32_t resultType, IImportedGeometry** result);

  // The geometry's kind: the line's, or that of shape_'s type, which every change keeps (the kind
  // is not stored, as each geometry held in memory pays for every member).
  const Kind& OwnKind() const noexcept;

  Shape shape_;
  mutable WKSEnvelope bounds_{};
  mutable bool boundsKnown_ = false;
  const FixedKind fixedKind_;
  bool changed_ = false;
  uint8_t heldAttributeBits_ = 0;  // the attribute setting's bits beyond the awareness
};

}  // namespace geometry
