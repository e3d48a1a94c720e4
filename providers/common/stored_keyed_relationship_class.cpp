// StoredKeyedRelationshipClass.
#include "common/stored_keyed_relationship_class.h"

#include <cstdint>
#include <new>

#include "common/stored_relationship_classes.h"
#include "wendle/bstring.h"

// The category passed to the base is built from a constant, so stored classes all carry the same
// one, whatever their record holds.
StoredKeyedRelationshipClass::StoredKeyedRelationshipClass(IWorkspace* workspace, BSTR name)
    : KeyedRelationshipClassBase(workspace, name, BString(kRelationshipClassCategory)) {}

HRESULT StoredKeyedRelationshipClass::Open(IWorkspace* workspace, BSTR name,
                                           IRelationshipClassAccess** relationshipClass) noexcept {
  if (!relationshipClass) return E_POINTER;
  *relationshipClass = nullptr;
  // A constructor cannot return a code, so the base throws its failure as an integer. Both
  // handlers turn exceptions into results, because one that escaped this noexcept method would end
  // the process.
  try {
    *relationshipClass = new StoredKeyedRelationshipClass(workspace, name);
    return S_OK;
  } catch (std::int32_t failure) {
    return HRESULT(failure);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT StoredKeyedRelationshipClass::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = FindKeyedInterface(iid);
  if (!*out) return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

ULONG StoredKeyedRelationshipClass::AddRef() {
  const LONG count = ++references_;
  // A growing count matters only while the workspace is held weakly, since a new holder may need
  // it held strongly again.
  if (WorkspaceHeldWeakly()) HoldWorkspaceAsNeeded(count, 0);
  return ULONG(count);
}

ULONG StoredKeyedRelationshipClass::Release() {
  const LONG count = --references_;
  if (count > 0) HoldWorkspaceAsNeeded(count, 0);
  // The result comes from the local count, as references_ is gone after the delete.
  if (count == 0) delete this;
  return ULONG(count);
}

// The number of list holds changed but not the count, so the hold is judged again with the current
// count.
void StoredKeyedRelationshipClass::ListHoldsChanged() noexcept { HoldWorkspaceAsNeeded(references_, 0); }
