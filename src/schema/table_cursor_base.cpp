#include "schema/table_cursor_base.h"

#include "com/method_bodies.h"
#include "interfaces/classes.h"

void TableCursorBase::BindTable(IRowTable* table) noexcept {
  table_.Assign(table);
  hasFeatures_ = bool(InterfacePtr<IGeometryClass>::ConstructQuery(table));
}

void* TableCursorBase::FindInterface(REFIID iid) noexcept {
  if (iid == IID_IFeatureRowCursor && !hasFeatures_) return nullptr;
  return ComObjectOn::FindInterface(iid);
}

HRESULT TableCursorBase::FindField(BSTR name, LONG* position) { return table_->FindField(name, position); }
HRESULT TableCursorBase::Fields(IFieldList** fields) { return table_->Fields(fields); }
HRESULT TableCursorBase::InsertRow(IRowValues*, VARIANT*) { return ReturnFailureNoArguments(); }
HRESULT TableCursorBase::Flush() { return ReturnOne(); }

HRESULT TableCursorBase::NextFeature(IFeatureRow** feature) {
  if (!feature) return E_POINTER;
  *feature = nullptr;
  InterfacePtr<IStoredRow> row;
  const HRESULT hr = NextRow(row.Reset());
  if (hr == S_OK) *feature = InterfacePtr<IFeatureRow>::ConstructQuery(row).Detach();
  return hr;
}

HRESULT TableCursorBase::UpdateFeature(IFeatureRow* feature) {
  return UpdateRow(InterfacePtr<IStoredRow>::ConstructQuery(feature).Get());
}
HRESULT TableCursorBase::DeleteFeature() { return DeleteRow(); }
HRESULT TableCursorBase::InsertFeature(IFeatureRow* buffer, VARIANT* newId) {
  return InsertRow(InterfacePtr<IRowValues>::ConstructQuery(buffer).Get(), newId);
}
