// EditUpdateCursor on real files in both variants: the copy of the selected unedited base rows at
// opening (once per row), updates and deletes written into the delta rows only, created rows
// among them, recycled and separate rows, undo of its writes, the topology's notices through a
// feature class (a topology double answering ITopologyMemberEdits), and a failing base read.
#include <string>
#include <vector>

#include "edit_rows_fixture.h"
#include "test_support/table_forwarder.h"

namespace editing_test {
namespace {

using sqlite_test::As;
using sqlite_test::Filter;

// A search cursor that hands out the rows of `inner` up to `rows` and then fails.
class BreakingCursor final : public ComObject<IRowCursor> {
 public:
  // The count is of fetches to pass on before the failure. The cursor keeps its own hold on the
  // wrapped one, since StorageSearch drops its local pointer as soon as it returns.
  BreakingCursor(IRowCursor* inner, int rows) : ComObjectOn(nullptr), inner_(inner), rows_(rows) {}
  HRESULT FindField(BSTR name, LONG* position) override { return inner_->FindField(name, position); }
  HRESULT Fields(IFieldList** fields) override { return inner_->Fields(fields); }
  HRESULT NextRow(IStoredRow** row) override {
    // The counter falls on each call, the failing ones too, so once it has run out it stays below
    // zero and no later call gets through. With 1, the first call sees 1 and is forwarded, the
    // second sees 0 and fails.
    if (rows_-- > 0) return inner_->NextRow(row);
    *row = nullptr;
    // An error and not S_FALSE: S_FALSE is how a cursor reports its end, and a reader would then
    // take the shortened walk for a complete one.
    return E_UNEXPECTED;
  }
  HRESULT UpdateRow(IStoredRow*) override { return E_NOTIMPL; }
  HRESULT DeleteRow() override { return E_NOTIMPL; }
  HRESULT InsertRow(IRowValues*, VARIANT*) override { return E_NOTIMPL; }
  HRESULT Flush() override { return E_NOTIMPL; }

 private:
  InterfacePtr<IRowCursor> inner_;
  int rows_;
};

// The class Parcels whose own searches break off after the first row; the rest is the class's.
class BreakingClass final : public test_support::TableForwarder<ComObject<IRowTable, IClassRowIO>> {
 public:
  // The second interface is queried once from the same inner object, so both sets of forwarded
  // calls reach one class.
  explicit BreakingClass(IRowTable* inner)
      : TableForwarder(inner), io_(InterfacePtr<IClassRowIO>::ConstructQuery(inner)) {}
  HRESULT DerivedClassReference(IUnknown** reference) override { return io_->DerivedClassReference(reference); }
  HRESULT SetDerivedClassReference(IUnknown* reference) override { return io_->SetDerivedClassReference(reference); }
  HRESULT CreateRowDirect(IStoredRow** row) override { return io_->CreateRowDirect(row); }
  HRESULT GetRowDirect(LONG oid, IStoredRow** row) override { return io_->GetRowDirect(oid, row); }
  HRESULT StoreRowDirect(IStoredRow* row) override { return io_->StoreRowDirect(row); }
  HRESULT StoreSetDirect(IObjectSet* rows) override { return io_->StoreSetDirect(rows); }
  HRESULT DeleteRowDirect(IStoredRow* row) override { return io_->DeleteRowDirect(row); }
  HRESULT DeleteSetDirect(IObjectSet* rows) override { return io_->DeleteSetDirect(rows); }
  HRESULT UpdateSearchedRowsDirect(IRowFilter* filter, IRowValues* buffer) override {
    return io_->UpdateSearchedRowsDirect(filter, buffer);
  }
  HRESULT DeleteSearchedRowsDirect(IRowFilter* filter) override { return io_->DeleteSearchedRowsDirect(filter); }
  HRESULT StorageRowCount(IRowFilter* filter, LONG* count) override { return io_->StorageRowCount(filter, count); }
  HRESULT StorageSearch(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) override {
    InterfacePtr<IRowCursor> rows;
    // The real search runs first, armed or not, so a failure of its own comes back unchanged.
    if (HRESULT hr = io_->StorageSearch(filter, recycling, rows.Reset()); FAILED(hr)) return hr;
    *cursor = armed_ ? NewComObject<BreakingCursor>(rows.Get(), 1) : rows.Detach();
    return S_OK;
  }
  // From now on every read breaks off after its first row.
  void Arm() noexcept { armed_ = true; }
  // Stays unbroken even when armed; StorageSearch is the one read that fails.
  HRESULT StorageUpdate(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) override {
    return io_->StorageUpdate(filter, recycling, cursor);
  }
  HRESULT StorageInsert(VARIANT_BOOL useBuffering, IRowCursor** cursor) override {
    return io_->StorageInsert(useBuffering, cursor);
  }

 protected:
  // These two interfaces are answered by the inner class itself. A pointer obtained this way
  // belongs to that object, so querying it further leads to the unwrapped class, past the
  // overrides here.
  HRESULT QueryOtherInterface(REFIID iid, void** out) noexcept override {
    if (iid == IID_IDataset || iid == IID_IObjectClassSchema) return inner_->QueryInterface(iid, out);
    return TableForwarder::QueryOtherInterface(iid, out);
  }

 private:
  InterfacePtr<IClassRowIO> io_;
  // Starts off so that a session can be bound and begun over the class before its reads start to
  // break.
  bool armed_ = false;
};

class EditUpdateCursorTest : public EditRowsTest {
 protected:
  // A null filter selects all rows. A failed opening is recorded with its pending error text but
  // does not stop the test, and the pointer returned is then whatever the call left.
  static InterfacePtr<IRowCursor> Updater(const InterfacePtr<IDeltaEditSession>& session, IRowFilter* filter,
                                          VARIANT_BOOL recycling = VARIANT_FALSE) {
    InterfacePtr<IRowCursor> cursor;
    EXPECT_EQ(Impl(session).OpenUpdateCursor(filter, recycling, cursor.Reset()), S_OK)
        << Utf16ToUtf8(sqlite_test::PendingError());
    return cursor;
  }
  // The object IDs of the rows `cursor` hands out.
  static std::vector<LONG> IdsOf(IRowCursor* cursor) {
    std::vector<LONG> ids;
    InterfacePtr<IStoredRow> row;
    while (cursor->NextRow(row.Reset()) == S_OK) {
      // Set afresh for each row, so an ID that could not be read shows as -1 and not as the ID of
      // the row before.
      LONG id = -1;
      row->OID(&id);
      ids.push_back(id);
    }
    return ids;
  }
};

TEST_P(EditUpdateCursorTest, OpeningCopiesTheSelectedUneditedRowsOnce) {
  auto session = Started();
  auto filter = Filter(u"VALUE >= 2", u"NAME");
  // The returned pointer is a temporary, released at the end of this statement, so the rows found
  // below must come from the opening alone.
  Updater(session, filter.Get());  // closed without a fetch
  // Each string reads new flag, deleted flag, object ID, NAME, VALUE. Values 2 and 3 pass the
  // filter, row 1 does not.
  EXPECT_EQ(DeltaRows(), (std::vector<std::string>{"0|0|2|south|2", "0|0|3|east|3"}));
  BSTR subFields = nullptr;
  ASSERT_EQ(filter->SubFields(&subFields), S_OK);
  // Opening changes the caller's own filter object: it asked for NAME alone and now asks for all
  // fields. A filter reused afterwards keeps that.
  EXPECT_EQ(sqlite_test::Take(subFields), u"*");  // the cursor reads whole rows
  // A second cursor finds them edited: nothing is copied twice, and it walks the delta rows.
  auto again = Updater(session, Filter(u"VALUE >= 1").Get());
  // All three base rows match now, but 2 and 3 already have delta rows, so just row 1 is added,
  // behind them.
  EXPECT_EQ(DeltaRows(), (std::vector<std::string>{"0|0|2|south|2", "0|0|3|east|3", "0|0|1|north|1"}));
  // The walk follows the order in which the delta rows were written, not the object IDs.
  EXPECT_EQ(IdsOf(again.Get()), (std::vector<LONG>{2, 3, 1}));
  // The base rows are untouched.
  EXPECT_EQ(BaseRows(), (std::vector<std::string>{"1|north|1", "2|south|2", "3|east|3"}));
  again = nullptr;
  EXPECT_EQ(session->EndSession(VARIANT_FALSE), S_OK);
}

TEST_P(EditUpdateCursorTest, UpdatesAndDeletesReachTheDeltaRowsOnly) {
  auto session = Started();
  {
    auto cursor = Updater(session, nullptr);
    InterfacePtr<IStoredRow> first, second;
    ASSERT_EQ(cursor->NextRow(first.Reset()), S_OK);
    // Position 1 is NAME; position 0 is OBJECTID and position 2 is VALUE.
    ASSERT_EQ(first->PutValue(1, Variant(u"north2")), S_OK);
    EXPECT_EQ(cursor->UpdateRow(first.Get()), S_OK) << Utf16ToUtf8(sqlite_test::PendingError());
    ASSERT_EQ(cursor->NextRow(second.Reset()), S_OK);
    // Both rows are still held here, so different addresses really mean two objects and not one
    // freed and reused.
    EXPECT_NE(first.Get(), second.Get());
    // The call takes no row: it acts on the one fetched last, which is object ID 2.
    EXPECT_EQ(cursor->DeleteRow(), S_OK);
    EXPECT_EQ(cursor->InsertRow(nullptr, nullptr), E_FAIL);
    EXPECT_EQ(cursor->UpdateRow(nullptr), E_FAIL);
    EXPECT_EQ(cursor->Flush(), S_FALSE);
    EXPECT_EQ(As<ICursorNotifyControl>(cursor)->InsertWithPresetId(nullptr), E_NOTIMPL);
    EXPECT_EQ(As<ICursorNotifyControl>(cursor)->StartClassNotifications(), S_OK);  // a class outside a topology
    // Parcels has no shapes; the cursor over Poles further down does answer this interface.
    EXPECT_FALSE(InterfacePtr<IFeatureRowCursor>::ConstructQuery(cursor));
  }
  {
    // With recycling one row object serves every delta row; the deleted row is not walked.
    auto cursor = Updater(session, nullptr, VARIANT_TRUE);
    InterfacePtr<IStoredRow> first, second;
    ASSERT_EQ(cursor->NextRow(first.Reset()), S_OK);
    // The first cursor's write is seen by the second one, which reads the delta row and not the
    // base value north.
    EXPECT_EQ(std::u16string(sqlite_test::ValueOf(first.Get(), 1).bstrVal), u"north2");
    ASSERT_EQ(first->PutValue(1, Variant(u"north3")), S_OK);
    EXPECT_EQ(cursor->UpdateRow(first.Get()), S_OK);
    ASSERT_EQ(cursor->NextRow(second.Reset()), S_OK);
    // The shared object now carries the later row, so anything needed from the first has to be
    // read before the next fetch.
    EXPECT_EQ(first.Get(), second.Get());
    EXPECT_EQ(std::u16string(sqlite_test::ValueOf(second.Get(), 1).bstrVal), u"east");
    EXPECT_EQ(cursor->NextRow(second.Reset()), S_FALSE);
  }
  // A deleted row stays in the table with its flag set and its values kept.
  EXPECT_EQ(DeltaRows(), (std::vector<std::string>{"0|0|1|north3|1", "0|1|2|south|2", "0|0|3|east|3"}));
  EXPECT_EQ(BaseRows(), (std::vector<std::string>{"1|north|1", "2|south|2", "3|east|3"}));
  EXPECT_EQ(session->EndSession(VARIANT_FALSE), S_OK);
}

TEST_P(EditUpdateCursorTest, ARowCreatedInTheSessionIsWalkedAndKeepsItsNewFlagWhenDeleted) {
  auto session = Started();
  InterfacePtr<IStoredRow> created;
  ASSERT_EQ(As<IRowTable>(session)->CreateRow(created.Reset()), S_OK);
  // Base IDs end at 3, so this filter matches no base row and the opening copies nothing; the
  // created row is the one it can find.
  auto cursor = Updater(session, Filter(u"OBJECTID = 4").Get());
  InterfacePtr<IStoredRow> row;
  ASSERT_EQ(cursor->NextRow(row.Reset()), S_OK);
  LONG id = -1;
  ASSERT_EQ(row->OID(&id), S_OK);
  EXPECT_EQ(id, 4);
  ASSERT_EQ(cursor->DeleteRow(), S_OK);
  // Both flags are set: deleting marks a created row too, and does not remove it from the table.
  EXPECT_EQ(DeltaRows(), std::vector<std::string>{"1|1|4|NULL|0"});
  cursor = nullptr;
  EXPECT_EQ(session->EndSession(VARIANT_FALSE), S_OK);
}

TEST_P(EditUpdateCursorTest, TheCursorsWritesUndoAndRedo) {
  auto session = Started();
  ASSERT_EQ(session->BeginOperation(), S_OK);
  {
    auto cursor = Updater(session, Filter(u"OBJECTID = 1").Get());
    InterfacePtr<IStoredRow> row;
    ASSERT_EQ(cursor->NextRow(row.Reset()), S_OK);
    ASSERT_EQ(row->PutValue(2, Variant(int32_t{100})), S_OK);
    ASSERT_EQ(cursor->UpdateRow(row.Get()), S_OK);
  }
  ASSERT_EQ(session->CompleteOperation(), S_OK);
  ASSERT_EQ(session->BeginOperation(), S_OK);
  {
    // Row 1 already has its delta row from the first operation, so this second operation holds the
    // delete alone.
    auto cursor = Updater(session, Filter(u"OBJECTID = 1").Get());
    InterfacePtr<IStoredRow> row;
    ASSERT_EQ(cursor->NextRow(row.Reset()), S_OK);
    ASSERT_EQ(cursor->DeleteRow(), S_OK);
  }
  ASSERT_EQ(session->CompleteOperation(), S_OK);
  EXPECT_EQ(DeltaRows(), std::vector<std::string>{"0|1|1|north|100"});
  ASSERT_EQ(session->UndoLevel(), S_OK);
  // The first undo takes back just the deleted flag; the 100 belongs to the earlier operation.
  EXPECT_EQ(DeltaRows(), std::vector<std::string>{"0|0|1|north|100"});
  ASSERT_EQ(session->UndoLevel(), S_OK);
  // Undoing the first operation restores the value but leaves the copied row in place, although it
  // was copied within that operation.
  EXPECT_EQ(DeltaRows(), std::vector<std::string>{"0|0|1|north|1"});
  ASSERT_EQ(session->RedoLevel(), S_OK);
  ASSERT_EQ(session->RedoLevel(), S_OK);
  EXPECT_EQ(DeltaRows(), std::vector<std::string>{"0|1|1|north|100"});
  EXPECT_EQ(session->EndSession(VARIANT_FALSE), S_OK);
}

TEST_P(EditUpdateCursorTest, AFeatureClassTellsItsTopologyOfChangesAndDeletedShapes) {
  TopologyNoticeLog* topology = &PolesInTopology();
  auto session = Started();
  {
    auto silent = Updater(session, nullptr);
    InterfacePtr<IStoredRow> row;
    ASSERT_EQ(silent->NextRow(row.Reset()), S_OK);
    ASSERT_EQ(silent->UpdateRow(row.Get()), S_OK);
  }
  // A cursor on which StartClassNotifications was not called writes without telling the topology.
  EXPECT_TRUE(topology->log.empty());
  {
    auto cursor = Updater(session, nullptr);
    EXPECT_TRUE(InterfacePtr<IFeatureRowCursor>::ConstructQuery(cursor));
    auto control = As<ICursorNotifyControl>(cursor);
    ASSERT_EQ(control->StartClassNotifications(), S_OK);
    // The second call succeeds and changes nothing: the log below holds a single begin.
    ASSERT_EQ(control->StartClassNotifications(), S_OK);
    InterfacePtr<IStoredRow> row;
    ASSERT_EQ(cursor->NextRow(row.Reset()), S_OK);
    ASSERT_EQ(cursor->UpdateRow(row.Get()), S_OK);
    ASSERT_EQ(cursor->NextRow(row.Reset()), S_OK);
    ASSERT_EQ(cursor->DeleteRow(), S_OK);
  }
  // No call here stops the notices; the end entry is there once the block has released the cursor,
  // so the log is compared after it.
  EXPECT_EQ(topology->log, (std::vector<std::string>{"begin", "changed 1", "deleted shape 2", "end"}));
  EXPECT_EQ(Rows("SELECT OBJECTID, DELTA_ISDELETED FROM " + sqlite_test::DeltaTableIn(path_, "Poles") + " ORDER BY DELTA_ID"),
            (std::vector<std::string>{"1|0", "2|1"}));
  EXPECT_EQ(session->EndSession(VARIANT_FALSE), S_OK);
}

TEST_P(EditUpdateCursorTest, AFailingReadOfTheBaseRowsFailsTheOpening) {
  auto* breakingClass = NewComObject<BreakingClass>(parcels_.Get());
  InterfacePtr<IRowTable> breaking;
  // Attach takes over the reference the new object came with. The raw pointer is kept for Arm and
  // is valid as long as this one holds the class.
  breaking.Attach(breakingClass);
  auto session = sqlite_test::Create<IDeltaEditSession>(FileVariant() ? CLSID_EditSessionPeer : CLSID_EditSession);
  ASSERT_EQ(session->BindTable(breaking.Get()), S_OK);
  ASSERT_EQ(session->BeginSession(VARIANT_TRUE), S_OK);
  // Armed after the session has begun, so binding and starting read normally and the failure falls
  // in the opening of the cursor.
  breakingClass->Arm();
  // The read breaks off after the first row: no cursor over a copy that misses rows.
  InterfacePtr<IRowCursor> cursor;
  // The E_UNEXPECTED of the broken read reaches the caller as E_FAIL.
  EXPECT_EQ(Impl(session).OpenUpdateCursor(nullptr, VARIANT_FALSE, cursor.Reset()), E_FAIL);
  EXPECT_FALSE(cursor);
  EXPECT_EQ(DeltaRows(), std::vector<std::string>{"0|0|1|north|1"});  // copied before the failure
  // The class is still armed, so E_POINTER in place of E_FAIL shows that the missing out-pointer
  // is refused before a base read can fail.
  EXPECT_EQ(Impl(session).OpenUpdateCursor(nullptr, VARIANT_FALSE, nullptr), E_POINTER);
  EXPECT_EQ(session->EndSession(VARIANT_FALSE), S_OK);
}

// Bool supplies false and true, so each test above runs twice, and FileVariant picks the session
// class accordingly.
INSTANTIATE_TEST_SUITE_P(BothVariants, EditUpdateCursorTest, ::testing::Bool(), VariantName);

}  // namespace
}  // namespace editing_test
