// TableName (also made as ObjectClassName) on real geodatabase files: its stream byte for byte,
// refused versions and classes, the table opened from the class's own name, the cached class ID and
// model name, and the workspace-delegated interfaces.
#include "datasets/table_name.h"

#include <gtest/gtest.h>

#include "dictionary/object_class_records.h"
#include "interfaces/names.h"
#include "name_streams.h"
#include "test_support/sqlite_fixture.h"

namespace sqlite_test {
namespace {

using names_test::Bytes;
using names_test::Layout;

class TableNameTest : public SqliteTest {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    CreateTable(u"Parcels", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"NAME", kFieldTypeString, 20}}));
  }

  // The name the provider's class hands out.
  InterfacePtr<IDatasetMoniker> NameOf(const char16_t* table) {
    InterfacePtr<INameMoniker> name;
    EXPECT_EQ(As<IDataset>(OpenTable(table))->FullName(name.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    return As<IDatasetMoniker>(name);
  }
};

TEST_F(TableNameTest, SavesItsLayoutByteForByteAndLoadsBackAsTableName) {
  auto name = NameOf(u"Parcels");
  ASSERT_EQ(As<INameMoniker>(name)->PutMonikerText(BString(u"note")), S_OK);
  InterfacePtr<IWorkspaceName> workspaceName;
  ASSERT_EQ(name->WorkspaceName(workspaceName.Reset()), S_OK);
  const Bytes expected = Layout()
                             .Value(int16_t(1))
                             .Text(u"Parcels")
                             .Text(u"note")
                             .Text(u"Table")
                             .Object(workspaceName)
                             .bytes();
  EXPECT_EQ(names_test::SavedBytes(name), expected);

  // An ObjectClassName is the same class: it loads the stream and reports TableName's class ID.
  auto loaded = Create<IDatasetMoniker>(CLSID_ObjectClassName);
  ASSERT_EQ(names_test::LoadBytes(loaded, expected), S_OK);
  CLSID classId{};
  EXPECT_EQ(As<IPersistStream>(loaded)->GetClassID(&classId), S_OK);
  EXPECT_EQ(classId, CLSID_TableName);
  EXPECT_EQ(names_test::SavedBytes(loaded), expected);
  LONG type = 0;
  EXPECT_EQ(loaded->Type(&type), S_OK);
  EXPECT_EQ(type, kDatasetTypeTable);

  // Opened from the loaded name: the table of that name in the file.
  InterfacePtr<IUnknown> opened;
  ASSERT_EQ(As<INameMoniker>(loaded)->Open(opened.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  BSTR text = nullptr;
  EXPECT_EQ(As<IDataset>(opened)->Name(&text), S_OK);
  EXPECT_EQ(Take(text), u"Parcels");
  EXPECT_TRUE(As<IRowTable>(opened));

  // A new name: version, three empty texts and the null workspace name.
  auto empty = Create<IDatasetMoniker>(CLSID_TableName);
  EXPECT_EQ(names_test::SavedBytes(empty), Layout().Value(int16_t(1)).Text(u"").Text(u"").Text(u"").NullObject().bytes());
}

TEST_F(TableNameTest, LoadRefusesHigherVersionsAndForeignWorkspaceNames) {
  const Bytes saved = names_test::SavedBytes(NameOf(u"Parcels"));
  const struct {
    int16_t version;
    HRESULT load;
  } cases[] = {{2, E_FAIL}, {1, S_OK}, {0, S_OK}, {-5, S_OK}};
  for (const auto& each : cases) {
    Bytes bytes = saved;
    std::memcpy(bytes.data(), &each.version, 2);
    auto name = Create<IDatasetMoniker>(CLSID_TableName);
    ASSERT_EQ(name->SetName(BString(u"kept")), S_OK);
    EXPECT_EQ(names_test::LoadBytes(name, bytes), each.load) << each.version;
    BSTR text = nullptr;
    EXPECT_EQ(name->Name(&text), S_OK);
    EXPECT_EQ(Take(text), each.load == S_OK ? u"Parcels" : u"kept");
  }
  // The workspace-name slot takes WorkspaceName only (a property set, or a table name, is refused).
  for (const GUID& foreign : {CLSID_PropertySet, CLSID_TableName}) {
    const Bytes bytes =
        Layout().Value(int16_t(1)).Text(u"x").Text(u"").Text(u"").Object(names_test::NewObject(foreign)).bytes();
    auto name = Create<IDatasetMoniker>(CLSID_TableName);
    EXPECT_EQ(names_test::LoadBytes(name, bytes), E_ACCESSDENIED);
    InterfacePtr<IWorkspaceName> workspaceName;
    EXPECT_EQ(name->WorkspaceName(workspaceName.Reset()), S_OK);
    EXPECT_FALSE(workspaceName);
  }
}

TEST_F(TableNameTest, ClassIdAndModelNameAreLookedUpOnceAndCached) {
  LONG stored = -1;
  ASSERT_EQ(FindObjectClassID(workspace_.Get(), BString(u"Parcels"), &stored, nullptr), S_OK);
  ASSERT_EQ(Execute(u"UPDATE GDB_ObjectClasses SET ModelName = 'Land' WHERE Name = 'Parcels'"), S_OK);
  auto name = NameOf(u"Parcels");
  LONG id = 0;
  ASSERT_EQ(As<IObjectClassIDQuery>(name)->ObjectClassID(&id), S_OK);
  EXPECT_EQ(id, stored);
  BSTR text = nullptr;
  ASSERT_EQ(As<IModelName>(name)->ModelName(&text), S_OK);
  EXPECT_EQ(Take(text), u"Land");
  // Renamed afterwards, the name keeps answering what it looked up.
  ASSERT_EQ(name->SetName(BString(u"Missing")), S_OK);
  EXPECT_EQ(As<IObjectClassIDQuery>(name)->ObjectClassID(&id), S_OK);
  EXPECT_EQ(id, stored);
  EXPECT_EQ(As<IModelName>(name)->ModelName(&text), S_OK);
  EXPECT_EQ(Take(text), u"Land");

  // A class the dictionary does not know gives -1, whatever the caller's variable held, cached.
  auto missing = NameOf(u"Parcels");
  ASSERT_EQ(missing->SetName(BString(u"Missing")), S_OK);
  id = 77;
  EXPECT_EQ(As<IObjectClassIDQuery>(missing)->ObjectClassID(&id), S_OK);
  EXPECT_EQ(id, -1);
  ASSERT_EQ(missing->SetName(BString(u"Parcels")), S_OK);
  EXPECT_EQ(As<IObjectClassIDQuery>(missing)->ObjectClassID(&id), S_OK);
  EXPECT_EQ(id, -1);

  // Put values: -1 accepted without a look-up, -2 refused; the model name put is answered as is.
  auto assigned = Create<IDatasetMoniker>(CLSID_TableName);
  EXPECT_EQ(As<IObjectClassIDAssign>(assigned)->SetObjectClassID(-2), E_INVALIDARG);
  EXPECT_EQ(As<IObjectClassIDQuery>(assigned)->ObjectClassID(&id), E_FAIL);  // no workspace name
  EXPECT_EQ(As<IObjectClassIDAssign>(assigned)->SetObjectClassID(-1), S_OK);
  EXPECT_EQ(As<IObjectClassIDQuery>(assigned)->ObjectClassID(&id), S_OK);
  EXPECT_EQ(id, -1);
  EXPECT_EQ(As<IModelName>(assigned)->ModelName(&text), E_FAIL);
  EXPECT_EQ(As<IModelName>(assigned)->SetModelName(BString(u"Put")), S_OK);
  EXPECT_EQ(As<IModelName>(assigned)->ModelName(&text), S_OK);
  EXPECT_EQ(Take(text), u"Put");
  InterfacePtr<IUnknown> opened;
  EXPECT_EQ(As<INameMoniker>(assigned)->Open(opened.Reset()), E_FAIL);
}

TEST_F(TableNameTest, OpenKeepsTheWorkspaceErrorAndDelegatedInterfacesAskTheWorkspace) {
  auto name = NameOf(u"Parcels");
  ASSERT_EQ(name->SetName(BString(u"Missing")), S_OK);
  InterfacePtr<IUnknown> opened;
  EXPECT_TRUE(FAILED(As<INameMoniker>(name)->Open(opened.Reset())));
  EXPECT_FALSE(opened);
  EXPECT_FALSE(PendingError().empty());

  // The SQLite workspace has system tables and no name services: neither interface is answered.
  for (const IID& iid : {IID_ICatalogClassInfo, IID_IDatasetNameServices}) {
    InterfacePtr<IUnknown> face;
    EXPECT_EQ(name->QueryInterface(iid, reinterpret_cast<void**>(face.Reset())), E_NOINTERFACE);
  }
  // Copy check and name object: the workspace's answers for type 10 and the name.
  ASSERT_EQ(name->SetName(BString(u"Parcels")), S_OK);
  VARIANT_BOOL can = VARIANT_FALSE;
  EXPECT_EQ(As<IDatasetCopyCheck>(name)->CanCopyDataset(&can), S_OK);
  EXPECT_EQ(can, VARIANT_TRUE);
  InterfacePtr<IUnknown> info;
  ASSERT_EQ(As<IDatasetNameQuery>(name)->DatasetNameObject(info.Reset()), S_OK);
  BSTR text = nullptr;
  EXPECT_EQ(As<IDatasetQueryInfo>(info)->DatasetName(&text), S_OK);
  EXPECT_EQ(Take(text), u"Parcels");
  // Without a workspace name the copy check fails and leaves VARIANT_TRUE.
  auto lone = Create<IDatasetCopyCheck>(CLSID_TableName);
  can = VARIANT_FALSE;
  EXPECT_EQ(lone->CanCopyDataset(&can), E_FAIL);
  EXPECT_EQ(can, VARIANT_TRUE);
}

}  // namespace
}  // namespace sqlite_test
