// The workspace's edit session on a real geodatabase file, where SQLite's own parts show: starting
// and stopping reach every open feature dataset and class (and those opened while editing join),
// delta tables never take part, an edit operation runs in a savepoint that an abort rolls back
// (delta rows and base rows alike), writes refused by a trigger, the write-ahead log while a session
// is open, and objects freed with their class. What every provider answers alike is in
// tests/providers/contract/edit_session_contract_test.cpp.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "com/error_codes.h"
#include "com/module.h"
#include "editing/edit_session.h"
#include "interfaces/editing.h"
#include "sqlite/sqlite_object_class.h"
#include "sqlite/sqlite_workspace.h"
#include "test_support/sqlite_fixture.h"

namespace sqlite_workspace_editing_test {
namespace {

using sqlite_test::As;
using sqlite_test::IdsAndNames;
using sqlite_test::MakeFields;
using sqlite_test::PendingError;
using sqlite_test::PlainConnection;

class SqliteWorkspaceEditingTest : public sqlite_test::SqliteTest {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    editing_ = As<IWorkspaceEditing>(workspace_);
  }

  static InterfacePtr<IFieldList> Fields() {
    return MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"NAME", kFieldTypeString, 20}});
  }

  // Whether `participant` answers that it is being edited.
  template <class I>
  static bool Edited(const InterfacePtr<I>& participant) {
    auto sink = InterfacePtr<IEditSessionSink>::ConstructQuery(participant);
    VARIANT_BOOL edited = VARIANT_FALSE;
    EXPECT_TRUE(sink && SUCCEEDED(sink->IsBeingEdited(&edited)));
    return edited != VARIANT_FALSE;
  }

  // The edit session `table` keeps while it is edited, with its delta table prepared.
  static EditSession& PreparedSession(const InterfacePtr<IRowTable>& table) {
    IEditSessionControl* control = dynamic_cast<SqliteObjectClass&>(*table.Get()).EditSessionForTesting();
    EXPECT_TRUE(control);
    auto& session = *static_cast<EditSession*>(control);
    EXPECT_EQ(session.PrepareDelta(), S_OK) << Utf16ToUtf8(PendingError());
    return session;
  }

  // Stores `name` in the row 1 of `table` in an edit operation of `editing`'s open session.
  static void RenameInOperation(IWorkspaceEditing* editing, IRowTable* table, const char16_t* name) {
    ASSERT_EQ(editing->StartEditOperation(), S_OK);
    InterfacePtr<IStoredRow> row;
    ASSERT_EQ(table->GetRow(1, row.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(row->PutValue(1, Variant(name)), S_OK);
    ASSERT_EQ(row->Store(), S_OK) << Utf16ToUtf8(PendingError());
    row = nullptr;
    ASSERT_EQ(editing->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
  }

  std::string Count(const std::string& table) {
    return PlainConnection(path_).Rows("SELECT COUNT(*) FROM " + table)[0];
  }

  InterfacePtr<IWorkspaceEditing> editing_;
};

TEST_F(SqliteWorkspaceEditingTest, StartingAndStoppingReachEveryOpenDatasetAndClass) {
  const LONG city = CreateFeatureDataset(u"City");
  CreateClassInDataset(city, u"Lots", Fields());
  CreateClassInDataset(CreateFeatureDataset(u"Harbour"), u"Docks", Fields());
  auto parcels = CreateTable(u"Parcels", Fields());
  CreateTable(u"Roads", Fields());
  CreateTable(u"Rivers", Fields());
  auto dataset = OpenDataset(u"City");
  InterfacePtr<IObjectClassSchema> lots;
  ASSERT_EQ(As<IObjectClassContainer>(dataset)->ObjectClassByName(BString(u"Lots"), lots.Reset()), S_OK);

  ASSERT_EQ(editing_->StartEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_TRUE(Edited(dataset));
  EXPECT_TRUE(Edited(lots));     // through its dataset
  EXPECT_TRUE(Edited(parcels));  // outside any dataset
  // A class opened while editing joins; one opened inside an operation joins the operation too, so
  // that an abort takes its writes back.
  auto roads = OpenTable(u"Roads");
  EXPECT_TRUE(Edited(roads));
  auto harbour = OpenDataset(u"Harbour");
  EXPECT_TRUE(Edited(harbour));
  InterfacePtr<IObjectClassSchema> docks;
  ASSERT_EQ(As<IObjectClassContainer>(harbour)->ObjectClassByName(BString(u"Docks"), docks.Reset()), S_OK);
  EXPECT_TRUE(Edited(docks));
  ASSERT_EQ(editing_->StartEditOperation(), S_OK);
  auto rivers = OpenTable(u"Rivers");
  EXPECT_TRUE(Edited(rivers));
  sqlite_test::Insert(rivers.Get(), {Variant(), Variant(u"Nile")});
  // The delta table a session prepares is opened as a class but never edited.
  const std::u16string deltaName = sqlite_test::DatasetNameOf(PreparedSession(parcels).DeltaTable());
  EXPECT_FALSE(Edited(OpenTable(deltaName.c_str())));
  ASSERT_EQ(editing_->AbortEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(Count("Rivers"), "0");

  ASSERT_EQ(editing_->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_FALSE(Edited(dataset));
  EXPECT_FALSE(Edited(lots));
  EXPECT_FALSE(Edited(harbour));
  EXPECT_FALSE(Edited(docks));
  for (const auto& table : {parcels, roads, rivers}) EXPECT_FALSE(Edited(table));
  EXPECT_EQ(PlainConnection(path_).Rows("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'DELTA%'"),
            std::vector<std::string>{"0"});
}

TEST_F(SqliteWorkspaceEditingTest, AnAbortedOperationLeavesNoDeltaRows) {
  auto parcels = CreateTable(u"Parcels", Fields());
  sqlite_test::Insert(parcels.Get(), {Variant(), Variant(u"north")});
  ASSERT_EQ(editing_->StartEditing(VARIANT_TRUE), S_OK);
  PreparedSession(parcels);
  auto delta = OpenTable(Utf8ToUtf16(sqlite_test::DeltaTableIn(path_, "Parcels")).c_str());
  const auto changeRowOne = [&](const char16_t* name) {
    sqlite_test::Insert(delta.Get(),
                        {Variant(), Variant(int32_t{0}), Variant(int32_t{0}), Variant(int32_t{1}), Variant(name)});
  };

  // Inside the operation the workspace's transaction is the operation's.
  ASSERT_EQ(editing_->StartEditOperation(), S_OK);
  changeRowOne(u"aborted");
  sqlite_test::Insert(parcels.Get(), {Variant(), Variant(u"aborted")});
  EXPECT_EQ(As<IWorkspaceTransactions>(workspace_)->StartTransaction(), S_FALSE);
  ASSERT_EQ(editing_->AbortEditOperation(), S_OK);
  EXPECT_EQ(Count(sqlite_test::DeltaTableIn(path_, "Parcels")), "0");
  EXPECT_EQ(Count("Parcels"), "1");

  // A stopped operation keeps what it wrote, visible to another connection at once.
  ASSERT_EQ(editing_->StartEditOperation(), S_OK);
  changeRowOne(u"kept");
  ASSERT_EQ(editing_->StopEditOperation(), S_OK);
  EXPECT_EQ(Count(sqlite_test::DeltaTableIn(path_, "Parcels")), "1");

  // Stopping the workspace's editing saves the class's delta rows and logs them.
  delta = nullptr;
  ASSERT_EQ(editing_->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  LONG classId = -1;
  ASSERT_EQ(As<IObjectClassSchema>(parcels)->ObjectClassID(&classId), S_OK);
  parcels = nullptr;
  Reopen();
  EXPECT_EQ(sqlite_test::Ids(OpenTable(u"Parcels").Get(), nullptr), std::vector<LONG>{1});
  EXPECT_EQ(PlainConnection(path_).Rows("SELECT NAME FROM Parcels"), std::vector<std::string>{"kept"});
  EXPECT_EQ(PlainConnection(path_).Rows("SELECT ClassID, ObjectID, State FROM GDB_ReplicaChanges"),
            std::vector<std::string>{std::to_string(classId) + "|1|1"});
}

// A full recycling search passes over the edited IDs the session keeps (read again only once the
// workspace's change stamp moved); a filtered search leaves them out in SQL. After every kind of
// step, in two classes edited together, both show the rows as edited, the full search kept inside an
// operation its abort rolls back included; a fresh workspace shows what was saved.
TEST_F(SqliteWorkspaceEditingTest, AFullSearchFollowsEveryStepOfTheSession) {
  auto parcels = CreateTable(u"Parcels", Fields());
  auto roads = CreateTable(u"Roads", Fields());
  for (const char16_t* name : {u"a", u"b", u"c", u"d"}) sqlite_test::Insert(parcels.Get(), {Variant(), Variant(name)});
  for (const char16_t* name : {u"r", u"s"}) sqlite_test::Insert(roads.Get(), {Variant(), Variant(name)});
  const auto expect = [&](const char* step, const std::vector<std::string>& parcelRows,
                          const std::vector<std::string>& roadRows) {
    for (const auto& [table, rows] : {std::pair{parcels.Get(), parcelRows}, {roads.Get(), roadRows}}) {
      EXPECT_EQ(IdsAndNames(table, nullptr, VARIANT_TRUE), rows) << step;
      EXPECT_EQ(IdsAndNames(table, sqlite_test::Filter(u"OBJECTID > 0").Get(), VARIANT_TRUE), rows)
          << step << ", filtered";
    }
  };
  const auto store = [&](IRowTable* table, LONG id, const char16_t* name) {
    InterfacePtr<IStoredRow> row;
    EXPECT_EQ(table->GetRow(id, row.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(row->PutValue(1, Variant(name)), S_OK);
    EXPECT_EQ(row->Store(), S_OK) << Utf16ToUtf8(PendingError());
  };
  const auto remove = [&](IRowTable* table, LONG id) {
    InterfacePtr<IStoredRow> row;
    ASSERT_EQ(table->GetRow(id, row.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(row->Delete(), S_OK) << Utf16ToUtf8(PendingError());
  };
  const std::vector<std::string> unedited = {"1|a", "2|b", "3|c", "4|d"}, roadsUnedited = {"1|r", "2|s"};

  ASSERT_EQ(editing_->StartEditing(VARIANT_TRUE), S_OK);
  expect("before any edit", unedited, roadsUnedited);
  ASSERT_EQ(editing_->StartEditOperation(), S_OK);
  store(parcels.Get(), 2, u"b2");
  ASSERT_EQ(editing_->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
  expect("stored", {"1|a", "2|b2", "3|c", "4|d"}, roadsUnedited);
  ASSERT_EQ(editing_->StartEditOperation(), S_OK);
  remove(parcels.Get(), 3);
  sqlite_test::Insert(roads.Get(), {Variant(), Variant(u"t")});
  ASSERT_EQ(editing_->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
  const std::vector<std::string> removed = {"1|a", "2|b2", "4|d"}, roadsAdded = {"1|r", "2|s", "3|t"};
  expect("deleted and created", removed, roadsAdded);
  auto parcelSink = As<IEditSessionSink>(parcels);
  auto roadSink = As<IEditSessionSink>(roads);
  ASSERT_EQ(parcelSink->Undo(), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(roadSink->Undo(), S_OK) << Utf16ToUtf8(PendingError());
  expect("undone", {"1|a", "2|b2", "3|c", "4|d"}, roadsUnedited);
  ASSERT_EQ(parcelSink->Redo(), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(roadSink->Redo(), S_OK) << Utf16ToUtf8(PendingError());
  expect("redone", removed, roadsAdded);

  // Searched inside the operation after its writes, then rolled back with it.
  ASSERT_EQ(editing_->StartEditOperation(), S_OK);
  store(parcels.Get(), 4, u"d2");
  store(roads.Get(), 1, u"r2");
  expect("inside the operation", {"1|a", "2|b2", "4|d2"}, {"1|r2", "2|s", "3|t"});
  ASSERT_EQ(editing_->AbortEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
  expect("aborted", removed, roadsAdded);

  // A refused write fails its own store and writes nothing; the row before it stays written, the
  // operation ends, nothing is written once the cause is gone, and the abort takes the rest back.
  const std::u16string refuse = u"CREATE TRIGGER refuse BEFORE INSERT ON " +
                               Utf8ToUtf16(sqlite_test::DeltaTableIn(path_, "Parcels")) +
                               u" WHEN NEW.OBJECTID = 4 BEGIN SELECT RAISE(ABORT, 'no'); END";
  ASSERT_EQ(Execute(refuse.c_str()),
            S_OK)
      << Utf16ToUtf8(PendingError());
  ASSERT_EQ(editing_->StartEditOperation(), S_OK);
  store(parcels.Get(), 1, u"a3");
  {
    InterfacePtr<IStoredRow> row;
    ASSERT_EQ(parcels->GetRow(4, row.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(row->PutValue(1, Variant(u"refused")), S_OK);
    EXPECT_TRUE(FAILED(row->Store()));
    EXPECT_NE(Utf16ToUtf8(PendingError()).find("no"), std::string::npos);
  }
  expect("a refused write", {"1|a3", "2|b2", "4|d"}, roadsAdded);
  EXPECT_EQ(editing_->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(Execute(u"DROP TRIGGER refuse"), S_OK);
  expect("a refused write, its cause gone", {"1|a3", "2|b2", "4|d"}, roadsAdded);
  ASSERT_EQ(parcelSink->Undo(), S_OK) << Utf16ToUtf8(PendingError());
  expect("the refused write's operation undone", removed, roadsAdded);

  ASSERT_EQ(editing_->StopEditing(VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
  expect("discarded", unedited, roadsUnedited);
  ASSERT_EQ(editing_->StartEditing(VARIANT_TRUE), S_OK);
  ASSERT_EQ(editing_->StartEditOperation(), S_OK);
  store(parcels.Get(), 1, u"a2");
  ASSERT_EQ(editing_->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
  const std::vector<std::string> saved = {"1|a2", "2|b", "3|c", "4|d"};
  expect("edited again", saved, roadsUnedited);
  ASSERT_EQ(editing_->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  expect("saved", saved, roadsUnedited);
  parcels = roads = nullptr;
  parcelSink = roadSink = nullptr;
  Reopen();
  parcels = OpenTable(u"Parcels");
  roads = OpenTable(u"Roads");
  expect("in a fresh workspace", saved, roadsUnedited);
}

// While a session is open the file is written through the write-ahead log; the save commits in the
// rollback journal again. A crash mid-session (the file and its log as they are on disk, copied)
// keeps every saved edit and loses the unsaved ones (a created row too), and the copy can be edited
// again.
TEST_F(SqliteWorkspaceEditingTest, ASessionWritesThroughTheLogAndACrashKeepsWhatWasSaved) {
  auto parcels = CreateTable(u"Parcels", Fields());
  sqlite_test::Insert(parcels.Get(), {Variant(), Variant(u"north")});
  const auto journal = [&] { return PlainConnection(path_).Rows("PRAGMA journal_mode")[0]; };
  const auto rename = [&](const char16_t* name) { RenameInOperation(editing_.Get(), parcels.Get(), name); };
  ASSERT_EQ(editing_->StartEditing(VARIANT_TRUE), S_OK);
  EXPECT_EQ(journal(), "wal");
  rename(u"saved");
  ASSERT_EQ(editing_->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(journal(), "delete");

  ASSERT_EQ(editing_->StartEditing(VARIANT_TRUE), S_OK);
  rename(u"unsaved");
  ASSERT_EQ(editing_->StartEditOperation(), S_OK);
  InterfacePtr<IStoredRow> created;
  ASSERT_EQ(parcels->CreateRow(created.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(created->PutValue(1, Variant(u"created")), S_OK);
  ASSERT_EQ(created->Store(), S_OK) << Utf16ToUtf8(PendingError());
  created = nullptr;
  ASSERT_EQ(editing_->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
  const std::string crashed = Utf16ToUtf8(path_) + ".crashed";
  for (const char* suffix : {"", "-wal"})
    std::filesystem::copy_file(Utf16ToUtf8(path_) + suffix, crashed + suffix);
  ASSERT_EQ(editing_->StopEditing(VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
  parcels = nullptr;

  workspace_ = Open(Utf8ToUtf16(crashed));
  ASSERT_TRUE(workspace_);
  editing_ = As<IWorkspaceEditing>(workspace_);
  parcels = OpenTable(u"Parcels");
  EXPECT_EQ(sqlite_test::Column(parcels.Get(), nullptr, 1), std::vector<Variant>{Variant(u"saved")});
  ASSERT_EQ(editing_->StartEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(sqlite_test::Column(parcels.Get(), nullptr, 1), std::vector<Variant>{Variant(u"saved")});
  rename(u"again");
  ASSERT_EQ(editing_->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(PlainConnection(Utf8ToUtf16(crashed)).Rows("SELECT NAME FROM Parcels"), std::vector<std::string>{"again"});
}

// A delta table that a workspace of this process left and let go of (here: the file copied
// mid-session, as a crash keeps it) goes with the next session on its table, as an ended process's
// would; that of a workspace of this process still editing the table stays.
TEST_F(SqliteWorkspaceEditingTest, ALetGoWorkspacesDeltaTableGoesWithTheNextSessionOnItsTable) {
  auto parcels = CreateTable(u"Parcels", Fields());
  sqlite_test::Insert(parcels.Get(), {Variant(), Variant(u"north")});
  ASSERT_EQ(editing_->StartEditing(VARIANT_TRUE), S_OK);
  RenameInOperation(editing_.Get(), parcels.Get(), u"unsaved");
  const std::u16string copy = path_ + u".copy";
  for (const char* suffix : {"", "-wal"})
    std::filesystem::copy_file(Utf16ToUtf8(path_) + suffix, Utf16ToUtf8(copy) + suffix);
  ASSERT_EQ(editing_->StopEditing(VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
  parcels = nullptr;
  editing_ = nullptr;
  workspace_ = nullptr;
  const auto deltas = [&] {
    return PlainConnection(copy).Rows("SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE 'DELTA%'");
  };
  const std::vector<std::string> left = deltas();
  ASSERT_EQ(left.size(), 1u);

  auto other = OpenApart(copy);
  ASSERT_TRUE(other);
  InterfacePtr<IRowTable> otherParcels;
  ASSERT_EQ(As<IWorkspaceTableAccess>(other)->OpenTable(BString(u"Parcels"), otherParcels.Reset()), S_OK);
  ASSERT_EQ(As<IWorkspaceEditing>(other)->StartEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  RenameInOperation(As<IWorkspaceEditing>(other).Get(), otherParcels.Get(), u"theirs");
  std::vector<std::string> open = deltas();
  std::erase(open, left[0]);
  ASSERT_EQ(open.size(), 1u);

  workspace_ = Open(copy);
  ASSERT_TRUE(workspace_);
  editing_ = As<IWorkspaceEditing>(workspace_);
  parcels = OpenTable(u"Parcels");
  ASSERT_EQ(editing_->StartEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  RenameInOperation(editing_.Get(), parcels.Get(), u"mine");
  const std::vector<std::string> now = deltas();
  EXPECT_EQ(std::count(now.begin(), now.end(), left[0]), 0) << "the let-go workspace's is dropped";
  EXPECT_EQ(std::count(now.begin(), now.end(), open[0]), 1) << "the open session's stays";
  EXPECT_EQ(now.size(), 2u);
  ASSERT_EQ(editing_->StopEditing(VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(As<IWorkspaceEditing>(other)->StopEditing(VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(deltas(), std::vector<std::string>{});
}

// A workspace that a program keeps in a static of its own until it ends is let go while the
// program's statics are destroyed, after the provider's own that were made after it: its release
// still forgets its delta tag cleanly. The death test's threadsafe style runs it in a program of its
// own, where the provider's statics are first made by this session.
TEST_F(SqliteWorkspaceEditingTest, AWorkspaceKeptUntilTheProgramEndsIsLetGoCleanly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto parcels = CreateTable(u"Parcels", Fields());
  sqlite_test::Insert(parcels.Get(), {Variant(), Variant(u"north")});
  EXPECT_EXIT(
      {
        static InterfacePtr<IWorkspace> kept;
        kept = std::move(workspace_);
        if (FAILED(editing_->StartEditing(VARIANT_TRUE))) std::exit(2);
        RenameInOperation(editing_.Get(), parcels.Get(), u"kept");
        parcels = nullptr;
        if (FAILED(editing_->StopEditing(VARIANT_FALSE))) std::exit(3);
        editing_ = nullptr;
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// A delta table's schema-lock file beside the geodatabase goes with the table: sessions saved and
// discarded leave none in the folder (their names end with their connection's tag, so each left
// would stay for good).
TEST_F(SqliteWorkspaceEditingTest, ADeltaTablesLockFileGoesWithIt) {
  auto parcels = CreateTable(u"Parcels", Fields());
  sqlite_test::Insert(parcels.Get(), {Variant(), Variant(u"north")});
  const auto deltaLockFiles = [&] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path()))
      if (entry.path().filename().string().find(".DELTA_") != std::string::npos)
        names.push_back(entry.path().filename().string());
    return names;
  };
  for (const VARIANT_BOOL save : {VARIANT_TRUE, VARIANT_FALSE}) {
    ASSERT_EQ(editing_->StartEditing(VARIANT_TRUE), S_OK);
    ASSERT_EQ(editing_->StartEditOperation(), S_OK);
    InterfacePtr<IStoredRow> row;
    ASSERT_EQ(parcels->GetRow(1, row.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(row->PutValue(1, Variant(u"south")), S_OK);
    ASSERT_EQ(row->Store(), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(editing_->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(deltaLockFiles().size(), 1u) << "the open delta table's";
    ASSERT_EQ(editing_->StopEditing(save), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(deltaLockFiles(), std::vector<std::string>{});
  }
}

// A row created, fetched by ID or read through a cursor in the session, changed and never stored,
// stays in its class's object cache and holds the class. Once the caller lets go of everything
// (the class on its own, or the feature dataset that owns it), the rows, the class and the
// workspace go and the session ends unsaved: the count of live objects is back where it was, the
// file holds what it held before the session. The first round makes what the library makes once
// per process.
TEST_F(SqliteWorkspaceEditingTest, RowsNeverStoredGoWithTheirClass) {
  enum Touch { kCreated, kFetched, kSearched };
  int made = 0;
  for (const bool counted : {false, true}) {
    for (const bool inDataset : {false, true}) {
      for (const Touch touch : {kCreated, kFetched, kSearched}) {
        SCOPED_TRACE(testing::Message() << "in a dataset " << inDataset << ", touch " << touch);
        editing_ = nullptr;
        workspace_ = nullptr;
        const LONG before = ModuleObjectCount();
        Reopen();
        const std::u16string suffix = Utf8ToUtf16(std::to_string(made++));
        const std::u16string name = u"Parcels" + suffix;
        InterfacePtr<IFeatureDataset> dataset;
        InterfacePtr<IRowTable> parcels;
        if (inDataset) {
          CreateClassInDataset(CreateFeatureDataset((u"City" + suffix).c_str()), name.c_str(), Fields());
          dataset = OpenDataset((u"City" + suffix).c_str());
          InterfacePtr<IObjectClassSchema> member;
          ASSERT_EQ(As<IObjectClassContainer>(dataset)->ObjectClassByName(BString(name.c_str()), member.Reset()), S_OK);
          parcels = As<IRowTable>(member);
        } else {
          parcels = CreateTable(name.c_str(), Fields());
        }
        sqlite_test::Insert(parcels.Get(), {Variant(), Variant(u"north")});
        editing_ = As<IWorkspaceEditing>(workspace_);
        ASSERT_EQ(editing_->StartEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
        InterfacePtr<IStoredRow> row;
        if (touch == kCreated) {
          ASSERT_EQ(parcels->CreateRow(row.Reset()), S_OK) << Utf16ToUtf8(PendingError());
        } else if (touch == kFetched) {
          ASSERT_EQ(parcels->GetRow(1, row.Reset()), S_OK) << Utf16ToUtf8(PendingError());
        } else {
          InterfacePtr<IRowCursor> cursor;
          ASSERT_EQ(parcels->Search(nullptr, VARIANT_FALSE, cursor.Reset()), S_OK) << Utf16ToUtf8(PendingError());
          ASSERT_EQ(cursor->NextRow(row.Reset()), S_OK) << Utf16ToUtf8(PendingError());
        }
        ASSERT_EQ(row->PutValue(1, Variant(u"south")), S_OK);
        row = nullptr;
        parcels = nullptr;
        dataset = nullptr;
        editing_ = nullptr;
        workspace_ = nullptr;
        if (counted) {
          EXPECT_EQ(ModuleObjectCount(), before);
        }
        EXPECT_EQ(PlainConnection(path_).Rows("SELECT NAME FROM " + Utf16ToUtf8(name.c_str())),
                  std::vector<std::string>{"north"});
        EXPECT_EQ(Count("sqlite_master WHERE name LIKE 'DELTA%'"), "0");
      }
    }
  }
}

// A class whose save fails (a trigger refuses the insertion of its created row) holds back no other
// class: the failing stop leaves the workspace edited with every class still in the session,
// whichever class failed, and the next stop, once the refusal is gone, ends them all. A discard
// writes nothing to the classes' tables, so a table refusing deletions stops none: freed with the
// workspace or discarded by a caller, every class ends, every object goes and no created row stays.
TEST_F(SqliteWorkspaceEditingTest, AClassThatCannotStopHoldsBackNoOtherClass) {
  enum Stopper { kWorkspaceGoes, kCallerSaves, kCallerDiscards };
  // The first error reported makes an object the module keeps for later reports: counted before.
  EXPECT_EQ(editing_->StopEditOperation(), kWorkspaceNotBeingEdited);
  PendingError();
  for (const Stopper stopper : {kWorkspaceGoes, kCallerSaves, kCallerDiscards}) {
    for (const bool parcelsRefuse : {false, true}) {
      SCOPED_TRACE(testing::Message() << "stopper " << stopper << ", parcels refuse " << parcelsRefuse);
      editing_ = nullptr;
      workspace_ = nullptr;
      const LONG before = ModuleObjectCount();
      Reopen();
      const std::u16string suffix(1, char16_t(u'0' + 2 * stopper + parcelsRefuse));
      const std::u16string refusing = (parcelsRefuse ? u"Parcels" : u"Roads") + suffix;
      const std::u16string other = (parcelsRefuse ? u"Roads" : u"Parcels") + suffix;
      auto parcels = CreateTable((u"Parcels" + suffix).c_str(), Fields());
      auto roads = CreateTable((u"Roads" + suffix).c_str(), Fields());
      editing_ = As<IWorkspaceEditing>(workspace_);
      ASSERT_EQ(editing_->StartEditing(VARIANT_TRUE), S_OK);
      ASSERT_EQ(editing_->StartEditOperation(), S_OK);
      sqlite_test::Insert(parcels.Get(), {Variant(), Variant(u"north")});
      sqlite_test::Insert(roads.Get(), {Variant(), Variant(u"main")});
      ASSERT_EQ(editing_->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
      const std::u16string trigger = u"CREATE TRIGGER refuse" + suffix + u" BEFORE " +
                                     std::u16string(stopper == kCallerSaves ? u"INSERT" : u"DELETE") + u" ON " +
                                     refusing + u" BEGIN SELECT RAISE(ABORT, 'no'); END";
      ASSERT_EQ(Execute(trigger.c_str()), S_OK) << Utf16ToUtf8(PendingError());
      if (stopper == kWorkspaceGoes) {
        parcels = nullptr;
        roads = nullptr;
        editing_ = nullptr;
        workspace_ = nullptr;
        EXPECT_EQ(ModuleObjectCount(), before);
        EXPECT_EQ(Count(Utf16ToUtf8(other.c_str())), "0");
        EXPECT_EQ(Count(Utf16ToUtf8(refusing.c_str())), "0");
        continue;
      }
      if (stopper == kCallerDiscards) {
        ASSERT_EQ(editing_->StopEditing(VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
        EXPECT_FALSE(Edited(parcels));
        EXPECT_FALSE(Edited(roads));
        EXPECT_EQ(Count(Utf16ToUtf8(other.c_str())), "0");
        EXPECT_EQ(Count(Utf16ToUtf8(refusing.c_str())), "0");
        continue;
      }
      EXPECT_EQ(editing_->StopEditing(VARIANT_TRUE), E_FAIL);
      VARIANT_BOOL edited = VARIANT_FALSE;
      EXPECT_EQ(editing_->IsBeingEdited(&edited), S_OK);
      EXPECT_EQ(edited, VARIANT_TRUE);
      EXPECT_TRUE(Edited(parcels));
      EXPECT_TRUE(Edited(roads));
      ASSERT_EQ(Execute((u"DROP TRIGGER refuse" + suffix).c_str()), S_OK);
      ASSERT_EQ(editing_->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
      EXPECT_FALSE(Edited(parcels));
      EXPECT_FALSE(Edited(roads));
      EXPECT_EQ(Count(Utf16ToUtf8(refusing.c_str())), "1");
      EXPECT_EQ(Count(Utf16ToUtf8(other.c_str())), "1");
    }
  }
}

// Another connection holding the file's write lock (BEGIN IMMEDIATE, as the plain sqlite3 shell
// takes it) refuses every write of the session: a row's store, an undo and the save each answer
// the provider's kObjectLocked with its message, as a store outside any session does, and leave
// the session as it was, so that the undo and the save go through once the lock is gone.
TEST_F(SqliteWorkspaceEditingTest, StepsRefusedByAnotherConnectionsLockAnswerObjectLocked) {
  auto parcels = CreateTable(u"Parcels", Fields());
  sqlite_test::Insert(parcels.Get(), {Variant(), Variant(u"north")});
  sqlite3* handle = dynamic_cast<SqliteWorkspace&>(*workspace_.Get()).Database().Handle();
  const auto storeName = [&](const char16_t* name) {
    InterfacePtr<IStoredRow> row;
    EXPECT_EQ(parcels->GetRow(1, row.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(row->PutValue(1, Variant(name)), S_OK);
    return row->Store();
  };
  const auto expectLocked = [](HRESULT hr, const char* step) {
    EXPECT_EQ(hr, kObjectLocked) << step;
    EXPECT_NE(Utf16ToUtf8(PendingError()).find("Object is currently locked"), std::string::npos) << step;
  };
  // The lock is held from here until the scope ends; the workspace waits 50 ms for it, not its
  // usual busy timeout.
  const auto locked = [&](auto steps) {
    PlainConnection other(path_);
    ASSERT_EQ(other.Rows("BEGIN IMMEDIATE"), std::vector<std::string>{});
    sqlite3_busy_timeout(handle, 50);
    steps();
    sqlite3_busy_timeout(handle, SqliteDatabase::kBusyTimeoutMs);
    other.Rows("COMMIT");
  };

  locked([&] { expectLocked(storeName(u"outside"), "a store outside the session"); });
  ASSERT_EQ(editing_->StartEditing(VARIANT_TRUE), S_OK);
  RenameInOperation(editing_.Get(), parcels.Get(), u"first");
  RenameInOperation(editing_.Get(), parcels.Get(), u"kept");
  locked([&] {
    ASSERT_EQ(editing_->StartEditOperation(), S_OK);
    expectLocked(storeName(u"refused"), "a store in the session");
    ASSERT_EQ(editing_->AbortEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
    expectLocked(As<IEditSessionSink>(parcels)->Undo(), "an undo");
    expectLocked(editing_->StopEditing(VARIANT_TRUE), "the save");
  });
  // The refused undo changed nothing: once the lock is gone it undoes the last operation, once.
  const auto expectName = [&](const char* name) {
    EXPECT_EQ(IdsAndNames(parcels.Get()), std::vector<std::string>{std::string("1|") + name});
  };
  ASSERT_EQ(As<IEditSessionSink>(parcels)->Undo(), S_OK) << Utf16ToUtf8(PendingError());
  expectName("first");
  ASSERT_EQ(As<IEditSessionSink>(parcels)->Redo(), S_OK) << Utf16ToUtf8(PendingError());
  expectName("kept");
  ASSERT_EQ(editing_->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(PlainConnection(path_).Rows("SELECT NAME FROM Parcels"), std::vector<std::string>{"kept"});
}

}  // namespace
}  // namespace sqlite_workspace_editing_test
