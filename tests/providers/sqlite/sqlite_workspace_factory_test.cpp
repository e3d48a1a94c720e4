// The workspace factory: creatable by class ID and ProgID, creating and opening geodatabase files,
// and its constant answers. Failures of opening and creating are in sqlite_fault_test.cpp.
#include "test_support/sqlite_fixture.h"

#include <filesystem>

#include "interfaces/editing.h"
#include "ole/object_creation.h"
#include "wendle/uid.h"

namespace sqlite_test {
namespace {

using SqliteWorkspaceFactoryTest = SqliteTest;

TEST_F(SqliteWorkspaceFactoryTest, ProgIdNamesTheFactory) {
  CLSID classId{};
  EXPECT_EQ(CLSIDFromProgID(u"Kestrum.SqliteWorkspaceFactory", &classId), S_OK);
  EXPECT_EQ(classId, CLSID_SqliteWorkspaceFactory);
  InterfacePtr<IUID> uid;
  ASSERT_EQ(factory_->ClassID(uid.Reset()), S_OK);
  GUID held{};
  EXPECT_EQ(uid->Guid(&held), S_OK);
  EXPECT_EQ(held, CLSID_SqliteWorkspaceFactory);
}

TEST_F(SqliteWorkspaceFactoryTest, ConstantAnswers) {
  LONG type = 0;
  EXPECT_EQ(factory_->WorkspaceType(&type), S_OK);
  EXPECT_EQ(type, 1);
  EXPECT_EQ(workspace_->WorkspaceType(&type), S_OK);
  EXPECT_EQ(type, 1);
  Variant flag;
  EXPECT_EQ(factory_->Flag(0, &flag), S_OK);
  EXPECT_EQ(flag.vt, VT_BOOL);
  EXPECT_EQ(flag.boolVal, VARIANT_FALSE);
  InterfacePtr<IWorkspaceProviderFactory> opener;
  EXPECT_EQ(workspace_->WorkspaceFactory(opener.Reset()), S_OK);
  EXPECT_TRUE(opener.EqualIdentity(factory_));
}

TEST_F(SqliteWorkspaceFactoryTest, OpensByConnectionPropertiesNamingTheSameFile) {
  InterfacePtr<IPropertyCollection> properties;
  ASSERT_EQ(factory_->ReadConnectionProperties(BString(path_.c_str()), properties.Reset()), S_OK);
  Variant database;
  ASSERT_EQ(properties->GetProperty(BString(u"DATABASE"), &database), S_OK);
  EXPECT_EQ(std::u16string(database.bstrVal), path_);

  CreateTable(u"T", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"N"}}));
  InterfacePtr<IWorkspace> second;
  ASSERT_EQ(factory_->Open(properties.Get(), 0, second.Reset()), S_OK);
  InterfacePtr<IRowTable> table;
  EXPECT_EQ(As<IWorkspaceTableAccess>(second)->OpenTable(BString(u"T"), table.Reset()), S_OK);
  BSTR path = nullptr;
  EXPECT_EQ(second->PathName(&path), S_OK);
  EXPECT_EQ(Take(path), path_);
  InterfacePtr<IPropertyCollection> own;
  ASSERT_EQ(second->ConnectionProperties(own.Reset()), S_OK);
  VARIANT_BOOL equal = VARIANT_FALSE;
  EXPECT_EQ(own->PropertiesEqual(properties.Get(), &equal), S_OK);
  EXPECT_EQ(equal, VARIANT_TRUE);
}

TEST_F(SqliteWorkspaceFactoryTest, CreatedFileReopensWithItsTables) {
  auto table = CreateTable(u"Parcels", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"NAME", kFieldTypeString, 20}}));
  Insert(table.Get(), {Variant(), Variant(u"first")});
  table = nullptr;
  Reopen();
  auto reopened = OpenTable(u"PARCELS");
  ASSERT_TRUE(reopened);
  EXPECT_EQ(Column(reopened.Get(), nullptr, 1).at(0), Variant(u"first"));
}

// While a workspace of a file is open, the factory hands it out for every way of naming the file;
// another factory object opens a workspace of its own.
TEST_F(SqliteWorkspaceFactoryTest, OpeningAnOpenFileAgainHandsOutItsWorkspace) {
  const std::filesystem::path folder(folder_.path());
  std::filesystem::create_symlink(folder / "test.geodatabase", folder / "linked.geodatabase");
  InterfacePtr<IPropertyCollection> properties;
  ASSERT_EQ(factory_->ReadConnectionProperties(BString(path_.c_str()), properties.Reset()), S_OK);
  const std::string asGiven = folder.string() + "/./../" + folder.filename().string() + "/test.geodatabase";
  for (const std::string& path : {folder.string() + "/test.geodatabase", asGiven, folder.string() + "/linked.geodatabase"})
    EXPECT_TRUE(Open(Wide(path)).EqualIdentity(workspace_)) << path;
  InterfacePtr<IWorkspace> byProperties;
  ASSERT_EQ(factory_->Open(properties.Get(), 0, byProperties.Reset()), S_OK);
  EXPECT_TRUE(byProperties.EqualIdentity(workspace_));
  EXPECT_FALSE(OpenApart(path_).EqualIdentity(workspace_)) << "another factory";

  ASSERT_EQ(test_support::CreateGeodatabase(factory_.Get(), folder_.path(), "other.geodatabase"), S_OK);
  auto other = Open(Wide(folder.string() + "/other.geodatabase"));
  EXPECT_FALSE(other.EqualIdentity(workspace_)) << "another file";
  EXPECT_TRUE(Open(Wide(folder.string() + "/other.geodatabase")).EqualIdentity(other));
  EXPECT_TRUE(Open(path_).EqualIdentity(workspace_));
}

// A workspace leaves the factory's cache when its last reference goes (its datasets hold it), and
// the next open makes a fresh one; the cache never reaches the one that went.
TEST_F(SqliteWorkspaceFactoryTest, AReleasedWorkspaceLeavesTheCache) {
  auto editing = As<IWorkspaceEditing>(workspace_);
  ASSERT_EQ(editing->StartEditing(VARIANT_FALSE), S_OK);  // marks this workspace object
  auto table = CreateTable(u"T", MakeFields({{u"OBJECTID", kFieldTypeOID}}));
  editing = nullptr;
  workspace_ = nullptr;
  workspace_ = Open(path_);
  VARIANT_BOOL edited = VARIANT_FALSE;
  EXPECT_EQ(As<IWorkspaceEditing>(workspace_)->IsBeingEdited(&edited), S_OK);
  EXPECT_EQ(edited, VARIANT_TRUE) << "held by its table: still open";

  table = nullptr;
  workspace_ = nullptr;
  workspace_ = Open(path_);
  ASSERT_TRUE(workspace_);
  EXPECT_EQ(As<IWorkspaceEditing>(workspace_)->IsBeingEdited(&edited), S_OK);
  EXPECT_EQ(edited, VARIANT_FALSE) << "a fresh workspace";
}

}  // namespace
}  // namespace sqlite_test
