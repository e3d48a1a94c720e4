// SimpleArray<I>: the library's append-only paged array of interface pointers, used by the network
// and topology code to collect objects. Its user creates it as a local or a member and owns it; it
// holds one reference to every element (AddRef on Add, Release on Clear and destruction). Elements
// live in pages of 256 slots that never move, so an element's address stays valid until Clear; page
// 0 lies inside the object, so up to 256 elements need no heap at all. Further pages come from
// calloc, the page table from malloc/realloc, 64 page pointers at a time. The object refers to
// itself and is neither copied nor moved. One thread at a time.
//
// When a page or the page table cannot be allocated, Add throws ThrowTemplateError with
// "SimpleArray: page pointers alloc error", "SimpleArray: page pointers realloc error" or
// "SimpleArray: page alloc error"; the array is then unchanged and destructible.
#pragma once

#include <cassert>
#include <cstdlib>

#include "com/template_error.h"
#include "ole/unknown.h"

template <class I = IUnknown>
class SimpleArray {
 public:
  static constexpr int32_t kPageSize = 256;
  static constexpr int32_t kPageTableGrowth = 64;

  // An empty array: the page table is the one slot inside the object, pointing at page 0.
  SimpleArray() : pages_(&currentPage_), currentPage_(firstPage_) {}
  SimpleArray(const SimpleArray&) = delete;
  SimpleArray& operator=(const SimpleArray&) = delete;
  ~SimpleArray() { Clear(true); }

  // Appends `element` (null allowed), taking a reference to it. May throw (see above).
  void Add(I* element) {
    if (count_ % kPageSize == 0) EnsurePage();
    if (element) element->AddRef();
    currentPage_[count_ % kPageSize] = element;
    ++count_;
  }
  // The element at i, without a new reference. REQUIRES: 0 <= i < Count().
  I* operator[](int32_t i) const {
    assert(i >= 0 && i < count_);
    return pages_[i / kPageSize][i % kPageSize];
  }
  int32_t Count() const { return count_; }

  // Releases every element (last first, null slots skipped) and empties the array. With
  // freeStorage every page but page 0 and the heap page table are freed; without, they stay and
  // are filled again by later Adds.
  void Clear(bool freeStorage) {
    for (int32_t i = count_ - 1; i >= 0; --i)
      if (I* element = (*this)[i]) element->Release();
    count_ = 0;
    currentPage_ = firstPage_;
    if (!freeStorage) return;
    for (int32_t page = lastPage_; page >= 1; --page) std::free(pages_[page]);
    if (pageTableCapacity_ > 0) std::free(pages_);
    pages_ = &currentPage_;
    pageTableCapacity_ = 0;
    lastPage_ = 0;
  }

  // Makes sure the page for index Count() exists and is the current page. May throw (see above).
  void EnsurePage() {
    const int32_t page = count_ / kPageSize;
    if (count_ != 0 && page > lastPage_) AddPage();
    currentPage_ = pages_[page];
  }

  // The highest page allocated (0 while only page 0 exists) and the slots of the heap page table
  // (0 while the table is the slot inside the object).
  int32_t LastPage() const { return lastPage_; }
  int32_t PageTableCapacity() const { return pageTableCapacity_; }

 private:
  void AddPage() {
    const int32_t page = lastPage_ + 1;
    if (page >= pageTableCapacity_) GrowPageTable();
    void* memory = std::calloc(kPageSize, sizeof(I*));
    if (!memory) ThrowTemplateError("SimpleArray: page alloc error");
    pages_[page] = static_cast<I**>(memory);
    lastPage_ = page;
  }

  void GrowPageTable() {
    const int32_t capacity = pageTableCapacity_ + kPageTableGrowth;
    const size_t bytes = size_t(capacity) * sizeof(I**);
    if (pageTableCapacity_ == 0) {
      auto* table = static_cast<I***>(std::malloc(bytes));
      if (!table) ThrowTemplateError("SimpleArray: page pointers alloc error");
      table[0] = firstPage_;
      pages_ = table;
    } else {
      auto* table = static_cast<I***>(std::realloc(pages_, bytes));
      if (!table) ThrowTemplateError("SimpleArray: page pointers realloc error");
      pages_ = table;
    }
    pageTableCapacity_ = capacity;
  }

  int32_t lastPage_ = 0;
  int32_t pageTableCapacity_ = 0;
  int32_t count_ = 0;
  I*** pages_;
  I** currentPage_;
  I* firstPage_[kPageSize] = {};
};
