// SqliteKeyedRelationshipClass.
#include "sqlite/sqlite_keyed_relationship_class.h"

#include <cstdint>
#include <new>

#include "wendle/bstring.h"

SqliteKeyedRelationshipClass::SqliteKeyedRelationshipClass(IWorkspace* workspace, BSTR name)
    : KeyedRelationshipClassBase(workspace, name, BString(u"Relationship Class")) {}

HRESULT SqliteKeyedRelationshipClass::Open(IWorkspace* workspace, BSTR name,
                                           IRelationshipClassAccess** relationshipClass) noexcept {
  if (!relationshipClass) return E_POINTER;
  *relationshipClass = nullptr;
  // `new` frees the object's memory itself when the constructor throws, so the handlers only turn
  // the exception into a code, and *relationshipClass is still null then. On success the object
  // starts with references_ at 1; that reference becomes the caller's, so no AddRef follows.
  try {
    *relationshipClass = new SqliteKeyedRelationshipClass(workspace, name);
    return S_OK;
  } catch (std::int32_t failure) {
    return HRESULT(failure);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT SqliteKeyedRelationshipClass::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = FindKeyedInterface(iid);
  if (!*out) return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

ULONG SqliteKeyedRelationshipClass::AddRef() { return ULONG(++references_); }

ULONG SqliteKeyedRelationshipClass::Release() {
  // The count is copied out first because references_ no longer exists once `delete this` has run.
  const LONG count = --references_;
  if (count == 0) delete this;
  return ULONG(count);
}
