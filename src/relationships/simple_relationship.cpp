// SimpleRelationship and SimpleDirectRelationship.
#include "relationships/simple_relationship.h"

#include "ole/variant.h"

namespace {

// A held reference handed out with one more; E_FAIL (not E_POINTER) for a null out-pointer, as
// every relationship getter answers.
template <class I>
HRESULT HandOutPairMember(const InterfacePtr<I>& held, I** out) noexcept {
  if (!out) return E_FAIL;
  *out = InterfacePtr<I>(held).Detach();
  return S_OK;
}

}  // namespace

// ---- SimpleRelationship ----

HRESULT SimpleRelationship::GetRelClass(IRelationshipClassAccess** relationshipClass) {
  return HandOutPairMember(class_, relationshipClass);
}

// Both object getters run through here and differ only in the IRelationshipLookup method and the
// key text they pass. Nothing found is cached, so each call asks the class again and can give a
// different answer once the data has changed.
HRESULT SimpleRelationship::ObjectOf(ObjectOfKey lookUp, BSTR key, IObjectRow** object) {
  if (!object) return E_FAIL;
  *object = nullptr;
  auto lookup = InterfacePtr<IRelationshipLookup>::ConstructQuery(class_);
  // The null test must come first, since the method is called through the member pointer on
  // `lookup`. This relationship is passed along with the key.
  if (!lookup || FAILED((lookup.Get()->*lookUp)(this, key, object))) return E_FAIL;
  return S_OK;
}

HRESULT SimpleRelationship::GetOriginRow(IObjectRow** origin) {
  return ObjectOf(&IRelationshipLookup::OriginObjectOf, originKey_, origin);
}

HRESULT SimpleRelationship::GetDestRow(IObjectRow** destination) {
  return ObjectOf(&IRelationshipLookup::DestinationObjectOf, destinationKey_, destination);
}

HRESULT SimpleRelationship::Init(IRelationshipClassAccess* relationshipClass, IRowValues* row) {
  // The class is assigned before the query below, which must reach the new class and not the one
  // from an earlier Init.
  class_.Assign(relationshipClass);
  // Frees the texts of an earlier Init. Without this, a second Init that fails could leave the
  // keys of the former row beside the new class.
  originKey_.Attach(nullptr);
  destinationKey_.Attach(nullptr);
  auto lookup = InterfacePtr<IRelationshipLookup>::ConstructQuery(class_);
  if (!lookup || FAILED(lookup->RowKeys(row, &originKey_, &destinationKey_))) return E_FAIL;
  return S_OK;
}

// ---- SimpleDirectRelationship ----

SimpleDirectRelationship::SimpleDirectRelationship(IUnknown* outer) noexcept : ComObjectOn(outer) {
  // The variant must be initialised before any other use, because the destructor and PutKeyValue
  // both clear it, and VariantClear acts on the type it finds there.
  VariantInit(&key_);
}

// Frees the string or releases the object the key value may own; VARIANT has no destructor to do
// it.
SimpleDirectRelationship::~SimpleDirectRelationship() { VariantClear(&key_); }

HRESULT SimpleDirectRelationship::GetRelClass(IRelationshipClassAccess** relationshipClass) {
  return HandOutPairMember(class_, relationshipClass);
}
// Unlike SimpleRelationship, these getters ask the class nothing: they return the objects given to
// Init, with one more reference.
HRESULT SimpleDirectRelationship::GetOriginRow(IObjectRow** origin) { return HandOutPairMember(origin_, origin); }
HRESULT SimpleDirectRelationship::GetDestRow(IObjectRow** destination) {
  return HandOutPairMember(destination_, destination);
}

HRESULT SimpleDirectRelationship::Init(IRelationshipClassAccess* relationshipClass, IObjectRow* origin,
                                       IObjectRow* destination) {
  // Each Assign replaces what an earlier Init stored. The key value is separate and is left
  // untouched.
  class_.Assign(relationshipClass);
  origin_.Assign(origin);
  destination_.Assign(destination);
  return S_OK;
}

HRESULT SimpleDirectRelationship::KeyValue(VARIANT* value) {
  if (!value) return E_POINTER;
  // VariantCopy clears its destination first, so the caller's variant, which may hold random
  // bytes, has to be made empty before the copy.
  VariantInit(value);
  return VariantCopy(value, &key_);
}

HRESULT SimpleDirectRelationship::PutKeyValue(VARIANT value) {
  // The old value is gone before the copy starts, so a failed copy leaves the key empty and not
  // unchanged. The caller keeps ownership of `value`.
  VariantClear(&key_);
  return VariantCopy(&key_, &value);
}

// The creation functions of the object map.
ComObjectBase* CreateSimpleRelationship(IUnknown* outer) { return CreateComObject<SimpleRelationship>(outer); }
ComObjectBase* CreateSimpleDirectRelationship(IUnknown* outer) {
  return CreateComObject<SimpleDirectRelationship>(outer);
}
