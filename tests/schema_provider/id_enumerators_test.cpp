// The walkers over the members of a selection, through the SQLite provider: rows held in memory
// (FileSelection in row form) and IDs stored in SelectedObjects (Selection), walked as rows, features
// and IDs, in batches of 40 IDs, in one ID-set query, by ID arrays or with one sub-query.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "cursor_walks.h"
#include "forwarding_table.h"
#include "geometry/spatial_reference.h"
#include "interfaces/idsets.h"
#include "interfaces/selections.h"
#include "schema/selection_walkers.h"
#include "test_support/sqlite_fixture.h"

namespace {

using namespace sqlite_test;
using schema_test::ForwardingTable;
using schema_test::WalkIds;
using schema_test::WalkRows;

// Works on its own copy, so a walk can be sorted for one comparison and still be compared unsorted
// in another. Walks over stored IDs are checked through it because the tests fix which members
// come, not the order they come in.
std::vector<LONG> Sorted(std::vector<LONG> ids) {
  std::sort(ids.begin(), ids.end());
  return ids;
}

// Each test starts with an empty Towns table whose POP field is at position 1. Fill, Pop and the
// PutValue calls use that position, so a field added before POP would break them all.
class IdEnumeratorsTest : public SqliteTest {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    table_ = CreateTable(u"Towns", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"POP", kFieldTypeInteger}}));
    // A fatal failure in SetUp keeps the test body from running, so the tests can use table_
    // without checking it.
    ASSERT_TRUE(table_);
  }

  // `count` rows whose POP is their number modulo 5.
  void Fill(IRowTable* table, int count) {
    // One buffer serves every row; only the value at position 1 changes between inserts. Row i
    // gets i % 5 and IDs count from 1, so IDs 1 to 5 hold 0 to 4 and ID 6 holds 0 again. The
    // expected members below follow from POP = (ID - 1) % 5. The field is addressed by position,
    // so this also fills a table with other field names.
    InterfacePtr<IRowValues> buffer;
    InterfacePtr<IRowCursor> cursor;
    ASSERT_EQ(table->CreateRowBuffer(buffer.Reset()), S_OK);
    ASSERT_EQ(table->Insert(VARIANT_TRUE, cursor.Reset()), S_OK);
    for (int i = 0; i < count; ++i) {
      ASSERT_EQ(buffer->PutValue(1, Variant(int32_t(i % 5))), S_OK);
      ASSERT_EQ(cursor->InsertRow(buffer.Get(), nullptr), S_OK);
    }
    // An insert cursor may hold rows back until it is flushed, and the searches that follow must
    // find all of them.
    ASSERT_EQ(cursor->Flush(), S_OK);
  }

  // A new selection of class `classId` over `table` of the rows `where` selects.
  InterfacePtr<IObjectIdSelection> Select(REFCLSID classId, IRowTable* table, const char16_t* where, LONG kind) {
    // EXPECT is used because the ASSERT macros cannot stand in a function that returns a value.
    // After a failed InitFromFilter the caller still gets the selection object, and the failure is
    // reported with the pending error text.
    auto control = Create<ISelectionSetControl>(classId);
    EXPECT_EQ(control->InitFromFilter(table, Filter(where).Get(), kind, kSelectionOptionAll, workspace_.Get()), S_OK)
        << Utf16ToUtf8(PendingError());
    return As<IObjectIdSelection>(control);
  }

  // Reads the row from the table again, so a test sees what was stored and not what a row object
  // in its hands contains. A missing row gives -1, which is none of the values the tests write.
  static LONG Pop(IRowTable* table, LONG id) {
    InterfacePtr<IStoredRow> row;
    EXPECT_EQ(table->GetRow(id, row.Reset()), S_OK);
    return row ? ValueOf(row.Get(), 1).lVal : -1;
  }

  InterfacePtr<IRowTable> table_;
};

// Of 30 rows, POP > 2 picks two in every five, IDs 4, 5, 9, 10 and so on, 12 in all. The selection
// therefore keeps its rows in memory, and the walk is compared unsorted.
TEST_F(IdEnumeratorsTest, HeldRowsAreWalkedInTheirOrderAsRowsAndIds) {
  Fill(table_.Get(), 30);
  const std::vector<LONG> expected = Ids(table_.Get(), Filter(u"POP > 2").Get());
  auto selection = Select(CLSID_FileSelection, table_.Get(), u"POP > 2", kSelectionTypeRows);

  InterfacePtr<IObjectIdEnumerator> ids;
  ASSERT_EQ(selection->IdEnumerator(ids.Reset()), S_OK);
  EXPECT_EQ(WalkIds(ids.Get()), expected);
  LONG id = 0;
  // WalkIds has already run to the end. A further Next repeats S_FALSE rather than starting over;
  // only Reset goes back to the first member.
  EXPECT_EQ(ids->Next(&id), S_FALSE);
  EXPECT_EQ(ids->Reset(), S_OK);
  EXPECT_EQ(WalkIds(ids.Get()), expected);
  EXPECT_EQ(ids->Next(nullptr), E_POINTER);
  // A walker keeps the count of its making.
  ASSERT_EQ(CreateIdListEnumerator(selection.Get(), 3, ids.Reset()), S_OK);
  // The selection holds 12 rows, but the count of 3 given at creation ends this walk after the
  // third.
  EXPECT_EQ(WalkIds(ids.Get()), std::vector<LONG>(expected.begin(), expected.begin() + 3));

  InterfacePtr<IRowCursor> rows;
  ASSERT_EQ(selection->Search(nullptr, VARIANT_TRUE, rows.Reset()), S_OK);
  InterfacePtr<IFeatureRowCursor> features;
  // Towns has no shape field, so its cursor does not offer the feature interface. The feature
  // class in the spatial test below does.
  EXPECT_EQ(features.QueryFrom(rows), E_NOINTERFACE);
  LONG position = -1;
  EXPECT_EQ(rows->FindField(BString(u"POP"), &position), S_OK);
  EXPECT_EQ(position, 1);
  EXPECT_EQ(WalkRows(rows.Get()), expected);
  // The cursor comes from Search, so all writes are refused. Flush answers S_FALSE, which is a
  // success code, so a caller that tests with FAILED does not take it for an error.
  EXPECT_EQ(rows->UpdateRow(nullptr), E_FAIL);
  EXPECT_EQ(rows->DeleteRow(), E_FAIL);
  EXPECT_EQ(rows->InsertRow(nullptr, nullptr), E_FAIL);
  EXPECT_EQ(rows->Flush(), S_FALSE);
}

// The six rows have POP 0, 1, 2, 3, 4, 0, so IDs 1, 2, 3 and 6 are held. ID 1 is then updated and
// ID 2 deleted.
TEST_F(IdEnumeratorsTest, AnUpdateCursorOverHeldRowsStoresAndDeletesTheLastRowHandedOut) {
  Fill(table_.Get(), 6);
  auto selection = Select(CLSID_FileSelection, table_.Get(), u"POP < 3", kSelectionTypeRows);
  InterfacePtr<IRowCursor> rows;
  // Recycling is off because both rows are still asked for their IDs after the cursor has moved
  // on; a recycled row object could by then stand for another row.
  ASSERT_EQ(selection->Update(nullptr, VARIANT_FALSE, rows.Reset()), S_OK);
  InterfacePtr<IStoredRow> first, second;
  ASSERT_EQ(rows->NextRow(first.Reset()), S_OK);
  ASSERT_EQ(first->PutValue(1, Variant(int32_t(70))), S_OK);
  EXPECT_EQ(rows->UpdateRow(nullptr), S_OK);  // whatever row is passed, the last one is stored
  ASSERT_EQ(rows->NextRow(second.Reset()), S_OK);
  EXPECT_EQ(rows->DeleteRow(), S_OK);
  // The results of OID are not checked: an ID left at -1 would make the Pop comparison below fail.
  LONG firstId = -1, secondId = -1;
  first->OID(&firstId);
  second->OID(&secondId);
  EXPECT_EQ(Pop(table_.Get(), firstId), 70);
  InterfacePtr<IStoredRow> gone;
  EXPECT_TRUE(FAILED(table_->GetRow(secondId, gone.Reset())));
  PendingError();
}

// Checks that the box selects by the stored coordinates and that only the shapes handed out are
// converted to the output reference.
TEST_F(IdEnumeratorsTest, HeldFeaturesPassTheSpatialTestAndComeInTheOutputSpatialReference) {
  auto degrees = Create<ISpatialReference>(CLSID_SpatialReference);
  auto meters = Create<ISpatialReference>(CLSID_SpatialReference);
  ASSERT_EQ(degrees->SetDefinition(BString(u"EPSG:4326")), S_OK);
  ASSERT_EQ(meters->SetDefinition(BString(u"EPSG:3857")), S_OK);
  // The provider's feature class, its shape field in degrees.
  auto fields = MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"SHAPE", kFieldTypeGeometry}});
  // The reference has to be in the geometry definition before CreateTable is called with these
  // fields.
  InterfacePtr<IFieldDefinition> shapeField;
  InterfacePtr<IGeometryDefinition> geometry;
  ASSERT_EQ(fields->FieldAt(1, shapeField.Reset()), S_OK);
  ASSERT_EQ(shapeField->GeometryDefinition(geometry.Reset()), S_OK);
  ASSERT_EQ(As<IGeometryDefinitionEdit>(geometry)->SetSpatialReference(degrees.Get()), S_OK);
  auto featureClass = CreateTable(u"Wells", fields);
  // The object ID is left null for the provider to assign: the points at 1, 5 and 9 degrees become
  // IDs 1, 2 and 3, and the feature without a shape becomes 4.
  for (double at : {1.0, 5.0, 9.0}) Insert(featureClass.Get(), {Variant(), Variant(Point(at, at).Get())});
  Insert(featureClass.Get(), {Variant()});  // a feature without a shape
  auto selection = Select(CLSID_FileSelection, featureClass.Get(), u"", kSelectionTypeRows);

  // Without a spatial side every held feature comes, the one without a shape too.
  InterfacePtr<IRowCursor> rows;
  ASSERT_EQ(selection->Search(nullptr, VARIANT_FALSE, rows.Reset()), S_OK);
  EXPECT_EQ(WalkRows(rows.Get()).size(), 4u);

  auto filter = Create<ISpatialRowFilter>(CLSID_SpatialFilter);
  const auto box = Box(4, 4, 6, 6);
  // The box is in degrees like the stored points, and of these only (5, 5) lies between 4 and 6.
  // Were the points converted to metres before the test, 5 degrees would be about 556597 and
  // nothing would match.
  ASSERT_EQ(box->SetSpatialReference(degrees.Get()), S_OK);
  ASSERT_EQ(filter->SetGeometry(box.Get()), S_OK);
  ASSERT_EQ(filter->SetGeometryField(BString(u"SHAPE")), S_OK);
  ASSERT_EQ(filter->SetSpatialRelation(1), S_OK);
  ASSERT_EQ(filter->SetOutputSpatialReference(BString(u"SHAPE"), meters.Get()), S_OK);
  ASSERT_EQ(selection->Search(As<IRowFilter>(filter).Get(), VARIANT_FALSE, rows.Reset()), S_OK);
  auto features = As<IFeatureRowCursor>(rows);
  InterfacePtr<IFeatureRow> feature;
  ASSERT_EQ(features->NextFeature(feature.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  LONG id = -1;
  EXPECT_EQ(feature->OID(&id), S_OK);
  EXPECT_EQ(id, 2);
  InterfacePtr<IImportedGeometry> shape;
  ASSERT_EQ(feature->Shape(shape.Reset()), S_OK);
  double x = 0, y = 0;
  ASSERT_EQ(As<IPointCoords>(shape)->QueryCoords(&x, &y), S_OK);
  EXPECT_NEAR(x, 556597.45, 0.5);  // 5 degrees east in metres of the output reference
  // The points at 1 and 9 lie outside the box and the last feature has no shape to test, so the
  // walk ends here. The end also clears the feature handed out before.
  EXPECT_EQ(features->NextFeature(feature.Reset()), S_FALSE);
  EXPECT_FALSE(feature);
  EXPECT_EQ(features->UpdateFeature(nullptr), E_FAIL);
  EXPECT_EQ(features->InsertFeature(nullptr, nullptr), E_FAIL);
}

// 41 is the smallest count that needs a second batch of 40, so the number of searches tells the
// batched walk from the single ID-set query.
TEST_F(IdEnumeratorsTest, StoredIdsAreWalkedInBatchesOfFortyOrInOneIdSetQuery) {
  Fill(table_.Get(), 130);
  // A plain pointer used for the counters and switches; the wrapper lives as long as the interface
  // pointer `table` or another reference holds it.
  ForwardingTable* wrapper = nullptr;
  auto table = ForwardingTable::Over(table_.Get(), &wrapper);
  // The selection is made over the wrapper so that its walks are counted. The expected IDs are
  // read from table_ directly and leave the counters alone.
  auto selection = Select(CLSID_Selection, table.Get(), u"OBJECTID <= 41", kSelectionTypeIds);
  const std::vector<LONG> expected = Ids(table_.Get(), Filter(u"OBJECTID <= 41").Get());

  InterfacePtr<IObjectIdEnumerator> ids;
  ASSERT_EQ(selection->IdEnumerator(ids.Reset()), S_OK);
  const std::vector<LONG> walked = WalkIds(ids.Get());
  EXPECT_EQ(Sorted(walked), expected);
  ASSERT_EQ(ids->Reset(), S_OK);
  EXPECT_EQ(WalkIds(ids.Get()), walked);

  // 41 IDs and no ID-set support: two queries, of 40 IDs and of 1.
  InterfacePtr<IRowCursor> rows;
  // Making the selection may search the table too, so only the difference from this point on is
  // compared.
  int before = wrapper->searches;
  ASSERT_EQ(
      CreateStoredSelectionCursor(selection.Get(), nullptr, VARIANT_TRUE, VARIANT_FALSE, VARIANT_FALSE, rows.Reset()),
      S_OK);
  EXPECT_EQ(Sorted(WalkRows(rows.Get())), expected);
  EXPECT_EQ(wrapper->searches - before, 2);
  // The caller's filter applies to every batch.
  before = wrapper->searches;
  ASSERT_EQ(CreateStoredSelectionCursor(selection.Get(), Filter(u"POP = 4").Get(), VARIANT_TRUE, VARIANT_FALSE,
                                        VARIANT_FALSE, rows.Reset()),
            S_OK);
  // Only IDs 5, 10 and so on up to 40 have POP 4, eight in all, yet two searches are still made:
  // the filter is added to each batch and does not reduce the number of batches.
  EXPECT_EQ(Sorted(WalkRows(rows.Get())), Ids(table_.Get(), Filter(u"OBJECTID <= 41 AND POP = 4").Get()));
  EXPECT_EQ(wrapper->searches - before, 2);

  // A table that honours ID-set filters gets all IDs in one query.
  wrapper->WithIdSetSupport();
  // The selection is the same one as before. Support for ID sets is thus asked for when a cursor
  // is made or walked, not fixed when the selection is created.
  before = wrapper->searches;
  ASSERT_EQ(
      CreateStoredSelectionCursor(selection.Get(), nullptr, VARIANT_TRUE, VARIANT_FALSE, VARIANT_FALSE, rows.Reset()),
      S_OK);
  EXPECT_EQ(Sorted(WalkRows(rows.Get())), expected);
  EXPECT_EQ(wrapper->searches - before, 1);

  // An update cursor writes through the batch cursor; one made for reading refuses.
  ASSERT_EQ(CreateStoredSelectionCursor(selection.Get(), Filter(u"OBJECTID = 7").Get(), VARIANT_FALSE, VARIANT_TRUE,
                                        VARIANT_FALSE, rows.Reset()),
            S_OK);
  InterfacePtr<IStoredRow> row;
  ASSERT_EQ(rows->NextRow(row.Reset()), S_OK);
  // ID 7 was filled with POP 1, and 77 lies outside the filled range 0 to 4, so the value read
  // back can only come from this update.
  ASSERT_EQ(row->PutValue(1, Variant(int32_t(77))), S_OK);
  EXPECT_EQ(rows->UpdateRow(row.Get()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(Pop(table_.Get(), 7), 77);
  ASSERT_EQ(
      CreateStoredSelectionCursor(selection.Get(), nullptr, VARIANT_FALSE, VARIANT_FALSE, VARIANT_FALSE, rows.Reset()),
      S_OK);
  // A row is fetched first so that the refusals below come from the cursor being made for reading,
  // not from there being no current row.
  ASSERT_EQ(rows->NextRow(row.Reset()), S_OK);
  EXPECT_EQ(rows->UpdateRow(row.Get()), E_FAIL);
  EXPECT_EQ(rows->DeleteRow(), E_FAIL);
}

// The choice between GetRows and IN lists depends on the property value, on whether there is a
// where clause and on whether the cursor is to write. The getRows counter shows which way was
// taken.
TEST_F(IdEnumeratorsTest, WorkspacesThatAskForIdArraysGetThemOnlyWhereNothingIsFiltered) {
  Fill(table_.Get(), 50);
  ForwardingTable* wrapper = nullptr;
  auto table = ForwardingTable::Over(table_.Get(), &wrapper);
  // Only after this call does the wrapper answer IRelQueryTableSource, through which the workspace
  // with the property is reached.
  wrapper->WithFetchProperty(399, true);
  auto selection = Select(CLSID_Selection, table.Get(), u"OBJECTID > 5", kSelectionTypeIds);
  InterfacePtr<IRowCursor> rows;
  ASSERT_EQ(
      CreateStoredSelectionCursor(selection.Get(), nullptr, VARIANT_TRUE, VARIANT_FALSE, VARIANT_FALSE, rows.Reset()),
      S_OK);
  EXPECT_EQ(Sorted(WalkRows(rows.Get())), Ids(table_.Get(), Filter(u"OBJECTID > 5").Get()));
  // IDs 6 to 50 are 45 members, so the ID arrays come in batches as well: 40 and then 5.
  EXPECT_EQ(wrapper->getRows, 2);
  // GetRows would drop the where clause: such a filter goes into the IN lists instead.
  ASSERT_EQ(CreateStoredSelectionCursor(selection.Get(), Filter(u"POP = 0").Get(), VARIANT_TRUE, VARIANT_FALSE,
                                        VARIANT_FALSE, rows.Reset()),
            S_OK);
  EXPECT_EQ(Sorted(WalkRows(rows.Get())), Ids(table_.Get(), Filter(u"OBJECTID > 5 AND POP = 0").Get()));
  EXPECT_EQ(wrapper->getRows, 2);
  // GetRows gives no update cursor.
  EXPECT_EQ(
      CreateStoredSelectionCursor(selection.Get(), nullptr, VARIANT_FALSE, VARIANT_TRUE, VARIANT_FALSE, rows.Reset()),
      E_FAIL);
  // The variable held the cursor of the previous walk; a failed creation leaves it empty rather
  // than with that old cursor.
  EXPECT_FALSE(rows);
  // From 400 on, IN lists again.
  ForwardingTable* other = nullptr;
  // A second wrapper starts its counters at 0 and carries the other property value. The cursor
  // asked for is again an update cursor, which was refused at 399 and is made at 400.
  auto plain = ForwardingTable::Over(table_.Get(), &other);
  other->WithFetchProperty(400, true);
  auto selected = Select(CLSID_Selection, plain.Get(), u"OBJECTID > 45", kSelectionTypeIds);
  ASSERT_EQ(
      CreateStoredSelectionCursor(selected.Get(), nullptr, VARIANT_FALSE, VARIANT_TRUE, VARIANT_FALSE, rows.Reset()),
      S_OK);
  EXPECT_EQ(Sorted(WalkRows(rows.Get())), Ids(table_.Get(), Filter(u"OBJECTID > 45").Get()));
  EXPECT_EQ(other->getRows, 0);
}

// No POP exceeds 4, so POP > 10 selects nothing. An empty selection is no error: creation succeeds
// with a cursor that ends at once, and the table is not searched to make it.
TEST_F(IdEnumeratorsTest, AnEmptyStoredSelectionOpensNoCursor) {
  Fill(table_.Get(), 5);
  ForwardingTable* wrapper = nullptr;
  auto table = ForwardingTable::Over(table_.Get(), &wrapper);
  auto selection = Select(CLSID_Selection, table.Get(), u"POP > 10", kSelectionTypeIds);
  const int before = wrapper->searches;
  InterfacePtr<IRowCursor> rows;
  ASSERT_EQ(
      CreateStoredSelectionCursor(selection.Get(), nullptr, VARIANT_TRUE, VARIANT_TRUE, VARIANT_FALSE, rows.Reset()),
      S_OK);
  EXPECT_EQ(wrapper->searches, before);
  InterfacePtr<IStoredRow> row;
  EXPECT_EQ(rows->NextRow(row.Reset()), S_FALSE);
  // The cursor was asked for as an update cursor, but with no row handed out there is nothing to
  // store.
  EXPECT_EQ(rows->UpdateRow(nullptr), E_FAIL);
  InterfacePtr<IObjectIdEnumerator> ids;
  ASSERT_EQ(CreateStoredSelectionIdEnumerator(selection.Get(), ids.Reset()), S_OK);
  EXPECT_TRUE(WalkIds(ids.Get()).empty());
}

// POP <> 1 leaves 96 of the 120 rows, more than two batches of 40 would take.
TEST_F(IdEnumeratorsTest, ASubqueryCursorSearchesTheTableWithTheStoredIdsInOneQuery) {
  Fill(table_.Get(), 120);
  auto selection = Select(CLSID_Selection, table_.Get(), u"POP <> 1", kSelectionTypeRowsOrIds);
  InterfacePtr<IRowCursor> rows;
  ASSERT_EQ(selection->Search(Filter(u"POP >= 3").Get(), VARIANT_TRUE, rows.Reset()), S_OK);
  // Every row with POP >= 3 also meets POP <> 1, so the filter alone gives the expected members.
  EXPECT_EQ(Sorted(WalkRows(rows.Get())), Ids(table_.Get(), Filter(u"POP >= 3").Get()));
  ASSERT_EQ(
      CreateSelectionSubqueryCursor(selection.Get(), nullptr, VARIANT_TRUE, VARIANT_FALSE, VARIANT_FALSE, rows.Reset()),
      S_OK);
  EXPECT_EQ(Sorted(WalkRows(rows.Get())), Ids(table_.Get(), Filter(u"POP <> 1").Get()));
  // This cursor was made for reading, so it refuses to delete; the next one is made for writing.
  EXPECT_EQ(rows->DeleteRow(), E_FAIL);

  ASSERT_EQ(CreateSelectionSubqueryCursor(selection.Get(), Filter(u"OBJECTID = 3").Get(), VARIANT_FALSE, VARIANT_TRUE,
                                          VARIANT_FALSE, rows.Reset()),
            S_OK);
  // ID 3 has POP 2 and is therefore a member, so the sub-query and the filter both let it through.
  InterfacePtr<IStoredRow> row;
  ASSERT_EQ(rows->NextRow(row.Reset()), S_OK);
  EXPECT_EQ(rows->DeleteRow(), S_OK);
  LONG count = -1;
  ASSERT_EQ(table_->RowCount(Filter(u"OBJECTID = 3").Get(), &count), S_OK);
  EXPECT_EQ(count, 0);
}

// The table name has a space and single quotes, the ID field has double quotes and the other field
// is an SQL keyword. Unquoted, any of these would break a statement. The caller quotes names in
// its own where clause; the walkers must quote those they add.
TEST_F(IdEnumeratorsTest, OddTableAndFieldNamesAreQuotedInEveryQuery) {
  auto odd =
      CreateTable(u"Odd 'Towns'", MakeFields({{u"Row \"Id\"", kFieldTypeOID}, {u"Select", kFieldTypeInteger}}));
  Fill(odd.Get(), 60);
  const std::vector<LONG> expected = Ids(odd.Get(), Filter(u"\"Select\" > 1").Get());
  auto inStore = Select(CLSID_Selection, odd.Get(), u"\"Select\" > 1", kSelectionTypeIds);
  InterfacePtr<IRowCursor> rows;
  ASSERT_EQ(
      CreateSelectionSubqueryCursor(inStore.Get(), nullptr, VARIANT_TRUE, VARIANT_FALSE, VARIANT_FALSE, rows.Reset()),
      S_OK)
      << Utf16ToUtf8(PendingError());
  EXPECT_EQ(Sorted(WalkRows(rows.Get())), expected);

  // The wrapper offers no ID-set support, so the same members are now fetched through IN lists,
  // where the ID field's name has to be quoted too.
  auto table = ForwardingTable::Over(odd.Get());
  auto batched = Select(CLSID_Selection, table.Get(), u"\"Select\" > 1", kSelectionTypeIds);
  ASSERT_EQ(
      CreateStoredSelectionCursor(batched.Get(), nullptr, VARIANT_TRUE, VARIANT_FALSE, VARIANT_FALSE, rows.Reset()),
      S_OK)
      << Utf16ToUtf8(PendingError());
  EXPECT_EQ(Sorted(WalkRows(rows.Get())), expected);
}

// Covers two kinds of failure: walkers refused at creation, which leave the output empty, and one
// that is created but fails during the walk.
TEST_F(IdEnumeratorsTest, WalkersThatCannotBeMadeHandOutNothing) {
  Fill(table_.Get(), 3);
  auto held = Select(CLSID_FileSelection, table_.Get(), u"", kSelectionTypeRows);
  InterfacePtr<IRowCursor> rows;
  InterfacePtr<IObjectIdEnumerator> ids;
  // A selection without a store has no SelectedObjects to read.
  EXPECT_EQ(CreateStoredSelectionCursor(held.Get(), nullptr, VARIANT_TRUE, VARIANT_FALSE, VARIANT_FALSE, rows.Reset()),
            E_FAIL);
  EXPECT_EQ(
      CreateSelectionSubqueryCursor(held.Get(), nullptr, VARIANT_TRUE, VARIANT_FALSE, VARIANT_FALSE, rows.Reset()),
      E_FAIL);
  EXPECT_EQ(CreateStoredSelectionIdEnumerator(held.Get(), ids.Reset()), E_FAIL);
  EXPECT_FALSE(rows);
  EXPECT_FALSE(ids);
  EXPECT_EQ(CreateIdListEnumerator(nullptr, 1, ids.Reset()), E_FAIL);
  EXPECT_EQ(CreateIdListCursor(nullptr, nullptr, 1, VARIANT_TRUE, VARIANT_FALSE, VARIANT_FALSE, rows.Reset()), E_FAIL);
  // A missing output pointer gives E_POINTER, unlike the E_FAIL for a missing selection.
  EXPECT_EQ(CreateIdListCursor(held.Get(), nullptr, 1, VARIANT_TRUE, VARIANT_FALSE, VARIANT_FALSE, nullptr), E_POINTER);
  // Positions past the held rows fail the walk.
  ASSERT_EQ(CreateIdListEnumerator(held.Get(), 5, ids.Reset()), S_OK);
  LONG id = 0;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ids->Next(&id), S_OK);
  // The count of 5 was accepted although three rows are held. The fourth step fails with E_FAIL
  // instead of ending with S_FALSE, so a caller can tell a broken walk from a finished one. The ID
  // is set to -1, so the third row's ID is not taken for a fourth member.
  EXPECT_EQ(ids->Next(&id), E_FAIL);
  EXPECT_EQ(id, -1);
}

}  // namespace
