/*
 * Removes, lists and checks the system-table rows that belong to an object class, which is
 * identified by its integer ID. The three deletes share one statement builder and differ in the
 * table and class column they hand it. The model-name functions run a query definition composed
 * from provider-qualified column names. The relationship-class listing has two roads, a loaded
 * cache and a table search, and the internal answer E_NOTIMPL is what moves it from the first to
 * the second. Both roads append a name and its pair of ends together, so lists that start at equal
 * length stay in step row by row.
 */
#include "dictionary/per_class_records.h"

#include <iterator>
#include <string_view>

#include "com/interface_ptr.h"
#include "dictionary/answer_out_of_memory.h"
#include "dictionary/dictionary_frame.h"
#include "interfaces/filters.h"
#include "interfaces/rows.h"
#include "interfaces/system_table_cache.h"
#include "interfaces/tables.h"
#include "schema/id_set_where_clause.h"
#include "schema/sql_text.h"
#include "system/text.h"
#include "wendle/hand_out.h"
#include "wendle/variant.h"
#include "workspace/stored_number.h"
#include "workspace/system_table_schema.h"

namespace {

// "DELETE FROM table WHERE ClassID = classId" on `systemTable`, whose class column is `classColumn`.
HRESULT DeleteRowsOfClass(IWorkspace* workspace, BSTR systemTable, BSTR classColumn, LONG classId) {
  // The callback composes the text once the provider's names are at hand. The class ID goes in as
  // a plain decimal number, so it needs no quoting: for class 12 the condition ends in "= 12".
  return ExecuteOnSystemTable(workspace, systemTable, [&](const QualifiedStatementNames& names) {
    String statement;
    statement.Format(u"DELETE FROM %s WHERE %s = %d", names.Table(), names.Column(classColumn), classId);
    return statement;
  });
}

// The relationship classes of the class from the kind 4 cache; E_NOTIMPL when that cache is not
// loaded (the listing then runs SQL).
HRESULT ListCachedRelationshipClasses(IWorkspace* workspace, LONG classId, StringArray* names,
                                      BaseArray<RelationshipClassEnds>* ends) {
  auto cache = SystemTableCacheOf<IRelClassesTableCache>(workspace, 4);
  if (!cache) return E_NOTIMPL;
  InterfacePtr<IEnumRelClassReference> records;
  HRESULT hr = cache->EnumByClass(classId, records.Reset());
  // A success without an enumerator counts as an empty list. It answers S_OK, not E_NOTIMPL, so no
  // SQL search follows.
  if (FAILED(hr) || !records) return FAILED(hr) ? hr : S_OK;
  InterfacePtr<IRelClassReference> record;
  while (records->Next(record.Reset()) == S_OK) {
    BString name;
    RelationshipClassEnds pair{-1, -1};
    // Name and both ends are read before either list is touched, so a record that fails adds to
    // neither.
    if (FAILED(hr = record->GetName(&name)) || FAILED(hr = record->GetOriginClassID(&pair.originClassId)) ||
        FAILED(hr = record->GetDestClassID(&pair.destinationClassId)))
      return hr;
    names->Add(TextOf(name));
    ends->Add(pair);
  }
  return S_OK;
}

// A stored class ID as a 32-bit integer (converted when it is not VT_I4): S_OK or the conversion's
// failure.
HRESULT ClassIdOf(const Variant& value, LONG* id) {
  if (value.vt == VT_I4) {
    *id = value.lVal;
    return S_OK;
  }
  // A 16-bit 7 or a floating 7.0 comes out as 7. A NULL cannot be converted, so it fails here, and
  // *id then keeps the value the caller gave it.
  Variant converted;
  const HRESULT hr = VariantChangeType(&converted, &value, 0, VT_I4);
  if (SUCCEEDED(hr)) *id = converted.lVal;
  return hr;
}

// The relationship classes of the class by a search of GDB_RelClasses (bare columns).
HRESULT ListRelationshipClassesBySearch(IWorkspace* workspace, LONG classId, StringArray* names,
                                        BaseArray<RelationshipClassEnds>* ends) {
  using RC = GDB_RelClasses;
  SystemTableQuery query;
  InterfacePtr<IRowTable> table;
  HRESULT hr = query.Open(workspace, RC::kTable);
  if (FAILED(hr) || FAILED(hr = query.OpenTable(table.Reset()))) return hr;
  InterfacePtr<IRowFilter> filter;
  if (FAILED(hr = CopyQueryFilter(nullptr, filter.Reset()))) return hr;
  // One OR over a single table answers a row once even if both of its ends are the class. Two
  // separate searches would list such a relationship class twice.
  String where;
  where.Format(u"%s = %d OR %s = %d", RC::OriginClassID, classId, RC::DestClassID, classId);
  InterfacePtr<IRowCursor> cursor;
  if (FAILED(hr = filter->SetWhereClause(BString(where)))) return hr;
  if (FAILED(table->Search(filter.Get(), VARIANT_TRUE, cursor.Reset()))) return NotFoundForUnevaluatedQuery();
  // ID is required, not read.
  const BSTR columns[] = {RC::ID, RC::DatabaseName, RC::Owner, RC::Name, RC::OriginClassID, RC::DestClassID};
  // The positions follow the order of `columns`: 0 is the ID, 1 to 3 are the name parts, 4 and 5
  // the two ends. Reordering `columns` means changing the subscripts below.
  LONG positions[std::size(columns)];
  if (FAILED(hr = FindColumns(cursor.Get(), columns, positions))) return hr;
  const LONG namePositions[3] = {positions[1], positions[2], positions[3]};
  InterfacePtr<IStoredRow> row;
  while (cursor->NextRow(row.Reset()) == S_OK) {
    Variant origin, destination;
    RelationshipClassEnds pair{-1, -1};
    String name;
    // Everything that can fail for the row comes before the two appends. A row with a NULL class
    // ID ends the listing with the conversion's failure.
    if (FAILED(hr = row->GetValue(positions[4], &origin)) || FAILED(hr = row->GetValue(positions[5], &destination)) ||
        FAILED(hr = QualifiedNameOfRow(query.Rules(), row.Get(), namePositions, &name)) ||
        FAILED(hr = ClassIdOf(origin, &pair.originClassId)) || FAILED(hr = ClassIdOf(destination, &pair.destinationClassId)))
      return hr;
    names->Add(name);
    ends->Add(pair);
  }
  return S_OK;
}

}  // namespace

// The success code is passed on as it comes, so test the answer with FAILED rather than comparing
// it with S_OK.
HRESULT DeleteSubtypeRecords(IWorkspace* workspace, LONG classId) {
  return DeleteRowsOfClass(workspace, GDB_Subtypes::kTable, GDB_Subtypes::ClassID, classId);
}

HRESULT DeleteDefaultValueRecords(IWorkspace* workspace, LONG classId) {
  return DeleteRowsOfClass(workspace, GDB_DefaultValues::kTable, GDB_DefaultValues::ClassID, classId);
}

HRESULT DeleteFieldInfoRecords(IWorkspace* workspace, LONG classId) {
  // A failed statement is answered, so that a purge does not commit with the rows left behind.
  const HRESULT hr = DeleteRowsOfClass(workspace, GDB_FieldInfo::kTable, GDB_FieldInfo::ClassID, classId);
  return FAILED(hr) ? hr : S_OK;
}

HRESULT ListObjectClassModelNames(IWorkspace* workspace, StringArray* names, StringArray* modelNames,
                                  BaseArray<LONG>* ids) {
  using OC = GDB_ObjectClasses;
  if (!names || !modelNames || !ids) return E_POINTER;
  // The other two lists keep what they hold. Entries line up by index across all three only when
  // those two come in empty: with 3 old IDs, name 0 would belong to ID 3.
  names->RemoveAll();
  return AnswerOutOfMemory([&]() -> HRESULT {
    SystemTableQuery query;
    HRESULT hr = query.Open(workspace, OC::kTable);
    if (FAILED(hr)) return hr;
    const String columns[5] = {query.Column(OC::DatabaseName), query.Column(OC::Owner), query.Column(OC::Name),
                               query.Column(OC::ModelName), query.Column(OC::ID)};
    String subFields;
    subFields.Format(u"%s, %s, %s, %s, %s", columns[0], columns[1], columns[2], columns[3], columns[4]);
    InterfacePtr<IQueryDefinition> definition;
    InterfacePtr<IRowCursor> cursor;
    if (FAILED(hr = query.NewQuery(subFields, String(), definition.Reset()))) return hr;
    if (FAILED(definition->Evaluate(cursor.Reset()))) return NotFoundForUnevaluatedQuery();
    LONG positions[5];
    // Positions are found by the same spelling that went into the sub-fields, so the loop does not
    // depend on the cursor's column order.
    if (FAILED(hr = FindColumns(cursor.Get(), columns, positions))) return hr;
    const LONG namePositions[3] = {positions[0], positions[1], positions[2]};
    InterfacePtr<IStoredRow> row;
    while (cursor->NextRow(row.Reset()) == S_OK) {
      String name;
      Variant modelName, id;
      if (FAILED(hr = QualifiedNameOfRow(query.Rules(), row.Get(), namePositions, &name)) ||
          FAILED(hr = row->GetValue(positions[3], &modelName)) || FAILED(hr = row->GetValue(positions[4], &id)))
        return hr;
      names->Add(name);
      // A NULL model name still adds an entry, because skipping it would shift all later model
      // names against their names and IDs.
      modelNames->Add(modelName.vt == VT_BSTR ? TextOf(modelName.bstrVal) : String());
      ids->Add(StoredInteger(id));
    }
    return S_OK;
  });
}

HRESULT FindOtherFieldWithModelName(IWorkspace* workspace, LONG classId, const String& fieldName,
                                    const String& modelName) {
  using FI = GDB_FieldInfo;
  return AnswerOutOfMemory([&]() -> HRESULT {
    SystemTableQuery query;
    HRESULT hr = query.Open(workspace, FI::kTable);
    if (FAILED(hr)) return hr;
    const String classColumn = query.Column(FI::ClassID), fieldColumn = query.Column(FI::FieldName),
                 modelColumn = query.Column(FI::ModelName);
    String upper;
    if (FAILED(query.UpperFunction(&upper))) return E_FAIL;
    String subFields, where;
    // For class 12, field "Road" and model name "RD" the condition reads: class = 12, model =
    // 'RD', and the upper-cased field name <> 'ROAD'. The database folds the stored name while
    // FoldUpper folds the given one, so both sides of the comparison are in upper case.
    subFields.Format(u"%s, %s", fieldColumn, modelColumn);
    where.Format(u"%s = %d AND %s = %s AND %s(%s) <> %s", classColumn, classId, modelColumn,
                 SqlTextLiteral(modelName.View()), upper, fieldColumn, SqlTextLiteral(FoldUpper(fieldName.View())));
    InterfacePtr<IQueryDefinition> definition;
    InterfacePtr<IRowCursor> cursor;
    if (FAILED(query.NewQuery(subFields, where, definition.Reset()))) return E_FAIL;
    // The failure is passed on instead of being turned into "not found", because S_FALSE means
    // here that another field has the model name.
    if (FAILED(hr = definition->Evaluate(cursor.Reset()))) return hr;
    InterfacePtr<IStoredRow> row;
    hr = cursor->NextRow(row.Reset());
    if (FAILED(hr)) return hr;
    // The one step decides, and its answer is turned round: a row (S_OK) is a clash and gives
    // S_FALSE, no row gives S_OK. No value of the row is read.
    return hr == S_OK ? S_FALSE : S_OK;
  });
}

HRESULT ListRelationshipClassesOfClass(IWorkspace* workspace, LONG classId, StringArray* names,
                                       BaseArray<RelationshipClassEnds>* ends) {
  if (!names || !ends) return E_POINTER;
  return AnswerOutOfMemory([&] {
    const HRESULT hr = ListCachedRelationshipClasses(workspace, classId, names, ends);
    // Other failures of the cache road are returned as they are. Entries may already have been
    // appended by then, and a search would add them again.
    return hr != E_NOTIMPL ? hr : ListRelationshipClassesBySearch(workspace, classId, names, ends);
  });
}
