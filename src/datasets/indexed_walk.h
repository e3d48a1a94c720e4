// The walk of an indexed enumerator (KesObjectClasses, ContainerItemEnumerator): the element at the
// position of a source read by position, over a count read once. Stateless.
#pragma once

#include "ole/unknown.h"

// E_POINTER for a null `out`; else *out is null, then E_FAIL without a source, S_FALSE at or past
// `count`; otherwise the position moves on first (a failing fetch still uses it up) and
// `fetch(p, out)` is asked for the element at p: its failure is answered with *out null, any success
// is S_OK.
template <class Element, class Fetch>
HRESULT NextByPosition(bool hasSource, LONG count, LONG* position, Fetch fetch, Element** out) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!hasSource) return E_FAIL;
  if (*position >= count) return S_FALSE;
  const HRESULT hr = fetch((*position)++, out);
  if (FAILED(hr)) {
    if (*out) (*out)->Release();
    *out = nullptr;
    return hr;
  }
  return S_OK;
}
