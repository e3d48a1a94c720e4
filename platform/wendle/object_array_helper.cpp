/*
 * Holds raw pointers in a vector and counts references by hand: Add takes one, Element hands out
 * another, and Remove, RemoveAll and the destructor give them back.
 */
#include "wendle/object_array_helper.h"

#include <new>

ObjectArrayHelper::~ObjectArrayHelper() { RemoveAll(); }

HRESULT ObjectArrayHelper::Count(LONG* count) {
  if (!count) return E_POINTER;
  *count = LONG(elements_.size());
  return S_OK;
}

HRESULT ObjectArrayHelper::Element(LONG index, IUnknown** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!InRange(index)) return E_INVALIDARG;
  *object = elements_[size_t(index)];
  (*object)->AddRef();
  return S_OK;
}

HRESULT ObjectArrayHelper::Add(IUnknown* object) {
  if (!object) return E_POINTER;
  try {
    elements_.push_back(object);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  // Taken only after push_back succeeded, so a failed Add leaves no stray reference.
  object->AddRef();
  return S_OK;
}

HRESULT ObjectArrayHelper::Remove(LONG index) {
  if (!InRange(index)) return E_INVALIDARG;
  IUnknown* removed = elements_[size_t(index)];
  elements_.erase(elements_.begin() + index);
  removed->Release();
  return S_OK;
}

HRESULT ObjectArrayHelper::RemoveAll() {
  std::vector<IUnknown*> removed;
  // Emptied before any Release, so an element's destructor that calls back finds an empty array.
  removed.swap(elements_);
  for (IUnknown* element : removed) element->Release();
  return S_OK;
}
