/*
 * Opens a reader on a table and answers each ReadRow with a search for a single object ID. Open
 * works out the chosen fields and their layout once, and each read then plans, starts and steps a
 * cursor on them. What the reads share is the table, the fetched fields and the layout, fixed
 * after Open.
 */
#include "sqlite/sqlite_row_reader.h"

#include <utility>

#include "com/out_of_memory_guard.h"
#include "ole/bstr.h"
#include "common/row_filter_fields.h"
#include "sqlite/row_search.h"
#include "sqlite/sqlite_cursor.h"
#include "sqlite/sqlite_errors.h"
#include "sqlite/sqlite_table.h"
#include "wendle/bstring.h"

HRESULT SqliteRowReader::Open(SqliteTable* table, BSTR subFields, VARIANT_BOOL, IRelatedRowReader** reader) {
  if (!reader) return E_POINTER;
  *reader = nullptr;
  return GuardOutOfMemory(IID_IRelatedRowSource, [&]() -> HRESULT {
    InterfacePtr<IRelatedRowReader> made;
    auto* object = NewComObject<SqliteRowReader>(nullptr);
    if (!object) return ReportFailure(E_OUTOFMEMORY, IID_IRelatedRowSource, {});
    // `made` owns the object from here, so each failing return below frees it and *reader stays
    // null.
    made.Attach(object);
    object->holder_.Assign(table->Holder());
    object->table_ = table;
    HRESULT hr = FieldsNamed(*table->Definition(), std::u16string_view(subFields ? subFields : u"", SysStringLen(subFields)), &object->fetched_,
                                        IID_IRelatedRowSource);
    if (SUCCEEDED(hr) && FAILED(hr = RowLayout::Make(table->Definition(), object->fetched_, &object->layout_)))
      hr = ReportFailure(hr, IID_IRelatedRowSource, u"the reader's fields cannot be made");
    if (FAILED(hr)) return hr;
    *reader = made.Detach();
    return S_OK;
  });
}

HRESULT SqliteRowReader::ReadRow(LONG oid, IStoredRow** row) {
  if (!row) return E_POINTER;
  *row = nullptr;
  return GuardOutOfMemory(IID_IRelatedRowReader, [&]() -> HRESULT {
    auto search = std::make_unique<RowSearch>();
    HRESULT hr = search->PlanIds(table_->Database(), table_->Definition(), {oid}, fetched_, IID_IRelatedRowReader);
    if (SUCCEEDED(hr)) hr = search->Start(IID_IRelatedRowReader);
    InterfacePtr<IRowCursor> cursor;
    if (SUCCEEDED(hr))
      hr = SqliteCursor::OpenReader(SqliteCursor::Kind::Search, table_, std::move(search), layout_, false,
                                    IID_IRelatedRowReader, cursor.Reset());
    // An ID without a row comes back as NextRow's S_FALSE. The cursor ends with this call while
    // the row lives on, hence no recycling above.
    return SUCCEEDED(hr) ? cursor->NextRow(row) : hr;
  });
}
