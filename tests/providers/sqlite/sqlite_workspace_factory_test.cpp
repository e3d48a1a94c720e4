// The workspace factory: creating and opening geodatabase files. Its class ID, ProgID and constant
// answers are in tests/providers/contract, failures of opening and creating in sqlite_fault_test.cpp.
#include "test_support/sqlite_fixture.h"

#include <filesystem>
#include <thread>

#include "com/class_ids.h"
#include "interfaces/datasets.h"
#include "interfaces/editing.h"
#include "interfaces/names.h"
#include "ole/object_creation.h"
#include "ole/stream.h"
#include "wendle/memory_blob_stream.h"

namespace sqlite_test {
namespace {

using SqliteWorkspaceFactoryTest = SqliteTest;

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

// While a workspace of a file is open, every open of the thread hands it out, whichever factory
// object it goes through and however the path names the file; a workspace opened separately is a
// second connection that no open hands out.
TEST_F(SqliteWorkspaceFactoryTest, OpeningAnOpenFileAgainHandsOutItsWorkspace) {
  const std::filesystem::path folder(folder_.path());
  std::filesystem::create_symlink(folder / "test.geodatabase", folder / "linked.geodatabase");
  InterfacePtr<IPropertyCollection> properties;
  ASSERT_EQ(factory_->ReadConnectionProperties(BString(path_.c_str()), properties.Reset()), S_OK);
  const std::string asGiven = folder.string() + "/./../" + folder.filename().string() + "/test.geodatabase";
  const std::string relative =
      std::filesystem::relative(folder / "test.geodatabase", std::filesystem::current_path()).string();
  auto anotherFactory = test_support::NewSqliteFactory();
  ASSERT_TRUE(anotherFactory);
  for (IWorkspaceProviderFactory* factory : {factory_.Get(), anotherFactory.Get()}) {
    for (const std::string& path :
         {folder.string() + "/test.geodatabase", asGiven, relative, folder.string() + "/linked.geodatabase"}) {
      InterfacePtr<IWorkspace> opened;
      ASSERT_EQ(factory->OpenFromFile(BString(Wide(path).c_str()), 0, opened.Reset()), S_OK) << path;
      EXPECT_TRUE(opened.EqualIdentity(workspace_)) << path;
    }
    InterfacePtr<IWorkspace> byProperties;
    ASSERT_EQ(factory->Open(properties.Get(), 0, byProperties.Reset()), S_OK);
    EXPECT_TRUE(byProperties.EqualIdentity(workspace_));
  }

  auto apart = OpenApart(path_);
  ASSERT_TRUE(apart);
  EXPECT_FALSE(apart.EqualIdentity(workspace_)) << "a separate open is a connection of its own";
  EXPECT_TRUE(Open(path_).EqualIdentity(workspace_)) << "and is listed nowhere";
  workspace_ = nullptr;
  auto reopened = Open(path_);
  EXPECT_FALSE(reopened.EqualIdentity(apart)) << "not even once the shared workspace went";

  ASSERT_EQ(test_support::CreateGeodatabase(factory_.Get(), folder_.path(), "other.geodatabase"), S_OK);
  auto other = Open(Wide(folder.string() + "/other.geodatabase"));
  EXPECT_FALSE(other.EqualIdentity(reopened)) << "another file";
  EXPECT_TRUE(Open(Wide(folder.string() + "/other.geodatabase")).EqualIdentity(other));
  EXPECT_TRUE(Open(path_).EqualIdentity(reopened));
}

// `name` saved into a stream and loaded into a new name object of its class; empty on failure.
InterfacePtr<INameMoniker> Reloaded(INameMoniker* name) {
  auto persist = As<IPersistStream>(name);
  CLSID classId{};
  EXPECT_EQ(persist->GetClassID(&classId), S_OK);
  auto stream = Create<IStream>(CLSID_MemoryBlobStream);
  EXPECT_EQ(persist->Save(stream.Get(), TRUE), S_OK);
  LARGE_INTEGER start{};
  EXPECT_EQ(stream->Seek(start, STREAM_SEEK_SET, nullptr), S_OK);
  auto loaded = Create<INameMoniker>(classId);
  EXPECT_EQ(As<IPersistStream>(loaded)->Load(stream.Get()), S_OK);
  return loaded;
}

// A workspace name saved into a stream loads with a factory object of its own: opening it hands
// out the workspace open on the thread, and a loaded table name the class open in it; once every
// reference has gone, the loaded name opens a fresh workspace, which the other factories then share.
TEST_F(SqliteWorkspaceFactoryTest, ALoadedWorkspaceNameOpensTheOpenWorkspace) {
  InterfacePtr<INameMoniker> name;
  ASSERT_EQ(As<IDataset>(workspace_)->FullName(name.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  auto loaded = Reloaded(name.Get());
  ASSERT_TRUE(loaded);
  InterfacePtr<IWorkspaceProviderFactory> loadedFactory;
  ASSERT_EQ(As<IWorkspaceName>(loaded)->WorkspaceFactory(loadedFactory.Reset()), S_OK);
  EXPECT_FALSE(loadedFactory.EqualIdentity(factory_)) << "the stream holds the factory's class, not the object";
  InterfacePtr<IUnknown> opened;
  ASSERT_EQ(loaded->Open(opened.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_TRUE(opened.EqualIdentity(workspace_));

  auto parcels = CreateTable(u"Parcels", MakeFields({{u"OBJECTID", kFieldTypeOID}}));
  ASSERT_TRUE(parcels);
  InterfacePtr<INameMoniker> tableName;
  ASSERT_EQ(As<IDataset>(parcels)->FullName(tableName.Reset()), S_OK);
  InterfacePtr<IUnknown> table;
  ASSERT_EQ(Reloaded(tableName.Get())->Open(table.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_TRUE(table.EqualIdentity(parcels));

  opened = nullptr;
  table = nullptr;
  parcels = nullptr;
  // Marks this workspace object. No class is open, so none joins the edit session (an edited class
  // and its session hold each other, and the workspace, until editing stops).
  ASSERT_EQ(As<IWorkspaceEditing>(workspace_)->StartEditing(VARIANT_FALSE), S_OK);
  workspace_ = nullptr;
  ASSERT_EQ(loaded->Open(opened.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  VARIANT_BOOL edited = VARIANT_TRUE;
  EXPECT_EQ(As<IWorkspaceEditing>(opened)->IsBeingEdited(&edited), S_OK);
  EXPECT_EQ(edited, VARIANT_FALSE) << "a fresh workspace";
  EXPECT_TRUE(Open(path_).EqualIdentity(opened));
}

// The opens of another thread share a workspace of their own: a workspace belongs to the thread
// that opened it, and is never handed to another.
TEST_F(SqliteWorkspaceFactoryTest, AnotherThreadOpensAWorkspaceOfItsOwn) {
  const void* mine = InterfacePtr<IUnknown>::ConstructQuery(workspace_).Get();
  const void* theirs = nullptr;
  bool sharedThere = false;
  std::thread([&] {
    auto factory = test_support::NewSqliteFactory();
    InterfacePtr<IWorkspace> first, second;
    if (!factory || factory->OpenFromFile(BString(path_.c_str()), 0, first.Reset()) != S_OK ||
        test_support::NewSqliteFactory()->OpenFromFile(BString(path_.c_str()), 0, second.Reset()) != S_OK)
      return;
    theirs = InterfacePtr<IUnknown>::ConstructQuery(first).Get();
    sharedThere = first.EqualIdentity(second);
  }).join();
  ASSERT_TRUE(theirs);
  EXPECT_NE(theirs, mine);
  EXPECT_TRUE(sharedThere);
  EXPECT_TRUE(Open(path_).EqualIdentity(workspace_));
}

// A workspace leaves the factory's cache when its last reference goes (its datasets hold it), and
// the next open makes a fresh one; the cache never reaches the one that went.
TEST_F(SqliteWorkspaceFactoryTest, AReleasedWorkspaceLeavesTheCache) {
  auto editing = As<IWorkspaceEditing>(workspace_);
  ASSERT_EQ(editing->StartEditing(VARIANT_FALSE), S_OK);  // marks this workspace object
  // A system table holds the workspace and takes no part in editing (an edited class and its
  // session hold each other until editing stops).
  auto table = OpenTable(u"GDB_ReplicaChanges");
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
