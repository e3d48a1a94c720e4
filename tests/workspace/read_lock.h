// A commit that fails: another connection to the geodatabase file holds a read transaction, whose
// shared lock keeps every commit out (the provider waits out its busy timeout first). The fault
// tests of the domain store and of dataset deletion use it. The test's thread.
#pragma once

#include <string>
#include <vector>

#include "test_support/sqlite_fixture.h"

namespace sqlite_test {

// Another connection in a read transaction from construction to destruction.
class ReadLock {
 public:
  explicit ReadLock(const std::u16string& path) : connection_(path) {
    EXPECT_EQ(connection_.Rows("BEGIN"), std::vector<std::string>{});
    EXPECT_FALSE(connection_.Rows("SELECT count(*) FROM GDB_Domains").empty());
  }
  ~ReadLock() { connection_.Rows("COMMIT"); }

 private:
  PlainConnection connection_;
};

}  // namespace sqlite_test
