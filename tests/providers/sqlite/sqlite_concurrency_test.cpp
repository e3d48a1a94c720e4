// A reader in another process sees a table as it was before an open transaction and as it is after
// the commit, never a half-written state; what another connection's write lock keeps out is reported
// as locked, in SQLite's words.
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "com/error_codes.h"
#include "sqlite/sqlite_workspace.h"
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

TEST_F(SqliteConcurrencyTest, WhatAnotherConnectionsWriteLockKeepsOutIsReportedAsLocked) {
  auto table = CreateTable(u"Towns", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"POP", kFieldTypeInteger}}));
  ASSERT_TRUE(table);
  Insert(table.Get(), {Variant(), Variant(1)});
  InterfacePtr<IStoredRow> first;
  ASSERT_EQ(table->GetRow(1, first.Reset()), S_OK);
  const std::vector<std::pair<const char*, std::function<HRESULT()>>> steps = {
      {"open a table",
       [&] {
         InterfacePtr<IRowTable> opened;
         return Access()->OpenTable(BString(u"Towns"), opened.Reset());
       }},
      {"count the rows",
       [&] {
         LONG count = -1;
         return table->RowCount(nullptr, &count);
       }},
      {"store a row",
       [&] {
         const HRESULT hr = first->PutValue(1, Variant(7));
         return FAILED(hr) ? hr : first->Store();
       }},
      {"search the rows",
       [&] {
         InterfacePtr<IRowCursor> cursor;
         InterfacePtr<IStoredRow> row;
         const HRESULT hr = table->Search(nullptr, VARIANT_FALSE, cursor.Reset());
         return FAILED(hr) ? hr : cursor->NextRow(row.Reset());
       }},
  };
  sqlite3* connection = dynamic_cast<SqliteWorkspace&>(*workspace_.Get()).Database().Handle();
  for (const auto& [step, run] : steps) {
    SCOPED_TRACE(step);
    {
      PlainConnection writer(path_);
      ASSERT_EQ(writer.Rows("BEGIN EXCLUSIVE"), std::vector<std::string>{});
      sqlite3_busy_timeout(connection, 50);  // the workspace's wait for the lock, shortened
      EXPECT_EQ(run(), kObjectLocked);
      EXPECT_EQ(PendingError(), u"Object is currently locked. [database is locked]");
      sqlite3_busy_timeout(connection, SqliteDatabase::kBusyTimeoutMs);
    }
    EXPECT_EQ(run(), S_OK) << Utf16ToUtf8(PendingError());
  }
  EXPECT_EQ(Column(table.Get(), nullptr, 1), std::vector<Variant>{Variant(7)}) << "the store once the lock was gone";
}

}  // namespace
}  // namespace sqlite_test
