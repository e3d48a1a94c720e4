// Tables: the field definitions and every field type surviving a reopen, rows written and read
// through row objects and through search, update and insert cursors (buffered or not), the
// refusals of rows and cursors, and the table as a dataset.
#include <sqlite3.h>

#include "test_support/blob_bytes.h"
#include "ole/safearray.h"
#include "sqlite/sqlite_errors.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/memory_blob_stream.h"
#include "wendle/persistence.h"

namespace sqlite_test {
namespace {

using SqliteTableTest = SqliteTest;

// Tests that use these fields address them by position, so the order here is part of their
// expectations: 0 is the object ID, 1 the one field declared not nullable, 2 to 8 fields that may
// be NULL. A field put in the middle shifts the type table and the case positions below.
InterfacePtr<IFieldList> EveryType() {
  return MakeFields({{u"OBJECTID", kFieldTypeOID},
                     {u"SMALL", kFieldTypeSmallInteger, 0, false},
                     {u"WHOLE", kFieldTypeInteger},
                     {u"SINGLE", kFieldTypeSingle},
                     {u"DOUBLE", kFieldTypeDouble},
                     {u"NAME", kFieldTypeString, 40, true, u"Parcel name"},
                     {u"WHEN", kFieldTypeDate},
                     {u"SHAPE", kFieldTypeGeometry, 0, true, nullptr, kGeometryPoint},
                     {u"DATA", kFieldTypeBlob}});
}

// What the fields say of themselves, one line per field.
std::vector<std::string> Describe(IFieldList* fields) {
  // The checks in this function are EXPECT, not ASSERT, because a fatal googletest assertion
  // returns without a value and so compiles in void functions alone.
  std::vector<std::string> lines;
  LONG count = 0;
  EXPECT_EQ(fields->FieldCount(&count), S_OK);
  for (LONG i = 0; i < count; ++i) {
    InterfacePtr<IFieldDefinition> field;
    EXPECT_EQ(fields->FieldAt(i, field.Reset()), S_OK);
    BSTR name = nullptr, alias = nullptr;
    LONG type = 0, length = 0;
    VARIANT_BOOL nullable = VARIANT_FALSE;
    field->Name(&name);
    field->AliasName(&alias);
    field->Type(&type);
    field->Length(&length);
    field->IsNullable(&nullable);
    // Keeps -1 when the field hands out no geometry definition, so such a line ends in "g-1" and
    // can't be confused with one that has a geometry type.
    LONG geometryType = -1;
    InterfacePtr<IGeometryDefinition> geometry;
    if (SUCCEEDED(field->GeometryDefinition(geometry.Reset())) && geometry) geometry->GeometryType(&geometryType);
    // For the NAME field of EveryType the line starts "NAME/Parcel name", followed by the type
    // number, the length 40 and "null g-1". SMALL, declared with false, says "notnull" instead.
    // Two field lists compare equal when their lines do, in the same order.
    lines.push_back(Utf16ToUtf8(Take(name) + u"/" + Take(alias)) + " " + std::to_string(type) + " " +
                    std::to_string(length) + (nullable ? " null" : " notnull") + " g" + std::to_string(geometryType));
  }
  return lines;
}

// Wraps the bytes in a memory stream, the form in which a blob value is also read back. After
// Write the stream's position is at its end, so a round trip through the table also shows that the
// bytes are not taken from the current position onwards.
Variant Blob(const std::string& bytes) {
  InterfacePtr<IStream> stream;
  stream.Attach(CreateMemoryStream());
  ULONG written = 0;
  EXPECT_EQ(stream->Write(bytes.data(), ULONG(bytes.size()), &written), S_OK);
  return Variant(static_cast<IUnknown*>(stream.Get()));
}

// Compares the definitions with what the same table said of itself before the reopen, then reads
// one row with a value in each field and one with nothing but the required value.
TEST_F(SqliteTableTest, EveryFieldTypeAndDefinitionSurvivesAReopen) {
  auto table = CreateTable(u"Parcels", EveryType());
  InterfacePtr<IFieldList> created;
  ASSERT_EQ(table->Fields(created.Reset()), S_OK);
  // Kept as text, so the comparison after the reopen does not depend on the field objects of the
  // first session.
  const std::vector<std::string> before = Describe(created.Get());
  const DATE when = 43831.5;  // 2020-01-01 12:00
  Variant date;
  date.vt = VT_DATE;
  date.date = when;
  // The blob's string is built with an explicit length of 3. From the literal alone it would end
  // at the zero byte and hold just "a", and a store that cuts blobs at a zero would go unnoticed.
  const LONG full =
      Insert(table.Get(), {Variant(), Variant(int32_t(-7)), Variant(123456), Variant(1.5), Variant(2.25),
                           Variant(u"Ålesund"), date, Variant(Point(3, 4).Get()), Blob(std::string("a\0b", 3))});
  // SMALL has to be given because it may not be NULL. The values left out at the end of the list
  // are expected to read as NULL below.
  const LONG empty = Insert(table.Get(), {Variant(), Variant(int32_t(1))});
  table = nullptr;
  Reopen();
  // Opened in lower case although created as "Parcels": table names match ignoring case.
  table = OpenTable(u"parcels");
  InterfacePtr<IFieldList> reopened;
  ASSERT_EQ(table->Fields(reopened.Reset()), S_OK);
  EXPECT_EQ(Describe(reopened.Get()), before);

  InterfacePtr<IStoredRow> row;
  ASSERT_EQ(table->GetRow(full, row.Reset()), S_OK);
  // The types expected by position. SQLite has no small integer, single or date storage of its
  // own, so these have to come from the field definitions: -7 went in as a 32-bit integer and
  // returns as VT_I2, and 1.5 went in as a double and returns as VT_R4.
  const VARTYPE types[] = {VT_I4, VT_I2, VT_I4, VT_R4, VT_R8, VT_BSTR, VT_DATE, VT_UNKNOWN, VT_UNKNOWN};
  for (LONG i = 0; i < 9; ++i) EXPECT_EQ(ValueOf(row.Get(), i).vt, types[i]) << i;
  EXPECT_EQ(ValueOf(row.Get(), 0).lVal, full);
  EXPECT_EQ(ValueOf(row.Get(), 1).iVal, -7);
  EXPECT_EQ(ValueOf(row.Get(), 2).lVal, 123456);
  EXPECT_EQ(ValueOf(row.Get(), 3).fltVal, 1.5f);
  EXPECT_EQ(ValueOf(row.Get(), 4).dblVal, 2.25);
  EXPECT_EQ(std::u16string(ValueOf(row.Get(), 5).bstrVal), u"Ålesund");
  EXPECT_EQ(ValueOf(row.Get(), 6).date, when);
  auto point = InterfacePtr<IPointCoords>::ConstructQuery(ValueOf(row.Get(), 7).punkVal);
  ASSERT_TRUE(point);
  double x = 0, y = 0;
  EXPECT_EQ(point->QueryCoords(&x, &y), S_OK);
  // One sum checks both coordinates: 3 + 10 * 4 = 43, while swapped coordinates would give 4 + 10
  // * 3 = 34.
  EXPECT_EQ(x + 10 * y, 43.0);
  EXPECT_EQ(BytesOf(ValueOf(row.Get(), 8)), std::string("a\0b", 3));

  ASSERT_EQ(table->GetRow(empty, row.Reset()), S_OK);
  // Starts at 2 because position 0 holds the object ID and position 1 was given a value.
  for (LONG i = 2; i < 9; ++i) EXPECT_EQ(ValueOf(row.Get(), i).vt, VT_NULL) << i;
  auto feature = As<IFeatureRow>(row);
  InterfacePtr<IImportedGeometry> shape;
  EXPECT_EQ(feature->Shape(shape.Reset()), S_OK);  // a class's feature without a shape hands out none
  EXPECT_FALSE(shape);
}

// Puts good and bad values into a single buffer, then inserts it. What the stored row holds at the
// end shows that a refused value left the earlier one in place.
TEST_F(SqliteTableTest, BuffersTakeByteArraysAndConvertValuesOrRefuseThem) {
  auto table = CreateTable(u"T", EveryType());
  InterfacePtr<IRowValues> buffer;
  ASSERT_EQ(table->CreateRowBuffer(buffer.Reset()), S_OK);
  EXPECT_EQ(ValueOf(buffer.Get(), 2).vt, VT_EMPTY);  // a buffer starts empty
  Variant bytes;
  bytes.vt = VT_ARRAY | VT_UI1;
  // Two bytes, of which the next line sets the first. The second stays as the array was created
  // and is expected back as zero at the end of the test.
  bytes.parray = SafeArrayCreateVector(VT_UI1, 0, 2);
  static_cast<unsigned char*>(bytes.parray->pvData)[0] = 0xAB;
  // The order of the cases matters, since they share one buffer. Position 2 first takes "12" and
  // then refuses "twelve"; the stored row must still say 12.
  struct Case {
    LONG position;
    Variant value;
    HRESULT result;
  } cases[] = {
      {2, Variant(u"12"), S_OK},  // converted to the field's type
      {2, Variant(u"twelve"), kValueTypeIncompatible},
      {1, Variant(70000), kValueTypeIncompatible},  // beyond a small integer
      {0, Variant(5), kFieldNotEditable},           // the object ID
      {7, Variant(5), kValueTypeIncompatible},      // a shape must be a geometry
      {8, bytes, S_OK},                             // a blob may come as a byte array
      {9, Variant(1), E_FAIL},                      // no such position
  };
  Variant null;
  null.vt = VT_NULL;
  for (const Case& c : cases) {
    EXPECT_EQ(buffer->PutValue(c.position, c.value), c.result) << c.position;
    // A refusal has to leave an error description as well as its result code.
    if (FAILED(c.result)) {
      EXPECT_FALSE(PendingError().empty()) << c.position;
    }
  }
  // SMALL is the field declared not nullable, so an explicit NULL is refused as soon as it is put,
  // before an insert is tried.
  EXPECT_EQ(buffer->PutValue(1, null), kFieldNotNullable);
  PendingError();
  // Replaces nothing but the missing value: without it the required field would still be empty
  // when the buffer is inserted.
  EXPECT_EQ(buffer->PutValue(1, Variant(3)), S_OK);
  InterfacePtr<IRowCursor> cursor;
  ASSERT_EQ(table->Insert(VARIANT_FALSE, cursor.Reset()), S_OK);
  Variant id;
  ASSERT_EQ(cursor->InsertRow(buffer.Get(), &id), S_OK);
  InterfacePtr<IStoredRow> row;
  ASSERT_EQ(table->GetRow(id.lVal, row.Reset()), S_OK);
  EXPECT_EQ(ValueOf(row.Get(), 2).lVal, 12);
  EXPECT_EQ(BytesOf(ValueOf(row.Get(), 8)), std::string("\xAB\0", 2));
}

// Watches the file through a second connection, which sees committed rows and no others. The count
// it reports goes 0, 3, 4, 5 as the inserts are flushed, released with their cursor, or made
// without buffering.
TEST_F(SqliteTableTest, BufferedInsertsKnowTheirIdsAtOnceAndLandOnFlush) {
  auto table = CreateTable(u"T", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"N"}}));
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(Utf16ToUtf8(path_).c_str(), &other), SQLITE_OK);
  // Prepares and finalizes its statement on each call. A statement left open after its step would
  // hold its read transaction, which could show an old state in later counts and get in the way of
  // the writer's commit.
  auto othersSee = [&] {
    sqlite3_stmt* count = nullptr;
    sqlite3_prepare_v2(other, "SELECT count(*) FROM T", -1, &count, nullptr);
    sqlite3_step(count);
    const int rows = sqlite3_column_int(count, 0);
    sqlite3_finalize(count);
    return rows;
  };
  InterfacePtr<IRowCursor> cursor;
  InterfacePtr<IRowValues> buffer;
  ASSERT_EQ(table->Insert(VARIANT_TRUE, cursor.Reset()), S_OK);
  ASSERT_EQ(table->CreateRowBuffer(buffer.Reset()), S_OK);
  // The same buffer serves the three inserts, with 10, 20 and 30 put in turn. The IDs 1, 2 and 3
  // must come back straight from InsertRow, though no other connection can see the rows yet.
  for (LONG n = 1; n <= 3; ++n) {
    EXPECT_EQ(buffer->PutValue(1, Variant(int32_t(n * 10))), S_OK);
    Variant id;
    ASSERT_EQ(cursor->InsertRow(buffer.Get(), &id), S_OK);
    EXPECT_EQ(id.vt, VT_I4);
    EXPECT_EQ(id.lVal, n);
  }
  EXPECT_EQ(othersSee(), 0);
  EXPECT_EQ(cursor->Flush(), S_OK);
  EXPECT_EQ(othersSee(), 3);
  // A caller that does not want the new ID may pass null. The buffer still holds 30, so this adds
  // a fourth row with the same value.
  ASSERT_EQ(cursor->InsertRow(buffer.Get(), nullptr), S_OK);
  cursor = nullptr;  // releasing the cursor flushes too
  EXPECT_EQ(othersSee(), 4);
  // Unbuffered inserts land at once.
  Insert(table.Get(), {Variant(), Variant(50)});
  EXPECT_EQ(othersSee(), 5);
  sqlite3_close(other);
}

// Follows one row through its life: the first Store inserts it, the next one updates it, and
// Delete removes it through another object that stands for the same row.
TEST_F(SqliteTableTest, RowsStoreUpdateAndDeleteThemselves) {
  auto table = CreatePlainTable(u"T", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"N"}, {u"NAME", kFieldTypeString}}));
  InterfacePtr<IStoredRow> row;
  ASSERT_EQ(table->CreateRow(row.Reset()), S_OK);
  LONG oid = 0;
  EXPECT_EQ(row->OID(&oid), E_FAIL);  // not stored yet
  PendingError();
  EXPECT_EQ(row->PutValue(1, Variant(5)), S_OK);
  ASSERT_EQ(row->Store(), S_OK);
  EXPECT_EQ(row->OID(&oid), S_OK);
  EXPECT_EQ(oid, 1);
  // Store also fills the object ID into the row's own values, so position 0 agrees with OID
  // without reading the row again.
  EXPECT_EQ(ValueOf(row.Get(), 0).lVal, 1);
  // The row now has an ID, so this second Store must change row 1 and not insert another. Both 5
  // and "five" are then read from that one row.
  EXPECT_EQ(row->PutValue(2, Variant(u"five")), S_OK);
  ASSERT_EQ(row->Store(), S_OK);

  InterfacePtr<IStoredRow> again;
  ASSERT_EQ(table->GetRow(1, again.Reset()), S_OK);
  EXPECT_EQ(ValueOf(again.Get(), 1).lVal, 5);
  EXPECT_EQ(std::u16string(ValueOf(again.Get(), 2).bstrVal), u"five");
  InterfacePtr<IRowTable> owner;
  EXPECT_EQ(again->Table(owner.Reset()), S_OK);
  EXPECT_TRUE(owner.EqualIdentity(table));

  ASSERT_EQ(again->Delete(), S_OK);
  Variant value;
  // The object that deleted its row remembers it and refuses reads and stores with kRowDeleted.
  // The other object was not told, and learns it from the table with a different code,
  // kRowNotFound.
  EXPECT_EQ(again->GetValue(1, &value), kRowDeleted);
  EXPECT_EQ(again->Store(), kRowDeleted);
  EXPECT_EQ(row->Delete(), kRowNotFound);  // deleted through the other object
  PendingError();
  // Object IDs are never given out again.
  EXPECT_EQ(Insert(table.Get(), {Variant(), Variant(6)}), 2);
}

// Changes and deletes rows while the cursor is still walking over them, which must neither skip a
// row nor visit one twice.
TEST_F(SqliteTableTest, UpdateCursorsWriteAndDeleteTheRowsTheyChose) {
  auto table = CreateTable(u"T", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"N"}}));
  for (int n = 1; n <= 5; ++n) Insert(table.Get(), {Variant(), Variant(n)});
  InterfacePtr<IRowCursor> cursor;
  // Chooses the rows with N from 2 to 5, with recycling on. Row 1 stays outside and must come
  // through unchanged.
  ASSERT_EQ(table->Update(Filter(u"N >= 2").Get(), VARIANT_TRUE, cursor.Reset()), S_OK);
  InterfacePtr<IStoredRow> row;
  IStoredRow* previous = nullptr;  // not held, so that the cursor may refill the row
  while (cursor->NextRow(row.Reset()) == S_OK) {
    // Read before the change below, since both the choice of the row to delete and the new value
    // depend on the original number.
    const LONG n = ValueOf(row.Get(), 1).lVal;
    if (n == 3) {
      EXPECT_EQ(cursor->DeleteRow(), S_OK);
      continue;
    }
    EXPECT_EQ(row->PutValue(1, Variant(int32_t(n + 100))), S_OK);  // moves the row out of the filter
    EXPECT_EQ(cursor->UpdateRow(row.Get()), S_OK);
    // The old address is compared and not followed: it holds no reference, so the object behind it
    // might be gone if the cursor did not recycle.
    if (previous) {
      EXPECT_EQ(previous, row.Get());  // recycling: one row object
    }
    previous = row.Get();
  }
  std::vector<LONG> ns;
  for (const Variant& v : Column(table.Get(), nullptr, 1)) ns.push_back(v.lVal);
  // 1 was not chosen, 3 was deleted, and 2, 4 and 5 got 100 added once. A row visited a second
  // time would show as 202 or the like.
  EXPECT_EQ(ns, (std::vector<LONG>{1, 102, 104, 105}));

  // This object comes from the table and not from the cursor, so UpdateRow must refuse it whatever
  // row it stands for.
  InterfacePtr<IStoredRow> stranger;
  ASSERT_EQ(table->GetRow(1, stranger.Reset()), S_OK);
  ASSERT_EQ(table->Update(nullptr, VARIANT_FALSE, cursor.Reset()), S_OK);
  ASSERT_EQ(cursor->NextRow(row.Reset()), S_OK);
  EXPECT_EQ(cursor->UpdateRow(stranger.Get()), E_FAIL);  // not the current row
  PendingError();
}

// Recycling may reuse a row object just when nobody else holds it. The test keeps one row, lets go
// of another, and reads both after the cursor is gone.
TEST_F(SqliteTableTest, RowsKeepTheirValuesWhenTheCursorMovesOnOrGoes) {
  auto table = CreateTable(u"T", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"NAME", kFieldTypeString}}));
  for (const char16_t* name : {u"one", u"two", u"three"}) Insert(table.Get(), {Variant(), Variant(name)});
  InterfacePtr<IRowCursor> cursor;
  ASSERT_EQ(table->Search(nullptr, VARIANT_TRUE, cursor.Reset()), S_OK);
  InterfacePtr<IStoredRow> first, second;
  ASSERT_EQ(cursor->NextRow(first.Reset()), S_OK);
  ASSERT_EQ(cursor->NextRow(second.Reset()), S_OK);  // recycling, but the first is still held
  EXPECT_NE(first.Get(), second.Get());
  // Here the second row is let go by Reset before the call, so the cursor is free to refill it.
  // The first is held throughout and must go on saying "one".
  ASSERT_EQ(cursor->NextRow(second.Reset()), S_OK);
  // The temporary pointer lives until the end of the full expression, so the address passed stays
  // valid during the call.
  EXPECT_EQ(cursor->NextRow(InterfacePtr<IStoredRow>().Reset()), S_FALSE);
  // With the cursor released, the values below can't come from its statement any more; the rows
  // must hold their own.
  cursor = nullptr;
  EXPECT_EQ(std::u16string(ValueOf(first.Get(), 1).bstrVal), u"one");
  EXPECT_EQ(std::u16string(ValueOf(second.Get(), 1).bstrVal), u"three");
  // A row read from the table serves as the buffer of an insert into it.
  ASSERT_EQ(table->Insert(VARIANT_FALSE, cursor.Reset()), S_OK);
  Variant id;
  // The row passed in already carries object ID 1. The insert must ignore it and give the copy the
  // next ID, 4, which the query below looks for.
  ASSERT_EQ(cursor->InsertRow(first.Get(), &id), S_OK);
  EXPECT_EQ(std::u16string(Column(table.Get(), Filter(u"OBJECTID = 4").Get(), 1).at(0).bstrVal), u"one");
}

// A recycled row starts clean: no value put into, or read out of, the row before shows through,
// and a change made before the cursor moved is not stored with the next row.
TEST_F(SqliteTableTest, RecycledRowsCarryNothingOfThePreviousRow) {
  // The middle row has no name and no shape, between two rows that have both. Whatever a refilled
  // object keeps of the first row would show up in those two fields.
  auto table = CreateTable(u"T", MakeFields({{u"OBJECTID", kFieldTypeOID},
                                             {u"N"},
                                             {u"NAME", kFieldTypeString},
                                             {u"SHAPE", kFieldTypeGeometry}}));
  Insert(table.Get(), {Variant(), Variant(1), Variant(u"one"), Variant(Point(1, 1).Get())});
  Insert(table.Get(), {Variant(), Variant(2), Variant(), Variant()});
  Insert(table.Get(), {Variant(), Variant(3), Variant(u"three"), Variant(Point(3, 3).Get())});
  InterfacePtr<IRowCursor> cursor;
  ASSERT_EQ(table->Update(nullptr, VARIANT_TRUE, cursor.Reset()), S_OK);
  InterfacePtr<IStoredRow> row;
  ASSERT_EQ(cursor->NextRow(row.Reset()), S_OK);
  InterfacePtr<IImportedGeometry> shape;
  ASSERT_EQ(As<IFeatureRow>(row)->Shape(shape.Reset()), S_OK);  // kept in the row
  // Lets go of the test's own reference, so that what could show through in the next row is what
  // the row object kept.
  shape = nullptr;
  EXPECT_EQ(row->PutValue(1, Variant(100)), S_OK);  // changed, never stored
  // A bare address, not counted as a reference, so remembering it does not stop the cursor from
  // recycling the object.
  IStoredRow* first = row.Get();
  ASSERT_EQ(cursor->NextRow(row.Reset()), S_OK);
  EXPECT_EQ(row.Get(), first);  // the same object, refilled
  EXPECT_EQ(ValueOf(row.Get(), 1), Variant(2));
  EXPECT_EQ(ValueOf(row.Get(), 2).vt, VT_NULL);
  EXPECT_EQ(ValueOf(row.Get(), 3).vt, VT_NULL);
  // The call succeeds with no shape. A shape kept from the first row and not cleared would be
  // handed out here.
  EXPECT_EQ(As<IFeatureRow>(row)->Shape(shape.Reset()), S_OK);
  EXPECT_FALSE(shape);
  EXPECT_EQ(row->PutValue(2, Variant(u"two")), S_OK);
  EXPECT_EQ(cursor->UpdateRow(row.Get()), S_OK);  // writes NAME only
  ASSERT_EQ(cursor->NextRow(row.Reset()), S_OK);
  EXPECT_EQ(row.Get(), first);
  EXPECT_EQ(std::u16string(ValueOf(row.Get(), 2).bstrVal), u"three");
  EXPECT_EQ(cursor->UpdateRow(row.Get()), S_OK);  // nothing changed: nothing written
  cursor = nullptr;
  std::vector<LONG> ns;
  for (const Variant& v : Column(table.Get(), nullptr, 1)) ns.push_back(v.lVal);
  // The 100 put into the first row was dropped when the cursor moved on. Stored late, it would
  // stand in place of the 1, or of the 2 when the second row was updated.
  EXPECT_EQ(ns, (std::vector<LONG>{1, 2, 3}));
  std::vector<std::u16string> names;
  for (const Variant& v : Column(table.Get(), nullptr, 2)) names.push_back(v.vt == VT_BSTR ? v.bstrVal : u"<null>");
  EXPECT_EQ(names, (std::vector<std::u16string>{u"one", u"two", u"three"}));
}

// Expressions of a query have no field type: each value reads by what the row holds, so the VARIANT
// type of one column changes from row to row, also in a recycled row and in one held past its turn.
TEST_F(SqliteTableTest, RecycledRowsReadExpressionsByEachRowsValue) {
  // Rows with and without a name alternate, so the first expression changes between text and
  // number at each step.
  auto table = CreateTable(u"T", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"N"}, {u"NAME", kFieldTypeString}}));
  Insert(table.Get(), {Variant(), Variant(1), Variant(u"one")});
  Insert(table.Get(), {Variant(), Variant(2), Variant()});
  Insert(table.Get(), {Variant(), Variant(3), Variant(u"three")});
  Insert(table.Get(), {Variant(), Variant(4), Variant()});
  InterfacePtr<IQueryDefinition> query;
  ASSERT_EQ(Access()->CreateQueryDefinition(query.Reset()), S_OK);
  ASSERT_EQ(query->SetTables(BString(u"T")), S_OK);
  // COALESCE gives the name where there is one and otherwise N * 1.5: 3.0 for the second row and
  // 6.0 for the fourth. NULLIF gives NULL for the second row, where N is 2, and the integer N for
  // the others.
  ASSERT_EQ(query->SetSubFields(BString(u"COALESCE(NAME, N * 1.5), NULLIF(N, 2)")), S_OK);
  // The clause has no condition, just an order. The order is needed because the expected values
  // are matched with the rows by their position.
  ASSERT_EQ(query->SetWhereClause(BString(u"ORDER BY N")), S_OK);
  InterfacePtr<IRowCursor> cursor;
  ASSERT_EQ(query->EvaluateRecycling(VARIANT_TRUE, cursor.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  const std::vector<std::vector<Variant>> expected = {{Variant(u"one"), Variant(1)},
                                                      {Variant(3.0), Variant()},
                                                      {Variant(u"three"), Variant(3)},
                                                      {Variant(6.0), Variant(4)}};
  InterfacePtr<IStoredRow> row, held;
  for (size_t r = 0; r < expected.size(); ++r) {
    ASSERT_EQ(cursor->NextRow(row.Reset()), S_OK);
    for (LONG i = 0; i < 2; ++i) {
      const Variant& want = expected[r][size_t(i)];
      const Variant got = ValueOf(row.Get(), i);
      // An empty Variant in the expected table stands for NULL, so its type is translated here and
      // its value is not compared.
      EXPECT_EQ(got.vt, want.vt == VT_EMPTY ? VARTYPE(VT_NULL) : want.vt) << r << "," << i;
      if (want.vt != VT_EMPTY) {
        EXPECT_EQ(got, want) << r << "," << i;
      }
    }
    if (r == 1) held = row;  // kept past its turn: the row after it is a new object
  }
  EXPECT_EQ(cursor->NextRow(row.Reset()), S_FALSE);
  // Two more rows and the end of the cursor have passed since this row was current. It must still
  // say 2 * 1.5 = 3.0 and NULL.
  EXPECT_EQ(ValueOf(held.Get(), 0), Variant(3.0));
  EXPECT_EQ(ValueOf(held.Get(), 1).vt, VT_NULL);
}

// Each kind of cursor answers the calls of another kind with kCursorWrongMode and a description of
// the error.
TEST_F(SqliteTableTest, CursorsRefuseTheOperationsOfOtherKinds) {
  auto table = CreateTable(u"T", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"N"}}));
  Insert(table.Get(), {Variant(), Variant(1)});
  InterfacePtr<IRowCursor> search, insert;
  InterfacePtr<IRowValues> buffer;
  InterfacePtr<IStoredRow> row;
  ASSERT_EQ(table->Search(nullptr, VARIANT_FALSE, search.Reset()), S_OK);
  ASSERT_EQ(table->Insert(VARIANT_FALSE, insert.Reset()), S_OK);
  ASSERT_EQ(table->CreateRowBuffer(buffer.Reset()), S_OK);
  // Moves to a row first, so that the refusals of UpdateRow and DeleteRow are about the kind of
  // cursor and not about a missing current row.
  ASSERT_EQ(search->NextRow(row.Reset()), S_OK);
  EXPECT_EQ(search->UpdateRow(row.Get()), kCursorWrongMode);
  EXPECT_EQ(search->DeleteRow(), kCursorWrongMode);
  EXPECT_EQ(search->InsertRow(buffer.Get(), nullptr), kCursorWrongMode);
  EXPECT_EQ(insert->NextRow(row.Reset()), kCursorWrongMode);
  EXPECT_FALSE(PendingError().empty());
  // The refused calls did not disturb the search: its single row has been read, so it now reports
  // the end and clears the caller's pointer.
  ASSERT_EQ(search->NextRow(row.Reset()), S_FALSE);
  EXPECT_EQ(row.Get(), nullptr);
  EXPECT_EQ(search->NextRow(row.Reset()), S_FALSE);  // and stays at the end
}

TEST_F(SqliteTableTest, SearchedRowsAreUpdatedDeletedAndCountedTogether) {
  auto table = CreatePlainTable(u"T", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"N"}, {u"TAG", kFieldTypeString}}));
  for (int n = 1; n <= 6; ++n) Insert(table.Get(), {Variant(), Variant(n)});
  InterfacePtr<IRowValues> buffer;
  ASSERT_EQ(table->CreateRowBuffer(buffer.Reset()), S_OK);
  // The buffer holds a value for TAG alone. N stays empty in it, and an empty value must leave the
  // field of the updated rows as it is.
  EXPECT_EQ(buffer->PutValue(2, Variant(u"even")), S_OK);
  EXPECT_EQ(table->UpdateSearchedRows(Filter(u"N IN (2, 4, 6)").Get(), buffer.Get()), S_OK);
  LONG count = 0;
  EXPECT_EQ(table->RowCount(Filter(u"TAG = 'even'").Get(), &count), S_OK);
  EXPECT_EQ(count, 3);
  // Finds the rows with N 4 and 6, which leaves 6 - 2 = 4 rows. Had the update above written its
  // empty N, the condition N > 2 would match nothing and 6 rows would remain.
  EXPECT_EQ(table->DeleteSearchedRows(Filter(u"TAG = 'even' AND N > 2").Get()), S_OK);
  EXPECT_EQ(table->RowCount(nullptr, &count), S_OK);
  EXPECT_EQ(count, 4);
  // An unknown field in the filter has to be an error. Taken as no filter, it would empty the
  // table, which the count below would show.
  EXPECT_EQ(table->DeleteSearchedRows(Filter(u"NOPE = 1").Get()), kInvalidSql);  // nothing changes
  PendingError();
  EXPECT_EQ(table->RowCount(nullptr, &count), S_OK);
  EXPECT_EQ(count, 4);
}

TEST_F(SqliteTableTest, RowsOfASearchCarryTheSubFieldsAndTheObjectId) {
  auto table = CreateTable(u"T", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"A"}, {u"B"}, {u"C"}}));
  Insert(table.Get(), {Variant(), Variant(1), Variant(2), Variant(3)});
  InterfacePtr<IRowCursor> cursor;
  // The subfields are given out of table order, one with the table's name before it and one in
  // lower case. The object ID is not asked for but must be carried too.
  ASSERT_EQ(table->Search(Filter(u"", u"T.C, b").Get(), VARIANT_FALSE, cursor.Reset()), S_OK);
  InterfacePtr<IFieldList> fields;
  ASSERT_EQ(cursor->Fields(fields.Reset()), S_OK);
  LONG* map = nullptr;
  ASSERT_EQ(As<IFieldListLayout>(fields)->FieldIndexMap(&map), S_OK);
  // The map has one entry per field of the table: its own position if the rows carry it, -1 if
  // not. A, at position 1, was not asked for.
  EXPECT_EQ(std::vector<LONG>(map, map + 4), (std::vector<LONG>{0, -1, 2, 3}));
  InterfacePtr<IStoredRow> row;
  ASSERT_EQ(cursor->NextRow(row.Reset()), S_OK);
  EXPECT_EQ(ValueOf(row.Get(), 0).lVal, 1);
  // A field that was not fetched reads as VT_EMPTY, which keeps it apart from a stored NULL, read
  // as VT_NULL.
  EXPECT_EQ(ValueOf(row.Get(), 1).vt, VT_EMPTY);
  EXPECT_EQ(ValueOf(row.Get(), 2).lVal, 2);
  EXPECT_EQ(ValueOf(row.Get(), 3).lVal, 3);
  EXPECT_EQ(row->PutValue(1, Variant(9)), E_FAIL);  // not carried
  PendingError();
  LONG position = -1;
  EXPECT_EQ(cursor->FindField(BString(u"c"), &position), S_OK);
  // The position is the one in the table, 3, and not the place of C in the list of subfields.
  EXPECT_EQ(position, 3);
}

TEST_F(SqliteTableTest, GetRowsFollowsTheGivenIdsAndDefaultsFillEmptyValues) {
  auto fields = MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"N"}});
  InterfacePtr<IFieldDefinition> n;
  ASSERT_EQ(fields->FieldAt(1, n.Reset()), S_OK);
  // The default is set through the field object in the list, so it has to happen before the table
  // is created from that list.
  ASSERT_EQ(As<IFieldDefinitionEdit>(n)->SetDefaultValue(Variant(42)), S_OK);
  auto table = CreatePlainTable(u"T", fields);
  // Gives no value for N, so each of the four rows must take the default, 42.
  for (int i = 0; i < 4; ++i) Insert(table.Get(), {Variant()});
  EXPECT_EQ(Column(table.Get(), nullptr, 1).at(0).lVal, 42);
  Variant ids;
  ids.vt = VT_ARRAY | VT_I4;
  ids.parray = SafeArrayCreateVector(VT_I4, 0, 4);
  const LONG wanted[] = {3, 99, 1, 3};
  // SafeArrayPutElement copies the number into the array, so the array does not refer to the
  // constants afterwards.
  for (LONG i = 0; i < 4; ++i) SafeArrayPutElement(ids.parray, &i, &wanted[i]);
  InterfacePtr<IRowCursor> cursor;
  ASSERT_EQ(table->GetRows(ids, VARIANT_FALSE, cursor.Reset()), S_OK);
  std::vector<LONG> got;
  InterfacePtr<IStoredRow> row;
  while (cursor->NextRow(row.Reset()) == S_OK) got.push_back(ValueOf(row.Get(), 0).lVal);
  // The rows follow the order of the IDs asked for. 99 does not exist and is passed over without
  // an error, and 3, asked for twice, comes twice.
  EXPECT_EQ(got, (std::vector<LONG>{3, 1, 3}));
  // A single number is refused: the IDs must come as an array.
  EXPECT_EQ(table->GetRows(Variant(3), VARIANT_FALSE, cursor.Reset()), E_INVALIDARG);
  PendingError();
}

TEST_F(SqliteTableTest, AddIndexMakesUniqueIndexesThatRefuseDuplicates) {
  auto table = CreateTable(u"T", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"CODE"}}));
  auto index = Create<IIndexDefinitionEdit>(CLSID_Index);
  // The key names the field in lower case while the table has CODE; index fields match ignoring
  // case.
  auto indexFields = MakeFields({{u"code"}});
  ASSERT_EQ(index->SetIndexFields(indexFields.Get()), S_OK);
  ASSERT_EQ(index->SetIsUnique(VARIANT_TRUE), S_OK);
  ASSERT_EQ(table->AddIndex(index.Get()), S_OK) << Utf16ToUtf8(PendingError());
  // The definition has no name set, so the same generated name results both times and the second
  // call finds it in use.
  EXPECT_EQ(table->AddIndex(index.Get()), kIndexExists);
  PendingError();
  Insert(table.Get(), {Variant(), Variant(7)});
  InterfacePtr<IRowCursor> cursor;
  InterfacePtr<IRowValues> buffer;
  ASSERT_EQ(table->Insert(VARIANT_FALSE, cursor.Reset()), S_OK);
  ASSERT_EQ(table->CreateRowBuffer(buffer.Reset()), S_OK);
  ASSERT_EQ(buffer->PutValue(1, Variant(7)), S_OK);
  // The table already holds a 7. The check accepts any failure code, but the error must come with
  // a description.
  EXPECT_TRUE(FAILED(cursor->InsertRow(buffer.Get(), nullptr)));
  EXPECT_FALSE(PendingError().empty());
}

TEST_F(SqliteTableTest, IndexesListWhatAddIndexMadeWithUniquenessAndKeyFieldsInOrder) {
  auto table = CreateTable(u"Parcels", MakeFields({{u"OBJECTID", kFieldTypeOID},
                                                   {u"NAME", kFieldTypeString, 20},
                                                   {u"CODE"},
                                                   {u"ZONE", kFieldTypeString, 4},
                                                   {u"SHAPE", kFieldTypeGeometry}}));
  // The spatial index comes first, an index on the shape field named as its R*Tree; the object-ID
  // key is not listed, nor is an index made by a caller's SQL.
  ASSERT_EQ(Execute(u"CREATE INDEX Other ON Parcels (CODE)"), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(IndexLines(table.Get()), std::vector<std::string>{"KES_SI_Parcels plain SHAPE"});

  struct Case {
    const char16_t* name;
    std::initializer_list<FieldSpec> keys;
    bool unique;
    const char* listed;  // null: nothing listed
  };
  // One index is added after another to the same table. They cover a unique text key, two keys in
  // a set order, a plain key, a name made from the fields when none is given, and a name with
  // quotes and a non-ASCII letter.
  const Case cases[] = {
      {u"ByName", {{u"name", kFieldTypeString}}, true, "ByName unique NAME"},  // a padded key
      {u"ByZoneCode", {{u"zone", kFieldTypeString}, {u"Code"}}, true, "ByZoneCode unique ZONE CODE"},
      {u"ByCode", {{u"CODE"}}, false, "ByCode plain CODE"},
      {nullptr, {{u"ZONE", kFieldTypeString}, {u"NAME", kFieldTypeString}}, false, "VXT_ZONE_NAME plain ZONE NAME"},
      {u"Odd \"q\" ü", {{u"NAME", kFieldTypeString}}, false, "Odd \"q\" ü plain NAME"},
      {u"OnShape", {{u"SHAPE", kFieldTypeGeometry}}, false, nullptr},  // the spatial index serves it
  };
  std::vector<std::string> expected{"KES_SI_Parcels plain SHAPE"};
  for (const Case& c : cases) {
    ASSERT_EQ(table->AddIndex(IndexOn(c.name, c.keys, c.unique).Get()), S_OK) << Utf16ToUtf8(PendingError());
    // Adding an index on the shape succeeds but adds no entry, so the expected list stays as it
    // was. The full list is compared after each step, which also shows that earlier entries keep
    // their places.
    if (c.listed) expected.push_back(c.listed);
    EXPECT_EQ(IndexLines(table.Get()), expected);
  }
  Reopen();
  table = OpenTable(u"PARCELS");
  EXPECT_EQ(IndexLines(table.Get()), expected);

  // The indexes of a field by its name, ignoring case (the list walks from its last position).
  InterfacePtr<IIndexList> list;
  InterfacePtr<IIndexEnumerator> onCode;
  ASSERT_EQ(table->Indexes(list.Reset()), S_OK);
  ASSERT_EQ(list->IndexesOnField(BString(u"code"), onCode.Reset()), S_OK);
  std::vector<std::u16string> names;
  InterfacePtr<IIndexDefinition> index;
  while (onCode->Next(index.Reset()) == S_OK) names.push_back(IndexNameOf(index.Get()));
  // ByZoneCode counts although CODE is its second key. The index named Other, made by SQL on the
  // same field, stays out here as it does in the full list.
  EXPECT_EQ(names, (std::vector<std::u16string>{u"ByCode", u"ByZoneCode"}));
  InterfacePtr<IIndexEnumerator> onShape;
  ASSERT_EQ(list->IndexesOnField(BString(u"shape"), onShape.Reset()), S_OK);
  ASSERT_EQ(onShape->Next(index.Reset()), S_OK);
  EXPECT_EQ(IndexNameOf(index.Get()), u"KES_SI_Parcels");
  // The spatial index is the one entry for the shape field; the OnShape index added above has left
  // no second one.
  EXPECT_NE(onShape->Next(index.Reset()), S_OK);
  EXPECT_EQ(table->Indexes(nullptr), E_POINTER);
}

TEST_F(SqliteTableTest, AddIndexRefusesANameInUseAndChangesNothing) {
  auto table = CreateTable(u"Wells", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"DEPTH"}, {u"LABEL", kFieldTypeString}}));
  ASSERT_EQ(table->AddIndex(IndexOn(u"ByDepth", {{u"DEPTH"}}, false).Get()), S_OK) << Utf16ToUtf8(PendingError());
  const std::vector<std::string> before = IndexLines(table.Get());
  // Reads the schema directly from the file, so a refused AddIndex that still left something
  // behind would be seen even if the table's own list hid it.
  PlainConnection other(path_);
  const std::string schema = "SELECT name, sql FROM sqlite_master WHERE type = 'index' ORDER BY name";
  const std::vector<std::string> stored = other.Rows(schema);
  // The same name in three spellings, asked for on LABEL instead of DEPTH. The refusal therefore
  // comes from the name, ignoring case, and not from an equal key or equal uniqueness.
  const struct {
    const char16_t* name;
    bool unique;
  } inUse[] = {{u"ByDepth", false}, {u"BYDEPTH", true}, {u"bydepth", false}};
  for (const auto& c : inUse) {
    EXPECT_EQ(table->AddIndex(IndexOn(c.name, {{u"LABEL", kFieldTypeString}}, c.unique).Get()), kIndexExists);
    EXPECT_FALSE(PendingError().empty());
    EXPECT_EQ(IndexLines(table.Get()), before);
    EXPECT_EQ(other.Rows(schema), stored);
  }
}

// Drops indexes from one table while another has an index of the same name, and checks both the
// tables' lists and the schema in the file.
TEST_F(SqliteTableTest, DeleteIndexDropsWhatAddIndexMadeByNameAndRefusesOtherNames) {
  auto wells = CreateTable(u"Wells", MakeFields({{u"OBJECTID", kFieldTypeOID},
                                                 {u"DEPTH"},
                                                 {u"LABEL", kFieldTypeString},
                                                 {u"SHAPE", kFieldTypeGeometry}}));
  auto notes = CreateTable(u"Notes", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"DEPTH"}}));
  for (const char16_t* name : {u"ByDepth", u"Odd \"q\" ü", u"ByLabel"})
    ASSERT_EQ(wells->AddIndex(IndexOn(name, {{u"DEPTH"}}, false).Get()), S_OK) << Utf16ToUtf8(PendingError());
  // ByDepth exists on both tables. SQLite's index names are shared by the whole database, so the
  // stored names include the table's, as in KES_IX_Notes_ByDepth.
  for (const char16_t* name : {u"ByDepth", u"OnNotes"})
    ASSERT_EQ(notes->AddIndex(IndexOn(name, {{u"DEPTH"}}, true).Get()), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(Execute(u"CREATE INDEX Other ON Wells (LABEL)"), S_OK) << Utf16ToUtf8(PendingError());
  PlainConnection other(path_);
  // Indexes that SQLite makes by itself for a key or a UNIQUE constraint have no SQL text; the
  // condition leaves them out.
  const std::string schema = "SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY name";
  const std::vector<std::string> stored = other.Rows(schema);

  // Names the table has no index of change nothing: another table's index, one made by SQL, the
  // shape field's and the spatial index's own (it goes only with the table), none.
  for (const char16_t* name : {u"OnNotes", u"Other", u"OnShape", u"KES_SI_Wells", u"ByLabelX"}) {
    EXPECT_EQ(wells->DeleteIndex(IndexOn(name, {{u"SHAPE", kFieldTypeGeometry}}, false).Get()), kIndexNotFound);
    EXPECT_FALSE(PendingError().empty()) << Utf16ToUtf8(name);
  }
  EXPECT_EQ(other.Rows(schema), stored);
  EXPECT_EQ(wells->DeleteIndex(nullptr), E_POINTER);

  // The name matches ignoring case; the definition's fields do not count.
  ASSERT_EQ(wells->DeleteIndex(IndexOn(u"ODD \"Q\" Ü", {{u"LABEL", kFieldTypeString}}, true).Get()), S_OK)
      << Utf16ToUtf8(PendingError());
  // The name was asked for with "Ü" and matched "ü", so case is ignored beyond ASCII, which
  // SQLite's built-in NOCASE would not do. The fields and uniqueness in the request differed and
  // made no difference.
  EXPECT_EQ(IndexLines(wells.Get()),
            (std::vector<std::string>{"KES_SI_Wells plain SHAPE", "ByDepth plain DEPTH", "ByLabel plain DEPTH"}));
  EXPECT_EQ(wells->DeleteIndex(IndexOn(u"Odd \"q\" ü", {{u"DEPTH"}}, false).Get()), kIndexNotFound);
  PendingError();
  ASSERT_EQ(wells->DeleteIndex(IndexOn(u"bydepth", {{u"DEPTH"}}, false).Get()), S_OK) << Utf16ToUtf8(PendingError());
  Reopen();
  wells = OpenTable(u"Wells");
  notes = OpenTable(u"Notes");
  EXPECT_EQ(IndexLines(wells.Get()), (std::vector<std::string>{"KES_SI_Wells plain SHAPE", "ByLabel plain DEPTH"}));
  // The index ByDepth of Notes is still there after the one of Wells was dropped: a name is looked
  // up within its own table.
  EXPECT_EQ(IndexLines(notes.Get()), (std::vector<std::string>{"ByDepth unique DEPTH", "OnNotes unique DEPTH"}));
  EXPECT_EQ(other.Rows(schema), (std::vector<std::string>{"KES_IX_Notes_ByDepth", "KES_IX_Notes_OnNotes",
                                                          "KES_IX_Wells_ByLabel", "Other"}));
  // The name is free again.
  EXPECT_EQ(wells->AddIndex(IndexOn(u"ByDepth", {{u"LABEL", kFieldTypeString}}, true).Get()), S_OK);
}

// The shape field decides what a table is: with one it is a feature class whose rows are features,
// without one a plain table.
TEST_F(SqliteTableTest, TableAsDatasetAndFeatureRows) {
  auto table = CreatePlainTable(u"Wells", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"SHAPE", kFieldTypeGeometry}}));
  auto plain = CreatePlainTable(u"Notes", MakeFields({{u"OBJECTID", kFieldTypeOID}}));
  LONG type = 0;
  BSTR text = nullptr;
  EXPECT_EQ(As<IDataset>(table)->Type(&type), S_OK);
  EXPECT_EQ(type, kDatasetTypeFeatureClass);
  EXPECT_EQ(As<IDataset>(plain)->Type(&type), S_OK);
  EXPECT_EQ(type, kDatasetTypeTable);
  EXPECT_EQ(As<IDataset>(plain)->Category(&text), S_OK);
  EXPECT_EQ(Take(text), u"Table");
  EXPECT_EQ(table->OIDFieldName(&text), S_OK);
  EXPECT_EQ(Take(text), u"OBJECTID");

  InterfacePtr<IStoredRow> row, note;
  ASSERT_EQ(table->CreateRow(row.Reset()), S_OK);
  ASSERT_EQ(plain->CreateRow(note.Reset()), S_OK);
  // A row of a table without a shape field does not offer the feature interface at all, so callers
  // can tell the two apart by the query.
  EXPECT_FALSE(InterfacePtr<IFeatureRow>::ConstructQuery(note));
  auto feature = As<IFeatureRow>(row);
  ASSERT_EQ(feature->SetShape(Point(1, 2).Get()), S_OK);
  ASSERT_EQ(row->Store(), S_OK);
  InterfacePtr<IImportedShape> extent;
  ASSERT_EQ(feature->Extent(extent.Reset()), S_OK);
  double xMax = 0;
  EXPECT_EQ(extent->XMax(&xMax), S_OK);
  // The extent of a single point has no width, so its largest x is the point's own, 1.
  EXPECT_EQ(xMax, 1.0);
  InterfacePtr<IRowCursor> cursor;
  ASSERT_EQ(table->Search(nullptr, VARIANT_FALSE, cursor.Reset()), S_OK);
  InterfacePtr<IFeatureRow> found;
  // The cursor of a feature class also offers the feature interface, so a caller gets the feature
  // directly without querying the row for it.
  EXPECT_EQ(As<IFeatureRowCursor>(cursor)->NextFeature(found.Reset()), S_OK);
  InterfacePtr<IImportedGeometry> copy;
  EXPECT_EQ(found->ShapeCopy(copy.Reset()), S_OK);
  cursor = nullptr;  // no table can be dropped while a cursor is reading

  VARIANT_BOOL can = VARIANT_FALSE;
  EXPECT_EQ(As<IDataset>(plain)->CanDelete(&can), S_OK);
  EXPECT_EQ(can, VARIANT_TRUE);
  // The test still holds the table and a row of it that was not stored. Neither may keep the
  // dataset from being deleted.
  ASSERT_EQ(As<IDataset>(plain)->Delete(), S_OK);
  InterfacePtr<IRowTable> gone;
  EXPECT_EQ(Access()->OpenTable(BString(u"Notes"), gone.Reset()), kTableNotFound);
  PendingError();
  // Made again with a further field, so a definition left behind by the dropped table would get in
  // the way here.
  CreateTable(u"Notes",
              MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"TEXT", kFieldTypeString}}));  // the name is free again
}

}  // namespace
}  // namespace sqlite_test
