// DelimitedList: a text split into items at every occurrence of one delimiter unit, as comma-
// separated field lists are read (sub-fields of a filter, sort fields). Empty items are kept
// ("a,,b" has three items); an empty text has no items. With `trim` each item loses the white
// space at both ends. The list keeps its own copies of the items. Not thread-safe.
#pragma once

#include "wendle/string_array.h"

class DelimitedList {
 public:
  DelimitedList(const String& text, OLECHAR delimiter, BOOL trim);

  // The number of items.
  LONG Count() const { return items_.Count(); }
  // The item at `index`; the empty text outside 0 .. Count() - 1.
  const String& Item(LONG index) const { return items_.GetAt(index); }

 private:
  StringArray items_;
};
