// The library's SQL on a real PostgreSQL server (test_support/pg_fixture.h): where clauses
// translated by TranslatePgWhereClause select what the in-memory WhereClauseEvaluator selects over
// the same rows (the shared table of test_support/where_clause_cases.h, cases of PostgreSQL's own
// pitfalls, and random texts against the library's padded comparison and LIKE); the case folding of
// kes_upper/kes_lower is the library's over every code point; callers' clauses beyond the bounds
// are refused; and the statements the library hands to ExecuteSQL run as meant.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "com/base_array.h"
#include "com/error_codes.h"
#include "interfaces/fields.h"
#include "ole/bstr.h"
#include "ole/error_info.h"
#include "postgres/pg_functions.h"
#include "postgres/pg_sql_translator.h"
#include "schema/where_clause_evaluator.h"
#include "system/text.h"
#include "test_support/pg_fixture.h"
#include "test_support/where_clause_cases.h"
#include "wendle/string_array.h"

namespace {

using test_support::PgRow;
using where_clause_cases::Selected;

// The description of the pending error information, taken.
std::u16string TakeErrorDescription() {
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) != S_OK || !info) return {};
  BSTR text = nullptr;
  info->GetDescription(&text);
  info->Release();
  std::u16string description(text ? text : u"");
  SysFreeString(text);
  return description;
}

// The table's fields after its object ID: name, PostgreSQL type, the library's field type.
struct TownField {
  const char16_t* name;
  const char* type;
  LONG fieldType;
};
constexpr TownField kTownFields[where_clause_cases::kFieldCount] = {
    {u"NAME", "varchar(30)", kFieldTypeString},      {u"CODE", "varchar(10)", kFieldTypeString},
    {u"POP", "integer", kFieldTypeInteger},          {u"SMALLV", "smallint", kFieldTypeSmallInteger},
    {u"AREA", "double precision", kFieldTypeDouble}, {u"RATIO", "real", kFieldTypeSingle},
    {u"FOUNDED", "timestamp", kFieldTypeDate}, {u"NOTE", "varchar(10)", kFieldTypeString}};

std::string DoubleText(double value) {
  char buffer[40];
  return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

// A value as the text PostgreSQL reads for its column; nullopt for NULL.
std::optional<std::string> ParameterText(const Variant& value) {
  switch (value.vt) {
    case VT_NULL: return std::nullopt;
    case VT_BSTR: return Utf16ToUtf8(std::u16string_view(value.bstrVal, SysStringLen(value.bstrVal)));
    case VT_I4: return std::to_string(value.lVal);
    case VT_R8: return DoubleText(value.dblVal);
    case VT_DATE: return DoubleText(value.date);
    default: ADD_FAILURE() << "no text for type " << value.vt; return std::nullopt;
  }
}

// The value of field `field` as the provider gives it back from PostgreSQL's text.
Variant ValueFromText(const std::optional<std::string>& text, int field) {
  Variant value;
  if (!text) {
    value.vt = VT_NULL;
    return value;
  }
  switch (kTownFields[field].fieldType) {
    case kFieldTypeString: return Variant(std::u16string_view(Utf8ToUtf16(*text)));
    case kFieldTypeInteger: return Variant(int32_t(std::stol(*text)));
    case kFieldTypeSmallInteger: value.vt = VT_I2, value.iVal = SHORT(std::stoi(*text)); return value;
    case kFieldTypeSingle: value.vt = VT_R4, value.fltVal = std::strtof(text->c_str(), nullptr); return value;
    case kFieldTypeDate: value.vt = VT_DATE, value.date = std::strtod(text->c_str(), nullptr); return value;
    default: return Variant(std::strtod(text->c_str(), nullptr));
  }
}

class PgSqlTranslatorTest : public test_support::PgTest {
 protected:
  void SetUp() override {
    PgTest::SetUp();
    if (HasFatalFailure()) return;
    SetErrorInfo(0, nullptr);
    ASSERT_EQ(InstallPgFunctions([&](std::string_view statement) {
                std::string error;
                const bool done = Query(std::string(statement), {}, &error).has_value();
                EXPECT_TRUE(done) << statement << ": " << error;
                return done ? S_OK : E_FAIL;
              }),
              S_OK);
  }

  // The table "towns" with `rows` (object IDs from 1), read back as the evaluator's values.
  void LoadRows(const std::vector<std::vector<Variant>>& rows) {
    std::string create = "CREATE TABLE towns (objectid integer PRIMARY KEY";
    std::string insert = "INSERT INTO towns VALUES ($1";
    for (int field = 0; field < where_clause_cases::kFieldCount; ++field) {
      create += ", " + Utf16ToUtf8(FoldLower(kTownFields[field].name)) + " " + kTownFields[field].type;
      const std::string parameter = "$" + std::to_string(field + 2);
      insert += kTownFields[field].fieldType == kFieldTypeDate ? ", kes_date(" + parameter + "::float8)" : ", " + parameter;
    }
    Exec(create + ")");
    for (size_t row = 0; row < rows.size(); ++row) {
      std::vector<std::optional<std::string>> parameters = {std::to_string(row + 1)};
      for (const Variant& value : rows[row]) parameters.push_back(ParameterText(value));
      std::string error;
      ASSERT_TRUE(Query(insert + ")", parameters, &error)) << error;
    }
    // Dates as the OLE Automation date of their day and seconds, as the library computes one.
    const auto stored = Query(
        "SELECT objectid, name, code, pop, smallv, area, ratio, (founded::date - DATE '1899-12-30') + "
        "EXTRACT(EPOCH FROM founded::time)::float8 / 86400, note FROM towns ORDER BY objectid");
    ASSERT_TRUE(stored);
    ids_.clear();
    values_.clear();
    for (const PgRow& row : *stored) {
      ids_.push_back(LONG(std::stol(*row[0])));
      values_.emplace_back();
      for (int field = 0; field < where_clause_cases::kFieldCount; ++field)
        values_.back().push_back(ValueFromText(row[size_t(field) + 1], field));
    }
  }

  // The clause's condition and ORDER BY through the translator, run as the provider runs a caller's
  // query: in a transaction, after the statement timeout. The IDs ascending, or in the order
  // PostgreSQL gave them when `sorted` is false.
  Selected ThroughPostgres(const std::u16string& clause, bool sorted = true) {
    Selected selected;
    PgTranslatedClause translated;
    if (FAILED(TranslatePgWhereClause(clause, {u"NAME", u"CODE", u"NOTE"}, IID_IUnknown, &translated))) {
      TakeErrorDescription();
      selected.refused = true;
      return selected;
    }
    std::string sql = "SELECT objectid FROM towns";
    if (!translated.condition.empty()) sql += " WHERE " + Utf16ToUtf8(translated.condition);
    if (!translated.orderBy.empty()) sql += " ORDER BY " + Utf16ToUtf8(translated.orderBy);
    Exec("BEGIN");
    Exec(std::string(kPgCallerQueryTimeout));
    std::string error;
    const auto rows = Query(sql, {}, &error);
    Exec(rows ? "COMMIT" : "ROLLBACK");
    if (!rows) {
      ADD_FAILURE() << Utf16ToUtf8(clause) << " as " << sql << ": " << error;
      selected.refused = true;
      return selected;
    }
    for (const PgRow& row : *rows) selected.ids.push_back(LONG(std::stol(*row[0])));
    if (sorted) std::sort(selected.ids.begin(), selected.ids.end());
    return selected;
  }

  Selected InMemory(const std::u16string& clause) { return InMemory(clause, values_); }

  // The IDs of `rows` (values by field, IDs from ids_) that the evaluator selects.
  Selected InMemory(const std::u16string& clause, std::vector<std::vector<Variant>>& rows) {
    Selected selected;
    selected.refused = true;
    WhereClauseEvaluator evaluator{String(clause.c_str())};
    if (!evaluator.IsValid() && evaluator.GetErrorCode() != kWhereNeedsFieldTypes) return selected;
    StringArray names;
    EXPECT_TRUE(evaluator.GetFieldNames(names));
    std::vector<size_t> positions;
    BaseArray<int32_t> types;
    for (const String& name : names) {
      std::u16string column(name.View());
      column = column.substr(column.rfind(u'.') + 1);
      std::erase(column, u'"');
      const auto field = std::find_if(std::begin(kTownFields), std::end(kTownFields), [&](const TownField& f) {
        return CompareNoCase(f.name, column) == 0;
      });
      if (field == std::end(kTownFields)) return selected;
      positions.push_back(size_t(field - std::begin(kTownFields)));
      types.Add(int32_t(field->fieldType));
    }
    if (!evaluator.BindFieldTypes(types) || !evaluator.IsValid()) return selected;
    selected.refused = false;
    for (size_t row = 0; row < rows.size(); ++row) {
      BaseArray<Variant*> values;
      for (size_t position : positions) values.Add(&rows[row][position]);
      if (evaluator.Matches(values)) selected.ids.push_back(ids_[row]);
    }
    std::sort(selected.ids.begin(), selected.ids.end());
    return selected;
  }

  void ExpectSameRows(where_clause_cases::Clauses clauses) {
    for (const char16_t* clause : clauses) {
      const Selected inMemory = InMemory(clause);
      EXPECT_FALSE(inMemory.refused) << "the evaluator refuses " << Utf16ToUtf8(clause);
      EXPECT_EQ(ThroughPostgres(clause), inMemory) << Utf16ToUtf8(clause);
    }
  }

  std::vector<LONG> ids_;
  std::vector<std::vector<Variant>> values_;
};

TEST_F(PgSqlTranslatorTest, SharedClausesSelectWhatTheEvaluatorSelects) {
  ASSERT_NO_FATAL_FAILURE(LoadRows(where_clause_cases::Rows()));
  for (const where_clause_cases::Clauses& clauses :
       {where_clause_cases::kComparisons, where_clause_cases::kTexts, where_clause_cases::kLikes,
        where_clause_cases::kInLists, where_clause_cases::kLogic, where_clause_cases::kDates})
    ExpectSameRows(clauses);
}

// Where PostgreSQL's own operators part from the evaluator: errors on a double's overflow,
// underflow and division by zero; a NaN equal to itself and above every number; ranges, code
// units and backslashes in texts.
TEST_F(PgSqlTranslatorTest, ArithmeticAndTextsBeyondPostgresOwnOperators) {
  ASSERT_NO_FATAL_FAILURE(LoadRows(where_clause_cases::Rows()));
  ExpectSameRows({
      u"AREA * 1e300 > 1", u"AREA * 1e300 * 1e300 < 0", u"POP * 1e-300 * 1e-300 = 0", u"AREA + 1e308 + 1e308 > 0",
      u"AREA - 1e308 - 1e308 < 0", u"(POP - POP) / 0 = 0", u"(POP - POP) / 0 <> 0", u"(POP - POP) / 0 > 0",
      u"(POP - POP) / 0 < 1", u"AREA / 0 < 0", u"POP / (POP - POP) > 0", u"1e300 / AREA > 1e299",
      u"AREA / 1e300 / 1e300 = 0", u"POP / 0 IN (POP / 0)", u"POP / 0 NOT IN (1, POP / 0)",
      u"(POP - POP) / 0 IN (1, NULL)", u"-POP < -1000", u"- SMALLV = 3",
      u"CODE LIKE '[^a]'", u"CODE LIKE '[^a][^a]'", u"CODE LIKE '[\uD000-\uFFFF]%'", u"NAME LIKE '[]'",
      u"NAME LIKE '[^]b'", u"NAME LIKE '[b-a]%'", u"NAME LIKE 'a[b'", u"NAME LIKE '%\\%'", u"NAME <> 'a\\b'",
      u"UPPER(NAME) > LOWER(CODE)", u"NAME >= ' '", u"NAME < 'ab\t'", u"CODE > 'B ' ORDER BY CODE",
      u"CODE >= '\U0001F600'", u"NAME IN ('ab', 'Ab ', NULL)", u"UPPER(NAME) NOT IN ('AB', NULL)",
  });
}

// Random texts of blanks, control units, LIKE's special units and characters on both sides of
// the surrogates, each pair compared and matched both ways.
TEST_F(PgSqlTranslatorTest, RandomTextsCompareAndMatchAsTheEvaluatorDoes) {
  static constexpr std::u16string_view kPieces[] = {u" ",  u" ",  u"\t", u"a", u"b", u"A",      u"%",
                                                    u"_",  u"[",  u"]",  u"^", u"-", u"\u00e9", u"\uFF21",
                                                    u"\U0001F600", u"\u01C6"};
  std::mt19937 random(74);
  auto text = [&] {
    std::u16string made;
    for (int length = int(random() % 7); length > 0; --length) made += kPieces[random() % std::size(kPieces)];
    return made;
  };
  std::vector<std::vector<Variant>> rows;
  for (int i = 0; i < 400; ++i) {
    std::vector<Variant> row(where_clause_cases::kFieldCount, where_clause_cases::Null());
    row[0] = Variant(std::u16string_view(text()));
    row[1] = Variant(std::u16string_view(text()));
    rows.push_back(std::move(row));
  }
  ASSERT_NO_FATAL_FAILURE(LoadRows(rows));
  ExpectSameRows({u"NAME < CODE", u"NAME <= CODE", u"NAME = CODE", u"NAME <> CODE", u"NAME > CODE",
                  u"NAME >= CODE", u"NAME LIKE CODE", u"CODE NOT LIKE NAME", u"UPPER(NAME) = UPPER(CODE)",
                  u"LOWER(NAME) < CODE"});
  // ORDER BY sorts as the evaluator compares: each name after the one before by its "<=".
  for (const char16_t* clause : {u"NAME IS NOT NULL ORDER BY NAME", u"CODE <> 'a' ORDER BY NAME DESC"}) {
    const std::vector<LONG> ordered = ThroughPostgres(clause, false).ids;
    ASSERT_GT(ordered.size(), 300u) << Utf16ToUtf8(clause);
    const bool descending = std::u16string_view(clause).ends_with(u"DESC");
    for (size_t i = 1; i < ordered.size(); ++i) {
      std::vector<std::vector<Variant>> pair = {values_[size_t(ordered[i - 1] - 1)]};
      pair[0][1] = values_[size_t(ordered[i] - 1)][0];  // CODE: the next row's name
      EXPECT_FALSE(InMemory(descending ? u"NAME >= CODE" : u"NAME <= CODE", pair).ids.empty())
          << Utf16ToUtf8(clause) << ": rows " << ordered[i - 1] << " and " << ordered[i];
    }
  }
}

// kes_upper and kes_lower fold every code point as FoldUpper and FoldLower do.
TEST_F(PgSqlTranslatorTest, CaseFoldingIsTheLibrarysOverEveryCodePoint) {
  constexpr char32_t kChunk = 4096;
  for (char32_t first = 1; first <= 0x10FFFF; first += kChunk) {
    std::u16string units;
    for (char32_t c = first; c < first + kChunk && c <= 0x10FFFF; ++c) {
      if (c >= 0xD800 && c <= 0xDFFF) continue;
      if (c < 0x10000) {
        units += char16_t(c);
      } else {
        units += char16_t(0xD800 + ((c - 0x10000) >> 10));
        units += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
      }
    }
    const auto folded = Query("SELECT kes_upper($1), kes_lower($1)", {Utf16ToUtf8(units)});
    ASSERT_TRUE(folded);
    const std::u16string upper = Utf8ToUtf16(*(*folded)[0][0]), lower = Utf8ToUtf16(*(*folded)[0][1]);
    const std::u16string expectedUpper = FoldUpper(units), expectedLower = FoldLower(units);
    for (size_t i = 0; i < units.size(); ++i) {
      ASSERT_EQ(int(upper[i]), int(expectedUpper[i])) << "upper of unit " << i << " from U+" << std::hex << uint32_t(first);
      ASSERT_EQ(int(lower[i]), int(expectedLower[i])) << "lower of unit " << i << " from U+" << std::hex << uint32_t(first);
    }
  }
}

// Clauses that would let a caller's query run without bound, or that PostgreSQL would read
// otherwise than the provider: refused with 0x80040207 and the reason.
TEST_F(PgSqlTranslatorTest, CallersClausesBeyondTheBoundsAreRefused) {
  const struct {
    std::u16string clause;
    const char16_t* reason;
  } cases[] = {
      {u"pg_sleep(100) IS NULL", u"not allowed"},
      {u"POP IN (SELECT generate_series(1, 100000000))", u"not allowed"},
      {u"pg_catalog.upper(NAME) = 'AB'", u"qualified"},
      {u"\"pg_sleep\"(100) IS NULL", u"quoted"},
      {u"EXISTS (WITH RECURSIVE r(n) AS (SELECT 1 UNION SELECT n + 1 FROM r) SELECT 1 FROM r)", u"not allowed"},
      {u"EXISTS (SELECT 1 FROM towns FOR UPDATE)", u"not allowed"},
      {u"POP = $1", u"unexpected"},
      {u"POP = ?", u"unexpected"},
      {u"NAME::text = 'a'", u"unexpected"},
      {u"NAME = E\\'x'", u"unexpected"},
      {u"POP = 0x1F", u"hexadecimal"},
      {u"(POP = 1", u"parentheses"},
      {u"POP = 1) OR (1 = 1", u"parentheses"},
      {u"NAME = 'ab", u"not closed"},
      {u"POP = 1 /* open", u"not closed"},
      {u"POP = 1 ORDER BY", u"without a column"},
      {u"POP = " + std::u16string(kPgQueryTextLimit, u'1'), u"longer"},
  };
  for (const auto& refused : cases) {
    PgTranslatedClause translated;
    EXPECT_EQ(TranslatePgWhereClause(refused.clause, {}, IID_IUnknown, &translated), kInvalidSql)
        << Utf16ToUtf8(refused.clause.substr(0, 80));
    const std::u16string description = TakeErrorDescription();
    EXPECT_NE(description.find(refused.reason), std::u16string::npos) << Utf16ToUtf8(description.substr(0, 200));
  }
  std::u16string expression;
  EXPECT_EQ(TranslatePgExpression(u"pg_read_file('/etc/passwd')", IID_IUnknown, &expression), kInvalidSql);
  EXPECT_EQ(TranslatePgExpression(u"MIN(NAME) ORDER BY NAME", IID_IUnknown, &expression), kInvalidSql);
  TakeErrorDescription();
}

// Clauses beyond the dialect keep PostgreSQL's meaning, token by token: each selects what the
// dialect's clause beside it selects in memory.
TEST_F(PgSqlTranslatorTest, ClausesBeyondTheDialectRunAsPostgresReadsThem) {
  ASSERT_NO_FATAL_FAILURE(LoadRows(where_clause_cases::Rows()));
  const struct {
    const char16_t* beyond;
    const char16_t* dialect;
  } cases[] = {
      {u"POP BETWEEN 1 AND 10", u"POP >= 1 AND POP <= 10"},
      {u"COALESCE(POP, 0) = 0", u"POP = 0 OR POP IS NULL"},
      {u"IFNULL(POP, 0) = 0", u"POP = 0 OR POP IS NULL"},
      {u"[POP] == 7 -- a comment", u"POP = 7"},
      {u"`Towns`.POP = 7 /* a comment */", u"POP = 7"},
      {u"NAME LIKE 'a!%b' ESCAPE '!'", u"NAME = 'a%b'"},
      {u"LENGTH(NOTE) = 1 AND upper(NOTE) = 'X'", u"NOTE = 'x'"},
      {u"EXISTS (SELECT 1 FROM towns t2 WHERE t2.pop = towns.pop AND t2.objectid <> towns.objectid)", u"POP = 7"},
      {u"FOUNDED >= DATE '2020-06-15' AND FOUNDED <= CURRENT_DATE AND POP BETWEEN 2 AND 7",
       u"FOUNDED >= DATE '2020-06-15' AND POP >= 2 AND POP <= 7"},
  };
  for (const auto& pair : cases) EXPECT_EQ(ThroughPostgres(pair.beyond), InMemory(pair.dialect)) << Utf16ToUtf8(pair.beyond);
}

// ORDER BY puts a NULL below every value, as SQLite does, in a clause of the dialect and in one
// rebuilt token by token, unless the caller says where NULLs go. AREA is NULL in rows 5 and 8.
TEST_F(PgSqlTranslatorTest, OrderByPutsNullsBelowEveryValue) {
  ASSERT_NO_FATAL_FAILURE(LoadRows(where_clause_cases::Rows()));
  const struct {
    const char16_t* clause;
    bool nullsFirst;
  } cases[] = {
      {u"AREA IS NULL OR AREA >= -2 ORDER BY AREA", true},
      {u"AREA IS NULL OR AREA >= -2 ORDER BY AREA DESC", false},
      {u"AREA IS NULL OR AREA BETWEEN -2 AND 1e11 ORDER BY AREA DESC, NAME", false},
      {u"AREA IS NULL OR AREA >= -2 ORDER BY AREA NULLS LAST", false},
      {u"AREA IS NULL OR AREA >= -2 ORDER BY AREA DESC NULLS FIRST", true},
  };
  for (const auto& c : cases) {
    std::vector<LONG> ids = ThroughPostgres(c.clause, false).ids;
    ASSERT_EQ(ids.size(), 14u) << Utf16ToUtf8(c.clause);
    const std::vector<LONG> nulls = c.nullsFirst ? std::vector<LONG>(ids.begin(), ids.begin() + 2)
                                                 : std::vector<LONG>(ids.end() - 2, ids.end());
    EXPECT_TRUE(std::is_permutation(nulls.begin(), nulls.end(), std::vector<LONG>{5, 8}.begin()))
        << Utf16ToUtf8(c.clause);
  }
}

// Sub-field expressions run as the library means them.
TEST_F(PgSqlTranslatorTest, SubFieldExpressionsRun) {
  ASSERT_NO_FATAL_FAILURE(LoadRows(where_clause_cases::Rows()));
  const struct {
    const char16_t* expression;
    const char* value;
  } cases[] = {{u"COUNT(*)", "1"},
               {u"MAX(\"POP\")", "2000000000"},
               {u"UPPER(NAME) || '|' || IFNULL(CODE, '-')", "K\u00d6LN|100%"},
               {u"LOWER([NAME])", "k\u00f6ln"},
               {u"MIN(UPPER(NAME)) FILTER (WHERE POP > 0)", nullptr},
               {u"pg_typeof(NAME)", nullptr}};
  for (const auto& expression : cases) {
    std::u16string translated;
    const HRESULT hr = TranslatePgExpression(expression.expression, IID_IUnknown, &translated);
    TakeErrorDescription();
    if (!expression.value) {
      EXPECT_EQ(hr, kInvalidSql) << Utf16ToUtf8(translated);
      continue;
    }
    ASSERT_EQ(hr, S_OK) << Utf16ToUtf8(expression.expression);
    std::string error;
    const auto rows = Query("SELECT " + Utf16ToUtf8(translated) + " FROM towns WHERE objectid = 6", {}, &error);
    ASSERT_TRUE(rows) << Utf16ToUtf8(translated) << ": " << error;
    EXPECT_EQ(*(*rows)[0][0], expression.value) << Utf16ToUtf8(translated);
  }
}

// A key search's list names its numbers as parameters, bound as integers.
TEST_F(PgSqlTranslatorTest, KeyListsAreBoundAsParameters) {
  ASSERT_NO_FATAL_FAILURE(LoadRows(where_clause_cases::Rows()));
  PgTranslatedClause translated;
  ASSERT_EQ(TranslatePgWhereClause(u"\"OBJECTID\" IN (3, 5, 99)", {}, IID_IUnknown, &translated, 10, 2), S_OK);
  EXPECT_EQ(translated.listed, (std::vector<int64_t>{3, 5, 99}));
  EXPECT_EQ(translated.condition.find(u"99"), std::u16string::npos) << Utf16ToUtf8(translated.condition);
  const auto rows = Query("SELECT objectid FROM towns WHERE code IS NOT NULL AND objectid <> $1 AND " +
                              Utf16ToUtf8(translated.condition) + " ORDER BY objectid",
                          {"5", "3", "5", "99"});
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ(*(*rows)[0][0], "3");
  ASSERT_EQ(TranslatePgWhereClause(u"\"OBJECTID\" IN (3, 5, 99)", {}, IID_IUnknown, &translated, 2), S_OK);
  EXPECT_TRUE(translated.listed.empty());  // longer than the limit: written whole
  EXPECT_NE(translated.condition.find(u"99"), std::u16string::npos);
}

// The text that bounds a caller's query sets the statement timeout for the transaction only.
TEST_F(PgSqlTranslatorTest, CallerQueryTimeoutHoldsForTheTransaction) {
  Exec("BEGIN");
  Exec(std::string(kPgCallerQueryTimeout));
  auto shown = Query("SHOW statement_timeout");
  ASSERT_TRUE(shown);
  EXPECT_EQ(*(*shown)[0][0], std::to_string(kPgCallerQueryTimeoutMs / 60000) + "min");
  Exec("ROLLBACK");
  shown = Query("SHOW statement_timeout");
  ASSERT_TRUE(shown);
  EXPECT_EQ(*(*shown)[0][0], "0");
}

// The forms the library composes for ExecuteSQL (system-table records, saved selections, the
// change log of an edit session) run on PostgreSQL with the meaning they have on SQLite.
TEST_F(PgSqlTranslatorTest, LibraryStatementsRunAsMeant) {
  Exec("CREATE TABLE gdb_fieldinfo (classid integer, fieldname varchar(160), isrequired smallint, "
       "issubtypefixed smallint, defaultvaluestring varchar(255), defaultvaluenumber double precision)");
  Exec("INSERT INTO gdb_fieldinfo VALUES (3, 'Enabled', 1, 1, NULL, NULL), (3, 'Other', 1, 1, NULL, 2), "
       "(4, 'Enabled', 1, 1, NULL, NULL)");
  Exec("CREATE TABLE sel (selectionid integer, objectid integer)");
  Exec("INSERT INTO sel VALUES (1, 10), (1, 11), (2, 11), (2, 12)");
  auto run = [&](const std::u16string& statement) {
    std::u16string translated;
    const HRESULT hr = TranslatePgStatement(statement, IID_IUnknown, &translated);
    EXPECT_EQ(hr, S_OK) << Utf16ToUtf8(statement) << ": " << Utf16ToUtf8(TakeErrorDescription());
    std::string error;
    EXPECT_TRUE(Query(Utf16ToUtf8(translated), {}, &error)) << Utf16ToUtf8(translated) << ": " << error;
  };
  auto values = [&](const std::string& sql) {
    std::vector<std::string> texts;
    for (const PgRow& row : Query(sql).value_or(std::vector<PgRow>{}))
      for (const auto& value : row) texts.push_back(value.value_or("NULL"));
    return texts;
  };
  run(u"UPDATE \"GDB_FieldInfo\" SET \"IsRequired\" = 0, \"IsSubtypeFixed\" = 0 WHERE \"ClassID\" = 3 AND "
      u"UPPER(\"FieldName\") = 'ENABLED'");
  EXPECT_EQ(values("SELECT isrequired, issubtypefixed FROM gdb_fieldinfo ORDER BY classid, fieldname"),
            (std::vector<std::string>{"0", "0", "1", "1", "1", "1"}));
  run(u"UPDATE GDB_FieldInfo T1 SET T1.DefaultValueString = 'a\\b''c', T1.\"DefaultValueNumber\" = "
      u"IFNULL(T1.DefaultValueNumber, 1.5) WHERE T1.ClassID = 3");
  EXPECT_EQ(values("SELECT defaultvaluestring, defaultvaluenumber FROM gdb_fieldinfo WHERE classid = 3 ORDER BY fieldname"),
            (std::vector<std::string>{"a\\b'c", "1.5", "a\\b'c", "2"}));
  run(u"INSERT INTO Sel (SelectionID, ObjectID) SELECT 3, ObjectID FROM Sel WHERE SelectionID IN (1, 2) GROUP BY ObjectID");
  run(u"DELETE FROM Sel WHERE SelectionID = 3 AND ObjectID IN (SELECT ObjectID FROM Sel WHERE SelectionID IN (1, 2) "
      u"GROUP BY ObjectID HAVING Count(DISTINCT SelectionID) > 1)");
  EXPECT_EQ(values("SELECT objectid FROM sel WHERE selectionid = 3 ORDER BY objectid"),
            (std::vector<std::string>{"10", "12"}));
  run(u"DELETE FROM Sel T1 WHERE T1.SelectionID = 3 AND EXISTS (SELECT * FROM Sel T2 WHERE T2.SelectionID = 1 AND "
      u"T1.ObjectID = T2.ObjectID)");
  EXPECT_EQ(values("SELECT objectid FROM sel WHERE selectionid = 3"), (std::vector<std::string>{"12"}));
  std::u16string translated;
  EXPECT_EQ(TranslatePgStatement(u"DELETE FROM Sel; DROP TABLE Sel", IID_IUnknown, &translated), kInvalidSql);
  EXPECT_EQ(TranslatePgStatement(u"UPDATE Sel SET ObjectID = $1", IID_IUnknown, &translated), kInvalidSql);
  TakeErrorDescription();
}

}  // namespace
