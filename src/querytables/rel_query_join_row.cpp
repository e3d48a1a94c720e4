/*
 * Forwards reads of values, fields and the has-OID flag to the inner row in shapeRow_, and answers
 * E_FAIL while there is none.
 */
#include "querytables/rel_query_join_row.h"

HRESULT RelQueryJoinRow::Create(IStoredRow* innerRow, IRowTable* table, IStoredRow** row) {
  if (!row) return E_POINTER;
  *row = nullptr;
  RelQueryJoinRow* made = NewComObject<RelQueryJoinRow>();
  if (!made) return E_OUTOFMEMORY;
  const ObjectRef guard(made);
  made->Init(innerRow, table);
  return made->QueryInterface(IID_IStoredRow, reinterpret_cast<void**>(row));
}

HRESULT RelQueryJoinRow::Init(IStoredRow* innerRow, IRowTable* table) {
  // Besides storing the row, this records whether it is a feature, which ReplaceInner does not
  // update, so Init must see a representative row.
  SetShapeRow(innerRow);
  table_.Assign(table);
  return S_OK;
}

HRESULT RelQueryJoinRow::GetValue(LONG position, VARIANT* value) {
  if (!value) return E_POINTER;
  return shapeRow_ ? shapeRow_->GetValue(position, value) : E_FAIL;
}

HRESULT RelQueryJoinRow::Fields(IFieldList** fields) {
  if (!fields) return E_POINTER;
  *fields = nullptr;
  return shapeRow_ ? shapeRow_->Fields(fields) : E_FAIL;
}

HRESULT RelQueryJoinRow::HasOID(VARIANT_BOOL* has) {
  if (!has) return E_POINTER;
  return shapeRow_ ? shapeRow_->HasOID(has) : E_FAIL;
}
