// Topology: renaming. The new name is checked before anything is written (the provider's name
// check of its table part, the owners, a topology of that name, the ID); then the table part goes
// into the GDB_Topologies row through an update cursor and the qualified name into the
// GDB_UserMetadata row, in one transaction. The feature dataset's list, the name in memory and the
// workspace's notice follow the commit. The topology's tables keep their names (formed from its ID).
#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "com/kept_error_info.h"
#include "com/out_of_memory_guard.h"
#include "dictionary/identifier_checks.h"
#include "dictionary/qualified_name_lookups.h"
#include "dictionary/user_metadata_records.h"
#include "interfaces/provider.h"
#include "interfaces/workspace_services.h"
#include "topology/topology.h"
#include "wendle/bstring.h"
#include "wendle/variant.h"
#include "workspace/system_table_schema.h"

namespace topology_rename_detail {

// S_OK when the provider's NameValidationHelper accepts `table`; kInvalidTopologyName (reported)
// when it refuses it; the failure of making the helper or of the check.
HRESULT CheckTopologyTableName(IWorkspace* workspace, BSTR table) {
  InterfacePtr<INameValidation> helper;
  HRESULT hr = helper.CreateInstance(CLSID_NameValidationHelper, nullptr, CLSCTX_INPROC_SERVER);
  if (FAILED(hr) || FAILED(hr = helper->SetWorkspace(workspace))) return hr;
  BString corrected;
  VARIANT_BOOL invalid = VARIANT_FALSE;
  if (FAILED(hr = helper->ValidateTableName(table, &corrected, &invalid))) return hr;
  return invalid != VARIANT_FALSE ? ReportError(kInvalidTopologyName, &IID_IDataset, nullptr) : S_OK;
}

// kNotOwner (reported) unless the connected user owns `currentName` and `newOwner`, when given,
// names the same owner (ignoring case): a rename never moves a topology to another owner.
HRESULT CheckRenameOwner(IWorkspace* workspace, ISqlNameRules* rules, const String& currentName, BSTR newOwner) {
  const HRESULT owned = IsOwnedByConnectedUser(workspace, currentName);
  if (FAILED(owned)) return owned;
  if (owned == S_FALSE) return ReportError(kNotOwner, &IID_IDataset, nullptr);
  if (SysStringLen(newOwner) == 0) return S_OK;
  BString database, owner, table;
  const HRESULT hr = rules->SplitQualifiedName(BString(currentName), &database, &owner, &table);
  if (FAILED(hr)) return hr;
  if (TextOf(owner).CompareNoCase(TextOf(newOwner).View()) == 0) return S_OK;
  return ReportError(kNotOwner, &IID_IDataset, nullptr);
}

}  // namespace topology_rename_detail

namespace trd = topology_rename_detail;

HRESULT Topology::Rename(BSTR newName) {
  if (!newName) return E_INVALIDARG;
  if (deleted) return ReportError(kObjectDeleted, &IID_IDataset, nullptr);
  NoteSchemaChangeOfDataset();
  return GuardOutOfMemory(IID_IDataset, [&]() -> HRESULT {
    InterfacePtr<IWorkspace> workspace;
    HRESULT hr = Workspace(workspace.Reset());
    if (FAILED(hr)) return hr;
    BString qualified, table;
    if (FAILED(hr = CheckRenameTarget(workspace.Get(), newName, qualified, table))) return hr;
    const BString oldName(name);
    if (FAILED(hr = StoreRename(workspace.Get(), oldName, qualified, table))) return hr;
    // Committed: what follows cannot take the stored rename back.
    auto entries = InterfacePtr<ITopologyEntryUpdate>::ConstructQuery(classSource);
    if (entries && FAILED(hr = entries->RenameTopologyEntry(oldName, qualified))) return hr;
    name = TextOf(qualified);
    auto events = InterfacePtr<IWorkspaceDatasetEvents>::ConstructQuery(workspace);
    if (events && FAILED(hr = events->NotifyDatasetRenamed(static_cast<IDataset*>(this), oldName, qualified)))
      return hr;
    return S_OK;
  });
}

HRESULT Topology::CheckRenameTarget(IWorkspace* workspace, BSTR newName, BString& qualified, BString& table) {
  auto rules = InterfacePtr<ISqlNameRules>::ConstructQuery(workspace);
  auto naming = InterfacePtr<ISystemTableNaming>::ConstructQuery(workspace);
  auto tables = InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(workspace);
  if (!rules || !naming || !tables) return E_NOINTERFACE;
  BString database, owner, newTable;
  HRESULT hr = rules->SplitQualifiedName(newName, &database, &owner, &newTable);
  if (FAILED(hr) || FAILED(hr = trd::CheckTopologyTableName(workspace, newTable))) return hr;
  if (FAILED(hr = trd::CheckRenameOwner(workspace, rules.Get(), name, owner))) return hr;
  BString stored;
  hr = GetStoredQualifiedName(tables.Get(), GDB_Topologies::kTable, newName, &stored);
  if (FAILED(hr)) return ReportError(hr, &IID_IDataset, nullptr);
  if (hr == S_OK) return ReportError(kDatasetExists, &IID_IDataset, nullptr);
  if (FAILED(hr = naming->QualifyDatasetName(newName, &qualified)) ||
      FAILED(hr = rules->SplitQualifiedName(qualified, &database, &owner, &table)))
    return hr;
  if (SysStringLen(table) == 0) return ReportError(kDatasetNameInvalid, &IID_IDataset, nullptr);
  if (datasetId < 1) return ReportError(kInvalidTopologyId, &IID_IDataset, nullptr);
  return S_OK;
}

HRESULT Topology::StoreRename(IWorkspace* workspace, BSTR oldName, BSTR qualified, BSTR table) {
  bool started = false;
  HRESULT hr = BeginRuleTransaction(&started);
  if (FAILED(hr)) return hr;
  hr = WriteTopologyRowValue(GDB_Topologies::Name, Variant(table));
  if (SUCCEEDED(hr)) hr = RenameUserMetadataRecord(workspace, oldName, kDatasetTypeTopology, qualified);
  if (SUCCEEDED(hr)) hr = CommitRuleTransaction(started);
  if (FAILED(hr)) {
    const KeptErrorInfo kept;
    AbortRuleTransaction(started);
  }
  return hr;
}
