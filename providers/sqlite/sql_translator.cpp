#include "sqlite/sql_translator.h"

#include <vector>

#include "ole/bstr.h"
#include "ole/variant.h"
#include "schema/sql_text.h"
#include "sqlite/sql_quoting.h"
#include "sqlite/sql_tokenizer.h"
#include "sqlite/sqlite_errors.h"
#include "system/text.h"
#include "wendle/variant.h"

namespace {

HRESULT Refuse(const IID& failingInterface, std::u16string_view reason, std::u16string_view text) {
  return ReportFailure(kInvalidSql, failingInterface, std::u16string(reason) + u": " + std::u16string(text));
}

bool IsWord(std::u16string_view sql, const SqlToken& token, std::u16string_view word) {
  return token.type == SqlTokenType::Word && CompareNoCase(sql.substr(token.start, token.length), word) == 0;
}

// The index of the first token at or after `from` that is neither space nor comment; tokens.size()
// when there is none.
size_t Significant(const std::vector<SqlToken>& tokens, size_t from) {
  while (from < tokens.size() &&
         (tokens[from].type == SqlTokenType::Space || tokens[from].type == SqlTokenType::Comment))
    ++from;
  return from;
}

void Append(std::u16string& target, std::u16string_view text) {
  if (!target.empty()) target += u' ';
  target += text;
}

// `text` as an SQL text literal, the library's way (schema/sql_text.h).
std::u16string LiteralText(std::u16string_view text) {
  const String literal = SqlTextLiteral(text);
  return std::u16string(literal.c_str(), size_t(literal.Length()));
}

// The text of a dialect number with its "D" exponent written "E".
std::u16string NumberText(std::u16string_view number) {
  std::u16string text(number);
  for (char16_t& c : text)
    if (c == u'd' || c == u'D') c = u'E';
  return text;
}

// DATE 'text' as the date's number (an OLE Automation date, written with "." and every digit).
bool DateNumber(const std::u16string& text, std::u16string* number) {
  Variant source(std::u16string_view{text}), date, written;
  if (FAILED(VariantChangeType(&date, &source, 0, VT_DATE))) return false;
  date.vt = VT_R8;
  if (FAILED(VariantChangeType(&written, &date, 0, VT_BSTR))) return false;
  *number = std::u16string(written.bstrVal, SysStringLen(written.bstrVal));
  return true;
}

class ClauseTranslator {
 public:
  ClauseTranslator(std::u16string_view clause, const IID& failingInterface)
      : clause_(clause), failingInterface_(failingInterface) {}

  HRESULT Translate(bool allowOrderBy, TranslatedClause* out) {
    std::vector<SqlToken> tokens;
    if (!TokenizeSql(clause_, &tokens)) return Refuse(failingInterface_, u"a quote or comment is not closed", clause_);
    std::u16string* target = &out->condition;
    int depth = 0;
    for (size_t i = Significant(tokens, 0); i < tokens.size(); i = Significant(tokens, i + 1)) {
      const SqlToken& token = tokens[i];
      const std::u16string_view text = clause_.substr(token.start, token.length);
      switch (token.type) {
        case SqlTokenType::Operator:
          if (text == u";") return Finish(depth, target, out);  // the dialect ignores the rest
          if (text == u"(") ++depth;
          if (text == u")" && --depth < 0) return Refuse(failingInterface_, u"unbalanced parentheses", clause_);
          Append(*target, text);
          break;
        case SqlTokenType::Number: Append(*target, NumberText(text)); break;
        case SqlTokenType::Text: Append(*target, LiteralText(UnquotedToken(clause_, token))); break;
        case SqlTokenType::QuotedIdentifier: Append(*target, QuoteIdentifier(UnquotedToken(clause_, token))); break;
        case SqlTokenType::Word: {
          const size_t next = Significant(tokens, i + 1);
          if (IsWord(clause_, token, u"CURRENT_DATE")) {
            Append(*target, u"KES_CURRENT_DATE()");
          } else if (IsWord(clause_, token, u"DATE") && next < tokens.size() &&
                     tokens[next].type == SqlTokenType::Text) {
            std::u16string number;
            const std::u16string date = UnquotedToken(clause_, tokens[next]);
            if (!DateNumber(date, &number)) return Refuse(failingInterface_, u"not a date", date);
            Append(*target, number);
            i = next;
          } else if (depth == 0 && IsWord(clause_, token, u"ORDER") && next < tokens.size() &&
                     IsWord(clause_, tokens[next], u"BY")) {
            if (!allowOrderBy || target == &out->orderBy)
              return Refuse(failingInterface_, u"ORDER BY is not allowed here", clause_);
            target = &out->orderBy;
            i = next;
          } else {
            Append(*target, text);
          }
          break;
        }
        default:  // parameters would take the provider's own values; other units SQLite would not read
          return Refuse(failingInterface_, u"unexpected text", text);
      }
    }
    return Finish(depth, target, out);
  }

 private:
  HRESULT Finish(int depth, const std::u16string* target, const TranslatedClause* out) {
    if (depth != 0) return Refuse(failingInterface_, u"unbalanced parentheses", clause_);
    if (target == &out->orderBy && out->orderBy.empty())
      return Refuse(failingInterface_, u"ORDER BY without a column", clause_);
    return S_OK;
  }

  std::u16string_view clause_;
  const IID& failingInterface_;
};

// A table name at tokens[i] (bare or quoted, optionally qualified): the index after it.
size_t SkipTableName(std::u16string_view sql, const std::vector<SqlToken>& tokens, size_t i) {
  auto isName = [&](size_t k) {
    return k < tokens.size() &&
           (tokens[k].type == SqlTokenType::Word || tokens[k].type == SqlTokenType::QuotedIdentifier);
  };
  if (!isName(i)) return i;
  size_t after = i + 1;
  for (;;) {
    const size_t dot = Significant(tokens, after);
    if (dot >= tokens.size() || sql.substr(tokens[dot].start, tokens[dot].length) != u"." ||
        !isName(Significant(tokens, dot + 1)))
      return after;
    after = Significant(tokens, dot + 1) + 1;
  }
}

bool IsClauseKeyword(std::u16string_view sql, const SqlToken& token) {
  for (const char16_t* word : {u"SET", u"WHERE", u"INDEXED", u"NOT", u"AS", u"RETURNING", u"ORDER", u"LIMIT"})
    if (IsWord(sql, token, word)) return true;
  return false;
}

// Edits of the rewrite: insert `text` at `at`, or drop [at, at + length).
struct Edit {
  size_t at;
  size_t length;
  std::u16string text;
};

// "AS" before the alias that follows the table name starting at tokens[i], if there is one.
void AliasEdit(std::u16string_view sql, const std::vector<SqlToken>& tokens, size_t i, std::vector<Edit>* edits) {
  const size_t alias = Significant(tokens, SkipTableName(sql, tokens, i));
  if (alias < tokens.size() && tokens[alias].type == SqlTokenType::Word && !IsClauseKeyword(sql, tokens[alias]))
    edits->push_back({tokens[alias].start, 0, u"AS "});
}

// The qualifiers of the SET targets of an UPDATE whose SET keyword is tokens[set].
void SetTargetEdits(std::u16string_view sql, const std::vector<SqlToken>& tokens, size_t set,
                    std::vector<Edit>* edits) {
  int depth = 0;
  bool atTarget = true;
  for (size_t i = Significant(tokens, set + 1); i < tokens.size(); i = Significant(tokens, i + 1)) {
    const std::u16string_view text = sql.substr(tokens[i].start, tokens[i].length);
    if (text == u"(") ++depth;
    if (text == u")") --depth;
    if (depth == 0 &&
        (IsWord(sql, tokens[i], u"WHERE") || IsWord(sql, tokens[i], u"FROM") || IsWord(sql, tokens[i], u"RETURNING")))
      return;
    if (depth == 0 && text == u",") {
      atTarget = true;
      continue;
    }
    if (!atTarget) continue;
    atTarget = false;
    const size_t end = SkipTableName(sql, tokens, i);  // a target is a (qualified) name
    if (end == i) continue;
    size_t lastName = i;
    for (size_t k = i; k < end; ++k)
      if (tokens[k].type == SqlTokenType::Word || tokens[k].type == SqlTokenType::QuotedIdentifier) lastName = k;
    if (lastName != i) edits->push_back({tokens[i].start, tokens[lastName].start - tokens[i].start, u""});
    i = end - 1;
  }
}

}  // namespace

HRESULT TranslateWhereClause(std::u16string_view clause, const IID& failingInterface, TranslatedClause* translated) {
  *translated = {};
  return ClauseTranslator(clause, failingInterface).Translate(true, translated);
}

HRESULT TranslateExpression(std::u16string_view expression, const IID& failingInterface, std::u16string* translated) {
  TranslatedClause clause;
  const HRESULT hr = ClauseTranslator(expression, failingInterface).Translate(false, &clause);
  *translated = std::move(clause.condition);
  if (SUCCEEDED(hr) && translated->empty()) return Refuse(failingInterface, u"an empty expression", expression);
  return hr;
}

HRESULT RewriteStatement(std::u16string_view statement, const IID& failingInterface, std::u16string* rewritten) {
  *rewritten = std::u16string(statement);
  std::vector<SqlToken> tokens;
  if (!TokenizeSql(statement, &tokens)) return Refuse(failingInterface, u"a quote or comment is not closed", statement);
  std::vector<Edit> edits;
  const size_t first = Significant(tokens, 0);
  if (first < tokens.size() && IsWord(statement, tokens[first], u"UPDATE")) {
    size_t table = Significant(tokens, first + 1);
    if (table < tokens.size() && IsWord(statement, tokens[table], u"OR")) table = Significant(tokens, table + 2);
    AliasEdit(statement, tokens, table, &edits);
    for (size_t i = table; i < tokens.size(); i = Significant(tokens, i + 1))
      if (IsWord(statement, tokens[i], u"SET")) {
        SetTargetEdits(statement, tokens, i, &edits);
        break;
      }
  } else if (first < tokens.size() && IsWord(statement, tokens[first], u"DELETE")) {
    const size_t from = Significant(tokens, first + 1);
    if (from < tokens.size() && IsWord(statement, tokens[from], u"FROM"))
      AliasEdit(statement, tokens, Significant(tokens, from + 1), &edits);
  }
  for (auto edit = edits.rbegin(); edit != edits.rend(); ++edit)  // edits come in text order
    rewritten->replace(edit->at, edit->length, edit->text);
  return S_OK;
}
