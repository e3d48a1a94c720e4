// The provider's classes as datasets: renamed, deleted and registered through IDataset,
// IDeletableDataset and IClassSchemaChange, the file's tables, catalog and dictionary rows and the
// workspace's class cache kept in step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "com/class_ids.h"
#include "com/error_codes.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/workspace_services.h"
#include "ole/hand_out.h"
#include "test_support/sqlite_fixture.h"
#include "classes/validator_double.h"
#include "dictionary/class_double_registration.h"

namespace sqlite_test {
namespace {

class SqliteClassDatasetTest : public SqliteTest {
 protected:
  static InterfacePtr<IFieldList> ParcelFields() {
    return MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"NAME", kFieldTypeString, 20}});
  }
  std::vector<std::string> Rows(const char* sql) { return PlainConnection(path_).Rows(sql); }
  // After a failed rename to LOTS: the class, its record, its table and the workspace's cache all
  // still name it PARCELS.
  void ExpectStillParcels(IDataset* parcels) {
    SetErrorInfo(0, nullptr);
    BString name;
    EXPECT_EQ(parcels->Name(&name), S_OK);
    EXPECT_EQ(WideTextOf(name), u"PARCELS");
    EXPECT_EQ(Rows("SELECT Name FROM GDB_ObjectClasses"), std::vector<std::string>{"PARCELS"});
    EXPECT_EQ(Rows("SELECT Name FROM KES_Tables WHERE Name IN ('PARCELS', 'LOTS')"), std::vector<std::string>{"PARCELS"});
    InterfacePtr<IRowTable> reopened;
    ASSERT_EQ(Access()->OpenTable(BString(u"PARCELS"), reopened.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(As<IDataset>(reopened).Get(), parcels);
    EXPECT_EQ(Access()->OpenTable(BString(u"LOTS"), reopened.Reset()), kTableNotFound);
    SetErrorInfo(0, nullptr);
  }
  // The file as plain SQL sees it: the stored schema's names, then every row of every GDB_ table.
  static std::vector<std::string> FileContents(const std::u16string& path) {
    auto plain = PlainConnection(path);
    std::vector<std::string> contents = plain.Rows("SELECT type || ' ' || name FROM sqlite_master ORDER BY 1");
    for (const std::string& table : plain.Rows("SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE "
                                               "'GDB\\_%' ESCAPE '\\' ORDER BY 1")) {
      contents.push_back("-- " + table);
      for (const std::string& row : plain.Rows(("SELECT * FROM \"" + table + "\" ORDER BY 1").c_str()))
        contents.push_back(row);
    }
    return contents;
  }
  InterfacePtr<IGeometryClass> CreatePoles(IWorkspace* workspace) {
    InterfacePtr<IGeometryClass> made;
    EXPECT_EQ(As<IWorkspaceTableAccess>(workspace)->CreateFeatureClass(
                  BString(u"POLES"),
                  MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"KIND", kFieldTypeSmallInteger}, {u"SHAPE", kFieldTypeGeometry}})
                      .Get(),
                  nullptr, nullptr, 1, BString(u"SHAPE"), nullptr, made.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    return made;
  }
  // A refusing trigger on `table` for `event` ("UPDATE", "DELETE"), through a plain connection.
  void Refuse(const char* table, const char* event) {
    PlainConnection(path_).Rows((std::string("CREATE TRIGGER refuse_") + event + " BEFORE " + event + " ON " + table +
                                 " BEGIN SELECT RAISE(ABORT, 'refused'); END")
                                    .c_str());
  }

  dictionary_test::ClassDoubleRegistration<classes_test::ValidatorDouble> validatorClass_{CLSID_ObjectClassValidator};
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
  // Released, the renamed class leaves the cache rather than staying there dangling.
  reopened = nullptr;
  parcels = nullptr;
  InterfacePtr<IUnknown> cached;
  EXPECT_EQ(As<IWorkspaceObjectCache>(workspace_)->FindCachedClass(BString(u"LOTS"), cached.Reset()), S_FALSE);
}

TEST_F(SqliteClassDatasetTest, RenameFailingAtTheNameListIsUndoneWhole) {
  auto parcels = As<IDataset>(CreateTable(u"PARCELS", ParcelFields()));
  // Without a row-IO object the name-list step fails after the table, record and cache were renamed.
  ASSERT_EQ(As<IClassRowIO>(parcels)->SetDerivedClassReference(nullptr), S_OK);
  EXPECT_EQ(parcels->Rename(BString(u"LOTS")), E_POINTER);
  ExpectStillParcels(parcels.Get());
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

// A registered feature class deleted through its IDataset::Delete and one deleted through the
// workspace's dataset deletion leave the same file; the class's subtype rules go through the
// validator.
TEST_F(SqliteClassDatasetTest, DeleteThroughTheClassEqualsTheWorkspacesDeletion) {
  ASSERT_EQ(test_support::CreateGeodatabase(factory_.Get(), folder_.path(), "second.geodatabase"), S_OK);
  const std::u16string secondPath = Wide(folder_.path()) + u"/second.geodatabase";
  auto second = Open(secondPath);
  ASSERT_TRUE(second);
  auto mine = CreatePoles(workspace_.Get());
  auto theirs = CreatePoles(second.Get());
  ASSERT_TRUE(mine && theirs);
  ASSERT_EQ(FileContents(path_), FileContents(secondPath)) << "the same start";

  ASSERT_EQ(As<IDataset>(mine)->Delete(), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_NE(classes_test::ValidatorDouble::latest, nullptr);
  EXPECT_EQ(classes_test::ValidatorDouble::latest->calls,
            (std::vector<std::u16string>{u"Initialize", u"DeleteSubtypeRules"}))
      << "the one subtype of a class without subtype field";
  theirs = nullptr;
  ASSERT_TRUE(SUCCEEDED(As<IDatasetDeletion>(second)->DeleteDataset(BString(u"POLES"), kDatasetTypeFeatureClass)))
      << Utf16ToUtf8(PendingError());
  const auto after = FileContents(path_);
  EXPECT_EQ(after, FileContents(secondPath));
  for (const std::string& line : after) EXPECT_EQ(line.find("POLES"), std::string::npos) << line;
}

// A feature class renames its table, spatial index, catalog and records, and deletes them all.
TEST_F(SqliteClassDatasetTest, FeatureClassRenamedThenDeleted) {
  auto poles = As<IDataset>(CreatePoles(workspace_.Get()));
  const auto names = [&] { return Rows("SELECT name FROM sqlite_master WHERE name LIKE '%POLES%' OR name LIKE '%MASTS%' ORDER BY 1"); };
  std::vector<std::string> before = names();
  ASSERT_FALSE(before.empty());
  ASSERT_EQ(poles->Rename(BString(u"MASTS")), S_OK) << Utf16ToUtf8(PendingError());
  std::vector<std::string> renamed = names();
  ASSERT_EQ(renamed.size(), before.size());
  for (size_t i = 0; i < renamed.size(); ++i) EXPECT_EQ(renamed[i].find("POLES"), std::string::npos) << renamed[i];
  EXPECT_EQ(Rows("SELECT o.Name FROM GDB_ObjectClasses o JOIN GDB_FeatureClasses f ON f.ObjectClassID = o.ID"),
            std::vector<std::string>{"MASTS"});
  ASSERT_EQ(poles->Delete(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(names(), std::vector<std::string>{});
  EXPECT_EQ(Rows("SELECT count(*) FROM GDB_ObjectClasses"), std::vector<std::string>{"0"});
  EXPECT_EQ(Rows("SELECT count(*) FROM GDB_FeatureClasses"), std::vector<std::string>{"0"});
  EXPECT_EQ(Rows("SELECT count(*) FROM GDB_FieldInfo"), std::vector<std::string>{"0"});
}

// Rename's record steps refused by the file: the class record (its UPDATE refused) and the metadata
// record (a stored document whose UPDATE is refused). Each leaves table, records, cache and name as
// they were.
TEST_F(SqliteClassDatasetTest, RefusedRecordStepsUndoTheRename) {
  const struct {
    const char* what;
    const char* table;
  } cases[] = {{"class record", "GDB_ObjectClasses"}, {"metadata record", "GDB_UserMetadata"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto parcels = As<IDataset>(CreateTable(u"PARCELS", ParcelFields()));
    Rows("INSERT INTO GDB_UserMetadata (DatabaseName, Owner, Name, DatasetType, Xml) VALUES ('', '', 'PARCELS', 10, x'00')");
    Refuse(c.table, "UPDATE");
    EXPECT_TRUE(FAILED(parcels->Rename(BString(u"LOTS"))));
    ExpectStillParcels(parcels.Get());
    EXPECT_EQ(Rows("SELECT Name FROM GDB_UserMetadata"), std::vector<std::string>{"PARCELS"});
    Rows("DROP TRIGGER refuse_UPDATE");
    ASSERT_EQ(parcels->Delete(), S_OK) << Utf16ToUtf8(PendingError());
    Rows("DELETE FROM GDB_UserMetadata");
  }
}

// The file refuses the rename's commit: a deferred foreign key the class record's update breaks is
// only checked there. The aborted transaction takes back the records, the table takes its old name
// again and the cache its old entry.
TEST_F(SqliteClassDatasetTest, RefusedCommitUndoesTheRename) {
  auto parcels = As<IDataset>(CreateTable(u"PARCELS", ParcelFields()));
  Rows("CREATE TABLE KEEPERS (Id INTEGER PRIMARY KEY)");
  Rows("CREATE TABLE KEPT (Keeper INTEGER REFERENCES KEEPERS (Id) DEFERRABLE INITIALLY DEFERRED)");
  Rows("CREATE TRIGGER orphan_kept AFTER UPDATE ON GDB_ObjectClasses BEGIN INSERT INTO KEPT VALUES (1); END");
  ASSERT_EQ(As<IWorkspace>(Access())->ExecuteSQL(BString(u"PRAGMA foreign_keys = ON")), S_OK);
  EXPECT_TRUE(FAILED(parcels->Rename(BString(u"LOTS"))));
  EXPECT_NE(PendingError().find(u"FOREIGN KEY"), std::u16string::npos) << Utf16ToUtf8(PendingError());
  ExpectStillParcels(parcels.Get());
  EXPECT_EQ(Rows("SELECT count(*) FROM KEPT"), std::vector<std::string>{"0"});
  // Nothing of the failed attempt stays in the way of the next one.
  Rows("DROP TRIGGER orphan_kept");
  ASSERT_EQ(parcels->Rename(BString(u"LOTS")), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(Rows("SELECT Name FROM GDB_ObjectClasses"), std::vector<std::string>{"LOTS"});
}

}  // namespace
}  // namespace sqlite_test
