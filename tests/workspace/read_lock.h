// A commit that fails: another connection to the geodatabase file holds a read transaction, whose
// shared lock keeps every commit out (the provider waits out its busy timeout first, which the lock
// shortens on the workspace it blocks while it is held). The fault tests of the domain store and of
// dataset deletion use it. The test's thread.
#pragma once

#include <string>
#include <vector>

#include <sqlite3.h>

#include "sqlite/sqlite_workspace.h"
#include "test_support/sqlite_fixture.h"

namespace sqlite_test {

// Another connection in a read transaction from construction to destruction; `blocked`, the
// workspace whose commits it keeps out, waits for it 50 ms instead of its usual busy timeout.
class ReadLock {
 public:
  ReadLock(const std::u16string& path, IWorkspace* blocked)
      : connection_(path), blocked_(dynamic_cast<SqliteWorkspace*>(blocked)) {
    EXPECT_EQ(connection_.Rows("BEGIN"), std::vector<std::string>{});
    EXPECT_FALSE(connection_.Rows("SELECT count(*) FROM GDB_Domains").empty());
    EXPECT_NE(blocked_, nullptr) << "the blocked workspace is a SQLite workspace";
    if (blocked_) sqlite3_busy_timeout(blocked_->Database().Handle(), 50);
  }
  ~ReadLock() {
    connection_.Rows("COMMIT");
    if (blocked_) sqlite3_busy_timeout(blocked_->Database().Handle(), SqliteDatabase::kBusyTimeoutMs);
  }

 private:
  PlainConnection connection_;
  SqliteWorkspace* blocked_;  // the test's workspace, which outlives the lock
};

}  // namespace sqlite_test
