/*
 * Checks the bounds of each indexed access to a vector of texts, so a bad index reads as empty or
 * writes nothing.
 */
#include "wendle/string_array.h"

#include <algorithm>

namespace {

// Lives as long as the program, since GetAt returns a reference to it.
const String kNoText;

}  // namespace

void StringArray::SetSize(LONG count) { items_.resize(size_t(std::max<LONG>(count, 0))); }

LONG StringArray::Add(const String& text) {
  items_.push_back(text);
  return Count() - 1;
}

const String& StringArray::GetAt(LONG index) const {
  return index >= 0 && index < Count() ? items_[size_t(index)] : kNoText;
}

bool StringArray::SetAt(LONG index, const String& text) {
  if (index < 0 || index >= Count()) return false;
  items_[size_t(index)] = text;
  return true;
}
