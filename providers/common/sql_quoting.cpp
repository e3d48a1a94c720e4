/*
 * Writes names into SQL and splits qualified names again. ComposeQualifiedName puts each part
 * through QualifiedNamePart, which quotes only where a dot or quote would mislead NameParts.
 */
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
  // Starts with one empty part, so an empty name gives one part and "a." gives two, the last
  // empty.
  std::vector<std::u16string> parts(1);
  bool quoted = false;
  for (size_t i = 0; i < name.size(); ++i) {
    const char16_t c = name[i];
    if (c == u'"') {
      // Only inside quotes does a pair stand for one quote; outside, "" opens and closes at once
      // and adds nothing.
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

bool IsQuotedIdentifier(std::u16string_view part) {
  if (part.size() < 2 || part.front() != u'"' || part.back() != u'"') return false;
  const size_t closing = part.size() - 1;
  for (size_t i = 1; i < closing; ++i) {
    if (part[i] != u'"') continue;
    // In "a"."b" the quote after a is followed by a dot, so the answer is false; in "a""b" the
    // pair is stepped over and the scan goes on.
    if (i + 1 >= closing || part[i + 1] != u'"') return false;  // a quote inside is doubled
    ++i;
  }
  return true;
}

std::u16string QualifiedNamePart(std::u16string_view part) {
  return !IsQuotedIdentifier(part) && part.find_first_of(u".\"") != std::u16string_view::npos ? QuoteIdentifier(part)
                                                                                              : std::u16string(part);
}

std::u16string ComposeQualifiedName(std::u16string_view database, std::u16string_view owner,
                                    std::u16string_view table) {
  std::u16string name;
  if (!database.empty()) name = QualifiedNamePart(database) + u".";
  // With a database and no owner the result is db..table; without the second dot the table would
  // be read back in the owner's place.
  if (!database.empty() || !owner.empty()) name += QualifiedNamePart(owner) + u".";
  return name + QualifiedNamePart(table);
}
