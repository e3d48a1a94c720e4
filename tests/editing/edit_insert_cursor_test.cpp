// EditInsertCursor on real files in both variants: inserts through the session into the delta table
// (IDs by variant), what the cursor refuses, the topology's notices through the class (a topology
// double answering ITopologyMemberEdits), and the new IDs fed to a filled spatial cache one by one
// or in batches of 200, the last ones at destruction.
#include <string>
#include <vector>

#include "com/typed_array.h"
#include "edit_rows_fixture.h"
#include "editing/edit_insert_cursor.h"
#include "geometry/envelope.h"
#include "test_support/table_forwarder.h"

namespace editing_test {
namespace {

using sqlite_test::As;

// The class Parcels dressed with a filled spatial cache: its search aid logs each batch of IDs it
// is handed. Everything else is the real class's.
class CachedClass final : public test_support::TableForwarder<ComObject<IRowTable, IClassSearchImpl>> {
 public:
  explicit CachedClass(IRowTable* inner) : TableForwarder(inner) {}
  std::vector<std::vector<LONG>> batches;
  VARIANT_BOOL filled = VARIANT_TRUE;

  HRESULT SearchStorage(IRowFilter*, VARIANT_BOOL, IRowCursor**) override { return E_NOTIMPL; }
  HRESULT SpatialCacheFilled(VARIANT_BOOL* answer) override {
    *answer = filled;
    return S_OK;
  }
  HRESULT LoadFeaturesIntoCache(VARIANT oids) override {
    TypedArray ids(oids);
    const auto* data = static_cast<const LONG*>(ids.Data());
    batches.emplace_back(data, data + ids.Count());
    ids.Unaccess();
    return S_OK;
  }

 protected:
  HRESULT QueryOtherInterface(REFIID iid, void** out) noexcept override {
    if (iid == IID_IDataset || iid == IID_IClassRowIO) return inner_->QueryInterface(iid, out);
    return TableForwarder::QueryOtherInterface(iid, out);
  }
};

class EditInsertCursorTest : public EditRowsTest {
 protected:
  // An insert cursor of `session`.
  static InterfacePtr<IRowCursor> Inserter(const InterfacePtr<IDeltaEditSession>& session, VARIANT_BOOL buffering) {
    InterfacePtr<IRowCursor> cursor;
    EXPECT_EQ(Impl(session).OpenInsertCursor(buffering, cursor.Reset()), S_OK);
    return cursor;
  }
  // A buffer of the table under test holding NAME `name` and, where it has one, VALUE `value`.
  InterfacePtr<IRowValues> Buffer(const char16_t* name, int32_t value) {
    InterfacePtr<IRowValues> buffer;
    EXPECT_EQ(parcels_->CreateRowBuffer(buffer.Reset()), S_OK);
    EXPECT_EQ(buffer->PutValue(1, Variant(name)), S_OK);
    LONG position = -1;
    EXPECT_EQ(parcels_->FindField(BString(u"VALUE"), &position), S_OK);
    if (position >= 0) {
      EXPECT_EQ(buffer->PutValue(position, Variant(value)), S_OK);
    }
    return buffer;
  }
  // Inserts `count` rows through `cursor`.
  void InsertRows(IRowCursor* cursor, int count) {
    auto buffer = Buffer(u"n", 0);
    for (int i = 0; i < count; ++i) ASSERT_EQ(cursor->InsertRow(buffer.Get(), nullptr), S_OK);
  }
};

TEST_P(EditInsertCursorTest, InsertsGoIntoTheDeltaTableUnderTheVariantsIds) {
  auto session = Started();
  auto cursor = Inserter(session, VARIANT_FALSE);
  ASSERT_TRUE(cursor);
  Variant id;
  ASSERT_EQ(cursor->InsertRow(Buffer(u"west", 9).Get(), &id), S_OK) << Utf16ToUtf8(sqlite_test::PendingError());
  EXPECT_EQ(id.vt, VT_I4);
  EXPECT_EQ(id.lVal, 4);
  ASSERT_EQ(cursor->InsertRow(Buffer(u"west2", 10).Get(), nullptr), S_OK);  // no out VARIANT needed
  EXPECT_EQ(DeltaRows(), (std::vector<std::string>{"1|0|4|west|9", "1|0|5|west2|10"}));
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM Parcels"), std::vector<std::string>{"3"});  // nothing before the save
  // An insert cursor only inserts.
  InterfacePtr<IStoredRow> row;
  EXPECT_EQ(cursor->NextRow(row.Reset()), E_FAIL);
  EXPECT_EQ(cursor->UpdateRow(nullptr), E_FAIL);
  EXPECT_EQ(cursor->DeleteRow(), E_FAIL);
  EXPECT_EQ(cursor->Flush(), S_FALSE);
  auto control = As<ICursorNotifyControl>(cursor);
  EXPECT_EQ(control->InsertWithPresetId(nullptr), E_NOTIMPL);
  EXPECT_FALSE(InterfacePtr<IFeatureRowCursor>::ConstructQuery(cursor));  // a table, not a feature class
  EXPECT_EQ(Impl(session).OpenInsertCursor(VARIANT_FALSE, nullptr), E_POINTER);
  cursor = nullptr;
  EXPECT_EQ(session->EndSession(VARIANT_FALSE), S_OK);
}

TEST_P(EditInsertCursorTest, TheTopologyHearsOfInsertsOnceNotificationsStarted) {
  TopologyNoticeLog* topology = &PolesInTopology();
  auto session = Started();
  {
    auto silent = Inserter(session, VARIANT_TRUE);
    InsertRows(silent.Get(), 1);
  }
  EXPECT_TRUE(topology->log.empty());
  {
    auto cursor = Inserter(session, VARIANT_TRUE);
    auto control = As<ICursorNotifyControl>(cursor);
    ASSERT_EQ(control->StartClassNotifications(), S_OK);
    ASSERT_EQ(control->StartClassNotifications(), S_OK);  // begins once
    InsertRows(cursor.Get(), 1);
    // A refused notice is answered, after the row went in.
    topology->answer = E_ACCESSDENIED;
    EXPECT_EQ(cursor->InsertRow(Buffer(u"late", 1).Get(), nullptr), E_ACCESSDENIED);
    topology->answer = S_OK;
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM " + sqlite_test::DeltaTableIn(path_, "Poles") + " WHERE NAME = 'late'"), std::vector<std::string>{"1"});
    EXPECT_TRUE(InterfacePtr<IFeatureRowCursor>::ConstructQuery(cursor));
  }
  EXPECT_EQ(topology->log, (std::vector<std::string>{"begin", "created 4", "created 5", "end"}));
  // A topology that refuses the beginning fails it.
  topology->answer = E_ACCESSDENIED;
  EXPECT_EQ(As<ICursorNotifyControl>(Inserter(session, VARIANT_TRUE))->StartClassNotifications(), E_FAIL);
  topology->answer = S_OK;
  EXPECT_EQ(session->EndSession(VARIANT_FALSE), S_OK);
}

TEST_P(EditInsertCursorTest, AFilledSpatialCacheGetsTheNewIdsInBatches) {
  auto* cached = NewComObject<CachedClass>(parcels_.Get());
  InterfacePtr<IRowTable> dressed;
  dressed.Attach(cached);
  auto session = sqlite_test::Create<IDeltaEditSession>(FileVariant() ? CLSID_EditSessionPeer : CLSID_EditSession);
  ASSERT_EQ(session->BindTable(dressed.Get()), S_OK);
  ASSERT_EQ(session->BeginSession(VARIANT_TRUE), S_OK);
  {
    // With buffering: the 200th insert hands over all 200, Flush the rest, destruction the last.
    auto cursor = Inserter(session, VARIANT_TRUE);
    InsertRows(cursor.Get(), 199);
    EXPECT_TRUE(cached->batches.empty());
    InsertRows(cursor.Get(), 1);
    ASSERT_EQ(cached->batches.size(), 1u);
    EXPECT_EQ(cached->batches[0].size(), 200u);
    EXPECT_EQ(cached->batches[0].front(), 4);
    EXPECT_EQ(cached->batches[0].back(), 203);
    InsertRows(cursor.Get(), 50);
    EXPECT_EQ(cursor->Flush(), S_OK);
    ASSERT_EQ(cached->batches.size(), 2u);
    EXPECT_EQ(cached->batches[1].size(), 50u);
    EXPECT_EQ(cursor->Flush(), S_OK);  // nothing left: no empty batch
    InsertRows(cursor.Get(), 3);
    EXPECT_EQ(static_cast<EditInsertCursor*>(cursor.Get())->PendingCacheIds(), 3u);
  }
  ASSERT_EQ(cached->batches.size(), 3u);
  EXPECT_EQ(cached->batches[2], (std::vector<LONG>{254, 255, 256}));
  // Without buffering (1 is not VARIANT_TRUE) every insert is handed over at once.
  cached->batches.clear();
  {
    auto cursor = Inserter(session, VARIANT_BOOL(1));
    InsertRows(cursor.Get(), 2);
    EXPECT_EQ(cursor->Flush(), S_FALSE);
  }
  EXPECT_EQ(cached->batches, (std::vector<std::vector<LONG>>{{257}, {258}}));
  // A cache that is not filled gets nothing.
  cached->batches.clear();
  cached->filled = VARIANT_FALSE;
  {
    auto cursor = Inserter(session, VARIANT_TRUE);
    InsertRows(cursor.Get(), 2);
  }
  EXPECT_TRUE(cached->batches.empty());
  EXPECT_EQ(session->EndSession(VARIANT_FALSE), S_OK);
}

TEST_P(EditInsertCursorTest, ANewShapeGrowsTheClassExtent) {
  parcels_ = CreatePoles();
  auto session = Started();
  {
    auto cursor = Inserter(session, VARIANT_FALSE);
    auto buffer = Buffer(u"far", 0);
    ASSERT_EQ(As<IFeatureRow>(buffer)->SetShape(sqlite_test::Point(50, 60).Get()), S_OK);
    ASSERT_EQ(cursor->InsertRow(buffer.Get(), nullptr), S_OK) << Utf16ToUtf8(sqlite_test::PendingError());
  }
  InterfacePtr<IImportedShape> extent;
  ASSERT_EQ(As<ISpatialExtentSource>(parcels_)->Extent(extent.Reset()), S_OK);
  double xMax = 0, yMax = 0;
  ASSERT_EQ(extent->XMax(&xMax), S_OK);
  ASSERT_EQ(extent->YMax(&yMax), S_OK);
  EXPECT_GE(xMax, 50);
  EXPECT_GE(yMax, 60);
  EXPECT_EQ(session->EndSession(VARIANT_FALSE), S_OK);
}

INSTANTIATE_TEST_SUITE_P(BothVariants, EditInsertCursorTest, ::testing::Bool(), VariantName);

}  // namespace
}  // namespace editing_test
