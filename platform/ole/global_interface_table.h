// The global interface table: a process-wide table of interface references kept under cookies, so
// that any code of the process can reach an object that was registered once (the shared instances
// of the singleton class factories are handed out through it).
//
// There is one apartment and no marshalling here: the table simply holds one reference per cookie
// and answers QueryInterface on the registered pointer. Create it with
// CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER, ...); every
// creation answers the same process-wide object, whose AddRef and Release never destroy it. Any
// thread may call it; registered objects are released and queried outside its lock.
#pragma once

#include "ole/unknown.h"

KES_INTERFACE(IGlobalInterfaceTable, "d5d53fa4-24b5-4541-9083-1980aff3ad8d");
struct IGlobalInterfaceTable : IUnknown {
  // Keeps `object` (one reference added) as the interface `iid` it is, under a new cookie (never 0).
  // S_OK; E_INVALIDARG for a null object; E_POINTER for a null cookie pointer; E_OUTOFMEMORY.
  // *cookie is 0 on failure.
  virtual HRESULT RegisterInterfaceInGlobal(IUnknown* object, REFIID iid, DWORD* cookie) = 0;
  // Drops the cookie and the table's reference. S_OK; E_INVALIDARG for an unknown cookie.
  virtual HRESULT RevokeInterfaceFromGlobal(DWORD cookie) = 0;
  // A new reference to the registered object as `iid` (its QueryInterface answer).
  // S_OK; E_INVALIDARG for an unknown cookie; E_POINTER for a null out-pointer;
  // E_NOINTERFACE when the object lacks `iid`. *out is null on failure.
  virtual HRESULT GetInterfaceFromGlobal(DWORD cookie, REFIID iid, void** out) = 0;
};

KES_CLSID(StdGlobalInterfaceTable, "eacf7e81-9326-45cb-b7a6-f01141158435");
