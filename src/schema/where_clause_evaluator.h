// WhereClauseEvaluator: parses the text of an SQL where clause once and then decides, row by row,
// whether a row's values satisfy it, without the database. Query tables, the spatial cache and
// object classes filter rows in memory with it; the edit session only reads the field names. It is
// a plain class, not a COM object: its user constructs it, owns it and destroys it, and one thread
// uses it at a time (evaluation writes into the parse tree). Nothing is reported through COM:
// users read the error code and turn a rejected clause into their own HRESULT.
//
// Calling order: construct; if IsValid() is false and the code is not kWhereNeedsFieldTypes,
// reject the clause; GetFieldNames; look each name up in the table's fields and collect their field
// type codes; BindFieldTypes; IsValid; then for each row copy the values of those fields, in the
// order of the names, into Variant holders and call Matches.
//
// The dialect: comparisons (= <> < <= > >=), [NOT] LIKE with '%', '_' and [sets] (case-sensitive,
// no escape character: '[%]' matches a '%'), [NOT] IN lists that may hold NULL, column IS [NOT]
// NULL, AND, OR, NOT, + - * / over numbers, UPPER and LOWER, text literals in single quotes, numbers
// written with "." in any locale, DATE 'YYYY-MM-DD[ hh:mm:ss]' and CURRENT_DATE (local date and time
// of day at construction), and a trailing ORDER BY that is parsed but plays no part. Logic has three
// values; a row matches when the clause is true. Texts compare as if the shorter were padded with
// blanks ('ab' = 'ab  ').
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "com/base_array.h"
#include "schema/where_clause_parser.h"
#include "wendle/string.h"
#include "wendle/string_array.h"
#include "wendle/variant.h"

// The dialect's LIKE, for whoever must match exactly as the evaluator does: whether `text` matches
// `pattern`, where '%' is any run, '_' one unit, "[a-c]" or "[^a-c]" one unit of a set (a set
// without ']' never matches) and any other unit itself, comparing UTF-16 units exactly. A non-zero
// `escape` makes the unit after it literal (the evaluator's own clauses have no escape).
bool MatchesLikePattern(std::u16string_view text, std::u16string_view pattern, char16_t escape = 0);

// The dialect's order of texts, for whoever must sort exactly as the providers' searches do: by
// UTF-16 code unit, as if the shorter were padded with blanks. Negative, zero or positive.
int ComparePaddedTexts(std::u16string_view left, std::u16string_view right);

struct WhereEvaluationStep;  // one step of a row's evaluation (where_clause_evaluator.cpp)
class WhereConstantList;     // the lookup of an IN list of constants (where_clause_evaluator.cpp)
class WhereLikePattern;      // a LIKE pattern split for matching (where_clause_evaluator.cpp)

class WhereClauseEvaluator {
 public:
  // Keeps the clause, parses it and checks its types without column types. The error code is then
  // kWhereValid, kWhereNeedsFieldTypes, or a parse error (out of memory, syntax) or type error.
  explicit WhereClauseEvaluator(const String& clause);
  ~WhereClauseEvaluator();
  WhereClauseEvaluator(const WhereClauseEvaluator&) = delete;
  WhereClauseEvaluator& operator=(const WhereClauseEvaluator&) = delete;

  // True when the error code is kWhereValid.
  bool IsValid() const { return errorCode_ == kWhereValid; }
  // The result of the last operation (WhereClauseError).
  int32_t GetErrorCode() const { return errorCode_; }

  // Fills `names` with the field name of each column reference, in the order of the references (a
  // column referred to twice is listed twice; a qualifier is dropped). Empty for a clause that did
  // not parse. False, with `names` empty, only when memory runs out.
  bool GetFieldNames(StringArray& names) const;
  // As GetFieldNames, but a reference written with a qualifier keeps it: "T.NAME" for T.NAME.
  bool GetQualifiedFieldNames(StringArray& names) const;
  // Binds one field type code per field name, in the same order (0, 1, 2, 3, 6 are numbers, 4 text,
  // 5 date, any other code untyped), and checks the types again; the error code then tells the
  // outcome (valid, type mismatch, needs field types). False, changing nothing, when the count
  // differs from the number of field names or the clause did not parse.
  bool BindFieldTypes(const BaseArray<int32_t>& fieldTypes);
  // True when the row whose field values are given, one per field name in the same order (extra
  // values ignored; a null pointer reads as a null value), satisfies the clause; false when it does
  // not, when the result is null, or on failure. Failures set the error code: kWhereTooFewValues,
  // kWhereBadValueType, kWhereTypeMismatch, kWhereOutOfMemory. A clause that is not valid is not
  // evaluated (false, code unchanged). Success sets kWhereValid. The values are not changed.
  bool Matches(const BaseArray<Variant*>& values);

  // For tests: whether an AND or OR that its left operand decides skips its right operand (on by
  // default). Answers and error codes are the same either way; only the time differs.
  void SetShortCircuit(bool enabled) { shortCircuit_ = enabled; }

  // The name of the SQL function with `functionCode` (10 "LOWER", 14 "UPPER"); for any other code
  // an empty text and false.
  static bool GetSqlFunctionName(int32_t functionCode, String& name);
  // The special character with `code`: 1 '%' (any run), 2 '_' (one character), 3 and 4 '"' (the
  // delimiters of a quoted identifier); for any other code 0 and false.
  static bool GetSqlSpecialCharacter(int32_t code, char& character);

 private:
  void CheckTypes();
  void Compile();
  bool Evaluate(const BaseArray<Variant*>& values);
  template <bool kSkip>
  bool RunProgram(const BaseArray<Variant*>& values);

  String clause_;
  std::unique_ptr<WhereClauseTree> tree_;  // null when the clause did not parse
  StringArray fieldNames_;
  std::vector<int32_t> valueTypes_;  // per field name, once bound
  bool typesBound_ = false;
  bool unresolved_ = false;  // set by the type check: a LIKE or arithmetic over two untyped operands
  bool checked_ = false;     // the last type check passed, so Matches may evaluate
  int32_t errorCode_ = kWhereValid;
  std::vector<int32_t> checkOrder_;          // the condition's nodes, operands before their operator
  std::vector<int32_t> evaluationOrder_;     // the same without constants and list elements
  std::vector<std::u16string> textScratch_;  // per node that makes a text of its own
  // Made from evaluationOrder_ after each passed type check: what Matches runs per row.
  std::vector<WhereEvaluationStep> program_;
  std::vector<WhereConstantList> constantLists_;  // the lookups program_ refers to
  std::vector<WhereLikePattern> likePatterns_;    // the split patterns program_ refers to
  std::vector<const WhereNode*> columns_;         // every column program_ reads
  bool skips_ = false;                            // some step of program_ may skip
  bool shortCircuit_ = true;
};

// The evaluator's dialect under the names the join code asks for it: the special character with
// `code` (WhereClauseEvaluator::GetSqlSpecialCharacter: 1 '%', 2 '_', 3 and 4 '"'; any other code
// false) and the name of the SQL function with `code` (WhereClauseEvaluator::GetSqlFunctionName:
// 10 "LOWER", 14 "UPPER"; any other code an empty text and false).
inline bool GetLikeWildcardChars(int32_t code, char& character) {
  return WhereClauseEvaluator::GetSqlSpecialCharacter(code, character);
}
inline bool LookupSqlKeywordText(int32_t code, String& text) { return WhereClauseEvaluator::GetSqlFunctionName(code, text); }

