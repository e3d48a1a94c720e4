#include "wendle/object_set.h"

#include <new>

namespace {

// The COM identity of `object` (its IUnknown), without a reference kept; `object` itself when it
// does not answer (a broken object is then its own identity).
IUnknown* IdentityOrSelf(IUnknown* object) noexcept {
  IUnknown* identity = nullptr;
  if (FAILED(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity))) || !identity) return object;
  identity->Release();
  return identity;
}

}  // namespace

ObjectSet::~ObjectSet() { RemoveAll(); }

HRESULT ObjectSet::Add(IUnknown* object) {
  if (!object) return E_POINTER;
  try {
    members_.push_back({object, IdentityOrSelf(object)});
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  object->AddRef();
  return S_OK;
}

HRESULT ObjectSet::Remove(IUnknown* object) {
  if (!object) return E_POINTER;
  const size_t at = Find(object);
  if (at == members_.size()) return S_FALSE;
  IUnknown* removed = members_[at].object;
  members_.erase(members_.begin() + ptrdiff_t(at));
  if (at < next_) --next_;  // the walk has passed it: the next member stays the next one
  removed->Release();
  return S_OK;
}

HRESULT ObjectSet::RemoveAll() {
  std::vector<Member> removed;
  removed.swap(members_);
  next_ = 0;
  for (const Member& member : removed) member.object->Release();
  return S_OK;
}

HRESULT ObjectSet::Contains(IUnknown* object, VARIANT_BOOL* contains) {
  if (!object || !contains) return E_POINTER;
  *contains = Find(object) < members_.size() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT ObjectSet::Next(IUnknown** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (next_ >= members_.size()) return S_FALSE;
  *object = members_[next_++].object;
  (*object)->AddRef();
  return S_OK;
}

HRESULT ObjectSet::Reset() {
  next_ = 0;
  return S_OK;
}

HRESULT ObjectSet::Count(LONG* count) {
  if (!count) return E_POINTER;
  *count = LONG(members_.size());
  return S_OK;
}

size_t ObjectSet::Find(IUnknown* object) const noexcept {
  IUnknown* identity = IdentityOrSelf(object);
  for (size_t i = 0; i < members_.size(); ++i)
    if (members_[i].identity == identity) return i;
  return members_.size();
}
