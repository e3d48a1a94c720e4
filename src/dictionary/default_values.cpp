#include "dictionary/default_values.h"

#include <array>

#include "dictionary/answer_out_of_memory.h"
#include "dictionary/dictionary_frame.h"
#include "interfaces/filters.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "schema/id_set_where_clause.h"
#include "wendle/hand_out.h"
#include "wendle/variant.h"
#include "workspace/system_table_schema.h"

namespace {

using Defaults = GDB_DefaultValues;

// The columns copied as stored, in the order of the copy's sub-fields.
const std::array<BSTR, 4> kCopiedColumns = {Defaults::FieldName, Defaults::Subtype, Defaults::DefaultString,
                                            Defaults::DefaultNumber};

// DELETE of the class's rows whose field matches `fieldName` ignoring case, narrowed by
// `moreTerms` (" AND ..." or empty, composed from the qualified table).
template <class MoreTerms>
HRESULT DeleteDefaultValues(IWorkspace* workspace, LONG classId, BSTR fieldName, MoreTerms moreTerms) {
  return AnswerOutOfMemory([&]() -> HRESULT {
    SystemTableQuery query;
    HRESULT hr = query.Open(workspace, Defaults::kTable);
    if (FAILED(hr)) return hr;
    String upperFunction;
    if (FAILED(query.UpperFunction(&upperFunction))) return E_FAIL;
    const String fieldColumn = query.Column(Defaults::FieldName);
    String statement;
    statement.Format(u"DELETE FROM %s WHERE %s = %d AND %s%s", query.Table(), query.Column(Defaults::ClassID),
                     classId, NameMatchClause({{fieldColumn, fieldName, AbsentPart::kEmptyText}},
                                              NameMatch::kIgnoringCase, upperFunction),
                     moreTerms(query));
    return workspace->ExecuteSQL(BString(statement));
  });
}

// The search over the source class's rows, with the positions of the copied columns.
HRESULT SearchSourceRows(IWorkspace* source, LONG classId, IRowCursor** cursor, std::array<LONG, 4>* positions) {
  InterfacePtr<IRowTable> table;
  HRESULT hr = OpenSystemTable(source, Defaults::kTable, table.Reset());
  if (FAILED(hr)) return hr;
  InterfacePtr<IRowFilter> filter;
  if (FAILED(hr = CopyQueryFilter(nullptr, filter.Reset()))) return hr;
  String subFields, where;
  subFields.Format(u"%s,%s,%s,%s", Defaults::FieldName, Defaults::Subtype, Defaults::DefaultString,
                   Defaults::DefaultNumber);
  where.Format(u"%s = %d", Defaults::ClassID, classId);
  if (FAILED(hr = filter->SetSubFields(BString(subFields))) || FAILED(hr = filter->SetWhereClause(BString(where))) ||
      FAILED(hr = table->Search(filter.Get(), VARIANT_TRUE, cursor)))
    return hr;
  for (size_t i = 0; i < kCopiedColumns.size(); ++i)
    if (FAILED(hr = FindColumn(*cursor, TextOf(kCopiedColumns[i]), &(*positions)[i]))) return hr;
  return S_OK;
}

// The destination's buffered insert cursor and a row buffer whose ClassID is `classId`, with the
// positions of the copied columns in the cursor.
HRESULT OpenDestinationInsert(IWorkspace* destination, LONG classId, IRowCursor** insert, IRowValues** buffer,
                              std::array<LONG, 4>* positions) {
  InterfacePtr<IRowTable> table;
  HRESULT hr = OpenSystemTable(destination, Defaults::kTable, table.Reset());
  if (FAILED(hr) || FAILED(hr = table->Insert(VARIANT_TRUE, insert)) || FAILED(hr = table->CreateRowBuffer(buffer)))
    return hr;
  LONG classPosition = -1;
  if (FAILED(hr = FindColumn(*insert, TextOf(Defaults::ClassID), &classPosition))) return hr;
  for (size_t i = 0; i < kCopiedColumns.size(); ++i)
    if (FAILED(hr = FindColumn(*insert, TextOf(kCopiedColumns[i]), &(*positions)[i]))) return hr;
  return (*buffer)->PutValue(classPosition, Variant(int32_t(classId)));
}

}  // namespace

HRESULT DeleteDefaultValueRecord(IWorkspace* workspace, LONG classId, BSTR fieldName, LONG subtype) {
  return DeleteDefaultValues(workspace, classId, fieldName, [&](const SystemTableQuery& query) {
    String term;
    term.Format(u" AND %s = %d", query.Column(Defaults::Subtype), subtype);
    return term;
  });
}

HRESULT DeleteFieldDefaultValueRecords(IWorkspace* workspace, LONG classId, BSTR fieldName) {
  return DeleteDefaultValues(workspace, classId, fieldName, [](const SystemTableQuery&) { return String(); });
}

HRESULT CopyDefaultValues(IWorkspace* source, IWorkspace* destination, LONG sourceClassId, LONG destinationClassId) {
  return AnswerOutOfMemory([&]() -> HRESULT {
    InterfacePtr<IRowCursor> rows, insert;
    InterfacePtr<IRowValues> buffer;
    std::array<LONG, 4> from{}, to{};
    HRESULT hr = SearchSourceRows(source, sourceClassId, rows.Reset(), &from);
    if (FAILED(hr)) return hr;
    InterfacePtr<IStoredRow> row;
    while ((hr = rows->NextRow(row.Reset())) == S_OK) {
      if (!insert && FAILED(hr = OpenDestinationInsert(destination, destinationClassId, insert.Reset(),
                                                       buffer.Reset(), &to)))
        return hr;
      for (size_t i = 0; i < from.size(); ++i) {
        Variant value;
        if (FAILED(hr = row->GetValue(from[i], &value)) || FAILED(hr = buffer->PutValue(to[i], value))) return hr;
      }
      if (FAILED(hr = insert->InsertRow(buffer.Get(), nullptr))) return hr;
    }
    if (FAILED(hr)) return hr;
    return insert ? insert->Flush() : S_FALSE;
  });
}
