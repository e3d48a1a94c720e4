// Topology: the notices of member classes about created, deleted and changed features. Each change
// the class has written (phase 1) marks the feature's area dirty, so that validation visits it
// again, and a deleted feature takes its errors with it. Calls before the write (phase 0) and
// changes of the topology's own rows (error and dirty-area features) are passed over.
//
// A member class tells its topology about every object it creates, deletes or changes, before the
// write (phase 0) and after it (phase 1); the topology acts after the write only, and never on the
// rows of its own tables (those answer `ITopologyRowWriter`). A created feature dirties the envelope
// of its shape; a deleted one the same, and its errors go (a deleted feature without a shape leaves no
// dirty area); a moved shape dirties its new envelope and, when it differs, the extent it had when
// fetched; a changed subtype dirties the shape's envelope, other attributes nothing. Choices:
// - The manager's `AddDirtyAreaOfRow` takes the shape as fetched; a row that had none before (a new
//   row) gives its current shape, so that a created feature is dirty where it was stored. A created
//   feature without a shape is refused with kFeatureWithoutGeometry, which its class returns to the
//   caller after the write.
// - `ShapeDeleted` records a polygon or an envelope (the session's update cursor hands the deleted
//   shape's envelope, which the geometry library here does not answer as an area); points and lines
//   are refused as no geometry.
// - A member class asks for an edit session before it changes or deletes features; the dirty-area
//   rows the topology writes meanwhile go through the class's pending writes like any row. A class
//   writing its pending rows reads the field count from a row's own field list when the row does not
//   hand out its table, as the topology's read-only rows do.
#include "topology/topology.h"

#include "com/error_codes.h"
#include "geometry/envelope.h"
#include "geometry/geometry.h"
#include "geometry/surface.h"
#include "interfaces/classes.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "interfaces/topology_features.h"

namespace topology_edit_notice_detail {

// The phase in which a class calls after it wrote the change; the topology acts on it only.
constexpr LONG kAfterWrite = 1;

// Whether the topology reacts to a notice about `row` in `phase`: after the write, and not for a row
// of its own tables (those answer the topology's row writer).
bool IsMemberNotice(LONG phase, IStoredRow* row) {
  return phase == kAfterWrite && row && !InterfacePtr<ITopologyRowWriter>::ConstructQuery(row);
}

// Whether the subtype of `feature` changed since it was fetched: false when its class has no subtype
// field or the row cannot tell.
bool SubtypeChanged(IFeatureRow* feature) {
  InterfacePtr<IObjectClassSchema> objectClass;
  if (FAILED(feature->Class(objectClass.Reset())) || !objectClass) return false;
  auto subtypes = InterfacePtr<IClassSubtypes>::ConstructQuery(objectClass);
  LONG position = -1;
  if (!subtypes || FAILED(subtypes->SubtypeFieldIndex(&position)) || position < 0) return false;
  auto values = InterfacePtr<IValueChangeInfo>::ConstructQuery(feature);
  VARIANT_BOOL changed = VARIANT_FALSE;
  return values && SUCCEEDED(values->ValueChanged(position, &changed)) && changed == VARIANT_TRUE;
}

}  // namespace topology_edit_notice_detail

namespace tend = topology_edit_notice_detail;

HRESULT Topology::ReadyDirtyAreaManager() {
  if (!dirtyAreaManager) return E_FAIL;
  return EnsureDirtyAreasConnected();
}

// ---- ITopologyEditListener ----

HRESULT Topology::OnObjectCreated(LONG phase, IStoredRow* row) {
  if (!tend::IsMemberNotice(phase, row)) return S_OK;
  HRESULT hr = ReadyDirtyAreaManager();
  if (FAILED(hr)) return hr;
  LONG objectId = -1;
  row->OID(&objectId);
  if (FAILED(hr = dirtyAreaManager->AddDirtyAreaOfRow(row, objectId))) return hr;
  return S_OK;
}

HRESULT Topology::OnObjectDeleted(LONG phase, IStoredRow* row) {
  if (!tend::IsMemberNotice(phase, row)) return S_OK;
  HRESULT hr = ReadyDirtyAreaManager();
  if (FAILED(hr)) return hr;
  InterfacePtr<IRowTable> table;
  LONG objectId = -1;
  if (FAILED(hr = row->Table(table.Reset())) || FAILED(hr = row->OID(&objectId))) return hr;
  // A feature without a shape leaves no dirty area, but its errors still go.
  hr = dirtyAreaManager->AddDirtyAreaOfRow(row, objectId);
  if (FAILED(hr) && hr != kFeatureWithoutGeometry) return hr;
  return DeleteErrorsOfFeature(InterfacePtr<IObjectClassSchema>::ConstructQuery(table).Get(), objectId);
}

HRESULT Topology::OnObjectChanged(LONG phase, IStoredRow* row) {
  if (!tend::IsMemberNotice(phase, row)) return S_OK;
  auto feature = InterfacePtr<IFeatureRow>::ConstructQuery(row);
  if (!feature) return S_OK;
  HRESULT hr = ReadyDirtyAreaManager();
  if (FAILED(hr)) return hr;
  LONG objectId = -1;
  row->OID(&objectId);
  auto change = InterfacePtr<IShapeChangeInfo>::ConstructQuery(row);
  VARIANT_BOOL shapeChanged = VARIANT_FALSE;
  if (change && FAILED(change->ShapeChanged(&shapeChanged))) shapeChanged = VARIANT_FALSE;
  if (shapeChanged == VARIANT_TRUE) return RecordMovedShape(feature.Get(), objectId);
  if (tend::SubtypeChanged(feature.Get())) return dirtyAreaManager->AddDirtyAreaOfRow(row, objectId);
  return S_OK;  // other attributes do not change the topology
}

HRESULT Topology::RecordMovedShape(IFeatureRow* feature, LONG objectId) {
  InterfacePtr<IImportedShape> envelope;
  HRESULT hr = feature->Extent(envelope.Reset());
  if (FAILED(hr)) return hr;
  auto area = InterfacePtr<IImportedGeometry>::ConstructQuery(envelope);
  if (FAILED(hr = dirtyAreaManager->AddDirtyArea(area.Get(), objectId))) return hr;
  // The area the feature left is dirty too, unless it is the same extent.
  WKSEnvelope now{};
  WKSEnvelope before{};
  auto baseline = InterfacePtr<IBaselineShapeControl>::ConstructQuery(feature);
  if (!baseline || FAILED(area->QueryWKSEnvelope(&now)) || FAILED(baseline->GetBaselineExtent(&before)) ||
      before.IsEmpty())
    return S_OK;
  if (before.XMin == now.XMin && before.YMin == now.YMin && before.XMax == now.XMax && before.YMax == now.YMax)
    return S_OK;
  if (FAILED(hr = envelope->PutCoords(before.XMin, before.YMin, before.XMax, before.YMax))) return hr;
  if (FAILED(hr = dirtyAreaManager->AddDirtyArea(area.Get(), objectId))) return hr;
  return S_OK;
}

// ---- ITopologyMemberEdits ----

// The three argument-less notices announce nothing the topology acts on.
HRESULT Topology::ReservedMemberEdit1() { return S_OK; }
HRESULT Topology::ReservedMemberEdit2() { return S_OK; }
HRESULT Topology::ReservedMemberEdit3() { return S_OK; }

HRESULT Topology::RowDirty(IStoredRow* row, IRowTable*, LONG objectId) {
  HRESULT hr = ReadyDirtyAreaManager();
  if (FAILED(hr)) return hr;
  if (FAILED(hr = dirtyAreaManager->AddDirtyAreaOfRow(row, objectId))) return hr;
  return S_OK;
}

HRESULT Topology::ShapeDeleted(IImportedGeometry* shape, IRowTable* memberClass, LONG objectId) {
  HRESULT hr = ReadyDirtyAreaManager();
  if (FAILED(hr)) return hr;
  // Only an area is recorded: a polygon, or an envelope (the session's update cursor hands the
  // deleted shape's envelope). The manager refuses the null that stands for anything else.
  const bool area =
      InterfacePtr<IAreaGeometry>::ConstructQuery(shape) || InterfacePtr<IImportedShape>::ConstructQuery(shape);
  if (FAILED(hr = dirtyAreaManager->AddDirtyArea(area ? shape : nullptr, objectId))) return hr;
  return DeleteErrorsOfFeature(InterfacePtr<IObjectClassSchema>::ConstructQuery(memberClass).Get(), objectId);
}

HRESULT Topology::RowChanged(IStoredRow* row, IRowTable*, LONG) { return OnObjectChanged(tend::kAfterWrite, row); }
