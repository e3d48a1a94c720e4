// MemoryBlobStream: an IStream over one block of memory, and the blob value of the library. A blob
// column value is a VT_UNKNOWN holding one of these; objects are persisted into one (SaveObject);
// rows receive their value-cell arrays through one (AttachBuffer with a borrowed block, GetBuffer).
// Created by CLSID_MemoryBlobStream through the class table, or by CreateMemoryStream (persistence.h).
//
// The stream owns its block unless the block was attached as borrowed: an owned block grows as
// writes need (up to 4 GiB - 1 bytes, the largest size GetBuffer can report) and is freed with
// free(); a borrowed block stays the caller's, keeps its address, and a write or SetSize beyond
// its size answers STG_E_MEDIUMFULL instead of reallocating memory the stream does not own.
// GetBuffer hands out the block itself: writing through it changes the stream's bytes in place,
// and the address stays valid until the next Write, SetSize, AttachBuffer or LoadFromFile.
// Clone answers an independent copy (an owned block holding the same bytes, at the same position).
// One object is used by one thread at a time.
#pragma once

#include "ole/platform_object.h"
#include "ole/stream.h"

KES_INTERFACE(IMemoryBlobStream, "8aac958c-d2a6-469b-9d11-e9ae93efafb9");
struct IMemoryBlobStream : IUnknown {
  // Replaces the stream's bytes by `block` of `bytes` bytes and moves to the start; the old block
  // is freed when the stream owned it. `ownership` non-zero (the callers pass -1): the stream takes
  // the block, which must come from malloc, calloc or CoTaskMemAlloc, and frees it; 0: the block is
  // borrowed and must outlive its use by the stream. A null block with 0 bytes empties the stream.
  // S_OK; E_POINTER for a null block with bytes; the stream is unchanged on failure.
  virtual HRESULT AttachBuffer(void* block, uint32_t bytes, int32_t ownership) = 0;
  // The block and the stream's size in bytes (null and 0 when empty). S_OK; E_POINTER for a null
  // out-pointer.
  virtual HRESULT GetBuffer(void** block, uint32_t* bytes) = 0;
  // The stream's size in bytes. S_OK; E_POINTER for a null out-pointer.
  virtual HRESULT Size(uint32_t* bytes) = 0;
  // Replaces the bytes by the contents of the file at `path` (a regular file) and moves to the
  // start. S_OK; the codes of FileByteStream::Open; STG_E_MEDIUMFULL for a file of 4 GiB or more;
  // E_OUTOFMEMORY; STG_E_READFAULT. The stream is unchanged on failure.
  virtual HRESULT LoadFromFile(LPCOLESTR path) = 0;
  // Writes all the bytes to the file at `path`, created (mode 0600) or truncated. The position
  // does not move. S_OK; the codes of FileByteStream::Open and Write.
  virtual HRESULT SaveToFile(LPCOLESTR path) = 0;
};

KES_CLSID(MemoryBlobStream, "4b8996f3-ec8b-45f8-95aa-1f9f11738497");

class MemoryBlobStream
    : public PlatformObject<MemoryBlobStream, IStream, IMemoryBlobStream, Via<ISequentialStream, IStream>> {
 public:
  // ISequentialStream. Read answers S_OK with fewer bytes at the end (none beyond it);
  // STG_E_INVALIDPOINTER for a null buffer. Write beyond the end grows the stream, zero-filling any
  // gap: STG_E_MEDIUMFULL past a borrowed block or past 4 GiB - 1, E_OUTOFMEMORY, and nothing is
  // written on failure (*written 0).
  HRESULT Read(void* buffer, ULONG bytes, ULONG* read) override;
  HRESULT Write(const void* buffer, ULONG bytes, ULONG* written) override;
  // IStream. Seek may move beyond the end; STG_E_INVALIDFUNCTION for a bad origin or a position
  // before the start (the position is kept). SetSize zero-fills when it grows (codes as Write) and
  // keeps the position. CopyTo writes the bytes from the position to `target` and advances by the
  // bytes read. Commit and Revert do nothing (S_OK); region locks are not supported
  // (STG_E_INVALIDFUNCTION). Stat gives the type and size, never a name.
  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override;
  HRESULT SetSize(ULARGE_INTEGER size) override;
  HRESULT CopyTo(IStream* target, ULARGE_INTEGER bytes, ULARGE_INTEGER* read, ULARGE_INTEGER* written) override;
  HRESULT Commit(DWORD flags) override;
  HRESULT Revert() override;
  HRESULT LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER bytes, DWORD type) override;
  HRESULT UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER bytes, DWORD type) override;
  HRESULT Stat(STATSTG* stat, DWORD flags) override;
  HRESULT Clone(IStream** out) override;

  // IMemoryBlobStream.
  HRESULT AttachBuffer(void* block, uint32_t bytes, int32_t ownership) override;
  HRESULT GetBuffer(void** block, uint32_t* bytes) override;
  HRESULT Size(uint32_t* bytes) override;
  HRESULT LoadFromFile(LPCOLESTR path) override;
  HRESULT SaveToFile(LPCOLESTR path) override;

 private:
  friend class PlatformObject<MemoryBlobStream, IStream, IMemoryBlobStream, Via<ISequentialStream, IStream>>;
  MemoryBlobStream() = default;
  ~MemoryBlobStream() override;

  // Frees the block when owned and forgets it.
  void DropBlock();
  // Makes room for `size` bytes (zero-filling from the current size) and sets the size.
  HRESULT Resize(uint64_t size);

  uint8_t* block_ = nullptr;
  uint32_t size_ = 0;
  uint32_t capacity_ = 0;
  bool owned_ = true;
  uint64_t position_ = 0;
};

// Another name the callers use for the same class.
using ByteBufferStream = MemoryBlobStream;
inline constexpr const CLSID& CLSID_ByteBufferStream = CLSID_MemoryBlobStream;
