#include "rows/row_object_pool.h"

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

// The blocks one thread keeps. Plain data, so that reaching it costs no initialisation check; the
// blocks are freed by the thread's ThreadEnd.
struct ThreadBlocks {
  KeptBlock* first;
  size_t count;
  bool watched;  // the thread's ThreadEnd exists
  bool ended;    // the thread is ending: its rows go to the heap
};
constinit thread_local ThreadBlocks kept{nullptr, 0, false, false};

// Frees the thread's kept blocks when the thread ends.
struct ThreadEnd {
  ThreadEnd() = default;
  ThreadEnd(const ThreadEnd&) = delete;
  ThreadEnd& operator=(const ThreadEnd&) = delete;
  ~ThreadEnd() {
    kept.ended = true;
    while (KeptBlock* block = kept.first) {
      KES_UNPOISON(block, kRowBytes);
      kept.first = block->next;
      ::operator delete(block);
    }
    kept.count = 0;
  }
};

// Makes the thread's ThreadEnd (on the first call).
void WatchThreadEnd() noexcept {
  thread_local ThreadEnd end;
  (void)end;
}

}  // namespace

void* RowObjectPool::Allocate(size_t bytes) {
  ThreadBlocks& blocks = kept;
  KeptBlock* block = blocks.first;
  if (bytes != kRowBytes || !block) return ::operator new(bytes);
  KES_UNPOISON(block, bytes);
  blocks.first = block->next;
  --blocks.count;
  return block;
}

void RowObjectPool::Free(void* block, size_t bytes) noexcept {
  if (!block) return;
  ThreadBlocks& blocks = kept;
  if (bytes != kRowBytes || blocks.ended || blocks.count >= kKept) {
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
}
