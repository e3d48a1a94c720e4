// EditSession: applying the delta table when the session stops. Saving deletes and rewrites base
// rows in batches addressed by object-ID lists, appends created rows under the IDs the session
// handed out, and writes the change log (GDB_ReplicaChanges) in the database variant; discarding
// leaves the base table alone (created rows never reached it). The save runs inside EndSession's
// transaction, reads the delta table without changing it, and stops at the first failing step.
#include <new>
#include <vector>

#include "com/class_ids.h"
#include "com/error_manager.h"
#include "editing/edit_session.h"
#include "editing/edit_session_delta.h"
#include "interfaces/classes.h"
#include "interfaces/filters.h"
#include "interfaces/idsets.h"
#include "interfaces/relationships.h"
#include "interfaces/rows.h"
#include "ole/object_creation.h"
#include "schema/sql_text.h"
#include "wendle/bstring.h"
#include "wendle/variant.h"
#include "workspace/system_table_schema.h"

namespace edit_session_save {

// The most object IDs one where clause of a save or discard lists (the file variant's deletions
// excepted: they go in one list).
constexpr size_t kIdListLimit = 30;

// Dataset types the change log records: an object class, a relationship class.
constexpr LONG kChangeLogObjectClass = 5;
constexpr LONG kChangeLogRelationshipClass = 11;

// States of a change-log row.
constexpr LONG kChangeInserted = 0;
constexpr LONG kChangeUpdated = 1;
constexpr LONG kChangeDeleted = 2;

// A new QueryFilter with the sub-fields `subFields` (every field when null) and the where clause
// `where`. S_OK; E_FAIL.
HRESULT MakeFilter(const OLECHAR* subFields, const String& where, InterfacePtr<IRowFilter>& filter) noexcept {
  if (FAILED(filter.CreateInstance(CLSID_QueryFilter, nullptr, CLSCTX_INPROC_SERVER)) || !filter) return E_FAIL;
  if (subFields && FAILED(filter->SetSubFields(BString(subFields)))) return E_FAIL;
  return SUCCEEDED(filter->SetWhereClause(BString(where))) ? S_OK : E_FAIL;
}

// An update or insert cursor over `table`'s own storage (IClassRowIO), else through the table.
HRESULT OpenStorageUpdate(IRowTable* table, IRowFilter* filter, InterfacePtr<IRowCursor>& cursor) noexcept {
  auto rowIO = InterfacePtr<IClassRowIO>::ConstructQuery(table);
  const HRESULT hr = rowIO ? rowIO->StorageUpdate(filter, VARIANT_TRUE, cursor.Reset())
                           : table->Update(filter, VARIANT_TRUE, cursor.Reset());
  return FAILED(hr) || !cursor ? FlattenedFailure(hr) : S_OK;
}

HRESULT OpenStorageInsert(IRowTable* table, InterfacePtr<IRowCursor>& cursor) noexcept {
  auto rowIO = InterfacePtr<IClassRowIO>::ConstructQuery(table);
  const HRESULT hr =
      rowIO ? rowIO->StorageInsert(VARIANT_TRUE, cursor.Reset()) : table->Insert(VARIANT_TRUE, cursor.Reset());
  return FAILED(hr) || !cursor ? FlattenedFailure(hr) : S_OK;
}

// An empty batch of delta rows keyed by their base object IDs.
HRESULT NewBatch(InterfacePtr<IObjectSetByClass>& batch) noexcept {
  return SUCCEEDED(batch.CreateInstance(CLSID_IndexedObjectSet, nullptr, CLSCTX_INPROC_SERVER)) && batch ? S_OK
                                                                                                         : E_FAIL;
}

// The class ID the change log records for `table` in change-log mode `mode` (1 its object-class
// ID, 2 its relationship-class ID). S_OK; E_FAIL.
HRESULT ChangeLogClassId(IRowTable* table, LONG mode, LONG* classId) noexcept {
  if (mode == 1) {
    auto schema = InterfacePtr<IObjectClassSchema>::ConstructQuery(table);
    return schema && SUCCEEDED(schema->ObjectClassID(classId)) ? S_OK : E_FAIL;
  }
  auto relationshipClass = InterfacePtr<IRelationshipClassAccess>::ConstructQuery(table);
  return relationshipClass && SUCCEEDED(relationshipClass->RelClassID(classId)) ? S_OK : E_FAIL;
}

}  // namespace edit_session_save

HRESULT EditSession::ApplyDelta(bool saving) noexcept {
  if (!deltaTable_ || !baseTable_) return E_FAIL;
  try {
    if (!saving) return S_OK;  // the base table holds nothing of the session's
    return fileVariant_ ? SaveFileVariant() : SaveDatabaseVariant();
  } catch (const std::bad_alloc&) {
    return E_FAIL;
  }
}

String EditSession::BaseIdListClause(const std::vector<LONG>& ids, bool spaced) const {
  return ObjectIdListClause(SqlNameQuoter::ForDataset(baseTable_.Get()).Identifier(oidFieldName_.View()), ids, spaced);
}

HRESULT EditSession::SearchDelta(const OLECHAR* subFields, const String& where, bool recycling,
                                 InterfacePtr<IRowCursor>& cursor) {
  InterfacePtr<IRowFilter> filter;
  if (subFields && FAILED(edit_session_save::MakeFilter(subFields, where, filter))) return E_FAIL;
  const HRESULT hr = deltaTable_->Search(filter.Get(), recycling ? VARIANT_TRUE : VARIANT_FALSE, cursor.Reset());
  return SUCCEEDED(hr) && cursor ? S_OK : E_FAIL;
}

HRESULT EditSession::DeleteBaseRows(const std::vector<LONG>& ids, bool spaced) {
  if (ids.empty()) return S_OK;
  InterfacePtr<IRowFilter> filter;
  InterfacePtr<IRowCursor> cursor;
  if (FAILED(edit_session_save::MakeFilter(oidFieldName_.c_str(), BaseIdListClause(ids, spaced), filter)))
    return E_FAIL;
  HRESULT hr = edit_session_save::OpenStorageUpdate(baseTable_.Get(), filter.Get(), cursor);
  InterfacePtr<IStoredRow> row;
  while (SUCCEEDED(hr) && (hr = cursor->NextRow(row.Reset())) == S_OK && row) hr = cursor->DeleteRow();
  return FAILED(hr) ? FlattenedFailure(hr) : S_OK;
}

HRESULT EditSession::UpdateBaseRows(const std::vector<LONG>& ids, IObjectSetByClass* batch, bool spaced) {
  if (ids.empty()) return S_OK;
  InterfacePtr<IRowFilter> filter;
  InterfacePtr<IRowCursor> cursor;
  if (FAILED(edit_session_save::MakeFilter(nullptr, BaseIdListClause(ids, spaced), filter))) return E_FAIL;
  if (const HRESULT opened = edit_session_save::OpenStorageUpdate(baseTable_.Get(), filter.Get(), cursor);
      FAILED(opened))
    return opened;
  std::vector<LONG> types;
  if (FAILED(LeadingFieldTypes(baseTable_.Get(), baseFieldCount_, &types))) return E_FAIL;
  InterfacePtr<IStoredRow> row;
  HRESULT hr;
  while ((hr = cursor->NextRow(row.Reset())) == S_OK && row) {
    LONG id = -1;
    InterfacePtr<IUnknown> found;
    if (FAILED(row->OID(&id)) || batch->Find(id, found.Reset()) != S_OK || !found) return E_FAIL;
    auto delta = InterfacePtr<IRowValues>::ConstructQuery(found);
    if (!delta) return E_FAIL;
    for (LONG i = 0; i < baseFieldCount_; ++i) {
      Variant value;
      if (FAILED(delta->GetValue(kDeltaBaseFieldOffset + i, &value)) ||
          FAILED(WriteDeltaCellIfChanged(row.Get(), i, types[size_t(i)], value, true)))
        return E_FAIL;
    }
    if (FAILED(hr = cursor->UpdateRow(row.Get()))) return FlattenedFailure(hr);
  }
  return FAILED(hr) ? FlattenedFailure(hr) : S_OK;
}

HRESULT EditSession::AppendCreatedRows(const std::vector<InterfacePtr<IRowValues>>& created) {
  if (created.empty()) return S_OK;
  InterfacePtr<IRowCursor> insert;
  InterfacePtr<IRowValues> buffer;
  if (const HRESULT opened = edit_session_save::OpenStorageInsert(baseTable_.Get(), insert); FAILED(opened))
    return opened;
  if (FAILED(baseTable_->CreateRowBuffer(buffer.Reset())) || !buffer) return E_FAIL;
  auto preset = InterfacePtr<ICursorNotifyControl>::ConstructQuery(insert);
  auto direct = InterfacePtr<IRowDirectValues>::ConstructQuery(buffer);
  for (const InterfacePtr<IRowValues>& delta : created) {
    const LONG id = DeltaIntegerAt(delta.Get(), oidCopyIndex_);
    for (LONG i = 0; i < baseFieldCount_; ++i) {
      if (kDeltaBaseFieldOffset + i == oidCopyIndex_) continue;
      Variant value;
      if (FAILED(delta->GetValue(kDeltaBaseFieldOffset + i, &value)) || FAILED(WriteDeltaCell(buffer.Get(), i, value)))
        return E_FAIL;
    }
    if (preset && direct) {
      // The row takes the ID the session handed out for it; an ID already in use fails the append.
      if (FAILED(direct->SetObjectID(id))) return E_FAIL;
      if (const HRESULT inserted = preset->InsertWithPresetId(buffer.Get()); FAILED(inserted))
        return FlattenedFailure(inserted);
      continue;
    }
    // A cursor that cannot insert under a given ID must give the row the one handed out.
    Variant newId;
    Variant converted;
    if (const HRESULT inserted = insert->InsertRow(buffer.Get(), &newId); FAILED(inserted))
      return FlattenedFailure(inserted);
    if (FAILED(VariantChangeType(&converted, &newId, 0, VT_I4)) || converted.lVal != id) return E_FAIL;
  }
  // Buffered rows are written here, so that a failing write fails the save.
  const HRESULT flushed = insert->Flush();
  return FAILED(flushed) ? FlattenedFailure(flushed) : S_OK;
}

HRESULT EditSession::SaveDatabaseVariant() {
  // The log compares the delta rows with the base rows as the session found them: before any is
  // rewritten.
  if (const HRESULT logged = changeLogMode_ != 0 ? WriteChangeLog() : S_OK; FAILED(logged)) return logged;
  InterfacePtr<IObjectSetByClass> batch;
  InterfacePtr<IRowCursor> rows;
  if (FAILED(edit_session_save::NewBatch(batch)) || FAILED(SearchDelta(nullptr, String(), false, rows))) return E_FAIL;
  std::vector<LONG> deleted, updated;
  std::vector<InterfacePtr<IRowValues>> created;
  InterfacePtr<IStoredRow> row;
  HRESULT hr;
  while ((hr = rows->NextRow(row.Reset())) == S_OK && row) {
    const LONG id = DeltaIntegerAt(row.Get(), oidCopyIndex_);
    const LONG isDeleted = DeltaIntegerAt(row.Get(), kDeltaIsDeletedPosition);
    const LONG isNew = DeltaIntegerAt(row.Get(), kDeltaIsNewPosition);
    if (id < 0 || isDeleted < 0 || isNew < 0) return E_FAIL;
    if (isNew == 1) {
      // A created row goes in under its reserved ID; one deleted again never reached the table.
      if (isDeleted == 0) created.emplace_back(row.Get());
      continue;
    }
    if (isDeleted == 1) {
      deleted.push_back(id);
      if (deleted.size() < edit_session_save::kIdListLimit) continue;
      if (FAILED(hr = DeleteBaseRows(deleted, false))) return hr;
      deleted.clear();
      continue;
    }
    updated.push_back(id);
    if (FAILED(batch->Add(id, row.Get()))) return E_FAIL;
    if (updated.size() < edit_session_save::kIdListLimit) continue;
    if (FAILED(hr = UpdateBaseRows(updated, batch.Get(), false))) return hr;
    if (FAILED(batch->RemoveAll())) return E_FAIL;
    updated.clear();
  }
  if (FAILED(hr)) return E_FAIL;
  rows.Release();
  if (FAILED(hr = DeleteBaseRows(deleted, false)) || FAILED(hr = UpdateBaseRows(updated, batch.Get(), false))) return hr;
  return AppendCreatedRows(created);
}

HRESULT EditSession::SaveFileVariant() {
  InterfacePtr<IObjectSetByClass> batch;
  InterfacePtr<IRowCursor> rows;
  if (FAILED(edit_session_save::NewBatch(batch)) || FAILED(SearchDelta(nullptr, String(), false, rows))) return E_FAIL;
  std::vector<LONG> updated;
  std::vector<InterfacePtr<IRowValues>> created;
  bool deletions = false;
  InterfacePtr<IStoredRow> row;
  HRESULT hr;
  while ((hr = rows->NextRow(row.Reset())) == S_OK && row) {
    const LONG id = DeltaIntegerAt(row.Get(), oidCopyIndex_);
    const LONG isDeleted = DeltaIntegerAt(row.Get(), kDeltaIsDeletedPosition);
    const LONG isNew = DeltaIntegerAt(row.Get(), kDeltaIsNewPosition);
    if (id < 0 || isDeleted < 0 || isNew < 0) return E_FAIL;
    if (isDeleted == 1) {
      deletions = true;
      continue;
    }
    if (isNew == 1) {
      created.emplace_back(row.Get());
      continue;
    }
    updated.push_back(id);
    if (FAILED(batch->Add(id, row.Get()))) return E_FAIL;
    if (updated.size() < edit_session_save::kIdListLimit) continue;
    if (FAILED(hr = UpdateBaseRows(updated, batch.Get(), true))) return hr;
    if (FAILED(batch->RemoveAll())) return E_FAIL;
    updated.clear();
  }
  if (FAILED(hr)) return E_FAIL;
  rows.Release();
  if (FAILED(hr = UpdateBaseRows(updated, batch.Get(), true)) || FAILED(hr = AppendCreatedRows(created))) return hr;
  if (deletions) {
    // Deleted base rows only: a row created and deleted again never reached the base table, and its
    // ID may belong to another row there.
    const SqlNameQuoter quoter = SqlNameQuoter::ForDataset(deltaTable_.Get());
    const String where =
        quoter.Identifier(kDeltaIsDeletedField) + u" = 1 AND " + quoter.Identifier(kDeltaIsNewField) + u" = 0";
    std::vector<LONG> ids;
    if (FAILED(SearchDelta(oidFieldName_.c_str(), where, true, rows))) return E_FAIL;
    while ((hr = rows->NextRow(row.Reset())) == S_OK && row) {
      const LONG id = DeltaIntegerAt(row.Get(), oidCopyIndex_);
      if (id < 0) return E_FAIL;
      ids.push_back(id);
    }
    rows.Release();
    if (FAILED(hr)) return E_FAIL;
    if (FAILED(hr = DeleteBaseRows(ids, true))) return hr;
  }
  IndexShapeField();
  return S_OK;
}

HRESULT EditSession::WriteChangeLog() {
  LONG classId = -1;
  BString deltaName;
  auto deltaDataset = InterfacePtr<IDataset>::ConstructQuery(deltaTable_);
  InterfacePtr<IWorkspace> workspace;
  if (FAILED(SessionWorkspace(workspace)) || FAILED(edit_session_save::ChangeLogClassId(baseTable_.Get(), changeLogMode_, &classId)) ||
      !deltaDataset || FAILED(deltaDataset->Name(&deltaName)))
    return E_FAIL;
  const LONG datasetType =
      changeLogMode_ == 2 ? edit_session_save::kChangeLogRelationshipClass : edit_session_save::kChangeLogObjectClass;
  const SqlNameQuoter quoter = SqlNameQuoter::ForDataset(workspace.Get());
  const String table = quoter.TableName(String(GDB_ReplicaChanges::kTable));
  const String classColumn = quoter.Identifier(GDB_ReplicaChanges::ClassID.View());
  const String objectColumn = quoter.Identifier(GDB_ReplicaChanges::ObjectID.View());
  const String stateColumn = quoter.Identifier(GDB_ReplicaChanges::State.View());
  const String typeColumn = quoter.Identifier(GDB_ReplicaChanges::DatasetType.View());
  const String delta = quoter.TableName(TextOf(deltaName));
  const String oid = quoter.Identifier(oidFieldName_.View());
  const String isNew = quoter.Identifier(kDeltaIsNewField);
  const String isDeleted = quoter.Identifier(kDeltaIsDeletedField);

  // Logs state `state` for the delta rows whose flags are `isNewValue` and `isDeletedValue`.
  const auto logRows = [&](LONG state, int isNewValue, int isDeletedValue) {
    String sql;
    sql.Format(u"INSERT INTO %s (%s,%s,%s,%s) SELECT %ld,%s,%d,%d FROM %s WHERE %s = %d AND %s = %d", table,
               classColumn, objectColumn, stateColumn, typeColumn, classId, oid, state, datasetType, delta, isDeleted,
               isDeletedValue, isNew, isNewValue);
    return sql;
  };
  // Each save adds its rows to what earlier sessions logged. Earlier change-log rows of the objects
  // deleted in this session: updates turned into deletions (besides the deletion logged now),
  // insertions removed (the object never reached the log's readers).
  String turned;
  turned.Format(
      u"UPDATE %s T1 SET %s = %d WHERE T1.%s = %d AND EXISTS (SELECT * FROM %s T2 WHERE T2.%s = 1 AND "
      u"T2.%s = 0 AND T1.%s = %ld AND T1.%s = T2.%s AND T1.%s = %d)",
      table, stateColumn, edit_session_save::kChangeDeleted, stateColumn, edit_session_save::kChangeUpdated, delta,
      isDeleted, isNew, classColumn, classId, objectColumn, oid, typeColumn, datasetType);
  String removed;
  removed.Format(
      u"DELETE FROM %s T1 WHERE T1.%s = %d AND EXISTS (SELECT * FROM %s T2 WHERE T2.%s = 1 AND "
      u"T2.%s = 0 AND T1.%s = %ld AND T1.%s = T2.%s AND T1.%s = %d)",
      table, stateColumn, edit_session_save::kChangeInserted, delta, isDeleted, isNew, classColumn, classId,
      objectColumn, oid, typeColumn, datasetType);
  // A base row whose delta row holds its values again (an edit undone or put back) is not logged.
  String unchanged;
  if (FAILED(UnchangedBaseRowCondition(quoter, delta, unchanged))) return E_FAIL;
  const String statements[] = {logRows(edit_session_save::kChangeDeleted, 0, 1), turned, removed,
                               logRows(edit_session_save::kChangeInserted, 1, 0),
                               logRows(edit_session_save::kChangeUpdated, 0, 0) + u" AND NOT " + unchanged};
  for (const String& sql : statements) {
    if (const HRESULT hr = workspace->ExecuteSQL(BString(sql)); FAILED(hr)) return FlattenedFailure(hr);
  }
  return S_OK;
}

HRESULT EditSession::UnchangedBaseRowCondition(const SqlNameQuoter& quoter, const String& delta, String& condition) {
  InterfacePtr<IFieldList> fields;
  BString baseName;
  auto baseDataset = InterfacePtr<IDataset>::ConstructQuery(baseTable_);
  if (!baseDataset || FAILED(baseDataset->Name(&baseName)) || FAILED(baseTable_->Fields(fields.Reset())) || !fields)
    return E_FAIL;
  const String base = quoter.TableName(TextOf(baseName));
  const String oid = quoter.Identifier(oidFieldName_.View());
  condition = u"EXISTS (SELECT * FROM " + base + u" B WHERE B." + oid + u" = " + delta + u"." + oid;
  for (LONG i = 0; i < baseFieldCount_; ++i) {
    InterfacePtr<IFieldDefinition> field;
    BString name;
    if (FAILED(fields->FieldAt(i, field.Reset())) || !field || FAILED(field->Name(&name))) return E_FAIL;
    if (kDeltaBaseFieldOffset + i == oidCopyIndex_) continue;
    const String column = quoter.Identifier(TextOf(name).View());
    const String ours = u"B." + column;
    const String theirs = delta + u"." + column;
    condition += u" AND (" + ours + u" = " + theirs + u" OR (" + ours + u" IS NULL AND " + theirs + u" IS NULL))";
  }
  condition += u")";
  return S_OK;
}
