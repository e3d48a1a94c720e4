// RelationshipClassName: the creatable name object of a relationship class (type code 11, stream
// version 1). Besides the common name it carries four values of the class's GDB_RelClasses row
// (cardinality, notification, composite and attributed flags), stored unchecked so that clients can
// show and sort relationship classes without opening them, and the name of the feature dataset that
// holds the class, or only the workspace name for a stand-alone class. Open always goes through the
// workspace (IWorkspaceTableAccess::OpenRelationshipClass). The relationship-class enumerator makes
// one per class it lists; clients make, fill and persist it. Used by one thread at a time.
//
// Stream, version 1 (little-endian):
//   version int16 | Name, MonikerText, Category (String::Write) | Cardinality int32 |
//   Notification int32 | IsComposite int16 | IsAttributed int16 | feature-dataset flag int16 (1 when
//   a feature-dataset name is held) | the feature-dataset name (SaveObject; loaded only as a
//   FeatureDatasetName) when the flag is 1, else the workspace name (SaveObject; only a WorkspaceName)
#pragma once

#include "datasets/relationship_settings_moniker.h"
#include "datasets/workspace_delegated_moniker.h"

ComObjectBase* CreateRelationshipClassName(IUnknown* outer);

class RelationshipClassName final : public RelationshipSettingsMoniker<WorkspaceDelegatedMoniker> {
 public:
  explicit RelationshipClassName(IUnknown* outer) noexcept;

  // The relationship class as IUnknown; *object null first. E_POINTER; E_FAIL without a workspace
  // name or when the workspace has no IWorkspaceTableAccess; the failure of the workspace name's Open
  // or of OpenRelationshipClass. Nothing opened is kept.
  HRESULT Open(IUnknown** object) override;
  // CLSID_RelationshipClassName. S_OK; E_POINTER.
  HRESULT GetClassID(CLSID* clsid) override;
  // Drops the feature-dataset name, then holds `name` as the workspace name. S_OK.
  HRESULT SetWorkspaceName(IWorkspaceName* name) override;

  // IRelationshipClassMoniker (the four settings: RelationshipSettingsMoniker).
  // FeatureDatasetName: the held name with a reference (null when none, still S_OK).
  // SetFeatureDatasetName: null drops both the feature-dataset and the workspace name; otherwise
  // the workspace name `name` reports becomes the workspace name and `name` the feature-dataset
  // name. S_OK; the failure of asking `name` for its workspace name (nothing changes).
  HRESULT FeatureDatasetName(IDatasetMoniker** name) override;
  HRESULT SetFeatureDatasetName(IDatasetMoniker* name) override;

 protected:
  // The four values after the texts; their reads and writes answer the stream's failure.
  HRESULT SaveClassFields(IStream* stream) const override;
  HRESULT LoadClassFields(IStream* stream) override;
  // The flag and the container: a flag that cannot be written or read whole is STG_E_WRITEFAULT or
  // STG_E_READFAULT. Load with flag 0 drops a held feature-dataset name and loads the workspace
  // name; with any other flag it loads the feature-dataset name and takes its workspace name.
  HRESULT SaveContainer(IStream* stream) const override;
  HRESULT LoadContainer(IStream* stream, SHORT version) override;
  // Put metadata refuses a null document (E_POINTER); the rest as the common answers.
  DelegationAnswers Answers() const noexcept override;
  // The name services are asked of the workspace only for an attributed or many-to-many class.
  bool MayOfferNameServices() const noexcept override;

 private:
  InterfacePtr<IDatasetMoniker> featureDatasetName_;
};
