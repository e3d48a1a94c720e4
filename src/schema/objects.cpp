/*
 * Keeps a list in two parallel arrays, counted object pointers and GUID tags, which Insert, Remove
 * and Replace alter at the same positions. Arguments are checked before anything changes, so a
 * refused call leaves the list as it was. Insert takes a reference for the list, Remove gives
 * references back, and Item hands the caller a new one.
 */
#include "schema/objects.h"

#include <cstdint>

#include "com/out_of_memory_guard.h"
#include "wendle/guid.h"

namespace {

// Room for 16 entries: a block made for 15 holds 16 (the growth rule rounds n + 1 up).
constexpr int32_t kInitialRoom = 15;

}  // namespace

ComObjectBase* CreateObjects(IUnknown* outer) { return CreateComObject<Objects>(outer); }

Objects::Objects(IUnknown* outer) : ComObjectOn(outer), objects_(kInitialRoom), tags_(kInitialRoom) {}

Objects::~Objects() { ReleaseAll(objects_); }

HRESULT Objects::Count(IUID* tag, LONG* count) {
  if (!count) return E_POINTER;
  *count = 0;
  if (!tag) {
    *count = objects_.count;
    return S_OK;
  }
  const GUID wanted = Guid(tag);
  for (const GUID& each : tags_)
    if (each == wanted) ++*count;
  return S_OK;
}

HRESULT Objects::Insert(LONG position, IUnknown* object, IUID* tag) {
  if (!object || (position != -1 && !IsEntry(position))) return E_INVALIDARG;
  const GUID guid = Guid(tag);
  return GuardOutOfMemory(IID_IObjectCollection, [&] {
    // The tag goes in first and the catch below can take it out again; AddRef waits until both
    // arrays hold the entry, so a failure leaves no stray reference.
    tags_.Insert(guid, position);
    try {
      objects_.Insert(object, position);
    } catch (char*) {  // the object array could not grow: take the tag out again
      tags_.RemoveAt(1, position == -1 ? tags_.count - 1 : position);
      throw;
    }
    object->AddRef();
    return S_OK;
  });
}

HRESULT Objects::Remove(LONG position, LONG count) {
  // The sum is formed in 64 bits, so position 1 with count 2147483647 is refused instead of
  // wrapping.
  if (!IsEntry(position) || count < 0 || int64_t(position) + count > objects_.count) return E_INVALIDARG;
  for (LONG i = position; i < position + count; ++i) objects_[i]->Release();
  objects_.RemoveAt(count, position);
  tags_.RemoveAt(count, position);
  return S_OK;
}

HRESULT Objects::Item(LONG position, IUnknown** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!IsEntry(position)) return E_INVALIDARG;
  *object = objects_[position];
  (*object)->AddRef();
  return S_OK;
}

HRESULT Objects::Replace(LONG position, IUnknown* object, IUID* tag, IUnknown** old) {
  if (old) *old = nullptr;
  if (!IsEntry(position) || !object) return E_INVALIDARG;
  // Taking the new reference before dropping the old one keeps an object alive when it replaces
  // itself.
  object->AddRef();
  IUnknown* replaced = objects_[position];
  objects_[position] = object;
  tags_[position] = Guid(tag);
  if (old)
    *old = replaced;  // the list's reference passes to the caller
  else
    replaced->Release();
  return S_OK;
}
