// Batch writes by object ID of the object-class base over tables of the SQLite provider: the ID
// list of one update cursor, rows matched whatever order the database hands them back in, rows the
// database no longer holds, EMPTY changed values left out, new rows inserted under their own IDs,
// and changed shapes brought into the class's spatial reference.
#include <gtest/gtest.h>

#include <climits>

#include "com/error_codes.h"
#include "geometry/spatial_reference.h"
#include "wendle/duplicable.h"
#include "wendle/memory_blob_stream.h"
#include "writes_test_class.h"

namespace classes_test {
namespace {

using sqlite_test::As;
using sqlite_test::Wide;

class ObjectClassBatchTest : public WritesTest {
 protected:
  // The rows as a batch (not held: `rows` holds them).
  static BaseArray<IStoredRow*> Batch(const std::vector<InterfacePtr<IStoredRow>>& rows) {
    BaseArray<IStoredRow*> batch;
    for (const auto& row : rows) batch.Add(row.Get());
    return batch;
  }
  // Empties the cell of `field` of a class's row (VT_EMPTY, its mark kept), which no put can do:
  // the row converts what it is given.
  static void EmptyCell(IStoredRow* row, LONG field) {
    auto carrier = sqlite_test::Create<IMemoryBlobStream>(CLSID_MemoryBlobStream);
    ASSERT_EQ(As<IRowSetup>(row)->AttachCells(carrier.Get()), S_OK);
    void* block = nullptr;
    uint32_t bytes = 0;
    ASSERT_EQ(carrier->GetBuffer(&block, &bytes), S_OK);
    VariantClear(&static_cast<ValueCell*>(block)[field].value);
    carrier->AttachBuffer(nullptr, 0, 0);
  }
  static LONG MarkOf(IStoredRow* row, LONG field) {
    LONG mark = -1;
    EXPECT_EQ(As<IFieldChangeMarks>(row)->GetChangeMark(field, &mark), S_OK);
    return mark;
  }
};

TEST_F(ObjectClassBatchTest, CompareRowsByObjectIdOrdersByIdWithoutOverflow) {
  FillParcels(parcels_.Get(), 2, u"old");
  auto rows = RowsOf(parcels_.Get());
  InterfacePtr<IStoredRow> unstored;
  ASSERT_EQ(parcels_->CreateRow(unstored.Reset()), S_OK);
  InterfacePtr<IStoredRow> low, high;
  ASSERT_EQ(parcels_->CreateRow(low.Reset()), S_OK);
  ASSERT_EQ(parcels_->CreateRow(high.Reset()), S_OK);
  ASSERT_EQ(As<IRowDirectValues>(low)->SetObjectID(INT_MIN), S_OK);
  ASSERT_EQ(As<IRowDirectValues>(high)->SetObjectID(INT_MAX), S_OK);
  struct Case {
    IStoredRow *first, *second;
    int sign;
  };
  const Case cases[] = {{rows[0].Get(), rows[1].Get(), -1}, {rows[1].Get(), rows[0].Get(), 1},
                        {rows[0].Get(), rows[0].Get(), 0},  {unstored.Get(), rows[0].Get(), -1},
                        {low.Get(), high.Get(), -1},        {high.Get(), low.Get(), 1}};
  for (const Case& c : cases) {
    const int result = ObjectClassBase::CompareRowsByObjectId(&c.first, &c.second);
    EXPECT_EQ((result > 0) - (result < 0), c.sign) << IdOf(c.first) << " " << IdOf(c.second);
  }
}

// One cursor over the sorted IDs; only the marked values are written, an EMPTY one left out; the
// marks are cleared afterwards.
TEST_F(ObjectClassBatchTest, OneCursorWritesTheMarkedValuesOfTheBatch) {
  WritesTestClass* parcels = Parcels(3);
  auto rows = ClassRowsOf(parcels, parcels_.Get());
  ASSERT_EQ(rows[2]->PutValue(1, Variant(u"two")), S_OK);
  EmptyCell(rows[0].Get(), 1);  // marked, but EMPTY
  ASSERT_EQ(As<IFieldChangeMarks>(rows[0])->SetChangeMark(1, 1), S_OK);
  std::vector<IStoredRow*> batch{rows[2].Get(), rows[0].Get()};
  EXPECT_EQ(parcels->WriteRowsById(batch.data(), 2, false), S_OK);
  ASSERT_EQ(parcels->updates.size(), 1u);
  EXPECT_EQ(parcels->updates[0].where, u"\"OBJECTID\" IN ( 1, 3 ) ");
  EXPECT_EQ(batch[0], rows[0].Get());  // sorted in place
  EXPECT_EQ(sqlite_test::Column(parcels_.Get(), sqlite_test::Filter(u"OBJECTID > 0").Get(), 1),
            (std::vector<Variant>{Variant(u"old"), Variant(u"old"), Variant(u"two")}));
  EXPECT_EQ(MarkOf(rows[0].Get(), 1), 0);
  EXPECT_EQ(MarkOf(rows[2].Get(), 1), 0);

  // A batch of one.
  std::vector<IStoredRow*> one{rows[1].Get()};
  EXPECT_EQ(parcels->WriteRowsById(one.data(), 1, true), S_OK);
  EXPECT_EQ(parcels->updates.back().where, u"\"OBJECTID\" IN ( 2 ) ");
  EXPECT_EQ(CountOf(parcels_.Get(), u"OBJECTID = 2"), 0);
  EXPECT_EQ(parcels->WriteRowsById(nullptr, 0, false), S_OK);
  EXPECT_EQ(parcels->updates.size(), 2u);
}

// Rows coming back last first are all matched; a row the database no longer holds ends the batch
// with S_OK, unwritten; a cursor row of no batch row is E_FAIL.
TEST_F(ObjectClassBatchTest, RowsAreMatchedInAnyOrder) {
  WritesTestClass* parcels = Parcels(5);
  parcels->reversed = true;
  auto rows = ClassRowsOf(parcels, parcels_.Get());
  for (auto& row : rows) ASSERT_EQ(row->PutValue(1, Variant(u"new")), S_OK);
  InterfacePtr<IStoredRow> gone;
  ASSERT_EQ(parcels_->GetRow(3, gone.Reset()), S_OK);
  ASSERT_EQ(gone->Delete(), S_OK);
  auto batch = Batch(rows);
  EXPECT_EQ(parcels->StoreRowsBatch(batch, false), S_OK);
  EXPECT_EQ(CountOf(parcels_.Get(), u"NAME = 'new'"), 4);
  EXPECT_EQ(MarkOf(rows[2].Get(), 1), 1);  // not written
  EXPECT_EQ(MarkOf(rows[4].Get(), 1), 0);
  EXPECT_EQ(batch[0], rows[0].Get());  // the batch keeps its order

  parcels->ignoreWhere = true;
  std::vector<IStoredRow*> some{rows[1].Get(), rows[0].Get()};
  EXPECT_EQ(parcels->WriteRowsById(some.data(), 2, false), E_FAIL);
}

// New rows go in under their own IDs through one insert cursor (an EMPTY value taking the field's
// default, not the previous row's value); the table's next own ID stays above them. An ID in use
// is refused.
TEST_F(ObjectClassBatchTest, NewRowsAreInsertedUnderTheirIds) {
  WritesTestClass* parcels = Parcels(2);
  std::vector<InterfacePtr<IStoredRow>> fresh(2);
  for (size_t i = 0; i < fresh.size(); ++i) {
    fresh[i] = NewClassRow(parcels);
    ASSERT_EQ(As<IRowDirectValues>(fresh[i])->SetObjectID(i ? 50 : 70), S_OK);
  }
  ASSERT_EQ(fresh[0]->PutValue(1, Variant(u"seventy")), S_OK);
  EmptyCell(fresh[1].Get(), 1);
  auto batch = Batch(fresh);
  EXPECT_EQ(parcels->InsertRowsBatch(batch), S_OK);
  EXPECT_EQ(parcels->inserts, 1);
  EXPECT_EQ(sqlite_test::Ids(parcels_.Get(), nullptr), (std::vector<LONG>{1, 2, 50, 70}));
  EXPECT_EQ(CountOf(parcels_.Get(), u"OBJECTID = 70 AND NAME = 'seventy'"), 1);
  EXPECT_EQ(CountOf(parcels_.Get(), u"OBJECTID = 50 AND NAME IS NULL"), 1);
  EXPECT_EQ(MarkOf(fresh[0].Get(), 1), 0);
  EXPECT_EQ(sqlite_test::Insert(parcels_.Get(), {}), 71);

  EXPECT_EQ(parcels->InsertRowsBatch(batch), kRowOidExists);
  BaseArray<IStoredRow*> empty;
  EXPECT_EQ(parcels->InsertRowsBatch(empty), S_OK);
  EXPECT_EQ(parcels->inserts, 2);
}

// A changed shape in another spatial reference is projected, or refused (reported against
// IGeometryClass) when the class does not project foreign shapes; the class's own reference, an
// equal copy, and shapes that did not change pass. A row made while the class had a NOTE before its
// shape keeps its shape second to NOTE: its shape's own mark counts, not NOTE's, which is set
// exactly when the shape's is not.
TEST_F(ObjectClassBatchTest, ChangedShapesComeIntoTheClasssSpatialReference) {
  WritesTestClass* poles = NewClass(true);
  poles->SetOid(u"OBJECTID", 0);
  poles->SetShapeField(1);
  auto own = sqlite_test::Create<ISpatialReference>(CLSID_SpatialReference);
  ASSERT_EQ(own->SetXYTolerance(0.01), S_OK);
  InterfacePtr<IUnknown> copied;
  ASSERT_EQ(As<IDuplicable>(own)->Duplicate(copied.Reset()), S_OK);
  auto copy = As<ISpatialReference>(copied);
  auto foreign = sqlite_test::Create<ISpatialReference>(CLSID_SpatialReference);
  ASSERT_EQ(foreign->SetXYTolerance(0.5), S_OK);
  struct Case {
    const char* what;
    ISpatialReference* shapeReference;
    bool changed, projectForeign;
    HRESULT expected;
    ISpatialReference* after;
  };
  const Case cases[] = {
      {"own", own.Get(), true, false, S_OK, own.Get()},
      {"equal copy", copy.Get(), true, false, S_OK, copy.Get()},
      {"foreign, projected", foreign.Get(), true, true, S_OK, own.Get()},
      {"foreign, refused", foreign.Get(), true, false, kSpatialReferencesMismatch, foreign.Get()},
      {"foreign, unchanged", foreign.Get(), false, false, S_OK, foreign.Get()},
  };
  InterfacePtr<IFieldList> fields;
  ASSERT_EQ(Face<IRowTable>(poles)->Fields(fields.Reset()), S_OK);
  const auto earlier =
      sqlite_test::MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"NOTE"}, {u"SHAPE", kFieldTypeGeometry}});
  for (const bool madeEarlier : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (madeEarlier ? ", row of the earlier layout" : ""));
      poles->SetReference(own.Get(), c.projectForeign);
      auto shape = sqlite_test::Point(1, 2);
      ASSERT_EQ(shape->SetSpatialReference(c.shapeReference), S_OK);
      // Set directly: the feature's own SetShape would bring the shape into the class's reference.
      poles->HoldFields(madeEarlier ? earlier.Get() : fields.Get());
      auto row = NewClassRow(poles);
      poles->HoldFields(fields.Get());
      const LONG shapeAt = madeEarlier ? 2 : 1;
      ASSERT_EQ(As<IRowDirectValues>(row)->SetValueDirect(shapeAt, Variant(static_cast<IUnknown*>(shape.Get()))), S_OK);
      ASSERT_EQ(As<IFieldChangeMarks>(row)->SetChangeMark(shapeAt, c.changed ? 1 : 0), S_OK);
      if (madeEarlier) {
        ASSERT_EQ(As<IFieldChangeMarks>(row)->SetChangeMark(1, c.changed ? 0 : 1), S_OK);
      }
      BaseArray<IStoredRow*> batch;
      batch.Add(row.Get());
      SetErrorInfo(0, nullptr);
      EXPECT_EQ(poles->StoreRowsBatch(batch, false), c.expected);
      if (FAILED(c.expected)) {
        EXPECT_EQ(LastErrorRecord(), std::make_pair(c.expected, IID_IGeometryClass));
      }
      InterfacePtr<ISpatialReference> after;
      ASSERT_EQ(shape->SpatialReference(after.Reset()), S_OK);
      EXPECT_EQ(after.Get(), c.after);
    }
}

}  // namespace
}  // namespace classes_test
