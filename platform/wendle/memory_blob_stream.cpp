/*
 * Keeps a byte stream in one memory block, described by block_, size_, capacity_ and owned_, with
 * position_ as a separate 64-bit cursor. Write and SetSize change the length through Resize, which
 * alone grows a block and zero-fills the new bytes; Clone uses it too, on the copy. AttachBuffer
 * and LoadFromFile swap the whole block and rewind. size_ never exceeds capacity_, but position_
 * may lie past size_, so Read and CopyTo compare the two before subtracting.
 */
#include "wendle/memory_blob_stream.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "ole/held_ref.h"
#include "wendle/file_byte_stream.h"
#include "wendle/persistence.h"

namespace {

// The largest size GetBuffer and Size can report.
constexpr uint64_t kMaxSize = UINT32_MAX;

// The capacity to grow an owned block to so that it holds `size` bytes: doubling, at least 64 bytes.
uint32_t GrownCapacity(uint32_t capacity, uint64_t size) {
  // Capacity 0 asked for 10 bytes gives 64; capacity 64 asked for 200 doubles to 128 and is then
  // raised to 200. The arithmetic is 64-bit so that doubling 3 GiB reaches the cap instead of
  // wrapping.
  uint64_t grown = capacity < 32 ? 64 : uint64_t(capacity) * 2;
  if (grown < size) grown = size;
  return uint32_t(grown > kMaxSize ? kMaxSize : grown);
}

// A file stream opened on `path` in `mode`, into `file`.
HRESULT OpenFile(LPCOLESTR path, int32_t mode, ole::HeldRef<FileByteStream>& file) {
  file.reset(FileByteStream::Create());
  return file ? file->Open(path, mode) : E_OUTOFMEMORY;
}

}  // namespace

IStream* CreateMemoryStream() { return MemoryBlobStream::Create(); }

MemoryBlobStream::~MemoryBlobStream() { DropBlock(); }

void MemoryBlobStream::DropBlock() {
  if (owned_) std::free(block_);
  block_ = nullptr;
  size_ = capacity_ = 0;
  // An empty stream counts as owning its block, so after a borrowed block is dropped the next
  // Resize may allocate.
  owned_ = true;
}

HRESULT MemoryBlobStream::Resize(uint64_t size) {
  if (size > kMaxSize) return STG_E_MEDIUMFULL;
  if (size > capacity_) {
    if (!owned_) return STG_E_MEDIUMFULL;
    uint32_t capacity = GrownCapacity(capacity_, size);
    // realloc leaves the old block intact when it fails, so block_ is replaced only after the
    // check.
    void* grown = std::realloc(block_, capacity);
    if (!grown) return E_OUTOFMEMORY;
    block_ = static_cast<uint8_t*>(grown);
    capacity_ = capacity;
  }
  // Also needed when the capacity already suffices: after shrinking from 10 to 4 bytes, growing
  // back to 10 must clear the six old bytes.
  if (size > size_) std::memset(block_ + size_, 0, size_t(size - size_));
  size_ = uint32_t(size);
  return S_OK;
}

HRESULT MemoryBlobStream::Read(void* buffer, ULONG bytes, ULONG* read) {
  if (read) *read = 0;
  if (!buffer && bytes) return STG_E_INVALIDPOINTER;
  uint64_t available = position_ < size_ ? size_ - position_ : 0;
  // With size 10, position 8 and 5 bytes asked for, 2 are available and n is 2; the minimum is
  // taken in 64 bits before narrowing.
  ULONG n = ULONG(available < bytes ? available : bytes);
  if (n) std::memcpy(buffer, block_ + position_, n);
  position_ += n;
  if (read) *read = n;
  return S_OK;
}

HRESULT MemoryBlobStream::Write(const void* buffer, ULONG bytes, ULONG* written) {
  if (written) *written = 0;
  if (!buffer && bytes) return STG_E_INVALIDPOINTER;
  // Returns before Resize, so an empty write at a position past the end does not extend the
  // stream.
  if (!bytes) return S_OK;
  uint64_t end = position_ + bytes;
  if (end > size_) {
    HRESULT hr = Resize(end);
    if (FAILED(hr)) return hr;
  }
  std::memmove(block_ + position_, buffer, bytes);
  position_ = end;
  if (written) *written = bytes;
  return S_OK;
}

HRESULT MemoryBlobStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) {
  // SeekTarget writes its target only on success, so position_ can be passed directly and survives
  // a failed seek.
  HRESULT hr = SeekTarget(position_, size_, move, origin, &position_);
  if (SUCCEEDED(hr) && position) position->QuadPart = position_;
  return hr;
}

HRESULT MemoryBlobStream::SetSize(ULARGE_INTEGER size) { return Resize(size.QuadPart); }

HRESULT MemoryBlobStream::CopyTo(IStream* target, ULARGE_INTEGER bytes, ULARGE_INTEGER* read,
                                 ULARGE_INTEGER* written) {
  if (read) read->QuadPart = 0;
  if (written) written->QuadPart = 0;
  if (!target) return STG_E_INVALIDPOINTER;
  uint64_t available = position_ < size_ ? size_ - position_ : 0;
  ULONG n = ULONG(available < bytes.QuadPart ? available : bytes.QuadPart);
  const uint8_t* source = n ? block_ + position_ : nullptr;
  // Copying into this very stream may move the block while it is written: copy the bytes first.
  std::unique_ptr<uint8_t[]> own;
  if (n && target == static_cast<IStream*>(this)) {
    own.reset(new (std::nothrow) uint8_t[n]);
    if (!own) return E_OUTOFMEMORY;
    source = static_cast<const uint8_t*>(std::memcpy(own.get(), source, n));
  }
  // Advance before writing: when the target is this stream, Write goes on from the new position.
  // Copying 2 bytes of "abcd" from position 0 gives "abab" and leaves the position at 4.
  position_ += n;
  ULONG put = 0;
  HRESULT hr = n ? target->Write(source, n, &put) : S_OK;
  if (read) read->QuadPart = n;
  if (written) written->QuadPart = put;
  return hr;
}

HRESULT MemoryBlobStream::Commit(DWORD) { return S_OK; }

HRESULT MemoryBlobStream::Revert() { return S_OK; }

HRESULT MemoryBlobStream::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return STG_E_INVALIDFUNCTION; }

HRESULT MemoryBlobStream::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return STG_E_INVALIDFUNCTION; }

HRESULT MemoryBlobStream::Stat(STATSTG* stat, DWORD) {
  if (!stat) return STG_E_INVALIDPOINTER;
  *stat = STATSTG{};
  stat->type = STGTY_STREAM;
  stat->cbSize.QuadPart = size_;
  return S_OK;
}

HRESULT MemoryBlobStream::Clone(IStream** out) {
  if (!out) return STG_E_INVALIDPOINTER;
  *out = nullptr;
  ole::HeldRef<MemoryBlobStream> copy(Create());
  if (!copy) return E_OUTOFMEMORY;
  if (size_) {
    HRESULT hr = copy->Resize(size_);
    if (FAILED(hr)) return hr;
    std::memcpy(copy->block_, block_, size_);
  }
  copy->position_ = position_;
  *out = copy.release();
  return S_OK;
}

HRESULT MemoryBlobStream::AttachBuffer(void* block, uint32_t bytes, int32_t ownership) {
  if (!block && bytes) return E_POINTER;
  // Attaching the block already held must not free it first.
  if (block != block_) DropBlock();
  block_ = static_cast<uint8_t*>(block);
  // Capacity equals size, so a borrowed block has no spare room and Resize refuses to go beyond
  // it.
  size_ = capacity_ = block ? bytes : 0;
  owned_ = ownership != 0;
  position_ = 0;
  return S_OK;
}

HRESULT MemoryBlobStream::GetBuffer(void** block, uint32_t* bytes) {
  if (!block || !bytes) return E_POINTER;
  *block = size_ ? block_ : nullptr;
  *bytes = size_;
  return S_OK;
}

HRESULT MemoryBlobStream::Size(uint32_t* bytes) {
  if (!bytes) return E_POINTER;
  *bytes = size_;
  return S_OK;
}

HRESULT MemoryBlobStream::LoadFromFile(LPCOLESTR path) {
  ole::HeldRef<FileByteStream> file;
  HRESULT hr = OpenFile(path, kFileByteStreamRead, file);
  if (FAILED(hr)) return hr;
  ULONGLONG size = 0;
  if (FAILED(hr = StreamRemaining(file.get(), &size))) return hr;
  if (size > kMaxSize) return STG_E_MEDIUMFULL;
  // Read into a block of our own first, so that a failure leaves the stream as it was.
  uint8_t* bytes = static_cast<uint8_t*>(std::malloc(size ? size_t(size) : 1));
  if (!bytes) return E_OUTOFMEMORY;
  if (FAILED(hr = ReadBytes(file.get(), bytes, ULONG(size)))) {
    std::free(bytes);
    return hr;
  }
  // DropBlock also sets owned_, which makes the malloc block below the stream's to free.
  DropBlock();
  block_ = bytes;
  size_ = capacity_ = uint32_t(size);
  position_ = 0;
  return S_OK;
}

HRESULT MemoryBlobStream::SaveToFile(LPCOLESTR path) {
  ole::HeldRef<FileByteStream> file;
  HRESULT hr = OpenFile(path, kFileByteStreamWrite, file);
  return SUCCEEDED(hr) ? WriteBytes(file.get(), block_, size_) : hr;
}
