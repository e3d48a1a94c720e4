// The provider's classes as datasets: renamed, deleted and registered through IDataset,
// IDeletableDataset and IClassSchemaChange, the file's tables, catalog and dictionary rows and the
// workspace's class cache kept in step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "com/error_codes.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "ole/hand_out.h"
#include "test_support/sqlite_fixture.h"

namespace sqlite_test {
namespace {

class SqliteClassDatasetTest : public SqliteTest {
 protected:
  static InterfacePtr<IFieldList> ParcelFields() {
    return MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"NAME", kFieldTypeString, 20}});
  }
  std::vector<std::string> Rows(const char* sql) { return PlainConnection(path_).Rows(sql); }
};

TEST_F(SqliteClassDatasetTest, RenameMovesTableRecordsAndCacheTogether) {
  auto parcels = As<IDataset>(CreateTable(u"PARCELS", ParcelFields()));
  ASSERT_EQ(parcels->Rename(BString(u"LOTS")), S_OK) << Utf16ToUtf8(PendingError());
  BString name;
  EXPECT_EQ(parcels->Name(&name), S_OK);
  EXPECT_EQ(WideTextOf(name), u"LOTS");
  EXPECT_EQ(Rows("SELECT Name FROM GDB_ObjectClasses"), std::vector<std::string>{"LOTS"});
  EXPECT_EQ(Rows("SELECT Name FROM KES_Tables WHERE Name IN ('PARCELS', 'LOTS')"), std::vector<std::string>{"LOTS"});
  // The workspace hands out the renamed class under its new name only.
  InterfacePtr<IRowTable> reopened;
  ASSERT_EQ(Access()->OpenTable(BString(u"LOTS"), reopened.Reset()), S_OK);
  EXPECT_EQ(As<IDataset>(reopened).Get(), parcels.Get());
  EXPECT_EQ(Access()->OpenTable(BString(u"PARCELS"), reopened.Reset()), kTableNotFound);
  SetErrorInfo(0, nullptr);
}

TEST_F(SqliteClassDatasetTest, RenameFailingAtTheNameListIsUndoneWhole) {
  auto parcels = As<IDataset>(CreateTable(u"PARCELS", ParcelFields()));
  // Without a row-IO object the name-list step fails after the table, record and cache were renamed.
  ASSERT_EQ(As<IClassRowIO>(parcels)->SetDerivedClassReference(nullptr), S_OK);
  EXPECT_EQ(parcels->Rename(BString(u"LOTS")), E_POINTER);
  SetErrorInfo(0, nullptr);
  BString name;
  EXPECT_EQ(parcels->Name(&name), S_OK);
  EXPECT_EQ(WideTextOf(name), u"PARCELS");
  EXPECT_EQ(Rows("SELECT Name FROM GDB_ObjectClasses"), std::vector<std::string>{"PARCELS"});
  EXPECT_EQ(Rows("SELECT Name FROM KES_Tables WHERE Name IN ('PARCELS', 'LOTS')"), std::vector<std::string>{"PARCELS"});
  InterfacePtr<IRowTable> reopened;
  ASSERT_EQ(Access()->OpenTable(BString(u"PARCELS"), reopened.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(As<IDataset>(reopened).Get(), parcels.Get());
  EXPECT_EQ(Access()->OpenTable(BString(u"LOTS"), reopened.Reset()), kTableNotFound);
  SetErrorInfo(0, nullptr);
}

TEST_F(SqliteClassDatasetTest, RenameInAnotherCaseOnlyChangesNothing) {
  auto parcels = As<IDataset>(CreateTable(u"PARCELS", ParcelFields()));
  EXPECT_EQ(parcels->Rename(BString(u"parcels")), S_OK);
  BString name;
  EXPECT_EQ(parcels->Name(&name), S_OK);
  EXPECT_EQ(WideTextOf(name), u"PARCELS");
  EXPECT_EQ(Rows("SELECT Name FROM GDB_ObjectClasses"), std::vector<std::string>{"PARCELS"});
}

TEST_F(SqliteClassDatasetTest, RefusedNamesChangeNothing) {
  auto parcels = As<IDataset>(CreateTable(u"PARCELS", ParcelFields()));
  EXPECT_EQ(parcels->Rename(nullptr), E_INVALIDARG);
  for (const char16_t* refused : {u"", u"A\tB", u"A\nB", u"A\bB", u"A B"}) {
    EXPECT_EQ(parcels->Rename(BString(refused)), kTableNameInvalid) << Utf16ToUtf8(refused);
    EXPECT_NE(PendingError().find(u"Invalid characters in the object name"), std::u16string::npos);
  }
  EXPECT_EQ(Rows("SELECT Name FROM GDB_ObjectClasses"), std::vector<std::string>{"PARCELS"});
}

TEST_F(SqliteClassDatasetTest, UnregisteredClassRenamesItsTableOnly) {
  auto parcels = As<IDataset>(CreateTableWithoutRecords(u"PARCELS", ParcelFields()));
  ASSERT_EQ(parcels->Rename(BString(u"LOTS")), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(Rows("SELECT count(*) FROM GDB_ObjectClasses"), std::vector<std::string>{"0"});
  EXPECT_EQ(Rows("SELECT Name FROM KES_Tables WHERE Name IN ('PARCELS', 'LOTS')"), std::vector<std::string>{"LOTS"});
}

TEST_F(SqliteClassDatasetTest, DeletedClassAnswersDeletedAndFreesItsName) {
  auto parcels = As<IDataset>(CreateTableWithoutRecords(u"PARCELS", ParcelFields()));
  auto deletable = As<IDeletableDataset>(parcels);
  VARIANT_BOOL deleted = VARIANT_TRUE;
  EXPECT_EQ(deletable->IsDeleted(&deleted), S_OK);
  EXPECT_EQ(deleted, VARIANT_FALSE);
  ASSERT_EQ(parcels->Delete(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(deletable->IsDeleted(&deleted), S_OK);
  EXPECT_EQ(deleted, VARIANT_TRUE);
  EXPECT_EQ(parcels->Delete(), kObjectDeleted);
  EXPECT_EQ(deletable->MarkDeleted(), kObjectDeleted);
  EXPECT_EQ(deletable->DeleteClassRecords(), kObjectDeleted);
  SetErrorInfo(0, nullptr);
  EXPECT_EQ(Rows("SELECT count(*) FROM sqlite_master WHERE name LIKE '%PARCELS%'"), std::vector<std::string>{"0"});
  // The name is free, and a new table under it is a new class.
  auto again = As<IDataset>(CreateTable(u"PARCELS", ParcelFields()));
  EXPECT_NE(again.Get(), parcels.Get());
}

TEST_F(SqliteClassDatasetTest, RegistrationWritesTheRowsOnce) {
  auto parcels = CreateTableWithoutRecords(u"PARCELS", ParcelFields());
  auto change = As<IClassSchemaChange>(parcels);
  LONG id = -1;
  ASSERT_EQ(change->RegisterClassInDictionary(nullptr, nullptr, &id), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_GE(id, 0);
  EXPECT_EQ(Rows("SELECT ID, Name FROM GDB_ObjectClasses"),
            std::vector<std::string>{std::to_string(id) + "|PARCELS"});
  LONG again = -1;
  EXPECT_EQ(change->RegisterClassInDictionary(nullptr, nullptr, &again), S_OK);
  EXPECT_EQ(again, id);
  EXPECT_EQ(Rows("SELECT count(*) FROM GDB_ObjectClasses"), std::vector<std::string>{"1"});
  LONG datasetId = -1;
  EXPECT_EQ(As<IDeletableDataset>(parcels)->DatasetID(&datasetId), S_OK);
  EXPECT_EQ(datasetId, id);
  EXPECT_EQ(change->RegisterClassInDictionary(nullptr, nullptr, nullptr), E_POINTER);
}

}  // namespace
}  // namespace sqlite_test
