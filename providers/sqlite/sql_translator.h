// The provider's translation of the SQL the library hands it. A where clause that the library's own
// parser reads (schema/where_clause_parser.h) is written anew from its parse tree (made without the
// parser for the key searches' form, one quoted column IN a list of plain integers), so that SQLite
// computes what the in-memory evaluator computes: division in doubles (KES_DIVIDE), [NOT] IN never
// null, every text comparison and sort padded (KES_PADDED), a NaN unequal to everything. Other
// where clauses and sub-field expressions become SQLite SQL token by token: DATE 'text' becomes the
// date's number, CURRENT_DATE a call of KES_CURRENT_DATE(), a "D" exponent an "E", a padded column
// gets KES_PADDED; UPPER, LOWER and LIKE keep their names (the provider registers the dialect's
// meaning under them, sql_functions.h). The clause is rebuilt token by token (names re-quoted,
// literals re-escaped, comments dropped), stops at ";" as the dialect does, and is refused when its
// parentheses do not balance or it holds a parameter or a unit SQLite would not read: so it can be
// put inside the provider's own statement without changing what that statement does beyond the
// condition it asks for.
//
// Statements given to ExecuteSQL run as written, but for one narrow rewrite of forms the library
// composes and SQLite does not take: "UPDATE t T1 ..." and "DELETE FROM t T1 ..." get "AS" before
// the alias, and the qualifier of a SET target ("SET T1.X = ...") is dropped.
//
// Workspaces, tables and query definitions call these; they keep no state. Failures are kInvalidSql,
// reported against the given interface with the reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ole/unknown.h"

// The columns whose texts compare and sort padded with blanks (KES_PADDED), by folded name: the
// text fields of the tables the provider made (TableCatalog::AddPaddedColumns). The stored schema
// declares no collation, so that other programs can read the file; the translator puts the
// collation on every mention of these columns instead.
using PaddedColumns = std::set<std::u16string>;

// A where clause on SQLite: the condition (empty for none) and the ORDER BY list of the dialect's
// optional ORDER BY part (empty for none). `listed`: the numbers of a key search's list when they
// are to be bound (TranslateWhereClause's `listLimit`), which the condition then names as nameless
// parameters ("?"), in order: a statement that holds no parameter before the condition binds them
// as its parameters 1 to n. Else empty.
struct TranslatedClause {
  std::u16string condition;
  std::u16string orderBy;
  std::vector<int64_t> listed;
};

// `listLimit`: a key search's clause (a quoted column IN a list of at most `listLimit` plain
// integers) names its numbers as parameters, so that its condition reads the same for every list of
// that length and a statement compiled for one serves the next; 0 binds nothing. (Nameless, as
// SQLite takes a long list of numbered parameters in a time that grows with its square.)
HRESULT TranslateWhereClause(std::u16string_view clause, const PaddedColumns& padded, const IID& failingInterface,
                             TranslatedClause* translated, size_t listLimit = 0);
// One expression (a sub-field such as "COUNT(*)"), translated as a where clause without ORDER BY.
// Padded columns are marked only inside parentheses ("MIN(NAME)"), so that a bare column keeps
// the stored field it reads.
HRESULT TranslateExpression(std::u16string_view expression, const PaddedColumns& padded, const IID& failingInterface,
                            std::u16string* translated);
// The statement with the rewrite above applied (unchanged when it does not apply).
HRESULT RewriteStatement(std::u16string_view statement, const IID& failingInterface, std::u16string* rewritten);
