// The GDB_DefaultValues rows of real files: deletes of one field's rows, for one subtype or all,
// matching the field name ignoring case (non-ASCII letters too) and taking awkward names as text;
// copies between two files that keep every stored value but the class, touch the destination only
// when the source class has rows, and keep what they wrote before a failure.
#include <algorithm>
#include <string>
#include <vector>

#include "dictionary/default_values.h"
#include "dictionary/workspace_stand_in.h"
#include "workspace/system_table_fixture.h"

namespace sqlite_test {
namespace {

using dictionary_test::WorkspaceStandIn;

// The ORDER BY gives the rows a fixed sequence, so the tests can compare whole vectors. Uppercase
// sorts before lowercase in the expected lists: 'WIDTH', then 'Width', then 'select'.
constexpr char kRows[] =
    "SELECT ClassID, FieldName, Subtype, DefaultString, DefaultNumber FROM GDB_DefaultValues "
    "ORDER BY ClassID, FieldName, Subtype";

class DefaultValuesTest : public SystemTableTest {
 protected:
  // Replaces the rows of `workspace` with `values` (SQL row values: "(ClassID, FieldName, Subtype,
  // DefaultString, DefaultNumber)", comma-separated).
  void Fill(IWorkspace* workspace, const std::u16string& values) {
    // Clearing first lets a test call Fill repeatedly and start from exactly the rows given. A
    // failed ASSERT here leaves only this helper; the calling test goes on.
    ASSERT_EQ(workspace->ExecuteSQL(BString(u"DELETE FROM GDB_DefaultValues")), S_OK);
    const std::u16string insert =
        u"INSERT INTO GDB_DefaultValues (ClassID, FieldName, Subtype, DefaultString, DefaultNumber) VALUES " + values;
    // The values go into the statement as SQL text, so a caller has to double quotes itself:
    // 'O''Neil' stores O'Neil.
    ASSERT_EQ(workspace->ExecuteSQL(BString(insert.c_str())), S_OK) << Utf16ToUtf8(PendingError());
  }

  // A second geodatabase file in the test's folder, opened.
  InterfacePtr<IWorkspace> SecondFile() {
    // This is EXPECT because ASSERT needs a function returning void. Callers check the returned
    // pointer themselves before using it.
    EXPECT_EQ(test_support::CreateGeodatabase(factory_.Get(), folder_.path(), "second.geodatabase"), S_OK);
    return Open(secondPath_);
  }

  // The file name has to match the one SecondFile creates, since the tests also read the file
  // through this path.
  std::u16string secondPath_ = Wide(folder_.path()) + u"/second.geodatabase";
};

TEST_F(DefaultValuesTest, DeletesMatchTheFieldIgnoringCase) {
  // The last row of the first line belongs to class 8. The deletes below name class 7, so that row
  // has to survive them although its field name matches.
  const std::u16string rows =
      u"(7, 'Width', 1, NULL, 2), (7, 'WIDTH', 2, NULL, 3), (8, 'width', 1, NULL, 4), "
      u"(7, 'Höhe', 1, NULL, 5), (7, 'O''Neil', 1, 'x', NULL), (7, 'select', 1, 'y', NULL)";
  struct Case {
    const char16_t* field;
    LONG subtype;  // -1: every subtype (DeleteFieldDefaultValueRecords)
    std::vector<std::string> left;
  };
  // Listed in the order of kRows, because `without` takes positions in this vector: 2 is 'WIDTH'
  // of subtype 2 and 3 is 'Width' of subtype 1.
  const std::vector<std::string> all = {"7|Höhe|1|NULL|5.0", "7|O'Neil|1|x|NULL", "7|WIDTH|2|NULL|3.0",
                                        "7|Width|1|NULL|2.0", "7|select|1|y|NULL", "8|width|1|NULL|4.0"};
  auto without = [&](std::initializer_list<int> gone) {
    std::vector<std::string> left;
    for (int i = 0; i < int(all.size()); ++i)
      if (std::find(gone.begin(), gone.end(), i) == gone.end()) left.push_back(all[i]);
    return left;
  };
  // For example, "width" with subtype 1 removes only position 3, while -1 removes 2 and 3. Subtype
  // 3 has no row, and the quoted OR text equals no stored name, so both leave the table whole.
  const Case cases[] = {
      {u"width", 1, without({3})},
      {u"width", -1, without({2, 3})},
      {u"WiDtH", 3, all},
      {u"HÖHE", 1, without({0})},
      {u"o'neil", -1, without({1})},
      {u"SELECT", 1, without({4})},
      {u"x' OR '1'='1", -1, all},
      {u"", -1, all},
  };
  PlainConnection plain(path_);
  for (const Case& c : cases) {
    // Refilled for every case, because the previous case may have deleted rows.
    Fill(workspace_.Get(), rows);
    const HRESULT hr = c.subtype < 0 ? DeleteFieldDefaultValueRecords(workspace_.Get(), 7, BString(c.field))
                                     : DeleteDefaultValueRecord(workspace_.Get(), 7, BString(c.field), c.subtype);
    // S_OK is expected even where no row matches, so only the row comparison below tells a delete
    // from a miss.
    EXPECT_EQ(hr, S_OK) << Utf16ToUtf8(c.field);
    EXPECT_EQ(plain.Rows(kRows), c.left) << Utf16ToUtf8(c.field) << " " << c.subtype;
  }
}

TEST_F(DefaultValuesTest, DeletesNeedTheProviderInterfaces) {
  EXPECT_EQ(DeleteDefaultValueRecord(nullptr, 7, BString(u"F"), 1), E_NOINTERFACE);
  // One interface is hidden at a time, which shows that lacking either one is enough to stop both
  // deletes.
  for (const IID& hidden : {IID_ISqlNameRules, IID_ISystemTableNaming}) {
    WorkspaceStandIn standIn(workspace_.Get(), 1, {hidden});
    EXPECT_EQ(DeleteDefaultValueRecord(&standIn, 7, BString(u"F"), 1), E_NOINTERFACE);
    EXPECT_EQ(DeleteFieldDefaultValueRecords(&standIn, 7, BString(u"F")), E_NOINTERFACE);
  }
}

TEST_F(DefaultValuesTest, CopyKeepsStoredValuesAndChangesOnlyTheClass) {
  // These rows cover a fraction, a quote inside a name and a string, and a row whose two defaults
  // are both NULL. The class 8 row must not be copied.
  Fill(workspace_.Get(),
       u"(7, 'Width', 1, NULL, 2.125), (7, 'O''Hara', 2, 'it''s', NULL), (7, 'Ärger', 0, NULL, NULL), "
       u"(8, 'Other', 1, 'no', 1)");
  auto second = SecondFile();
  ASSERT_TRUE(second);
  // A row already in the destination, under a class the copy doesn't write, has to remain.
  Fill(second.Get(), u"(20, 'Before', 1, 'kept', NULL)");
  EXPECT_EQ(CopyDefaultValues(workspace_.Get(), second.Get(), 7, 30), S_OK) << Utf16ToUtf8(PendingError());
  // Releases the test's reference to the destination before its file is read by path.
  second = nullptr;
  EXPECT_EQ(PlainConnection(secondPath_).Rows(kRows),
            (std::vector<std::string>{"20|Before|1|kept|NULL", "30|O'Hara|2|it's|NULL", "30|Width|1|NULL|2.125",
                                      "30|Ärger|0|NULL|NULL"}));
}

TEST_F(DefaultValuesTest, CopyTouchesTheDestinationOnlyForRows) {
  Fill(workspace_.Get(), u"(7, 'Width', 1, NULL, 2)");
  auto second = SecondFile();
  ASSERT_TRUE(second);
  // A destination without its system-table interfaces shows whether the copy reached for it.
  WorkspaceStandIn unreachable(second.Get(), 1, {IID_ISystemTableNaming, IID_IWorkspaceTableAccess});
  // Class 99 has no rows, so the answer is S_FALSE even though this destination could not be
  // written. Class 7 has one row, and the same destination then fails the copy.
  EXPECT_EQ(CopyDefaultValues(workspace_.Get(), &unreachable, 99, 30), S_FALSE);
  EXPECT_EQ(CopyDefaultValues(workspace_.Get(), &unreachable, 7, 30), E_NOINTERFACE);
  WorkspaceStandIn noSource(workspace_.Get(), 1, {IID_IWorkspaceTableAccess});
  EXPECT_EQ(CopyDefaultValues(&noSource, second.Get(), 7, 30), E_NOINTERFACE);
  // With the source table gone the copy has to fail; an unreadable source must not look like a
  // class without rows, which answers S_FALSE.
  ASSERT_EQ(Execute(u"DROP TABLE GDB_DefaultValues"), S_OK);
  EXPECT_TRUE(FAILED(CopyDefaultValues(workspace_.Get(), second.Get(), 7, 30)));
  PendingError();
  second = nullptr;
  // An empty result shows that none of the failed copies above left a row in the destination.
  EXPECT_EQ(PlainConnection(secondPath_).Rows(kRows), std::vector<std::string>{});
}

TEST_F(DefaultValuesTest, FailedCopyKeepsTheRowsWrittenBeforeIt) {
  Fill(workspace_.Get(), u"(7, 'A', 1, NULL, 1), (7, 'B', 1, NULL, 2), (7, 'C', 1, NULL, 3)");
  auto second = SecondFile();
  ASSERT_TRUE(second);
  {
    // The inner scope closes this connection before the copy starts. Rows serves here to run a
    // statement that yields no rows.
    PlainConnection plain(secondPath_);
    // RAISE(ABORT) undoes only the INSERT that fired the trigger, so rows from earlier statements
    // stay unless the copy itself rolls them back.
    ASSERT_EQ(plain.Rows("CREATE TRIGGER refuse BEFORE INSERT ON GDB_DefaultValues WHEN NEW.FieldName = 'B' "
                         "BEGIN SELECT RAISE(ABORT, 'refused'); END"),
              std::vector<std::string>{});
  }
  EXPECT_TRUE(FAILED(CopyDefaultValues(workspace_.Get(), second.Get(), 7, 30)));
  PendingError();
  second = nullptr;
  // 'A' was written before 'B' was refused and stays under class 30. 'C' is missing, so the copy
  // stops at the first failure instead of skipping the row.
  EXPECT_EQ(PlainConnection(secondPath_).Rows(kRows), std::vector<std::string>{"30|A|1|NULL|1.0"});
}

}  // namespace
}  // namespace sqlite_test
