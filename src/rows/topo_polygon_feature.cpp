/*
 * Keeps a polygon row and the label rows of the sibling label class in step through labelIds_, an
 * in-memory list of label object IDs. The store methods either rebuild that list, by searching for
 * labels around the shape and making one when none is found, or copy the polygon's values into the
 * listed labels. Both happen before the inner Store, so the labels may already be changed when the
 * row itself is written. DeleteFeature runs the other way: the row goes first, then the labels in
 * its former extent are reassigned. hasList_ tells an empty list from one that was not set yet.
 */
#include "rows/topo_polygon_feature.h"

#include <algorithm>
#include <new>

#include "com/error_codes.h"
#include "com/error_manager.h"
#include "geometry/envelope.h"
#include "geometry/parts.h"
#include "geometry/spatial_reference.h"
#include "geometry/surface.h"
#include "interfaces/classes.h"
#include "interfaces/idsets.h"
#include "interfaces/tables.h"
#include "interfaces/fields.h"
#include "rows/coverage_support.h"
#include "wendle/bstring.h"
#include "wendle/variant.h"
#include "rows/topo_polygon_id_enumerator.h"

namespace {

constexpr size_t kListStep = 10;

// The class of `row` as IGeometryClass; empty when it cannot be had.
InterfacePtr<IGeometryClass> GeometryClassOf(IObjectRow* row) noexcept {
  InterfacePtr<IObjectClassSchema> objectClass;
  InterfacePtr<IGeometryClass> featureClass;
  if (SUCCEEDED(row->Class(objectClass.Reset())) && objectClass) featureClass.QueryFrom(objectClass.Get());
  return featureClass;
}

// A negative index is a failure here even when FindField itself succeeds, so callers can use the
// field without testing it again.
HRESULT PolygonIdField(IGeometryClass* labelClass, LONG* field) noexcept {
  BString name(u"$POLYGONID");
  return SUCCEEDED(labelClass->FindField(name, field)) && *field >= 0 ? S_OK : E_FAIL;
}

LONG FieldCountOf(IGeometryClass* featureClass) noexcept {
  InterfacePtr<IFieldList> fields;
  LONG count = 0;
  if (FAILED(featureClass->Fields(fields.Reset())) || FAILED(fields->FieldCount(&count))) return 0;
  return count;
}

// Whether the ring of `current` is the ring of `baseline`, perhaps numbered from another start
// vertex: within the shape tolerance vertex by vertex, with a spatial reference on the baseline;
// else equal contents.
bool RingsMatch(IImportedGeometry* baseline, IImportedGeometry* current) noexcept {
  InterfacePtr<ISpatialReference> reference;
  // Without a spatial reference the baseline gives no tolerance to measure by, so the contents
  // must be equal.
  if (!baseline || FAILED(baseline->SpatialReference(reference.Reset())) || !reference)
    return ContentsEqual(baseline, current);
  const double tolerance = ShapeTolerance(baseline);
  InterfacePtr<IPointSequence> before, after;
  int32_t count = 0, afterCount = 0;
  if (FAILED(before.QueryFrom(baseline)) || FAILED(after.QueryFrom(current)) || FAILED(before->PointCount(&count)) ||
      FAILED(after->PointCount(&afterCount)) || count != afterCount || count == 0)
    return false;
  const auto point = [](IPointSequence* sequence, int32_t index) {
    InterfacePtr<IPointCoords> at;
    if (FAILED(sequence->Point(index, at.Reset()))) at.Reset();
    return at;
  };
  // The two rings are lined up by looking in the current ring for the baseline's first vertex. A
  // negative distance counts as no match, both here and in the walk below.
  InterfacePtr<IPointCoords> first = point(before.Get(), 0);
  int32_t start = 0;
  while (start < count) {
    InterfacePtr<IPointCoords> candidate = point(after.Get(), start);
    const double distance = PointDistance(first.Get(), candidate.Get());
    if (distance >= 0 && distance < tolerance) break;
    ++start;
  }
  if (start == count) return false;
  int32_t m = start + 1 == count ? 0 : start + 1;
  // Both rings repeat their first vertex at the end, so the walk leaves out the baseline's last
  // vertex, and m wraps to 1 because index 0 equals the closing one. With before A B C D A and
  // after C D A B C, start is 2; j = 1, 2, 3 then compare B, C, D with after[3], after[4],
  // after[1]. Both rings are walked forward, so one that runs in the opposite direction does not
  // match.
  for (int32_t j = 1; j <= count - 2; ++j) {
    InterfacePtr<IPointCoords> a = point(before.Get(), j), b = point(after.Get(), m);
    const double distance = PointDistance(a.Get(), b.Get());
    if (distance < 0 || distance > tolerance) return false;
    if (++m == count) m = 1;
  }
  return true;
}

// The area of an envelope (width by height: the library's envelopes have no ISurfaceGeometry); -1
// when it cannot be read.
double EnvelopeArea(IImportedShape* envelope) noexcept {
  double width = 0, height = 0;
  if (!envelope || FAILED(envelope->Width(&width)) || FAILED(envelope->Height(&height))) return -1;
  return width * height;
}

// A geometry without a readable area gives -1, which is below any extent area, so StoreWithHint
// then keeps such a hint.
double AreaOf(IUnknown* geometry) noexcept {
  InterfacePtr<ISurfaceGeometry> surface;
  double area = 0;
  if (!geometry || FAILED(surface.QueryFrom(geometry)) || FAILED(surface->Area(&area))) return -1;
  return area;
}

}  // namespace

IFeatureRow* TopoPolygonFeature::Self() noexcept { return static_cast<IFeatureRow*>(this); }

// Any failed call reads as "not new", which sends Store on to the boundary test instead of failing
// it.
bool TopoPolygonFeature::IsNew() noexcept {
  InterfacePtr<IRowStorage> storage;
  VARIANT_BOOL isNew = VARIANT_FALSE;
  return SUCCEEDED(storage.QueryFrom(InnerRow())) && SUCCEEDED(storage->IsNewRow(&isNew)) && isNew == VARIANT_TRUE;
}

bool TopoPolygonFeature::BoundaryMoved() noexcept {
  InterfacePtr<IShapeChangeInfo> change;
  VARIANT_BOOL changed = VARIANT_FALSE;
  // The row's own change flag is asked first, so the vertex comparison runs only for shapes that
  // were replaced.
  if (FAILED(change.QueryFrom(InnerRow())) || FAILED(change->ShapeChanged(&changed)) || changed != VARIANT_TRUE)
    return false;
  InterfacePtr<IImportedGeometry> baseline, current;
  change->GetBaselineShape(baseline.Reset());
  // A changed shape with nothing to compare against counts as moved, so the labels are searched
  // for again.
  if (!baseline) return true;
  InnerRow()->Shape(current.Reset());
  return !RingsMatch(baseline.Get(), current.Get());
}

// ---- Storing.

HRESULT TopoPolygonFeature::Store() {
  InterfacePtr<IImportedGeometry> shape;
  InterfacePtr<IPolygonShape> polygon;
  int32_t rings = 0;
  // The store is refused only when two or more exterior rings were really counted; a shape that is
  // absent or cannot be counted goes on to the steps below.
  if (SUCCEEDED(InnerRow()->Shape(shape.Reset())) && shape && SUCCEEDED(polygon.QueryFrom(shape.Get())) &&
      SUCCEEDED(polygon->ExteriorRingCount(&rings)) && rings > 1)
    return kInvalidTopologyShape;
  if (IsNew()) {
    RebuildLabels(true, false, nullptr);
  } else if (BoundaryMoved()) {
    RebuildLabels(false, false, nullptr);
  } else if (HRESULT hr = CopyValuesToLabels(); FAILED(hr)) {
    return hr;
  }
  return InnerRow()->Store();
}

// Unlike Store, an unmoved polygon is written here without copying its values to the labels, and
// the exterior rings are not counted.
HRESULT TopoPolygonFeature::StoreWithHint(IImportedGeometry* hint) {
  const bool isNew = IsNew();
  if (!isNew && !BoundaryMoved()) return InnerRow()->Store();
  if (hint) {
    InterfacePtr<IImportedShape> extent;
    const double extentArea = SUCCEEDED(InnerRow()->Extent(extent.Reset())) ? EnvelopeArea(extent.Get()) : -1;
    // A hint larger than the polygon's own extent is dropped, and the search then uses the
    // polygon's shape. With an extent of 10 by 5, area 50, a hint of area 80 is dropped and one of
    // area 30 is kept. An extent that cannot be read leaves the hint in use.
    if (extentArea >= 0 && extentArea < AreaOf(hint)) hint = nullptr;
  }
  RebuildLabels(isNew, false, hint);
  return InnerRow()->Store();
}

// With createOnly set, neither the search nor the old list is consulted: after a successful
// rebuild the list holds just the new label's ID.
HRESULT TopoPolygonFeature::StoreNewLabel() {
  RebuildLabels(false, true, nullptr);
  return InnerRow()->Store();
}

// ---- Finding the labels again.

void TopoPolygonFeature::AttachFoundLabels(IGeometryClass* labelClass, IImportedGeometry* shape, bool isNew,
                                           IImportedGeometry* hint, std::vector<bool>* seen,
                                           std::vector<LONG>* found) noexcept {
  // A new polygon is searched for by its own shape even when a hint is given.
  const bool useHint = hint && !isNew;
  InterfacePtr<ISpatialReference> reference;
  shape->SpatialReference(reference.Reset());
  InterfacePtr<IFeatureRowCursor> cursor;
  if (FAILED(SearchByShape(labelClass, useHint ? hint : shape, useHint ? 2 : 1, reference.Get(), VARIANT_FALSE,
                           cursor.Reset())) ||
      !cursor)
    return;
  InterfacePtr<IFeatureRow> label;
  // Labels that do not offer ITopoLabelFeature or have no readable ID are passed over, since they
  // can be neither attached nor listed.
  while (cursor->NextFeature(label.Reset()) == S_OK && label) {
    InterfacePtr<ITopoLabelFeature> topo;
    LONG oid = 0;
    if (FAILED(topo.QueryFrom(label.Get())) || FAILED(label->OID(&oid))) continue;
    auto listed = std::find(labelIds_.begin(), labelIds_.end(), oid);
    // `seen` runs parallel to labelIds_: entry i belongs to the ID at index i.
    if (listed != labelIds_.end()) (*seen)[listed - labelIds_.begin()] = true;
    InterfacePtr<IImportedGeometry> labelShape;
    bool apart = false;
    // A search around the hint can return labels that lie outside the polygon's present shape, so
    // each hit is tested against that shape. Without a hint the search already used the shape
    // itself. When the test cannot be made, the label is still attached.
    if (useHint && SUCCEEDED(label->Shape(labelShape.Reset())) &&
        SUCCEEDED(ShapesApart(labelShape.Get(), shape, &apart)) && apart)
      continue;
    // Only a label that accepted this polygon goes into `found`, and so into the new list.
    if (SUCCEEDED(topo->AssignPolygon(Self()))) {
      found->push_back(oid);
      label->Store();
    }
  }
}

HRESULT TopoPolygonFeature::KeepUnseenLabels(IGeometryClass* labelClass, IImportedGeometry* shape,
                                             const std::vector<bool>& seen, std::vector<LONG>* found) noexcept {
  LONG field = -1, self = 0;
  // The field is looked up before any label is touched, so a label class without it fails the
  // rebuild with the unseen labels unchanged.
  if (FAILED(PolygonIdField(labelClass, &field))) return E_FAIL;
  InnerRow()->OID(&self);
  for (size_t i = 0; i < labelIds_.size(); ++i) {
    if (seen[i]) continue;
    InterfacePtr<IFeatureRow> label;
    InterfacePtr<ITopoLabelFeature> topo;
    InterfacePtr<IImportedGeometry> labelShape;
    // A listed label that can no longer be fetched simply drops out of the list.
    if (FAILED(labelClass->GetFeature(labelIds_[i], label.Reset())) || !label || FAILED(topo.QueryFrom(label.Get())))
      continue;
    bool apart = false;
    label->Shape(labelShape.Reset());
    // A label is let go only when it is known to be apart; if the test fails, it stays in the
    // list.
    if (SUCCEEDED(ShapesApart(labelShape.Get(), shape, &apart)) && apart) {
      LONG named = 0;
      InterfacePtr<IRowDirectValues> direct;
      // The ID is cleared only while the label still names this polygon. One that already names
      // another polygon keeps that number and is merely dropped from this list.
      if (SUCCEEDED(ReadIdValue(label.Get(), field, &named)) && named == self &&
          SUCCEEDED(direct.QueryFrom(label.Get())) && SUCCEEDED(direct->SetValueDirect(field, Variant(int32_t(0)))))
        topo->StoreDirect();
      continue;
    }
    found->push_back(labelIds_[i]);
  }
  return S_OK;
}

HRESULT TopoPolygonFeature::CreateLabel(IGeometryClass* labelClass, IImportedGeometry* shape, LONG* id) noexcept {
  InterfacePtr<ISurfaceGeometry> surface;
  InterfacePtr<IPointCoords> point;
  InterfacePtr<IImportedGeometry> pointShape;
  InterfacePtr<IFeatureRow> label;
  if (FAILED(surface.QueryFrom(shape)) || FAILED(surface->LabelPoint(point.Reset())) || !point ||
      FAILED(pointShape.QueryFrom(point.Get())) || FAILED(labelClass->CreateFeature(label.Reset())) || !label ||
      FAILED(label->SetShape(pointShape.Get())))
    return E_FAIL;
  InterfacePtr<ITopoLabelFeature> topo;
  // The polygon is assigned before the label is stored, so the first write already carries the
  // link. A label without ITopoLabelFeature is not attached and goes through its plain Store. The
  // ID is read only after the store succeeded.
  HRESULT hr = SUCCEEDED(topo.QueryFrom(label.Get())) ? topo->AssignPolygon(Self()) : S_OK;
  if (SUCCEEDED(hr)) hr = topo ? topo->StoreDirect() : label->Store();
  if (FAILED(hr) || FAILED(label->OID(id))) return E_FAIL;
  return S_OK;
}

// The new list is gathered in `found` and put in place only at the end, so a failure on the way
// leaves the old list standing. Suppose 4, 7 and 9 are listed and the search attaches 4 and 12:
// `found` is then 4, 12. If 7 still touches the polygon and 9 is apart, KeepUnseenLabels adds 7
// and detaches 9, and the list becomes 4, 12, 7.
HRESULT TopoPolygonFeature::RebuildLabels(bool isNew, bool createOnly, IImportedGeometry* hint) noexcept {
  InterfacePtr<IGeometryClass> polygonClass = GeometryClassOf(InnerRow());
  if (!polygonClass) return S_OK;
  InterfacePtr<IGeometryClass> labelClass;
  InterfacePtr<IImportedGeometry> shape;
  if (FAILED(FindSiblingClass(polygonClass.Get(), u"label", labelClass.Reset())) || !labelClass ||
      FAILED(InnerRow()->Shape(shape.Reset())) || !shape)
    return E_FAIL;
  try {
    std::vector<LONG> found;
    found.reserve(kListStep);
    if (!createOnly) {
      std::vector<bool> seen(labelIds_.size(), false);
      AttachFoundLabels(labelClass.Get(), shape.Get(), isNew, hint, &seen, &found);
      // With no listed IDs, or with all of them seen, the second pass is skipped, and with it the
      // need for the polygon ID field.
      if (std::find(seen.begin(), seen.end(), false) != seen.end() &&
          FAILED(KeepUnseenLabels(labelClass.Get(), shape.Get(), seen, &found)))
        return E_FAIL;
    }
    // A label is made only when both passes came back empty, or when createOnly skipped them, so
    // the new list has at least one ID.
    if (found.empty()) {
      LONG id = 0;
      if (FAILED(CreateLabel(labelClass.Get(), shape.Get(), &id))) return E_FAIL;
      found.push_back(id);
    }
    return SetLabelIds(found.data(), LONG(found.size()));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

// ---- Copying values to the labels.

HRESULT TopoPolygonFeature::CopyValuesToLabels() noexcept {
  // When a label's store leads back here during the copy, the flag ends the call with S_OK, which
  // breaks the cycle.
  if (copyingToLabels_ || labelIds_.empty()) return S_OK;
  InterfacePtr<IGeometryClass> polygonClass = GeometryClassOf(InnerRow());
  if (!polygonClass) return S_OK;
  // Set after the early returns above. Each path from here on must reach the reset at the end, or
  // later copies would answer S_OK without doing anything; that is why failures are kept in `hr`
  // instead of returned at once.
  copyingToLabels_ = true;
  HRESULT hr = S_OK;
  InterfacePtr<IGeometryClass> labelClass;
  LONG field = -1, self = 0;
  if (FAILED(FindSiblingClass(polygonClass.Get(), u"label", labelClass.Reset())) || !labelClass ||
      FAILED(PolygonIdField(labelClass.Get(), &field)))
    hr = E_FAIL;
  const LONG fieldCount = FieldCountOf(polygonClass.Get());
  InnerRow()->OID(&self);
  const std::vector<LONG> ids = labelIds_;  // the labels' stores may come back to this list
  // The first failure ends the loop. Labels earlier in the list have been stored by then and keep
  // their new values.
  for (size_t i = 0; SUCCEEDED(hr) && i < ids.size(); ++i) {
    InterfacePtr<IFeatureRow> label;
    LONG named = 0;
    if (FAILED(labelClass->GetFeature(ids[i], label.Reset())) || !label ||
        FAILED(ReadIdValue(label.Get(), field, &named))) {
      hr = E_FAIL;
    } else if (named != self) {
      // The list claims this label but the label names another polygon, so its values are left
      // alone.
      hr = ReportError(kCoverageCorrupt, &IID_IFeatureRow, nullptr);
    } else {
      CopyRowValues(InnerRow(), label.Get(), fieldCount);
      if (FAILED(label->Store())) hr = E_FAIL;
    }
  }
  copyingToLabels_ = false;
  return hr;
}

// ---- Deleting.

HRESULT TopoPolygonFeature::DeleteFeature() {
  InterfacePtr<IImportedGeometry> shape;
  InterfacePtr<IImportedShape> extent;
  InterfacePtr<IImportedGeometry> area;
  // The extent and the class are fetched while the row still exists, because both are needed after
  // the delete.
  if (FAILED(InnerRow()->Shape(shape.Reset())) || !shape || FAILED(shape->Envelope(extent.Reset())) || !extent ||
      FAILED(area.QueryFrom(extent.Get())))
    return E_FAIL;
  InterfacePtr<IGeometryClass> polygonClass = GeometryClassOf(InnerRow());
  const HRESULT hr = InnerRow()->Delete();
  InterfacePtr<IGeometryClass> labelClass;
  // From here on the answer is that of the inner Delete; trouble with the labels does not change
  // it.
  if (FAILED(hr) || !polygonClass || FAILED(FindSiblingClass(polygonClass.Get(), u"label", labelClass.Reset())) ||
      !labelClass)
    return hr;
  InterfacePtr<ISpatialReference> reference;
  InterfacePtr<IFeatureRowCursor> cursor;
  area->SpatialReference(reference.Reset());
  // The search area is the envelope, a rectangle, so it can take in labels that belong to
  // neighbouring polygons; these are reassigned too.
  if (FAILED(SearchByShape(labelClass.Get(), area.Get(), 1, reference.Get(), VARIANT_FALSE, cursor.Reset())) || !cursor)
    return hr;
  InterfacePtr<IFeatureRow> label;
  while (cursor->NextFeature(label.Reset()) == S_OK && label) {
    InterfacePtr<ITopoLabelFeature> topo;
    if (SUCCEEDED(topo.QueryFrom(label.Get())) && SUCCEEDED(topo->AssignPolygon(nullptr))) label->Store();
  }
  return hr;
}

// ---- The label-ID list.

HRESULT TopoPolygonFeature::SetLabelIds(const LONG* ids, LONG count) {
  if (!ids) return E_POINTER;
  try {
    if (count <= 0) {
      labelIds_.clear();
    } else {
      labelIds_.assign(ids, ids + count);
    }
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  hasList_ = true;
  return S_OK;
}

// Adding an ID that is already listed succeeds and changes nothing, so the IDs added here stay
// distinct.
HRESULT TopoPolygonFeature::AddLabelId(LONG id) {
  if (std::find(labelIds_.begin(), labelIds_.end(), id) != labelIds_.end()) return S_OK;
  try {
    if (labelIds_.size() == labelIds_.capacity()) labelIds_.reserve(labelIds_.capacity() + kListStep);
    labelIds_.push_back(id);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  hasList_ = true;
  return S_OK;
}

// Removing the last ID leaves hasList_ set: the polygon then has an empty list, not none.
HRESULT TopoPolygonFeature::RemoveLabelId(LONG id) {
  auto listed = std::find(labelIds_.begin(), labelIds_.end(), id);
  if (listed == labelIds_.end()) return E_FAIL;
  labelIds_.erase(listed);
  return S_OK;
}

HRESULT TopoPolygonFeature::GetLabelIdCount(LONG* count) {
  if (!count) return E_POINTER;
  *count = LONG(labelIds_.size());
  return S_OK;
}

// On S_FALSE the out-pointer is not written, so callers must test for S_OK exactly. The enumerator
// owns a copy, and later edits to the list do not reach it.
HRESULT TopoPolygonFeature::GetLabelIds(IObjectIdEnumerator** ids) {
  if (!ids) return E_POINTER;
  if (!hasList_) return S_FALSE;
  return TopoPolygonIdEnumerator::Create(labelIds_, ids);
}

HRESULT TopoPolygonFeature::CopyLabelIds(ITopoPolygonFeature* other) {
  if (!other) return E_POINTER;
  labelIds_.clear();
  hasList_ = false;  // freed: until the copy succeeds the polygon has no list
  LONG count = 0;
  InterfacePtr<IObjectIdEnumerator> ids;
  // The comparison with S_OK matters because S_FALSE, the answer of a polygon without a list,
  // would pass a FAILED test.
  if (FAILED(other->GetLabelIdCount(&count)) || count < 1 || other->GetLabelIds(ids.Reset()) != S_OK || !ids)
    return E_FAIL;
  try {
    LONG id = 0;
    while (LONG(labelIds_.size()) < count && ids->Next(&id) == S_OK) labelIds_.push_back(id);
  } catch (const std::bad_alloc&) {
    // A list copied halfway is thrown away, so labelIds_ stays empty while hasList_ is false.
    labelIds_.clear();
    return E_OUTOFMEMORY;
  }
  hasList_ = true;
  return S_OK;
}

ComObjectBase* CreateTopoPolygonFeature(IUnknown* outer) { return NewComObject<TopoPolygonFeature>(outer); }
