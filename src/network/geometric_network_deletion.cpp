// The records of GeometricNetwork and its deletion. A network is its GDB_GeomNetworks row (read for
// the network type when it opens), its user-metadata row, its connectivity rules, the marks it sets
// on its member classes (feature type, instance class, network IDs, the required and subtype-fixed
// flags of their Enabled and AncillaryRole fields), the orphan junction class, the build-error
// table and the logical network's records and tables. Deleting it removes the records in one
// transaction (a caller's, when one is open), then drops the tables, then marks it deleted.
//
// IDataset::Delete asks CanDelete (FALSE when the connected user does not own the network, whatever
// the logical network says; else the logical network's answer), then removes the records
// (IDeletableDataset::DeleteClassRecords) and the tables (DropDataset), marks the network deleted
// and tells the workspace. The records go in one transaction (a caller's is neither committed nor
// aborted): the GDB_GeomNetworks row, the user-metadata row, every connectivity rule of the network
// (DeleteConnectivityRulesOfNetwork, whatever the members' feature types and subtypes), the member
// classes made simple feature classes again (Feature instances, feature type 1, no network; their
// Enabled and AncillaryRole fields neither required nor subtype-fixed, in GDB_FieldInfo and in
// memory), then the logical network's records. Metadata and rules are removed with the records, so
// that a failure leaves all of them and a feature dataset's deletion (which calls the two steps)
// leaves none. The tables: the orphan junction class and <network>_BUILDERR, each deleted through
// its IDataset when a table of its name opens, then the logical network's tables. The deleted
// orphan class is not kept to follow the network's schema lock (that hold would tie network, class
// and feature dataset in a cycle).
#include "classes/class_id_hand_out.h"
#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "dictionary/answer_out_of_memory.h"
#include "dictionary/dataset_removal.h"
#include "dictionary/dictionary_frame.h"
#include "dictionary/field_info_records.h"
#include "dictionary/user_metadata_records.h"
#include "interfaces/tables.h"
#include "interfaces/workspace_services.h"
#include "network/geometric_network.h"
#include "ole/bstr.h"
#include "ole/error_info.h"
#include "schema/sql_text.h"
#include "system/text.h"
#include "wendle/bstring.h"
#include "wendle/uid.h"
#include "wendle/variant.h"
#include "workspace/system_table_schema.h"

namespace network_deletion {

constexpr ConstantBstr kNetworkTypeField{u"NetworkType"};
constexpr ConstantBstr kEnabledField{u"Enabled"};
constexpr ConstantBstr kAncillaryRoleField{u"AncillaryRole"};

// Network type values: 0 street network, 1 utility network.
constexpr LONG kStreetNetwork = 0;
constexpr LONG kUtilityNetwork = 1;

// The logical network's IDeletableDataset, or empty.
InterfacePtr<IDeletableDataset> DeletableOf(const InterfacePtr<IUnknown>& logicalNetwork) {
  return InterfacePtr<IDeletableDataset>::ConstructQuery(logicalNetwork.Get());
}

// A dataset whose own deletion answered `hr`: one that is deleted already is no failure.
HRESULT PassOverDeleted(HRESULT hr) noexcept {
  if (hr != kObjectDeleted) return hr;
  SetErrorInfo(0, nullptr);
  return S_OK;
}

// Deletes `dataset` through its IDataset; one deleted already is no failure. E_NOINTERFACE without
// IDataset.
HRESULT DeleteThroughDataset(IUnknown* dataset) {
  auto asDataset = InterfacePtr<IDataset>::ConstructQuery(dataset);
  if (!asDataset) return E_NOINTERFACE;
  return PassOverDeleted(asDataset->Delete());
}

}  // namespace network_deletion

// ---- IDataset ----

HRESULT GeometricNetwork::CanDelete(VARIANT_BOOL* can) { return CanDeleteNetwork(can); }
HRESULT GeometricNetwork::Delete() { return DeleteNetwork(); }

HRESULT GeometricNetwork::CanDeleteNetwork(VARIANT_BOOL* can) {
  if (!can) return E_POINTER;
  *can = VARIANT_FALSE;
  auto logical = InterfacePtr<IDataset>::ConstructQuery(logicalNetwork.Get());
  if (!logical) return E_FAIL;
  VARIANT_BOOL modifiable = VARIANT_FALSE;
  HRESULT hr = CanModifyNetworkDataset(&modifiable);
  if (FAILED(hr)) return hr;
  // A network the connected user may not change is not deletable, whatever the logical network says.
  if (modifiable == VARIANT_FALSE) return S_OK;
  VARIANT_BOOL answer = VARIANT_FALSE;
  if (FAILED(hr = logical->CanDelete(&answer))) return hr;
  *can = answer != VARIANT_FALSE ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT GeometricNetwork::DeleteNetwork() {
  if (deleted) return ReportError(kObjectDeleted, &IID_IDataset, nullptr);
  NoteSchemaChangeOfDataset();
  InterfacePtr<IWorkspace> workspace;
  HRESULT hr = Workspace(workspace.Reset());
  if (FAILED(hr)) return hr;
  VARIANT_BOOL can = VARIANT_FALSE;
  if (FAILED(hr = CanDeleteNetwork(&can))) return hr;
  if (can == VARIANT_FALSE) return E_FAIL;
  if (FAILED(hr = DeleteClassRecords()) || FAILED(hr = DropDataset())) return hr;
  deleted = VARIANT_TRUE;
  auto notify = InterfacePtr<IDatasetChangeNotify>::ConstructQuery(workspace);
  if (notify && FAILED(hr = notify->NotifyDatasetDeleted(static_cast<IDataset*>(this)))) return hr;
  return S_OK;
}

// ---- IDeletableDataset ----

// DeleteNetworkRecords. The records go in one transaction (neither committed nor aborted here when a
// caller's is open): the GDB_GeomNetworks row, the user-metadata row (dataset type 7), the
// connectivity rules, the network marks of every member class, the logical network's records. The
// metadata and the rules are removed here rather than after the transaction, so that a failure
// leaves every record in place and a feature dataset's deletion (which calls this and DropDataset)
// leaves none of them behind.
HRESULT GeometricNetwork::DeleteClassRecords() {
  if (deleted) return ReportError(kObjectDeleted, &IID_IDeletableDataset, nullptr);
  InterfacePtr<IWorkspace> workspace;
  HRESULT hr = DatasetWorkspace(workspace.Reset());
  if (FAILED(hr)) return hr;
  auto logical = network_deletion::DeletableOf(logicalNetwork);
  if (!logical) return E_FAIL;
  // A logical network deleted already would refuse the last step: refuse before the first. (A step
  // that fails later leaves the file as it was, but the member classes released before it keep
  // their new state in memory.)
  VARIANT_BOOL logicalDeleted = VARIANT_FALSE;
  if (SUCCEEDED(logical->IsDeleted(&logicalDeleted)) && logicalDeleted != VARIANT_FALSE)
    return ReportError(kObjectDeleted, &IID_IDeletableDataset, nullptr);
  bool started = false;
  if (FAILED(hr = BeginRuleTransaction(&started))) return hr;
  hr = DeleteRowsByID(GDB_GeomNetworks::kTable, datasetId);
  if (SUCCEEDED(hr))
    hr = AnswerOutOfMemory([&] {
      return DeleteUserMetadataRecord(workspace.Get(), BString(name), kDatasetTypeGeometricNetwork);
    });
  if (SUCCEEDED(hr)) hr = RemoveMemberClassRules();
  if (SUCCEEDED(hr)) hr = ReleaseMemberClasses(workspace.Get());
  if (SUCCEEDED(hr)) hr = logical->DeleteClassRecords();
  if (SUCCEEDED(hr)) hr = CommitRuleTransaction(started);
  if (FAILED(hr)) {
    AbortRuleTransaction(started);
    return hr;
  }
  return S_OK;
}

// DropNetworkTables: the orphan junction class and the build-error table (each when a table of its
// name opens; one deleted already is no failure), then the logical network's tables.
HRESULT GeometricNetwork::DropDataset() {
  if (deleted) return ReportError(kObjectDeleted, &IID_IDeletableDataset, nullptr);
  auto logical = network_deletion::DeletableOf(logicalNetwork);
  if (!logical) return E_FAIL;
  HRESULT hr = DropOrphanJunctionClass();
  if (FAILED(hr) || FAILED(hr = DropBuildErrorTable())) return hr;
  return logical->DropDataset();
}

HRESULT GeometricNetwork::DiscardCachedRows() {
  auto logical = network_deletion::DeletableOf(logicalNetwork);
  return logical ? logical->DiscardCachedRows() : E_FAIL;
}

// MarkNetworkDeleted: no database work; the logical network and the lock-following class are let go.
HRESULT GeometricNetwork::MarkDeleted() {
  if (deleted) return ReportError(kObjectDeleted, &IID_IDataset, nullptr);
  LetGoOfLogicalNetwork();
  lockFollowingClass = nullptr;
  deleted = VARIANT_TRUE;
  return S_OK;
}

// ---- The network type ----

HRESULT GeometricNetwork::ReadNetworkType(IWorkspace* workspace, LONG* type) {
  if (!type) return E_POINTER;
  return AnswerOutOfMemory([&]() -> HRESULT {
    InterfacePtr<IRowTable> table;
    HRESULT hr = ::OpenSystemTable(workspace, GDB_GeomNetworks::kTable, table.Reset());
    if (FAILED(hr)) return hr;
    InterfacePtr<IStoredRow> row;
    if (FAILED(hr = table->GetRow(datasetId, row.Reset()))) return hr;
    InterfacePtr<IFieldList> fields;
    LONG position = -1;
    if (FAILED(hr = row->Fields(fields.Reset())) ||
        FAILED(hr = fields->FindField(network_deletion::kNetworkTypeField, &position)))
      return hr;
    if (position < 0) return ReportError(kFieldNotFound, &IID_IGeometricNetworkAccess, nullptr);
    Variant value;
    if (FAILED(hr = row->GetValue(position, &value))) return hr;
    Variant number;
    if (FAILED(VariantChangeType(&number, &value, 0, VT_I4))) return E_FAIL;
    using network_deletion::kStreetNetwork, network_deletion::kUtilityNetwork;
    if (number.lVal != kStreetNetwork && number.lVal != kUtilityNetwork) return E_FAIL;
    networkType = number.lVal;
    *type = networkType;
    return S_OK;
  });
}

// ---- The steps of the records' removal ----

// The connectivity rules of the member classes: as every member goes, every rule of the network
// goes (GDB_ValidRules rows whose ClassID is the network, with their GDB_EdgeConnRules and
// GDB_JnConnRules rows), whatever the feature types and subtypes of the classes now are. The rule
// lists in memory are left as loaded: the network is being deleted, and a failed deletion's abort
// puts the rows back as they were.
HRESULT GeometricNetwork::RemoveMemberClassRules() {
  InterfacePtr<IWorkspace> workspace;
  const HRESULT hr = DatasetWorkspace(workspace.Reset());
  if (FAILED(hr)) return hr;
  return DeleteConnectivityRulesOfNetwork(workspace.Get(), datasetId);
}

// Every member class that can be fetched becomes a simple feature class again: without its network,
// with Feature instances and feature type 1, its Enabled and (when recorded) AncillaryRole fields
// neither required nor subtype-fixed.
HRESULT GeometricNetwork::ReleaseMemberClasses(IWorkspace* workspace) {
  InterfacePtr<IUID> featureClassId;
  HRESULT hr = HandOutClassId(CLSID_Feature, featureClassId.Reset());
  if (FAILED(hr)) return hr;
  for (LONG i = 0; i < memberClassIds.count; ++i) {
    InterfacePtr<IGeometryClass> member;
    if (FAILED(ClassByID(memberClassIds[i], member.Reset())) || !member) {
      SetErrorInfo(0, nullptr);
      continue;
    }
    if (FAILED(hr = ReleaseMemberClass(workspace, member.Get(), featureClassId.Get()))) return hr;
  }
  return S_OK;
}

HRESULT GeometricNetwork::ReleaseMemberClass(IWorkspace* workspace, IGeometryClass* member, IUID* featureClassId) {
  if (auto networkInfo = InterfacePtr<INetworkClassInfo>::ConstructQuery(member))
    networkInfo->SetGeometricNetwork(nullptr);
  auto maintenance = InterfacePtr<IClassMaintenance>::ConstructQuery(member);
  if (!maintenance) return E_NOINTERFACE;
  HRESULT hr = maintenance->ChangeClsidAndFeatureType(featureClassId, 1);
  if (FAILED(hr) || FAILED(hr = ResetNetworkFieldInfo(member, true))) return hr;
  LONG classId = -1;
  if (FAILED(hr = member->ObjectClassID(&classId))) return hr;
  VARIANT_BOOL recorded = VARIANT_FALSE;
  Variant domain, defaultValue;
  hr = ReadFieldInfoRecord(workspace, classId, network_deletion::kAncillaryRoleField, &recorded, &domain,
                           &defaultValue);
  if (FAILED(hr)) return hr;
  return recorded != VARIANT_FALSE ? ResetNetworkFieldInfo(member, false) : S_OK;
}

// The class's GDB_FieldInfo row of Enabled (or AncillaryRole) gets IsRequired and IsSubtypeFixed 0,
// the field name compared upper-case; then the field of the class in memory loses its fixed-domain
// and required flags. A class without the field has nothing to clear in memory.
HRESULT GeometricNetwork::ResetNetworkFieldInfo(IUnknown* featureClass, bool enabled) {
  auto schema = InterfacePtr<IObjectClassSchema>::ConstructQuery(featureClass);
  if (!schema) return E_NOINTERFACE;
  InterfacePtr<IWorkspace> workspace;
  HRESULT hr = DatasetWorkspace(workspace.Reset());
  if (FAILED(hr)) return hr;
  if (!InterfacePtr<ISystemTableNaming>::ConstructQuery(workspace) ||
      !InterfacePtr<ISqlNameRules>::ConstructQuery(workspace))
    return E_NOINTERFACE;
  LONG classId = -1;
  if (FAILED(hr = schema->ObjectClassID(&classId))) return hr;
  const BSTR fieldName = enabled ? BSTR(network_deletion::kEnabledField) : BSTR(network_deletion::kAncillaryRoleField);
  hr = AnswerOutOfMemory([&]() -> HRESULT {
    using FI = GDB_FieldInfo;
    QualifiedStatementNames names;
    String upperFunction;
    HRESULT step = names.Open(workspace.Get(), FI::kTable);
    if (FAILED(step)) return step;
    if (FAILED(names.UpperFunction(&upperFunction))) return E_FAIL;
    String statement;
    statement.Format(u"UPDATE %s SET %s = %d, %s = %d WHERE %s = %d AND %s(%s) = %s", names.Table(),
                     names.Column(FI::IsRequired), 0, names.Column(FI::IsSubtypeFixed), 0, names.Column(FI::ClassID),
                     classId, upperFunction, names.Column(FI::FieldName),
                     SqlTextLiteral(FoldUpper(std::u16string_view(fieldName, SysStringLen(fieldName)))));
    return workspace->ExecuteSQL(BString(statement));
  });
  if (FAILED(hr)) return hr;
  return ClearFieldFlags(featureClass, fieldName);
}

HRESULT GeometricNetwork::ClearFieldFlags(IUnknown* featureClass, BSTR fieldName) {
  auto cache = InterfacePtr<IClassObjectCache>::ConstructQuery(featureClass);
  auto table = InterfacePtr<IRowTable>::ConstructQuery(featureClass);
  if (!cache || !table) return E_NOINTERFACE;
  LONG index = -1;
  HRESULT hr = cache->FindFieldQualified(fieldName, &index);
  if (FAILED(hr)) return hr;
  if (index < 0) return S_OK;
  InterfacePtr<IFieldList> fields;
  InterfacePtr<IFieldDefinition> field;
  if (FAILED(hr = table->Fields(fields.Reset())) || FAILED(hr = fields->FieldAt(index, field.Reset()))) return hr;
  auto edit = InterfacePtr<IFieldDefinitionEdit>::ConstructQuery(field.Get());
  if (!edit) return E_NOINTERFACE;
  if (FAILED(hr = edit->SetIsSubtypeFixed(VARIANT_FALSE))) return hr;
  return edit->SetIsRequired(VARIANT_FALSE);
}

// ---- The steps of the tables' drop ----

// The orphan junction class, deleted through its IDataset when its table opens. The deleted class
// is not kept to follow the network's schema lock: it has no lock left to follow, and holding it
// would tie the network to it in a cycle through their feature dataset, which then never goes.
HRESULT GeometricNetwork::DropOrphanJunctionClass() {
  InterfacePtr<IGeometryClass> orphans;
  if (FAILED(GetOrphanJunctionClass(orphans.Reset())) || !orphans) {
    SetErrorInfo(0, nullptr);  // no orphan junction class: nothing to delete
    return S_OK;
  }
  BString orphansName;
  auto asDataset = InterfacePtr<IDataset>::ConstructQuery(orphans.Get());
  if (!asDataset || FAILED(asDataset->Name(&orphansName)) || !TableOpens(orphansName)) return S_OK;
  return network_deletion::DeleteThroughDataset(orphans.Get());
}

// Whether a table `tableName` opens in the network's workspace; a failure to open is "no".
bool GeometricNetwork::TableOpens(BSTR tableName) {
  InterfacePtr<IRowTable> table;
  if (SUCCEEDED(OpenSystemTable(tableName, table.Reset(), false)) && table) return true;
  SetErrorInfo(0, nullptr);
  return false;
}

// The build-error table "<network>_BUILDERR", deleted through its IDataset when it opens.
HRESULT GeometricNetwork::DropBuildErrorTable() {
  return AnswerOutOfMemory([&]() -> HRESULT {
    String tableName;
    tableName.Format(u"%s_BUILDERR", name);
    InterfacePtr<IRowTable> table;
    if (FAILED(OpenSystemTable(BString(tableName), table.Reset(), false)) || !table) {
      SetErrorInfo(0, nullptr);
      return S_OK;
    }
    return network_deletion::DeleteThroughDataset(table.Get());
  });
}
