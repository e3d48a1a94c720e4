// The provider's translation of the SQL the library hands it. A where clause that the library's own
// parser reads (schema/where_clause_parser.h) is written anew from its parse tree (made without the
// parser for the key searches' forms, one quoted column IN a list of plain integers or = one), so that SQLite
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
//
// How the SQL of the library runs on SQLite:
// - Names are quoted (`QuoteIdentifier`); values are bound as parameters.
// - A where clause the library's own parser reads (`schema/where_clause_parser.h`) is written anew
//   from its parse tree, so that SQLite computes what the in-memory evaluator computes: `+ - *` in
//   doubles, `/` as `KES_DIVIDE` (a double quotient, ±infinity for a division by zero); a
//   comparison with arithmetic is null only when a column in it is null (SQLite's NULL for a NaN
//   such as 0/0 counts as a value that equals nothing); `[NOT] IN` is never null (a null left side
//   asks whether the list holds a null); text literals, `UPPER`/`LOWER` calls and the text fields
//   of the provider's own tables carry `COLLATE KES_PADDED` (also in `ORDER BY`).
// - Other where clauses (joins, `BETWEEN`, sub-queries, `ESCAPE`) and sub-field expressions are
//   translated token by token: `DATE 'text'` becomes the date's number, `CURRENT_DATE` a call of
//   `KES_CURRENT_DATE()`, a `D` exponent an `E`; names and literals are re-quoted; a text field of
//   the provider's tables gets `COLLATE KES_PADDED` where it stands for its value (in a sub-field
//   only inside parentheses, as in `MIN(NAME)`, so that a bare field keeps its stored definition).
// - Either way comments are dropped and ";" ends the clause. Every clause is refused (0x80040207)
//   when its parentheses do not balance, it holds a parameter, or a unit SQLite would not read; the
//   statement around it may only read (`SqliteDatabase::PrepareQuery`): an authorizer refuses
//   pragmas, transaction control, attaching and schema changes while it compiles, and a compiled
//   statement that would write is refused after (`sqlite3_stmt_readonly`). The authorizer lets
//   inserts, updates and deletes compile because it also hears what SQLite compiles for a virtual
//   table the query names: the first search on a connection (or after the schema was read again)
//   connects the spatial index's R*Tree, whose module compiles its own writes of its shadow tables,
//   so a spatial search is the first statement of a file just opened as well. The connection keeps
//   one authorizer for its whole life, which asks the one the compilation under way set (setting an
//   authorizer on a connection expires all of its prepared statements).
// - The work of a query around a caller's text (a search's or count's where clause, a query
//   definition's texts) is bounded. As it compiles, the authorizer refuses recursive queries and
//   every function but a short list: the dialect's (`kWhereFunctions`), the provider's registered
//   ones, `COALESCE`, `IFNULL`, `NULLIF`, `LENGTH` (which the R*Tree module calls as it connects)
//   and the aggregates `COUNT`, `MIN`, `MAX`, `SUM`, `AVG`; and its text may be at most
//   `SqliteDatabase::kQueryTextLimit` (8 MiB) long. These answer 0x80040207 with the reason. Each
//   step of it (to the next row, or the whole count; `SqliteDatabase::StepQuery`) runs under a
//   progress handler: past `kQueryStepBudget` (500 million) virtual-machine steps, or when the
//   caller's cancel tracker (`ICancelTracker`, where one is handed in) stops it, the step is
//   interrupted and answers E_FAIL naming the bound; while it steps no text, blob or row may be
//   longer than `kQueryValueLimit` (256 MiB: far above what the library writes, since a search must
//   read every stored value back). Nothing is left behind: the next search on the connection runs
//   as before. A caller's own statement (`ExecuteSQL`, which may write) is not bounded.
// - A where clause that is exactly `<object-ID field> = <integer>` (a class re-reading one row)
//   runs as a keyed look-up like an ID set's, and a search's compiled statement goes back to the
//   database when its cursor ends (`SqliteDatabase::KeepQuery`, a few kept): the next search of the
//   same text takes it instead of compiling, while the schema version is the one it was compiled at
//   and no rollback happened since. A key search's list (`"<field>" IN (<integers>)`, as the
//   relationship classes write it) has its numbers bound as nameless parameters ahead of the
//   search's own, so that every batch of a related-objects search with a list of that length takes
//   the same kept statement (numbered parameters would take SQLite a time growing with the square
//   of their number); a number SQLite would read as a real stays written, and a list longer than
//   the connection's parameter limit stays written whole. So has a look-up's `"<field>" = <integer>`,
//   and either form joined to a condition as `( <key clause> ) AND ( <condition> )` (an edit
//   session's search by ID, narrowed to the rows it has not edited, or to its delta rows not
//   deleted), the condition translated on its own: every look-up by ID takes the same statement.
// - Registered on every connection: `UPPER`/`LOWER` with the library's case folding, `LIKE` (also
//   with `ESCAPE`) matching as the library's evaluator does (`MatchesLikePattern`: case-sensitive,
//   `%`, `_`, `[...]` sets), `KES_DIVIDE`, and the collation `KES_PADDED` (texts compare by UTF-16
//   code unit, as if the shorter were padded with blanks). `UPPER`, `LOWER` and `KES_PADDED` have a
//   UTF-8 form beside the UTF-16 one, which folds and compares ASCII text as stored and answers for
//   any other bytes what the UTF-16 form answers for SQLite's reading of them.
// - What the provider read of its tables (each name's stored table, each table's definition) is
//   kept per connection while SQLite's schema version stays the same; a rollback and a caller's
//   `ExecuteSQL` statement (which may write the catalog) empty it, so a change by this or another
//   connection is seen at once.
// - Names in double quotes are always names (SQLite's fallback of an unknown quoted name to a text
//   value is off on every connection).
// - `ExecuteSQL` runs one statement as written, except for a narrow rewrite: `UPDATE t T1 …` and
//   `DELETE FROM t T1 …` get `AS` before the alias, and the qualifier of a `SET` target is dropped.
//   Transaction control and `ATTACH`/`DETACH` are refused (0x80070005): transactions belong to
//   `IWorkspaceTransactions`.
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
// integers, or = one; alone or as "( <key clause> ) AND ( <condition> )") names its numbers as parameters, so that its condition reads the same for every list of
// that length and a statement compiled for one serves the next; 0 binds nothing. (Nameless, as
// SQLite takes a long list of numbered parameters in a time that grows with its square.)
// `memo` (may be null): where the condition of a key clause joined to a condition is translated,
// so that it is translated once for every key.
class WhereClauseMemo;
HRESULT TranslateWhereClause(std::u16string_view clause, const PaddedColumns& padded, const IID& failingInterface,
                             TranslatedClause* translated, size_t listLimit = 0, WhereClauseMemo* memo = nullptr);
// The translations of the last few where clauses, kept for the next translation of the same clause
// over the same padded columns and list limit (a search repeats its clause: an edit session's
// searches their conditions on the rows it has not edited). Translate answers what
// TranslateWhereClause answers; only successes are kept, the oldest going past kMaxKept. Kept by a
// connection (SqliteDatabase::WhereClauses); one thread.
class WhereClauseMemo {
 public:
  HRESULT Translate(std::u16string_view clause, const PaddedColumns& padded, const IID& failingInterface,
                    TranslatedClause* translated, size_t listLimit = 0);

 private:
  struct Kept {
    std::u16string clause;
    PaddedColumns padded;
    size_t listLimit = 0;
    TranslatedClause translated;
  };
  static constexpr size_t kMaxKept = 32;
  std::vector<Kept> kept_;
  size_t next_ = 0;  // the entry the next new translation replaces once all are in use
};
// One expression (a sub-field such as "COUNT(*)"), translated as a where clause without ORDER BY.
// Padded columns are marked only inside parentheses ("MIN(NAME)"), so that a bare column keeps
// the stored field it reads.
HRESULT TranslateExpression(std::u16string_view expression, const PaddedColumns& padded, const IID& failingInterface,
                            std::u16string* translated);
// The statement with the rewrite above applied (unchanged when it does not apply).
HRESULT RewriteStatement(std::u16string_view statement, const IID& failingInterface, std::u16string* rewritten);
