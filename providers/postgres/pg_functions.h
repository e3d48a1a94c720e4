// The SQL functions the PostgreSQL provider creates in each geodatabase database, so that the
// library's where clauses mean on PostgreSQL what they mean in memory (pg_sql_translator.h writes
// calls of them). All are LANGUAGE sql or plpgsql, so that no library has to be installed on the
// server; those that only compute from their arguments are IMMUTABLE, so that PostgreSQL computes a
// call on constants once per statement, and the simple ones are inlined into the query.
// - kes_upper(t), kes_lower(t): the library's case folding, one code point at a time with the
//   C library's built-in UTF-8 tables (the collation kes_case, locale C.UTF-8), as FoldUpper and
//   FoldLower fold; PostgreSQL's own UPPER and LOWER follow the database's locale.
// - kes_divide(a, b), kes_add, kes_subtract, kes_multiply: arithmetic in doubles as the evaluator
//   computes it: a division by zero gives ±infinity (0/0 a NaN), and a result beyond the range of a
//   double is ±infinity or zero, where PostgreSQL's operators raise an error.
// - kes_date(d): the timestamp of an OLE Automation date (the provider stores dates as timestamps).
// - kes_padded_key(t): a text whose order (COLLATE "C") and equality are the library's comparison
//   of texts: by UTF-16 code unit, as if the shorter were padded with blanks.
// - kes_like_subject(t), kes_like_pattern(p): LIKE as the library matches it (case-sensitive, "%",
//   "_" and "[...]" sets, each matching UTF-16 code units): kes_like_subject(t) ~
//   kes_like_pattern(p) holds exactly when the library's LIKE does. The subject is the text with
//   each character outside the Basic Multilingual Plane written as its two code units (moved to
//   U+1D800-U+1DFFF), the pattern an anchored regular expression over those units.
// The database must be UTF8-encoded. Installing is idempotent (CREATE OR REPLACE, IF NOT EXISTS);
// the objects go to the first schema of the connection's search_path, where the translated SQL
// finds them.
#pragma once

#include <functional>
#include <span>
#include <string_view>

#include "ole/hresult.h"

// The statements that create the functions and the collation, in the order they must run.
std::span<const std::string_view> PgFunctionDefinitions();

// Runs each statement of PgFunctionDefinitions through `execute` (the provider's way of running one
// statement on the workspace's connection), in order; answers S_OK, or the first failure of
// `execute` (the statements after it are not run).
HRESULT InstallPgFunctions(const std::function<HRESULT(std::string_view statement)>& execute);
