/*
 * Answers questions of class, identity and content by asking objects for an interface, using it
 * briefly and giving it back. DuplicateOfClass makes an empty object and has it fill itself
 * through its own CopyFrom. The answer functions turn a comparison into a matching HRESULT and
 * VARIANT_BOOL.
 */
#include "wendle/duplicable_helpers.h"

#include "ole/object_creation.h"
#include "wendle/create_instance.h"

bool HasClassId(IUnknown* object, REFCLSID classId) noexcept {
  IPersist* persist = nullptr;
  if (!object || FAILED(QueryInterfaceOf(object, &persist)) || !persist) return false;
  ole::HeldRef<IPersist> held(persist);
  CLSID objectClass = CLSID_NULL;
  return SUCCEEDED(persist->GetClassID(&objectClass)) && objectClass == classId;
}

namespace {

// The IUnknown that gives `object` its identity; null for null or a refused query. Only the address
// is kept: the reference the query adds is given back.
IUnknown* IdentityOf(IUnknown* object) noexcept {
  IUnknown* identity = nullptr;
  if (!object || FAILED(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity))) || !identity)
    return nullptr;
  // Released at once because the address serves only for comparison; it must not be called
  // through.
  identity->Release();
  return identity;
}

}  // namespace

bool SameObject(IUnknown* a, IUnknown* b) noexcept {
  IUnknown* identity = IdentityOf(a);
  return identity && identity == IdentityOf(b);
}

HRESULT DuplicateOfClass(REFCLSID classId, IUnknown* source, IUnknown** copy) noexcept {
  if (!copy) return E_POINTER;
  *copy = nullptr;
  IDuplicable* made = nullptr;
  if (FAILED(WendleCreateInstance(classId, nullptr, CLSCTX_SERVER_CONTEXTS, IID_IDuplicable,
                                  reinterpret_cast<void**>(&made))) ||
      !made)
    return E_FAIL;
  // Gives the new object back if the copy below fails; on success release() passes that reference
  // to the caller.
  ole::HeldRef<IDuplicable> held(made);
  if (FAILED(made->CopyFrom(source))) return E_FAIL;
  *copy = held.release();
  return S_OK;
}

HRESULT SameInstanceAnswer(const IDuplicable* self, const IUnknown* other, VARIANT_BOOL* same) noexcept {
  if (!same) return E_POINTER;
  // Compares addresses only, so another interface pointer of the same object may answer S_FALSE
  // where SameObject says true.
  const bool identical = other && other == static_cast<const IUnknown*>(self);
  *same = identical ? VARIANT_TRUE : VARIANT_FALSE;
  return identical ? S_OK : S_FALSE;
}

HRESULT EqualityAnswer(bool equal, VARIANT_BOOL* out) noexcept {
  if (!out) return E_POINTER;
  *out = equal ? VARIANT_TRUE : VARIANT_FALSE;
  return equal ? S_OK : S_FALSE;
}

bool ValuesEqual(IUnknown* mine, IUnknown* theirs) noexcept {
  // With one side absent the answer is false, with both absent true, and no object is called.
  if (!mine || !theirs) return !mine && !theirs;
  IDuplicable* duplicable = nullptr;
  if (FAILED(QueryInterfaceOf(mine, &duplicable)) || !duplicable) return false;
  ole::HeldRef<IDuplicable> held(duplicable);
  VARIANT_BOOL equal = VARIANT_FALSE;
  // S_FALSE is a success code too, so the test is for S_OK itself.
  return duplicable->ContentEquals(theirs, &equal) == S_OK && equal == VARIANT_TRUE;
}
