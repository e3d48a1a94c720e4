/*
 * Exercises the file helpers against the real file system: the temporary folder path, nameless and
 * uniquely named temporary files, existence and size queries, log files and file locks. Tests work
 * in a TempFolder and redirect TMPDIR through ScopedEnv where the code under test reads it. Paths
 * are built as UTF-8 and converted at each call, while POSIX calls set up links and FIFOs and
 * inspect modes independently of the helpers.
 */
#include "system/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "system/text.h"
#include "test_support/scoped_env.h"
#include "test_support/temp_folder.h"

namespace {

std::u16string TempPath() {
  char16_t buffer[4096];
  const DWORD n = GetTempPathW(4096, buffer);
  // A result of 4096 or more is the size needed rather than a length written, so the buffer must
  // not be read then.
  return n < 4096 ? std::u16string(buffer, n) : u"";
}

TEST(Files, TempPathFromTmpdirEndsWithSlash) {
  ScopedEnv env;
  env.Set("TMPDIR", std::nullopt);
  EXPECT_EQ(TempPath(), u"/tmp/");
  // A relative or empty TMPDIR counts as unset and gives the /tmp/ fallback.
  env.Set("TMPDIR", "relative/dir");
  EXPECT_EQ(TempPath(), u"/tmp/");
  env.Set("TMPDIR", "");
  EXPECT_EQ(TempPath(), u"/tmp/");
  env.Set("TMPDIR", "/var/t\xC3\xA9mp");
  EXPECT_EQ(TempPath(), u"/var/t\u00E9mp/");
  env.Set("TMPDIR", "/var/tmp/");
  EXPECT_EQ(TempPath(), u"/var/tmp/");

  // "/var/tmp/" has 9 units, so 9 leaves no room for the NUL and 10 just fits. The '?' shows that
  // a refused call writes nothing.
  char16_t small[9] = {u'?'};
  EXPECT_EQ(GetTempPathW(9, small), 10u);  // the units needed, NUL included
  EXPECT_EQ(small[0], u'?');
  EXPECT_EQ(GetTempPathW(0, nullptr), 10u);
  char16_t exact[10];
  EXPECT_EQ(GetTempPathW(10, exact), 9u);
  EXPECT_EQ(std::u16string(exact), u"/var/tmp/");
}

TEST(Files, DeleteOnCloseFileLeavesNothingBehind) {
  TempFolder folder;
  ScopedEnv env;
  env.Set("TMPDIR", folder.path());
  const int fd = OpenTempFileDeleteOnClose(u"RepairConnectivity");
  ASSERT_GE(fd, 0);
  // The folder is already empty while the descriptor is open, so the file has no name that a crash
  // could leave behind.
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
  struct stat info;
  ASSERT_EQ(fstat(fd, &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);  // the owner's only
  ASSERT_EQ(write(fd, "abc", 3), 3);
  char back[4] = {};
  // pread takes its own offset, so the write position, now 3, doesn't matter.
  ASSERT_EQ(pread(fd, back, 3, 0), 3);
  EXPECT_STREQ(back, "abc");
  close(fd);
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST(Files, UniqueTempFilesAreNewAndPrivate) {
  TempFolder folder;
  const std::u16string a = CreateUniqueTempFile(Utf8ToUtf16(folder.path()), u"tmp");
  // A folder given with a trailing slash works like one without.
  const std::u16string b = CreateUniqueTempFile(Utf8ToUtf16(folder.path() + "/"), u"tmp");
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  EXPECT_NE(a, b);
  EXPECT_TRUE(a.starts_with(Utf8ToUtf16(folder.path() + "/tmp")));
  EXPECT_EQ(FileSize(a), 0u);
  struct stat info;
  ASSERT_EQ(stat(Utf16ToUtf8(a).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // A prefix containing a slash would place the file in another folder, so it is refused; failure
  // is reported as an empty string.
  EXPECT_EQ(CreateUniqueTempFile(Utf8ToUtf16(folder.path()), u"sub/tmp"), u"");
  EXPECT_EQ(CreateUniqueTempFile(Utf8ToUtf16(folder.path() + "/missing"), u"tmp"), u"");
  EXPECT_EQ(CreateUniqueTempFile(u"", u"tmp"), u"");
}

TEST(Files, ExistenceAndSize) {
  TempFolder folder;
  const std::string file = folder.Write("five.txt", "12345");
  const std::string link = folder.path() + "/dangling";
  ASSERT_EQ(symlink("/nonexistent/target", link.c_str()), 0);
  EXPECT_TRUE(FileExists(Utf8ToUtf16(file)));
  EXPECT_TRUE(FileExists(Utf8ToUtf16(folder.path())));
  EXPECT_TRUE(FileExists(Utf8ToUtf16(link)));  // the name is taken
  EXPECT_FALSE(FileExists(Utf8ToUtf16(folder.path() + "/none")));
  EXPECT_FALSE(FileExists(u""));
  // With the NUL embedded, a C path call would stop early and find the existing file, so such a
  // path has to be refused beforehand.
  EXPECT_FALSE(FileExists(Utf8ToUtf16(file) + std::u16string(1, u'\0')));

  EXPECT_EQ(FileSize(Utf8ToUtf16(file)), 5u);
  // Only the regular file has a size here; a folder and a dangling link give nullopt, which keeps
  // them distinct from an empty file's 0.
  EXPECT_EQ(FileSize(Utf8ToUtf16(folder.path())), std::nullopt);
  EXPECT_EQ(FileSize(Utf8ToUtf16(link)), std::nullopt);
}

TEST(Files, LogFilesTruncateAndRefuseLinks) {
  TempFolder folder;
  const std::string log = folder.Write("Validate.txt", "old content");
  FILE* stream = OpenLogFile(Utf8ToUtf16(log));
  ASSERT_NE(stream, nullptr);
  std::fputs("line\n", stream);
  std::fclose(stream);
  // "line\n" is 5 bytes; the 11 old bytes were truncated, not partly overwritten.
  EXPECT_EQ(FileSize(Utf8ToUtf16(log)), 5u);

  const std::string target = folder.Write("target.txt", "keep");
  const std::string link = folder.path() + "/link.txt";
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  EXPECT_EQ(OpenLogFile(Utf8ToUtf16(link)), nullptr);
  // The size of 4 proves that the refused open did not truncate the file behind the link.
  EXPECT_EQ(FileSize(Utf8ToUtf16(target)), 4u);

  const std::string fifo = folder.path() + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(OpenLogFile(Utf8ToUtf16(fifo)), nullptr);  // fails at once, no hang
  EXPECT_EQ(OpenLogFile(Utf8ToUtf16(folder.path())), nullptr);
}

// Locks belong to each FileLock's own open, not to the process, so two objects in one process can
// conflict. Shared locks coexist, and an exclusive one needs every other holder gone.
TEST(Files, FileLocksConflictBetweenOpensOfOneProcess) {
  TempFolder folder;
  const std::u16string path = Utf8ToUtf16(folder.path() + "/class.lock");
  FileLock first, second;
  ASSERT_EQ(first.Open(path), FileLockResult::kDone);  // made when missing
  EXPECT_EQ(first.Open(path), FileLockResult::kMisuse);
  ASSERT_EQ(second.Open(path), FileLockResult::kDone);
  EXPECT_EQ(first.Lock(false), FileLockResult::kDone);
  EXPECT_EQ(second.Lock(false), FileLockResult::kDone);   // shared with shared
  EXPECT_EQ(second.Lock(true), FileLockResult::kHeldElsewhere);  // a refused change keeps the shared lock
  // This fails only because second kept its shared lock after its own refused upgrade; the same
  // call succeeds once second unlocks.
  EXPECT_EQ(first.Lock(true), FileLockResult::kHeldElsewhere);
  EXPECT_EQ(second.Unlock(), FileLockResult::kDone);
  EXPECT_EQ(first.Lock(true), FileLockResult::kDone);
  EXPECT_EQ(second.Lock(false), FileLockResult::kHeldElsewhere);
  first.Close();
  // Closing first released its exclusive lock without an Unlock call.
  EXPECT_EQ(second.Lock(true), FileLockResult::kDone);
  EXPECT_TRUE(FileExists(path));  // the file stays
  second.Close();
  EXPECT_EQ(second.Lock(false), FileLockResult::kMisuse);
  EXPECT_EQ(second.Unlock(), FileLockResult::kMisuse);

  // What cannot be a lock file is refused at once: a link, a FIFO, a folder, a missing folder.
  const std::string target = folder.Write("target.txt", "keep");
  const std::string link = folder.path() + "/link.lock";
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  const std::string fifo = folder.path() + "/fifo.lock";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Each refusal has its own code, so callers can tell a wrong kind of file from a missing folder
  // or an empty path.
  const std::pair<std::string, FileLockResult> refused[] = {{link, FileLockResult::kAccessDenied},
                                                     {fifo, FileLockResult::kAccessDenied},
                                                     {folder.path(), FileLockResult::kAccessDenied},
                                                     {folder.path() + "/missing/x.lock", FileLockResult::kPathNotFound},
                                                     {"", FileLockResult::kInvalidPath}};
  for (const auto& [where, code] : refused) {
    FileLock lock;
    EXPECT_EQ(lock.Open(Utf8ToUtf16(where)), code) << where;
    EXPECT_FALSE(lock.IsOpen());
  }
  EXPECT_EQ(FileSize(Utf8ToUtf16(target)), 4u);
}

}  // namespace
