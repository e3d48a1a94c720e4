#include "ole/bstr.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

// Layout: [uint32 byte length][text bytes][two NUL bytes]; the BSTR points at the text.
constexpr size_t kPrefix = sizeof(uint32_t);

uint32_t* Header(BSTR text) { return reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(text) - kPrefix); }

// The bytes of the block of a text of `bytes` bytes: an odd byte count still gets a whole NUL unit
// after it.
size_t BlockBytes(UINT bytes) { return kPrefix + size_t(bytes) + 2 + (bytes & 1); }

#ifndef KES_OLE_NO_BSTR_CACHE

// Freed blocks kept by each thread for its next allocations, as the platform's automation runtime
// keeps them: a loop that hands out a copy of a text and frees it again then rarely calls the heap.
// Blocks of the small size classes are allocated at their class's full size, so that a kept block
// serves any text of its class; the class follows from the length in the block's prefix. The shelf
// is plain thread-local data; the first block put on it registers a ShelfCloser, whose destructor
// frees the kept blocks at thread exit and closes the shelf, after which blocks go back to the heap.
// Built without it (KES_OLE_NO_BSTR_CACHE, the sanitizer build), every block is freed at once, so
// that AddressSanitizer sees each use after free.
constexpr size_t kClassBytes[] = {32, 64, 128, 256};
constexpr size_t kClassCount = std::size(kClassBytes);
constexpr size_t kShelfDepth = 8;  // blocks kept per class

struct Shelf {
  void* blocks[kClassCount][kShelfDepth];
  uint8_t counts[kClassCount];
  bool registered;
  bool closed;
};
// Initial-exec: the shelf is reached with one thread-pointer-relative load instead of a call per
// access, which would cost more than the heap's own per-thread cache that the shelf saves. Its 262
// bytes fit in the static thread-local space the loader keeps for libraries loaded later.
[[gnu::tls_model("initial-exec")]] constinit thread_local Shelf shelf{};

// The size class of a block of `blockBytes` (at least kPrefix + 2), or kClassCount and more when
// it is too large to keep: the classes double from 32 bytes.
size_t ClassOf(size_t blockBytes) { return size_t(std::bit_width((blockBytes - 1) >> 5)); }

struct ShelfCloser {
  ShelfCloser() = default;
  ShelfCloser(const ShelfCloser&) = delete;
  ShelfCloser& operator=(const ShelfCloser&) = delete;
  ~ShelfCloser() {
    shelf.closed = true;
    for (size_t c = 0; c < kClassCount; ++c)
      while (shelf.counts[c]) std::free(shelf.blocks[c][--shelf.counts[c]]);
  }
};

void* TakeBlock(size_t blockBytes) {
  const size_t c = ClassOf(blockBytes);
  if (c >= kClassCount) return std::malloc(blockBytes);
  if (shelf.counts[c]) return shelf.blocks[c][--shelf.counts[c]];
  return std::malloc(kClassBytes[c]);
}

void GiveBlock(void* block, size_t blockBytes) {
  const size_t c = ClassOf(blockBytes);
  if (c >= kClassCount || shelf.closed || shelf.counts[c] == kShelfDepth) return std::free(block);
  if (!shelf.registered) {
    shelf.registered = true;
    thread_local ShelfCloser closer;  // constructed here, once per thread; destroyed at its exit
  }
  shelf.blocks[c][shelf.counts[c]++] = block;
}

#else

void* TakeBlock(size_t blockBytes) { return std::malloc(blockBytes); }
void GiveBlock(void* block, size_t) { std::free(block); }

#endif

BSTR AllocateBytes(const void* source, UINT bytes) {
  char* block = static_cast<char*>(TakeBlock(BlockBytes(bytes)));
  if (!block) return nullptr;
  uint32_t length = bytes;
  std::memcpy(block, &length, kPrefix);
  char* text = block + kPrefix;
  if (source)
    std::memcpy(text, source, bytes);
  else
    std::memset(text, 0, bytes);
  std::memset(text + bytes, 0, 2 + (bytes & 1));
  return reinterpret_cast<BSTR>(text);
}

UINT TextUnits(const OLECHAR* text) {
  UINT n = 0;
  while (text[n]) ++n;
  return n;
}

}  // namespace

BSTR SysAllocString(const OLECHAR* text) {
  if (!text) return nullptr;
  return SysAllocStringLen(text, TextUnits(text));
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT units) {
  if (units > (UINT32_MAX - 16) / 2) return nullptr;
  return AllocateBytes(text, units * 2);
}

BSTR SysAllocStringByteLen(const char* bytes_in, UINT bytes) {
  if (bytes > UINT32_MAX - 16) return nullptr;
  return AllocateBytes(bytes_in, bytes);
}

BOOL SysReAllocStringLen(BSTR* target, const OLECHAR* text, UINT units) {
  if (!target) return FALSE;
  BSTR copy = SysAllocStringLen(text, units);
  if (!copy) return FALSE;
  SysFreeString(*target);
  *target = copy;
  return TRUE;
}

BOOL SysReAllocString(BSTR* target, const OLECHAR* text) {
  if (!target) return FALSE;
  if (!text) {
    SysFreeString(*target);
    *target = nullptr;
    return TRUE;
  }
  return SysReAllocStringLen(target, text, TextUnits(text));
}

void SysFreeString(BSTR text) {
  if (text) GiveBlock(Header(text), BlockBytes(*Header(text)));
}

UINT SysStringByteLen(BSTR text) { return text ? *Header(text) : 0; }

UINT SysStringLen(BSTR text) { return SysStringByteLen(text) / 2; }
