// A feature dataset's part in an edit session through the SQLite provider: its real member classes
// take part through their own edit sessions (a double of the edit-session object, a later
// subsystem's, registered under its class ID, logs what each class's session is told). Every step
// reaches the opened members in list order and changes the dataset's flags only once all succeeded;
// a class that declines refuses the whole session; a class created during a session joins it; the
// topologies are not opened to begin; the edit-context flag binds later classes until withdrawn.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/method_bodies.h"
#include "com/object_base.h"
#include "datasets/feature_dataset_base.h"
#include "test_support/edit_session_steps.h"
#include "test_support/edit_session_stubs.h"
#include "test_support/sqlite_fixture.h"
#include "topology_double.h"
#include "wendle/hand_out.h"
#include "../dictionary/class_double_registration.h"

namespace sqlite_test {
namespace {

// The per-class edit session a class makes by class ID: each step logged as "<table> <step>"; the
// step named by `failing` ("Notes operation", say) answers `failure`.
class SessionDouble final : public test_support::EditSessionStubs<ComObject<IEditSessionControl>> {
 public:
  SessionDouble() : EditSessionStubs(nullptr) {}
  static inline std::vector<std::string> log;
  static inline std::string failing;
  static inline HRESULT failure = E_ABORT;
  static void Reset() {
    log.clear();
    failing.clear();
  }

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
  HRESULT BindTable(IRowTable* table) override {
    BSTR name = nullptr;
    if (auto dataset = InterfacePtr<IDataset>::ConstructQuery(table); dataset && dataset->Name(&name) == S_OK)
      table_ = Utf16ToUtf8(Take(name));
    return S_OK;
  }

 private:
  HRESULT Note(const char* step) {
    log.push_back(table_ + " " + step);
    return log.back() == failing ? failure : S_OK;
  }
  std::string table_;
};

using Log = std::vector<std::string>;

class FeatureDatasetEditingTest : public SqliteTest {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    SessionDouble::Reset();
    datasetId_ = CreateFeatureDataset(u"Parcels", Reference().Get());
    CreateClassInDataset(datasetId_, u"Roads", PointFields());
    CreateClassInDataset(datasetId_, u"Notes", MakeFields({{u"OBJECTID", kFieldTypeOID}}));  // a table
    CreateClassInDataset(datasetId_, u"Wells", MakeFields({{u"OBJECTID", kFieldTypeOID},
                                                           {u"SHAPE", kFieldTypeGeometry},
                                                           {u"Label", kFieldTypeString, 20}}));
  }
  void TearDown() override { SessionDouble::Reset(); }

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
  // Every member's log entries for `step`, in list order.
  static Log Each(const std::string& step) { return {"Roads " + step, "Notes " + step, "Wells " + step}; }

  dictionary_test::ClassDoubleRegistration<SessionDouble> sessions_{CLSID_EditSession};
  LONG datasetId_ = -1;
};

TEST_F(FeatureDatasetEditingTest, StepsReachEveryMemberInListOrder) {
  auto dataset = Dataset();
  auto session = As<IEditSessionSink>(dataset);
  ASSERT_EQ(session->StartEditing(VARIANT_TRUE), S_OK);
  EXPECT_EQ(SessionDouble::log, Each("begin with undo"));  // every class opened to begin, the table too
  EXPECT_TRUE(Editing(dataset.Get()));
  EXPECT_TRUE(Editing(Member(dataset.Get(), u"Notes").Get()));
  SessionDouble::log.clear();
  EXPECT_EQ(session->StartEditing(VARIANT_FALSE), S_OK);  // already being edited: nothing again
  EXPECT_EQ(SessionDouble::log, Log{});

  struct Case {
    const char* what;
    std::function<HRESULT()> step;
    Log expected;
  };
  const std::vector<Case> cases = {
      {"start operation", [&] { return session->StartEditOperation(); }, Each("operation")},
      {"flush in operation", [&] { return session->FlushEditsInOperation(); }, {}},  // the classes' own rows
      {"stop operation", [&] { return session->StopEditOperation(); }, Each("complete")},
      {"start operation again", [&] { return session->StartEditOperation(); }, Each("operation")},
      {"abort operation", [&] { return session->AbortEditOperation(); }, Each("cancel")},
      {"undo", [&] { return session->Undo(); }, Each("undo")},
      {"redo", [&] { return session->Redo(); }, Each("redo")},
      {"disable undo", [&] { return session->DisableUndoRedo(); }, Each("suspend")},
      {"enable undo", [&] { return session->EnableUndoRedo(); }, Each("resume")},
      {"flush", [&] { return session->FlushEdits(); }, {}},
      {"stop saving", [&] { return session->StopEditing(VARIANT_TRUE); }, Each("end saving")},
  };
  for (const Case& c : cases) {
    SessionDouble::log.clear();
    EXPECT_EQ(c.step(), S_OK) << c.what;
    EXPECT_EQ(SessionDouble::log, c.expected) << c.what;
  }
  EXPECT_FALSE(Editing(dataset.Get()));
  EXPECT_FALSE(Editing(Member(dataset.Get(), u"Roads").Get()));
}

TEST_F(FeatureDatasetEditingTest, OutsideASessionStepsAnswerFalseAndTheHistoryQueriesTrue) {
  auto dataset = Dataset();
  auto session = As<IEditSessionSink>(dataset);
  for (const auto& [what, step] : test_support::SessionSteps(session.Get())) EXPECT_EQ(step(), S_FALSE) << what;
  EXPECT_EQ(SessionDouble::log, Log{});
  // The refused operation start left the flag clear: a class created in the session opens none.
  ASSERT_EQ(session->StartEditing(VARIANT_FALSE), S_OK);
  SessionDouble::log.clear();
  ASSERT_EQ(CreateIn(dataset.Get(), u"Pipes"), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(SessionDouble::log, Log{"Pipes begin"});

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
  SessionDouble::log.clear();
  SessionDouble::failing = "Notes complete";
  EXPECT_EQ(session->StopEditOperation(), E_ABORT);
  EXPECT_EQ(SessionDouble::log, (Log{"Roads complete", "Notes complete"}));
  // The operation flag stayed set: a class created now opens an operation as it joins.
  SessionDouble::log.clear();
  ASSERT_EQ(CreateIn(dataset.Get(), u"Pipes"), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(SessionDouble::log, (Log{"Pipes begin", "Pipes operation"}));

  // A failing stop is E_FAIL and leaves the dataset being edited.
  SessionDouble::log.clear();
  SessionDouble::failing = "Wells end";
  EXPECT_EQ(session->StopEditing(VARIANT_FALSE), E_FAIL);
  EXPECT_EQ(SessionDouble::log, (Log{"Roads end", "Notes end", "Wells end"}));
  EXPECT_TRUE(Editing(dataset.Get()));
}

TEST_F(FeatureDatasetEditingTest, AFailingStartLeavesTheDatasetNotEdited) {
  SessionDouble::failing = "Notes begin";
  auto dataset = Dataset();
  auto session = As<IEditSessionSink>(dataset);
  EXPECT_EQ(session->StartEditing(VARIANT_FALSE), E_FAIL);
  EXPECT_EQ(SessionDouble::log, (Log{"Roads begin", "Notes begin"}));
  EXPECT_FALSE(Editing(dataset.Get()));
  EXPECT_TRUE(Editing(Member(dataset.Get(), u"Roads").Get()));  // not called back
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
  EXPECT_EQ(SessionDouble::log, (Log{"Roads begin with undo", "Notes begin with undo", "Roads end", "Notes end"}));
  for (const char16_t* name : {u"Roads", u"Notes", u"Wells"}) {
    VARIANT_BOOL editing = VARIANT_TRUE;
    LONG status = 0;
    EXPECT_EQ(As<IClassOverrideInfo>(Member(dataset.Get(), name))->EditSessionInfo(&editing, &status), S_OK);
    EXPECT_EQ(editing, VARIANT_FALSE) << Utf16ToUtf8(name);
    EXPECT_EQ(status, kUniqueIndexDeclinesEditing) << Utf16ToUtf8(name);
  }
  SessionDouble::log.clear();
  EXPECT_EQ(session->StartEditOperation(), S_FALSE);
  EXPECT_EQ(SessionDouble::log, Log{});
}

TEST_F(FeatureDatasetEditingTest, BeginningOpensNoTopology) {
  datasets_test::TopologyDouble::Reset();
  dictionary_test::ClassDoubleRegistration<datasets_test::TopologyDouble> topologies(CLSID_Topology);
  datasets_test::AddTopologyRow(workspace_.Get(), u"Parcels_Topology", datasetId_);
  auto dataset = Dataset();
  LONG count = 0;
  ASSERT_EQ(As<IDatasetTopologies>(dataset)->CountTopologies(&count), S_OK);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(As<IEditSessionSink>(dataset)->StartEditing(VARIANT_FALSE), S_OK);
  EXPECT_TRUE(Editing(dataset.Get()));
  EXPECT_EQ(datasets_test::TopologyDouble::made, 0);  // it joins when it is opened
  datasets_test::TopologyDouble::Reset();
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

}  // namespace
}  // namespace sqlite_test
