// Stored selections on each provider: a selection kept in its table's workspace (the selection
// tables made on first use) counts, searches, grows and combines its members by the library's SQL.
#include <algorithm>
#include <string>
#include <vector>

#include "com/class_ids.h"
#include "interfaces/selections.h"
#include "system/text.h"
#include "test_support/provider_fixture.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/bstring.h"

namespace {

using sqlite_test::As;
using sqlite_test::Create;
using sqlite_test::Filter;
using sqlite_test::Insert;
using sqlite_test::MakeFields;
using sqlite_test::PendingError;
using sqlite_test::RowTexts;
using test_support::ProviderTest;

// Builds two overlapping selections over a five-row table and checks their count, members,
// combinations and growth. Selected makes a selection from a where clause, and Members reads one
// back through its search as sorted text, the form the expectations take. The steps share one
// selection that Add changes at the end, so the combinations have to come before it.
class StoredSelectionContractTest : public ProviderTest {
 protected:
  // A stored selection of the rows of `table` that `where` selects.
  static InterfacePtr<IObjectIdSelection> Selected(IRowTable* table, const char16_t* where) {
    auto control = Create<ISelectionSetControl>(CLSID_Selection);
    EXPECT_EQ(control->InitFromFilter(table, Filter(where).Get(), kSelectionTypeIds, kSelectionOptionAll, nullptr), S_OK)
        << Utf16ToUtf8(PendingError());
    return As<IObjectIdSelection>(control);
  }

  // The rows the selection's search gives, as "OBJECTID|POP", sorted.
  static std::vector<std::u16string> Members(IObjectIdSelection* selection) {
    InterfacePtr<IRowCursor> cursor;
    EXPECT_EQ(selection->Search(nullptr, VARIANT_FALSE, cursor.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    // A failed search leaves the cursor null and gives an empty list, so the caller's comparison
    // fails instead of the test crashing.
    std::vector<std::u16string> rows = cursor ? RowTexts(cursor.Get()) : std::vector<std::u16string>{};
    // The sort is by text, which matches ID order only while the IDs have one digit: "10|" would
    // come before "2|".
    std::sort(rows.begin(), rows.end());
    return rows;
  }
};

TEST_P(StoredSelectionContractTest, ASelectionKeptInTheWorkspaceCountsSearchesGrowsAndCombines) {
  InterfacePtr<IRowTable> towns;
  ASSERT_EQ(As<IWorkspaceTableAccess>(workspace_)->CreateTable(
                BString(u"Towns"), MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"POP", kFieldTypeInteger}}).Get(),
                nullptr, nullptr, nullptr, towns.Reset()),
            S_OK)
      << Utf16ToUtf8(PendingError());
  // The object ID is left empty for the table to assign, so the rows get 1 to 5 in this order.
  for (int32_t population : {100, 200, 300, 400, 500}) Insert(towns.Get(), {Variant(), Variant(population)});

  // This takes rows 3 to 5 and the next 1 to 4. They share 3 and 4 and each has rows of its own,
  // so the four operations give four different results.
  auto large = Selected(towns.Get(), u"POP > 250");
  auto small = Selected(towns.Get(), u"POP < 450");
  ASSERT_TRUE(large && small);
  LONG count = -1;
  EXPECT_EQ(large->Count(&count), S_OK);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(Members(large.Get()), (std::vector<std::u16string>{u"3|300", u"4|400", u"5|500"}));
  const struct {
    LONG operation;
    std::vector<std::u16string> members;
  } cases[] = {{kCombineUnion, {u"1|100", u"2|200", u"3|300", u"4|400", u"5|500"}},
               {kCombineIntersection, {u"3|300", u"4|400"}},
               {kCombineDifference, {u"5|500"}},
               {kCombineSymmetricDifference, {u"1|100", u"2|200", u"5|500"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.operation);
    InterfacePtr<IObjectIdSelection> combined;
    // The receiver is the left side: its difference is 5, while the other way round it would be 1
    // and 2. The result is a separate selection; if large itself changed, the later cases would
    // fail.
    ASSERT_EQ(large->Combine(small.Get(), c.operation, combined.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(Members(combined.Get()), c.members);
  }
  // Row 1 has POP 100, outside the filter that made the selection, yet it joins: membership goes
  // by object ID once the selection is made.
  EXPECT_EQ(large->Add(1), S_OK);
  EXPECT_EQ(Members(large.Get()), (std::vector<std::u16string>{u"1|100", u"3|300", u"4|400", u"5|500"}));
}

KESTRUM_FOR_EACH_PROVIDER(StoredSelectionContractTest);

}  // namespace
