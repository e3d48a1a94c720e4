/*
 * Hands out row pairs in the order they were added, keeping its place with one index into a vector
 * that Reset rewinds.
 */
#include "relationships/keyed_object_collection.h"

#include <new>

KeyedObjectCollection* KeyedObjectCollection::Create() noexcept { return NewComObject<KeyedObjectCollection>(); }

HRESULT KeyedObjectCollection::AddPair(IObjectRow* source, IObjectRow* related) noexcept {
  try {
    pairs_.emplace_back(InterfacePtr<IObjectRow>(source), InterfacePtr<IObjectRow>(related));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT KeyedObjectCollection::Next(IObjectRow** source, IObjectRow** related) {
  if (!source || !related) return E_POINTER;
  *source = *related = nullptr;
  if (position_ >= pairs_.size()) return S_FALSE;
  // Copying each holder and detaching the copy gives the caller its own reference; the vector
  // keeps its own for another pass.
  auto& [sourceObject, relatedObject] = pairs_[position_++];
  *source = InterfacePtr<IObjectRow>(sourceObject).Detach();
  *related = InterfacePtr<IObjectRow>(relatedObject).Detach();
  return S_OK;
}

HRESULT KeyedObjectCollection::Reset() {
  position_ = 0;
  return S_OK;
}
