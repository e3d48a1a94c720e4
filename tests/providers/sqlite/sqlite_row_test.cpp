// The provider's plain rows and row buffers: values put or set directly are what Store writes, the
// object ID of a row not stored yet, a plain row answering nothing of a class's rows, a class's row
// buffer belonging to no table; and insert cursors inserting under a preset ID with the table's own
// IDs staying above it.
#include <functional>

#include "interfaces/editing.h"
#include "sqlite/sqlite_errors.h"
#include "sqlite/sqlite_row.h"
#include "test_support/sqlite_fixture.h"

namespace sqlite_test {
namespace {

class SqliteRowTest : public SqliteTest {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    table_ = CreatePlainTable(u"LOTS", MakeFields({{u"OBJECTID", kFieldTypeOID},
                                              {u"NAME", kFieldTypeString, 20},
                                              {u"CODE", kFieldTypeInteger, 0, false}}));
    ASSERT_TRUE(table_);
    id_ = Insert(table_.Get(), {Variant(), Variant(u"old"), Variant(int32_t(1))});
  }
  InterfacePtr<IStoredRow> Fetched() {
    InterfacePtr<IStoredRow> row;
    EXPECT_EQ(table_->GetRow(id_, row.Reset()), S_OK);
    return row;
  }
  std::vector<Variant> Stored(LONG position) { return Column(table_.Get(), Filter(u"OBJECTID > 0").Get(), position); }

  InterfacePtr<IRowTable> table_;
  LONG id_ = -1;
};

// Store writes the values put or set directly since the row was read, and nothing else.
TEST_F(SqliteRowTest, PutAndDirectValuesAreWhatStoreWrites) {
  struct Case {
    const char* what;
    std::function<void(IStoredRow*)> change;
    const char16_t* stored;
  };
  const Case cases[] = {
      {"put", [](IStoredRow* r) { r->PutValue(1, Variant(u"put")); }, u"put"},
      {"direct", [](IStoredRow* r) { As<IRowDirectValues>(r)->SetValueDirect(1, Variant(u"direct")); }, u"direct"},
      {"nothing", [](IStoredRow*) {}, u"other"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto row = Fetched();
    c.change(row.Get());
    ASSERT_EQ(Execute(u"UPDATE LOTS SET NAME = 'other', CODE = 2"), S_OK);  // what a stale write would undo
    EXPECT_EQ(row->Store(), S_OK);
    EXPECT_EQ(Stored(1), std::vector<Variant>{Variant(c.stored)});
    EXPECT_EQ(Stored(2), std::vector<Variant>{Variant(int32_t(2))});
    ASSERT_EQ(Execute(u"UPDATE LOTS SET NAME = 'old', CODE = 1"), S_OK);
  }
}

// Direct values are converted and checked as put values are, without the editable check; the
// object ID goes into its cell unmarked, and a row not stored yet answers it as its ID.
TEST_F(SqliteRowTest, DirectValuesAndPresetObjectIds) {
  auto row = Fetched();
  auto direct = As<IRowDirectValues>(row);
  EXPECT_EQ(direct->SetValueDirect(2, Variant(u"12")), S_OK);
  EXPECT_EQ(ValueOf(row.Get(), 2), Variant(int32_t(12)));
  EXPECT_EQ(direct->SetValueDirect(2, Variant(u"abc")), kValueTypeIncompatible);
  Variant null;
  null.vt = VT_NULL;
  EXPECT_EQ(direct->SetValueDirect(2, null), kFieldNotNullable);
  EXPECT_EQ(direct->SetValueDirect(3, Variant(u"x")), E_FAIL);
  EXPECT_EQ(direct->SetValueDirect(0, Variant(int32_t(99))), S_OK);  // the key: set, never written
  EXPECT_EQ(row->Store(), S_OK);
  EXPECT_EQ(Ids(table_.Get(), nullptr), std::vector<LONG>{id_});
  EXPECT_EQ(Stored(2), std::vector<Variant>{Variant(int32_t(12))});

  InterfacePtr<IStoredRow> fresh;
  ASSERT_EQ(table_->CreateRow(fresh.Reset()), S_OK);
  LONG oid = 0;
  VARIANT_BOOL has = VARIANT_TRUE;
  EXPECT_EQ(fresh->OID(&oid), E_FAIL);
  EXPECT_EQ(As<IRowDirectValues>(fresh)->SetObjectID(40), S_OK);
  EXPECT_EQ(fresh->OID(&oid), S_OK);
  EXPECT_EQ(oid, 40);
  EXPECT_EQ(fresh->HasOID(&has), S_OK);
  EXPECT_EQ(has, VARIANT_TRUE);
  EXPECT_EQ(ValueOf(fresh.Get(), 0), Variant(int32_t(40)));
  EXPECT_EQ(As<IRowDirectValues>(row)->SetObjectID(41), S_OK);  // a stored row keeps its ID
  EXPECT_EQ(row->OID(&oid), S_OK);
  EXPECT_EQ(oid, id_);

  // A search's row carries only what it fetched.
  InterfacePtr<IRowCursor> cursor;
  ASSERT_EQ(table_->Search(Filter(u"", u"NAME").Get(), VARIANT_FALSE, cursor.Reset()), S_OK);
  InterfacePtr<IStoredRow> partial;
  ASSERT_EQ(cursor->NextRow(partial.Reset()), S_OK);
  EXPECT_EQ(As<IRowDirectValues>(partial)->SetValueDirect(2, Variant(int32_t(3))), E_FAIL);
}

// A plain table's row answers none of the interfaces of a class's rows, and IObjectRow only as part
// of IFeatureRow; a row deleted refuses its values and its store.
TEST_F(SqliteRowTest, APlainRowIsNoClassRow) {
  auto row = Fetched();
  for (const IID& iid : {IID_IRowSetup, IID_IRowStorage, IID_IRowEventHooks, IID_IValueChangeInfo,
                         IID_IBaselineValueControl, IID_IFieldChangeMarks, IID_IObjectRow, IID_IFeatureRow}) {
    InterfacePtr<IUnknown> face;
    EXPECT_EQ(row->QueryInterface(iid, reinterpret_cast<void**>(face.Reset())), E_NOINTERFACE);
  }
  InterfacePtr<IRowTable> table;
  EXPECT_EQ(row->Table(table.Reset()), S_OK);
  EXPECT_EQ(table.Get(), table_.Get());

  ASSERT_EQ(row->Delete(), S_OK);
  EXPECT_EQ(As<IRowDirectValues>(row)->SetValueDirect(1, Variant(u"x")), kRowDeleted);
  EXPECT_EQ(row->Store(), kRowDeleted);
  EXPECT_EQ(row->Delete(), kRowDeleted);
}

// A class's row buffer belongs to no table (its Table, Store and Delete fail: it leads nobody past
// the class to its storage) and carries its values into the class's insert cursor and updates.
TEST_F(SqliteRowTest, AClassRowBufferBelongsToNoTable) {
  auto lots = OpenTable(u"LOTS");  // the class
  InterfacePtr<IRowValues> buffer;
  ASSERT_EQ(lots->CreateRowBuffer(buffer.Reset()), S_OK);
  auto stored = As<IStoredRow>(buffer);
  InterfacePtr<IRowTable> table;
  EXPECT_EQ(stored->Table(table.Reset()), E_FAIL);
  EXPECT_EQ(stored->Store(), E_FAIL);
  EXPECT_EQ(stored->Delete(), E_FAIL);
  EXPECT_EQ(Ids(table_.Get(), nullptr), std::vector<LONG>{id_});

  ASSERT_EQ(buffer->PutValue(1, Variant(u"buffered")), S_OK);
  ASSERT_EQ(buffer->PutValue(2, Variant(int32_t(7))), S_OK);
  InterfacePtr<IRowCursor> cursor;
  ASSERT_EQ(lots->Insert(VARIANT_FALSE, cursor.Reset()), S_OK);
  Variant id;
  ASSERT_EQ(cursor->InsertRow(buffer.Get(), &id), S_OK);
  EXPECT_EQ(Ids(table_.Get(), Filter(u"NAME = 'buffered' AND CODE = 7").Get()), std::vector<LONG>{id.lVal});
  ASSERT_EQ(As<IRowDirectValues>(buffer)->SetValueDirect(1, Variant(u"updated")), S_OK);
  ASSERT_EQ(lots->UpdateSearchedRows(Filter(u"CODE = 7").Get(), buffer.Get()), S_OK);
  EXPECT_EQ(Ids(table_.Get(), Filter(u"NAME = 'updated'").Get()), std::vector<LONG>{id.lVal});
}

// A plain row reads its shape through its cursor: a geometry let go is imported anew for the next
// row (its spatial reference dropped), one a caller keeps keeps its point, and a row kept past a
// non-recycling cursor's move keeps its own shape.
TEST_F(SqliteRowTest, ShapesReadIntoGeometriesNobodyElseHolds) {
  auto poles = CreatePlainTable(u"POLES", MakeFields({{u"OBJECTID", kFieldTypeOID},
                                                     {u"SHAPE", kFieldTypeGeometry, 0, true, nullptr, kGeometryPoint}}));
  ASSERT_TRUE(poles);
  for (int n = 1; n <= 4; ++n) Insert(poles.Get(), {Variant(), Variant(static_cast<IUnknown*>(Point(n, 0).Get()))});
  auto x = [](IUnknown* shape) {
    double x = 0, y = 0;
    EXPECT_EQ(As<IPointCoords>(shape)->QueryCoords(&x, &y), S_OK);
    return x;
  };
  for (const VARIANT_BOOL recycling : {VARIANT_TRUE, VARIANT_FALSE}) {
    SCOPED_TRACE(recycling);
    InterfacePtr<IRowCursor> cursor;
    ASSERT_EQ(poles->Search(nullptr, recycling, cursor.Reset()), S_OK);
    InterfacePtr<IImportedGeometry> kept;
    std::vector<InterfacePtr<IStoredRow>> rows;
    InterfacePtr<IStoredRow> row;
    for (double expected = 1; cursor->NextRow(row.Reset()) == S_OK; ++expected) {
      ASSERT_NE(dynamic_cast<SqliteRow*>(row.Get()), nullptr);
      auto shape = As<IImportedGeometry>(ValueOf(row.Get(), 1).punkVal);
      InterfacePtr<ISpatialReference> reference;
      ASSERT_EQ(shape->SpatialReference(reference.Reset()), S_OK);
      EXPECT_FALSE(reference) << expected;
      EXPECT_EQ(x(shape.Get()), expected);
      if (expected == 1) kept = shape;
      if (expected == 2) shape->SetSpatialReference(Create<ISpatialReference>(CLSID_SpatialReference).Get());
      if (!recycling) rows.push_back(row);
    }
    EXPECT_EQ(x(kept.Get()), 1.0);
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(x(ValueOf(rows[i].Get(), 1).punkVal), double(i + 1));
  }
}

// A row its caller still holds copies its values as the cursor steps on; one that cannot be read
// then (a shape whose stored bytes are no shape) answers, each time it is read later, what reading
// it on its record answered, never an empty value as though the row did not carry it.
TEST_F(SqliteRowTest, AHeldRowsUnreadableValueAnswersItsReadsFailure) {
  auto poles = CreatePlainTable(u"POLES", MakeFields({{u"OBJECTID", kFieldTypeOID},
                                                     {u"SHAPE", kFieldTypeGeometry, 0, true, nullptr, kGeometryPoint}}));
  ASSERT_TRUE(poles);
  for (int n = 1; n <= 2; ++n) Insert(poles.Get(), {Variant(), Variant(static_cast<IUnknown*>(Point(n, 0).Get()))});
  ASSERT_EQ(Execute(u"UPDATE POLES SET SHAPE = X'0102' WHERE OBJECTID = 1"), S_OK) << Utf16ToUtf8(PendingError());
  const auto readShape = [](IStoredRow* row) {
    Variant shape;
    const HRESULT hr = row->GetValue(1, &shape);
    return std::to_string(hr) + " vt " + std::to_string(shape.vt);
  };
  InterfacePtr<IRowCursor> cursor;
  InterfacePtr<IStoredRow> held, next;
  ASSERT_EQ(poles->Search(nullptr, VARIANT_FALSE, cursor.Reset()), S_OK);
  ASSERT_EQ(cursor->NextRow(held.Reset()), S_OK);
  ASSERT_NE(dynamic_cast<SqliteRow*>(held.Get()), nullptr);
  const std::string failure = readShape(held.Get());
  ASSERT_NE(failure.substr(0, failure.find(' ')), "0") << "the spoilt shape reads";
  ASSERT_EQ(poles->Search(nullptr, VARIANT_FALSE, cursor.Reset()), S_OK);
  ASSERT_EQ(cursor->NextRow(held.Reset()), S_OK);
  ASSERT_EQ(cursor->NextRow(next.Reset()), S_OK);
  EXPECT_EQ(readShape(held.Get()), failure);
  EXPECT_EQ(readShape(held.Get()), failure);
  EXPECT_EQ(readShape(next.Get()), "0 vt 13");
}

// An insert cursor inserts a buffer under the ID in its object-ID cell; the table's own IDs stay
// above it; an ID in use, a buffer without an ID and a cursor of another kind are refused.
TEST_F(SqliteRowTest, InsertCursorsInsertUnderAPresetId) {
  for (const VARIANT_BOOL buffering : {VARIANT_FALSE, VARIANT_TRUE}) {
    SCOPED_TRACE(buffering);
    const LONG preset = buffering ? 80 : 60;
    InterfacePtr<IRowValues> buffer;
    InterfacePtr<IRowCursor> cursor;
    ASSERT_EQ(table_->CreateRowBuffer(buffer.Reset()), S_OK);
    ASSERT_EQ(table_->Insert(buffering, cursor.Reset()), S_OK);
    auto control = As<ICursorNotifyControl>(cursor);
    EXPECT_EQ(control->StartClassNotifications(), S_OK);
    EXPECT_EQ(control->InsertWithPresetId(buffer.Get()), E_FAIL);  // no ID in the cell
    ASSERT_EQ(As<IRowDirectValues>(buffer)->SetValueDirect(1, Variant(u"preset")), S_OK);
    ASSERT_EQ(As<IRowDirectValues>(buffer)->SetValueDirect(2, Variant(int32_t(5))), S_OK);
    ASSERT_EQ(As<IRowDirectValues>(buffer)->SetObjectID(preset), S_OK);
    EXPECT_EQ(control->InsertWithPresetId(buffer.Get()), S_OK);
    EXPECT_EQ(control->InsertWithPresetId(buffer.Get()), kRowOidExists);
    EXPECT_EQ(cursor->Flush(), S_OK);
    EXPECT_EQ(Insert(table_.Get(), {Variant(), Variant(), Variant(int32_t(1))}), preset + 1);
  }
  EXPECT_EQ(Ids(table_.Get(), Filter(u"NAME = 'preset'").Get()), (std::vector<LONG>{60, 80}));

  InterfacePtr<IRowCursor> search;
  ASSERT_EQ(table_->Search(nullptr, VARIANT_TRUE, search.Reset()), S_OK);
  InterfacePtr<IRowValues> buffer;
  ASSERT_EQ(table_->CreateRowBuffer(buffer.Reset()), S_OK);
  EXPECT_EQ(As<ICursorNotifyControl>(search)->InsertWithPresetId(buffer.Get()), kCursorWrongMode);

  // A table without an object-ID field has no ID to insert under.
  auto plain = CreateTable(u"PLAIN", MakeFields({{u"NAME", kFieldTypeString, 20}}));
  InterfacePtr<IRowCursor> inserter;
  ASSERT_EQ(plain->Insert(VARIANT_FALSE, inserter.Reset()), S_OK);
  ASSERT_EQ(plain->CreateRowBuffer(buffer.Reset()), S_OK);
  EXPECT_EQ(As<ICursorNotifyControl>(inserter)->InsertWithPresetId(buffer.Get()), kNoOidField);
  EXPECT_EQ(As<IRowDirectValues>(buffer)->SetObjectID(3), E_FAIL);
}

}  // namespace
}  // namespace sqlite_test
