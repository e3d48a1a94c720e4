// The PostgreSQL provider's translation of the SQL the library hands it, the counterpart of the
// SQLite provider's (sqlite/sql_translator.h). README.md beside this file maps how the library's SQL
// runs on PostgreSQL; in short:
// - Names: every name is stored folded to lower case (FoldLower), as PostgreSQL folds a bare name,
//   so that the library's names, which ignore case, and a PostgreSQL user's bare names both find
//   it. QuotePgName writes a name so; a bare name of ASCII letters is left for PostgreSQL to fold.
// - A where clause the library's own parser reads is written anew from its parse tree
//   (common/where_tree_writer.h), so that PostgreSQL computes what the in-memory evaluator
//   computes: + - * / as kes_add, kes_subtract, kes_multiply, kes_divide (doubles; ±infinity for a
//   division by zero or an overflow); a NaN equals nothing (PostgreSQL finds NaN = NaN); [NOT] IN
//   never null; texts compared as if padded with blanks, by UTF-16 code unit (= and <> on the texts
//   without trailing blanks, the others and ORDER BY on kes_padded_key); LIKE as the library matches
//   (kes_like_subject ~ kes_like_pattern); UPPER and LOWER as kes_upper and kes_lower; DATE 'text'
//   and CURRENT_DATE (the client's local time) as kes_date(<the OLE Automation date>), the
//   timestamp the provider stores.
//   The functions are pg_functions.h's.
// - Other where clauses (joins, BETWEEN, sub-queries) and sub-field expressions are rebuilt token by
//   token (common/sql_tokenizer.h): names re-quoted, texts re-written as E'...' literals, comments
//   dropped, DATE and CURRENT_DATE as above, UPPER/LOWER calls as kes_upper/kes_lower, IFNULL as
//   COALESCE, "==" as "=". Their comparisons and LIKE are PostgreSQL's own.
// - Every caller's clause is bounded: at most kPgQueryTextLimit units; ";" ends it; it is refused
//   (0x80040207, with the reason) when its parentheses do not balance or it holds a parameter, a
//   unit PostgreSQL would read otherwise (":", "\", "!", "#", "^", a hexadecimal number), a call of
//   a function beyond the allow-list (IsAllowedPgFunction), a qualified call, RECURSIVE, or a
//   locking clause (FOR). The provider runs a caller's query after kPgCallerQueryTimeout inside its
//   transaction, so that no search of a caller runs longer than kPgCallerQueryTimeoutMs.
// - A key search's list (`"<field>" IN (<integers>)`) names its numbers as parameters
//   $first..$first+n-1 (each ::bigint), so that one prepared statement serves every list of that
//   length.
// - ExecuteSQL statements (TranslatePgStatement) are rebuilt token by token as above, without the
//   bounds (a caller's own statement may write and take its time), and the qualifier of an UPDATE's
//   SET target is dropped ("SET T1.X = ..."), which PostgreSQL reads as a field of a column; a
//   table's database and owner parts are written as the server spells them (a role or database
//   whose name holds capitals).
// Stateless; failures are kInvalidSql, reported against the given interface with the reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ole/unknown.h"

// The text columns of the tables the clause reads, by folded (FoldUpper) name: their comparisons
// are the library's padded ones.
using PgTextColumns = std::set<std::u16string>;

// A where clause on PostgreSQL: the condition (empty for none), the ORDER BY list (empty for none),
// and the numbers of a key search's list when they are to be bound: the condition names them as
// $first, $first + 1, ... (TranslatePgWhereClause's `firstParameter`), in order.
struct PgTranslatedClause {
  std::u16string condition;
  std::u16string orderBy;
  std::vector<int64_t> listed;
};

// The longest caller's clause or expression translated, in UTF-16 units (as on SQLite).
inline constexpr size_t kPgQueryTextLimit = 8 * 1024 * 1024;
// The bound on a caller's query, and the statement that sets it for the rest of the transaction.
inline constexpr int kPgCallerQueryTimeoutMs = 60000;
inline constexpr std::string_view kPgCallerQueryTimeout = "SET LOCAL statement_timeout = 60000";

// The longest name PostgreSQL keeps, in bytes of UTF-8: the server cuts a longer one to its first
// 63 bytes without a word, which may be another table's or column's name.
inline constexpr size_t kMaxPgNameBytes = 63;
// Whether PostgreSQL keeps `name` as given: not empty, no NUL, well-formed UTF-16, at most
// kMaxPgNameBytes of UTF-8. A name it does not keep is refused before it reaches the server.
bool IsKeptPgName(std::u16string_view name);

// `name` as the provider stores it (and PostgreSQL's catalog holds it): folded to lower case, cut
// at a NUL, which no name holds.
std::u16string PgStoredName(std::u16string_view name);
// `name` as one PostgreSQL identifier, as the provider stores it: PgStoredName in double quotes with
// every double quote doubled. The provider names every table and column so.
std::u16string QuotePgName(std::u16string_view name);

// Whether a caller's clause may call the function `name` (ignoring case): the dialect's UPPER and
// LOWER, COALESCE, IFNULL, NULLIF, LENGTH, ABS and the aggregates COUNT, MIN, MAX, SUM, AVG.
bool IsAllowedPgFunction(std::u16string_view name);

// `listLimit`: a key search's clause (a quoted column IN a list of at most `listLimit` plain
// integers) names its numbers as parameters from `firstParameter` on; 0 binds nothing.
HRESULT TranslatePgWhereClause(std::u16string_view clause, const PgTextColumns& text, const IID& failingInterface,
                               PgTranslatedClause* translated, size_t listLimit = 0, int firstParameter = 1);
// One expression (a sub-field such as "COUNT(*)"), translated as a where clause without ORDER BY.
HRESULT TranslatePgExpression(std::u16string_view expression, const IID& failingInterface,
                              std::u16string* translated);
// The names as the server spells them that a statement's qualifiers may spell in any case: the
// connected database and the connection's schemas.
using PgQualifierNames = std::vector<std::u16string>;

// A statement for ExecuteSQL, rebuilt as above (unbounded). A table's name after FROM, JOIN,
// UPDATE, INTO, TABLE or DELETE's USING (and after each "," of such a list, also past a
// parenthesised subquery in it) whose database or owner part names one
// of `qualifiers` ignoring case has that part written as `qualifiers` spells it. Refused when a
// quote or comment is not closed or it holds a parameter or a unit PostgreSQL would read otherwise.
HRESULT TranslatePgStatement(std::u16string_view statement, const IID& failingInterface, std::u16string* translated,
                             const PgQualifierNames& qualifiers = {});
