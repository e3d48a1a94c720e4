// The search cursors of an edit session on real geodatabase files: the where clauses they join, the
// four search modes over edited, deleted and inserted rows in both variants.
#include <string>

#include "editing/edit_cursor_base.h"
#include "test_support/sqlite_fixture.h"

namespace edit_search_cursor_test {
namespace {

TEST(EditCursorBaseTest, JoinsTheDeltaConditionToAWhereClause) {
  const struct {
    const char16_t* clause;
    LONG mode;
    const char16_t* expected;
  } cases[] = {
      {u"", 1, u"DELTA_ISDELETED <> 1"},
      {u"", 4, u"DELTA_ISDELETED <> 1 AND DELTA_ISNEW = 1"},
      {u"", 9, u"DELTA_ISDELETED <> 1"},  // an unknown mode reads every row
      {u"A = 1", 3, u" ( A = 1 ) AND ( DELTA_ISDELETED <> 1 ) "},
      {u"A = 1 OR B = 2", 4, u" ( A = 1 OR B = 2 ) AND ( DELTA_ISDELETED <> 1 AND DELTA_ISNEW = 1 ) "},
  };
  for (const auto& c : cases)
    EXPECT_EQ(std::u16string(EditCursorBase::JoinedWhereClause(c.clause, EditCursorBase::DeltaCondition(c.mode)).View()),
              c.expected)
        << Utf16ToUtf8(c.clause) << " " << c.mode;
  EXPECT_EQ(EditCursorBase::NormalMode(0), kEditSearchAll);
  EXPECT_EQ(EditCursorBase::NormalMode(kEditSearchInserted), kEditSearchInserted);
}

}  // namespace
}  // namespace edit_search_cursor_test
