#include "sqlite/sql_translator.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <vector>

#include "ole/bstr.h"
#include "ole/variant.h"
#include "schema/sql_text.h"
#include "schema/where_clause_parser.h"
#include "sqlite/sql_functions.h"
#include "common/sql_quoting.h"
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
    if (!Tokenize(&tokens)) return Refuse(failingInterface_, u"a quote or comment is not closed", clause_);
    return Translate(tokens, allowOrderBy, out);
  }

  // The clause's tokens (TokenizeSql); false when a quote or comment is not closed.
  bool Tokenize(std::vector<SqlToken>* tokens) const { return TokenizeSql(clause_, tokens); }

  // Translate over the clause's tokens, made by Tokenize.
  HRESULT Translate(const std::vector<SqlToken>& tokens, bool allowOrderBy, TranslatedClause* out) {
    std::u16string* target = &out->condition;
    int depth = 0;
    size_t previous = tokens.size();  // the significant token before tokens[i]; none at first
    for (size_t i = Significant(tokens, 0); i < tokens.size(); previous = i, i = Significant(tokens, i + 1)) {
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
        case SqlTokenType::QuotedIdentifier: {
          const std::u16string name = QuoteIdentifier(UnquotedToken(clause_, token));
          const bool padded = (allowOrderBy || depth > 0) && IsPaddedColumn(tokens, i, previous);
          Append(*target, padded ? Padded(name) : name);
          break;
        }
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
            const bool padded = (allowOrderBy || depth > 0) && IsPaddedColumn(tokens, i, previous);
            Append(*target, padded ? Padded(std::u16string(text)) : text);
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
    const size_t next = Significant(tokens, i + 1);
    if (next < tokens.size() && tokens[next].type == SqlTokenType::Operator) {
      const std::u16string_view after = clause_.substr(tokens[next].start, tokens[next].length);
      if (after == u"." || after == u"(") return false;
    }
    if (previous >= tokens.size()) return true;
    for (const char16_t* word : {u"FROM", u"JOIN", u"AS"})
      if (IsWord(clause_, tokens[previous], word)) return false;
    return true;
  }

  HRESULT Finish(int depth, const std::u16string* target, const TranslatedClause* out) {
    if (depth != 0) return Refuse(failingInterface_, u"unbalanced parentheses", clause_);
    if (target == &out->orderBy && out->orderBy.empty())
      return Refuse(failingInterface_, u"ORDER BY without a column", clause_);
    return S_OK;
  }

  std::u16string_view clause_;
  const PaddedColumns& padded_;
  const IID& failingInterface_;
};

// The clause as the dialect's own parser reads it, from its `tokens` (TokenizeSql): its tokens up to
// ";" without comments, names in double quotes whichever quotes they had. False when a name holds a
// double quote, which the dialect cannot write.
bool DialectText(std::u16string_view clause, const std::vector<SqlToken>& tokens, std::u16string* text) {
  for (size_t i = Significant(tokens, 0); i < tokens.size(); i = Significant(tokens, i + 1)) {
    const std::u16string_view unit = clause.substr(tokens[i].start, tokens[i].length);
    if (unit == u";") break;
    if (tokens[i].type != SqlTokenType::QuotedIdentifier) {
      Append(*text, unit);
      continue;
    }
    const std::u16string name = UnquotedToken(clause, tokens[i]);
    if (name.find(u'"') != std::u16string::npos) return false;
    Append(*text, u"\"" + name + u"\"");
  }
  return true;
}

// A number as SQL: the shortest text that reads back as the same double; negative ones in
// parentheses, so that no "-" can meet another and start a comment.
std::u16string NumberLiteral(double number) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
  std::u16string text(buffer, result.ptr);
  return number < 0 ? u"(" + text + u")" : text;
}

// The condition and ORDER BY of a clause the dialect's parser read, written from its parse tree so
// that SQLite computes what the in-memory evaluator computes:
// - every text literal, UPPER/LOWER call and padded column carries the padded collation;
// - +, - and * compute in doubles, and / is KES_DIVIDE (a double quotient, ±infinity for a division
//   by zero);
// - SQLite turns a NaN (0/0, infinity - infinity) into NULL, where the evaluator keeps a value that
//   equals nothing; so a comparison with arithmetic is null only when a column in it is null, and
//   otherwise takes a null result as the NaN's (false, true for <>);
// - [NOT] IN is never null: with a null left side it asks whether the list holds a null, otherwise
//   whether a non-null element equals the left side.
// Every name is quoted and every literal written anew; nothing of the clause's text reaches SQLite.
class TreeWriter {
 public:
  TreeWriter(const WhereClauseTree& tree, const PaddedColumns& padded) : tree_(tree), padded_(padded) {}
  // A writer that names every number literal as the next list parameter, its value kept in *listed.
  TreeWriter(const WhereClauseTree& tree, const PaddedColumns& padded, std::vector<int64_t>* listed)
      : tree_(tree), padded_(padded), listed_(listed) {}

  // False when the tree nests deeper than SQLite takes an expression (or holds a node no condition
  // has); *out is then unchanged.
  bool Write(TranslatedClause* out) {
    const WhereNode& root = At(tree_.root);
    TranslatedClause written;
    written.condition = Expression(root.left);
    if (root.right >= 0) written.orderBy = Expression(root.right) + (root.third ? u" DESC" : u"");
    if (unwritten_) return false;
    *out = std::move(written);
    return true;
  }

 private:
  static constexpr int kMaxDepth = 1000;  // SQLite's own limit on the height of an expression

  // Counts one level of the tree while alive.
  class Level {
   public:
    explicit Level(TreeWriter& writer) : writer_(writer) {
      if (++writer_.depth_ > kMaxDepth) writer_.unwritten_ = true;
    }
    ~Level() { --writer_.depth_; }
    Level(const Level&) = delete;
    Level& operator=(const Level&) = delete;

   private:
    TreeWriter& writer_;
  };

  const WhereNode& At(int32_t index) const { return tree_.nodes[size_t(index)]; }
  std::u16string Text(int32_t offset) const { return tree_.PoolText(offset); }
  static bool IsLiteral(const WhereNode& node) {
    return node.kind == kWhereTextLiteral || node.kind == kWhereNumberLiteral || node.kind == kWhereDateLiteral;
  }

  std::u16string Expression(int32_t index) {
    const Level level(*this);
    if (unwritten_) return {};
    const WhereNode& node = At(index);
    switch (node.kind) {
      case kWhereColumn: {
        const std::u16string name = Text(node.textOffset);
        const std::u16string column =
            (node.qualifier >= 0 ? QuoteIdentifier(Text(node.qualifier)) + u"." : u"") + QuoteIdentifier(name);
        return padded_.count(FoldUpper(name)) ? Padded(column) : column;
      }
      case kWhereTextLiteral: return Padded(LiteralText(Text(node.textOffset)));
      case kWhereNumberLiteral:
        if (listed_) return ListParameter(node.literal);
        return NumberLiteral(node.literal);
      case kWhereDateLiteral: return NumberLiteral(node.literal);
      case kWhereNull: return u"NULL";
      case kWhereFunction:
        return Padded(std::u16string(kWhereFunctions[node.op].name) + u"(" + Expression(node.left) + u")");
      case kWhereArithmetic: return Arithmetic(node);
      case kWhereLogical:
        if (node.op == kWhereNot) return u"(NOT " + Expression(node.left) + u")";
        return u"(" + Expression(node.left) + (node.op == kWhereAnd ? u" AND " : u" OR ") + Expression(node.right) +
               u")";
      case kWhereComparison: return Comparison(node);
      default: return unwritten_ = true, std::u16string();  // not met in a parsed condition
    }
  }

  // A list's number as the next list parameter, bound as the integer SQLite reads from its literal;
  // a number whose literal SQLite reads as a real (1e+06) stays a literal.
  std::u16string ListParameter(double number) {
    char text[32];
    char* end = std::to_chars(text, text + sizeof text, number).ptr;  // as NumberLiteral writes it
    if (number < 0 || std::find_if_not(text, end, [](char c) { return c >= '0' && c <= '9'; }) != end)
      return NumberLiteral(number);
    listed_->push_back(int64_t(number));
    return u"?";
  }

  std::u16string Arithmetic(const WhereNode& node) {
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

  // When the evaluator finds the node's value null, as SQL; empty for a node that never is.
  std::u16string NullTest(int32_t index) {
    const Level level(*this);
    if (unwritten_) return {};
    const WhereNode& node = At(index);
    switch (node.kind) {
      case kWhereColumn: return u"(" + Expression(index) + u" IS NULL)";
      case kWhereNull: return u"1";
      case kWhereFunction: return NullTest(node.left);
      case kWhereArithmetic:
        return node.right < 0 ? NullTest(node.left) : Either(NullTest(node.left), NullTest(node.right));
      default: return {};
    }
  }

  static std::u16string Either(const std::u16string& a, const std::u16string& b) {
    if (a.empty() || b.empty()) return a.empty() ? b : a;
    return u"(" + a + u" OR " + b + u")";
  }

  std::u16string Comparison(const WhereNode& node) {
    const WhereNode& rightNode = At(node.right);
    if (rightNode.kind == kWhereNull)
      return u"(" + Expression(node.left) + (node.op == kWhereEqual ? u" IS NULL)" : u" IS NOT NULL)");
    if (node.op == kWhereIn || node.op == kWhereNotIn) return InList(node);
    static constexpr const char16_t* kOperators[] = {u" = ", u" <> ", u" <= ", u" < ", u" >= ", u" > ",
                                                     u" LIKE ", u" NOT LIKE "};
    const std::u16string compared =
        u"(" + Expression(node.left) + kOperators[node.op - kWhereEqual] + Expression(node.right) + u")";
    if (At(node.left).kind != kWhereArithmetic && rightNode.kind != kWhereArithmetic) return compared;
    const std::u16string nan = u"COALESCE(" + compared + (node.op == kWhereNotEqual ? u", 1)" : u", 0)");
    const std::u16string isNull = Either(NullTest(node.left), NullTest(node.right));
    return isNull.empty() ? nan : u"(CASE WHEN " + isNull + u" THEN NULL ELSE " + nan + u" END)";
  }

  std::u16string InList(const WhereNode& node) {
    const bool in = node.op == kWhereIn;
    const std::u16string left = Expression(node.left);
    const std::u16string leftNull = NullTest(node.left);
    std::u16string items, anyNull;
    bool literalsOnly = At(node.left).kind != kWhereArithmetic;  // so SQL IN is null only for a null left
    for (int32_t element = node.right; element >= 0 && !unwritten_; element = At(element).right) {
      const int32_t item = At(element).left;
      if (!items.empty()) items += u", ";
      items += Expression(item);
      literalsOnly = literalsOnly && IsLiteral(At(item));
      anyNull = Either(anyNull, NullTest(item));
    }
    const std::u16string listed = u"(" + left + (in ? u" IN (" : u" NOT IN (") + items + u"))";
    if (literalsOnly) {  // the plain form, which SQLite can answer from an index
      if (leftNull.empty()) return listed;
      return in ? u"((NOT " + leftNull + u") AND " + listed + u")" : u"(" + leftNull + u" OR " + listed + u")";
    }
    const std::u16string found = u"COALESCE(" + left + u" IN (" + items + u"), 0)";
    const std::u16string result = leftNull.empty() ? found
                                                   : u"(CASE WHEN " + leftNull + u" THEN " +
                                                         (anyNull.empty() ? u"0" : anyNull) + u" ELSE " + found +
                                                         u" END)";
    return in ? result : u"(NOT " + result + u")";
  }

  const WhereClauseTree& tree_;
  const PaddedColumns& padded_;
  std::vector<int64_t>* listed_ = nullptr;
  int depth_ = 0;
  bool unwritten_ = false;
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

// The parse tree of a clause of one plain form, `"name" IN (n, n, ...)` with a name of 1 to
// kMaxWhereTokenLength units without quote or NUL and each n at most 15 decimal digits, spaces
// only around the keyword, parentheses and commas: the tree the dialect's parser makes of it, made
// without tokenizing or parsing, as key searches list thousands of keys in this form. False for any
// other clause.
class PlainNumberInList {
 public:
  explicit PlainNumberInList(std::u16string_view clause) : clause_(clause) {}

  bool Parse(WhereClauseTree* tree) {
    SkipSpaces();
    const size_t nameStart = at_ + 1;
    if (!Accept(u'"')) return false;
    const size_t nameEnd = clause_.find(u'"', nameStart);
    if (nameEnd == std::u16string_view::npos || nameEnd == nameStart ||
        nameEnd - nameStart > size_t(kMaxWhereTokenLength))
      return false;
    const std::u16string_view name = clause_.substr(nameStart, nameEnd - nameStart);
    if (name.find(u'\0') != std::u16string_view::npos) return false;
    at_ = nameEnd + 1;
    const size_t keyword = at_;
    SkipSpaces();
    if (at_ == keyword || CompareNoCase(clause_.substr(at_, 2), u"IN") != 0) return false;
    at_ += 2;
    SkipSpaces();
    if (!Accept(u'(')) return false;
    std::vector<double> numbers;
    do {
      SkipSpaces();
      double number = 0;
      if (!Number(&number)) return false;
      numbers.push_back(number);
      SkipSpaces();
    } while (Accept(u','));
    if (!Accept(u')')) return false;
    SkipSpaces();
    if (at_ != clause_.size()) return false;
    Build(name, numbers, tree);
    return true;
  }

  // The number of items of a list Parse built: a statement, column, comparison and root node, and
  // two nodes per item.
  static size_t ListLength(const WhereClauseTree& tree) { return (tree.nodes.size() - 4) / 2; }

 private:
  void SkipSpaces() {
    while (at_ < clause_.size() && clause_[at_] == u' ') ++at_;
  }
  bool Accept(char16_t unit) {
    if (at_ >= clause_.size() || clause_[at_] != unit) return false;
    ++at_;
    return true;
  }
  // Decimal digits, at most 15 (so the double is exact); not followed by a unit a number goes on with.
  bool Number(double* number) {
    const size_t start = at_;
    uint64_t value = 0;
    for (; at_ < clause_.size() && clause_[at_] >= u'0' && clause_[at_] <= u'9'; ++at_)
      value = value * 10 + uint64_t(clause_[at_] - u'0');
    if (at_ == start || at_ - start > 15) return false;
    *number = double(value);
    return true;
  }

  static int32_t Add(WhereClauseTree* tree, const WhereNode& node) {
    tree->nodes.push_back(node);
    return int32_t(tree->nodes.size() - 1);
  }
  static void Build(std::u16string_view name, const std::vector<double>& numbers, WhereClauseTree* tree) {
    tree->pool.assign(name);
    tree->pool += u'\0';
    tree->nodes.reserve(numbers.size() * 2 + 4);
    tree->nodes.push_back(WhereNode{.kind = kWhereStatement});
    const int32_t column =
        Add(tree, {.kind = kWhereColumn, .textLength = int32_t(name.size()), .textOffset = 0});
    int32_t next = -1;
    for (size_t i = numbers.size(); i-- > 0;) {
      const int32_t item = Add(tree, {.kind = kWhereNumberLiteral, .isNull = false, .number = numbers[i],
                                      .literal = numbers[i]});
      next = Add(tree, {.kind = kWhereListElement, .left = item, .right = next});
    }
    const int32_t comparison = Add(tree, {.kind = kWhereComparison, .op = kWhereIn, .left = column, .right = next});
    tree->root = Add(tree, {.kind = kWhereStatementRoot, .left = comparison});
    tree->nodes[0].left = tree->root;
  }

  std::u16string_view clause_;
  size_t at_ = 0;
};

}  // namespace

HRESULT TranslateWhereClause(std::u16string_view clause, const PaddedColumns& padded, const IID& failingInterface,
                             TranslatedClause* translated, size_t listLimit) {
  *translated = {};
  WhereClauseTree plain;
  if (PlainNumberInList(clause).Parse(&plain)) {
    std::vector<int64_t> listed;
    const bool bind = PlainNumberInList::ListLength(plain) <= listLimit;
    if (TreeWriter(plain, padded, bind ? &listed : nullptr).Write(translated)) {
      translated->listed = std::move(listed);
      return S_OK;
    }
  }
  // One tokenizing serves both translations.
  ClauseTranslator translator(clause, padded, failingInterface);
  std::vector<SqlToken> tokens;
  if (!translator.Tokenize(&tokens)) return Refuse(failingInterface, u"a quote or comment is not closed", clause);
  const HRESULT hr = translator.Translate(tokens, true, translated);
  if (FAILED(hr) || translated->condition.empty()) return hr;
  // A clause in the dialect is written from its parse tree; SQL beyond the dialect (joins of query
  // definitions, BETWEEN, sub-queries, ESCAPE) keeps the token-by-token translation.
  std::u16string dialect;
  WhereClauseTree tree;
  if (DialectText(clause, tokens, &dialect) && ParseWhereClause(dialect, tree) == kWhereValid)
    TreeWriter(tree, padded).Write(translated);
  return hr;
}

HRESULT TranslateExpression(std::u16string_view expression, const PaddedColumns& padded, const IID& failingInterface,
                            std::u16string* translated) {
  TranslatedClause clause;
  const HRESULT hr = ClauseTranslator(expression, padded, failingInterface).Translate(false, &clause);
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
