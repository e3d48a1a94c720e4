/*
 * Keeps a private copy of an object set while a messaging scope is open. The held pointer doubles
 * as the open flag: Begin sets it, Current shares it and End clears it.
 */
#include "common/related_message_scope.h"

HRESULT RelatedMessageScope::Begin(IObjectSet* objects, VARIANT_BOOL* started) noexcept {
  if (!started) return E_POINTER;
  *started = VARIANT_FALSE;
  if (!objects) return E_POINTER;
  if (set_) return S_FALSE;
  InterfacePtr<IObjectSet> copy;
  HRESULT hr = copy.CreateInstance(CLSID_ObjectSet, nullptr, CLSCTX_INPROC_SERVER);
  if (FAILED(hr)) return hr;
  hr = objects->Reset();
  InterfacePtr<IUnknown> member;
  while (SUCCEEDED(hr) && (hr = objects->Next(member.Reset())) == S_OK) hr = copy->Add(member.Get());
  if (FAILED(hr)) return hr;
  hr = objects->Reset();
  if (FAILED(hr)) return hr;
  // Stored only once copying and the final reset have succeeded, so a failure above leaves the
  // scope closed.
  set_ = std::move(copy);
  *started = VARIANT_TRUE;
  return S_OK;
}

HRESULT RelatedMessageScope::End() noexcept {
  if (!set_) return S_FALSE;
  set_.Release();
  return S_OK;
}

HRESULT RelatedMessageScope::Current(IObjectSet** objects) noexcept {
  if (!objects) return E_POINTER;
  *objects = set_.Get();
  if (!*objects) return S_FALSE;
  (*objects)->AddRef();
  return S_OK;
}
