/*
 * Forwards to CoCreateInstance after rejecting a null out-pointer, and nulls *out whenever
 * creation fails.
 */
#include "wendle/create_instance.h"

#include "ole/object_creation.h"

HRESULT WendleCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  HRESULT hr = CoCreateInstance(clsid, outer, context, iid, out);
  if (FAILED(hr)) *out = nullptr;
  return hr;
}
