/*
 * Steps through a fixed list of weight, table and field entries, handing out copies of the texts,
 * until S_FALSE marks the end or Reset starts over.
 */
#include "logicalnet/weight_association_list.h"

#include "ole/hand_out.h"

HRESULT WeightAssociationList::Next(LONG* weightId, BSTR* tableName, BSTR* fieldName) {
  if (!weightId || !tableName || !fieldName) return E_POINTER;
  *weightId = 0;
  *tableName = *fieldName = nullptr;
  if (position_ >= entries_.size()) return S_FALSE;
  const Entry& entry = entries_[position_];
  HRESULT hr = HandOutText(entry.table, tableName);
  if (SUCCEEDED(hr)) hr = HandOutText(entry.field, fieldName);
  if (FAILED(hr)) {
    // SysFreeString accepts null, so one path serves a failure of either text.
    SysFreeString(*tableName);
    *tableName = nullptr;
    return hr;
  }
  *weightId = entry.weightId;
  ++position_;
  return S_OK;
}

HRESULT WeightAssociationList::Reset() {
  position_ = 0;
  return S_OK;
}
