// The getters' and setters' small steps shared by the replica value objects (Replica,
// ReplicaDataset, ReplicaDescription): texts that keep the difference between null and empty, and
// held interface references handed out with a new reference. Stateless.
#pragma once

#include "com/interface_ptr.h"
#include "ole/bstr.h"
#include "wendle/bstring.h"

namespace replica_values {

// *out = a copy of `held` (null stays null). S_OK; E_POINTER; E_OUTOFMEMORY with *out null.
inline HRESULT HandOutTextCopy(const BString& held, BSTR* out) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!static_cast<BSTR>(held)) return S_OK;
  *out = SysAllocStringLen(held, held.Length());
  return *out ? S_OK : E_OUTOFMEMORY;
}

// `held` = a copy of `text` (null stays null). S_OK; E_OUTOFMEMORY with `held` unchanged.
inline HRESULT StoreTextCopy(BSTR text, BString& held) noexcept {
  BSTR copy = nullptr;
  if (text && !(copy = SysAllocStringLen(text, SysStringLen(text)))) return E_OUTOFMEMORY;
  held.Attach(copy);
  return S_OK;
}

// *out = the object `held` holds with a new reference (null stays null). S_OK; E_POINTER.
template <class I>
HRESULT HandOutHeld(const InterfacePtr<I>& held, I** out) noexcept {
  if (!out) return E_POINTER;
  InterfacePtr<I> copy = held;
  *out = copy.Detach();
  return S_OK;
}

}  // namespace replica_values
