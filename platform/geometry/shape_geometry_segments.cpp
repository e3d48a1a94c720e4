// ShapeGeometry (shape_geometry.h): the segments of polylines and paths, the construction of a path
// stretched onto a new end point, and hit tests. Each edit builds the new shape apart and takes it
// in only when the whole edit succeeded. The shape work is shape_segments'.
#include <algorithm>
#include <cmath>
#include <new>
#include <utility>
#include <vector>

#include "geometry/envelope.h"
#include "geometry/shape_arcs.h"
#include "geometry/shape_geometry.h"
#include "geometry/shape_segments.h"
#include "ole/platform_object.h"

namespace geometry {

namespace shape_geometry_segments_detail {

// Runs `body`, turning a failed allocation into E_OUTOFMEMORY.
template <class Body>
HRESULT Guard(Body body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

// Whether [index, index + count) lies within `total` segments.
bool InRange(int32_t index, int32_t count, size_t total) {
  // Negative values are ruled out before the casts, which would make them huge. The sum is taken
  // in 64 bits, so 2147483647 + 1 cannot overflow. A count of 0 at `index` equal to `total`
  // passes, which is the position for appending.
  return index >= 0 && count >= 0 && uint64_t(index) + uint64_t(count) <= total;
}

// ISegmentCursor over a copy of a polyline or path: hands out its segments in order, telling apart
// the parts by their segment counts.
class SegmentCursor final : public PlatformObject<SegmentCursor, ISegmentCursor> {
 public:
  // Both index outputs may be null. For segment counts {2, 0, 1} the calls answer part and segment
  // (0,0), (0,1), (2,0) and then S_FALSE: the loop steps over used-up parts and parts without
  // segments alike.
  HRESULT Next(ICurveShape** segment, int32_t* partIndex, int32_t* segmentIndex) override {
    if (!segment) return E_POINTER;
    *segment = nullptr;
    while (part_ < partSegments_.size() && inPart_ >= partSegments_[part_]) ++part_, inPart_ = 0;
    if (part_ == partSegments_.size()) {
      if (partIndex) *partIndex = -1;
      if (segmentIndex) *segmentIndex = -1;
      return S_FALSE;
    }
    // `next_` counts through the whole shape, as Segment expects, while `inPart_` starts again at
    // 0 in each part.
    HRESULT hr = source_->Segment(int32_t(next_), segment);
    if (FAILED(hr)) return hr;
    if (partIndex) *partIndex = int32_t(part_);
    if (segmentIndex) *segmentIndex = int32_t(inPart_);
    // The counters move only after success, so a failed call can be repeated for the same segment.
    ++next_;
    ++inPart_;
    return S_OK;
  }
  // Each segment handed out is a newly made object, so a caller may keep it across calls to Next.
  HRESULT Recycling(VARIANT_BOOL* recycling) override { return HandOutFlag(false, recycling); }

 private:
  friend PlatformObject<SegmentCursor, ISegmentCursor>;
  SegmentCursor(ole::HeldRef<ISegmentSequence> source, std::vector<size_t> partSegments)
      : source_(std::move(source)), partSegments_(std::move(partSegments)) {}
  ~SegmentCursor() override = default;

  // This is the copy made by EnumSegments, so edits of the original do not disturb a running
  // cursor.
  ole::HeldRef<ISegmentSequence> source_;
  std::vector<size_t> partSegments_;
  size_t part_ = 0;
  size_t inPart_ = 0;
  size_t next_ = 0;
};

}  // namespace shape_geometry_segments_detail

namespace segments_detail = shape_geometry_segments_detail;

// ISegmentSequence ------------------------------------------------------------------------------

const Shape* ShapeGeometry::SegmentsOf(IUnknown* geometry) {
  // The cast gives null both for a null argument and for an object of another class. The pointer
  // returned leads into the object, so it is good only while that object lives and keeps its
  // shape.
  auto* ours = dynamic_cast<ShapeGeometry*>(geometry);
  return ours && (ours->OwnKind().answers & kAnswersSegments) ? &ours->shape_ : nullptr;
}

HRESULT ShapeGeometry::SegmentCount(int32_t* count) {
  return HandOutValue(int32_t(geometry::SegmentCount(shape_)), count);
}

HRESULT ShapeGeometry::Segment(int32_t index, ICurveShape** segment) {
  if (!segment) return E_POINTER;
  *segment = nullptr;
  size_t part = 0, vertex = 0;
  // The index counts through all parts. A negative one is caught first because the cast to size_t
  // would turn it into a huge value.
  if (index < 0 || !SegmentAt(shape_, size_t(index), &part, &vertex)) return E_INVALIDARG;
  return segments_detail::Guard([&] {
    Shape line = EmptyShapeLike(shape_);
    line.type = kGeometryPolyline;
    line.AppendPart(shape_, vertex, vertex + 2);
    ShapeGeometry* made = nullptr;
    HRESULT hr = MakeSibling(kSegmentKind, std::move(line), &made);
    *segment = made;
    return hr;
  });
}

HRESULT ShapeGeometry::CopySegments(int32_t index, int32_t count, ISegmentSequence** copy) {
  if (!copy) return E_POINTER;
  *copy = nullptr;
  // A count of 0 is valid and yields a copy without segments.
  if (!segments_detail::InRange(index, count, geometry::SegmentCount(shape_))) return E_INVALIDARG;
  return segments_detail::Guard([&] {
    ShapeGeometry* made = nullptr;
    // The copy has this object's own kind, so the copy of a path is a path again.
    HRESULT hr = MakeSibling(OwnKind(), CopySegmentRun(shape_, size_t(index), size_t(count)), &made);
    *copy = made;
    return hr;
  });
}

HRESULT ShapeGeometry::ReplaceRun(int32_t start, int32_t count, ISegmentSequence* source) {
  if (!source) return E_POINTER;
  const Shape* segments = SegmentsOf(source);
  // A count of 0 removes nothing and only inserts, which is how AppendSegments and
  // InsertSegmentsAtStart use this.
  if (!segments || !segments_detail::InRange(start, count, geometry::SegmentCount(shape_))) return E_INVALIDARG;
  return segments_detail::Guard([&] {
    // The new shape is built apart while `segments` still points into the source. That lets
    // `source` be this same object, since shape_ is not replaced until the run has been read.
    Shape replaced(shape_.type);
    if (!ReplaceSegmentRun(shape_, size_t(start), size_t(count), *segments, OnePart(), &replaced))
      return E_INVALIDARG;
    TakeShape(std::move(replaced));
    return S_OK;
  });
}

HRESULT ShapeGeometry::AppendSegments(ISegmentSequence* source) {
  // The start is one past the last segment, which InRange accepts because the count is 0.
  return ReplaceRun(int32_t(geometry::SegmentCount(shape_)), 0, source);
}

HRESULT ShapeGeometry::InsertSegmentsAtStart(ISegmentSequence* source) { return ReplaceRun(0, 0, source); }

HRESULT ShapeGeometry::ReplaceSegments(int32_t start, int32_t count, ISegmentSequence* source) {
  return ReplaceRun(start, count, source);
}

// The first argument has no effect: the cursor always hands out new objects.
HRESULT ShapeGeometry::EnumSegments(VARIANT_BOOL, ISegmentCursor** cursor) {
  if (!cursor) return E_POINTER;
  *cursor = nullptr;
  return segments_detail::Guard([&] {
    std::vector<size_t> partSegments;
    for (size_t part = 0; part < shape_.parts.size(); ++part) {
      size_t vertices = shape_.PartEnd(part) - shape_.PartStart(part);
      // A part of n vertices has n - 1 segments. An empty part is given 0 explicitly, as 0 - 1
      // would wrap around in size_t.
      partSegments.push_back(vertices > 1 ? vertices - 1 : 0);
    }
    ShapeGeometry* copy = nullptr;
    HRESULT hr = MakeSibling(OwnKind(), shape_, &copy);
    if (FAILED(hr)) return hr;
    // The copy is held before Create is called, so it is let go of if no cursor can be made.
    ole::HeldRef<ISegmentSequence> source(copy);
    *cursor = segments_detail::SegmentCursor::Create(std::move(source), std::move(partSegments));
    return *cursor ? S_OK : E_OUTOFMEMORY;
  });
}

HRESULT ShapeGeometry::SetFromEnvelope(IImportedShape* envelope) {
  if (!envelope) return E_POINTER;
  WKSEnvelope box;
  HRESULT hr = envelope->QueryWKSEnvelope(&box);
  if (FAILED(hr)) return hr;
  return segments_detail::Guard([&] {
    Shape boundary = RectangleShape(box);
    // The rectangle takes this object's own type, so a polyline becomes the outline of the box as
    // a line.
    boundary.type = shape_.type;
    boundary.zAware = shape_.zAware;
    boundary.mAware = shape_.mAware;
    TakeShape(std::move(boundary));
    return S_OK;
  });
}

// ICurveSegment, ILineSegment -------------------------------------------------------------------

HRESULT ShapeGeometry::PutEnd(size_t end, IPointCoords* point, bool keepAttributes) {
  Vertex to{};
  HRESULT hr = VertexOf(point, &to);
  if (FAILED(hr)) return hr;
  // `end` is 0 for the start or 1 for the end, and the size check is what makes that index valid.
  // The new position is read before the check, so a bad point is reported first.
  if (shape_.points.size() != 2) return E_FAIL;
  Vertex& vertex = shape_.points[end];
  // Keeping the attributes moves the end in x and y only and leaves its Z and M; otherwise the
  // whole vertex is taken over from the point.
  if (keepAttributes) {
    vertex.x = to.x;
    vertex.y = to.y;
  } else {
    vertex = to;
  }
  ShapeChanged();
  return S_OK;
}

// The position along the segment is ignored, since a circular arc bends equally everywhere and a
// straight segment answers 0.
HRESULT ShapeGeometry::Curvature(double, double* curvature) {
  if (!curvature) return E_POINTER;
  if (shape_.points.size() != 2) return E_FAIL;
  CircularArc arc;
  *curvature = SegmentArc(shape_, 0, &arc) ? arc.Curvature() : 0;
  return S_OK;
}

HRESULT ShapeGeometry::QueryTangent(double ratio, double length, ILineConstruction* line) {
  if (!line) return E_POINTER;
  if (!std::isfinite(ratio) || !std::isfinite(length)) return E_INVALIDARG;
  if (shape_.points.size() != 2) return E_FAIL;
  const Vertex& a = shape_.points[0];
  const Vertex& b = shape_.points[1];
  // Dividing by `size` makes the direction one unit long, so `length` is the true length of the
  // tangent. From (0,0) to (10,0), ratio 0.5 and length 3 give a line from (5,0) to (8,0).
  double dx = b.x - a.x, dy = b.y - a.y, size = std::hypot(dx, dy);
  CircularArc arc;
  bool curved = SegmentArc(shape_, 0, &arc);
  if (curved) {
    // Along the arc within it; beyond its ends on the tangent there (PointOnSegment).
    WKSPoint direction = arc.DirectionAt(std::clamp(ratio, 0.0, 1.0) * arc.Length());
    // An arc's direction is used as a unit vector, so `size` becomes 1. This also lets an arc pass
    // the zero test below when its chord has no length.
    dx = direction.X, dy = direction.Y, size = 1;
  }
  // A straight segment whose ends coincide has no direction, and the division would fail.
  if (size == 0) return E_FAIL;
  Vertex on = PointOnSegment(shape_, 0, ratio);
  // Built from x and y alone, so the tangent does not carry over the Z and M of the segment.
  Vertex from = MakeVertex(on.x, on.y);
  Vertex to = MakeVertex(from.x + length * dx / size, from.y + length * dy / size);
  IPointCoords* start = nullptr;
  IPointCoords* end = nullptr;
  HRESULT hr = segments_detail::Guard([&] { return HandOutPoint(from, &start); });
  // Each point gets its holder before the next step that can fail, so the first is released even
  // when the second cannot be made.
  ole::HeldRef<IPointCoords> heldStart(start);
  if (SUCCEEDED(hr)) hr = segments_detail::Guard([&] { return HandOutPoint(to, &end); });
  ole::HeldRef<IPointCoords> heldEnd(end);
  return SUCCEEDED(hr) ? line->ConstructFromPoints(start, end) : hr;
}

HRESULT ShapeGeometry::Angle(double* radians) {
  if (!radians) return E_POINTER;
  // The angle is that of the chord, also for an arc, and lies between -pi and pi. A segment from
  // (0,0) to (0,5) answers pi/2, and one with equal ends answers 0.
  if (shape_.points.size() != 2) return E_FAIL;
  *radians = std::atan2(shape_.points[1].y - shape_.points[0].y, shape_.points[1].x - shape_.points[0].x);
  return S_OK;
}

// ICurveConstruction ----------------------------------------------------------------------------

HRESULT ShapeGeometry::ConstructStretched(ISegmentConstruction* source, VARIANT_BOOL keepFromEnd,
                                          VARIANT_BOOL extendAtFrom, VARIANT_BOOL extendAtTo, IPointCoords* point) {
  if (!source) return E_POINTER;
  Vertex target{};
  HRESULT hr = VertexOf(point, &target);
  if (FAILED(hr)) return hr;
  const Shape* curve = ShapeOf(source);
  if (!curve || curve->type != kGeometryPolyline || curve->parts.size() != 1 || curve->points.size() < 2)
    return E_INVALIDARG;
  return segments_detail::Guard([&] {
    bool keepFrom = keepFromEnd != VARIANT_FALSE;
    // Only the flag of the moving end counts: when the from end is kept, `extendAtFrom` is
    // ignored.
    bool extend = (keepFrom ? extendAtTo : extendAtFrom) != VARIANT_FALSE;
    // Arcs are stretched as their straight runs within the library's deviation; each is then carried
    // onto its stretched ends, keeping the angle it turns through.
    std::vector<DensifiedSegment> runs;
    Shape dense = Densified(*curve, kGeosArcDeviationShare, true, true, &runs);
    // The vertices are changed in place. With arcs, the indices in `runs` are used on them below,
    // so stretching must leave the vertices at their positions in the list.
    StretchRun(&dense.points, keepFrom, extend, target, OnLineTolerance(reference_.get(), target.x, target.y));
    Shape stretched(kGeometryPolyline);
    stretched.zAware = curve->zAware;
    stretched.mAware = curve->mAware;
    stretched.parts = {0};
    // Without arcs the stretched vertices are the result as they stand.
    if (curve->arcs.empty()) {
      stretched.points = std::move(dense.points);
    } else {
      stretched.points = curve->points;
      // Each source segment takes its new ends from the ends of its straight run. If vertex 1
      // starts a run at dense vertex 1 with 8 segments, vertices 1 and 2 come from dense vertices
      // 1 and 9.
      for (const DensifiedSegment& run : runs) {
        stretched.points[run.sourceVertex] = dense.points[run.firstVertex];
        stretched.points[run.sourceVertex + 1] = dense.points[run.firstVertex + run.segments];
      }
      for (const ShapeArc& arc : curve->arcs) {
        ShapeArc carried = arc;
        const size_t v = size_t(arc.vertex);
        // CarryArc gets the old and the new ends of the segment. When it answers false the arc is
        // left out and the segment is straight.
        if (CarryArc(curve->points[v], curve->points[v + 1], stretched.points[v], stretched.points[v + 1], &carried))
          stretched.arcs.push_back(carried);
      }
    }
    // `curve` points into the source, which may be this object, so the shape is replaced only
    // after the last read from it.
    TakeShape(std::move(stretched));
    return S_OK;
  });
}

// IShapeHitTest ---------------------------------------------------------------------------------

HRESULT ShapeGeometry::HitTest(IPointCoords* query, double radius, int32_t partKind, IPointCoords* hitPoint,
                               double* distance, int32_t* partIndex, int32_t* segmentOrVertexIndex,
                               VARIANT_BOOL* rightSide, VARIANT_BOOL* hit) {
  if (!query) return E_POINTER;
  if ((partKind != kHitVertex && partKind != kHitBoundary) || std::isnan(radius)) return E_INVALIDARG;
  Vertex from{};
  HRESULT hr = VertexOf(query, &from);
  if (FAILED(hr)) return hr;
  // A miss answers S_FALSE and writes `hit` alone; the other outputs keep what the caller had in
  // them.
  auto noHit = [hit]() -> HRESULT {
    if (hit) *hit = VARIANT_FALSE;
    return S_FALSE;
  };
  return segments_detail::Guard([&] {
    Shape curve = CurveShape();
    Nearest along;
    // This is worked out for vertex tests too, because the side answered at the end comes from it.
    // Shapes without parts have no curve to search.
    bool onCurve = curve.HasParts() && LocateNearest(curve, from.x, from.y, &along);
    Vertex place{};
    double away = 0;
    size_t part = 0, index = 0;
    NearestVertexHit vertex;
    if (partKind == kHitBoundary && onCurve) {
      place = VertexAt(curve, along.at);
      away = along.away;
      part = along.at.part;
      // The location counts vertices through the whole shape, the answer within the part: vertex 7
      // in a part starting at 5 is index 2.
      index = along.at.vertex - curve.PartStart(part);
    } else if (NearestVertex(curve, from.x, from.y, &vertex)) {
      part = vertex.part;
      index = vertex.vertex;
      // NearestVertex already counts within the part, so the part's start is added to reach the
      // vertex in the whole list.
      place = curve.points[(curve.HasParts() ? curve.PartStart(part) : 0) + index];
      away = vertex.away;
    } else {
      return noHit();
    }
    // A negative radius sets no limit, so the nearest place counts as a hit however far away it
    // is. A place exactly at the radius is still a hit.
    if (radius >= 0 && away > radius) return noHit();
    // The caller's point is written first because it is the only output that can fail; the plain
    // values follow once that has worked. Z is set only when this shape is Z aware.
    HRESULT put = hitPoint ? hitPoint->PutCoords(place.x, place.y) : S_OK;
    if (SUCCEEDED(put) && hitPoint && shape_.zAware) put = hitPoint->SetZ(place.z);
    if (FAILED(put)) return put;
    if (distance) *distance = away;
    if (partIndex) *partIndex = int32_t(part);
    if (segmentOrVertexIndex) *segmentOrVertexIndex = int32_t(index);
    if (rightSide) *rightSide = onCurve && along.right ? VARIANT_TRUE : VARIANT_FALSE;
    if (hit) *hit = VARIANT_TRUE;
    return S_OK;
  });
}

}  // namespace geometry
