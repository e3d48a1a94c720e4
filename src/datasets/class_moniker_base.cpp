/*
 * Answers the object-class ID and model name of a named class from cached fields, opening the
 * container workspace to look a value up only while it is not yet known. A value put by the caller
 * fills the same cache, so later reads need no workspace. The catalog values are plain storage
 * with no look-up behind them; the gate at the end decides whether a caller can reach them through
 * QueryInterface.
 */
#include "datasets/class_moniker_base.h"

#include "com/out_of_memory_guard.h"
#include "dictionary/object_class_records.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"

HRESULT ClassMonikerBase::ContainerWorkspace(InterfacePtr<IWorkspace>& workspace) const {
  InterfacePtr<IUnknown> opened;
  const HRESULT hr = OpenContainerWorkspace(opened);
  return FAILED(hr) ? hr : workspace.QueryFrom(opened);
}

HRESULT ClassMonikerBase::ObjectClassID(LONG* id) {
  if (!id) return E_POINTER;
  // The flag decides, not the value: -1 is a valid cached answer, so a class once not found is not
  // looked up again.
  if (idKnown_) return HandOutValue(objectClassId_, id);
  InterfacePtr<IWorkspace> workspace;
  HRESULT hr = ContainerWorkspace(workspace);
  if (FAILED(hr)) return hr;
  // A class that is not found may leave the ID unwritten: it is -1 then, never what *id held.
  LONG found = -1;
  hr = GuardOutOfMemory(IID_IObjectClassIDQuery,
                        [&] { return FindObjectClassID(workspace.Get(), BString(DatasetName()), &found, nullptr); });
  // Leaving before the cache is written keeps idKnown_ false, so the next call tries the look-up
  // again.
  if (FAILED(hr)) return hr;
  objectClassId_ = found;
  idKnown_ = true;
  return HandOutValue(found, id);
}

HRESULT ClassMonikerBase::SetObjectClassID(LONG id) {
  // -1 is accepted and counts as known, so ObjectClassID then answers -1 without opening the
  // workspace; -2 is refused.
  if (id < -1) return E_INVALIDARG;
  objectClassId_ = id;
  idKnown_ = true;
  return S_OK;
}

HRESULT ClassMonikerBase::ModelName(BSTR* name) {
  if (!name) return E_POINTER;
  *name = nullptr;
  if (modelNameKnown_) return HandOutText(modelName_, name);
  InterfacePtr<IWorkspace> workspace;
  HRESULT hr = ContainerWorkspace(workspace);
  if (FAILED(hr)) return hr;
  return GuardOutOfMemory(IID_IModelName, [&] {
    BString found;
    const HRESULT lookup = GetObjectClassModelName(workspace.Get(), BString(DatasetName()), &found);
    if (FAILED(lookup)) return lookup;
    modelName_ = TextOf(found);
    // Set only after the text is stored: if memory runs out before this, the name stays unknown
    // and the next call looks it up again.
    modelNameKnown_ = true;
    return HandOutText(modelName_, name);
  });
}

HRESULT ClassMonikerBase::SetModelName(BSTR name) {
  return GuardOutOfMemory(IID_IModelName, [&] {
    modelName_ = TextOf(name);
    modelNameKnown_ = true;
    return S_OK;
  });
}

HRESULT ClassMonikerBase::SetValueAt(LONG index, LONG value) {
  // An index outside 0 to 2, such as 3, stores nothing yet still answers S_OK; ValueAt gives 0 for
  // it.
  if (index >= 0 && index < 3) catalogValues_[index] = value;
  return S_OK;
}

HRESULT ClassMonikerBase::ValueAt(LONG index, LONG* value) {
  *value = index >= 0 && index < 3 ? catalogValues_[index] : 0;
  return S_OK;
}

HRESULT ClassMonikerBase::SetFourthValue(LONG value) {
  fourthValue_ = value;
  return S_OK;
}

HRESULT ClassMonikerBase::FourthValue(LONG* value) {
  *value = fourthValue_;
  return S_OK;
}

HRESULT ClassMonikerBase::SetFifthValue(LONG value) {
  fifthValue_ = value;
  return S_OK;
}

HRESULT ClassMonikerBase::FifthValue(LONG* value) {
  *value = fifthValue_;
  return S_OK;
}

bool ClassMonikerBase::InterfaceGateOpen(int gate) const noexcept {
  if (gate != kCatalogInfoGate) return WorkspaceDelegatedMoniker::InterfaceGateOpen(gate);
  InterfacePtr<IWorkspace> workspace;
  VARIANT_BOOL skips = VARIANT_FALSE;
  // Each failure on the way closes the gate, so a workspace that cannot be opened looks the same
  // to the caller as one that uses its dictionary.
  return SUCCEEDED(ContainerWorkspace(workspace)) && workspace && SUCCEEDED(workspace->SkipsDictionaryLookups(&skips)) &&
         skips != VARIANT_FALSE;
}
