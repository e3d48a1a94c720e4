// The cursor and rows of a join run in the database: the database join table's rows (here a
// provider feature class's and plain table's) shown unchanged but reporting the relationship query
// table (here another provider table) as their table, the feature face only over features, and the
// refused writes.
#include "querytables/rel_query_join_cursor.h"

#include "querytables/rel_query_join_row.h"
#include "test_support/sqlite_fixture.h"

namespace querytables_test {
namespace {

using namespace sqlite_test;

class RelQueryJoinCursorTest : public SqliteTest {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    places_ = CreateTable(u"PLACES", MakeFields({{u"OBJECTID", kFieldTypeOID},
                                                 {.name = u"SHAPE", .type = kFieldTypeGeometry,
                                                  .geometryType = kGeometryPoint},
                                                 {u"CODE"}}));
    Insert(places_.Get(), {Variant(), Variant(Point(1, 2).Get()), Variant(7)});
    Insert(places_.Get(), {Variant(), Variant(Point(3, 4).Get()), Variant(8)});
    joined_ = CreateTable(u"JOINED", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"CODE"}}));
    Insert(joined_.Get(), {Variant(), Variant(9)});
  }

  InterfacePtr<IRowCursor> Over(IRowTable* table, VARIANT_BOOL recycling = VARIANT_FALSE) {
    InterfacePtr<IRowCursor> inner, cursor;
    EXPECT_EQ(table->Search(nullptr, recycling, inner.Reset()), S_OK);
    EXPECT_EQ(RelQueryJoinCursor::Create(inner.Get(), joined_.Get(), cursor.Reset()), S_OK);
    return cursor;
  }

  InterfacePtr<IRowTable> places_, joined_;
};

TEST_F(RelQueryJoinCursorTest, RowsShowTheInnerRowsAndReportTheJoin) {
  auto cursor = Over(places_.Get());
  ASSERT_TRUE(cursor);
  LONG position = -1;
  EXPECT_EQ(cursor->FindField(BString(u"code"), &position), S_OK);
  EXPECT_EQ(position, 2);
  auto features = As<IFeatureRowCursor>(cursor);
  InterfacePtr<IFeatureRow> feature;
  ASSERT_EQ(features->NextFeature(feature.Reset()), S_OK);
  EXPECT_EQ(ValueOf(As<IRowValues>(feature).Get(), 2), Variant(7));
  LONG oid = 0;
  EXPECT_EQ(feature->OID(&oid), S_OK);
  EXPECT_EQ(oid, 1);
  InterfacePtr<IRowTable> table;
  ASSERT_EQ(feature->Table(table.Reset()), S_OK);
  EXPECT_TRUE(table.EqualIdentity(joined_));  // the join, not the table the row came from
  InterfacePtr<IObjectClassSchema> objectClass;
  ASSERT_EQ(feature->Class(objectClass.Reset()), S_OK);
  EXPECT_TRUE(objectClass.EqualIdentity(joined_));
  InterfacePtr<IImportedGeometry> shape;
  EXPECT_EQ(feature->ShapeCopy(shape.Reset()), S_OK);
  EXPECT_TRUE(shape);
  InterfacePtr<IImportedShape> extent;
  EXPECT_EQ(feature->Extent(extent.Reset()), S_OK);
  EXPECT_TRUE(InterfacePtr<IRowEditState>::ConstructQuery(feature));
  EXPECT_TRUE(InterfacePtr<IRelQueryJoinRowSetup>::ConstructQuery(feature));

  // Every write is refused, on the row and on the cursor.
  EXPECT_EQ(feature->PutValue(2, Variant(1)), E_NOTIMPL);
  EXPECT_EQ(feature->SetShape(nullptr), E_NOTIMPL);
  EXPECT_EQ(feature->Store(), E_NOTIMPL);
  EXPECT_EQ(feature->Delete(), E_NOTIMPL);
  EXPECT_EQ(As<IRowEditState>(feature)->PutValue(2, Variant(1)), E_NOTIMPL);
  EXPECT_EQ(As<IRowAuxiliary>(feature)->SetShapeObserver(nullptr), E_NOTIMPL);
  EXPECT_EQ(ValueOf(As<IRowValues>(feature).Get(), 2), Variant(7));
  EXPECT_EQ(cursor->UpdateRow(As<IStoredRow>(feature).Get()), E_FAIL);
  EXPECT_EQ(cursor->DeleteRow(), E_FAIL);
  EXPECT_EQ(features->InsertFeature(feature.Get(), nullptr), E_FAIL);
  EXPECT_EQ(cursor->Flush(), S_FALSE);

  ASSERT_EQ(features->NextFeature(feature.Reset()), S_OK);
  EXPECT_EQ(features->NextFeature(feature.Reset()), S_FALSE);  // the inner cursor's end, unchanged
  EXPECT_FALSE(feature);
}

// A joined row the caller still holds keeps its inner row and values; one let go of is put over the
// next inner row (a recycling inner cursor then refills its own row).
TEST_F(RelQueryJoinCursorTest, AJoinedRowLetGoOfIsReused) {
  Insert(places_.Get(), {Variant(), Variant(Point(5, 6).Get()), Variant(9)});
  for (const VARIANT_BOOL recycling : {VARIANT_FALSE, VARIANT_TRUE}) {
    auto cursor = Over(places_.Get(), recycling);
    ASSERT_TRUE(cursor);
    InterfacePtr<IStoredRow> first, second, third;
    ASSERT_EQ(cursor->NextRow(first.Reset()), S_OK);
    ASSERT_EQ(cursor->NextRow(second.Reset()), S_OK);
    EXPECT_NE(first.Get(), second.Get());
    const IStoredRow* const letGo = second.Get();
    second = nullptr;
    ASSERT_EQ(cursor->NextRow(third.Reset()), S_OK);
    EXPECT_EQ(third.Get(), letGo);
    EXPECT_EQ(ValueOf(first.Get(), 2), Variant(7));
    EXPECT_EQ(ValueOf(third.Get(), 2), Variant(9));
    InterfacePtr<IRowTable> table;
    ASSERT_EQ(third->Table(table.Reset()), S_OK);
    EXPECT_TRUE(table.EqualIdentity(joined_));
    EXPECT_TRUE(InterfacePtr<IFeatureRow>::ConstructQuery(third));
    EXPECT_EQ(cursor->NextRow(third.Reset()), S_FALSE);
  }
}

TEST_F(RelQueryJoinCursorTest, RowsOfATableAreNoFeaturesAndAnInnerCursorIsNeeded) {
  auto cursor = Over(joined_.Get());
  ASSERT_TRUE(cursor);
  EXPECT_FALSE(InterfacePtr<IFeatureRowCursor>::ConstructQuery(cursor));
  InterfacePtr<IStoredRow> row;
  ASSERT_EQ(cursor->NextRow(row.Reset()), S_OK);
  for (REFIID face : {IID_IFeatureRow, IID_IRowEditState, IID_IRowAuxiliary}) {
    InterfacePtr<IUnknown> answered;
    EXPECT_EQ(row->QueryInterface(face, reinterpret_cast<void**>(answered.Reset())), E_NOINTERFACE);
  }
  EXPECT_TRUE(InterfacePtr<IObjectRow>::ConstructQuery(row));
  EXPECT_EQ(ValueOf(row.Get(), 1), Variant(9));
  EXPECT_EQ(cursor->NextRow(nullptr), E_POINTER);

  InterfacePtr<IRowCursor> none;
  EXPECT_EQ(RelQueryJoinCursor::Create(nullptr, joined_.Get(), none.Reset()), E_FAIL);
  EXPECT_FALSE(none);
  // A row set up without an inner row answers nothing of its own.
  InterfacePtr<IStoredRow> empty;
  ASSERT_EQ(RelQueryJoinRow::Create(nullptr, joined_.Get(), empty.Reset()), S_OK);
  VARIANT value;
  EXPECT_EQ(empty->GetValue(0, &value), E_FAIL);
  LONG oid = 0;
  EXPECT_EQ(empty->OID(&oid), E_FAIL);
}

}  // namespace
}  // namespace querytables_test
