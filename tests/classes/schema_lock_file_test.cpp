// The lock files behind a class's schema locks: where they go (hostile class names stay one file
// in the geodatabase's folder), and how the locks of two classes over one file meet, in one process
// (two workspaces opened on the file) and from a second process.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "classes/schema_lock_file_path.h"
#include "com/error_codes.h"
#include "system/files.h"
#include "test_object_class.h"
#include "test_support/sqlite_fixture.h"

namespace classes_test {
namespace {

using sqlite_test::MakeFields;
using sqlite_test::PendingError;

TEST(SchemaLockFilePathTest, EveryNameBecomesOneFileOfTheWorkspacesFolder) {
  struct Case {
    const char16_t* className;
    const char16_t* fileName;  // in "/data/gdb/"
  };
  const Case cases[] = {
      {u"Roads", u"test.geodatabase.ROADS.lock"},
      {u"ROADS", u"test.geodatabase.ROADS.lock"},  // class names match ignoring case
      {u"../../etc/passwd", u"test.geodatabase.%2E%2E%2F%2E%2E%2FETC%2FPASSWD.lock"},
      {u"..", u"test.geodatabase.%2E%2E.lock"},
      {u".", u"test.geodatabase.%2E.lock"},
      {u"a/b", u"test.geodatabase.A%2FB.lock"},
      {u"owner.table", u"test.geodatabase.OWNER%2ETABLE.lock"},
      {u"%41", u"test.geodatabase.%2541.lock"},  // not the same file as "A"
      {u"stra\u00dfe \u00e4", u"test.geodatabase.STRA%C3%9FE%20%C3%84.lock"},
      {u"tab\tnew\nline\\", u"test.geodatabase.TAB%09NEW%0ALINE%5C.lock"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.className));
    std::u16string path;
    ASSERT_EQ(SchemaLockFilePath(u"/data/gdb/test.geodatabase", c.className, &path), S_OK);
    EXPECT_EQ(path, std::u16string(u"/data/gdb/") + c.fileName);
  }

  // A long name keeps its start and the hash of the whole; two long names differing at the end
  // stay apart.
  std::u16string first, second;
  ASSERT_EQ(SchemaLockFilePath(u"/d/g", std::u16string(300, u'/') + u"x", &first), S_OK);
  ASSERT_EQ(SchemaLockFilePath(u"/d/g", std::u16string(300, u'/') + u"y", &second), S_OK);
  EXPECT_NE(first, second);
  for (const std::u16string& path : {first, second}) {
    EXPECT_EQ(path.rfind(u'/'), 2u);
    EXPECT_LE(path.size(), 3 + 2 + 96 + 5u);
  }

  // A workspace path naming a folder holds the files itself; a bare file name, the current folder.
  std::u16string path;
  ASSERT_EQ(SchemaLockFilePath(u"/data/gdb/", u"roads", &path), S_OK);
  EXPECT_EQ(path, u"/data/gdb/ROADS.lock");
  ASSERT_EQ(SchemaLockFilePath(u"local.geodatabase", u"roads", &path), S_OK);
  EXPECT_EQ(path, u"local.geodatabase.ROADS.lock");
  path = u"untouched";
  EXPECT_EQ(SchemaLockFilePath(u"", u"roads", &path), E_INVALIDARG);
  EXPECT_EQ(SchemaLockFilePath(u"/d/g", u"", &path), E_INVALIDARG);
  EXPECT_EQ(SchemaLockFilePath(u"/d/g", std::u16string_view(u"a\0b", 3), &path), E_INVALIDARG);
  EXPECT_EQ(path, u"untouched");
}

// The class with its lock-file operations and mode in reach.
class LockingClass final : public TestObjectClass {
 public:
  using TestObjectClass::TestObjectClass;
  LONG Mode() const { return schemaLockFileMode; }
  bool HasManager() const { return bool(schemaLockFiles); }
};

class SchemaLockFileTest : public sqlite_test::SqliteTest {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    // The plain table: the provider's class of the table would hold the lock file itself.
    table_ = CreatePlainTable(u"ROADS", MakeFields({{u"OBJECTID", kFieldTypeOID}}));
    ASSERT_TRUE(table_);
    other_ = OpenApart(path_);  // a second workspace on the same file
    ASSERT_TRUE(other_);
  }

  // A new class named `name` over the table, in `workspace`.
  InterfacePtr<IDataset> NewClass(IWorkspace* workspace, const char16_t* name = u"ROADS") {
    InterfacePtr<IDataset> held;
    held.Attach(TestObjectClass::Make<LockingClass>(table_.Get(), workspace, name, false));
    EXPECT_TRUE(held);
    return held;
  }
  static LockingClass& Of(const InterfacePtr<IDataset>& held) { return static_cast<LockingClass&>(*held.Get()); }

  std::u16string LockPath(const char16_t* name = u"ROADS") {
    std::u16string path;
    EXPECT_EQ(SchemaLockFilePath(path_, name, &path), S_OK);
    return path;
  }

  // What a second process gets when it tries to lock `path`: S_OK, S_FALSE or a failure.
  static HRESULT LockFromAnotherProcess(const std::u16string& path, bool exclusive) {
    const pid_t child = fork();
    if (child == 0) {
      FileLock lock;
      FileLockResult result = lock.Open(path);
      if (result == FileLockResult::kDone) result = lock.Lock(exclusive);
      _exit(result == FileLockResult::kDone ? 0 : result == FileLockResult::kHeldElsewhere ? 1 : 2);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return E_UNEXPECTED;
    return WEXITSTATUS(status) == 0 ? S_OK : WEXITSTATUS(status) == 1 ? S_FALSE : E_FAIL;
  }

  InterfacePtr<IRowTable> table_;
  InterfacePtr<IWorkspace> other_;
};

TEST_F(SchemaLockFileTest, TwoClassesOfOneFileShareOrExcludeEachOther) {
  PendingError();  // none left by earlier tests
  auto first = NewClass(workspace_.Get());
  auto second = NewClass(other_.Get());
  EXPECT_EQ(Of(first).AcquireSchemaLockFile(kSchemaLockShared), S_OK);
  EXPECT_EQ(Of(first).Mode(), kSchemaLockShared);
  EXPECT_TRUE(FileExists(LockPath()));
  EXPECT_EQ(Of(second).AcquireSchemaLockFile(kSchemaLockShared), S_OK);

  // While both hold it shared, neither can make it exclusive; the refused change keeps the old lock.
  EXPECT_EQ(Of(second).ChangeSchemaLockFile(kSchemaLockExclusive), kSchemaLockConflict);
  EXPECT_EQ(PendingError(), u"Cannot acquire a schema lock because of an existing lock.");
  EXPECT_EQ(Of(second).Mode(), kSchemaLockShared);
  EXPECT_EQ(LockFromAnotherProcess(LockPath(), true), S_FALSE);
  EXPECT_EQ(LockFromAnotherProcess(LockPath(), false), S_OK);
  auto third = NewClass(workspace_.Get());
  EXPECT_EQ(Of(third).AcquireSchemaLockFile(kSchemaLockExclusive), kSchemaLockConflict);
  EXPECT_EQ(Of(third).Mode(), 0);
  EXPECT_TRUE(Of(third).HasManager());

  // Once the first lets go, the second may change to exclusive, which holds off every other.
  first = nullptr;
  EXPECT_EQ(Of(second).ChangeSchemaLockFile(kSchemaLockExclusive), S_OK);
  EXPECT_EQ(Of(second).Mode(), kSchemaLockExclusive);
  EXPECT_EQ(Of(second).ChangeSchemaLockFile(kSchemaLockExclusive), S_OK);  // unchanged
  EXPECT_EQ(Of(third).AcquireSchemaLockFile(kSchemaLockShared), kSchemaLockConflict);
  EXPECT_EQ(LockFromAnotherProcess(LockPath(), false), S_FALSE);
  // Back to shared, the third class and another process may share it again.
  EXPECT_EQ(Of(second).ChangeSchemaLockFile(kSchemaLockShared), S_OK);
  EXPECT_EQ(Of(third).AcquireSchemaLockFile(kSchemaLockShared), S_OK);
  EXPECT_EQ(LockFromAnotherProcess(LockPath(), false), S_OK);
  // A lock of another class's file is no obstacle.
  auto rivers = NewClass(workspace_.Get(), u"RIVERS");
  EXPECT_EQ(Of(rivers).AcquireSchemaLockFile(kSchemaLockExclusive), S_OK);
  EXPECT_EQ(LockFromAnotherProcess(LockPath(u"RIVERS"), false), S_FALSE);
}

TEST_F(SchemaLockFileTest, AnotherProcessHoldsTheClassOffUntilItLetsGo) {
  auto held = NewClass(workspace_.Get());
  FileLock elsewhere;  // another open of the file stands for another program
  ASSERT_EQ(elsewhere.Open(LockPath()), FileLockResult::kDone);
  ASSERT_EQ(elsewhere.Lock(true), FileLockResult::kDone);
  EXPECT_EQ(Of(held).AcquireSchemaLockFile(kSchemaLockShared), kSchemaLockConflict);
  // A change is refused as well, and takes no lock in place of the refused one.
  EXPECT_EQ(Of(held).ChangeSchemaLockFile(kSchemaLockExclusive), kSchemaLockConflict);
  elsewhere.Close();
  EXPECT_EQ(LockFromAnotherProcess(LockPath(), true), S_OK);
  EXPECT_EQ(Of(held).AcquireSchemaLockFile(kSchemaLockExclusive), S_OK);
  EXPECT_EQ(LockFromAnotherProcess(LockPath(), false), S_FALSE);
  // Closing some other descriptor of the file (as a second open in this process would) keeps the lock.
  {
    FileLock other;
    ASSERT_EQ(other.Open(LockPath()), FileLockResult::kDone);
    EXPECT_EQ(other.Lock(false), FileLockResult::kHeldElsewhere);
  }
  EXPECT_EQ(LockFromAnotherProcess(LockPath(), false), S_FALSE);
  held = nullptr;  // the class's end lets go
  EXPECT_EQ(LockFromAnotherProcess(LockPath(), true), S_OK);
}

TEST_F(SchemaLockFileTest, HostileClassNamesLockOneFileInTheFolder) {
  const std::filesystem::path folder(folder_.path());
  const std::filesystem::path outside = folder / "outside";
  std::filesystem::create_directory(outside);
  for (const char16_t* name : {u"../outside/victim", u"/tmp/absolute", u"..", u"a/../../b"}) {
    SCOPED_TRACE(Utf16ToUtf8(name));
    auto hostile = NewClass(workspace_.Get(), name);
    EXPECT_EQ(Of(hostile).AcquireSchemaLockFile(kSchemaLockExclusive), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_TRUE(FileExists(LockPath(name)));
    EXPECT_EQ(std::filesystem::path(Utf16ToUtf8(LockPath(name))).parent_path(), folder);
  }
  EXPECT_TRUE(std::filesystem::is_empty(outside));
  EXPECT_FALSE(std::filesystem::exists(folder.parent_path() / "b.lock"));
}

TEST_F(SchemaLockFileTest, FailuresLeaveNoManagerOrKeepTheModeAsTheyShould) {
  auto held = NewClass(workspace_.Get());
  // No workspace path: the manager is made, nothing is locked, the mode stays.
  Of(held).workspaceFailure = E_ACCESSDENIED;
  EXPECT_EQ(Of(held).AcquireSchemaLockFile(kSchemaLockShared), E_FAIL);
  EXPECT_EQ(Of(held).Mode(), 0);
  Of(held).workspaceFailure = S_OK;

  // A lock file that cannot be made (a folder in its place): the failure, and the manager dropped.
  std::filesystem::remove(Utf16ToUtf8(LockPath()));  // left by the class that made the table
  std::filesystem::create_directory(Utf16ToUtf8(LockPath()));
  EXPECT_EQ(Of(held).AcquireSchemaLockFile(kSchemaLockExclusive), E_ACCESSDENIED);
  EXPECT_FALSE(Of(held).HasManager());
  EXPECT_EQ(Of(held).Mode(), kSchemaLockExclusive);
  EXPECT_EQ(Of(held).ChangeSchemaLockFile(kSchemaLockShared), S_OK);  // no manager: nothing to do
}

}  // namespace
}  // namespace classes_test
