/*
 * Puts COM interfaces on IndexedTable for ID sets, plain IDs and arbitrary objects kept under
 * integer keys. The methods mostly check the out pointers and forward to the table; interface
 * values are handed out with a new reference, and running out of memory while adding becomes a
 * result. Each object has a single enumeration position, which the bulk operations of the object
 * set also use and leave finished after their walk.
 */
#include "schema/indexed_id_sets.h"

#include <vector>

#include "com/out_of_memory_guard.h"

namespace {

// Hands out a held interface value with a new reference.
template <class I>
I* HandOut(const InterfacePtr<I>& value) {
  I* pointer = value.Get();
  if (pointer) pointer->AddRef();
  return pointer;
}

template <class V>
HRESULT CountOf(const IndexedTable<V>& table, LONG* count) {
  if (!count) return E_POINTER;
  *count = table.Count();
  return S_OK;
}

}  // namespace

ComObjectBase* CreateIndexedFIDSets(IUnknown* outer) { return NewComObject<IndexedFIDSets>(outer); }
ComObjectBase* CreateIndexedIDMapping(IUnknown* outer) { return NewComObject<IndexedIDMapping>(outer); }
ComObjectBase* CreateIndexedObjectSet(IUnknown* outer) { return NewComObject<IndexedObjectSet>(outer); }

// IndexedFIDSets

HRESULT IndexedFIDSets::Add(LONG classId, IObjectIdSet* set) {
  return GuardOutOfMemory(IID_IIdSetsByClass, [&] { return sets_.Add(classId, InterfacePtr<IObjectIdSet>(set)); });
}

HRESULT IndexedFIDSets::Remove(LONG classId) { return sets_.Remove(classId); }

HRESULT IndexedFIDSets::Find(LONG classId, IObjectIdSet** set) {
  if (!set) return E_POINTER;
  const auto* slot = sets_.Find(classId);
  if (!slot) return S_FALSE;
  *set = HandOut(*slot);
  return S_OK;
}

HRESULT IndexedFIDSets::Count(LONG* count) { return CountOf(sets_, count); }

HRESULT IndexedFIDSets::RemoveAll() {
  sets_.RemoveAll();
  return S_OK;
}

HRESULT IndexedFIDSets::Next(LONG* classId, IObjectIdSet** set) {
  if (!classId || !set) return E_POINTER;
  *classId = 0;
  *set = nullptr;
  const auto* entry = sets_.Next();
  if (!entry) return S_FALSE;
  *classId = entry->key;
  *set = HandOut(entry->value);
  return S_OK;
}

HRESULT IndexedFIDSets::Reset() {
  sets_.Reset();
  return S_OK;
}

// IndexedIDMapping

HRESULT IndexedIDMapping::Add(LONG id, LONG mappedId) {
  // Add(5, 7) followed by Add(5, 9) answers S_OK, then E_FAIL, and leaves 5 mapped to 9, so E_FAIL
  // does not mean that nothing was stored.
  return GuardOutOfMemory(IID_IIdMapping, [&] { return ids_.Add(id, mappedId); });
}

HRESULT IndexedIDMapping::Remove(LONG id) { return ids_.Remove(id); }

HRESULT IndexedIDMapping::Find(LONG id, LONG* mappedId) {
  if (!mappedId) return E_POINTER;
  const LONG* slot = ids_.Find(id);
  if (!slot) return S_FALSE;
  *mappedId = *slot;
  return S_OK;
}

HRESULT IndexedIDMapping::Count(LONG* count) { return CountOf(ids_, count); }

HRESULT IndexedIDMapping::Next(LONG* id, LONG* mappedId) {
  if (!id || !mappedId) return E_POINTER;
  *id = *mappedId = 0;
  // 0 can be a real ID or mapped value, so only the result tells the end of the walk.
  const auto* entry = ids_.Next();
  if (!entry) return S_FALSE;
  *id = entry->key;
  *mappedId = entry->value;
  return S_OK;
}

HRESULT IndexedIDMapping::Reset() {
  ids_.Reset();
  return S_OK;
}

// IndexedObjectSet

HRESULT IndexedObjectSet::Add(LONG key, IUnknown* object) {
  return GuardOutOfMemory(IID_IObjectSetByClass, [&] { return objects_.Add(key, UnknownRef(object)); });
}

HRESULT IndexedObjectSet::Remove(LONG key, IUnknown*) { return objects_.Remove(key); }

HRESULT IndexedObjectSet::Find(LONG key, IUnknown** object) {
  if (!object) return E_POINTER;
  const auto* slot = objects_.Find(key);
  if (!slot) return S_FALSE;
  *object = HandOut(*slot);
  return S_OK;
}

HRESULT IndexedObjectSet::Count(LONG* count) { return CountOf(objects_, count); }

// Each object is released; one that survives (someone else holds it) is taken back at once, one
// that does not was destroyed by that release and its key is collected. A destroyed object may call
// back into this set; the walk stays valid because removals step the position off their entry.
HRESULT IndexedObjectSet::PurgeUnreferenced(LONG* purged) {
  if (!purged) return E_POINTER;
  const HRESULT hr = GuardOutOfMemory(IID_IObjectSetByClass, [&] {
    std::vector<LONG> dropped;
    dropped.reserve(size_t(objects_.Count()));  // so that the walk itself cannot fail
    objects_.Reset();
    while (auto* entry = objects_.Next()) {
      const LONG key = entry->key;
      // Taken out of the entry first, so an object destroyed by the release leaves a null slot and
      // not a dangling pointer. An entry that was null already stays in the set and is not
      // counted.
      IUnknown* object = entry->value.Detach();
      if (!object) continue;
      if (object->Release() == 0) {
        dropped.push_back(key);
        continue;
      }
      object->AddRef();
      entry->value.Attach(object);
    }
    for (LONG key : dropped) {
      // Looked up again because a callback during the release may have removed the key or stored a
      // new object under it; only a slot still null goes. With keys 1, 2 and 3 where just 2 was
      // unshared, dropped is {2} and purged becomes 1.
      const auto* slot = objects_.Find(key);
      if (slot && !*slot) objects_.Remove(key);
    }
    *purged = LONG(dropped.size());
    return S_OK;
  });
  objects_.Finish();
  return hr;
}

HRESULT IndexedObjectSet::RemoveAll() {
  objects_.RemoveAll();
  return S_OK;
}

HRESULT IndexedObjectSet::TakeOver(IndexedObjectSet& other) {
  // Without this the final RemoveAll would empty the set that was meant to receive the entries.
  if (&other == this) return S_OK;
  LONG purged = 0;
  // Has to come before the copy, which gives each object a second reference and would hide those
  // nobody else uses.
  HRESULT hr = other.PurgeUnreferenced(&purged);
  if (FAILED(hr)) return hr;
  // Both sets hold the objects until RemoveAll below, so a failure leaves the source complete,
  // while entries added so far remain here. The E_FAIL of Add for a replaced key is ignored: {1:
  // A} taking over {1: B, 2: C} becomes {1: B, 2: C}.
  hr = GuardOutOfMemory(IID_IObjectSetByClass, [&] {
    other.objects_.Reset();
    while (const auto* entry = other.objects_.Next()) objects_.Add(entry->key, entry->value);
    return S_OK;
  });
  other.objects_.Finish();
  if (FAILED(hr)) return hr;
  other.objects_.RemoveAll();
  return S_OK;
}

HRESULT IndexedObjectSet::CopyObjects(BaseArray<IUnknown*>& objects) {
  const HRESULT hr = GuardOutOfMemory(IID_IObjectSetByClass, [&] {
    objects_.Reset();
    while (const auto* entry = objects_.Next()) {
      if (!entry->value) continue;
      objects.Insert(entry->value.Get());  // throws before anything is appended
      // Counted only after the insert succeeded, so a throw leaves no reference without an owner.
      entry->value->AddRef();
    }
    return S_OK;
  });
  objects_.Finish();
  return hr;
}
