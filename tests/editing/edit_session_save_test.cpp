// Saving and discarding an edit session's delta table on real geodatabase files: the base rows
// deleted, rewritten and appended, on both sides of the 30-ID lists; the change log of each state
// with earlier rows turned or removed, a relationship class's under its own ID; each change-log
// statement's and each base write's failure failing the save while the delta table stays;
// discarding, which leaves the base table alone. The delta rows are written straight into the delta
// table, in its row format, as the session's row operations write them.
#include <string>
#include <vector>

#include "com/class_ids.h"
#include "editing/edit_session.h"
#include "editing/edit_session_delta.h"
#include "interfaces/classes.h"
#include "interfaces/editing.h"
#include "interfaces/relationships.h"
#include "interfaces/workspace.h"
#include "test_support/sqlite_fixture.h"

namespace edit_session_save_test {
namespace {

using sqlite_test::As;
using sqlite_test::Create;
using sqlite_test::MakeFields;
using sqlite_test::PendingError;
using sqlite_test::PlainConnection;

TEST(ObjectIdListClauseTest, WritesTheTwoListForms) {
  const struct {
    std::vector<LONG> ids;
    bool spaced;
    const char16_t* expected;
  } cases[] = {
      {{4, 9, 12}, false, u"\"OBJECTID\" IN (4, 9, 12) "},
      {{4, 9, 12}, true, u"\"OBJECTID\" IN ( 4, 9, 12 ) "},
      {{7}, false, u"\"OBJECTID\" IN (7) "},
      {{7}, true, u"\"OBJECTID\" IN ( 7 ) "},
  };
  for (const auto& c : cases)
    EXPECT_EQ(std::u16string(ObjectIdListClause(u"\"OBJECTID\"", c.ids, c.spaced).View()), c.expected);
}

// What the save tests share: a bound and started session over `table_` of a workspace's file, its
// prepared delta table, and the rows written into it.
class SaveTestBase {
 protected:
  // Binds and starts a session over `table`, prepares its delta table and holds it.
  void StartSession(IRowTable* table) {
    session_ = Create<IDeltaEditSession>(CLSID_EditSession);
    ASSERT_EQ(session_->BindTable(table), S_OK);
    ASSERT_EQ(session_->BeginSession(VARIANT_TRUE), S_OK);
    ASSERT_EQ(static_cast<EditSession*>(session_.Get())->PrepareDelta(), S_OK) << Utf16ToUtf8(PendingError());
    delta_.Assign(static_cast<EditSession*>(session_.Get())->DeltaTable());
    ASSERT_TRUE(delta_);
  }

  // A delta row (NAME, VALUE base fields) of base row `id`.
  void Delta(LONG isNew, LONG isDeleted, LONG id, const char16_t* name = u"x", LONG value = 0) {
    sqlite_test::Insert(delta_.Get(), {Variant(), Variant(int32_t(isNew)), Variant(int32_t(isDeleted)),
                                       Variant(int32_t(id)), Variant(name), Variant(int32_t(value))});
  }

  InterfacePtr<IDeltaEditSession> session_;
  InterfacePtr<IRowTable> delta_;
};

// The database variant, over Parcels (OBJECTID, NAME, VALUE not nullable) in a geodatabase file.
class DatabaseSaveTest : public sqlite_test::SqliteTest, protected SaveTestBase {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    parcels_ = CreateTable(u"Parcels", MakeFields({{u"OBJECTID", kFieldTypeOID},
                                                   {u"NAME", kFieldTypeString, 20},
                                                   {u"VALUE", kFieldTypeInteger, 0, false}}));
    ASSERT_TRUE(parcels_);
    ASSERT_EQ(As<IObjectClassSchema>(parcels_)->ObjectClassID(&classId_), S_OK);
  }

  void TearDown() override {
    delta_ = nullptr;
    session_ = nullptr;
    parcels_ = nullptr;
    SqliteTest::TearDown();
  }

  // `count` base rows named "base".
  void AddBaseRows(LONG count) {
    for (LONG i = 0; i < count; ++i)
      sqlite_test::Insert(parcels_.Get(), {Variant(), Variant(u"base"), Variant(int32_t{1})});
  }

  void Start() { StartSession(parcels_.Get()); }

  // Runs `sql` through the workspace.
  void Sql(const std::u16string& sql) {
    ASSERT_EQ(workspace_->ExecuteSQL(BString(sql.c_str())), S_OK) << Utf16ToUtf8(PendingError());
  }

  // An earlier change-log row of Parcels.
  void LogRow(LONG objectId, LONG state, LONG classId = -2, LONG datasetType = 5) {
    Sql(u"INSERT INTO GDB_ReplicaChanges (ClassID, ObjectID, State, DatasetType) VALUES (" +
        Utf8ToUtf16(std::to_string(classId == -2 ? classId_ : classId) + ", " + std::to_string(objectId) + ", " +
                    std::to_string(state) + ", " + std::to_string(datasetType)) +
        u")");
  }

  std::vector<std::string> BaseRows() {
    return PlainConnection(path_).Rows("SELECT OBJECTID, NAME, VALUE FROM Parcels ORDER BY OBJECTID");
  }
  std::vector<std::string> ChangeLog() {
    return PlainConnection(path_).Rows(
        "SELECT ClassID, ObjectID, State, DatasetType FROM GDB_ReplicaChanges ORDER BY ClassID, ObjectID, State, "
        "DatasetType");
  }
  std::string Row(LONG objectId, LONG state, LONG classId = -2, LONG datasetType = 5) {
    return std::to_string(classId == -2 ? classId_ : classId) + "|" + std::to_string(objectId) + "|" +
           std::to_string(state) + "|" + std::to_string(datasetType);
  }
  bool DeltaTableExists() {
    return PlainConnection(path_).Rows("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'DELTA_Parcels%'")[0] == "1";
  }
  bool InTransaction() {
    VARIANT_BOOL open = VARIANT_FALSE;
    EXPECT_EQ(As<IWorkspaceTransactions>(workspace_)->IsInTransaction(&open), S_OK);
    return open != VARIANT_FALSE;
  }

  // Base rows 1 to 6; a delta of each state: 4 changed, 3, 5 and 6 deleted (5 updated and 6 inserted
  // in an earlier session), 7 created, 8 created and deleted again (created rows are in the delta
  // table alone, under IDs the session reserved).
  void EditEachState() {
    AddBaseRows(6);
    Start();
    Delta(0, 0, 4, u"changed", 40);
    Delta(0, 1, 3);
    Delta(0, 1, 5);
    Delta(0, 1, 6);
    Delta(1, 0, 7, u"created", 70);
    Delta(1, 1, 8);
    LogRow(5, 1);
    LogRow(6, 0);
    LogRow(5, 1, classId_ + 100);  // another class's row of the same ID
    LogRow(6, 0, -2, 11);          // a relationship class's row of the same IDs
  }

  InterfacePtr<IRowTable> parcels_;
  LONG classId_ = -1;
};

TEST_F(DatabaseSaveTest, SavingAppliesEachStateAndLogsIt) {
  EditEachState();
  ASSERT_EQ(session_->EndSession(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_FALSE(DeltaTableExists());
  EXPECT_EQ(BaseRows(), (std::vector<std::string>{"1|base|1", "2|base|1", "4|changed|40", "7|created|70"}));
  // Inserted 7, updated 4, deleted 3, 5 and 6: 5's earlier update turned into a second deletion, 6's
  // earlier insertion removed (inserted and deleted since the log began); the other class's and
  // dataset type's rows untouched; 8 never logged.
  EXPECT_EQ(ChangeLog(), (std::vector<std::string>{Row(3, 2), Row(4, 1), Row(5, 2), Row(5, 2), Row(6, 0, -2, 11),
                                                   Row(6, 2), Row(7, 0), Row(5, 1, classId_ + 100)}));
  // A fresh workspace reads the saved rows.
  parcels_ = nullptr;
  Reopen();
  EXPECT_EQ(sqlite_test::Ids(OpenTable(u"Parcels").Get(), nullptr), (std::vector<LONG>{1, 2, 4, 7}));
}

TEST_F(DatabaseSaveTest, BatchesOnBothSidesOfThirtyIds) {
  // (deleted rows, changed rows): lists of 30 close at once; an open list is used at the end.
  const struct {
    LONG deleted, changed;
  } cases[] = {{0, 0}, {1, 0}, {0, 1}, {29, 30}, {30, 31}, {31, 29}, {60, 61}, {61, 60}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.deleted) + " deleted, " + std::to_string(c.changed) + " changed");
    Sql(u"DELETE FROM Parcels");
    Sql(u"DELETE FROM GDB_ReplicaChanges");
    AddBaseRows(c.deleted + c.changed + 1);
    const LONG first = std::stol(BaseRows()[0]);  // the provider never gives IDs out twice
    Start();
    for (LONG i = 0; i < c.deleted; ++i) Delta(0, 1, first + i);
    for (LONG i = 0; i < c.changed; ++i) Delta(0, 0, first + c.deleted + i, u"changed", i);
    ASSERT_EQ(session_->EndSession(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
    PlainConnection plain(path_);
    EXPECT_EQ(plain.Rows("SELECT COUNT(*) FROM Parcels"), std::vector<std::string>{std::to_string(c.changed + 1)});
    EXPECT_EQ(
        plain.Rows("SELECT COUNT(*), COALESCE(SUM(VALUE), 0) FROM Parcels WHERE NAME = 'changed'"),
        std::vector<std::string>{std::to_string(c.changed) + "|" + std::to_string(c.changed * (c.changed - 1) / 2)});
    EXPECT_EQ(plain.Rows("SELECT State, COUNT(*) FROM GDB_ReplicaChanges GROUP BY State ORDER BY State"), [&] {
      std::vector<std::string> rows;
      if (c.changed) rows.push_back("1|" + std::to_string(c.changed));
      if (c.deleted) rows.push_back("2|" + std::to_string(c.deleted));
      return rows;
    }());
  }
}

TEST_F(DatabaseSaveTest, AFailingChangeLogStatementFailsTheSaveAndKeepsTheDelta) {
  EditEachState();
  const std::vector<std::string> before = BaseRows();
  const std::vector<std::string> logBefore = ChangeLog();
  // One trigger per statement, each refusing only what that statement writes.
  const char* const refusals[] = {
      "BEFORE INSERT ON GDB_ReplicaChanges WHEN NEW.State = 2",  // 1: deletions logged
      "BEFORE UPDATE ON GDB_ReplicaChanges",                     // 2: earlier updates turned
      "BEFORE DELETE ON GDB_ReplicaChanges",                     // 3: earlier insertions removed
      "BEFORE INSERT ON GDB_ReplicaChanges WHEN NEW.State = 0",  // 4: insertions logged
      "BEFORE INSERT ON GDB_ReplicaChanges WHEN NEW.State = 1",  // 5: updates logged
  };
  for (const char* refusal : refusals) {
    SCOPED_TRACE(refusal);
    ASSERT_EQ(PlainConnection(path_).Rows(std::string("CREATE TRIGGER refuse ") + refusal +
                                          " BEGIN SELECT RAISE(ABORT, 'refused'); END"),
              std::vector<std::string>{});
    EXPECT_EQ(session_->EndSession(VARIANT_TRUE), E_FAIL);
    EXPECT_FALSE(InTransaction());  // its own transaction aborted
    EXPECT_TRUE(DeltaTableExists());
    EXPECT_EQ(BaseRows(), before);  // the batches applied before the failure rolled back
    EXPECT_EQ(ChangeLog(), logBefore);
    ASSERT_EQ(PlainConnection(path_).Rows("DROP TRIGGER refuse"), std::vector<std::string>{});
  }
  // Inside the caller's transaction a failure leaves that transaction to its starter.
  ASSERT_EQ(PlainConnection(path_).Rows(std::string("CREATE TRIGGER refuse ") + refusals[4] +
                                        " BEGIN SELECT RAISE(ABORT, 'refused'); END"),
            std::vector<std::string>{});
  ASSERT_EQ(As<IWorkspaceTransactions>(workspace_)->StartTransaction(), S_OK);
  EXPECT_EQ(session_->EndSession(VARIANT_TRUE), E_FAIL);
  EXPECT_TRUE(InTransaction());
  ASSERT_EQ(As<IWorkspaceTransactions>(workspace_)->AbortTransaction(), S_OK);
  ASSERT_EQ(PlainConnection(path_).Rows("DROP TRIGGER refuse"), std::vector<std::string>{});
  EXPECT_EQ(BaseRows(), before);
  // The kept delta saves once nothing refuses.
  EXPECT_EQ(session_->EndSession(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(BaseRows(), (std::vector<std::string>{"1|base|1", "2|base|1", "4|changed|40", "7|created|70"}));
  EXPECT_FALSE(DeltaTableExists());
}

// Each kind of base write refused in turn (a changed row's update, a deleted row's delete, a created
// row's insert): the save fails, nothing of it stays, and the kept delta saves once nothing refuses.
TEST_F(DatabaseSaveTest, AFailingBaseWriteFailsTheSave) {
  AddBaseRows(2);
  Start();
  Delta(0, 0, 1, u"x", 1);
  Delta(0, 1, 2);
  Delta(1, 0, 3, u"new", 3);
  for (const char16_t* refused : {u"UPDATE", u"DELETE", u"INSERT"}) {
    SCOPED_TRACE(Utf16ToUtf8(refused));
    Sql(std::u16string(u"CREATE TRIGGER refuse BEFORE ") + refused +
        u" ON Parcels BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_EQ(session_->EndSession(VARIANT_TRUE), E_FAIL);
    EXPECT_TRUE(DeltaTableExists());
    EXPECT_EQ(BaseRows(), (std::vector<std::string>{"1|base|1", "2|base|1"}));
    EXPECT_EQ(ChangeLog(), std::vector<std::string>{});
    Sql(u"DROP TRIGGER refuse");
  }
  EXPECT_EQ(session_->EndSession(VARIANT_TRUE), S_OK);
  EXPECT_EQ(BaseRows(), (std::vector<std::string>{"1|x|1", "3|new|3"}));
}

TEST_F(DatabaseSaveTest, DiscardingLeavesTheBaseTableAndTheLogAsTheyWere) {
  EditEachState();
  // A table that refuses every write: the discard writes none.
  for (const char* refused : {"INSERT", "UPDATE", "DELETE"})
    ASSERT_EQ(PlainConnection(path_).Rows(std::string("CREATE TRIGGER refuse") + refused + " BEFORE " + refused +
                                          " ON Parcels BEGIN SELECT RAISE(ABORT, 'refused'); END"),
              std::vector<std::string>{});
  const std::vector<std::string> unedited = {"1|base|1", "2|base|1", "3|base|1", "4|base|1", "5|base|1", "6|base|1"};
  ASSERT_EQ(session_->EndSession(VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(BaseRows(), unedited);
  EXPECT_FALSE(DeltaTableExists());
  // Any value but VARIANT_TRUE discards.
  Start();
  Delta(1, 0, 9, u"created", 9);
  Delta(0, 0, 1, u"changed", 10);
  ASSERT_EQ(session_->EndSession(VARIANT_BOOL(1)), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(BaseRows(), unedited);
  EXPECT_EQ(ChangeLog(),
            (std::vector<std::string>{Row(5, 1), Row(6, 0), Row(6, 0, -2, 11), Row(5, 1, classId_ + 100)}));
}

TEST_F(DatabaseSaveTest, ATableWithoutAChangeLogSavesWithoutOne) {
  // A table without a class ID, and a file without GDB_ReplicaChanges.
  auto plain = CreateTableWithoutRecords(
      u"Plain",
      MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"NAME", kFieldTypeString, 20}, {u"VALUE", kFieldTypeInteger}}));
  sqlite_test::Insert(plain.Get(), {Variant(), Variant(u"a"), Variant(int32_t{1})});
  StartSession(plain.Get());
  EXPECT_EQ(static_cast<EditSession*>(session_.Get())->ChangeLogMode(), 0);
  Delta(0, 0, 1, u"b", 2);
  ASSERT_EQ(session_->EndSession(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(PlainConnection(path_).Rows("SELECT NAME, VALUE FROM Plain"), std::vector<std::string>{"b|2"});

  AddBaseRows(1);
  Sql(u"DROP TABLE GDB_ReplicaChanges");
  Start();
  EXPECT_EQ(static_cast<EditSession*>(session_.Get())->ChangeLogMode(), 0);
  Delta(0, 1, 1);
  ASSERT_EQ(session_->EndSession(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(BaseRows(), std::vector<std::string>{});
}

TEST_F(DatabaseSaveTest, ARelationshipClassLogsItsChangesUnderItsOwnId) {
  auto owners = CreateTable(u"Owners", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"NAME", kFieldTypeString, 20}}));
  auto settings = Create<IPropertyCollection>(CLSID_PropertySet);
  settings->SetProperty(BString(u"Cardinality"), Variant(int32_t(kCardinalityManyToMany)));
  settings->SetProperty(BString(u"OriginPrimaryKey"), Variant(u"OBJECTID"));
  settings->SetProperty(BString(u"DestPrimaryKey"), Variant(u"OBJECTID"));
  settings->SetProperty(BString(u"OriginForeignKey"), Variant(u"PARCEL_KEY"));
  settings->SetProperty(BString(u"DestForeignKey"), Variant(u"OWNER_KEY"));
  InterfacePtr<IUnknown> owns;
  ASSERT_EQ(
      Access()->CreateRelationshipClass(BString(u"Owns"), parcels_.Get(), owners.Get(), settings.Get(), owns.Reset()),
      S_OK)
      << Utf16ToUtf8(PendingError());
  LONG relationshipClassId = -1;
  ASSERT_EQ(As<IRelationshipClassAccess>(owns)->RelClassID(&relationshipClassId), S_OK);
  Sql(u"INSERT INTO Owns (PARCEL_KEY, OWNER_KEY) VALUES (1, 1)");
  StartSession(As<IRowTable>(owns).Get());
  EXPECT_EQ(static_cast<EditSession*>(session_.Get())->ChangeLogMode(), 2);
  sqlite_test::Insert(delta_.Get(), {Variant(), Variant(int32_t{0}), Variant(int32_t{0}), Variant(int32_t{1}),
                                     Variant(int32_t{1}), Variant(int32_t{2})});
  ASSERT_EQ(session_->EndSession(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(PlainConnection(path_).Rows("SELECT OBJECTID, PARCEL_KEY, OWNER_KEY FROM Owns"),
            std::vector<std::string>{"1|1|2"});
  EXPECT_EQ(ChangeLog(), std::vector<std::string>{Row(1, 1, relationshipClassId, 11)});
}

// The file variant, over roads (OBJECTID, NAME, VALUE) in a file made without system tables.
class FileSaveTest : public ::testing::Test, protected SaveTestBase {
 protected:
  void SetUp() override {
    SetErrorInfo(0, nullptr);
    factory_ = test_support::NewSqliteFactory();
    auto properties = Create<IPropertyCollection>(CLSID_PropertySet);
    ASSERT_EQ(properties->SetProperty(BString(u"SYSTEM_TABLES"), Variant(u"FALSE")), S_OK);
    ASSERT_EQ(factory_->Create(BString(Utf8ToUtf16(folder_.path()).c_str()), BString(u"plain.geodatabase"),
                               properties.Get(), nullptr),
              S_OK)
        << Utf16ToUtf8(PendingError());
    ASSERT_EQ(factory_->OpenFromFile(BString(path_.c_str()), 0, workspace_.Reset()), S_OK);
    ASSERT_EQ(As<IWorkspaceTableAccess>(workspace_)
                  ->CreateTable(BString(u"roads"),
                                MakeFields({{u"OBJECTID", kFieldTypeOID},
                                            {u"NAME", kFieldTypeString, 20},
                                            {u"VALUE", kFieldTypeInteger}})
                                    .Get(),
                                nullptr, nullptr, nullptr, roads_.Reset()),
              S_OK);
  }

  void AddBaseRows(LONG count) {
    for (LONG i = 0; i < count; ++i)
      sqlite_test::Insert(roads_.Get(), {Variant(), Variant(u"base"), Variant(int32_t{1})});
  }
  void Start() {
    StartSession(roads_.Get());
    ASSERT_TRUE(static_cast<EditSession*>(session_.Get())->FileVariant());
  }
  std::vector<std::string> BaseRows() {
    return PlainConnection(path_).Rows("SELECT OBJECTID, NAME, VALUE FROM roads ORDER BY OBJECTID");
  }

  TempFolder folder_;
  std::u16string path_ = Utf8ToUtf16(folder_.path()) + u"/plain.geodatabase";
  InterfacePtr<IWorkspaceProviderFactory> factory_;
  InterfacePtr<IWorkspace> workspace_;
  InterfacePtr<IRowTable> roads_;
};

TEST_F(FileSaveTest, SavingAppendsCreatedRowsUnderTheirIdsAndDeletesInOneList) {
  AddBaseRows(40);
  Start();
  Delta(0, 0, 1, u"changed", 10);
  for (LONG id = 2; id <= 32; ++id) Delta(0, 1, id);  // 31 deletions, one list
  Delta(1, 0, 42, u"second", 42);                     // appended in the order met, under their IDs
  Delta(1, 0, 41, u"first", 41);
  Delta(1, 1, 40);  // created and deleted again: its ID is base row 40's here, which stays
  ASSERT_EQ(session_->EndSession(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  std::vector<std::string> expected = {"1|changed|10"};
  for (LONG id = 33; id <= 40; ++id) expected.push_back(std::to_string(id) + "|base|1");
  expected.push_back("41|first|41");
  expected.push_back("42|second|42");
  // A fresh workspace reads the appended rows.
  session_ = nullptr;
  delta_ = nullptr;
  roads_ = nullptr;
  workspace_ = nullptr;
  ASSERT_EQ(factory_->OpenFromFile(BString(path_.c_str()), 0, workspace_.Reset()), S_OK);
  InterfacePtr<IRowTable> reopened;
  ASSERT_EQ(As<IWorkspaceTableAccess>(workspace_)->OpenTable(BString(u"roads"), reopened.Reset()), S_OK);
  EXPECT_EQ(sqlite_test::Ids(reopened.Get(), nullptr).size(), expected.size());
  EXPECT_EQ(BaseRows(), expected);
}

TEST_F(FileSaveTest, BatchesOfChangedRowsOnBothSidesOfThirty) {
  for (LONG changed : {30, 31, 61}) {
    SCOPED_TRACE(changed);
    ASSERT_EQ(workspace_->ExecuteSQL(BString(u"DELETE FROM roads")), S_OK);
    AddBaseRows(changed);
    const LONG first = std::stol(BaseRows()[0]);
    Start();
    for (LONG i = 0; i < changed; ++i) Delta(0, 0, first + i, u"changed", 1);
    ASSERT_EQ(session_->EndSession(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(PlainConnection(path_).Rows("SELECT COUNT(*) FROM roads WHERE NAME = 'changed'"),
              std::vector<std::string>{std::to_string(changed)});
  }
}

TEST_F(FileSaveTest, ACreatedRowWhoseIdIsTakenFailsTheSave) {
  AddBaseRows(3);
  Start();
  Delta(0, 0, 1, u"changed", 10);
  Delta(1, 0, 3, u"clash", 3);
  EXPECT_EQ(session_->EndSession(VARIANT_TRUE), E_FAIL);
  EXPECT_EQ(BaseRows(), (std::vector<std::string>{"1|base|1", "2|base|1", "3|base|1"}));
  // Discarding leaves the base table as it is: created rows never reached it.
  EXPECT_EQ(session_->EndSession(VARIANT_FALSE), S_OK);
  EXPECT_EQ(BaseRows(), (std::vector<std::string>{"1|base|1", "2|base|1", "3|base|1"}));
  EXPECT_EQ(PlainConnection(path_).Rows("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'DELTA_roads%'"),
            std::vector<std::string>{"0"});
}

}  // namespace
}  // namespace edit_session_save_test
