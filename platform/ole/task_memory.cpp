/*
 * Serves task memory requests from the C heap, and settles what a size of zero does.
 */
#include "ole/task_memory.h"

#include <cstdlib>

void* CoTaskMemAlloc(size_t bytes) { return std::malloc(bytes ? bytes : 1); }

void* CoTaskMemRealloc(void* block, size_t bytes) {
  if (bytes == 0) {
    std::free(block);
    return nullptr;
  }
  return std::realloc(block, bytes);
}

void CoTaskMemFree(void* block) { std::free(block); }
