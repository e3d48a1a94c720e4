/*
 * Passes each fact about a dataset on to a list of synchroniser objects and keeps an on/off switch
 * for each in the registry. The constructor fills registered_ once, so an index keeps its meaning
 * for the life of the object, while ObjectOf makes the objects on first use. SynchronizeItem looks
 * only at the switches held in registered_; SetEnabled changes both these and the registry.
 */
#include "metadata/metadata_synchronizer.h"

#include "com/class_ids.h"
#include "ole/guid.h"
#include "ole/hand_out.h"
#include "wendle/category_mgr.h"
#include "wendle/reg_key.h"
#include "wendle/uid.h"

namespace metadata_synchronizer_detail {

// The value name of a synchroniser's switch: its class ID's braced text.
std::u16string SwitchName(REFCLSID classId) {
  // The braced text takes 38 characters and a terminator, so it fits with room to spare.
  OLECHAR text[260] = {};
  StringFromGUID2(classId, text, 260);
  return text;
}

// The switch of `classId` read from `key`; a value that cannot be read is written as 1 (when the key
// is open) and counts as on.
DWORD ReadSwitch(const CRegKey& key, REFCLSID classId) {
  const std::u16string name = SwitchName(classId);
  DWORD value = 1;
  if (key && key.QueryDWORDValue(name.c_str(), value) == ERROR_SUCCESS) return value;
  if (key) key.SetDWORDValue(name.c_str(), 1);
  return 1;
}

}  // namespace metadata_synchronizer_detail

HRESULT HandOutClassIdentifier(REFCLSID clsid, IUID** identifier) noexcept {
  if (!identifier) return E_POINTER;
  *identifier = nullptr;
  // Holds the new object until SetGuid has succeeded; a failure releases it and leaves *identifier
  // null.
  InterfacePtr<IUID> uid;
  if (FAILED(uid.CreateInstance(CLSID_UID, nullptr, CLSCTX_INPROC_SERVER)) || !uid) return E_FAIL;
  const HRESULT hr = uid->SetGuid(clsid, 0);
  if (FAILED(hr)) return hr;
  *identifier = uid.Detach();
  return S_OK;
}

MetadataSynchronizer::MetadataSynchronizer(IUnknown* outer) : ComObjectOn(outer) {
  using namespace metadata_synchronizer_detail;
  CRegKey key;
  // If the key can be neither opened nor created, it stays closed and ReadSwitch counts each class
  // as on.
  if (key.Open(HKEY_CURRENT_USER, kSynchronizerSwitchesKey, KEY_ALL_ACCESS) != ERROR_SUCCESS)
    key.Create(HKEY_CURRENT_USER, kSynchronizerSwitchesKey, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS);
  CategoryMgr category(CATID_MetadataSynchronizers);
  for (;;) {
    CLSID classId = CLSID_NULL;
    // Only the class IDs are read here; the objects are made when first needed.
    const HRESULT hr = category.CreateNext(IID_IMetadataSyncAgent, nullptr, &classId);
    // A failure that still names a class keeps that class in the list. One without a class ID ends
    // the loop, which might otherwise meet the same failure again without end.
    if (hr == S_FALSE || (FAILED(hr) && classId == CLSID_NULL)) break;
    registered_.push_back(Registered{classId, ReadSwitch(key, classId), {}});
  }
  category.Close();
  key.Close();
}

// The returned pointer is borrowed: the entry keeps the reference, so GetSynchronizer adds one
// before handing it out.
IMetadataSyncAgent* MetadataSynchronizer::ObjectOf(Registered& entry) noexcept {
  if (!entry.object) entry.object.CreateInstance(entry.classId, nullptr, CLSCTX_INPROC_SERVER);
  return entry.object.Get();
}

HRESULT MetadataSynchronizer::GetName(BSTR* name) {
  if (!name) return E_POINTER;
  *name = nullptr;
  return S_OK;
}

HRESULT MetadataSynchronizer::GetClassIdentifier(IUID** identifier) {
  return HandOutClassIdentifier(CLSID_MetadataSynchronizer, identifier);
}

HRESULT MetadataSynchronizer::SynchronizeItem(IMetadataElements* document, BSTR item, VARIANT value) {
  for (Registered& entry : registered_) {
    // Tested before ObjectOf, so that a synchroniser switched off is not made just to be passed
    // over.
    if (entry.enabled == 0) continue;
    if (IMetadataSyncAgent* synchronizer = ObjectOf(entry)) synchronizer->SynchronizeItem(document, item, value);
  }
  return S_OK;
}

HRESULT MetadataSynchronizer::SynchronizerCount(LONG* count) { return HandOutValue(LONG(registered_.size()), count); }

HRESULT MetadataSynchronizer::GetSynchronizer(LONG index, IMetadataSyncAgent** synchronizer) {
  if (!synchronizer) return E_POINTER;
  *synchronizer = nullptr;
  if (!ValidIndex(index)) return E_INVALIDARG;
  if (IMetadataSyncAgent* object = ObjectOf(registered_[size_t(index)])) {
    object->AddRef();
    *synchronizer = object;
  }
  // S_OK with a null pointer means a valid index whose object could not be made; callers have to
  // test the pointer.
  return S_OK;
}

HRESULT MetadataSynchronizer::SetEnabled(LONG index, VARIANT_BOOL on) {
  if (!ValidIndex(index)) return E_INVALIDARG;
  Registered& entry = registered_[size_t(index)];
  // Takes effect before the registry is touched: after E_FAIL the new setting holds for this
  // object but has not been saved.
  entry.enabled = on == VARIANT_TRUE ? 1 : 0;
  CRegKey key;
  if (key.Open(HKEY_CURRENT_USER, kSynchronizerSwitchesKey, KEY_ALL_ACCESS) != ERROR_SUCCESS) return E_FAIL;
  key.SetDWORDValue(metadata_synchronizer_detail::SwitchName(entry.classId).c_str(), entry.enabled);
  return S_OK;
}

HRESULT MetadataSynchronizer::GetEnabled(LONG index, VARIANT_BOOL* on) {
  if (!on) return E_POINTER;
  if (!ValidIndex(index)) return E_INVALIDARG;
  return HandOutFlag(registered_[size_t(index)].enabled != 0, on);
}

ComObjectBase* CreateMetadataSynchronizer(IUnknown* outer) { return CreateComObject<MetadataSynchronizer>(outer); }
