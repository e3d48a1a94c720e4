// One table of where clauses run two ways over the same rows: through the SQLite provider's search
// (IRowTable::Search with a QueryFilter) and through the in-memory WhereClauseEvaluator over the
// rows read back from the same table, in the order its users follow (construct, collect the field
// names, bind their field types, match row by row). Both must select the same rows: the dialect
// the evaluator implements is the meaning the provider's translation must keep.
//
// Left out on purpose: clauses the evaluator rejects (syntax the dialect lacks, such as BETWEEN or
// "= NULL", and type mismatches such as a number column compared with text). Their users never
// evaluate such a clause in memory but hand it to the database, whose answer is its own; and
// arithmetic on dates, whose result the dialect leaves open.
#include <algorithm>
#include <string>
#include <vector>

#include "com/base_array.h"
#include "com/class_ids.h"
#include "schema/where_clause_evaluator.h"
#include "system/time.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/string_array.h"

namespace sqlite_test {
namespace {

// What a clause selected: the object IDs in ascending order, or that it was refused.
struct Selected {
  bool refused = false;
  std::vector<LONG> ids;
  bool operator==(const Selected& other) const { return refused == other.refused && ids == other.ids; }
};

std::ostream& operator<<(std::ostream& out, const Selected& selected) {
  if (selected.refused) return out << "refused";
  out << "{";
  for (LONG id : selected.ids) out << " " << id;
  return out << " }";
}

Variant Null() {
  Variant value;
  value.vt = VT_NULL;
  return value;
}

Variant Date(const char16_t* text) {
  Variant source(text), date;
  date.ChangeType(VT_DATE, &source);
  return date;
}

// Today at midnight, local time.
Variant Today() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  now.wHour = now.wMinute = now.wSecond = now.wMilliseconds = 0;
  Variant date;
  date.vt = VT_DATE;
  SystemTimeToVariantTime(&now, &date.date);
  return date;
}

class WhereClauseParityTest : public SqliteTest {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    table_ = CreateTable(u"Towns", MakeFields({{u"OBJECTID", kFieldTypeOID},
                                               {u"NAME", kFieldTypeString, 30},
                                               {u"CODE", kFieldTypeString, 10},
                                               {u"POP", kFieldTypeInteger},
                                               {u"SMALLV", kFieldTypeSmallInteger},
                                               {u"AREA", kFieldTypeDouble},
                                               {u"RATIO", kFieldTypeSingle},
                                               {u"FOUNDED", kFieldTypeDate},
                                               {u"NOTE", kFieldTypeString, 10}}));
    const Variant N = Null();
    const std::vector<std::vector<Variant>> rows = {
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
    auto transactions = As<IWorkspaceTransactions>(workspace_);
    ASSERT_EQ(transactions->StartTransaction(), S_OK);
    for (const std::vector<Variant>& row : rows) {
      InterfacePtr<IRowValues> buffer;
      InterfacePtr<IRowCursor> cursor;
      ASSERT_EQ(table_->CreateRowBuffer(buffer.Reset()), S_OK);
      ASSERT_EQ(table_->Insert(VARIANT_FALSE, cursor.Reset()), S_OK);
      for (size_t i = 0; i < row.size(); ++i) ASSERT_EQ(buffer->PutValue(LONG(i + 1), row[i]), S_OK) << i;
      ASSERT_EQ(cursor->InsertRow(buffer.Get(), nullptr), S_OK) << Utf16ToUtf8(PendingError());
    }
    ASSERT_EQ(transactions->CommitTransaction(), S_OK);
    ReadRows();
  }

  // The rows as the provider gives them back: object ID and every value by field position.
  void ReadRows() {
    InterfacePtr<IRowCursor> cursor;
    ASSERT_EQ(table_->Search(nullptr, VARIANT_FALSE, cursor.Reset()), S_OK);
    InterfacePtr<IStoredRow> row;
    while (cursor->NextRow(row.Reset()) == S_OK) {
      LONG id = -1;
      ASSERT_EQ(row->OID(&id), S_OK);
      ids_.push_back(id);
      values_.emplace_back();
      for (LONG position = 0; position < 9; ++position) values_.back().push_back(ValueOf(row.Get(), position));
    }
  }

  Selected ThroughProvider(const std::u16string& clause) {
    Selected selected;
    InterfacePtr<IRowCursor> cursor;
    if (FAILED(table_->Search(Filter(clause.c_str()).Get(), VARIANT_TRUE, cursor.Reset()))) {
      PendingError();
      selected.refused = true;
      return selected;
    }
    InterfacePtr<IStoredRow> row;
    while (cursor->NextRow(row.Reset()) == S_OK) {
      LONG id = -1;
      EXPECT_EQ(row->OID(&id), S_OK);
      selected.ids.push_back(id);
    }
    std::sort(selected.ids.begin(), selected.ids.end());
    return selected;
  }

  Selected InMemory(const std::u16string& clause) {
    Selected selected;
    selected.refused = true;
    WhereClauseEvaluator evaluator{String(clause.c_str())};
    if (!evaluator.IsValid() && evaluator.GetErrorCode() != kWhereNeedsFieldTypes) return selected;
    StringArray names;
    EXPECT_TRUE(evaluator.GetFieldNames(names));
    auto rules = As<ISqlNameRules>(workspace_);
    InterfacePtr<IFieldList> fields;
    EXPECT_EQ(table_->Fields(fields.Reset()), S_OK);
    std::vector<LONG> positions;
    BaseArray<int32_t> types;
    for (const String& name : names) {
      BString database, owner, tableName, column;
      EXPECT_EQ(rules->SplitColumnName(BString(name), &database, &owner, &tableName, &column), S_OK);
      LONG position = -1, type = -1;
      EXPECT_EQ(table_->FindField(column, &position), S_OK);
      if (position < 0) return selected;
      InterfacePtr<IFieldDefinition> field;
      EXPECT_EQ(fields->FieldAt(position, field.Reset()), S_OK);
      EXPECT_EQ(field->Type(&type), S_OK);
      positions.push_back(position);
      types.Add(type);
    }
    if (!evaluator.BindFieldTypes(types) || !evaluator.IsValid()) return selected;
    selected.refused = false;
    for (size_t row = 0; row < values_.size(); ++row) {
      BaseArray<Variant*> values;
      for (LONG position : positions) values.Add(&values_[row][size_t(position)]);
      if (evaluator.Matches(values)) selected.ids.push_back(ids_[row]);
    }
    std::sort(selected.ids.begin(), selected.ids.end());
    return selected;
  }

  void ExpectSameRows(std::initializer_list<const char16_t*> clauses) {
    for (const char16_t* clause : clauses) {
      const Selected inMemory = InMemory(clause);
      EXPECT_FALSE(inMemory.refused) << "the evaluator refuses " << Utf16ToUtf8(clause);
      EXPECT_EQ(ThroughProvider(clause), inMemory) << Utf16ToUtf8(clause);
    }
  }

  InterfacePtr<IRowTable> table_;
  std::vector<LONG> ids_;
  std::vector<std::vector<Variant>> values_;
};

TEST_F(WhereClauseParityTest, Comparisons) {
  ExpectSameRows({
      u"POP = 1000", u"POP <> 1000", u"POP < 0", u"POP <= 0", u"POP > 500", u"POP >= 1000", u"1000 = POP",
      u"AREA > 2.5", u"AREA < -1", u"AREA = 7", u"AREA > 1d5", u"RATIO = .5", u"RATIO = 0.1", u"SMALLV >= 7",
      u"POP = SMALLV + 4", u"-POP < 0", u"POP - 1 * 2 = 5", u"(POP - 1) * 2 = 12", u"POP * 2 > AREA",
      u"POP / 2 = 3.5", u"POP / 0 > 1", u"POP * POP > 1e18", u"\"POP\" = 7", u"Towns.POP = 7",
      u"pop = 7", u"POP = 7; DROP TABLE Towns", u"POP > 0 ORDER BY NAME DESC",
  });
}

TEST_F(WhereClauseParityTest, TextsComparePaddedWithBlanks) {
  ExpectSameRows({
      u"NAME = 'ab'", u"NAME = 'ab  '", u"'ab' = NAME", u"NAME <> 'ab'", u"NAME < 'abc'", u"NAME > 'Ab'",
      u"NAME >= 'K'", u"NAME < 'ab'", u"NAME = 'it''s'", u"NAME = ''", u"NOTE = ' '", u"NAME = CODE",
      u"NAME > '\uFF21'", u"CODE < '\uFF21'", u"UPPER(NAME) = 'AB'", u"LOWER(NAME) = 'k\u00f6ln'",
      u"UPPER(NAME) = 'K\u00d6LN'", u"UPPER(CODE) = UPPER(NAME)",
  });
}

TEST_F(WhereClauseParityTest, LikeMatchesCaseSensitivelyWithWildcardsAndSets) {
  ExpectSameRows({
      u"NAME LIKE 'a%'", u"NAME LIKE 'A%'", u"NAME LIKE '_b'", u"NAME LIKE '%b%'", u"NAME NOT LIKE 'a%'",
      u"NAME LIKE 'ab'", u"NAME LIKE 'ab%'", u"NAME LIKE '%'", u"NAME LIKE '[a-c]%'", u"NAME LIKE '[^a-c]%'",
      u"CODE LIKE '5[%]'", u"CODE LIKE '%[%]'", u"CODE LIKE '%[_]%'", u"CODE LIKE '[[]x]'", u"NAME LIKE 'K_ln'",
      u"UPPER(NAME) LIKE 'K%LN'", u"CODE LIKE '_'", u"CODE LIKE '__'", u"NAME LIKE NAME", u"NAME LIKE '%!%%'",
  });
}

TEST_F(WhereClauseParityTest, InListsAndNullTests) {
  ExpectSameRows({
      u"POP IN (1, 7, 1000)", u"POP NOT IN (1, 7)", u"NAME IN ('ab', 'x')", u"POP IN (999 + 1)",
      u"POP IN (1, NULL)", u"POP NOT IN (1, NULL)", u"POP NOT IN (1, 2)", u"POP IN (SMALLV + 4, 0)",
      u"SMALLV IN (NULL)", u"NOTE IS NULL", u"NOTE IS NOT NULL", u"POP IS NULL", u"NAME IS NOT NULL",
      u"NAME IN ('ab  ', 'K\u00f6ln', NULL)", u"NAME NOT IN ('ab', 'bx', 'ab')", u"NOTE NOT IN ('x', ' ')",
      u"CODE IN ('5%', '', 'B', NULL)", u"AREA IN (2.5, -1.5, 1e10, 2.5)", u"RATIO NOT IN (0.5, 8, NULL)",
      u"POP IN (-5, 0, 2000000000, 7)", u"UPPER(NAME) IN ('AB', 'BX')", u"SMALLV NOT IN (3, 7, NULL, 7)",
  });
}

TEST_F(WhereClauseParityTest, AndOrNotWithThreeValues) {
  ExpectSameRows({
      u"POP > 0 AND NAME LIKE 'a%'", u"POP > 0 OR NOTE IS NULL", u"NOT (POP > 0)", u"NOT POP > 0",
      u"POP > 0 AND NOT NAME = 'ab'", u"(POP = 1 OR POP = 7) AND AREA > 0", u"NOT (POP = 1 OR NOTE IS NULL)",
      u"NOT (SMALLV = 3 AND AREA > 100)", u"SMALLV > 2 OR AREA > 5 AND NOTE = 'x'", u"NOT (NOTE = 'x')",
      u"pop > 0 and name like 'a%' or not smallv < 5",
  });
}

TEST_F(WhereClauseParityTest, Dates) {
  ExpectSameRows({
      u"FOUNDED = DATE '2020-06-15'", u"FOUNDED < DATE '2000-01-01'", u"FOUNDED >= DATE '2020-06-15 12:00:00'",
      u"FOUNDED < CURRENT_DATE", u"FOUNDED > CURRENT_DATE", u"FOUNDED IN (DATE '2020-06-15', DATE '2020-06-16')",
      u"FOUNDED NOT IN (DATE '2020-06-15', DATE '2999-01-01', NULL)", u"FOUNDED IN (NULL, DATE '2020-01-01')",
      u"FOUNDED IS NULL", u"FOUNDED <> DATE '2020-6-15'", u"NOT FOUNDED < DATE '2020-01-01'",
  });
}

}  // namespace
}  // namespace sqlite_test
