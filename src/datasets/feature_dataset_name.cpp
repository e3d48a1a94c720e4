/*
 * Implements the name object of a feature dataset, which opens the dataset it names and lists the
 * names of the dataset's members without opening it. Both go through the containing workspace:
 * opening asks it for table access, while the member lists query it for a catalog or topology
 * interface and pass this name as the dataset in question. Its own state is a member category text
 * and a flag, saved to and loaded from a stream in a fixed order.
 */
#include "datasets/feature_dataset_name.h"

#include <array>

#include "com/class_ids.h"
#include "com/out_of_memory_guard.h"
#include "datasets/dataset_name_array_enumerator.h"
#include "interfaces/datasets.h"
#include "interfaces/provider.h"
#include "interfaces/workspace_services.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"
#include "wendle/persistence.h"

namespace {

constexpr SHORT kFeatureDatasetNameVersion = 1;

// The workspace's member lists (IWorkspaceObjectCache::EnumFeatureDatasetMembers) by the number of
// the IFeatureDatasetNameContents operation that asks for them.
constexpr LONG kFeatureClassList = 1;
constexpr LONG kNetworkList = 2;
// Asked for only by OtherMemberNames; MemberNames does not include this list in its chain.
constexpr LONG kOtherMemberList = 3;
constexpr LONG kRelationshipClassList = 4;

}  // namespace

ComObjectBase* CreateFeatureDatasetName(IUnknown* outer) { return CreateComObject<FeatureDatasetName>(outer); }

FeatureDatasetName::FeatureDatasetName(IUnknown* outer) noexcept
    : ComObjectOn(outer, kDatasetTypeFeatureDataset, kFeatureDatasetNameVersion) {}

HRESULT FeatureDatasetName::Open(IUnknown** object) {
  InterfacePtr<IWorkspaceTableAccess> access;
  HRESULT hr = OpenTableAccess(object, access);
  if (FAILED(hr)) return hr;
  InterfacePtr<IFeatureDataset> dataset;
  // Building the BString from the dataset name can run out of memory, so the conversion sits
  // inside the guarded call together with the open.
  hr = GuardOutOfMemory(IID_INameMoniker,
                        [&] { return access->OpenFeatureDataset(BString(DatasetName()), dataset.Reset()); });
  if (FAILED(hr)) return hr;
  // The caller gets its own reference to the dataset's IUnknown, and the local pointer releases
  // the one used here.
  return dataset->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(object));
}

HRESULT FeatureDatasetName::GetClassID(CLSID* clsid) { return HandOutValue(CLSID_FeatureDatasetName, clsid); }

HRESULT FeatureDatasetName::MemberNames(IDatasetMonikerEnumerator** names) {
  if (!names) return E_POINTER;
  *names = nullptr;
  // The feature classes, relationship classes, networks and topologies, in this order.
  InterfacePtr<IDatasetMonikerEnumerator> featureClasses, relationshipClasses, networks, topologies;
  HRESULT hr = S_OK;
  // The lists are fetched one after another and the first failure ends the whole call, leaving
  // *names null; no partial chain is handed out.
  if (FAILED(hr = FeatureClassNames(featureClasses.Reset())) ||
      FAILED(hr = RelationshipClassNames(relationshipClasses.Reset())) ||
      FAILED(hr = NetworkNames(networks.Reset())) || FAILED(hr = TopologyNames(topologies.Reset())))
    return hr;
  // The array borrows plain pointers, so the four smart pointers above must outlive the
  // CreateNames call. The topology entry can be null, because TopologyNames may succeed without an
  // enumerator.
  const std::array<IDatasetMonikerEnumerator*, 4> chained{featureClasses.Get(), relationshipClasses.Get(),
                                                          networks.Get(), topologies.Get()};
  return DatasetNameArrayEnumerator::CreateNames(chained, names);
}

// Shared start of the member lists: *names is nulled before the workspace is opened, so a failed
// open leaves the caller with null.
HRESULT FeatureDatasetName::OpenForMemberList(IDatasetMonikerEnumerator** names, InterfacePtr<IUnknown>& workspace) {
  if (!names) return E_POINTER;
  *names = nullptr;
  return OpenContainerWorkspace(workspace);
}

HRESULT FeatureDatasetName::WorkspaceMemberNames(LONG contentsOp, IDatasetMonikerEnumerator** names) {
  InterfacePtr<IUnknown> workspace;
  const HRESULT hr = OpenForMemberList(names, workspace);
  if (FAILED(hr)) return hr;
  auto catalog = InterfacePtr<IWorkspaceObjectCache>::ConstructQuery(workspace);
  // A workspace without the catalog interface is a failure here, and since MemberNames uses three
  // of these lists, it fails as well.
  return catalog ? catalog->EnumFeatureDatasetMembers(contentsOp, this, names) : E_FAIL;
}

HRESULT FeatureDatasetName::FeatureClassNames(IDatasetMonikerEnumerator** names) {
  return WorkspaceMemberNames(kFeatureClassList, names);
}

HRESULT FeatureDatasetName::NetworkNames(IDatasetMonikerEnumerator** names) {
  return WorkspaceMemberNames(kNetworkList, names);
}

HRESULT FeatureDatasetName::OtherMemberNames(IDatasetMonikerEnumerator** names) {
  return WorkspaceMemberNames(kOtherMemberList, names);
}

HRESULT FeatureDatasetName::RelationshipClassNames(IDatasetMonikerEnumerator** names) {
  return WorkspaceMemberNames(kRelationshipClassList, names);
}

HRESULT FeatureDatasetName::TopologyNames(IDatasetMonikerEnumerator** names) {
  InterfacePtr<IUnknown> workspace;
  const HRESULT hr = OpenForMemberList(names, workspace);
  if (FAILED(hr)) return hr;
  auto topologies = InterfacePtr<IWorkspaceTopologyNames>::ConstructQuery(workspace);
  // Topologies are optional: a workspace without this interface gives S_OK with *names still null,
  // so callers must test the pointer as well as the result.
  return topologies ? topologies->TopologyNames(this, names) : S_OK;
}

HRESULT FeatureDatasetName::MemberCategory(BSTR* category) { return HandOutText(memberCategory_, category); }

HRESULT FeatureDatasetName::SetMemberCategory(BSTR category) {
  return StoreNameText(memberCategory_, category, IID_IFeatureDatasetNameInfo);
}

HRESULT FeatureDatasetName::ListsItself(VARIANT_BOOL* lists) {
  return HandOutValue(listsItself_ == 1 ? VARIANT_TRUE : VARIANT_FALSE, lists);
}

HRESULT FeatureDatasetName::SetListsItself(VARIANT_BOOL lists) {
  // Only VARIANT_TRUE, which is -1, sets the flag; a caller passing 1 stores 0.
  listsItself_ = lists == VARIANT_TRUE ? 1 : 0;
  return S_OK;
}

// The category goes first and the flag second, and LoadClassFields reads them in that order.
// Changing one without the other would misread saved names.
HRESULT FeatureDatasetName::SaveClassFields(IStream* stream) const {
  const HRESULT hr = memberCategory_.Write(stream);
  return FAILED(hr) ? hr : WriteValue(stream, listsItself_);
}

HRESULT FeatureDatasetName::LoadClassFields(IStream* stream) {
  const HRESULT hr = memberCategory_.Read(stream);
  return FAILED(hr) ? hr : ReadValue(stream, &listsItself_);
}
