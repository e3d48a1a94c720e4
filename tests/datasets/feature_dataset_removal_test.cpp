// Rename and delete of a feature dataset through the SQLite provider: the refused names (characters
// the name check refuses, a feature dataset of that name in any letter case, another owner's
// dataset), the table part alone written into the dataset's record with its metadata row renamed
// and members untouched; the delete dropping every member (those never opened are opened first,
// deleted ones are skipped) with the record and metadata row, a member that cannot be opened
// rolling the whole delete back, and a second delete refused. Names holding a quote reach the
// dictionary's statements as text. The workspace's extensions (a double registered by class ID) are
// told the old and new names of a rename and the name of a deleted dataset.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "com/error_codes.h"
#include "dictionary/qualified_name_lookups.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/workspace_services.h"
#include "test_support/extension_doubles.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/guid.h"
#include "workspace/system_table_schema.h"

namespace sqlite_test {
namespace {

class FeatureDatasetRemovalTest : public SqliteTest {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    parcelsId_ = CreateFeatureDataset(u"Parcels");
    CreateClassInDataset(parcelsId_, u"Roads", PointFields());
    CreateClassInDataset(parcelsId_, u"Notes", MakeFields({{u"OBJECTID", kFieldTypeOID}}));
    CreateClassInDataset(parcelsId_, u"Wells", PointFields());
    CreateFeatureDataset(u"Lots");
    AddMetadataRow(u"Parcels");
  }
  static InterfacePtr<IFieldList> PointFields() {
    return MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"SHAPE", kFieldTypeGeometry}});
  }
  InterfacePtr<IFeatureDataset> OpenDataset(const char16_t* name) {
    InterfacePtr<IFeatureDataset> dataset;
    EXPECT_EQ(Access()->OpenFeatureDataset(BString(name), dataset.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    return dataset;
  }
  void AddMetadataRow(const char16_t* name) {
    const std::u16string sql = u"INSERT INTO GDB_UserMetadata (Name, DatasetType) VALUES (" +
                               std::u16string(SqlTextLiteral(name).View()) + u", 4)";
    ASSERT_EQ(Execute(sql.c_str()), S_OK) << Utf16ToUtf8(PendingError());
  }
  // What the file holds, as another program reads it.
  std::vector<std::string> Rows(const std::string& sql) { return PlainConnection(path_).Rows(sql); }
  std::vector<std::string> DatasetRows() {
    return Rows("SELECT ID, ifnull(DatabaseName, 'NULL'), ifnull(Owner, 'NULL'), Name FROM GDB_FeatureDataset ORDER BY ID");
  }
  std::vector<std::string> MetadataNames() { return Rows("SELECT Name FROM GDB_UserMetadata ORDER BY Name"); }
  std::vector<std::string> MemberRows() {
    return Rows("SELECT Name || ' ' || ifnull(DatasetID, 'NULL') FROM GDB_ObjectClasses ORDER BY ID");
  }
  bool TableExists(const char16_t* name) {
    InterfacePtr<IRowTable> table;
    const HRESULT hr = Access()->OpenTable(BString(name), table.Reset());
    PendingError();
    return hr == S_OK;
  }
  static bool IsDeleted(IUnknown* dataset) {
    VARIANT_BOOL deleted = VARIANT_FALSE;
    EXPECT_EQ(As<IDeletableDataset>(InterfacePtr<IUnknown>(dataset))->IsDeleted(&deleted), S_OK);
    return deleted == VARIANT_TRUE;
  }
  static std::u16string NameOf(IDataset* dataset) {
    BSTR name = nullptr;
    EXPECT_EQ(dataset->Name(&name), S_OK);
    return Take(name);
  }
  std::string Id(LONG id) { return std::to_string(id); }

  LONG parcelsId_ = -1;
};

TEST_F(FeatureDatasetRemovalTest, RefusedNamesChangeNothing) {
  auto dataset = OpenDataset(u"Parcels");
  const std::vector<std::string> datasets = DatasetRows();
  struct Case {
    std::u16string name;
    HRESULT expected;
    bool characters;  // refused by the name check, with its detail
  };
  const Case cases[] = {
      {u"Bad'Name", kDatasetNameInvalid, true},
      {u"x' WHERE 1 = 1; --", kDatasetNameInvalid, true},
      {u"Bad;Name", kDatasetNameInvalid, true},
      {u"Bad\nName", kDatasetNameInvalid, true},
      {std::u16string(u"Bad") + char16_t(1) + u"Name", kDatasetNameInvalid, true},
      {u"", kDatasetNameInvalid, true},
      {u"Lots", kDatasetExists, false},
      {u"LOTS", kDatasetExists, false},
      {u"lOtS", kDatasetExists, false},
      {u"PARCELS", kDatasetExists, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.name));
    EXPECT_EQ(dataset->Rename(BString(c.name.c_str())), c.expected);
    const std::u16string error = PendingError();
    EXPECT_EQ(error.find(u"Invalid characters in the object name") != std::u16string::npos, c.characters)
        << Utf16ToUtf8(error);
    EXPECT_EQ(NameOf(dataset.Get()), u"Parcels");
  }
  EXPECT_EQ(DatasetRows(), datasets);
  EXPECT_EQ(MetadataNames(), std::vector<std::string>{"Parcels"});
}

TEST_F(FeatureDatasetRemovalTest, AnotherOwnersDatasetIsNeitherRenamedNorDeleted) {
  ASSERT_EQ(Execute(u"INSERT INTO GDB_FeatureDataset (Owner, Name) VALUES ('bob', 'Fields')"), S_OK)
      << Utf16ToUtf8(PendingError());
  auto dataset = OpenDataset(u"bob.Fields");
  ASSERT_TRUE(dataset);
  const std::vector<std::string> datasets = DatasetRows();
  EXPECT_EQ(dataset->Rename(BString(u"Meadows")), kNotOwner);
  EXPECT_FALSE(PendingError().empty());
  EXPECT_EQ(dataset->Delete(), kNoPermission);
  EXPECT_FALSE(PendingError().empty());
  // The drop alone checks the owner too.
  EXPECT_EQ(As<IDeletableDataset>(dataset)->DeleteClassRecords(), kNoPermission);
  EXPECT_FALSE(PendingError().empty());
  EXPECT_EQ(DatasetRows(), datasets);
  EXPECT_FALSE(IsDeleted(dataset.Get()));
}

TEST_F(FeatureDatasetRemovalTest, RenameWritesTheTablePartAndRenamesTheMetadataRow) {
  auto dataset = OpenDataset(u"Parcels");
  InterfacePtr<IGeometryClass> roads;
  ASSERT_EQ(As<IClassContainer>(dataset)->ClassByName(BString(u"Roads"), roads.Reset()), S_OK);
  const std::vector<std::string> members = MemberRows();

  ASSERT_EQ(dataset->Rename(BString(u"main.dbo.Fields")), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(NameOf(dataset.Get()), u"Fields");  // as the workspace qualifies it
  EXPECT_EQ(DatasetRows(), (std::vector<std::string>{Id(parcelsId_) + "|NULL|NULL|Fields", Id(parcelsId_ + 1) + "|NULL|NULL|Lots"}));
  EXPECT_EQ(MetadataNames(), std::vector<std::string>{"Fields"});
  // The members keep their names and rows.
  EXPECT_EQ(MemberRows(), members);
  EXPECT_EQ(NameOf(As<IDataset>(roads).Get()), u"Roads");
  // The workspace hands the renamed dataset out under its new name only.
  EXPECT_EQ(OpenDataset(u"Fields").Get(), dataset.Get());
  InterfacePtr<IFeatureDataset> old;
  EXPECT_EQ(Access()->OpenFeatureDataset(BString(u"Parcels"), old.Reset()), E_FAIL);
  PendingError();
}

TEST_F(FeatureDatasetRemovalTest, NamesHoldingAQuoteReachTheDictionaryAsText) {
  CreateFeatureDataset(u"O'Hare");
  CreateFeatureDataset(u"Gary's");
  AddMetadataRow(u"O'Hare");
  AddMetadataRow(u"Gary's");
  BString stored;
  EXPECT_EQ(GetStoredQualifiedName(Access().Get(), GDB_FeatureDataset::kTable, BString(u"o'HARE"), &stored), S_OK);
  EXPECT_EQ(Take(stored.Detach()), u"O'Hare");

  ASSERT_EQ(OpenDataset(u"O'Hare")->Rename(BString(u"Midway")), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(OpenDataset(u"Gary's")->Delete(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(MetadataNames(), (std::vector<std::string>{"Midway", "Parcels"}));
  EXPECT_EQ(Rows("SELECT Name FROM GDB_FeatureDataset ORDER BY Name"),
            (std::vector<std::string>{"Lots", "Midway", "Parcels"}));
}

TEST_F(FeatureDatasetRemovalTest, DeleteDropsEveryMemberNotDeletedAndIsRefusedOnceDone) {
  auto dataset = OpenDataset(u"Parcels");
  // Roads is opened by the dataset; Notes (a table) is not; Wells is marked deleted in memory only.
  InterfacePtr<IGeometryClass> roads, wells;
  ASSERT_EQ(As<IClassContainer>(dataset)->ClassByName(BString(u"Roads"), roads.Reset()), S_OK);
  ASSERT_EQ(As<IClassContainer>(dataset)->ClassByName(BString(u"Wells"), wells.Reset()), S_OK);
  ASSERT_EQ(As<IDeletableDataset>(wells)->MarkDeleted(), S_OK);

  ASSERT_EQ(dataset->Delete(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_FALSE(TableExists(u"Roads"));
  EXPECT_FALSE(TableExists(u"Notes"));
  EXPECT_TRUE(TableExists(u"Wells"));  // skipped: its table and record stay
  EXPECT_EQ(MemberRows(), std::vector<std::string>{"Wells " + Id(parcelsId_)});
  EXPECT_EQ(DatasetRows(), std::vector<std::string>{Id(parcelsId_ + 1) + "|NULL|NULL|Lots"});
  EXPECT_EQ(MetadataNames(), std::vector<std::string>{});
  EXPECT_TRUE(IsDeleted(dataset.Get()));
  EXPECT_TRUE(IsDeleted(roads.Get()));
  InterfacePtr<IObjectClassSchema> notes;
  EXPECT_EQ(As<IObjectClassContainer>(dataset)->ObjectClassByName(BString(u"Notes"), notes.Reset()), E_FAIL);

  EXPECT_EQ(dataset->Delete(), kObjectDeleted);
  EXPECT_FALSE(PendingError().empty());
  InterfacePtr<IFeatureDataset> gone;
  EXPECT_EQ(Access()->OpenFeatureDataset(BString(u"Parcels"), gone.Reset()), E_FAIL);
  PendingError();
}

TEST_F(FeatureDatasetRemovalTest, AMemberThatCannotBeOpenedRollsTheWholeDeleteBack) {
  // Ghost, listed last, keeps its record without its table: the members before it are dropped
  // first, then its opening fails.
  CreateClassInDataset(parcelsId_, u"Ghost", PointFields());
  ASSERT_EQ(As<IWorkspaceSchemaEdit>(workspace_)->DropClassTable(BString(u"Ghost")), S_OK);
  auto dataset = OpenDataset(u"Parcels");
  InterfacePtr<IGeometryClass> roads;
  ASSERT_EQ(As<IClassContainer>(dataset)->ClassByName(BString(u"Roads"), roads.Reset()), S_OK);
  const std::vector<std::string> datasets = DatasetRows();
  const std::vector<std::string> members = MemberRows();

  for (bool alone : {false, true}) {
    SCOPED_TRACE(alone ? "the drop alone" : "the delete");
    const HRESULT hr = alone ? As<IDeletableDataset>(dataset)->DeleteClassRecords() : dataset->Delete();
    EXPECT_EQ(hr, kTableNotFound);
    PendingError();
    EXPECT_EQ(DatasetRows(), datasets);
    EXPECT_EQ(MemberRows(), members);
    EXPECT_EQ(MetadataNames(), std::vector<std::string>{"Parcels"});
    for (const char16_t* name : {u"Roads", u"Notes", u"Wells"}) EXPECT_TRUE(TableExists(name)) << Utf16ToUtf8(name);
    EXPECT_FALSE(IsDeleted(dataset.Get()));
    EXPECT_FALSE(IsDeleted(roads.Get()));
  }
}

TEST_F(FeatureDatasetRemovalTest, ExtensionsAreToldTheNamesOfARenameAndADelete) {
  constexpr CLSID kListenerClass = MakeGuid("3e7f1a52-6b84-4c9d-a0e1-f2b3c4d5e6a7");
  using workspace_test::ExtensionClass;
  // A run that ended abruptly may have left the class in the category, which would fail every open.
  ExtensionClass::Categories()->UnRegisterClassImplCategories(kListenerClass, 1, &ExtensionClass::kCategory);
  workspace_test::ExtensionScript script(u"Listener");
  {
    ExtensionClass listener(kListenerClass, script);
    Reopen();
    workspace_test::Journal().clear();
    auto dataset = OpenDataset(u"Parcels");
    ASSERT_EQ(dataset->Rename(BString(u"main.dbo.Fields")), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(dataset->Delete(), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(workspace_test::Journal(),
              (std::vector<std::u16string>{u"Listener renamed Parcels>Fields Fields", u"Listener deleted Fields"}));
    dataset = nullptr;
    workspace_ = nullptr;  // its extension goes before the script it follows
  }
  EXPECT_EQ(script.alive, 0);
}

}  // namespace
}  // namespace sqlite_test
