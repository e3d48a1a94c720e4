#include "common/spatial_test.h"

#include "geometry/geometry_support.h"
#include "geometry/parts.h"
#include "geometry/points.h"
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

// Whether `polygon` is the rectangle `box`: one ring through its four corners (each once, then back
// to the first), each side along an axis. Its area then is the box's, which decides containment.
bool IsRectangle(IImportedGeometry* polygon, const WKSEnvelope& box) {
  auto parts = InterfacePtr<IGeometryParts>::ConstructQuery(polygon);
  auto points = InterfacePtr<IPointSequence>::ConstructQuery(polygon);
  int32_t partCount = 0, count = 0;
  if (!parts || !points || FAILED(parts->PartCount(&partCount)) || partCount != 1 ||
      FAILED(points->PointCount(&count)) || count != 5 || !(box.XMin < box.XMax && box.YMin < box.YMax))
    return false;
  WKSPoint corners[5];
  for (int32_t i = 0; i < 5; ++i) {
    InterfacePtr<IPointCoords> point;
    if (FAILED(points->Point(i, point.Reset())) || FAILED(point->QueryCoords(&corners[i].X, &corners[i].Y)))
      return false;
    const WKSPoint& c = corners[i];
    if ((c.X != box.XMin && c.X != box.XMax) || (c.Y != box.YMin && c.Y != box.YMax)) return false;
    if (i > 0 && (c.X != corners[i - 1].X) == (c.Y != corners[i - 1].Y)) return false;  // one axis per side
  }
  // Four steps along the sides, each to a corner, end where they began: a loop round all four
  // unless a step went back (then a corner is the one two steps before it).
  const auto same = [&](int a, int b) { return corners[a].X == corners[b].X && corners[a].Y == corners[b].Y; };
  return same(4, 0) && !same(2, 0) && !same(3, 1);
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
  }
  if (!bytes) return S_OK;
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
