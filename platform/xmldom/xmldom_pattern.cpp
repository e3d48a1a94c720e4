#include "xmldom/xmldom_pattern.h"

#include <libxml/tree.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "system/text.h"
#include "xmldom/xmldom.h"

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

}  // namespace

PatternTranslation TranslatePattern(std::string_view pattern, std::string* xpath) {
  xpath->clear();
  if (pattern.size() > kMaxDomPatternBytes) return PatternTranslation::kTooLong;
  // The brackets and parentheses open at this point, with their places in *xpath.
  std::vector<std::pair<char, size_t>> open;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '"' || c == '\'') {
      const size_t close = pattern.find(c, i + 1);
      if (close == std::string_view::npos) return PatternTranslation::kMalformed;
      xpath->append(pattern.substr(i, close - i + 1));
      i = close;
      continue;
    }
    if (c == '[' || c == '(') {
      if (open.size() == size_t(kMaxDomPatternNesting)) return PatternTranslation::kTooDeep;
      open.emplace_back(c, xpath->size());
    } else if (c == ']' || c == ')') {
      if (open.empty() || open.back().first != (c == ']' ? '[' : '(')) return PatternTranslation::kMalformed;
      const size_t start = open.back().second + 1;
      open.pop_back();
      if (c == ']') {
        // The predicate is translated already; an index is still the number it was.
        const int64_t index = PredicateIndex(std::string_view(*xpath).substr(start));
        if (index == -2) return PatternTranslation::kMalformed;
        if (index >= 0) xpath->replace(start, std::string::npos, std::to_string(index + 1));
      }
    }
    xpath->push_back(c);
  }
  return open.empty() ? PatternTranslation::kDone : PatternTranslation::kMalformed;
}

bool IsPatternName(std::string_view name) {
  // (libxml2's name check prints an error for U+FFFE and U+FFFF: they are turned away first.)
  if (name.empty() || !IsDomText(Utf8ToUtf16(name))) return false;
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
