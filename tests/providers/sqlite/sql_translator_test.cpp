// Where clauses of the library's dialect on SQLite: each case runs through a table's search, and
// where the in-memory evaluator reads the clause too, both must select the same rows. Refusals of
// clauses that would change the statement are in sqlite_fault_test.cpp.
#include <algorithm>
#include <set>

#include "schema/where_clause_evaluator.h"
#include "sqlite/sql_translator.h"
#include "test_support/sqlite_fixture.h"

namespace sqlite_test {
namespace {

class SqlTranslatorTest : public SqliteTest {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    table_ = CreateTable(u"T", MakeFields({{u"OBJECTID", kFieldTypeOID},
                                           {u"NAME", kFieldTypeString},
                                           {u"N"},
                                           {u"D", kFieldTypeDate},
                                           {u"V", kFieldTypeDouble}}));
    auto date = [](const char16_t* text) {
      Variant date, source(text);
      EXPECT_EQ(VariantChangeType(&date, &source, 0, VT_DATE), S_OK);
      return date;
    };
    Insert(table_.Get(), {Variant(), Variant(u"abc"), Variant(1), date(u"2020-01-02"), Variant(1.5)});
    Insert(table_.Get(), {Variant(), Variant(u"Abc"), Variant(2), date(u"2020-01-03"), Variant(2.5)});
    Insert(table_.Get(), {Variant(), Variant(u"ab  "), Variant(3), date(u"2019-12-31"), Variant(-1.0)});
    Insert(table_.Get(), {Variant(), Variant(u"x%y"), Variant(4), Variant(), Variant(1000.0)});
    Insert(table_.Get(), {Variant(), Variant(u"Ärger"), Variant(5), date(u"2030-01-01"), Variant(0.0)});
    Insert(table_.Get(), {Variant()});
    Insert(table_.Get(), {Variant(), Variant(u"bx"), Variant(7), date(u"2020-01-02 12:00:00"), Variant(7.0)});
  }

  // The IDs of the rows the in-memory evaluator accepts for `clause`.
  std::vector<LONG> InMemory(const char16_t* clause) {
    WhereClauseEvaluator evaluator{String(clause)};
    StringArray names;
    EXPECT_TRUE(evaluator.GetFieldNames(names));
    BaseArray<int32_t> types;
    std::vector<LONG> positions;
    InterfacePtr<IFieldList> fields;
    EXPECT_EQ(table_->Fields(fields.Reset()), S_OK);
    for (const String& name : names) {
      LONG position = -1, type = 0;
      std::u16string column(name.c_str());  // "T.N" is one name in memory: its column part, as callers split it
      column = column.substr(column.rfind(u'.') + 1);
      EXPECT_EQ(table_->FindField(BString(column.c_str()), &position), S_OK);
      InterfacePtr<IFieldDefinition> field;
      EXPECT_EQ(fields->FieldAt(position, field.Reset()), S_OK);
      field->Type(&type);
      positions.push_back(position);
      types.Add(type);
    }
    EXPECT_TRUE(evaluator.BindFieldTypes(types));
    EXPECT_TRUE(evaluator.IsValid()) << Utf16ToUtf8(clause);
    std::vector<LONG> ids;
    InterfacePtr<IRowCursor> cursor;
    EXPECT_EQ(table_->Search(nullptr, VARIANT_FALSE, cursor.Reset()), S_OK);
    InterfacePtr<IStoredRow> row;
    while (cursor->NextRow(row.Reset()) == S_OK) {
      std::vector<Variant> values;
      for (const LONG position : positions) values.push_back(ValueOf(row.Get(), position));
      BaseArray<Variant*> pointers;
      for (Variant& value : values) pointers.Add(&value);
      if (evaluator.Matches(pointers)) ids.push_back(ValueOf(row.Get(), 0).lVal);
    }
    return ids;
  }

  InterfacePtr<IRowTable> table_;
};

TEST_F(SqlTranslatorTest, ClausesSelectWhatTheDialectMeans) {
  struct Case {
    const char16_t* clause;
    std::vector<LONG> ids;  // in cursor order
    bool inMemoryToo;
  } cases[] = {
      {u"N = 1", {1}, true},
      {u"NAME = 'ab'", {3}, true},  // texts compare as if padded with blanks
      {u"NAME < 'abc'", {2, 3}, true},
      {u"NAME LIKE 'a%'", {1, 3}, true},  // case-sensitive
      {u"NAME LIKE '[a-c]_%'", {1, 3, 7}, true},
      {u"NAME LIKE '[^a-c]%'", {2, 4, 5}, true},
      {u"NAME NOT LIKE '%b%'", {4, 5}, true},
      {u"NAME LIKE 'x!%%' ESCAPE '!'", {4}, false},
      {u"UPPER(NAME) = 'ÄRGER'", {5}, true},  // the library's folding, not ASCII only
      {u"LOWER(NAME) = 'ärger'", {5}, true},
      {u"upper(NAME) = 'ABC'", {1, 2}, true},
      {u"D = DATE '2020-01-02'", {1}, true},
      {u"D > DATE '2020-01-02 06:00:00'", {2, 5, 7}, true},
      {u"D < CURRENT_DATE", {1, 2, 3, 7}, true},
      {u"V > 1.5", {2, 4, 7}, true},
      {u"V >= 1D3", {4}, true},
      {u"N IN (1, 3)", {1, 3}, true},
      {u"\"N\" in (3,1, 9)", {1, 3}, true},  // a key search's list, bound
      {u"NAME IS NULL", {6}, true},
      {u"NOT (N > 2) AND V IS NOT NULL", {1, 2}, true},
      {u"\"N\" = 2", {2}, true},
      {u"T.N = 4", {4}, true},
      {u"(N + 1) * 2 = 6", {2}, true},
      {u"NOT (V / 0 > 1) AND V IS NOT NULL", {3, 5}, true},  // 0 / 0 is no number, yet not null
      {u"N = 1 OR N = 2 ORDER BY N DESC", {2, 1}, true},
      {u"N = 5; anything at all", {5}, true},
      {u"EXISTS (SELECT * FROM T T2 WHERE T2.N = T.N + 1)", {1, 2, 3, 4}, false},
      {u"", {1, 2, 3, 4, 5, 6, 7}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Ids(table_.Get(), Filter(c.clause).Get()), c.ids) << Utf16ToUtf8(c.clause) << Utf16ToUtf8(PendingError());
    if (!c.inMemoryToo) continue;
    std::vector<LONG> sorted = c.ids;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(InMemory(c.clause), sorted) << "in memory: " << Utf16ToUtf8(c.clause);
  }
  LONG count = 0;  // counted by SQL, the list bound there too
  ASSERT_EQ(table_->RowCount(Filter(u"\"N\" in (2,4,7)").Get(), &count), S_OK);
  EXPECT_EQ(count, 3);
}

// Texts compare and sort padded with blanks wherever a column of a table the provider made takes
// part: against literals, numbers and other columns, in ORDER BY, in the dialect and beyond it.
// ("ab\t" sorts before "ab", which pads to "ab ", and after it byte by byte.)
TEST_F(SqlTranslatorTest, ColumnsOfTheProvidersTablesCompareAndSortPadded) {
  auto padded = CreateTable(u"P", MakeFields({{u"OBJECTID", kFieldTypeOID},
                                              {u"NAME", kFieldTypeString},
                                              {u"CODE", kFieldTypeString}}));
  for (const char16_t* name : {u"ab", u"ab\t", u"ab  ", u"5 "})
    Insert(padded.Get(), {Variant(), Variant(name), Variant(u"ab ")});
  struct Case {
    const char16_t* clause;
    std::vector<LONG> ids;  // in cursor order
  } cases[] = {
      {u"NAME = 'ab'", {1, 3}},
      {u"NAME = 5", {4}},
      {u"NAME = CODE", {1, 3}},
      {u"CODE = P.NAME", {1, 3}},
      {u"NAME IN ('ab ', 'x')", {1, 3}},
      {u"OBJECTID < 3 ORDER BY NAME", {2, 1}},
      {u"OBJECTID < 3 ORDER BY NAME DESC", {1, 2}},
      {u"NAME BETWEEN 'ab' AND 'ab'", {1, 3}},  // beyond the dialect: translated token by token
      {u"NAME BETWEEN 5 AND 5", {4}},
      {u"OBJECTID BETWEEN 1 AND 2 ORDER BY NAME", {2, 1}},
      {u"OBJECTID BETWEEN 1 AND 2 AND \"NAME\" = CODE", {1}},
      {u"EXISTS (SELECT * FROM P Q WHERE Q.NAME = P.CODE AND Q.OBJECTID = P.OBJECTID)", {1, 3}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Ids(padded.Get(), Filter(c.clause).Get()), c.ids) << Utf16ToUtf8(c.clause) << Utf16ToUtf8(PendingError());
}

TEST_F(SqlTranslatorTest, NonAsciiFoldingAgreesInSqlAndInMemory) {
  Insert(table_.Get(), {Variant(), Variant(u"ǅemal ΣΊΣΥΦΟΣ")});
  BSTR upper = nullptr;
  ASSERT_EQ(As<ISqlNameRules>(workspace_)->FunctionName(14, &upper), S_OK);
  const std::u16string clause = Take(upper) + u"(NAME) = '" + FoldUpper(u"ǅemal σίσυφος") + u"'";
  EXPECT_EQ(Ids(table_.Get(), Filter(clause.c_str()).Get()), std::vector<LONG>{8});
  EXPECT_EQ(InMemory(clause.c_str()), std::vector<LONG>{8});
}

// A list of numbers on one quoted column (the form of key searches, translated without parsing)
// reads as the same clause with a comment after it (translated through the parser); so do the
// forms next to it, which take the parser's road themselves.
TEST(SqlTranslatorPlainInListTest, TranslatesAsTheParsedClause) {
  const PaddedColumns padded = {u"NAME"};
  for (const char16_t* clause :
       {u"\"N\" in (1,7,1000)", u"  \"NAME\"  IN( 0012 , 1000000,999999999999999 )  ", u"\"a.b\" In (5)",
        u"\"N\" in (1234567890123456)", u"\"N\" in (1e5)", u"\"N\" in (1.5)", u"\"N\" in (-1)",
        u"\"N\" in (1, NULL)", u"\"N\" not in (1)", u"\"N\"in (1)", u"\"a\"\"b\" in (1)", u"\"N\" in (1) ORDER BY N",
        u"\"N\" in ()", u"\"N\" in (1,)", u"N in (1)"}) {
    const std::u16string commented = std::u16string(clause) + u" /* */";
    TranslatedClause plain, parsed;
    EXPECT_EQ(TranslateWhereClause(clause, padded, IID_IRowTable, &plain),
              TranslateWhereClause(commented, padded, IID_IRowTable, &parsed))
        << Utf16ToUtf8(clause);
    EXPECT_EQ(plain.condition, parsed.condition) << Utf16ToUtf8(clause);
    EXPECT_EQ(plain.orderBy, parsed.orderBy) << Utf16ToUtf8(clause);
  }
  TranslatedClause keys;
  ASSERT_EQ(TranslateWhereClause(u"\"NAME\" in (7,1000000)", padded, IID_IRowTable, &keys), S_OK);
  EXPECT_EQ(Utf16ToUtf8(keys.condition),
            "((NOT (\"NAME\" COLLATE KES_PADDED IS NULL)) AND (\"NAME\" COLLATE KES_PADDED IN (7, 1e+06)))");
}

// A key search's list bound as parameters: each number SQLite reads as an integer becomes the next
// list parameter, one it reads as a real stays a literal; so does a look-up's one number, alone or
// joined to a condition, which is translated on its own. A list longer than the limit, and any
// other clause, is written as without binding.
TEST(SqlTranslatorPlainInListTest, BindsTheListsIntegers) {
  TranslatedClause keys;
  ASSERT_EQ(TranslateWhereClause(u"\"N\" in (7,1000000, 12)", {}, IID_IRowTable, &keys, 3), S_OK);
  EXPECT_EQ(Utf16ToUtf8(keys.condition), "((NOT (\"N\" IS NULL)) AND (\"N\" IN (?, 1e+06, ?)))");
  EXPECT_EQ(keys.listed, (std::vector<int64_t>{7, 12}));
  ASSERT_EQ(TranslateWhereClause(u" \"N\"=7 ", {}, IID_IRowTable, &keys, 3), S_OK);
  EXPECT_EQ(Utf16ToUtf8(keys.condition), "(\"N\" = ?)");
  EXPECT_EQ(keys.listed, (std::vector<int64_t>{7}));

  const char16_t* joined = u" ( \"N\" IN ( 7, 8 ) ) AND ( \"T\".\"N\" NOT IN ( SELECT \"N\" FROM \"D\" ) ) ";
  TranslatedClause condition;
  ASSERT_EQ(TranslateWhereClause(u" ( \"T\".\"N\" NOT IN ( SELECT \"N\" FROM \"D\" ) ) ", {}, IID_IRowTable,
                                 &condition),
            S_OK);
  ASSERT_EQ(TranslateWhereClause(joined, {}, IID_IRowTable, &keys, 3), S_OK);
  EXPECT_EQ(Utf16ToUtf8(keys.condition),
            "(((NOT (\"N\" IS NULL)) AND (\"N\" IN (?, ?)))) AND (" + Utf16ToUtf8(condition.condition) + ")");
  EXPECT_EQ(keys.listed, (std::vector<int64_t>{7, 8}));
  ASSERT_EQ(TranslateWhereClause(u"(\"N\" = 9) AND(N <> 3)", {}, IID_IRowTable, &keys, 3), S_OK);
  EXPECT_EQ(Utf16ToUtf8(keys.condition), "((\"N\" = ?)) AND ((\"N\" <> 3))");
  EXPECT_EQ(keys.listed, (std::vector<int64_t>{9}));

  for (const char16_t* clause : {u"\"N\" in (1,2,3,4)", u"N = 7", u"\"N\" in (7) or N = 8", u"\"N\" = 7.5",
                                 u"( \"N\" = 7 ) OR ( N = 8 )", u"( \"N\" = 7 ) AND ( N = 8 ) ORDER BY N",
                                 u"( \"N\" = 7 ) ANDN = 8", u"( \"N\" IN (1,2,3,4) ) AND ( N = 8 )"}) {
    TranslatedClause bound, written;
    ASSERT_EQ(TranslateWhereClause(clause, {}, IID_IRowTable, &bound, 3), S_OK);
    ASSERT_EQ(TranslateWhereClause(clause, {}, IID_IRowTable, &written), S_OK);
    EXPECT_EQ(bound.condition, written.condition);
    EXPECT_TRUE(bound.listed.empty());
  }
}

// A kept translation serves only the same clause over the same padded columns and list limit: every
// translation through one memo, asked in turns past the number it keeps, answers what a fresh one
// answers; a failure is answered again, not kept as a success.
TEST(SqlTranslatorPlainInListTest, AKeptTranslationAnswersAsAFreshOne) {
  struct Case {
    std::u16string clause;
    PaddedColumns padded;
    size_t listLimit;
  };
  std::vector<Case> cases = {
      {u"NAME = 'a'", {}, 0},
      {u"NAME = 'a'", {u"NAME"}, 0},
      {u"\"N\" in (7, 8)", {}, 0},
      {u"\"N\" in (7, 8)", {}, 3},
      {u" ( \"N\" IN ( 7 ) ) AND ( NAME <> 'b' ) ", {u"NAME"}, 3},
      {u" ( \"N\" IN ( 9 ) ) AND ( NAME <> 'b' ) ", {u"NAME"}, 3},
      {u" ( \"N\" IN ( 9 ) ) AND ( NAME <> 'b' ) ", {}, 3},
      {u"NAME > 'c' ORDER BY NAME", {u"NAME"}, 0},
      {u"N = (1", {}, 0},
  };
  for (int i = 0; i < 40; ++i) cases.push_back({u"N = " + Utf8ToUtf16(std::to_string(i)), {}, 0});
  WhereClauseMemo memo;
  for (int round = 0; round < 3; ++round)
    for (const Case& c : cases) {
      TranslatedClause kept, fresh;
      EXPECT_EQ(memo.Translate(c.clause, c.padded, IID_IRowTable, &kept, c.listLimit),
                TranslateWhereClause(c.clause, c.padded, IID_IRowTable, &fresh, c.listLimit))
          << Utf16ToUtf8(c.clause);
      EXPECT_EQ(kept.condition, fresh.condition) << Utf16ToUtf8(c.clause);
      EXPECT_EQ(kept.orderBy, fresh.orderBy) << Utf16ToUtf8(c.clause);
      EXPECT_EQ(kept.listed, fresh.listed) << Utf16ToUtf8(c.clause);
    }
}

}  // namespace
}  // namespace sqlite_test
