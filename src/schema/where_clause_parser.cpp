#include "schema/where_clause_parser.h"

#include <new>

#include "ole/bstr.h"
#include "ole/hresult.h"
#include "ole/variant.h"
#include "system/text.h"
#include "system/time.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Tokens

enum class TokenType { End, Operator, Number, Text, Identifier, QuotedIdentifier, Keyword };

enum Keyword : int32_t {
  kAnd,
  kAsc,
  kBy,
  kDesc,
  kIs,
  kLike,
  kNot,
  kNull,
  kOr,
  kOrder,
  kIn,
  kDate,
  kCurrentDate,
};
constexpr const char16_t* kKeywords[] = {u"AND", u"ASC",  u"BY", u"DESC", u"IS",   u"LIKE",        u"NOT",
                                         u"NULL", u"OR", u"ORDER", u"IN", u"DATE", u"CURRENT_DATE"};

// Operator tokens carry their text's first unit, or one of these for the two-unit forms.
constexpr int32_t kOpLessOrEqual = 0x10000, kOpNotEqual = 0x10001, kOpGreaterOrEqual = 0x10002;

struct Token {
  TokenType type = TokenType::End;
  int32_t code = 0;         // operator or keyword
  int32_t textOffset = -1;  // text literal or identifier, in the pool
  int32_t textLength = 0;
  double number = 0;
  bool digitsOnly = false;  // a number written with digits alone
  size_t begin = 0;         // where the token stands in the clause: [begin, end)
  size_t end = 0;
};

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Units that end a bare identifier (besides white space and the end of the clause).
bool EndsIdentifier(char16_t c) {
  switch (c) {
    case u'(': case u')': case u'*': case u'+': case u',': case u'-': case u'/':
    case u'<': case u'=': case u'>': case u'?': case u';':
      return true;
    default:
      return false;
  }
}

bool IsSingleOperator(char16_t c) {
  switch (c) {
    case u'(': case u')': case u'*': case u'+': case u',': case u'-': case u'/': case u'=': case u'?':
      return true;
    default:
      return false;
  }
}

int32_t KeywordOf(std::u16string_view word) {
  for (int32_t k = 0; k < int32_t(std::size(kKeywords)); ++k)
    if (CompareNoCase(word, kKeywords[k]) == 0) return k;
  return -1;
}

// Splits a clause into tokens, putting texts into the pool. Any lexical error makes the whole
// clause a syntax error: every successful parse reads every token up to the end.
class Scanner {
 public:
  Scanner(std::u16string_view text, std::u16string& pool) : text_(text), pool_(pool) {}

  // Scans every token, the End token last. False on a lexical error.
  bool ScanAll(std::vector<Token>& tokens) {
    for (;;) {
      Token token;
      if (!Next(token)) return false;
      tokens.push_back(token);
      if (token.type == TokenType::End) return true;
    }
  }

 private:
  char16_t At(size_t i) const { return i < text_.size() ? text_[i] : u'\0'; }

  bool Next(Token& token) {
    while (at_ < text_.size() && IsWideSpace(text_[at_])) ++at_;
    token.begin = at_;
    const bool scanned = NextAfterSpace(token);
    token.end = at_;
    return scanned;
  }

  bool NextAfterSpace(Token& token) {
    const char16_t c = At(at_);
    if (c == u'\0' || c == u';') return token.type = TokenType::End, true;
    if (c == u'\'') return ScanText(token);
    if (c == u'"') return ScanQuotedIdentifier(token);
    if (IsDigit(c) || (c == u'.' && IsDigit(At(at_ + 1)))) return ScanNumber(token);
    if (ScanOperator(token)) return true;
    return ScanBareIdentifier(token);
  }

  bool ScanOperator(Token& token) {
    const char16_t c = At(at_), d = At(at_ + 1);
    token.type = TokenType::Operator;
    token.code = c;
    if (c == u'<' && d == u'=') token.code = kOpLessOrEqual;
    else if (c == u'<' && d == u'>') token.code = kOpNotEqual;
    else if (c == u'>' && d == u'=') token.code = kOpGreaterOrEqual;
    else if (!IsSingleOperator(c) && c != u'<' && c != u'>' && c != u'.') return false;
    at_ += token.code > 0xFFFF ? 2 : 1;
    return true;
  }

  // 'text' with '' standing for one quote.
  bool ScanText(Token& token) {
    ++at_;
    const size_t start = pool_.size();
    for (;;) {
      const char16_t c = At(at_);
      if (c == u'\0') return false;
      ++at_;
      if (c == u'\'') {
        if (At(at_) != u'\'') break;
        ++at_;
      }
      pool_ += c;
      if (pool_.size() - start > size_t(kMaxWhereTokenLength)) return false;
    }
    return FinishText(token, TokenType::Text, start);
  }

  bool ScanQuotedIdentifier(Token& token) {
    ++at_;
    const size_t start = pool_.size();
    for (;; ++at_) {
      const char16_t c = At(at_);
      if (c == u'\0') return false;
      if (c == u'"') break;
      pool_ += c;
      if (pool_.size() - start > size_t(kMaxWhereTokenLength)) return false;
    }
    ++at_;
    if (pool_.size() == start) return false;
    return FinishText(token, TokenType::QuotedIdentifier, start);
  }

  // A run up to white space or an operator unit; it may hold "." but not end with it. A run that
  // is a keyword (in any case) is the keyword.
  bool ScanBareIdentifier(Token& token) {
    const size_t start = at_;
    while (at_ < text_.size() && text_[at_] != u'\0' && !IsWideSpace(text_[at_]) && !EndsIdentifier(text_[at_])) ++at_;
    const std::u16string_view word = text_.substr(start, at_ - start);
    if (word.empty() || word.size() > size_t(kMaxWhereTokenLength) || word.back() == u'.') return false;
    const int32_t keyword = KeywordOf(word);
    if (keyword >= 0) {
      token.type = TokenType::Keyword;
      token.code = keyword;
      return true;
    }
    const size_t offset = pool_.size();
    pool_ += word;
    return FinishText(token, TokenType::Identifier, offset);
  }

  // Digits with at most one ".", then an optional exponent (D, E, d or e, optional sign, digits).
  bool ScanNumber(Token& token) {
    const size_t start = at_;
    bool point = false;
    for (;; ++at_) {
      const char16_t c = At(at_);
      if (c == u'.') {
        if (point) return false;
        point = true;
      } else if (!IsDigit(c)) {
        break;
      }
    }
    bool exponent = false;
    const char16_t e = At(at_);
    if (e == u'D' || e == u'E' || e == u'd' || e == u'e') {
      size_t digits = at_ + 1;
      if (At(digits) == u'+' || At(digits) == u'-') ++digits;
      if (IsDigit(At(digits))) {
        at_ = digits;
        while (IsDigit(At(at_))) ++at_;
        exponent = true;
      }
    }
    if (at_ - start > size_t(kMaxWhereTokenLength)) return false;
    char16_t buffer[kMaxWhereTokenLength + 1];
    for (size_t i = start; i < at_; ++i) buffer[i - start] = text_[i] == u'D' || text_[i] == u'd' ? u'e' : text_[i];
    size_t used = 0;
    bool rangeError = false;
    token.type = TokenType::Number;
    token.number = WideToDouble(std::u16string_view(buffer, at_ - start), &used, &rangeError);
    token.digitsOnly = !point && !exponent;
    return used == at_ - start && !rangeError;
  }

  bool FinishText(Token& token, TokenType type, size_t offset) {
    token.type = type;
    token.textOffset = int32_t(offset);
    token.textLength = int32_t(pool_.size() - offset);
    pool_ += u'\0';
    return true;
  }

  std::u16string_view text_;
  std::u16string& pool_;
  size_t at_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Grammar

// Recursive descent over the tokens. Each rule answers a node index or kWhereNone; a rule that fails
// restores the token position and drops the nodes it made. A fatal error (too deep nesting, a
// DATE text that is not a date) fails every rule at once.
class Parser {
 public:
  Parser(const std::vector<Token>& tokens, WhereClauseTree& tree) : tokens_(tokens), tree_(tree) {}

  // The statement; false on a syntax error.
  bool ParseStatement() {
    tree_.nodes.reserve(tokens_.size() + 2);  // about one node per token: long IN lists grow no copies
    tree_.nodes.push_back(WhereNode{.kind = kWhereStatement});
    const int32_t condition = ParseCondition();
    if (condition == kWhereNone) return false;
    int32_t order = kWhereNone, descending = 0;
    if (AcceptKeyword(kOrder)) {
      if (!AcceptKeyword(kBy)) return false;
      order = ParseOrderItem();
      if (order == kWhereNone) return false;
      if (AcceptKeyword(kDesc)) descending = 1;
      else AcceptKeyword(kAsc);
    }
    if (fatal_ || Peek().type != TokenType::End) return false;
    tree_.root = NewNode({.kind = kWhereStatementRoot, .left = condition, .right = order, .third = descending});
    tree_.nodes[0].left = tree_.root;
    return true;
  }

 private:
  struct Mark {
    size_t token;
    size_t nodes;
  };
  // Counts one level of nesting while alive; past the cap the parse fails.
  class NestingGuard {
   public:
    explicit NestingGuard(Parser& parser) : parser_(parser) {
      if (++parser_.depth_ > kMaxWhereClauseNesting) parser_.fatal_ = true;
    }
    ~NestingGuard() { --parser_.depth_; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;

   private:
    Parser& parser_;
  };

  const Token& Peek(size_t ahead = 0) const {
    const size_t i = at_ + ahead;
    return i < tokens_.size() ? tokens_[i] : tokens_.back();
  }
  bool IsOperator(int32_t code, size_t ahead = 0) const {
    return Peek(ahead).type == TokenType::Operator && Peek(ahead).code == code;
  }
  bool IsKeyword(int32_t keyword) const { return Peek().type == TokenType::Keyword && Peek().code == keyword; }
  bool AcceptOperator(int32_t code) { return IsOperator(code) ? (++at_, true) : false; }
  bool AcceptKeyword(int32_t keyword) { return IsKeyword(keyword) ? (++at_, true) : false; }
  bool IsIdentifier(size_t ahead = 0) const {
    const TokenType type = Peek(ahead).type;
    return type == TokenType::Identifier || type == TokenType::QuotedIdentifier;
  }

  Mark Save() const { return {at_, tree_.nodes.size()}; }
  int32_t Fail(const Mark& mark) {
    at_ = mark.token;
    tree_.nodes.resize(mark.nodes);
    return kWhereNone;
  }

  int32_t NewNode(const WhereNode& node) {
    tree_.nodes.push_back(node);
    return int32_t(tree_.nodes.size() - 1);
  }

  // operand { keyword operand }, as right-nested logical nodes of `op`: a op (b op (c ...)).
  int32_t ParseLogicalChain(int32_t keyword, int32_t op, int32_t (Parser::*parseOperand)()) {
    const Mark mark = Save();
    std::vector<int32_t> operands;
    do {
      const int32_t operand = fatal_ ? kWhereNone : (this->*parseOperand)();
      if (operand == kWhereNone) return Fail(mark);
      operands.push_back(operand);
    } while (AcceptKeyword(keyword));
    int32_t result = operands.back();
    for (size_t i = operands.size() - 1; i-- > 0;)
      result = NewNode({.kind = kWhereLogical, .op = op, .left = operands[i], .right = result});
    return result;
  }

  // condition: conjunction [OR condition]
  int32_t ParseCondition() {
    NestingGuard guard(*this);
    return ParseLogicalChain(kOr, kWhereOr, &Parser::ParseConjunction);
  }

  // conjunction: negation [AND conjunction]
  int32_t ParseConjunction() { return ParseLogicalChain(kAnd, kWhereAnd, &Parser::ParseNegation); }

  // negation: [NOT] predicate
  int32_t ParseNegation() {
    const Mark mark = Save();
    if (!AcceptKeyword(kNot)) return ParsePredicate();
    const int32_t predicate = ParsePredicate();
    if (predicate == kWhereNone) return Fail(mark);
    return NewNode({.kind = kWhereLogical, .op = kWhereNot, .left = predicate});
  }

  // predicate: "(" condition ")" | column IS [NOT] NULL | expression [NOT] LIKE expression
  //          | expression [NOT] IN "(" list ")" | expression relational-operator expression
  // The last three share their first expression, so it is parsed once.
  int32_t ParsePredicate() {
    const Mark mark = Save();
    if (AcceptOperator(u'(')) {
      const int32_t inner = ParseCondition();
      if (inner != kWhereNone && AcceptOperator(u')')) return inner;
      Fail(mark);
      if (fatal_) return kWhereNone;
    }
    const int32_t isNull = ParseIsNull();
    if (isNull != kWhereNone || fatal_) return isNull;
    const int32_t left = ParseExpression();
    if (left == kWhereNone) return Fail(mark);
    const bool negated = AcceptKeyword(kNot);
    int32_t op = 0, right = kWhereNone;
    if (AcceptKeyword(kLike)) {
      op = negated ? kWhereNotLike : kWhereLike;
      right = ParseExpression();
    } else if (AcceptKeyword(kIn)) {
      op = negated ? kWhereNotIn : kWhereIn;
      right = ParseInList();
    } else if (!negated) {
      op = RelationalOperator();
      if (op != 0) right = ParseExpression();
    }
    if (right == kWhereNone) return Fail(mark);
    return NewNode({.kind = kWhereComparison, .op = op, .left = left, .right = right});
  }

  // The relational operator at the current token, consumed; 0 when there is none.
  int32_t RelationalOperator() {
    static constexpr struct {
      int32_t token, op;
    } kRelational[] = {{u'=', kWhereEqual},         {kOpNotEqual, kWhereNotEqual}, {kOpLessOrEqual, kWhereLessOrEqual},
                       {u'<', kWhereLess},          {kOpGreaterOrEqual, kWhereGreaterOrEqual},
                       {u'>', kWhereGreater}};
    for (const auto& entry : kRelational)
      if (AcceptOperator(entry.token)) return entry.op;
    return 0;
  }

  // column IS [NOT] NULL
  int32_t ParseIsNull() {
    const Mark mark = Save();
    const int32_t column = ParseColumn();
    if (column == kWhereNone || !AcceptKeyword(kIs)) return Fail(mark);
    const int32_t op = AcceptKeyword(kNot) ? kWhereNotEqual : kWhereEqual;
    if (!AcceptKeyword(kNull)) return Fail(mark);
    const int32_t null = NewNode({.kind = kWhereNull});
    return NewNode({.kind = kWhereComparison, .op = op, .left = column, .right = null});
  }

  // "(" list ")", list: (NULL | expression) ["," list]; a chain of list elements.
  int32_t ParseInList() {
    const Mark mark = Save();
    if (!AcceptOperator(u'(')) return kWhereNone;
    std::vector<int32_t> items;
    do {
      const int32_t item = AcceptKeyword(kNull) ? NewNode({.kind = kWhereNull}) : ParseExpression();
      if (item == kWhereNone) return Fail(mark);
      items.push_back(item);
    } while (AcceptOperator(u','));
    if (!AcceptOperator(u')')) return Fail(mark);
    int32_t next = kWhereNone;
    for (size_t i = items.size(); i-- > 0;)
      next = NewNode({.kind = kWhereListElement, .left = items[i], .right = next});
    return next;
  }

  // An arithmetic operator token and its node's operator code.
  struct ArithmeticOperator {
    char16_t token;
    int32_t op;
  };

  // operand { operator operand }, as left-associative arithmetic nodes: ((a op b) op c).
  int32_t ParseArithmeticChain(const ArithmeticOperator (&operators)[2], int32_t (Parser::*parseOperand)()) {
    const Mark mark = Save();
    int32_t left = fatal_ ? kWhereNone : (this->*parseOperand)();
    while (left != kWhereNone) {
      const ArithmeticOperator* taken = nullptr;
      for (const ArithmeticOperator& candidate : operators)
        if (IsOperator(candidate.token)) taken = &candidate;
      if (!taken) return left;
      ++at_;
      const int32_t right = (this->*parseOperand)();
      left = right == kWhereNone ? kWhereNone
                            : NewNode({.kind = kWhereArithmetic, .op = taken->op, .left = left, .right = right});
    }
    return Fail(mark);
  }

  // expression: term { ("+" | "-") term }
  int32_t ParseExpression() {
    NestingGuard guard(*this);
    static constexpr ArithmeticOperator kAdditive[2] = {{u'+', kWherePlus}, {u'-', kWhereMinus}};
    return ParseArithmeticChain(kAdditive, &Parser::ParseTerm);
  }

  // term: unary { ("*" | "/") unary }
  int32_t ParseTerm() {
    static constexpr ArithmeticOperator kMultiplicative[2] = {{u'*', kWhereTimes}, {u'/', kWhereDivide}};
    return ParseArithmeticChain(kMultiplicative, &Parser::ParseUnary);
  }

  // unary: ["-" | "+"] primary; "-" negates (a number literal directly), "+" is dropped.
  int32_t ParseUnary() {
    const Mark mark = Save();
    const bool minus = IsOperator(u'-');
    if (!minus && !IsOperator(u'+')) return ParsePrimary();
    ++at_;
    const int32_t operand = ParsePrimary();
    if (operand == kWhereNone) return Fail(mark);
    if (!minus) return operand;
    WhereNode& node = tree_.nodes[size_t(operand)];
    if (node.kind == kWhereNumberLiteral) {
      node.literal = -node.literal;
      return operand;
    }
    return NewNode({.kind = kWhereArithmetic, .op = kWhereNegate, .left = operand});
  }

  // primary: literal | "(" expression ")" | function | column
  int32_t ParsePrimary() {
    const Mark mark = Save();
    const int32_t literal = ParseLiteral();
    if (literal != kWhereNone || fatal_) return literal;
    if (AcceptOperator(u'(')) {
      const int32_t inner = ParseExpression();
      if (inner != kWhereNone && AcceptOperator(u')')) return inner;
      return Fail(mark);
    }
    const int32_t function = ParseFunction();
    if (function != kWhereNone || fatal_) return function;
    return ParseColumn();
  }

  // literal: text | ["-" | "+"] number | DATE text | CURRENT_DATE
  int32_t ParseLiteral() {
    const Token& token = Peek();
    if (token.type == TokenType::Text) {
      ++at_;
      return NewNode({.kind = kWhereTextLiteral, .textLength = token.textLength, .textOffset = token.textOffset});
    }
    if (token.type == TokenType::Number) {
      ++at_;
      return NewNode({.kind = kWhereNumberLiteral, .literal = token.number});
    }
    if ((IsOperator(u'-') || IsOperator(u'+')) && Peek(1).type == TokenType::Number) {
      const double number = IsOperator(u'-') ? -Peek(1).number : Peek(1).number;
      at_ += 2;
      return NewNode({.kind = kWhereNumberLiteral, .literal = number});
    }
    if (AcceptKeyword(kCurrentDate)) return NewNode({.kind = kWhereDateLiteral, .literal = CurrentDate()});
    if (IsKeyword(kDate) && Peek(1).type == TokenType::Text) {
      DATE date = 0;
      if (!TextToDate(Peek(1), date)) return fatal_ = true, kWhereNone;
      at_ += 2;
      return NewNode({.kind = kWhereDateLiteral, .literal = date});
    }
    return kWhereNone;
  }

  // UPPER or LOWER (in any case) "(" arguments ")"; a bare identifier only.
  int32_t ParseFunction() {
    const Token& name = Peek();
    if (name.type != TokenType::Identifier || !IsOperator(u'(', 1)) return kWhereNone;
    const std::u16string_view text(tree_.PoolText(name.textOffset), size_t(name.textLength));
    int32_t index = 0;
    while (index < int32_t(std::size(kWhereFunctions)) && CompareNoCase(text, kWhereFunctions[index].name) != 0)
      ++index;
    if (index == int32_t(std::size(kWhereFunctions))) return kWhereNone;
    const Mark mark = Save();
    at_ += 2;
    int32_t arguments[3] = {kWhereNone, kWhereNone, kWhereNone};
    int32_t count = 0;
    do {
      const int32_t argument = count < 3 ? ParseExpression() : kWhereNone;
      if (argument == kWhereNone) return Fail(mark);
      arguments[count++] = argument;
    } while (AcceptOperator(u','));
    if (!AcceptOperator(u')') || count != kWhereFunctions[index].argumentCount) return Fail(mark);
    return NewNode({.kind = kWhereFunction,
                    .op = index,
                    .left = arguments[0],
                    .right = arguments[1],
                    .third = arguments[2]});
  }

  // column: identifier ["." identifier]; in the dot form the first is a qualifier.
  int32_t ParseColumn() {
    if (!IsIdentifier()) return kWhereNone;
    WhereNode node{.kind = kWhereColumn, .textLength = Peek().textLength, .textOffset = Peek().textOffset};
    ++at_;
    if (IsOperator(u'.') && IsIdentifier(1)) {
      node.qualifier = node.textOffset;
      node.textOffset = Peek(1).textOffset;
      node.textLength = Peek(1).textLength;
      at_ += 2;
    }
    return NewNode(node);
  }

  // ORDER BY item: an unsigned integer written with digits alone, or a column.
  int32_t ParseOrderItem() {
    if (Peek().type == TokenType::Number && Peek().digitsOnly) {
      const double number = Peek().number;
      ++at_;
      return NewNode({.kind = kWhereNumberLiteral, .literal = number});
    }
    return ParseColumn();
  }

  static double CurrentDate() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    DATE date = 0;
    SystemTimeToVariantTime(&now, &date);
    return date;
  }

  // The text of a DATE literal converted as VARIANT text is converted to a date.
  bool TextToDate(const Token& token, DATE& date) {
    VARIANT text, converted;
    VariantInit(&converted);
    text.vt = VT_BSTR;
    text.bstrVal = SysAllocStringLen(tree_.PoolText(token.textOffset), UINT(token.textLength));
    if (!text.bstrVal) throw std::bad_alloc();
    const HRESULT hr = VariantChangeType(&converted, &text, 0, VT_DATE);
    VariantClear(&text);
    if (hr == E_OUTOFMEMORY) throw std::bad_alloc();
    date = converted.date;
    return SUCCEEDED(hr);
  }

  const std::vector<Token>& tokens_;
  WhereClauseTree& tree_;
  size_t at_ = 0;
  int32_t depth_ = 0;
  bool fatal_ = false;
};

// Gives the literal nodes their constant values once the pool has its final place.
void SetLiteralValues(WhereClauseTree& tree) {
  for (WhereNode& node : tree.nodes) {
    switch (node.kind) {
      case kWhereTextLiteral:
        node.isNull = false;
        node.text = tree.PoolText(node.textOffset);
        node.valueType = kWhereText;
        break;
      case kWhereNumberLiteral:
      case kWhereDateLiteral:
        node.isNull = false;
        node.number = node.literal;
        break;
      default:
        break;
    }
  }
}

}  // namespace

int32_t ParseWhereClause(std::u16string_view clause, WhereClauseTree& tree) {
  clause = clause.substr(0, clause.find(u'\0'));
  int32_t code = kWhereValid;
  try {
    std::vector<Token> tokens;
    tokens.reserve(clause.size() / 2 + 1);  // enough for a list of names or numbers: no copies as it grows
    if (!Scanner(clause, tree.pool).ScanAll(tokens) || !Parser(tokens, tree).ParseStatement())
      code = kWhereSyntaxError;
    else
      SetLiteralValues(tree);
  } catch (const std::bad_alloc&) {
    code = kWhereOutOfMemory;
  }
  if (code != kWhereValid) tree = WhereClauseTree();
  return code;
}

int32_t ScanWhereColumnNames(std::u16string_view clause, std::vector<WhereColumnSpan>& spans) {
  spans.clear();
  clause = clause.substr(0, clause.find(u'\0'));
  try {
    std::u16string pool;
    std::vector<Token> tokens;
    if (!Scanner(clause, pool).ScanAll(tokens)) return kWhereSyntaxError;
    const auto isName = [&](size_t i) {
      return i < tokens.size() &&
             (tokens[i].type == TokenType::Identifier || tokens[i].type == TokenType::QuotedIdentifier);
    };
    const auto isOperator = [&](size_t i, char16_t code) {
      return i < tokens.size() && tokens[i].type == TokenType::Operator && tokens[i].code == code;
    };
    for (size_t i = 0; i < tokens.size(); ++i) {
      if (!isName(i) || isOperator(i + 1, u'(')) continue;  // a function's name is no column
      const Token& first = tokens[i];
      WhereColumnSpan span{first.begin, first.end - first.begin, 0};
      if (isOperator(i + 1, u'.') && isName(i + 2)) {  // qualifier "." column, as the parser reads it
        span.length = tokens[i + 2].end - first.begin;
        span.qualifierLength = tokens[i + 2].begin - first.begin;
        i += 2;
      } else if (first.type == TokenType::Identifier) {  // one bare run "T.X": its qualifier ends at the last "."
        const size_t dot = clause.substr(first.begin, span.length).rfind(u'.');
        if (dot != std::u16string_view::npos) span.qualifierLength = dot + 1;
      }
      spans.push_back(span);
    }
    return kWhereValid;
  } catch (const std::bad_alloc&) {
    spans.clear();
    return kWhereOutOfMemory;
  }
}

namespace {

// The order keys of the items from tokens[i] on (after ORDER BY): each a column name, qualified
// or not, then ASC or DESC or neither, the items separated by ",". Empty when an item is anything
// else.
std::vector<WhereOrderKey> OrderKeys(const std::vector<Token>& tokens, size_t i, const std::u16string& pool) {
  const auto isName = [&](size_t at) {
    return tokens[at].type == TokenType::Identifier || tokens[at].type == TokenType::QuotedIdentifier;
  };
  const auto isOperator = [&](size_t at, char16_t code) {
    return tokens[at].type == TokenType::Operator && tokens[at].code == code;
  };
  const auto isKeyword = [&](size_t at, int32_t code) {
    return tokens[at].type == TokenType::Keyword && tokens[at].code == code;
  };
  std::vector<WhereOrderKey> keys;
  for (;;) {
    if (!isName(i)) return {};
    if (isOperator(i + 1, u'.') && isName(i + 2)) i += 2;  // the qualifier plays no part
    std::u16string name(pool.data() + tokens[i].textOffset, size_t(tokens[i].textLength));
    if (tokens[i].type == TokenType::Identifier) name.erase(0, name.rfind(u'.') + 1);  // one bare run "T.X"
    WhereOrderKey key{std::move(name), isKeyword(++i, kDesc)};
    if (key.descending || isKeyword(i, kAsc)) ++i;
    keys.push_back(std::move(key));
    if (tokens[i].type == TokenType::End) return keys;
    if (!isOperator(i++, u',')) return {};
  }
}

}  // namespace

int32_t ScanWhereOrderBy(std::u16string_view clause, WhereOrderBy& orderBy) {
  clause = clause.substr(0, clause.find(u'\0'));
  orderBy = WhereOrderBy{clause.size(), {}};
  try {
    std::u16string pool;
    std::vector<Token> tokens;
    if (!Scanner(clause, pool).ScanAll(tokens)) return kWhereSyntaxError;
    int32_t depth = 0;
    for (size_t i = 0; i + 1 < tokens.size(); ++i) {
      const Token& token = tokens[i];
      if (token.type == TokenType::Operator && (token.code == u'(' || token.code == u')'))
        depth += token.code == u'(' ? 1 : -1;
      const Token& next = tokens[i + 1];
      if (depth != 0 || token.type != TokenType::Keyword || token.code != kOrder ||
          next.type != TokenType::Keyword || next.code != kBy)
        continue;
      orderBy.start = token.begin;
      orderBy.keys = OrderKeys(tokens, i + 2, pool);
      break;
    }
    return kWhereValid;
  } catch (const std::bad_alloc&) {
    orderBy = WhereOrderBy{clause.size(), {}};
    return kWhereOutOfMemory;
  }
}
