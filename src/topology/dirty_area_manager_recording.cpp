// DirtyAreaManager: recording dirty areas (merged into the open row, a new row when none is open,
// retired past the vertex limit) and removing validated areas from rows. Outside an edit session
// every changed row is written at once.
#include "topology/dirty_area_manager.h"

#include <algorithm>

#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "com/out_of_memory_guard.h"
#include "dictionary/dictionary_transaction.h"
#include "geometry/awareness.h"
#include "geometry/envelope.h"
#include "geometry/geometry.h"
#include "geometry/overlay.h"
#include "geometry/parts.h"
#include "geometry/points.h"
#include "geometry/spatial_reference.h"
#include "interfaces/classes.h"
#include "interfaces/fields.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "interfaces/topology_features.h"
#include "wendle/bstring.h"
#include "wendle/duplicable.h"
#include "wendle/variant.h"

namespace dirty_area_recording_detail {

// The geometry library's answer for a coordinate outside the spatial domain, whatever its facility.
bool IsOutOfDomain(HRESULT hr) noexcept { return FAILED(hr) && (static_cast<uint32_t>(hr) & 0xFFFF) == 0x0238; }

// An area outside the domain becomes the topology's own code; any other failure stays.
HRESULT DomainFailure(HRESULT hr) {
  return IsOutOfDomain(hr) ? ReportError(kDirtyAreaOutsideDomain, &IID_ITopologyDataset, nullptr) : hr;
}

// A copy of `geometry` (its own object, so that the caller's geometry is never changed).
HRESULT CopyOf(IImportedGeometry* geometry, InterfacePtr<IImportedGeometry>& copy) {
  auto duplicable = InterfacePtr<IDuplicable>::ConstructQuery(geometry);
  if (!duplicable) return E_INVALIDARG;
  InterfacePtr<IUnknown> made;
  const HRESULT hr = duplicable->Duplicate(made.Reset());
  if (FAILED(hr)) return hr;
  return copy.QueryFrom(made);
}

// Whether two spatial references are the same (both absent, or equal content).
bool SameReference(ISpatialReference* a, ISpatialReference* b) {
  if (!a || !b) return a == b;
  VARIANT_BOOL equal = VARIANT_FALSE;
  auto duplicable = InterfacePtr<IDuplicable>::ConstructQuery(a);
  return duplicable && SUCCEEDED(duplicable->ContentEquals(b, &equal)) && equal;
}

// The position of column `name` in the fields of `values`: kFieldNotFound when it is not there.
HRESULT ColumnOf(IRowValues* values, const OLECHAR* name, LONG* position) {
  InterfacePtr<IFieldList> fields;
  HRESULT hr = values->Fields(fields.Reset());
  if (FAILED(hr)) return hr;
  if (!fields) return E_FAIL;
  if (FAILED(hr = fields->FindField(BString(name), position))) return hr;
  return *position < 0 ? kFieldNotFound : S_OK;
}

// Keeps the growth of `envelope` (grown from `before`) inside the XY domain of `reference`: a side
// that lay inside the domain stops at its edge, so that a feature touching the edge can be recorded.
// A side already outside is left for the recording to refuse. No domain: nothing changes.
HRESULT KeepGrowthInDomain(IImportedShape* envelope, const WKSEnvelope& before, ISpatialReference* reference) {
  auto precision = InterfacePtr<ISpatialReferencePrecision>::ConstructQuery(reference);
  if (!precision) return S_OK;
  WKSEnvelope domain{};
  if (FAILED(precision->XYDomain(&domain.XMin, &domain.XMax, &domain.YMin, &domain.YMax))) return S_OK;
  WKSEnvelope grown{};
  auto geometry = InterfacePtr<IImportedGeometry>::ConstructQuery(envelope);
  if (!geometry) return E_NOINTERFACE;
  if (const HRESULT hr = geometry->QueryWKSEnvelope(&grown); FAILED(hr)) return hr;
  if (before.XMin >= domain.XMin) grown.XMin = std::max(grown.XMin, domain.XMin);
  if (before.YMin >= domain.YMin) grown.YMin = std::max(grown.YMin, domain.YMin);
  if (before.XMax <= domain.XMax) grown.XMax = std::min(grown.XMax, domain.XMax);
  if (before.YMax <= domain.YMax) grown.YMax = std::min(grown.YMax, domain.YMax);
  return envelope->PutCoords(grown.XMin, grown.YMin, grown.XMax, grown.YMax);
}

// Makes a caller's polygon simple in place: a ring the overlay cannot take (too few vertices,
// crossing itself) would otherwise be stored as it is and fail every later read of the dirty areas.
// *keepsArea false when a polygon that was not empty has no area left.
HRESULT MakeSimpleArea(IImportedGeometry* polygon, bool* keepsArea) {
  *keepsArea = true;
  VARIANT_BOOL empty = VARIANT_FALSE;
  HRESULT hr = polygon->IsEmpty(&empty);
  if (FAILED(hr) || empty) return hr;
  auto overlay = InterfacePtr<IGeometryOverlay>::ConstructQuery(polygon);
  if (!overlay || FAILED(overlay->Simplify()))
    return ReportError(kInvalidGeometry, &IID_IDirtyAreaManager, u"The dirty area cannot be made a simple polygon.");
  if (FAILED(hr = polygon->IsEmpty(&empty))) return hr;
  *keepsArea = !empty;
  return S_OK;
}

}  // namespace dirty_area_recording_detail

namespace dard = dirty_area_recording_detail;

// ---- Geometry handed in ----

HRESULT DirtyAreaManager::AlignSpatialReference(IImportedGeometry* geometry, IImportedGeometry** aligned) {
  *aligned = nullptr;
  InterfacePtr<IImportedGeometry> copy;
  HRESULT hr = dard::CopyOf(geometry, copy);
  if (FAILED(hr)) return hr;
  InterfacePtr<ISpatialReference> reference;
  if (FAILED(hr = copy->SpatialReference(reference.Reset()))) return hr;
  if (reference && spatialReference_ && !dard::SameReference(reference.Get(), spatialReference_.Get()) &&
      FAILED(hr = copy->Project(spatialReference_.Get())))
    return hr;
  *aligned = copy.Detach();
  return S_OK;
}

bool DirtyAreaManager::PassesVertexLimit(IImportedGeometry* shape) const {
  int32_t count = 0;
  auto points = InterfacePtr<IPointSequence>::ConstructQuery(shape);
  if (points) points->PointCount(&count);
  return count > maxVertexCount_;
}

// ---- Recording ----

HRESULT DirtyAreaManager::AddDirtyArea(IImportedGeometry* geometry, LONG) {
  if (recording_ == VARIANT_FALSE) return S_FALSE;
  if (!geometry) return E_INVALIDARG;
  return GuardOutOfMemory(IID_IDirtyAreaManager, [&]() -> HRESULT {
    InterfacePtr<IImportedGeometry> working;
    HRESULT hr = AlignSpatialReference(geometry, working.Reset());
    if (FAILED(hr)) return hr;
    InterfacePtr<IImportedGeometry> polygon;
    if (auto envelope = InterfacePtr<IImportedShape>::ConstructQuery(working)) {
      WKSEnvelope before{};
      if (FAILED(hr = working->QueryWKSEnvelope(&before)) ||
          FAILED(hr = envelope->Expand(expansion_, expansion_, VARIANT_FALSE)) ||
          FAILED(hr = dard::KeepGrowthInDomain(envelope.Get(), before, spatialReference_.Get())))
        return hr;
      if (auto flag = InterfacePtr<IGeometryChangeFlag>::ConstructQuery(envelope)) flag->SetChanged(VARIANT_FALSE);
      if (FAILED(hr = polygon.CreateInstance(CLSID_PolygonGeometry, nullptr, CLSCTX_INPROC_SERVER))) return hr;
      if (FAILED(hr = InterfacePtr<IPolygonShape>::ConstructQuery(polygon)->SetRectangle(envelope.Get()))) return hr;
    } else if (InterfacePtr<IPolygonShape>::ConstructQuery(working)) {
      bool keepsArea = true;
      if (FAILED(hr = dard::MakeSimpleArea(working.Get(), &keepsArea))) return hr;
      if (!keepsArea) {  // the place is still dirty: its rectangle
        InterfacePtr<IImportedShape> envelope;
        if (FAILED(hr = geometry->Envelope(envelope.Reset()))) return hr;
        return AddDirtyArea(InterfacePtr<IImportedGeometry>::ConstructQuery(envelope).Get(), -1);
      }
      polygon = working;
    } else {
      return E_INVALIDARG;  // points and lines are not areas
    }
    if (FAILED(hr = polygon->SetSpatialReference(spatialReference_.Get()))) return hr;
    return RecordDirtyArea(polygon.Get());
  });
}

HRESULT DirtyAreaManager::AddDirtyAreaOfRow(IStoredRow* row, LONG objectId) {
  if (recording_ == VARIANT_FALSE) return S_OK;
  if (!row) return E_INVALIDARG;
  // The shape as fetched: the baseline when the edit changed it, else the current one. A new row
  // has no baseline: what it was stored with is its area.
  InterfacePtr<IImportedGeometry> shape;
  HRESULT hr = S_OK;
  if (auto change = InterfacePtr<IShapeChangeInfo>::ConstructQuery(row)) hr = change->GetBaselineShape(shape.Reset());
  if (FAILED(hr)) return hr;
  if (auto feature = InterfacePtr<IFeatureRow>::ConstructQuery(row); !shape && feature) {
    if (FAILED(hr = feature->Shape(shape.Reset())) && hr != E_FAIL) return hr;  // E_FAIL: no shape
  }
  VARIANT_BOOL empty = VARIANT_TRUE;
  if (!shape || FAILED(shape->IsEmpty(&empty)) || empty)
    return ReportError(kFeatureWithoutGeometry, &IID_IStoredRow, nullptr);
  InterfacePtr<IImportedShape> envelope;
  if (FAILED(hr = shape->Envelope(envelope.Reset()))) return hr;
  return AddDirtyArea(InterfacePtr<IImportedGeometry>::ConstructQuery(envelope).Get(), objectId);
}

HRESULT DirtyAreaManager::RecordDirtyArea(IImportedGeometry* polygon) {
  HRESULT hr = S_OK;
  if (changeTracking_) {  // recorded for undo and redo, applied to the cached rows, stored at save
    InterfacePtr<IFeatureRow> active;
    if (FAILED(hr = RecordChange(polygon, DirtyAreaChange::kAddition)) || FAILED(hr = ActiveCachedRow(active.Reset())))
      return hr;
    return MergeIntoRow(active.Get(), polygon);
  }
  InterfacePtr<IFeatureRow> row;
  if (FAILED(hr = FindOpenRow(row.Reset()))) return hr;
  if (!row) return InsertRow(polygon);
  if (FAILED(hr = MergeIntoRow(row.Get(), polygon))) return hr;
  return StoreRow(row.Get());
}

HRESULT DirtyAreaManager::MergeIntoRow(IFeatureRow* row, IImportedGeometry* polygon) {
  InterfacePtr<IImportedGeometry> current;
  HRESULT hr = row->Shape(current.Reset());
  if (FAILED(hr) && hr != E_FAIL) return hr;  // E_FAIL: no shape yet
  VARIANT_BOOL empty = VARIANT_TRUE;
  if (current && FAILED(hr = current->IsEmpty(&empty))) return hr;
  InterfacePtr<IImportedGeometry> merged;
  if (!current || empty) {
    merged.Assign(polygon);
  } else {
    auto overlay = InterfacePtr<IGeometryOverlay>::ConstructQuery(current);
    if (!overlay) return E_NOINTERFACE;
    if (FAILED(hr = overlay->Union(polygon, merged.Reset()))) return hr;
  }
  return PutDirtyShape(row, merged.Get());
}

HRESULT DirtyAreaManager::SubtractFromRow(IFeatureRow* row, IImportedGeometry* removed) {
  auto writer = InterfacePtr<ITopologyRowWriter>::ConstructQuery(row);
  if (!writer) return E_NOINTERFACE;
  InterfacePtr<IImportedGeometry> current, rest;
  HRESULT hr = row->Shape(current.Reset());
  if (FAILED(hr) && hr != E_FAIL) return hr;
  if (!current) return S_OK;  // nothing left to subtract from
  auto overlay = InterfacePtr<IGeometryOverlay>::ConstructQuery(current);
  if (!overlay) return E_NOINTERFACE;
  if (FAILED(hr = overlay->Difference(removed, rest.Reset()))) return hr;
  return writer->PutShape(rest.Get());
}

HRESULT DirtyAreaManager::PutDirtyShape(IFeatureRow* row, IImportedGeometry* shape) {
  auto writer = InterfacePtr<ITopologyRowWriter>::ConstructQuery(row);
  if (!writer) return E_NOINTERFACE;
  const HRESULT hr = writer->PutShape(shape);
  if (FAILED(hr)) return dard::DomainFailure(hr);
  if (auto edit = InterfacePtr<IDirtyAreaFeatureEdit>::ConstructQuery(row))
    edit->SetIsRetired(PassesVertexLimit(shape) ? VARIANT_TRUE : VARIANT_FALSE);
  return S_OK;
}

HRESULT DirtyAreaManager::StoreRow(IUnknown* row) {
  auto writer = InterfacePtr<ITopologyRowWriter>::ConstructQuery(row);
  if (!writer) return E_NOINTERFACE;
  const VARIANT_BOOL wasRecording = recording_;
  recording_ = VARIANT_FALSE;
  const HRESULT hr = writer->Store();
  recording_ = wasRecording;
  return hr;
}

// A new row is written through the class's insert cursor with its polygon and retired flag in place:
// a row made by the class alone would be stored at once with NULL in columns that refuse it. The
// cursor takes coordinates as they are, so the polygon (the manager's own) is snapped to the grid
// first, as a row's shape is when it is put, and refused outside the domain.
HRESULT DirtyAreaManager::InsertRow(IImportedGeometry* polygon, LONG* newId) {
  if (const HRESULT snapped = polygon->SnapToSpatialReference(); FAILED(snapped)) return dard::DomainFailure(snapped);
  auto table = InterfacePtr<IRowTable>::ConstructQuery(dirtyAreaClass_);
  auto writer = InterfacePtr<IClassRowWriter>::ConstructQuery(dirtyAreaClass_);
  if (!table || !writer) return E_NOINTERFACE;
  InterfacePtr<IRowValues> buffer;
  HRESULT hr = table->CreateRowBuffer(buffer.Reset());
  if (FAILED(hr)) return hr;
  if (!buffer) return E_FAIL;
  LONG retired = -1, shape = -1;
  if (FAILED(hr = dard::ColumnOf(buffer.Get(), u"IsRetired", &retired)) ||
      FAILED(hr = dard::ColumnOf(buffer.Get(), u"DirtyArea", &shape)))
    return hr;
  if (FAILED(hr = buffer->PutValue(retired, Variant(PassesVertexLimit(polygon) ? 1 : 0)))) return hr;
  if (FAILED(hr = buffer->PutValue(shape, Variant(static_cast<IUnknown*>(polygon))))) return dard::DomainFailure(hr);
  InterfacePtr<IRowCursor> cursor;
  if (FAILED(hr = writer->WriteInsertCursor(VARIANT_TRUE, cursor.Reset()))) return hr;
  if (!cursor) return E_FAIL;
  Variant id;
  if (FAILED(hr = cursor->InsertRow(buffer.Get(), &id))) return dard::DomainFailure(hr);
  if (newId) *newId = id.vt == VT_I4 ? id.lVal : -1;
  return cursor->Flush();
}

// ---- Removing ----

HRESULT DirtyAreaManager::RemoveDirtyArea(IImportedGeometry* geometry, IEnumDirtyArea* rows) {
  if (!geometry || !rows) return E_INVALIDARG;
  return GuardOutOfMemory(IID_IDirtyAreaManager, [&]() -> HRESULT {
    InterfacePtr<IImportedGeometry> removed;
    HRESULT hr = AlignSpatialReference(geometry, removed.Reset());
    if (FAILED(hr)) return hr;
    if (changeTracking_ && FAILED(hr = RecordChange(removed.Get(), DirtyAreaChange::kRemoval))) return hr;
    return WriteInOneTransaction([&] { return SubtractFromRows(removed.Get(), rows); });
  });
}

HRESULT DirtyAreaManager::SubtractFromRows(IImportedGeometry* removed, IEnumDirtyArea* rows) {
  HRESULT hr = rows->Reset();
  if (FAILED(hr)) return hr;
  InterfacePtr<IDirtyAreaFeature> row;
  while ((hr = rows->Next(row.Reset())) == S_OK && row) {
    auto feature = InterfacePtr<IFeatureRow>::ConstructQuery(row);
    if (!feature) return E_NOINTERFACE;
    if (changeTracking_) {  // the cached row takes the change, stored at save
      LONG oid = -1;
      feature->OID(&oid);
      if (!FindCachedRow(oid) && FAILED(hr = CacheRow(feature.Get(), true))) return hr;
      if (FAILED(hr = SubtractFromRow(FindCachedRow(oid)->row.Get(), removed))) return hr;
      continue;
    }
    if (FAILED(hr = SubtractFromRow(feature.Get(), removed))) return hr;
    if (FAILED(hr = StoreRow(row.Get()))) return hr;
  }
  return FAILED(hr) ? hr : S_OK;
}

HRESULT DirtyAreaManager::ReplaceDirtyArea(IImportedGeometry* removedArea, IImportedGeometry* addedArea) {
  if (!removedArea || !addedArea) return E_INVALIDARG;
  return GuardOutOfMemory(IID_IDirtyAreaManager, [&]() -> HRESULT {
    InterfacePtr<IImportedGeometry> removed, added;
    HRESULT hr = AlignSpatialReference(removedArea, removed.Reset());
    if (SUCCEEDED(hr)) hr = AlignSpatialReference(addedArea, added.Reset());
    if (FAILED(hr)) return hr;
    if (!InterfacePtr<IPolygonShape>::ConstructQuery(added)) return E_INVALIDARG;
    InterfacePtr<IEnumDirtyArea> touched;
    if (FAILED(hr = EnumDirtyAreas(removed.Get(), 1, touched.Reset()))) return hr;
    return WriteInOneTransaction([&] {
      const HRESULT removal = RemoveDirtyArea(removed.Get(), touched.Get());
      return FAILED(removal) ? removal : RecordDirtyArea(added.Get());
    });
  });
}

// A call's rows go together: a failure part way leaves none of them written, and outside a
// transaction of the caller the call pays for one commit (with its file syncs) instead of one per row.
HRESULT DirtyAreaManager::WriteInOneTransaction(const std::function<HRESULT()>& write) {
  return WriteAllOrNothing(ClassWorkspace().Get(), write);
}
