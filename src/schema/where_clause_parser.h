// The parse tree of an SQL where clause and the parser that builds it. Two readers build on these
// types: WhereClauseEvaluator parses its clause here once, then type-checks and evaluates the tree it
// owns; the workspace providers parse a clause here and write it anew from the tree in their own SQL
// dialect, so that stored and in-memory searches select the same rows. A change to the node kinds,
// operator codes or tree layout is a change for both. The tree is a flat array of nodes addressed by index (-1: none) plus one pool holding the
// texts of literals and names; node 0 is a statement node whose root names the statement root.
// Parsing is recursive descent with backtracking over a token list scanned up front. AND/OR chains,
// IN lists and arithmetic chains are parsed by loops; only nesting (parentheses, function
// arguments) recurses, and it is capped at kMaxWhereClauseNesting levels, beyond which the clause
// is a syntax error, so a long or deep clause never exhausts the stack.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Error codes of the evaluator (WhereClauseEvaluator::GetErrorCode); the parser answers 0, 1 or 3.
enum WhereClauseError : int32_t {
  kWhereValid = 0,
  kWhereOutOfMemory = 1,      // the tree, the pool or a value could not be allocated
  kWhereBadValueType = 2,     // evaluation met a value type its operator does not handle
  kWhereSyntaxError = 3,      // including bad literals, over-long tokens and too deep nesting
  kWhereInternalError = 4,    // an unexpected node kind or operator code
  kWhereTooFewValues = 5,     // Matches was given fewer values than there are field names
  kWhereTypeMismatch = 6,     // operand types disagree, or a text value in a non-text column
  kWhereNeedsFieldTypes = 8,  // well formed, but valid only once the column types are bound
};

// Node kinds.
enum WhereNodeKind : int32_t {
  kWhereStatement = 1,      // root: the statement root
  kWhereStatementRoot = 3,  // left: condition; right: ORDER BY node or -1; third: descending flag
  kWhereListElement = 4,    // left: item; right: next element or -1
  kWhereLogical = 5,        // op: NOT, AND, OR; left; right (-1 for NOT)
  kWhereComparison = 6,     // op: comparison code; left; right
  kWhereArithmetic = 7,     // op: arithmetic code; left; right (-1 for negation)
  kWhereFunction = 8,       // op: index in kWhereFunctions; left, right, third: arguments or -1
  kWhereColumn = 9,         // text: field name; qualifier: qualifier offset or -1; third: slot
  kWhereTextLiteral = 10,   // text
  kWhereNumberLiteral = 11, // literal
  kWhereDateLiteral = 12,   // literal
  kWhereNull = 13,
};

// Operator codes of comparison, arithmetic and logical nodes.
enum WhereOperator : int32_t {
  kWhereEqual = 1,  // also IS NULL, with a NULL node on the right
  kWhereNotEqual = 2,  // also IS NOT NULL
  kWhereLessOrEqual = 3,
  kWhereLess = 4,
  kWhereGreaterOrEqual = 5,
  kWhereGreater = 6,
  kWhereLike = 7,
  kWhereNotLike = 8,
  kWhereNegate = 9,
  kWherePlus = 10,
  kWhereMinus = 11,
  kWhereTimes = 12,
  kWhereDivide = 13,
  kWhereNot = 14,
  kWhereAnd = 15,
  kWhereOr = 16,
  kWhereIn = 17,
  kWhereNotIn = 18,
};

// Value types of nodes: set by the type check.
enum WhereValueType : int32_t {
  kWhereUntyped = 0,
  kWhereNumber = 1,
  kWhereText = 2,
  kWhereDate = 4,
};

// One row of the function table. Function codes are shared with the in-memory SQL syntax of the
// relationship query tables.
struct WhereFunction {
  const char16_t* name;
  int32_t code;
  int32_t resultType;
  int32_t argumentCount;
  int32_t argumentTypes[3];
};
inline constexpr WhereFunction kWhereFunctions[] = {
    {u"UPPER", 14, kWhereText, 1, {kWhereText, kWhereUntyped, kWhereUntyped}},
    {u"LOWER", 10, kWhereText, 1, {kWhereText, kWhereUntyped, kWhereUntyped}},
};

// Nesting deeper than this many levels is a syntax error: a clause takes two levels, and each
// parenthesis and each function call one more (so 198 nested parentheses fit).
inline constexpr int32_t kMaxWhereClauseNesting = 200;
// Longest token (text literal contents, identifier, number) in characters.
inline constexpr int32_t kMaxWhereTokenLength = 255;

// No node: the index of an absent operand, and of an absent pool text.
inline constexpr int32_t kWhereNone = -1;

// One node. The parser fills kind, op and the operand fields; the type check sets valueType (and
// a column's slot); evaluation writes isNull and the value.
struct WhereNode {
  int32_t kind = 0;
  int32_t valueType = kWhereUntyped;
  bool isNull = true;
  double number = 0;               // value of numbers, dates and truth values (1.0 true, 0.0 false)
  const char16_t* text = nullptr;  // value of texts: NUL-terminated, `textLength` units
  int32_t textLength = 0;
  int32_t op = 0;
  int32_t left = -1;
  int32_t right = -1;
  int32_t third = -1;
  int32_t textOffset = -1;  // pool offset of a text literal's or a column name's text
  int32_t qualifier = -1;   // pool offset of a column's qualifier
  double literal = 0;       // a number or date literal
  int32_t scratch = -1;     // the evaluator's text buffer of a function or text column, or -1
};

struct WhereClauseTree {
  std::vector<WhereNode> nodes;
  std::u16string pool;  // each text followed by a NUL
  int32_t root = -1;    // the statement root (also nodes[0].left)

  // The pool text at `offset`; NUL-terminated.
  const char16_t* PoolText(int32_t offset) const { return pool.data() + offset; }
};

// Parses `clause` (up to its first NUL) into `tree`, which must be empty. Answers kWhereValid,
// kWhereOutOfMemory or kWhereSyntaxError; on failure the tree is left empty.
int32_t ParseWhereClause(std::u16string_view clause, WhereClauseTree& tree);

// Where one column name stands in a clause's text: `start` and `length` cover the whole name as
// written (delimiters, qualifier and period included); its first `qualifierLength` units are the
// qualifier with the period that ends it (0 for a name without one).
struct WhereColumnSpan {
  size_t start = 0;
  size_t length = 0;
  size_t qualifierLength = 0;
};
// The column names of `clause` (up to its first NUL) in text order, found by the parser's own
// scanner: names inside text literals, keywords and the names of called functions are none. A
// qualified name is a name, a period and a name, or one bare run holding periods. Answers
// kWhereValid, kWhereOutOfMemory or kWhereSyntaxError (a lexical error); `spans` is empty on failure.
int32_t ScanWhereColumnNames(std::u16string_view clause, std::vector<WhereColumnSpan>& spans);

// The ORDER BY tail of a clause, as the providers split it off: the ORDER keyword followed by BY
// outside parentheses. `start` is where ORDER stands (the clause's length when there is none).
// `keys` holds each item when every item is a column name, qualified or not, with ASC or DESC or
// neither ("T.NAME DESC, RANK" gives NAME descending, RANK ascending); it is empty when an item is
// anything else (a number, an expression) or there is no tail.
struct WhereOrderKey {
  std::u16string column;  // the field name, without its qualifier or delimiters
  bool descending = false;
};
struct WhereOrderBy {
  size_t start = 0;
  std::vector<WhereOrderKey> keys;
};
// Scans `clause` (up to its first NUL) with the parser's own scanner. Answers kWhereValid,
// kWhereOutOfMemory or kWhereSyntaxError (a lexical error: no tail is found, `start` is the length).
int32_t ScanWhereOrderBy(std::u16string_view clause, WhereOrderBy& orderBy);
