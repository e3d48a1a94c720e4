// IPropertyCollection: a set of named VARIANT values whose names are matched without regard to case.
// PropertySet (src/schema) answers it; workspaces hand out their connection properties through it,
// topologies, replica descriptions and metadata settings keep their properties in one. Values are
// copied in and out: the set owns its copies, the caller keeps what it passes and frees what it
// receives. A collection is used by one thread at a time. Declarations only.
#pragma once

#include "ole/unknown.h"
#include "ole/variant.h"

KES_INTERFACE(IPropertyCollection, "26a424be-f71f-4aca-a2cd-4edc2f2a090c");
struct IPropertyCollection : IUnknown {
  // The number of properties. S_OK; E_POINTER.
  virtual HRESULT PropertyCount(LONG* count) = 0;
  // A copy of the value named `name`. S_OK; E_POINTER; E_FAIL without error information when no
  // property has the name (*value VT_EMPTY).
  virtual HRESULT GetProperty(BSTR name, VARIANT* value) = 0;
  // The values named by `names` (exactly VT_ARRAY|VT_BSTR) as a new VT_ARRAY|VT_VARIANT in their
  // order; no names leave *values VT_EMPTY. S_OK; E_POINTER; E_INVALIDARG for another names type;
  // 0x80040602 with error information when a name is missing (*values VT_EMPTY); E_OUTOFMEMORY.
  virtual HRESULT GetProperties(VARIANT names, VARIANT* values) = 0;
  // Every name (VT_ARRAY|VT_BSTR) and a copy of every value (VT_ARRAY|VT_VARIANT), both from lower
  // bound 0 in the set's order. S_OK; E_POINTER; E_OUTOFMEMORY (both VT_EMPTY then).
  virtual HRESULT GetAllProperties(VARIANT* names, VARIANT* values) = 0;
  // Gives the property `name` a copy of `value`, appending it, spelled as given, when the set has no
  // property of that name. S_OK; E_OUTOFMEMORY or the copy's failure (the set unchanged).
  virtual HRESULT SetProperty(BSTR name, VARIANT value) = 0;
  // SetProperty for each name (exactly VT_ARRAY|VT_BSTR) with the value at the same position
  // (exactly VT_ARRAY|VT_VARIANT, as many). S_OK; E_INVALIDARG (nothing changed); the first failing
  // SetProperty's code (the names before it are set).
  virtual HRESULT SetProperties(VARIANT names, VARIANT values) = 0;
  // VARIANT_TRUE when `other` holds the same names with equal values, in any order; texts compared
  // exactly. S_OK; E_POINTER; the other's failure (E_FAIL for a name it lacks); E_INVALIDARG for a
  // value type that cannot be compared.
  virtual HRESULT PropertiesEqual(IPropertyCollection* other, VARIANT_BOOL* equal) = 0;
  // Removes the property `name`; the last property takes its place in the order. S_OK; S_FALSE
  // when no property has the name.
  virtual HRESULT RemoveProperty(BSTR name) = 0;
  // As PropertiesEqual, with text values (not text arrays) compared ignoring case.
  virtual HRESULT PropertiesEqualNoCase(IPropertyCollection* other, VARIANT_BOOL* equal) = 0;
};

// The same table under a second interface ID: an object answering IPropertyCollection2 answers
// IPropertyCollection with the same pointer.
KES_INTERFACE(IPropertyCollection2, "8452fdc0-5db5-4292-9b07-855b8d7cbe31");
struct IPropertyCollection2 : IPropertyCollection {};
