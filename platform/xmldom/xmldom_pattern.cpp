#include "xmldom/xmldom_pattern.h"

#include <libxml/tree.h>

#include <cstdint>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The whole number a predicate's text holds (blanks around it allowed), or -1 when it holds
// anything else; -2 when the number is too large to count.
int64_t PredicateIndex(std::string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  if (begin == end) return -1;
  int64_t value = 0;
  for (size_t i = begin; i < end; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    if (value > (INT32_MAX - 9) / 10) return -2;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// The position of the "]" closing the "[" at `open`, skipping quoted literals and nested
// brackets; npos when there is none.
size_t ClosingBracket(std::string_view text, size_t open) {
  int depth = 0;
  for (size_t i = open; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"' || c == '\'') {
      const size_t close = text.find(c, i + 1);
      if (close == std::string_view::npos) return close;
      i = close;
    } else if (c == '[') {
      ++depth;
    } else if (c == ']' && --depth == 0) {
      return i;
    }
  }
  return std::string_view::npos;
}

}  // namespace

bool TranslatePattern(std::string_view pattern, std::string* xpath) {
  xpath->clear();
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '"' || c == '\'') {
      const size_t close = pattern.find(c, i + 1);
      if (close == std::string_view::npos) return false;
      xpath->append(pattern.substr(i, close - i + 1));
      i = close;
    } else if (c == '[') {
      const size_t close = ClosingBracket(pattern, i);
      if (close == std::string_view::npos) return false;
      const std::string_view inner = pattern.substr(i + 1, close - i - 1);
      const int64_t index = PredicateIndex(inner);
      if (index == -2) return false;
      std::string translated;
      if (index >= 0) {
        translated = std::to_string(index + 1);
      } else if (!TranslatePattern(inner, &translated)) {
        return false;
      }
      xpath->append("[").append(translated).append("]");
      i = close;
    } else if (c == ']') {
      return false;
    } else {
      xpath->push_back(c);
    }
  }
  return true;
}

bool IsPatternName(std::string_view name) {
  if (name.empty()) return false;
  const std::string text(name);
  return xmlValidateName(reinterpret_cast<const xmlChar*>(text.c_str()), 0) == 0;
}

std::string QuotePatternLiteral(std::string_view value) {
  if (value.find('"') == std::string_view::npos) return "\"" + std::string(value) + "\"";
  if (value.find('\'') == std::string_view::npos) return "'" + std::string(value) + "'";
  // Both quotes: pieces without double quotes in double quotes, each double quote in single ones.
  std::string text = "concat(";
  size_t start = 0;
  bool first = true;
  while (start <= value.size()) {
    const size_t quote = value.find('"', start);
    const std::string_view piece = value.substr(start, quote == std::string_view::npos ? quote : quote - start);
    if (!piece.empty()) {
      text += (first ? "\"" : ", \"") + std::string(piece) + "\"";
      first = false;
    }
    if (quote == std::string_view::npos) break;
    text += first ? "'\"'" : ", '\"'";
    first = false;
    start = quote + 1;
  }
  return text + ")";
}
