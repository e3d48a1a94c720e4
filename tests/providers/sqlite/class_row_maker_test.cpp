// The rows an object class of the provider hands out (ClassRowMaker): objects of the class's
// instance class bound to the class, fetched without change marks or baselines, with cells only
// for the fields a search fetched; recycling cursors refill one object, and its shape only while
// nobody else holds it; values are read when first asked, each from the row's own record, and a
// value that cannot be read fails only its own read; plain GDB_ tables keep the provider's own rows;
// blobs and shapes survive a store and a fetch; set deletes by bound IDs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interfaces/classes.h"
#include "sqlite/sqlite_row.h"
#include "sqlite/sqlite_table.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/memory_blob_stream.h"
#include "wendle/object_set.h"

namespace {

using namespace sqlite_test;

class ClassRowMakerTest : public SqliteTest {
 protected:
  InterfacePtr<IRowTable> Parcels() {
    auto table = CreateTable(u"Parcels", MakeFields({{u"OBJECTID", kFieldTypeOID},
                                                     {u"NAME", kFieldTypeString, 20},
                                                     {u"DATA", kFieldTypeBlob},
                                                     {u"SHAPE", kFieldTypeGeometry, 0, true, nullptr, kGeometryPoint}}));
    for (int n = 1; n <= 3; ++n) Insert(table.Get(), {Variant(), Variant(std::u16string_view(u"p")), Variant(), Variant()});
    return table;
  }
  // The feature class Poles (OBJECTID, NAME, DATA, SHAPE) with `count` rows: NAME "p<n>", DATA three
  // bytes, SHAPE the point (n, 0).
  InterfacePtr<IRowTable> NamedPoles(int count) {
    auto table = CreateTable(u"Poles", MakeFields({{u"OBJECTID", kFieldTypeOID},
                                                   {u"NAME", kFieldTypeString, 20},
                                                   {u"DATA", kFieldTypeBlob},
                                                   {u"SHAPE", kFieldTypeGeometry, 0, true, nullptr, kGeometryPoint}}));
    for (int n = 1; n <= count; ++n) {
      auto blob = Create<IMemoryBlobStream>(CLSID_MemoryBlobStream);
      EXPECT_EQ(As<IStream>(blob)->Write("abc", 3, nullptr), S_OK);
      const std::u16string name = u"p" + Wide(std::to_string(n));
      Insert(table.Get(), {Variant(), Variant(std::u16string_view(name)), Variant(static_cast<IUnknown*>(blob.Get())),
                           Variant(static_cast<IUnknown*>(Point(n, 0).Get()))});
    }
    return table;
  }
  // A row of NamedPoles as "<NAME>@<x>".
  static std::string PoleText(IStoredRow* row) {
    const Variant name = ValueOf(row, 1);
    InterfacePtr<IImportedGeometry> shape;
    EXPECT_EQ(As<IFeatureRow>(row)->Shape(shape.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    double x = -1, y = -1;
    if (shape) As<IPointCoords>(shape)->QueryCoords(&x, &y);
    return (name.vt == VT_BSTR ? Utf16ToUtf8(name.bstrVal) : "?") + "@" + std::to_string(int(x));
  }
  static std::vector<InterfacePtr<IStoredRow>> Walk(IRowTable* table, IRowFilter* filter, VARIANT_BOOL recycling,
                                                   std::vector<IStoredRow*>* objects) {
    InterfacePtr<IRowCursor> cursor;
    EXPECT_EQ(table->Search(filter, recycling, cursor.Reset()), S_OK);
    std::vector<InterfacePtr<IStoredRow>> kept;
    InterfacePtr<IStoredRow> row;
    while (cursor->NextRow(row.Reset()) == S_OK) {
      objects->push_back(row.Get());
      if (!recycling) kept.push_back(row);
    }
    return kept;
  }
};

TEST_F(ClassRowMakerTest, ClassRowsAreBoundFeaturesFetchedUnmarked) {
  auto parcels = Parcels();
  InterfacePtr<IStoredRow> row;
  ASSERT_EQ(parcels->GetRow(2, row.Reset()), S_OK);
  EXPECT_EQ(dynamic_cast<SqliteRow*>(row.Get()), nullptr);
  EXPECT_TRUE(InterfacePtr<IRowShapeBinding>::ConstructQuery(row));  // a Feature
  InterfacePtr<IRowTable> table;
  ASSERT_EQ(row->Table(table.Reset()), S_OK);
  EXPECT_TRUE(table.EqualIdentity(parcels));
  LONG oid = 0;
  EXPECT_EQ(row->OID(&oid), S_OK);
  EXPECT_EQ(oid, 2);
  for (LONG field = 0; field < 4; ++field) {
    VARIANT_BOOL changed = VARIANT_TRUE;
    LONG mark = -1;
    EXPECT_EQ(As<IValueChangeInfo>(row)->ValueChanged(field, &changed), S_OK);
    EXPECT_EQ(changed, VARIANT_FALSE) << field;
    EXPECT_EQ(As<IFieldChangeMarks>(row)->GetChangeMark(field, &mark), S_OK);
    EXPECT_EQ(mark, 0) << field;
  }
  // A sub-field search fetches cells only for the fields it names (and the object ID).
  InterfacePtr<IRowCursor> cursor;
  ASSERT_EQ(parcels->Search(Filter(u"OBJECTID = 1", u"NAME").Get(), VARIANT_FALSE, cursor.Reset()), S_OK);
  ASSERT_EQ(cursor->NextRow(row.Reset()), S_OK);
  LONG mark = -1;
  EXPECT_EQ(As<IFieldChangeMarks>(row)->GetChangeMark(2, &mark), S_FALSE);  // DATA: no cell
  EXPECT_EQ(ValueOf(row.Get(), 1), Variant(std::u16string_view(u"p")));
  EXPECT_EQ(ValueOf(row.Get(), 2).vt, VT_EMPTY);
}

TEST_F(ClassRowMakerTest, PlainSystemTablesKeepTheProvidersRows) {
  auto release = OpenTable(u"GDB_Release");
  ASSERT_TRUE(release);
  InterfacePtr<IRowCursor> cursor;
  ASSERT_EQ(release->Search(nullptr, VARIANT_FALSE, cursor.Reset()), S_OK);
  InterfacePtr<IStoredRow> row;
  ASSERT_EQ(cursor->NextRow(row.Reset()), S_OK);
  EXPECT_NE(dynamic_cast<SqliteRow*>(row.Get()), nullptr);
}

TEST_F(ClassRowMakerTest, RecyclingCursorsRefillOneObjectOthersMakeNewOnes) {
  auto parcels = Parcels();
  for (const VARIANT_BOOL recycling : {VARIANT_TRUE, VARIANT_FALSE}) {
    std::vector<IStoredRow*> objects;
    auto kept = Walk(parcels.Get(), nullptr, recycling, &objects);
    ASSERT_EQ(objects.size(), 3u);
    if (recycling) {
      EXPECT_EQ(objects[0], objects[2]);
    } else {
      EXPECT_NE(objects[0], objects[1]);
      EXPECT_NE(objects[1], objects[2]);
      LONG oid = 0;
      EXPECT_EQ(kept[0]->OID(&oid), S_OK);
      EXPECT_EQ(oid, 1);  // a row kept keeps its own values
    }
  }
}

// A recycled row reads each text as stored, on both of its roads: straight into the caller's value
// (a text nobody read before) and into the text its cell holds, resized (a text whose baseline is
// kept first): every length, the empty text, NULL and a text beyond ASCII, and a value a caller
// copied out of an earlier row keeps its text.
TEST_F(ClassRowMakerTest, RecyclingRereadsTextsOfEveryLength) {
  auto parcels = CreateTable(u"Parcels", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"NAME", kFieldTypeString, 20}}));
  const std::vector<const char16_t*> names = {u"short", u"a much longer text", u"", u"Stra\u00dfe", nullptr, u"x"};
  for (const char16_t* name : names) Insert(parcels.Get(), {Variant(), name ? Variant(std::u16string_view(name)) : Variant()});
  InterfacePtr<IRowCursor> cursor;
  ASSERT_EQ(parcels->Search(nullptr, VARIANT_TRUE, cursor.Reset()), S_OK);
  InterfacePtr<IStoredRow> row;
  Variant first;
  size_t n = 0;
  for (; cursor->NextRow(row.Reset()) == S_OK; ++n) {
    ASSERT_LT(n, names.size());
    if (n % 2) {
      ASSERT_EQ(As<IBaselineValueControl>(row)->KeepBaselineValue(1, VARIANT_TRUE), S_OK) << n;
    }
    const Variant name = ValueOf(row.Get(), 1);
    if (!names[n]) {
      EXPECT_EQ(name.vt, VT_NULL);
      continue;
    }
    ASSERT_EQ(name.vt, VT_BSTR) << n;
    EXPECT_EQ(std::u16string(name.bstrVal, SysStringLen(name.bstrVal)), names[n]) << n;
    if (n == 0) first = name;
  }
  EXPECT_EQ(n, names.size());
  EXPECT_EQ(std::u16string(first.bstrVal, SysStringLen(first.bstrVal)), u"short");
}

// A recycled row reads each shape into the geometry it holds only while nobody else holds that: a
// shape a caller kept keeps its point, one given a spatial reference and let go is read as new (no
// reference), and every row reads its own point unchanged. Each refill starts without a baseline
// extent, as a new row does, though the last row's shape was asked for (which fills it).
TEST_F(ClassRowMakerTest, RecyclingRereadsShapesNobodyElseHolds) {
  auto poles = CreateTable(u"Poles", MakeFields({{u"OBJECTID", kFieldTypeOID},
                                                 {u"SHAPE", kFieldTypeGeometry, 0, true, nullptr, kGeometryPoint}}));
  for (int n = 1; n <= 4; ++n) Insert(poles.Get(), {Variant(), Variant(static_cast<IUnknown*>(Point(n, 0).Get()))});
  InterfacePtr<IRowCursor> cursor;
  ASSERT_EQ(poles->Search(nullptr, VARIANT_TRUE, cursor.Reset()), S_OK);
  InterfacePtr<IImportedGeometry> kept;
  InterfacePtr<IStoredRow> row;
  double expected = 1;
  for (; cursor->NextRow(row.Reset()) == S_OK; ++expected) {
    VARIANT_BOOL changed = VARIANT_TRUE;
    ASSERT_EQ(As<IShapeChangeInfo>(row)->ShapeChanged(&changed), S_OK);
    EXPECT_EQ(changed, VARIANT_FALSE) << expected;
    auto shape = As<IImportedGeometry>(ValueOf(row.Get(), 1).punkVal);
    InterfacePtr<ISpatialReference> reference;
    ASSERT_EQ(shape->SpatialReference(reference.Reset()), S_OK);
    EXPECT_FALSE(reference) << expected;
    double x = 0, y = 0;
    ASSERT_EQ(As<IPointCoords>(shape)->QueryCoords(&x, &y), S_OK);
    EXPECT_EQ(x, expected);
    WKSEnvelope extent{};
    ASSERT_EQ(As<IBaselineShapeControl>(row)->GetBaselineExtent(&extent), S_OK);
    EXPECT_TRUE(extent.IsEmpty()) << expected;
    InterfacePtr<IImportedGeometry> asked;
    ASSERT_EQ(As<IFeatureRow>(row)->Shape(asked.Reset()), S_OK);
    ASSERT_EQ(As<IBaselineShapeControl>(row)->GetBaselineExtent(&extent), S_OK);
    EXPECT_EQ(extent.XMin, expected);
    if (expected == 1) kept = shape;
    if (expected == 2) shape->SetSpatialReference(Create<ISpatialReference>(CLSID_SpatialReference).Get());
  }
  EXPECT_EQ(expected, 5.0);
  double x = 0, y = 0;
  ASSERT_EQ(As<IPointCoords>(kept)->QueryCoords(&x, &y), S_OK);
  EXPECT_EQ(x, 1.0);
}

// Rows read their values when first asked, each from the record it was made from: rows a caller
// keeps past the cursor's next step, its end or its release (recycling or not), and reads only
// then (or reads its name before the step too), hold their own names and points.
TEST_F(ClassRowMakerTest, RowsKeptPastTheirStepReadTheirOwnRecord) {
  auto poles = NamedPoles(3);
  struct Case {
    VARIANT_BOOL recycling;
    bool releaseCursor;
    bool readNameFirst;
  };
  for (const Case c : {Case{VARIANT_FALSE, false, false}, Case{VARIANT_FALSE, true, false},
                       Case{VARIANT_TRUE, false, false}, Case{VARIANT_TRUE, true, false},
                       Case{VARIANT_TRUE, false, true}, Case{VARIANT_FALSE, true, true}}) {
    InterfacePtr<IRowCursor> cursor;
    ASSERT_EQ(poles->Search(nullptr, c.recycling, cursor.Reset()), S_OK);
    std::vector<InterfacePtr<IStoredRow>> kept;
    InterfacePtr<IStoredRow> row;
    while (cursor->NextRow(row.Reset()) == S_OK) {
      if (c.readNameFirst) {
        EXPECT_EQ(ValueOf(row.Get(), 1).vt, VT_BSTR);
      }
      kept.push_back(row);
    }
    if (c.releaseCursor) cursor = nullptr;
    ASSERT_EQ(kept.size(), 3u);
    for (size_t i = 0; i < kept.size(); ++i)
      EXPECT_EQ(PoleText(kept[i].Get()), "p" + std::to_string(i + 1) + "@" + std::to_string(i + 1))
          << c.recycling << c.releaseCursor << c.readNameFirst;
  }
}

// A recycled row its caller changed starts the next record clean: the name, the blob's baseline and
// change mark and the shape changed on the first row leave no change, mark, baseline or baseline
// extent on the rows after it, which read their own ID, name and point.
TEST_F(ClassRowMakerTest, ARecycledRowStartsEachRecordUnchanged) {
  auto poles = NamedPoles(3);
  InterfacePtr<IRowCursor> cursor;
  ASSERT_EQ(poles->Search(nullptr, VARIANT_TRUE, cursor.Reset()), S_OK);
  InterfacePtr<IStoredRow> row;
  ASSERT_EQ(cursor->NextRow(row.Reset()), S_OK);
  IStoredRow* const first = row.Get();
  ASSERT_EQ(row->PutValue(1, Variant(std::u16string_view(u"changed"))), S_OK);
  ASSERT_EQ(As<IBaselineValueControl>(row)->KeepBaselineValue(2, VARIANT_TRUE), S_OK);
  ASSERT_EQ(As<IFieldChangeMarks>(row)->SetChangeMark(2, 5), S_OK);
  ASSERT_EQ(As<IFeatureRow>(row)->SetShape(Point(9, 9).Get()), S_OK) << Utf16ToUtf8(PendingError());
  for (LONG expected = 2; cursor->NextRow(row.Reset()) == S_OK; ++expected) {
    EXPECT_EQ(row.Get(), first);
    LONG oid = 0;
    EXPECT_EQ(row->OID(&oid), S_OK);
    EXPECT_EQ(oid, expected);
    for (LONG field = 0; field < 4; ++field) {
      VARIANT_BOOL changed = VARIANT_TRUE;
      LONG mark = -1;
      EXPECT_EQ(As<IValueChangeInfo>(row)->ValueChanged(field, &changed), S_OK);
      EXPECT_EQ(changed, VARIANT_FALSE) << expected << " " << field;
      EXPECT_EQ(As<IFieldChangeMarks>(row)->GetChangeMark(field, &mark), S_OK);
      EXPECT_EQ(mark, 0) << expected << " " << field;
    }
    VARIANT_BOOL shapeChanged = VARIANT_TRUE;
    EXPECT_EQ(As<IShapeChangeInfo>(row)->ShapeChanged(&shapeChanged), S_OK);
    EXPECT_EQ(shapeChanged, VARIANT_FALSE) << expected;
    WKSEnvelope extent{};
    ASSERT_EQ(As<IBaselineShapeControl>(row)->GetBaselineExtent(&extent), S_OK);
    EXPECT_TRUE(extent.IsEmpty()) << expected;
    EXPECT_EQ(PoleText(row.Get()), "p" + std::to_string(expected) + "@" + std::to_string(expected));
  }
}

// A row changed without reading its other values writes only the change: through an update cursor
// and through its own Store, the name changes and the point and blob, never read, stay as stored.
TEST_F(ClassRowMakerTest, RowsChangedWithoutReadingTheRestKeepTheirStoredValues) {
  auto poles = NamedPoles(2);
  InterfacePtr<IRowCursor> cursor;
  ASSERT_EQ(poles->Update(Filter(u"OBJECTID = 1").Get(), VARIANT_TRUE, cursor.Reset()), S_OK);
  InterfacePtr<IStoredRow> row;
  ASSERT_EQ(cursor->NextRow(row.Reset()), S_OK);
  ASSERT_EQ(row->PutValue(1, Variant(std::u16string_view(u"u1"))), S_OK);
  ASSERT_EQ(cursor->UpdateRow(row.Get()), S_OK) << Utf16ToUtf8(PendingError());
  cursor = nullptr;
  ASSERT_EQ(poles->Search(Filter(u"OBJECTID = 2").Get(), VARIANT_FALSE, cursor.Reset()), S_OK);
  ASSERT_EQ(cursor->NextRow(row.Reset()), S_OK);
  ASSERT_EQ(row->PutValue(1, Variant(std::u16string_view(u"s2"))), S_OK);
  ASSERT_EQ(row->Store(), S_OK) << Utf16ToUtf8(PendingError());
  cursor = nullptr;
  row = nullptr;
  Reopen();
  poles = OpenTable(u"Poles");
  std::vector<std::string> read;
  ASSERT_EQ(poles->Search(nullptr, VARIANT_TRUE, cursor.Reset()), S_OK);
  while (cursor->NextRow(row.Reset()) == S_OK) read.push_back(PoleText(row.Get()));
  EXPECT_EQ(read, (std::vector<std::string>{"u1@1", "s2@2"}));
  EXPECT_EQ(PlainConnection(path_).Rows("SELECT length(DATA) FROM Poles"), (std::vector<std::string>{"3", "3"}));
}

// A stored shape the geometry library cannot read fails its own read only: the search hands the
// row out, its name reads, and its shape answers the failure with error information, before and
// after the cursor moved on; so does every other read of the shape (its extent, its spatial
// reference's test), none of which may answer as for a row without a shape.
TEST_F(ClassRowMakerTest, AnUnreadableShapeFailsOnlyItsOwnRead) {
  auto poles = NamedPoles(2);
  ASSERT_EQ(Execute(u"UPDATE Poles SET SHAPE = x'0102' WHERE OBJECTID = 1"), S_OK) << Utf16ToUtf8(PendingError());
  InterfacePtr<IRowCursor> cursor;
  ASSERT_EQ(poles->Search(nullptr, VARIANT_FALSE, cursor.Reset()), S_OK);
  InterfacePtr<IStoredRow> first, second;
  ASSERT_EQ(cursor->NextRow(first.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(ValueOf(first.Get(), 1), Variant(std::u16string_view(u"p1")));
  for (const bool movedOn : {false, true}) {
    if (movedOn) {
      ASSERT_EQ(cursor->NextRow(second.Reset()), S_OK);
    }
    SetErrorInfo(0, nullptr);
    Variant shape;
    EXPECT_TRUE(FAILED(first->GetValue(3, &shape))) << movedOn;
    EXPECT_EQ(shape.vt, VT_EMPTY);
    EXPECT_FALSE(PendingError().empty()) << movedOn;
    InterfacePtr<IImportedShape> extent;
    EXPECT_TRUE(FAILED(As<IFeatureRow>(first)->Extent(extent.Reset()))) << movedOn;
    EXPECT_FALSE(extent) << movedOn;
    EXPECT_FALSE(PendingError().empty()) << movedOn;
    VARIANT_BOOL matches = VARIANT_TRUE;
    EXPECT_TRUE(FAILED(As<IFeatureSupport>(first)->ShapeSpatialReferenceMatches(&matches))) << movedOn;
    EXPECT_FALSE(PendingError().empty()) << movedOn;
  }
  EXPECT_EQ(PoleText(second.Get()), "p2@2");
}

TEST_F(ClassRowMakerTest, BlobsAndShapesSurviveAStoreAndAFetch) {
  auto parcels = Parcels();
  InterfacePtr<IStoredRow> row;
  ASSERT_EQ(parcels->GetRow(1, row.Reset()), S_OK);
  auto blob = Create<IMemoryBlobStream>(CLSID_MemoryBlobStream);
  ASSERT_EQ(As<IStream>(blob)->Write("a\0b", 3, nullptr), S_OK);
  ASSERT_EQ(row->PutValue(2, Variant(static_cast<IUnknown*>(blob.Get()))), S_OK);
  ASSERT_EQ(As<IFeatureRow>(row)->SetShape(Point(3, 4).Get()), S_OK);
  ASSERT_EQ(row->Store(), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(parcels->GetRow(1, row.Reset()), S_OK);
  VARIANT_BOOL shapeChanged = VARIANT_TRUE;  // a fetched shape is as stored (an update leaves it alone)
  ASSERT_EQ(As<IShapeChangeInfo>(row)->ShapeChanged(&shapeChanged), S_OK);
  EXPECT_EQ(shapeChanged, VARIANT_FALSE);
  auto stored = InterfacePtr<IMemoryBlobStream>::ConstructQuery(ValueOf(row.Get(), 2).punkVal);
  ASSERT_TRUE(stored);
  void* block = nullptr;
  uint32_t bytes = 0;
  ASSERT_EQ(stored->GetBuffer(&block, &bytes), S_OK);
  EXPECT_EQ(std::string(static_cast<const char*>(block), bytes), std::string("a\0b", 3));
  InterfacePtr<IImportedGeometry> shape;
  ASSERT_EQ(As<IFeatureRow>(row)->Shape(shape.Reset()), S_OK);
  double x = 0, y = 0;
  ASSERT_EQ(As<IPointCoords>(shape)->QueryCoords(&x, &y), S_OK);
  EXPECT_EQ(x * 10 + y, 34.0);
}

TEST_F(ClassRowMakerTest, ClassRowsFromASearchDeleteAsASetAndOneByOne) {
  auto parcels = Parcels();
  auto sets = As<IClassSetOperations>(parcels);
  PlainConnection plain(path_);
  for (const bool asSet : {true, false}) {
    if (!asSet) {
      for (int n = 1; n <= 3; ++n) Insert(parcels.Get(), {Variant(), Variant(std::u16string_view(u"q")), Variant(), Variant()});
    }
    auto objects = Create<IObjectSet>(CLSID_ObjectSet);
    std::vector<IStoredRow*> seen;
    for (const auto& row : Walk(parcels.Get(), nullptr, VARIANT_FALSE, &seen)) ASSERT_EQ(objects->Add(row.Get()), S_OK);
    ASSERT_EQ(seen.size(), 3u);
    const HRESULT hr = asSet ? sets->DeleteSetWithParts(objects.Get()) : sets->DeleteObjectsOneByOne(objects.Get());
    EXPECT_EQ(hr, S_OK) << asSet << " " << Utf16ToUtf8(PendingError());
    EXPECT_EQ(plain.Rows("SELECT count(*) FROM PARCELS"), std::vector<std::string>{"0"}) << asSet;
  }
}

// A set deletes by bound IDs in batches (more rows than one batch holds, and a remainder): its rows
// and their spatial-index entries go, rows outside it stay, and a member deleted behind its back is
// passed over.
TEST_F(ClassRowMakerTest, ALargeSetDeletesItsRowsAndTheirIndexEntries) {
  auto poles = CreateTable(u"Poles", MakeFields({{u"OBJECTID", kFieldTypeOID},
                                                 {u"SHAPE", kFieldTypeGeometry, 0, true, nullptr, kGeometryPoint}}));
  const int count = int(SqliteTable::kDeleteBatch) + 7;
  auto transactions = As<IWorkspaceTransactions>(workspace_);
  ASSERT_EQ(transactions->StartTransaction(), S_OK);
  for (int n = 1; n <= count; ++n) Insert(poles.Get(), {Variant(), Variant(static_cast<IUnknown*>(Point(n, 0).Get()))});
  ASSERT_EQ(transactions->CommitTransaction(), S_OK);
  auto objects = Create<IObjectSet>(CLSID_ObjectSet);
  std::vector<IStoredRow*> seen;
  for (const auto& row : Walk(poles.Get(), Filter(u"OBJECTID > 2").Get(), VARIANT_FALSE, &seen))
    ASSERT_EQ(objects->Add(row.Get()), S_OK);
  PlainConnection plain(path_);
  plain.Rows("DELETE FROM Poles WHERE OBJECTID = 5");
  EXPECT_EQ(As<IClassSetOperations>(poles)->DeleteSetWithParts(objects.Get()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(plain.Rows("SELECT OBJECTID FROM Poles"), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(plain.Rows("SELECT id FROM KES_SI_Poles"), (std::vector<std::string>{"1", "2"}));
}

}  // namespace
