// RowObject: storing and deleting itself through its owning class. The row does the bookkeeping
// around the write (hooks of the controlling object, registration among the rows being stored,
// the class's notifications, the reset afterwards); the class decides where the row goes.
#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "geometry/awareness.h"
#include "geometry/geometry.h"
#include "interfaces/classes.h"
#include "interfaces/provider.h"
#include "interfaces/tables.h"
#include "interfaces/topology.h"
#include "interfaces/workspace.h"
#include "rows/row_object.h"
#include "wendle/object_set.h"

namespace {

// The parties of a store: the controlling object's event hooks, and the row as the controlling
// object's IStoredRow, which is how the row goes to its class.
struct StoreParties {
  InterfacePtr<IRowEventHooks> hooks;
  InterfacePtr<IStoredRow> self;
};

// The hook lookup: kRowHooksNotFound (reported) when the controlling object has no event hooks.
HRESULT LookUpParties(RowObject* row, StoreParties& parties) noexcept {
  if (FAILED(parties.hooks.QueryFrom(row))) return ReportError(kRowHooksNotFound, &IID_IRowEventHooks, nullptr);
  const HRESULT hr = parties.self.QueryFrom(row);
  return FAILED(hr) ? hr : S_OK;
}

// Whether a change of a row of `table` goes unannounced: the class is in a topology that is being
// validated and does not want events while it is analysed.
bool ChangeNotificationSkipped(IRowTable* table) noexcept {
  auto member = InterfacePtr<ITopologyMemberClass>::ConstructQuery(table);
  VARIANT_BOOL inTopology = VARIANT_FALSE;
  VARIANT_BOOL eventsOnAnalyze = VARIANT_TRUE;
  if (!member || FAILED(member->IsInTopology(&inTopology)) || !inTopology ||
      FAILED(member->TopologyEventsOnAnalyze(&eventsOnAnalyze)) || eventsOnAnalyze)
    return false;
  InterfacePtr<IUnknown> topology;
  if (FAILED(member->Topology(topology.Reset()))) return false;
  auto definition = InterfacePtr<ITopologyDefinition>::ConstructQuery(topology);
  VARIANT_BOOL validating = VARIANT_FALSE;
  return definition && SUCCEEDED(definition->GetValidationRunStarted(&validating)) && validating;
}

// A store through the class: the hook lookup, the registration among the rows being stored, the
// controlling object's `hook`, `announce` (the class's notification or event), the write and the
// reset, and the unregistration. A store re-entered from a hook or sink of a store of the same row
// finds the row registered and leaves the registration to the outer store. The first failure is
// answered; the row then keeps its new-row flag and baselines.
template <class Hook, class Announce>
HRESULT StoreThroughClass(RowObject* row, IRowTable* table, Hook&& hook, Announce&& announce) {
  StoreParties parties;
  HRESULT hr = LookUpParties(row, parties);
  if (FAILED(hr)) return hr;
  auto notify = InterfacePtr<IClassRowNotify>::ConstructQuery(table);
  HRESULT registered = S_FALSE;  // S_FALSE: registered by a store around this one, or no class
  if (notify && FAILED(registered = notify->RegisterRowBeingStored(parties.self.Get()))) return registered;
  hr = hook(parties.hooks.Get());
  if (SUCCEEDED(hr)) hr = announce(notify.Get(), parties.self.Get());
  if (SUCCEEDED(hr)) hr = row->WriteThroughClass();
  if (SUCCEEDED(hr)) hr = row->ResetRow();
  if (registered == S_OK) notify->UnregisterRowBeingStored(parties.self.Get());
  return hr;
}

// An existing row's store: the change hook, then `announce`.
template <class Announce>
HRESULT StoreExisting(RowObject* row, IRowTable* table, Announce&& announce) {
  return StoreThroughClass(
      row, table, [](IRowEventHooks* hooks) { return hooks->OnChanged(); }, announce);
}

// The existing-row store announced by `fire` with the class's event firing (none: nothing fired)
// and the row as the controlling object's IObjectRow (null for a plain row: the class answers it).
template <class Fire>
HRESULT StoreExistingWithEvent(RowObject* row, IRowTable* table, Fire&& fire) {
  return StoreExisting(row, table, [&](IClassRowNotify*, IStoredRow*) -> HRESULT {
    auto firing = InterfacePtr<IClassEventFiring>::ConstructQuery(table);
    if (!firing) return S_OK;
    InterfacePtr<IObjectRow> object;
    object.QueryFrom(row);
    return fire(firing.Get(), object.Get());
  });
}

// The workspace holding `table`, asked for the messaging bookkeeping (null when it has none).
// E_FAIL without table or workspace.
HRESULT MessagingOf(IRowTable* table, InterfacePtr<IWorkspaceMessaging>& messaging) noexcept {
  auto dataset = InterfacePtr<IDataset>::ConstructQuery(table);
  InterfacePtr<IWorkspace> workspace;
  if (!dataset || FAILED(dataset->Workspace(workspace.Reset())) || !workspace) return E_FAIL;
  messaging.QueryFrom(workspace);
  return S_OK;
}

}  // namespace

// The row method table's storage operations go to the row's own IRowStorage.

HRESULT RowObject::Store() {
  if (deleted_) return ReportError(kRowDeleted, &IID_IStoredRow, nullptr);
  return newRow_ ? StoreNewRow() : StoreExistingRow();
}

HRESULT RowObject::Delete() { return DeleteRow(); }

// IRowStorage.

HRESULT RowObject::IsNewRow(VARIANT_BOOL* newRow) {
  if (!newRow) return E_POINTER;
  *newRow = newRow_ ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT RowObject::ResetRow() {
  newRow_ = false;
  baselines_.DropAllBaselines();
  if (shapeValue_) ReadUnreadCell(shapeFieldIndex_);  // the extent as stored is the shape's
  if (!shapeValue_ || shapeValue_->vt != VT_UNKNOWN || !shapeValue_->punkVal) return S_OK;
  if (auto shape = InterfacePtr<IGeometryExtent>::ConstructQuery(shapeValue_->punkVal))
    shape->QueryWKSEnvelope(&extent_);
  if (auto flag = InterfacePtr<IGeometryChangeFlag>::ConstructQuery(shapeValue_->punkVal))
    flag->SetChanged(VARIANT_FALSE);
  return S_OK;
}

// The new-row flag stays set until the write succeeded (ResetRow clears it), so a row whose first
// store failed is stored as a new row again.
HRESULT RowObject::StoreNewRow() {
  return StoreThroughClass(
      this, table_.Get(), [](IRowEventHooks* hooks) { return hooks->OnCreated(); },
      [](IClassRowNotify* notify, IStoredRow* self) { return notify ? notify->NotifyRowCreated(self) : S_OK; });
}

HRESULT RowObject::StoreExistingRow() {
  IRowTable* const table = table_.Get();
  return StoreExisting(this, table, [table](IClassRowNotify* notify, IStoredRow* self) {
    return !notify || ChangeNotificationSkipped(table) ? S_OK : notify->NotifyRowChanged(self);
  });
}

HRESULT RowObject::StoreExistingRowNotify(IImportedGeometry* offset) {
  return StoreExistingWithEvent(
      this, table_.Get(), [offset](IClassEventFiring* firing, IObjectRow* object) { return firing->FireObjectMoved(object, offset); });
}

HRESULT RowObject::StoreExistingRowNotifyEx(IPointCoords* origin, double angle) {
  return StoreExistingWithEvent(this, table_.Get(), [origin, angle](IClassEventFiring* firing, IObjectRow* object) {
    return firing->FireObjectRotated(object, origin, angle);
  });
}

HRESULT RowObject::DeleteRow() {
  if (deleted_) return ReportError(kRowDeleted, &IID_IStoredRow, nullptr);
  if (!table_) return E_FAIL;
  InterfacePtr<IStoredRow> self;
  InterfacePtr<IObjectSet> objects;
  HRESULT hr = self.QueryFrom(this);
  if (SUCCEEDED(hr)) hr = objects.CreateInstance(CLSID_ObjectSet, nullptr, CLSCTX_INPROC_SERVER);
  if (SUCCEEDED(hr)) hr = objects->Add(self.Get());
  if (FAILED(hr)) return hr;
  auto sets = InterfacePtr<IClassSetOperations>::ConstructQuery(table_);
  if (!sets) return E_FAIL;
  // The class marks the rows it deletes before writing them; a failed write leaves this row alive.
  if (FAILED(hr = sets->DeleteSetWithParts(objects.Get()))) {
    deleted_ = 0;
    return hr;
  }
  deleted_ = 1;
  return S_OK;
}

HRESULT RowObject::WriteThroughClass() {
  auto writer = InterfacePtr<IClassRowWriter>::ConstructQuery(table_);
  InterfacePtr<IStoredRow> self;
  if (!writer || FAILED(self.QueryFrom(this))) return E_FAIL;
  return writer->WriteRow(self.Get());
}

// Without a row writer nothing can be deleted: E_FAIL, the row left as it was.
HRESULT RowObject::DeleteThroughClass() {
  if (!table_ || deleted_) return E_FAIL;
  auto writer = InterfacePtr<IClassRowWriter>::ConstructQuery(table_);
  InterfacePtr<IStoredRow> self;
  if (!writer || FAILED(self.QueryFrom(this)) || FAILED(writer->WriteDeleteRow(self.Get()))) return E_FAIL;
  deleted_ = 1;
  return S_OK;
}

HRESULT RowObject::BeginObjectMessaging(IObjectSet* objects, VARIANT_BOOL* taken) {
  if (!taken) return E_POINTER;
  *taken = VARIANT_FALSE;
  InterfacePtr<IWorkspaceMessaging> messaging;
  if (FAILED(MessagingOf(table_.Get(), messaging))) return E_FAIL;
  return messaging ? messaging->BeginScope(objects, taken) : S_OK;
}

HRESULT RowObject::EndObjectMessaging() {
  InterfacePtr<IWorkspaceMessaging> messaging;
  if (FAILED(MessagingOf(table_.Get(), messaging))) return E_FAIL;
  return messaging ? messaging->EndScope() : S_OK;
}

HRESULT RowObject::MarkDeleted() {
  deleted_ = 1;
  return S_OK;
}
