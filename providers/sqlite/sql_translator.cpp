#include "sqlite/sql_translator.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <vector>

#include "common/plain_key_clause.h"
#include "common/sql_refusal.h"
#include "common/sql_tokenizer.h"
#include "common/statement_edits.h"
#include "common/where_tree_writer.h"
#include "ole/bstr.h"
#include "ole/variant.h"
#include "schema/sql_text.h"
#include "schema/where_clause_parser.h"
#include "sqlite/sql_functions.h"
#include "common/sql_quoting.h"
#include "sqlite/sqlite_errors.h"
#include "system/text.h"
#include "wendle/variant.h"

namespace {

void Append(std::u16string& target, std::u16string_view text) {
  if (!target.empty()) target += u' ';
  target += text;
}

// `text` as an SQL text literal, the library's way (schema/sql_text.h).
std::u16string LiteralText(std::u16string_view text) {
  const String literal = SqlTextLiteral(text);
  return std::u16string(literal.c_str(), size_t(literal.Length()));
}

// DATE 'text' as the date's number (an OLE Automation date, written with "." and every digit).
bool DateNumber(const std::u16string& text, std::u16string* number) {
  Variant value(0.0), written;
  if (!DialectDateValue(text, &value.dblVal)) return false;
  if (FAILED(VariantChangeType(&written, &value, 0, VT_BSTR))) return false;
  *number = std::u16string(written.bstrVal, SysStringLen(written.bstrVal));
  return true;
}

// `text` compared and sorted with the padded collation.
std::u16string Padded(const std::u16string& text) {
  static const std::u16string collate = [] {
    std::u16string clause = u" COLLATE ";
    for (const char* c = kPaddedCollation; *c; ++c) clause += char16_t(*c);
    return clause;
  }();
  return text + collate;
}

class ClauseTranslator {
 public:
  ClauseTranslator(std::u16string_view clause, const PaddedColumns& padded, const IID& failingInterface)
      : clause_(clause), padded_(padded), failingInterface_(failingInterface) {}

  HRESULT Translate(bool allowOrderBy, TranslatedClause* out) {
    std::vector<SqlToken> tokens;
    if (!Tokenize(&tokens)) return RefuseSql(failingInterface_, u"a quote or comment is not closed", clause_);
    return Translate(tokens, allowOrderBy, out);
  }

  // The clause's tokens (TokenizeSql); false when a quote or comment is not closed.
  bool Tokenize(std::vector<SqlToken>* tokens) const { return TokenizeSql(clause_, tokens); }

  // Translate over the clause's tokens, made by Tokenize.
  HRESULT Translate(const std::vector<SqlToken>& tokens, bool allowOrderBy, TranslatedClause* out) {
    std::u16string* target = &out->condition;
    int depth = 0;
    size_t previous = tokens.size();  // the significant token before tokens[i]; none at first
    for (size_t i = SignificantToken(tokens, 0); i < tokens.size(); previous = i, i = SignificantToken(tokens, i + 1)) {
      const SqlToken& token = tokens[i];
      const std::u16string_view text = clause_.substr(token.start, token.length);
      switch (token.type) {
        case SqlTokenType::Operator:
          if (text == u";") return Finish(depth, target, out);  // the dialect ignores the rest
          if (text == u"(") ++depth;
          if (text == u")" && --depth < 0) return RefuseSql(failingInterface_, u"unbalanced parentheses", clause_);
          Append(*target, text);
          break;
        case SqlTokenType::Number: Append(*target, NumberTokenText(text)); break;
        case SqlTokenType::Text: Append(*target, LiteralText(UnquotedToken(clause_, token))); break;
        case SqlTokenType::QuotedIdentifier: {
          const std::u16string name = QuoteIdentifier(UnquotedToken(clause_, token));
          const bool padded = (allowOrderBy || depth > 0) && IsPaddedColumn(tokens, i, previous);
          Append(*target, padded ? Padded(name) : name);
          break;
        }
        case SqlTokenType::Word: {
          const size_t next = SignificantToken(tokens, i + 1);
          if (IsSqlWord(clause_, token, u"CURRENT_DATE")) {
            Append(*target, u"KES_CURRENT_DATE()");
          } else if (IsSqlWord(clause_, token, u"DATE") && next < tokens.size() &&
                     tokens[next].type == SqlTokenType::Text) {
            std::u16string number;
            const std::u16string date = UnquotedToken(clause_, tokens[next]);
            if (!DateNumber(date, &number)) return RefuseSql(failingInterface_, u"not a date", date);
            Append(*target, number);
            i = next;
          } else if (depth == 0 && IsSqlWord(clause_, token, u"ORDER") && next < tokens.size() &&
                     IsSqlWord(clause_, tokens[next], u"BY")) {
            if (!allowOrderBy || target == &out->orderBy)
              return RefuseSql(failingInterface_, u"ORDER BY is not allowed here", clause_);
            target = &out->orderBy;
            i = next;
          } else {
            const bool padded = (allowOrderBy || depth > 0) && IsPaddedColumn(tokens, i, previous);
            Append(*target, padded ? Padded(std::u16string(text)) : text);
          }
          break;
        }
        default:  // parameters would take the provider's own values; other units SQLite would not read
          return RefuseSql(failingInterface_, u"unexpected text", text);
      }
    }
    return Finish(depth, target, out);
  }

 private:
  // Whether tokens[i] names a padded column where it stands for the column's value: not a qualifier
  // (before "."), a function (before "("), a keyword, or a table or alias (after FROM, JOIN or AS).
  bool IsPaddedColumn(const std::vector<SqlToken>& tokens, size_t i, size_t previous) const {
    const SqlToken& token = tokens[i];
    const std::u16string name = token.type == SqlTokenType::QuotedIdentifier
                                    ? UnquotedToken(clause_, token)
                                    : std::u16string(clause_.substr(token.start, token.length));
    if (padded_.count(FoldUpper(name)) == 0) return false;
    if (token.type == SqlTokenType::Word) {
      const std::string word = Utf16ToUtf8(name);
      if (sqlite3_keyword_check(word.c_str(), int(word.size()))) return false;
    }
    const size_t next = SignificantToken(tokens, i + 1);
    if (next < tokens.size() && tokens[next].type == SqlTokenType::Operator) {
      const std::u16string_view after = clause_.substr(tokens[next].start, tokens[next].length);
      if (after == u"." || after == u"(") return false;
    }
    if (previous >= tokens.size()) return true;
    for (const char16_t* word : {u"FROM", u"JOIN", u"AS"})
      if (IsSqlWord(clause_, tokens[previous], word)) return false;
    return true;
  }

  HRESULT Finish(int depth, const std::u16string* target, const TranslatedClause* out) {
    if (depth != 0) return RefuseSql(failingInterface_, u"unbalanced parentheses", clause_);
    if (target == &out->orderBy && out->orderBy.empty())
      return RefuseSql(failingInterface_, u"ORDER BY without a column", clause_);
    return S_OK;
  }

  std::u16string_view clause_;
  const PaddedColumns& padded_;
  const IID& failingInterface_;
};

// A number as SQL: the shortest text that reads back as the same double; negative ones in
// parentheses, so that no "-" can meet another and start a comment.
std::u16string SqlNumberLiteral(double number) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
  std::u16string text(buffer, result.ptr);
  return number < 0 ? u"(" + text + u")" : text;
}

// The condition and ORDER BY of a clause the dialect's parser read, written from its parse tree so
// that SQLite computes what the in-memory evaluator computes (WhereTreeWriter writes IN lists,
// null tests and the logic):
// - every text literal, UPPER/LOWER call and padded column carries the padded collation;
// - +, - and * compute in doubles, and / is KES_DIVIDE (a double quotient, ±infinity for a division
//   by zero);
// - SQLite turns a NaN (0/0, infinity - infinity) into NULL, where the evaluator keeps a value that
//   equals nothing; so a comparison with arithmetic is null only when a column in it is null, and
//   otherwise takes a null result as the NaN's (false, true for <>).
// Every name is quoted and every literal written anew; nothing of the clause's text reaches SQLite.
class SqliteTreeWriter : public WhereTreeWriter {
 public:
  SqliteTreeWriter(const WhereClauseTree& tree, const PaddedColumns& padded) : WhereTreeWriter(tree), padded_(padded) {}
  // A writer that names every number literal as the next list parameter, its value kept in *listed.
  SqliteTreeWriter(const WhereClauseTree& tree, const PaddedColumns& padded, std::vector<int64_t>* listed)
      : WhereTreeWriter(tree), padded_(padded), listed_(listed) {}

  // False when the tree nests deeper than SQLite takes an expression; *out is then unchanged.
  bool Write(TranslatedClause* out) { return WhereTreeWriter::Write(&out->condition, &out->orderBy); }

 private:
  std::u16string Column(const WhereNode& node) override {
    const std::u16string name = Text(node.textOffset);
    const std::u16string column =
        (node.qualifier >= 0 ? QuoteIdentifier(Text(node.qualifier)) + u"." : u"") + QuoteIdentifier(name);
    return padded_.count(FoldUpper(name)) ? Padded(column) : column;
  }
  std::u16string TextLiteral(std::u16string_view text) override { return Padded(LiteralText(text)); }
  std::u16string NumberLiteral(double number) override {
    return listed_ ? ListParameter(number) : SqlNumberLiteral(number);
  }
  std::u16string DateLiteral(double date) override { return SqlNumberLiteral(date); }
  std::u16string Function(const WhereNode& node, const std::u16string& argument) override {
    return Padded(std::u16string(kWhereFunctions[node.op].name) + u"(" + argument + u")");
  }
  std::u16string_view True() const override { return u"1"; }
  std::u16string_view False() const override { return u"0"; }

  // A list's number as the next list parameter, bound as the integer SQLite reads from its literal;
  // a number whose literal SQLite reads as a real (1e+06) stays a literal.
  std::u16string ListParameter(double number) {
    char text[32];
    char* end = std::to_chars(text, text + sizeof text, number).ptr;  // as NumberLiteral writes it
    if (number < 0 || std::find_if_not(text, end, [](char c) { return c >= '0' && c <= '9'; }) != end)
      return SqlNumberLiteral(number);
    listed_->push_back(int64_t(number));
    return u"?";
  }

  std::u16string Arithmetic(const WhereNode& node) override {
    const std::u16string left = Expression(node.left);
    switch (node.op) {
      case kWhereNegate: return u"(- " + left + u")";
      case kWhereDivide: return u"KES_DIVIDE(" + left + u", " + Expression(node.right) + u")";
      default: {
        const char16_t* op = node.op == kWherePlus ? u" + " : node.op == kWhereMinus ? u" - " : u" * ";
        return u"(CAST(" + left + u" AS REAL)" + op + Expression(node.right) + u")";
      }
    }
  }

  std::u16string Comparison(const WhereNode& node) override {
    static constexpr const char16_t* kOperators[] = {u" = ", u" <> ", u" <= ", u" < ", u" >= ", u" > ",
                                                     u" LIKE ", u" NOT LIKE "};
    const std::u16string compared =
        u"(" + Expression(node.left) + kOperators[node.op - kWhereEqual] + Expression(node.right) + u")";
    if (At(node.left).kind != kWhereArithmetic && At(node.right).kind != kWhereArithmetic) return compared;
    const std::u16string nan = u"COALESCE(" + compared + (node.op == kWhereNotEqual ? u", 1)" : u", 0)");
    const std::u16string isNull = Either(NullTest(node.left), NullTest(node.right));
    return isNull.empty() ? nan : u"(CASE WHEN " + isNull + u" THEN NULL ELSE " + nan + u" END)";
  }

  const PaddedColumns& padded_;
  std::vector<int64_t>* listed_ = nullptr;
};

// A key clause joined to a condition, " ( <key clause> ) AND ( <condition> ) " (as an edit session
// narrows a search by ID to the rows it has not edited): the key clause's numbers bound, the
// condition translated on its own, so that the statement reads the same for every key of the same
// count. False (nothing set) for any other clause, or a condition that asks for parameters or order.
bool TranslateKeyedConjunction(std::u16string_view clause, const PaddedColumns& padded, const IID& failingInterface,
                               TranslatedClause* translated, size_t listLimit, WhereClauseMemo* memo) {
  size_t at = clause.find_first_not_of(u' ');
  if (at == std::u16string_view::npos || clause[at] != u'(') return false;
  ++at;
  WhereClauseTree keys;
  size_t length = 0;
  PlainKeyClause key(clause.substr(at));
  if (!key.Parse(&keys, &length) || key.Count() > listLimit) return false;
  at += length;
  if (at >= clause.size() || clause[at] != u')') return false;
  at = clause.find_first_not_of(u' ', at + 1);
  if (at == std::u16string_view::npos || CompareNoCase(clause.substr(at, 3), u"AND") != 0 || at + 3 >= clause.size() ||
      (clause[at + 3] != u' ' && clause[at + 3] != u'('))
    return false;
  TranslatedClause keyPart, condition;
  std::vector<int64_t> listed;
  const std::u16string_view rest = clause.substr(at + 3);
  const HRESULT conditionTranslated = memo ? memo->Translate(rest, padded, failingInterface, &condition)
                                           : TranslateWhereClause(rest, padded, failingInterface, &condition);
  if (!SqliteTreeWriter(keys, padded, &listed).Write(&keyPart) || FAILED(conditionTranslated) ||
      condition.condition.empty() || !condition.orderBy.empty() || !condition.listed.empty())
    return false;
  translated->condition = u"(" + keyPart.condition + u") AND (" + condition.condition + u")";
  translated->listed = std::move(listed);
  return true;
}

}  // namespace

HRESULT TranslateWhereClause(std::u16string_view clause, const PaddedColumns& padded, const IID& failingInterface,
                             TranslatedClause* translated, size_t listLimit, WhereClauseMemo* memo) {
  *translated = {};
  WhereClauseTree plain;
  PlainKeyClause key(clause);
  if (key.Parse(&plain)) {
    std::vector<int64_t> listed;
    if (SqliteTreeWriter(plain, padded, key.Count() <= listLimit ? &listed : nullptr).Write(translated)) {
      translated->listed = std::move(listed);
      return S_OK;
    }
  }
  if (listLimit > 0 && TranslateKeyedConjunction(clause, padded, failingInterface, translated, listLimit, memo))
    return S_OK;
  // One tokenizing serves both translations.
  ClauseTranslator translator(clause, padded, failingInterface);
  std::vector<SqlToken> tokens;
  if (!translator.Tokenize(&tokens)) return RefuseSql(failingInterface, u"a quote or comment is not closed", clause);
  const HRESULT hr = translator.Translate(tokens, true, translated);
  if (FAILED(hr) || translated->condition.empty()) return hr;
  // A clause in the dialect is written from its parse tree; SQL beyond the dialect (joins of query
  // definitions, BETWEEN, sub-queries, ESCAPE) keeps the token-by-token translation.
  WhereClauseTree tree;
  if (ParseDialectClause(clause, tokens, &tree)) SqliteTreeWriter(tree, padded).Write(translated);
  return hr;
}

HRESULT WhereClauseMemo::Translate(std::u16string_view clause, const PaddedColumns& padded,
                                   const IID& failingInterface, TranslatedClause* translated, size_t listLimit) {
  for (const Kept& kept : kept_)
    if (kept.listLimit == listLimit && kept.clause == clause && kept.padded == padded) {
      *translated = kept.translated;
      return S_OK;
    }
  const HRESULT hr = TranslateWhereClause(clause, padded, failingInterface, translated, listLimit, this);
  // A clause whose keys are bound differs from the next one by its keys alone: not worth a place.
  if (FAILED(hr) || !translated->listed.empty()) return hr;
  try {
    Kept made{std::u16string(clause), padded, listLimit, *translated};
    if (kept_.size() < kMaxKept) {
      kept_.push_back(std::move(made));
    } else {
      kept_[next_] = std::move(made);
      next_ = (next_ + 1) % kMaxKept;
    }
  } catch (const std::bad_alloc&) {
    // Nothing kept: the next translation of the clause is made anew.
  }
  return hr;
}

HRESULT TranslateExpression(std::u16string_view expression, const PaddedColumns& padded, const IID& failingInterface,
                            std::u16string* translated) {
  TranslatedClause clause;
  const HRESULT hr = ClauseTranslator(expression, padded, failingInterface).Translate(false, &clause);
  *translated = std::move(clause.condition);
  if (SUCCEEDED(hr) && translated->empty()) return RefuseSql(failingInterface, u"an empty expression", expression);
  return hr;
}

HRESULT RewriteStatement(std::u16string_view statement, const IID& failingInterface, std::u16string* rewritten) {
  *rewritten = std::u16string(statement);
  std::vector<SqlToken> tokens;
  if (!TokenizeSql(statement, &tokens)) return RefuseSql(failingInterface, u"a quote or comment is not closed", statement);
  bool update = false;
  const size_t table = EditedTableToken(statement, tokens, &update);
  if (table >= tokens.size()) return S_OK;
  std::vector<StatementEdit> edits;
  AliasEdit(statement, tokens, table, &edits);
  if (update) SetTargetEdits(statement, tokens, table, &edits);
  *rewritten = ApplyStatementEdits(statement, edits);
  return S_OK;
}
