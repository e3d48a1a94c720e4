// RowObjectPool: the storage of RowObjects (row_object.h), kept per thread for reuse. Cursors make
// and drop rows by the thousand, and a row's storage is too large for the heap's quick lists: the
// storage of a row destroyed on a thread is kept and handed to the next row made on that thread.
// Storage of another size (a class built on RowObject) goes straight to the heap. Nothing is shared
// between threads.
//
// A walk that holds tens of thousands of rows at once (a related-objects cursor) lets them all go
// together and makes as many again on its next pass: the heap would hand their pages back to the
// system in between and fault them in again, which costs more than the rows themselves. So a thread
// keeps up to kMostKept blocks, and gives back what it did not need: at most once a second, a decay
// step frees the blocks that stayed unused since the step before, down to kAlwaysKept. The steps are
// taken by the thread's own rows (an idle thread keeps what it has). Kept storage is poisoned for
// AddressSanitizer, so that a use of a destroyed row is still reported; it is freed when its thread
// ends.
#pragma once

#include <cstddef>

class RowObjectPool {
 public:
  RowObjectPool() = delete;

  // Storage of `bytes` bytes: a kept block when `bytes` is a RowObject's size and the thread keeps
  // one, else from the heap. Throws std::bad_alloc as operator new does.
  static void* Allocate(size_t bytes);
  // Gives back `block` of `bytes` bytes (from Allocate): kept while the thread keeps fewer than
  // kMostKept blocks and has not ended, else freed. Null does nothing.
  static void Free(void* block, size_t bytes) noexcept;

  // The blocks the calling thread keeps now.
  static size_t Kept() noexcept;
  // One decay step on the calling thread, as taken once a second: frees the blocks that stayed
  // unused since the last step, beyond kAlwaysKept.
  static void Decay() noexcept;

  // The most blocks one thread keeps, and the blocks a decay step leaves however long unused.
  static constexpr size_t kMostKept = 65536;
  static constexpr size_t kAlwaysKept = 1024;
};
