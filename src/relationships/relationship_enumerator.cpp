// RelationshipEnumeratorBase, RelationshipEnumerator and StoredRelationshipEnumerator.
#include "relationships/relationship_enumerator.h"

#include "com/class_ids.h"
#include "ole/object_creation.h"

// ---- RelationshipEnumeratorBase ----

RelationshipEnumeratorBase::RelationshipEnumeratorBase(IRelationshipClassAccess* relationshipClass,
                                                       IObjectRow* object, IObjectSet* objects) noexcept
    : ComObjectOn(nullptr), class_(relationshipClass), object_(object), objects_(objects) {}

HRESULT RelationshipEnumeratorBase::Start(RelationshipEnumeratorBase* made, IRelationshipEnumerator** out) noexcept {
  *out = nullptr;
  InterfacePtr<IRelationshipEnumerator> held;
  // Attach takes over the reference `made` was born with. Each early return then destroys the
  // enumerator, and Detach passes that same reference to the caller on success.
  held.Attach(made);
  if (!held) return E_OUTOFMEMORY;
  const HRESULT hr = held->Reset();
  if (FAILED(hr)) return hr;
  *out = held.Detach();
  return S_OK;
}

HRESULT RelationshipEnumeratorBase::Reset() {
  // The old cursor goes first, so after any failure below Next finds none and answers S_FALSE
  // instead of continuing the former walk.
  cursor_.Release();
  auto lookup = InterfacePtr<IRelationshipLookup>::ConstructQuery(class_);
  if (!lookup) return E_FAIL;
  const HRESULT hr = objects_ ? lookup->RelationshipRowsForObjectSet(objects_.Get(), cursor_.Reset())
                              : lookup->RelationshipRowsForObject(object_.Get(), cursor_.Reset());
  if (FAILED(hr)) {
    // A failed search may still have written a cursor, which must not be walked.
    cursor_.Release();
    return E_FAIL;
  }
  return S_OK;
}

HRESULT RelationshipEnumeratorBase::Next(IRelationshipPair** relationship) {
  if (!relationship) return E_POINTER;
  *relationship = nullptr;
  if (!cursor_) return S_FALSE;
  InterfacePtr<IStoredRow> row;
  const HRESULT hr = cursor_->NextRow(row.Reset());
  // This passes on both the end of the cursor and its failures; `*relationship` is already null
  // for them.
  if (hr != S_OK) return hr;
  return PairOfRow(row.Get(), relationship);
}

// ---- RelationshipEnumerator ----

HRESULT RelationshipEnumerator::PairOfRow(IStoredRow* row, IRelationshipPair** relationship) {
  InterfacePtr<ISimpleRelationshipSetup> setup;
  if (FAILED(setup.CreateInstance(CLSID_SimpleRelationship, nullptr, CLSCTX_SERVER_CONTEXTS)) || !setup)
    return E_FAIL;
  auto values = InterfacePtr<IRowValues>::ConstructQuery(row);
  // The answer is ignored because Init stores the class before it asks for the keys, so the object
  // can still name its class when the keys are missing.
  setup->Init(class_.Get(), values.Get());  // a row without keys still gives a relationship
  // The query adds the caller's own reference, and `setup` drops its reference on return.
  return SUCCEEDED(setup->QueryInterface(uuidof<IRelationshipPair>(), reinterpret_cast<void**>(relationship)))
             ? S_OK
             : E_FAIL;
}

// ---- StoredRelationshipEnumerator ----

HRESULT StoredRelationshipEnumerator::PairOfRow(IStoredRow* row, IRelationshipPair** relationship) {
  // QueryInterface sets the pointer to null when the row lacks the interface. The answer stays
  // S_OK so that the walk can go on, which means a caller must detect the end by S_FALSE and not
  // by a null relationship.
  row->QueryInterface(uuidof<IRelationshipPair>(), reinterpret_cast<void**>(relationship));
  return S_OK;
}
