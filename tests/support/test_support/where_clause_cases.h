// One table of where clauses and the rows they run over, shared by the tests that run each clause
// through a provider's SQL and through the in-memory WhereClauseEvaluator and expect the same rows
// (tests/schema_provider/where_clause_parity_test.cpp on SQLite, tests/providers/postgres on
// PostgreSQL): the dialect the evaluator implements is the meaning every provider's translation must
// keep.
//
// Left out on purpose: clauses the evaluator rejects (syntax the dialect lacks, such as BETWEEN or
// "= NULL", and type mismatches such as a number column compared with text). Their users never
// evaluate such a clause in memory but hand it to the database, whose answer is its own; and
// arithmetic on dates, whose result the dialect leaves open.
#pragma once

#include <initializer_list>
#include <ostream>
#include <vector>

#include "ole/variant.h"
#include "system/time.h"
#include "wendle/variant.h"

namespace where_clause_cases {

// The table's fields in order after its object ID: NAME (text, 30), CODE (text, 10), POP
// (integer), SMALLV (small integer), AREA (double), RATIO (single), FOUNDED (date), NOTE (text, 10).
inline constexpr int kFieldCount = 8;

inline Variant Null() {
  Variant value;
  value.vt = VT_NULL;
  return value;
}

inline Variant Date(const char16_t* text) {
  Variant source(text), date;
  date.ChangeType(VT_DATE, &source);
  return date;
}

// Today at midnight, local time.
inline Variant Today() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  now.wHour = now.wMinute = now.wSecond = now.wMilliseconds = 0;
  Variant date;
  date.vt = VT_DATE;
  SystemTimeToVariantTime(&now, &date.date);
  return date;
}

// The rows, each value by field position after the object ID.
inline std::vector<std::vector<Variant>> Rows() {
  const Variant N = Null();
  return {
      {u"ab", u"5%", 7, 3, 2.5, 0.5, Date(u"2020-06-15"), u"x"},
      {u"ab  ", u"a_b", 1000, 7, -1.5, 0.25, Date(u"1999-12-31 23:59:00"), N},
      {u"Ab", u"[x]", 0, N, 0.0, N, Date(u"2020-06-15 12:00:00"), u""},
      {u"abc", u"it's", -5, 1, 1e10, 1.5, N, u"note"},
      {u"K\u00f6ln", u"", N, 0, N, 0.5, Date(u"2999-01-01"), N},
      {u"K\u00d6LN", u"100%", 2000000000, -3, 3.25, 2.0, Today(), u"n"},
      {u"", N, 1, 5, 7.0, -0.5, Date(u"1900-01-01"), N},
      {N, u"x", 2, 2, N, N, Date(u"2020-06-15"), u"z"},
      {u"bx", u"B", 7, 3, 3.5, 0.75, Date(u"2020-06-16"), N},
      {u"it's", u"5", 3, N, 100.0, 1.0, Date(u"2020-01-01"), u"x"},
      {u"a%b", u"ab", 42, 4, 0.1, 0.1, Date(u"2021-03-04 05:06:07"), N},
      {u" ab", u"AB", 8, 8, 8.0, 8.0, Date(u"2010-10-10"), u"y"},
      {u"ab\t", u"\U0001F600", 9, 9, 9.0, 9.0, Date(u"2011-11-11"), N},
      {u"\uFF21", u"\uFF21", 10, 10, 10.0, 10.0, Date(u"2012-12-12"), N},
  };
}

using Clauses = std::initializer_list<const char16_t*>;

inline constexpr Clauses kComparisons = {
    u"POP = 1000", u"POP <> 1000", u"POP < 0", u"POP <= 0", u"POP > 500", u"POP >= 1000", u"1000 = POP",
    u"AREA > 2.5", u"AREA < -1", u"AREA = 7", u"AREA > 1d5", u"RATIO = .5", u"RATIO = 0.1", u"SMALLV >= 7",
    u"POP = SMALLV + 4", u"-POP < 0", u"POP - 1 * 2 = 5", u"(POP - 1) * 2 = 12", u"POP * 2 > AREA",
    u"POP / 2 = 3.5", u"POP / 0 > 1", u"POP * POP > 1e18", u"\"POP\" = 7", u"Towns.POP = 7",
    u"pop = 7", u"POP = 7; DROP TABLE Towns", u"POP > 0 ORDER BY NAME DESC",
};

inline constexpr Clauses kTexts = {
    u"NAME = 'ab'", u"NAME = 'ab  '", u"'ab' = NAME", u"NAME <> 'ab'", u"NAME < 'abc'", u"NAME > 'Ab'",
    u"NAME >= 'K'", u"NAME < 'ab'", u"NAME = 'it''s'", u"NAME = ''", u"NOTE = ' '", u"NAME = CODE",
    u"NAME > '\uFF21'", u"CODE < '\uFF21'", u"UPPER(NAME) = 'AB'", u"LOWER(NAME) = 'k\u00f6ln'",
    u"UPPER(NAME) = 'K\u00d6LN'", u"UPPER(CODE) = UPPER(NAME)",
};

inline constexpr Clauses kLikes = {
    u"NAME LIKE 'a%'", u"NAME LIKE 'A%'", u"NAME LIKE '_b'", u"NAME LIKE '%b%'", u"NAME NOT LIKE 'a%'",
    u"NAME LIKE 'ab'", u"NAME LIKE 'ab%'", u"NAME LIKE '%'", u"NAME LIKE '[a-c]%'", u"NAME LIKE '[^a-c]%'",
    u"CODE LIKE '5[%]'", u"CODE LIKE '%[%]'", u"CODE LIKE '%[_]%'", u"CODE LIKE '[[]x]'", u"NAME LIKE 'K_ln'",
    u"UPPER(NAME) LIKE 'K%LN'", u"CODE LIKE '_'", u"CODE LIKE '__'", u"NAME LIKE NAME", u"NAME LIKE '%!%%'",
};

inline constexpr Clauses kInLists = {
    u"POP IN (1, 7, 1000)", u"POP NOT IN (1, 7)", u"NAME IN ('ab', 'x')", u"POP IN (999 + 1)",
    u"POP IN (1, NULL)", u"POP NOT IN (1, NULL)", u"POP NOT IN (1, 2)", u"POP IN (SMALLV + 4, 0)",
    u"SMALLV IN (NULL)", u"NOTE IS NULL", u"NOTE IS NOT NULL", u"POP IS NULL", u"NAME IS NOT NULL",
    u"NAME IN ('ab  ', 'K\u00f6ln', NULL)", u"NAME NOT IN ('ab', 'bx', 'ab')", u"NOTE NOT IN ('x', ' ')",
    u"CODE IN ('5%', '', 'B', NULL)", u"AREA IN (2.5, -1.5, 1e10, 2.5)", u"RATIO NOT IN (0.5, 8, NULL)",
    u"POP IN (-5, 0, 2000000000, 7)", u"UPPER(NAME) IN ('AB', 'BX')", u"SMALLV NOT IN (3, 7, NULL, 7)",
};

inline constexpr Clauses kLogic = {
    u"POP > 0 AND NAME LIKE 'a%'", u"POP > 0 OR NOTE IS NULL", u"NOT (POP > 0)", u"NOT POP > 0",
    u"POP > 0 AND NOT NAME = 'ab'", u"(POP = 1 OR POP = 7) AND AREA > 0", u"NOT (POP = 1 OR NOTE IS NULL)",
    u"NOT (SMALLV = 3 AND AREA > 100)", u"SMALLV > 2 OR AREA > 5 AND NOTE = 'x'", u"NOT (NOTE = 'x')",
    u"pop > 0 and name like 'a%' or not smallv < 5",
};

inline constexpr Clauses kDates = {
    u"FOUNDED = DATE '2020-06-15'", u"FOUNDED < DATE '2000-01-01'", u"FOUNDED >= DATE '2020-06-15 12:00:00'",
    u"FOUNDED < CURRENT_DATE", u"FOUNDED > CURRENT_DATE", u"FOUNDED IN (DATE '2020-06-15', DATE '2020-06-16')",
    u"FOUNDED NOT IN (DATE '2020-06-15', DATE '2999-01-01', NULL)", u"FOUNDED IN (NULL, DATE '2020-01-01')",
    u"FOUNDED IS NULL", u"FOUNDED <> DATE '2020-6-15'", u"NOT FOUNDED < DATE '2020-01-01'",
};

// What a clause selected: the object IDs in ascending order, or that it was refused.
struct Selected {
  bool refused = false;
  std::vector<LONG> ids;
  bool operator==(const Selected& other) const { return refused == other.refused && ids == other.ids; }
};

inline std::ostream& operator<<(std::ostream& out, const Selected& selected) {
  if (selected.refused) return out << "refused";
  out << "{";
  for (LONG id : selected.ids) out << " " << id;
  return out << " }";
}

}  // namespace where_clause_cases
