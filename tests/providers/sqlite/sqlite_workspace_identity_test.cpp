// The workspace's identity: its name is the file's base name, and two workspaces reach the same
// database exactly when they open the same file (IWorkspaceIdentity, and IDuplicable's content
// comparison, which answers the same).
#include <filesystem>

#include "com/class_ids.h"
#include "interfaces/provider.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/duplicable.h"

namespace sqlite_test {
namespace {

using SqliteWorkspaceIdentityTest = SqliteTest;

TEST_F(SqliteWorkspaceIdentityTest, TheDatabaseIsTheFile) {
  auto identity = As<IWorkspaceIdentity>(workspace_);
  auto contents = As<IDuplicable>(workspace_);
  // The name is the base name with its extension, not the full path, and a null out pointer is
  // refused with E_POINTER.
  BSTR name = nullptr;
  EXPECT_EQ(identity->Name(&name), S_OK);
  EXPECT_EQ(Take(name), u"test.geodatabase");
  EXPECT_EQ(identity->Name(nullptr), E_POINTER);

  ASSERT_EQ(test_support::CreateGeodatabase(factory_.Get(), folder_.path(), "other.geodatabase"), S_OK);
  auto sameFile = OpenApart(path_);
  const std::string folderName = std::filesystem::path(folder_.path()).filename().string();
  // The path leaves the folder through ".." and comes back by the folder's own name: for a folder
  // /tmp/x it reads /tmp/x/./../x/test.geodatabase. It names the same file in different text, so
  // comparing the path strings alone would give the wrong answer.
  auto sameFileOtherPath = OpenApart(Wide(folder_.path() + "/./../" + folderName + "/test.geodatabase"));
  auto otherFile = Open(Wide(folder_.path()) + u"/other.geodatabase");
  // The table lives in the same file but is not a workspace, so the expected answer is a plain
  // false with S_OK, not an error. The property set and null are treated alike.
  auto table = CreateTable(u"Parcels", MakeFields({{u"OBJECTID", kFieldTypeOID}}));
  auto propertySet = Create<IUnknown>(CLSID_PropertySet);
  const struct {
    const char* what;
    IUnknown* other;
    bool same;
  } cases[] = {
      {"itself", workspace_.Get(), true},
      {"another workspace of the file", sameFile.Get(), true},
      {"the file by another path", sameFileOtherPath.Get(), true},
      {"another file", otherFile.Get(), false},
      {"a table of the file", table.Get(), false},
      {"a property set", propertySet.Get(), false},
      {"nothing", nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each flag starts as the opposite of the expected answer, so a call that returns without
    // writing it fails the check.
    VARIANT_BOOL same = c.same ? VARIANT_FALSE : VARIANT_TRUE;
    EXPECT_EQ(identity->IsSameDatabase(c.other, &same), S_OK);
    EXPECT_EQ(same, c.same ? VARIANT_TRUE : VARIANT_FALSE);
    VARIANT_BOOL equal = c.same ? VARIANT_FALSE : VARIANT_TRUE;
    // ContentEquals gives its answer twice, in the flag and as S_OK or S_FALSE, while
    // IsSameDatabase returns S_OK for both answers.
    EXPECT_EQ(contents->ContentEquals(c.other, &equal), c.same ? S_OK : S_FALSE);
    EXPECT_EQ(equal, same);
  }
  EXPECT_EQ(identity->IsSameDatabase(sameFile.Get(), nullptr), E_POINTER);
  EXPECT_EQ(contents->ContentEquals(sameFile.Get(), nullptr), E_POINTER);

  // One instance is one instance; a workspace is opened, never copied.
  VARIANT_BOOL one = VARIANT_FALSE;
  EXPECT_EQ(contents->SameInstance(contents.Get(), &one), S_OK);
  EXPECT_EQ(one, VARIANT_TRUE);
  // The two workspaces have equal content but are separate objects, which is the difference
  // between ContentEquals and SameInstance.
  EXPECT_EQ(contents->SameInstance(As<IDuplicable>(sameFile).Get(), &one), S_FALSE);
  EXPECT_EQ(one, VARIANT_FALSE);
  // The pointer starts non-null to show that the refused Duplicate clears it. It is borrowed from
  // workspace_ without a reference of its own, so overwriting it leaks nothing.
  IUnknown* copy = workspace_.Get();
  EXPECT_EQ(contents->Duplicate(&copy), E_NOTIMPL);
  EXPECT_EQ(copy, nullptr);
  EXPECT_EQ(contents->CopyFrom(sameFile.Get()), E_NOTIMPL);
}

}  // namespace
}  // namespace sqlite_test
