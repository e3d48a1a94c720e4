// Error information: the object a failing operation leaves on its thread for the caller to read.
//
// A failing operation fills an object from CreateErrorInfo (ICreateErrorInfo) and hands its
// IErrorInfo to SetErrorInfo; the caller takes it with GetErrorInfo, which also clears it. Each
// thread has its own pending error: the thread holds one reference to it until it is taken,
// replaced or cleared (SetErrorInfo with null), or the thread ends. An object says that it reports
// errors this way by answering ISupportErrorInfo. The object from CreateErrorInfo is not
// synchronised: fill it on one thread; once filled it may be read from any.
#pragma once

#include "ole/unknown.h"

KES_INTERFACE(IErrorInfo, "d66e104d-170a-473c-8bcd-210b6477f5ea");
struct IErrorInfo : IUnknown {
  // Each getter answers S_OK with its value, E_POINTER for a null out-pointer. Texts are new BSTRs
  // the caller frees; a text never set is answered as null. E_OUTOFMEMORY when a copy fails, with
  // the out-value null.
  virtual HRESULT GetGUID(GUID* guid) = 0;  // the interface that defined the error; GUID_NULL if unset
  virtual HRESULT GetSource(BSTR* source) = 0;
  virtual HRESULT GetDescription(BSTR* description) = 0;
  virtual HRESULT GetHelpFile(BSTR* helpFile) = 0;
  virtual HRESULT GetHelpContext(DWORD* helpContext) = 0;  // 0 if unset
};

KES_INTERFACE(ICreateErrorInfo, "1fd1b04a-7729-4e34-9ade-705b1b2ef2b2");
struct ICreateErrorInfo : IUnknown {
  // Each setter stores a copy and answers S_OK; null clears a text. E_OUTOFMEMORY when the copy
  // fails, and the old value is kept.
  virtual HRESULT SetGUID(REFGUID guid) = 0;
  virtual HRESULT SetSource(LPCOLESTR source) = 0;
  virtual HRESULT SetDescription(LPCOLESTR description) = 0;
  virtual HRESULT SetHelpFile(LPCOLESTR helpFile) = 0;
  virtual HRESULT SetHelpContext(DWORD helpContext) = 0;
};

KES_INTERFACE(ISupportErrorInfo, "9b3e83a5-dbd1-4f78-bc6e-8aefd52e8b07");
struct ISupportErrorInfo : IUnknown {
  // S_OK when failures of the interface `iid` leave error information on the thread, else S_FALSE.
  virtual HRESULT InterfaceSupportsErrorInfo(REFIID iid) = 0;
};

// A new, empty error-information object answering ICreateErrorInfo and IErrorInfo, owned by the
// caller. S_OK; E_POINTER for a null out-pointer; E_OUTOFMEMORY (then *out is null).
HRESULT CreateErrorInfo(ICreateErrorInfo** out);

// Makes `info` (one reference added; null clears) the calling thread's pending error, releasing
// the one it replaces. S_OK; E_INVALIDARG when `reserved` is not 0 (nothing changes then).
HRESULT SetErrorInfo(DWORD reserved, IErrorInfo* info);

// Hands the calling thread's pending error to the caller (its reference moves to *out) and leaves
// the thread without one. S_OK with the error; S_FALSE with null when none is pending;
// E_POINTER for a null out-pointer; E_INVALIDARG when `reserved` is not 0 (*out null, the pending
// error stays).
HRESULT GetErrorInfo(DWORD reserved, IErrorInfo** out);
