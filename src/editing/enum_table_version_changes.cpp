#include "editing/enum_table_version_changes.h"

#include "interfaces/tables.h"

ComObjectBase* CreateEnumTableVersionChanges(IUnknown* outer) {
  return CreateComObject<EnumTableVersionChanges>(outer);
}

// Room for 16 pairs: a block made for 15 holds 16 (the growth rule rounds n + 1 up).
EnumTableVersionChanges::EnumTableVersionChanges(IUnknown* outer) : ComObjectOn(outer), firsts_(15), seconds_(15) {}

EnumTableVersionChanges::~EnumTableVersionChanges() { RemoveAll(); }

HRESULT EnumTableVersionChanges::Next(IRowTable** first, IRowTable** second) {
  if (!first || !second) return E_POINTER;
  *first = *second = nullptr;
  if (position_ >= seconds_.count) return S_FALSE;
  *first = firsts_[position_];
  *second = seconds_[position_];
  ++position_;
  if (*first) (*first)->AddRef();
  if (*second) (*second)->AddRef();
  return S_OK;
}

HRESULT EnumTableVersionChanges::Reset() {
  position_ = 0;
  return S_OK;
}

HRESULT EnumTableVersionChanges::Add(IRowTable* first, IRowTable* second) {
  // Both arrays grow before any reference is taken, so a failure leaves the pairs as they were.
  try {
    firsts_.Add(first);
    try {
      seconds_.Add(second);
    } catch (...) {
      firsts_.RemoveAt();
      throw;
    }
  } catch (char*) {  // BaseArray found no storage
    return E_OUTOFMEMORY;
  }
  if (first) first->AddRef();
  if (second) second->AddRef();
  return S_OK;
}

HRESULT EnumTableVersionChanges::RemoveAll() {
  position_ = 0;
  ReleaseAll(firsts_);
  ReleaseAll(seconds_);
  return S_OK;
}
