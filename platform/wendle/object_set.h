// IObjectSet, the interface of the core library's set of objects, and the class ID of ObjectSet,
// its creatable class (built with the logical-network link; until then a caller creates it through
// the class table, where tests register a double). The set holds one reference to each member, in
// the order added; the same object may be a member more than once. Members are compared by COM
// identity (their IUnknown). One object is used by one thread at a time.
#pragma once

#include "ole/platform_object.h"

KES_INTERFACE(IObjectSet, "e58e5044-488c-4f50-860e-523d32b7c7eb");
struct IObjectSet : IUnknown {
  // Appends `object` (a reference is taken). S_OK; E_POINTER for null; E_OUTOFMEMORY (set unchanged).
  virtual HRESULT Add(IUnknown* object) = 0;
  // Takes out the first member that is `object` (by COM identity) and releases it. S_OK; S_FALSE
  // when it is no member; E_POINTER for null.
  virtual HRESULT Remove(IUnknown* object) = 0;
  // Takes out and releases every member; the walk starts again. S_OK.
  virtual HRESULT RemoveAll() = 0;
  // VARIANT_TRUE when `object` is a member. S_OK; E_POINTER for a null argument.
  virtual HRESULT Contains(IUnknown* object, VARIANT_BOOL* contains) = 0;
  // The next member of the walk as it was added, with a new reference: S_OK; S_FALSE with null at
  // the end. E_POINTER for a null out-pointer.
  virtual HRESULT Next(IUnknown** object) = 0;
  // The next Next answers the first member. S_OK.
  virtual HRESULT Reset() = 0;
  // The number of members. S_OK; E_POINTER.
  virtual HRESULT Count(LONG* count) = 0;
};

KES_CLSID(ObjectSet, "d95a194b-9110-42fb-8745-a0d5e8fa212d");
