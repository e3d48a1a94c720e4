// Fields added to and dropped from stored tables (SqliteTable::AddField, DeleteField): the values
// of every field type written and read back after a reopen and through a plain SQLite connection,
// the rows already stored taking NULL or the default value, the indexes of a dropped field, and a
// change that fails midway leaving the table as it was. The refusals are the provider contract's.
#include <sqlite3.h>

#include "test_support/sqlite_fixture.h"

namespace sqlite_test {
namespace table_fields {
namespace {

class SqliteTableFieldsTest : public SqliteTest {
 protected:
  // The table's columns as SQLite declares them ("name type notnull default"), through a plain
  // connection.
  std::vector<std::string> Columns(const char* table) {
    PlainConnection plain(path_);
    return plain.Rows(std::string("SELECT name, type, \"notnull\", dflt_value FROM pragma_table_info('") + table +
                      "')");
  }
};

TEST_F(SqliteTableFieldsTest, AddedFieldsOfEveryTypeHoldValuesAfterAReopen) {
  auto table =
      CreatePlainTable(u"Parcels", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"NAME", kFieldTypeString, 20}}));
  const LONG before = Insert(table.Get(), {Variant(), Variant(u"old")});
  // Fields that may be NULL leave the rows stored before NULL; the others give them their default.
  const struct {
    const char16_t* name;
    LONG type;
    bool nullable;
    Variant defaultValue;
    Variant stored;      // the value a new row is given
    const char* plain;   // that value as the sqlite3 shell prints it
    const char* oldRow;  // the value of the row stored before, as printed
  } cases[] = {
      {u"SMALL", kFieldTypeSmallInteger, false, Variant(int32_t(-3)), Variant(int32_t(12)), "12", "-3"},
      {u"WHOLE", kFieldTypeInteger, true, Variant(int32_t(5)), Variant(int32_t(123456)), "123456", "NULL"},
      {u"SINGLE", kFieldTypeSingle, false, Variant(0.5), Variant(1.5), "1.5", "0.5"},
      {u"REAL", kFieldTypeDouble, false, Variant(0.1), Variant(2.25), "2.25", "0.1"},
      {u"NOTE", kFieldTypeString, false, Variant(u"it's"), Variant(u"Ålesund"), "Ålesund", "it's"},
      {u"WHEN", kFieldTypeDate, false, ValueAs(VT_DATE, 43831.5), ValueAs(VT_DATE, 45000.25), "45000.25", "43831.5"},
      {u"DATA", kFieldTypeBlob, true, Variant(), Variant(), "NULL", "NULL"},
  };
  for (const auto& c : cases)
    ASSERT_EQ(table->AddField(
                  NewField(c.name, c.type, c.nullable, c.defaultValue, c.type == kFieldTypeString ? 30 : 0).Get()),
              S_OK)
        << Utf16ToUtf8(c.name) << " " << Utf16ToUtf8(PendingError());
  const LONG after = Insert(table.Get(), {Variant(), Variant(u"new"), cases[0].stored, cases[1].stored, cases[2].stored,
                                          cases[3].stored, cases[4].stored, cases[5].stored});
  const LONG defaulted = Insert(table.Get(), {Variant(), Variant(u"defaults")});
  table = nullptr;
  Reopen();

  table = StoredTable(u"Parcels");
  EXPECT_EQ(FieldNames(table.Get()), (std::vector<std::u16string>{u"OBJECTID", u"NAME", u"SMALL", u"WHOLE", u"SINGLE",
                                                                    u"REAL", u"NOTE", u"WHEN", u"DATA"}));
  InterfacePtr<IStoredRow> row;
  ASSERT_EQ(table->GetRow(after, row.Reset()), S_OK);
  for (LONG i = 0; i < 6; ++i) {
    // The value read has the field's type and says what was stored.
    Variant read = ValueOf(row.Get(), i + 2), expected, readText, expectedText;
    ASSERT_EQ(VariantChangeType(&expected, &cases[i].stored, 0, read.vt), S_OK) << Utf16ToUtf8(cases[i].name);
    ASSERT_EQ(VariantChangeType(&readText, &read, 0, VT_BSTR), S_OK);
    ASSERT_EQ(VariantChangeType(&expectedText, &expected, 0, VT_BSTR), S_OK);
    EXPECT_EQ(std::u16string(readText.bstrVal), std::u16string(expectedText.bstrVal)) << Utf16ToUtf8(cases[i].name);
  }
  ASSERT_EQ(table->GetRow(defaulted, row.Reset()), S_OK);  // an insert gives every field its default
  EXPECT_EQ(ValueOf(row.Get(), 3).lVal, 5);
  EXPECT_EQ(std::u16string(ValueOf(row.Get(), 6).bstrVal), u"it's");
  EXPECT_EQ(ValueOf(row.Get(), 7).date, 43831.5);

  PlainConnection plain(path_);
  std::string selected, oldRow;
  for (const auto& c : cases) {
    selected += std::string(selected.empty() ? "" : "|") + c.plain;
    oldRow += std::string(oldRow.empty() ? "" : "|") + c.oldRow;
  }
  const std::string columns = "SMALL, WHOLE, SINGLE, REAL, NOTE, \"WHEN\", DATA FROM Parcels WHERE OBJECTID = ";
  EXPECT_EQ(plain.Rows("SELECT " + columns + std::to_string(after)), std::vector<std::string>{selected});
  EXPECT_EQ(plain.Rows("SELECT " + columns + std::to_string(before)), std::vector<std::string>{oldRow});
  EXPECT_EQ(plain.Rows("SELECT NAME FROM Parcels WHERE NOTE >= 'it' ORDER BY NOTE, NAME"),
            (std::vector<std::string>{"defaults", "old", "new"}));
}

TEST_F(SqliteTableFieldsTest, ADroppedFieldIsGoneWithItsIndexesAndTheOthersKeepTheirValues) {
  auto table = CreatePlainTable(u"Roads", MakeFields({{u"OBJECTID", kFieldTypeOID},
                                                      {u"NAME", kFieldTypeString, 20},
                                                      {u"LANES", kFieldTypeInteger},
                                                      {u"SPEED", kFieldTypeInteger, 0, true, u"Speed limit"}}));
  const LONG id = Insert(table.Get(), {Variant(), Variant(u"A1"), Variant(int32_t(4)), Variant(int32_t(110))});
  const auto index = [&](const char16_t* name, std::initializer_list<FieldSpec> keys) {
    auto made = Create<IIndexDefinitionEdit>(CLSID_Index);
    EXPECT_EQ(made->SetName(BString(name)), S_OK);
    EXPECT_EQ(made->SetIndexFields(MakeFields(keys).Get()), S_OK);
    EXPECT_EQ(table->AddIndex(As<IIndexDefinition>(made).Get()), S_OK) << Utf16ToUtf8(PendingError());
  };
  index(u"ByLanes", {{u"LANES"}});
  index(u"ByNameAndLanes", {{u"NAME"}, {u"LANES"}});
  index(u"BySpeed", {{u"SPEED"}});

  ASSERT_EQ(table->DeleteField(NewField(u"lanes", kFieldTypeInteger).Get()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(FieldNames(table.Get()), (std::vector<std::u16string>{u"OBJECTID", u"NAME", u"SPEED"}));
  Insert(table.Get(), {Variant(), Variant(u"B2"), Variant(int32_t(80))});  // the statements follow the change
  table = nullptr;
  Reopen();

  table = StoredTable(u"Roads");
  EXPECT_EQ(FieldNames(table.Get()), (std::vector<std::u16string>{u"OBJECTID", u"NAME", u"SPEED"}));
  InterfacePtr<IFieldList> fields;
  ASSERT_EQ(table->Fields(fields.Reset()), S_OK);
  InterfacePtr<IFieldDefinition> speed;
  ASSERT_EQ(fields->FieldAt(2, speed.Reset()), S_OK);
  BString alias;
  EXPECT_EQ(speed->AliasName(&alias), S_OK);
  EXPECT_EQ(std::u16string(alias), u"Speed limit");  // the catalog rows moved with their fields
  InterfacePtr<IStoredRow> row;
  ASSERT_EQ(table->GetRow(id, row.Reset()), S_OK);
  EXPECT_EQ(std::u16string(ValueOf(row.Get(), 1).bstrVal), u"A1");
  EXPECT_EQ(ValueOf(row.Get(), 2).lVal, 110);
  InterfacePtr<IIndexList> indexes;
  ASSERT_EQ(table->Indexes(indexes.Reset()), S_OK);
  LONG count = 0;
  EXPECT_EQ(indexes->IndexCount(&count), S_OK);
  ASSERT_EQ(count, 1);
  InterfacePtr<IIndexDefinition> kept;
  ASSERT_EQ(indexes->IndexAt(0, kept.Reset()), S_OK);
  BString keptName;
  EXPECT_EQ(kept->Name(&keptName), S_OK);
  EXPECT_EQ(std::u16string(keptName), u"BySpeed");
  EXPECT_EQ(Columns("Roads"), (std::vector<std::string>{"OBJECTID|INTEGER|0|NULL", "NAME|TEXT|0|NULL",
                                                         "SPEED|INTEGER|0|NULL"}));
}

TEST_F(SqliteTableFieldsTest, AChangeThatFailsMidwayLeavesTheTableAsItWas) {
  auto table = CreatePlainTable(u"Wells", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"NAME", kFieldTypeString, 20},
                                                      {u"DEPTH", kFieldTypeDouble}}));
  const LONG id = Insert(table.Get(), {Variant(), Variant(u"W1"), Variant(12.5)});
  const std::vector<std::string> columns = Columns("Wells");
  {
    // Another program's trigger refuses the catalog's step, after the column changed.
    PlainConnection plain(path_);
    ASSERT_TRUE(plain.Rows("CREATE TRIGGER refuse_insert BEFORE INSERT ON KES_Fields "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END").empty());
    ASSERT_TRUE(plain.Rows("CREATE TRIGGER refuse_delete BEFORE DELETE ON KES_Fields "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END").empty());
  }
  EXPECT_TRUE(FAILED(table->AddField(NewField(u"OWNER", kFieldTypeString, false, Variant(u"-")).Get())));
  EXPECT_NE(PendingError().find(u"refused"), std::u16string::npos);
  EXPECT_TRUE(FAILED(table->DeleteField(NewField(u"DEPTH", kFieldTypeDouble).Get())));
  EXPECT_NE(PendingError().find(u"refused"), std::u16string::npos);
  EXPECT_EQ(Columns("Wells"), columns);
  EXPECT_EQ(FieldNames(table.Get()), (std::vector<std::u16string>{u"OBJECTID", u"NAME", u"DEPTH"}));
  // The table goes on as it was.
  const LONG next = Insert(table.Get(), {Variant(), Variant(u"W2"), Variant(3.0)});
  table = nullptr;
  Reopen();
  table = StoredTable(u"Wells");
  EXPECT_EQ(FieldNames(table.Get()), (std::vector<std::u16string>{u"OBJECTID", u"NAME", u"DEPTH"}));
  InterfacePtr<IStoredRow> row;
  ASSERT_EQ(table->GetRow(id, row.Reset()), S_OK);
  EXPECT_EQ(ValueOf(row.Get(), 2).dblVal, 12.5);
  ASSERT_EQ(table->GetRow(next, row.Reset()), S_OK);
  EXPECT_EQ(ValueOf(row.Get(), 2).dblVal, 3.0);
}

TEST_F(SqliteTableFieldsTest, RowsMadeBeforeAChangeAreWrittenByTheirFieldsNames) {
  auto table = CreatePlainTable(u"Trees", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"KIND", kFieldTypeString, 20},
                                                      {u"HEIGHT", kFieldTypeDouble}}));
  const LONG id = Insert(table.Get(), {Variant(), Variant(u"oak"), Variant(20.0)});
  InterfacePtr<IStoredRow> row;
  ASSERT_EQ(table->GetRow(id, row.Reset()), S_OK);
  ASSERT_EQ(table->DeleteField(NewField(u"KIND", kFieldTypeString).Get()), S_OK);
  // Its positions no longer match the table's: HEIGHT goes to the column of its name.
  ASSERT_EQ(row->PutValue(2, Variant(25.0)), S_OK);
  EXPECT_EQ(row->Store(), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(table->GetRow(id, row.Reset()), S_OK);
  EXPECT_EQ(ValueOf(row.Get(), 1).dblVal, 25.0);
}

}  // namespace
}  // namespace table_fields
}  // namespace sqlite_test
