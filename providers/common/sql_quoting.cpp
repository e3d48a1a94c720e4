#include "common/sql_quoting.h"

std::u16string QuoteIdentifier(std::u16string_view name) {
  const size_t end = name.find(u'\0');
  if (end != std::u16string_view::npos) name = name.substr(0, end);
  std::u16string quoted;
  quoted.reserve(name.size() + 2);
  quoted += u'"';
  for (const char16_t c : name) {
    if (c == u'"') quoted += u'"';
    quoted += c;
  }
  quoted += u'"';
  return quoted;
}

std::vector<std::u16string> NameParts(std::u16string_view name) {
  std::vector<std::u16string> parts(1);
  bool quoted = false;
  for (size_t i = 0; i < name.size(); ++i) {
    const char16_t c = name[i];
    if (c == u'"') {
      if (quoted && i + 1 < name.size() && name[i + 1] == u'"') {
        parts.back() += c;
        ++i;
      } else {
        quoted = !quoted;
      }
    } else if (c == u'.' && !quoted) {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}
