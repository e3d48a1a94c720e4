// PlainKeyClause: the parse tree of a where clause of one of two plain forms, `"name" IN (n, n, ...)`
// and `"name" = n`, made without tokenizing or parsing, as key searches list thousands of keys in the
// first form and look-ups by ID name one in the second. The
// providers' translators write it like any parsed clause (WhereTreeWriter). Stateless but for the
// clause it reads; one per clause.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/sql_tokenizer.h"
#include "schema/where_clause_parser.h"

class PlainKeyClause {
 public:
  explicit PlainKeyClause(std::u16string_view clause) : clause_(clause) {}

  // The tree the dialect's parser makes of the clause when it is `"name" IN (n, n, ...)` or
  // `"name" = n` with a name of 1 to kMaxWhereTokenLength units without quote or NUL and each n at
  // most 15 decimal digits, spaces only around the keyword or "=", parentheses and commas. False for
  // any other clause (*tree then unchanged). With `end`, the clause may be followed by other text:
  // *end is then where that text starts.
  bool Parse(WhereClauseTree* tree, size_t* end = nullptr);

  // The numbers of the clause Parse read.
  size_t Count() const noexcept { return count_; }

 private:
  void SkipSpaces();
  bool Accept(char16_t unit);
  bool Number(double* number);
  static void Build(std::u16string_view name, const std::vector<double>& numbers, bool equality,
                    WhereClauseTree* tree);

  std::u16string_view clause_;
  size_t at_ = 0;
  size_t count_ = 0;
};

// The clause as the dialect's own parser reads it, from its `tokens` (TokenizeSql,
// common/sql_tokenizer.h): its tokens up to ";" without comments, names in double quotes whichever
// quotes they had; then parsed into *tree. False when a name holds a double quote, which the dialect
// cannot write, or the parser refuses the clause.
bool ParseDialectClause(std::u16string_view clause, const std::vector<SqlToken>& tokens, WhereClauseTree* tree);

// The date of a DATE 'text' literal as the dialect reads it (an OLE Automation date); false when the
// text is no date.
bool DialectDateValue(const std::u16string& text, double* date);
