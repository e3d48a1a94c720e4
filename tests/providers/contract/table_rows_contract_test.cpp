// Tables with rows, on each provider: a table made through the workspace keeps its fields' names
// and reads back through a fresh workspace; rows are written by row, buffer and insert cursor,
// found by ID, searched with where clauses, sub-fields, ID sets and ORDER BY, counted, updated
// and deleted by filter and through update cursors; failures are reported and leave the table as
// it was; object IDs stop at the top of their range. Polygons sharing an arc read back relating as
// they lie. A buffer lent in place writes what the same values read by their fields' names write.
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "geometry/points.h"
#include "geometry/shape_buffer.h"
#include "interfaces/classes.h"
#include "interfaces/editing.h"
#include "interfaces/idsets.h"
#include "interfaces/provider.h"
#include "ole/safearray.h"
#include "test_support/blob_bytes.h"
#include "test_support/provider_fixture.h"
#include "test_support/row_forwarder.h"
#include "test_support/sqlite_fixture.h"

namespace {

using sqlite_test::ArcPolygon;
using sqlite_test::As;
using sqlite_test::Column;
using sqlite_test::Create;
using sqlite_test::Filter;
using sqlite_test::Ids;
using sqlite_test::Insert;
using sqlite_test::MakeFields;
using sqlite_test::PendingError;
using sqlite_test::Spatial;
using sqlite_test::Take;
using sqlite_test::ValueAs;
using sqlite_test::ValueOf;
using test_support::ProviderTest;

// Field positions of the table the tests make.
enum : LONG { kOid, kName, kArea, kRank, kBuilt, kNotes, kCode };

class TableRowsContractTest : public ProviderTest {
 protected:
  // The table "Parcels": OBJECTID, Name (text), Area (double), Rank (small integer), Built (date),
  // Notes (blob), Code (integer).
  InterfacePtr<IRowTable> MakeParcels(const char16_t* name = u"Parcels") {
    InterfacePtr<IRowTable> table;
    EXPECT_EQ(Tables(workspace_)->CreateTable(BString(name), ParcelFields().Get(), nullptr, nullptr, nullptr,
                                              table.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    return table;
  }

  static InterfacePtr<IFieldList> ParcelFields() {
    return MakeFields({{u"OBJECTID", kFieldTypeOID},
                       {u"Name", kFieldTypeString, 40},
                       {u"Area", kFieldTypeDouble},
                       {u"Rank", kFieldTypeSmallInteger},
                       {u"Built", kFieldTypeDate},
                       {u"Notes", kFieldTypeBlob},
                       {u"Code"}});
  }

  // Parcels with five rows: names a..e, areas 5, 10, 15, 20, 25, ranks 1, 2, 3, 1, 2, codes 0..4.
  InterfacePtr<IRowTable> MakeFiveParcels(const char16_t* name = u"Parcels") {
    auto table = MakeParcels(name);
    const char16_t* names[] = {u"a", u"b", u"c", u"d", u"e"};
    for (int i = 0; i < 5; ++i)
      Insert(table.Get(), {Variant(), Variant(names[i]), Variant(5.0 * (i + 1)), ValueAs(VT_I2, i % 3 + 1), Variant(),
                           Variant(), Variant(int32_t(i))});
    return table;
  }

  // Triggers, made past the provider, by which the database refuses to update or delete the row
  // named d of the table `name` (lower-case letters and digits).
  void RefuseRowD(const std::string& name) {
    RunPastTheProvider("CREATE TRIGGER RefuseDelete" + name + " BEFORE DELETE ON " + name +
                           " WHEN OLD.Name = 'd' BEGIN SELECT RAISE(ABORT, 'refused by the database'); END; CREATE "
                           "TRIGGER RefuseUpdate" + name + " BEFORE UPDATE ON " + name +
                           " WHEN OLD.Name = 'd' BEGIN SELECT RAISE(ABORT, 'refused by the database'); END",
                       "CREATE OR REPLACE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF OLD.name "
                       "= 'd' THEN RAISE EXCEPTION 'refused by the database'; END IF; RETURN COALESCE(NEW, OLD); END "
                       "$$; CREATE TRIGGER refuse BEFORE DELETE OR UPDATE ON " + name +
                           " FOR EACH ROW EXECUTE FUNCTION refuse()");
  }

  InterfacePtr<IRowTable> Open(const InterfacePtr<IWorkspace>& workspace, const char16_t* name) {
    InterfacePtr<IRowTable> table;
    EXPECT_EQ(Tables(workspace)->OpenTable(BString(name), table.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    return table;
  }

  static LONG Count(IRowTable* table, IRowFilter* filter) {
    LONG count = -1;
    EXPECT_EQ(table->RowCount(filter, &count), S_OK) << Utf16ToUtf8(PendingError());
    return count;
  }

  // A value as bytes that tell it apart from any other: its type and its bytes, a shape's or blob's
  // by their contents.
  static std::string Shown(const Variant& value) {
    std::string shown(reinterpret_cast<const char*>(&value.vt), sizeof value.vt);
    const auto bytesOf = [&](const auto& number) {
      return shown + std::string(reinterpret_cast<const char*>(&number), sizeof number);
    };
    switch (value.vt) {
      case VT_EMPTY: case VT_NULL: return shown;
      case VT_BSTR: return shown + Utf16ToUtf8(std::u16string(value.bstrVal, SysStringLen(value.bstrVal)));
      case VT_I2: return bytesOf(value.iVal);
      case VT_I4: return bytesOf(value.lVal);
      case VT_R4: return bytesOf(value.fltVal);
      case VT_R8: return bytesOf(value.dblVal);
      case VT_DATE: return bytesOf(value.date);
      case VT_UNKNOWN: break;
      default: return shown + "?";
    }
    auto shape = InterfacePtr<IShapeBuffer>::ConstructQuery(value.punkVal);
    if (!shape) return shown + sqlite_test::BytesOf(value);
    int32_t size = 0;
    EXPECT_EQ(shape->Size(&size), S_OK);
    std::string bytes(size_t(size), '\0');
    EXPECT_EQ(shape->Export(reinterpret_cast<BYTE*>(bytes.data()), &size), S_OK);
    return shown + bytes;
  }

  static std::vector<std::u16string> Names(IRowTable* table, IRowFilter* filter) {
    std::vector<std::u16string> names;
    for (const Variant& value : Column(table, filter, kName))
      names.push_back(value.vt == VT_BSTR ? std::u16string(value.bstrVal, SysStringLen(value.bstrVal)) : u"<?>");
    return names;
  }
};

TEST_P(TableRowsContractTest, ATableKeepsItsNameAndFieldNamesThroughAFreshWorkspace) {
  ASSERT_TRUE(MakeParcels());
  const std::vector<std::u16string> expected = {u"OBJECTID", u"Name", u"Area", u"Rank", u"Built", u"Notes", u"Code"};
  auto again = Open(Reopened(), u"PARCELS");  // names ignore case
  ASSERT_TRUE(again);
  EXPECT_EQ(sqlite_test::FieldNames(again.Get()), expected);
  BSTR name = nullptr;
  EXPECT_EQ(As<IDataset>(again)->Name(&name), S_OK);
  EXPECT_EQ(Take(name), u"Parcels");
  LONG type = 0;
  EXPECT_EQ(As<IDataset>(again)->Type(&type), S_OK);
  EXPECT_EQ(type, kDatasetTypeTable);
  InterfacePtr<IRowCursor> cursor;
  ASSERT_EQ(again->Search(nullptr, VARIANT_FALSE, cursor.Reset()), S_OK);
  EXPECT_FALSE(InterfacePtr<IFeatureRowCursor>::ConstructQuery(cursor));  // no shape field, no features
  BSTR oidName = nullptr;
  EXPECT_EQ(again->OIDFieldName(&oidName), S_OK);
  EXPECT_EQ(Take(oidName), u"OBJECTID");
  VARIANT_BOOL ids = VARIANT_FALSE;
  EXPECT_EQ(As<ITableIdSetSupport>(again)->SupportsIdSetFilter(&ids), S_OK);
  EXPECT_EQ(ids, VARIANT_TRUE);
}

TEST_P(TableRowsContractTest, ANewTableIsRefusedWithTheReason) {
  ASSERT_TRUE(MakeParcels());
  struct Case {
    const char16_t* name;
    InterfacePtr<IFieldList> fields;
    HRESULT expected;
  };
  const Case cases[] = {
      {u"Parcels", ParcelFields(), kTableExists},
      {u"parcels", ParcelFields(), kTableExists},  // names ignore case
      {u"", ParcelFields(), kTableNameInvalid},
      {u"Odd\"Name", ParcelFields(), kTableNameInvalid},
      {u"KES_Mine", ParcelFields(), kTableNameInvalid},  // the provider's own prefix
      {u"Twice", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"A"}, {u"a"}}), kFieldExists},
      {u"Empty", MakeFields({}), E_INVALIDARG},
  };
  for (const Case& c : cases) {
    InterfacePtr<IRowTable> table;
    EXPECT_EQ(
        Tables(workspace_)->CreateTable(BString(c.name), c.fields.Get(), nullptr, nullptr, nullptr, table.Reset()),
        c.expected)
        << Utf16ToUtf8(c.name);
    EXPECT_FALSE(table);
    EXPECT_FALSE(PendingError().empty()) << Utf16ToUtf8(c.name);
  }
  InterfacePtr<IRowTable> none;
  EXPECT_EQ(Tables(workspace_)->OpenTable(BString(u"Twice"), none.Reset()), kTableNotFound);
  SetErrorInfo(0, nullptr);
}

TEST_P(TableRowsContractTest, RowsWrittenEveryWayReadBackThroughAFreshWorkspace) {
  auto table = MakeParcels();
  ASSERT_TRUE(table);
  InterfacePtr<IRowValues> buffer;
  InterfacePtr<IRowCursor> inserter;
  ASSERT_EQ(table->CreateRowBuffer(buffer.Reset()), S_OK);
  ASSERT_EQ(table->Insert(VARIANT_FALSE, inserter.Reset()), S_OK);
  SAFEARRAY* bytes = SafeArrayCreateVector(VT_UI1, 0, 3);
  for (LONG i = 0; i < 3; ++i) {
    const uint8_t byte = uint8_t("\0x\xff"[i]);
    SafeArrayPutElement(bytes, &i, const_cast<uint8_t*>(&byte));
  }
  Variant blob;
  blob.vt = VT_ARRAY | VT_UI1;
  blob.parray = bytes;
  Variant built;
  built.vt = VT_DATE;
  built.date = 45000.5;
  const Variant values[] = {Variant(), Variant(u"Ünïcode ✓ 𝄞"), Variant(2.5), ValueAs(VT_I2, -7), built,
                            blob,      Variant(int32_t(123456))};
  for (LONG i = kName; i <= kCode; ++i) ASSERT_EQ(buffer->PutValue(i, values[i]), S_OK) << i;
  Variant first;
  ASSERT_EQ(inserter->InsertRow(buffer.Get(), &first), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(first.vt, VT_I4);
  // A row made by the table and stored, with its text as a number.
  InterfacePtr<IStoredRow> made;
  ASSERT_EQ(table->CreateRow(made.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(made->PutValue(kName, Variant(int32_t(42))), S_OK);
  ASSERT_EQ(made->PutValue(kCode, Variant(u"7")), S_OK);  // converted to the field's type
  ASSERT_EQ(made->Store(), S_OK) << Utf16ToUtf8(PendingError());
  LONG second = -1;
  ASSERT_EQ(made->OID(&second), S_OK);
  EXPECT_GT(second, first.lVal);
  EXPECT_EQ(ValueOf(made.Get(), kOid), Variant(int32_t(second)));

  auto again = Open(Reopened(), u"Parcels");
  ASSERT_TRUE(again);
  InterfacePtr<IStoredRow> row;
  ASSERT_EQ(again->GetRow(first.lVal, row.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(ValueOf(row.Get(), kOid), Variant(int32_t(first.lVal)));
  for (LONG i = kName; i <= kCode; ++i) {
    if (i == kNotes) continue;
    EXPECT_EQ(ValueOf(row.Get(), i), values[i]) << i;
  }
  EXPECT_EQ(sqlite_test::BytesOf(ValueOf(row.Get(), kNotes)), std::string("\0x\xff", 3));
  ASSERT_EQ(again->GetRow(second, row.Reset()), S_OK);
  EXPECT_EQ(ValueOf(row.Get(), kName), Variant(u"42"));
  EXPECT_EQ(ValueOf(row.Get(), kCode), Variant(int32_t(7)));
  for (const LONG i : {kArea, kRank, kBuilt, kNotes}) EXPECT_EQ(ValueOf(row.Get(), i).vt, VT_NULL) << i;
}

// A text holding NUL, or an unpaired surrogate (which UTF-8 cannot hold), is stored exactly or
// refused with error information; never cut short or changed.
TEST_P(TableRowsContractTest, ATextWithNulOrASurrogateIsKeptOrRefusedWhole) {
  auto table = MakeParcels();
  ASSERT_TRUE(table);
  const struct {
    std::u16string text;
    bool kept;
  } cases[] = {{std::u16string(u"a\0b", 3), traits_.textsHoldNul},
               {u"a" + std::u16string(1, char16_t(0xD800)) + u"b", false},
               {u"a" + std::u16string(1, char16_t(0xDC00)), false},
               {std::u16string(1, char16_t(0xDBFF)), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.size());
    InterfacePtr<IStoredRow> row;
    ASSERT_EQ(table->CreateRow(row.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(row->PutValue(kName, Variant(std::u16string_view(c.text))), S_OK);
    ASSERT_EQ(row->PutValue(kCode, Variant(int32_t(1))), S_OK);
    LONG id = -1;
    if (!c.kept) {
      EXPECT_EQ(row->Store(), kValueTypeIncompatible);  // never cut short at the NUL nor replaced
      EXPECT_FALSE(PendingError().empty());
      // The row CreateRow stored keeps none of the refused values.
      ASSERT_EQ(row->OID(&id), S_OK);
      ASSERT_EQ(table->GetRow(id, row.Reset()), S_OK);
      EXPECT_EQ(ValueOf(row.Get(), kName).vt, VT_NULL);
      EXPECT_EQ(ValueOf(row.Get(), kCode).vt, VT_NULL);
      continue;
    }
    ASSERT_EQ(row->Store(), S_OK);
    ASSERT_EQ(row->OID(&id), S_OK);
    ASSERT_EQ(table->GetRow(id, row.Reset()), S_OK);
    EXPECT_EQ(ValueOf(row.Get(), kName), Variant(std::u16string_view(c.text)));
  }
}

// A clause holding an unpaired surrogate is refused with error information by every operation that
// takes one: read as U+FFFD, it would reach the rows whose texts hold U+FFFD.
TEST_P(TableRowsContractTest, AClauseWithAnUnpairedSurrogateIsRefusedNotReplaced) {
  auto table = MakeParcels();
  ASSERT_TRUE(table);
  Insert(table.Get(), {Variant(), Variant(u"a\uFFFD"), Variant(1.0), ValueAs(VT_I2, 1), Variant(), Variant(),
                       Variant(int32_t(1))});
  const std::u16string lone(1, char16_t(0xD800));
  for (const std::u16string& where : {u"Name = 'a" + lone + u"'", u"Name LIKE '%" + lone + u"' OR Area = 2"}) {
    SCOPED_TRACE(Utf16ToUtf8(where));
    InterfacePtr<IRowCursor> cursor;
    EXPECT_EQ(table->Search(Filter(where.c_str()).Get(), VARIANT_FALSE, cursor.Reset()), kInvalidSql);
    EXPECT_FALSE(PendingError().empty());
    LONG count = -1;
    EXPECT_EQ(table->RowCount(Filter(where.c_str()).Get(), &count), kInvalidSql);
    EXPECT_FALSE(PendingError().empty());
    EXPECT_EQ(table->DeleteSearchedRows(Filter(where.c_str()).Get()), kInvalidSql);
    EXPECT_FALSE(PendingError().empty());
  }
  EXPECT_EQ(Names(table.Get(), nullptr), (std::vector<std::u16string>{u"a\uFFFD"}));
}

TEST_P(TableRowsContractTest, SearchesSelectWhatTheirClausesSay) {
  auto table = MakeFiveParcels();
  ASSERT_TRUE(table);
  struct Case {
    const char16_t* where;
    std::vector<std::u16string> names;
  };
  const Case cases[] = {
      {u"", {u"a", u"b", u"c", u"d", u"e"}},
      {u"Area > 10", {u"c", u"d", u"e"}},
      {u"Name = 'b' OR name = 'D'", {u"b"}},  // fields ignore case, values do not
      {u"Name LIKE '_'  AND Rank IN (1, 3)", {u"a", u"c", u"d"}},
      {u"Area / 0 > 1", {u"a", u"b", u"c", u"d", u"e"}},  // a division by zero is infinite
      {u"Built IS NULL AND Area BETWEEN 10 AND 20", {u"b", u"c", u"d"}},
      {u"Rank = 2 ORDER BY Area DESC", {u"e", u"b"}},
      {u"ORDER BY Rank, Name DESC", {u"d", u"a", u"e", u"b", u"c"}},
      {u"UPPER(Name) = 'E'", {u"e"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Names(table.Get(), Filter(c.where).Get()), c.names) << Utf16ToUtf8(c.where);
    EXPECT_EQ(Count(table.Get(), Filter(c.where).Get()), LONG(c.names.size())) << Utf16ToUtf8(c.where);
  }
  EXPECT_EQ(Count(table.Get(), nullptr), 5);
}

TEST_P(TableRowsContractTest, SubFieldsAndIdSetsNarrowASearch) {
  auto table = MakeFiveParcels();
  ASSERT_TRUE(table);
  InterfacePtr<IRowCursor> cursor;
  ASSERT_EQ(table->Search(Filter(u"Area = 5", u"Area").Get(), VARIANT_FALSE, cursor.Reset()), S_OK);
  InterfacePtr<IStoredRow> row;
  ASSERT_EQ(cursor->NextRow(row.Reset()), S_OK);
  EXPECT_EQ(ValueOf(row.Get(), kArea), Variant(5.0));
  EXPECT_EQ(ValueOf(row.Get(), kName).vt, VT_EMPTY);         // not fetched
  EXPECT_EQ(ValueOf(row.Get(), kOid), Variant(int32_t(1)));  // the object ID always
  EXPECT_TRUE(FAILED(row->PutValue(kName, Variant(u"x"))));
  SetErrorInfo(0, nullptr);
  EXPECT_EQ(cursor->NextRow(row.Reset()), S_FALSE);
  EXPECT_EQ(cursor->NextRow(row.Reset()), S_FALSE);

  auto ids = Create<IObjectIdSet>(CLSID_FIDSet);
  for (LONG id : {4, 2, 5, 999}) ids->Add(id);
  auto filter = Filter(u"Area < 25");
  ASSERT_EQ(As<IQueryFilterIdSet>(filter)->SetIdSet(ids.Get()), S_OK);
  EXPECT_EQ(Ids(table.Get(), filter.Get()), (std::vector<LONG>{2, 4}));
  EXPECT_EQ(Count(table.Get(), filter.Get()), 2);
  ids->RemoveAll();
  EXPECT_EQ(Count(table.Get(), filter.Get()), 0);  // an empty set selects nothing

  SAFEARRAY* list = SafeArrayCreateVector(VT_I4, 0, 4);
  const LONG wanted[] = {5, 999, 1, 3};
  for (LONG i = 0; i < 4; ++i) SafeArrayPutElement(list, &i, const_cast<LONG*>(&wanted[i]));
  Variant listed;
  listed.vt = VT_ARRAY | VT_I4;
  listed.parray = list;
  ASSERT_EQ(table->GetRows(listed, VARIANT_TRUE, cursor.Reset()), S_OK);
  std::vector<LONG> found;
  while (cursor->NextRow(row.Reset()) == S_OK) {
    LONG id = -1;
    row->OID(&id);
    found.push_back(id);
  }
  // The missing ID passed over; a class reads in ID order.
  EXPECT_EQ(found, (std::vector<LONG>{1, 3, 5}));
  EXPECT_EQ(table->GetRows(Variant(int32_t(1)), VARIANT_TRUE, cursor.Reset()), E_INVALIDARG);
  SetErrorInfo(0, nullptr);
}

TEST_P(TableRowsContractTest, ARowReadWithSomeFieldsWritesWhatChangedOnly) {
  InterfacePtr<IRowTable> table;
  ASSERT_EQ(Tables(workspace_)
                ->CreateTable(BString(u"Required"),
                              MakeFields({{u"OBJECTID", kFieldTypeOID},
                                          {.name = u"Code", .nullable = false},
                                          {u"Area", kFieldTypeDouble}})
                                  .Get(),
                              nullptr, nullptr, nullptr, table.Reset()),
            S_OK);
  Insert(table.Get(), {Variant(), Variant(int32_t(7)), Variant(1.0)});
  InterfacePtr<IRowCursor> cursor;
  ASSERT_EQ(table->Update(Filter(u"", u"Area").Get(), VARIANT_FALSE, cursor.Reset()), S_OK);
  InterfacePtr<IStoredRow> row;
  ASSERT_EQ(cursor->NextRow(row.Reset()), S_OK);
  ASSERT_EQ(row->PutValue(2, Variant(2.0)), S_OK);
  EXPECT_EQ(cursor->UpdateRow(row.Get()), S_OK) << Utf16ToUtf8(PendingError());  // Code, not read, is kept
  EXPECT_EQ(Count(table.Get(), Filter(u"Code = 7 AND Area = 2").Get()), 1);
}

TEST_P(TableRowsContractTest, WritesByFilterChangeTheSelectedRowsOnly) {
  auto table = MakeFiveParcels();
  ASSERT_TRUE(table);
  InterfacePtr<IRowValues> buffer;
  ASSERT_EQ(table->CreateRowBuffer(buffer.Reset()), S_OK);
  ASSERT_EQ(buffer->PutValue(kName, Variant(u"z")), S_OK);
  ASSERT_EQ(buffer->PutValue(kRank, Variant(int32_t(9))), S_OK);
  ASSERT_EQ(table->UpdateSearchedRows(Filter(u"Area > 15").Get(), buffer.Get()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(Names(table.Get(), Filter(u"").Get()), (std::vector<std::u16string>{u"a", u"b", u"c", u"z", u"z"}));
  EXPECT_EQ(Count(table.Get(), Filter(u"Rank = 9 AND Area = 25").Get()), 1);  // the other fields kept
  ASSERT_EQ(table->DeleteSearchedRows(Filter(u"Name = 'z' OR Area = 5").Get()), S_OK);
  EXPECT_EQ(Names(table.Get(), Filter(u"").Get()), (std::vector<std::u16string>{u"b", u"c"}));
  ASSERT_EQ(table->DeleteSearchedRows(nullptr), S_OK);
  EXPECT_EQ(Count(table.Get(), nullptr), 0);
}

// A write by filter the database refuses part way (at the fourth row), outside a transaction, leaves
// every row as it was: a delete and an update alike.
TEST_P(TableRowsContractTest, WritesByFilterRefusedPartWayLeaveEveryRow) {
  auto table = MakeFiveParcels();
  ASSERT_TRUE(table);
  RefuseRowD("parcels");
  InterfacePtr<IRowValues> buffer;
  ASSERT_EQ(table->CreateRowBuffer(buffer.Reset()), S_OK);
  ASSERT_EQ(buffer->PutValue(kRank, Variant(int32_t(9))), S_OK);
  const struct {
    const char* operation;
    std::function<HRESULT()> write;
  } cases[] = {{"delete", [&] { return table->DeleteSearchedRows(nullptr); }},
               {"update", [&] { return table->UpdateSearchedRows(nullptr, buffer.Get()); }}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.operation);
    EXPECT_TRUE(FAILED(c.write()));
    EXPECT_FALSE(PendingError().empty());
    EXPECT_EQ(Names(table.Get(), Filter(u"").Get()), (std::vector<std::u16string>{u"a", u"b", u"c", u"d", u"e"}));
    EXPECT_EQ(Count(table.Get(), Filter(u"Rank = 9").Get()), 0);
  }
}

// A call that writes many rows, refused by the database part way (at the row named d), changes no
// row: outside a transaction, and inside the caller's own, where the caller's row f written before
// the call commits (the call's savepoint taken back, the transaction going on as before the call).
TEST_P(TableRowsContractTest, WritesOfManyRowsRefusedPartWayChangeNoRowInOrOutOfATransaction) {
  InterfacePtr<IRowTable> table;  // each case's own
  InterfacePtr<IRowValues> buffer;
  // The five stored rows as a set, each with Rank 9 put.
  const auto rankedRows = [&] {
    auto set = sqlite_test::Create<IObjectSet>(CLSID_ObjectSet);
    InterfacePtr<IRowCursor> cursor;
    EXPECT_EQ(table->Search(nullptr, VARIANT_FALSE, cursor.Reset()), S_OK);
    InterfacePtr<IStoredRow> row;
    while (cursor && cursor->NextRow(row.Reset()) == S_OK) {
      EXPECT_EQ(row->PutValue(kRank, Variant(int32_t(9))), S_OK);
      EXPECT_EQ(set->Add(row.Get()), S_OK);
    }
    return set;
  };
  const test_support::NamedCall cases[] = {
      {"store of a set", [&] { return As<IClassRowWriter>(table)->WriteSet(rankedRows().Get()); }},
      {"delete of a set", [&] { return As<IClassRowWriter>(table)->WriteDeleteSet(rankedRows().Get()); }},
      {"update by filter", [&] { return table->UpdateSearchedRows(nullptr, buffer.Get()); }},
      {"delete by filter", [&] { return table->DeleteSearchedRows(nullptr); }},
  };
  const auto writeF = [&] {
    Insert(table.Get(),
           {Variant(), Variant(u"f"), Variant(30.0), ValueAs(VT_I2, 1), Variant(), Variant(), Variant(int32_t(5))});
  };
  int n = 0;
  for (const bool inTransaction : {false, true})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (inTransaction ? ", in the caller's transaction" : ""));
      const std::string name = "refused" + std::to_string(n++);
      table = MakeFiveParcels(Utf8ToUtf16(name).c_str());
      ASSERT_TRUE(table);
      RefuseRowD(name);
      ASSERT_EQ(table->CreateRowBuffer(buffer.Reset()), S_OK);
      ASSERT_EQ(buffer->PutValue(kRank, Variant(int32_t(9))), S_OK);
      const bool committed = RunRefused(c.call, inTransaction ? writeF : std::function<void()>());
      auto fresh = Open(Reopened(), Utf8ToUtf16(name).c_str());
      ASSERT_TRUE(fresh);
      std::vector<std::u16string> kept = {u"a", u"b", u"c", u"d", u"e"};
      if (committed) kept.push_back(u"f");
      EXPECT_EQ(Names(fresh.Get(), Filter(u"").Get()), kept);
      EXPECT_EQ(Count(fresh.Get(), Filter(u"Rank = 9").Get()), 0);
    }
}

TEST_P(TableRowsContractTest, UpdateCursorsWriteAndDeleteTheirCurrentRow) {
  auto table = MakeFiveParcels();
  ASSERT_TRUE(table);
  InterfacePtr<IRowCursor> cursor;
  ASSERT_EQ(table->Update(Filter(u"Rank = 1").Get(), VARIANT_FALSE, cursor.Reset()), S_OK);
  InterfacePtr<IStoredRow> row;
  ASSERT_EQ(cursor->NextRow(row.Reset()), S_OK);
  ASSERT_EQ(row->PutValue(kArea, Variant(100.0)), S_OK);
  ASSERT_EQ(cursor->UpdateRow(row.Get()), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(cursor->NextRow(row.Reset()), S_OK);
  ASSERT_EQ(cursor->DeleteRow(), S_OK);
  EXPECT_EQ(cursor->NextRow(row.Reset()), S_FALSE);
  EXPECT_EQ(Names(table.Get(), Filter(u"").Get()), (std::vector<std::u16string>{u"a", u"b", u"c", u"e"}));
  EXPECT_EQ(Column(table.Get(), Filter(u"Name = 'a'").Get(), kArea), std::vector<Variant>{Variant(100.0)});

  // Each kind of cursor refuses the others' operations.
  ASSERT_EQ(table->Search(nullptr, VARIANT_FALSE, cursor.Reset()), S_OK);
  ASSERT_EQ(cursor->NextRow(row.Reset()), S_OK);
  EXPECT_EQ(cursor->UpdateRow(row.Get()), kCursorWrongMode);
  EXPECT_EQ(cursor->DeleteRow(), kCursorWrongMode);
  InterfacePtr<IRowValues> buffer;
  ASSERT_EQ(table->CreateRowBuffer(buffer.Reset()), S_OK);
  EXPECT_EQ(cursor->InsertRow(buffer.Get(), nullptr), kCursorWrongMode);
  ASSERT_EQ(table->Insert(VARIANT_TRUE, cursor.Reset()), S_OK);
  EXPECT_EQ(cursor->NextRow(row.Reset()), kCursorWrongMode);
  SetErrorInfo(0, nullptr);
}

TEST_P(TableRowsContractTest, ABufferingInsertCursorWritesAtFlushAndRelease) {
  auto table = MakeParcels();
  ASSERT_TRUE(table);
  InterfacePtr<IRowValues> buffer;
  ASSERT_EQ(table->CreateRowBuffer(buffer.Reset()), S_OK);
  ASSERT_EQ(buffer->PutValue(kCode, Variant(int32_t(1))), S_OK);
  std::vector<LONG> ids;
  {
    InterfacePtr<IRowCursor> cursor;
    ASSERT_EQ(table->Insert(VARIANT_TRUE, cursor.Reset()), S_OK);
    for (int i = 0; i < 3; ++i) {
      ASSERT_EQ(buffer->PutValue(kArea, Variant(double(i))), S_OK);
      Variant id;
      ASSERT_EQ(cursor->InsertRow(buffer.Get(), &id), S_OK) << Utf16ToUtf8(PendingError());
      ASSERT_EQ(id.vt, VT_I4);
      ids.push_back(id.lVal);
    }
    ASSERT_EQ(cursor->Flush(), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(Count(table.Get(), nullptr), 3);
    ASSERT_EQ(buffer->PutValue(kArea, Variant(10.0)), S_OK);
    ASSERT_EQ(cursor->InsertRow(buffer.Get(), nullptr), S_OK);
  }  // released: the fourth row written
  EXPECT_EQ(Count(table.Get(), nullptr), 4);
  EXPECT_EQ(Ids(table.Get(), Filter(u"Area < 3").Get()), ids);  // the IDs handed out are the rows'
}

// Object IDs follow on from the last one taken however the rows are written: a cursor that writes
// few rows takes no more IDs than it writes, so rows written one cursor at a time are numbered 1, 2,
// 3 and not spread out by the cursors' reservations.
TEST_P(TableRowsContractTest, ObjectIdsFollowOnHoweverRowsAreWritten) {
  auto table = MakeParcels();
  ASSERT_TRUE(table);
  InterfacePtr<IRowValues> buffer;
  ASSERT_EQ(table->CreateRowBuffer(buffer.Reset()), S_OK);
  // Writes `rows` rows through a new cursor (buffering or not); the IDs it hands out.
  auto write = [&](bool buffering, int rows) {
    std::vector<LONG> ids;
    InterfacePtr<IRowCursor> cursor;
    EXPECT_EQ(table->Insert(buffering ? VARIANT_TRUE : VARIANT_FALSE, cursor.Reset()), S_OK);
    for (int i = 0; cursor && i < rows; ++i) {
      Variant id;
      EXPECT_EQ(cursor->InsertRow(buffer.Get(), &id), S_OK) << Utf16ToUtf8(PendingError());
      ids.push_back(id.lVal);
    }
    if (cursor) {
      EXPECT_EQ(cursor->Flush(), S_OK) << Utf16ToUtf8(PendingError());
    }
    return ids;
  };
  std::vector<LONG> taken;
  for (const auto& [buffering, rows] : {std::pair{true, 1}, {true, 1}, {false, 1}, {true, 3}, {true, 1}, {false, 2}}) {
    const auto ids = write(buffering, rows);
    taken.insert(taken.end(), ids.begin(), ids.end());
  }
  InterfacePtr<IStoredRow> made;
  ASSERT_EQ(table->CreateRow(made.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(made->Store(), S_OK) << Utf16ToUtf8(PendingError());
  LONG last = -1;
  ASSERT_EQ(made->OID(&last), S_OK);
  taken.push_back(last);
  EXPECT_EQ(taken, (std::vector<LONG>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(Ids(table.Get(), nullptr), taken);
}

// Object IDs stop at 2147483647: a buffering load crossing it keeps every row below it, and the
// inserts past it are refused with the reason, taking no ID and storing nothing. A preset ID below
// 1 is refused.
TEST_P(TableRowsContractTest, ObjectIdsStopAtTheTopAndARefusalTakesNone) {
  auto table = MakeParcels();
  ASSERT_TRUE(table);
  RunPastTheProvider("INSERT INTO sqlite_sequence (name, seq) VALUES ('Parcels', 2147483594)",
                     "SELECT setval(pg_get_serial_sequence('parcels', 'objectid'), 2147483594)");
  InterfacePtr<IRowValues> buffer;
  ASSERT_EQ(table->CreateRowBuffer(buffer.Reset()), S_OK);
  const auto refusedAtTheTop = [](HRESULT hr) {
    EXPECT_TRUE(FAILED(hr));
    EXPECT_NE(PendingError().find(u"2147483647"), std::u16string::npos);
  };
  InterfacePtr<IRowCursor> load;
  ASSERT_EQ(table->Insert(VARIANT_TRUE, load.Reset()), S_OK);
  for (LONG row = 0; row < 120; ++row) {
    Variant id;
    const HRESULT hr = load->InsertRow(buffer.Get(), &id);
    if (row >= 53) {
      refusedAtTheTop(hr);
      continue;
    }
    ASSERT_EQ(hr, S_OK) << row << ": " << Utf16ToUtf8(PendingError());
    EXPECT_EQ(id.lVal, 2147483595 + row);
  }
  EXPECT_EQ(load->Flush(), S_OK) << Utf16ToUtf8(PendingError());
  InterfacePtr<IRowCursor> single;
  ASSERT_EQ(table->Insert(VARIANT_FALSE, single.Reset()), S_OK);
  refusedAtTheTop(single->InsertRow(buffer.Get(), nullptr));
  for (const LONG preset : {0, -5}) {
    ASSERT_EQ(As<IRowDirectValues>(buffer)->SetObjectID(preset), S_OK);
    EXPECT_EQ(As<ICursorNotifyControl>(single)->InsertWithPresetId(buffer.Get()), E_INVALIDARG) << preset;
    EXPECT_FALSE(PendingError().empty());
  }
  EXPECT_EQ(RowsPastTheProvider("SELECT count(*) || '|' || min(OBJECTID) || '|' || max(OBJECTID) FROM Parcels",
                                "SELECT count(*) || '|' || min(objectid) || '|' || max(objectid) FROM parcels"),
            std::vector<std::string>{"53|2147483595|2147483647"});
}

TEST_P(TableRowsContractTest, FailuresAreReportedAndChangeNothing) {
  auto table = MakeFiveParcels();
  ASSERT_TRUE(table);
  InterfacePtr<IStoredRow> row;
  EXPECT_EQ(table->GetRow(999, row.Reset()), kRowNotFound);
  EXPECT_FALSE(row);
  EXPECT_TRUE(PendingError().empty());

  // Clauses that cannot run fail each operation that takes them, changing nothing.
  InterfacePtr<IRowValues> buffer;
  ASSERT_EQ(table->CreateRowBuffer(buffer.Reset()), S_OK);
  ASSERT_EQ(buffer->PutValue(kName, Variant(u"changed")), S_OK);
  for (const char16_t* where : {u"NoSuchField = 1", u"Name = ", u"pg_sleep(1) = 0 OR Name = 'a'", u"(Area > 1"}) {
    InterfacePtr<IRowCursor> cursor;
    LONG count = -1;
    EXPECT_TRUE(FAILED(table->Search(Filter(where).Get(), VARIANT_FALSE, cursor.Reset()))) << Utf16ToUtf8(where);
    EXPECT_FALSE(cursor);
    EXPECT_TRUE(FAILED(table->RowCount(Filter(where).Get(), &count))) << Utf16ToUtf8(where);
    EXPECT_TRUE(FAILED(table->UpdateSearchedRows(Filter(where).Get(), buffer.Get()))) << Utf16ToUtf8(where);
    EXPECT_TRUE(FAILED(table->DeleteSearchedRows(Filter(where).Get()))) << Utf16ToUtf8(where);
    EXPECT_FALSE(PendingError().empty()) << Utf16ToUtf8(where);
  }
  EXPECT_EQ(Count(table.Get(), Filter(u"Name = 'changed'").Get()), 0);
  EXPECT_EQ(Count(table.Get(), nullptr), 5);

  // A row without its required value is refused, inside a transaction that goes on.
  InterfacePtr<IRowTable> required;
  ASSERT_EQ(Tables(workspace_)
                ->CreateTable(BString(u"Required"),
                              MakeFields({{u"OBJECTID", kFieldTypeOID}, {.name = u"Code", .nullable = false}}).Get(),
                              nullptr, nullptr, nullptr, required.Reset()),
            S_OK);
  auto transactions = As<IWorkspaceTransactions>(workspace_);
  ASSERT_EQ(transactions->StartTransaction(), S_OK);
  ASSERT_EQ(table->DeleteSearchedRows(Filter(u"Name = 'a'").Get()), S_OK);
  for (const VARIANT_BOOL buffering : {VARIANT_FALSE, VARIANT_TRUE}) {
    InterfacePtr<IRowValues> empty;
    InterfacePtr<IRowCursor> inserter;
    ASSERT_EQ(required->CreateRowBuffer(empty.Reset()), S_OK);
    ASSERT_EQ(required->Insert(buffering, inserter.Reset()), S_OK);
    EXPECT_EQ(inserter->InsertRow(empty.Get(), nullptr), kFieldNotNullable);
    EXPECT_EQ(inserter->Flush(), S_OK);
    SetErrorInfo(0, nullptr);
  }
  EXPECT_EQ(Count(required.Get(), nullptr), 0);
  EXPECT_EQ(table->DeleteSearchedRows(Filter(u"NoSuchField = 1").Get()), kInvalidSql);
  SetErrorInfo(0, nullptr);
  ASSERT_EQ(table->DeleteSearchedRows(Filter(u"Name = 'b'").Get()), S_OK);
  ASSERT_EQ(transactions->CommitTransaction(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(Names(table.Get(), Filter(u"").Get()), (std::vector<std::u16string>{u"c", u"d", u"e"}));

  // A deleted row answers so.
  ASSERT_EQ(table->GetRow(3, row.Reset()), S_OK);
  ASSERT_EQ(row->Delete(), S_OK);
  const HRESULT store = row->Store(), again = row->Delete();
  EXPECT_TRUE(FAILED(store) && FAILED(again));
  EXPECT_EQ(table->GetRow(3, row.Reset()), kRowNotFound);
  SetErrorInfo(0, nullptr);
}

// The object ID of the grid point (x, y) of ShapeGrid.
LONG GridId(int x, int y) { return 1 + 5 * y + x; }

TEST_P(TableRowsContractTest, ShapesAreStoredAndSearchedByTheirGeometry) {
  using sqlite_test::Box;
  using sqlite_test::Point;
  using sqlite_test::Spatial;
  InterfacePtr<IRowTable> table;
  ASSERT_EQ(
      Tables(workspace_)
          ->CreateTable(BString(u"Poles"),
                        MakeFields({{u"OBJECTID", kFieldTypeOID},
                                    {u"N"},
                                    {.name = u"SHAPE", .type = kFieldTypeGeometry, .geometryType = kGeometryPoint}})
                            .Get(),
                        nullptr, nullptr, nullptr, table.Reset()),
      S_OK)
      << Utf16ToUtf8(PendingError());
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x)
      Insert(table.Get(), {Variant(), Variant(int32_t(10 * y + x)), Variant(Point(x, y).Get())});
  Insert(table.Get(), {Variant(), Variant(int32_t(-5))});  // no shape: never found by a spatial search

  auto again = Open(Reopened(), u"Poles");
  ASSERT_TRUE(again);
  LONG type = 0;
  EXPECT_EQ(As<IDataset>(again)->Type(&type), S_OK);
  EXPECT_EQ(type, kDatasetTypeFeatureClass);
  InterfacePtr<IStoredRow> row;
  ASSERT_EQ(again->GetRow(GridId(3, 2), row.Reset()), S_OK);
  auto point = InterfacePtr<IPointCoords>::ConstructQuery(ValueOf(row.Get(), 2).punkVal);
  ASSERT_TRUE(point);
  double x = 0, y = 0;
  ASSERT_EQ(point->QueryCoords(&x, &y), S_OK);
  EXPECT_EQ(std::make_pair(x, y), std::make_pair(3.0, 2.0));
  // The row is a feature: its shape, a copy of it and its extent.
  auto feature = As<IFeatureRow>(row);
  ASSERT_TRUE(feature);
  InterfacePtr<IImportedGeometry> shape, copy;
  ASSERT_EQ(feature->Shape(shape.Reset()), S_OK);
  ASSERT_EQ(feature->ShapeCopy(copy.Reset()), S_OK);
  EXPECT_FALSE(copy.EqualIdentity(shape));
  InterfacePtr<IImportedShape> extent;
  ASSERT_EQ(feature->Extent(extent.Reset()), S_OK);
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  extent->XMin(&xMin), extent->YMin(&yMin), extent->XMax(&xMax), extent->YMax(&yMax);
  EXPECT_EQ(std::make_tuple(xMin, yMin, xMax, yMax), std::make_tuple(3.0, 2.0, 3.0, 2.0));

  struct Case {
    InterfacePtr<IImportedGeometry> geometry;
    LONG relation;
    std::vector<LONG> ids;
  };
  const Case cases[] = {
      {Box(0.5, 0.5, 2.5, 1.5), 1, {GridId(1, 1), GridId(2, 1)}},
      {Box(1, 1, 2, 1), 1, {GridId(1, 1), GridId(2, 1)}},  // edges included
      // A point half a millionth beyond an edge, which PostgreSQL's box overlap (allowing a
      // millionth) hands over as a candidate: the shape decides.
      {Box(0.5, 0.5, 2 - 5e-7, 1.5), 1, {GridId(1, 1)}},
      {Box(0.2, 0.2, 0.8, 0.8), 1, {}},
      {Point(4, 4), 1, {GridId(4, 4)}},
      {Box(-1, 3.5, 9, 9), 1, {GridId(0, 4), GridId(1, 4), GridId(2, 4), GridId(3, 4), GridId(4, 4)}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Ids(again.Get(), Spatial(c.geometry.Get(), c.relation).Get()), c.ids);
    EXPECT_EQ(Count(again.Get(), Spatial(c.geometry.Get(), c.relation).Get()), LONG(c.ids.size()));
  }
  EXPECT_EQ(Ids(again.Get(), Spatial(Box(0.5, 0.5, 4.5, 4.5).Get(), 1, u"N < 20").Get()),
            (std::vector<LONG>{GridId(1, 1), GridId(2, 1), GridId(3, 1), GridId(4, 1)}));

  // Writes by a spatial filter, and a shape moved through an update cursor, which its search follows.
  InterfacePtr<IRowValues> buffer;
  ASSERT_EQ(again->CreateRowBuffer(buffer.Reset()), S_OK);
  ASSERT_EQ(buffer->PutValue(1, Variant(int32_t(-1))), S_OK);
  ASSERT_EQ(again->UpdateSearchedRows(Spatial(Box(-1, -1, 0.5, 9).Get(), 1).Get(), buffer.Get()), S_OK);
  EXPECT_EQ(Count(again.Get(), Filter(u"N = -1").Get()), 5);
  ASSERT_EQ(again->DeleteSearchedRows(Spatial(Box(3.5, -1, 9, 9).Get(), 1).Get()), S_OK);
  EXPECT_EQ(Count(again.Get(), nullptr), 21);
  InterfacePtr<IRowCursor> cursor;
  ASSERT_EQ(again->Update(Filter(u"N = 12").Get(), VARIANT_FALSE, cursor.Reset()), S_OK);
  auto features = As<IFeatureRowCursor>(cursor);
  ASSERT_TRUE(features);
  ASSERT_EQ(features->NextFeature(feature.Reset()), S_OK);
  ASSERT_EQ(feature->SetShape(Point(20, 20).Get()), S_OK);
  ASSERT_EQ(features->UpdateFeature(feature.Get()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(Ids(again.Get(), Spatial(Box(19, 19, 21, 21).Get(), 1).Get()), std::vector<LONG>{GridId(2, 1)});
  EXPECT_EQ(Ids(again.Get(), Spatial(Box(1.5, 0.5, 2.5, 1.5).Get(), 1).Get()), std::vector<LONG>{});
}

// A square with a round hole and the disc that fills it, stored as a feature class keeps them: the
// hole's circle and the disc's run opposite ways. Read back through a fresh workspace, the disc
// touches the square and overlaps nothing.
TEST_P(TableRowsContractTest, StoredPolygonsSharingAnArcTouchAndDoNotOverlap) {
  InterfacePtr<IRowTable> table;
  ASSERT_EQ(Tables(workspace_)->CreateTable(BString(u"Lots"), sqlite_test::ShapeFields(kGeometryPolygon).Get(), nullptr,
                                            nullptr, nullptr, table.Reset()),
            S_OK)
      << Utf16ToUtf8(PendingError());
  const auto square = ArcPolygon({{{-3, -3}, {-3, 3}, {3, 3}, {3, -3}, {-3, -3}}, {{1.3, 0.7}, {1.3, 0.7}}},
                                 {{5, true, 0.3, 0.7}});
  Insert(table.Get(), {Variant(), Variant(square.Get())});
  Insert(table.Get(), {Variant(), Variant(ArcPolygon({{{1.3, 0.7}, {1.3, 0.7}}}, {{0, false, 0.3, 0.7}}).Get())});
  auto again = Open(Reopened(), u"Lots");
  ASSERT_TRUE(again);
  InterfacePtr<IStoredRow> row;
  ASSERT_EQ(again->GetRow(2, row.Reset()), S_OK);
  InterfacePtr<IImportedGeometry> disc;
  ASSERT_EQ(As<IFeatureRow>(row)->ShapeCopy(disc.Reset()), S_OK);
  EXPECT_EQ(Ids(again.Get(), Spatial(disc.Get(), 5).Get()), std::vector<LONG>{});   // overlaps
  EXPECT_EQ(Ids(again.Get(), Spatial(disc.Get(), 4).Get()), std::vector<LONG>{1});  // touches
}

// A buffer made for a table as it is now lends its cells to the row an insert cursor writes; any
// other buffer is read by its fields' names. Both roads write the same rows, value for value, over
// every type at its limits, NULL and unset values, texts and blobs of odd bytes, and shapes with
// arcs: the same rows through a buffer of the table and through a double of it (which only the
// general road reads), by a cursor that writes each row at once and by one that buffers them (past
// a batch: a COPY on PostgreSQL).
TEST_P(TableRowsContractTest, ABufferLentInPlaceWritesWhatItsValuesReadByNameWrite) {
  struct Forwarded final : test_support::RowForwarder<ComObject<IStoredRow>> {
    explicit Forwarded(IStoredRow* row) : RowForwarder(row) {}
  };
  const auto fields = MakeFields({{u"OBJECTID", kFieldTypeOID},
                                  {.name = u"SHAPE", .type = kFieldTypeGeometry, .geometryType = kGeometryPolygon},
                                  {u"Name", kFieldTypeString, 40},
                                  {u"Area", kFieldTypeDouble},
                                  {u"Rank", kFieldTypeSmallInteger},
                                  {u"Ratio", kFieldTypeSingle},
                                  {u"Built", kFieldTypeDate},
                                  {u"Notes", kFieldTypeBlob},
                                  {u"Code"}});
  const Variant null = ValueAs(VT_NULL), unset;
  const auto blob = sqlite_test::BlobValue;
  // The values each field takes in turn (row r takes value r % count of each field).
  const std::vector<std::vector<Variant>> values = {
      {Variant(ArcPolygon({{{-3, -3}, {-3, 3}, {3, 3}, {3, -3}, {-3, -3}}, {{1.3, 0.7}, {1.3, 0.7}}},
                          {{5, true, 0.3, 0.7}})
                   .Get()),
       Variant(ArcPolygon({{{1.3, 0.7}, {1.3, 0.7}}}, {{0, false, 0.3, 0.7}}).Get()),
       Variant(sqlite_test::Box(-1e9, -1e9, 1e9, 1e9).Get()), null, unset},
      {Variant(u""), Variant(u"n\u00e9v 'q' \"\\ \U0001F600"), Variant(std::u16string(40, u'x')), null, unset},
      {Variant(std::numeric_limits<double>::max()), Variant(-std::numeric_limits<double>::min()), Variant(0.1 + 0.2),
       Variant(-0.0), null, unset, Variant(std::numeric_limits<double>::lowest())},
      {ValueAs(VT_I2, -32768), ValueAs(VT_I2, 32767), ValueAs(VT_I2, 0), null, unset},
      {ValueAs(VT_R4, std::numeric_limits<float>::max()), ValueAs(VT_R4, -std::numeric_limits<float>::min()),
       ValueAs(VT_R4, 1e-30), null, unset, ValueAs(VT_R4, std::numeric_limits<float>::denorm_min())},
      {ValueAs(VT_DATE, 36526.25), ValueAs(VT_DATE, -657434), ValueAs(VT_DATE, 2958465.999), null, unset},
      {blob(""), blob(std::string("\0\xff\x01 bytes", 9)), null, unset},
      {Variant(INT32_MIN), Variant(INT32_MAX), Variant(int32_t(0)), null, unset, Variant(int32_t(-1))},
  };
  for (const VARIANT_BOOL buffering : {VARIANT_FALSE, VARIANT_TRUE}) {
    SCOPED_TRACE(buffering ? "buffering" : "not buffering");
    const int rows = buffering ? 600 : 70;
    std::vector<InterfacePtr<IRowTable>> tables;
    for (const bool lent : {true, false}) {
      const std::u16string name = std::u16string(lent ? u"Lent" : u"Read") + (buffering ? u"Buffered" : u"");
      InterfacePtr<IRowTable> table;
      ASSERT_EQ(Tables(workspace_)->CreateTable(BString(name.c_str()), fields.Get(), nullptr, nullptr, nullptr,
                                                table.Reset()),
                S_OK)
          << Utf16ToUtf8(PendingError());
      InterfacePtr<IRowCursor> cursor;
      ASSERT_EQ(table->Insert(buffering, cursor.Reset()), S_OK);
      for (int r = 0; r < rows; ++r) {
        InterfacePtr<IRowValues> buffer;
        ASSERT_EQ(table->CreateRowBuffer(buffer.Reset()), S_OK);
        for (size_t f = 0; f < values.size(); ++f) {
          const Variant& value = values[f][size_t(r + int(f)) % values[f].size()];
          if (value.vt != VT_EMPTY) {
            ASSERT_EQ(buffer->PutValue(LONG(f + 1), value), S_OK) << f << " " << Utf16ToUtf8(PendingError());
          }
        }
        InterfacePtr<IRowValues> given = buffer;
        if (!lent) given.Attach(new Forwarded(As<IStoredRow>(buffer).Get()));
        ASSERT_EQ(cursor->InsertRow(given.Get(), nullptr), S_OK) << Utf16ToUtf8(PendingError());
      }
      ASSERT_EQ(cursor->Flush(), S_OK) << Utf16ToUtf8(PendingError());
      tables.push_back(Open(Reopened(), name.c_str()));
      ASSERT_TRUE(tables.back());
    }
    for (LONG position = 1; position <= LONG(values.size()); ++position) {
      SCOPED_TRACE(position);
      const std::vector<Variant> lent = Column(tables[0].Get(), nullptr, position);
      const std::vector<Variant> read = Column(tables[1].Get(), nullptr, position);
      ASSERT_EQ(lent.size(), size_t(rows));
      ASSERT_EQ(read.size(), size_t(rows));
      for (int r = 0; r < rows; ++r) EXPECT_EQ(Shown(lent[size_t(r)]), Shown(read[size_t(r)])) << "row " << r;
    }
  }
}

KESTRUM_FOR_EACH_PROVIDER(TableRowsContractTest);

}  // namespace
