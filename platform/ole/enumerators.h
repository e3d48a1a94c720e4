// The standard enumerators of values: IEnumVARIANT (VARIANTs, several per call) and IEnumBSTR
// (texts, one per call). Declarations only; each class that hands out an enumerator implements it.
// An enumerator walks a snapshot or a live collection as its class says; callers stop at any
// answer of Next other than S_OK.
#pragma once

#include "ole/unknown.h"
#include "ole/variant.h"

KES_INTERFACE(IEnumVARIANT, "a40f63b2-9ef6-4700-bc4a-18b038650bcb");
struct IEnumVARIANT : IUnknown {
  // Copies up to `count` next values into `values` (the caller clears them) and advances.
  // S_OK when all `count` came, S_FALSE when fewer did;
  // *fetched (may be null when `count` is 1) receives how many came.
  virtual HRESULT Next(ULONG count, VARIANT* values, ULONG* fetched) = 0;
  // Advances by `count`: S_OK, or S_FALSE when the end came first.
  virtual HRESULT Skip(ULONG count) = 0;
  // Back to the first value. S_OK.
  virtual HRESULT Reset() = 0;
  // A new enumerator over the same values at the same position (one reference, the caller's).
  // Some callers name this operation Duplicate.
  virtual HRESULT Clone(IEnumVARIANT** out) = 0;
};

KES_INTERFACE(IEnumBSTR, "8c32f65e-0601-461e-b689-b8d68ff881ec");
struct IEnumBSTR : IUnknown {
  // The next text and advance: E_POINTER for a null out-pointer; otherwise *text is set to null
  // first, then S_OK with a new BSTR (the caller frees it), or S_FALSE at the end.
  virtual HRESULT Next(BSTR* text) = 0;
  // Back to the first text. S_OK.
  virtual HRESULT Reset() = 0;
};
