// Stream helpers shared by the wendle stream and persistence tests: a memory stream made from bytes,
// the bytes a stream holds, and a stream that records what is asked of it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ole/held_ref.h"
#include "ole/platform_object.h"
#include "ole/stream.h"
#include "wendle/persistence.h"

namespace wendle_test {

using Bytes = std::vector<uint8_t>;

// A memory stream holding `bytes`, positioned at the start.
inline ole::HeldRef<IStream> StreamOf(const Bytes& bytes) {
  ole::HeldRef<IStream> stream(CreateMemoryStream());
  EXPECT_EQ(WriteBytes(stream.get(), bytes.data(), ULONG(bytes.size())), S_OK);
  EXPECT_EQ(stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr), S_OK);
  return stream;
}

// Every byte of `stream`, read from its start; the position is left at the end.
inline Bytes BytesOf(IStream* stream) {
  STATSTG stat{};
  EXPECT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
  Bytes bytes(stat.cbSize.QuadPart);
  EXPECT_EQ(stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr), S_OK);
  EXPECT_EQ(ReadBytes(stream, bytes.data(), ULONG(bytes.size())), S_OK);
  return bytes;
}

// Little-endian bytes of an int32, to build streams by hand.
inline Bytes Int32Bytes(int32_t value) {
  auto u = uint32_t(value);
  return {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
}

// The 16-byte stream form of a GUID, as WriteGuid writes it.
inline Bytes GuidBytes(REFGUID guid) {
  ole::HeldRef<IStream> stream(CreateMemoryStream());
  EXPECT_EQ(WriteGuid(stream.get(), guid), S_OK);
  return BytesOf(stream.get());
}

inline Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Reads from fixed bytes and records the largest read asked for, so that a test can tell that a
// reader never asked for (nor allocated) what a hostile length announced. Stat is not answered, so
// readers learn the size by seeking. Writes are refused.
class RecordingStream : public PlatformObject<RecordingStream, IStream> {
 public:
  explicit RecordingStream(Bytes bytes) : bytes_(std::move(bytes)) {}

  HRESULT Read(void* buffer, ULONG bytes, ULONG* read) override {
    if (bytes > largestRead) largestRead = bytes;
    size_t n = position_ < bytes_.size() ? std::min<size_t>(bytes, bytes_.size() - position_) : 0;
    std::copy_n(bytes_.data() + position_, n, static_cast<uint8_t*>(buffer));
    position_ += n;
    if (read) *read = ULONG(n);
    return S_OK;
  }
  HRESULT Write(const void*, ULONG, ULONG*) override { return STG_E_ACCESSDENIED; }
  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override {
    int64_t base = origin == STREAM_SEEK_SET ? 0 : origin == STREAM_SEEK_CUR ? int64_t(position_) : int64_t(bytes_.size());
    if (base + move.QuadPart < 0) return STG_E_INVALIDFUNCTION;
    position_ = size_t(base + move.QuadPart);
    if (position) position->QuadPart = position_;
    return S_OK;
  }
  HRESULT SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
  HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
  HRESULT Commit(DWORD) override { return S_OK; }
  HRESULT Revert() override { return S_OK; }
  HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
  HRESULT Clone(IStream**) override { return E_NOTIMPL; }

  ULONG largestRead = 0;

 private:
  Bytes bytes_;
  size_t position_ = 0;
};

}  // namespace wendle_test
