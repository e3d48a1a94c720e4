// The task allocator: memory handed from one module to another through an interface (texts such as
// a ProgID or a stream's name, value-cell arrays, parameter arrays) is allocated with
// CoTaskMemAlloc by the side that fills it and freed with CoTaskMemFree by the side that receives
// it. It is the C heap underneath, so a block may cross modules freely. Any thread may call it.
#pragma once

#include <cstddef>

// A block of `bytes` bytes (uninitialised), or null when memory runs out. 0 bytes still gives a
// distinct block that must be freed.
void* CoTaskMemAlloc(size_t bytes);
// Resizes a block, keeping its contents up to the smaller size; null `block` allocates. Null when
// memory runs out, and then `block` is left as it was. 0 bytes frees the block and answers null.
void* CoTaskMemRealloc(void* block, size_t bytes);
// Frees a block; null is allowed.
void CoTaskMemFree(void* block);
