// IDuplicable: copying and comparing value objects. The library's value objects (field, index and
// geometry definitions, filters, property sets, ID sets) and the geometry library's geometries and
// spatial references answer it; callers copy a held object before changing it and compare two
// objects by content. It is declared here, below both, because platform/ may not include src/:
// the library uses this declaration. Declarations only.
//
// The common rules, which an implementation may narrow where its documentation says so:
//   - class IDs are compared through IPersist::GetClassID; an object without IPersist differs;
//   - a copy is a new object of the same class ID made through the class table;
//   - references an object holds to other value objects are copied or shared as each class says.
#pragma once

#include "ole/unknown.h"

KES_INTERFACE(IDuplicable, "f75cd405-75fb-48c4-a096-250ce2c08dca");
struct IDuplicable : IUnknown {
  // A new object of this class made equal to this one; *copy is its IDuplicable pointer (typed as
  // IUnknown). S_OK; E_POINTER for a null out-pointer; E_FAIL when the copy cannot be made.
  // *copy is null on failure.
  virtual HRESULT Duplicate(IUnknown** copy) = 0;
  // Makes this object equal to `other`. S_OK; E_POINTER for null; E_FAIL when the class IDs differ;
  // the copy's own failure (what a failed copy leaves behind is each class's to say).
  virtual HRESULT CopyFrom(IUnknown* other) = 0;
  // S_OK and VARIANT_TRUE when `other` is of the same class and holds the same content; S_FALSE and
  // VARIANT_FALSE when not (also for another class); E_POINTER for a null out-pointer.
  virtual HRESULT ContentEquals(IUnknown* other, VARIANT_BOOL* equal) = 0;
  // S_OK and VARIANT_TRUE only when `other` is this object's own IDuplicable pointer (no
  // QueryInterface is made); else S_FALSE and VARIANT_FALSE. E_POINTER for a null out-pointer.
  virtual HRESULT SameInstance(IUnknown* other, VARIANT_BOOL* same) = 0;
};
