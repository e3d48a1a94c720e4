// EditSession's writing row operations on real files in both variants, read back from the delta
// table: created rows (under IDs the base table reserves, or created-row IDs; no base row written),
// rows an insert cursor creates, the
// first and later delta states of stored and deleted rows through the class's set writes, and their
// undo.
#include <malloc.h>

#include <algorithm>
#include <string>
#include <vector>

// The sanitizer's allocator statistics (its header comes with the compiler's runtime, not always installed).
#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include "edit_rows_fixture.h"
#include "editing/edit_cursor_base.h"
#include "editing/edit_session_delta.h"
#include "sqlite/sqlite_database.h"
#include "sqlite/sqlite_workspace.h"

namespace editing_test {
namespace {

using sqlite_test::As;
using sqlite_test::Filter;

// A row of Parcels read through the class's storage with only `subFields` loaded.
InterfacePtr<IStoredRow> PartialRow(IRowTable* table, LONG id, const char16_t* subFields) {
  InterfacePtr<IRowCursor> cursor;
  InterfacePtr<IStoredRow> row;
  const std::u16string where = u"OBJECTID = " + Utf8ToUtf16(std::to_string(id));
  EXPECT_EQ(As<IClassRowIO>(table)->StorageSearch(Filter(where.c_str(), subFields).Get(), VARIANT_FALSE,
                                                  cursor.Reset()),
            S_OK);
  EXPECT_EQ(cursor->NextRow(row.Reset()), S_OK);
  return row;
}

using EditSessionRowsTest = EditRowsTest;

TEST_P(EditSessionRowsTest, CreatedRowsGetTheirIdsAndANewDeltaRow) {
  auto session = Started();
  auto edited = As<IRowTable>(session);
  std::vector<LONG> ids;
  for (int i = 0; i < 3; ++i) {
    InterfacePtr<IStoredRow> row;
    ASSERT_EQ(edited->CreateRow(row.Reset()), S_OK) << Utf16ToUtf8(sqlite_test::PendingError());
    LONG id = -1;
    ASSERT_EQ(row->OID(&id), S_OK);
    ids.push_back(id);
    EXPECT_EQ(sqlite_test::ValueOf(row.Get(), 0).lVal, id);
  }
  EXPECT_EQ(ids, (std::vector<LONG>{4, 5, 6}));
  EXPECT_EQ(DeltaRows(), (std::vector<std::string>{"1|0|4|NULL|0", "1|0|5|NULL|0", "1|0|6|NULL|0"}));
  // Only the delta table holds them until the edits are saved.
  EXPECT_EQ(BaseRows(), (std::vector<std::string>{"1|north|1", "2|south|2", "3|east|3"}));
  if (FileVariant()) {
    EXPECT_EQ(Impl(session).NewRowIdBase(), 6);
  } else {
    // The table's sequence holds the IDs, and an insert outside the session comes after them.
    EXPECT_EQ(Rows("SELECT seq FROM sqlite_sequence WHERE name = 'Parcels'"), std::vector<std::string>{"6"});
  }
  EXPECT_EQ(session->EndSession(VARIANT_FALSE), S_OK);
  EXPECT_EQ(BaseRows(), (std::vector<std::string>{"1|north|1", "2|south|2", "3|east|3"}));
  if (!FileVariant()) {
    EXPECT_EQ(sqlite_test::Insert(parcels_.Get(), {Variant(), Variant(u"west"), Variant(int32_t{4})}), 7);
  }
}

// A created row is a row of the class holding placeholders in its required fields (the file
// variant's text a blank, the database variant's empty) and NULL in its nullable ones, a default
// value or not; the delta row holds the same and the base table nothing.
TEST_P(EditSessionRowsTest, ACreatedRowIsARowOfTheClassHoldingPlaceholders) {
  InterfacePtr<IRowTable> wells;
  auto fields = sqlite_test::MakeFields({{u"OBJECTID", kFieldTypeOID},
                                         {u"LABEL", kFieldTypeString, 10, false},
                                         {u"DEPTH", kFieldTypeDouble, 0, false},
                                         {u"KIND", kFieldTypeSmallInteger, 0, false},
                                         {u"NOTE", kFieldTypeString, 10}});
  ASSERT_EQ(As<IFieldListEdit>(fields)->AddField(
                sqlite_test::NewField(u"GRADE", kFieldTypeInteger, true, Variant(int32_t{7})).Get()),
            S_OK);
  ASSERT_EQ(As<IWorkspaceTableAccess>(workspace_)->CreateTable(BString(u"Wells"), fields.Get(), nullptr, nullptr,
                                                                nullptr, wells.Reset()),
            S_OK);
  auto session = sqlite_test::Create<IDeltaEditSession>(FileVariant() ? CLSID_EditSessionPeer : CLSID_EditSession);
  ASSERT_EQ(session->BindTable(wells.Get()), S_OK);
  ASSERT_EQ(session->BeginSession(VARIANT_TRUE), S_OK);
  InterfacePtr<IStoredRow> row;
  ASSERT_EQ(As<IRowTable>(session)->CreateRow(row.Reset()), S_OK);
  EXPECT_TRUE(As<IRowSetup>(row));
  InterfacePtr<IRowTable> table;
  ASSERT_EQ(row->Table(table.Reset()), S_OK);
  EXPECT_EQ(table.Get(), wells.Get());
  EXPECT_EQ(sqlite_test::ValueOf(row.Get(), 0).lVal, 1);
  const std::u16string label = FileVariant() ? u" " : u"";
  EXPECT_EQ(std::u16string(sqlite_test::ValueOf(row.Get(), 1).bstrVal), label);
  EXPECT_EQ(sqlite_test::ValueOf(row.Get(), 2).vt, VT_R8);
  EXPECT_EQ(sqlite_test::ValueOf(row.Get(), 3).vt, VT_I2);
  EXPECT_EQ(sqlite_test::ValueOf(row.Get(), 4).vt, VT_NULL);
  EXPECT_EQ(sqlite_test::ValueOf(row.Get(), 5).vt, VT_NULL);
  EXPECT_EQ(Rows("SELECT DELTA_ISNEW, OBJECTID, '[' || LABEL || ']', DEPTH, KIND, NOTE IS NULL, GRADE FROM " +
                 sqlite_test::DeltaTableIn(path_, "Wells")),
            std::vector<std::string>{FileVariant() ? "1|1|[ ]|0.0|0|1|NULL" : "1|1|[]|0.0|0|1|NULL"});
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM Wells"), std::vector<std::string>{"0"});
  EXPECT_EQ(session->EndSession(VARIANT_FALSE), S_OK);
}

TEST_P(EditSessionRowsTest, UndoLeavesACreatedRowCreatedAndDeleted) {
  auto session = Started();
  ASSERT_EQ(session->BeginOperation(), S_OK);
  InterfacePtr<IStoredRow> row;
  ASSERT_EQ(As<IRowTable>(session)->CreateRow(row.Reset()), S_OK);
  ASSERT_EQ(session->CompleteOperation(), S_OK);
  ASSERT_EQ(session->UndoLevel(), S_OK);
  EXPECT_EQ(DeltaRows(), std::vector<std::string>{"1|1|4|NULL|0"});
  auto state = As<IEditSessionState>(session);
  LONG removed[1] = {0};
  EXPECT_EQ(state->RemovedIds(1, removed), S_OK);
  EXPECT_EQ(removed[0], 4);
  ASSERT_EQ(session->RedoLevel(), S_OK);
  EXPECT_EQ(DeltaRows(), std::vector<std::string>{"1|0|4|NULL|0"});
  EXPECT_EQ(session->EndSession(VARIANT_FALSE), S_OK);
}

TEST_P(EditSessionRowsTest, AnInsertedRowTakesItsIdFromTheVariant) {
  auto session = Started();
  auto& impl = Impl(session);
  ASSERT_EQ(impl.PrepareDelta(), S_OK);
  InterfacePtr<IRowTable> delta;
  ASSERT_EQ(As<IWorkspaceTableAccess>(workspace_)->OpenTable(BString(Utf8ToUtf16(sqlite_test::DeltaTableIn(path_, "Parcels")).c_str()), delta.Reset()), S_OK);
  InterfacePtr<IRowCursor> baseInsert, deltaInsert;
  ASSERT_EQ(As<IClassRowIO>(parcels_)->StorageInsert(VARIANT_FALSE, baseInsert.Reset()), S_OK);
  ASSERT_EQ(delta->Insert(VARIANT_FALSE, deltaInsert.Reset()), S_OK);
  InterfacePtr<IRowValues> values;
  ASSERT_EQ(parcels_->CreateRowBuffer(values.Reset()), S_OK);
  ASSERT_EQ(values->PutValue(1, Variant(u"west")), S_OK);
  ASSERT_EQ(values->PutValue(2, Variant(int32_t{9})), S_OK);

  Variant id;
  ASSERT_EQ(session->BeginOperation(), S_OK);
  ASSERT_EQ(session->InsertCreatedRow(values.Get(), &id, baseInsert.Get(), deltaInsert.Get(), nullptr), S_OK)
      << Utf16ToUtf8(sqlite_test::PendingError());
  ASSERT_EQ(session->CompleteOperation(), S_OK);
  EXPECT_EQ(id.vt, VT_I4);
  EXPECT_EQ(id.lVal, 4);
  EXPECT_EQ(DeltaRows(), std::vector<std::string>{"1|0|4|west|9"});
  // Only the delta table holds it until the edits are saved.
  EXPECT_EQ(Rows("SELECT OBJECTID, NAME, VALUE FROM Parcels WHERE OBJECTID > 3"), std::vector<std::string>{});
  // The next one follows, also without an out VARIANT.
  ASSERT_EQ(session->InsertCreatedRow(values.Get(), nullptr, baseInsert.Get(), deltaInsert.Get(), nullptr), S_OK);
  EXPECT_EQ(Rows("SELECT MAX(OBJECTID) FROM " + sqlite_test::DeltaTableIn(path_, "Parcels") + ""), std::vector<std::string>{"5"});
  // A missing cursor fails without writing.
  EXPECT_EQ(session->InsertCreatedRow(values.Get(), &id, baseInsert.Get(), nullptr, nullptr), E_FAIL);
  EXPECT_EQ(id.vt, VT_EMPTY);
  ASSERT_EQ(session->UndoLevel(), S_OK);
  EXPECT_EQ(DeltaRows(), (std::vector<std::string>{"1|1|4|west|9", "1|0|5|west|9"}));
  EXPECT_EQ(session->EndSession(VARIANT_FALSE), S_OK);
}

TEST_P(EditSessionRowsTest, StoringWritesTheFirstStateThenOnlyTheValuesSet) {
  auto session = Started();
  auto& impl = Impl(session);
  // Only NAME loaded and changed: the other values come from the stored row.
  auto named = PartialRow(parcels_.Get(), 2, u"OBJECTID, NAME");
  ASSERT_EQ(named->PutValue(1, Variant(u"south2")), S_OK);
  EXPECT_EQ(impl.StoreRowSet(SetOf({named.Get()}).Get()), S_OK) << Utf16ToUtf8(sqlite_test::PendingError());
  EXPECT_EQ(DeltaRows(), std::vector<std::string>{"0|0|2|south2|2"});
  // Later only VALUE: NAME keeps the delta's value.
  auto valued = PartialRow(parcels_.Get(), 2, u"OBJECTID, VALUE");
  ASSERT_EQ(valued->PutValue(2, Variant(int32_t{20})), S_OK);
  EXPECT_EQ(impl.StoreRowSet(SetOf({valued.Get()}).Get()), S_OK);
  EXPECT_EQ(DeltaRows(), std::vector<std::string>{"0|0|2|south2|20"});
  // Members that are no rows are skipped.
  auto other = sqlite_test::Create<IUnknown>(CLSID_ObjectSet);
  EXPECT_EQ(impl.StoreRowSet(SetOf({other.Get()}).Get()), S_OK);
  EXPECT_EQ(impl.StoreRowSet(nullptr), E_POINTER);
  EXPECT_EQ(BaseRows(), (std::vector<std::string>{"1|north|1", "2|south|2", "3|east|3"}));
  EXPECT_EQ(session->EndSession(VARIANT_FALSE), S_OK);
}

TEST_P(EditSessionRowsTest, DeletingMarksTheDeltaRowOrWritesTheStoredRowDeleted) {
  auto session = Started();
  auto& impl = Impl(session);
  auto changed = StoredRow(2);
  ASSERT_EQ(changed->PutValue(1, Variant(u"south2")), S_OK);
  ASSERT_EQ(impl.StoreRowSet(SetOf({changed.Get()}).Get()), S_OK);
  auto untouched = StoredRow(3);
  EXPECT_EQ(impl.DeleteRowSet(SetOf({changed.Get(), untouched.Get()}).Get()), S_OK);
  EXPECT_EQ(DeltaRows(), (std::vector<std::string>{"0|1|2|south2|2", "0|1|3|east|3"}));
  EXPECT_EQ(impl.DeleteRowSet(nullptr), E_POINTER);
  EXPECT_EQ(session->EndSession(VARIANT_FALSE), S_OK);
}

TEST_P(EditSessionRowsTest, ASetStopsAtARowThatIsNotStoredKeepingTheRowsBefore) {
  auto session = Started();
  auto& impl = Impl(session);
  auto first = StoredRow(1);
  auto missing = StoredRow(3);
  ASSERT_EQ(As<IClassRowIO>(parcels_)->DeleteRowDirect(missing.Get()), S_OK);
  for (bool deleting : {false, true}) {
    auto rows = SetOf({first.Get(), missing.Get()});
    EXPECT_EQ(deleting ? impl.DeleteRowSet(rows.Get()) : impl.StoreRowSet(rows.Get()), E_FAIL) << deleting;
  }
  EXPECT_EQ(DeltaRows(), std::vector<std::string>{"0|1|1|north|1"});
  EXPECT_EQ(session->EndSession(VARIANT_FALSE), S_OK);
}

TEST_P(EditSessionRowsTest, SetWritesUndoToTheStoredState) {
  auto session = Started();
  auto& impl = Impl(session);
  ASSERT_EQ(session->BeginOperation(), S_OK);
  auto row = StoredRow(1);
  ASSERT_EQ(row->PutValue(1, Variant(u"north2")), S_OK);
  ASSERT_EQ(impl.StoreRowSet(SetOf({row.Get()}).Get()), S_OK);
  ASSERT_EQ(row->PutValue(1, Variant(u"north3")), S_OK);
  ASSERT_EQ(impl.StoreRowSet(SetOf({row.Get()}).Get()), S_OK);
  ASSERT_EQ(session->CompleteOperation(), S_OK);
  ASSERT_EQ(session->BeginOperation(), S_OK);
  ASSERT_EQ(impl.DeleteRowSet(SetOf({row.Get(), StoredRow(2).Get()}).Get()), S_OK);
  ASSERT_EQ(session->CompleteOperation(), S_OK);
  EXPECT_EQ(DeltaRows(), (std::vector<std::string>{"0|1|1|north3|1", "0|1|2|south|2"}));

  ASSERT_EQ(session->UndoLevel(), S_OK);
  EXPECT_EQ(DeltaRows(), (std::vector<std::string>{"0|0|1|north3|1", "0|0|2|south|2"}));
  ASSERT_EQ(session->UndoLevel(), S_OK);
  EXPECT_EQ(DeltaRows(), (std::vector<std::string>{"0|0|1|north|1", "0|0|2|south|2"}));
  ASSERT_EQ(session->RedoLevel(), S_OK);
  ASSERT_EQ(session->RedoLevel(), S_OK);
  EXPECT_EQ(DeltaRows(), (std::vector<std::string>{"0|1|1|north3|1", "0|1|2|south|2"}));
  EXPECT_EQ(session->EndSession(VARIANT_FALSE), S_OK);
}

TEST_P(EditSessionRowsTest, TheFirstStateInterfaceOperationsWriteThroughTheCallersCursor) {
  auto session = Started();
  ASSERT_EQ(Impl(session).PrepareDelta(), S_OK);
  InterfacePtr<IRowTable> delta;
  ASSERT_EQ(As<IWorkspaceTableAccess>(workspace_)->OpenTable(BString(Utf8ToUtf16(sqlite_test::DeltaTableIn(path_, "Parcels")).c_str()), delta.Reset()), S_OK);
  InterfacePtr<IRowCursor> deltaInsert;
  ASSERT_EQ(delta->Insert(VARIANT_FALSE, deltaInsert.Reset()), S_OK);
  InterfacePtr<IRowValues> values;
  ASSERT_EQ(parcels_->CreateRowBuffer(values.Reset()), S_OK);
  ASSERT_EQ(values->PutValue(2, Variant(int32_t{10})), S_OK);
  auto base = StoredRow(1);
  EXPECT_EQ(session->InsertEditedRow(values.Get(), base.Get(), deltaInsert.Get()), S_OK);
  EXPECT_EQ(session->InsertDeletedRow(StoredRow(2).Get(), deltaInsert.Get()), S_OK);
  EXPECT_EQ(session->InsertEditedRow(values.Get(), nullptr, nullptr), E_POINTER);
  EXPECT_EQ(session->InsertDeletedRow(nullptr, deltaInsert.Get()), E_POINTER);
  EXPECT_EQ(DeltaRows(), (std::vector<std::string>{"0|0|1|north|10", "0|1|2|south|2"}));
  EXPECT_EQ(session->EndSession(VARIANT_FALSE), S_OK);
}

INSTANTIATE_TEST_SUITE_P(BothVariants, EditSessionRowsTest, ::testing::Bool(), VariantName);

}  // namespace
}  // namespace editing_test

namespace editing_test {
namespace {

using sqlite_test::As;
using sqlite_test::Filter;
using sqlite_test::Ids;

// The session's reads and cursor factories, and a class editing through them, in both variants.
using EditSessionViewTest = EditRowsTest;

TEST_P(EditSessionViewTest, ReadsShowTheEditedRows) {
  auto session = Started();
  auto edited = As<IRowTable>(session);
  // Before the first edit the base rows alone.
  EXPECT_EQ(Ids(edited.Get(), nullptr), (std::vector<LONG>{1, 2, 3}));
  EXPECT_FALSE(Impl(session).DeltaReady());
  auto& impl = Impl(session);
  auto changed = StoredRow(2);
  ASSERT_EQ(changed->PutValue(1, Variant(u"south2")), S_OK);
  ASSERT_EQ(impl.StoreRowSet(SetOf({changed.Get()}).Get()), S_OK);
  ASSERT_EQ(impl.DeleteRowSet(SetOf({StoredRow(3).Get()}).Get()), S_OK);
  InterfacePtr<IStoredRow> created;
  ASSERT_EQ(edited->CreateRow(created.Reset()), S_OK);
  // An edited row comes once, after the unedited ones; a deleted one not at all.
  EXPECT_EQ(Ids(edited.Get(), nullptr), (std::vector<LONG>{1, 2, 4}));
  InterfacePtr<IStoredRow> row;
  ASSERT_EQ(edited->GetRow(2, row.Reset()), S_OK);
  EXPECT_EQ(std::u16string(sqlite_test::ValueOf(row.Get(), 1).bstrVal), u"south2");
  ASSERT_EQ(edited->GetRow(4, row.Reset()), S_OK);
  EXPECT_EQ(edited->GetRow(3, row.Reset()), E_FAIL);  // deleted in the session
  EXPECT_FALSE(row);
  EXPECT_EQ(edited->GetRow(99, row.Reset()), E_FAIL);
  EXPECT_EQ(edited->GetRow(1, nullptr), E_POINTER);
  VARIANT ids;
  VariantInit(&ids);
  InterfacePtr<IRowCursor> cursor;
  EXPECT_EQ(edited->GetRows(ids, VARIANT_FALSE, cursor.Reset()), E_NOTIMPL);
  // The modes pass through OpenMergedCursor: unedited, edited, inserted.
  const struct {
    LONG mode;
    std::vector<LONG> ids;
  } modes[] = {{kEditSearchUnedited, {1}}, {kEditSearchEdited, {2, 4}}, {kEditSearchInserted, {4}}};
  for (const auto& [mode, expected] : modes) {
    ASSERT_EQ(session->OpenMergedCursor(mode, nullptr, VARIANT_FALSE, cursor.Reset()), S_OK) << mode;
    std::vector<LONG> found;
    while (cursor->NextRow(row.Reset()) == S_OK) {
      LONG id = -1;
      row->OID(&id);
      found.push_back(id);
    }
    EXPECT_EQ(found, expected) << mode;
  }
  EXPECT_EQ(session->OpenMergedCursor(kEditSearchAll, nullptr, VARIANT_FALSE, nullptr), E_POINTER);
  cursor = nullptr;
  row = nullptr;
  created = nullptr;
  EXPECT_EQ(session->EndSession(VARIANT_FALSE), S_OK);
}

TEST_P(EditSessionViewTest, AClassEditsThroughTheSessionAndSavesOnStopping) {
  auto sink = As<IEditSessionSink>(parcels_);
  ASSERT_EQ(sink->StartEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(sqlite_test::PendingError());
  ASSERT_EQ(sink->StartEditOperation(), S_OK);
  InterfacePtr<IStoredRow> row;
  ASSERT_EQ(parcels_->GetRow(1, row.Reset()), S_OK);
  ASSERT_EQ(row->PutValue(1, Variant(u"north2")), S_OK);
  ASSERT_EQ(row->Store(), S_OK) << Utf16ToUtf8(sqlite_test::PendingError());
  ASSERT_EQ(parcels_->GetRow(3, row.Reset()), S_OK);
  ASSERT_EQ(row->Delete(), S_OK) << Utf16ToUtf8(sqlite_test::PendingError());
  ASSERT_EQ(parcels_->CreateRow(row.Reset()), S_OK) << Utf16ToUtf8(sqlite_test::PendingError());
  ASSERT_EQ(row->PutValue(1, Variant(u"west")), S_OK);
  ASSERT_EQ(row->PutValue(2, Variant(int32_t{4})), S_OK);
  ASSERT_EQ(row->Store(), S_OK) << Utf16ToUtf8(sqlite_test::PendingError());
  row = nullptr;
  ASSERT_EQ(sink->StopEditOperation(), S_OK);
  // The class's reads see the edits (the edited rows after the unedited one, in the order their
  // delta rows were written); the base table does not hold them yet.
  auto seen = Ids(parcels_.Get(), Filter(u"VALUE >= 1").Get());
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], 2);
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<LONG>{1, 2, 4}));
  LONG count = 0;
  EXPECT_EQ(parcels_->RowCount(nullptr, &count), S_OK);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM Parcels WHERE NAME = 'north2'"), std::vector<std::string>{"0"});
  ASSERT_EQ(sink->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(sqlite_test::PendingError());
  parcels_ = nullptr;
  workspace_ = nullptr;
  workspace_ = Open();
  InterfacePtr<IRowTable> reopened;
  ASSERT_EQ(As<IWorkspaceTableAccess>(workspace_)->OpenTable(BString(u"Parcels"), reopened.Reset()), S_OK);
  EXPECT_EQ(Ids(reopened.Get(), nullptr), (std::vector<LONG>{1, 2, 4}));
  EXPECT_EQ(BaseRows(), (std::vector<std::string>{"1|north2|1", "2|south|2", "4|west|4"}));
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'DELTA%'"), std::vector<std::string>{"0"});
}

// A row a search handed out and its caller then stored comes back from no later step of that
// search: every search of every row, recycling or not, filtered, by ID list or ordered, hands out
// each row once while the caller stores each row it is given (the session has a delta table before
// the search opens, from an edit to another row; each search in a session of its own).
TEST_P(EditSessionViewTest, ARowStoredDuringASearchIsHandedOutOnce) {
  auto sink = As<IEditSessionSink>(parcels_);
  const struct {
    const char16_t* where;
    VARIANT_BOOL recycling;
    std::vector<LONG> ids;
  } searches[] = {{nullptr, VARIANT_TRUE, {1, 2, 3}},
                  {nullptr, VARIANT_FALSE, {1, 2, 3}},
                  {u"VALUE >= 1", VARIANT_FALSE, {1, 2, 3}},
                  {u"OBJECTID IN ( 2, 3 )", VARIANT_FALSE, {2, 3}},
                  {u"VALUE >= 1 ORDER BY NAME", VARIANT_FALSE, {1, 2, 3}}};
  for (const auto& search : searches) {
    SCOPED_TRACE(Utf16ToUtf8(search.where ? search.where : u"every row") + (search.recycling ? " recycling" : ""));
    ASSERT_EQ(sink->StartEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(sqlite_test::PendingError());
    ASSERT_EQ(sink->StartEditOperation(), S_OK);
    InterfacePtr<IStoredRow> row;
    ASSERT_EQ(parcels_->GetRow(1, row.Reset()), S_OK);
    ASSERT_EQ(row->PutValue(2, Variant(int32_t(10))), S_OK);
    ASSERT_EQ(row->Store(), S_OK) << Utf16ToUtf8(sqlite_test::PendingError());
    row = nullptr;
    InterfacePtr<IRowCursor> cursor;
    ASSERT_EQ(parcels_->Search(search.where ? Filter(search.where).Get() : nullptr, search.recycling, cursor.Reset()),
              S_OK)
        << Utf16ToUtf8(sqlite_test::PendingError());
    std::vector<LONG> handedOut;
    while (cursor->NextRow(row.Reset()) == S_OK && row) {
      LONG id = -1;
      ASSERT_EQ(row->OID(&id), S_OK);
      handedOut.push_back(id);
      ASSERT_EQ(row->PutValue(1, Variant(u"seen")), S_OK);
      ASSERT_EQ(row->Store(), S_OK) << Utf16ToUtf8(sqlite_test::PendingError());
    }
    cursor = nullptr;
    row = nullptr;
    ASSERT_EQ(sink->StopEditOperation(), S_OK);
    ASSERT_EQ(sink->StopEditing(VARIANT_FALSE), S_OK) << Utf16ToUtf8(sqlite_test::PendingError());
    std::sort(handedOut.begin(), handedOut.end());
    EXPECT_EQ(handedOut, search.ids);
  }
}

// The bytes the process's heap holds in use (the sanitizer's allocator under AddressSanitizer, else
// the C library's).
size_t HeapBytesInUse() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

// A table whose rows hold object IDs near 2^31 (2147483646 and 2147483647 beside 1) is edited in a
// session in either variant like any other: the session and its searches and update cursor hold
// memory by the rows they note, not by the largest ID (a set of one bit per possible ID took 256 MiB
// each), a full search hands out every row once while its caller stores each, and a row created
// beyond the last possible ID is refused with error information instead of taking a wrapped ID.
TEST_P(EditSessionViewTest, RowsOfIdsNear2To31CostMemoryByTheirNumber) {
  parcels_ = nullptr;
  workspace_ = nullptr;
  Rows("UPDATE Parcels SET OBJECTID = OBJECTID + 2147483644 WHERE OBJECTID > 1");
  workspace_ = Open();
  ASSERT_EQ(As<IWorkspaceTableAccess>(workspace_)->OpenTable(BString(u"Parcels"), parcels_.Reset()), S_OK);
  const std::vector<LONG> all = {1, 2147483646, 2147483647};
  size_t peak = 0;
  const size_t before = HeapBytesInUse();
  const auto notePeak = [&] {
    const size_t now = HeapBytesInUse();
    if (now > before) peak = std::max(peak, now - before);
  };
  auto sink = As<IEditSessionSink>(parcels_);
  ASSERT_EQ(sink->StartEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(sqlite_test::PendingError());
  notePeak();
  ASSERT_EQ(sink->StartEditOperation(), S_OK);
  InterfacePtr<IStoredRow> row;
  ASSERT_EQ(parcels_->GetRow(1, row.Reset()), S_OK);
  ASSERT_EQ(row->PutValue(1, Variant(u"north2")), S_OK);
  ASSERT_EQ(row->Store(), S_OK) << Utf16ToUtf8(sqlite_test::PendingError());
  for (const VARIANT_BOOL recycling : {VARIANT_FALSE, VARIANT_TRUE}) {
    InterfacePtr<IRowCursor> cursor;
    ASSERT_EQ(parcels_->Search(nullptr, recycling, cursor.Reset()), S_OK) << Utf16ToUtf8(sqlite_test::PendingError());
    std::vector<LONG> handedOut;
    HRESULT hr;
    while ((hr = cursor->NextRow(row.Reset())) == S_OK) {
      notePeak();
      LONG id = -1;
      ASSERT_EQ(row->OID(&id), S_OK);
      handedOut.push_back(id);
      ASSERT_EQ(row->Store(), S_OK) << Utf16ToUtf8(sqlite_test::PendingError());
    }
    EXPECT_EQ(hr, S_FALSE) << Utf16ToUtf8(sqlite_test::PendingError());
    std::sort(handedOut.begin(), handedOut.end());
    EXPECT_EQ(handedOut, all) << recycling;
  }
  InterfacePtr<IRowCursor> update;
  ASSERT_EQ(parcels_->Update(nullptr, VARIANT_FALSE, update.Reset()), S_OK) << Utf16ToUtf8(sqlite_test::PendingError());
  notePeak();
  update = nullptr;
  row = nullptr;
  std::vector<LONG> seen = Ids(parcels_.Get(), nullptr);
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, all);
  EXPECT_LT(peak, size_t(32) << 20);
  SetErrorInfo(0, nullptr);
  EXPECT_EQ(parcels_->CreateRow(row.Reset()), E_FAIL);
  EXPECT_FALSE(row);
  EXPECT_NE(Utf16ToUtf8(sqlite_test::PendingError()).find("2147483647"), std::string::npos);
  ASSERT_EQ(sink->StopEditOperation(), S_OK);
  ASSERT_EQ(sink->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(sqlite_test::PendingError());
  EXPECT_EQ(BaseRows(), (std::vector<std::string>{"1|north2|1", "2147483646|south|2", "2147483647|east|3"}));
}

// An update cursor whose copy of the selected rows into the delta table is refused part way (a
// trigger of the file refuses row 2's) fails to open and leaves every row in the edited view once,
// the refused one as stored: the file variant had noted it edited, so that its searches passed over
// a row no delta row stood for. An update cursor opened next walks every row.
TEST_P(EditSessionViewTest, AnUpdateCursorRefusedPartWayLeavesEveryRowInTheView) {
  auto session = Started();
  auto edited = As<IRowTable>(session);
  ASSERT_EQ(Impl(session).PrepareDelta(), S_OK) << Utf16ToUtf8(sqlite_test::PendingError());
  const std::string delta = sqlite_test::DeltaTableIn(path_, "Parcels");
  Rows("CREATE TRIGGER refuse_2 BEFORE INSERT ON " + delta +
       " WHEN NEW.OBJECTID = 2 BEGIN SELECT RAISE(ABORT, 'the file refuses it'); END");
  InterfacePtr<IRowCursor> cursor;
  EXPECT_TRUE(FAILED(edited->Update(nullptr, VARIANT_FALSE, cursor.Reset())));
  EXPECT_FALSE(cursor);
  Rows("DROP TRIGGER refuse_2");
  std::vector<LONG> seen = Ids(edited.Get(), nullptr);
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<LONG>{1, 2, 3}));
  ASSERT_EQ(edited->Update(nullptr, VARIANT_FALSE, cursor.Reset()), S_OK) << Utf16ToUtf8(sqlite_test::PendingError());
  std::vector<LONG> walked;
  InterfacePtr<IStoredRow> row;
  while (cursor->NextRow(row.Reset()) == S_OK) {
    LONG id = -1;
    ASSERT_EQ(row->OID(&id), S_OK);
    walked.push_back(id);
  }
  std::sort(walked.begin(), walked.end());
  EXPECT_EQ(walked, (std::vector<LONG>{1, 2, 3}));
  cursor = nullptr;
  row = nullptr;
  EXPECT_EQ(session->EndSession(VARIANT_FALSE), S_OK);
}

// A row stored in an operation the workspace aborts is its stored self again in either variant: an
// update cursor opened next edits it, and a full search and a filtered one find it once.
TEST_P(EditSessionViewTest, ARowOfAnAbortedOperationIsFoundAgain) {
  auto editing = As<IWorkspaceEditing>(workspace_);
  ASSERT_EQ(editing->StartEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(sqlite_test::PendingError());
  ASSERT_EQ(editing->StartEditOperation(), S_OK);
  InterfacePtr<IStoredRow> row;
  ASSERT_EQ(parcels_->GetRow(2, row.Reset()), S_OK);
  ASSERT_EQ(row->PutValue(1, Variant(u"south2")), S_OK);
  ASSERT_EQ(row->Store(), S_OK) << Utf16ToUtf8(sqlite_test::PendingError());
  row = nullptr;
  EXPECT_EQ(Ids(parcels_.Get(), Filter(u"VALUE >= 1").Get()), (std::vector<LONG>{1, 3, 2}));
  ASSERT_EQ(editing->AbortEditOperation(), S_OK) << Utf16ToUtf8(sqlite_test::PendingError());
  ASSERT_EQ(editing->StartEditOperation(), S_OK);
  InterfacePtr<IRowCursor> cursor;
  ASSERT_EQ(parcels_->Update(Filter(u"VALUE = 2").Get(), VARIANT_FALSE, cursor.Reset()), S_OK);
  ASSERT_EQ(cursor->NextRow(row.Reset()), S_OK) << Utf16ToUtf8(sqlite_test::PendingError());
  ASSERT_EQ(row->PutValue(1, Variant(u"south3")), S_OK);
  ASSERT_EQ(cursor->UpdateRow(row.Get()), S_OK) << Utf16ToUtf8(sqlite_test::PendingError());
  row = nullptr;
  cursor = nullptr;
  ASSERT_EQ(editing->StopEditOperation(), S_OK) << Utf16ToUtf8(sqlite_test::PendingError());
  EXPECT_EQ(Ids(parcels_.Get(), nullptr), (std::vector<LONG>{1, 3, 2}));
  EXPECT_EQ(Ids(parcels_.Get(), Filter(u"VALUE >= 1").Get()), (std::vector<LONG>{1, 3, 2}));
  EXPECT_EQ(sqlite_test::Column(parcels_.Get(), Filter(u"VALUE = 2").Get(), 1), std::vector<Variant>{Variant(u"south3")});
  ASSERT_EQ(editing->StopEditing(VARIANT_FALSE), S_OK) << Utf16ToUtf8(sqlite_test::PendingError());
}

// A write the delta table refuses (a trigger of the file refuses the name "refused" and every
// deletion) answers its own failure with the database's error information and writes nothing: the
// delta rows stay as they were, the calls after it work, nothing is written later once the trigger
// is gone, and the save keeps the accepted edits. Each kind of write: a stored row's first edit, an
// edited row, a created row, a deletion.
TEST_P(EditSessionViewTest, AWriteTheDeltaTableRefusesFailsAtOnceAndWritesNothing) {
  auto editing = As<IWorkspaceEditing>(workspace_);
  ASSERT_EQ(editing->StartEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(sqlite_test::PendingError());
  ASSERT_EQ(editing->StartEditOperation(), S_OK);
  InterfacePtr<IStoredRow> row;
  ASSERT_EQ(parcels_->GetRow(1, row.Reset()), S_OK);
  ASSERT_EQ(row->PutValue(1, Variant(u"north2")), S_OK);
  ASSERT_EQ(row->Store(), S_OK) << Utf16ToUtf8(sqlite_test::PendingError());
  InterfacePtr<IStoredRow> created;
  ASSERT_EQ(parcels_->CreateRow(created.Reset()), S_OK) << Utf16ToUtf8(sqlite_test::PendingError());
  ASSERT_EQ(created->PutValue(1, Variant(u"west")), S_OK);
  ASSERT_EQ(created->PutValue(2, Variant(int32_t{4})), S_OK);
  ASSERT_EQ(created->Store(), S_OK) << Utf16ToUtf8(sqlite_test::PendingError());
  ASSERT_EQ(editing->StopEditOperation(), S_OK) << Utf16ToUtf8(sqlite_test::PendingError());
  for (const char* event : {"INSERT", "UPDATE"})
    Rows(std::string("CREATE TRIGGER refuse_") + event + " BEFORE " + event +
         " ON " + sqlite_test::DeltaTableIn(path_, "Parcels") + " WHEN NEW.NAME = 'refused' OR NEW.DELTA_ISDELETED = 1 "
         "BEGIN SELECT RAISE(ABORT, 'the file refuses it'); END");
  const std::vector<std::string> view = {"1|north2|1", "2|south|2", "3|east|3", "4|west|4"};
  const auto names = [&] {
    std::vector<std::string> read;
    InterfacePtr<IRowCursor> cursor;
    EXPECT_EQ(parcels_->Search(nullptr, VARIANT_FALSE, cursor.Reset()), S_OK) << Utf16ToUtf8(sqlite_test::PendingError());
    InterfacePtr<IStoredRow> found;
    while (cursor && cursor->NextRow(found.Reset()) == S_OK) {
      LONG id = -1;
      found->OID(&id);
      read.push_back(std::to_string(id) + "|" + Utf16ToUtf8(sqlite_test::ValueOf(found.Get(), 1).bstrVal) + "|" +
                     std::to_string(sqlite_test::ValueOf(found.Get(), 2).lVal));
    }
    std::sort(read.begin(), read.end());
    return read;
  };
  ASSERT_EQ(names(), view);
  const std::vector<std::string> delta = DeltaRows();
  const struct {
    const char* write;
    LONG id;  // 0: the created row
    bool remove;
    const char16_t* name;  // the row's name, put back after the refusal
  } cases[] = {{"a stored row's first edit", 2, false, u"south"},
               {"an edited row", 1, false, u"north2"},
               {"a created row", 0, false, u"west"},
               {"a deletion", 3, true, u"east"}};
  for (const auto& [write, id, remove, name] : cases) {
    ASSERT_EQ(editing->StartEditOperation(), S_OK) << write;
    if (id) {
      ASSERT_EQ(parcels_->GetRow(id, row.Reset()), S_OK) << write;
    }
    IStoredRow* target = id ? row.Get() : created.Get();
    if (!remove) {
      ASSERT_EQ(target->PutValue(1, Variant(u"refused")), S_OK) << write;
    }
    const HRESULT hr = remove ? target->Delete() : target->Store();
    EXPECT_TRUE(FAILED(hr)) << write;
    EXPECT_NE(Utf16ToUtf8(sqlite_test::PendingError()).find("the file refuses it"), std::string::npos) << write;
    EXPECT_EQ(DeltaRows(), delta) << write;
    ASSERT_EQ(target->PutValue(1, Variant(name)), S_OK) << write;
    target = nullptr;
    row = nullptr;
    EXPECT_EQ(editing->StopEditOperation(), S_OK) << write << ": " << Utf16ToUtf8(sqlite_test::PendingError());
    EXPECT_EQ(DeltaRows(), delta) << write;
  }
  created = nullptr;
  for (const char* event : {"INSERT", "UPDATE"}) Rows(std::string("DROP TRIGGER refuse_") + event);
  EXPECT_EQ(names(), view);
  EXPECT_EQ(DeltaRows(), delta);
  ASSERT_EQ(editing->StartEditOperation(), S_OK);
  ASSERT_EQ(parcels_->GetRow(3, row.Reset()), S_OK);
  ASSERT_EQ(row->Delete(), S_OK) << Utf16ToUtf8(sqlite_test::PendingError());
  row = nullptr;
  ASSERT_EQ(editing->StopEditOperation(), S_OK) << Utf16ToUtf8(sqlite_test::PendingError());
  ASSERT_EQ(editing->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(sqlite_test::PendingError());
  EXPECT_EQ(BaseRows(), (std::vector<std::string>{"1|north2|1", "2|south|2", "4|west|4"}));
}

// Look-ups by ID in the session, of rows it has and has not edited (GetRow, and an update cursor
// over one ID as a class writing its queued rows opens), take the statements the first look-ups
// compiled: the next IDs compile no query. Each reads and writes its own row.
TEST_P(EditSessionViewTest, LookUpsByIdCompileTheirQueriesOnce) {
  for (int32_t value = 4; value <= 12; ++value)
    sqlite_test::Insert(parcels_.Get(), {Variant(), Variant(u"west"), Variant(value)});
  auto session = Started();
  auto edited = As<IRowTable>(session);
  ASSERT_EQ(Impl(session).DeleteRowSet(SetOf({StoredRow(3).Get()}).Get()), S_OK);
  const SqliteDatabase& database = dynamic_cast<SqliteWorkspace&>(*workspace_.Get()).Database();
  const auto lookUp = [&](LONG id, int32_t value) {
    InterfacePtr<IStoredRow> row;
    ASSERT_EQ(edited->GetRow(id, row.Reset()), S_OK) << id;
    InterfacePtr<IRowCursor> cursor;
    const std::u16string where = u"\"OBJECTID\" IN (" + Utf8ToUtf16(std::to_string(id)) + u")";
    ASSERT_EQ(edited->Update(Filter(where.c_str()).Get(), VARIANT_TRUE, cursor.Reset()), S_OK);
    ASSERT_EQ(cursor->NextRow(row.Reset()), S_OK) << id;
    ASSERT_EQ(row->PutValue(2, Variant(value)), S_OK);
    ASSERT_EQ(cursor->UpdateRow(row.Get()), S_OK) << Utf16ToUtf8(sqlite_test::PendingError());
    EXPECT_EQ(cursor->NextRow(row.Reset()), S_FALSE);
  };
  lookUp(1, 101);  // unedited
  lookUp(1, 201);  // edited
  const uint64_t compiled = database.QueriesCompiled();
  for (LONG id = 4; id <= 12; ++id) {
    lookUp(id, 100 + id);
    lookUp(id, 200 + id);
  }
  EXPECT_EQ(database.QueriesCompiled(), compiled);
  for (LONG id : {1, 4, 12}) {
    InterfacePtr<IStoredRow> row;
    ASSERT_EQ(edited->GetRow(id, row.Reset()), S_OK);
    EXPECT_EQ(sqlite_test::ValueOf(row.Get(), 2).lVal, 200 + id);
  }
  InterfacePtr<IStoredRow> row;
  EXPECT_EQ(edited->GetRow(3, row.Reset()), E_FAIL);  // deleted in the session
  EXPECT_EQ(BaseRows()[3], "4|west|4");
  EXPECT_EQ(session->EndSession(VARIANT_FALSE), S_OK);
}

// A save writes the values the session changed and no other: a feature renamed keeps its stored
// shape (a trigger of the file logs every write of a shape), a feature moved gets its new one.
TEST_P(EditSessionViewTest, SavingWritesOnlyTheValuesThatDiffer) {
  parcels_ = CreatePoles();
  Rows("CREATE TABLE ShapeWrites (ID INTEGER)");
  Rows("CREATE TRIGGER ShapeWritten AFTER UPDATE OF SHAPE ON Poles BEGIN INSERT INTO ShapeWrites VALUES (old.OBJECTID); "
       "END");
  auto sink = As<IEditSessionSink>(parcels_);
  ASSERT_EQ(sink->StartEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(sqlite_test::PendingError());
  ASSERT_EQ(sink->StartEditOperation(), S_OK);
  InterfacePtr<IStoredRow> row;
  ASSERT_EQ(parcels_->GetRow(1, row.Reset()), S_OK);
  ASSERT_EQ(row->PutValue(1, Variant(u"renamed")), S_OK);
  ASSERT_EQ(row->Store(), S_OK) << Utf16ToUtf8(sqlite_test::PendingError());
  ASSERT_EQ(parcels_->GetRow(2, row.Reset()), S_OK);
  ASSERT_EQ(row->PutValue(2, Variant(sqlite_test::Point(5, 5).Get())), S_OK);
  ASSERT_EQ(row->Store(), S_OK) << Utf16ToUtf8(sqlite_test::PendingError());
  row = nullptr;
  ASSERT_EQ(sink->StopEditOperation(), S_OK);
  ASSERT_EQ(sink->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(sqlite_test::PendingError());
  EXPECT_EQ(Rows("SELECT ID FROM ShapeWrites"), std::vector<std::string>{"2"});
  EXPECT_EQ(Rows("SELECT OBJECTID, NAME FROM Poles ORDER BY OBJECTID"), (std::vector<std::string>{"1|renamed", "2|p2"}));
  EXPECT_EQ(Ids(parcels_.Get(), Filter(u"NAME = 'p2'").Get()), std::vector<LONG>{2});
}

// Writing an edited row again writes into its delta row the values that differ and no other: a
// feature renamed twice keeps its delta row's shape (a trigger logs every write of a delta shape), a
// feature moved gets its new one.
TEST_P(EditSessionViewTest, UpdatesWriteTheDeltaValuesThatDiffer) {
  parcels_ = CreatePoles();
  auto sink = As<IEditSessionSink>(parcels_);
  ASSERT_EQ(sink->StartEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(sqlite_test::PendingError());
  const auto rename = [&](LONG id, const char16_t* name) {
    InterfacePtr<IRowCursor> cursor;
    InterfacePtr<IStoredRow> row;
    ASSERT_EQ(sink->StartEditOperation(), S_OK);
    const std::u16string where = u"OBJECTID = " + Utf8ToUtf16(std::to_string(id));
    ASSERT_EQ(parcels_->Update(Filter(where.c_str()).Get(), VARIANT_FALSE, cursor.Reset()), S_OK);
    ASSERT_EQ(cursor->NextRow(row.Reset()), S_OK);
    ASSERT_EQ(row->PutValue(1, Variant(name)), S_OK);
    ASSERT_EQ(cursor->UpdateRow(row.Get()), S_OK) << Utf16ToUtf8(sqlite_test::PendingError());
    ASSERT_EQ(sink->StopEditOperation(), S_OK);
  };
  rename(1, u"renamed");
  rename(2, u"renamed");
  Rows("CREATE TABLE ShapeWrites (ID INTEGER)");
  Rows("CREATE TRIGGER ShapeWritten AFTER UPDATE OF SHAPE ON " + sqlite_test::DeltaTableIn(path_, "Poles") + " BEGIN INSERT INTO ShapeWrites VALUES "
       "(old.OBJECTID); END");
  rename(1, u"again");
  ASSERT_EQ(sink->StartEditOperation(), S_OK);
  InterfacePtr<IStoredRow> row;
  ASSERT_EQ(parcels_->GetRow(2, row.Reset()), S_OK);
  ASSERT_EQ(row->PutValue(2, Variant(sqlite_test::Point(5, 5).Get())), S_OK);
  ASSERT_EQ(row->Store(), S_OK) << Utf16ToUtf8(sqlite_test::PendingError());
  row = nullptr;
  ASSERT_EQ(sink->StopEditOperation(), S_OK);
  EXPECT_EQ(Ids(parcels_.Get(), Filter(u"NAME = 'again'").Get()), std::vector<LONG>{1});  // the class writes what it queued
  EXPECT_EQ(Rows("SELECT ID FROM ShapeWrites"), std::vector<std::string>{"2"});
  // A shape changed in place, the object the delta row holds too, is written.
  InterfacePtr<IRowCursor> cursor;
  ASSERT_EQ(sink->StartEditOperation(), S_OK);
  ASSERT_EQ(parcels_->Update(Filter(u"OBJECTID = 1").Get(), VARIANT_FALSE, cursor.Reset()), S_OK);
  ASSERT_EQ(cursor->NextRow(row.Reset()), S_OK);
  const Variant shape = sqlite_test::ValueOf(row.Get(), 2);
  ASSERT_EQ(shape.vt, VT_UNKNOWN);
  ASSERT_EQ(As<IPointCoords>(shape.punkVal)->SetX(7), S_OK);
  ASSERT_EQ(cursor->UpdateRow(row.Get()), S_OK) << Utf16ToUtf8(sqlite_test::PendingError());
  cursor = nullptr;
  row = nullptr;
  ASSERT_EQ(sink->StopEditOperation(), S_OK);
  EXPECT_EQ(Rows("SELECT ID FROM ShapeWrites"), (std::vector<std::string>{"2", "1"}));
  ASSERT_EQ(parcels_->GetRow(1, row.Reset()), S_OK);
  double x = 0;
  ASSERT_EQ(As<IPointCoords>(sqlite_test::ValueOf(row.Get(), 2).punkVal)->X(&x), S_OK);
  EXPECT_EQ(x, 7);
  row = nullptr;
  ASSERT_EQ(sink->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(sqlite_test::PendingError());
  EXPECT_EQ(Rows("SELECT OBJECTID, NAME FROM Poles ORDER BY OBJECTID"), (std::vector<std::string>{"1|again", "2|renamed"}));
}

INSTANTIATE_TEST_SUITE_P(BothVariants, EditSessionViewTest, ::testing::Bool(), VariantName);

}  // namespace
}  // namespace editing_test
