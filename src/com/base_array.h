// BaseArray<T>: the library's growable array of plain elements (interface pointers, IDs, small
// records) kept contiguous in one block of the C heap (malloc/free). Any code creates one as a
// member, a local or a by-reference out-parameter; exported functions fill arrays that other
// modules own and destroy, so the four public fields, in their order, and the C heap are part of the
// library's interface. The array owns its block (unless built over caller storage) but not what the
// elements point at: whoever fills an array of interface pointers releases them (ReleaseAll).
// Elements move as raw bytes and no constructor or destructor of T ever runs. One thread at a time.
//
// Growth is additive: a block holds CapacityFor(n) elements, the room for n + 1 elements rounded up
// to 64 rule bytes while n <= 1024 / r and to 1024 rule bytes above, where r is the element's rule
// size (kBaseArrayRuleSize: 4 for pointers, else sizeof(T)). A pointer array filled one at a time
// has capacities 16, 32, ... 256, then 512, 768, ...; it shrinks when more than 256 slots are free.
// Misuse (growing an array over caller storage) throws ThrowTemplateError with an empty text; an
// exhausted heap throws it with "BaseArray: alloc error" and leaves the array as it was.
#pragma once

#include <cassert>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "com/template_error.h"
#include "ole/types.h"

// The element size the capacity rule counts with: pointers count as one 4-byte entry, so pointer
// arrays have the same capacities on 64-bit Linux as the rule gives in entries. Specialise it for
// a record whose capacities should follow another size.
template <class T>
inline constexpr int32_t kBaseArrayRuleSize = std::is_pointer_v<T> ? 4 : int32_t(sizeof(T));

inline constexpr char kBaseArrayMisuse[] = "";
inline constexpr char kBaseArrayAllocError[] = "BaseArray: alloc error";

template <class T>
class BaseArray {
  static_assert(std::is_trivially_copyable_v<T>, "BaseArray moves its elements as raw bytes");

 public:
  // Read directly: elements 0 .. count - 1 of data, in insertion order. data is null only before
  // the first allocation and after Reset; any change of the array may move the block.
  T* data = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
  bool growable = true;  // the array owns data and may replace it

  // An empty array with a block of CapacityFor(initialCapacity) elements.
  explicit BaseArray(int32_t initialCapacity = 0) {
    capacity = CapacityFor(initialCapacity);
    data = NewBlock(capacity);
  }
  // An empty array over `storage` of `storageCapacity` elements that the caller owns: it never
  // frees, moves or grows it (growing throws the misuse exception).
  BaseArray(T* storage, int32_t storageCapacity) : data(storage), capacity(storageCapacity), growable(false) {}
  // An independent copy sized from the source's capacity (not its count).
  BaseArray(const BaseArray& source) : count(source.count) {
    capacity = CapacityFor(source.capacity);
    data = NewBlock(capacity);
    CopyElements(data, source.data, count);
  }
  BaseArray& operator=(const BaseArray&) = delete;
  // FreeStorage: frees the block when the array owns it.
  ~BaseArray() {
    if (growable) std::free(data);
  }

  // Elements a block made for n elements holds (the growth rule above); at least n + 1.
  static int32_t CapacityFor(int32_t n) {
    const int64_t rule = kBaseArrayRuleSize<T>;
    const int64_t unit = n <= 1024 / rule ? 64 : 1024;
    const int64_t bytes = ((int64_t(n) + 1) * rule + unit - 1) / unit * unit;
    if (bytes / rule > INT32_MAX) ThrowTemplateError(kBaseArrayAllocError);
    return int32_t(bytes / rule);
  }
  // Size in bytes of the block for n elements.
  static size_t CapacityBytes(int32_t n) { return size_t(CapacityFor(n)) * sizeof(T); }

  // Replaces the content with the n elements at `source` (which may lie in this array). With
  // reuseStorage and room for n the block stays; otherwise a block of CapacityFor(n) replaces it.
  void Assign(const T* source, int32_t n, bool reuseStorage = true) {
    if (reuseStorage && capacity >= n) {
      if (n > 0) std::memmove(data, source, size_t(n) * sizeof(T));
      count = n;
      return;
    }
    RequireGrowable();
    const int32_t entries = CapacityFor(n);
    T* block = NewBlock(entries);
    CopyElements(block, source, n);
    Replace(block, entries, n);
  }

  // Inserts `element` before position (0 .. count; -1 appends). An empty array puts it at 0.
  void Insert(const T& element, int32_t position = -1) {
    const T value = element;  // the element may lie in the block that is about to move
    if (position == -1 || count == 0) position = count;
    assert(position >= 0 && position <= count);
    if (capacity > count) {
      std::memmove(data + position + 1, data + position, size_t(count - position) * sizeof(T));
      data[position] = value;
      ++count;
      return;
    }
    RequireGrowable();
    const int32_t entries = CapacityFor(count == 0 ? 1 : capacity + 1);
    T* block = NewBlock(entries);
    CopyElements(block, data, position);
    block[position] = value;
    CopyElements(block + position + 1, data + position, count - position);
    Replace(block, entries, count + 1);
  }
  // Appends `element`.
  void Add(const T& element) { Insert(element, -1); }

  // Removes n elements from position (-1 = the last element); a run past the end is moved back so
  // that the last n go. REQUIRES: 0 <= n <= count. Shrinks when more than 1024 rule bytes are free.
  void RemoveAt(int32_t n = 1, int32_t position = -1) {
    if (n == 0) return;
    assert(n > 0 && n <= count);
    if (position == -1) position = count - 1;
    if (position + n > count) position = count - n;
    count -= n;
    std::memmove(data + position, data + position + n, size_t(count - position) * sizeof(T));
    if (growable && capacity > count + 1024 / kBaseArrayRuleSize<T>) Shrink();
  }

  // Frees the block when owned; the array becomes empty, unallocated and growable.
  void Reset() {
    if (!data) return;
    if (growable) std::free(data);
    data = nullptr;
    count = capacity = 0;
    growable = true;
  }

  T& operator[](int32_t i) {
    assert(i >= 0 && i < count);
    return data[i];
  }
  const T& operator[](int32_t i) const {
    assert(i >= 0 && i < count);
    return data[i];
  }
  T* begin() { return data; }
  T* end() { return data + count; }
  const T* begin() const { return data; }
  const T* end() const { return data + count; }

 private:
  static T* NewBlock(int32_t entries) {
    if (entries <= 0) return nullptr;
    void* block = std::malloc(size_t(entries) * sizeof(T));
    if (!block) ThrowTemplateError(kBaseArrayAllocError);
    return static_cast<T*>(block);
  }
  static void CopyElements(T* to, const T* from, int32_t n) {
    if (n > 0) std::memcpy(to, from, size_t(n) * sizeof(T));
  }
  void RequireGrowable() const {
    if (!growable) ThrowTemplateError(kBaseArrayMisuse);
  }
  void Replace(T* block, int32_t entries, int32_t newCount) {
    std::free(data);
    data = block;
    capacity = entries;
    count = newCount;
  }
  // A smaller block for the remaining elements; when none can be had the larger one stays.
  void Shrink() {
    const int32_t entries = CapacityFor(count);
    void* block = std::malloc(size_t(entries) * sizeof(T));
    if (!block) return;
    CopyElements(static_cast<T*>(block), data, count);
    Replace(static_cast<T*>(block), entries, count);
  }
};

// Releases every non-null element of an array of interface pointers, then resets the array.
template <class I>
void ReleaseAll(BaseArray<I*>& array) {
  for (I* element : array)
    if (element) element->Release();
  array.Reset();
}
