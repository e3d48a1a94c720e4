/*
 * Presents a source row and an optional related row as one row, with its positions translated by a
 * field map. Init binds it before use; GetValue then goes through map_ to shapeRow_ or related_.
 * Later Init calls swap only the two rows, so they must keep the same field layout.
 */
#include "querytables/rel_query_row.h"

#include "wendle/hand_out.h"

ComObjectBase* CreateRelQueryRow(IUnknown* outer) { return CreateComObject<RelQueryRow>(outer); }

HRESULT RelQueryRow::Init(IStoredRow* sourceRow, IStoredRow* relatedRow, VARIANT_BOOL relatedLookedUp,
                          IFieldList* outputFields, IFieldList* destinationFields, VARIANT_BOOL hasOid,
                          const LONG* fieldMap, LONG fieldCount, IRowTable* table) {
  SetShapeRow(sourceRow);
  related_.Assign(relatedRow);
  if (bound_) return S_OK;  // a recycled row keeps what its first binding gave it
  if (!sourceRow || (fieldCount > 0 && !fieldMap)) return E_FAIL;
  try {
    map_.assign(fieldMap, fieldMap + (fieldCount > 0 ? fieldCount : 0));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  outputFields_.Assign(outputFields);
  hasOid_ = hasOid;
  table_.Assign(table);
  sourceFields_ = nullptr;
  sourceRow->Fields(sourceFields_.Reset());
  destinationFields_ = nullptr;
  // The related row's own field list is preferred; the caller's list serves when there is no such
  // row.
  if (relatedRow) {
    relatedRow->Fields(destinationFields_.Reset());
  } else {
    destinationFields_.Assign(destinationFields);
  }
  relatedLookedUp_ = relatedLookedUp == VARIANT_TRUE;
  sourceCount_ = destinationCount_ = 0;
  if (sourceFields_) sourceFields_->FieldCount(&sourceCount_);
  if (destinationFields_) destinationFields_->FieldCount(&destinationCount_);
  // Set last, so a binding that failed is done in full at the next Init.
  bound_ = true;
  return S_OK;
}

HRESULT RelQueryRow::GetValue(LONG position, VARIANT* value) {
  if (!value) return E_POINTER;
  if (position < 0 || size_t(position) >= map_.size() || !shapeRow_) return E_FAIL;
  const LONG mapped = map_[size_t(position)];
  // Mapped numbers count the source fields first, then the destination fields. With four source
  // fields, 2 is source field 2 and 6 is related field 2.
  if (mapped < sourceCount_) return shapeRow_->GetValue(mapped, value);
  if (related_) return related_->GetValue(mapped - sourceCount_, value);
  VariantInit(value);
  value->vt = relatedLookedUp_ ? VT_NULL : VT_EMPTY;
  return S_OK;
}

HRESULT RelQueryRow::Fields(IFieldList** fields) {
  if (!fields) return E_POINTER;
  *fields = InterfacePtr<IFieldList>(outputFields_).Detach();
  return S_OK;
}

HRESULT RelQueryRow::HasOID(VARIANT_BOOL* has) { return HandOutValue(hasOid_, has); }

HRESULT RelQueryRow::GetSourceRow(IStoredRow** row) {
  if (!row) return E_POINTER;
  *row = InterfacePtr<IStoredRow>(shapeRow_).Detach();
  return S_OK;
}

HRESULT RelQueryRow::GetRelatedRow(IStoredRow** row) {
  if (!row) return E_POINTER;
  *row = InterfacePtr<IStoredRow>(related_).Detach();
  return S_OK;
}
