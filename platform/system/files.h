// Files and paths: the temporary folder, temporary files, existence and size tests, log files and
// whole-file locks.
// Paths are UTF-16 here and UTF-8 on disk. A path holding a NUL unit names no file. Every descriptor
// is opened close-on-exec. Thread-safe.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "ole/types.h"

// Writes the temporary folder ($TMPDIR when it is an absolute path, else "/tmp"), always ending in
// '/', NUL-terminated, and answers its length. When it does not fit, writes nothing and answers the
// units needed including the NUL.
DWORD GetTempPathW(DWORD units, LPWSTR buffer);

// Opens a new read/write file in the temporary folder that no name reaches and that vanishes when its
// descriptor is closed (the prefix names it only while it is being made). -1 on failure.
int OpenTempFileDeleteOnClose(std::u16string_view prefix);

// Creates a new empty file "<folder><prefix>XXXXXX" (mode 0600; a '/' is put after the folder when
// missing) and answers its full path; empty when none can be made. The file stays.
std::u16string CreateUniqueTempFile(std::u16string_view folder, std::u16string_view prefix);

// True when anything (file, folder, link) has this name.
bool FileExists(std::u16string_view path);

// The size in bytes of the regular file at `path`; nullopt when it cannot be opened or is no regular file.
std::optional<uint64_t> FileSize(std::u16string_view path);

// Creates or truncates the log file at `path` for writing (mode 0600 when new) and answers a C stream
// on it. Refuses a symbolic link as the last part of the path and anything but a regular file.
// Null on failure.
FILE* OpenLogFile(std::u16string_view path);

// What a FileLock operation came to.
enum class FileLockResult {
  kDone,
  kHeldElsewhere,  // another lock prevents it (Lock)
  kMisuse,         // Open with a file open; Lock or Unlock without one
  kInvalidPath,    // empty, or holding a NUL
  kAccessDenied,   // no right to the file, a symbolic link as the last part, or no regular file
  kPathNotFound,   // the folder is missing
  kFailed,         // anything else the system refused
};

// A whole-file advisory lock that belongs to one open of a file (an open-file-description lock):
// two FileLocks conflict even in one process, a lock goes when its FileLock closes, and closing
// another descriptor of the file does not end it. The file is left in place. Not copyable; one
// thread at a time.
class FileLock {
 public:
  FileLock() = default;
  ~FileLock() { Close(); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Opens the regular file at `path` for reading and writing, making it (mode 0644) when missing.
  // kDone; kMisuse, kInvalidPath, kAccessDenied, kPathNotFound, kFailed (nothing open).
  FileLockResult Open(std::u16string_view path);
  // Locks the whole open file, shared or exclusive, without waiting; a held lock changes kind, and
  // stays as it was when the change is refused. kDone; kHeldElsewhere; kMisuse; kFailed.
  FileLockResult Lock(bool exclusive);
  // Gives up the lock; the file stays open. kDone; kMisuse; kFailed.
  FileLockResult Unlock();
  // Closes the file, which ends its lock.
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

 private:
  FileLockResult SetLock(short type);

  int fd_ = -1;
};
