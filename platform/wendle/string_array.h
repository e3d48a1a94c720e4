// StringArray: an ordered list of texts, filled by position after SetSize or by appending, read by
// index from the first or from the last entry. Dictionary functions append names to the caller's
// array; the where-clause evaluator fills one with the names it refers to. Indexes outside the
// array never fail hard: reads give the empty text and writes do nothing. Copying copies the list
// (the texts themselves are shared, see String). Not thread-safe.
#pragma once

#include <vector>

#include "wendle/string.h"

class StringArray {
 public:
  using const_iterator = std::vector<String>::const_iterator;
  using const_reverse_iterator = std::vector<String>::const_reverse_iterator;

  // The number of entries.
  LONG Count() const { return LONG(items_.size()); }
  // Grows the array with empty texts or drops entries from the end; a negative count empties it.
  void SetSize(LONG count);
  // Appends `text` and answers its index.
  LONG Add(const String& text);
  // The entry at `index`; the empty text outside 0 .. Count() - 1.
  const String& GetAt(LONG index) const;
  const String& operator[](LONG index) const { return GetAt(index); }
  // Replaces the entry at `index`; false (nothing changed) outside 0 .. Count() - 1.
  bool SetAt(LONG index, const String& text);
  // Removes every entry.
  void RemoveAll() { items_.clear(); }

  // Walks from the first entry, or with rbegin/rend from the last.
  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }
  const_reverse_iterator rbegin() const { return items_.rbegin(); }
  const_reverse_iterator rend() const { return items_.rend(); }

 private:
  std::vector<String> items_;
};
