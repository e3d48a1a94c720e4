/*
 * Reads a stream into a byte string chunk by chunk and wraps that string in a reference-counted
 * object that writes it back with one Write call. The byte count is checked before the object is
 * built, so a loaded picture holds at least one byte.
 */
#include "ole/picture.h"

#include <algorithm>
#include <string>

#include "ole/platform_object.h"

namespace {

class KeptPicture final : public PlatformObject<KeptPicture, IPicture> {
 public:
  explicit KeptPicture(std::string bytes) : bytes_(std::move(bytes)) {}

  HRESULT SaveAsFile(IStream* stream, BOOL, LONG* size) override {
    if (!stream) return E_POINTER;
    ULONG written = 0;
    const HRESULT hr = stream->Write(bytes_.data(), ULONG(bytes_.size()), &written);
    if (FAILED(hr)) return hr;
    if (written != bytes_.size()) return E_FAIL;
    if (size) *size = LONG(written);
    return S_OK;
  }

 private:
  std::string bytes_;
};

}  // namespace

HRESULT OleLoadPicture(IStream* stream, LONG size, BOOL, REFIID iid, void** out) try {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!stream) return E_POINTER;
  std::string bytes;
  char chunk[65536];
  for (;;) {
    // With size 100000 the passes ask for 65536, then 34464, then 0 bytes, which ends the loop. A
    // size of 0 or below reads until a short read.
    const ULONG want = size > 0 ? ULONG(std::min<size_t>(sizeof chunk, size_t(size) - bytes.size())) : ULONG(sizeof chunk);
    if (want == 0) break;
    ULONG read = 0;
    const HRESULT hr = stream->Read(chunk, want, &read);
    if (FAILED(hr)) return hr;
    bytes.append(chunk, read);
    if (read < want) break;
  }
  if (bytes.empty() || (size > 0 && bytes.size() != size_t(size))) return E_FAIL;
  KeptPicture* picture = KeptPicture::Create(std::move(bytes));
  if (!picture) return E_OUTOFMEMORY;
  const HRESULT hr = picture->QueryInterface(iid, out);
  // Drops the creation reference; after a failed QueryInterface this destroys the picture.
  picture->Release();
  return hr;
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}
