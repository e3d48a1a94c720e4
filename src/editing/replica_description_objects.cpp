// ReplicaDescription: the keyed object list, and the classes a stored list may create.
#include <algorithm>
#include <vector>

#include "editing/replica_description.h"
#include "ole/hand_out.h"

namespace replica_description_objects {

// The key of a listed object; null when it has none.
InterfacePtr<IReplicaObjectKey> KeyOf(IUnknown* object) {
  // Null comes back both for an object without IReplicaKeyedObject and for one whose GetKey leaves
  // the pointer unset. AddObject refuses such an object; IndexOfKey passes over it.
  InterfacePtr<IReplicaObjectKey> key;
  auto keyed = InterfacePtr<IReplicaKeyedObject>::ConstructQuery(object);
  if (keyed) keyed->GetKey(key.Reset());
  return key;
}

std::vector<CLSID>& ObjectClasses() {
  // Built on the first call, so a class can be registered even during another file's static
  // initialisation.
  static std::vector<CLSID> classes;
  return classes;
}

}  // namespace replica_description_objects

using replica_description_objects::KeyOf;

// The span points into the vector itself; a later registration that makes the vector grow
// invalidates it, so fetch it anew for each use.
std::span<const CLSID> ReplicaDescriptionObjectClasses() noexcept {
  return replica_description_objects::ObjectClasses();
}

void AddReplicaDescriptionObjectClass(REFCLSID classId) {
  auto& classes = replica_description_objects::ObjectClasses();
  if (std::find(classes.begin(), classes.end(), classId) == classes.end()) classes.push_back(classId);
}

void ReplicaDescription::ReleaseObjects() noexcept { ReleaseAll(objects_); }

// Walks the list from the front and stops at the first equal key. With keys A, B, C, looking for B
// sets *index to 1 and answers S_OK; a miss leaves -1 and answers S_FALSE. A failing IsEqual
// counts as no match.
HRESULT ReplicaDescription::IndexOfKey(IReplicaObjectKey* key, LONG* index) const {
  *index = -1;
  for (int32_t i = 0; i < objects_.count; ++i) {
    const InterfacePtr<IReplicaObjectKey> listed = KeyOf(objects_[i]);
    VARIANT_BOOL equal = VARIANT_FALSE;
    if (listed && SUCCEEDED(key->IsEqual(listed.Get(), &equal)) && equal) {
      *index = i;
      return S_OK;
    }
  }
  return S_FALSE;
}

HRESULT ReplicaDescription::FindObject(IReplicaObjectKey* key, LONG* index) {
  if (!key || !index) return E_POINTER;
  return IndexOfKey(key, index);
}

HRESULT ReplicaDescription::GetObjectCount(LONG* count) { return HandOutValue(LONG(objects_.count), count); }

HRESULT ReplicaDescription::GetObject(LONG index, IUnknown** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  // Valid positions run from 0 to count - 1: with three objects, index 3 gives E_FAIL and a null
  // *object.
  if (index < 0 || index >= objects_.count) return E_FAIL;
  *object = objects_[index];
  if (*object) (*object)->AddRef();
  return S_OK;
}

HRESULT ReplicaDescription::AddObject(IUnknown* object) {
  if (!object) return E_POINTER;
  const InterfacePtr<IReplicaObjectKey> key = KeyOf(object);
  if (!key) return E_NOINTERFACE;
  LONG index = -1;
  // A key already listed answers S_FALSE, and the list keeps its earlier object.
  if (IndexOfKey(key.Get(), &index) == S_OK) return S_FALSE;
  try {
    objects_.Add(object);
  } catch (char*) {  // the array found the heap exhausted
    return E_OUTOFMEMORY;
  }
  // The list's own reference, taken only after Add succeeded so that a failed Add leaves the count
  // unchanged.
  object->AddRef();
  return S_OK;
}

// The array gives storage back once more than 256 slots stand free (BaseArray's rule).
HRESULT ReplicaDescription::RemoveObject(IReplicaObjectKey* key) {
  if (!key) return E_POINTER;
  LONG index = -1;
  if (IndexOfKey(key, &index) != S_OK) return S_FALSE;
  IUnknown* removed = objects_[index];
  objects_.RemoveAt(1, index);
  // Gives up the list's reference after the slot is gone, so code run by the object's destruction
  // no longer finds it listed.
  if (removed) removed->Release();
  return S_OK;
}
