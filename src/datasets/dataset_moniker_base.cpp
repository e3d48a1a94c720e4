#include "datasets/dataset_moniker_base.h"

#include "com/out_of_memory_guard.h"
#include "interfaces/provider.h"
#include "schema/persisted_classes.h"
#include "wendle/hand_out.h"
#include "wendle/persistence.h"

HRESULT StoreNameText(String& field, BSTR text, const IID& failingInterface) noexcept {
  return GuardOutOfMemory(failingInterface, [&] {
    field = TextOf(text);
    return S_OK;
  });
}

HRESULT DatasetMonikerBase::PutMonikerText(BSTR text) {
  return text ? StoreNameText(monikerText_, text, IID_INameMoniker) : E_POINTER;
}

HRESULT DatasetMonikerBase::MonikerText(BSTR* text) { return HandOutText(monikerText_, text); }

HRESULT DatasetMonikerBase::Name(BSTR* name) { return HandOutText(name_, name); }

HRESULT DatasetMonikerBase::SetName(BSTR name) { return StoreNameText(name_, name, IID_IDatasetMoniker); }

HRESULT DatasetMonikerBase::Type(LONG* type) { return HandOutValue(typeCode_, type); }

HRESULT DatasetMonikerBase::Category(BSTR* category) { return HandOutText(category_, category); }

HRESULT DatasetMonikerBase::SetCategory(BSTR category) {
  return StoreNameText(category_, category, IID_IDatasetMoniker);
}

HRESULT DatasetMonikerBase::WorkspaceName(IWorkspaceName** name) {
  if (!name) return E_POINTER;
  *name = workspaceName_.Get();
  if (*name) (*name)->AddRef();
  return S_OK;
}

HRESULT DatasetMonikerBase::SetWorkspaceName(IWorkspaceName* name) {
  if (name != workspaceName_.Get()) workspaceName_.Assign(name);
  return S_OK;
}

HRESULT DatasetMonikerBase::MemberNames(IDatasetMonikerEnumerator** names) { return HandOutValue<IDatasetMonikerEnumerator*>(nullptr, names); }

HRESULT DatasetMonikerBase::IsDirty() { return S_OK; }

HRESULT DatasetMonikerBase::GetSizeMax(ULARGE_INTEGER*) { return S_OK; }

HRESULT DatasetMonikerBase::Load(IStream* stream) {
  if (!stream) return E_POINTER;
  return GuardOutOfMemory(IID_IPersistStream, [&] {
    SHORT version = 0;
    HRESULT hr = ReadValue(stream, &version);
    if (FAILED(hr)) return hr;
    if (version > version_) return E_FAIL;
    for (String* text : {&name_, &monikerText_, &category_})
      if (FAILED(hr = text->Read(stream))) return hr;
    if (FAILED(hr = LoadClassFields(stream))) return hr;
    return LoadContainerName(stream);
  });
}

HRESULT DatasetMonikerBase::Save(IStream* stream, BOOL) {
  if (!stream) return E_POINTER;
  HRESULT hr = WriteValue(stream, version_);
  for (const String* text : {&name_, &monikerText_, &category_})
    if (SUCCEEDED(hr)) hr = text->Write(stream);
  if (SUCCEEDED(hr)) hr = SaveClassFields(stream);
  return FAILED(hr) ? hr : SaveContainerName(stream);
}

HRESULT DatasetMonikerBase::SaveClassFields(IStream*) const { return S_OK; }

HRESULT DatasetMonikerBase::LoadClassFields(IStream*) { return S_OK; }

HRESULT DatasetMonikerBase::SaveContainerName(IStream* stream) const {
  return SaveObject(workspaceName_.Get(), stream, TRUE);
}

HRESULT DatasetMonikerBase::LoadContainerName(IStream* stream) {
  workspaceName_ = nullptr;
  return LoadObject(reinterpret_cast<void**>(workspaceName_.Reset()), IID_IWorkspaceName, stream, nullptr,
                    WorkspaceNameClasses());
}

HRESULT DatasetMonikerBase::OpenContainerWorkspace(InterfacePtr<IUnknown>& workspace) const {
  workspace = nullptr;
  auto moniker = InterfacePtr<INameMoniker>::ConstructQuery(workspaceName_);
  if (!moniker) return E_FAIL;
  return moniker->Open(workspace.Reset());
}

HRESULT DatasetMonikerBase::OpenTableAccess(IUnknown** object, InterfacePtr<IWorkspaceTableAccess>& access) const {
  if (!object) return E_POINTER;
  *object = nullptr;
  InterfacePtr<IUnknown> workspace;
  const HRESULT hr = OpenContainerWorkspace(workspace);
  if (FAILED(hr)) return hr;
  return access.QueryFrom(workspace) == S_OK ? S_OK : E_FAIL;
}
