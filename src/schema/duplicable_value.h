// The shared bodies of IDuplicable for the schema value objects (fields, field lists, indexes, index
// lists, geometry definitions, filters). Each class answers IPersist with its class ID and supplies
// two steps of its own, "make that object equal to this one" and "compare this one with that one";
// these bodies add the common rules around them: a copy is a new object of the same class ID made
// through the class table, and copying from or comparing with an object of another class (or one
// without IPersist) is refused. Stateless; called on the thread that owns the object.
//
//   HRESULT Duplicate(IUnknown** copy) override {
//     return DuplicateValue(CLSID_Index, copy, [this](IUnknown* fresh) { return CopyDefinition(this, fresh); });
//   }
//
// The steps are called with the other object's IUnknown (asked for nothing yet) and must not throw.
#pragma once

#include "com/interface_ptr.h"
#include "ole/stream.h"
#include "wendle/duplicable.h"

// True when `other` (may be null) answers IPersist and reports the class ID `classId`.
bool HasClassId(IUnknown* other, REFCLSID classId) noexcept;

// IDuplicable::Duplicate: a new object of `classId` (no outer object) made equal by `copyInto(fresh)`
// and handed out through its IDuplicable. S_OK; E_POINTER for a null out-pointer; E_FAIL when the
// object cannot be made or copyInto fails (the new object is released). *copy is null on failure.
template <class CopyInto>
HRESULT DuplicateValue(REFCLSID classId, IUnknown** copy, CopyInto&& copyInto) noexcept {
  if (!copy) return E_POINTER;
  *copy = nullptr;
  InterfacePtr<IDuplicable> fresh;
  if (FAILED(fresh.CreateInstance(classId, nullptr, CLSCTX_SERVER_CONTEXTS)) || !fresh) return E_FAIL;
  if (FAILED(copyInto(static_cast<IUnknown*>(fresh.Get())))) return E_FAIL;
  *copy = fresh.Detach();
  return S_OK;
}

// IDuplicable::CopyFrom into the object `self`: E_POINTER for null; E_FAIL unless `other` is of
// class `classId`; S_OK without a change when `other` is `self` (copying an object onto itself
// would first empty what it copies); else the result of `copyFrom(other)`.
template <class CopyFrom>
HRESULT CopyValueFrom(REFCLSID classId, IUnknown* self, IUnknown* other, CopyFrom&& copyFrom) noexcept {
  if (!other) return E_POINTER;
  if (!HasClassId(other, classId)) return E_FAIL;
  if (UnknownRef::ConstructQuery(self).EqualIdentity(other)) return S_OK;
  return copyFrom(other);
}

// IDuplicable::ContentEquals: E_POINTER for a null out-pointer; *equal starts VARIANT_FALSE;
// S_FALSE unless `other` is of class `classId`; else the result of `compare(other, equal)`.
template <class Compare>
HRESULT CompareValues(REFCLSID classId, IUnknown* other, VARIANT_BOOL* equal, Compare&& compare) noexcept {
  if (!equal) return E_POINTER;
  *equal = VARIANT_FALSE;
  if (!HasClassId(other, classId)) return S_FALSE;
  return compare(other, equal);
}

// IDuplicable::SameInstance: S_OK and VARIANT_TRUE only when `other` is `self`, the object's own
// IDuplicable pointer (no QueryInterface); else S_FALSE and VARIANT_FALSE. E_POINTER.
HRESULT SameValueInstance(const IDuplicable* self, const IUnknown* other, VARIANT_BOOL* same) noexcept;

// The answer of a comparison step: S_OK with VARIANT_TRUE, or S_FALSE with VARIANT_FALSE.
inline HRESULT EqualityAnswer(bool equal, VARIANT_BOOL* out) noexcept {
  *out = equal ? VARIANT_TRUE : VARIANT_FALSE;
  return equal ? S_OK : S_FALSE;
}

// Whether two optional value objects agree: both absent, or both present and `mine` reports equal
// contents (S_OK and VARIANT_TRUE) through its IDuplicable.
template <class I>
bool SameValueObject(const InterfacePtr<I>& mine, const InterfacePtr<I>& theirs) noexcept {
  if (!mine || !theirs) return !mine && !theirs;
  auto duplicable = InterfacePtr<IDuplicable>::ConstructQuery(mine);
  VARIANT_BOOL equal = VARIANT_FALSE;
  return duplicable && duplicable->ContentEquals(theirs.Get(), &equal) == S_OK && equal == VARIANT_TRUE;
}

// A duplicate of the value object `source` asked for I; empty when it cannot be made.
template <class I, class Source>
InterfacePtr<I> DuplicateAs(const Source& source) noexcept {
  auto duplicable = InterfacePtr<IDuplicable>::ConstructQuery(source);
  InterfacePtr<IUnknown> copy;
  if (!duplicable || FAILED(duplicable->Duplicate(copy.Reset()))) return nullptr;
  return InterfacePtr<I>::ConstructQuery(copy);
}
