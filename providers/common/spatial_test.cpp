#include "common/spatial_test.h"

#include <cmath>
#include <cstring>
#include <string>

#include "geometry/geometry_support.h"
#include "geometry/orientation.h"
#include "geometry/points.h"
#include "geometry/shape_buffer.h"
#include "geometry/shape_codec.h"
#include "geometry/spatial_reference.h"
#include "ole/bstr.h"
#include "common/shape_blob.h"
#include "com/error_codes.h"
#include "common/report_failure.h"
#include "system/text.h"
#include "wendle/bstring.h"
#include "wendle/duplicable.h"

namespace spatial_test_local {

// Whether `inner` lies inside `outer`, edges included.
bool EnvelopeInside(const WKSEnvelope& inner, const WKSEnvelope& outer) {
  return outer.XMin <= inner.XMin && inner.XMax <= outer.XMax && outer.YMin <= inner.YMin && inner.YMax <= outer.YMax;
}

// Vertex `i` of the polyline or polygon shape buffer at `at`, read as `layout`.
WKSPoint BufferPoint(const uint8_t* at, const geometry::ShapeLayout& layout, int32_t i) {
  const size_t offset = kShapePartStartsAt + 4 * size_t(layout.parts) + 16 * size_t(i);
  WKSPoint p{};
  std::memcpy(&p.X, at + offset, sizeof p.X);
  std::memcpy(&p.Y, at + offset + 8, sizeof p.Y);
  return p;
}

// Whether `polygon` is the rectangle `box`: one ring of straight sides (no curve section: a side bowing
// inward keeps the corners and the envelope but not the area) through its four corners (each once,
// then back to the first), each side along an axis. Its area then is the box's, which decides
// containment. Read from its shape buffer, which only a polygon of five vertices is asked for.
bool IsRectangle(IImportedGeometry* polygon, const WKSEnvelope& box) {
  auto points = InterfacePtr<IPointSequence>::ConstructQuery(polygon);
  int32_t count = 0;
  std::string bytes;
  if (!points || FAILED(points->PointCount(&count)) || count != 5 || FAILED(ShapeBlobOf(polygon, &bytes)))
    return false;
  const auto* at = reinterpret_cast<const uint8_t*>(bytes.data());
  geometry::ShapeLayout layout{};
  if (FAILED(geometry::ReadShapeLayout(at, bytes.size(), &layout)) || layout.type != kGeometryPolygon ||
      layout.parts != 1 || layout.points != 5 || layout.curves || !(box.XMin < box.XMax && box.YMin < box.YMax))
    return false;
  WKSPoint corners[5];
  for (int32_t i = 0; i < 5; ++i) {
    const WKSPoint& c = corners[i] = BufferPoint(at, layout, i);
    if ((c.X != box.XMin && c.X != box.XMax) || (c.Y != box.YMin && c.Y != box.YMax)) return false;
    if (i > 0 && (c.X != corners[i - 1].X) == (c.Y != corners[i - 1].Y)) return false;  // one axis per side
  }
  // Four steps along the sides, each to a corner, end where they began: a loop round all four
  // unless a step went back (then a corner is the one two steps before it).
  const auto same = [&](int a, int b) { return corners[a].X == corners[b].X && corners[a].Y == corners[b].Y; };
  return same(4, 0) && !same(2, 0) && !same(3, 1);
}

int Turn(const WKSPoint& p, const WKSPoint& q, double cx, double cy) {
  return geometry::TurnSign(p.X, p.Y, q.X, q.Y, cx, cy);
}

// Whether the segment pq meets the closed `box`: its envelope meets the box and the box's corners
// do not all lie strictly on one side of its line (separating axes of a segment and a box). 1 yes,
// 0 no, -1 too close for doubles to decide.
int SegmentMeetsBox(const WKSPoint& p, const WKSPoint& q, const WKSEnvelope& box) {
  if (std::fmax(p.X, q.X) < box.XMin || std::fmin(p.X, q.X) > box.XMax || std::fmax(p.Y, q.Y) < box.YMin ||
      std::fmin(p.Y, q.Y) > box.YMax)
    return 0;
  const int turns[] = {Turn(p, q, box.XMin, box.YMin), Turn(p, q, box.XMax, box.YMin),
                       Turn(p, q, box.XMax, box.YMax), Turn(p, q, box.XMin, box.YMax)};
  bool left = false, right = false, unsure = false;
  for (const int turn : turns) {
    if (turn == 0) return 1;
    left = left || turn == 1;
    right = right || turn == -1;
    unsure = unsure || turn == 2;
  }
  if (left && right) return 1;
  return unsure ? -1 : 0;
}

// Whether the stored polyline in `size` bytes at `bytes` (straight segments only) meets the closed
// `box`, decided on the stored coordinates without building the shape: 1 yes, 0 no, -1 left to the
// geometry library (another shape type, curves, a malformed buffer, a part of one point, a
// coordinate beyond what the library relates, or a segment too close to the box to call).
int StoredPolylineMeetsBox(const void* bytes, size_t size, const WKSEnvelope& box) {
  constexpr double kRelatedCoordinateLimit = 1e100;  // the geometry library's own limit
  const auto* at = static_cast<const uint8_t*>(bytes);
  geometry::ShapeLayout layout{};
  if (FAILED(geometry::ReadShapeLayout(at, size, &layout)) || layout.type != kGeometryPolyline || layout.curves ||
      layout.parts <= 0)
    return -1;
  const auto partStart = [&](int32_t part) {
    if (part == layout.parts) return layout.points;
    int32_t start = 0;
    std::memcpy(&start, at + kShapePartStartsAt + 4 * size_t(part), sizeof start);
    return start;
  };
  const auto point = [&](int32_t i) { return BufferPoint(at, layout, i); };
  bool met = false, unsure = false;
  for (int32_t part = 0; part < layout.parts; ++part) {
    const int32_t first = partStart(part), end = partStart(part + 1);
    if (end - first < 2) return -1;
    for (int32_t i = first; i < end; ++i) {
      const WKSPoint p = point(i);
      if (!(std::fabs(p.X) <= kRelatedCoordinateLimit && std::fabs(p.Y) <= kRelatedCoordinateLimit)) return -1;
      if (i == first || met) continue;  // every coordinate is still checked against the limit
      const int meets = SegmentMeetsBox(point(i - 1), p, box);
      met = meets == 1;
      unsure = unsure || meets == -1;
    }
  }
  return met ? 1 : unsure ? -1 : 0;
}

}  // namespace spatial_test_local

namespace {

bool EnvelopesMeet(const WKSEnvelope& a, const WKSEnvelope& b) {
  return a.XMin <= b.XMax && b.XMin <= a.XMax && a.YMin <= b.YMax && b.YMin <= a.YMax;
}

// The search geometry in the stored spatial reference of `field` when the filter gives the field an
// output spatial reference (held in `output`) that differs: a projected copy replaces `geometry`.
HRESULT OutputGeometry(ISpatialRowFilter* filter, const StoredField& field, InterfacePtr<IImportedGeometry>& geometry,
                       InterfacePtr<ISpatialReference>& output) {
  output.Reset();
  if (FAILED(filter->OutputSpatialReference(BString(field.name.c_str()), output.Reset())) || !output) return S_OK;
  const auto stored = field.spatialReference;
  if (!stored || geometry::SameReference(stored.Get(), output.Get())) return S_OK;
  InterfacePtr<IUnknown> copy;
  InterfacePtr<IImportedGeometry> projected;
  InterfacePtr<ISpatialReference> own;
  auto duplicable = InterfacePtr<IDuplicable>::ConstructQuery(geometry);
  HRESULT hr = duplicable ? duplicable->Duplicate(copy.Reset()) : E_NOINTERFACE;
  if (SUCCEEDED(hr)) hr = projected.QueryFrom(copy);
  if (SUCCEEDED(hr) && (FAILED(projected->SpatialReference(own.Reset())) || !own))
    hr = projected->SetSpatialReference(output.Get());
  if (SUCCEEDED(hr)) hr = projected->Project(stored.Get());
  if (SUCCEEDED(hr)) geometry = std::move(projected);
  return hr;
}

}  // namespace

HRESULT SpatialTest::Prepare(ISpatialRowFilter* filter, const TableDefinition& table, const IID& failingInterface) {
  active_ = false;
  prepared_.reset();
  preparedTried_ = false;
  InterfacePtr<IImportedGeometry> geometry;
  HRESULT hr = filter->Geometry(geometry.Reset());
  if (FAILED(hr)) return ReportFailure(hr, failingInterface, u"the filter's geometry cannot be read");
  if (!geometry) return S_OK;
  BString fieldName, description;
  if (SUCCEEDED(hr)) hr = filter->GeometryField(&fieldName);
  if (SUCCEEDED(hr)) hr = filter->SpatialRelation(&code_);
  if (SUCCEEDED(hr)) hr = filter->SpatialRelationText(&description);
  if (FAILED(hr)) return ReportFailure(hr, failingInterface, u"the spatial filter cannot be read");
  const std::u16string name(static_cast<BSTR>(fieldName), fieldName.Length());
  field_ = table.shapeField;
  if (!name.empty()) {
    field_ = -1;
    for (size_t i = 0; i < table.fields.size(); ++i)
      if (CompareNoCase(table.fields[i].name, name) == 0) field_ = LONG(i);
  }
  if (field_ < 0 || table.fields[size_t(field_)].type != kFieldTypeGeometry)
    return ReportFailure(kSpatialFilterInvalid, failingInterface, u"no geometry field " + name);
  if (code_ < 0 || code_ > 9) return ReportFailure(kSpatialRelationUnknown, failingInterface, {});
  indexOnly_ = code_ == 0 || code_ == 3;
  relationText_.clear();
  if (description.Length())
    relationText_ = u"RELATE(G1, G2, '" + std::u16string(static_cast<BSTR>(description), description.Length()) + u"')";
  if (FAILED(hr = OutputGeometry(filter, table.fields[size_t(field_)], geometry, output_)))
    return ReportFailure(hr, failingInterface, u"the search geometry cannot be projected");
  hr = relations_.QueryFrom(geometry);
  if (SUCCEEDED(hr)) hr = geometry->QueryWKSEnvelope(&box_);
  int32_t searchType = kGeometryNull;
  if (SUCCEEDED(hr)) hr = geometry->GeometryType(&searchType);
  if (FAILED(hr)) return ReportFailure(hr, failingInterface, u"the search geometry cannot be used");
  searchIsBox_ = searchType == kGeometryEnvelope ||
                 (searchType == kGeometryPolygon && spatial_test_local::IsRectangle(geometry.Get(), box_));
  geometryType_ = table.fields[size_t(field_)].geometryType;
  active_ = true;
  return S_OK;
}

HRESULT SpatialTest::Test(const void* bytes, size_t size, bool* qualifies, const IID& failingInterface) const {
  *qualifies = false;
  WKSEnvelope box;
  const bool hasBox = bytes && ShapeBlobEnvelope(bytes, size, &box);
  if (code_ != 9) {  // every code but the relation text needs the envelopes to meet
    if (!hasBox || !EnvelopesMeet(box, box_)) return S_OK;
    if (code_ == 0 || code_ == 2 || code_ == 3) return *qualifies = true, S_OK;  // envelopes decide
    // A shape whose envelope lies inside a search envelope meets it: no need to build the shape.
    if (code_ == 1 && searchIsBox_ && spatial_test_local::EnvelopeInside(box, box_)) return *qualifies = true, S_OK;
    // A line of straight segments meets a search envelope when one of its segments does.
    if (code_ == 1 && searchIsBox_ && geometryType_ == kGeometryPolyline)
      if (const int meets = spatial_test_local::StoredPolylineMeetsBox(bytes, size, box_); meets >= 0)
        return *qualifies = meets == 1, S_OK;
  }
  if (!bytes) return S_OK;
  if (const geometry::PreparedRelation* prepared = Prepared()) {
    const auto answer = prepared->Evaluate(static_cast<const uint8_t*>(bytes), size);
    if (answer != geometry::PreparedRelation::Answer::kUndecided)
      return *qualifies = answer == geometry::PreparedRelation::Answer::kTrue, S_OK;
  }
  InterfacePtr<IImportedGeometry> candidate;
  HRESULT hr = GeometryFromShapeBlob(bytes, size, geometryType_, candidate.Reset());
  if (FAILED(hr)) return ReportFailure(hr, failingInterface, u"a stored shape cannot be read");
  VARIANT_BOOL result = VARIANT_FALSE;
  IImportedGeometry* c = candidate.Get();
  switch (code_) {
    case 1:
      hr = relations_->Disjoint(c, &result);
      result = result == VARIANT_TRUE ? VARIANT_FALSE : VARIANT_TRUE;
      break;
    case 4: hr = relations_->Touches(c, &result); break;
    case 5: hr = relations_->Overlaps(c, &result); break;
    case 6: hr = relations_->Crosses(c, &result); break;
    case 7: hr = relations_->Within(c, &result); break;
    case 8: hr = relations_->Contains(c, &result); break;
    default:
      if (relationText_.empty()) return *qualifies = true, S_OK;
      hr = relations_->Relation(c, BString(relationText_.c_str()), &result);
  }
  if (FAILED(hr)) return ReportFailure(hr, failingInterface, u"the spatial relation cannot be evaluated");
  *qualifies = result == VARIANT_TRUE;
  return S_OK;
}

const geometry::PreparedRelation* SpatialTest::Prepared() const {
  using Test = geometry::PreparedRelation::Test;
  if (preparedTried_) return prepared_.get();
  preparedTried_ = true;
  Test test;
  switch (code_) {
    case 1: test = Test::kIntersects; break;
    case 4: test = Test::kTouches; break;
    case 5: test = Test::kOverlaps; break;
    case 6: test = Test::kCrosses; break;
    case 7: test = Test::kWithin; break;
    case 8: test = Test::kContains; break;
    default: return nullptr;  // the relation text: the general road
  }
  prepared_ = geometry::PreparedRelation::Make(InterfacePtr<IImportedGeometry>::ConstructQuery(relations_).Get(), test);
  return prepared_.get();
}
