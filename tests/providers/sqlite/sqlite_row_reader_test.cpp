// The row reader of provider tables (IRelatedRowSource): rows by object ID through a class and
// through a plain table, the fields chosen at opening, a missing ID and an unknown field.

#include <gtest/gtest.h>

#include "com/error_codes.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "test_support/sqlite_fixture.h"

namespace sqlite_test {
namespace {

// Checks that one reader, opened once on a table, can fetch row after row by object ID. SetUp
// stores two rows and keeps the IDs that Insert returned, so the tests compare against those and
// not against fixed numbers. Both tests open their readers through Reader, which also checks the
// result code of the opening.
class SqliteRowReaderTest : public SqliteTest {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    owners = CreateTable(u"Owners", MakeFields({{u"OBJECTID", kFieldTypeOID},
                                                {u"NAME", kFieldTypeString, 20},
                                                {u"AGE", kFieldTypeInteger}}));
    ASSERT_TRUE(owners);
    ann = Insert(owners.Get(), {Variant(), Variant(std::u16string_view(u"ann")), Variant(LONG(41))});
    bob = Insert(owners.Get(), {Variant(), Variant(std::u16string_view(u"bob")), Variant(LONG(7))});
  }

  // A null subFields passes a default-constructed BString. The result is checked with EXPECT,
  // which doesn't stop the test, so a caller must check the reader before using it.
  InterfacePtr<IRelatedRowReader> Reader(IRowTable* table, const char16_t* subFields, HRESULT expected = S_OK) {
    InterfacePtr<IRelatedRowReader> reader;
    EXPECT_EQ(As<IRelatedRowSource>(table)->OpenRowReader(subFields ? BString(subFields) : BString(), VARIANT_FALSE,
                                                          reader.Reset()),
              expected);
    return reader;
  }

  InterfacePtr<IRowTable> owners;
  LONG ann = 0, bob = 0;
};

TEST_F(SqliteRowReaderTest, ReadsRowsByIdThroughTheClassAndThePlainTable) {
  for (bool plain : {false, true}) {
    SCOPED_TRACE(plain ? "plain table" : "object class");
    auto table = plain ? StoredTable(u"Owners") : owners;
    auto reader = Reader(table.Get(), nullptr);
    ASSERT_TRUE(reader);
    InterfacePtr<IStoredRow> row;
    // Bob was inserted after ann, so this order steps back and then returns to a row already read.
    for (auto [id, name] : {std::pair{bob, u"bob"}, std::pair{ann, u"ann"}, std::pair{bob, u"bob"}}) {
      ASSERT_EQ(reader->ReadRow(id, row.Reset()), S_OK);
      LONG oid = -1;
      EXPECT_EQ(row->OID(&oid), S_OK);
      EXPECT_EQ(oid, id);
      EXPECT_EQ(ValueOf(row.Get(), 1), Variant(std::u16string_view(name)));
    }
    // A class's reader hands out the class's objects, a plain table's its plain rows.
    EXPECT_EQ(bool(InterfacePtr<IObjectRow>::ConstructQuery(row)), !plain);
    // S_FALSE is a success code, so SUCCEEDED alone would not reveal a missing row; the emptied
    // pointer does.
    EXPECT_EQ(reader->ReadRow(bob + 100, row.Reset()), S_FALSE);
    EXPECT_FALSE(row);
    EXPECT_EQ(reader->ReadRow(ann, nullptr), E_POINTER);
  }
}

TEST_F(SqliteRowReaderTest, CarriesTheFieldsChosenAtOpening) {
  const struct {
    const char16_t* subFields;
    bool name, age;
  } cases[] = {{u"*", true, true}, {u"", true, true}, {u"AGE", false, true}, {u" NAME , OBJECTID", true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.subFields));
    auto reader = Reader(owners.Get(), c.subFields);
    InterfacePtr<IStoredRow> row;
    ASSERT_EQ(reader->ReadRow(ann, row.Reset()), S_OK);
    // Positions stay those of the table whatever was chosen: with "AGE" alone, AGE is still at 2,
    // and position 1 yields no string.
    EXPECT_EQ(ValueOf(row.Get(), 1).vt == VT_BSTR, c.name);
    EXPECT_EQ(ValueOf(row.Get(), 2).vt == VT_I4, c.age);
  }
  // One unknown name fails the whole opening, although NAME exists.
  EXPECT_FALSE(Reader(owners.Get(), u"NAME,NOPE", kColumnNotFound));
  EXPECT_EQ(As<IRelatedRowSource>(owners)->OpenRowReader(nullptr, VARIANT_FALSE, nullptr), E_POINTER);
}

}  // namespace
}  // namespace sqlite_test
