// WeakObjectCache: one name-keyed cache of live datasets that a workspace keeps, so that opening a
// feature dataset, object class or relationship class of a name that is still open hands out the
// same object. WorkspaceBase owns three (IWorkspaceObjectCache): feature datasets and object classes
// keyed by the name lower-cased, relationship classes by the name exactly as given. The provider's
// open operations look an object up before making it and add it after; the object removes itself
// before it dies. Keys are compared exactly after that folding, in a StringHash of 17 buckets.
//
// The cache holds no references: each value is a raw pointer to a live object, because the object's
// own lifetime decides when it leaves (a held reference would keep every opened dataset alive for
// the workspace's life). Nothing here ever AddRefs or Releases a cached object except Find, which
// hands out a new reference for its caller. Not copyable; one thread at a time.
#pragma once

#include <memory>

#include "com/string_hash.h"
#include "ole/unknown.h"

class WeakObjectCache {
 public:
  enum class KeyFolding { kLowerCase, kAsGiven };

  // An empty cache whose keys are the names folded as `folding` says; its table is made by the
  // first Add, so that a workspace is made without allocating.
  explicit WeakObjectCache(KeyFolding folding) noexcept : folding_(folding) {}
  WeakObjectCache(const WeakObjectCache&) = delete;
  WeakObjectCache& operator=(const WeakObjectCache&) = delete;
  // Frees the entries; the cached objects are not touched.
  ~WeakObjectCache() = default;

  // The object cached under `name` (null is the empty name), with one added reference for the
  // caller: S_OK; S_FALSE with *object null when none is. E_POINTER for a null out-pointer;
  // E_OUTOFMEMORY (reported) when the folded key cannot be made.
  HRESULT Find(BSTR name, IUnknown** object) noexcept;
  // Caches `object` under `name`, neither referencing it nor releasing an object it replaces:
  // S_OK when the name was cached and only its object was replaced; S_FALSE when a new entry was
  // made. E_POINTER for a null object; E_OUTOFMEMORY (reported; the cache unchanged).
  HRESULT Add(BSTR name, IUnknown* object) noexcept;
  // Forgets the entry of `name` without releasing its object: S_OK; S_FALSE when there was none.
  // E_OUTOFMEMORY (reported) when the folded key cannot be made.
  HRESULT Remove(BSTR name) noexcept;

  // Whether `test(object)` answers true for a cached object, asked in the cache's order (bucket by
  // bucket, each chain in ascending hash) until one does. The object is handed out as cached (no
  // reference added); `test` must not change the cache.
  template <class Test>
  bool AnyOf(Test test) const {
    if (!entries_) return false;
    for (const auto& entry : *entries_)
      if (test(entry.value)) return true;
    return false;
  }

  // The number of entries.
  int32_t Count() const noexcept { return entries_ ? entries_->Count() : 0; }

 private:
  // The key of `name`: lower-cased or as given. Throws std::bad_alloc.
  String KeyOf(BSTR name) const;

  KeyFolding folding_;
  std::unique_ptr<StringHash<IUnknown*>> entries_;  // weak values: see the paragraph on references
};
