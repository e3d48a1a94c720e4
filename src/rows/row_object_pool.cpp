#include "rows/row_object_pool.h"

#include <chrono>
#include <new>

#include "rows/row_object.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define KES_POISON(block, bytes) ASAN_POISON_MEMORY_REGION(block, bytes)
#define KES_UNPOISON(block, bytes) ASAN_UNPOISON_MEMORY_REGION(block, bytes)
#else
#define KES_POISON(block, bytes) ((void)(block), (void)(bytes))
#define KES_UNPOISON(block, bytes) ((void)(block), (void)(bytes))
#endif

namespace {

struct KeptBlock {
  KeptBlock* next;
};

constexpr size_t kRowBytes = sizeof(RowObject);
// Pool operations between two readings of the clock.
constexpr unsigned kOperationsPerReading = 4096;
constexpr auto kDecayInterval = std::chrono::seconds(1);

// The blocks one thread keeps. Plain data, so that reaching it costs no initialisation check; the
// blocks are freed by the thread's ThreadEnd.
struct ThreadBlocks {
  KeptBlock* first;
  size_t count;
  size_t unused;          // the fewest blocks kept since the last decay step
  unsigned untilReading;  // operations until the clock is read
  int64_t nextDecay;      // when the next decay step is due (steady clock, in ticks)
  bool watched;           // the thread's ThreadEnd exists
  bool ended;             // the thread is ending: its rows go to the heap
};
constinit thread_local ThreadBlocks kept{nullptr, 0, 0, kOperationsPerReading, 0, false, false};

// Frees the thread's first kept block (there is one).
void FreeFirst(ThreadBlocks& blocks) noexcept {
  KeptBlock* block = blocks.first;
  KES_UNPOISON(block, kRowBytes);
  blocks.first = block->next;
  --blocks.count;
  ::operator delete(block);
}

// Frees the thread's kept blocks when the thread ends.
struct ThreadEnd {
  ThreadEnd() = default;
  ThreadEnd(const ThreadEnd&) = delete;
  ThreadEnd& operator=(const ThreadEnd&) = delete;
  ~ThreadEnd() {
    kept.ended = true;
    while (kept.first) FreeFirst(kept);
  }
};

// Makes the thread's ThreadEnd (on the first call).
void WatchThreadEnd() noexcept {
  thread_local ThreadEnd end;
  (void)end;
}

// Takes a decay step when one is due; the clock is read once every kOperationsPerReading calls.
void Tick(ThreadBlocks& blocks) noexcept {
  if (--blocks.untilReading) return;
  blocks.untilReading = kOperationsPerReading;
  const int64_t now = std::chrono::steady_clock::now().time_since_epoch().count();
  if (now < blocks.nextDecay) return;
  blocks.nextDecay = now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(kDecayInterval).count();
  RowObjectPool::Decay();
}

}  // namespace

void* RowObjectPool::Allocate(size_t bytes) {
  ThreadBlocks& blocks = kept;
  KeptBlock* block = blocks.first;
  if (bytes != kRowBytes || !block) return ::operator new(bytes);
  KES_UNPOISON(block, bytes);
  blocks.first = block->next;
  if (--blocks.count < blocks.unused) blocks.unused = blocks.count;
  Tick(blocks);
  return block;
}

void RowObjectPool::Free(void* block, size_t bytes) noexcept {
  if (!block) return;
  ThreadBlocks& blocks = kept;
  if (bytes != kRowBytes || blocks.ended || blocks.count >= kMostKept) {
    ::operator delete(block);
    return;
  }
  if (!blocks.watched) {
    WatchThreadEnd();
    blocks.watched = true;
  }
  auto* freed = static_cast<KeptBlock*>(block);
  freed->next = blocks.first;
  blocks.first = freed;
  ++blocks.count;
  KES_POISON(freed, bytes);
  Tick(blocks);
}

size_t RowObjectPool::Kept() noexcept { return kept.count; }

void RowObjectPool::Decay() noexcept {
  ThreadBlocks& blocks = kept;
  for (size_t idle = blocks.unused; idle > kAlwaysKept && blocks.first; --idle) FreeFirst(blocks);
  blocks.unused = blocks.count;
}
