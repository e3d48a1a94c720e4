/*
 * Puts POSIX file calls behind UTF-16 paths, which are narrowed to UTF-8 first and refused when
 * they hold a NUL. Named temporary files are made by one helper, which hands back both the
 * descriptor and the name. Where only a regular file will do, the test is made with fstat on the
 * descriptor already open, so the name cannot come to mean another file between test and use.
 * FileLock keeps one descriptor, -1 when closed, and must be opened before it can lock or unlock.
 */
#include "system/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "system/text.h"

namespace {

// The UTF-8 form of a path; nullopt when it holds a NUL.
std::optional<std::string> NarrowPath(std::u16string_view path) {
  // A NUL would end the C string early, so the call would act on a shorter path than the one
  // given.
  if (path.find(u'\0') != std::u16string_view::npos) return std::nullopt;
  return Utf16ToUtf8(path);
}

std::string TempFolder() {
  const char* folder = std::getenv("TMPDIR");
  // Both choices start with '/', so the path is never empty and back() below is valid.
  std::string path = folder && folder[0] == '/' ? folder : "/tmp";
  if (path.back() != '/') path.push_back('/');
  return path;
}

// mkstemp on "<folder><prefix>XXXXXX": the descriptor and the name made, or -1.
int MakeUniqueFile(std::string folder, std::u16string_view prefix, std::string& made) {
  const auto narrowPrefix = NarrowPath(prefix);
  // A '/' in the prefix would place the file outside the given folder.
  if (folder.empty() || !narrowPrefix || narrowPrefix->find('/') != std::string::npos) return -1;
  if (folder.back() != '/') folder.push_back('/');
  made = folder + *narrowPrefix + "XXXXXX";
  // Overwrites the six X's in `made` with the letters chosen, so `made` holds the real name
  // afterwards.
  return mkostemp(made.data(), O_CLOEXEC);
}

}  // namespace

DWORD GetTempPathW(DWORD units, LPWSTR buffer) {
  const std::u16string path = Utf8ToUtf16(TempFolder());
  // "/tmp/" has 5 units: a buffer of 5 gets the answer 6 and no text, a buffer of 6 gets the text
  // and the answer 5. An answer below `units` therefore means success.
  if (!buffer || units <= path.size()) return static_cast<DWORD>(path.size() + 1);
  std::copy(path.begin(), path.end(), buffer);
  buffer[path.size()] = u'\0';
  return static_cast<DWORD>(path.size());
}

int OpenTempFileDeleteOnClose(std::u16string_view prefix) {
  const std::string folder = TempFolder();
  const int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  // A file system without anonymous files: make a named one and remove the name at once.
  std::string made;
  const int named = MakeUniqueFile(folder, prefix, made);
  // The open descriptor keeps the file alive without its name until it is closed.
  if (named >= 0) unlink(made.c_str());
  return named;
}

std::u16string CreateUniqueTempFile(std::u16string_view folder, std::u16string_view prefix) {
  const auto narrowFolder = NarrowPath(folder);
  std::string made;
  const int fd = narrowFolder ? MakeUniqueFile(*narrowFolder, prefix, made) : -1;
  if (fd < 0) return {};
  close(fd);
  return Utf8ToUtf16(made);
}

bool FileExists(std::u16string_view path) {
  const auto narrow = NarrowPath(path);
  struct stat info;
  // lstat does not follow links, so a link whose target is missing still counts as existing.
  return narrow && !narrow->empty() && lstat(narrow->c_str(), &info) == 0;
}

std::optional<uint64_t> FileSize(std::u16string_view path) {
  const auto narrow = NarrowPath(path);
  if (!narrow) return std::nullopt;
  // O_NONBLOCK keeps a FIFO without a writer from stalling the open, and O_NOCTTY keeps a terminal
  // from becoming the controlling one.
  const int fd = open(narrow->c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat info;
  const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  close(fd);
  return regular ? std::optional<uint64_t>(static_cast<uint64_t>(info.st_size)) : std::nullopt;
}

FILE* OpenLogFile(std::u16string_view path) {
  const auto narrow = NarrowPath(path);
  if (!narrow) return nullptr;
  // Non-blocking so that a pipe without a reader fails at once instead of hanging; then only a
  // regular file is kept.
  const int fd = open(narrow->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
  if (fd < 0) return nullptr;
  struct stat info;
  const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  FILE* stream = regular ? fdopen(fd, "w") : nullptr;
  // Once fdopen succeeds the stream owns the descriptor and fclose closes it; it is closed here
  // only when no stream was made.
  if (!stream) close(fd);
  return stream;
}

// FileLock

FileLockResult FileLock::Open(std::u16string_view path) {
  // Opening again would overwrite fd_, losing the old descriptor with its lock still held.
  if (fd_ >= 0) return FileLockResult::kMisuse;
  const auto narrow = NarrowPath(path);
  if (!narrow || narrow->empty()) return FileLockResult::kInvalidPath;
  // O_NONBLOCK: opening a FIFO planted under the name must not wait for a writer.
  const int fd = open(narrow->c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK, 0644);
  if (fd < 0) {
    switch (errno) {
      // O_NOFOLLOW reports a symbolic link as ELOOP, and a folder opened for writing gives EISDIR.
      case EACCES: case EPERM: case EROFS: case ELOOP: case EISDIR: return FileLockResult::kAccessDenied;
      case ENOENT: case ENOTDIR: return FileLockResult::kPathNotFound;
      default: return FileLockResult::kFailed;
    }
  }
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return FileLockResult::kAccessDenied;
  }
  fd_ = fd;
  return FileLockResult::kDone;
}

FileLockResult FileLock::SetLock(short type) {
  if (fd_ < 0) return FileLockResult::kMisuse;
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;  // start 0, length 0: the whole file, however long; l_pid 0 as required
  if (fcntl(fd_, F_OFD_SETLK, &lock) == 0) return FileLockResult::kDone;
  return errno == EAGAIN || errno == EACCES ? FileLockResult::kHeldElsewhere : FileLockResult::kFailed;
}

FileLockResult FileLock::Lock(bool exclusive) { return SetLock(exclusive ? F_WRLCK : F_RDLCK); }

FileLockResult FileLock::Unlock() {
  const FileLockResult result = SetLock(F_UNLCK);
  // Unlock promises no kHeldElsewhere, so that answer is folded into kFailed.
  return result == FileLockResult::kHeldElsewhere ? FileLockResult::kFailed : result;
}

void FileLock::Close() {
  if (fd_ >= 0) close(fd_);
  // Makes a second Close, such as the destructor's, do nothing.
  fd_ = -1;
}
