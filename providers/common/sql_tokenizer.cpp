/*
 * Cuts SQL into adjoining tokens, spaces and comments included, each a type with an offset and
 * length into the caller's text. TokenizeSql drives Scanner until the text ends or a quote or
 * comment stays open. Functions that take a token also need the very text it was cut from, since
 * it holds no characters itself.
 */
#include "common/sql_tokenizer.h"

#include "system/text.h"

namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsHexDigit(char16_t c) { return IsDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }
// Both halves of a surrogate pair are above 0x7F, so a word never ends between them.
bool IsWordUnit(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || IsDigit(c) || c == u'_' || c == u'$' || c > 0x7F;
}

class Scanner {
 public:
  explicit Scanner(std::u16string_view sql) : sql_(sql) {}

  // The token at the position; false for an unclosed quote or comment.
  bool Next(SqlToken* token) {
    // Reads the unit at the position unchecked, so AtEnd has to be false before each call.
    const size_t start = at_;
    const char16_t c = sql_[at_];
    SqlTokenType type;
    bool closed = true;
    // The order of the branches matters: comments come before the operators - and /, .5 is tried
    // as a number before the dot is an operator, and $1 as a parameter before $ can begin a word.
    if (IsWideSpace(c)) {
      while (at_ < sql_.size() && IsWideSpace(sql_[at_])) ++at_;
      type = SqlTokenType::Space;
    } else if (c == u'-' && At(1) == u'-') {
      while (at_ < sql_.size() && sql_[at_] != u'\n') ++at_;
      type = SqlTokenType::Comment;
    } else if (c == u'/' && At(1) == u'*') {
      const size_t end = sql_.find(u"*/", at_ + 2);
      closed = end != std::u16string_view::npos;
      at_ = closed ? end + 2 : sql_.size();
      type = SqlTokenType::Comment;
    } else if (c == u'\'') {
      closed = SkipQuoted(u'\'');
      type = SqlTokenType::Text;
    } else if (c == u'"' || c == u'`') {
      closed = SkipQuoted(c);
      type = SqlTokenType::QuotedIdentifier;
    } else if (c == u'[') {
      const size_t end = sql_.find(u']', at_ + 1);
      closed = end != std::u16string_view::npos;
      at_ = closed ? end + 1 : sql_.size();
      type = SqlTokenType::QuotedIdentifier;
    } else if (IsDigit(c) || (c == u'.' && IsDigit(At(1)))) {
      SkipNumber();
      type = SqlTokenType::Number;
    } else if (c == u'?' || ((c == u':' || c == u'@' || c == u'$') && IsWordUnit(At(1)))) {
      // The marker is stepped over first because ?, : and @ are not word units; a lone ? is then a
      // whole token, and ?12 takes three units.
      ++at_;
      while (at_ < sql_.size() && IsWordUnit(sql_[at_])) ++at_;
      type = SqlTokenType::Parameter;
    } else if (IsWordUnit(c)) {
      while (at_ < sql_.size() && IsWordUnit(sql_[at_])) ++at_;
      type = SqlTokenType::Word;
    } else {
      type = SkipOperator() ? SqlTokenType::Operator : SqlTokenType::Other;
    }
    *token = {type, start, at_ - start};
    return closed;
  }

  bool AtEnd() const { return at_ >= sql_.size(); }

 private:
  // Past the end this gives NUL, which is no quote, digit or word unit, so lookahead needs no
  // bounds check of its own.
  char16_t At(size_t ahead) const { return at_ + ahead < sql_.size() ? sql_[at_ + ahead] : u'\0'; }

  // A quoted run whose quote is doubled inside; at_ moves past the closing quote.
  bool SkipQuoted(char16_t quote) {
    // Starts on the opening quote. In 'a''b' the quote at 2 is followed by another, so both are
    // skipped, and the one at 5 closes, leaving at_ at 6.
    for (++at_; at_ < sql_.size(); ++at_) {
      if (sql_[at_] != quote) continue;
      if (At(1) != quote) return ++at_, true;
      ++at_;
    }
    return false;
  }

  void SkipNumber() {
    // Without a hex digit behind the x, only the 0 is taken as a number and the x begins a word.
    if (sql_[at_] == u'0' && (At(1) == u'x' || At(1) == u'X') && IsHexDigit(At(2))) {
      for (at_ += 2; at_ < sql_.size() && IsHexDigit(sql_[at_]);) ++at_;
      return;
    }
    while (at_ < sql_.size() && IsDigit(sql_[at_])) ++at_;
    if (At(0) == u'.')
      for (++at_; at_ < sql_.size() && IsDigit(sql_[at_]);) ++at_;
    const char16_t e = At(0);
    if (e == u'e' || e == u'E' || e == u'd' || e == u'D') {
      // The exponent is taken only when a digit follows: 1e+5 is one token, while 1e+ gives the
      // number 1, the word e and the operator +.
      const size_t sign = (At(1) == u'+' || At(1) == u'-') ? 1 : 0;
      if (IsDigit(At(1 + sign)))
        for (at_ += 1 + sign; at_ < sql_.size() && IsDigit(sql_[at_]);) ++at_;
    }
  }

  bool SkipOperator() {
    // The first match wins, so ->> has to stand before ->, its own beginning.
    static constexpr std::u16string_view kLong[] = {u"->>", u"||", u"<=", u">=", u"<>",
                                                    u"!=",  u"==", u"<<", u">>", u"->"};
    for (const std::u16string_view op : kLong)
      if (sql_.substr(at_, op.size()) == op) return at_ += op.size(), true;
    static constexpr std::u16string_view kSingle = u"(),;.+-*/%<>=&|~";
    // Moves on even when the unit is no known operator; otherwise TokenizeSql would meet the same
    // unit forever.
    ++at_;
    return kSingle.find(sql_[at_ - 1]) != std::u16string_view::npos;
  }

  std::u16string_view sql_;
  size_t at_ = 0;
};

}  // namespace

bool TokenizeSql(std::u16string_view sql, std::vector<SqlToken>* tokens) {
  tokens->clear();
  Scanner scanner(sql);
  while (!scanner.AtEnd()) {
    SqlToken token;
    // The unclosed token is not added, but those before it remain in `tokens`.
    if (!scanner.Next(&token)) return false;
    tokens->push_back(token);
  }
  return true;
}

std::u16string UnquotedToken(std::u16string_view sql, const SqlToken& token) {
  // Needs a closed quoted token, at least two units long, or length - 2 would wrap around.
  // TokenizeSql stores closed ones only.
  const std::u16string_view inner = sql.substr(token.start + 1, token.length - 2);
  const char16_t close = sql[token.start + token.length - 1];
  // Brackets have no doubling, as the scanner ends them at the first ], so the inside is taken
  // unchanged.
  if (close == u']') return std::u16string(inner);
  std::u16string text;
  text.reserve(inner.size());
  for (size_t i = 0; i < inner.size(); ++i) {
    text += inner[i];
    if (inner[i] == close) ++i;  // the second of a doubled quote
  }
  return text;
}

// Gives tokens.size() when nothing significant is left, so the result has to be checked before it
// is used as an index.
size_t SignificantToken(const std::vector<SqlToken>& tokens, size_t from) {
  while (from < tokens.size() &&
         (tokens[from].type == SqlTokenType::Space || tokens[from].type == SqlTokenType::Comment))
    ++from;
  return from;
}

// The type test keeps a quoted identifier or a text literal spelled like the keyword from
// matching.
bool IsSqlWord(std::u16string_view sql, const SqlToken& token, std::u16string_view word) {
  return token.type == SqlTokenType::Word && CompareNoCase(sql.substr(token.start, token.length), word) == 0;
}

std::u16string NumberTokenText(std::u16string_view number) {
  std::u16string text(number);
  for (char16_t& c : text)
    if (c == u'd' || c == u'D') c = u'E';
  return text;
}
