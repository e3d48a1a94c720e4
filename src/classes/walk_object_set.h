// WalkObjectSet: the one walk over the members of an object set that the object classes make when
// they fire events for a set or message the objects related to it. Stateless.
#pragma once

#include "com/interface_ptr.h"
#include "wendle/object_set.h"

// Walks `set` from its first member, `each` (HRESULT(IUnknown*)) for every member, its first failure
// ending the walk and returned. E_FAIL when the set is null, cannot be reset before or after, or a
// member cannot be read; else S_OK with the set reset.
template <class Each>
HRESULT WalkObjectSet(IObjectSet* set, Each each) noexcept {
  if (!set || FAILED(set->Reset())) return E_FAIL;
  InterfacePtr<IUnknown> member;
  HRESULT next;
  while ((next = set->Next(member.Reset())) == S_OK) {
    const HRESULT hr = each(member.Get());
    if (FAILED(hr)) return hr;
  }
  if (FAILED(next) || FAILED(set->Reset())) return E_FAIL;
  return S_OK;
}
