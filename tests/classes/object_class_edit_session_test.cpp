// Tests of a class taking part in an edit session: the starts it declines and why, its own edit
// session (a double registered under the edit session's class ID, over the provider's table),
// saving and discarding at the stop, aborted operations, undo and redo keeping both caches in step,
// and the forwarded edit state.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "com/class_ids.h"
#include "com/error_codes.h"
#include "ole/hand_out.h"
#include "ole/object_creation.h"
#include "test_support/edit_session_steps.h"
#include "test_support/edit_session_stubs.h"
#include "test_support/table_forwarder.h"
#include "writes_test_class.h"

namespace classes_test {
namespace {

// What the edit-session double does and what it saw, shared by the test and the sessions made.
struct SessionScript {
  IRowTable* table = nullptr;  // the provider's table the session's IRowTable forwards to
  HRESULT bindFailure = S_OK, beginFailure = S_OK, endFailure = S_OK, cancelFailure = S_OK, undoFailure = S_OK,
          updateFailure = S_OK, storeFailure = S_OK;
  bool answersState = true;
  bool unavailable = false;  // the class factory refuses to make the session
  VARIANT_BOOL active = VARIANT_TRUE;
  std::vector<LONG> removed, changed;  // the two ID lists of the edit state
  std::vector<std::string> log;
  int made = 0;

  // A fresh script over `over`.
  void Restart(IRowTable* over) {
    *this = SessionScript();
    table = over;
  }
};

class EditSessionDouble final
    : public test_support::EditSessionStubs<test_support::TableForwarder<
          ComObject<IEditSessionControl, IRowTable, IClassSetOperations, IEditSessionState>>> {
 public:
  explicit EditSessionDouble(SessionScript& script) : EditSessionStubs(script.table), script_(script) {}

  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IEditSessionState && !script_.answersState) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    return TableForwarder::QueryInterface(iid, out);
  }

  // IEditSessionControl.
  HRESULT QueryEditing(VARIANT_BOOL* editing) override { return HandOutFlag(true, editing); }
  HRESULT BeginSession(VARIANT_BOOL history) override { return Note(history ? "begin with undo" : "begin", script_.beginFailure); }
  HRESULT EndSession(VARIANT_BOOL save) override { return Note(save ? "end saving" : "end", script_.endFailure); }
  HRESULT FlushPending() override { return Note("flush"); }
  HRESULT BeginOperation() override { return Note("operation"); }
  HRESULT FlushOperation() override { return Note("flush"); }
  HRESULT CompleteOperation() override { return Note("complete"); }
  HRESULT CancelOperation() override { return Note("cancel", script_.cancelFailure); }
  HRESULT CanUndoLevel(VARIANT_BOOL* can) override { return HandOutFlag(!script_.removed.empty(), can); }
  HRESULT UndoLevel() override { return Note("undo", script_.undoFailure); }
  HRESULT CanRedoLevel(VARIANT_BOOL* can) override { return HandOutFlag(!script_.changed.empty(), can); }
  HRESULT RedoLevel() override { return Note("redo", script_.undoFailure); }
  HRESULT SuspendHistory() override { return Note("suspend", E_FAIL); }
  HRESULT ResumeHistory() override { return Note("resume", E_FAIL); }
  HRESULT BindTable(IRowTable* table) override { return Note(table ? "bind" : "bind null", script_.bindFailure); }

  // IRowTable: searches noted, update cursors failing as scripted, else the provider's table.
  HRESULT Search(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) override {
    script_.log.push_back("search");
    return TableForwarder::Search(filter, recycling, cursor);
  }
  HRESULT Update(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) override {
    return FAILED(script_.updateFailure) ? script_.updateFailure : TableForwarder::Update(filter, recycling, cursor);
  }

  // IClassSetOperations: the class's writes while editing.
  HRESULT NotifiedStoreRow(IStoredRow*) override { return Note("store row"); }
  HRESULT NotifiedStoreSet(IObjectSet*) override { return Note("store set", script_.storeFailure); }
  HRESULT NotifiedDeleteRow(IStoredRow*) override { return Note("delete row"); }
  HRESULT NotifiedDeleteSet(IObjectSet*) override { return Note("delete set"); }
  HRESULT DeleteObjectsOneByOne(IObjectSet* o) override { return ReturnNotImplemented(o); }
  HRESULT DeleteSetWithParts(IObjectSet* o) override { return ReturnNotImplemented(o); }
  HRESULT MoveSet(IObjectSet* o, IImportedGeometry* g) override { return ReturnNotImplemented(o, g); }
  HRESULT RotateSet(IObjectSet* o, IPointCoords* p, double a) override { return ReturnNotImplemented(o, p, a); }
  HRESULT StoreSetWithMessages(IObjectSet* o) override { return ReturnNotImplemented(o); }
  HRESULT NotifiedUpdateCursor(IRowFilter* f, VARIANT_BOOL r, IRowCursor** c) override {
    return ReturnNotImplemented(f, r, c);
  }
  HRESULT NotifiedInsertCursor(VARIANT_BOOL b, IRowCursor** c) override { return ReturnNotImplemented(b, c); }

  // IEditSessionState: the script's lists.
  HRESULT IsActive(VARIANT_BOOL* active) override {
    *active = script_.active;
    return S_OK;
  }
  HRESULT RemovedIdCount(LONG* count) override { return Count(script_.removed, count); }
  HRESULT RemovedIds(LONG count, LONG* ids) override { return Copy(script_.removed, count, ids); }
  HRESULT ChangedIdCount(LONG* count) override { return Count(script_.changed, count); }
  HRESULT ChangedIds(LONG count, LONG* ids) override { return Copy(script_.changed, count, ids); }

 private:
  HRESULT Note(const char* what, HRESULT answer = S_OK) {
    script_.log.push_back(what);
    return answer;
  }
  static HRESULT Count(const std::vector<LONG>& list, LONG* count) {
    *count = LONG(list.size());
    return S_OK;
  }
  static HRESULT Copy(const std::vector<LONG>& list, LONG count, LONG* ids) {
    if (count != LONG(list.size())) return E_INVALIDARG;
    std::copy(list.begin(), list.end(), ids);
    return S_OK;
  }
  SessionScript& script_;
};

// The edit session's class while it lives: the class table makes an EditSessionDouble over the
// script; revoked at the end.
class EditSessionClass final : public IClassFactory {
 public:
  explicit EditSessionClass(SessionScript& script) : script_(script) {
    // Shadows the library's own edit session while it lives.
    EXPECT_EQ(CoRegisterClassObject(CLSID_EditSession, this, CLSCTX_INPROC_SERVER,
                                    REGCLS_MULTIPLEUSE | KES_REGCLS_SHADOW, &cookie_),
              S_OK);
  }
  ~EditSessionClass() { EXPECT_EQ(CoRevokeClassObject(cookie_), S_OK); }
  EditSessionClass(const EditSessionClass&) = delete;
  EditSessionClass& operator=(const EditSessionClass&) = delete;

  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = iid == IID_IUnknown || iid == IID_IClassFactory ? static_cast<IClassFactory*>(this) : nullptr;
    return *out ? S_OK : E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT CreateInstance(IUnknown*, REFIID iid, void** out) override {
    *out = nullptr;
    if (script_.unavailable) return CLASS_E_CLASSNOTAVAILABLE;
    ++script_.made;
    InterfacePtr<IUnknown> made;
    made.Attach(static_cast<IEditSessionControl*>(NewComObject<EditSessionDouble>(script_)));
    return made->QueryInterface(iid, out);
  }
  HRESULT LockServer(BOOL) override { return S_OK; }

 private:
  SessionScript& script_;
  DWORD cookie_ = 0;
};

// The class under test: whether it has an object-ID field, takes part in edit sessions and may be
// edited are the test's to choose.
class EditingClass : public WritesTestClass {
 public:
  using WritesTestClass::WritesTestClass;
  VARIANT_BOOL hasOid = VARIANT_TRUE;
  bool supportsSessions = true;
  HRESULT canEdit = S_OK;  // S_OK: TRUE; S_FALSE: FALSE; else the failure

  HRESULT HasOID(VARIANT_BOOL* has) override { return HandOutFlag(hasOid, has); }
  bool SupportsEditSessions() const noexcept override { return supportsSessions; }
  HRESULT CanEdit(VARIANT_BOOL* can) override {
    if (FAILED(canEdit)) return canEdit;
    return HandOutFlag(canEdit == S_OK, can);
  }
  bool Editing() const { return cachedMode; }
  bool HasSession() const { return editSession && storageDelegate; }
  bool HasHandler() const { return bool(rowWriteHandler); }
};

class ObjectClassEditSessionTest : public ClassOverTablesTest<EditingClass> {
 protected:
  void SetUp() override {
    ClassOverTablesTest::SetUp();
    script_.table = parcels_.Get();
  }
  EditingClass* Parcels(int rows) {
    FillParcels(parcels_.Get(), rows, u"old");
    EditingClass* made = NewClass(false);
    made->SetOid(u"OBJECTID", 0);
    return made;
  }
  static LONG Status(EditingClass* made) {
    VARIANT_BOOL cached = VARIANT_FALSE;
    LONG status = -1;
    EXPECT_EQ(Face<IClassOverrideInfo>(made)->EditSessionInfo(&cached, &status), S_OK);
    return status;
  }
  static bool Cached(EditingClass* made, LONG oid) {
    InterfacePtr<IUnknown> row;
    return Face<IClassObjectCache>(made)->FindCachedRow(oid, row.Reset()) == S_OK;
  }

  SessionScript script_;
  std::optional<EditSessionClass> sessions_{std::in_place, script_};
};

// Each reason to decline answers S_FALSE with its status word and leaves the class as it was;
// failures are returned, the status word kEditSessionRequired: the class is out of the session its
// workspace may be running, and refuses writes while it is.
TEST_F(ObjectClassEditSessionTest, AStartIsDeclinedForEachReasonWithItsStatus) {
  struct Case {
    const char* name;
    std::function<void(EditingClass*)> arrange;
    HRESULT answer;
    LONG status;
    int sessionsMade;
  };
  const Case cases[] = {
      {"no object-ID field", [](EditingClass* c) { c->hasOid = VARIANT_FALSE; }, S_FALSE, kNoOidField, 0},
      {"no edit sessions", [](EditingClass* c) { c->supportsSessions = false; }, S_FALSE, 0, 0},
      {"may not be edited", [](EditingClass* c) { c->canEdit = S_FALSE; }, S_FALSE, kNoPermission, 0},
      {"edit right unreadable", [](EditingClass* c) { c->canEdit = E_ACCESSDENIED; }, E_ACCESSDENIED,
       kEditSessionRequired, 0},
      {"duplicate field names", [this](EditingClass*) { script_.bindFailure = kDuplicateFieldNames; }, S_FALSE,
       kDuplicateFieldNames, 1},
      {"bind fails", [this](EditingClass*) { script_.bindFailure = E_POINTER; }, E_POINTER, kEditSessionRequired,
       1},
      {"begin fails", [this](EditingClass*) { script_.beginFailure = E_FAIL; }, E_FAIL, kEditSessionRequired, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    script_.Restart(parcels_.Get());
    EditingClass* parcels = NewClass(false);
    parcels->SetEditSessionStatusField(0x1234);
    c.arrange(parcels);
    EXPECT_EQ(Face<IEditSessionSink>(parcels)->StartEditing(VARIANT_TRUE), c.answer);
    EXPECT_EQ(Status(parcels), c.status);
    EXPECT_EQ(script_.made, c.sessionsMade);
    EXPECT_FALSE(parcels->Editing());
    EXPECT_FALSE(parcels->HasSession());
  }

  // A unique attribute index declines a class that keeps dictionary records.
  script_.Restart(parcels_.Get());
  auto index = sqlite_test::Create<IIndexDefinitionEdit>(CLSID_Index);
  index->SetName(BString(u"BYNAME"));
  index->SetIsUnique(VARIANT_TRUE);
  index->SetIndexFields(sqlite_test::MakeFields({{u"NAME", kFieldTypeString, 20}}).Get());
  ASSERT_EQ(parcels_->AddIndex(index.Get()), S_OK);
  EditingClass* parcels = NewClass(false);
  EXPECT_EQ(Face<IEditSessionSink>(parcels)->StartEditing(VARIANT_FALSE), S_FALSE);
  EXPECT_EQ(Status(parcels), kUniqueIndexDeclinesEditing);
  parcels->keepsRecords = false;
  EXPECT_EQ(Face<IEditSessionSink>(parcels)->StartEditing(VARIANT_FALSE), S_OK);
  EXPECT_EQ(Status(parcels), 0);
  EXPECT_EQ(Face<IEditSessionSink>(parcels)->StopEditing(VARIANT_FALSE), S_OK);
}

// When the edit session class cannot make a session the start fails whole.
TEST_F(ObjectClassEditSessionTest, AStartWithoutAnEditSessionClassFails) {
  EditingClass* parcels = Parcels(0);
  script_.unavailable = true;
  EXPECT_EQ(Face<IEditSessionSink>(parcels)->StartEditing(VARIANT_TRUE), E_FAIL);
  script_.unavailable = false;
  EXPECT_FALSE(parcels->Editing());
  EXPECT_EQ(Face<IEditSessionSink>(parcels)->StartEditing(VARIANT_TRUE), S_OK);
  EXPECT_EQ(Face<IEditSessionSink>(parcels)->StopEditing(VARIANT_TRUE), S_OK);
}

// A started class reads through its session and hands its writes to the session's handler only
// when it keeps no dictionary records; a second start creates nothing.
TEST_F(ObjectClassEditSessionTest, AStartedClassUsesItsOwnSession) {
  EditingClass* parcels = Parcels(2);
  auto sink = Face<IEditSessionSink>(parcels);
  VARIANT_BOOL flag = VARIANT_TRUE;
  EXPECT_EQ(sink->IsBeingEdited(&flag), S_OK);
  EXPECT_FALSE(flag);
  EXPECT_EQ(sink->IsBeingEdited(nullptr), E_POINTER);
  EXPECT_EQ(sink->StartEditing(VARIANT_TRUE), S_OK);
  EXPECT_EQ(sink->StartEditing(VARIANT_TRUE), S_OK);
  EXPECT_EQ(script_.made, 1);
  EXPECT_EQ(script_.log, (std::vector<std::string>{"bind", "begin with undo"}));
  EXPECT_EQ(sink->IsBeingEdited(&flag), S_OK);
  EXPECT_TRUE(flag);
  EXPECT_TRUE(parcels->HasSession());
  EXPECT_FALSE(parcels->HasHandler());
  EXPECT_EQ(sink->StopEditing(VARIANT_TRUE), S_OK);
  EXPECT_FALSE(parcels->HasSession());

  parcels->keepsRecords = false;
  EXPECT_EQ(sink->StartEditing(VARIANT_FALSE), S_OK);
  EXPECT_TRUE(parcels->HasHandler());
  auto rows = ClassRowsOf(parcels, parcels_.Get());
  EXPECT_EQ(Face<IClassRowWriter>(parcels)->WriteRow(rows[0].Get()), S_OK);
  EXPECT_EQ(script_.log.back(), "store row");
  EXPECT_EQ(sink->StopEditing(VARIANT_FALSE), S_OK);
  EXPECT_FALSE(parcels->HasHandler());
}

// A write while editing goes to the session's set write at once, nothing waits; stopping then saves
// or discards through the session alone. After either the object cache holds one empty level.
TEST_F(ObjectClassEditSessionTest, StoppingSavesOrDiscardsThroughTheSession) {
  for (const bool save : {true, false}) {
    SCOPED_TRACE(save ? "save" : "discard");
    parcels_->DeleteSearchedRows(nullptr);
    EditingClass* parcels = Parcels(1);
    auto sink = Face<IEditSessionSink>(parcels);
    ASSERT_EQ(sink->StartEditing(VARIANT_TRUE), S_OK);
    auto row = ClassRowsOf(parcels, parcels_.Get())[0];
    ASSERT_EQ(row->PutValue(1, Variant(u"new")), S_OK);
    script_.log.clear();
    ASSERT_EQ(Face<IClassRowWriter>(parcels)->WriteRow(row.Get()), S_OK);
    ASSERT_EQ(Face<IClassObjectCache>(parcels)->AddCachedRow(IdOf(row.Get()), row.Get()), S_OK);
    EXPECT_EQ(script_.log, std::vector<std::string>{"store set"});
    EXPECT_EQ(parcels->PendingChanged(), 0);

    script_.log.clear();
    EXPECT_EQ(sink->StopEditing(save ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
    EXPECT_EQ(script_.log, (std::vector<std::string>{save ? "end saving" : "end"}));
    EXPECT_EQ(CountOf(parcels_.Get(), u"NAME = 'new'"), 0);  // the double's session writes nothing
    EXPECT_EQ(parcels->PendingChanged(), 0);
    EXPECT_FALSE(parcels->Editing());
    EXPECT_EQ(parcels->CacheLevelCount(), 1);
    EXPECT_FALSE(Cached(parcels, IdOf(row.Get())));
  }
}

// A write the session refuses fails its own call and leaves nothing waiting, so that the flush and
// the save after it succeed; a failing save (the session's end) keeps the class editing with its
// session; the owner can then stop without saving.
TEST_F(ObjectClassEditSessionTest, ARefusedWriteFailsAtOnceAndAFailingSaveKeepsTheClassEditing) {
  EditingClass* parcels = Parcels(1);
  auto sink = Face<IEditSessionSink>(parcels);
  ASSERT_EQ(sink->StartEditing(VARIANT_TRUE), S_OK);
  auto row = ClassRowsOf(parcels, parcels_.Get())[0];
  ASSERT_EQ(row->PutValue(1, Variant(u"new")), S_OK);
  script_.storeFailure = E_ACCESSDENIED;
  EXPECT_EQ(Face<IClassRowWriter>(parcels)->WriteRow(row.Get()), E_ACCESSDENIED);
  EXPECT_EQ(parcels->PendingChanged(), 0);
  script_.storeFailure = S_OK;
  EXPECT_EQ(sink->FlushEdits(), S_OK);

  script_.endFailure = E_UNEXPECTED;
  EXPECT_EQ(sink->StopEditing(VARIANT_TRUE), E_UNEXPECTED);
  EXPECT_TRUE(parcels->Editing());
  EXPECT_TRUE(parcels->HasSession());

  script_.endFailure = S_OK;
  EXPECT_EQ(sink->StopEditing(VARIANT_FALSE), S_OK);
  EXPECT_FALSE(parcels->Editing());
  EXPECT_EQ(sink->StopEditing(VARIANT_FALSE), S_FALSE);
}

// Outside an edit session the operations answer S_FALSE, HasUndos FALSE with S_OK, the edit state
// E_FAIL, and a stop still empties the spatial cache.
TEST_F(ObjectClassEditSessionTest, OutsideAnEditSessionNothingHappens) {
  EditingClass* poles = NewClass(true);
  InterfacePtr<CacheDouble> cache;
  cache.Attach(NewComObject<CacheDouble>());
  poles->SetSpatialCache(cache.Get());
  auto sink = Face<IEditSessionSink>(poles);
  for (const auto& [name, call] : test_support::SessionSteps(sink.Get())) {
    SCOPED_TRACE(name);
    EXPECT_EQ(call(), S_FALSE);
  }
  EXPECT_EQ(cache->log, (std::vector<std::string>{"empty"}));
  VARIANT_BOOL has = VARIANT_TRUE;
  EXPECT_EQ(sink->HasUndos(&has), S_OK);
  EXPECT_FALSE(has);
  has = VARIANT_TRUE;
  EXPECT_EQ(sink->HasRedos(&has), S_OK);
  EXPECT_FALSE(has);
  EXPECT_EQ(sink->HasUndos(nullptr), E_POINTER);
  auto state = Face<IEditSessionState>(poles);
  LONG count = 0;
  EXPECT_EQ(state->IsActive(&has), E_FAIL);
  EXPECT_EQ(state->RemovedIdCount(&count), E_FAIL);
  EXPECT_EQ(state->ChangedIds(0, &count), E_FAIL);
  EXPECT_EQ(script_.made, 0);
}

// Operations go to the session, and writes inside them at once; an aborted one resets the caches,
// unless the session's cancel fails.
TEST_F(ObjectClassEditSessionTest, AnAbortedOperationDropsItsRowsAndCaches) {
  EditingClass* parcels = Parcels(1);
  auto sink = Face<IEditSessionSink>(parcels);
  ASSERT_EQ(sink->StartEditing(VARIANT_TRUE), S_OK);
  auto row = ClassRowsOf(parcels, parcels_.Get())[0];
  const LONG id = IdOf(row.Get());
  auto write = [&] {
    ASSERT_EQ(sink->StartEditOperation(), S_OK);
    ASSERT_EQ(Face<IClassRowWriter>(parcels)->WriteRow(row.Get()), S_OK);
    Face<IClassObjectCache>(parcels)->AddCachedRow(id, row.Get());  // once: the row stays cached
  };
  script_.log.clear();
  write();
  EXPECT_EQ(sink->FlushEditsInOperation(), S_OK);
  EXPECT_EQ(sink->StopEditOperation(), S_OK);
  EXPECT_EQ(sink->DisableUndoRedo(), S_OK);
  EXPECT_EQ(sink->EnableUndoRedo(), S_OK);
  EXPECT_EQ(script_.log, (std::vector<std::string>{"operation", "store set", "complete", "suspend", "resume"}));

  write();
  script_.cancelFailure = E_UNEXPECTED;
  EXPECT_EQ(sink->AbortEditOperation(), E_UNEXPECTED);
  EXPECT_TRUE(Cached(parcels, id));

  script_.cancelFailure = S_OK;
  EXPECT_EQ(sink->AbortEditOperation(), S_OK);
  EXPECT_EQ(parcels->PendingChanged(), 0);
  EXPECT_FALSE(Cached(parcels, id));
  EXPECT_EQ(parcels->CacheLevelCount(), 1);
  EXPECT_TRUE(parcels->Editing());
  EXPECT_EQ(sink->StopEditing(VARIANT_TRUE), S_OK);
}

// An undo or redo drops the rows of both ID lists from both caches and reads only the changed
// features back into the spatial cache; a failing one leaves the caches; a session without an edit
// state, or a class without a filled spatial cache, resets them.
TEST_F(ObjectClassEditSessionTest, UndoAndRedoKeepBothCachesInStep) {
  script_.table = poles_.Get();
  const LONG gone = sqlite_test::Insert(poles_.Get(), {Variant(), Variant(static_cast<IUnknown*>(sqlite_test::Point(1, 2).Get()))});
  const LONG changed = sqlite_test::Insert(poles_.Get(), {Variant(), Variant(static_cast<IUnknown*>(sqlite_test::Point(3, 4).Get()))});
  const LONG kept = sqlite_test::Insert(poles_.Get(), {Variant(), Variant(static_cast<IUnknown*>(sqlite_test::Point(5, 6).Get()))});
  EditingClass* poles = NewClass(true);
  poles->SetOid(u"OBJECTID", 0);
  InterfacePtr<CacheDouble> cache;
  cache.Attach(NewComObject<CacheDouble>());
  poles->SetSpatialCache(cache.Get());
  auto sink = Face<IEditSessionSink>(poles);
  ASSERT_EQ(sink->StartEditing(VARIANT_TRUE), S_OK);
  // The cached rows are held here too, so that no search drops them as unreferenced.
  std::vector<InterfacePtr<IStoredRow>> held;
  auto cacheRows = [&] {
    held = ClassRowsOf(poles, poles_.Get());
    for (auto& row : held) Face<IClassObjectCache>(poles)->AddCachedRow(IdOf(row.Get()), row.Get());
  };
  cacheRows();
  script_.removed = {gone};
  script_.changed = {changed};
  VARIANT_BOOL has = VARIANT_FALSE;
  EXPECT_EQ(sink->HasUndos(&has), S_OK);
  EXPECT_TRUE(has);

  for (const bool redo : {false, true}) {
    SCOPED_TRACE(redo ? "redo" : "undo");
    cache->log.clear();
    script_.log.clear();
    script_.undoFailure = E_UNEXPECTED;
    EXPECT_EQ(redo ? sink->Redo() : sink->Undo(), E_FAIL);
    EXPECT_TRUE(cache->log.empty());
    EXPECT_TRUE(Cached(poles, gone));

    script_.undoFailure = S_OK;
    EXPECT_EQ(redo ? sink->Redo() : sink->Undo(), S_OK);
    const std::string g = std::to_string(gone), c = std::to_string(changed);
    EXPECT_EQ(cache->log, (std::vector<std::string>{"remove " + g, "remove " + c, "add " + c}));
    EXPECT_EQ(script_.log, (std::vector<std::string>{redo ? "redo" : "undo", redo ? "redo" : "undo", "search"}));
    EXPECT_FALSE(Cached(poles, gone));
    EXPECT_FALSE(Cached(poles, changed));
    EXPECT_TRUE(Cached(poles, kept));
    cacheRows();
  }

  // An inactive edit state leaves the caches as they are.
  script_.active = VARIANT_FALSE;
  cache->log.clear();
  EXPECT_EQ(sink->Undo(), S_OK);
  EXPECT_TRUE(cache->log.empty());
  EXPECT_TRUE(Cached(poles, gone));

  // A session without an edit state: the caches are reset.
  script_.answersState = false;
  EXPECT_EQ(sink->Undo(), S_OK);
  EXPECT_EQ(cache->log, (std::vector<std::string>{"empty"}));
  EXPECT_FALSE(Cached(poles, kept));
  EXPECT_EQ(Face<IEditSessionState>(poles)->IsActive(&has), E_FAIL);
  EXPECT_EQ(sink->StopEditing(VARIANT_FALSE), S_OK);

  // A table has no spatial cache: its caches are reset.
  script_.Restart(parcels_.Get());
  EditingClass* parcels = Parcels(1);
  ASSERT_EQ(Face<IEditSessionSink>(parcels)->StartEditing(VARIANT_TRUE), S_OK);
  auto row = ClassRowsOf(parcels, parcels_.Get())[0];
  Face<IClassObjectCache>(parcels)->AddCachedRow(IdOf(row.Get()), row.Get());
  script_.changed = {IdOf(row.Get())};
  EXPECT_EQ(Face<IEditSessionSink>(parcels)->Redo(), S_OK);
  EXPECT_FALSE(Cached(parcels, IdOf(row.Get())));
  EXPECT_EQ(script_.log.back(), "redo");
  EXPECT_EQ(Face<IEditSessionSink>(parcels)->StopEditing(VARIANT_FALSE), S_OK);
}

// The edit state is the session's, slot for slot; discarding the cached rows resets the caches.
TEST_F(ObjectClassEditSessionTest, TheEditStateIsForwardedAndCachedRowsCanBeDiscarded) {
  EditingClass* parcels = Parcels(1);
  ASSERT_EQ(Face<IEditSessionSink>(parcels)->StartEditing(VARIANT_TRUE), S_OK);
  script_.removed = {4, 9};
  script_.changed = {7};
  auto state = Face<IEditSessionState>(parcels);
  LONG count = 0, ids[2] = {};
  VARIANT_BOOL active = VARIANT_FALSE;
  EXPECT_EQ(state->IsActive(&active), S_OK);
  EXPECT_TRUE(active);
  EXPECT_EQ(state->RemovedIdCount(&count), S_OK);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(state->RemovedIds(2, ids), S_OK);
  EXPECT_EQ(ids[1], 9);
  EXPECT_EQ(state->ChangedIdCount(&count), S_OK);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(state->ChangedIds(2, ids), E_INVALIDARG);
  EXPECT_EQ(state->ChangedIds(1, ids), S_OK);
  EXPECT_EQ(ids[0], 7);

  auto row = ClassRowsOf(parcels, parcels_.Get())[0];
  Face<IClassObjectCache>(parcels)->AddCachedRow(IdOf(row.Get()), row.Get());
  EXPECT_EQ(Face<IDeletableDataset>(parcels)->DiscardCachedRows(), S_OK);
  EXPECT_FALSE(Cached(parcels, IdOf(row.Get())));
  EXPECT_EQ(parcels->CacheLevelCount(), 1);
  EXPECT_EQ(Face<IEditSessionSink>(parcels)->StopEditing(VARIANT_FALSE), S_OK);
}

}  // namespace
}  // namespace classes_test
