// InlineVector<T, N>: a vector of trivially copyable values that keeps up to N of them inside
// itself and moves them to one heap array only when it grows past N. Internal to
// platform/geometry: a shape's part starts are one entry for most shapes, so a shape held in memory,
// as a spatial cache holds thousands, needs no allocation for them. It offers the part of
// std::vector's interface the geometry code uses, with the same meaning. A plain value; copying
// copies the values. One thread at a time.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <type_traits>
#include <utility>

namespace geometry {

template <class T, size_t N>
class InlineVector {
  static_assert(std::is_trivially_copyable_v<T> && N > 0);

 public:
  InlineVector() noexcept = default;
  InlineVector(std::initializer_list<T> values) { Assign(values.begin(), values.size()); }
  InlineVector(const InlineVector& other) { Assign(other.data(), other.size()); }
  InlineVector(InlineVector&& other) noexcept { Take(other); }
  ~InlineVector() { Free(); }

  // Copies the values; throws std::bad_alloc (unchanged).
  InlineVector& operator=(const InlineVector& other) {
    if (this != &other) Assign(other.data(), other.size());
    return *this;
  }
  InlineVector& operator=(InlineVector&& other) noexcept {
    if (this != &other) {
      Free();
      Take(other);
    }
    return *this;
  }
  InlineVector& operator=(std::initializer_list<T> values) {
    Assign(values.begin(), values.size());
    return *this;
  }

  size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  T* data() noexcept { return IsInline() ? inline_ : heap_; }
  const T* data() const noexcept { return IsInline() ? inline_ : heap_; }
  T& operator[](size_t i) noexcept { return data()[i]; }
  const T& operator[](size_t i) const noexcept { return data()[i]; }
  T* begin() noexcept { return data(); }
  T* end() noexcept { return data() + size_; }
  const T* begin() const noexcept { return data(); }
  const T* end() const noexcept { return data() + size_; }

  // Appends `value`; throws std::bad_alloc (unchanged).
  void push_back(const T& value) {
    if (size_ == capacity_) Grow(size_t(capacity_) * 2);
    data()[size_++] = value;
  }
  // Makes room for `count` values, the values kept; throws std::bad_alloc (unchanged).
  void reserve(size_t count) {
    if (count > capacity_) Grow(count);
  }
  // Drops the values; a heap array stays for reuse.
  void clear() noexcept { size_ = 0; }

  friend bool operator==(const InlineVector& a, const InlineVector& b) noexcept {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  bool IsInline() const noexcept { return capacity_ == N; }

  // Makes the values `count` values from `values` (which may not lie in this vector).
  void Assign(const T* values, size_t count) {
    if (count > capacity_) Grow(count);
    if (count) std::memmove(data(), values, count * sizeof(T));
    size_ = uint32_t(count);
  }
  // Moves the values to a heap array of room for `capacity` (> capacity_) values.
  void Grow(size_t capacity) {
    // Both bounds hold already; stated, they let the compiler see that the copy fits.
    capacity = std::max(capacity, size_t(N) + 1);
    T* bigger = static_cast<T*>(::operator new(capacity * sizeof(T)));
    std::memcpy(bigger, data(), std::min(size_t(size_), capacity) * sizeof(T));
    Free();
    heap_ = bigger;
    capacity_ = uint32_t(capacity);
  }
  void Free() noexcept {
    if (!IsInline()) ::operator delete(heap_);
  }
  // Takes `other`'s values and leaves it empty and inline. REQUIRES: this vector owns no heap array.
  void Take(InlineVector& other) noexcept {
    size_ = other.size_;
    capacity_ = other.capacity_;
    if (other.IsInline()) {
      std::memcpy(inline_, other.inline_, size_ * sizeof(T));
    } else {
      heap_ = other.heap_;
    }
    other.size_ = 0;
    other.capacity_ = uint32_t(N);
  }

  union {
    T inline_[N];
    T* heap_;
  };
  uint32_t size_ = 0;
  uint32_t capacity_ = uint32_t(N);
};

}  // namespace geometry
