// A topology in the edit sessions of its workspace: the workspace's session reaches the feature
// dataset, which hands each step to the topology, which keeps the being-edited flag and hands the
// rest to its dirty-area manager. A member feature moved in an operation dirties its areas in the
// session only, undo and redo through the dataset take them away and back, and the saved areas are
// read through a fresh workspace; an undone operation's row takes no area of the operations that
// stay. Undo and redo first drop the topology graph.
#include <string>
#include <vector>

#include "geometry/envelope.h"
#include "geometry/parts.h"
#include "geometry/surface.h"
#include "interfaces/editing.h"
#include "interfaces/provider.h"
#include "ole/error_records.h"
#include "topology_fixture.h"
#include "topology_graph_double.h"
#include "wendle/reg_key.h"

namespace topology_test {
namespace topology_edit_sessions_test {

constexpr const char16_t* kTopologyName = u"Land_Topology";

// Grown by ten times the tolerance (0.01) on each side.
double GrownArea(double side) { return (side + 0.2) * (side + 0.2); }

// The description of the last record of the thread's pending error: what the outermost step said
// after the steps below it (PendingError answers the first).
std::u16string LastErrorText() {
  InterfacePtr<IErrorInfo> pending, last;
  ULONG count = 0;
  if (GetErrorInfo(0, pending.Reset()) != S_OK) return {};
  auto records = InterfacePtr<IErrorRecords>::ConstructQuery(pending);
  if (!records || records->GetRecordCount(&count) != S_OK || !count ||
      records->GetErrorInfo(count - 1, 0x409, last.Reset()) != S_OK)
    return {};
  BSTR text = nullptr;
  last->GetDescription(&text);
  return sqlite_test::Take(text);
}

class TopologyEditSessionsTest : public TopologyTest {
 protected:
  // Parcels, a member of the topology, holds one feature (10, 10)-(20, 20); the dirty areas its
  // joining and storing made are cleared, so that only the session's remain.
  void SetUp() override {
    TopologyTest::SetUp();
    if (HasFatalFailure()) return;
    topology_ = CreateTopology(kTopologyName);
    ASSERT_TRUE(topology_);
    parcels_ = MemberClass(u"Parcels");
    ASSERT_EQ(topology_->AddClass(parcels_.Get(), 5, 1, 1, VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
    StoreFeature(parcels_.Get(), Rectangle(10, 10, 20, 20).Get());
    InterfacePtr<IDirtyAreaManager> manager;
    ASSERT_EQ(As<ITopologyDirtyAreas>(topology_)->GetDirtyAreaManager(manager.Reset()), S_OK);
    InterfacePtr<IEnumDirtyArea> rows;
    ASSERT_EQ(manager->EnumAllDirtyAreas(rows.Reset()), S_OK);
    ASSERT_EQ(manager->RemoveDirtyArea(Rectangle(-990, -990, 990, 990).Get(), rows.Get()), S_OK)
        << Utf16ToUtf8(PendingError());
    ReopenStore();
  }

  void TearDown() override {
    parcels_ = nullptr;
    TopologyTest::TearDown();
  }

  // A fresh workspace with the topology and Parcels opened through it.
  void ReopenStore() {
    parcels_ = nullptr;
    ReopenTopology(kTopologyName);
    parcels_ = MemberClass(u"Parcels");
  }

  // The area of the topology's whole dirty region as it answers now.
  double DirtyArea() {
    InterfacePtr<IPolygonShape> all;
    EXPECT_EQ(As<ITopologyDefinition>(topology_)->AllDirtyAreas(all.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    double area = -1;
    if (all) {
      EXPECT_EQ(As<ISurfaceGeometry>(all)->Area(&area), S_OK);
    }
    return area;
  }

  // Moves feature 1 of Parcels to `shape` (stored).
  void Move(IImportedGeometry* shape) {
    InterfacePtr<IFeatureRow> feature;
    ASSERT_EQ(parcels_->GetFeature(1, feature.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(feature->SetShape(shape), S_OK);
    ASSERT_EQ(feature->Store(), S_OK) << Utf16ToUtf8(PendingError());
  }

  // The XMin of feature 1 of Parcels as the class reads it now.
  double FeatureXMin() {
    InterfacePtr<IFeatureRow> feature;
    EXPECT_EQ(parcels_->GetFeature(1, feature.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    WKSEnvelope bounds{};
    InterfacePtr<IImportedGeometry> shape;
    if (feature && SUCCEEDED(feature->Shape(shape.Reset())) && shape) {
      EXPECT_EQ(shape->QueryWKSEnvelope(&bounds), S_OK);
    }
    return bounds.XMin;
  }

  bool Flag(HRESULT (IEditSessionSink::*query)(VARIANT_BOOL*)) {
    VARIANT_BOOL value = VARIANT_FALSE;
    EXPECT_EQ((As<IEditSessionSink>(topology_).Get()->*query)(&value), S_OK);
    return value == VARIANT_TRUE;
  }

  InterfacePtr<IGeometryClass> parcels_;
};

// Each move dirties the new envelope and the extent left, in the session only; undo and redo of
// the dataset take the last operation's areas away and back with the feature, the topology answering
// the manager's undo state; the areas are written when the edits are saved.
TEST_F(TopologyEditSessionsTest, MovesAreDirtyInTheSessionUndoneRedoneAndSaved) {
  auto editing = As<IWorkspaceEditing>(workspace_);
  auto dataset = As<IEditSessionSink>(dataset_);
  ASSERT_EQ(editing->StartEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_TRUE(Flag(&IEditSessionSink::IsBeingEdited));
  ASSERT_EQ(editing->StartEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
  Move(Rectangle(50, 50, 60, 60).Get());
  // The topology answers from the session's rows: nothing is written before the operation ends.
  EXPECT_NEAR(DirtyArea(), 2 * GrownArea(10), 1e-6);
  ASSERT_EQ(editing->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_FALSE(Flag(&IEditSessionSink::HasUndos));  // pinned: the first record is current
  ASSERT_EQ(editing->StartEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
  Move(Rectangle(80, 50, 90, 60).Get());
  ASSERT_EQ(editing->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_TRUE(Flag(&IEditSessionSink::HasUndos));
  EXPECT_NEAR(DirtyArea(), 3 * GrownArea(10), 1e-6);

  ASSERT_EQ(dataset->Undo(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_NEAR(DirtyArea(), 2 * GrownArea(10), 1e-6);
  EXPECT_NEAR(FeatureXMin(), 50, 1e-9);
  EXPECT_FALSE(Flag(&IEditSessionSink::HasUndos));
  EXPECT_TRUE(Flag(&IEditSessionSink::HasRedos));
  ASSERT_EQ(dataset->Redo(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_NEAR(DirtyArea(), 3 * GrownArea(10), 1e-6);
  EXPECT_NEAR(FeatureXMin(), 80, 1e-9);

  ASSERT_EQ(editing->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_FALSE(Flag(&IEditSessionSink::IsBeingEdited));
  editing = nullptr;
  dataset = nullptr;
  ReopenStore();
  EXPECT_NEAR(DirtyArea(), 3 * GrownArea(10), 1e-6);
  EXPECT_NEAR(FeatureXMin(), 80, 1e-9);
}

// An operation undone and the session saved: neither the move nor its dirty areas are stored.
TEST_F(TopologyEditSessionsTest, AnUndoneMoveLeavesNoDirtyAreaAtSave) {
  auto editing = As<IWorkspaceEditing>(workspace_);
  ASSERT_EQ(editing->StartEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(editing->StartEditOperation(), S_OK);
  Move(Rectangle(50, 50, 60, 60).Get());
  ASSERT_EQ(editing->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(As<IEditSessionSink>(dataset_)->Undo(), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(editing->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  editing = nullptr;
  ReopenStore();
  EXPECT_NEAR(DirtyArea(), 0, 1e-9);
  EXPECT_NEAR(FeatureXMin(), 10, 1e-9);
}

// Without undo and redo each dirty area is written at once, in the session.
TEST_F(TopologyEditSessionsTest, WithoutUndoTheAreasAreWrittenAtOnce) {
  auto editing = As<IWorkspaceEditing>(workspace_);
  ASSERT_EQ(editing->StartEditing(VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(editing->StartEditOperation(), S_OK);
  Move(Rectangle(50, 50, 60, 60).Get());
  ASSERT_EQ(editing->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_NEAR(DirtyArea(), 2 * GrownArea(10), 1e-6);
  EXPECT_FALSE(Flag(&IEditSessionSink::HasRedos));
  ASSERT_EQ(editing->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  editing = nullptr;
  ReopenStore();
  EXPECT_NEAR(DirtyArea(), 2 * GrownArea(10), 1e-6);
}

// An aborted operation takes its dirty areas with the edit it undoes, with undo and redo or without;
// the operation before keeps its own, in the session and as saved.
TEST_F(TopologyEditSessionsTest, AnAbortedOperationTakesItsDirtyAreasWithIt) {
  for (const VARIANT_BOOL withUndo : {VARIANT_TRUE, VARIANT_FALSE}) {
    SCOPED_TRACE(withUndo ? "with undo" : "without undo");
    auto editing = As<IWorkspaceEditing>(workspace_);
    ASSERT_EQ(editing->StartEditing(withUndo), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(editing->StartEditOperation(), S_OK);
    const double before = DirtyArea();
    Move(Rectangle(withUndo ? 50 : 30, 50, withUndo ? 60 : 40, 60).Get());
    ASSERT_EQ(editing->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
    const double kept = DirtyArea();
    EXPECT_GT(kept, before);
    ASSERT_EQ(editing->StartEditOperation(), S_OK);
    Move(Rectangle(80, 80, 90, 90).Get());
    ASSERT_EQ(editing->AbortEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_NEAR(FeatureXMin(), withUndo ? 50 : 30, 1e-9);
    EXPECT_NEAR(DirtyArea(), kept, 1e-6);
    ASSERT_EQ(editing->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
    editing = nullptr;
    ReopenStore();
    EXPECT_NEAR(FeatureXMin(), withUndo ? 50 : 30, 1e-9);
    EXPECT_NEAR(DirtyArea(), kept, 1e-6);
  }
}

// A save the dirty-area table refuses fails the workspace's stop and leaves the topology in the
// session with its unsaved areas, like every other participant: once the table takes them again, the
// next stop saves the move and its areas together.
TEST_F(TopologyEditSessionsTest, ATopologyWhoseSaveFailsStaysInTheSession) {
  LONG id = -1;
  ASSERT_EQ(topology_->TopologyID(&id), S_OK);
  const std::u16string table = u"T_" + Wide(std::to_string(id)) + u"_DirtyAreas";
  for (const char16_t* event : {u"INSERT", u"UPDATE"}) {
    const std::u16string trigger = u"CREATE TRIGGER refuse_" + std::u16string(event) + u" BEFORE " + event + u" ON " +
                                   table + u" BEGIN SELECT RAISE(ABORT, 'refused'); END";
    ASSERT_EQ(Execute(trigger.c_str()), S_OK) << Utf16ToUtf8(PendingError());
  }
  auto editing = As<IWorkspaceEditing>(workspace_);
  ASSERT_EQ(editing->StartEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(editing->StartEditOperation(), S_OK);
  Move(Rectangle(50, 50, 60, 60).Get());
  ASSERT_EQ(editing->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
  const double kept = DirtyArea();

  EXPECT_TRUE(FAILED(editing->StopEditing(VARIANT_TRUE)));
  EXPECT_FALSE(PendingError().empty());
  VARIANT_BOOL edited = VARIANT_FALSE;
  EXPECT_EQ(editing->IsBeingEdited(&edited), S_OK);
  EXPECT_TRUE(edited);
  EXPECT_TRUE(Flag(&IEditSessionSink::IsBeingEdited)) << "the topology is left out of the session";
  EXPECT_NEAR(DirtyArea(), kept, 1e-6);

  for (const char16_t* trigger : {u"DROP TRIGGER refuse_INSERT", u"DROP TRIGGER refuse_UPDATE"})
    ASSERT_EQ(Execute(trigger), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(editing->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_FALSE(Flag(&IEditSessionSink::IsBeingEdited));
  editing = nullptr;
  ReopenStore();
  EXPECT_NEAR(FeatureXMin(), 50, 1e-9);
  EXPECT_NEAR(DirtyArea(), kept, 1e-6);
}

// A save that fails after the feature dataset wrote its edits leaves nothing of the save in the
// file and the dataset, its topology and Parcels in the session, as they were: Streets, a table
// outside the dataset, refuses its save; Parcels' save adds a dirty area whose shape cannot be read
// (a trigger), which goes with the rest. The session's writes go on, and the discard that ends it
// leaves Parcels as it was; the next session loads the saved dirty areas.
TEST_F(TopologyEditSessionsTest, ASaveRefusedAfterTheDatasetWroteLeavesTheDatasetInTheSession) {
  auto streets = CreateTable(u"Streets", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"NAME", kFieldTypeString, 20}}));
  ASSERT_EQ(sqlite_test::Insert(streets.Get(), {Variant(), Variant(u"high")}), 1);
  LONG id = -1;
  ASSERT_EQ(topology_->TopologyID(&id), S_OK);
  const std::u16string dirtyAreas = u"T_" + Wide(std::to_string(id)) + u"_DirtyAreas";
  const std::u16string triggers[] = {
      u"CREATE TRIGGER refuse_streets BEFORE UPDATE ON Streets BEGIN SELECT RAISE(ABORT, 'refused'); END",
      u"CREATE TRIGGER spoil_areas AFTER UPDATE ON Parcels BEGIN INSERT INTO " + dirtyAreas +
          u" (IsRetired, DirtyArea) VALUES (0, X'0102'); END"};
  for (const std::u16string& trigger : triggers)
    ASSERT_EQ(Execute(trigger.c_str()), S_OK) << Utf16ToUtf8(PendingError());

  auto editing = As<IWorkspaceEditing>(workspace_);
  ASSERT_EQ(editing->StartEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(editing->StartEditOperation(), S_OK);
  Move(Rectangle(50, 50, 60, 60).Get());
  InterfacePtr<IStoredRow> street;
  ASSERT_EQ(streets->GetRow(1, street.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(street->PutValue(1, Variant(u"low")), S_OK);
  ASSERT_EQ(street->Store(), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(editing->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());

  EXPECT_TRUE(FAILED(editing->StopEditing(VARIANT_TRUE)));
  EXPECT_FALSE(PendingError().empty());
  VARIANT_BOOL edited = VARIANT_FALSE;
  ASSERT_EQ(editing->IsBeingEdited(&edited), S_OK);
  EXPECT_TRUE(edited);
  EXPECT_TRUE(Flag(&IEditSessionSink::IsBeingEdited)) << "the dataset stays in the session";
  EXPECT_NEAR(FeatureXMin(), 50, 1e-9) << "the session keeps its edits";
  ASSERT_EQ(editing->StartEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
  Move(Rectangle(80, 80, 90, 90).Get());
  ASSERT_EQ(editing->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_NEAR(FeatureXMin(), 80, 1e-9);

  ASSERT_EQ(Execute(u"DROP TRIGGER refuse_streets"), S_OK);
  ASSERT_EQ(editing->StopEditing(VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
  streets = nullptr;
  street = nullptr;
  editing = nullptr;
  ReopenStore();
  EXPECT_NEAR(FeatureXMin(), 10, 1e-9) << "the discard leaves Parcels as it was";
  editing = As<IWorkspaceEditing>(workspace_);
  EXPECT_EQ(editing->StartEditing(VARIANT_TRUE), S_OK) << "no unreadable dirty area was saved: "
                                                        << Utf16ToUtf8(PendingError());
  EXPECT_EQ(editing->StopEditing(VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
}

// A feature dataset opened while its workspace is edited joins the session; when it cannot (its
// topology's dirty areas no longer load), the open fails with error information naming it, and a
// member class that was in the session on its own before (Blocks, opened through the workspace and
// edited) stays there with its edit: a save keeps its deletion. Before, the failed start took Blocks
// out of the session, discarding the deletion, and the open answered a geometry import's text.
TEST_F(TopologyEditSessionsTest, ADatasetThatCannotJoinTheSessionLeavesItsMembersEditsInIt) {
  StoreFeature(MemberClass(u"Blocks").Get(), Rectangle(10, 10, 20, 20).Get());
  LONG id = -1;
  ASSERT_EQ(topology_->TopologyID(&id), S_OK);
  const std::u16string dirtyAreas = u"T_" + Wide(std::to_string(id)) + u"_DirtyAreas";
  parcels_ = nullptr;
  topology_ = nullptr;
  dataset_ = nullptr;
  auto editing = As<IWorkspaceEditing>(workspace_);
  ASSERT_EQ(editing->StartEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  auto blocks = OpenTable(u"Blocks");
  ASSERT_TRUE(blocks);
  ASSERT_EQ(editing->StartEditOperation(), S_OK);
  InterfacePtr<IStoredRow> row;
  ASSERT_EQ(blocks->GetRow(1, row.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(row->Delete(), S_OK) << Utf16ToUtf8(PendingError());
  row = nullptr;
  ASSERT_EQ(editing->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
  const std::u16string spoil = u"INSERT INTO " + dirtyAreas + u" (IsRetired, DirtyArea) VALUES (0, X'0102')";
  ASSERT_EQ(Execute(spoil.c_str()), S_OK) << Utf16ToUtf8(PendingError());

  InterfacePtr<IFeatureDataset> land;
  EXPECT_EQ(Access()->OpenFeatureDataset(BString(kDatasetName), land.Reset()), E_FAIL);
  EXPECT_FALSE(land);
  const std::u16string refusal = LastErrorText();
  EXPECT_NE(refusal.find(u"Land was opened while the workspace is edited and could not join its edit session"),
            std::u16string::npos)
      << Utf16ToUtf8(refusal);
  VARIANT_BOOL edited = VARIANT_FALSE;
  EXPECT_EQ(As<IEditSessionSink>(blocks)->IsBeingEdited(&edited), S_OK);
  EXPECT_TRUE(edited) << "Blocks was taken out of the session";
  EXPECT_EQ(blocks->GetRow(1, row.Reset()), E_FAIL) << "the session's deletion is gone";
  SetErrorInfo(0, nullptr);

  const std::u16string unspoil = u"DELETE FROM " + dirtyAreas + u" WHERE length(DirtyArea) = 2";
  ASSERT_EQ(Execute(unspoil.c_str()), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(editing->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  blocks = nullptr;
  editing = nullptr;
  Reopen();
  LONG count = -1;
  EXPECT_EQ(OpenTable(u"Blocks")->RowCount(nullptr, &count), S_OK);
  EXPECT_EQ(count, 0) << "the saved session lost the deletion";
}

// Outside a session, a caller's aborted transaction takes the dirty area recorded in it.
TEST_F(TopologyEditSessionsTest, AnAbortedTransactionTakesItsDirtyAreasWithIt) {
  auto transactions = As<IWorkspaceTransactions>(workspace_);
  ASSERT_EQ(transactions->StartTransaction(), S_OK);
  ASSERT_EQ(As<ITopologyDirtyAreas>(topology_)->MarkAreaDirty(Rectangle(50, 50, 60, 60).Get()), S_OK)
      << Utf16ToUtf8(PendingError());
  EXPECT_NEAR(DirtyArea(), 100, 1e-6);
  ASSERT_EQ(transactions->AbortTransaction(), S_OK);
  transactions = nullptr;
  ReopenStore();
  EXPECT_NEAR(DirtyArea(), 0, 1e-9);
}

// A validation in an edit operation that clears every dirty area leaves the topology validated: in
// the operation, after it, after the save and in a fresh workspace; with and without undo, for an
// area made dirty in the session and for one saved before it.
TEST_F(TopologyEditSessionsTest, AValidationThatClearsEveryAreaLeavesTheTopologyValidated) {
  const auto state = [&] {
    LONG answer = -1;
    EXPECT_EQ(topology_->GetState(&answer), S_OK) << Utf16ToUtf8(PendingError());
    return answer;
  };
  auto whole = As<IImportedShape>(sqlite_test::Box(0, 0, 100, 100));
  for (const VARIANT_BOOL withUndo : {VARIANT_TRUE, VARIANT_FALSE}) {
    for (const bool dirtiedInSession : {true, false}) {
      SCOPED_TRACE(std::string(withUndo ? "with undo, " : "without undo, ") +
                   (dirtiedInSession ? "dirtied in the session" : "dirtied before it"));
      auto editing = As<IWorkspaceEditing>(workspace_);
      const double x = dirtiedInSession ? 50 : 30;
      if (!dirtiedInSession) {
        ASSERT_EQ(editing->StartEditing(withUndo), S_OK) << Utf16ToUtf8(PendingError());
        ASSERT_EQ(editing->StartEditOperation(), S_OK);
        Move(Rectangle(x, 50, x + 10, 60).Get());
        ASSERT_EQ(editing->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
        ASSERT_EQ(editing->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
        editing = nullptr;
        ReopenStore();
        editing = As<IWorkspaceEditing>(workspace_);
      }
      ASSERT_EQ(editing->StartEditing(withUndo), S_OK) << Utf16ToUtf8(PendingError());
      ASSERT_EQ(editing->StartEditOperation(), S_OK);
      if (dirtiedInSession) Move(Rectangle(x, 50, x + 10, 60).Get());
      EXPECT_EQ(state(), StateDirty);
      InterfacePtr<IImportedShape> validated;
      ASSERT_EQ(topology_->ValidateArea(whole.Get(), validated.Reset()), S_OK) << Utf16ToUtf8(PendingError());
      EXPECT_NEAR(DirtyArea(), 0, 1e-9);
      EXPECT_EQ(state(), StateValidatedNoErrors);
      ASSERT_EQ(editing->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
      EXPECT_EQ(state(), StateValidatedNoErrors);
      ASSERT_EQ(editing->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
      EXPECT_EQ(state(), StateValidatedNoErrors);
      editing = nullptr;
      validated = nullptr;
      ReopenStore();
      EXPECT_EQ(state(), StateValidatedNoErrors);
      EXPECT_NEAR(DirtyArea(), 0, 1e-9);
    }
  }
}

// Undo and redo drop the topology graph first; a graph that refuses stops the step before the
// manager: the dirty areas stay as they are.
TEST_F(TopologyEditSessionsTest, UndoAndRedoResetTheGraphFirst) {
  TopologyGraphDouble graph;
  ReopenStore();  // the topology made now gets the graph
  auto session = As<IEditSessionSink>(topology_);
  ASSERT_EQ(session->StartEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(session->StartEditOperation(), S_OK);
  ASSERT_EQ(As<ITopologyDirtyAreas>(topology_)->MarkAreaDirty(sqlite_test::Box(30, 30, 34, 34).Get()), S_OK)
      << Utf16ToUtf8(PendingError());
  ASSERT_EQ(session->StopEditOperation(), S_OK);
  graph.Log().calls.clear();

  graph.Log().failClearIfIdle = true;
  EXPECT_EQ(session->Undo(), E_FAIL);
  EXPECT_NEAR(DirtyArea(), GrownArea(4), 1e-6);
  graph.Log().failClearIfIdle = false;
  ASSERT_EQ(session->Undo(), S_OK);
  EXPECT_NEAR(DirtyArea(), 0, 1e-9);
  ASSERT_EQ(session->Redo(), S_OK);
  EXPECT_NEAR(DirtyArea(), GrownArea(4), 1e-6);
  EXPECT_EQ(graph.Log().calls, (std::vector<std::string>{"ClearIfIdle 0", "ClearIfIdle 0", "ClearIfIdle 0"}));
  ASSERT_EQ(session->StopEditing(VARIANT_FALSE), S_OK);
  session = nullptr;
  ReopenStore();
  EXPECT_NEAR(DirtyArea(), 0, 1e-9);  // not saved
}

// A dirty-area vertex limit of 6: a row takes one rectangle (5 vertices) and is retired by the next.
class TopologyEditSessionsVertexLimitTest : public TopologyEditSessionsTest {
 protected:
  static constexpr const char16_t* kSettingsKey = u"Software\\VORN\\Geodatabase\\Topology";
  static constexpr const char16_t* kVertexLimit = u"MaxDirtyAreaVertexCount";

  void SetUp() override {
    CRegKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, kSettingsKey), ERROR_SUCCESS);
    ASSERT_EQ(key.SetDWORDValue(kVertexLimit, 6), ERROR_SUCCESS);
    TopologyEditSessionsTest::SetUp();
  }

  void TearDown() override {
    CRegKey key;
    if (key.Create(HKEY_CURRENT_USER, kSettingsKey) == ERROR_SUCCESS) key.DeleteValue(kVertexLimit);
    TopologyEditSessionsTest::TearDown();
  }
};

// Each move retires the row it fills, so the second operation makes a row of its own. That operation
// undone and two more made (the first orphans its row; the workspace saves at the end of each), the
// areas of every operation that stays are stored: none went into the orphaned row.
TEST_F(TopologyEditSessionsVertexLimitTest, AnUndoneOperationsRowTakesNoAreaOfTheOthers) {
  auto editing = As<IWorkspaceEditing>(workspace_);
  ASSERT_EQ(editing->StartEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  for (const double x : {50.0, 80.0, 110.0, 140.0}) {
    if (x == 110.0) {
      ASSERT_EQ(As<IEditSessionSink>(dataset_)->Undo(), S_OK) << Utf16ToUtf8(PendingError());
    }
    ASSERT_EQ(editing->StartEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
    Move(Rectangle(x, 50, x + 10, 60).Get());
    ASSERT_EQ(editing->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
  }
  // Dirty: the boxes at x 10, 50, 110 and 140; the undone move to 80 left none.
  EXPECT_NEAR(DirtyArea(), 4 * GrownArea(10), 1e-6);
  ASSERT_EQ(editing->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  editing = nullptr;
  ReopenStore();
  EXPECT_NEAR(DirtyArea(), 4 * GrownArea(10), 1e-6);
  EXPECT_NEAR(FeatureXMin(), 140, 1e-9);
}

// A topology whose manager cannot reach its table (members without tables) is being edited all the
// same, and answers the failure.
TEST_F(TopologyTest, StartEditingSetsTheFlagEvenWhenTheManagerFails) {
  LinkedTopology topology;
  OpenStoredTopologyWithMembers(topology);
  auto session = As<IEditSessionSink>(static_cast<ITopologyDataset*>(topology.Get()));
  EXPECT_TRUE(FAILED(session->StartEditing(VARIANT_TRUE)));
  SetErrorInfo(0, nullptr);
  VARIANT_BOOL edited = VARIANT_FALSE;
  EXPECT_EQ(session->IsBeingEdited(&edited), S_OK);
  EXPECT_EQ(edited, VARIANT_TRUE);
  EXPECT_EQ(session->IsBeingEdited(nullptr), E_POINTER);
  EXPECT_EQ(session->HasUndos(nullptr), E_POINTER);
  EXPECT_EQ(session->StopEditing(VARIANT_FALSE), S_OK);
  EXPECT_EQ(session->IsBeingEdited(&edited), S_OK);
  EXPECT_EQ(edited, VARIANT_FALSE);
}

}  // namespace topology_edit_sessions_test
}  // namespace topology_test
