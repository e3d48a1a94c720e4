#include "postgres/pg_sql_translator.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

#include "common/plain_key_clause.h"
#include "common/sql_quoting.h"
#include "common/sql_refusal.h"
#include "common/sql_tokenizer.h"
#include "common/statement_edits.h"
#include "common/where_tree_writer.h"
#include "ole/variant.h"
#include "schema/where_clause_parser.h"
#include "system/text.h"
#include "system/time.h"

namespace {

void AppendUnit(std::u16string& target, std::u16string_view text) {
  if (!target.empty()) target += u' ';
  target += text;
}

// `text` as an escape-string literal, E'...', which reads the same whatever the connection's
// standard_conforming_strings says: each quote and backslash doubled.
std::u16string PgTextLiteral(std::u16string_view text) {
  std::u16string literal = u"E'";
  literal.reserve(text.size() + 3);
  for (const char16_t c : text) {
    if (c == u'\'' || c == u'\\') literal += c;
    literal += c;
  }
  return literal + u"'";
}

std::u16string Ascii(std::string_view text) { return std::u16string(text.begin(), text.end()); }

// A number as PostgreSQL SQL of the same double: a whole number below 2^53 as an integer (which a
// column of integers compares with exactly, and through its index); any other as a double precision
// value of the shortest digits that read back the same; negative ones in parentheses.
std::u16string PgNumber(double number) {
  if (std::isnan(number)) return u"'NaN'::float8";
  if (std::isinf(number)) return number > 0 ? u"'Infinity'::float8" : u"'-Infinity'::float8";
  char buffer[40];
  std::u16string text;
  if (number == std::trunc(number) && std::fabs(number) < 9007199254740992.0) {
    text = Ascii({buffer, std::to_chars(buffer, buffer + sizeof buffer, int64_t(number)).ptr});
  } else {
    text = Ascii({buffer, std::to_chars(buffer, buffer + sizeof buffer, number).ptr}) + u"::float8";
  }
  return number < 0 ? u"(" + text + u")" : text;
}

// A date (an OLE Automation date) as the timestamp the provider stores.
std::u16string PgDate(double date) { return u"kes_date(" + PgNumber(date) + u")"; }

// The dialect's CURRENT_DATE: the local date and time now, as the library's parser reads it.
double CurrentDateNumber() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  DATE date = 0;
  SystemTimeToVariantTime(&now, &date);
  return date;
}

// Whether the server would cut the name `name` (a token's, unquoted) as the provider writes it.
bool TooLongForPg(std::u16string_view name) { return Utf16ToUtf8(PgStoredName(name)).size() > kMaxPgNameBytes; }

bool IsAsciiWord(std::u16string_view word) {
  return std::all_of(word.begin(), word.end(), [](char16_t c) { return c < 0x80; });
}

// Words that may stand before "(" without calling a function.
bool IsKeywordBeforeParenthesis(std::u16string_view word) {
  static constexpr std::u16string_view kWords[] = {
      u"ALL",  u"AND",     u"ANY",    u"AS",       u"BETWEEN", u"BY",     u"CASE",   u"CAST",  u"DISTINCT",
      u"ELSE", u"ESCAPE",  u"EXCEPT", u"EXISTS",   u"FROM",    u"HAVING", u"IN",     u"INTERSECT",
      u"IS",   u"JOIN",    u"LIKE",   u"NOT",      u"ON",      u"OR",     u"SELECT", u"SOME",  u"THEN",
      u"UNION", u"USING",  u"VALUES", u"WHEN",     u"WHERE"};
  return std::any_of(std::begin(kWords), std::end(kWords),
                     [&](std::u16string_view keyword) { return CompareNoCase(word, keyword) == 0; });
}

// How a token run is rebuilt: a caller's clause or expression (bounded, ORDER BY allowed or not), or
// an ExecuteSQL statement.
enum class PgTokenMode { kClause, kExpression, kStatement };

// Words after which a statement names a table (a relation list: FROM's goes on after each ","). A
// join's "USING (" never comes here: a word before "(" is a call.
bool IsRelationKeyword(std::u16string_view word) {
  static constexpr std::u16string_view kWords[] = {u"FROM", u"JOIN", u"UPDATE", u"INTO", u"TABLE", u"USING"};
  return std::any_of(std::begin(kWords), std::end(kWords),
                     [&](std::u16string_view keyword) { return CompareNoCase(word, keyword) == 0; });
}

// Words that may stand between a relation keyword and the table's name ("DROP TABLE IF EXISTS t",
// "FROM ONLY t").
bool PrecedesRelation(std::u16string_view word) {
  static constexpr std::u16string_view kWords[] = {u"IF", u"NOT", u"EXISTS", u"ONLY", u"LATERAL"};
  return std::any_of(std::begin(kWords), std::end(kWords),
                     [&](std::u16string_view keyword) { return CompareNoCase(word, keyword) == 0; });
}

// Words that end a relation list.
bool EndsRelations(std::u16string_view word) {
  static constexpr std::u16string_view kWords[] = {u"WHERE",  u"SET",    u"ON",     u"GROUP",     u"ORDER",
                                                   u"HAVING", u"LIMIT", u"VALUES", u"SELECT", u"RETURNING", u"WINDOW"};
  return std::any_of(std::begin(kWords), std::end(kWords),
                     [&](std::u16string_view keyword) { return CompareNoCase(word, keyword) == 0; });
}

// The token-by-token rebuilding (see the header).
class PgTokenWriter {
 public:
  PgTokenWriter(std::u16string_view sql, PgTokenMode mode, const IID& failingInterface,
                const PgQualifierNames& qualifiers = {})
      : sql_(sql), mode_(mode), failingInterface_(failingInterface), qualifiers_(qualifiers) {}

  HRESULT Write(const std::vector<SqlToken>& tokens, PgTranslatedClause* out) {
    std::u16string* target = &out->condition;
    size_t itemStart = 0;  // where the ORDER BY item being written starts
    int depth = 0;
    size_t previous = tokens.size();
    for (size_t i = SignificantToken(tokens, 0); i < tokens.size(); previous = i, i = SignificantToken(tokens, i + 1)) {
      const SqlToken& token = tokens[i];
      const std::u16string_view text = sql_.substr(token.start, token.length);
      const size_t next = SignificantToken(tokens, i + 1);
      const bool called = next < tokens.size() && Unit(tokens[next]) == u"(";
      switch (token.type) {
        case SqlTokenType::Operator:
          if (text == u";") {
            if (mode_ == PgTokenMode::kStatement && next < tokens.size())
              return RefuseSql(failingInterface_, u"one statement at a time", sql_);
            return Finish(depth, target, itemStart, out);
          }
          if (text == u"(") ++depth;
          if (text == u")" && --depth < 0) return RefuseSql(failingInterface_, u"unbalanced parentheses", sql_);
          // A parenthesis holds a list of its own; after it, the list it stood in goes on ("FROM
          // (SELECT ...) x, t").
          if (text == u"(") outerRelations_.push_back(relations_);
          if (text == u")") relations_ = !outerRelations_.empty() && outerRelations_.back();
          if (text == u")" && !outerRelations_.empty()) outerRelations_.pop_back();
          if (text == u"(") relations_ = false;
          if (text == u"(" || text == u")") relationNext_ = false;
          if (text == u"," && relations_) relationNext_ = true;
          if (text == u"," && depth == 0 && target == &out->orderBy) {
            PlaceNulls(*target, itemStart);
            itemStart = target->size() + 2;  // after the comma and its blank
          }
          AppendUnit(*target, text == u"==" ? u"=" : text);
          break;
        case SqlTokenType::Number:
          if (text.size() > 1 && (text[1] == u'x' || text[1] == u'X'))
            return RefuseSql(failingInterface_, u"a hexadecimal number", text);
          AppendUnit(*target, NumberTokenText(text));
          break;
        case SqlTokenType::Text: {
          const std::u16string value = UnquotedToken(sql_, token);
          if (value.find(u'\0') != std::u16string::npos) return RefuseSql(failingInterface_, u"a text holds NUL", sql_);
          AppendUnit(*target, PgTextLiteral(value));
          break;
        }
        case SqlTokenType::QuotedIdentifier: {
          if (called && Bounded()) return RefuseSql(failingInterface_, u"a function called by a quoted name", text);
          const std::u16string name = UnquotedToken(sql_, token);
          if (TooLongForPg(name)) return RefuseSql(failingInterface_, u"a name longer than PostgreSQL keeps", text);
          AppendUnit(*target, RelationPart(tokens, i, name).value_or(QuotePgName(name)));
          break;
        }
        case SqlTokenType::Word: {
          if (TooLongForPg(text)) {
            return RefuseSql(failingInterface_, u"a name longer than PostgreSQL keeps", text);
          } else if (IsSqlWord(sql_, token, u"CURRENT_DATE")) {
            AppendUnit(*target, PgDate(CurrentDateNumber()));
          } else if (IsSqlWord(sql_, token, u"DATE") && next < tokens.size() &&
                     tokens[next].type == SqlTokenType::Text) {
            double number = 0;
            const std::u16string date = UnquotedToken(sql_, tokens[next]);
            if (!DialectDateValue(date, &number)) return RefuseSql(failingInterface_, u"not a date", date);
            AppendUnit(*target, PgDate(number));
            i = next;
          } else if (depth == 0 && mode_ != PgTokenMode::kStatement && IsSqlWord(sql_, token, u"ORDER") &&
                     next < tokens.size() && IsSqlWord(sql_, tokens[next], u"BY")) {
            if (mode_ != PgTokenMode::kClause || target == &out->orderBy)
              return RefuseSql(failingInterface_, u"ORDER BY is not allowed here", sql_);
            target = &out->orderBy;
            i = next;
          } else if (Bounded() && (IsSqlWord(sql_, token, u"RECURSIVE") || IsSqlWord(sql_, token, u"FOR"))) {
            return RefuseSql(failingInterface_, u"not allowed in a caller's query", text);
          } else if (called) {
            // A keyword before "(" still opens or ends a relation list ("FROM (SELECT ...) x, t").
            if (IsRelationKeyword(text)) relations_ = true;
            if (EndsRelations(text)) relations_ = false;
            const HRESULT hr = Call(tokens, previous, text, target);
            if (FAILED(hr)) return hr;
          } else if (IsRelationKeyword(text)) {
            relations_ = relationNext_ = true;
            AppendUnit(*target, text);
          } else if (relationNext_ && relationParts_ == 0 && PrecedesRelation(text)) {
            AppendUnit(*target, text);
          } else {
            if (EndsRelations(text)) relations_ = relationNext_ = false;
            AppendUnit(*target, RelationPart(tokens, i, text).value_or(IsAsciiWord(text) ? std::u16string(text)
                                                                                          : QuotePgName(text)));
          }
          break;
        }
        default:  // parameters would take the provider's own values; other units PostgreSQL reads otherwise
          return RefuseSql(failingInterface_, u"unexpected text", text);
      }
    }
    return Finish(depth, target, itemStart, out);
  }

 private:
  bool Bounded() const { return mode_ != PgTokenMode::kStatement; }

  // The name token at `i`, `name` unquoted, where a table's name is due (relationNext_): a part of
  // database.owner.table or owner.table before the table's, which names the connected database or a
  // schema of the connection ignoring case, as the server spells that (PostgreSQL would fold a bare
  // one, and the provider's quoting folds every name); nullopt for any other token.
  std::optional<std::u16string> RelationPart(const std::vector<SqlToken>& tokens, size_t i, std::u16string_view name) {
    if (!relationNext_) return std::nullopt;
    if (relationParts_ == 0) {  // the name's first part: count them
      relationParts_ = 1;
      for (size_t at = i; relationParts_ < 3; ++relationParts_) {
        const size_t dot = SignificantToken(tokens, at + 1);
        const size_t part = SignificantToken(tokens, dot + 1);
        if (part >= tokens.size() || Unit(tokens[dot]) != u"." ||
            (tokens[part].type != SqlTokenType::Word && tokens[part].type != SqlTokenType::QuotedIdentifier))
          break;
        at = part;
      }
      relationPart_ = 0;
    }
    const size_t part = relationPart_++;
    const size_t parts = relationParts_;
    if (relationPart_ == relationParts_) relationNext_ = false, relationParts_ = 0;
    if (part + 1 == parts) return std::nullopt;  // the table's own name
    for (const std::u16string& qualifier : qualifiers_)
      if (!qualifier.empty() && CompareNoCase(name, qualifier) == 0) return QuoteIdentifier(qualifier);
    return std::nullopt;
  }
  std::u16string_view Unit(const SqlToken& token) const { return sql_.substr(token.start, token.length); }

  // A word before "(": a keyword, or a function call, which a caller's query may make only of the
  // allowed functions and never qualified; UPPER, LOWER and IFNULL are written as the provider means
  // them.
  HRESULT Call(const std::vector<SqlToken>& tokens, size_t previous, std::u16string_view word,
               std::u16string* target) {
    if (Bounded() && previous < tokens.size() && Unit(tokens[previous]) == u".")
      return RefuseSql(failingInterface_, u"a qualified function call", word);
    if (CompareNoCase(word, u"UPPER") == 0 || CompareNoCase(word, u"LOWER") == 0) {
      AppendUnit(*target, CompareNoCase(word, u"UPPER") == 0 ? u"kes_upper" : u"kes_lower");
      return S_OK;
    }
    if (CompareNoCase(word, u"IFNULL") == 0) {
      AppendUnit(*target, u"COALESCE");
      return S_OK;
    }
    if (Bounded() && !IsKeywordBeforeParenthesis(word) && !IsAllowedPgFunction(word))
      return RefuseSql(failingInterface_, u"a function that is not allowed", word);
    AppendUnit(*target, IsAsciiWord(word) ? std::u16string(word) : QuotePgName(word));
    return S_OK;
  }

  HRESULT Finish(int depth, std::u16string* target, size_t itemStart, PgTranslatedClause* out) {
    if (depth != 0) return RefuseSql(failingInterface_, u"unbalanced parentheses", sql_);
    if (target == &out->orderBy && out->orderBy.empty())
      return RefuseSql(failingInterface_, u"ORDER BY without a column", sql_);
    if (target == &out->orderBy) PlaceNulls(out->orderBy, itemStart);
    return S_OK;
  }

  // Ends the ORDER BY item written from `start` of `order` on: a NULL sorts below every value, as
  // on SQLite (PostgreSQL's own order puts it above), unless the item says where NULLs go.
  static void PlaceNulls(std::u16string& order, size_t start) {
    const std::u16string_view item = std::u16string_view(order).substr(std::min(start, order.size()));
    std::u16string_view last;
    for (size_t at = 0; at < item.size();) {
      const size_t end = std::min(item.find(u' ', at), item.size());
      last = item.substr(at, end - at);
      if (CompareNoCase(last, u"NULLS") == 0) return;
      at = end + 1;
    }
    order += CompareNoCase(last, u"DESC") == 0 ? u" NULLS LAST" : u" NULLS FIRST";
  }

  std::u16string_view sql_;
  PgTokenMode mode_;
  const IID& failingInterface_;
  const PgQualifierNames& qualifiers_;
  bool relations_ = false;     // in a relation list
  std::vector<bool> outerRelations_;  // relations_ of each list an open parenthesis stands in
  bool relationNext_ = false;  // a table's name is due, or being written
  size_t relationParts_ = 0;   // the parts of the table's name being written (0: none begun)
  size_t relationPart_ = 0;    // the next of them
};

// The condition and ORDER BY of a clause the dialect's parser read, written from its parse tree so
// that PostgreSQL computes what the in-memory evaluator computes (see the header).
class PgTreeWriter : public WhereTreeWriter {
 public:
  // `listed`: when not null, every number literal is named as the next list parameter (from
  // `firstParameter` on), its value kept in *listed.
  PgTreeWriter(const WhereClauseTree& tree, const PgTextColumns& text, std::vector<int64_t>* listed = nullptr,
               int firstParameter = 1)
      : WhereTreeWriter(tree), text_(text), listed_(listed), firstParameter_(firstParameter) {}

  // False when a name is longer than PostgreSQL keeps, which the token-by-token translation refuses.
  bool Write(PgTranslatedClause* out) { return WhereTreeWriter::Write(&out->condition, &out->orderBy); }

 private:
  // Whether the node's value is a text the library compares padded.
  bool IsText(int32_t index) const {
    const WhereNode& node = At(index);
    return node.kind == kWhereTextLiteral || node.kind == kWhereFunction ||
           (node.kind == kWhereColumn && text_.count(FoldUpper(Text(node.textOffset))) > 0);
  }

  std::u16string Column(const WhereNode& node) override {
    if (TooLongForPg(Text(node.textOffset)) || (node.qualifier >= 0 && TooLongForPg(Text(node.qualifier)))) Refuse();
    return (node.qualifier >= 0 ? QuotePgName(Text(node.qualifier)) + u"." : u"") + QuotePgName(Text(node.textOffset));
  }
  std::u16string TextLiteral(std::u16string_view text) override { return PgTextLiteral(text); }
  std::u16string NumberLiteral(double number) override { return listed_ ? ListParameter(number) : PgNumber(number); }
  std::u16string DateLiteral(double date) override { return PgDate(date); }
  std::u16string Function(const WhereNode& node, const std::u16string& argument) override {
    return (kWhereFunctions[node.op].code == 14 ? u"kes_upper(" : u"kes_lower(") + argument + u")";
  }
  std::u16string_view True() const override { return u"TRUE"; }
  std::u16string_view False() const override { return u"FALSE"; }

  // A list's number as the next list parameter; a number that is no plain integer stays a literal.
  std::u16string ListParameter(double number) {
    if (number < 0 || number != std::trunc(number) || number >= 9007199254740992.0) return PgNumber(number);
    listed_->push_back(int64_t(number));
    return u"$" + Ascii(std::to_string(firstParameter_ + int(listed_->size()) - 1)) + u"::bigint";
  }

  std::u16string Arithmetic(const WhereNode& node) override {
    const std::u16string left = Expression(node.left);
    if (node.op == kWhereNegate) return u"(- CAST(" + left + u" AS double precision))";
    const char16_t* function = node.op == kWherePlus    ? u"kes_add("
                               : node.op == kWhereMinus ? u"kes_subtract("
                               : node.op == kWhereTimes ? u"kes_multiply("
                                                        : u"kes_divide(";
    return function + left + u", " + Expression(node.right) + u")";
  }

  // A text as = and <> compare it: without its trailing blanks.
  std::u16string TextEquality(int32_t index) {
    const WhereNode& node = At(index);
    if (node.kind != kWhereTextLiteral) return u"rtrim(" + Expression(index) + u", E' ')";
    std::u16string text = Text(node.textOffset);
    text.erase(text.find_last_not_of(u' ') + 1);
    return PgTextLiteral(text);
  }

  std::u16string Comparison(const WhereNode& node) override {
    static constexpr const char16_t* kOperators[] = {u" = ", u" <> ", u" <= ", u" < ", u" >= ", u" > "};
    if (IsText(node.left) || IsText(node.right)) {
      if (node.op == kWhereLike || node.op == kWhereNotLike) {
        const std::u16string matched = u"(kes_like_subject(" + Expression(node.left) + u") COLLATE \"C\" ~ " +
                                       u"kes_like_pattern(" + Expression(node.right) + u"))";
        return node.op == kWhereLike ? matched : u"(NOT " + matched + u")";
      }
      if (node.op == kWhereEqual || node.op == kWhereNotEqual)
        return u"(" + TextEquality(node.left) + kOperators[node.op - kWhereEqual] + TextEquality(node.right) + u")";
      return u"(kes_padded_key(" + Expression(node.left) + u") COLLATE \"C\"" + kOperators[node.op - kWhereEqual] +
             u"kes_padded_key(" + Expression(node.right) + u"))";
    }
    if (node.op == kWhereLike || node.op == kWhereNotLike) {  // not met: the evaluator refuses LIKE on numbers
      return u"(" + Expression(node.left) + (node.op == kWhereLike ? u" LIKE " : u" NOT LIKE ") +
             Expression(node.right) + u")";
    }
    const std::u16string left = Expression(node.left), right = Expression(node.right);
    const std::u16string compared = left + kOperators[node.op - kWhereEqual] + right;
    if (At(node.left).kind != kWhereArithmetic && At(node.right).kind != kWhereArithmetic) return u"(" + compared + u")";
    // PostgreSQL finds a NaN equal to itself and above every number; the evaluator, equal to nothing.
    return u"(CASE WHEN " + left + u" = 'NaN'::float8 OR " + right + u" = 'NaN'::float8 THEN " +
           (node.op == kWhereNotEqual ? u"TRUE" : u"FALSE") + u" ELSE " + compared + u" END)";
  }

  std::u16string ListOperand(const WhereNode& list, int32_t index) override {
    bool text = IsText(list.left);
    for (int32_t element = list.right; element >= 0 && !text; element = At(element).right)
      text = At(At(element).left).kind == kWhereTextLiteral;
    return text ? TextEquality(index) : Expression(index);
  }

  std::u16string OrderItem(int32_t index) override {
    return IsText(index) ? u"kes_padded_key(" + Expression(index) + u") COLLATE \"C\"" : Expression(index);
  }
  std::u16string_view OrderDirection(bool descending) const override {
    return descending ? u" DESC NULLS LAST" : u" NULLS FIRST";
  }

  std::u16string NotComparable(int32_t index) override {
    if (At(index).kind != kWhereArithmetic) return {};
    return u"(" + Expression(index) + u" = 'NaN'::float8)";
  }

  const PgTextColumns& text_;
  std::vector<int64_t>* listed_ = nullptr;
  int firstParameter_ = 1;
};

HRESULT CheckLength(std::u16string_view text, const IID& failingInterface) {
  if (text.size() <= kPgQueryTextLimit) return S_OK;
  return RefuseSql(failingInterface, u"longer than a query may be", text.substr(0, 64));
}

}  // namespace

bool IsKeptPgName(std::u16string_view name) {
  size_t bytes = 0;
  return !name.empty() && name.find(u'\0') == std::u16string_view::npos && Utf8LengthStrict(name, &bytes) &&
         bytes <= kMaxPgNameBytes;
}

std::u16string PgStoredName(std::u16string_view name) {
  const size_t end = name.find(u'\0');
  return FoldLower(end == std::u16string_view::npos ? name : name.substr(0, end));
}

std::u16string QuotePgName(std::u16string_view name) {
  const std::u16string folded = PgStoredName(name);
  std::u16string quoted = u"\"";
  quoted.reserve(folded.size() + 2);
  for (const char16_t c : folded) {
    if (c == u'"') quoted += u'"';
    quoted += c;
  }
  return quoted + u"\"";
}

bool IsAllowedPgFunction(std::u16string_view name) {
  static constexpr std::u16string_view kAllowed[] = {u"UPPER", u"LOWER", u"COALESCE", u"IFNULL", u"NULLIF",
                                                     u"LENGTH", u"ABS",  u"COUNT",    u"MIN",    u"MAX",
                                                     u"SUM",    u"AVG"};
  return std::any_of(std::begin(kAllowed), std::end(kAllowed),
                     [&](std::u16string_view allowed) { return CompareNoCase(name, allowed) == 0; });
}

HRESULT TranslatePgWhereClause(std::u16string_view clause, const PgTextColumns& text, const IID& failingInterface,
                               PgTranslatedClause* translated, size_t listLimit, int firstParameter) {
  *translated = {};
  HRESULT hr = CheckLength(clause, failingInterface);
  if (FAILED(hr)) return hr;
  WhereClauseTree plain;
  PlainKeyClause key(clause);
  if (key.Parse(&plain)) {
    std::vector<int64_t> listed;
    const bool bind = key.Count() <= listLimit;
    if (PgTreeWriter(plain, text, bind ? &listed : nullptr, firstParameter).Write(translated)) {
      translated->listed = std::move(listed);
      return S_OK;
    }
  }
  std::vector<SqlToken> tokens;
  if (!TokenizeSql(clause, &tokens)) return RefuseSql(failingInterface, u"a quote or comment is not closed", clause);
  hr = PgTokenWriter(clause, PgTokenMode::kClause, failingInterface).Write(tokens, translated);
  if (FAILED(hr) || translated->condition.empty()) return hr;
  // A clause in the dialect is written from its parse tree; SQL beyond the dialect keeps the
  // token-by-token translation.
  WhereClauseTree tree;
  if (ParseDialectClause(clause, tokens, &tree)) PgTreeWriter(tree, text).Write(translated);
  return S_OK;
}

HRESULT TranslatePgExpression(std::u16string_view expression, const IID& failingInterface,
                              std::u16string* translated) {
  translated->clear();
  HRESULT hr = CheckLength(expression, failingInterface);
  if (FAILED(hr)) return hr;
  std::vector<SqlToken> tokens;
  if (!TokenizeSql(expression, &tokens))
    return RefuseSql(failingInterface, u"a quote or comment is not closed", expression);
  PgTranslatedClause clause;
  hr = PgTokenWriter(expression, PgTokenMode::kExpression, failingInterface).Write(tokens, &clause);
  *translated = std::move(clause.condition);
  if (SUCCEEDED(hr) && translated->empty()) return RefuseSql(failingInterface, u"an empty expression", expression);
  return hr;
}

namespace {

// The column of a CREATE TABLE written "INTEGER PRIMARY KEY" (as the logical network makes its
// tables) keys its table's rows as SQLite's row ID does: on PostgreSQL it becomes an identity
// column, which the provider reads as the table's object ID, still given by the statements.
void RowIdKeyEdits(std::u16string_view sql, const std::vector<SqlToken>& tokens, std::vector<StatementEdit>* edits) {
  const size_t create = SignificantToken(tokens, 0);
  const size_t table = SignificantToken(tokens, create + 1);
  if (table >= tokens.size() || !IsSqlWord(sql, tokens[create], u"CREATE") || !IsSqlWord(sql, tokens[table], u"TABLE"))
    return;
  for (size_t i = table; i < tokens.size(); i = SignificantToken(tokens, i + 1)) {
    const size_t primary = SignificantToken(tokens, i + 1);
    const size_t key = SignificantToken(tokens, primary + 1);
    if (key < tokens.size() && IsSqlWord(sql, tokens[i], u"INTEGER") && IsSqlWord(sql, tokens[primary], u"PRIMARY") &&
        IsSqlWord(sql, tokens[key], u"KEY"))
      edits->push_back({tokens[i].start + tokens[i].length, 0, u" GENERATED BY DEFAULT AS IDENTITY"});
  }
}

}  // namespace

HRESULT TranslatePgStatement(std::u16string_view statement, const IID& failingInterface, std::u16string* translated,
                             const PgQualifierNames& qualifiers) {
  translated->clear();
  std::vector<SqlToken> tokens;
  if (!TokenizeSql(statement, &tokens)) return RefuseSql(failingInterface, u"a quote or comment is not closed", statement);
  bool update = false;
  const size_t table = EditedTableToken(statement, tokens, &update);
  std::vector<StatementEdit> edits;
  if (update) SetTargetEdits(statement, tokens, table, &edits);
  RowIdKeyEdits(statement, tokens, &edits);
  const std::u16string edited = ApplyStatementEdits(statement, edits);
  if (!edits.empty() && !TokenizeSql(edited, &tokens))
    return RefuseSql(failingInterface, u"a quote or comment is not closed", statement);
  PgTranslatedClause written;
  const HRESULT hr = PgTokenWriter(edited, PgTokenMode::kStatement, failingInterface, qualifiers).Write(tokens, &written);
  if (SUCCEEDED(hr)) *translated = std::move(written.condition);
  return hr;
}
