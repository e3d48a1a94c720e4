// PlainNumberInList: the parse tree of a where clause of one plain form, `"name" IN (n, n, ...)`,
// made without tokenizing or parsing, as key searches list thousands of keys in this form. The
// providers' translators write it like any parsed clause (WhereTreeWriter). Stateless but for the
// clause it reads; one per clause.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/sql_tokenizer.h"
#include "schema/where_clause_parser.h"

class PlainNumberInList {
 public:
  explicit PlainNumberInList(std::u16string_view clause) : clause_(clause) {}

  // The tree the dialect's parser makes of the clause when it is `"name" IN (n, n, ...)` with a
  // name of 1 to kMaxWhereTokenLength units without quote or NUL and each n at most 15 decimal
  // digits, spaces only around the keyword, parentheses and commas. False for any other clause
  // (*tree then unchanged).
  bool Parse(WhereClauseTree* tree);

  // The number of items of a list Parse built.
  static size_t ListLength(const WhereClauseTree& tree) { return (tree.nodes.size() - 4) / 2; }

 private:
  void SkipSpaces();
  bool Accept(char16_t unit);
  bool Number(double* number);
  static void Build(std::u16string_view name, const std::vector<double>& numbers, WhereClauseTree* tree);

  std::u16string_view clause_;
  size_t at_ = 0;
};

// The clause as the dialect's own parser reads it, from its `tokens` (TokenizeSql,
// common/sql_tokenizer.h): its tokens up to ";" without comments, names in double quotes whichever
// quotes they had; then parsed into *tree. False when a name holds a double quote, which the dialect
// cannot write, or the parser refuses the clause.
bool ParseDialectClause(std::u16string_view clause, const std::vector<SqlToken>& tokens, WhereClauseTree* tree);

// The date of a DATE 'text' literal as the dialect reads it (an OLE Automation date); false when the
// text is no date.
bool DialectDateValue(const std::u16string& text, double* date);
