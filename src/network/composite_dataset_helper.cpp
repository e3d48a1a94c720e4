#include "network/composite_dataset_helper.h"

#include "com/method_bodies.h"
#include "wendle/hand_out.h"

CompositeDatasetHelper::CompositeDatasetHelper(LONG type, IUnknown* outer) noexcept
    : ComObjectBase(outer), outerObject(outer), datasetType(type) {}

CompositeDatasetHelper::~CompositeDatasetHelper() = default;

// ---- IUnknown ----

HRESULT CompositeDatasetHelper::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = FindInterface(iid);
  if (!*out) return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

ULONG CompositeDatasetHelper::AddRef() {
  if (ownerDataset) return ownerDataset->AddRef();
  return OuterUnknown()->AddRef();
}

ULONG CompositeDatasetHelper::Release() {
  if (ownerDataset) return ownerDataset->Release();
  return OuterUnknown()->Release();
}

// ---- IOwnerDatasetLink ----

HRESULT CompositeDatasetHelper::SetOwnerDataset(IUnknown* owner) {
  ownerDataset = owner;
  return S_OK;
}

HRESULT CompositeDatasetHelper::OwnerDataset(IUnknown** owner) {
  if (!owner) return E_POINTER;
  *owner = ownerDataset;
  if (ownerDataset) ownerDataset->AddRef();
  return S_OK;
}

// ---- IDataset ----

HRESULT CompositeDatasetHelper::Name(BSTR* out) { return ReturnNotImplemented(out); }
HRESULT CompositeDatasetHelper::FullName(INameMoniker** out) { return ReturnNotImplemented(out); }
HRESULT CompositeDatasetHelper::BrowseName(BSTR* out) { return ReturnNotImplemented(out); }
HRESULT CompositeDatasetHelper::SetBrowseName(BSTR text) { return ReturnNotImplemented(text); }
HRESULT CompositeDatasetHelper::Category(BSTR* out) { return ReturnNotImplemented(out); }
HRESULT CompositeDatasetHelper::Subsets(IEnumDataset** out) { return ReturnNotImplemented(out); }
HRESULT CompositeDatasetHelper::Workspace(IWorkspace** out) { return ReturnNotImplemented(out); }
HRESULT CompositeDatasetHelper::PropertySet(IPropertyCollection** out) { return ReturnNotImplemented(out); }
HRESULT CompositeDatasetHelper::CanCopy(VARIANT_BOOL* out) { return ReturnNotImplemented(out); }
HRESULT CompositeDatasetHelper::Copy(BSTR copyName, IWorkspace* target, IDataset** out) {
  return ReturnNotImplemented(copyName, target, out);
}
HRESULT CompositeDatasetHelper::CanRename(VARIANT_BOOL* out) { return ReturnNotImplemented(out); }
HRESULT CompositeDatasetHelper::IsDeleted(VARIANT_BOOL* out) { return ReturnNotImplemented(out); }
HRESULT CompositeDatasetHelper::DatasetID(LONG* out) { return ReturnNotImplemented(out); }
HRESULT CompositeDatasetHelper::SpatialReference(ISpatialReference** out) { return ReturnNotImplemented(out); }
HRESULT CompositeDatasetHelper::Extent(IImportedShape** out) { return ReturnNotImplemented(out); }
HRESULT CompositeDatasetHelper::ClassAt(LONG index, IGeometryClass** out) { return ReturnNotImplemented(index, out); }
HRESULT CompositeDatasetHelper::ClassByID(LONG id, IGeometryClass** out) { return ReturnNotImplemented(id, out); }
HRESULT CompositeDatasetHelper::ClassByName(BSTR text, IGeometryClass** out) { return ReturnNotImplemented(text, out); }
HRESULT CompositeDatasetHelper::ClassCount(LONG* out) { return ReturnNotImplemented(out); }
HRESULT CompositeDatasetHelper::Classes(IEnumDatasetClasses** out) { return ReturnNotImplemented(out); }
HRESULT CompositeDatasetHelper::StateObject(IUnknown** out) { return ReturnNotImplemented(out); }
HRESULT CompositeDatasetHelper::GetMetadata(IPropertyCollection** out) { return ReturnNotImplemented(out); }
HRESULT CompositeDatasetHelper::PutMetadata(IPropertyCollection* document) { return ReturnNotImplemented(document); }
HRESULT CompositeDatasetHelper::CanCopyDataset(VARIANT_BOOL* out) { return ReturnNotImplemented(out); }
HRESULT CompositeDatasetHelper::DatasetNameObject(IUnknown** out) { return ReturnNotImplemented(out); }

HRESULT CompositeDatasetHelper::DatasetWorkspace(IWorkspace** workspace) { return Workspace(workspace); }

HRESULT CompositeDatasetHelper::CollectMemberClasses(BaseArray<IGeometryClass*>& classes) {
  return ReturnNotImplemented(classes);
}
HRESULT CompositeDatasetHelper::RunOnMemberClasses(VARIANT_BOOL value) { return ReturnNotImplemented(value); }
HRESULT CompositeDatasetHelper::AllMemberClassesAgree(VARIANT_BOOL* agree) { return ReturnNotImplemented(agree); }
bool CompositeDatasetHelper::IsMemberClassOfKind(LONG, LONG, LONG, LONG) { return false; }
HRESULT CompositeDatasetHelper::CanModifyNetworkDataset(VARIANT_BOOL* can) { return ReturnNotImplemented(can); }
HRESULT CompositeDatasetHelper::VersionNewMemberClass(IUnknown* featureClass) {
  return ReturnNotImplemented(featureClass);
}
HRESULT CompositeDatasetHelper::RegisterClassWithLogicalNetwork(IUnknown* featureClass, IUnknown* logicalNetwork) {
  return ReturnNotImplemented(featureClass, logicalNetwork);
}
HRESULT CompositeDatasetHelper::WriteDefaultDatasetMetadata(IMetadataSyncAgent* synchronizer, ISyncItemWriter* helper,
                                                            IPropertyCollection* document) {
  return ReturnNotImplemented(synchronizer, helper, document);
}
bool CompositeDatasetHelper::InChangeStates012(LONG, LONG, VARIANT_BOOL, const BaseArray<IUnknown*>&) { return false; }
bool CompositeDatasetHelper::InChangeStates345(LONG, LONG, VARIANT_BOOL, const BaseArray<IUnknown*>&) { return false; }
