#include "system/delete_on_close_file.h"

#include <unistd.h>

#include <cerrno>

#include "system/files.h"

bool DeleteOnCloseFile::Open(std::u16string_view prefix) {
  Close();
  fd_ = OpenTempFileDeleteOnClose(prefix);
  return fd_ >= 0;
}

void DeleteOnCloseFile::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  size_ = 0;
}

bool DeleteOnCloseFile::Append(const void* data, size_t size) {
  if (fd_ < 0) return false;
  const auto* bytes = static_cast<const char*>(data);
  size_t written = 0;
  while (written < size) {
    const ssize_t n = pwrite(fd_, bytes + written, size - written, off_t(size_ + written));
    if (n > 0) {
      written += size_t(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      // Writes go to the tracked end, so the next append overwrites a part written here and reads
      // never reach it; cutting it off only gives the space back, and may fail harmlessly.
      if (ftruncate(fd_, off_t(size_)) != 0) errno = 0;
      return false;
    }
  }
  size_ += size;
  return true;
}

bool DeleteOnCloseFile::ReadAt(uint64_t offset, void* data, size_t size) const {
  if (fd_ < 0 || offset > size_ || size > size_ - offset) return false;
  auto* bytes = static_cast<char*>(data);
  size_t read = 0;
  while (read < size) {
    const ssize_t n = pread(fd_, bytes + read, size - read, off_t(offset + read));
    if (n > 0) {
      read += size_t(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return false;
    }
  }
  return true;
}
