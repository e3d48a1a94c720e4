// DeleteOnCloseFile: a private scratch file of one owner (the repair progress object's message
// file, for one), made in the temporary folder by OpenTempFileDeleteOnClose: no name reaches it, it
// is readable and writable by its owner only (mode 0600), and it vanishes when it is closed. The
// owner appends whole records and reads them back by offset. Not copyable; one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

class DeleteOnCloseFile {
 public:
  DeleteOnCloseFile() = default;
  ~DeleteOnCloseFile() { Close(); }
  DeleteOnCloseFile(const DeleteOnCloseFile&) = delete;
  DeleteOnCloseFile& operator=(const DeleteOnCloseFile&) = delete;

  // Closes any open file, then makes a new empty one (`prefix` names it only while it is made).
  // False when none can be made: nothing is open then.
  bool Open(std::u16string_view prefix);
  // Closes the file, which deletes it. Safe when nothing is open.
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  // The bytes appended since Open.
  uint64_t Size() const { return size_; }

  // Appends `size` bytes at the end, all or nothing: a failed or short write cuts the file back to
  // its former size. False then, and when nothing is open.
  bool Append(const void* data, size_t size);
  // Reads exactly `size` bytes at `offset`. False when fewer bytes lie there or the read fails
  // (`data` may then be partly written).
  bool ReadAt(uint64_t offset, void* data, size_t size) const;

 private:
  int fd_ = -1;
  uint64_t size_ = 0;
};
