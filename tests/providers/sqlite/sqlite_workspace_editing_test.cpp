// The workspace's edit session on a real geodatabase file: starting and stopping reach every open
// feature dataset and class (and those opened while editing join), delta tables never take part,
// an edit operation runs in a savepoint that an abort rolls back (delta rows and base rows alike),
// and stopping saves each class's edits, a failed save leaving the workspace edited.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "com/error_codes.h"
#include "com/module.h"
#include "com/typed_array.h"
#include "editing/edit_session.h"
#include "interfaces/editing.h"
#include "sqlite/sqlite_object_class.h"
#include "test_support/sqlite_fixture.h"

namespace sqlite_workspace_editing_test {
namespace {

using sqlite_test::As;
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

  // The "ID|NAME" texts of the rows a search of `table` finds, sorted.
  static std::vector<std::string> IdsAndNames(IRowTable* table, IRowFilter* filter, VARIANT_BOOL recycling) {
    std::vector<std::string> rows;
    InterfacePtr<IRowCursor> cursor;
    EXPECT_EQ(table->Search(filter, recycling, cursor.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    InterfacePtr<IStoredRow> next;
    while (cursor && cursor->NextRow(next.Reset()) == S_OK) {
      LONG id = -1;
      EXPECT_EQ(next->OID(&id), S_OK);
      rows.push_back(std::to_string(id) + "|" + Utf16ToUtf8(sqlite_test::ValueOf(next.Get(), 1).bstrVal));
    }
    std::sort(rows.begin(), rows.end());
    return rows;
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
  PreparedSession(parcels);
  EXPECT_FALSE(Edited(OpenTable(u"DELTA_Parcels")));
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
  auto delta = OpenTable(u"DELTA_Parcels");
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
  EXPECT_EQ(Count("DELTA_Parcels"), "0");
  EXPECT_EQ(Count("Parcels"), "1");

  // A stopped operation keeps what it wrote, visible to another connection at once.
  ASSERT_EQ(editing_->StartEditOperation(), S_OK);
  changeRowOne(u"kept");
  ASSERT_EQ(editing_->StopEditOperation(), S_OK);
  EXPECT_EQ(Count("DELTA_Parcels"), "1");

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

TEST_F(SqliteWorkspaceEditingTest, RowsAClassQueuedAreWrittenWithinTheirOperation) {
  auto parcels = CreateTable(u"Parcels", Fields());
  sqlite_test::Insert(parcels.Get(), {Variant(), Variant(u"north")});
  sqlite_test::Insert(parcels.Get(), {Variant(), Variant(u"south")});
  ASSERT_EQ(editing_->StartEditing(VARIANT_TRUE), S_OK);
  ASSERT_EQ(editing_->StartEditOperation(), S_OK);
  InterfacePtr<IStoredRow> row;
  ASSERT_EQ(parcels->GetRow(1, row.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(row->Delete(), S_OK) << Utf16ToUtf8(PendingError());
  row = nullptr;
  ASSERT_EQ(editing_->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(sqlite_test::Ids(parcels.Get(), nullptr), std::vector<LONG>{2});
  // The deletion belongs to the operation: undoing it brings the row back.
  ASSERT_EQ(As<IEditSessionSink>(parcels)->Undo(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(sqlite_test::Ids(parcels.Get(), nullptr), (std::vector<LONG>{2, 1}));
  ASSERT_EQ(editing_->StopEditing(VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
}

// A row stored or deleted in an operation waits in the class's lists until the operation ends;
// a fetch by ID meanwhile sees it as stored (or finds it gone), as a search does.
TEST_F(SqliteWorkspaceEditingTest, AFetchByIdSeesWhatTheOperationStored) {
  auto parcels = CreateTable(u"Parcels", Fields());
  sqlite_test::Insert(parcels.Get(), {Variant(), Variant(u"north")});
  sqlite_test::Insert(parcels.Get(), {Variant(), Variant(u"south")});
  LONG name = -1;
  ASSERT_EQ(parcels->FindField(BString(u"NAME"), &name), S_OK);
  const auto nameOf = [&](LONG oid) {
    InterfacePtr<IStoredRow> row;
    Variant value;
    EXPECT_EQ(parcels->GetRow(oid, row.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    if (row) {
      EXPECT_EQ(row->GetValue(name, &value), S_OK);
    }
    return value.vt == VT_BSTR ? Utf16ToUtf8(value.bstrVal) : std::string();
  };
  const auto store = [&](LONG oid, const char16_t* text) {
    InterfacePtr<IStoredRow> row;
    ASSERT_EQ(parcels->GetRow(oid, row.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(row->PutValue(name, Variant(text)), S_OK);
    ASSERT_EQ(row->Store(), S_OK) << Utf16ToUtf8(PendingError());
  };
  ASSERT_EQ(editing_->StartEditing(VARIANT_TRUE), S_OK);
  ASSERT_EQ(editing_->StartEditOperation(), S_OK);
  store(1, u"first");
  EXPECT_EQ(nameOf(1), "first");
  store(1, u"second");
  EXPECT_EQ(nameOf(1), "second");
  InterfacePtr<IStoredRow> gone;
  ASSERT_EQ(parcels->GetRow(2, gone.Reset()), S_OK);
  ASSERT_EQ(gone->Delete(), S_OK) << Utf16ToUtf8(PendingError());
  gone = nullptr;
  EXPECT_TRUE(FAILED(parcels->GetRow(2, gone.Reset())));
  ASSERT_EQ(editing_->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(editing_->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  parcels = nullptr;
  EXPECT_EQ(PlainConnection(path_).Rows("SELECT OBJECTID, NAME FROM Parcels"), std::vector<std::string>{"1|second"});
}

// A row deleted in the session is gone on every road that reads rows: by ID (E_FAIL, reported as a
// missing row), in an ID list and through a search, whether the session made the row or found it
// stored, in the operation that deleted it and after.
TEST_F(SqliteWorkspaceEditingTest, ARowDeletedInTheSessionIsGoneOnEveryRoad) {
  auto parcels = CreateTable(u"Parcels", Fields());
  sqlite_test::Insert(parcels.Get(), {Variant(), Variant(u"north")});
  sqlite_test::Insert(parcels.Get(), {Variant(), Variant(u"south")});
  const auto expectGone = [&](LONG oid, const char* when) {
    SCOPED_TRACE(std::string(when) + ", row " + std::to_string(oid));
    InterfacePtr<IStoredRow> row;
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(parcels->GetRow(oid, row.Reset()), E_FAIL);
    EXPECT_FALSE(row);
    EXPECT_NE(PendingError().find(u"A requested row object could not be located."), std::u16string::npos);
    const LONG ids[] = {oid, 1};
    Variant list;
    ASSERT_EQ(TypedArray(VT_I4, ids, 2).ToVariant(&list), S_OK);
    InterfacePtr<IRowCursor> cursor;
    ASSERT_EQ(parcels->GetRows(list, VARIANT_FALSE, cursor.Reset()), S_OK);
    std::vector<LONG> listed;
    while (cursor->NextRow(row.Reset()) == S_OK) {
      LONG id = -1;
      row->OID(&id);
      listed.push_back(id);
    }
    EXPECT_EQ(listed, std::vector<LONG>{1});
    EXPECT_EQ(sqlite_test::Ids(parcels.Get(), nullptr), std::vector<LONG>{1});
  };
  ASSERT_EQ(editing_->StartEditing(VARIANT_TRUE), S_OK);
  ASSERT_EQ(editing_->StartEditOperation(), S_OK);
  InterfacePtr<IStoredRow> made;
  ASSERT_EQ(parcels->CreateRow(made.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(made->Store(), S_OK) << Utf16ToUtf8(PendingError());
  LONG madeId = -1;
  ASSERT_EQ(made->OID(&madeId), S_OK);
  ASSERT_EQ(made->Delete(), S_OK) << Utf16ToUtf8(PendingError());
  made = nullptr;
  InterfacePtr<IStoredRow> stored;
  ASSERT_EQ(parcels->GetRow(2, stored.Reset()), S_OK);
  ASSERT_EQ(stored->Delete(), S_OK) << Utf16ToUtf8(PendingError());
  stored = nullptr;
  for (LONG oid : {madeId, LONG{2}}) expectGone(oid, "in the operation");
  ASSERT_EQ(editing_->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
  for (LONG oid : {madeId, LONG{2}}) expectGone(oid, "after it");
  ASSERT_EQ(editing_->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  parcels = nullptr;
  EXPECT_EQ(PlainConnection(path_).Rows("SELECT OBJECTID, NAME FROM Parcels"), std::vector<std::string>{"1|north"});
}

// A save logs what differs from the session's start, whatever the road there, and a later session's
// save joins it to what the log holds: one row per object, the state from the first logged change
// to the last save. Each case edits a table and a point feature class of its own, each holding one
// stored row "a" (ID 1), one edit operation per step (kSave saves and starts the next session), and
// the last saved session's change-log rows of each are compared (ID|state: 0 inserted, 1 updated,
// 2 deleted; a created row gets ID 2).
TEST_F(SqliteWorkspaceEditingTest, TheChangeLogHoldsWhatDiffersFromTheSessionsStart) {
  enum Step { kChange, kChangeBack, kDelete, kCreate, kChangeCreated, kDeleteCreated, kUndo, kRedo, kSave };
  const struct {
    std::vector<Step> steps;
    std::vector<std::string> logged;
  } cases[] = {
      {{kChange}, {"1|1"}},
      {{kDelete}, {"1|2"}},
      {{kCreate}, {"2|0"}},
      {{kChange, kUndo}, {}},
      {{kDelete, kUndo}, {}},
      {{kCreate, kUndo}, {}},
      {{kChange, kChangeBack}, {}},
      {{kChange, kUndo, kRedo}, {"1|1"}},
      {{kDelete, kUndo, kRedo}, {"1|2"}},
      {{kCreate, kChangeCreated}, {"2|0"}},
      {{kCreate, kDeleteCreated}, {}},
      {{kChange, kDelete}, {"1|2"}},
      {{kCreate, kSave, kChangeCreated}, {"2|0"}},
      {{kCreate, kSave, kDeleteCreated}, {}},
      {{kChange, kSave, kDelete}, {"1|2"}},
      {{kChange, kSave, kChangeBack}, {"1|1"}},
      {{kCreate, kSave, kChangeCreated, kSave, kDeleteCreated}, {}},
  };
  const auto featureFields = sqlite_test::MakeFields(
      {{u"OBJECTID", kFieldTypeOID},
       {u"NAME", kFieldTypeString, 20},
       {.name = u"SHAPE", .type = kFieldTypeGeometry, .geometryType = kGeometryPoint}});
  std::vector<InterfacePtr<IRowTable>> tables;  // case i: a table at 2i, a feature class at 2i + 1
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::u16string name = u"Case" + Utf8ToUtf16(std::to_string(i));
    tables.push_back(CreateTable(name.c_str(), Fields()));
    sqlite_test::Insert(tables.back().Get(), {Variant(), Variant(u"a")});
    tables.push_back(CreateTable((name + u"Points").c_str(), featureFields));
    sqlite_test::Insert(tables.back().Get(), {Variant(), Variant(u"a"), Variant(sqlite_test::Point(1, 2).Get())});
  }
  const auto store = [](IRowTable* table, LONG oid, const char16_t* name) {
    InterfacePtr<IStoredRow> row;
    ASSERT_EQ(table->GetRow(oid, row.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(row->PutValue(1, Variant(name)), S_OK);
    ASSERT_EQ(row->Store(), S_OK) << Utf16ToUtf8(PendingError());
  };
  const auto remove = [](IRowTable* table, LONG oid) {
    InterfacePtr<IStoredRow> row;
    ASSERT_EQ(table->GetRow(oid, row.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(row->Delete(), S_OK) << Utf16ToUtf8(PendingError());
  };
  ASSERT_EQ(editing_->StartEditing(VARIANT_TRUE), S_OK);
  for (size_t t = 0; t < tables.size(); ++t) {
    IRowTable* table = tables[t].Get();
    for (const Step step : cases[t / 2].steps) {
      SCOPED_TRACE("table " + std::to_string(t) + ", step " + std::to_string(step));
      if (step == kSave) {
        ASSERT_EQ(editing_->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
        ASSERT_EQ(editing_->StartEditing(VARIANT_TRUE), S_OK);
        continue;
      }
      if (step == kUndo || step == kRedo) {
        auto sink = As<IEditSessionSink>(tables[t]);
        ASSERT_EQ(step == kUndo ? sink->Undo() : sink->Redo(), S_OK) << Utf16ToUtf8(PendingError());
        continue;
      }
      ASSERT_EQ(editing_->StartEditOperation(), S_OK);
      if (step == kChange) store(table, 1, u"z");
      if (step == kChangeBack) store(table, 1, u"a");
      if (step == kDelete) remove(table, 1);
      if (step == kChangeCreated) store(table, 2, u"y");
      if (step == kDeleteCreated) remove(table, 2);
      if (step == kCreate) {
        InterfacePtr<IStoredRow> row;
        ASSERT_EQ(table->CreateRow(row.Reset()), S_OK) << Utf16ToUtf8(PendingError());
        ASSERT_EQ(row->PutValue(1, Variant(u"new")), S_OK);
        ASSERT_EQ(row->Store(), S_OK) << Utf16ToUtf8(PendingError());
      }
      ASSERT_EQ(editing_->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
    }
  }
  ASSERT_EQ(editing_->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  for (size_t t = 0; t < tables.size(); ++t) {
    LONG classId = -1;
    ASSERT_EQ(As<IObjectClassSchema>(tables[t])->ObjectClassID(&classId), S_OK);
    EXPECT_EQ(PlainConnection(path_).Rows("SELECT ObjectID, State FROM GDB_ReplicaChanges WHERE ClassID = " +
                                          std::to_string(classId) + " AND DatasetType = 5 ORDER BY ObjectID"),
              cases[t / 2].logged)
        << "case " << t / 2 << (t % 2 ? ", feature class" : ", table");
  }
}

TEST_F(SqliteWorkspaceEditingTest, AFailedSaveLeavesTheWorkspaceEdited) {
  auto parcels = CreateTable(u"Parcels", Fields());
  sqlite_test::Insert(parcels.Get(), {Variant(), Variant(u"north")});
  ASSERT_EQ(editing_->StartEditing(VARIANT_TRUE), S_OK);
  PreparedSession(parcels);
  sqlite_test::Insert(OpenTable(u"DELTA_Parcels").Get(),
                      {Variant(), Variant(int32_t{0}), Variant(int32_t{0}), Variant(int32_t{1}), Variant(u"saved")});
  ASSERT_EQ(Execute(u"CREATE TRIGGER refuse BEFORE INSERT ON GDB_ReplicaChanges BEGIN SELECT RAISE(ABORT, 'no'); END"),
            S_OK)
      << Utf16ToUtf8(PendingError());
  EXPECT_EQ(editing_->StopEditing(VARIANT_TRUE), E_FAIL);
  EXPECT_FALSE(PendingError().empty());
  VARIANT_BOOL edited = VARIANT_FALSE;
  EXPECT_EQ(editing_->IsBeingEdited(&edited), S_OK);
  EXPECT_EQ(edited, VARIANT_TRUE);
  EXPECT_TRUE(Edited(parcels));
  EXPECT_EQ(PlainConnection(path_).Rows("SELECT NAME FROM Parcels"), std::vector<std::string>{"north"});
  EXPECT_EQ(Count("DELTA_Parcels"), "1");
  ASSERT_EQ(Execute(u"DROP TRIGGER refuse"), S_OK);
  ASSERT_EQ(editing_->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(PlainConnection(path_).Rows("SELECT NAME FROM Parcels"), std::vector<std::string>{"saved"});
}

// Inside a session a spatial search reads the delta rows through the delta table's own spatial
// index: a feature moved into the window comes, one moved out (in the base table or again in the
// delta table) does not, nor a deleted one; undo puts the index back with the rows. A fresh
// workspace finds the saved features the same way.
TEST_F(SqliteWorkspaceEditingTest, ASpatialSearchInTheSessionFollowsMovedFeatures) {
  auto wells = CreateTable(u"Wells", sqlite_test::ShapeFields(kGeometryPoint));
  for (double at : {1.0, 5.0, 6.0, 9.0})
    sqlite_test::Insert(wells.Get(), {Variant(), Variant(sqlite_test::Point(at, at).Get())});
  const auto inWindow = [&] {
    auto window = sqlite_test::Spatial(sqlite_test::Box(4, 4, 7, 7).Get(), 1);
    std::vector<LONG> ids = sqlite_test::Ids(wells.Get(), window.Get());
    std::sort(ids.begin(), ids.end());
    return ids;
  };
  const auto moveTo = [&](LONG oid, double at) {
    InterfacePtr<IStoredRow> row;
    ASSERT_EQ(wells->GetRow(oid, row.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(As<IFeatureRow>(row)->SetShape(sqlite_test::Point(at, at).Get()), S_OK);
    ASSERT_EQ(row->Store(), S_OK) << Utf16ToUtf8(PendingError());
  };
  ASSERT_EQ(editing_->StartEditing(VARIANT_TRUE), S_OK);
  ASSERT_EQ(editing_->StartEditOperation(), S_OK);
  moveTo(1, 5.5);  // into the window
  moveTo(2, 8.5);  // out of it
  InterfacePtr<IStoredRow> gone;
  ASSERT_EQ(wells->GetRow(3, gone.Reset()), S_OK);
  ASSERT_EQ(gone->Delete(), S_OK) << Utf16ToUtf8(PendingError());
  gone = nullptr;
  const LONG created = sqlite_test::Insert(wells.Get(), {Variant(), Variant(sqlite_test::Point(4.5, 4.5).Get())});
  sqlite_test::Insert(wells.Get(), {Variant(), Variant(sqlite_test::Point(20, 20).Get())});
  ASSERT_EQ(editing_->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(inWindow(), (std::vector<LONG>{1, created}));
  ASSERT_EQ(editing_->StartEditOperation(), S_OK);
  moveTo(1, 1);  // its delta row moves out again
  ASSERT_EQ(editing_->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(inWindow(), std::vector<LONG>{created});
  ASSERT_EQ(As<IEditSessionSink>(wells)->Undo(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(inWindow(), (std::vector<LONG>{1, created}));
  ASSERT_EQ(editing_->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  wells = nullptr;
  Reopen();
  wells = OpenTable(u"Wells");
  EXPECT_EQ(inWindow(), (std::vector<LONG>{1, created}));
}

// Rows of a session's search read their values when first asked, each from its own record, base
// rows and delta rows alike: rows renamed and stored without their points ever being read keep
// them (in the session, and saved into the file), and rows a caller keeps past the cursor's steps
// and reads afterwards, recycling or not, hold the edited state of their own features.
TEST_F(SqliteWorkspaceEditingTest, SessionRowsReadTheirOwnRecordWhenFirstAsked) {
  auto poles = CreateTable(u"Poles", MakeFields({{u"OBJECTID", kFieldTypeOID},
                                                 {u"NAME", kFieldTypeString, 20},
                                                 {.name = u"SHAPE", .type = kFieldTypeGeometry, .geometryType = kGeometryPoint}}));
  for (int n = 1; n <= 4; ++n) sqlite_test::Insert(poles.Get(), {Variant(), Variant(u"a"), Variant(sqlite_test::Point(n, 0).Get())});
  const auto text = [](IStoredRow* row) {
    InterfacePtr<IImportedGeometry> shape;
    EXPECT_EQ(As<IFeatureRow>(row)->Shape(shape.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    double x = -1, y = -1;
    if (shape) As<IPointCoords>(shape)->QueryCoords(&x, &y);
    LONG id = -1;
    row->OID(&id);
    return std::to_string(id) + Utf16ToUtf8(sqlite_test::ValueOf(row, 1).bstrVal) + "@" + std::to_string(int(x));
  };
  const auto kept = [&](VARIANT_BOOL recycling) {
    InterfacePtr<IRowCursor> cursor;
    EXPECT_EQ(poles->Search(nullptr, recycling, cursor.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    std::vector<InterfacePtr<IStoredRow>> rows;
    InterfacePtr<IStoredRow> row;
    while (cursor && cursor->NextRow(row.Reset()) == S_OK) rows.push_back(row);
    return rows;
  };
  const auto texts = [&](const std::vector<InterfacePtr<IStoredRow>>& rows) {
    std::vector<std::string> read;
    for (const auto& row : rows) read.push_back(text(row.Get()));
    std::sort(read.begin(), read.end());
    return read;
  };
  ASSERT_EQ(editing_->StartEditing(VARIANT_TRUE), S_OK);
  ASSERT_EQ(editing_->StartEditOperation(), S_OK);
  for (const auto& row : kept(VARIANT_FALSE)) {  // the first two renamed, their points never read
    LONG id = -1;
    ASSERT_EQ(row->OID(&id), S_OK);
    if (id > 2) continue;
    ASSERT_EQ(row->PutValue(1, Variant(u"b")), S_OK);
    ASSERT_EQ(row->Store(), S_OK) << Utf16ToUtf8(PendingError());
  }
  ASSERT_EQ(editing_->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
  const std::vector<std::string> edited = {"1b@1", "2b@2", "3a@3", "4a@4"};
  for (const VARIANT_BOOL recycling : {VARIANT_FALSE, VARIANT_TRUE}) EXPECT_EQ(texts(kept(recycling)), edited) << recycling;
  ASSERT_EQ(editing_->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  poles = nullptr;
  Reopen();
  poles = OpenTable(u"Poles");
  EXPECT_EQ(texts(kept(VARIANT_TRUE)), edited);
}

// A full recycling search reads the edited IDs once and passes over those base rows; any other
// search leaves them out in SQL. Both show every row once, in its edited state.
TEST_F(SqliteWorkspaceEditingTest, AFullSearchAndAFilteredOneShowTheSameEditedRows) {
  auto parcels = CreateTable(u"Parcels", Fields());
  for (const char16_t* name : {u"a", u"b", u"c", u"d"}) sqlite_test::Insert(parcels.Get(), {Variant(), Variant(name)});
  ASSERT_EQ(editing_->StartEditing(VARIANT_TRUE), S_OK);
  ASSERT_EQ(editing_->StartEditOperation(), S_OK);
  InterfacePtr<IStoredRow> row;
  ASSERT_EQ(parcels->GetRow(2, row.Reset()), S_OK);
  ASSERT_EQ(row->PutValue(1, Variant(u"b2")), S_OK);
  ASSERT_EQ(row->Store(), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(parcels->GetRow(3, row.Reset()), S_OK);
  ASSERT_EQ(row->Delete(), S_OK) << Utf16ToUtf8(PendingError());
  row = nullptr;
  sqlite_test::Insert(parcels.Get(), {Variant(), Variant(u"e")});
  ASSERT_EQ(editing_->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
  // Every search, recycling or not, filtered or not, reads (ID, NAME) pairs.
  const std::vector<std::string> edited = {"1|a", "2|b2", "4|d", "5|e"};
  for (VARIANT_BOOL recycling : {VARIANT_TRUE, VARIANT_FALSE}) {
    EXPECT_EQ(IdsAndNames(parcels.Get(), nullptr, recycling), edited) << recycling;
    EXPECT_EQ(IdsAndNames(parcels.Get(), sqlite_test::Filter(u"OBJECTID > 0").Get(), recycling), edited) << recycling;
  }
  ASSERT_EQ(editing_->StopEditing(VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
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
  ASSERT_EQ(Execute(u"CREATE TRIGGER refuse BEFORE INSERT ON DELTA_Parcels WHEN NEW.OBJECTID = 4 "
                    u"BEGIN SELECT RAISE(ABORT, 'no'); END"),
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
// keeps every saved edit and loses the unsaved ones, and the copy can be edited again.
TEST_F(SqliteWorkspaceEditingTest, ASessionWritesThroughTheLogAndACrashKeepsWhatWasSaved) {
  auto parcels = CreateTable(u"Parcels", Fields());
  sqlite_test::Insert(parcels.Get(), {Variant(), Variant(u"north")});
  const auto journal = [&] { return PlainConnection(path_).Rows("PRAGMA journal_mode")[0]; };
  const auto rename = [&](const char16_t* name) {
    ASSERT_EQ(editing_->StartEditOperation(), S_OK);
    InterfacePtr<IStoredRow> row;
    ASSERT_EQ(parcels->GetRow(1, row.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(row->PutValue(1, Variant(name)), S_OK);
    ASSERT_EQ(row->Store(), S_OK) << Utf16ToUtf8(PendingError());
    row = nullptr;
    ASSERT_EQ(editing_->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
  };
  ASSERT_EQ(editing_->StartEditing(VARIANT_TRUE), S_OK);
  EXPECT_EQ(journal(), "wal");
  rename(u"saved");
  ASSERT_EQ(editing_->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(journal(), "delete");

  ASSERT_EQ(editing_->StartEditing(VARIANT_TRUE), S_OK);
  rename(u"unsaved");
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

// A caller lets go of the class, the workspace, or both, while the session is open. What the
// caller still holds keeps the session and every edit (the class reached again through the
// workspace, or the workspace through the class); once it holds nothing, the session ends unsaved
// and everything goes (the leak check at exit sees whatever stays), also after a row stored outside
// an edit operation, which the class writes as the caller lets go of it.
TEST_F(SqliteWorkspaceEditingTest, ASessionLastsWhileTheCallerHoldsAnyPartOfIt) {
  enum Kept { kNothing, kWorkspace, kClass, kNothingAfterAStoreOutsideAnOperation };
  for (const Kept kept : {kNothing, kWorkspace, kClass, kNothingAfterAStoreOutsideAnOperation}) {
    SCOPED_TRACE(kept);
    Reopen();
    const std::u16string name = u"Parcels" + std::u16string(1, char16_t(u'0' + kept));
    const std::string table = Utf16ToUtf8(name.c_str());
    auto parcels = CreateTable(name.c_str(), Fields());
    sqlite_test::Insert(parcels.Get(), {Variant(), Variant(u"north")});
    editing_ = As<IWorkspaceEditing>(workspace_);
    ASSERT_EQ(editing_->StartEditing(VARIANT_TRUE), S_OK);
    if (kept == kNothingAfterAStoreOutsideAnOperation) {
      InterfacePtr<IStoredRow> row;
      ASSERT_EQ(parcels->CreateRow(row.Reset()), S_OK) << Utf16ToUtf8(PendingError());
      ASSERT_EQ(row->PutValue(1, Variant(u"south")), S_OK);
      ASSERT_EQ(row->Store(), S_OK) << Utf16ToUtf8(PendingError());
    } else {
      ASSERT_EQ(editing_->StartEditOperation(), S_OK);
      sqlite_test::Insert(parcels.Get(), {Variant(), Variant(u"south")});
      ASSERT_EQ(editing_->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
    }
    if (kept == kClass) {
      workspace_ = nullptr;
      editing_ = nullptr;
      InterfacePtr<IWorkspace> workspace;
      ASSERT_EQ(As<IDataset>(parcels)->Workspace(workspace.Reset()), S_OK);
      editing_ = As<IWorkspaceEditing>(workspace);
    } else {
      parcels = nullptr;
    }
    if (kept == kNothing || kept == kNothingAfterAStoreOutsideAnOperation) {
      editing_ = nullptr;
      workspace_ = nullptr;
      EXPECT_EQ(PlainConnection(path_).Rows("SELECT NAME FROM " + table), std::vector<std::string>{"north"});
      EXPECT_EQ(Count("sqlite_master WHERE name LIKE 'DELTA%'"), "0");
      continue;
    }
    ASSERT_EQ(editing_->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(PlainConnection(path_).Rows("SELECT NAME FROM " + table + " ORDER BY OBJECTID"),
              (std::vector<std::string>{"north", "south"}));
    editing_ = nullptr;
    parcels = nullptr;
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

// A class whose discard fails (a trigger refuses the removal of its placeholder row) stops neither
// the others nor the objects' going. Freed with the workspace, every class is discarded whatever
// another answered and every object goes; the refusing class leaves its row as a crash would. Asked
// by a caller, a failing stop leaves the workspace edited with every class still in the session,
// whichever class failed: the next stop, once the refusal is gone, ends them all.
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
                                     std::u16string(stopper == kCallerSaves ? u"UPDATE" : u"DELETE") + u" ON " +
                                     refusing + u" BEGIN SELECT RAISE(ABORT, 'no'); END";
      ASSERT_EQ(Execute(trigger.c_str()), S_OK) << Utf16ToUtf8(PendingError());
      if (stopper == kWorkspaceGoes) {
        parcels = nullptr;
        roads = nullptr;
        editing_ = nullptr;
        workspace_ = nullptr;
        EXPECT_FALSE(PendingError().empty());  // the refused discard's, let go of here
        EXPECT_EQ(ModuleObjectCount(), before);
        EXPECT_EQ(Count(Utf16ToUtf8(other.c_str())), "0");  // discarded, placeholder row included
        EXPECT_EQ(Count(Utf16ToUtf8(refusing.c_str())), "1");   // what a crash would leave
        continue;
      }
      const VARIANT_BOOL save = stopper == kCallerSaves ? VARIANT_TRUE : VARIANT_FALSE;
      EXPECT_EQ(editing_->StopEditing(save), E_FAIL);
      VARIANT_BOOL edited = VARIANT_FALSE;
      EXPECT_EQ(editing_->IsBeingEdited(&edited), S_OK);
      EXPECT_EQ(edited, VARIANT_TRUE);
      EXPECT_TRUE(Edited(parcels));
      EXPECT_TRUE(Edited(roads));
      ASSERT_EQ(Execute((u"DROP TRIGGER refuse" + suffix).c_str()), S_OK);
      ASSERT_EQ(editing_->StopEditing(save), S_OK) << Utf16ToUtf8(PendingError());
      EXPECT_FALSE(Edited(parcels));
      EXPECT_FALSE(Edited(roads));
      const std::string kept = save ? "1" : "0";
      EXPECT_EQ(Count(Utf16ToUtf8(refusing.c_str())), kept);
      EXPECT_EQ(Count(Utf16ToUtf8(other.c_str())), kept);
    }
  }
}

}  // namespace
}  // namespace sqlite_workspace_editing_test
