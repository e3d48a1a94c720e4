// Trimmed: a text without the white space (IsWideSpace) at its start and end, for the readers of
// sub-field lists, table lists and where clauses. Stateless.
#pragma once

#include <string>
#include <string_view>

#include "system/text.h"

inline std::u16string Trimmed(std::u16string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && IsWideSpace(text[begin])) ++begin;
  while (end > begin && IsWideSpace(text[end - 1])) --end;
  return std::u16string(text.substr(begin, end - begin));
}
