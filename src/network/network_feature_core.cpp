// A network feature (NetworkFeatureCore and the class deriving from it) aggregates a plain Feature,
// which holds its values and shape; the core answers the row interfaces where the network must know
// and hands every other interface to the inner feature. Storing a new feature asks the network to
// add it first (AddFeature: the feature creates its elements, then the network connects them), then
// pushes the enabled state and the weights, then writes the row; a failed step writes nothing, and
// elements made for a feature the network refuses are taken out again. A put of the enabled field
// or of a weighted field pushes that value at once (no element yet: S_FALSE, nothing pushed). The
// enabled value counts as enabled when it is NULL or an integer holding 1; anything else is
// disabled.

#include "network/network_feature_core.h"

#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/method_bodies.h"
#include "interfaces/classes.h"
#include "logicalnet/logical_network.h"
#include "ole/error_info.h"
#include "ole/variant.h"
#include "rows/inner_feature.h"
#include "wendle/bstring.h"
#include "wendle/object_set.h"

namespace network_feature_core_detail {

// Whether an enabled-field value means "enabled": NULL, or an integer type holding 1. Every other
// type (VT_BOOL and floating values included) is disabled, read by an explicit type switch rather
// than by the layout of the VARIANT.
bool EnabledValue(const VARIANT& value) noexcept {
  switch (value.vt) {
    case VT_NULL: return true;
    case VT_I1: return value.cVal == 1;
    case VT_UI1: return value.bVal == 1;
    case VT_I2: return value.iVal == 1;
    case VT_UI2: return value.uiVal == 1;
    case VT_I4: return value.lVal == 1;
    case VT_UI4: return value.ulVal == 1;
    case VT_INT: return value.intVal == 1;
    case VT_UINT: return value.uintVal == 1;
    default: return false;
  }
}

}  // namespace network_feature_core_detail

using network_feature_core_detail::EnabledValue;

NetworkFeatureCore::NetworkFeatureCore(IUnknown* outer, LONG featureType) noexcept
    : ComObjectOn(outer), featureType_(featureType) {}

NetworkFeatureCore::~NetworkFeatureCore() = default;

HRESULT NetworkFeatureCore::FinalConstruct() noexcept {
  return AggregateInnerFeature(OuterUnknown(), &inner_, &innerRow_);
}

HRESULT NetworkFeatureCore::QueryOtherInterface(REFIID iid, void** out) noexcept {
  if (!inner_) return ComObjectOn::QueryOtherInterface(iid, out);
  return inner_->QueryInterface(iid, out);
}

InterfacePtr<IFeatureRow> NetworkFeatureCore::Self() noexcept {
  return InterfacePtr<IFeatureRow>(static_cast<IFeatureRow*>(this));
}

// ---- The row method table.

HRESULT NetworkFeatureCore::GetValue(LONG position, VARIANT* value) { return innerRow_->GetValue(position, value); }

HRESULT NetworkFeatureCore::PutValue(LONG position, VARIANT value) {
  const HRESULT hr = innerRow_->PutValue(position, value);
  if (FAILED(hr)) return hr;
  return OnValueChanged(position);
}

HRESULT NetworkFeatureCore::Fields(IFieldList** fields) { return innerRow_->Fields(fields); }
HRESULT NetworkFeatureCore::HasOID(VARIANT_BOOL* has) { return innerRow_->HasOID(has); }
HRESULT NetworkFeatureCore::OID(LONG* oid) { return innerRow_->OID(oid); }
HRESULT NetworkFeatureCore::Table(IRowTable** table) { return innerRow_->Table(table); }
HRESULT NetworkFeatureCore::Class(IObjectClassSchema** objectClass) { return innerRow_->Class(objectClass); }
HRESULT NetworkFeatureCore::ShapeCopy(IImportedGeometry** shape) { return innerRow_->ShapeCopy(shape); }
HRESULT NetworkFeatureCore::Shape(IImportedGeometry** shape) { return innerRow_->Shape(shape); }
HRESULT NetworkFeatureCore::Extent(IImportedShape** extent) { return innerRow_->Extent(extent); }

HRESULT NetworkFeatureCore::FeatureType(LONG* type) {
  if (!type) return E_POINTER;
  *type = featureType_;
  return S_OK;
}

// A new feature enters the network first (its elements created and connected), then its attributes
// are pushed and the row written; a feature that is not new is the derived class's.
HRESULT NetworkFeatureCore::Store() {
  VARIANT_BOOL isNew = VARIANT_FALSE;
  HRESULT hr = IsNewRow(&isNew);
  if (FAILED(hr)) return hr;
  if (!isNew) return StoreChangedShape();
  if (FAILED(hr = StoreNewFeature())) DropRefusedRow();
  return hr;
}

HRESULT NetworkFeatureCore::StoreNewFeature() {
  InterfacePtr<IGeometricNetworkAccess> network;
  HRESULT hr = GeometricNetwork(network.Reset());
  if (FAILED(hr)) return hr;
  holdingEnds_ = true;
  hr = network->AddFeature(static_cast<IFeatureRow*>(this));
  holdingEnds_ = false;
  for (HeldEnd& end : heldEnds_) end = HeldEnd{};
  if (FAILED(hr)) return hr;
  // A feature taken over on its way in (an orphan folded into a complex junction) is deleted: there
  // is no row left to write.
  VARIANT_BOOL deleted = VARIANT_FALSE;
  auto setup = InterfacePtr<IRowSetup>::ConstructQuery(static_cast<IFeatureRow*>(this));
  if (setup && SUCCEEDED(setup->IsDeleted(&deleted)) && deleted) return S_OK;
  return StoreNewRow();
}

// The class wrote the row when it created the feature; a store the network refused takes that row
// out again, so that the table is as it was before the creation. The refusal's report stands.
void NetworkFeatureCore::DropRefusedRow() noexcept {
  VARIANT_BOOL isNew = VARIANT_FALSE;
  if (FAILED(IsNewRow(&isNew)) || !isNew) return;
  IErrorInfo* report = nullptr;
  if (GetErrorInfo(0, &report) != S_OK) report = nullptr;
  WithInnerStorage([](IRowStorage* storage) { return storage->DeleteRow(); });
  SetErrorInfo(0, report);
  if (report) report->Release();
}

HRESULT NetworkFeatureCore::Delete() {
  InterfacePtr<IGeometricNetworkAccess> network;
  HRESULT hr = GeometricNetwork(network.Reset());
  if (FAILED(hr)) return hr;
  InterfacePtr<IObjectSet> set;
  hr = set.CreateInstance(CLSID_ObjectSet, nullptr, CLSCTX_ALL);
  if (FAILED(hr)) return hr;
  hr = set->Add(static_cast<IFeatureRow*>(this));
  if (FAILED(hr)) return hr;
  return network->DeleteFeatures(set.Get());
}

// ---- IRowStorage.

HRESULT NetworkFeatureCore::IsNewRow(VARIANT_BOOL* newRow) {
  return WithInnerStorage([&](IRowStorage* storage) { return storage->IsNewRow(newRow); });
}

HRESULT NetworkFeatureCore::ResetRow() {
  attributesPending_ = false;
  return WithInnerStorage([&](IRowStorage* storage) { return storage->ResetRow(); });
}

HRESULT NetworkFeatureCore::StoreNewRow() {
  return WithInnerStorage([&](IRowStorage* storage) {
    const HRESULT hr = SyncNetworkAttributes();
    if (FAILED(hr)) return hr;
    attributesPending_ = false;
    return ClearMarksOnceStored(storage->StoreNewRow());
  });
}

HRESULT NetworkFeatureCore::StoreExistingRow() {
  return WithInnerStorage([&](IRowStorage* storage) {
    const HRESULT hr = SyncNetworkAttributes();
    if (FAILED(hr)) return hr;
    attributesPending_ = false;
    return ClearMarksOnceStored(storage->StoreExistingRow());
  });
}

HRESULT NetworkFeatureCore::StoreExistingRowNotify(IImportedGeometry* offset) {
  return WithInnerStorage(
      [&](IRowStorage* storage) { return ClearMarksOnceStored(storage->StoreExistingRowNotify(offset)); });
}

HRESULT NetworkFeatureCore::StoreExistingRowNotifyEx(IPointCoords* origin, double angle) {
  return WithInnerStorage(
      [&](IRowStorage* storage) { return ClearMarksOnceStored(storage->StoreExistingRowNotifyEx(origin, angle)); });
}

// The class took the row with the fields it marked (it writes them when it flushes), and the network
// has what was pushed: the marks are cleared, so that the next store pushes only what changes next.
HRESULT NetworkFeatureCore::ClearMarksOnceStored(HRESULT stored) noexcept {
  if (FAILED(stored)) return stored;
  if (auto marks = Inner<IFieldChangeMarks>()) marks->ClearChangeMarks();
  return stored;
}

HRESULT NetworkFeatureCore::DeleteRow() {
  return WithInnerStorage([&](IRowStorage* storage) { return storage->DeleteRow(); });
}

HRESULT NetworkFeatureCore::WriteThroughClass() {
  return WithInnerStorage([&](IRowStorage* storage) { return storage->WriteThroughClass(); });
}

HRESULT NetworkFeatureCore::DeleteThroughClass() {
  return WithInnerStorage([&](IRowStorage* storage) { return storage->DeleteThroughClass(); });
}

HRESULT NetworkFeatureCore::BeginObjectMessaging(IObjectSet* objects, VARIANT_BOOL* taken) {
  return WithInnerStorage([&](IRowStorage* storage) { return storage->BeginObjectMessaging(objects, taken); });
}

HRESULT NetworkFeatureCore::EndObjectMessaging() {
  return WithInnerStorage([&](IRowStorage* storage) { return storage->EndObjectMessaging(); });
}

HRESULT NetworkFeatureCore::MarkDeleted() {
  return WithInnerStorage([&](IRowStorage* storage) { return storage->MarkDeleted(); });
}

// ---- IFeatureShapeEdits.

HRESULT NetworkFeatureCore::DeleteObjectSet(IObjectSet* objects) {
  InterfacePtr<IGeometricNetworkAccess> network;
  const HRESULT hr = GeometricNetwork(network.Reset());
  return FAILED(hr) ? hr : network->DeleteFeatures(objects);
}

HRESULT NetworkFeatureCore::RemoveFromObjectSet(IObjectSet* objects, IUnknown* moveGeometry, IUnknown** edits) {
  if (!edits) return E_POINTER;
  *edits = nullptr;
  InterfacePtr<IGeometricNetworkAccess> network;
  const HRESULT hr = GeometricNetwork(network.Reset());
  return FAILED(hr) ? hr : network->GetConnectedEdits(Self().Get(), objects, moveGeometry, edits);
}

// ---- IRowAuxiliary.

HRESULT NetworkFeatureCore::DrawShape(LONG phase, IUnknown* target, IUnknown* symbol, VARIANT_BOOL symbolInstalled,
                                      IImportedGeometry* geometry, LONG style) {
  auto auxiliary = Inner<IRowAuxiliary>();
  return auxiliary ? auxiliary->DrawShape(phase, target, symbol, symbolInstalled, geometry, style) : E_NOINTERFACE;
}

// The network takes the observer, and keeps the one it had when the inner feature refuses it.
HRESULT NetworkFeatureCore::SetShapeObserver(IUnknown* observer) {
  InterfacePtr<IGeometricNetworkAccess> network;
  InterfacePtr<IUnknown> previous;
  HRESULT hr = GeometricNetwork(network.Reset());
  if (SUCCEEDED(hr)) hr = network->GetChangeObserver(previous.Reset());
  if (SUCCEEDED(hr)) hr = network->SetChangeObserver(observer);
  if (FAILED(hr)) return hr;
  auto auxiliary = Inner<IRowAuxiliary>();
  hr = auxiliary ? auxiliary->SetShapeObserver(observer) : E_NOINTERFACE;
  if (FAILED(hr)) network->SetChangeObserver(previous.Get());
  return hr;
}

HRESULT NetworkFeatureCore::GetShapeObserver(IUnknown** observer) {
  auto auxiliary = Inner<IRowAuxiliary>();
  return auxiliary ? auxiliary->GetShapeObserver(observer) : E_NOINTERFACE;
}

// ---- INetworkFeatureAccess (the core's part) and the helpers.

HRESULT NetworkFeatureCore::GeometricNetwork(IGeometricNetworkAccess** network) {
  if (!network) return E_POINTER;
  *network = nullptr;
  InterfacePtr<INetworkFeatureClass> owner;
  HRESULT hr = OwnerClass(&owner);
  if (FAILED(hr)) return hr;
  InterfacePtr<IUnknown> found;
  hr = owner->GeometricNetwork(found.Reset());
  if (FAILED(hr)) return hr;
  InterfacePtr<IGeometricNetworkAccess> access;
  hr = access.QueryFrom(found.Get());
  if (FAILED(hr)) return hr;
  *network = access.Detach();
  return S_OK;
}

HRESULT NetworkFeatureCore::FeatureClassId(LONG* classId) {
  InterfacePtr<IGeometryClass> owner;
  const HRESULT hr = OwnerClass(&owner);
  return FAILED(hr) ? hr : owner->ObjectClassID(classId);
}

HRESULT NetworkFeatureCore::LogicalNetwork(InterfacePtr<IUnknown>* logical) {
  InterfacePtr<IGeometricNetworkAccess> network;
  const HRESULT hr = GeometricNetwork(network.Reset());
  return FAILED(hr) ? hr : network->GetLogicalNetwork(logical->Reset());
}

// ---- INetworkAttributeSync.

HRESULT NetworkFeatureCore::SyncNetworkAttributes() {
  const HRESULT hr = PushEnabledIfChanged();
  if (hr == kNetworkFeatureNoElement) return S_FALSE;  // the error information stays as reported
  if (FAILED(hr)) return hr;
  return PushWeights(-1);
}

HRESULT NetworkFeatureCore::MarkNetworkAttributesPending() {
  attributesPending_ = true;
  return S_OK;
}

HRESULT NetworkFeatureCore::SyncEnabledState(IUnknown* logicalNetwork, LONG enabledFieldIndex) {
  VARIANT value;
  VariantInit(&value);
  const HRESULT hr = GetValue(enabledFieldIndex, &value);
  if (FAILED(hr)) return hr;
  const bool enabled = EnabledValue(value);
  VariantClear(&value);
  return ApplyDisabledState(logicalNetwork, enabled ? VARIANT_FALSE : VARIANT_TRUE);
}

HRESULT NetworkFeatureCore::SyncWeight(IUnknown* logicalNetwork, LONG userClassId, LONG lengthFieldIndex,
                                       LONG fieldIndex, LONG weightId) {
  VARIANT value;
  VariantInit(&value);
  HRESULT hr = GetValue(fieldIndex, &value);
  if (FAILED(hr)) return hr;
  hr = ApplyWeightValue(logicalNetwork, userClassId, weightId, value, fieldIndex == lengthFieldIndex);
  VariantClear(&value);
  return hr;
}

HRESULT NetworkFeatureCore::ChangeMark(LONG fieldIndex, LONG* mark) {
  *mark = 0;
  auto marks = Inner<IFieldChangeMarks>();
  if (!marks) return E_NOINTERFACE;
  const HRESULT hr = marks->GetChangeMark(fieldIndex, mark);
  if (FAILED(hr)) return hr;
  return S_OK;
}

HRESULT NetworkFeatureCore::PushEnabledIfChanged() {
  InterfacePtr<INetworkClassInfo> info;
  HRESULT hr = OwnerClass(&info);
  if (FAILED(hr)) return hr;
  LONG enabledField = -1;
  BString name;
  hr = info->EnabledField(&enabledField, &name);
  if (FAILED(hr)) return hr;
  if (enabledField < 0) return S_OK;  // a class without an enabled field has nothing to push
  LONG mark = 0;
  hr = ChangeMark(enabledField, &mark);
  if (FAILED(hr)) return hr;
  if (mark == 0 && !attributesPending_) return S_OK;
  InterfacePtr<IUnknown> logical;
  hr = LogicalNetwork(&logical);
  if (FAILED(hr)) return hr;
  return SyncEnabledState(logical.Get(), enabledField);
}

HRESULT NetworkFeatureCore::PushWeights(LONG fieldIndex) {
  InterfacePtr<INetworkClassInfo> info;
  HRESULT hr = OwnerClass(&info);
  if (FAILED(hr)) return hr;
  LONG count = 0;
  hr = info->BuildWeightedFieldList(&count);
  if (FAILED(hr)) return hr;
  if (count <= 0) return S_OK;
  InterfacePtr<IUnknown> logical;
  hr = LogicalNetwork(&logical);
  if (FAILED(hr)) return hr;
  LONG classId = 0;
  hr = FeatureClassId(&classId);
  if (FAILED(hr)) return hr;
  LONG lengthField = -1;
  InterfacePtr<IClassMaintenance> maintenance;
  if (SUCCEEDED(OwnerClass(&maintenance)) && FAILED(maintenance->LengthFieldIndex(&lengthField))) lengthField = -1;
  for (LONG position = 0; position < count; ++position) {
    LONG field = -1;
    LONG weightId = -1;
    hr = info->WeightedField(position, &field, &weightId);
    if (FAILED(hr)) return hr;
    if (fieldIndex != -1 && fieldIndex != field) continue;
    LONG mark = 0;
    hr = ChangeMark(field, &mark);
    if (FAILED(hr)) return hr;
    if (mark != 1 && !attributesPending_) continue;
    hr = SyncWeight(logical.Get(), classId, lengthField, field, weightId);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT NetworkFeatureCore::OnValueChanged(LONG fieldIndex) {
  InterfacePtr<INetworkClassInfo> info;
  HRESULT hr = OwnerClass(&info);
  if (FAILED(hr)) return hr;
  LONG enabledField = -1;
  BString name;
  hr = info->EnabledField(&enabledField, &name);
  if (FAILED(hr)) return hr;
  if (fieldIndex == enabledField) {
    hr = PushEnabledIfChanged();
    if (hr == kNetworkFeatureNoElement) {
      SetErrorInfo(0, nullptr);
      return S_FALSE;
    }
    if (FAILED(hr)) return hr;
  }
  return PushWeights(fieldIndex);
}

// ---- Attribute writes shared by the derived classes.

HRESULT NetworkFeatureCore::WriteEnabledField(VARIANT_BOOL enabled) {
  InterfacePtr<INetworkClassInfo> info;
  HRESULT hr = OwnerClass(&info);
  if (FAILED(hr)) return hr;
  LONG field = -1;
  BString name;
  hr = info->EnabledField(&field, &name);
  if (FAILED(hr)) return hr;
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_I2;
  value.iVal = enabled ? 1 : 0;
  return PutValue(field, value);
}

VARIANT NetworkFeatureCore::WeightValueOrZero(const VARIANT& value) noexcept {
  if (value.vt != VT_NULL) return value;
  VARIANT zero;
  VariantInit(&zero);
  zero.vt = VT_I4;
  zero.lVal = 0;
  return zero;
}
