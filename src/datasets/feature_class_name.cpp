/*
 * Names a feature class that lies either directly in a workspace or in a feature dataset, and
 * opens it by the matching route. Whether featureDatasetName_ is set decides the route of Open,
 * the container part of the stream, the workspace name used and the form of the delegated name.
 * Setting a workspace name drops the feature dataset name, while setting a feature dataset name
 * also takes over the workspace name it reports.
 */
#include "datasets/feature_class_name.h"

#include "com/class_ids.h"
#include "com/out_of_memory_guard.h"
#include "interfaces/datasets.h"
#include "interfaces/provider.h"
#include "schema/persisted_classes.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"
#include "wendle/persistence.h"

namespace {

// Save writes this number and Load refuses higher ones, so a change of the stream layout needs a
// new number here and a version test in LoadContainer.
constexpr SHORT kFeatureClassNameVersion = 2;
// The first version whose streams end with the topology name.
constexpr SHORT kWithTopologyNameVersion = 2;

}  // namespace

ComObjectBase* CreateFeatureClassName(IUnknown* outer) { return CreateComObject<FeatureClassName>(outer); }

FeatureClassName::FeatureClassName(IUnknown* outer) noexcept
    : FeatureClassPropertiesOn(outer, kDatasetTypeFeatureClass, kFeatureClassNameVersion) {}

HRESULT FeatureClassName::Open(IUnknown** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  return featureDatasetName_ ? OpenInFeatureDataset(object) : OpenInWorkspace(object);
}

HRESULT FeatureClassName::OpenInFeatureDataset(IUnknown** object) const {
  auto moniker = InterfacePtr<INameMoniker>::ConstructQuery(featureDatasetName_);
  if (!moniker) return E_FAIL;
  InterfacePtr<IUnknown> opened;
  HRESULT hr = moniker->Open(opened.Reset());
  if (FAILED(hr)) return hr;
  InterfacePtr<IFeatureDataset> dataset;
  // The opened object must be a feature dataset; another object that merely contains classes is
  // refused with the query's failure.
  if (FAILED(hr = dataset.QueryFrom(opened))) return hr;
  InterfacePtr<IClassContainer> classes;
  if (FAILED(hr = classes.QueryFrom(dataset))) return hr;
  InterfacePtr<IGeometryClass> found;
  // Building the BString can run out of memory; the guard turns that exception into a failure
  // code.
  hr = GuardOutOfMemory(IID_INameMoniker,
                        [&] { return classes->ClassByName(BString(DatasetName()), found.Reset()); });
  if (FAILED(hr)) return hr;
  // Asking for IUnknown hands out the object's COM identity, the pointer that can be compared with
  // other IUnknown pointers.
  return found->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(object));
}

HRESULT FeatureClassName::OpenInWorkspace(IUnknown** object) const {
  InterfacePtr<IWorkspaceTableAccess> access;
  HRESULT hr = OpenTableAccess(object, access);
  if (FAILED(hr)) return hr;
  InterfacePtr<IGeometryClass> found;
  hr = GuardOutOfMemory(IID_INameMoniker,
                        [&] { return access->OpenFeatureClass(BString(DatasetName()), found.Reset()); });
  if (FAILED(hr)) return hr;
  return found->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(object));
}

HRESULT FeatureClassName::GetClassID(CLSID* clsid) { return HandOutValue(CLSID_FeatureClassName, clsid); }

HRESULT FeatureClassName::SetWorkspaceName(IWorkspaceName* name) {
  // Dropped even when the workspace name given is the one already held, so the class then opens
  // directly from the workspace.
  featureDatasetName_ = nullptr;
  return ClassMonikerBase::SetWorkspaceName(name);
}

HRESULT FeatureClassName::FeatureDatasetName(IDatasetMoniker** name) {
  return HandOutHeldName(featureDatasetName_, name);
}

HRESULT FeatureClassName::SetFeatureDatasetName(IDatasetMoniker* name) {
  return HoldFeatureDatasetName(name, featureDatasetName_);
}

HRESULT FeatureClassName::OwningTopologyName(INameMoniker** name) { return HandOutHeldName(topologyName_, name); }

HRESULT FeatureClassName::SetOwningTopologyName(INameMoniker* name) {
  topologyName_.Assign(name);
  return S_OK;
}

HRESULT FeatureClassName::SaveClassFields(IStream* stream) const { return properties_.Save(stream); }

HRESULT FeatureClassName::LoadClassFields(IStream* stream) { return properties_.Load(stream); }

HRESULT FeatureClassName::SaveContainer(IStream* stream) const {
  // Flag 1 is followed by the feature dataset name, flag 0 by the workspace name. With flag 1 the
  // workspace name is not written, as loading gets it back from the dataset name.
  HRESULT hr = WriteNameFlag(stream, featureDatasetName_ ? 1 : 0);
  if (FAILED(hr)) return hr;
  hr = featureDatasetName_ ? SaveObject(featureDatasetName_.Get(), stream, TRUE) : ClassMonikerBase::SaveContainer(stream);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = WriteNameFlag(stream, topologyName_ ? 1 : 0))) return hr;
  return topologyName_ ? SaveObject(topologyName_.Get(), stream, TRUE) : S_OK;
}

HRESULT FeatureClassName::LoadContainer(IStream* stream, SHORT version) {
  SHORT held = 0;
  HRESULT hr = ReadNameFlag(stream, &held);
  if (FAILED(hr)) return hr;
  if (held) {
    hr = LoadFeatureDatasetName(stream);
  } else {
    featureDatasetName_ = nullptr;
    hr = ClassMonikerBase::LoadContainer(stream, version);
  }
  if (FAILED(hr)) return hr;
  // A version 1 stream has no topology flag, so reading on would run past this name's data. A
  // version 2 stream goes on to the flag.
  if (version < kWithTopologyNameVersion) {
    topologyName_ = nullptr;
    return S_OK;
  }
  if (FAILED(hr = ReadNameFlag(stream, &held))) return hr;
  // Cleared after the flag is read, so a failed flag read leaves the former topology name in
  // place.
  topologyName_ = nullptr;
  if (!held) return S_OK;
  return LoadObject(reinterpret_cast<void**>(topologyName_.Reset()), IID_INameMoniker, stream, nullptr,
                    TopologyNameClasses());
}

HRESULT FeatureClassName::LoadFeatureDatasetName(IStream* stream) {
  featureDatasetName_ = nullptr;
  const HRESULT hr = LoadObject(reinterpret_cast<void**>(featureDatasetName_.Reset()), IID_IDatasetMoniker, stream,
                                nullptr, FeatureDatasetNameClasses());
  if (FAILED(hr)) return hr;
  InterfacePtr<IWorkspaceName> workspaceName;
  if (featureDatasetName_) featureDatasetName_->WorkspaceName(workspaceName.Reset());
  // The base version is called because this class's own override would release the feature dataset
  // name just loaded. When the dataset name reports no workspace name, the held one is cleared.
  return ClassMonikerBase::SetWorkspaceName(workspaceName.Get());
}

HRESULT FeatureClassName::ContainerWorkspaceName(InterfacePtr<IWorkspaceName>& name) const {
  if (!featureDatasetName_) return ClassMonikerBase::ContainerWorkspaceName(name);
  // Asks the dataset name afresh instead of using the workspace name copied when it was set.
  return featureDatasetName_->WorkspaceName(name.Reset());
}

WorkspaceDelegatedMoniker::DelegationAnswers FeatureClassName::Answers() const noexcept {
  return {.withoutInterface = S_FALSE, .keepsOpenFailure = true, .refusesNullDocument = true};
}

HRESULT FeatureClassName::DelegatedName(IUnknown* workspace, BString& name) const {
  auto opened = InterfacePtr<IWorkspace>::ConstructQuery(workspace);
  VARIANT_BOOL skips = VARIANT_FALSE;
  if (!opened || FAILED(opened->SkipsDictionaryLookups(&skips))) return E_FAIL;
  // The feature dataset is put in front just for a workspace that skips dictionary lookups;
  // otherwise the base class forms the name.
  if (skips != VARIANT_TRUE || !featureDatasetName_) return ClassMonikerBase::DelegatedName(workspace, name);
  BString datasetName;
  if (FAILED(featureDatasetName_->Name(&datasetName))) return E_FAIL;
  // Class Main in feature dataset Roads gives Roads:Main.
  name = BString(TextOf(datasetName) + u":" + DatasetName());
  return S_OK;
}
