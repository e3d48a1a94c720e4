// EditSession on real geodatabase files: the delta table's name and columns, its preparation at the
// first edit (a stale delta table replaced, another table of that name left alone), its removal
// when the session stops, no delta table without edits, the session's own transaction, the guards
// of history and binding, and an object class editing through the real session.
#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "com/class_ids.h"
#include "dictionary/geodatabase_settings_defaults.h"
#include "editing/edit_session.h"
#include "editing/edit_session_delta.h"
#include "interfaces/classes.h"
#include "interfaces/editing.h"
#include "interfaces/workspace.h"
#include "test_support/sqlite_fixture.h"

namespace editing_test {
namespace {

using sqlite_test::As;
using sqlite_test::Create;
using sqlite_test::FieldNames;
using sqlite_test::FieldSpec;
using sqlite_test::Filter;
using sqlite_test::Ids;
using sqlite_test::MakeFields;
using sqlite_test::PendingError;
using sqlite_test::PlainConnection;

// The cases pin the rule down: "DELTA_" comes first, then in the file variant the feature
// dataset's name and an underscore, then the table's name. Outside the file variant each dot
// becomes an underscore, so db.OWNER.PARCELS gives DELTA_db_OWNER_PARCELS. In the file variant
// just the first dot of the joined name changes: x.y with b.c joins to x.y_b.c and ends as
// DELTA_x_y_b.c.
TEST(DeltaTableNameTest, FollowsTheVariant) {
  const struct {
    const char16_t* dataset;
    const char16_t* featureDataset;
    bool fileVariant;
    const char16_t* expected;
  } cases[] = {
      {u"Parcels", u"", false, u"DELTA_Parcels"},
      {u"Parcels", u"", true, u"DELTA_Parcels"},
      {u"roads", u"city", true, u"DELTA_city_roads"},
      {u"roads", u"city", false, u"DELTA_roads"},  // the dataset's name only in the file variant
      {u"road.dbf", u"", true, u"DELTA_road_dbf"},
      {u"OWNER.PARCELS", u"", false, u"DELTA_OWNER_PARCELS"},  // names no schema
      {u"db.OWNER.PARCELS", u"", false, u"DELTA_db_OWNER_PARCELS"},
      {u"a.b.c", u"", true, u"DELTA_a_b.c"},  // the first dot only
      {u"b.c", u"x.y", true, u"DELTA_x_y_b.c"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(std::u16string(DeltaTableName(c.dataset, c.featureDataset, c.fileVariant).View()), c.expected)
        << Utf16ToUtf8(c.dataset);
}

// A delta table needs an object ID of its own, so the base's object ID column cannot keep its type
// there. It turns into a plain required integer under the same name, while the other base fields
// follow in their base order.
TEST(DeltaTableNameTest, ColumnsLeadWithTheDeltaStateAndCopyTheObjectId) {
  auto base = MakeFields({{u"OBJECTID", kFieldTypeOID},
                          {u"NAME", kFieldTypeString, 20},
                          {u"SHAPE", kFieldTypeGeometry}});
  InterfacePtr<IFieldList> delta;
  LONG oidCopyIndex = -1;
  ASSERT_EQ(BuildDeltaFields(base.Get(), u"OBJECTID", delta.Reset(), &oidCopyIndex), S_OK);
  // Three state columns stand before the base's fields, so the base's object ID at position 0
  // lands at 3 + 0 = 3.
  EXPECT_EQ(oidCopyIndex, 3);
  const struct {
    const char16_t* name;
    LONG type;
    VARIANT_BOOL nullable;
  } expected[] = {{u"DELTA_ID", kFieldTypeOID, VARIANT_FALSE},
                  {u"DELTA_ISNEW", kFieldTypeSmallInteger, VARIANT_FALSE},
                  {u"DELTA_ISDELETED", kFieldTypeSmallInteger, VARIANT_FALSE},
                  {u"OBJECTID", kFieldTypeInteger, VARIANT_FALSE},
                  {u"NAME", kFieldTypeString, VARIANT_TRUE},
                  {u"SHAPE", kFieldTypeGeometry, VARIANT_TRUE}};
  LONG count = 0;
  ASSERT_EQ(delta->FieldCount(&count), S_OK);
  ASSERT_EQ(count, LONG(std::size(expected)));
  for (LONG i = 0; i < count; ++i) {
    InterfacePtr<IFieldDefinition> field;
    ASSERT_EQ(delta->FieldAt(i, field.Reset()), S_OK);
    BSTR name = nullptr;
    LONG type = -1;
    // Starting from TRUE means the four columns that expect FALSE pass only when IsNullable really
    // writes its result, as the getters' return codes are not checked here.
    VARIANT_BOOL nullable = VARIANT_TRUE;
    field->Name(&name);
    field->Type(&type);
    field->IsNullable(&nullable);
    EXPECT_EQ(sqlite_test::Take(name), expected[i].name) << i;
    EXPECT_EQ(type, expected[i].type) << i;
    EXPECT_EQ(nullable, expected[i].nullable) << i;
  }
  // The base fields other than the object ID are the base's own definitions.
  InterfacePtr<IFieldDefinition> baseName, deltaName;
  // NAME is base position 1 and delta position 3 + 1 = 4. Equal pointers mean both lists hold the
  // same field object, so changing the definition through one list would show in the other.
  base->FieldAt(1, baseName.Reset());
  delta->FieldAt(4, deltaName.Reset());
  EXPECT_EQ(baseName.Get(), deltaName.Get());
}

// Each test starts with a table "Parcels" that holds rows 1 (north, 1) and 2 (south, 2). VALUE is
// a required field, the other two columns take the defaults of MakeFields. The base fixture
// supplies the file, its path and the open workspace.
class EditSessionTest : public sqlite_test::SqliteTest {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    parcels_ = CreateTable(u"Parcels", MakeFields({{u"OBJECTID", kFieldTypeOID},
                                                   {u"NAME", kFieldTypeString, 20},
                                                   {u"VALUE", kFieldTypeInteger, 0, false}}));
    ASSERT_TRUE(parcels_);
    // The empty first value leaves the object ID to the table, which numbers the two rows 1 and 2.
    // Later expectations rely on those IDs.
    sqlite_test::Insert(parcels_.Get(), {Variant(), Variant(u"north"), Variant(int32_t{1})});
    sqlite_test::Insert(parcels_.Get(), {Variant(), Variant(u"south"), Variant(int32_t{2})});
  }

  // A new session bound to `table`.
  static InterfacePtr<IDeltaEditSession> Bound(IRowTable* table) {
    // A helper that returns a value cannot use ASSERT, so a failed bind is only recorded and the
    // session is still returned.
    auto session = Create<IDeltaEditSession>(CLSID_EditSession);
    EXPECT_EQ(session->BindTable(table), S_OK) << Utf16ToUtf8(PendingError());
    return session;
  }

  // The cast holds only for objects whose class really is EditSession, as the two session class
  // IDs used in these tests give. The reference lives no longer than the session pointer it came
  // from.
  static EditSession& Impl(const InterfacePtr<IDeltaEditSession>& session) {
    return *static_cast<EditSession*>(session.Get());
  }

  // The names of the file's tables that start with "DELTA_", read by a plain connection.
  std::vector<std::string> DeltaTables() {
    // A second connection sees committed changes only, so a table made or dropped in a transaction
    // still open on the workspace does not show up here as made or dropped. Results come sorted by
    // name, which lets tests compare whole lists.
    return PlainConnection(path_).Rows("SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE 'DELTA%' "
                                       "ORDER BY name");
  }

  bool InTransaction() {
    VARIANT_BOOL open = VARIANT_FALSE;
    EXPECT_EQ(As<IWorkspaceTransactions>(workspace_)->IsInTransaction(&open), S_OK);
    return open != VARIANT_FALSE;
  }

  InterfacePtr<IRowTable> parcels_;
};

// Every round uses a new session on the same table and starts by expecting no delta table, so a
// round also fails when the one before it left something behind. VARIANT_TRUE is -1, which is why
// 1 counts as a different value.
TEST_F(EditSessionTest, DeltaTableIsMadeAtTheFirstEditAndGoesWhenTheSessionStops) {
  // Saving (exactly VARIANT_TRUE) and discarding (any other value, 1 included) both remove it.
  for (VARIANT_BOOL save : {VARIANT_TRUE, VARIANT_BOOL(1), VARIANT_FALSE}) {
    auto session = Bound(parcels_.Get());
    ASSERT_EQ(session->BeginSession(VARIANT_TRUE), S_OK);
    EXPECT_FALSE(Impl(session).FileVariant());
    // Beginning a session does not touch the file's tables yet. The delta table appears with the
    // first call that wants to change rows.
    EXPECT_TRUE(DeltaTables().empty());
    auto edited = As<IRowTable>(session);
    // E_NOTIMPL is the expected answer even though the call has an effect: the preparation runs
    // before the unsupported part is reported, and it is not taken back.
    EXPECT_EQ(edited->DeleteSearchedRows(nullptr), E_NOTIMPL);  // prepares the delta table first
    EXPECT_TRUE(Impl(session).DeltaReady());
    {
      // The inner block releases the second workspace and its table before EndSession drops the
      // delta table. A reader still open on another SQLite connection could keep the file locked
      // against that drop.
      auto apart = OpenApart(path_);
      InterfacePtr<IRowTable> delta;
      const std::u16string deltaName = sqlite_test::DatasetNameOf(Impl(session).DeltaTable());
      // The tag differs from connection to connection, so only the start of the name is compared.
      // Searching backwards from position 0 can match nowhere but at the very beginning.
      EXPECT_EQ(deltaName.rfind(u"DELTA_Parcels_", 0), 0u) << "the delta table's name ends with its connection's tag";
      ASSERT_EQ(As<IWorkspaceTableAccess>(apart)->OpenTable(BString(deltaName.c_str()), delta.Reset()), S_OK)
          << Utf16ToUtf8(PendingError());
      EXPECT_EQ(FieldNames(delta.Get()), (std::vector<std::u16string>{u"DELTA_ID", u"DELTA_ISNEW", u"DELTA_ISDELETED",
                                                                      u"OBJECTID", u"NAME", u"VALUE"}));
      LONG rows = -1;
      EXPECT_EQ(delta->RowCount(nullptr, &rows), S_OK);
      EXPECT_EQ(rows, 0);
    }
    EXPECT_EQ(session->EndSession(save), S_OK) << save;
    EXPECT_TRUE(DeltaTables().empty()) << save;
    EXPECT_FALSE(InTransaction());
  }
  // The base rows are untouched.
  Reopen();
  // Reading after Reopen shows what the file holds, not what the workspace used for editing may
  // still remember.
  EXPECT_EQ(Ids(OpenTable(u"Parcels").Get(), nullptr), (std::vector<LONG>{1, 2}));
}

// Opening and completing an operation is not an edit by itself. Preparation hangs on the first row
// change, so these calls leave DeltaReady false whether the session saves or discards.
TEST_F(EditSessionTest, ASessionWithoutEditsMakesNoDeltaTable) {
  for (VARIANT_BOOL save : {VARIANT_TRUE, VARIANT_FALSE}) {
    auto session = Bound(parcels_.Get());
    ASSERT_EQ(session->BeginSession(VARIANT_FALSE), S_OK);
    EXPECT_EQ(session->BeginOperation(), S_OK);
    EXPECT_EQ(session->CompleteOperation(), S_OK);
    EXPECT_EQ(session->EndSession(save), S_OK);
    EXPECT_FALSE(Impl(session).DeltaReady());
    EXPECT_TRUE(DeltaTables().empty()) << save;
  }
}

TEST_F(EditSessionTest, AStaleDeltaTableIsReplaced) {
  // The leading DELTA_ID, DELTA_ISNEW and DELTA_ISDELETED columns mark this as a delta table left
  // from earlier. LEFTOVER matches no column of Parcels, so the replacement cannot depend on the
  // rest of the layout being the same.
  auto stale = CreateTable(u"DELTA_Parcels", MakeFields({{u"DELTA_ID", kFieldTypeOID},
                                                         {u"DELTA_ISNEW", kFieldTypeSmallInteger},
                                                         {u"DELTA_ISDELETED", kFieldTypeSmallInteger},
                                                         {u"LEFTOVER", kFieldTypeInteger}}));
  sqlite_test::Insert(stale.Get(), {Variant(), Variant(), Variant(), Variant(int32_t{7})});
  // The test gives up its own hold on the stale table before the session has to drop it.
  stale = nullptr;
  auto session = Bound(parcels_.Get());
  ASSERT_EQ(session->BeginSession(VARIANT_TRUE), S_OK);
  EXPECT_EQ(Impl(session).PrepareDelta(), S_OK) << Utf16ToUtf8(PendingError());
  const std::string made = Utf16ToUtf8(sqlite_test::DatasetNameOf(Impl(session).DeltaTable()));
  PlainConnection plain(path_);
  // The stale table carried no connection tag, so its name differs from that of the new one. A
  // list with just the new name shows that the old table was removed and not merely passed over.
  EXPECT_EQ(DeltaTables(), std::vector<std::string>{made});
  // Zero rows means that the stale row with LEFTOVER 7 was not carried over.
  EXPECT_EQ(plain.Rows("SELECT COUNT(*) FROM \"" + made + "\""), std::vector<std::string>{"0"});
  EXPECT_EQ(session->EndSession(VARIANT_FALSE), S_OK);
}

TEST_F(EditSessionTest, AnotherTableUnderTheDeltaNameIsNeverDropped) {
  // This table has the name but none of the DELTA_ state columns, so it counts as someone's data.
  // The session must then refuse to prepare instead of making room for itself.
  auto foreign = CreateTable(u"DELTA_Parcels", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"NOTE", kFieldTypeString, 10}}));
  sqlite_test::Insert(foreign.Get(), {Variant(), Variant(u"keep me")});
  foreign = nullptr;
  auto session = Bound(parcels_.Get());
  ASSERT_EQ(session->BeginSession(VARIANT_TRUE), S_OK);
  auto edited = As<IRowTable>(session);
  // E_FAIL here, against E_NOTIMPL for the delete in the first fixture test, shows that the edit
  // stops at the preparation and does not get as far as the unsupported part.
  EXPECT_EQ(edited->UpdateSearchedRows(nullptr, nullptr), E_FAIL);
  EXPECT_EQ(edited->DeleteSearchedRows(nullptr), E_FAIL);
  EXPECT_FALSE(Impl(session).DeltaReady());
  // A session whose preparation failed can still be ended normally, and ending it with saving must
  // leave the other table and its row alone.
  EXPECT_EQ(session->EndSession(VARIANT_TRUE), S_OK);
  EXPECT_EQ(PlainConnection(path_).Rows("SELECT NOTE FROM " + sqlite_test::DeltaTableIn(path_, "Parcels") + ""), std::vector<std::string>{"keep me"});
}

// Readiness follows the operation that brought it about. If the delta table was first made inside
// the operation, cancelling resets DeltaReady and the next edit has to prepare again; if it was
// made before, cancelling changes nothing.
TEST_F(EditSessionTest, ADeltaTableFirstMadeInACancelledOperationIsPreparedAgain) {
  auto session = Bound(parcels_.Get());
  ASSERT_EQ(session->BeginSession(VARIANT_TRUE), S_OK);
  ASSERT_EQ(session->BeginOperation(), S_OK);
  ASSERT_EQ(Impl(session).PrepareDelta(), S_OK);
  EXPECT_EQ(session->CancelOperation(), S_OK);
  EXPECT_FALSE(Impl(session).DeltaReady());
  // The table the operation left behind is the session's own layout: it is replaced.
  EXPECT_EQ(Impl(session).PrepareDelta(), S_OK) << Utf16ToUtf8(PendingError());
  // A table prepared before an operation stays prepared when the operation is cancelled.
  ASSERT_EQ(session->BeginOperation(), S_OK);
  EXPECT_EQ(session->CancelOperation(), S_OK);
  EXPECT_TRUE(Impl(session).DeltaReady());
  EXPECT_EQ(session->EndSession(VARIANT_TRUE), S_OK);
  EXPECT_TRUE(DeltaTables().empty());
  LONG operations = 0;
  EXPECT_EQ(Impl(session).GetOperationCount(&operations), S_OK);
  EXPECT_EQ(operations, 1);  // two started, counted from -1
}

// The delta table is prepared first and the caller's transaction opened afterwards, so EndSession
// finds a transaction it did not start. It may do its work inside it but must leave the decision
// to commit or abort to the caller.
TEST_F(EditSessionTest, StoppingInsideTheCallersTransactionLeavesItOpen) {
  auto session = Bound(parcels_.Get());
  ASSERT_EQ(session->BeginSession(VARIANT_TRUE), S_OK);
  ASSERT_EQ(Impl(session).PrepareDelta(), S_OK);
  ASSERT_EQ(As<IWorkspaceTransactions>(workspace_)->StartTransaction(), S_OK);
  EXPECT_EQ(session->EndSession(VARIANT_TRUE), S_OK);
  EXPECT_TRUE(InTransaction());  // neither committed nor aborted by the session
  EXPECT_EQ(As<IWorkspaceTransactions>(workspace_)->CommitTransaction(), S_OK);
  // Checked only after the commit, because the drop took place inside the caller's transaction and
  // the plain connection would still see the table before that.
  EXPECT_TRUE(DeltaTables().empty());
}

// One session object passes through all of its states here: unbound, bound, inside an operation,
// between operations, with history off, after an undo. The order of the calls matters, as each
// expectation builds on the state the earlier calls left.
TEST_F(EditSessionTest, BindingAndHistoryGuards) {
  auto session = Create<IDeltaEditSession>(CLSID_EditSession);
  EXPECT_EQ(session->BindTable(nullptr), E_POINTER);
  EXPECT_EQ(session->BeginSession(VARIANT_TRUE), E_FAIL);  // not bound
  // This is the row table interface of the same session object, so it starts to answer once
  // BindTable succeeds, in spite of the variable's name.
  auto unbound = As<IRowTable>(session);
  LONG position = 0;
  EXPECT_EQ(unbound->FindField(BString(u"NAME"), &position), E_FAIL);
  EXPECT_EQ(Impl(session).PrepareDelta(), E_FAIL);

  ASSERT_EQ(session->BindTable(parcels_.Get()), S_OK);
  ASSERT_EQ(session->BeginSession(VARIANT_TRUE), S_OK);
  EXPECT_EQ(Impl(session).ChangeLogMode(), 1);  // an object class in a file with the change-log table
  EXPECT_EQ(Impl(session).UndoDepth(), 30);
  VARIANT_BOOL flag = VARIANT_FALSE;
  EXPECT_EQ(session->QueryEditing(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);
  EXPECT_EQ(unbound->FindField(BString(u"VALUE"), &position), S_OK);
  // Positions seen through the session are those of the base table: OBJECTID 0, NAME 1, VALUE 2.
  // In the delta table the same column sits at 5, after the three state columns.
  EXPECT_EQ(position, 2);
  auto state = As<IEditSessionState>(session);
  EXPECT_EQ(session->CanUndoLevel(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_FALSE);
  // Having nothing to undo is reported as S_FALSE and not as an error. E_FAIL is kept for calls
  // made in the wrong state, such as during an operation or with history off.
  EXPECT_EQ(session->UndoLevel(), S_FALSE);
  ASSERT_EQ(session->BeginOperation(), S_OK);
  EXPECT_EQ(session->BeginOperation(), S_FALSE);  // one operation at a time
  // While an operation is open, its level is still being filled, so switching history on or off
  // and moving between levels are all refused.
  EXPECT_EQ(session->SuspendHistory(), E_FAIL);
  EXPECT_EQ(session->ResumeHistory(), E_FAIL);
  EXPECT_EQ(session->UndoLevel(), E_FAIL);
  EXPECT_EQ(session->RedoLevel(), E_FAIL);
  ASSERT_EQ(session->CompleteOperation(), S_OK);
  // The operation was completed just above, so completing or cancelling once more has nothing to
  // close and returns S_FALSE without changing the levels.
  EXPECT_EQ(session->CompleteOperation(), S_FALSE);
  EXPECT_EQ(session->CancelOperation(), S_FALSE);
  EXPECT_EQ(session->SuspendHistory(), S_OK);
  EXPECT_EQ(session->UndoLevel(), E_FAIL);  // history off
  // The level recorded before the suspension outlives it, so undo becomes possible again as soon
  // as history is back.
  EXPECT_EQ(session->ResumeHistory(), S_OK);
  EXPECT_EQ(session->CanUndoLevel(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);
  // A level without captures is stepped over with S_FALSE.
  EXPECT_EQ(session->UndoLevel(), S_FALSE);
  // S_FALSE stands for two outcomes: no level left, or a level without captures. In the second
  // case the position still moves, here from level 0 to -1, which makes a redo possible. Callers
  // that loop over undos should therefore ask CanUndoLevel and not stop at the first S_FALSE.
  EXPECT_EQ(Impl(session).CurrentLevel(), -1);
  EXPECT_EQ(session->CanRedoLevel(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);
  EXPECT_EQ(unbound->Select(nullptr, 0, 0, nullptr, nullptr), E_FAIL);
  LONG count = -1;
  EXPECT_EQ(unbound->RowCount(nullptr, &count), E_NOTIMPL);
  EXPECT_EQ(state->IsActive(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);
  EXPECT_EQ(state->RemovedIdCount(&count), S_OK);
  EXPECT_EQ(count, 0);
  // A null array is accepted because there is nothing to copy: the removed list is empty and the
  // size given is 0. A negative size is turned down before anything else matters.
  EXPECT_EQ(state->RemovedIds(0, nullptr), S_OK);
  EXPECT_EQ(state->ChangedIds(-1, nullptr), E_INVALIDARG);
  EXPECT_EQ(session->EndSession(VARIANT_TRUE), S_OK);
}

// In the delta table the base's object ID is an ordinary column, so it needs an index of its own
// for looking up a base row. DELTA_ID takes over the role of the row ID and adds no index to the
// result.
TEST_F(EditSessionTest, TheDeltaTableCopiesTheBaseIndexesAndIndexesTheCopiedObjectId) {
  auto index = Create<IIndexDefinitionEdit>(CLSID_Index);
  ASSERT_EQ(index->SetName(BString(u"ParcelNames")), S_OK);
  ASSERT_EQ(index->SetIndexFields(MakeFields({{u"NAME", kFieldTypeString, 20}}).Get()), S_OK);
  ASSERT_EQ(parcels_->AddIndex(index.Get()), S_OK) << Utf16ToUtf8(PendingError());
  auto session = Bound(parcels_.Get());
  ASSERT_EQ(session->BeginSession(VARIANT_TRUE), S_OK);
  ASSERT_EQ(Impl(session).PrepareDelta(), S_OK);
  // The columns each index of the delta table covers, as SQLite keeps them.
  EXPECT_EQ(PlainConnection(path_).Rows("SELECT group_concat(c.name) FROM sqlite_master m, pragma_index_info(m.name) c "
                                        "WHERE m.type = 'index' AND m.tbl_name LIKE 'DELTA_Parcels%' GROUP BY m.name "
                                        "ORDER BY 1"),
            (std::vector<std::string>{"NAME", "OBJECTID"}));
  EXPECT_EQ(session->EndSession(VARIANT_TRUE), S_OK);
}

// A new row starts without values, but required columns would reject nulls when the row is written
// to the delta table. CreateRow on the session therefore fills them with the neutral value of
// their type: 0, empty text, a date, or an empty shape.
TEST_F(EditSessionTest, RequiredFieldsOfEveryKindGetPlaceholders) {
  auto points = CreateTable(u"Wells", MakeFields({{u"OBJECTID", kFieldTypeOID},
                                                  {u"DEPTH", kFieldTypeDouble, 0, false},
                                                  {u"KIND", kFieldTypeSmallInteger, 0, false},
                                                  {u"LABEL", kFieldTypeString, 10, false},
                                                  {u"DRILLED", kFieldTypeDate, 0, false},
                                                  {u"SHAPE", kFieldTypeGeometry, 0, false}}));
  ASSERT_TRUE(points);
  auto session = Bound(points.Get());
  ASSERT_EQ(session->BeginSession(VARIANT_TRUE), S_OK);
  InterfacePtr<IStoredRow> row;
  ASSERT_EQ(As<IRowTable>(session)->CreateRow(row.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  // The types are listed in field order, so the loop index is also the field position. Position 0
  // is the object ID, which is already set when CreateRow returns.
  const VARTYPE types[] = {VT_I4, VT_R8, VT_I2, VT_BSTR, VT_DATE, VT_UNKNOWN};
  for (LONG i = 0; i < LONG(std::size(types)); ++i) EXPECT_EQ(sqlite_test::ValueOf(row.Get(), i).vt, types[i]) << i;
  EXPECT_EQ(std::u16string(sqlite_test::ValueOf(row.Get(), 3).bstrVal), u"");
  VARIANT_BOOL empty = VARIANT_FALSE;
  ASSERT_EQ(As<IImportedGeometry>(sqlite_test::ValueOf(row.Get(), 5).punkVal)->IsEmpty(&empty), S_OK);
  EXPECT_EQ(empty, VARIANT_TRUE);
  // Each created row holds a shape of its own.
  InterfacePtr<IStoredRow> second;
  ASSERT_EQ(As<IRowTable>(session)->CreateRow(second.Reset()), S_OK);
  // Two rows sharing one shape object would change together as soon as one of them was edited in
  // place.
  EXPECT_NE(sqlite_test::ValueOf(second.Get(), 5).punkVal, sqlite_test::ValueOf(row.Get(), 5).punkVal);
  EXPECT_EQ(session->EndSession(VARIANT_TRUE), S_OK);
  EXPECT_EQ(PlainConnection(path_).Rows("SELECT OBJECTID, DEPTH, KIND, LABEL FROM Wells"),
            (std::vector<std::string>{"1|0.0|0|", "2|0.0|0|"}));
}

// The delta table is a working table for one session. Without a record in GDB_ObjectClasses it
// stays out of the dataset lists, although it really exists in the file while these checks run.
TEST_F(EditSessionTest, TheDeltaTableKeepsNoRecordsAndIsNotListed) {
  auto session = Bound(parcels_.Get());
  ASSERT_EQ(session->BeginSession(VARIANT_TRUE), S_OK);
  ASSERT_EQ(Impl(session).PrepareDelta(), S_OK);
  EXPECT_EQ(PlainConnection(path_).Rows("SELECT COUNT(*) FROM GDB_ObjectClasses WHERE Name LIKE 'DELTA%'"),
            std::vector<std::string>{"0"});
  // Both the unfiltered list and the list of tables are checked, since a working table could slip
  // into either one.
  for (LONG type : {kDatasetTypeAny, kDatasetTypeTable}) {
    InterfacePtr<IEnumDataset> datasets;
    ASSERT_EQ(workspace_->DatasetsOfType(type, datasets.Reset()), S_OK);
    std::vector<std::u16string> names;
    InterfacePtr<IDataset> dataset;
    while (datasets->Next(dataset.Reset()) == S_OK) {
      BSTR name = nullptr;
      dataset->Name(&name);
      names.push_back(sqlite_test::Take(name));
    }
    EXPECT_EQ(names, std::vector<std::u16string>{u"Parcels"}) << type;
  }
  EXPECT_EQ(session->EndSession(VARIANT_TRUE), S_OK);
}

// The first session expects 30 with no UndoRedoSize value in the registry. The second one is made
// after the value 5 has been written and has to pick it up.
TEST_F(EditSessionTest, TheUndoDepthFollowsTheGeodatabaseSetting) {
  auto byDefault = Bound(parcels_.Get());
  ASSERT_EQ(byDefault->BeginSession(VARIANT_TRUE), S_OK);
  EXPECT_EQ(Impl(byDefault).UndoDepth(), 30);
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kGeodatabaseSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  const DWORD depth = 5;
  ASSERT_EQ(RegSetValueExW(key, u"UndoRedoSize", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&depth), sizeof depth),
            ERROR_SUCCESS);
  auto session = Bound(parcels_.Get());
  EXPECT_EQ(session->BeginSession(VARIANT_TRUE), S_OK);
  EXPECT_EQ(Impl(session).UndoDepth(), 5);
  // The value belongs to the user's registry and not to this test's file, so leaving it there
  // would change the depth of 30 that other tests expect.
  EXPECT_EQ(RegDeleteValueW(key, u"UndoRedoSize"), ERROR_SUCCESS);
  RegCloseKey(key);
}

// The undo and redo levels, over delta rows the tests write themselves as the session's row
// operations will: capture the row's state, then change and store it, inside an operation.
class EditSessionHistoryTest : public EditSessionTest {
 protected:
  void SetUp() override {
    EditSessionTest::SetUp();
    session_ = Bound(parcels_.Get());
    ASSERT_EQ(session_->BeginSession(VARIANT_TRUE), S_OK);
    // Preparing before any operation matters: a delta table first made inside an operation would
    // lose its ready state when a test cancels that operation.
    ASSERT_EQ(Impl(session_).PrepareDelta(), S_OK);
    delta_.Assign(Impl(session_).DeltaTable());
    ASSERT_TRUE(delta_);
    // Base rows 1 and 2 changed before any operation: delta rows 1 and 2.
    sqlite_test::Insert(delta_.Get(), {Variant(), Variant(int32_t{0}), Variant(int32_t{0}), Variant(int32_t{1}),
                                       Variant(u"north"), Variant(int32_t{1})});
    sqlite_test::Insert(delta_.Get(), {Variant(), Variant(int32_t{0}), Variant(int32_t{0}), Variant(int32_t{2}),
                                       Variant(u"south"), Variant(int32_t{2})});
  }
  void TearDown() override {
    // SetUp may have stopped early without a session. If there is one, it is ended before the base
    // fixture takes down the workspace it works on.
    if (session_) {
      EXPECT_EQ(session_->EndSession(VARIANT_FALSE), S_OK);
    }
    EditSessionTest::TearDown();
  }

  // Inside an operation: captures delta row `deltaId`, then writes `value` at `position`.
  void Change(LONG deltaId, LONG position, const Variant& value) {
    InterfacePtr<IStoredRow> row;
    ASSERT_EQ(delta_->GetRow(deltaId, row.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(session_->CapturePriorState(row.Get(), nullptr), S_OK);
    ASSERT_EQ(row->PutValue(position, value), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(row->Store(), S_OK) << Utf16ToUtf8(PendingError());
  }

  // One operation of changes.
  void Operation(std::initializer_list<std::tuple<LONG, LONG, Variant>> changes) {
    ASSERT_EQ(session_->BeginOperation(), S_OK);
    for (const auto& [deltaId, position, value] : changes) Change(deltaId, position, value);
    ASSERT_EQ(session_->CompleteOperation(), S_OK);
  }

  // "NAME/ISDELETED" of delta row `deltaId`, read in a fresh workspace.
  std::string State(LONG deltaId) {
    return PlainConnection(path_).Rows("SELECT NAME || '/' || DELTA_ISDELETED FROM " + sqlite_test::DeltaTableIn(path_, "Parcels") + " WHERE DELTA_ID = " +
                                       std::to_string(deltaId))[0];
  }

  // The lists are fetched in two steps, first the count and then an array of exactly that size.
  // The start value -1 is clamped to 0, so a failed count call does not turn into a huge vector.
  // The results are object IDs of the base table, not delta IDs.
  std::vector<LONG> StateIds(bool removed) {
    auto state = As<IEditSessionState>(session_);
    LONG count = -1;
    EXPECT_EQ(removed ? state->RemovedIdCount(&count) : state->ChangedIdCount(&count), S_OK);
    std::vector<LONG> ids(size_t(std::max<LONG>(count, 0)));
    EXPECT_EQ(removed ? state->RemovedIds(count, ids.data()) : state->ChangedIds(count, ids.data()), S_OK);
    return ids;
  }

  InterfacePtr<IDeltaEditSession> session_;
  InterfacePtr<IRowTable> delta_;
};

TEST_F(EditSessionHistoryTest, UndoAndRedoWalkTheStatesOfTheDeltaRows) {
  // Level 0 renames both rows and level 1 sets DELTA_ISDELETED on row 1. Undoing goes from level 1
  // back to level 0, and redoing goes the other way.
  Operation({{1, 4, Variant(u"north2")}, {2, 4, Variant(u"south2")}});
  Operation({{1, 2, Variant(int32_t{1})}});  // deletes base row 1
  EXPECT_EQ(State(1), "north2/1");

  EXPECT_EQ(session_->UndoLevel(), S_OK);
  EXPECT_EQ(State(1), "north2/0");
  // Taking back the deletion brings row 1 back, so it is reported as changed and not as removed.
  // The lists describe what the last undo or redo did to the rows, which is why a redo of the same
  // level reports row 1 as removed.
  EXPECT_EQ(StateIds(false), std::vector<LONG>{1});
  EXPECT_TRUE(StateIds(true).empty());
  EXPECT_EQ(session_->UndoLevel(), S_OK);
  EXPECT_EQ(State(1), "north/0");
  EXPECT_EQ(State(2), "south/0");
  EXPECT_EQ(StateIds(false), (std::vector<LONG>{1, 2}));
  EXPECT_EQ(session_->UndoLevel(), S_FALSE);  // nothing left

  EXPECT_EQ(session_->RedoLevel(), S_OK);
  EXPECT_EQ(State(1), "north2/0");
  EXPECT_EQ(State(2), "south2/0");
  EXPECT_EQ(session_->RedoLevel(), S_OK);
  EXPECT_EQ(State(1), "north2/1");
  EXPECT_EQ(StateIds(true), std::vector<LONG>{1});
  EXPECT_EQ(session_->RedoLevel(), S_FALSE);
  // Undo and redo again restore the same states.
  EXPECT_EQ(session_->UndoLevel(), S_OK);
  // Going down and up a second time shows that undo and redo do not use up the states they
  // restore.
  EXPECT_EQ(session_->UndoLevel(), S_OK);
  EXPECT_EQ(session_->RedoLevel(), S_OK);
  EXPECT_EQ(State(1), "north2/0");
  // A new operation starts without the last undo's lists.
  ASSERT_EQ(session_->BeginOperation(), S_OK);
  VARIANT_BOOL active = VARIANT_TRUE;
  EXPECT_EQ(As<IEditSessionState>(session_)->IsActive(&active), S_OK);
  EXPECT_EQ(active, VARIANT_FALSE);
  ASSERT_EQ(session_->CompleteOperation(), S_OK);
}

// Row 1 is captured twice in one level, first with "north" and then with "second". Undo has to end
// at the earliest of the two, whatever order it restores them in, and redo has to reach "third",
// which was never captured by the operation itself.
TEST_F(EditSessionHistoryTest, ARowChangedTwiceInAnOperationUndoesToItsFirstState) {
  Operation({{1, 4, Variant(u"second")}, {1, 4, Variant(u"third")}});
  EXPECT_EQ(session_->UndoLevel(), S_OK);
  EXPECT_EQ(State(1), "north/0");
  EXPECT_EQ(StateIds(false), std::vector<LONG>{1});  // one ID per row
  EXPECT_EQ(session_->RedoLevel(), S_OK);
  EXPECT_EQ(State(1), "third/0");
}

TEST_F(EditSessionHistoryTest, ANewOperationAfterUndosDropsTheUndoneLevels) {
  Operation({{1, 4, Variant(u"a")}});
  Operation({{1, 4, Variant(u"b")}});
  Operation({{1, 4, Variant(u"c")}});
  ASSERT_EQ(session_->UndoLevel(), S_OK);
  // Three operations made levels 0 to 2. After two undos only level 0 still applies, and levels 1
  // and 2 are waiting for a redo.
  ASSERT_EQ(session_->UndoLevel(), S_OK);
  VARIANT_BOOL can = VARIANT_FALSE;
  EXPECT_EQ(session_->CanRedoLevel(&can), S_OK);
  EXPECT_EQ(can, VARIANT_TRUE);
  Operation({{2, 4, Variant(u"d")}});
  EXPECT_EQ(session_->CanRedoLevel(&can), S_OK);
  EXPECT_EQ(can, VARIANT_FALSE);
  // The new operation takes level 1 and drops the old levels 1 and 2, so the top goes from 2 to 1
  // and "b" and "c" can no longer be reached.
  EXPECT_EQ(Impl(session_).TopLevel(), 1);
  // A cancelled operation takes its level with it and leaves the rows it wrote to the workspace.
  ASSERT_EQ(session_->BeginOperation(), S_OK);
  Change(1, 4, Variant(u"e"));
  ASSERT_EQ(session_->CancelOperation(), S_OK);
  EXPECT_EQ(Impl(session_).TopLevel(), 1);
  EXPECT_EQ(State(1), "e/0");
  // Level 1 is the change of row 2 to "d", and the cancelled operation left no level above it. The
  // next undo, of level 0, writes the whole captured state of row 1, so it arrives at "north" even
  // though the row now holds "e" and not "a".
  ASSERT_EQ(session_->UndoLevel(), S_OK);
  EXPECT_EQ(State(2), "south/0");
  ASSERT_EQ(session_->UndoLevel(), S_OK);
  EXPECT_EQ(State(1), "north/0");
}

TEST_F(EditSessionHistoryTest, AFullStackForgetsItsOldestOperation) {
  const LONG depth = Impl(session_).UndoDepth();
  ASSERT_EQ(depth, 30);
  // The loop runs depth + 1 = 31 times and writes the values 100 to 130. With room for 30 levels,
  // the last operation pushes out the first, whose captured VALUE was 1.
  for (LONG i = 0; i <= depth; ++i) Operation({{1, 5, Variant(int32_t(100 + i))}});
  LONG undos = 0;
  VARIANT_BOOL can = VARIANT_FALSE;
  while (session_->CanUndoLevel(&can) == S_OK && can) {
    ASSERT_EQ(session_->UndoLevel(), S_OK);
    ++undos;
  }
  // Thirty undos take the row back to the state captured by the second operation, 100. The
  // starting value 1 went away with the first level.
  EXPECT_EQ(undos, depth);
  EXPECT_EQ(session_->UndoLevel(), S_FALSE);
  // The first operation is gone: the row keeps the value the second one found.
  EXPECT_EQ(PlainConnection(path_).Rows("SELECT VALUE FROM " + sqlite_test::DeltaTableIn(path_, "Parcels") + " WHERE DELTA_ID = 1"),
            std::vector<std::string>{"100"});
}

TEST_F(EditSessionHistoryTest, LevelsOnBothSidesOfFiveHundredCapturesUndoAndRedo) {
  // 499 more delta rows (base IDs 3 ..): with rows 1 and 2, 501 rows to capture.
  InterfacePtr<IRowCursor> insert;
  InterfacePtr<IRowValues> buffer;
  ASSERT_EQ(delta_->Insert(VARIANT_TRUE, insert.Reset()), S_OK);
  ASSERT_EQ(delta_->CreateRowBuffer(buffer.Reset()), S_OK);
  // One buffer serves all the inserts, so each round sets every column the table requires again.
  // IDs 3 to 501 are 499 rows, and the assigned delta IDs continue from the two rows of SetUp, so
  // delta ID and base ID stay equal.
  for (LONG id = 3; id <= 501; ++id) {
    buffer->PutValue(1, Variant(int32_t{0}));
    buffer->PutValue(2, Variant(int32_t{0}));
    buffer->PutValue(3, Variant(int32_t(id)));
    buffer->PutValue(4, Variant(u"old"));
    buffer->PutValue(5, Variant(int32_t{0}));
    Variant newId;
    ASSERT_EQ(insert->InsertRow(buffer.Get(), &newId), S_OK);
  }
  // Flushing explicitly brings a failed write to light here, before the cursor is released and the
  // operations start to read the rows.
  ASSERT_EQ(insert->Flush(), S_OK);
  insert = nullptr;
  for (LONG rows : {500, 501}) {  // 500 captures still go by the ID list, 501 by a selection
    SCOPED_TRACE(rows);
    ASSERT_EQ(session_->BeginOperation(), S_OK);
    for (LONG id = 1; id <= rows; ++id) Change(id, 4, Variant(u"new"));
    ASSERT_EQ(session_->CompleteOperation(), S_OK);
    EXPECT_EQ(PlainConnection(path_).Rows("SELECT COUNT(*) FROM " + sqlite_test::DeltaTableIn(path_, "Parcels") + " WHERE NAME = 'new'"),
              std::vector<std::string>{std::to_string(rows)});
    ASSERT_EQ(session_->UndoLevel(), S_OK);
    EXPECT_EQ(PlainConnection(path_).Rows("SELECT COUNT(*) FROM " + sqlite_test::DeltaTableIn(path_, "Parcels") + " WHERE NAME = 'new'"),
              std::vector<std::string>{"0"});
    EXPECT_EQ(LONG(StateIds(false).size()), rows);
    ASSERT_EQ(session_->RedoLevel(), S_OK);
    EXPECT_EQ(PlainConnection(path_).Rows("SELECT COUNT(*) FROM " + sqlite_test::DeltaTableIn(path_, "Parcels") + " WHERE NAME = 'new'"),
              std::vector<std::string>{std::to_string(rows)});
    // The last undo gives all rows their old names back, so the second round can count "new" from
    // zero. Its operation then drops the undone level of the first round.
    ASSERT_EQ(session_->UndoLevel(), S_OK);
  }
}

// Undoing a creation does not delete the delta row. It stays marked as new and is marked as
// deleted as well, so a redo needs only to clear that mark. The base ID 9 differs from the delta
// ID, which shows that the lists hold base IDs.
TEST_F(EditSessionHistoryTest, UndoLeavesARowCreatedInTheOperationCreatedAndDeleted) {
  ASSERT_EQ(session_->BeginOperation(), S_OK);
  // The created row, base ID 9: its delta row (created, not deleted), then its "did not exist" state.
  const LONG deltaId = sqlite_test::Insert(delta_.Get(), {Variant(), Variant(int32_t{1}), Variant(int32_t{0}),
                                                          Variant(int32_t{9}), Variant(u"west"), Variant(int32_t{9})});
  InterfacePtr<IRowValues> values;
  ASSERT_EQ(parcels_->CreateRowBuffer(values.Reset()), S_OK);
  // This buffer has the base table's layout, so NAME is position 1 and VALUE is position 2, not 4
  // and 5 as in the delta row inserted above.
  ASSERT_EQ(values->PutValue(1, Variant(u"west")), S_OK);
  ASSERT_EQ(values->PutValue(2, Variant(int32_t{9})), S_OK);
  ASSERT_EQ(Impl(session_).CaptureCreatedRowState(values.Get(), 9, deltaId), S_OK);
  ASSERT_EQ(session_->CompleteOperation(), S_OK);

  ASSERT_EQ(session_->UndoLevel(), S_OK);
  EXPECT_EQ(PlainConnection(path_).Rows("SELECT DELTA_ISNEW, DELTA_ISDELETED, NAME FROM " + sqlite_test::DeltaTableIn(path_, "Parcels") + " WHERE OBJECTID = 9"),
            std::vector<std::string>{"1|1|west"});
  EXPECT_EQ(StateIds(true), std::vector<LONG>{9});
  EXPECT_TRUE(StateIds(false).empty());
  ASSERT_EQ(session_->RedoLevel(), S_OK);
  EXPECT_EQ(PlainConnection(path_).Rows("SELECT DELTA_ISNEW, DELTA_ISDELETED FROM " + sqlite_test::DeltaTableIn(path_, "Parcels") + " WHERE OBJECTID = 9"),
            std::vector<std::string>{"1|0"});
  EXPECT_EQ(StateIds(false), std::vector<LONG>{9});
  // Outside an operation nothing is kept.
  EXPECT_EQ(Impl(session_).CaptureCreatedRowState(values.Get(), 10, deltaId + 1), S_OK);
  // The null check comes before the question whether an operation is open, so a missing row is an
  // error even where a valid one would simply be ignored.
  EXPECT_EQ(Impl(session_).CaptureCreatedRowState(nullptr, 10, deltaId + 1), E_POINTER);
}

TEST_F(EditSessionHistoryTest, TheIdListsAreCopiedOnlyIntoArraysLargeEnough) {
  Operation({{1, 4, Variant(u"x")}, {2, 4, Variant(u"y")}});
  ASSERT_EQ(session_->UndoLevel(), S_OK);
  auto state = As<IEditSessionState>(session_);
  LONG ids[2] = {0, 0};
  // Two IDs are waiting and the array has room for one. The call is refused as a whole, without
  // copying a part, which the untouched first element confirms.
  EXPECT_EQ(state->ChangedIds(1, ids), E_INVALIDARG);
  EXPECT_EQ(ids[0], 0);
  EXPECT_EQ(state->ChangedIds(2, nullptr), E_POINTER);
  EXPECT_EQ(state->ChangedIds(2, ids), S_OK);
  // The sum of 1 and 2 is compared so that the test does not depend on the order of the IDs.
  EXPECT_EQ(ids[0] + ids[1], 3);
  EXPECT_EQ(state->RemovedIds(0, nullptr), S_OK);
}

TEST_F(EditSessionTest, ThePeerClassIdMakesTheSameSession) {
  auto peer = Create<IDeltaEditSession>(CLSID_EditSessionPeer);
  ASSERT_TRUE(peer);
  ASSERT_EQ(peer->BindTable(parcels_.Get()), S_OK);
  // The variant is already settled by BindTable, as this session never begins.
  EXPECT_FALSE(Impl(peer).FileVariant());  // the variant follows the workspace, not the class ID
  EXPECT_TRUE(As<IEditSessionState>(peer));
}

TEST_F(EditSessionTest, AClassEditsThroughTheRealSession) {
  // The table itself offers the sink interface and runs the session behind it. The test inserts
  // and queries through the same table object as before, and during editing that object has to
  // answer from base rows and delta rows together.
  auto sink = As<IEditSessionSink>(parcels_);
  ASSERT_EQ(sink->StartEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  VARIANT_BOOL edited = VARIANT_FALSE;
  EXPECT_EQ(sink->IsBeingEdited(&edited), S_OK);
  EXPECT_EQ(edited, VARIANT_TRUE);
  ASSERT_EQ(sink->StartEditOperation(), S_OK);
  sqlite_test::Insert(parcels_.Get(), {Variant(), Variant(u"east"), Variant(int32_t{3})});
  ASSERT_EQ(sink->StopEditOperation(), S_OK);
  // Row 2 comes from the base table and row 3 was only just inserted, so the filter is applied to
  // both sources before anything has been saved. The new row already has its final ID, as the
  // check after reopening shows.
  EXPECT_EQ(Ids(parcels_.Get(), Filter(u"VALUE >= 2").Get()), (std::vector<LONG>{2, 3}));
  EXPECT_EQ(sink->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  // The test lets go of its table before the workspace is closed and opened again.
  parcels_ = nullptr;
  Reopen();
  EXPECT_EQ(Ids(OpenTable(u"Parcels").Get(), nullptr), (std::vector<LONG>{1, 2, 3}));
  EXPECT_TRUE(DeltaTables().empty());
}

}  // namespace
}  // namespace editing_test

namespace editing_test {
namespace {

// A geodatabase file made without system tables (the factory's creation property SYSTEM_TABLES
// false), holding the table "roads" with three rows: its classes edit in the file variant.
class FileVariantSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Error information is kept per thread. Clearing it keeps a message from an earlier test from
    // appearing in this one's failure output.
    SetErrorInfo(0, nullptr);
    factory_ = test_support::NewSqliteFactory();
    auto properties = Create<IPropertyCollection>(CLSID_PropertySet);
    ASSERT_EQ(properties->SetProperty(BString(u"SYSTEM_TABLES"), Variant(u"FALSE")), S_OK);
    ASSERT_EQ(factory_->Create(BString(Wide(folder_.path()).c_str()), BString(u"plain.geodatabase"), properties.Get(),
                               nullptr),
              S_OK)
        << Utf16ToUtf8(PendingError());
    // Create is asked for no result, so the new file is opened in a separate step, the same way as
    // the tests open it again later.
    workspace_ = Open();
    ASSERT_TRUE(workspace_);
    InterfacePtr<IRowTable> roads;
    ASSERT_EQ(As<IWorkspaceTableAccess>(workspace_)->CreateTable(
                  BString(u"roads"), MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"NAME", kFieldTypeString, 20}}).Get(),
                  nullptr, nullptr, nullptr, roads.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    for (const char16_t* name : {u"a", u"b", u"c"}) sqlite_test::Insert(roads.Get(), {Variant(), Variant(name)});
    roads_ = roads;
  }

  // Each call asks the factory for the file again. On failure the pointer comes back null, so
  // callers that depend on it have to check.
  InterfacePtr<IWorkspace> Open() {
    InterfacePtr<IWorkspace> workspace;
    EXPECT_EQ(factory_->OpenFromFile(BString(path_.c_str()), 0, workspace.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    return workspace;
  }

  static std::u16string Wide(const std::string& text) { return Utf8ToUtf16(text); }

  // Declared first on purpose: path_ is built from it, and members are destroyed in reverse order,
  // so the table, workspace and factory are released before the folder goes.
  TempFolder folder_;
  std::u16string path_ = Wide(folder_.path()) + u"/plain.geodatabase";
  InterfacePtr<IWorkspaceProviderFactory> factory_;
  InterfacePtr<IWorkspace> workspace_;
  InterfacePtr<IRowTable> roads_;
};

TEST_F(FileVariantSessionTest, AFileWithoutSystemTablesSkipsDictionaryLookups) {
  VARIANT_BOOL skips = VARIANT_FALSE;
  EXPECT_EQ(workspace_->SkipsDictionaryLookups(&skips), S_OK);
  EXPECT_EQ(skips, VARIANT_TRUE);
  // The underlying file is checked too, so the answer above is known to match a file that has no
  // GDB tables at all.
  EXPECT_EQ(PlainConnection(path_).Rows("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'GDB%'"),
            std::vector<std::string>{"0"});
  // A file made with them keeps answering FALSE.
  test_support::ScratchGeodatabase geodatabase;
  ASSERT_TRUE(geodatabase.workspace);
  EXPECT_EQ(geodatabase.workspace->SkipsDictionaryLookups(&skips), S_OK);
  EXPECT_EQ(skips, VARIANT_FALSE);
}

TEST_F(FileVariantSessionTest, TheSessionCountsTheStoredRowsAndNamesItsDeltaTable) {
  auto session = Create<IDeltaEditSession>(CLSID_EditSessionPeer);
  ASSERT_EQ(session->BindTable(roads_.Get()), S_OK);
  auto& impl = *static_cast<EditSession*>(session.Get());
  EXPECT_TRUE(impl.FileVariant());
  // Without system tables there is no change log to keep, so the mode is 0, against 1 for the
  // object class in the full geodatabase. Like the variant, it can be read before the session
  // begins.
  EXPECT_EQ(impl.ChangeLogMode(), 0);
  ASSERT_EQ(session->BeginSession(VARIANT_TRUE), S_OK);
  // The base for new row IDs matches the three stored rows, so the first new row would get ID 4.
  // It is available once the session has begun.
  EXPECT_EQ(impl.NewRowIdBase(), 3);
  ASSERT_EQ(impl.PrepareDelta(), S_OK) << Utf16ToUtf8(PendingError());
  const std::string made = sqlite_test::DeltaTableIn(path_, "roads");
  EXPECT_EQ(made.rfind("DELTA_roads_", 0), 0u) << "the delta table's name ends with its connection's tag";
  EXPECT_EQ(PlainConnection(path_).Rows("SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE 'DELTA%'"),
            std::vector<std::string>{made});
  EXPECT_EQ(session->EndSession(VARIANT_FALSE), S_OK);
  EXPECT_EQ(PlainConnection(path_).Rows("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'DELTA%'"),
            std::vector<std::string>{"0"});
}

TEST_F(FileVariantSessionTest, IdsAboveTheRowCountAreTrackedAndNeverHandedOutAgain) {
  // Rows 1 and 2 deleted: one row is left, under ID 3.
  PlainConnection(path_).Rows("DELETE FROM roads WHERE OBJECTID < 3");
  auto sink = As<IEditSessionSink>(roads_);
  ASSERT_EQ(sink->StartEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(sink->StartEditOperation(), S_OK);
  // Numbering from the row count alone would give 1 + 1 = 2 and reach 3, an ID in use, with the
  // next insert. The expected ID is 4, one above the highest.
  sqlite_test::Insert(roads_.Get(), {Variant(), Variant(u"d")});
  InterfacePtr<IStoredRow> row;
  // ID 3 lies above the row count of 1, yet it belongs to a stored row. Editing it must replace
  // that row in the results, not add it a second time as if it had been created in the session.
  ASSERT_EQ(roads_->GetRow(3, row.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(row->PutValue(1, Variant(u"c2")), S_OK);
  ASSERT_EQ(row->Store(), S_OK) << Utf16ToUtf8(PendingError());
  row = nullptr;
  ASSERT_EQ(sink->StopEditOperation(), S_OK);
  std::vector<LONG> ids = Ids(roads_.Get(), nullptr);
  // The order in which base and delta rows are returned is not what is tested here, so the IDs are
  // sorted first.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<LONG>{3, 4}));  // the edited row once, the new one above the highest
  EXPECT_EQ(sink->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(PlainConnection(path_).Rows("SELECT OBJECTID, NAME FROM roads ORDER BY OBJECTID"),
            (std::vector<std::string>{"3|c2", "4|d"}));
}

TEST_F(FileVariantSessionTest, AClassEditsThroughThePeerSession) {
  auto sink = As<IEditSessionSink>(roads_);
  ASSERT_EQ(sink->StartEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(sink->StartEditOperation(), S_OK);
  sqlite_test::Insert(roads_.Get(), {Variant(), Variant(u"d")});
  ASSERT_EQ(sink->StopEditOperation(), S_OK);
  EXPECT_EQ(sink->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  // The table is released before its workspace, and both before the file is opened again, so the
  // final check reads saved rows through new objects.
  roads_ = nullptr;
  workspace_ = nullptr;
  workspace_ = Open();
  InterfacePtr<IRowTable> reopened;
  ASSERT_EQ(As<IWorkspaceTableAccess>(workspace_)->OpenTable(BString(u"roads"), reopened.Reset()), S_OK);
  EXPECT_EQ(Ids(reopened.Get(), nullptr), (std::vector<LONG>{1, 2, 3, 4}));
}

}  // namespace
}  // namespace editing_test
