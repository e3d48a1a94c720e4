// FileByteStream: an IStream over a regular file, opened by path through IFileByteStream. Metadata
// documents decode embedded files into one; the memory stream loads and saves files through one.
// Created by CLSID_FileByteStream through the class table (or FileByteStream::Create).
//
// Bytes go straight to the file (no buffering): what Write answered S_OK for is in the file.
// Files that a stream creates get mode 0600 (owner read and write only), because they receive
// document contents: a caller that wants them shared changes the mode itself. Only regular files
// are opened: a directory, device or pipe is refused. The file descriptor is close-on-exec.
// Clone answers a second stream over the same open file with its own position. One object is used
// by one thread at a time.
#pragma once

#include <memory>

#include "ole/platform_object.h"
#include "ole/stream.h"

// Modes of IFileByteStream::Open.
inline constexpr int32_t kFileByteStreamRead = 1;   // an existing file, read only
inline constexpr int32_t kFileByteStreamWrite = 2;  // created or truncated, read and write

KES_INTERFACE(IFileByteStream, "f0f5686e-f330-4d0c-9bc7-0d3d992b86f6");
struct IFileByteStream : IUnknown {
  // Opens the file at `path` (UTF-16, converted to UTF-8) in `mode` and moves to its start; a file
  // open before is closed first. S_OK; E_POINTER for a null path; STG_E_INVALIDFUNCTION for another
  // mode; STG_E_FILENOTFOUND; STG_E_ACCESSDENIED; STG_E_INVALIDPARAMETER for a path that names no
  // regular file; STG_E_READFAULT for another failure. The stream is closed on failure.
  virtual HRESULT Open(LPCOLESTR path, int32_t mode) = 0;
};

KES_CLSID(FileByteStream, "e92770ba-1313-4e7c-aa42-8a0eb8287411");

class FileByteStream
    : public PlatformObject<FileByteStream, IStream, IFileByteStream, Via<ISequentialStream, IStream>> {
 public:
  // Every stream operation on a stream that is not open answers E_UNEXPECTED.
  // Read answers S_OK with fewer bytes at the end; STG_E_READFAULT when the file cannot be read.
  // Write writes all the bytes or fails: STG_E_ACCESSDENIED in read mode, STG_E_MEDIUMFULL when the
  // disk is full, STG_E_WRITEFAULT otherwise (*written tells what reached the file).
  HRESULT Read(void* buffer, ULONG bytes, ULONG* read) override;
  HRESULT Write(const void* buffer, ULONG bytes, ULONG* written) override;
  // Seek may move beyond the end; STG_E_INVALIDFUNCTION for a bad origin or a position before the
  // start. SetSize truncates or extends the file (zeros). CopyTo copies in blocks from the position.
  // Commit flushes the file to the disk (STG_E_WRITEFAULT when that fails); Revert does nothing;
  // region locks are not supported (STG_E_INVALIDFUNCTION). Stat gives the type and size, no name.
  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override;
  HRESULT SetSize(ULARGE_INTEGER size) override;
  HRESULT CopyTo(IStream* target, ULARGE_INTEGER bytes, ULARGE_INTEGER* read, ULARGE_INTEGER* written) override;
  HRESULT Commit(DWORD flags) override;
  HRESULT Revert() override;
  HRESULT LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER bytes, DWORD type) override;
  HRESULT UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER bytes, DWORD type) override;
  HRESULT Stat(STATSTG* stat, DWORD flags) override;
  HRESULT Clone(IStream** out) override;

  // IFileByteStream.
  HRESULT Open(LPCOLESTR path, int32_t mode) override;

 private:
  friend class PlatformObject<FileByteStream, IStream, IFileByteStream, Via<ISequentialStream, IStream>>;
  // The open file, shared by a stream and its clones; closed when the last of them lets it go.
  struct File;

  FileByteStream() = default;
  ~FileByteStream() override = default;

  // The file's size in bytes, or a failure code.
  HRESULT FileSize(uint64_t* size) const;

  std::shared_ptr<File> file_;
  int32_t mode_ = 0;
  uint64_t position_ = 0;
};
