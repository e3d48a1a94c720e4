/*
 * Tests the registry as a file on disk that several processes may share: writes passing between
 * processes, permissions, the default place, and damaged, foreign or inaccessible files. Two tests
 * start this program again with a role in the environment, and the child's exit code carries its
 * assertions back to the parent; another goes on in a bare fork. A RegistryResetForTesting stands
 * between calls made under one file location or set of permissions and those made under the next,
 * so that the next call starts from the file as it then is.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <random>

#include "platform/registry/registry_fixture.h"
#include "registry/registry.h"

namespace {

// Reads the bytes unchanged, for exact before-and-after comparisons. A file that cannot be opened
// yields an empty string, not a failure.
std::string Contents(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The mask drops the file-type bits that st_mode also holds, so a private folder compares equal to
// plain 0700. The setuid, setgid and sticky bits stay in and would make the comparison fail.
mode_t Mode(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// Runs SQL on a file directly, as another program would.
void RunSql(const std::filesystem::path& file, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

// Starts this test program again in a new process, running only RegistryChild.DISABLED_Role with
// `role`; the child shares the parent's KESTRUM_REGISTRY.
pid_t StartChild(const std::string& role) {
  pid_t pid = fork();
  if (pid == 0) {
    // Set after the fork, so only the child's copy of the environment changes; it then passes
    // through execl to the new program.
    setenv("KESTRUM_REGISTRY_TEST_ROLE", role.c_str(), 1);
    // The child runs one test by name, whichever shard of the program the parent is.
    unsetenv("GTEST_TOTAL_SHARDS");
    unsetenv("GTEST_SHARD_INDEX");
    // /proc/self/exe is Linux's link to the running program, so the child is this same build
    // wherever it was started from. Replacing the process image also drops the parent's registry
    // state, leaving the file as the only thing shared.
    execl("/proc/self/exe", "registry_test", "--gtest_filter=RegistryChild.DISABLED_Role",
          "--gtest_also_run_disabled_tests", "--gtest_brief=1", static_cast<char*>(nullptr));
    // Reached only when execl fails. The code makes Finish return non-zero, and _exit skips the
    // exit handlers and buffered output copied from the parent.
    _exit(127);
  }
  return pid;
}

// The child's exit code (0 when its test passed), -1 when it did not exit normally.
int Finish(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Used both for the writers' loops and for the totals expected at the end, which must change
// together.
constexpr int kWritesPerProcess = 100;

// Creates a subkey and a value of its own under HKCU\Shared, many times, as several processes do
// at once: every call must succeed (waiting for the others, not failing or losing their writes).
void WriteMany(const std::string& writer) {
  for (int i = 0; i < kWritesPerProcess; ++i) {
    std::string name = writer + "-" + std::to_string(i);
    // Widens character by character, which is right only for ASCII; the writer names and digits
    // used here are.
    std::u16string wide(name.begin(), name.end());
    std::u16string path = u"Shared\\" + wide;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, 0, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    DWORD value = DWORD(i);
    HKEY shared = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Shared", 0, KEY_WRITE, &shared), ERROR_SUCCESS);
    // The value goes into Shared itself, not into the new subkey, so that each round adds one
    // entry to both lists that the parent counts.
    EXPECT_EQ(RegSetValueExW(shared, wide.c_str(), 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), 4), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(shared), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  }
}

// The child side of the two-process tests; does nothing unless started by StartChild.
TEST(RegistryChild, DISABLED_Role) {
  // The DISABLED_ prefix keeps this test out of ordinary runs; StartChild passes the flag that
  // enables it.
  const char* role = getenv("KESTRUM_REGISTRY_TEST_ROLE");
  ASSERT_NE(role, nullptr);
  // Any role other than "reader" is taken as a writer's name and becomes the prefix of its
  // entries: "two" makes two-0 to two-99.
  if (std::string(role) == "reader") {
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Vorn\\Geodatabase", 0, KEY_READ, &key), ERROR_SUCCESS);
    char16_t text[64];
    DWORD type = 0, bytes = sizeof(text);
    EXPECT_EQ(RegQueryValueExW(key, u"RepairConnectivity", nullptr, &type, reinterpret_cast<BYTE*>(text), &bytes),
              ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(text), u"/tmp/repair/");
    const char16_t reply[] = u"child";
    // sizeof counts the terminator too: five letters and a zero are 6 units, or 12 bytes.
    EXPECT_EQ(RegSetValueExW(key, u"Reply", 0, REG_SZ, reinterpret_cast<const BYTE*>(reply), sizeof(reply)),
              ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  } else {
    WriteMany(role);
  }
}

TEST_F(RegistryTest, ValuesSurviveIntoASecondProcessAndBack) {
  KeyHandle key;
  Create(HKEY_CURRENT_USER, u"Software\\Vorn\\Geodatabase", key);
  ASSERT_EQ(SetText(key, u"RepairConnectivity", u"/tmp/repair/"), ERROR_SUCCESS);
  // Waiting here puts the child's whole run between the parent's write and its read. Each failed
  // expectation in the child makes the exit code non-zero.
  ASSERT_EQ(Finish(StartChild("reader")), 0);
  EXPECT_EQ(Text(key, u"Reply"), u"child") << "this process does not see the child's write";
}

TEST_F(RegistryTest, ProcessesWritingAtOnceLoseNothing) {
  KeyHandle shared;
  Create(HKEY_CURRENT_USER, u"Shared", shared);
  std::vector<pid_t> children;
  // All three children are started before any is waited for, and the parent writes as the fourth,
  // so the four runs can overlap. Their prefixes differ, so no two writers make the same name.
  for (const char* writer : {"one", "two", "three"}) children.push_back(StartChild(writer));
  WriteMany("parent");
  for (pid_t child : children) EXPECT_EQ(Finish(child), 0);
  // Four writers with 100 rounds each must leave 400 subkeys and 400 values; a smaller number
  // means a lost write.
  EXPECT_EQ(Subkeys(shared).size(), 4u * kWritesPerProcess);
  EXPECT_EQ(Values(shared).size(), 4u * kWritesPerProcess);
}

TEST_F(RegistryTest, ForkedChildUsesAConnectionOfItsOwn) {
  // Makes the parent use the registry before the fork, so the child inherits a process that
  // already has a connection. SQLite does not allow a connection to be carried across a fork.
  ASSERT_EQ(SetDword(HKEY_CURRENT_USER, u"BeforeFork", 1), ERROR_SUCCESS);
  pid_t pid = fork();
  if (pid == 0) {
    // Leaves the parent's connection alone, and exits normally, closing its own at exit.
    std::exit(SetDword(HKEY_CURRENT_USER, u"Child", 2) == ERROR_SUCCESS ? 0 : 1);
  }
  ASSERT_EQ(Finish(pid), 0);
  ASSERT_EQ(SetDword(HKEY_CURRENT_USER, u"AfterFork", 3), ERROR_SUCCESS);
  // Both processes' writes are there, in name order rather than in the order written.
  EXPECT_EQ(Values(HKEY_CURRENT_USER), (std::vector<std::u16string>{u"AfterFork", u"BeforeFork", u"Child"}));
}

TEST_F(RegistryTest, FileAndFoldersAreCreatedPrivate) {
  std::filesystem::path nested = folder_ / "a" / "b" / "registry.db";
  // Neither "a" nor "b" exists yet, so the first write has to make both folders as well as the
  // file.
  env_.Set("KESTRUM_REGISTRY", nested.string());
  RegistryResetForTesting();
  ASSERT_EQ(SetDword(HKEY_CURRENT_USER, u"v", 1), ERROR_SUCCESS);
  EXPECT_EQ(Mode(folder_ / "a"), 0700u);
  EXPECT_EQ(Mode(folder_ / "a" / "b"), 0700u);
  EXPECT_EQ(Mode(nested), 0600u);
  // SQLite keeps these two companions beside a database in write-ahead mode. They may hold the
  // same data, so they must be as private as the file, but they need not exist at this moment.
  for (const char* companion : {"-wal", "-shm"})
    if (std::filesystem::exists(nested.string() + companion)) {
      EXPECT_EQ(Mode(nested.string() + companion), 0600u) << companion;
    }
  RegistryResetForTesting();
}

TEST_F(RegistryTest, DefaultFileLiesInTheUsersConfigFolder) {
  struct Case {
    const char* config;    // XDG_CONFIG_HOME; null when unset
    const char* expected;  // below the test folder
  };
  // Held in a named string because the case table keeps only a pointer into it.
  const std::string xdgFolder = (folder_ / "xdg").string();
  const Case cases[] = {
      {xdgFolder.c_str(), "xdg/kestrum/registry.db"},
      {nullptr, "home/.config/kestrum/registry.db"},
      {"relative/ignored", "home/.config/kestrum/registry.db"},
  };
  for (const Case& c : cases) {
    // The second and third cases expect the same path. Without this clearing, the third would pass
    // on the file left by the second.
    std::filesystem::remove_all(folder_ / "xdg");
    std::filesystem::remove_all(folder_ / "home");
    ScopedEnv env;
    env.Set("KESTRUM_REGISTRY", std::nullopt);
    env.Set("XDG_CONFIG_HOME", c.config ? std::optional<std::string>(c.config) : std::nullopt);
    env.Set("HOME", (folder_ / "home").string());
    RegistryResetForTesting();
    EXPECT_EQ(SetDword(HKEY_CURRENT_USER, u"v", 1), ERROR_SUCCESS) << c.expected;
    EXPECT_TRUE(std::filesystem::exists(folder_ / c.expected)) << c.expected;
    RegistryResetForTesting();
  }
}

TEST_F(RegistryTest, DamagedOrForeignFileGivesAnErrorAndStaysAsItWas) {
  struct Case {
    const char* label;
    std::function<void()> make;
  };
  // The fixed seed gives the same garbage in every run, so a failure can be repeated.
  std::mt19937 random(7);
  std::string garbage(8192, '\0');
  for (char& byte : garbage) byte = char(random());
  auto madeByRegistry = [&] {
    KeyHandle key;
    Create(HKEY_CURRENT_USER, u"Software\\Vorn", key);
    ASSERT_EQ(SetText(key, u"Name", std::u16string(3000, u'x')), ERROR_SUCCESS);
    key.Close();
    RegistryResetForTesting();
  };
  const Case cases[] = {
      {"random bytes", [&] { temp_.Write("registry.db", garbage); }},
      {"a short text", [&] { temp_.Write("registry.db", "not a registry"); }},
      {"another program's database", [&] { RunSql(file_, "CREATE TABLE t(x); INSERT INTO t VALUES(1);"); }},
      {"a newer format",
       [&] {
         madeByRegistry();
         RunSql(file_, "PRAGMA user_version = 2");
       }},
      {"damaged pages",
       [&] {
         madeByRegistry();
         std::string bytes = Contents(file_);
         ASSERT_GT(bytes.size(), 4096u);
         // The first 4096 bytes, with SQLite's file header, stay intact. The file still looks like
         // a registry when opened, and the damage lies further in.
         std::fill(bytes.begin() + 4096, bytes.end(), '\xA5');
         temp_.Write("registry.db", bytes);
       }},
  };
  for (const Case& c : cases) {
    RegistryResetForTesting();
    std::filesystem::remove(file_);
    c.make();
    // Taken after make, so it holds the bad file exactly as the registry first meets it.
    const std::string before = Contents(file_);
    KeyHandle key;
    DWORD value = 1, units = 8;
    char16_t name[8];
    // Opening, creating, setting and enumerating must all report the bad file, not an absent key
    // or an empty list.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Vorn", 0, KEY_READ, key.Out()), ERROR_BADDB) << c.label;
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"New", 0, nullptr, 0, 0, nullptr, key.Out(), nullptr), ERROR_BADDB)
        << c.label;
    EXPECT_EQ(RegSetValueExW(HKEY_CURRENT_USER, u"v", 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), 4), ERROR_BADDB)
        << c.label;
    EXPECT_EQ(RegEnumKeyExW(HKEY_CURRENT_USER, 0, name, &units, nullptr, nullptr, nullptr, nullptr), ERROR_BADDB)
        << c.label;
    EXPECT_EQ(Contents(file_), before) << c.label << ": the file was changed";
  }
  // Once the bad file is taken away, the registry starts afresh without a reset.
  std::filesystem::remove(file_);
  EXPECT_EQ(SetDword(HKEY_CURRENT_USER, u"v", 1), ERROR_SUCCESS);
}

TEST_F(RegistryTest, UnusableLocationsGiveAnError) {
  temp_.Write("plain", "a file where a folder should be");
  struct Case {
    std::filesystem::path file;
    LONG expected;
  };
  const Case cases[] = {
      {folder_ / "plain" / "registry.db", ERROR_CANTWRITE},  // its folder cannot be made
      {folder_, ERROR_CANTREAD},                             // a folder, not a file
  };
  for (const Case& c : cases) {
    ScopedEnv env;
    env.Set("KESTRUM_REGISTRY", c.file.string());
    RegistryResetForTesting();
    EXPECT_EQ(SetDword(HKEY_CURRENT_USER, u"v", 1), c.expected) << c.file;
    KeyHandle key;
    // The empty path names the root key itself, so the error can only come from the file and not
    // from a missing key.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"", 0, KEY_READ, key.Out()), c.expected) << c.file;
  }
  RegistryResetForTesting();
}

TEST_F(RegistryTest, ReadOnlyFileIsReadButNotWritten) {
  ASSERT_EQ(SetDword(HKEY_CURRENT_USER, u"v", 1), ERROR_SUCCESS);
  // The file is written while it still may be, then reset, so that the next call has to open it
  // with the reduced permissions.
  RegistryResetForTesting();
  std::filesystem::permissions(file_, std::filesystem::perms::owner_read);
  const std::string before = Contents(file_);
  DWORD value = 0, bytes = 4;
  EXPECT_EQ(RegQueryValueExW(HKEY_CURRENT_USER, u"v", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &bytes),
            ERROR_SUCCESS);
  EXPECT_EQ(value, 1u);
  EXPECT_EQ(SetDword(HKEY_CURRENT_USER, u"v", 2), ERROR_CANTWRITE);
  RegistryResetForTesting();
  EXPECT_EQ(Contents(file_), before);

  std::filesystem::permissions(file_, std::filesystem::perms::none);
  // Even a write reports that the file cannot be read, unlike the read-only case above, where
  // reading worked and only the write failed.
  EXPECT_EQ(SetDword(HKEY_CURRENT_USER, u"v", 2), ERROR_CANTREAD);
  RegistryResetForTesting();
  std::filesystem::permissions(file_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

}  // namespace
