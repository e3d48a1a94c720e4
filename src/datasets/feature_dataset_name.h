// FeatureDatasetName: the creatable name object of a feature dataset (type code 4, stream version
// 1), the container name of the names of the classes, networks, relationship classes and
// topologies a feature dataset holds. Besides the common name it keeps the category its members'
// names get and a listing flag the name enumerators read, lists the dataset's members by asking its
// workspace, and opens the dataset through the workspace's IWorkspaceTableAccess. Used by one thread
// at a time.
//
// Stream, version 1 (little-endian):
//   version int16 | Name, MonikerText, Category, MemberCategory (String::Write) | listing flag byte
//   (as stored) | workspace name (SaveObject; loaded only as a WorkspaceName)
#pragma once

#include <cstdint>

#include "datasets/workspace_delegated_moniker.h"

ComObjectBase* CreateFeatureDatasetName(IUnknown* outer);

class FeatureDatasetName final
    : public ComObjectOn<WorkspaceDelegatedMoniker, IFeatureDatasetNameContentsEx,
                         Via<IFeatureDatasetNameContents, IFeatureDatasetNameContentsEx>, IFeatureDatasetNameInfo> {
 public:
  explicit FeatureDatasetName(IUnknown* outer) noexcept;

  // The feature dataset as IUnknown; *object null first. E_POINTER; E_FAIL without a workspace name
  // or when the workspace has no IWorkspaceTableAccess; the failure of the workspace name's Open or
  // of OpenFeatureDataset.
  HRESULT Open(IUnknown** object) override;
  // CLSID_FeatureDatasetName. S_OK; E_POINTER.
  HRESULT GetClassID(CLSID* clsid) override;

  // The members' names: those of FeatureClassNames, RelationshipClassNames, NetworkNames and
  // TopologyNames, in this order, in one enumerator (the lists answered null are left out). *names
  // null first. S_OK; E_POINTER; the first failing list's failure (no enumerator); E_OUTOFMEMORY.
  HRESULT MemberNames(IDatasetMonikerEnumerator** names) override;

  // IFeatureDatasetNameContents(Ex): the lists of interfaces/names.h, each asked of the workspace
  // with this name.
  HRESULT FeatureClassNames(IDatasetMonikerEnumerator** names) override;
  HRESULT NetworkNames(IDatasetMonikerEnumerator** names) override;
  HRESULT OtherMemberNames(IDatasetMonikerEnumerator** names) override;
  HRESULT RelationshipClassNames(IDatasetMonikerEnumerator** names) override;
  HRESULT TopologyNames(IDatasetMonikerEnumerator** names) override;

  // IFeatureDatasetNameInfo. SetMemberCategory takes any text (null as empty). ListsItself answers
  // VARIANT_TRUE only for a stored byte of 1 (a loaded stream may hold another value, kept as it is).
  HRESULT MemberCategory(BSTR* category) override;
  HRESULT SetMemberCategory(BSTR category) override;
  HRESULT ListsItself(VARIANT_BOOL* lists) override;
  HRESULT SetListsItself(VARIANT_BOOL lists) override;

 protected:
  HRESULT SaveClassFields(IStream* stream) const override;
  HRESULT LoadClassFields(IStream* stream) override;

 private:
  // The first steps of a member list: *names null, then the container workspace. S_OK; E_POINTER;
  // E_FAIL without a workspace name; the failure of its Open.
  HRESULT OpenForMemberList(IDatasetMonikerEnumerator** names, InterfacePtr<IUnknown>& workspace);
  // The workspace's member list `contentsOp` (1 to 4) for this name, in *names: as above, E_FAIL
  // when the workspace keeps no lists, else the workspace's answer.
  HRESULT WorkspaceMemberNames(LONG contentsOp, IDatasetMonikerEnumerator** names);

  String memberCategory_;
  uint8_t listsItself_ = 0;
};
