/*
 * Serves stream calls with positioned system calls on one file descriptor. Open makes the
 * descriptor and records the mode; operations on the file check that it is there, and Write and
 * SetSize also that the mode allows changes. A stream and its clones share the descriptor, and so
 * the file's bytes and size, while each keeps its own position. CopyTo is built on Read and
 * therefore moves that position.
 */
#include "wendle/file_byte_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "system/text.h"
#include "wendle/persistence.h"

namespace {

// The block size CopyTo moves bytes in.
constexpr ULONG kCopyBlock = 64 * 1024;

// A path that runs through a plain file (ENOTDIR) or is too long counts as not found. EISDIR comes
// from opening a directory for writing; in read mode a directory does open, and the file type
// check in Open refuses it with the same code.
HRESULT OpenFailure(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG: return STG_E_FILENOTFOUND;
    case EACCES:
    case EPERM:
    case EROFS: return STG_E_ACCESSDENIED;
    case EISDIR: return STG_E_INVALIDPARAMETER;
    default: return STG_E_READFAULT;
  }
}

}  // namespace

// Owns the descriptor. Copying is deleted because a second owner would close the same number
// twice, perhaps after another file had taken it.
struct FileByteStream::File {
  explicit File(int fd) : fd(fd) {}
  ~File() { ::close(fd); }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  const int fd;
};

HRESULT FileByteStream::Open(LPCOLESTR path, int32_t mode) {
  // Closes the old descriptor only when no clone still holds it; a clone goes on using the old
  // file.
  file_.reset();
  mode_ = 0;
  position_ = 0;
  if (!path) return E_POINTER;
  if (mode != kFileByteStreamRead && mode != kFileByteStreamWrite) return STG_E_INVALIDFUNCTION;
  std::string name;
  try {
    name = Utf16ToUtf8(path);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  int flags = mode == kFileByteStreamRead ? O_RDONLY : O_RDWR | O_CREAT | O_TRUNC;
  // Non-blocking, so that a pipe without a writer is refused below instead of waiting.
  int fd = ::open(name.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
  if (fd < 0) return OpenFailure(errno);
  // Tests the descriptor, not the path, so the file checked is the file used even if the path
  // changes meanwhile.
  struct stat info{};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return STG_E_INVALIDPARAMETER;
  }
  // Until File exists nothing owns fd, so a failed allocation must close it by hand.
  try {
    file_ = std::make_shared<File>(fd);
  } catch (const std::bad_alloc&) {
    ::close(fd);
    return E_OUTOFMEMORY;
  }
  mode_ = mode;
  return S_OK;
}

HRESULT FileByteStream::FileSize(uint64_t* size) const {
  struct stat info{};
  if (::fstat(file_->fd, &info) != 0) return STG_E_READFAULT;
  *size = uint64_t(info.st_size);
  return S_OK;
}

HRESULT FileByteStream::Read(void* buffer, ULONG bytes, ULONG* read) {
  if (read) *read = 0;
  if (!file_) return E_UNEXPECTED;
  if (!buffer && bytes) return STG_E_INVALIDPOINTER;
  ULONG done = 0;
  while (done < bytes) {
    // pread leaves the descriptor's own offset alone, which lets clones keep separate positions.
    // With 100 bytes asked and 40 left in the file, the first call gives 40, the next 0, and the
    // answer is S_OK with *read 40.
    ssize_t n = ::pread(file_->fd, static_cast<char*>(buffer) + done, bytes - done, off_t(position_));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return STG_E_READFAULT;
    if (n == 0) break;
    done += ULONG(n);
    position_ += uint64_t(n);
    if (read) *read = done;
  }
  return S_OK;
}

HRESULT FileByteStream::Write(const void* buffer, ULONG bytes, ULONG* written) {
  if (written) *written = 0;
  if (!file_) return E_UNEXPECTED;
  if (mode_ != kFileByteStreamWrite) return STG_E_ACCESSDENIED;
  if (!buffer && bytes) return STG_E_INVALIDPOINTER;
  ULONG done = 0;
  while (done < bytes) {
    ssize_t n = ::pwrite(file_->fd, static_cast<const char*>(buffer) + done, bytes - done, off_t(position_));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno == ENOSPC || errno == EFBIG ? STG_E_MEDIUMFULL : STG_E_WRITEFAULT;
    done += ULONG(n);
    position_ += uint64_t(n);
    // Updated after each piece, so a later failure still reports what was written.
    if (written) *written = done;
  }
  return S_OK;
}

HRESULT FileByteStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) {
  if (!file_) return E_UNEXPECTED;
  uint64_t end = 0;
  // Only a seek from the end needs the file size; for other origins `end` stays 0.
  if (origin == STREAM_SEEK_END)
    if (HRESULT hr = FileSize(&end); FAILED(hr)) return hr;
  HRESULT hr = SeekTarget(position_, end, move, origin, &position_);
  if (SUCCEEDED(hr) && position) position->QuadPart = position_;
  return hr;
}

// The position stays put even if it now lies past the end: a Read there gives no bytes, and a
// Write leaves a gap that reads as zeros.
HRESULT FileByteStream::SetSize(ULARGE_INTEGER size) {
  if (!file_) return E_UNEXPECTED;
  if (mode_ != kFileByteStreamWrite) return STG_E_ACCESSDENIED;
  // A larger value would turn negative in the signed off_t.
  if (size.QuadPart > uint64_t(INT64_MAX)) return STG_E_INVALIDFUNCTION;
  int rc;
  do rc = ::ftruncate(file_->fd, off_t(size.QuadPart));
  while (rc != 0 && errno == EINTR);
  if (rc == 0) return S_OK;
  return errno == ENOSPC || errno == EFBIG ? STG_E_MEDIUMFULL : STG_E_WRITEFAULT;
}

HRESULT FileByteStream::CopyTo(IStream* target, ULARGE_INTEGER bytes, ULARGE_INTEGER* read,
                               ULARGE_INTEGER* written) {
  if (read) read->QuadPart = 0;
  if (written) written->QuadPart = 0;
  if (!file_) return E_UNEXPECTED;
  if (!target) return STG_E_INVALIDPOINTER;
  std::unique_ptr<char[]> block(new (std::nothrow) char[kCopyBlock]);
  if (!block) return E_OUTOFMEMORY;
  uint64_t left = bytes.QuadPart;
  while (left > 0) {
    ULONG got = 0, put = 0;
    // Asks for at most one block: 150000 bytes go as 65536, 65536 and 18928.
    if (HRESULT hr = Read(block.get(), ULONG(left < kCopyBlock ? left : kCopyBlock), &got); FAILED(hr)) return hr;
    if (got == 0) break;
    if (read) read->QuadPart += got;
    HRESULT hr = target->Write(block.get(), got, &put);
    // Counted before the failure check, so that a partly done write is reported too.
    if (written) written->QuadPart += put;
    if (FAILED(hr)) return hr;
    // A target that reports success but takes fewer bytes is treated as full.
    if (put < got) return STG_E_MEDIUMFULL;
    left -= got;
  }
  return S_OK;
}

HRESULT FileByteStream::Commit(DWORD) {
  if (!file_) return E_UNEXPECTED;
  // A read-only stream has nothing to flush.
  if (mode_ != kFileByteStreamWrite) return S_OK;
  return ::fdatasync(file_->fd) == 0 ? S_OK : STG_E_WRITEFAULT;
}

HRESULT FileByteStream::Revert() { return file_ ? S_OK : E_UNEXPECTED; }

HRESULT FileByteStream::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return STG_E_INVALIDFUNCTION; }

HRESULT FileByteStream::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return STG_E_INVALIDFUNCTION; }

HRESULT FileByteStream::Stat(STATSTG* stat, DWORD) {
  if (!stat) return STG_E_INVALIDPOINTER;
  if (!file_) return E_UNEXPECTED;
  uint64_t size = 0;
  if (HRESULT hr = FileSize(&size); FAILED(hr)) return hr;
  *stat = STATSTG{};
  stat->type = STGTY_STREAM;
  stat->cbSize.QuadPart = size;
  return S_OK;
}

HRESULT FileByteStream::Clone(IStream** out) {
  if (!out) return STG_E_INVALIDPOINTER;
  *out = nullptr;
  if (!file_) return E_UNEXPECTED;
  FileByteStream* copy = Create();
  if (!copy) return E_OUTOFMEMORY;
  // Sharing File keeps the descriptor open for the copy after this stream closes; the position is
  // copied once and then moves independently.
  copy->file_ = file_;
  copy->mode_ = mode_;
  copy->position_ = position_;
  *out = copy;
  return S_OK;
}
