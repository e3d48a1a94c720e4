// Stream helpers of the name-object tests: the bytes an object saves, a stream holding given bytes,
// a builder of expected byte layouts (little-endian fields, texts in the String form), and a stream
// that takes only so many bytes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "com/interface_ptr.h"
#include "ole/stream.h"
#include "wendle/memory_blob_stream.h"
#include "wendle/persistence.h"

namespace names_test {

using Bytes = std::vector<uint8_t>;

// Appends little-endian fields to a byte layout.
class Layout {
 public:
  template <class T>
  Layout& Value(T value) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
    bytes_.insert(bytes_.end(), bytes, bytes + sizeof value);
    return *this;
  }
  Layout& Text(const std::u16string& text) {
    Value(int32_t(text.size()));
    for (char16_t unit : text) Value(uint16_t(unit));
    return *this;
  }
  Layout& Guid(const GUID& guid) {
    Value(guid.Data1).Value(guid.Data2).Value(guid.Data3);
    bytes_.insert(bytes_.end(), guid.Data4, guid.Data4 + 8);
    return *this;
  }
  Layout& Raw(const Bytes& bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
  }
  Layout& NullObject() { return Guid(GUID{}).Value(int32_t(0)); }
  // `object` as SaveObject writes it: its class ID, the present mark 1, then what it saves.
  template <class I>
  Layout& Object(const InterfacePtr<I>& object);
  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
};

inline Bytes BytesOf(IStream* stream) {
  auto blob = InterfacePtr<IMemoryBlobStream>::ConstructQuery(stream);
  void* block = nullptr;
  uint32_t size = 0;
  if (!blob || FAILED(blob->GetBuffer(&block, &size))) return {};
  const auto* start = static_cast<const uint8_t*>(block);
  return Bytes(start, start + size);
}

// The bytes `object` saves through IPersistStream (empty when it fails).
template <class Object>
Bytes SavedBytes(const Object& object) {
  auto persist = InterfacePtr<IPersistStream>::ConstructQuery(object);
  InterfacePtr<IStream> stream;
  stream.Attach(CreateMemoryStream());
  if (!persist || FAILED(persist->Save(stream.Get(), TRUE))) return {};
  return BytesOf(stream.Get());
}

template <class I>
Layout& Layout::Object(const InterfacePtr<I>& object) {
  CLSID classId{};
  if (auto persist = InterfacePtr<IPersist>::ConstructQuery(object)) persist->GetClassID(&classId);
  return Guid(classId).Value(int32_t(1)).Raw(SavedBytes(object));
}

// A new object of class `classId` (empty when it cannot be made).
inline InterfacePtr<IUnknown> NewObject(const GUID& classId) {
  InterfacePtr<IUnknown> object;
  object.CreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER);
  return object;
}

// A memory stream holding `bytes`, positioned at its start.
inline InterfacePtr<IStream> StreamOf(const Bytes& bytes) {
  InterfacePtr<IStream> stream;
  stream.Attach(CreateMemoryStream());
  if (!bytes.empty()) WriteBytes(stream.Get(), bytes.data(), ULONG(bytes.size()));
  stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr);
  return stream;
}

// Loads `bytes` into `object` through IPersistStream.
template <class Object>
HRESULT LoadBytes(const Object& object, const Bytes& bytes) {
  auto persist = InterfacePtr<IPersistStream>::ConstructQuery(object);
  return persist ? persist->Load(StreamOf(bytes).Get()) : E_NOINTERFACE;
}

// A memory stream that takes at most `capacity` bytes in all: a write beyond them stores what fits and
// answers S_OK with the smaller count, as a stream on a full medium may.
class CappedStream final : public ComObject<IStream> {
 public:
  explicit CappedStream(ULONG capacity) : ComObjectOn(nullptr), room_(capacity) { inner_.Attach(CreateMemoryStream()); }

  HRESULT Read(void* buffer, ULONG bytes, ULONG* read) override { return inner_->Read(buffer, bytes, read); }
  HRESULT Write(const void* buffer, ULONG bytes, ULONG* written) override {
    ULONG taken = 0;
    const HRESULT hr = inner_->Write(buffer, std::min(bytes, room_), &taken);
    room_ -= taken;
    if (written) *written = taken;
    return hr;
  }
  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override {
    return inner_->Seek(move, origin, position);
  }
  HRESULT SetSize(ULARGE_INTEGER size) override { return inner_->SetSize(size); }
  HRESULT CopyTo(IStream* target, ULARGE_INTEGER bytes, ULARGE_INTEGER* read, ULARGE_INTEGER* written) override {
    return inner_->CopyTo(target, bytes, read, written);
  }
  HRESULT Commit(DWORD flags) override { return inner_->Commit(flags); }
  HRESULT Revert() override { return inner_->Revert(); }
  HRESULT LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER bytes, DWORD type) override {
    return inner_->LockRegion(offset, bytes, type);
  }
  HRESULT UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER bytes, DWORD type) override {
    return inner_->UnlockRegion(offset, bytes, type);
  }
  HRESULT Stat(STATSTG* stat, DWORD flags) override { return inner_->Stat(stat, flags); }
  HRESULT Clone(IStream** out) override { return inner_->Clone(out); }

 private:
  InterfacePtr<IStream> inner_;
  ULONG room_;
};

// The answer of `object`'s IPersistStream::Save into a CappedStream of `capacity` bytes.
template <class Object>
HRESULT SaveCapped(const Object& object, ULONG capacity) {
  auto persist = InterfacePtr<IPersistStream>::ConstructQuery(object);
  InterfacePtr<IStream> stream;
  stream.Attach(new CappedStream(capacity));
  return persist ? persist->Save(stream.Get(), TRUE) : E_NOINTERFACE;
}

}  // namespace names_test
