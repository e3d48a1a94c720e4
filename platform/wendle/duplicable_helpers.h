// The common rules of IDuplicable (duplicable.h) as small helpers, for the value objects of the
// geometry library and of the library above the platform alike: a class check through IPersist, a
// copy made through the class table, the answers of CopyFrom, ContentEquals and SameInstance around
// a class's own copy and compare steps, and comparing or copying a value object an object holds.
// DuplicableValue (duplicable_value.h) builds the whole interface from them; a class whose rules
// differ calls them one by one. Stateless; called on the thread that owns the objects. They work
// on raw interface pointers and add no reference they do not give back.
//
//   HRESULT CopyFrom(IUnknown* source) override {
//     return CopyFromSameClass(CLSID_RecordNumberSet, this, source, [&](IUnknown* other) { ... });
//   }
//
// Steps are called with the other object's IUnknown (asked for nothing yet) and must not throw.
#pragma once

#include "ole/held_ref.h"
#include "ole/stream.h"
#include "wendle/duplicable.h"

// True when `object` (may be null) answers IPersist and reports the class ID `classId`.
bool HasClassId(IUnknown* object, REFCLSID classId) noexcept;

// True when `a` and `b` are one COM object: both answer the same IUnknown. False when either is
// null or refuses IUnknown.
bool SameObject(IUnknown* a, IUnknown* b) noexcept;

// The body of IDuplicable::Duplicate: a new object of `classId` from the class table (no outer
// object) made equal to `source` by its own CopyFrom, handed out through its IDuplicable. S_OK;
// E_POINTER for a null out-pointer; E_FAIL when the object cannot be made or the copy fails (the
// new object is released). *copy is null on failure.
HRESULT DuplicateOfClass(REFCLSID classId, IUnknown* source, IUnknown** copy) noexcept;

// A duplicate of the value object `source`, asked for I: S_OK with a new reference in *copy;
// E_FAIL when `source` is null, answers no IDuplicable, cannot be duplicated or the copy answers
// no I (*copy null then).
template <class I>
HRESULT DuplicateAs(IUnknown* source, I** copy) noexcept {
  *copy = nullptr;
  IDuplicable* duplicable = nullptr;
  if (!source || FAILED(QueryInterfaceOf(source, &duplicable)) || !duplicable) return E_FAIL;
  ole::HeldRef<IDuplicable> heldSource(duplicable);
  IUnknown* made = nullptr;
  if (FAILED(duplicable->Duplicate(&made)) || !made) return E_FAIL;
  ole::HeldRef<IUnknown> heldCopy(made);
  if (FAILED(QueryInterfaceOf(made, copy)) || !*copy) {
    *copy = nullptr;
    return E_FAIL;
  }
  return S_OK;
}

// IDuplicable::CopyFrom into the object `self`: E_POINTER for null; E_FAIL unless `other` is of
// class `classId`; S_OK without a change when `other` is `self` (copying an object onto itself
// would first empty what it copies); else the result of `copyFrom(other)`.
template <class CopyFrom>
HRESULT CopyFromSameClass(REFCLSID classId, IUnknown* self, IUnknown* other, CopyFrom&& copyFrom) noexcept {
  if (!other) return E_POINTER;
  if (!HasClassId(other, classId)) return E_FAIL;
  if (SameObject(self, other)) return S_OK;
  return copyFrom(other);
}

// IDuplicable::ContentEquals: E_POINTER for a null out-pointer; *equal starts VARIANT_FALSE;
// S_FALSE unless `other` is of class `classId`; else the result of `compare(other, equal)`.
template <class Compare>
HRESULT CompareWithSameClass(REFCLSID classId, IUnknown* other, VARIANT_BOOL* equal, Compare&& compare) noexcept {
  if (!equal) return E_POINTER;
  *equal = VARIANT_FALSE;
  if (!HasClassId(other, classId)) return S_FALSE;
  return compare(other, equal);
}

// IDuplicable::SameInstance: S_OK and VARIANT_TRUE only when `other` is `self`, the object's own
// IDuplicable pointer (no QueryInterface); else S_FALSE and VARIANT_FALSE. E_POINTER.
HRESULT SameInstanceAnswer(const IDuplicable* self, const IUnknown* other, VARIANT_BOOL* same) noexcept;

// The answer of a comparison: S_OK with VARIANT_TRUE, or S_FALSE with VARIANT_FALSE. E_POINTER.
HRESULT EqualityAnswer(bool equal, VARIANT_BOOL* out) noexcept;

// Whether two optional value objects agree: both absent, or both present and `mine` reports equal
// contents (S_OK and VARIANT_TRUE) through its IDuplicable.
bool ValuesEqual(IUnknown* mine, IUnknown* theirs) noexcept;
