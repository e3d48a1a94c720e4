/*
 * Looks up, adds and removes entries by a key that KeyOf makes from the name. Each operation folds
 * the name inside GuardOutOfMemory, because making strings and table entries may throw while these
 * methods are noexcept.
 */
#include "workspace/weak_object_cache.h"

#include "com/out_of_memory_guard.h"
#include "interfaces/workspace_services.h"
#include "wendle/hand_out.h"

namespace {
constexpr int32_t kBucketCount = 17;
}  // namespace

String WeakObjectCache::KeyOf(BSTR name) const {
  String key = TextOf(name);
  // Under kLowerCase "Roads" and "ROADS" reach one entry; under kAsGiven they are two.
  if (folding_ == KeyFolding::kLowerCase) key.MakeLower();
  return key;
}

HRESULT WeakObjectCache::Find(BSTR name, IUnknown** object) noexcept {
  if (!object) return E_POINTER;
  *object = nullptr;
  return GuardOutOfMemory(IID_IWorkspaceObjectCache, [&] {
    IUnknown* const* cached = entries_ ? entries_->Find(KeyOf(name).c_str()) : nullptr;
    if (!cached) return S_FALSE;
    *object = *cached;
    (*object)->AddRef();
    return S_OK;
  });
}

HRESULT WeakObjectCache::Add(BSTR name, IUnknown* object) noexcept {
  if (!object) return E_POINTER;
  return GuardOutOfMemory(IID_IWorkspaceObjectCache, [&] {
    const String key = KeyOf(name);
    if (!entries_) entries_ = std::make_unique<StringHash<IUnknown*>>(kBucketCount);
    // Set answers true when the key was there already, so S_OK means a replacement.
    return entries_->Set(key.c_str(), object) ? S_OK : S_FALSE;
  });
}

HRESULT WeakObjectCache::Remove(BSTR name) noexcept {
  return GuardOutOfMemory(IID_IWorkspaceObjectCache,
                          [&] { return entries_ && entries_->Remove(KeyOf(name).c_str()) ? S_OK : S_FALSE; });
}
