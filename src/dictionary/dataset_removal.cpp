/*
 * Removes the dictionary records of an object class or a geometric network and drops the network's
 * tables. DropGeometricNetworkTables must run before PurgeGeometricNetwork: it finds the logical
 * network and the junction class through records that the purge deletes or resets. Dropping passes
 * over ordinary failures but stops at a locked table. Purging a class stops at the first failed
 * delete, while purging a network runs its remaining steps after a failure and keeps the first
 * one. Both purges work inside a DictionaryTransaction, and their deletes take the class, network
 * or logical network ID looked up from the name.
 */
#include "dictionary/dataset_removal.h"

#include <utility>

#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "com/interface_ptr.h"
#include "dictionary/answer_out_of_memory.h"
#include "dictionary/dictionary_frame.h"
#include "dictionary/dictionary_transaction.h"
#include "dictionary/feature_class_records.h"
#include "dictionary/geometric_network_records.h"
#include "dictionary/object_class_records.h"
#include "dictionary/per_class_records.h"
#include "dictionary/user_metadata_records.h"
#include "dictionary/validation_rule_records.h"
#include "interfaces/rules.h"
#include "interfaces/workspace_services.h"
#include "ole/error_info.h"
#include "schema/sql_text.h"
#include "wendle/guid.h"
#include "wendle/hand_out.h"
#include "wendle/variant.h"
#include "workspace/system_table_schema.h"

namespace {

using FC = GDB_FeatureClasses;

// The FeatureType of a simple feature class, which a network's members become again.
constexpr LONG kSimpleFeatureType = 1;
// The first failure of a series of steps that all run.
class FirstFailure {
 public:
  // A later failure does not replace the one already held, and a success code such as S_FALSE is
  // not recorded, so Get answers S_OK or the earliest failure.
  void Note(HRESULT hr) noexcept {
    if (FAILED(hr) && SUCCEEDED(first_)) first_ = hr;
  }
  HRESULT Get() const noexcept { return first_; }

 private:
  HRESULT first_ = S_OK;
};

// kFeatureClassInGeometricNetwork, reported against IDatasetDeletion, when a GDB_FeatureClasses
// row of class `classId` names a geometric network; S_OK when none does; the failure of the search
// or of a read.
HRESULT RefuseNetworkMember(IWorkspace* workspace, LONG classId) noexcept {
  // The lambda lets the noexcept function answer a failed allocation with an HRESULT instead of
  // letting it escape.
  return AnswerOutOfMemory([&]() -> HRESULT {
    const BSTR columns[] = {FC::GeomNetworkID};
    LONG position = -1;
    InterfacePtr<IRowCursor> rows;
    HRESULT hr = SearchClassRows(workspace, FC::kTable, FC::ObjectClassID, columns, classId, rows.Reset(), &position);
    if (FAILED(hr)) return hr;
    InterfacePtr<IStoredRow> row;
    while ((hr = rows->NextRow(row.Reset())) == S_OK) {
      Variant network;
      if (FAILED(hr = row->GetValue(position, &network))) return hr;
      // A stored value of any kind counts as membership, whatever its number; NULL and an empty
      // variant both mean that the row names no network.
      if (network.vt != VT_NULL && network.vt != VT_EMPTY)
        return ReportError(kFeatureClassInGeometricNetwork, &IID_IDatasetDeletion, nullptr);
    }
    // The loop also ends with the success code for no more rows, which is turned into S_OK here so
    // that callers see only S_OK or a failure.
    return FAILED(hr) ? hr : S_OK;
  });
}

// The dataset name `name` qualified by the workspace into *qualified: QualifyDatasetName's answer.
HRESULT QualifyDataset(ISystemTableNaming* naming, const String& name, BSTR* qualified) {
  return naming->QualifyDatasetName(BString(name), qualified);
}

// Qualifies and drops each table of `names`, every failure passed over but a refused drop:
// kObjectLocked, the later tables kept.
HRESULT DropListedTables(ISystemTableNaming* naming, IWorkspaceObjectCache* schema, const StringArray& names) {
  for (const String& name : names) {
    BString qualified;
    if (FAILED(QualifyDataset(naming, name, &qualified))) {
      // A passed-over failure must not leave its error information on the thread, where a later
      // caller could take it for its own.
      SetErrorInfo(0, nullptr);
      continue;
    }
    const HRESULT hr = DropClassTablePassingOverFailure(schema, qualified);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// The junction class of the network `name`, purged and dropped when the dictionary holds it as a
// network member. The failure of qualifying its name or of the membership test; kObjectLocked.
HRESULT DropJunctionClass(IWorkspace* workspace, ISystemTableNaming* naming, IWorkspaceObjectCache* schema,
                          const String& name) {
  // The suffix goes on before the name is qualified, so network Roads leads to the qualified form
  // of Roads_Junctions.
  BString qualified;
  HRESULT hr = QualifyDataset(naming, name + u"_Junctions", &qualified);
  VARIANT_BOOL member = VARIANT_FALSE;
  if (FAILED(hr) || FAILED(hr = IsClassInGeometricNetwork(workspace, qualified, &member))) return hr;
  // A class of that name that is not a network member is left alone, table and records both.
  if (member != VARIANT_TRUE) return S_OK;
  LONG classId = -1;
  // The refusal is switched off because this class is a network member by the test above and would
  // be turned away. A failed purge is passed over so that the table is still dropped.
  if (FAILED(PurgeObjectClass(workspace, qualified, &classId, false))) SetErrorInfo(0, nullptr);
  return DropClassTablePassingOverFailure(schema, qualified);
}

// The class IDs of the members of geometric network `networkId` appended to *members (decimal,
// joined by commas): the failure of making, evaluating or reading the query.
HRESULT ListNetworkMembers(IWorkspace* workspace, LONG networkId, String* members) {
  SystemTableQuery query;
  HRESULT hr = query.Open(workspace, FC::kTable);
  if (FAILED(hr)) return hr;
  String where;
  where.Format(u"%s = %d", FC::GeomNetworkID, networkId);
  const String classColumn = TextOf(FC::ObjectClassID);
  InterfacePtr<IQueryDefinition> definition;
  InterfacePtr<IRowCursor> cursor;
  if (FAILED(hr = query.NewQuery(classColumn, where, definition.Reset())) ||
      FAILED(hr = definition->Evaluate(cursor.Reset())))
    return hr;
  // A network without members leaves the list empty, which ResetNetworkMembers tests before it
  // builds its second statement.
  return AppendIdsOfCursor(cursor.Get(), classColumn, members);
}

// The members `members` (a list AppendIdsOfCursor wrote) of network `networkId` made simple
// features again, first failure noted: their GDB_FeatureClasses rows, then their CLSID.
void ResetNetworkMembers(IWorkspace* workspace, LONG networkId, const String& members, FirstFailure* failure) {
  // This statement clears the very column that links members to the network, so the second one has
  // to work from the list read beforehand.
  failure->Note(ExecuteOnSystemTable(workspace, FC::kTable, [&](const QualifiedStatementNames& names) {
    String statement;
    statement.Format(u"UPDATE %s SET %s = %d, %s = NULL WHERE %s = %d", names.Table(), FC::FeatureType,
                     kSimpleFeatureType, FC::GeomNetworkID, FC::GeomNetworkID, networkId);
    return statement;
  }));
  // An empty list would produce IN (), which is not valid SQL.
  if (members.IsEmpty()) return;
  using OC = GDB_ObjectClasses;
  // With members 4 and 9 the condition ends in IN (4,9). It runs even if the first update failed;
  // the caller's FirstFailure decides the outcome.
  failure->Note(ExecuteOnSystemTable(workspace, OC::kTable, [&](const QualifiedStatementNames& names) {
    String statement;
    statement.Format(u"UPDATE %s SET %s = %s WHERE %s IN (%s)", names.Table(), OC::CLSID,
                     SqlTextLiteral(Guid(CLSID_Feature).Text()), OC::ID, members);
    return statement;
  }));
}

}  // namespace

HRESULT DropClassTablePassingOverFailure(IWorkspaceObjectCache* schema, BSTR qualified) noexcept {
  const HRESULT hr = schema->DropClassTable(qualified);
  // The lock is tested before the general failure check, which would otherwise clear its error
  // information and answer S_OK. Callers test the result with FAILED.
  if (hr == kObjectLocked) return hr;
  if (FAILED(hr)) SetErrorInfo(0, nullptr);
  return S_OK;
}

HRESULT DeleteRowsOfKey(IWorkspace* workspace, BSTR systemTable, BSTR column, LONG id) noexcept {
  return ExecuteOnSystemTable(workspace, systemTable, [&](const QualifiedStatementNames& names) {
    String statement;
    statement.Format(u"DELETE FROM %s WHERE %s = %d", names.Table(), column, id);
    return statement;
  });
}

HRESULT PurgeObjectClass(IWorkspace* workspace, BSTR name, LONG* classId, bool refuseNetworkMembers) {
  if (!classId) return E_POINTER;
  *classId = -1;
  LONG id = -1;
  HRESULT hr = FindObjectClassID(workspace, name, &id, nullptr);
  // The ID is handed out before the network test and the deletes, so the caller has it even when
  // the purge is refused or fails later.
  if (FAILED(hr)) return hr;
  *classId = id;
  if (hr != S_OK) return S_FALSE;
  // The test comes before the transaction begins, so a refusal has nothing to undo.
  if (refuseNetworkMembers && FAILED(hr = RefuseNetworkMember(workspace, id))) return hr;
  DictionaryTransaction transaction;
  if (FAILED(hr = transaction.Begin(workspace))) return hr;
  // The metadata record is removed by name and dataset type, while the steps below take the class
  // ID.
  if (FAILED(hr = DeleteUserMetadataRecord(workspace, name, kDatasetTypeFeatureClass))) return hr;
  using DeleteStep = HRESULT (*)(IWorkspace*, LONG);
  // The steps share one signature and run in list order. A failure returns before Commit, leaving
  // the transaction object to end what it began.
  for (DeleteStep step : {DeleteObjectClassRecord, DeleteFeatureClassRecord, DeleteSubtypeRecords,
                          DeleteDefaultValueRecords, DeleteAttributeRulesOfClass, DeleteFieldInfoRecords})
    if (FAILED(hr = step(workspace, id))) return hr;
  return transaction.Commit();
}

HRESULT DropGeometricNetworkTables(IWorkspace* workspace, BSTR name) {
  // Both interfaces are obtained before the first drop, so a workspace lacking one is refused with
  // all tables in place.
  auto naming = InterfacePtr<ISystemTableNaming>::ConstructQuery(workspace);
  auto schema = InterfacePtr<IWorkspaceObjectCache>::ConstructQuery(workspace);
  if (!naming || !schema) return E_NOINTERFACE;
  return AnswerOutOfMemory([&]() -> HRESULT {
    const String network = TextOf(name);
    HRESULT hr = DropJunctionClass(workspace, naming.Get(), schema.Get(), network);
    BString buildErrors;
    if (FAILED(hr) || FAILED(hr = QualifyDataset(naming.Get(), network + u"_BUILDERR", &buildErrors))) return hr;
    if (FAILED(hr = DropClassTablePassingOverFailure(schema.Get(), buildErrors))) return hr;
    // When no logical network has the name, the ID stays -1 and the listings below are still
    // asked, with -1.
    LONG logicalId = -1;
    if (FAILED(hr = FindLogicalNetworkID(workspace, name, &logicalId))) return hr;
    StringArray tables;
    if (FAILED(hr = ListLogicalNetworkTables(workspace, logicalId, &tables)) ||
        FAILED(hr = DropListedTables(naming.Get(), schema.Get(), tables)))
      return hr;
    // The array is reused, so it is emptied to keep the tables already handled out of the second
    // pass.
    tables.RemoveAll();
    if (FAILED(ListLogicalNetworkWeightTables(workspace, logicalId, &tables))) SetErrorInfo(0, nullptr);
    return DropListedTables(naming.Get(), schema.Get(), tables);
  });
}

HRESULT PurgeGeometricNetwork(IWorkspace* workspace, BSTR name) {
  // This hr is captured by reference and reused inside the lambda. The lambda is reached only with
  // S_OK, so networkId is then a found ID.
  LONG networkId = -1;
  HRESULT hr = FindGeometricNetworkID(workspace, name, &networkId);
  if (hr != S_OK) return hr;
  return AnswerOutOfMemory([&]() -> HRESULT {
    String members;
    // The members are listed before anything changes, because the reset sets the GeomNetworkID
    // that this query selects by to NULL.
    if (FAILED(hr = ListNetworkMembers(workspace, networkId, &members))) return hr;
    DictionaryTransaction transaction;
    if (FAILED(hr = transaction.Begin(workspace))) return hr;
    FirstFailure failure;
    ResetNetworkMembers(workspace, networkId, members, &failure);
    failure.Note(DeleteConnectivityRulesOfNetwork(workspace, networkId));
    failure.Note(DeleteRowsOfKey(workspace, GDB_GeomNetworks::kTable, GDB_GeomNetworks::ID, networkId));
    LONG logicalId = -1;
    // The logical network is looked up by name before its own row is deleted. Finding none is not
    // a failure and only skips the block below.
    hr = FindLogicalNetworkID(workspace, name, &logicalId);
    failure.Note(hr);
    if (hr == S_OK) {
      failure.Note(DeleteRowsOfKey(workspace, GDB_Networks::kTable, GDB_Networks::ID, logicalId));
      // These tables refer to the logical network through their NetworkID column, so they are
      // cleared by that column and not by an ID of their own.
      const std::pair<BSTR, BSTR> keyedByNetwork[] = {{GDB_NetClasses::kTable, GDB_NetClasses::NetworkID},
                                                      {GDB_NetWeights::kTable, GDB_NetWeights::NetworkID},
                                                      {GDB_NetWeightAsocs::kTable, GDB_NetWeightAsocs::NetworkID}};
      for (const auto& [table, column] : keyedByNetwork)
        failure.Note(DeleteRowsOfKey(workspace, table, column, logicalId));
    }
    // Returning without Commit leaves none of the steps committed by this call, even those that
    // succeeded.
    if (FAILED(failure.Get())) return failure.Get();
    return transaction.Commit();
  });
}

HRESULT DeleteConnectivityRulesOfNetwork(IWorkspace* workspace, LONG networkId) {
  using VR = GDB_ValidRules;
  return AnswerOutOfMemory([&]() -> HRESULT {
    // The three table names are resolved before the first delete, so a failure to qualify one of
    // them leaves the rules untouched.
    QualifiedStatementNames junctionRules, edgeRules, validRules;
    HRESULT hr = junctionRules.Open(workspace, GDB_JnConnRules::kTable);
    if (FAILED(hr) || FAILED(hr = edgeRules.Open(workspace, GDB_EdgeConnRules::kTable)) ||
        FAILED(hr = validRules.Open(workspace, VR::kTable)))
      return hr;
    // Both rule tables name the ID of a rule's common row RuleID.
    const String ruleId = TextOf(GDB_JnConnRules::RuleID);
    String junctionIds, edgeIds;
    // Both lists are read before either delete, since each listing works from the common table
    // together with a detail table. The detail rows go first and the common rows last, so a
    // failure in between leaves the common rows still listing the rules.
    if (FAILED(hr = ListRuleIDsOfClass(workspace, validRules.Table(), junctionRules.Table(), ruleId,
                                       kRuleTypeJunctionConnectivity, networkId, &junctionIds)) ||
        FAILED(hr = ListRuleIDsOfClass(workspace, validRules.Table(), edgeRules.Table(), ruleId, kRuleTypeEdgeConnectivity,
                                       networkId, &edgeIds)) ||
        FAILED(hr = DeleteRowsWithIds(workspace, junctionRules.Table(), ruleId, junctionIds)) ||
        FAILED(hr = DeleteRowsWithIds(workspace, edgeRules.Table(), ruleId, edgeIds)))
      return hr;
    String ruleIds = junctionIds;
    // The comma is added only between two non-empty lists: 3,7 and 12 give 3,7,12, while an empty
    // list on either side leaves the other as it is.
    if (!ruleIds.IsEmpty() && !edgeIds.IsEmpty()) ruleIds += u",";
    ruleIds += edgeIds;
    return DeleteRowsWithIds(workspace, validRules.Table(), TextOf(VR::ID), ruleIds);
  });
}
