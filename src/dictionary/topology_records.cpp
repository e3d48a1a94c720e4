/*
 * Finds, lists and moves the rows of GDB_Topologies. A look-up by name has two roads, the
 * workspace's topology cache or, only without one, an SQL query framed by OpenTopologyNameQuery;
 * both must match names alike, or the answer would depend on whether the cache is loaded. Listing
 * and moving hand the table name to shared functions of the dictionary frame, which do the
 * database work.
 */
#include "dictionary/topology_records.h"

#include "com/interface_ptr.h"
#include "dictionary/answer_out_of_memory.h"
#include "dictionary/dictionary_frame.h"
#include "interfaces/system_table_cache.h"
#include "interfaces/tables.h"
#include "wendle/hand_out.h"
#include "workspace/system_table_schema.h"

namespace {

using TP = GDB_Topologies;

constexpr LONG kTopologiesCacheKind = 7;

// The SQL road of FindTopologyID.
HRESULT FindTopologyIDByQuery(IWorkspace* workspace, BSTR name, LONG* id, LONG* datasetId) {
  SystemTableQuery query;
  QualifiedNameParts parts;
  String upperFunction;
  HRESULT hr = OpenTopologyNameQuery(workspace, name, &query, &parts, &upperFunction);
  if (FAILED(hr)) return hr;
  // Ignoring case, as the topology cache finds its names, so that both roads answer alike.
  const String idColumn = TextOf(TP::ID), datasetColumn = TextOf(TP::DatasetID);
  // A name that splits into a table part alone matches only rows whose Owner and DatabaseName are
  // both NULL, not the same table name under some owner.
  const String where = NameMatchClause({{TextOf(TP::Name), parts.table, AbsentPart::kEmptyText},
                                        parts.OwnerTerm(TextOf(TP::Owner), AbsentPart::kIsNull),
                                        {TextOf(TP::DatabaseName), parts.database, AbsentPart::kIsNull}},
                                       NameMatch::kIgnoringCase, upperFunction);
  InterfacePtr<IQueryDefinition> definition;
  InterfacePtr<IRowCursor> cursor;
  // DatasetID is selected only when the caller asked for it. The same pointer goes on to
  // ReadIDOfFirstRow, so the column list and the reading must stay in step.
  if (FAILED(hr = query.NewQuery(datasetId ? idColumn + u"," + datasetColumn : idColumn, where, definition.Reset())) ||
      FAILED(hr = definition->Evaluate(cursor.Reset())))
    return hr;
  return ReadIDOfFirstRow(cursor.Get(), idColumn, datasetColumn, id, datasetId);
}

}  // namespace

HRESULT OpenTopologyNameQuery(IWorkspace* workspace, BSTR name, SystemTableQuery* query, QualifiedNameParts* parts,
                              String* upperFunction) {
  HRESULT hr = query->Open(workspace, TP::kTable);
  if (FAILED(hr) || FAILED(hr = query->SplitForLookup(name, parts))) return hr;
  // Whatever the reason for the missing function, the answer is E_FAIL; failures of the open and
  // the split pass unchanged.
  return FAILED(query->UpperFunction(upperFunction)) ? E_FAIL : S_OK;
}

HRESULT FindTopologyID(IWorkspace* workspace, BSTR name, LONG* id, LONG* datasetId) {
  if (!id) return E_POINTER;
  *id = -1;
  // Set before either road is taken, so a road that finds nothing and writes nothing leaves -1.
  if (datasetId) *datasetId = -1;
  if (auto cache = SystemTableCacheOf<ITopologiesTableCache>(workspace, kTopologiesCacheKind))
    return cache->FindByName(name, id, datasetId, nullptr) == S_OK ? S_OK : S_FALSE;
  return AnswerOutOfMemory([&] { return FindTopologyIDByQuery(workspace, name, id, datasetId); });
}

HRESULT ListTopologiesOfDataset(IWorkspace* workspace, LONG datasetId, StringArray* names, BaseArray<LONG>* ids) {
  return ListNamedRowsOfDataset(workspace, TP::kTable, datasetId, names, ids);
}

HRESULT SetTopologyDatasetID(IWorkspace* workspace, LONG topologyId, LONG datasetId) {
  return ExecuteOnSystemTable(workspace, TP::kTable, [&](const QualifiedStatementNames& names) {
    String statement;
    // Moving topology 7 out of its dataset (-1) gives SET DatasetID = NULL WHERE ID = 7; moving it
    // into dataset 12 gives SET DatasetID = 12.
    statement.Format(u"UPDATE %s SET %s = %s WHERE %s = %ld", names.Table(), TP::DatasetID, SqlIdOrNull(datasetId),
                     TP::ID, topologyId);
    return statement;
  });
}
