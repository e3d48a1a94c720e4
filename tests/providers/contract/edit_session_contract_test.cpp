// The workspace's edit session, on each provider: edit operations, undo and redo, an aborted
// operation and a session stopped with and without saving, each read back through a fresh
// workspace; the change-log rows of a saved session; searches inside the session (by attribute, by
// shape, by ID) see the session's rows and not the rows it deleted; a failed save leaves the base
// rows as they were and the workspace edited; a workspace let go of with its session open ends it
// unsaved.
#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "com/error_codes.h"
#include "com/typed_array.h"
#include "interfaces/classes.h"
#include "interfaces/editing.h"
#include "interfaces/rows.h"
#include "interfaces/selections.h"
#include "test_support/provider_fixture.h"
#include "test_support/sqlite_fixture.h"
#include "system/text.h"
#include "wendle/bstring.h"
#include "wendle/hash_proc.h"

namespace {

using sqlite_test::As;
using sqlite_test::IdsAndNames;
using sqlite_test::Insert;
using sqlite_test::MakeFields;
using sqlite_test::PendingError;
using test_support::ProviderTest;

class EditSessionContractTest : public ProviderTest {
 protected:
  void SetUp() override {
    ProviderTest::SetUp();
    editing_ = As<IWorkspaceEditing>(workspace_);
  }

  static InterfacePtr<IFieldList> Fields() {
    return MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"NAME", kFieldTypeString, 20}});
  }

  InterfacePtr<IRowTable> CreateTable(const char16_t* name, IFieldList* fields) {
    InterfacePtr<IRowTable> made;
    EXPECT_EQ(As<IWorkspaceTableAccess>(workspace_)->CreateTable(BString(name), fields, nullptr, nullptr, nullptr,
                                                                 made.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    return made;
  }
  InterfacePtr<IRowTable> OpenTable(const char16_t* name) {
    InterfacePtr<IRowTable> table;
    EXPECT_EQ(As<IWorkspaceTableAccess>(workspace_)->OpenTable(BString(name), table.Reset()), S_OK)
        << Utf16ToUtf8(PendingError());
    return table;
  }
  // A new workspace on the test's geodatabase once the test let go of everything of the former.
  void Reopen() {
    editing_ = nullptr;
    workspace_ = nullptr;
    ASSERT_EQ(factory_->Open(properties_.Get(), 0, workspace_.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    editing_ = As<IWorkspaceEditing>(workspace_);
  }

  // IdsAndNames of the table `name` read through a fresh workspace.
  std::vector<std::string> StoredRows(const char16_t* name) {
    Reopen();
    return IdsAndNames(OpenTable(name).Get());
  }

  // The "ObjectID|State" texts of the change-log rows of the object class `classId`, sorted.
  std::vector<std::string> ChangeLog(LONG classId) {
    auto log = OpenTable(u"GDB_ReplicaChanges");
    LONG object = -1, state = -1;
    EXPECT_EQ(log->FindField(BString(u"ObjectID"), &object), S_OK);
    EXPECT_EQ(log->FindField(BString(u"State"), &state), S_OK);
    const std::u16string where = u"ClassID = " + Utf8ToUtf16(std::to_string(classId)) + u" AND DatasetType = 5";
    std::vector<std::string> rows;
    InterfacePtr<IRowCursor> cursor;
    EXPECT_EQ(log->Search(sqlite_test::Filter(where.c_str()).Get(), VARIANT_FALSE, cursor.Reset()), S_OK)
        << Utf16ToUtf8(PendingError());
    InterfacePtr<IStoredRow> row;
    while (cursor && cursor->NextRow(row.Reset()) == S_OK) {
      Variant id, value;
      EXPECT_EQ(row->GetValue(object, &id), S_OK);
      EXPECT_EQ(row->GetValue(state, &value), S_OK);
      EXPECT_EQ(VariantChangeType(&id, &id, 0, VT_I4), S_OK);
      EXPECT_EQ(VariantChangeType(&value, &value, 0, VT_I4), S_OK);
      rows.push_back(std::to_string(id.lVal) + "|" + std::to_string(value.lVal));
    }
    std::sort(rows.begin(), rows.end());
    return rows;
  }

  static LONG ClassIdOf(const InterfacePtr<IRowTable>& table) {
    LONG classId = -1;
    EXPECT_EQ(As<IObjectClassSchema>(table)->ObjectClassID(&classId), S_OK);
    return classId;
  }

  static void Store(IRowTable* table, LONG oid, const char16_t* name) {
    InterfacePtr<IStoredRow> row;
    ASSERT_EQ(table->GetRow(oid, row.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(row->PutValue(1, Variant(name)), S_OK);
    ASSERT_EQ(row->Store(), S_OK) << Utf16ToUtf8(PendingError());
  }
  static void Remove(IRowTable* table, LONG oid) {
    InterfacePtr<IStoredRow> row;
    ASSERT_EQ(table->GetRow(oid, row.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(row->Delete(), S_OK) << Utf16ToUtf8(PendingError());
  }
  static LONG Create(IRowTable* table, const char16_t* name) {
    InterfacePtr<IStoredRow> row;
    EXPECT_EQ(table->CreateRow(row.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    LONG id = -1;
    if (!row) return id;
    EXPECT_EQ(row->PutValue(1, Variant(name)), S_OK);
    EXPECT_EQ(row->Store(), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(row->OID(&id), S_OK);
    return id;
  }

  bool InOperation() {
    VARIANT_BOOL open = VARIANT_FALSE;
    EXPECT_EQ(As<IEditOperationState>(workspace_)->IsInEditOperation(&open), S_OK);
    return open != VARIANT_FALSE;
  }

  InterfacePtr<IWorkspaceEditing> editing_;
};

// Each step of a session, read inside it and, for its end, through a fresh workspace: an operation
// kept, one aborted, undo and redo, a session discarded, then one saved with its change-log rows.
TEST_P(EditSessionContractTest, EveryStepOfASessionReadsBackAsTheCallerLeftIt) {
  auto parcels = CreateTable(u"Parcels", Fields().Get());
  for (const char16_t* name : {u"a", u"b", u"c"}) Insert(parcels.Get(), {Variant(), Variant(name)});
  const std::vector<std::string> unedited = {"1|a", "2|b", "3|c"};

  ASSERT_EQ(editing_->StartEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(editing_->StartEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_TRUE(InOperation());
  Store(parcels.Get(), 1, u"z");
  const LONG created = Create(parcels.Get(), u"new");
  ASSERT_EQ(editing_->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_FALSE(InOperation());
  const std::string made = std::to_string(created) + "|new";
  const std::vector<std::string> edited = {"1|z", "2|b", "3|c", made};
  EXPECT_EQ(IdsAndNames(parcels.Get()), edited);
  EXPECT_EQ(IdsAndNames(parcels.Get(), sqlite_test::Filter(u"NAME = 'z' OR NAME = 'new'").Get()),
            (std::vector<std::string>{"1|z", made}));

  ASSERT_EQ(editing_->StartEditOperation(), S_OK);
  Remove(parcels.Get(), 2);
  EXPECT_EQ(IdsAndNames(parcels.Get()), (std::vector<std::string>{"1|z", "3|c", made}));
  ASSERT_EQ(editing_->AbortEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(IdsAndNames(parcels.Get()), edited);

  auto sink = As<IEditSessionSink>(parcels);
  ASSERT_EQ(sink->Undo(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(IdsAndNames(parcels.Get()), unedited);
  ASSERT_EQ(sink->Redo(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(IdsAndNames(parcels.Get()), edited);

  ASSERT_EQ(editing_->StopEditing(VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(IdsAndNames(parcels.Get()), unedited);
  const LONG classId = ClassIdOf(parcels);
  parcels = nullptr;
  sink = nullptr;
  EXPECT_EQ(StoredRows(u"Parcels"), unedited);
  EXPECT_EQ(ChangeLog(classId), std::vector<std::string>{});

  parcels = OpenTable(u"Parcels");
  ASSERT_EQ(editing_->StartEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(editing_->StartEditOperation(), S_OK);
  Store(parcels.Get(), 1, u"y");
  Remove(parcels.Get(), 2);
  const LONG saved = Create(parcels.Get(), u"kept");
  ASSERT_EQ(editing_->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(editing_->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  parcels = nullptr;
  EXPECT_EQ(StoredRows(u"Parcels"), (std::vector<std::string>{"1|y", "3|c", std::to_string(saved) + "|kept"}));
  EXPECT_EQ(ChangeLog(classId), (std::vector<std::string>{"1|1", "2|2", std::to_string(saved) + "|0"}));
}

// A row stored or deleted in an operation waits in the class's lists until the operation ends;
// a fetch by ID meanwhile sees it as stored (or finds it gone), as a search does.
TEST_P(EditSessionContractTest, AFetchByIdSeesWhatTheOperationStored) {
  auto parcels = CreateTable(u"Parcels", Fields().Get());
  Insert(parcels.Get(), {Variant(), Variant(u"north")});
  Insert(parcels.Get(), {Variant(), Variant(u"south")});
  const auto nameOf = [&](LONG oid) {
    InterfacePtr<IStoredRow> row;
    EXPECT_EQ(parcels->GetRow(oid, row.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    const Variant value = row ? sqlite_test::ValueOf(row.Get(), 1) : Variant();
    return value.vt == VT_BSTR ? Utf16ToUtf8(value.bstrVal) : std::string();
  };
  ASSERT_EQ(editing_->StartEditing(VARIANT_TRUE), S_OK);
  ASSERT_EQ(editing_->StartEditOperation(), S_OK);
  Store(parcels.Get(), 1, u"first");
  EXPECT_EQ(nameOf(1), "first");
  Store(parcels.Get(), 1, u"second");
  EXPECT_EQ(nameOf(1), "second");
  Remove(parcels.Get(), 2);
  InterfacePtr<IStoredRow> gone;
  EXPECT_TRUE(FAILED(parcels->GetRow(2, gone.Reset())));
  PendingError();
  ASSERT_EQ(editing_->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(editing_->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  parcels = nullptr;
  EXPECT_EQ(StoredRows(u"Parcels"), std::vector<std::string>{"1|second"});
}

// A row a class queued within an operation (deleted through a fetched row) is written inside that
// operation: undoing the operation brings the row back.
TEST_P(EditSessionContractTest, RowsAClassQueuedAreWrittenWithinTheirOperation) {
  auto parcels = CreateTable(u"Parcels", Fields().Get());
  Insert(parcels.Get(), {Variant(), Variant(u"north")});
  Insert(parcels.Get(), {Variant(), Variant(u"south")});
  ASSERT_EQ(editing_->StartEditing(VARIANT_TRUE), S_OK);
  ASSERT_EQ(editing_->StartEditOperation(), S_OK);
  Remove(parcels.Get(), 1);
  ASSERT_EQ(editing_->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(IdsAndNames(parcels.Get()), std::vector<std::string>{"2|south"});
  ASSERT_EQ(As<IEditSessionSink>(parcels)->Undo(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(IdsAndNames(parcels.Get()), (std::vector<std::string>{"1|north", "2|south"}));
  ASSERT_EQ(editing_->StopEditing(VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
}

// A row deleted in the session is gone on every road that reads rows: by ID (E_FAIL, reported as a
// missing row), in an ID list and through a search, whether the session made the row or found it
// stored, in the operation that deleted it and after.
TEST_P(EditSessionContractTest, ARowDeletedInTheSessionIsGoneOnEveryRoad) {
  auto parcels = CreateTable(u"Parcels", Fields().Get());
  Insert(parcels.Get(), {Variant(), Variant(u"north")});
  Insert(parcels.Get(), {Variant(), Variant(u"south")});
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
  Remove(parcels.Get(), 2);
  for (LONG oid : {madeId, LONG{2}}) expectGone(oid, "in the operation");
  ASSERT_EQ(editing_->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
  for (LONG oid : {madeId, LONG{2}}) expectGone(oid, "after it");
  ASSERT_EQ(editing_->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  parcels = nullptr;
  EXPECT_EQ(StoredRows(u"Parcels"), std::vector<std::string>{"1|north"});
}

// A save logs what differs from the session's start, whatever the road there, and adds it to what
// earlier sessions logged: an object deleted now turns its earlier updates into deletions (two
// deletion rows for one updated before) and loses its earlier insertion. Each case edits a table and
// a point feature class of its own, each holding one stored row "a" (ID 1), one edit operation per
// step (kSave saves and starts the next session), and the change-log rows of each after the last
// save are compared (ID|state: 0 inserted, 1 updated, 2 deleted; a created row gets ID 2).
TEST_P(EditSessionContractTest, TheChangeLogHoldsWhatDiffersFromTheSessionsStart) {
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
      {{kCreate, kSave, kChangeCreated}, {"2|0", "2|1"}},
      {{kCreate, kSave, kDeleteCreated}, {"2|2"}},
      {{kChange, kSave, kDelete}, {"1|2", "1|2"}},
      {{kChange, kSave, kChangeBack}, {"1|1", "1|1"}},
      {{kChange, kSave, kChange, kUndo}, {"1|1"}},
      {{kCreate, kSave, kChangeCreated, kSave, kDeleteCreated}, {"2|2", "2|2"}},
  };
  const auto featureFields =
      MakeFields({{u"OBJECTID", kFieldTypeOID},
                  {u"NAME", kFieldTypeString, 20},
                  {.name = u"SHAPE", .type = kFieldTypeGeometry, .geometryType = kGeometryPoint}});
  std::vector<InterfacePtr<IRowTable>> tables;  // case i: a table at 2i, a feature class at 2i + 1
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::u16string name = u"Case" + Utf8ToUtf16(std::to_string(i));
    tables.push_back(CreateTable(name.c_str(), Fields().Get()));
    Insert(tables.back().Get(), {Variant(), Variant(u"a")});
    tables.push_back(CreateTable((name + u"Points").c_str(), featureFields.Get()));
    Insert(tables.back().Get(), {Variant(), Variant(u"a"), Variant(sqlite_test::Point(1, 2).Get())});
  }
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
      if (step == kChange) Store(table, 1, u"z");
      if (step == kChangeBack) Store(table, 1, u"a");
      if (step == kDelete) Remove(table, 1);
      if (step == kChangeCreated) Store(table, 2, u"y");
      if (step == kDeleteCreated) Remove(table, 2);
      if (step == kCreate) Create(table, u"new");
      ASSERT_EQ(editing_->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
    }
  }
  ASSERT_EQ(editing_->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  for (size_t t = 0; t < tables.size(); ++t)
    EXPECT_EQ(ChangeLog(ClassIdOf(tables[t])), cases[t / 2].logged)
        << "case " << t / 2 << (t % 2 ? ", feature class" : ", table");
}

// A write the database refuses inside an edit operation (a name its unique index already holds,
// there in the session's own rows) fails at once and changes nothing; the operation's abort leaves
// nothing of it, the writes before the refused one included, and the session goes on to save what
// the other operations wrote. Where the refusal spoils the transaction, ending the operation keeping
// its writes is refused too and leaves the operation open, to be aborted.
TEST_P(EditSessionContractTest, ARefusedWriteLeavesNothingOfItsOperation) {
  auto parcels = CreateTable(u"Parcels", Fields().Get());
  for (const char16_t* name : {u"a", u"b", u"c"}) Insert(parcels.Get(), {Variant(), Variant(name)});
  ASSERT_EQ(parcels->AddIndex(sqlite_test::IndexOn(u"UniqueName", {{u"NAME", kFieldTypeString, 20}}, true).Get()),
            S_OK)
      << Utf16ToUtf8(PendingError());
  ASSERT_EQ(editing_->StartEditing(VARIANT_TRUE), S_OK);
  ASSERT_EQ(editing_->StartEditOperation(), S_OK);
  Store(parcels.Get(), 1, u"x");
  ASSERT_EQ(editing_->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());

  ASSERT_EQ(editing_->StartEditOperation(), S_OK);
  Store(parcels.Get(), 3, u"z");
  InterfacePtr<IStoredRow> refused;
  ASSERT_EQ(parcels->GetRow(2, refused.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(refused->PutValue(1, Variant(u"x")), S_OK);
  EXPECT_EQ(refused->Store(), kUnderlyingDatabaseError);  // row 1 holds the name
  EXPECT_FALSE(PendingError().empty());
  refused = nullptr;
  if (traits_.failedWriteSpoilsTransaction) {
    EXPECT_TRUE(FAILED(editing_->StopEditOperation()));
    EXPECT_FALSE(PendingError().empty());
    EXPECT_TRUE(InOperation());
  }
  ASSERT_EQ(editing_->AbortEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(IdsAndNames(parcels.Get()), (std::vector<std::string>{"1|x", "2|b", "3|c"}));

  ASSERT_EQ(editing_->StartEditOperation(), S_OK);
  Store(parcels.Get(), 2, u"y");
  ASSERT_EQ(editing_->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(editing_->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  parcels = nullptr;
  EXPECT_EQ(StoredRows(u"Parcels"), (std::vector<std::string>{"1|x", "2|y", "3|c"}));
}

// A save that fails (the change log's table is gone) is reported, leaves the base rows and the
// session's edits as they were and the workspace edited; once the table is back, the save goes
// through.
TEST_P(EditSessionContractTest, AFailedSaveLeavesTheWorkspaceEdited) {
  auto parcels = CreateTable(u"Parcels", Fields().Get());
  Insert(parcels.Get(), {Variant(), Variant(u"north")});
  ASSERT_EQ(editing_->StartEditing(VARIANT_TRUE), S_OK);
  ASSERT_EQ(editing_->StartEditOperation(), S_OK);
  Store(parcels.Get(), 1, u"saved");
  ASSERT_EQ(editing_->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(workspace_->ExecuteSQL(BString(u"ALTER TABLE GDB_ReplicaChanges RENAME TO Elsewhere")), S_OK)
      << Utf16ToUtf8(PendingError());
  EXPECT_EQ(editing_->StopEditing(VARIANT_TRUE), E_FAIL);
  EXPECT_FALSE(PendingError().empty());
  VARIANT_BOOL edited = VARIANT_FALSE;
  EXPECT_EQ(editing_->IsBeingEdited(&edited), S_OK);
  EXPECT_EQ(edited, VARIANT_TRUE);
  EXPECT_EQ(IdsAndNames(parcels.Get()), std::vector<std::string>{"1|saved"});
  auto second = SecondWorkspace();
  InterfacePtr<IRowTable> stored;
  ASSERT_EQ(As<IWorkspaceTableAccess>(second)->OpenTable(BString(u"Parcels"), stored.Reset()), S_OK);
  EXPECT_EQ(IdsAndNames(stored.Get()), std::vector<std::string>{"1|north"});
  stored = nullptr;
  second = nullptr;
  ASSERT_EQ(workspace_->ExecuteSQL(BString(u"ALTER TABLE Elsewhere RENAME TO GDB_ReplicaChanges")), S_OK)
      << Utf16ToUtf8(PendingError());
  ASSERT_EQ(editing_->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  parcels = nullptr;
  EXPECT_EQ(StoredRows(u"Parcels"), std::vector<std::string>{"1|saved"});
}

// A save is all or nothing across the session's tables: when the database refuses one table's row
// at the save (a trigger of its own), the other table's edits are not saved either, whichever of the
// two saves first. The session goes on as it was (its edits, its undo), so that once the cause is
// gone it saves both, or it discards both.
TEST_P(EditSessionContractTest, ASaveOneTableRefusesSavesNoneOfTheOthers) {
  auto parcels = CreateTable(u"Parcels", Fields().Get());
  auto owners = CreateTable(u"Owners", Fields().Get());
  Insert(parcels.Get(), {Variant(), Variant(u"north")});
  Insert(owners.Get(), {Variant(), Variant(u"smith")});
  const auto refuse = [&](const std::string& table) {
    RunPastTheProvider("CREATE TRIGGER Refuse BEFORE UPDATE ON " + table +
                           " WHEN NEW.NAME = 'refused' BEGIN SELECT RAISE(ABORT, 'refused by the database'); END",
                       "CREATE OR REPLACE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF "
                       "NEW.name = 'refused' THEN RAISE EXCEPTION 'refused by the database'; END IF; RETURN NEW; "
                       "END $$; CREATE TRIGGER refuse BEFORE UPDATE ON " +
                           table + " FOR EACH ROW EXECUTE FUNCTION refuse()");
  };
  const auto allow = [&](const std::string& table) {
    RunPastTheProvider("DROP TRIGGER Refuse", "DROP TRIGGER refuse ON " + table);
  };
  const auto storedElsewhere = [&] {
    auto other = SecondWorkspace();
    InterfacePtr<IRowTable> otherParcels, otherOwners;
    EXPECT_EQ(As<IWorkspaceTableAccess>(other)->OpenTable(BString(u"Parcels"), otherParcels.Reset()), S_OK);
    EXPECT_EQ(As<IWorkspaceTableAccess>(other)->OpenTable(BString(u"Owners"), otherOwners.Reset()), S_OK);
    std::vector<std::string> rows = IdsAndNames(otherParcels.Get());
    for (const std::string& row : IdsAndNames(otherOwners.Get())) rows.push_back(row);
    return rows;
  };
  struct Case {
    const char* refusing;  // the table whose trigger refuses the save
    bool saveOnceAllowed;  // else discard
    std::vector<std::string> storedAfter;  // Parcels' rows, then Owners'
  };
  const Case cases[] = {{"Owners", true, {"1|saved", "1|refused"}}, {"Parcels", false, {"1|saved", "1|refused"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refusing);
    const std::vector<std::string> storedBefore = storedElsewhere();
    const bool ownersRefuse = std::string(c.refusing) == "Owners";
    ASSERT_EQ(editing_->StartEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(editing_->StartEditOperation(), S_OK);
    Store((ownersRefuse ? parcels : owners).Get(), 1, c.saveOnceAllowed ? u"saved" : u"kept");
    Store((ownersRefuse ? owners : parcels).Get(), 1, u"refused");
    ASSERT_EQ(editing_->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
    const std::vector<std::string> edited = {IdsAndNames(parcels.Get())[0], IdsAndNames(owners.Get())[0]};
    refuse(c.refusing);

    EXPECT_TRUE(FAILED(editing_->StopEditing(VARIANT_TRUE)));
    EXPECT_EQ(storedElsewhere(), storedBefore) << "nothing of the save is stored";
    VARIANT_BOOL flag = VARIANT_FALSE;
    EXPECT_EQ(editing_->IsBeingEdited(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_TRUE);
    EXPECT_EQ((std::vector<std::string>{IdsAndNames(parcels.Get())[0], IdsAndNames(owners.Get())[0]}), edited);
    for (const auto& table : {parcels, owners}) {
      EXPECT_EQ(As<IEditSessionSink>(table)->HasUndos(&flag), S_OK);
      EXPECT_EQ(flag, VARIANT_TRUE) << "the session keeps its undo";
    }

    allow(c.refusing);
    ASSERT_EQ(editing_->StopEditing(c.saveOnceAllowed ? VARIANT_TRUE : VARIANT_FALSE), S_OK)
        << Utf16ToUtf8(PendingError());
    EXPECT_EQ(storedElsewhere(), c.storedAfter);
  }
}

// An undo or a redo is all or nothing: when the database refuses the write of one delta row of the
// level after the others were written (a trigger of the delta table's own), the session is left as it
// was (its rows, its undo and redo), and once the cause is gone the same step goes through, once:
// the retried undo's redo and the retried redo's undo bring back each state exactly.
TEST_P(EditSessionContractTest, AnUndoOrRedoRefusedPartWayChangesNothing) {
  auto parcels = CreateTable(u"Parcels", Fields().Get());
  for (const char16_t* name : {u"a", u"b", u"c"}) Insert(parcels.Get(), {Variant(), Variant(name)});
  ASSERT_EQ(editing_->StartEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(editing_->StartEditOperation(), S_OK);
  Store(parcels.Get(), 1, u"x");
  Store(parcels.Get(), 2, u"y");
  Store(parcels.Get(), 3, u"z");
  ASSERT_EQ(editing_->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
  const std::vector<std::string> deltas = StoredTablesStartingWith("DELTA_Parcels_");
  ASSERT_EQ(deltas.size(), 1u);
  const std::vector<std::string> unedited = {"1|a", "2|b", "3|c"}, edited = {"1|x", "2|y", "3|z"};
  auto sink = As<IEditSessionSink>(parcels);
  const auto levels = [&] {
    VARIANT_BOOL undo = VARIANT_FALSE, redo = VARIANT_FALSE;
    EXPECT_EQ(sink->HasUndos(&undo), S_OK);
    EXPECT_EQ(sink->HasRedos(&redo), S_OK);
    return std::make_pair(undo != VARIANT_FALSE, redo != VARIANT_FALSE);
  };
  struct Case {
    bool redo;
    const char* refused;  // the name whose delta row's write the trigger refuses: row 3's, written last
    const std::vector<std::string>& before;
    const std::vector<std::string>& after;
  };
  const Case cases[] = {{false, "c", edited, unedited}, {true, "z", unedited, edited}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.redo ? "redo" : "undo");
    const auto step = [&] { return c.redo ? sink->Redo() : sink->Undo(); };
    const auto levelsBefore = levels();
    RunPastTheProvider("CREATE TRIGGER Refuse BEFORE UPDATE ON " + deltas[0] + " WHEN NEW.NAME = '" + c.refused +
                           "' BEGIN SELECT RAISE(ABORT, 'refused by the database'); END",
                       "CREATE OR REPLACE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF "
                       "NEW.name = TG_ARGV[0] THEN RAISE EXCEPTION 'refused by the database'; END IF; RETURN NEW; "
                       "END $$; CREATE TRIGGER refuse BEFORE UPDATE ON " +
                           deltas[0] + " FOR EACH ROW EXECUTE FUNCTION refuse('" + c.refused + "')");
    EXPECT_TRUE(FAILED(step()));
    PendingError();
    EXPECT_EQ(IdsAndNames(parcels.Get()), c.before);
    EXPECT_EQ(levels(), levelsBefore);
    RunPastTheProvider("DROP TRIGGER Refuse", "DROP TRIGGER refuse ON " + deltas[0]);
    ASSERT_EQ(step(), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(IdsAndNames(parcels.Get()), c.after);
    EXPECT_EQ(levels(), std::make_pair(c.redo, !c.redo));
  }
  ASSERT_EQ(sink->Undo(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(IdsAndNames(parcels.Get()), unedited);
  ASSERT_EQ(sink->Redo(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(IdsAndNames(parcels.Get()), edited);
  ASSERT_EQ(editing_->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  parcels = nullptr;
  sink = nullptr;
  EXPECT_EQ(StoredRows(u"Parcels"), edited);
}

// A program whose connection ends inside the save, once a table's rows are written (the server
// ends it from a trigger of the table's own), leaves nothing of the save in any table, whichever
// table saved first. A file's save ends the same way, but no trigger of a file can end its program.
TEST_P(EditSessionContractTest, AConnectionEndingInsideTheSaveLeavesNothingOfIt) {
  if (GetParam() == test_support::Provider::kSqlite) GTEST_SKIP() << "a trigger of a file cannot end its program";
  auto parcels = CreateTable(u"Parcels", Fields().Get());
  auto owners = CreateTable(u"Owners", Fields().Get());
  Insert(parcels.Get(), {Variant(), Variant(u"north")});
  Insert(owners.Get(), {Variant(), Variant(u"smith")});
  parcels = nullptr;
  owners = nullptr;
  RunPastTheProvider("", "CREATE FUNCTION end_connection() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                         "PERFORM pg_terminate_backend(pg_backend_pid()); RETURN NEW; END $$");
  for (const std::string table : {"parcels", "owners"}) {
    SCOPED_TRACE(table);
    RunPastTheProvider("", "CREATE TRIGGER end_connection AFTER UPDATE ON " + table +
                               " FOR EACH ROW EXECUTE FUNCTION end_connection()");
    EXPECT_EQ(InAnotherProcess([](IWorkspace* workspace) {
                auto editing = As<IWorkspaceEditing>(workspace);
                InterfacePtr<IRowTable> tables[2];
                const char16_t* names[] = {u"Parcels", u"Owners"};
                if (editing->StartEditing(VARIANT_TRUE) != S_OK || editing->StartEditOperation() != S_OK)
                  return Utf16ToUtf8(PendingError());
                for (int t = 0; t < 2; ++t) {
                  InterfacePtr<IStoredRow> row;
                  if (As<IWorkspaceTableAccess>(workspace)->OpenTable(BString(names[t]), tables[t].Reset()) != S_OK ||
                      tables[t]->GetRow(1, row.Reset()) != S_OK || row->PutValue(1, Variant(u"lost")) != S_OK ||
                      row->Store() != S_OK)
                    return Utf16ToUtf8(PendingError());
                }
                if (editing->StopEditOperation() != S_OK) return Utf16ToUtf8(PendingError());
                return std::string(FAILED(editing->StopEditing(VARIANT_TRUE)) ? "ended" : "saved");
              }),
              "ended");
    RunPastTheProvider("", "DROP TRIGGER end_connection ON " + table);
    EXPECT_EQ(StoredRows(u"Parcels"), std::vector<std::string>{"1|north"});
    EXPECT_EQ(IdsAndNames(OpenTable(u"Owners").Get()), std::vector<std::string>{"1|smith"});
  }
}

// Inside a session a spatial search reads the delta rows through the delta table's own spatial
// index: a feature moved into the window comes, one moved out (in the base table or again in the
// delta table) does not, nor a deleted one; undo puts the index back with the rows. A fresh
// workspace finds the saved features the same way.
TEST_P(EditSessionContractTest, ASpatialSearchInTheSessionFollowsMovedFeatures) {
  auto wells = CreateTable(u"Wells", sqlite_test::ShapeFields(kGeometryPoint).Get());
  for (double at : {1.0, 5.0, 6.0, 9.0}) Insert(wells.Get(), {Variant(), Variant(sqlite_test::Point(at, at).Get())});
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
  Remove(wells.Get(), 3);
  const LONG created = Insert(wells.Get(), {Variant(), Variant(sqlite_test::Point(4.5, 4.5).Get())});
  Insert(wells.Get(), {Variant(), Variant(sqlite_test::Point(20, 20).Get())});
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

// A full recycling search reads the edited IDs once and passes over those base rows; any other
// search leaves them out in SQL. Both show every row once, in its edited state.
TEST_P(EditSessionContractTest, AFullSearchAndAFilteredOneShowTheSameEditedRows) {
  auto parcels = CreateTable(u"Parcels", Fields().Get());
  for (const char16_t* name : {u"a", u"b", u"c", u"d"}) Insert(parcels.Get(), {Variant(), Variant(name)});
  ASSERT_EQ(editing_->StartEditing(VARIANT_TRUE), S_OK);
  ASSERT_EQ(editing_->StartEditOperation(), S_OK);
  Store(parcels.Get(), 2, u"b2");
  Remove(parcels.Get(), 3);
  Insert(parcels.Get(), {Variant(), Variant(u"e")});
  ASSERT_EQ(editing_->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
  // Every search, recycling or not, filtered or not, reads (ID, NAME) pairs.
  const std::vector<std::string> edited = {"1|a", "2|b2", "4|d", "5|e"};
  for (VARIANT_BOOL recycling : {VARIANT_TRUE, VARIANT_FALSE}) {
    EXPECT_EQ(IdsAndNames(parcels.Get(), nullptr, recycling), edited) << recycling;
    EXPECT_EQ(IdsAndNames(parcels.Get(), sqlite_test::Filter(u"OBJECTID > 0").Get(), recycling), edited) << recycling;
  }
  ASSERT_EQ(editing_->StopEditing(VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
}

// A search in a session whose delta table exists hands out every row once, recycling or not, while
// its caller stores each row it is given: a base row stored during the walk does not come back from
// the delta table. Two of the rows hold the highest object IDs there are (a search used to note its
// rows in a bit set as large as the largest ID, and failed at 2147483647).
TEST_P(EditSessionContractTest, ARowStoredDuringASearchComesOnce) {
  auto parcels = CreateTable(u"Parcels", Fields().Get());
  for (const char16_t* name : {u"a", u"b", u"c", u"d"}) Insert(parcels.Get(), {Variant(), Variant(name)});
  ASSERT_EQ(workspace_->ExecuteSQL(BString(u"UPDATE Parcels SET OBJECTID = OBJECTID + 2147483643 WHERE OBJECTID > 2")),
            S_OK)
      << Utf16ToUtf8(PendingError());
  for (VARIANT_BOOL recycling : {VARIANT_TRUE, VARIANT_FALSE}) {
    SCOPED_TRACE(recycling ? "recycling" : "not recycling");
    ASSERT_EQ(editing_->StartEditing(VARIANT_TRUE), S_OK);
    ASSERT_EQ(editing_->StartEditOperation(), S_OK);
    Store(parcels.Get(), 1, u"a2");
    InterfacePtr<IRowCursor> cursor;
    ASSERT_EQ(parcels->Search(nullptr, recycling, cursor.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    std::vector<LONG> ids;
    InterfacePtr<IStoredRow> row;
    while (cursor->NextRow(row.Reset()) == S_OK && row) {
      LONG id = -1;
      ASSERT_EQ(row->OID(&id), S_OK);
      ids.push_back(id);
      ASSERT_EQ(row->PutValue(1, Variant(u"seen")), S_OK);
      ASSERT_EQ(row->Store(), S_OK) << Utf16ToUtf8(PendingError());
    }
    cursor = nullptr;
    row = nullptr;
    ASSERT_EQ(editing_->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(editing_->StopEditing(VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<LONG>{1, 2, 2147483646, 2147483647}));
  }
}

// A where clause ending in ORDER BY sorts a session's stored and edited rows together, as the
// same clause sorts the rows once saved: one key or two, qualified or not, with or without a
// condition before it, fetched or not; an update cursor walks its rows in that order too. A column
// number, which the merge cannot compare, is refused once the session has edits to merge.
TEST_P(EditSessionContractTest, AnOrderedSearchSortsStoredAndEditedRowsTogether) {
  auto parcels = CreateTable(u"Parcels", MakeFields({{u"OBJECTID", kFieldTypeOID},
                                                     {u"NAME", kFieldTypeString, 20},
                                                     {u"RANK", kFieldTypeInteger}})
                                             .Get());
  for (const auto& [name, rank] : {std::pair{u"m", 2}, {u"c", 1}, {u"x", 2}, {u"f", 1}})
    Insert(parcels.Get(), {Variant(), Variant(name), Variant(int32_t(rank))});
  struct Case {
    const char16_t* where;
    std::vector<LONG> ids;
    const char16_t* subFields = u"*";
  };
  // Edited: 1 m/2, 2 q/1 (renamed), 3 deleted, 4 f/1, 5 a/2 and 6 NULL/1 (created). A NULL sorts
  // below every value.
  const Case cases[] = {
      {u"OBJECTID > 0 ORDER BY NAME DESC", {2, 1, 4, 5, 6}, u"RANK"},  // keys the caller did not fetch
      {u"OBJECTID > 0 ORDER BY NAME DESC", {2, 1, 4, 5, 6}},
      {u"OBJECTID > 0 order by NAME asc", {6, 5, 4, 1, 2}},
      {u"RANK = 1 ORDER BY Parcels.NAME DESC", {2, 4, 6}},
      {u"NAME <> 'zz' ORDER BY OBJECTID DESC", {5, 4, 2, 1}},
      {u"ORDER BY RANK DESC, NAME", {5, 1, 6, 4, 2}},
  };
  const auto expectSorted = [&](const char* when) {
    for (const Case& c : cases)
      EXPECT_EQ(sqlite_test::Ids(parcels.Get(), sqlite_test::Filter(c.where, c.subFields).Get()), c.ids)
          << when << ": " << Utf16ToUtf8(c.where) << " " << Utf16ToUtf8(PendingError());
  };
  ASSERT_EQ(editing_->StartEditing(VARIANT_TRUE), S_OK);
  // Before the first edit the stored rows come alone, sorted by the database whatever the key.
  InterfacePtr<IRowCursor> numbered;
  EXPECT_EQ(parcels->Search(sqlite_test::Filter(u"RANK > 0 ORDER BY 2").Get(), VARIANT_TRUE, numbered.Reset()), S_OK)
      << Utf16ToUtf8(PendingError());
  numbered = nullptr;
  ASSERT_EQ(editing_->StartEditOperation(), S_OK);
  Store(parcels.Get(), 2, u"q");
  Remove(parcels.Get(), 3);
  Insert(parcels.Get(), {Variant(), Variant(u"a"), Variant(int32_t(2))});
  Insert(parcels.Get(), {Variant(), Variant(), Variant(int32_t(1))});
  ASSERT_EQ(editing_->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
  expectSorted("in the session");
  // Counting and selecting read the same rows.
  LONG count = -1;
  EXPECT_EQ(parcels->RowCount(sqlite_test::Filter(cases[1].where).Get(), &count), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(count, LONG(cases[1].ids.size()));
  InterfacePtr<IObjectIdSelection> selection;
  EXPECT_EQ(parcels->Select(sqlite_test::Filter(cases[1].where).Get(), kSelectionTypeIds, kSelectionOptionAll, nullptr,
                            selection.Reset()),
            S_OK)
      << Utf16ToUtf8(PendingError());
  count = -1;
  if (selection) {
    EXPECT_EQ(selection->Count(&count), S_OK);
  }
  EXPECT_EQ(count, LONG(cases[1].ids.size()));
  // A key the merge cannot compare is refused, never sorted otherwise.
  InterfacePtr<IRowCursor> refused;
  EXPECT_EQ(parcels->Search(sqlite_test::Filter(u"RANK > 0 ORDER BY 2").Get(), VARIANT_TRUE, refused.Reset()),
            kInvalidSql);
  EXPECT_NE(PendingError().find(u"sorted by columns only"), std::u16string::npos);
  InterfacePtr<IRowCursor> cursor;
  ASSERT_EQ(parcels->Update(sqlite_test::Filter(cases[0].where).Get(), VARIANT_FALSE, cursor.Reset()), S_OK)
      << Utf16ToUtf8(PendingError());
  std::vector<LONG> updated;
  InterfacePtr<IStoredRow> row;
  while (cursor->NextRow(row.Reset()) == S_OK) updated.push_back(sqlite_test::ValueOf(row.Get(), 0).lVal);
  EXPECT_EQ(updated, cases[0].ids);
  cursor = nullptr;
  row = nullptr;
  ASSERT_EQ(editing_->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  expectSorted("saved");
}

// Rows of a session's search read their values when first asked, each from its own record, base
// rows and delta rows alike: rows renamed and stored without their points ever being read keep
// them (in the session, and saved), and rows a caller keeps past the cursor's steps and reads
// afterwards, recycling or not, hold the edited state of their own features.
TEST_P(EditSessionContractTest, SessionRowsReadTheirOwnRecordWhenFirstAsked) {
  auto poles = CreateTable(u"Poles", MakeFields({{u"OBJECTID", kFieldTypeOID},
                                                 {u"NAME", kFieldTypeString, 20},
                                                 {.name = u"SHAPE", .type = kFieldTypeGeometry,
                                                  .geometryType = kGeometryPoint}})
                                         .Get());
  for (int n = 1; n <= 4; ++n) Insert(poles.Get(), {Variant(), Variant(u"a"), Variant(sqlite_test::Point(n, 0).Get())});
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
  for (const VARIANT_BOOL recycling : {VARIANT_FALSE, VARIANT_TRUE})
    EXPECT_EQ(texts(kept(recycling)), edited) << recycling;
  ASSERT_EQ(editing_->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  poles = nullptr;
  Reopen();
  poles = OpenTable(u"Poles");
  EXPECT_EQ(texts(kept(VARIANT_TRUE)), edited);
}

// Two workspaces (two connections) edit one table at once: each session reads its own edits and
// none of the other's, each save writes its own rows and change-log rows, and where both edited
// one row the later save's values stand, as its delta row holds the whole row.
TEST_P(EditSessionContractTest, TwoWorkspacesEditOneTableEachInASessionOfItsOwn) {
  auto parcels = CreateTable(u"Parcels", Fields().Get());
  for (const char16_t* name : {u"a", u"b", u"c", u"d"}) Insert(parcels.Get(), {Variant(), Variant(name)});
  const LONG classId = ClassIdOf(parcels);
  auto other = SecondWorkspace();
  ASSERT_TRUE(other);
  auto otherEditing = As<IWorkspaceEditing>(other);
  InterfacePtr<IRowTable> otherParcels;
  ASSERT_EQ(As<IWorkspaceTableAccess>(other)->OpenTable(BString(u"Parcels"), otherParcels.Reset()), S_OK);

  ASSERT_EQ(editing_->StartEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(editing_->StartEditOperation(), S_OK);
  Store(parcels.Get(), 1, u"mine");
  Store(parcels.Get(), 4, u"first");
  ASSERT_EQ(editing_->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());

  ASSERT_EQ(otherEditing->StartEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(otherEditing->StartEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
  Store(otherParcels.Get(), 2, u"theirs");
  Remove(otherParcels.Get(), 3);
  Store(otherParcels.Get(), 4, u"second");
  ASSERT_EQ(otherEditing->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());

  EXPECT_EQ(IdsAndNames(parcels.Get()), (std::vector<std::string>{"1|mine", "2|b", "3|c", "4|first"}));
  EXPECT_EQ(IdsAndNames(otherParcels.Get()), (std::vector<std::string>{"1|a", "2|theirs", "4|second"}));
  ASSERT_EQ(editing_->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(IdsAndNames(otherParcels.Get()), (std::vector<std::string>{"1|mine", "2|theirs", "4|second"}))
      << "the other session sees the saved rows it did not edit";
  ASSERT_EQ(otherEditing->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  otherParcels = nullptr;
  otherEditing = nullptr;
  other = nullptr;
  parcels = nullptr;
  EXPECT_EQ(StoredRows(u"Parcels"), (std::vector<std::string>{"1|mine", "2|theirs", "4|second"}));
  EXPECT_EQ(ChangeLog(classId), (std::vector<std::string>{"1|1", "2|1", "3|2", "4|1", "4|1"}));
}

// A program that ended inside a session (a crash: the session never stopped) leaves its delta
// table behind. The next session prepared on the table drops it, and never the delta table of a
// session still open in another workspace, which saves its edits afterwards.
TEST_P(EditSessionContractTest, AnEndedProgramsDeltaTableGoesWithTheNextSessionOnTheTable) {
  auto parcels = CreateTable(u"Parcels", Fields().Get());
  for (const char16_t* name : {u"a", u"b"}) Insert(parcels.Get(), {Variant(), Variant(name)});
  const auto deltas = [&] { return StoredTablesStartingWith("DELTA_Parcels_"); };
  const int connections = ServerConnections();
  ASSERT_EQ(InAnotherProcess([](IWorkspace* workspace) {
              auto editing = As<IWorkspaceEditing>(workspace);
              InterfacePtr<IRowTable> table;
              InterfacePtr<IStoredRow> row;
              const bool edited =
                  As<IWorkspaceTableAccess>(workspace)->OpenTable(BString(u"Parcels"), table.Reset()) == S_OK &&
                  editing->StartEditing(VARIANT_TRUE) == S_OK && editing->StartEditOperation() == S_OK &&
                  table->GetRow(1, row.Reset()) == S_OK && row->PutValue(1, Variant(u"lost")) == S_OK &&
                  row->Store() == S_OK && editing->StopEditOperation() == S_OK;
              return edited ? std::string("edited") : Utf16ToUtf8(PendingError());
            }),
            "edited");
  const std::vector<std::string> left = deltas();
  ASSERT_EQ(left.size(), 1u);
  for (int tries = 0; tries < 500 && ServerConnections() > connections; ++tries)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));

  auto other = SecondWorkspace();
  ASSERT_TRUE(other);
  auto otherEditing = As<IWorkspaceEditing>(other);
  InterfacePtr<IRowTable> otherParcels;
  ASSERT_EQ(As<IWorkspaceTableAccess>(other)->OpenTable(BString(u"Parcels"), otherParcels.Reset()), S_OK);
  ASSERT_EQ(otherEditing->StartEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(otherEditing->StartEditOperation(), S_OK);
  Store(otherParcels.Get(), 2, u"theirs");
  ASSERT_EQ(otherEditing->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
  std::vector<std::string> open = deltas();
  std::erase(open, left[0]);
  ASSERT_EQ(open.size(), 1u) << "the other workspace's, beside the one left";

  ASSERT_EQ(editing_->StartEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(editing_->StartEditOperation(), S_OK);
  Store(parcels.Get(), 1, u"mine");
  ASSERT_EQ(editing_->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
  const std::vector<std::string> now = deltas();
  EXPECT_EQ(std::count(now.begin(), now.end(), left[0]), 0) << "the ended program's is dropped";
  EXPECT_EQ(std::count(now.begin(), now.end(), open[0]), 1) << "the open session's stays";
  EXPECT_EQ(now.size(), 2u);

  ASSERT_EQ(otherEditing->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(editing_->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(deltas(), std::vector<std::string>{});
  otherParcels = nullptr;
  otherEditing = nullptr;
  other = nullptr;
  parcels = nullptr;
  EXPECT_EQ(StoredRows(u"Parcels"), (std::vector<std::string>{"1|mine", "2|theirs"}));
}

// Rows created in a session reach the table only when the session saves. A program that ended
// inside a session (a crash) leaves none of the rows it created, by CreateRow or an insert cursor,
// with a shape or without; another workspace sees no created row before the save; the IDs a crashed
// or a discarded session handed out are never handed out again; a saved row is found by its shape
// and logged as inserted.
TEST_P(EditSessionContractTest, CreatedRowsReachTheTableOnlyWhenTheSessionSaves) {
  auto parcels = CreateTable(u"Parcels", Fields().Get());
  auto wells = CreateTable(u"Wells", sqlite_test::ShapeFields(kGeometryPoint).Get());
  Insert(parcels.Get(), {Variant(), Variant(u"a")});
  Insert(wells.Get(), {Variant(), Variant(sqlite_test::Point(1, 1).Get())});
  const LONG classId = ClassIdOf(parcels);
  ASSERT_EQ(InAnotherProcess([](IWorkspace* workspace) {
              auto editing = As<IWorkspaceEditing>(workspace);
              auto access = As<IWorkspaceTableAccess>(workspace);
              InterfacePtr<IRowTable> table, points;
              if (access->OpenTable(BString(u"Parcels"), table.Reset()) != S_OK ||
                  access->OpenTable(BString(u"Wells"), points.Reset()) != S_OK ||
                  editing->StartEditing(VARIANT_TRUE) != S_OK || editing->StartEditOperation() != S_OK)
                return Utf16ToUtf8(PendingError());
              const LONG ids[] = {Create(table.Get(), u"created"), Insert(table.Get(), {Variant(), Variant(u"inserted")}),
                                  Insert(points.Get(), {Variant(), Variant(sqlite_test::Point(2, 2).Get())})};
              if (editing->StopEditOperation() != S_OK) return Utf16ToUtf8(PendingError());
              return std::to_string(ids[0]) + " " + std::to_string(ids[1]) + " " + std::to_string(ids[2]);
            }),
            "2 3 2");
  parcels = nullptr;
  wells = nullptr;
  Reopen();
  parcels = OpenTable(u"Parcels");
  wells = OpenTable(u"Wells");
  EXPECT_EQ(IdsAndNames(parcels.Get()), std::vector<std::string>{"1|a"});
  EXPECT_EQ(sqlite_test::Ids(wells.Get(), nullptr), std::vector<LONG>{1});

  ASSERT_EQ(editing_->StartEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(editing_->StartEditOperation(), S_OK);
  EXPECT_EQ(Create(parcels.Get(), u"discarded"), 4);
  ASSERT_EQ(editing_->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(editing_->StopEditing(VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(editing_->StartEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(editing_->StartEditOperation(), S_OK);
  EXPECT_EQ(Create(parcels.Get(), u"kept"), 5);
  EXPECT_EQ(Insert(wells.Get(), {Variant(), Variant(sqlite_test::Point(3, 3).Get())}), 3);
  ASSERT_EQ(editing_->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(IdsAndNames(parcels.Get()), (std::vector<std::string>{"1|a", "5|kept"}));
  auto other = SecondWorkspace();
  ASSERT_TRUE(other);
  InterfacePtr<IRowTable> otherParcels, otherWells;
  ASSERT_EQ(As<IWorkspaceTableAccess>(other)->OpenTable(BString(u"Parcels"), otherParcels.Reset()), S_OK);
  ASSERT_EQ(As<IWorkspaceTableAccess>(other)->OpenTable(BString(u"Wells"), otherWells.Reset()), S_OK);
  EXPECT_EQ(IdsAndNames(otherParcels.Get()), std::vector<std::string>{"1|a"});
  EXPECT_EQ(sqlite_test::Ids(otherWells.Get(), nullptr), std::vector<LONG>{1});
  otherParcels = nullptr;
  otherWells = nullptr;
  other = nullptr;
  ASSERT_EQ(editing_->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());

  parcels = nullptr;
  wells = nullptr;
  EXPECT_EQ(StoredRows(u"Parcels"), (std::vector<std::string>{"1|a", "5|kept"}));
  EXPECT_EQ(ChangeLog(classId), std::vector<std::string>{"5|0"});
  wells = OpenTable(u"Wells");
  EXPECT_EQ(sqlite_test::Ids(wells.Get(), sqlite_test::Spatial(sqlite_test::Box(2.5, 2.5, 3.5, 3.5).Get(), 1).Get()),
            std::vector<LONG>{3});
}

// Tables whose names are as long as the provider keeps (PostgreSQL: 63 bytes), two alike but for
// their last letters (a pair whose delta names' hashes differ, and a pair whose hashes meet), are
// edited in one session, each in a delta table of its own, and saved with their change-log rows.
TEST_P(EditSessionContractTest, TablesOfTheLongestNamesAreEditedInASession) {
  // The second pair's delta tables' stored names ("delta_" and the name in lower case) hash alike
  // (HashProc, which ends a long name's delta name on PostgreSQL); found by a birthday search.
  const std::pair<std::u16string, std::u16string> pairs[] = {
      {std::u16string(60, u'p') + u"one", std::u16string(60, u'p') + u"two"},
      {std::u16string(55, u'p') + u"lpledrws", std::u16string(55, u'p') + u"erawszze"}};
  ASSERT_EQ(HashProc(u"delta_" + pairs[1].first), HashProc(u"delta_" + pairs[1].second));
  for (const auto& [one, two] : pairs) {
    SCOPED_TRACE(Utf16ToUtf8(two));
    const std::u16string names[] = {one, two};
    std::vector<InterfacePtr<IRowTable>> tables;
    for (const std::u16string& name : names) {
      tables.push_back(CreateTable(name.c_str(), Fields().Get()));
      ASSERT_TRUE(tables.back());
      Insert(tables.back().Get(), {Variant(), Variant(u"a")});
    }
    const LONG classIds[] = {ClassIdOf(tables[0]), ClassIdOf(tables[1])};
    ASSERT_EQ(editing_->StartEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(editing_->StartEditOperation(), S_OK);
    Store(tables[0].Get(), 1, u"first");
    Store(tables[1].Get(), 1, u"second");
    ASSERT_EQ(editing_->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(IdsAndNames(tables[0].Get()), std::vector<std::string>{"1|first"});
    EXPECT_EQ(IdsAndNames(tables[1].Get()), std::vector<std::string>{"1|second"});
    EXPECT_EQ(StoredTablesStartingWith("DELTA_").size(), 2u);
    ASSERT_EQ(editing_->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(StoredTablesStartingWith("DELTA_"), std::vector<std::string>{});
    tables.clear();
    EXPECT_EQ(StoredRows(names[0].c_str()), std::vector<std::string>{"1|first"});
    EXPECT_EQ(StoredRows(names[1].c_str()), std::vector<std::string>{"1|second"});
    EXPECT_EQ(ChangeLog(classIds[0]), std::vector<std::string>{"1|1"});
    EXPECT_EQ(ChangeLog(classIds[1]), std::vector<std::string>{"1|1"});
  }
}

// A caller lets go of the class, the workspace, or both, while the session is open. What the
// caller still holds keeps the session and every edit (the class reached again through the
// workspace, or the workspace through the class); once it holds nothing, the session ends unsaved
// and everything goes (the leak check at exit sees whatever stays), also after a row stored outside
// an edit operation, which the class writes as the caller lets go of it: a fresh workspace finds
// the rows as they were and no delta table.
TEST_P(EditSessionContractTest, ASessionLastsWhileTheCallerHoldsAnyPartOfIt) {
  enum Kept { kNothing, kWorkspace, kClass, kNothingAfterAStoreOutsideAnOperation };
  for (const Kept kept : {kNothing, kWorkspace, kClass, kNothingAfterAStoreOutsideAnOperation}) {
    SCOPED_TRACE(kept);
    Reopen();
    const std::u16string name = u"Parcels" + std::u16string(1, char16_t(u'0' + kept));
    auto parcels = CreateTable(name.c_str(), Fields().Get());
    Insert(parcels.Get(), {Variant(), Variant(u"north")});
    ASSERT_EQ(editing_->StartEditing(VARIANT_TRUE), S_OK);
    if (kept == kNothingAfterAStoreOutsideAnOperation) {
      InterfacePtr<IStoredRow> row;
      ASSERT_EQ(parcels->CreateRow(row.Reset()), S_OK) << Utf16ToUtf8(PendingError());
      ASSERT_EQ(row->PutValue(1, Variant(u"south")), S_OK);
      ASSERT_EQ(row->Store(), S_OK) << Utf16ToUtf8(PendingError());
    } else {
      ASSERT_EQ(editing_->StartEditOperation(), S_OK);
      Insert(parcels.Get(), {Variant(), Variant(u"south")});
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
      EXPECT_EQ(StoredRows(name.c_str()), std::vector<std::string>{"1|north"});
      EXPECT_EQ(StoredTablesStartingWith("DELTA_" + Utf16ToUtf8(name) + "_"), std::vector<std::string>{});
      continue;
    }
    ASSERT_EQ(editing_->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
    parcels = nullptr;
    EXPECT_EQ(StoredRows(name.c_str()), (std::vector<std::string>{"1|north", "2|south"}));
  }
}

KESTRUM_FOR_EACH_PROVIDER(EditSessionContractTest);

}  // namespace
