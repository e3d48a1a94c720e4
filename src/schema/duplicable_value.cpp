/*
 * Tests an object's class by the ID it reports through IPersist, where a failed query or call
 * counts as no match, and its identity by plain pointer comparison.
 */
#include "schema/duplicable_value.h"

bool HasClassId(IUnknown* other, REFCLSID classId) noexcept {
  InterfacePtr<IPersist> persist;
  if (FAILED(persist.QueryFrom(other)) || !persist) return false;
  CLSID otherClass = CLSID_NULL;
  return SUCCEEDED(persist->GetClassID(&otherClass)) && otherClass == classId;
}

HRESULT SameValueInstance(const IDuplicable* self, const IUnknown* other, VARIANT_BOOL* same) noexcept {
  if (!same) return E_POINTER;
  const bool identical = other && other == static_cast<const IUnknown*>(self);
  *same = identical ? VARIANT_TRUE : VARIANT_FALSE;
  return identical ? S_OK : S_FALSE;
}
