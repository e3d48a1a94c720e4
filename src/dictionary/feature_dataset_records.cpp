/*
 * Looks up, adds, changes, deletes and counts rows of two system tables, and brings a newly
 * created class into line with its workspace's edit session. Both name look-ups ask the
 * workspace's feature-dataset cache first and turn to SQL only when there is no such cache. UPDATE
 * and DELETE statements are built in a lambda handed to ExecuteOnSystemTable, which supplies the
 * qualified names, whereas the insert fills a row through SystemTableInsert. No state is kept
 * between calls, so each function opens what it needs from the workspace passed in.
 */
#include "dictionary/feature_dataset_records.h"

#include <string_view>

#include "com/error_codes.h"
#include "com/interface_ptr.h"
#include "dictionary/answer_out_of_memory.h"
#include "dictionary/dictionary_frame.h"
#include "dictionary/qualified_name_lookups.h"
#include "interfaces/provider.h"
#include "interfaces/rows.h"
#include "interfaces/system_table_access.h"
#include "interfaces/system_table_cache.h"
#include "interfaces/tables.h"
#include "schema/sql_text.h"
#include "wendle/guid.h"
#include "wendle/hand_out.h"
#include "wendle/variant.h"
#include "workspace/stored_number.h"
#include "workspace/system_table_schema.h"

namespace {

// The feature-dataset cache's answer for `name`: S_OK found, S_FALSE not found; E_NOTIMPL when the
// workspace has no such cache (the look-up then runs SQL).
HRESULT FindInFeatureDatasetCache(IWorkspace* workspace, BSTR name, LONG* id) {
  auto datasets = SystemTableCacheOf<IFeatureDatasetTableCache>(workspace, 0);
  if (!datasets) return E_NOTIMPL;
  // A failing cache look-up also becomes S_FALSE, so E_NOTIMPL keeps its single meaning of "no
  // cache" and the caller does not run SQL after a cache has answered. The null argument leaves
  // out the SRID.
  return datasets->FindByName(name, id, nullptr) == S_OK ? S_OK : S_FALSE;
}

// The ID and SRID of the one row `where` selects in GDB_FeatureDataset, read by SQL (see
// FindFeatureDatasetIDAndSRID).
HRESULT FindIDAndSRIDBySql(const SystemTableQuery& query, const String& where, LONG* id, LONG* srid) {
  using FD = GDB_FeatureDataset;
  String subFields;
  subFields.Format(u"%s, %s", FD::ID, FD::SRID);
  InterfacePtr<IQueryDefinition> definition;
  InterfacePtr<IRowCursor> cursor;
  HRESULT hr = query.NewQuery(subFields, where, definition.Reset());
  if (FAILED(hr) || FAILED(hr = definition->Evaluate(cursor.Reset()))) return hr;
  // The order here fixes the indexes below: positions[0] and values[0] belong to the ID,
  // positions[1] and values[1] to the SRID.
  const BSTR columns[] = {FD::ID, FD::SRID};
  LONG positions[2];
  if (FAILED(hr = FindColumns(cursor.Get(), columns, positions))) return hr;
  int rows = 0;
  Variant values[2];
  InterfacePtr<IStoredRow> row;
  // Reads to the end instead of stopping at the first row, because the count decides the answer.
  // Each row overwrites `values`: with two matches, rows ends at 2, the outputs get the second
  // row's values and the result is E_FAIL.
  while ((hr = cursor->NextRow(row.Reset())) == S_OK) {
    if (FAILED(hr = ReadColumnValues(row.Get(), positions, 2, values))) return hr;
    ++rows;
  }
  // Must come before the row count is judged: a cursor that fails after one row would otherwise
  // pass for a unique match.
  if (FAILED(hr)) return hr;
  if (rows == 0) return S_FALSE;
  *id = StoredInteger(values[0]);
  *srid = StoredIdOrNone(values[1]);
  return rows == 1 ? S_OK : E_FAIL;
}

}  // namespace

HRESULT FindFeatureDatasetIDAndSRID(IWorkspace* workspace, BSTR name, LONG* id, LONG* srid) {
  using FD = GDB_FeatureDataset;
  if (!id || !srid) return E_POINTER;
  // Unlike FindFeatureDatasetID, this hands the cache's code and outputs straight to the caller,
  // without turning failures into S_FALSE.
  if (auto datasets = SystemTableCacheOf<IFeatureDatasetTableCache>(workspace, 0))
    return datasets->FindByName(name, id, srid);
  return AnswerOutOfMemory([&]() -> HRESULT {
    SystemTableQuery query;
    HRESULT hr = query.Open(workspace, FD::kTable);
    QualifiedNameParts parts;
    if (FAILED(hr) || FAILED(hr = query.SplitForLookup(name, &parts))) return hr;
    NameMatch match;
    String upperFunction;
    if (FAILED(query.DialectMatch(&match, &upperFunction))) return E_FAIL;
    const String database = TextOf(FD::DatabaseName), owner = TextOf(FD::Owner), table = TextOf(FD::Name);
    return FindIDAndSRIDBySql(query, AllPartsNameClause(parts, {database, owner, table}, match, upperFunction), id,
                              srid);
  });
}

HRESULT InsertExtensionRecord(IWorkspace* workspace, BSTR name, IUID* classId, LONG* id) {
  if (!id) return E_POINTER;
  return AnswerOutOfMemory([&]() -> HRESULT {
    SystemTableInsert insert;
    HRESULT hr = insert.Open(workspace, GDB_Extensions::kTable);
    if (FAILED(hr)) return hr;
    // A null BSTR has length 0 and is stored as empty text. Taking the length from SysStringLen
    // keeps characters after an embedded null.
    const Variant nameValue(std::u16string_view(name ? name : u"", SysStringLen(name)));
    if (FAILED(hr = insert.Put(GDB_Extensions::Name, nameValue))) return hr;
    Guid guid;
    // The class ID is read before Insert is called, so an unreadable one leaves the table without
    // a new row.
    if (FAILED(guid.Assign(classId))) return E_FAIL;
    if (FAILED(hr = insert.Put(GDB_Extensions::CLSID, Variant(guid.Text())))) return hr;
    return insert.Insert(id);
  });
}

HRESULT DeleteExtensionRecord(IWorkspace* workspace, IUID* classId) {
  Guid guid;
  if (FAILED(guid.Assign(classId))) return E_FAIL;
  return ExecuteOnSystemTable(workspace, GDB_Extensions::kTable, [&](const QualifiedStatementNames& names) {
    String statement;
    // Uses the same Guid::Text form that InsertExtensionRecord stores; the two must stay alike or
    // the comparison finds no row.
    statement.Format(u"DELETE FROM %s WHERE %s = %s", names.Table(), names.Column(GDB_Extensions::CLSID),
                     SqlTextLiteral(guid.Text()));
    return statement;
  });
}

HRESULT FindFeatureDatasetID(IWorkspace* workspace, BSTR name, LONG* id) {
  if (!id) return E_POINTER;
  // The look-ups write to a local, so the caller's *id keeps its old value unless the result is
  // S_OK.
  LONG found = -1;
  HRESULT hr = FindInFeatureDatasetCache(workspace, name, &found);
  if (hr == E_NOTIMPL) hr = FindIDByQualifiedName(workspace, GDB_FeatureDataset::kTable, name, &found);
  if (hr == S_OK) *id = found;
  return hr;
}

HRESULT DeleteFeatureDatasetRecord(IWorkspace* workspace, LONG datasetId) {
  if (datasetId < 0) return E_UNEXPECTED;
  return ExecuteOnSystemTable(workspace, GDB_FeatureDataset::kTable, [&](const QualifiedStatementNames& names) {
    String statement;
    statement.Format(u"DELETE FROM %s WHERE %s = %d", names.Table(), names.Column(GDB_FeatureDataset::ID),
                     datasetId);
    return statement;
  });
}

HRESULT CountFeatureDatasetsUsingSRID(IWorkspace* workspace, LONG srid, LONG* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return AnswerOutOfMemory([&]() -> HRESULT {
    SystemTableQuery query;
    const HRESULT hr = query.Open(workspace, GDB_FeatureDataset::kTable);
    if (FAILED(hr)) return hr;
    // The same column is selected and filtered on; its values are never read, since only the
    // number of rows fetched matters.
    const String column = query.Column(GDB_FeatureDataset::SRID);
    String where;
    where.Format(u"%s = %d", column, srid);
    InterfacePtr<IQueryDefinition> definition;
    InterfacePtr<IRowCursor> cursor;
    if (FAILED(query.NewQuery(column, where, definition.Reset())) || FAILED(definition->Evaluate(cursor.Reset())))
      return E_FAIL;
    InterfacePtr<IStoredRow> row;
    while (cursor->NextRow(row.Reset()) == S_OK) ++*count;
    return S_OK;
  });
}

HRESULT SetFeatureDatasetSRID(IWorkspace* workspace, LONG datasetId, LONG srid) {
  return ExecuteOnSystemTable(workspace, GDB_FeatureDataset::kTable, [&](const QualifiedStatementNames& names) {
    String statement;
    // The SRID is written as a plain number, so -1 is stored as -1 and not as NULL.
    statement.Format(u"UPDATE %s SET %s = %d WHERE %s = %d", names.Table(), names.Column(GDB_FeatureDataset::SRID),
                     srid, names.Column(GDB_FeatureDataset::ID), datasetId);
    return statement;
  });
}

HRESULT ApplyDatasetFlagsToNewClass(IWorkspaceEditing* editing, IUnknown* newClass) {
  if (!editing) return S_OK;
  auto sink = InterfacePtr<IEditSessionSink>::ConstructQuery(newClass);
  // Tested before the edit state, so a class without this interface gives S_FALSE even when the
  // workspace is not being edited.
  if (!sink) return S_FALSE;
  VARIANT_BOOL edited = VARIANT_FALSE;
  if (FAILED(editing->IsBeingEdited(&edited)) || edited != VARIANT_TRUE) return S_OK;
  // Editing is started before the edit operation, which belongs inside the edit session.
  HRESULT hr = sink->StartEditing(VARIANT_TRUE);
  if (FAILED(hr)) return hr;
  auto operation = InterfacePtr<IEditOperationState>::ConstructQuery(editing);
  VARIANT_BOOL open = VARIANT_FALSE;
  // The conditions run left to right, so StartEditOperation is called only when an operation is
  // known to be open; otherwise hr keeps the success of StartEditing.
  if (operation && SUCCEEDED(operation->IsInEditOperation(&open)) && open == VARIANT_TRUE &&
      FAILED(hr = sink->StartEditOperation()))
    return hr;
  return S_OK;
}
