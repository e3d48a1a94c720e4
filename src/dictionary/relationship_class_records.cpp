/*
 * Finds, reads, inserts, changes, deletes and lists the rows of the relationship-class system
 * table. Look-ups that have a cache road ask the loaded row cache first, and its answer is final:
 * SQL is composed only when there is no cache. On the SQL road one helper matches the name and
 * hands back a cursor, from which the first row is taken. Changes to an existing row go by its ID.
 * The purge ties these together, and it has to read the record before deleting it, because the ID
 * and the answer about an own table come from that row.
 */
#include "dictionary/relationship_class_records.h"

#include <string_view>

#include "com/interface_ptr.h"
#include "dictionary/answer_out_of_memory.h"
#include "dictionary/dictionary_frame.h"
#include "dictionary/qualified_name_lookups.h"
#include "dictionary/user_metadata_records.h"
#include "dictionary/validation_rule_records.h"
#include "interfaces/rows.h"
#include "interfaces/system_table_cache.h"
#include "schema/sql_text.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"
#include "wendle/variant.h"
#include "workspace/stored_number.h"
#include "workspace/system_table_schema.h"

namespace {

using RC = GDB_RelClasses;

// The kind of the relationship-class row cache (ISystemTableAccess::GetSystemTableCache).
constexpr LONG kRelClassesCacheKind = 4;

// A null pointer means that no such cache is to be had, which is how the callers choose the SQL
// road.
InterfacePtr<IRelClassesTableCache> RelClassesCache(IWorkspace* workspace) {
  return SystemTableCacheOf<IRelClassesTableCache>(workspace, kRelClassesCacheKind);
}

// The rows of GDB_RelClasses whose name matches `name` ignoring case in the complete arrangement
// (CompleteNameClause: DatabaseName when the owner part is present, Owner when present, Name
// always), read as
// `subFields` and evaluated into *cursor. S_OK; E_FAIL when the upper-case function or the query
// cannot be had; the split's failure; `unevaluated` when the query cannot be evaluated (S_FALSE:
// "not found", its error information cleared).
HRESULT SelectByName(const SystemTableQuery& query, BSTR name, const String& subFields, HRESULT unevaluated,
                     IRowCursor** cursor) {
  String upperFunction;
  if (FAILED(query.UpperFunction(&upperFunction))) return E_FAIL;
  QualifiedNameParts parts;
  const HRESULT hr = query.SplitForLookup(name, &parts);
  if (FAILED(hr)) return hr;
  // The three columns are given in the order database, owner, name. Upper-casing is applied by the
  // database, which is why the function's name had to be fetched first.
  const String where = CompleteNameClause(
      parts, {query.Column(RC::DatabaseName), query.Column(RC::Owner), query.Column(RC::Name)},
      NameMatch::kIgnoringCase, upperFunction);
  InterfacePtr<IQueryDefinition> definition;
  if (FAILED(query.NewQuery(subFields, where, definition.Reset()))) return E_FAIL;
  if (SUCCEEDED(definition->Evaluate(cursor))) return S_OK;
  // The caller chooses this answer. FindRelationshipClassID passes S_FALSE, since an unanswerable
  // query means "no such class" to it; the functions that must deliver values pass E_FAIL.
  return unevaluated == S_FALSE ? NotFoundForUnevaluatedQuery() : unevaluated;
}

// The values of one fetched row read by plain column name, each stored as the record's Data model
// says. Every read answers S_OK, or E_FAIL when the column is missing or its value cannot be read
// (E_OUTOFMEMORY when a text cannot be copied).
class RecordReader {
 public:
  RecordReader(IRowCursor* cursor, IStoredRow* row) : cursor_(cursor), row_(row) {}

  // As StoredInteger reads it.
  HRESULT Integer(BSTR column, LONG* out) { return Read(column, [&] { *out = StoredInteger(value_); }); }
  // VT_I4 as it is, anything else -1.
  HRESULT IdOrNone(BSTR column, LONG* out) { return Read(column, [&] { *out = StoredIdOrNone(value_); }); }
  // VARIANT_TRUE when the integer is non-zero.
  HRESULT Flag(BSTR column, VARIANT_BOOL* out) {
    return Read(column, [&] { *out = StoredInteger(value_) != 0 ? VARIANT_TRUE : VARIANT_FALSE; });
  }
  // A text value's copy, anything else null.
  HRESULT TextOrNull(BSTR column, BSTR* out) {
    // The null is written only after the column has been read, so a failing read leaves *out
    // alone. What *out held before is overwritten without being freed, so it should hold nothing
    // on entry.
    const HRESULT hr = Read(column, [&] { *out = nullptr; });
    return FAILED(hr) ? hr : CopyText(out);
  }
  // A text value's copy; anything else leaves *out as it was.
  HRESULT TextIfText(BSTR column, BSTR* out) {
    // The store step is empty because only value_ is wanted. The caller has to initialise *out,
    // since a NULL column does not set it.
    const HRESULT hr = Read(column, [] {});
    return FAILED(hr) ? hr : CopyText(out);
  }

 private:
  // The common path of the public readers. `store` runs only after the value has arrived, so a
  // missing column or failing read never writes to the caller's output through it.
  template <class Store>
  HRESULT Read(BSTR column, Store store) {
    LONG position = -1;
    // Drops the previous column's value, so that nothing of it can be taken for this column's.
    value_.Clear();
    if (FAILED(FindColumn(cursor_, TextOf(column), &position)) || FAILED(row_->GetValue(position, &value_)))
      return E_FAIL;
    store();
    return S_OK;
  }
  // A copy of the value read into *out when it is text; else nothing written.
  HRESULT CopyText(BSTR* out) const {
    if (value_.vt != VT_BSTR) return S_OK;
    // The length comes from the BSTR itself: a null BSTR counts as length 0, and characters after
    // an embedded null are kept.
    return HandOutText(std::u16string_view(value_.bstrVal, SysStringLen(value_.bstrVal)), out);
  }

  // Both pointers are borrowed and no reference is added, so the reader must not outlive the
  // cursor and row its creator holds.
  IRowCursor* cursor_;
  IStoredRow* row_;
  // Scratch space overwritten by each read; the store steps and CopyText use it before the next
  // column is read.
  Variant value_;
};

// A value of a column written as an integer or NULL: NULL for -1, else the number.
Variant IdOrNull(LONG id) {
  Variant value;
  // The counterpart of RecordReader::IdOrNone, which turns the NULL back into -1 on reading, so
  // "no dataset" survives the round trip.
  if (id == -1) value.vt = VT_NULL;
  else value = Variant(int32_t(id));
  return value;
}

// The where clause of the relationship classes of dataset `datasetId`, only those with a table of
// their own when `ownTableOnly`. Plain column names.
String OfDatasetClause(LONG datasetId, bool ownTableOnly) {
  String where;
  where.Format(u"%s = %d", RC::DatasetID, datasetId);
  if (!ownTableOnly) return where;
  String ownTable;
  // The parentheses matter because AND binds tighter than OR. Without them the clause for dataset
  // 7 would also select the many-to-many classes of all other datasets. Comparing with 1 fits the
  // way InsertRelationshipClassRecord writes its flags.
  ownTable.Format(u" AND (%s = 1 OR %s = %d)", RC::IsAttributed, RC::Cardinality, kCardinalityManyToMany);
  return where + ownTable;
}

}  // namespace

HRESULT FindRelationshipClassID(IWorkspace* workspace, BSTR name, LONG* id, LONG* datasetId) {
  // Only `id` is required; a null `datasetId` means that the dataset is not asked for.
  if (!id) return E_POINTER;
  // A workspace that skips look-ups and a flag that cannot be read both end in E_FAIL here,
  // whereas GetRelationshipClassDatasetID answers S_FALSE for the former.
  if (AskSkipsLookups(workspace) != S_OK) return E_FAIL;
  if (auto cache = RelClassesCache(workspace)) {
    // The outputs are told apart by place alone: the ID comes right after the name and the dataset
    // ID last. Failures of the cache are folded into S_FALSE along with "not found", and no SQL is
    // tried after them.
    return cache->FindByName(name, id, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr, datasetId) == S_OK
               ? S_OK
               : S_FALSE;
  }
  return AnswerOutOfMemory([&]() -> HRESULT {
    SystemTableQuery query;
    HRESULT hr = query.Open(workspace, RC::kTable);
    if (FAILED(hr)) return hr;
    const String idColumn = query.Column(RC::ID), datasetColumn = query.Column(RC::DatasetID);
    // Set ahead of the query, so that a name without a row leaves -1 rather than the caller's old
    // value.
    if (datasetId) *datasetId = -1;
    InterfacePtr<IRowCursor> cursor;
    // The second column is queried only when the caller wants it, so the sub-fields are either the
    // ID alone or the ID and dataset ID with a comma between them.
    hr = SelectByName(query, name, datasetId ? idColumn + u"," + datasetColumn : idColumn, S_FALSE, cursor.Reset());
    return hr == S_OK ? ReadIDOfFirstRow(cursor.Get(), idColumn, datasetColumn, id, datasetId) : hr;
  });
}

// Matches the name exactly, unlike the look-ups through SelectByName, which ignore case. The row
// cache is not asked.
HRESULT GetRelationshipClassDatasetID(IWorkspace* workspace, BSTR name, LONG* datasetId) {
  return GetDatasetIDByName(workspace, RC::kTable, name, datasetId);
}

HRESULT GetRelationshipClassCardinality(IWorkspace* workspace, BSTR name, LONG* cardinality,
                                        VARIANT_BOOL* isAttributed) {
  if (!cardinality || !isAttributed) return E_POINTER;
  if (auto cache = RelClassesCache(workspace)) {
    // The cache's answer goes out unchanged, S_FALSE included, so a caller that needs the values
    // should compare with S_OK.
    return cache->FindByName(name, nullptr, nullptr, nullptr, nullptr, nullptr, cardinality, nullptr, nullptr,
                             isAttributed, nullptr, nullptr, nullptr, nullptr, nullptr);
  }
  return AnswerOutOfMemory([&]() -> HRESULT {
    SystemTableQuery query;
    HRESULT hr = query.Open(workspace, RC::kTable);
    if (FAILED(hr)) return hr;
    const String columns[2] = {query.Column(RC::Cardinality), query.Column(RC::IsAttributed)};
    String subFields;
    subFields.Format(u"%s, %s", columns[0], columns[1]);
    InterfacePtr<IRowCursor> cursor;
    // E_FAIL is requested for a query that cannot be evaluated, because S_FALSE would pass the
    // FAILED test and the code below would go on without a usable cursor.
    if (FAILED(hr = SelectByName(query, name, subFields, E_FAIL, cursor.Reset()))) return hr;
    LONG positions[2];
    InterfacePtr<IStoredRow> row;
    Variant values[2];
    // Having no row is a failure here, not S_FALSE. Both values are fetched before either output
    // is written, so on this road a failure leaves both outputs as they were.
    if (FAILED(FindColumns(cursor.Get(), columns, positions)) || cursor->NextRow(row.Reset()) != S_OK ||
        FAILED(row->GetValue(positions[0], &values[0])) || FAILED(row->GetValue(positions[1], &values[1])))
      return E_FAIL;
    *cardinality = StoredInteger(values[0]);
    *isAttributed = StoredInteger(values[1]) != 0 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}

HRESULT ReadRelationshipClassRecord(IWorkspace* workspace, BSTR name, LONG* id, LONG* originClassId, LONG* destClassId,
                                    BSTR* forwardLabel, BSTR* backwardLabel, LONG* cardinality, LONG* notification,
                                    VARIANT_BOOL* isComposite, VARIANT_BOOL* isAttributed, BSTR* originPrimaryKey,
                                    BSTR* destPrimaryKey, BSTR* originForeignKey, BSTR* destForeignKey,
                                    LONG* datasetId) {
  // The outputs are checked together before the cache or the table is touched. A new output
  // parameter must be added to this list as well.
  const void* outs[] = {id,           originClassId,    destClassId,    forwardLabel,     backwardLabel,
                        cardinality,  notification,     isComposite,    isAttributed,     originPrimaryKey,
                        destPrimaryKey, originForeignKey, destForeignKey, datasetId};
  for (const void* out : outs)
    if (!out) return E_POINTER;
  if (auto cache = RelClassesCache(workspace)) {
    return cache->FindByName(name, id, originClassId, destClassId, forwardLabel, backwardLabel, cardinality,
                             notification, isComposite, isAttributed, originPrimaryKey, destPrimaryKey,
                             originForeignKey, destForeignKey, datasetId);
  }
  return AnswerOutOfMemory([&]() -> HRESULT {
    SystemTableQuery query;
    HRESULT hr = query.Open(workspace, RC::kTable);
    if (FAILED(hr)) return hr;
    InterfacePtr<IRowCursor> cursor;
    // All columns are read, which lets RecordReader find them by their plain names. The narrower
    // queries in this file look their columns up by the provider's spelling instead.
    if (FAILED(hr = SelectByName(query, name, u"*", E_FAIL, cursor.Reset()))) return hr;
    InterfacePtr<IStoredRow> row;
    if (cursor->NextRow(row.Reset()) != S_OK) return E_FAIL;
    RecordReader read(cursor.Get(), row.Get());
    // The chain stops at the first failure, and outputs filled before it stay filled, so texts
    // already handed out are still the caller's to free. Labels and keys treat NULL differently: a
    // NULL label sets its output to null, while a NULL key leaves its output as it came in. A
    // dataset ID that is NULL arrives as -1.
    if (FAILED(hr = read.Integer(RC::ID, id)) || FAILED(hr = read.Integer(RC::OriginClassID, originClassId)) ||
        FAILED(hr = read.Integer(RC::DestClassID, destClassId)) ||
        FAILED(hr = read.TextOrNull(RC::ForwardLabel, forwardLabel)) ||
        FAILED(hr = read.TextOrNull(RC::BackwardLabel, backwardLabel)) ||
        FAILED(hr = read.Integer(RC::Cardinality, cardinality)) ||
        FAILED(hr = read.Integer(RC::Notification, notification)) ||
        FAILED(hr = read.Flag(RC::IsComposite, isComposite)) ||
        FAILED(hr = read.Flag(RC::IsAttributed, isAttributed)) ||
        FAILED(hr = read.TextIfText(RC::OriginPrimaryKey, originPrimaryKey)) ||
        FAILED(hr = read.TextIfText(RC::DestPrimaryKey, destPrimaryKey)) ||
        FAILED(hr = read.TextIfText(RC::OriginForeignKey, originForeignKey)) ||
        FAILED(hr = read.TextIfText(RC::DestForeignKey, destForeignKey)) ||
        FAILED(hr = read.IdOrNone(RC::DatasetID, datasetId)))
      return hr;
    return S_OK;
  });
}

HRESULT InsertRelationshipClassRecord(IWorkspace* workspace, BSTR name, LONG originClassId, LONG destClassId,
                                      BSTR forwardLabel, BSTR backwardLabel, LONG cardinality, LONG notification,
                                      VARIANT_BOOL isComposite, VARIANT_BOOL isAttributed, BSTR originPrimaryKey,
                                      BSTR destPrimaryKey, BSTR originForeignKey, BSTR destForeignKey, LONG datasetId,
                                      LONG* newId) {
  if (!newId) return E_POINTER;
  return AnswerOutOfMemory([&]() -> HRESULT {
    SystemTableInsert insert;
    HRESULT hr = insert.Open(workspace, RC::kTable);
    if (FAILED(hr)) return hr;
    QualifiedNameParts parts;
    // The row is stored by its name parts, not by the qualified text. Absent database and owner
    // parts leave their columns out of the insert.
    if (FAILED(hr = insert.Query().Split(name, &parts))) return hr;
    // A text column written only when its value is given.
    auto putGiven = [&](BSTR column, BSTR text, bool given) {
      // S_OK for a value not given keeps the chain below going without writing the column.
      return given ? insert.Put(column, Variant::FromBSTR(text)) : S_OK;
    };
    // VARIANT_TRUE is -1 as a number, but the column is to hold 1, the value that OfDatasetClause
    // compares with.
    auto flag = [](VARIANT_BOOL value) { return Variant(int32_t(value ? 1 : 0)); };
    // Nothing is inserted until all values have been put: the first failure returns before Insert
    // is reached. Labels are put even when null, whereas a null key text leaves its column
    // unwritten.
    if (FAILED(hr = putGiven(RC::DatabaseName, parts.database, QualifiedNameParts::IsPresent(parts.database))) ||
        FAILED(hr = putGiven(RC::Owner, parts.owner, QualifiedNameParts::IsPresent(parts.owner))) ||
        FAILED(hr = insert.Put(RC::Name, Variant::FromBSTR(parts.table))) ||
        FAILED(hr = insert.Put(RC::OriginClassID, Variant(int32_t(originClassId)))) ||
        FAILED(hr = insert.Put(RC::DestClassID, Variant(int32_t(destClassId)))) ||
        FAILED(hr = insert.Put(RC::ForwardLabel, Variant::FromBSTR(forwardLabel))) ||
        FAILED(hr = insert.Put(RC::BackwardLabel, Variant::FromBSTR(backwardLabel))) ||
        FAILED(hr = insert.Put(RC::Cardinality, Variant(int32_t(cardinality)))) ||
        FAILED(hr = insert.Put(RC::Notification, Variant(int32_t(notification)))) ||
        FAILED(hr = insert.Put(RC::IsComposite, flag(isComposite))) ||
        FAILED(hr = insert.Put(RC::IsAttributed, flag(isAttributed))) ||
        FAILED(hr = putGiven(RC::OriginPrimaryKey, originPrimaryKey, originPrimaryKey != nullptr)) ||
        FAILED(hr = putGiven(RC::DestPrimaryKey, destPrimaryKey, destPrimaryKey != nullptr)) ||
        FAILED(hr = putGiven(RC::OriginForeignKey, originForeignKey, originForeignKey != nullptr)) ||
        FAILED(hr = putGiven(RC::DestForeignKey, destForeignKey, destForeignKey != nullptr)) ||
        FAILED(hr = insert.Put(RC::DatasetID, IdOrNull(datasetId))))
      return hr;
    return insert.Insert(newId);
  });
}

HRESULT SetRelationshipClassDatasetID(IWorkspace* workspace, LONG relClassId, LONG datasetId) {
  return SetDatasetIDOfRow(workspace, RC::kTable, relClassId, datasetId);
}

HRESULT RenameRelationshipClassRecord(IWorkspace* workspace, BSTR newName, LONG relClassId) {
  // Refuses the -1 that stands for "no ID" elsewhere in this file before any statement is
  // composed.
  if (relClassId < 0) return E_UNEXPECTED;
  return ExecuteOnSystemTable(workspace, RC::kTable, [&](const QualifiedStatementNames& names) {
    String statement;
    // The new name is written whole into the Name column, without being split. DatabaseName and
    // Owner keep their values.
    statement.Format(u"UPDATE %s SET %s = %s WHERE %s = %d", names.Table(), names.Column(RC::Name),
                     SqlTextLiteral(TextOf(newName).View()), names.Column(RC::ID), relClassId);
    return statement;
  });
}

HRESULT DeleteRelationshipClassRecord(IWorkspace* workspace, LONG relClassId) {
  if (relClassId < 0) return E_UNEXPECTED;
  return ExecuteOnSystemTable(workspace, RC::kTable, [&](const QualifiedStatementNames& names) {
    String statement;
    // Removes the record alone. Its rules and its metadata are separate steps, taken by
    // PurgeRelationshipClass.
    statement.Format(u"DELETE FROM %s WHERE %s = %d", names.Table(), names.Column(RC::ID), relClassId);
    return statement;
  });
}

HRESULT PurgeRelationshipClass(IWorkspace* workspace, BSTR name, bool* hasOwnTable) {
  if (!hasOwnTable) return E_POINTER;
  *hasOwnTable = false;
  // The starting values count: -1 is an ID that DeleteRelationshipClassRecord refuses, so an ID
  // that is never filled in cannot reach the DELETE statement.
  LONG id = -1, originClassId = -1, destClassId = -1, cardinality = 0, notification = 0, datasetId = -1;
  VARIANT_BOOL isComposite = VARIANT_FALSE, isAttributed = VARIANT_FALSE;
  BString forwardLabel, backwardLabel, originPrimaryKey, destPrimaryKey, originForeignKey, destForeignKey;
  // The read demands all of its outputs, though only the ID, the cardinality and the attributed
  // flag are used afterwards. Its own failure code is replaced by E_FAIL, and nothing has been
  // deleted by then.
  if (FAILED(ReadRelationshipClassRecord(workspace, name, &id, &originClassId, &destClassId, &forwardLabel,
                                         &backwardLabel, &cardinality, &notification, &isComposite, &isAttributed,
                                         &originPrimaryKey, &destPrimaryKey, &originForeignKey, &destForeignKey,
                                         &datasetId)))
    return E_FAIL;
  *hasOwnTable = HasOwnRelationshipTable(isAttributed, cardinality);
  // *hasOwnTable is already set at this point, so the caller has it even if one of the deletes
  // fails.
  HRESULT hr = DeleteRelationshipClassRecord(workspace, id);
  // The rules are found by the ID kept from the record, so they can still be reached after the
  // record is gone. A failure here leaves the metadata untouched.
  if (FAILED(hr) || FAILED(hr = DeleteRelationshipRules(workspace, id))) return hr;
  // The metadata is addressed by name and dataset type instead of by ID, so `name` must still be
  // the name it was recorded under.
  hr = DeleteUserMetadataRecord(workspace, name, kDatasetTypeRelationshipClass);
  return FAILED(hr) ? hr : S_OK;
}

HRESULT ListRelationshipClassesOfDataset(IWorkspace* workspace, LONG datasetId, StringArray* names,
                                         BaseArray<LONG>* ids, bool ownTableOnly) {
  return AnswerOutOfMemory(
      [&] { return ListNamedRows(workspace, RC::kTable, OfDatasetClause(datasetId, ownTableOnly), names, ids); });
}

HRESULT ListRelationshipClassesOfClassByQuery(IWorkspace* workspace, LONG classId, StringArray* names,
                                              BaseArray<LONG>* ids) {
  return AnswerOutOfMemory([&] {
    // This listing goes to the table even when the cache is loaded, and it gives row IDs rather
    // than the two ends. The parentheses keep the OR a single term if the clause is combined with
    // another condition.
    String where;
    where.Format(u"(%s = %d OR %s = %d)", RC::OriginClassID, classId, RC::DestClassID, classId);
    return ListNamedRows(workspace, RC::kTable, where, names, ids);
  });
}

HRESULT GetRelationshipClassEndNames(IWorkspace* workspace, BSTR name, String* destinationName, String* originName) {
  if (!destinationName || !originName) return E_POINTER;
  return AnswerOutOfMemory([&]() -> HRESULT {
    SystemTableQuery query;
    HRESULT hr = query.Open(workspace, RC::kTable);
    if (FAILED(hr)) return hr;
    BString classes;
    // The query was opened on the relationship-class table, so the name of the second table in the
    // join has to be qualified separately.
    if (FAILED(hr = query.Naming()->QualifySystemTableName(GDB_ObjectClasses::kTable, &classes))) return hr;
    QualifiedNameParts parts;
    if (FAILED(hr = query.SplitForLookup(name, &parts))) return hr;
    // The relationship class's columns as T1, the object class's as T2.
    auto t1 = [](BSTR column) { return u"T1." + TextOf(column); };
    auto t2 = [](BSTR column) { return u"T2." + TextOf(column); };
    using OC = GDB_ObjectClasses;
    // An exact match needs no upper-case function, hence the empty last argument. An absent owner
    // or database part is matched as NULL here, not left out of the comparison.
    const String match = NameMatchClause({{t1(RC::Name), parts.table, AbsentPart::kEmptyText},
                                          parts.OwnerTerm(t1(RC::Owner), AbsentPart::kIsNull),
                                          {t1(RC::DatabaseName), parts.database, AbsentPart::kIsNull}},
                                         NameMatch::kExact, String());
    String tables, join, subFields;
    tables.Format(u"%s T1, %s T2", query.Table(), TextOf(classes));
    // The leading parenthesis closes the one put before `match` when the query is made, so an OR
    // inside the match cannot escape it. The result has the form "(match) AND (T1.dest = T2.ID OR
    // T1.origin = T2.ID)".
    join.Format(u") AND (%s = %s OR %s = %s)", t1(RC::DestClassID), t2(OC::ID), t1(RC::OriginClassID), t2(OC::ID));
    // T2.ID, T1.OriginClassID, then the three parts of the object class's name.
    const String columns[6] = {t2(OC::ID),           t1(RC::OriginClassID), t1(RC::DestClassID),
                               t2(OC::DatabaseName), t2(OC::Owner),         t2(OC::Name)};
    subFields.Format(u"%s, %s, %s, %s, %s, %s", columns[0], columns[1], columns[2], columns[3], columns[4], columns[5]);
    InterfacePtr<IQueryDefinition> definition;
    InterfacePtr<IRowCursor> cursor;
    // The sub-fields and the condition use the aliases T1 and T2, so SetTables has to name both
    // tables before Evaluate runs.
    if (FAILED(hr = query.NewQuery(subFields, u"(" + match + join, definition.Reset())) ||
        FAILED(hr = definition->SetTables(BString(tables))) || FAILED(hr = definition->Evaluate(cursor.Reset())))
      return hr;
    LONG positions[6];
    if (FAILED(hr = FindColumns(cursor.Get(), columns, positions))) return hr;
    const LONG namePositions[3] = {positions[3], positions[4], positions[5]};
    InterfacePtr<IStoredRow> row;
    // The step's answer is kept in `hr`, so a failing step is told from the end of the rows and
    // returned.
    while ((hr = cursor->NextRow(row.Reset())) == S_OK) {
      String className;
      Variant classId, originId;
      if (FAILED(hr = QualifiedNameOfRow(query.Rules(), row.Get(), namePositions, &className))) return hr;
      // With origin 3 and destination 8 the join gives two rows: the one with T2.ID 3 fills
      // originName, the one with 8 fills destinationName. The order of the rows does not matter.
      if (FAILED(row->GetValue(positions[0], &classId)) || FAILED(row->GetValue(positions[1], &originId)))
        return E_FAIL;
      *(originId == classId ? originName : destinationName) = className;
    }
    // The end of the rows becomes S_OK even when there were none. The two names are not cleared
    // beforehand, so a caller recognises a missing class by texts that stayed as they were.
    return FAILED(hr) ? hr : S_OK;
  });
}
