/*
 * Holds the fields that dataset names share, streams them out and back, and opens the workspace
 * behind a name. Save and Load run the same sequence of version, three texts, class fields and
 * container; the last two steps are virtual, so a derived class changes them without touching the
 * frame. Opening runs from OpenTableAccess through OpenContainerWorkspace to the virtual
 * ContainerWorkspaceName, the one place where a derived class redirects which workspace is opened.
 */
#include "datasets/dataset_moniker_base.h"

#include "com/out_of_memory_guard.h"
#include "interfaces/provider.h"
#include "schema/persisted_classes.h"
#include "wendle/hand_out.h"
#include "wendle/memory_blob_stream.h"
#include "wendle/persistence.h"

HRESULT StoreNameText(String& field, BSTR text, const IID& failingInterface) noexcept {
  return GuardOutOfMemory(failingInterface, [&] {
    field = TextOf(text);
    return S_OK;
  });
}

HRESULT WriteNameFlag(IStream* stream, SHORT flag) {
  const HRESULT hr = WriteValue(stream, flag);
  // A full medium and a short write thus reach the caller as the same code.
  return hr == STG_E_MEDIUMFULL ? STG_E_WRITEFAULT : hr;
}

HRESULT ReadNameFlag(IStream* stream, SHORT* flag) { return ReadValue(stream, flag); }

HRESULT MeasureSavedName(IUnknown* name, ULARGE_INTEGER* size) {
  if (!size) return E_POINTER;
  InterfacePtr<IMemoryBlobStream> stream;
  if (FAILED(stream.CreateInstance(CLSID_MemoryBlobStream, nullptr, CLSCTX_INPROC_SERVER))) return E_FAIL;
  HRESULT hr = SaveObject(name, InterfacePtr<IStream>::ConstructQuery(stream).Get(), TRUE);
  uint32_t bytes = 0;
  if (SUCCEEDED(hr)) hr = stream->Size(&bytes);
  // Assigning the 32-bit count to QuadPart also clears the high half; after a failure *size keeps
  // its old value.
  if (SUCCEEDED(hr)) size->QuadPart = bytes;
  return hr;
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

HRESULT DatasetMonikerBase::WorkspaceName(IWorkspaceName** name) { return HandOutHeldName(workspaceName_, name); }

HRESULT DatasetMonikerBase::SetWorkspaceName(IWorkspaceName* name) {
  if (name != workspaceName_.Get()) workspaceName_.Assign(name);
  return S_OK;
}

HRESULT DatasetMonikerBase::HoldFeatureDatasetName(IDatasetMoniker* name, InterfacePtr<IDatasetMoniker>& held) {
  InterfacePtr<IWorkspaceName> workspaceName;
  if (name) {
    // Asked before anything is stored, so a failure leaves both held names as they were.
    const HRESULT hr = name->WorkspaceName(workspaceName.Reset());
    if (FAILED(hr)) return hr;
  }
  held.Assign(name);
  // The qualified call bypasses virtual dispatch on purpose: FeatureClassName's override of
  // SetWorkspaceName clears its feature dataset name, which would undo the Assign just made
  // through held.
  return DatasetMonikerBase::SetWorkspaceName(workspaceName.Get());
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
    // Older streams pass, newer ones are refused before a field changes. A class at version 2
    // reads streams of version 1 and 2 and answers E_FAIL for 3.
    if (version > version_) return E_FAIL;
    // The order must match the one in Save. The texts are read straight into the members, so a
    // failure at the second leaves a new name beside the old category.
    for (String* text : {&name_, &monikerText_, &category_})
      if (FAILED(hr = text->Read(stream))) return hr;
    if (FAILED(hr = LoadClassFields(stream))) return hr;
    return LoadContainer(stream, version);
  });
}

HRESULT DatasetMonikerBase::Save(IStream* stream, BOOL) {
  if (!stream) return E_POINTER;
  HRESULT hr = WriteValue(stream, version_);
  // After a failed write the remaining steps are skipped, which keeps the first failure in hr.
  for (const String* text : {&name_, &monikerText_, &category_})
    if (SUCCEEDED(hr)) hr = text->Write(stream);
  if (SUCCEEDED(hr)) hr = SaveClassFields(stream);
  return FAILED(hr) ? hr : SaveContainer(stream);
}

HRESULT DatasetMonikerBase::SaveClassFields(IStream*) const { return S_OK; }

HRESULT DatasetMonikerBase::LoadClassFields(IStream*) { return S_OK; }

HRESULT DatasetMonikerBase::SaveContainer(IStream* stream) const { return SaveObject(workspaceName_.Get(), stream, TRUE); }

HRESULT DatasetMonikerBase::LoadContainer(IStream* stream, SHORT) {
  // Released before the read, so the former workspace name is not kept when the load fails.
  workspaceName_ = nullptr;
  return LoadObject(reinterpret_cast<void**>(workspaceName_.Reset()), IID_IWorkspaceName, stream, nullptr,
                    WorkspaceNameClasses());
}

HRESULT DatasetMonikerBase::ContainerWorkspaceName(InterfacePtr<IWorkspaceName>& name) const {
  name = workspaceName_;
  return S_OK;
}

HRESULT DatasetMonikerBase::OpenContainerWorkspace(InterfacePtr<IUnknown>& workspace) const {
  workspace = nullptr;
  InterfacePtr<IWorkspaceName> name;
  if (FAILED(ContainerWorkspaceName(name))) return E_FAIL;
  auto moniker = InterfacePtr<INameMoniker>::ConstructQuery(name);
  // An empty name also ends here, since ContainerWorkspaceName answers S_OK when none is held.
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
