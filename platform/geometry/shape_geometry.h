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
