/*
 * Passes a spatial reference through a memory stream in both directions, so what one function
 * saves the other can load from plain bytes.
 */
#include "common/spatial_reference_bytes.h"

#include <cstdlib>
#include <cstring>

#include "wendle/duplicable.h"
#include "wendle/persistence.h"

HRESULT SavedReference(ISpatialReference* reference, InterfacePtr<IMemoryBlobStream>* saved) {
  InterfacePtr<IStream> stream;
  stream.Attach(CreateMemoryStream());
  if (!stream) return E_OUTOFMEMORY;
  const HRESULT hr = SaveObject(reference, stream.Get(), FALSE);
  if (FAILED(hr)) return hr;
  saved->QueryFrom(stream);
  return *saved ? S_OK : E_NOINTERFACE;
}

HRESULT LoadStoredReference(std::string_view bytes, InterfacePtr<ISpatialReference>* loaded) {
  *loaded = nullptr;
  InterfacePtr<IStream> stream;
  stream.Attach(CreateMemoryStream());
  auto blob = InterfacePtr<IMemoryBlobStream>::ConstructQuery(stream);
  void* copy = bytes.empty() ? nullptr : std::malloc(bytes.size());
  if (!blob || (!bytes.empty() && !copy)) {
    std::free(copy);
    return E_OUTOFMEMORY;
  }
  if (!bytes.empty()) std::memcpy(copy, bytes.data(), bytes.size());
  // Until AttachBuffer succeeds the copy belongs to this function, so a failure frees it here;
  // after success nothing here frees it any more.
  if (FAILED(blob->AttachBuffer(copy, uint32_t(bytes.size()), -1))) {
    std::free(copy);
    return E_OUTOFMEMORY;
  }
  static constexpr CLSID kAllowed[] = {CLSID_SpatialReference};
  const HRESULT hr =
      LoadObject(reinterpret_cast<void**>(loaded->Reset()), uuidof<ISpatialReference>(), stream.Get(), nullptr, kAllowed);
  // A failed load and one that yields no object both end as S_FALSE, which SUCCEEDED accepts:
  // callers have to look at *loaded before using it.
  if (FAILED(hr) || !*loaded) {
    *loaded = nullptr;
    return S_FALSE;
  }
  return S_OK;
}

