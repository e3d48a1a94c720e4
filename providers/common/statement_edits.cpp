/*
 * Finds the table of an UPDATE or DELETE among the statement's tokens and collects small text
 * edits behind it. A caller tokenizes first, passes the index from EditedTableToken to AliasEdit
 * and SetTargetEdits, and applies the collected list last, because the edits hold offsets into the
 * unedited text. The alias stands before the SET list, so calling AliasEdit first keeps the list
 * in text order, which ApplyStatementEdits relies on.
 */
#include "common/statement_edits.h"

namespace {

// A table name at tokens[i] (bare or quoted, optionally qualified): the index after it.
size_t SkipTableName(std::u16string_view sql, const std::vector<SqlToken>& tokens, size_t i) {
  auto isName = [&](size_t k) {
    return k < tokens.size() &&
           (tokens[k].type == SqlTokenType::Word || tokens[k].type == SqlTokenType::QuotedIdentifier);
  };
  if (!isName(i)) return i;
  size_t after = i + 1;
  for (;;) {
    // For main.t the dot and the second name are taken in and the index after t comes back. A dot
    // with no name behind it is not taken in.
    const size_t dot = SignificantToken(tokens, after);
    if (dot >= tokens.size() || sql.substr(tokens[dot].start, tokens[dot].length) != u"." ||
        !isName(SignificantToken(tokens, dot + 1)))
      return after;
    after = SignificantToken(tokens, dot + 1) + 1;
  }
}

// These words can follow the table name directly, so in "UPDATE t SET" the word SET must not be
// taken for an alias.
bool IsClauseKeyword(std::u16string_view sql, const SqlToken& token) {
  for (const char16_t* word : {u"SET", u"WHERE", u"INDEXED", u"NOT", u"AS", u"RETURNING", u"ORDER", u"LIMIT"})
    if (IsSqlWord(sql, token, word)) return true;
  return false;
}

}  // namespace

size_t EditedTableToken(std::u16string_view sql, const std::vector<SqlToken>& tokens, bool* update) {
  const size_t first = SignificantToken(tokens, 0);
  *update = first < tokens.size() && IsSqlWord(sql, tokens[first], u"UPDATE");
  if (*update) {
    const size_t table = SignificantToken(tokens, first + 1);
    if (table < tokens.size() && IsSqlWord(sql, tokens[table], u"OR")) return SignificantToken(tokens, table + 2);
    return table;
  }
  if (first < tokens.size() && IsSqlWord(sql, tokens[first], u"DELETE")) {
    const size_t from = SignificantToken(tokens, first + 1);
    if (from < tokens.size() && IsSqlWord(sql, tokens[from], u"FROM")) return SignificantToken(tokens, from + 1);
  }
  return tokens.size();
}

void AliasEdit(std::u16string_view sql, const std::vector<SqlToken>& tokens, size_t table,
               std::vector<StatementEdit>* edits) {
  const size_t alias = SignificantToken(tokens, SkipTableName(sql, tokens, table));
  if (alias < tokens.size() && tokens[alias].type == SqlTokenType::Word && !IsClauseKeyword(sql, tokens[alias]))
    edits->push_back({tokens[alias].start, 0, u"AS "});
}

void SetTargetEdits(std::u16string_view sql, const std::vector<SqlToken>& tokens, size_t table,
                    std::vector<StatementEdit>* edits) {
  size_t set = table;
  while (set < tokens.size() && !IsSqlWord(sql, tokens[set], u"SET")) set = SignificantToken(tokens, set + 1);
  // Commas count only outside parentheses: in "SET a = f(x, y), T1.b = 2" the comma before y
  // starts no new target.
  int depth = 0;
  bool atTarget = true;
  for (size_t i = SignificantToken(tokens, set + 1); i < tokens.size(); i = SignificantToken(tokens, i + 1)) {
    const std::u16string_view text = sql.substr(tokens[i].start, tokens[i].length);
    if (text == u"(") ++depth;
    if (text == u")") --depth;
    if (depth == 0 && (IsSqlWord(sql, tokens[i], u"WHERE") || IsSqlWord(sql, tokens[i], u"FROM") ||
                       IsSqlWord(sql, tokens[i], u"RETURNING")))
      return;
    if (depth == 0 && text == u",") {
      atTarget = true;
      continue;
    }
    if (!atTarget) continue;
    atTarget = false;
    const size_t end = SkipTableName(sql, tokens, i);  // a target is a (qualified) name
    // A target that starts with a parenthesis is no name and stays as it is.
    if (end == i) continue;
    size_t lastName = i;
    for (size_t k = i; k < end; ++k)
      if (tokens[k].type == SqlTokenType::Word || tokens[k].type == SqlTokenType::QuotedIdentifier) lastName = k;
    // For T1.X the edit drops the text from T1 up to X, three units; a bare X gets no edit.
    if (lastName != i) edits->push_back({tokens[i].start, tokens[lastName].start - tokens[i].start, u""});
    i = end - 1;
  }
}

std::u16string ApplyStatementEdits(std::u16string_view sql, const std::vector<StatementEdit>& edits) {
  std::u16string edited(sql);
  // Working from the last edit to the first keeps the offsets of the earlier ones valid.
  for (auto edit = edits.rbegin(); edit != edits.rend(); ++edit) edited.replace(edit->at, edit->length, edit->text);
  return edited;
}
