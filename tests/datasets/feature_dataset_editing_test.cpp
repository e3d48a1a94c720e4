// A feature dataset's part in an edit session through the SQLite provider: its real member classes
// take part through their own edit sessions (a double of the edit-session object, a later
// subsystem's, registered under its class ID, logs what each class's session is told), its
// networks and topologies are doubles made by class ID, and a member class that takes the
// edit-context object is a double the workspace's open-class cache hands out; all log into one list.
// Every step reaches the opened members in list order (classes, networks, topologies) and changes
// the dataset's flags only once all succeeded; a failed start stops the members it started, a failed
// discard puts those it stopped back into the session, a save writes every member's edits before any
// ends its session; a class or network that declines refuses the whole
// session; a class created during a session joins it; the topologies are not opened to begin; the
// edit-context object reaches the opened, not deleted classes that take it, and its copy binds later
// classes until withdrawn.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "com/class_ids.h"
#include "interfaces/topology.h"
#include "com/error_codes.h"
#include "com/method_bodies.h"
#include "com/object_base.h"
#include "datasets/feature_dataset_base.h"
#include "test_support/edit_session_steps.h"
#include "test_support/edit_session_stubs.h"
#include "test_support/session_step_sink.h"
#include "test_support/sqlite_fixture.h"
#include "member_class_double.h"
#include "network_double.h"
#include "topology_double.h"
#include "wendle/duplicable.h"
#include "wendle/hand_out.h"
#include "../dictionary/class_double_registration.h"

namespace sqlite_test {
namespace {

using Steps = test_support::SessionStepLog;
using datasets_test::MemberClassDouble;
using datasets_test::NetworkDouble;
using datasets_test::TopologyDouble;

// The per-class edit session a class makes by class ID: each step logged as "<table> <step>" in
// the participants' log; the step named there as failing ("Notes operation", say) fails.
class SessionDouble final
    : public test_support::EditSessionStubs<ComObject<IEditSessionControl, IEditSessionSave, IEditSessionUndo>> {
 public:
  SessionDouble() : EditSessionStubs(nullptr) {}

  HRESULT QueryEditing(VARIANT_BOOL* editing) override { return HandOutFlag(true, editing); }
  HRESULT BeginSession(VARIANT_BOOL history) override { return Note(history ? "begin with undo" : "begin"); }
  HRESULT EndSession(VARIANT_BOOL save) override { return Note(save ? "end saving" : "end"); }
  HRESULT FlushPending() override { return Note("flush"); }
  HRESULT BeginOperation() override { return Note("operation"); }
  HRESULT FlushOperation() override { return Note("flush"); }
  HRESULT CompleteOperation() override { return Note("complete"); }
  HRESULT CancelOperation() override { return Note("cancel"); }
  HRESULT CanUndoLevel(VARIANT_BOOL* can) override { return HandOutFlag(false, can); }
  HRESULT UndoLevel() override { return Note("undo"); }
  HRESULT CanRedoLevel(VARIANT_BOOL* can) override { return HandOutFlag(false, can); }
  HRESULT RedoLevel() override { return Note("redo"); }
  HRESULT SuspendHistory() override { return Note("suspend"); }
  HRESULT ResumeHistory() override { return Note("resume"); }
  HRESULT WriteSavedEdits() override { return Note("write saving"); }
  HRESULT EndSavedSession() override { return Note("end saving"); }
  HRESULT WriteUndoOrRedo(VARIANT_BOOL redo) override { return Note(redo ? "write redo" : "write undo"); }
  HRESULT EndUndoOrRedo(VARIANT_BOOL committed) override {
    return Note(committed ? "end undo or redo" : "drop undo or redo");
  }
  HRESULT BindTable(IRowTable* table) override {
    BSTR name = nullptr;
    if (auto dataset = InterfacePtr<IDataset>::ConstructQuery(table); dataset && dataset->Name(&name) == S_OK)
      table_ = Utf16ToUtf8(Take(name));
    return S_OK;
  }

 private:
  HRESULT Note(const char* step) { return Steps::Note(table_, step); }
  std::string table_;
};

using Log = std::vector<std::string>;

Log operator+(Log first, const Log& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

class FeatureDatasetEditingTest : public SqliteTest {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    Steps::Reset();
    datasetId_ = CreateFeatureDataset(u"Parcels", Reference().Get());
    CreateClassInDataset(datasetId_, u"Roads", PointFields());
    CreateClassInDataset(datasetId_, u"Notes", MakeFields({{u"OBJECTID", kFieldTypeOID}}));  // a table
    CreateClassInDataset(datasetId_, u"Wells", MakeFields({{u"OBJECTID", kFieldTypeOID},
                                                           {u"SHAPE", kFieldTypeGeometry},
                                                           {u"Label", kFieldTypeString, 20}}));
    // Two networks and a topology, listed unopened.
    const std::u16string id = Wide(std::to_string(datasetId_));
    for (const char16_t* row : {u"(7, 'Lines', 1, ", u"(8, 'Sewers', 1, "})
      ASSERT_EQ(Execute((u"INSERT INTO GDB_GeomNetworks (ID, Name, NetworkType, DatasetID) VALUES " +
                         std::u16string(row) + id + u")")
                            .c_str()),
                S_OK);
    datasets_test::AddTopologyRow(workspace_.Get(), u"Parcels_Topology", datasetId_);
    TopologyDouble::Reset();
  }
  void TearDown() override {
    Steps::Reset();
    TopologyDouble::Reset();
  }

  static InterfacePtr<IFieldList> PointFields() {
    return MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"SHAPE", kFieldTypeGeometry}});
  }
  static InterfacePtr<ISpatialReference> Reference() {
    auto reference = Create<ISpatialReference>(CLSID_SpatialReference);
    EXPECT_EQ(As<ISpatialReferencePrecision>(reference)->SetXYOriginAndUnits(0, 0, 1000), S_OK);
    return reference;
  }
  InterfacePtr<IFeatureDataset> Dataset() {
    InterfacePtr<IFeatureDataset> dataset;
    EXPECT_EQ(Access()->OpenFeatureDataset(BString(u"Parcels"), dataset.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    return dataset;
  }
  static bool Editing(IUnknown* participant) {
    VARIANT_BOOL editing = VARIANT_FALSE;
    EXPECT_EQ(As<IEditSessionSink>(InterfacePtr<IUnknown>(participant))->IsBeingEdited(&editing), S_OK);
    return editing == VARIANT_TRUE;
  }
  static InterfacePtr<IObjectClassSchema> Member(IFeatureDataset* dataset, const char16_t* name) {
    InterfacePtr<IObjectClassSchema> member;
    EXPECT_EQ(As<IObjectClassContainer>(InterfacePtr<IFeatureDataset>(dataset))
                  ->ObjectClassByName(BString(name), member.Reset()),
              S_OK);
    return member;
  }
  // The class `name` created in the dataset (a point feature class).
  static HRESULT CreateIn(IFeatureDataset* dataset, const char16_t* name) {
    auto fields = As<IFieldListEdit>(PointFields());
    InterfacePtr<IGeometryClass> made;
    return dataset->CreateFeatureClassInDataset(BString(name), fields.Get(), nullptr, nullptr, 1, BString(u"SHAPE"),
                                                nullptr, made.Reset());
  }
  // The networks and the topology of `dataset` opened, Sewers last (NetworkDouble::last).
  static void OpenNetworksAndTopology(IFeatureDataset* dataset) {
    auto networks = As<IDatasetGeometricNetworks>(InterfacePtr<IFeatureDataset>(dataset));
    InterfacePtr<IGeometricNetworkAccess> network;
    for (const char16_t* name : {u"Lines", u"Sewers"})
      ASSERT_EQ(networks->NetworkByName(BString(name), network.Reset()), S_OK);
    InterfacePtr<ITopologyDataset> topology;
    ASSERT_EQ(As<IDatasetTopologies>(networks)->GetTopologyByName(BString(u"Parcels_Topology"), topology.Reset()),
              S_OK);
  }
  // The log entries for `step` of the classes, of the networks and topology, and of every member,
  // each in list order.
  static Log Classes(const std::string& step) { return {"Roads " + step, "Notes " + step, "Wells " + step}; }
  static Log Others(const std::string& step) { return {"Lines " + step, "Sewers " + step, "Parcels_Topology " + step}; }
  static Log Each(const std::string& step) { return Classes(step) + Others(step); }

  dictionary_test::ClassDoubleRegistration<SessionDouble> sessions_{CLSID_EditSession};
  dictionary_test::ClassDoubleRegistration<NetworkDouble> networks_{CLSID_GeometricNetwork};
  dictionary_test::ClassDoubleRegistration<TopologyDouble> topologies_{CLSID_Topology};
  LONG datasetId_ = -1;
};

// Classes first, then the opened networks and topologies, each group in list order.
TEST_F(FeatureDatasetEditingTest, StepsReachEveryMemberInListOrder) {
  auto dataset = Dataset();
  OpenNetworksAndTopology(dataset.Get());
  auto session = As<IEditSessionSink>(dataset);
  ASSERT_EQ(session->StartEditing(VARIANT_TRUE), S_OK);
  EXPECT_EQ(Steps::entries, Each("begin with undo"));  // every class opened to begin, the table too
  EXPECT_TRUE(Editing(dataset.Get()));
  EXPECT_TRUE(Editing(Member(dataset.Get(), u"Notes").Get()));
  Steps::entries.clear();
  EXPECT_EQ(session->StartEditing(VARIANT_FALSE), S_OK);  // already being edited: nothing again
  EXPECT_EQ(Steps::entries, Log{});

  struct Case {
    const char* what;
    std::function<HRESULT()> step;
    Log expected;
  };
  const std::vector<Case> cases = {
      {"start operation", [&] { return session->StartEditOperation(); }, Each("operation")},
      {"flush in operation", [&] { return session->FlushEditsInOperation(); },
       Others("flush in operation")},  // the classes flush their own rows
      {"stop operation", [&] { return session->StopEditOperation(); }, Each("complete")},
      {"start operation again", [&] { return session->StartEditOperation(); }, Each("operation")},
      {"abort operation", [&] { return session->AbortEditOperation(); }, Each("cancel")},
      // An undo or redo writes every member's rows in one transaction, then every member takes it.
      {"undo", [&] { return session->Undo(); }, Each("write undo") + Each("end undo or redo")},
      {"redo", [&] { return session->Redo(); }, Each("write redo") + Each("end undo or redo")},
      {"disable undo", [&] { return session->DisableUndoRedo(); }, Each("suspend")},
      {"enable undo", [&] { return session->EnableUndoRedo(); }, Each("resume")},
      {"flush", [&] { return session->FlushEdits(); }, Others("flush")},
      // A save flushes, writes every member's edits in one transaction, then ends every session.
      {"stop saving", [&] { return session->StopEditing(VARIANT_TRUE); },
       Others("flush") + Each("write saving") + Each("end saving")},
  };
  for (const Case& c : cases) {
    Steps::entries.clear();
    EXPECT_EQ(c.step(), S_OK) << c.what;
    EXPECT_EQ(Steps::entries, c.expected) << c.what;
  }
  EXPECT_FALSE(Editing(dataset.Get()));
  EXPECT_FALSE(Editing(Member(dataset.Get(), u"Roads").Get()));
}

TEST_F(FeatureDatasetEditingTest, OutsideASessionStepsAnswerFalseAndTheHistoryQueriesTrue) {
  auto dataset = Dataset();
  auto session = As<IEditSessionSink>(dataset);
  for (const auto& [what, step] : test_support::SessionSteps(session.Get())) EXPECT_EQ(step(), S_FALSE) << what;
  EXPECT_EQ(Steps::entries, Log{});
  // The refused operation start left the flag clear: a class created in the session opens none.
  ASSERT_EQ(session->StartEditing(VARIANT_FALSE), S_OK);
  Steps::entries.clear();
  ASSERT_EQ(CreateIn(dataset.Get(), u"Pipes"), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(Steps::entries, Log{"Pipes begin"});

  for (auto query : {&IEditSessionSink::HasUndos, &IEditSessionSink::HasRedos}) {
    VARIANT_BOOL has = VARIANT_FALSE;
    EXPECT_EQ((session.Get()->*query)(&has), S_OK);
    EXPECT_EQ(has, VARIANT_TRUE);  // whatever the members say
    EXPECT_EQ((session.Get()->*query)(nullptr), E_POINTER);
  }
  EXPECT_EQ(session->IsBeingEdited(nullptr), E_POINTER);
}

TEST_F(FeatureDatasetEditingTest, AFailingMemberStopsTheStepAndLeavesTheFlags) {
  auto dataset = Dataset();
  auto session = As<IEditSessionSink>(dataset);
  ASSERT_EQ(session->StartEditing(VARIANT_FALSE), S_OK);
  ASSERT_EQ(session->StartEditOperation(), S_OK);

  // The member's own code; the members after it are not told, those before not called back.
  Steps::entries.clear();
  Steps::failing = "Notes complete";
  EXPECT_EQ(session->StopEditOperation(), E_ABORT);
  EXPECT_EQ(Steps::entries, (Log{"Roads complete", "Notes complete"}));
  // The operation flag stayed set: a class created now opens an operation as it joins.
  Steps::entries.clear();
  ASSERT_EQ(CreateIn(dataset.Get(), u"Pipes"), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(Steps::entries, (Log{"Pipes begin", "Pipes operation"}));
  // One whose operation does not open stops again: edited outside the others' operation, its edits
  // would miss their undo.
  Steps::entries.clear();
  Steps::failing = "Drains operation";
  EXPECT_EQ(CreateIn(dataset.Get(), u"Drains"), E_FAIL);
  EXPECT_EQ(Steps::entries, (Log{"Drains begin", "Drains operation", "Drains end"}));
  EXPECT_FALSE(Editing(Member(dataset.Get(), u"Drains").Get()));

  // A failing stop is E_FAIL and leaves the dataset being edited with every member in the session:
  // those stopped before the failing one join again, and the open operation too. (A member left
  // stopped would write its next edits straight to its table.)
  Steps::entries.clear();
  Steps::failing = "Wells end";
  EXPECT_EQ(session->StopEditing(VARIANT_FALSE), E_FAIL);
  EXPECT_EQ(Steps::entries, (Log{"Roads end", "Notes end", "Wells end", "Roads begin", "Roads operation", "Notes begin",
                                 "Notes operation"}));
  EXPECT_TRUE(Editing(dataset.Get()));
  for (const char16_t* name : {u"Roads", u"Notes", u"Wells", u"Pipes"})
    EXPECT_TRUE(Editing(Member(dataset.Get(), name).Get())) << Utf16ToUtf8(name);
}

// A member that stopped before a failing one and cannot start again is left out of the session (its
// failed start keeps nothing), and the failure says so; the others are in the session.
TEST_F(FeatureDatasetEditingTest, AMemberThatCannotStartAgainAfterAFailedStopIsReported) {
  auto dataset = Dataset();
  auto session = As<IEditSessionSink>(dataset);
  ASSERT_EQ(session->StartEditing(VARIANT_FALSE), S_OK);
  Steps::entries.clear();
  Steps::failing = "Wells end";
  Steps::failingToo = "Roads begin";
  EXPECT_EQ(session->StopEditing(VARIANT_FALSE), E_FAIL);
  EXPECT_EQ(Steps::entries, (Log{"Roads end", "Notes end", "Wells end", "Roads begin", "Notes begin"}));
  EXPECT_NE(PendingError().find(u"could not start again"), std::u16string::npos);
  EXPECT_TRUE(Editing(dataset.Get()));
  EXPECT_FALSE(Editing(Member(dataset.Get(), u"Roads").Get()));
  for (const char16_t* name : {u"Notes", u"Wells"}) EXPECT_TRUE(Editing(Member(dataset.Get(), name).Get()));
}

// The workspace's stop that fails puts the participants it stopped back into the session; one that
// cannot start again is left out whole (a dataset stops the members it started again) and the
// report says so. Streets, a class outside the dataset, refuses to stop after the dataset stopped;
// the dataset's Notes then refuses to start again. The next stop ends the session.
TEST_F(FeatureDatasetEditingTest, AWorkspaceStopThatFailsReportsAParticipantThatCannotStartAgain) {
  CreateTable(u"Streets", PointFields());
  auto streets = OpenTable(u"Streets");
  auto dataset = Dataset();
  auto editing = As<IWorkspaceEditing>(workspace_);
  ASSERT_EQ(editing->StartEditing(VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
  Steps::entries.clear();
  Steps::failing = "Streets end";
  Steps::failingToo = "Notes begin";
  EXPECT_EQ(editing->StopEditing(VARIANT_FALSE), E_ABORT);
  EXPECT_EQ(Steps::entries, (Classes("end") + Log{"Streets end", "Roads begin", "Notes begin", "Roads end"}));
  EXPECT_NE(PendingError().find(u"could not start again"), std::u16string::npos);
  VARIANT_BOOL edited = VARIANT_FALSE;
  EXPECT_EQ(editing->IsBeingEdited(&edited), S_OK);
  EXPECT_TRUE(edited);
  EXPECT_TRUE(Editing(streets.Get()));
  EXPECT_FALSE(Editing(dataset.Get()));
  for (const char16_t* name : {u"Roads", u"Notes", u"Wells"})
    EXPECT_FALSE(Editing(Member(dataset.Get(), name).Get())) << Utf16ToUtf8(name);

  Steps::Reset();
  EXPECT_EQ(editing->StopEditing(VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(Steps::entries, Log{"Streets end"});
  EXPECT_FALSE(Editing(streets.Get()));
}

// A class the workspace opens inside an edit operation joins the session and the operation; when
// the operation does not open, its editing stops again and the open fails: edited outside the
// others' operation, its edits would miss their undo.
TEST_F(FeatureDatasetEditingTest, AClassThatCannotJoinTheWorkspacesOperationIsNotLeftEditing) {
  CreateTable(u"Streets", PointFields());
  auto editing = As<IWorkspaceEditing>(workspace_);
  ASSERT_EQ(editing->StartEditing(VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(editing->StartEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
  Steps::entries.clear();
  Steps::failing = "Streets operation";
  InterfacePtr<IRowTable> streets;
  EXPECT_EQ(Access()->OpenTable(BString(u"Streets"), streets.Reset()), E_FAIL);
  EXPECT_EQ(Steps::entries, (Log{"Streets begin", "Streets operation", "Streets end"}));
  Steps::Reset();
  ASSERT_EQ(editing->AbortEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(editing->StopEditing(VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
}

// After the classes, a failing network or topology ends the step: those after it are not told,
// and the dataset's flags stay as they were. Those before are not called back, but for a start
// (they stop without saving), a discard (they start again) and an undo (every member forgets it); a
// save ends no member's session.
TEST_F(FeatureDatasetEditingTest, AFailingNetworkOrTopologyStopsTheStepAndLeavesTheFlags) {
  auto dataset = Dataset();
  OpenNetworksAndTopology(dataset.Get());
  auto session = As<IEditSessionSink>(dataset);
  Steps::failing = "Sewers begin";
  EXPECT_EQ(session->StartEditing(VARIANT_FALSE), E_FAIL);
  EXPECT_EQ(Steps::entries, (Classes("begin") + Log{"Lines begin", "Sewers begin"} + Classes("end") + Log{"Lines end"}));
  EXPECT_FALSE(Editing(dataset.Get()));
  Steps::Reset();
  ASSERT_EQ(session->StartEditing(VARIANT_FALSE), S_OK);

  const struct {
    const char* failing;
    std::function<HRESULT()> step;
    HRESULT expected;
    Log log;
  } cases[] = {
      {"Parcels_Topology operation", [&] { return session->StartEditOperation(); }, E_ABORT, Each("operation")},
      // An undo whose write fails is forgotten by every member.
      {"Lines write undo", [&] { return session->Undo(); }, E_ABORT,
       Classes("write undo") + Log{"Lines write undo"} + Each("drop undo or redo")},
      {"Sewers resume", [&] { return session->EnableUndoRedo(); }, E_ABORT,
       Classes("resume") + Log{"Lines resume", "Sewers resume"}},
      {"Sewers flush", [&] { return session->FlushEdits(); }, E_FAIL, Log{"Lines flush", "Sewers flush"}},
      {"Lines end", [&] { return session->StopEditing(VARIANT_FALSE); }, E_FAIL,
       Classes("end") + Log{"Lines end"} + Classes("begin")},
      // A save whose write fails ends no member's session.
      {"Sewers write saving", [&] { return session->StopEditing(VARIANT_TRUE); }, E_FAIL,
       Others("flush") + Classes("write saving") + Log{"Lines write saving", "Sewers write saving"}},
  };
  for (const auto& c : cases) {
    Steps::entries.clear();
    Steps::failing = c.failing;
    EXPECT_EQ(c.step(), c.expected) << c.failing;
    EXPECT_EQ(Steps::entries, c.log) << c.failing;
  }
  // Still being edited, with no operation open: a class created now joins without one.
  EXPECT_TRUE(Editing(dataset.Get()));
  Steps::Reset();
  ASSERT_EQ(CreateIn(dataset.Get(), u"Pipes"), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(Steps::entries, Log{"Pipes begin"});
}

TEST_F(FeatureDatasetEditingTest, AFailingStartLeavesTheDatasetNotEdited) {
  Steps::failing = "Notes begin";
  auto dataset = Dataset();
  auto session = As<IEditSessionSink>(dataset);
  EXPECT_EQ(session->StartEditing(VARIANT_FALSE), E_FAIL);
  // Roads, started, stops without saving: left editing, it would write outside any session.
  EXPECT_EQ(Steps::entries, (Log{"Roads begin", "Notes begin", "Roads end"}));
  EXPECT_FALSE(Editing(dataset.Get()));
  EXPECT_FALSE(Editing(Member(dataset.Get(), u"Roads").Get()));
  EXPECT_EQ(session->StopEditing(VARIANT_FALSE), S_FALSE);
}

TEST_F(FeatureDatasetEditingTest, AClassThatDeclinesRefusesTheSession) {
  // A unique attribute index makes a class decline editing, with a status of its own.
  auto index = Create<IIndexDefinitionEdit>(CLSID_Index);
  ASSERT_EQ(index->SetName(BString(u"ByLabel")), S_OK);
  ASSERT_EQ(index->SetIsUnique(VARIANT_TRUE), S_OK);
  ASSERT_EQ(index->SetIndexFields(MakeFields({{u"Label", kFieldTypeString, 20}}).Get()), S_OK);
  ASSERT_EQ(OpenTable(u"Wells")->AddIndex(As<IIndexDefinition>(index).Get()), S_OK) << Utf16ToUtf8(PendingError());
  auto dataset = Dataset();
  auto session = As<IEditSessionSink>(dataset);
  EXPECT_EQ(session->StartEditing(VARIANT_TRUE), S_OK);  // the refusal is no failure
  EXPECT_FALSE(Editing(dataset.Get()));
  // Those that began were told to stop without saving; every class holds the decliner's code.
  EXPECT_EQ(Steps::entries, (Log{"Roads begin with undo", "Notes begin with undo", "Roads end", "Notes end"}));
  for (const char16_t* name : {u"Roads", u"Notes", u"Wells"}) {
    VARIANT_BOOL editing = VARIANT_TRUE;
    LONG status = 0;
    EXPECT_EQ(As<IClassOverrideInfo>(Member(dataset.Get(), name))->EditSessionInfo(&editing, &status), S_OK);
    EXPECT_EQ(editing, VARIANT_FALSE) << Utf16ToUtf8(name);
    EXPECT_EQ(status, kUniqueIndexDeclinesEditing) << Utf16ToUtf8(name);
  }
  Steps::entries.clear();
  EXPECT_EQ(session->StartEditOperation(), S_FALSE);
  EXPECT_EQ(Steps::entries, Log{});
}

// A class (the double over Wells) or a network that is not editing after a successful start, with no
// failure status of its own, refuses the session: the dataset answers S_OK and is not edited, every
// opened class holds the dataset's code and was told to stop without saving; after a network's
// refusal the networks are stopped too.
TEST_F(FeatureDatasetEditingTest, AMemberNotEditingAfterItsStartRefusesTheSession) {
  const struct {
    const char* what;
    bool classDeclines;
    HRESULT code;
    Log log;
  } cases[] = {
      {"a class", true, kFeatureDatasetClassNotEditable, Classes("begin") + Classes("end")},
      {"a network", false, kFeatureDatasetNotEditable,
       Each("begin") + Classes("end") + Log{"Lines end", "Sewers end"}},
  };
  for (const auto& c : cases) {
    MemberClassDouble* wells = nullptr;
    auto heldWells = MemberClassDouble::CacheAs(workspace_.Get(), u"Wells", &wells);
    wells->declinesEditing = c.classDeclines;
    auto dataset = Dataset();
    OpenNetworksAndTopology(dataset.Get());
    NetworkDouble::last->declinesEditing = !c.classDeclines;  // Sewers
    Steps::Reset();
    EXPECT_EQ(As<IEditSessionSink>(dataset)->StartEditing(VARIANT_FALSE), S_OK) << c.what;
    EXPECT_FALSE(Editing(dataset.Get())) << c.what;
    EXPECT_EQ(Steps::entries, c.log) << c.what;
    for (const char16_t* name : {u"Roads", u"Notes", u"Wells"}) {
      VARIANT_BOOL editing = VARIANT_TRUE;
      LONG status = 0;
      EXPECT_EQ(As<IClassOverrideInfo>(Member(dataset.Get(), name))->EditSessionInfo(&editing, &status), S_OK);
      EXPECT_EQ(editing, VARIANT_FALSE) << c.what << " " << Utf16ToUtf8(name);
      EXPECT_EQ(status, c.code) << c.what << " " << Utf16ToUtf8(name);
    }
  }
}

TEST_F(FeatureDatasetEditingTest, BeginningOpensNoTopology) {
  auto dataset = Dataset();
  LONG count = 0;
  ASSERT_EQ(As<IDatasetTopologies>(dataset)->CountTopologies(&count), S_OK);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(As<IEditSessionSink>(dataset)->StartEditing(VARIANT_FALSE), S_OK);
  EXPECT_TRUE(Editing(dataset.Get()));
  EXPECT_EQ(TopologyDouble::made, 0);  // it joins when it is opened
}

TEST_F(FeatureDatasetEditingTest, TheContextFlagBindsLaterClassesUntilWithdrawn) {
  auto dataset = Dataset();
  auto link = As<IEditContextLink>(dataset);
  auto envelope = Create<IUnknown>(CLSID_EnvelopeGeometry);
  auto notCopyable = As<IUnknown>(dataset);  // no IDuplicable
  // Without the flag the object is only passed on (these classes take no context): nothing copied.
  ASSERT_TRUE(Member(dataset.Get(), u"Roads"));
  EXPECT_EQ(link->AttachEditContext(notCopyable.Get()), S_OK);

  // With it, the dataset keeps a copy, and a class opened later must take it.
  static_cast<FeatureDatasetBase*>(dataset.Get())->SetContextFlag(true);
  EXPECT_EQ(link->AttachEditContext(notCopyable.Get()), E_NOINTERFACE);
  EXPECT_EQ(link->AttachEditContext(envelope.Get()), S_OK);
  InterfacePtr<IObjectClassSchema> notes;
  EXPECT_EQ(As<IObjectClassContainer>(dataset)->ObjectClassByName(BString(u"Notes"), notes.Reset()), E_FAIL);

  EXPECT_EQ(link->WithdrawEditContext(), S_OK);  // clears the flag
  EXPECT_TRUE(Member(dataset.Get(), u"Wells"));
}

// The caller's object itself, never the dataset's copy, reaches the opened, not deleted classes that
// take it, in list order, until one fails (E_FAIL); a class opened while the flag is set takes the
// copy; withdrawing reaches the same classes and stops the same way.
TEST_F(FeatureDatasetEditingTest, TheContextObjectReachesTheOpenedClassesThatTakeIt) {
  CreateClassInDataset(datasetId_, u"Pipes", PointFields());
  CreateClassInDataset(datasetId_, u"Drains", PointFields());
  MemberClassDouble *roads = nullptr, *wells = nullptr, *pipes = nullptr, *drains = nullptr;
  const InterfacePtr<IUnknown> held[] = {MemberClassDouble::CacheAs(workspace_.Get(), u"Roads", &roads),
                                         MemberClassDouble::CacheAs(workspace_.Get(), u"Wells", &wells),
                                         MemberClassDouble::CacheAs(workspace_.Get(), u"Pipes", &pipes),
                                         MemberClassDouble::CacheAs(workspace_.Get(), u"Drains", &drains)};
  auto dataset = Dataset();
  ASSERT_TRUE(Member(dataset.Get(), u"Pipes"));  // opens Roads, Notes (a real class), Wells, Pipes
  wells->deleted = true;
  auto link = As<IEditContextLink>(dataset);
  auto first = Create<IUnknown>(CLSID_EnvelopeGeometry);
  auto second = Create<IUnknown>(CLSID_EnvelopeGeometry);
  EXPECT_EQ(link->AttachEditContext(first.Get()), S_OK);
  static_cast<FeatureDatasetBase*>(dataset.Get())->SetContextFlag(true);
  EXPECT_EQ(link->AttachEditContext(second.Get()), S_OK);
  const std::vector<IUnknown*> given = {first.Get(), second.Get()};
  EXPECT_EQ(roads->attached, given);
  EXPECT_EQ(pipes->attached, given);
  EXPECT_TRUE(wells->attached.empty());
  EXPECT_TRUE(drains->attached.empty());  // not opened yet

  ASSERT_TRUE(Member(dataset.Get(), u"Drains"));
  ASSERT_EQ(drains->attached.size(), 1u);
  EXPECT_NE(drains->attached[0], second.Get());
  VARIANT_BOOL equal = VARIANT_FALSE;
  EXPECT_EQ(As<IDuplicable>(second)->ContentEquals(drains->attached[0], &equal), S_OK);
  EXPECT_EQ(equal, VARIANT_TRUE);

  roads->contextResult = E_ABORT;
  EXPECT_EQ(link->AttachEditContext(first.Get()), E_FAIL);
  EXPECT_EQ(link->WithdrawEditContext(), E_FAIL);
  EXPECT_EQ(pipes->attached, given);  // not reached
  EXPECT_EQ(pipes->withdrawals, 0);
  roads->contextResult = S_OK;
  EXPECT_EQ(link->WithdrawEditContext(), S_OK);
  const struct {
    const char* name;
    MemberClassDouble* member;
    int withdrawals;
  } expected[] = {{"Roads", roads, 2}, {"Wells", wells, 0}, {"Pipes", pipes, 1}, {"Drains", drains, 1}};
  for (const auto& e : expected) EXPECT_EQ(e.member->withdrawals, e.withdrawals) << e.name;
}

// A real topology opened through its dataset (of a file opened again) takes part in the dataset's
// edit session: it is being edited from StartEditing to StopEditing.
class RealTopologyEditingTest : public SqliteTest {};

TEST_F(RealTopologyEditingTest, OpenedTopologyFollowsTheDatasetsSession) {
  auto reference = Create<ISpatialReference>(CLSID_SpatialReference);
  ASSERT_EQ(As<ISpatialReferencePrecision>(reference)->SetXYOriginAndUnits(-1000, -1000, 1000), S_OK);
  CreateFeatureDataset(u"Lands", reference.Get());
  auto lands = OpenDataset(u"Lands");
  InterfacePtr<IGeometryClass> meadows;
  ASSERT_EQ(lands->CreateFeatureClassInDataset(BString(u"Meadows"),
                                               As<IFieldListEdit>(ShapeFields(kGeometryPolygon)).Get(), nullptr,
                                               nullptr, 1, BString(u"SHAPE"), nullptr, meadows.Reset()),
            S_OK)
      << Utf16ToUtf8(PendingError());
  InterfacePtr<ITopologyDataset> topology;
  ASSERT_EQ(As<IDatasetTopologies>(lands)->CreateTopologyInDataset(BString(u"Lands_Topology"), 0.01, 100, nullptr,
                                                                   topology.Reset()),
            S_OK)
      << Utf16ToUtf8(PendingError());
  ASSERT_EQ(topology->AddClass(meadows.Get(), 5, 1, 1, VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
  topology = nullptr;
  meadows = nullptr;
  lands = nullptr;

  Reopen();
  lands = OpenDataset(u"Lands");
  ASSERT_EQ(As<IDatasetTopologies>(lands)->GetTopologyByName(BString(u"Lands_Topology"), topology.Reset()), S_OK)
      << Utf16ToUtf8(PendingError());
  auto editing = [](IUnknown* participant) {
    VARIANT_BOOL flag = VARIANT_FALSE;
    EXPECT_EQ(As<IEditSessionSink>(InterfacePtr<IUnknown>(participant))->IsBeingEdited(&flag), S_OK);
    return flag != VARIANT_FALSE;
  };
  auto session = As<IEditSessionSink>(lands);
  EXPECT_FALSE(editing(topology.Get()));
  ASSERT_EQ(session->StartEditing(VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_TRUE(editing(topology.Get())) << "told by its dataset";
  ASSERT_EQ(session->StopEditing(VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_FALSE(editing(topology.Get()));
}

}  // namespace
}  // namespace sqlite_test
