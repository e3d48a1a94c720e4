/*
 * Changes a single value of a relationship-class row through the table's row object: find the
 * column, fetch the row, put the value, store.
 */
#include "dictionary/relationship_class_column.h"

#include "dictionary/answer_out_of_memory.h"
#include "dictionary/dictionary_frame.h"
#include "interfaces/rows.h"
#include "workspace/system_table_schema.h"

HRESULT SetRelationshipClassColumn(IWorkspace* workspace, LONG relationshipClassId, BSTR column,
                                   VARIANT value) noexcept {
  return AnswerOutOfMemory([&]() -> HRESULT {
    SystemTableQuery query;
    HRESULT hr = query.Open(workspace, GDB_RelClasses::kTable);
    InterfacePtr<IRowTable> table;
    if (SUCCEEDED(hr)) hr = query.OpenTable(table.Reset());
    if (FAILED(hr)) return hr;
    LONG position = -1;
    // A failing search and a negative position both count as a missing column.
    if (FAILED(table->FindField(column, &position)) || position < 0) return E_INVALIDARG;
    InterfacePtr<IStoredRow> row;
    if (FAILED(hr = table->GetRow(relationshipClassId, row.Reset()))) return hr;
    if (FAILED(hr = row->PutValue(position, value))) return hr;
    // PutValue works on the fetched row object; without Store the table would not receive the
    // value.
    hr = row->Store();
    return FAILED(hr) ? hr : S_OK;
  });
}
