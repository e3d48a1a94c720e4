// One table of where clauses (test_support/where_clause_cases.h) run two ways over the same rows:
// through the SQLite provider's search (IRowTable::Search with a QueryFilter) and through the
// in-memory WhereClauseEvaluator over the rows read back from the same table, in the order its users
// follow (construct, collect the field names, bind their field types, match row by row). Both must
// select the same rows.
#include <algorithm>
#include <string>
#include <vector>

#include "com/base_array.h"
#include "com/class_ids.h"
#include "schema/where_clause_evaluator.h"
#include "test_support/sqlite_fixture.h"
#include "test_support/where_clause_cases.h"
#include "wendle/string_array.h"

namespace sqlite_test {
namespace {

using where_clause_cases::Selected;

// Each test gets a fresh fixture, so SetUp builds and fills the table again for every TEST_F.
// ThroughProvider and InMemory both reduce a clause to a Selected, a refusal flag plus sorted
// object IDs, which is what ExpectSameRows compares.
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
    const std::vector<std::vector<Variant>> rows = where_clause_cases::Rows();
    auto transactions = As<IWorkspaceTransactions>(workspace_);
    ASSERT_EQ(transactions->StartTransaction(), S_OK);
    for (const std::vector<Variant>& row : rows) {
      InterfacePtr<IRowValues> buffer;
      InterfacePtr<IRowCursor> cursor;
      ASSERT_EQ(table_->CreateRowBuffer(buffer.Reset()), S_OK);
      ASSERT_EQ(table_->Insert(VARIANT_FALSE, cursor.Reset()), S_OK);
      // Row values start at field 1, because field 0 is the OBJECTID, which the test doesn't
      // write: row[0] goes to NAME, row[2] to POP.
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
      // Nine is the number of fields SetUp creates. InMemory indexes these values by field
      // position, so a field added there needs this bound raised too, or its position would lie
      // past the end of the row.
      for (LONG position = 0; position < 9; ++position) values_.back().push_back(ValueOf(row.Get(), position));
    }
  }

  Selected ThroughProvider(const std::u16string& clause) {
    Selected selected;
    InterfacePtr<IRowCursor> cursor;
    // A failed search is recorded as a refusal, which keeps it apart from a clause that is
    // accepted and selects no rows.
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
    // Both sides sort their IDs, so the comparison doesn't depend on the order in which the cursor
    // returns rows.
    std::sort(selected.ids.begin(), selected.ids.end());
    return selected;
  }

  Selected InMemory(const std::u16string& clause) {
    Selected selected;
    // Refusal is the starting assumption: every early return below reports it, and it is cleared
    // only once the field types are bound.
    selected.refused = true;
    WhereClauseEvaluator evaluator{String(clause.c_str())};
    // An evaluator that only lacks field types isn't refused yet; binding them below settles
    // whether it is valid.
    if (!evaluator.IsValid() && evaluator.GetErrorCode() != kWhereNeedsFieldTypes) return selected;
    StringArray names;
    EXPECT_TRUE(evaluator.GetFieldNames(names));
    auto rules = As<ISqlNameRules>(workspace_);
    InterfacePtr<IFieldList> fields;
    EXPECT_EQ(table_->Fields(fields.Reset()), S_OK);
    std::vector<LONG> positions;
    BaseArray<int32_t> types;
    // Positions and types are gathered in the order of the names, and the values are later passed
    // in that same order. If the names come as POP, NAME, positions holds 3, 1.
    for (const String& name : names) {
      BString database, owner, tableName, column;
      // A name may carry qualifiers, so only its column part is looked up in the table.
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
    // Validity is checked again because the missing-types state was let through above; here no
    // error is accepted.
    if (!evaluator.BindFieldTypes(types) || !evaluator.IsValid()) return selected;
    selected.refused = false;
    for (size_t row = 0; row < values_.size(); ++row) {
      BaseArray<Variant*> values;
      // The array holds pointers into values_, so the stored rows must stay unchanged while it is
      // in use.
      for (LONG position : positions) values.Add(&values_[row][size_t(position)]);
      if (evaluator.Matches(values)) selected.ids.push_back(ids_[row]);
    }
    std::sort(selected.ids.begin(), selected.ids.end());
    return selected;
  }

  void ExpectSameRows(where_clause_cases::Clauses clauses) {
    for (const char16_t* clause : clauses) {
      const Selected inMemory = InMemory(clause);
      // Checked separately so that a clause refused by both sides fails instead of passing as
      // equal.
      EXPECT_FALSE(inMemory.refused) << "the evaluator refuses " << Utf16ToUtf8(clause);
      EXPECT_EQ(ThroughProvider(clause), inMemory) << Utf16ToUtf8(clause);
    }
  }

  InterfacePtr<IRowTable> table_;
  // Runs parallel to values_: ids_[i] is the object ID of the row in values_[i].
  std::vector<LONG> ids_;
  std::vector<std::vector<Variant>> values_;
};

TEST_F(WhereClauseParityTest, Comparisons) { ExpectSameRows(where_clause_cases::kComparisons); }

// With blank padding, 'AB' and 'AB  ' compare as equal.
TEST_F(WhereClauseParityTest, TextsComparePaddedWithBlanks) { ExpectSameRows(where_clause_cases::kTexts); }

TEST_F(WhereClauseParityTest, LikeMatchesCaseSensitivelyWithWildcardsAndSets) { ExpectSameRows(where_clause_cases::kLikes); }

TEST_F(WhereClauseParityTest, InListsAndNullTests) { ExpectSameRows(where_clause_cases::kInLists); }

// The third value is unknown: in SQL, a comparison with null stays unknown under NOT, so neither
// form selects the row.
TEST_F(WhereClauseParityTest, AndOrNotWithThreeValues) { ExpectSameRows(where_clause_cases::kLogic); }

TEST_F(WhereClauseParityTest, Dates) { ExpectSameRows(where_clause_cases::kDates); }

}  // namespace
}  // namespace sqlite_test
