// RowObjectPool: the storage of RowObjects (row_object.h), kept per thread for reuse. Cursors make
// and drop rows by the thousand, and a row's storage is too large for the heap's quick lists: the
// storage of a row destroyed on a thread is kept (up to kKept blocks) and handed to the next row
// made on that thread. Storage of another size (a class built on RowObject) goes straight to the
// heap. Kept storage is poisoned for AddressSanitizer, so that a use of a destroyed row is still
// reported; it is freed when its thread ends. Nothing is shared between threads.
#pragma once

#include <cstddef>

class RowObjectPool {
 public:
  RowObjectPool() = delete;

  // Storage of `bytes` bytes: a kept block when `bytes` is a RowObject's size and the thread keeps
  // one, else from the heap. Throws std::bad_alloc as operator new does.
  static void* Allocate(size_t bytes);
  // Gives back `block` of `bytes` bytes (from Allocate): kept while the thread keeps fewer than
  // kKept blocks and has not ended, else freed. Null does nothing.
  static void Free(void* block, size_t bytes) noexcept;

  // The most blocks one thread keeps.
  static constexpr size_t kKept = 1024;
};
