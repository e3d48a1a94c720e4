/*
 * Stores a query's three texts in a stream and cuts their comma-separated lists into tokens. Save,
 * Load and SizeMax share one stream layout, so a change to one of them needs the same change in
 * the other two. On the list side the tokenizer yields positions in the text, SqlListItems groups
 * them by item, and TableItemOf matches one group against the form of a table reference. Tokens
 * are read through their start and length, so the text they came from has to travel with them.
 */
#include "common/query_definition_texts.h"

#include "com/error_codes.h"
#include "com/out_of_memory_guard.h"
#include "common/report_failure.h"
#include "system/text.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"
#include "wendle/persistence.h"

namespace {

constexpr SHORT kQueryDefinitionVersion = 1;

bool IsName(const SqlToken& token) {
  return token.type == SqlTokenType::Word || token.type == SqlTokenType::QuotedIdentifier;
}

// The table item of `item`'s tokens of `text`: name ["." name ...] [[AS] alias]. False when it is
// not one.
bool TableItemOf(std::u16string_view text, const std::vector<SqlToken>& item, QueryTableItem* table) {
  // A dot is taken only when another name follows it, so end stops one past the last part of the
  // name: at 5 for "db.owner.A", at 1 for "A T1". In "A." the dot is left over and is refused
  // below as an alias that is not a name.
  size_t end = 0;
  while (end < item.size() && IsName(item[end])) {
    ++end;
    if (end + 1 < item.size() && text.substr(item[end].start, item[end].length) == u"." && IsName(item[end + 1]))
      ++end;
    else
      break;
  }
  // Only an unquoted AS is the keyword; a quoted one is a Word no longer and counts as the alias
  // itself.
  size_t alias = end;
  if (alias < item.size() && item[alias].type == SqlTokenType::Word &&
      CompareNoCase(text.substr(item[alias].start, item[alias].length), u"AS") == 0)
    ++alias;
  const bool hasAlias = alias < item.size();
  // Refuses an item without a name, one with tokens after its alias ("A T1 x"), and one where AS
  // has no alias behind it ("A AS").
  if (end == 0 || (hasAlias && (!IsName(item[alias]) || alias + 1 != item.size())) || (!hasAlias && alias != end))
    return false;
  table->name = SqlSpan(text, item[0], item[end - 1]);
  if (hasAlias) {
    const SqlToken& token = item[alias];
    table->alias = token.type == SqlTokenType::QuotedIdentifier ? UnquotedToken(text, token)
                                                                : std::u16string(text.substr(token.start, token.length));
  }
  return true;
}

}  // namespace

HRESULT QueryDefinitionTexts::Save(IStream* stream) const {
  HRESULT hr = WriteValue(stream, kQueryDefinitionVersion);
  // Sub-fields come before tables here, unlike in the struct. After the first failure the
  // remaining texts are skipped and that failure is returned.
  for (const std::u16string* text : {&subFields, &tables, &whereClause}) {
    BString written;
    if (SUCCEEDED(hr)) hr = HandOutText(*text, &written);
    if (SUCCEEDED(hr)) hr = WriteString(stream, written);
  }
  return hr;
}

HRESULT QueryDefinitionTexts::Load(IStream* stream) {
  SHORT version = 0;
  HRESULT hr = ReadValue(stream, &version);
  if (FAILED(hr)) return hr;
  if (version != kQueryDefinitionVersion) return E_FAIL;
  BString read[3];
  for (BString& text : read)
    if (SUCCEEDED(hr)) hr = ReadString(stream, &text);
  if (FAILED(hr)) return hr;
  return GuardOutOfMemory(IID_IPersistStream, [&] {
    // The stream order is sub-fields, tables, where clause, but the struct starts with tables,
    // hence the indexes 1, 0, 2. All three are built before the assignment, so running out of
    // memory here leaves the old texts whole.
    QueryDefinitionTexts loaded{WideTextOf(read[1]), WideTextOf(read[0]), WideTextOf(read[2])};
    *this = std::move(loaded);
    return S_OK;
  });
}

HRESULT QueryDefinitionTexts::RefuseTrailingText(const IID& failingInterface) const {
  for (const std::u16string* text : {&subFields, &whereClause}) {
    std::vector<SqlToken> tokens;
    if (!TokenizeSql(*text, &tokens)) continue;  // the translation refuses it
    bool ended = false;
    for (const SqlToken& token : tokens) {
      if (token.type == SqlTokenType::Space || token.type == SqlTokenType::Comment) continue;
      // Tested before the flag is updated, so one closing ";" passes, also with a comment behind
      // it, while "a = 1; b" fails at b and ";;" at the second semicolon.
      if (ended) return ReportFailure(kInvalidSql, failingInterface, u"text follows the query: " + *text);
      ended = std::u16string_view(*text).substr(token.start, token.length) == u";";
    }
  }
  return S_OK;
}

ULONGLONG QueryDefinitionTexts::SizeMax() const noexcept {
  // Two bytes for the version, then four for each text and two for each UTF-16 unit: texts "*",
  // "A" and "" give 2 + 12 + 4 = 18.
  ULONGLONG bytes = sizeof(SHORT);
  for (const std::u16string* text : {&subFields, &tables, &whereClause})
    bytes += sizeof(int32_t) + text->size() * sizeof(char16_t);
  return bytes;
}

bool SqlListItems(std::u16string_view text, std::vector<std::vector<SqlToken>>* items) {
  std::vector<SqlToken> tokens;
  if (!TokenizeSql(text, &tokens)) return false;
  // Starts with one open item, so a text without significant tokens gives one empty item, not an
  // empty list; QueryTableItems then refuses it.
  items->assign(1, {});
  int depth = 0;
  for (const SqlToken& token : tokens) {
    if (token.type == SqlTokenType::Space || token.type == SqlTokenType::Comment) continue;
    const std::u16string_view unit = text.substr(token.start, token.length);
    if (unit == u"(") ++depth;
    if (unit == u")") --depth;
    if (depth == 0 && unit == u",") {
      items->emplace_back();
      continue;
    }
    items->back().push_back(token);
  }
  return true;
}

HRESULT QueryTableItems(std::u16string_view text, std::vector<QueryTableItem>* items) {
  std::vector<std::vector<SqlToken>> lists;
  if (!SqlListItems(text, &lists))
    return ReportFailure(kInvalidSql, IID_IQueryDefinition, u"a quote is not closed: " + std::u16string(text));
  for (const std::vector<SqlToken>& item : lists) {
    QueryTableItem table;
    if (!TableItemOf(text, item, &table))
      return ReportFailure(kInvalidSql, IID_IQueryDefinition, u"not a list of tables: " + std::u16string(text));
    // Appended to what the caller passed in; when a later item is refused, the earlier ones stay
    // in the vector.
    items->push_back(std::move(table));
  }
  return S_OK;
}

std::u16string SqlSpan(std::u16string_view text, const SqlToken& first, const SqlToken& last) {
  // Copies the source between the tokens as written, including spaces and comments. Both tokens
  // must come from this text, with first not after last.
  return std::u16string(text.substr(first.start, last.start + last.length - first.start));
}
