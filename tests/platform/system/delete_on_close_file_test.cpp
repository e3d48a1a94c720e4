#include "system/delete_on_close_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "test_support/scoped_env.h"
#include "test_support/temp_folder.h"

namespace {

TEST(DeleteOnCloseFile, AppendsAndReadsBackWithoutAName) {
  TempFolder folder;
  ScopedEnv env;
  env.Set("TMPDIR", folder.path());
  DeleteOnCloseFile file;
  char byte = 0;
  EXPECT_FALSE(file.Append("a", 1));  // nothing open
  EXPECT_FALSE(file.ReadAt(0, &byte, 0));
  ASSERT_TRUE(file.Open(u"RepairConnectivity"));
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
  ASSERT_TRUE(file.Append("hello", 5));
  ASSERT_TRUE(file.Append(" world", 6));
  EXPECT_EQ(file.Size(), 11u);

  char back[6] = {};
  ASSERT_TRUE(file.ReadAt(6, back, 5));
  EXPECT_STREQ(back, "world");
  EXPECT_TRUE(file.ReadAt(11, back, 0));
  EXPECT_FALSE(file.ReadAt(7, back, 5));   // one byte short
  EXPECT_FALSE(file.ReadAt(12, back, 0));  // past the end
  EXPECT_FALSE(file.ReadAt(1, back, SIZE_MAX));

  ASSERT_TRUE(file.Open(u"RepairConnectivity"));  // a fresh, empty file
  EXPECT_EQ(file.Size(), 0u);
  EXPECT_FALSE(file.ReadAt(0, back, 1));
  file.Close();
  EXPECT_FALSE(file.IsOpen());
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

// A write cut short by the file-size limit leaves the file as it was: the next record follows the
// last whole one.
TEST(DeleteOnCloseFile, AShortWriteIsTakenBack) {
  DeleteOnCloseFile file;
  ASSERT_TRUE(file.Open(u"RepairConnectivity"));
  ASSERT_TRUE(file.Append("0123456789", 10));

  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limited = saved;
  limited.rlim_cur = 16;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  const std::string big(64, 'x');
  const bool appended = file.Append(big.data(), big.size());  // 6 bytes go in, then EFBIG
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(appended);
  EXPECT_EQ(file.Size(), 10u);
  ASSERT_TRUE(file.Append("ab", 2));
  char back[13] = {};
  ASSERT_TRUE(file.ReadAt(0, back, 12));
  EXPECT_STREQ(back, "0123456789ab");
}

}  // namespace
