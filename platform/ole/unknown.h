// IUnknown and IClassFactory, and the interlocked counts that objects keep.
// Every interface of Kestrum derives from IUnknown; objects delete themselves when their count
// reaches zero, so the interfaces are never deleted through a pointer.
#pragma once

#include "ole/guid.h"

KES_INTERFACE(IUnknown, "05c10d5d-eef7-4ad1-bf1b-a5b0672fc328");
struct IUnknown {
  // S_OK and a new reference to the interface `iid`; E_NOINTERFACE (and *out null) when not answered;
  // E_POINTER for a null out-pointer.
  virtual HRESULT QueryInterface(REFIID iid, void** out) = 0;
  // Answer the new count.
  virtual ULONG AddRef() = 0;
  // Answers the true remaining count; the object is gone when it answers 0.
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};

KES_INTERFACE(IClassFactory, "1adb8740-1708-4610-a035-b4d519dfedc7");
struct IClassFactory : IUnknown {
  // A new object answering `iid`, aggregated in `outer` when given.
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) = 0;
  // TRUE adds a server lock, FALSE drops one.
  virtual HRESULT LockServer(BOOL lock) = 0;
};

// Typed QueryInterface: `unk->QueryInterface(uuidof<I>(), ...)` without the cast.
template <class I>
HRESULT QueryInterfaceOf(IUnknown* unk, I** out) {
  return unk->QueryInterface(uuidof<I>(), reinterpret_cast<void**>(out));
}

// Counts changed from several threads go through these.
inline LONG InterlockedIncrement(LONG volatile* value) { return __atomic_add_fetch(value, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedDecrement(LONG volatile* value) { return __atomic_sub_fetch(value, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedExchange(LONG volatile* target, LONG value) {
  return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
