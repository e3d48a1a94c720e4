/*
 * Turns a topology's name into its ID, and from that ID finds the tables to drop and the
 * system-table rows to delete or clear. Both removals look the name up for themselves, so the
 * tables must be dropped while the topology's own row still exists: once the records are gone the
 * lookup finds nothing, and the drop would go after names built from -1. Work that builds strings
 * runs inside AnswerOutOfMemory, so that an allocation failure comes back as an HRESULT.
 */
#include "workspace/topology_maintenance.h"

#include "com/error_codes.h"
#include "com/interface_ptr.h"
#include "dictionary/answer_out_of_memory.h"
#include "dictionary/dataset_removal.h"
#include "dictionary/dictionary_frame.h"
#include "dictionary/topology_records.h"
#include "dictionary/validation_rule_records.h"
#include "interfaces/rules.h"
#include "interfaces/workspace_services.h"
#include "ole/error_info.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"
#include "wendle/variant.h"
#include "workspace/system_table_schema.h"

namespace {

using TP = GDB_Topologies;

// The tables a topology owns, by the suffix of "T_<ID>_<suffix>", in the order they are listed.
constexpr const OLECHAR* kTopologyTableSuffixes[] = {u"DirtyAreas", u"DirtyObjects", u"PolyErrors", u"LineErrors",
                                                     u"PointErrors"};

// The 32-bit ID of the current row at `position` of `row` into *id: S_OK; the failure of the read
// or the conversion.
HRESULT ReadTopologyId(IStoredRow* row, LONG position, LONG* id) {
  Variant value;
  HRESULT hr = row->GetValue(position, &value);
  if (FAILED(hr)) return hr;
  // An ID that is already VT_I4 is taken directly; another type is converted into a second
  // variant, so a double 7.0 gives 7, while a null or an out-of-range number fails and leaves *id
  // untouched.
  if (value.vt == VT_I4) {
    *id = value.lVal;
    return S_OK;
  }
  Variant converted;
  if (FAILED(hr = VariantChangeType(&converted, &value, 0, VT_I4))) return hr;
  *id = converted.lVal;
  return S_OK;
}

}  // namespace

String TopologyTableName(LONG id, const OLECHAR* suffix) {
  String name;
  // ID 12 with the suffix DirtyAreas gives "T_12_DirtyAreas".
  name.Format(u"T_%d_%s", id, suffix);
  return name;
}

void AppendTopologyTableNames(LONG id, std::vector<String>* names) {
  for (const OLECHAR* suffix : kTopologyTableSuffixes) names->push_back(TopologyTableName(id, suffix));
}

HRESULT LookupTopologyIDByName(IWorkspace* workspace, BSTR name, LONG* id) {
  if (!id) return E_POINTER;
  *id = -1;
  return AnswerOutOfMemory([&]() -> HRESULT {
    SystemTableQuery query;
    QualifiedNameParts parts;
    String upperFunction;
    HRESULT hr = OpenTopologyNameQuery(workspace, name, &query, &parts, &upperFunction);
    if (FAILED(hr)) return hr;
    const String database = TextOf(TP::DatabaseName), owner = TextOf(TP::Owner), nameColumn = TextOf(TP::Name);
    const String where =
        AppendedNameClause(parts, {database, owner, nameColumn}, NameMatch::kIgnoringCase, upperFunction);
    const String idColumn = TextOf(TP::ID);
    InterfacePtr<IQueryDefinition> definition;
    InterfacePtr<IRowCursor> cursor;
    if (FAILED(hr = query.NewQuery(idColumn, where, definition.Reset())) ||
        FAILED(hr = definition->Evaluate(cursor.Reset())))
      return hr;
    LONG position = -1;
    if (FAILED(hr = FindColumn(cursor.Get(), idColumn, &position))) return hr;
    InterfacePtr<IStoredRow> row;
    // S_FALSE from the first fetch means no match and is passed on as such, with *id still -1;
    // only real failures keep their code.
    if ((hr = cursor->NextRow(row.Reset())) != S_OK) return FAILED(hr) ? hr : S_FALSE;
    LONG found = -1;
    if (FAILED(hr = ReadTopologyId(row.Get(), position, &found))) return hr;
    // The second fetch must find the end of the rows. Another row makes the name ambiguous and
    // gives E_FAIL, which is why the ID stays in `found` until this check has passed. `row` is
    // reused here, so the ID has to be read before it.
    if ((hr = cursor->NextRow(row.Reset())) != S_FALSE) return FAILED(hr) ? hr : E_FAIL;
    *id = found;
    return S_OK;
  });
}

HRESULT DropTopologyTables(IWorkspace* workspace, BSTR name) {
  auto naming = InterfacePtr<ISystemTableNaming>::ConstructQuery(workspace);
  auto schema = InterfacePtr<IWorkspaceObjectCache>::ConstructQuery(workspace);
  if (!naming || !schema) return E_NOINTERFACE;
  LONG id = -1;
  HRESULT hr = LookupTopologyIDByName(workspace, name, &id);
  // S_FALSE passes this test, so an unknown name carries on with -1 and the tables tried are
  // "T_-1_DirtyAreas" and so on.
  if (FAILED(hr)) return hr;
  return AnswerOutOfMemory([&]() -> HRESULT {
    std::vector<String> tables;
    AppendTopologyTableNames(id, &tables);
    for (const String& table : tables) {
      BString qualified;
      if (FAILED(hr = naming->QualifyDatasetName(BString(table), &qualified))) return hr;
      LONG classId = -1;
      // A failed purge does not stop the drop, so the error information it may have left is
      // cleared lest a caller take it for this function's own.
      if (FAILED(PurgeObjectClass(workspace, qualified, &classId, false))) SetErrorInfo(0, nullptr);
      if (FAILED(hr = DropClassTablePassingOverFailure(schema.Get(), qualified))) return hr;
    }
    return S_OK;
  });
}

HRESULT DeleteTopologyRecords(IWorkspace* workspace, BSTR name) {
  LONG id = -1;
  HRESULT hr = LookupTopologyIDByName(workspace, name, &id);
  // Unlike the table drop, this stops on S_FALSE too, so no statement below runs with -1 as its
  // key.
  if (hr != S_OK) return hr;
  HRESULT last = S_OK;
  // A later success does not wipe out an earlier failure, but a later failure replaces it: results
  // of failure A, S_OK, failure B, S_OK return B.
  const auto note = [&](HRESULT step) {
    if (FAILED(step)) last = step;
  };
  using FC = GDB_FeatureClasses;
  note(ExecuteOnSystemTable(workspace, FC::kTable, [&](const QualifiedStatementNames& names) {
    String statement;
    statement.Format(u"UPDATE %s SET %s = NULL WHERE %s = %d", names.Table(), FC::GraphID, FC::GraphID, id);
    return statement;
  }));
  note(DeleteTopologyRules(workspace, id));
  note(DeleteRowsOfKey(workspace, TP::kTable, TP::ID, id));
  note(DeleteRowsOfKey(workspace, GDB_TopoClasses::kTable, GDB_TopoClasses::TopologyID, id));
  return last;
}

HRESULT DeleteTopologyRules(IWorkspace* workspace, LONG topologyId) {
  return AnswerOutOfMemory([&]() -> HRESULT {
    QualifiedStatementNames topologyRules, validRules;
    HRESULT hr = topologyRules.Open(workspace, GDB_TopoRules::kTable);
    if (FAILED(hr) || FAILED(hr = validRules.Open(workspace, GDB_ValidRules::kTable))) return hr;
    const String ruleId = TextOf(GDB_TopoRules::RuleID);
    String ids;
    // The IDs are listed from both rule tables before either delete, since the first delete
    // removes rows the list depends on.
    if (FAILED(hr = ListRuleIDsOfClass(workspace, validRules.Table(), topologyRules.Table(), ruleId,
                                       kRuleTypeTopology, topologyId, &ids)) ||
        FAILED(hr = DeleteRowsWithIds(workspace, topologyRules.Table(), ruleId, ids)))
      return hr;
    // Uses the list gathered above, as the topology rule rows that tied these IDs together are now
    // gone.
    return DeleteRowsWithIds(workspace, validRules.Table(), TextOf(GDB_ValidRules::ID), ids);
  });
}
