/*
 * Gives cursors over one table their shared answers: BindTable must run before FindField and
 * Fields, which forward to the held table, while inserting fails and flushing does nothing.
 */
#include "schema/table_cursor_base.h"

#include "com/method_bodies.h"
#include "interfaces/classes.h"

void TableCursorBase::BindTable(IRowTable* table) noexcept {
  table_.Assign(table);
  hasFeatures_ = bool(InterfacePtr<IGeometryClass>::ConstructQuery(table));
}

HRESULT TableCursorBase::FindField(BSTR name, LONG* position) { return table_->FindField(name, position); }
HRESULT TableCursorBase::Fields(IFieldList** fields) { return table_->Fields(fields); }
HRESULT TableCursorBase::InsertRow(IRowValues*, VARIANT*) { return ReturnFailureNoArguments(); }
HRESULT TableCursorBase::Flush() { return ReturnOne(); }
