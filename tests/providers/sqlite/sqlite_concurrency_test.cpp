// A reader in another process sees a table as it was before an open transaction and as it is after
// the commit, never a half-written state.
#include <sys/wait.h>
#include <unistd.h>

#include "test_support/sqlite_fixture.h"

namespace sqlite_test {
namespace {

class SqliteConcurrencyTest : public SqliteTest {
 protected:
  // The row count of `table` as a fresh process opening the file sees it; -1 when it cannot read it.
  int CountInOtherProcess(const char16_t* table) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
      close(pipeEnds[0]);
      int count = -1;
      // An ordinary open: a forked child never gets the workspace the parent has open (whose
      // connection would see the parent's open transaction), but a connection of its own.
      InterfacePtr<IWorkspace> reader;
      if (factory_->OpenFromFile(BString(path_.c_str()), 0, reader.Reset()) == S_OK) {
        InterfacePtr<IRowTable> rows;
        LONG counted = -1;
        auto access = InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(reader);
        if (access && access->OpenTable(BString(table), rows.Reset()) == S_OK && rows->RowCount(nullptr, &counted) == S_OK)
          count = counted;
      }
      ssize_t written = write(pipeEnds[1], &count, sizeof count);
      _exit(written == sizeof count ? 0 : 1);
    }
    close(pipeEnds[1]);
    int count = -1;
    if (read(pipeEnds[0], &count, sizeof count) != sizeof count) count = -1;
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return count;
  }
};

TEST_F(SqliteConcurrencyTest, ReaderInAnotherProcessSeesTheOldThenTheNewState) {
  auto table = CreateTable(u"Towns", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"POP", kFieldTypeInteger}}));
  ASSERT_TRUE(table);
  Insert(table.Get(), {Variant(), Variant(1)});
  auto transactions = As<IWorkspaceTransactions>(workspace_);
  ASSERT_EQ(transactions->StartTransaction(), S_OK);
  for (int i = 0; i < 50; ++i) Insert(table.Get(), {Variant(), Variant(i)});
  EXPECT_EQ(CountInOtherProcess(u"Towns"), 1);
  ASSERT_EQ(transactions->CommitTransaction(), S_OK);
  EXPECT_EQ(CountInOtherProcess(u"Towns"), 51);
}

}  // namespace
}  // namespace sqlite_test
