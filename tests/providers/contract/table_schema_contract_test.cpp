// Schema changes of stored tables, on each provider: fields added to and deleted from tables that
// hold rows (the values kept, the rows already stored NULL or the new field's default), field
// default values kept with the table, indexes made, listed and dropped, all read back through a
// fresh workspace; each refusal and a change that fails midway leave the table as it was, also
// inside the caller's transaction.
#include <string>
#include <vector>

#include "interfaces/classes.h"
#include "interfaces/editing.h"
#include "interfaces/provider.h"
#include "test_support/provider_fixture.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/object_set.h"

namespace table_schema {
namespace {

using sqlite_test::As;
using sqlite_test::Create;
using sqlite_test::FieldNames;
using sqlite_test::FieldSpec;
using sqlite_test::IndexLines;
using sqlite_test::IndexNameOf;
using sqlite_test::IndexOn;
using sqlite_test::Insert;
using sqlite_test::MakeFields;
using sqlite_test::NewField;
using sqlite_test::PositionIn;
using sqlite_test::PendingError;
using sqlite_test::ValueAs;
using sqlite_test::ValueOf;
using test_support::ProviderTest;

class TableSchemaContractTest : public ProviderTest {
 protected:
  InterfacePtr<IRowTable> MakeTable(const InterfacePtr<IFieldList>& fields, const char16_t* name = u"Wells") {
    InterfacePtr<IRowTable> table;
    EXPECT_EQ(As<IWorkspaceTableAccess>(workspace_)
                  ->CreateTable(BString(name), fields.Get(), nullptr, nullptr, nullptr, table.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    return table;
  }

  // `name` opened through a workspace with a connection of its own, which reads it anew.
  InterfacePtr<IRowTable> Reopened(const char16_t* name = u"Wells") {
    InterfacePtr<IWorkspace> workspace = SecondWorkspace();
    InterfacePtr<IRowTable> table;
    if (workspace) {
      EXPECT_EQ(As<IWorkspaceTableAccess>(workspace)->OpenTable(BString(name), table.Reset()), S_OK)
          << Utf16ToUtf8(PendingError());
    }
    return table;
  }

  // The default value of the field at `position`; VT_EMPTY for none.
  static Variant DefaultOf(IRowTable* table, LONG position) {
    InterfacePtr<IFieldList> fields;
    InterfacePtr<IFieldDefinition> field;
    Variant value;
    EXPECT_EQ(table->Fields(fields.Reset()), S_OK);
    EXPECT_EQ(fields->FieldAt(position, field.Reset()), S_OK);
    return field->DefaultValue(&value) == S_OK ? value : Variant();
  }

  static Variant Read(IRowTable* table, LONG id, LONG position) {
    InterfacePtr<IStoredRow> row;
    EXPECT_EQ(table->GetRow(id, row.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    return row ? ValueOf(row.Get(), position) : Variant();
  }

  // On SQLite, the file's own columns of `table` ("name type notnull default"), read through a plain
  // connection past the provider's catalog; empty on PostgreSQL.
  std::vector<std::string> StoredColumns(const char* table) {
    if (GetParam() != test_support::Provider::kSqlite) return {};
    sqlite_test::PlainConnection plain(Utf8ToUtf16(folder_.path() + "/test.geodatabase"));
    return plain.Rows(std::string("SELECT name, type, \"notnull\", dflt_value FROM pragma_table_info('") + table +
                      "')");
  }
};

TEST_P(TableSchemaContractTest, FieldsAddedAndDeletedKeepTheRowsValuesThroughAFreshWorkspace) {
  auto table = MakeTable(MakeFields({{u"OBJECTID", kFieldTypeOID},
                                     {u"NAME", kFieldTypeString, 20},
                                     {u"DEPTH", kFieldTypeDouble},
                                     {u"LABEL", kFieldTypeString, 10}}));
  ASSERT_TRUE(table);
  const LONG before = Insert(table.Get(), {Variant(), Variant(u"W1"), Variant(12.5), Variant(u"old")});
  ASSERT_EQ(table->AddIndex(IndexOn(u"ByDepth", {{u"DEPTH", kFieldTypeDouble}, {u"NAME", kFieldTypeString}}).Get()),
            S_OK)
      << Utf16ToUtf8(PendingError());
  // A field that may be NULL leaves the rows stored before NULL; one that may not gives them its default.
  const struct {
    const char16_t* name;
    LONG type;
    bool nullable;
    Variant defaultValue;
    Variant oldRow;  // what the row stored before reads
  } added[] = {
      {u"WHOLE", kFieldTypeInteger, true, Variant(int32_t(5)), ValueAs(VT_NULL)},
      {u"SMALL", kFieldTypeSmallInteger, false, Variant(int32_t(-3)), ValueAs(VT_I2, -3)},
      {u"NOTE", kFieldTypeString, false, Variant(u"it's"), Variant(u"it's")},
      {u"WHEN", kFieldTypeDate, false, ValueAs(VT_DATE, 43831.5), ValueAs(VT_DATE, 43831.5)},
      {u"RATIO", kFieldTypeSingle, false, Variant(0.5), ValueAs(VT_R4, 0.5)},
  };
  for (const auto& c : added)
    ASSERT_EQ(table->AddField(NewField(c.name, c.type, c.nullable, c.defaultValue).Get()), S_OK)
        << Utf16ToUtf8(c.name) << " " << Utf16ToUtf8(PendingError());
  ASSERT_EQ(table->DeleteField(NewField(u"depth", kFieldTypeDouble).Get()), S_OK) << Utf16ToUtf8(PendingError());
  const std::vector<std::u16string> names = {u"OBJECTID", u"NAME", u"LABEL", u"WHOLE",
                                             u"SMALL",    u"NOTE", u"WHEN",  u"RATIO"};
  EXPECT_EQ(FieldNames(table.Get()), names);
  EXPECT_EQ(IndexLines(table.Get()), std::vector<std::string>{});  // the index went with its field
  // The table's statements follow the change: a new row takes every default.
  const LONG after = Insert(table.Get(), {Variant(), Variant(u"W2")});

  table = Reopened();
  ASSERT_TRUE(table);
  EXPECT_EQ(FieldNames(table.Get()), names);
  EXPECT_EQ(Read(table.Get(), before, 1), Variant(u"W1"));
  EXPECT_EQ(Read(table.Get(), before, 2), Variant(u"old"));
  for (LONG i = 0; i < LONG(std::size(added)); ++i) {
    SCOPED_TRACE(Utf16ToUtf8(added[i].name));
    EXPECT_EQ(Read(table.Get(), before, i + 3), added[i].oldRow);
    EXPECT_EQ(DefaultOf(table.Get(), i + 3), added[i].defaultValue);  // as given, its type included
    Variant expected;
    ASSERT_EQ(VariantChangeType(&expected, &added[i].defaultValue, 0, Read(table.Get(), after, i + 3).vt), S_OK);
    EXPECT_EQ(Read(table.Get(), after, i + 3), expected);
  }
  // A fresh workspace's table knows the defaults too.
  const LONG fresh = Insert(table.Get(), {Variant(), Variant(u"W3")});
  EXPECT_EQ(Read(table.Get(), fresh, 3), Variant(int32_t(5)));
  EXPECT_EQ(Read(table.Get(), fresh, 5), Variant(u"it's"));
  EXPECT_EQ(IndexLines(table.Get()), std::vector<std::string>{});
}

TEST_P(TableSchemaContractTest, TheFieldsATableHandedOutStayItsFieldsAcrossAChange) {
  auto table = MakeTable(MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"NAME", kFieldTypeString, 20}, {u"DEPTH"}}));
  ASSERT_TRUE(table);
  InterfacePtr<IFieldList> before;
  InterfacePtr<IFieldDefinition> name;
  ASSERT_EQ(table->Fields(before.Reset()), S_OK);
  ASSERT_EQ(before->FieldAt(1, name.Reset()), S_OK);
  // What a holder sets on its Field stays: the table keeps the object for the field it still has.
  ASSERT_EQ(As<IFieldDefinitionEdit>(name)->SetAliasName(BString(u"Well name")), S_OK);
  ASSERT_EQ(table->AddField(NewField(u"OWNER", kFieldTypeString).Get()), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(table->DeleteField(NewField(u"DEPTH", kFieldTypeInteger).Get()), S_OK) << Utf16ToUtf8(PendingError());
  InterfacePtr<IFieldList> after;
  InterfacePtr<IFieldDefinition> kept;
  ASSERT_EQ(table->Fields(after.Reset()), S_OK);
  ASSERT_EQ(after->FieldAt(1, kept.Reset()), S_OK);
  EXPECT_TRUE(kept.EqualIdentity(name));
  BSTR alias = nullptr;
  EXPECT_EQ(kept->AliasName(&alias), S_OK);
  EXPECT_EQ(sqlite_test::Take(alias), u"Well name");
}

// An insert cursor open while a field is added and an earlier one deleted (the count of fields the
// same) writes each value of a buffer made before the change to its own field, the added field left
// NULL, buffering or not; so do the rows a buffering cursor holds from before, between and after the
// changes, each made by the table's definition of its time.
TEST_P(TableSchemaContractTest, AnInsertCursorOpenAcrossAFieldChangeWritesEachValueToItsField) {
  for (const VARIANT_BOOL buffering : {VARIANT_FALSE, VARIANT_TRUE}) {
    SCOPED_TRACE(buffering ? "buffering" : "not buffering");
    const char16_t* name = buffering ? u"Buffered" : u"Direct";
    auto table = MakeTable(MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"A"}, {u"B"}, {u"C"}}), name);
    ASSERT_TRUE(table);
    InterfacePtr<IRowValues> buffer;
    InterfacePtr<IRowCursor> cursor;
    ASSERT_EQ(table->CreateRowBuffer(buffer.Reset()), S_OK);
    ASSERT_EQ(table->Insert(buffering, cursor.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    std::vector<Variant> ids(3);
    // Row r holds A, B, C = 10 r + 1, 10 r + 2, 10 r + 3, put before the changes, between and after;
    // A NULL once it is deleted (a value with no column to go to is refused: BufferLayoutTest).
    const auto insert = [&](int r) {
      for (LONG i = 1; i <= 3; ++i)
        ASSERT_EQ(buffer->PutValue(i, r == 2 && i == 1 ? ValueAs(VT_NULL) : Variant(int32_t(10 * r + i))), S_OK);
      ASSERT_EQ(cursor->InsertRow(buffer.Get(), &ids[size_t(r)]), S_OK) << Utf16ToUtf8(PendingError());
    };
    insert(0);
    ASSERT_EQ(table->AddField(NewField(u"D", kFieldTypeInteger).Get()), S_OK) << Utf16ToUtf8(PendingError());
    insert(1);
    ASSERT_EQ(table->DeleteField(NewField(u"A", kFieldTypeInteger).Get()), S_OK) << Utf16ToUtf8(PendingError());
    insert(2);
    ASSERT_EQ(cursor->Flush(), S_OK) << Utf16ToUtf8(PendingError());
    auto fresh = Reopened(name);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(FieldNames(fresh.Get()), (std::vector<std::u16string>{u"OBJECTID", u"B", u"C", u"D"}));
    for (int r = 0; r < 3; ++r) {
      SCOPED_TRACE(r);
      ASSERT_EQ(ids[size_t(r)].vt, VT_I4);
      const LONG id = ids[size_t(r)].lVal;
      EXPECT_EQ(Read(fresh.Get(), id, 1), Variant(int32_t(10 * r + 2)));
      EXPECT_EQ(Read(fresh.Get(), id, 2), Variant(int32_t(10 * r + 3)));
      EXPECT_EQ(Read(fresh.Get(), id, 3).vt, VT_NULL);
    }
  }
}

TEST_P(TableSchemaContractTest, DefaultValuesOfEveryTypeReadBackThroughAFreshWorkspace) {
  const struct {
    const char16_t* name;
    LONG type;
    Variant defaultValue;
  } fields[] = {
      {u"RANK", kFieldTypeSmallInteger, ValueAs(VT_I2, 2)},
      {u"CODE", kFieldTypeInteger, Variant(int32_t(-70000))},
      {u"RATIO", kFieldTypeSingle, ValueAs(VT_R4, 0.25)},
      {u"AREA", kFieldTypeDouble, Variant(0.1)},  // no exact binary form: kept to the last digit
      {u"LABEL", kFieldTypeString, Variant(u"n/a ✓ 'q'")},
      {u"BUILT", kFieldTypeDate, ValueAs(VT_DATE, 45000.25)},
      {u"PLAIN", kFieldTypeInteger, Variant()},  // none
  };
  auto list = Create<IFieldListEdit>(CLSID_Fields);
  ASSERT_EQ(list->AddField(NewField(u"OBJECTID", kFieldTypeOID).Get()), S_OK);
  for (const auto& f : fields) ASSERT_EQ(list->AddField(NewField(f.name, f.type, true, f.defaultValue).Get()), S_OK);
  auto made = MakeTable(As<IFieldList>(list));
  ASSERT_TRUE(made);

  auto table = Reopened();
  ASSERT_TRUE(table);
  const LONG id = Insert(table.Get(), {Variant()});
  for (LONG i = 0; i < LONG(std::size(fields)); ++i) {
    SCOPED_TRACE(Utf16ToUtf8(fields[i].name));
    EXPECT_EQ(DefaultOf(made.Get(), i + 1), fields[i].defaultValue);
    const Variant defaultValue = DefaultOf(table.Get(), i + 1);
    const Variant stored = Read(table.Get(), id, i + 1);
    if (fields[i].defaultValue.vt == VT_EMPTY) {
      EXPECT_EQ(defaultValue.vt, VT_EMPTY);
      EXPECT_EQ(stored.vt, VT_NULL);
      continue;
    }
    // The default as given, its type included; the row's value as the field's type, to the last digit.
    EXPECT_EQ(defaultValue, fields[i].defaultValue);
    Variant expected;
    ASSERT_EQ(VariantChangeType(&expected, &fields[i].defaultValue, 0, stored.vt), S_OK);
    EXPECT_EQ(stored, expected);
  }
}

TEST_P(TableSchemaContractTest, IndexesMadeListedAndDroppedReadBackThroughAFreshWorkspace) {
  auto fields = MakeFields({{u"OBJECTID", kFieldTypeOID},
                            {u"NAME", kFieldTypeString, 20},
                            {u"CODE"},
                            {u"ZONE", kFieldTypeString, 4},
                            {u"SHAPE", kFieldTypeGeometry}});
  auto table = MakeTable(fields, u"Parcels");
  auto other = MakeTable(MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"CODE"}}), u"Notes");
  ASSERT_TRUE(table && other);
  // The spatial index comes first, an index on the shape field; the object-ID key is not listed.
  std::vector<std::string> expected = IndexLines(table.Get());
  ASSERT_EQ(expected.size(), 1u);
  EXPECT_TRUE(expected[0].ends_with(" plain SHAPE")) << expected[0];
  const struct {
    const char16_t* name;
    std::initializer_list<FieldSpec> keys;
    bool unique;
    const char* listed;  // null: nothing listed
  } cases[] = {
      {u"ByName", {{u"name", kFieldTypeString}}, true, "ByName unique NAME"},
      {u"ByZoneCode", {{u"zone", kFieldTypeString}, {u"Code"}}, true, "ByZoneCode unique ZONE CODE"},
      {u"ByCode", {{u"CODE"}}, false, "ByCode plain CODE"},
      {u"Odd \"q\" ü. x", {{u"NAME", kFieldTypeString}}, false, "Odd \"q\" ü. x plain NAME"},
      {u"OnShape", {{u"SHAPE", kFieldTypeGeometry}}, false, nullptr},  // the spatial index serves it
  };
  for (const auto& c : cases) {
    ASSERT_EQ(table->AddIndex(IndexOn(c.name, c.keys, c.unique).Get()), S_OK) << Utf16ToUtf8(PendingError());
    if (c.listed) expected.push_back(c.listed);
    EXPECT_EQ(IndexLines(table.Get()), expected);
  }
  // Index names belong to their table: another table takes one of them.
  ASSERT_EQ(other->AddIndex(IndexOn(u"ByCode", {{u"CODE"}}, true).Get()), S_OK) << Utf16ToUtf8(PendingError());

  // A unique index refuses a repeated key, texts that differ only in trailing blanks included.
  Insert(table.Get(), {Variant(), Variant(u"a"), Variant(int32_t(1)), Variant(u"z")});
  for (const char16_t* name : {u"a", u"a  "}) {
    InterfacePtr<IStoredRow> row;
    ASSERT_EQ(table->CreateRow(row.Reset()), S_OK);
    ASSERT_EQ(row->PutValue(1, Variant(name)), S_OK);
    EXPECT_TRUE(FAILED(row->Store())) << Utf16ToUtf8(name);
    EXPECT_FALSE(PendingError().empty());
  }

  table = Reopened(u"PARCELS");
  ASSERT_TRUE(table);
  EXPECT_EQ(IndexLines(table.Get()), expected);
  EXPECT_EQ(IndexLines(Reopened(u"Notes").Get()), std::vector<std::string>{"ByCode unique CODE"});
  // The indexes of a field by its name, ignoring case.
  InterfacePtr<IIndexList> list;
  InterfacePtr<IIndexEnumerator> onCode;
  ASSERT_EQ(table->Indexes(list.Reset()), S_OK);
  ASSERT_EQ(list->IndexesOnField(BString(u"code"), onCode.Reset()), S_OK);
  std::vector<std::u16string> onCodeNames;
  InterfacePtr<IIndexDefinition> index;
  while (onCode->Next(index.Reset()) == S_OK) onCodeNames.push_back(IndexNameOf(index.Get()));
  EXPECT_EQ(onCodeNames, (std::vector<std::u16string>{u"ByCode", u"ByZoneCode"}));

  // Dropped by name, ignoring case, the definition's fields not read.
  ASSERT_EQ(table->DeleteIndex(IndexOn(u"ODD \"Q\" Ü. X", {{u"CODE"}}, true).Get()), S_OK)
      << Utf16ToUtf8(PendingError());
  ASSERT_EQ(table->DeleteIndex(IndexOn(u"byname", {{u"CODE"}}).Get()), S_OK) << Utf16ToUtf8(PendingError());
  // The name is free again.
  ASSERT_EQ(table->AddIndex(IndexOn(u"ByName", {{u"ZONE", kFieldTypeString}}).Get()), S_OK)
      << Utf16ToUtf8(PendingError());
  table = Reopened(u"Parcels");
  ASSERT_TRUE(table);
  EXPECT_EQ(IndexLines(table.Get()),
            (std::vector<std::string>{expected[0], "ByZoneCode unique ZONE CODE", "ByCode plain CODE",
                                      "ByName plain ZONE"}));
  Insert(table.Get(), {Variant(), Variant(u"a")});  // ByName no longer unique
}

TEST_P(TableSchemaContractTest, RefusedChangesLeaveTheTableAsItWas) {
  auto fields = MakeFields({{u"OBJECTID", kFieldTypeOID},
                            {u"SHAPE", kFieldTypeGeometry},
                            {u"KEEPER", kFieldTypeString, 10},
                            {u"NOTE", kFieldTypeString, 10}});
  InterfacePtr<IFieldDefinition> keeper;
  ASSERT_EQ(fields->FieldAt(2, keeper.Reset()), S_OK);
  ASSERT_EQ(As<IFieldDefinitionEdit>(keeper)->SetIsRequired(VARIANT_TRUE), S_OK);
  auto points = MakeTable(fields, u"Points");
  auto plain = MakeTable(MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"NOTE", kFieldTypeString}}), u"Plain");
  ASSERT_TRUE(points && plain);
  ASSERT_EQ(points->AddIndex(IndexOn(u"ByNote", {{u"NOTE", kFieldTypeString}}).Get()), S_OK)
      << Utf16ToUtf8(PendingError());
  const LONG id = Insert(points.Get(), {Variant(), Variant(sqlite_test::Point(1, 2).Get()), Variant(u"k")});
  const std::vector<std::u16string> names = FieldNames(points.Get());
  const std::vector<std::string> indexes = IndexLines(points.Get());
  const std::vector<std::string> columns = StoredColumns("Points"), plainColumns = StoredColumns("Plain");

  struct FieldCase {
    IRowTable* table;
    bool add;
    InterfacePtr<IFieldDefinition> field;
    HRESULT expected;
  };
  std::vector<FieldCase> fieldCases = {
      {points.Get(), false, NewField(u"OBJECTID", kFieldTypeOID), kRequiredFieldNotDeletable},
      {points.Get(), false, NewField(u"Shape", kFieldTypeGeometry), kRequiredFieldNotDeletable},
      {points.Get(), false, NewField(u"KEEPER", kFieldTypeString), kRequiredFieldNotDeletable},
      {points.Get(), false, NewField(u"MISSING", kFieldTypeString), kFieldNotFound},
      {points.Get(), true, NewField(u"note", kFieldTypeInteger), kFieldExists},
      {points.Get(), true, NewField(u"", kFieldTypeInteger), kFieldNameInvalid},
      {points.Get(), true, NewField(u"ID2", kFieldTypeOID), kMultipleOidFields},
      {points.Get(), true, NewField(u"SHAPE2", kFieldTypeGeometry), kMultipleGeometryFields},
      {plain.Get(), true, NewField(u"SHAPE", kFieldTypeGeometry), kFieldTypeInvalid},
      {points.Get(), true, NewField(u"COUNT", kFieldTypeInteger, false), kFieldNotNullable},
      {points.Get(), true, NewField(u"COUNT", kFieldTypeInteger, false, Variant(u"many")), kValueTypeIncompatible},
  };
  if (!traits_.keepsLongNames) {
    const std::u16string longName(64, u'x');
    fieldCases.push_back({points.Get(), true, NewField(longName.c_str(), kFieldTypeInteger), kFieldNameInvalid});
    fieldCases.push_back({points.Get(), true, NewField(u"KES_Mine", kFieldTypeInteger), kFieldNameInvalid});
  }
  for (const FieldCase& c : fieldCases) {
    BString name;
    c.field->Name(&name);
    SCOPED_TRACE(Utf16ToUtf8(std::u16string(name)) + (c.add ? " added" : " deleted"));
    EXPECT_EQ(c.add ? c.table->AddField(c.field.Get()) : c.table->DeleteField(c.field.Get()), c.expected);
    EXPECT_FALSE(PendingError().empty());
  }
  const struct {
    InterfacePtr<IIndexDefinition> index;
    bool add;
    HRESULT expected;
  } indexCases[] = {
      {IndexOn(u"bynote", {{u"KEEPER", kFieldTypeString}}), true, kIndexExists},
      {IndexOn(u"ByMissing", {{u"MISSING"}}), true, kFieldNotFound},
      {IndexOn(u"ByNothing", {}), true, E_INVALIDARG},
      {IndexOn(u"ByKeeper", {{u"KEEPER", kFieldTypeString}}), false, kIndexNotFound},
      {IndexOn(Utf8ToUtf16(indexes[0].substr(0, indexes[0].find(' '))).c_str(), {{u"SHAPE", kFieldTypeGeometry}}),
       false, kIndexNotFound},  // the spatial index goes only with the table
  };
  for (const auto& c : indexCases) {
    SCOPED_TRACE(Utf16ToUtf8(IndexNameOf(c.index.Get())) + (c.add ? " added" : " deleted"));
    EXPECT_EQ(c.add ? points->AddIndex(c.index.Get()) : points->DeleteIndex(c.index.Get()), c.expected);
    EXPECT_FALSE(PendingError().empty());
  }
  EXPECT_EQ(points->AddField(nullptr), E_POINTER);
  EXPECT_EQ(points->DeleteField(nullptr), E_POINTER);
  EXPECT_EQ(points->AddIndex(nullptr), E_POINTER);
  EXPECT_EQ(points->DeleteIndex(nullptr), E_POINTER);
  EXPECT_EQ(points->Indexes(nullptr), E_POINTER);

  for (const auto& table : {points, Reopened(u"Points")}) {
    ASSERT_TRUE(table);
    EXPECT_EQ(FieldNames(table.Get()), names);
    EXPECT_EQ(IndexLines(table.Get()), indexes);
    EXPECT_EQ(Read(table.Get(), id, 2), Variant(u"k"));
  }
  EXPECT_EQ(FieldNames(Reopened(u"Plain").Get()), (std::vector<std::u16string>{u"OBJECTID", u"NOTE"}));
  EXPECT_EQ(StoredColumns("Points"), columns);
  EXPECT_EQ(StoredColumns("Plain"), plainColumns);
}

TEST_P(TableSchemaContractTest, AChangeThatFailsMidwayLeavesNothingAlsoInsideATransaction) {
  auto table = MakeTable(MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"NAME", kFieldTypeString, 20}}));
  ASSERT_TRUE(table);
  Insert(table.Get(), {Variant(), Variant(u"twice")});
  Insert(table.Get(), {Variant(), Variant(u"twice ")});  // the same key to a unique index
  auto transactions = As<IWorkspaceTransactions>(workspace_);
  for (const bool inTransaction : {false, true}) {
    SCOPED_TRACE(inTransaction ? "in a transaction" : "alone");
    if (inTransaction) {
      ASSERT_EQ(transactions->StartTransaction(), S_OK);
    }
    // The index is made after the rows are checked: the unique one fails on the stored rows.
    EXPECT_TRUE(FAILED(table->AddIndex(IndexOn(u"ByName", {{u"NAME", kFieldTypeString}}, true).Get())));
    EXPECT_FALSE(PendingError().empty());
    EXPECT_EQ(IndexLines(table.Get()), std::vector<std::string>{});
    // Nothing of it is left: its name is free, and the table takes further changes.
    ASSERT_EQ(table->AddIndex(IndexOn(u"ByName", {{u"NAME", kFieldTypeString}}).Get()), S_OK)
        << Utf16ToUtf8(PendingError());
    ASSERT_EQ(table->DeleteIndex(IndexOn(u"ByName", {}).Get()), S_OK) << Utf16ToUtf8(PendingError());
    if (inTransaction) {
      ASSERT_EQ(table->AddField(NewField(u"KEPT", kFieldTypeInteger).Get()), S_OK) << Utf16ToUtf8(PendingError());
      Insert(table.Get(), {Variant(), Variant(u"third"), Variant(int32_t(3))});
      ASSERT_EQ(transactions->CommitTransaction(), S_OK) << Utf16ToUtf8(PendingError());
    }
  }
  table = Reopened();
  ASSERT_TRUE(table);
  EXPECT_EQ(FieldNames(table.Get()), (std::vector<std::u16string>{u"OBJECTID", u"NAME", u"KEPT"}));
  EXPECT_EQ(IndexLines(table.Get()), std::vector<std::string>{});
  LONG count = 0;
  EXPECT_EQ(table->RowCount(nullptr, &count), S_OK);
  EXPECT_EQ(count, 3);
}

KESTRUM_FOR_EACH_PROVIDER(TableSchemaContractTest);

// How a buffer or row is written after a field change, whatever was made first: the writer (an
// insert cursor, buffering or not; an update cursor; the row's own Store, new or stored; the table's
// write of a buffer to the rows a filter selects; a class's store of a set holding the stored row),
// the cursor opened and the buffer or row made before the change or after it.
enum class Writer { kInsert, kBufferedInsert, kUpdateCursor, kStoreNew, kStoreStored, kUpdateSearched, kStoreSet };
enum class Change { kAdded, kDeleted, kDeletedThenAdded };
struct Ordering {
  Writer writer;
  Change change;
  bool cursorBefore;  // the cursor opened before the change (none for Store)
  bool bufferBefore;  // the buffer or row made before it (an update cursor's: fetched before it)
  bool plain;         // a plain table (else an object class, whose rows are the class's)
};

std::string Describe(const Ordering& o) {
  static const char* const writers[] = {"insert", "buffered insert", "update cursor", "Store of a new row",
                                        "Store of a stored row", "write by filter", "store of a set"};
  static const char* const changes[] = {"N added", "A deleted", "A deleted, then N added"};
  return std::string(o.plain ? "plain table, " : "class, ") + writers[int(o.writer)] + ", " + changes[int(o.change)] +
         ", cursor " + (o.cursorBefore ? "before" : "after") + ", buffer " + (o.bufferBefore ? "before" : "after");
}

std::vector<Ordering> Orderings() {
  std::vector<Ordering> orderings;
  for (const bool plain : {false, true})
    for (const Writer writer : {Writer::kInsert, Writer::kBufferedInsert, Writer::kUpdateCursor, Writer::kStoreNew,
                                Writer::kStoreStored, Writer::kUpdateSearched, Writer::kStoreSet})
      for (const Change change : {Change::kAdded, Change::kDeleted, Change::kDeletedThenAdded})
        for (const bool cursorBefore : {false, true})
          for (const bool bufferBefore : {false, true}) {
            const bool store = writer == Writer::kStoreNew || writer == Writer::kStoreStored ||
                               writer == Writer::kUpdateSearched || writer == Writer::kStoreSet;
            if (plain && writer == Writer::kStoreSet) continue;  // sets are stored by classes
            // Store has no cursor; an update cursor's row comes after the cursor, and one opened before a
            // field it reads is deleted reads no further row on SQLite (its statement names the field).
            const bool update = writer == Writer::kUpdateCursor;
            if ((store && cursorBefore) || (update && bufferBefore && !cursorBefore) ||
                (update && cursorBefore && !bufferBefore && change != Change::kAdded))
              continue;
            orderings.push_back({writer, change, cursorBefore, bufferBefore, plain});
          }
  return orderings;
}

// The name of case `n`'s table; a plain one's as the providers keep tables without dictionary records.
std::u16string TableName(const char16_t* stem, int n, bool plain) {
  return (plain ? u"N_1_" : u"") + std::u16string(stem) + Utf8ToUtf16(std::to_string(n));
}

// A new object set of `rows`, in order.
InterfacePtr<IObjectSet> SetOf(std::initializer_list<IStoredRow*> rows) {
  auto set = sqlite_test::Create<IObjectSet>(CLSID_ObjectSet);
  for (IStoredRow* row : rows) EXPECT_EQ(set->Add(row), S_OK);
  return set;
}

// The table's change, and what each writer writes through: cursors, buffers and rows of a table of
// OBJECTID, A and X, which holds one row (A 1, X 0) for the writers of a stored row.
class BufferLayoutTest : public TableSchemaContractTest {
 protected:
  static constexpr int kBufferedRows = 600;  // more than a batch: the rows stream into a COPY on PostgreSQL

  // The table `name`; A with the default value `aDefault` when it is not VT_EMPTY.
  void MakeTable(const std::u16string& name, const Variant& aDefault = Variant()) {
    auto fields = MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"A"}, {u"X"}});
    if (aDefault.vt != VT_EMPTY) {
      InterfacePtr<IFieldDefinition> a;
      ASSERT_EQ(fields->FieldAt(1, a.Reset()), S_OK);
      ASSERT_EQ(As<IFieldDefinitionEdit>(a)->SetDefaultValue(aDefault), S_OK);
    }
    table_ = TableSchemaContractTest::MakeTable(fields, name.c_str());
    ASSERT_TRUE(table_);
    stored_ = Insert(table_.Get(), {Variant(), Variant(int32_t(1)), Variant(int32_t(0))});
  }
  void ChangeTable(Change change) {
    if (change != Change::kAdded) {
      ASSERT_EQ(table_->DeleteField(NewField(u"A", kFieldTypeInteger).Get()), S_OK) << Utf16ToUtf8(PendingError());
    }
    if (change != Change::kDeleted) {
      ASSERT_EQ(table_->AddField(NewField(u"N", kFieldTypeInteger).Get()), S_OK) << Utf16ToUtf8(PendingError());
    }
  }
  void OpenCursor(Writer writer) {
    if (writer == Writer::kInsert || writer == Writer::kBufferedInsert) {
      ASSERT_EQ(table_->Insert(writer == Writer::kBufferedInsert ? VARIANT_TRUE : VARIANT_FALSE, cursor_.Reset()), S_OK)
          << Utf16ToUtf8(PendingError());
    } else if (writer == Writer::kUpdateCursor) {
      ASSERT_EQ(table_->Update(nullptr, VARIANT_FALSE, cursor_.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    }
  }
  void MakeBuffer(Writer writer) {
    InterfacePtr<IStoredRow> row;
    switch (writer) {
      case Writer::kInsert:
      case Writer::kBufferedInsert:
      case Writer::kUpdateSearched:
        ASSERT_EQ(table_->CreateRowBuffer(buffer_.Reset()), S_OK);
        return;
      case Writer::kUpdateCursor:
        ASSERT_EQ(cursor_->NextRow(row.Reset()), S_OK) << Utf16ToUtf8(PendingError());
        break;
      case Writer::kStoreNew:
        ASSERT_EQ(table_->CreateRow(row.Reset()), S_OK);
        break;
      case Writer::kStoreStored:
      case Writer::kStoreSet:
        ASSERT_EQ(table_->GetRow(stored_, row.Reset()), S_OK) << Utf16ToUtf8(PendingError());
        break;
    }
    buffer_.QueryFrom(row);
  }
  // Puts `values` ({name, value}) by the buffer's own fields' positions.
  void Put(std::initializer_list<std::pair<const char16_t*, Variant>> values) {
    for (const auto& [name, value] : values) {
      const LONG position = PositionIn(buffer_.Get(), name);
      ASSERT_GE(position, 0) << Utf16ToUtf8(name);
      ASSERT_EQ(buffer_->PutValue(position, value), S_OK) << Utf16ToUtf8(PendingError());
    }
  }
  // The buffer written as `writer` writes it: S_OK, or the first failure.
  HRESULT Write(Writer writer) {
    switch (writer) {
      case Writer::kInsert:
        return cursor_->InsertRow(buffer_.Get(), nullptr);
      case Writer::kBufferedInsert:
        for (int i = 0; i < kBufferedRows; ++i)
          if (const HRESULT hr = cursor_->InsertRow(buffer_.Get(), nullptr); FAILED(hr)) return hr;
        return cursor_->Flush();
      case Writer::kUpdateCursor:
        return cursor_->UpdateRow(As<IStoredRow>(buffer_).Get());
      case Writer::kUpdateSearched:
        return table_->UpdateSearchedRows(StoredRowFilter().Get(), buffer_.Get());
      case Writer::kStoreSet:
        return As<IClassRowWriter>(table_)->WriteSet(SetOf({As<IStoredRow>(buffer_).Get()}).Get());
      default:
        return As<IStoredRow>(buffer_)->Store();
    }
  }
  // The values of field `name` of the rows written (the stored row for an update), through a fresh
  // workspace; "no field" when the table has none.
  std::vector<Variant> Written(Writer writer, const std::u16string& table, const char16_t* name) {
    return ValuesIn(Reopened(table.c_str()).Get(), writer, name);
  }
  // The same read through `table` (the session's rows while it edits).
  std::vector<Variant> ValuesIn(IRowTable* table, Writer writer, const char16_t* name) {
    InterfacePtr<IFieldList> fields;
    LONG position = -1;
    if (!table || table->Fields(fields.Reset()) != S_OK || fields->FindField(BString(name), &position) != S_OK ||
        position < 0)
      return {Variant(u"no field")};
    const bool update = Updates(writer);
    auto filter = sqlite_test::Filter((std::u16string(update ? u"OBJECTID = " : u"OBJECTID <> ") +
                                       Utf8ToUtf16(std::to_string(stored_))).c_str());
    return sqlite_test::Column(table, filter.Get(), position);
  }
  static bool Updates(Writer writer) {
    return writer == Writer::kUpdateCursor || writer == Writer::kStoreStored || writer == Writer::kUpdateSearched ||
           writer == Writer::kStoreSet;
  }
  InterfacePtr<IRowFilter> StoredRowFilter() const {
    return sqlite_test::Filter((u"OBJECTID = " + Utf8ToUtf16(std::to_string(stored_))).c_str());
  }

  // The case `o` on a new table `name` (A's default `aDefault`): X 3500 put, N 2100 when the buffer
  // has N, A 77 while the table keeps A; then what the table holds.
  void WriteInOrder(const Ordering& o, const std::u16string& name, const Variant& aDefault = Variant()) {
    ASSERT_NO_FATAL_FAILURE(MakeTable(name, aDefault));
    if (o.cursorBefore) {
      ASSERT_NO_FATAL_FAILURE(OpenCursor(o.writer));
    }
    if (o.bufferBefore) {
      ASSERT_NO_FATAL_FAILURE(MakeBuffer(o.writer));
    }
    ASSERT_NO_FATAL_FAILURE(ChangeTable(o.change));
    if (!o.cursorBefore) {
      ASSERT_NO_FATAL_FAILURE(OpenCursor(o.writer));
    }
    if (!o.bufferBefore) {
      ASSERT_NO_FATAL_FAILURE(MakeBuffer(o.writer));
    }
    const bool hasN = PositionIn(buffer_.Get(), u"N") >= 0, keepsA = o.change == Change::kAdded;
    ASSERT_NO_FATAL_FAILURE(Put({{u"X", Variant(int32_t(3500))}}));
    if (hasN) {
      ASSERT_NO_FATAL_FAILURE(Put({{u"N", Variant(int32_t(2100))}}));
    }
    if (keepsA) {
      ASSERT_NO_FATAL_FAILURE(Put({{u"A", Variant(int32_t(77))}}));
    }
    const HRESULT written = Write(o.writer);
    cursor_.Release();
    buffer_.Release();
    ASSERT_EQ(written, S_OK) << Utf16ToUtf8(PendingError());
    const size_t rows = o.writer == Writer::kBufferedInsert ? kBufferedRows : 1;
    EXPECT_EQ(Written(o.writer, name, u"X"), std::vector<Variant>(rows, Variant(int32_t(3500))));
    if (o.change != Change::kDeleted) {
      EXPECT_EQ(Written(o.writer, name, u"N"),
                std::vector<Variant>(rows, hasN ? Variant(int32_t(2100)) : ValueAs(VT_NULL)));
    }
    EXPECT_EQ(Written(o.writer, name, u"A"),
              keepsA ? std::vector<Variant>(rows, Variant(int32_t(77))) : std::vector<Variant>{Variant(u"no field")});
  }

  InterfacePtr<IRowTable> table_;
  LONG stored_ = -1;
  InterfacePtr<IRowCursor> cursor_;
  InterfacePtr<IRowValues> buffer_;
};

// A buffer's values go to the columns of its own fields' names however the cursor, the buffer and
// the change follow one another: X and N keep their own values, neither lands in the other's column
// nor is lost, and A, while the table keeps it, too.
TEST_P(BufferLayoutTest, ABufferIsWrittenByItsOwnFieldsNamesWhateverWasMadeFirst) {
  int n = 0;
  for (const Ordering& o : Orderings()) {
    SCOPED_TRACE(Describe(o));
    WriteInOrder(o, TableName(u"Layout", n++, o.plain));
  }
}

// A value put into a field deleted since its buffer or row was made has no column to go to: every
// writer refuses it naming the field, and writes nothing.
TEST_P(BufferLayoutTest, AValueWhoseFieldWasDeletedIsRefusedAndNothingIsWritten) {
  int n = 0;
  for (const Ordering& o : Orderings()) {
    const bool cursor = o.writer == Writer::kInsert || o.writer == Writer::kBufferedInsert ||
                        o.writer == Writer::kUpdateCursor;
    if (o.change != Change::kDeleted || !o.bufferBefore || o.cursorBefore != cursor) continue;
    const Writer writer = o.writer;
    SCOPED_TRACE(Describe(o));
    const std::u16string name = TableName(u"Refused", n++, o.plain);
    ASSERT_NO_FATAL_FAILURE(MakeTable(name));
    ASSERT_NO_FATAL_FAILURE(OpenCursor(writer));
    ASSERT_NO_FATAL_FAILURE(MakeBuffer(writer));
    ASSERT_NO_FATAL_FAILURE(Put({{u"A", Variant(int32_t(7))}, {u"X", Variant(int32_t(5))}}));
    ASSERT_NO_FATAL_FAILURE(ChangeTable(Change::kDeleted));
    // (A class's store of a set answers a refused batch E_FAIL, the refusal in its error information.)
    EXPECT_EQ(Write(writer), writer == Writer::kStoreSet ? E_FAIL : kFieldNotFound);
    const std::u16string error = PendingError();
    EXPECT_NE(error.find(u"[A]"), std::u16string::npos) << Utf16ToUtf8(error);
    cursor_.Release();
    buffer_.Release();
    // The stored row keeps its X; a class's new row was stored as it was made, X NULL.
    std::vector<Variant> kept;
    if (Updates(writer)) kept.emplace_back(int32_t(0));
    if (writer == Writer::kStoreNew && !o.plain) kept.push_back(ValueAs(VT_NULL));
    EXPECT_EQ(Written(writer, name, u"X"), kept);
  }
}

// A new buffer or row holds a field's default value without having been given it: once the field is
// deleted that value is nothing to refuse, and every writer writes the buffer or row made before.
TEST_P(BufferLayoutTest, AFieldsDefaultHeldFromBeforeItsDeleteIsNotRefused) {
  int n = 0;
  for (const Ordering& o : Orderings()) {
    if (o.change == Change::kAdded || !o.bufferBefore) continue;
    SCOPED_TRACE(Describe(o));
    WriteInOrder(o, TableName(u"Default", n++, o.plain), Variant(int32_t(5)));
  }
}

// A class stores a set of rows of both layouts in one write, each row's values to the columns of its
// own fields' names. A value of a field deleted since refuses the set whole: the row the database
// hands out first, which the set would write before the refused one, keeps its values too.
TEST_P(BufferLayoutTest, ASetOfRowsOfBothLayoutsIsStoredByNameOrRefusedWhole) {
  ASSERT_NO_FATAL_FAILURE(MakeTable(u"Sets"));
  const LONG later = Insert(table_.Get(), {Variant(), Variant(int32_t(2)), Variant(int32_t(0))});
  InterfacePtr<IStoredRow> made, now;  // `later` read before the change, stored_ after it
  ASSERT_EQ(table_->GetRow(later, made.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_NO_FATAL_FAILURE(ChangeTable(Change::kDeletedThenAdded));
  ASSERT_EQ(table_->GetRow(stored_, now.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  const auto put = [](IStoredRow* row, const char16_t* name, int32_t value) {
    EXPECT_EQ(row->PutValue(PositionIn(row, name), Variant(value)), S_OK) << Utf16ToUtf8(PendingError());
  };
  // The values of field `name` of stored_ and `later`, through a fresh workspace.
  const auto stored = [&](const char16_t* name) {
    auto fresh = Reopened(u"Sets");
    std::vector<Variant> values;
    for (const LONG oid : {stored_, later}) {
      InterfacePtr<IStoredRow> row;
      EXPECT_EQ(fresh->GetRow(oid, row.Reset()), S_OK) << Utf16ToUtf8(PendingError());
      values.push_back(row ? ValueOf(row.Get(), PositionIn(row.Get(), name)) : Variant(u"no row"));
    }
    return values;
  };
  put(now.Get(), u"X", 10);
  put(now.Get(), u"N", 11);
  put(made.Get(), u"X", 20);
  ASSERT_EQ(As<IClassRowWriter>(table_)->WriteSet(SetOf({made.Get(), now.Get()}).Get()), S_OK)
      << Utf16ToUtf8(PendingError());
  EXPECT_EQ(stored(u"X"), (std::vector<Variant>{Variant(int32_t(10)), Variant(int32_t(20))}));
  EXPECT_EQ(stored(u"N"), (std::vector<Variant>{Variant(int32_t(11)), ValueAs(VT_NULL)}));

  put(now.Get(), u"X", 30);
  put(made.Get(), u"A", 7);
  EXPECT_EQ(As<IClassRowWriter>(table_)->WriteSet(SetOf({made.Get(), now.Get()}).Get()), E_FAIL);
  const std::u16string error = PendingError();
  EXPECT_NE(error.find(u"[A]"), std::u16string::npos) << Utf16ToUtf8(error);
  EXPECT_EQ(stored(u"X"), (std::vector<Variant>{Variant(int32_t(10)), Variant(int32_t(20))}));
}

// Inside an edit session every writer writes a buffer or row made before A was deleted (and N
// added) by its own fields' names, as outside one: X takes 3500 and N nothing, in the session's rows,
// after an undo and a redo of the operation, and in the table once the session is saved. (The
// session's update cursor hands out rows of the class as it is now.)
TEST_P(BufferLayoutTest, InAnEditSessionEveryWriterWritesByName) {
  auto editing = As<IWorkspaceEditing>(workspace_);
  int n = 0;
  for (const Writer writer : {Writer::kInsert, Writer::kBufferedInsert, Writer::kUpdateCursor, Writer::kStoreNew,
                              Writer::kStoreStored, Writer::kUpdateSearched, Writer::kStoreSet})
    for (const Change change : {Change::kDeleted, Change::kDeletedThenAdded}) {
      const Ordering o{writer, change, false, writer != Writer::kUpdateCursor, false};
      SCOPED_TRACE(Describe(o));
      const std::u16string name = TableName(u"Session", n++, false);
      ASSERT_NO_FATAL_FAILURE(MakeTable(name));
      if (o.bufferBefore) {
        ASSERT_NO_FATAL_FAILURE(MakeBuffer(writer));
      }
      ASSERT_NO_FATAL_FAILURE(ChangeTable(change));
      ASSERT_EQ(editing->StartEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
      ASSERT_EQ(editing->StartEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
      ASSERT_NO_FATAL_FAILURE(OpenCursor(writer));
      if (!o.bufferBefore) {
        ASSERT_NO_FATAL_FAILURE(MakeBuffer(writer));
      }
      ASSERT_NO_FATAL_FAILURE(Put({{u"X", Variant(int32_t(3500))}}));
      const HRESULT written = Write(writer);
      cursor_.Release();
      buffer_.Release();
      ASSERT_EQ(written, S_OK) << Utf16ToUtf8(PendingError());
      ASSERT_EQ(editing->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());

      const size_t rows = writer == Writer::kBufferedInsert ? kBufferedRows : 1;
      const std::vector<Variant> x(rows, Variant(int32_t(3500))), nulls(rows, ValueAs(VT_NULL));
      // Before the operation: the stored row's X; a class's new row, made before the session, stored
      // as it was made.
      std::vector<Variant> xBefore;
      if (Updates(writer)) xBefore.emplace_back(int32_t(0));
      if (writer == Writer::kStoreNew) xBefore.push_back(ValueAs(VT_NULL));
      const bool hasN = change == Change::kDeletedThenAdded;
      const auto expectWritten = [&](const std::vector<Variant>& values, const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(ValuesIn(table_.Get(), writer, u"X"), values);
        if (hasN) {
          EXPECT_EQ(ValuesIn(table_.Get(), writer, u"N"), values.empty() ? values : nulls);
        }
      };
      expectWritten(x, "in the session");
      auto sink = As<IEditSessionSink>(table_);
      ASSERT_EQ(sink->Undo(), S_OK) << Utf16ToUtf8(PendingError());
      expectWritten(xBefore, "undone");
      ASSERT_EQ(sink->Redo(), S_OK) << Utf16ToUtf8(PendingError());
      expectWritten(x, "redone");
      ASSERT_EQ(editing->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
      sink = nullptr;
      EXPECT_EQ(Written(writer, name, u"X"), x);
      if (hasN) {
        EXPECT_EQ(Written(writer, name, u"N"), nulls);
      }
    }
}

// Inside an edit session, too, a value put into a field deleted since its buffer or row was made is
// refused naming the field, and nothing of the write reaches the session's rows or, once saved, the
// table.
TEST_P(BufferLayoutTest, InAnEditSessionAValueWhoseFieldWasDeletedIsRefused) {
  auto editing = As<IWorkspaceEditing>(workspace_);
  int n = 0;
  for (const Writer writer : {Writer::kInsert, Writer::kBufferedInsert, Writer::kStoreNew, Writer::kStoreStored,
                              Writer::kUpdateSearched, Writer::kStoreSet}) {
    SCOPED_TRACE(Describe({writer, Change::kDeleted, false, true, false}));
    const std::u16string name = TableName(u"SessionRefused", n++, false);
    ASSERT_NO_FATAL_FAILURE(MakeTable(name));
    ASSERT_NO_FATAL_FAILURE(MakeBuffer(writer));
    ASSERT_NO_FATAL_FAILURE(Put({{u"A", Variant(int32_t(7))}, {u"X", Variant(int32_t(5))}}));
    ASSERT_NO_FATAL_FAILURE(ChangeTable(Change::kDeleted));
    ASSERT_EQ(editing->StartEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(editing->StartEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_NO_FATAL_FAILURE(OpenCursor(writer));
    EXPECT_TRUE(FAILED(Write(writer)));
    const std::u16string error = PendingError();
    EXPECT_NE(error.find(u"[A]"), std::u16string::npos) << Utf16ToUtf8(error);
    cursor_.Release();
    buffer_.Release();
    ASSERT_EQ(editing->AbortEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
    // The stored row keeps its X; a class's new row was stored as it was made, X NULL.
    std::vector<Variant> kept;
    if (Updates(writer)) kept.emplace_back(int32_t(0));
    if (writer == Writer::kStoreNew) kept.push_back(ValueAs(VT_NULL));
    EXPECT_EQ(ValuesIn(table_.Get(), writer, u"X"), kept);
    ASSERT_EQ(editing->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(Written(writer, name, u"X"), kept);
  }
}

// A value of a field's former type (A, text, deleted and added again as an integer) is refused by a
// class's store of a set as by every other writer, and refuses the set whole: the row stored before
// the refused one keeps its values.
TEST_P(BufferLayoutTest, AValueOfAFieldsFormerTypeRefusesTheSetWhole) {
  table_ = TableSchemaContractTest::MakeTable(
      MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"A", kFieldTypeString, 20}, {u"X"}}), u"Retyped");
  ASSERT_TRUE(table_);
  const LONG first = Insert(table_.Get(), {Variant(), Variant(u"one"), Variant(int32_t(0))});
  const LONG second = Insert(table_.Get(), {Variant(), Variant(u"two"), Variant(int32_t(0))});
  InterfacePtr<IStoredRow> made, now;  // `second` read before the change, `first` after it
  ASSERT_EQ(table_->GetRow(second, made.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(made->PutValue(PositionIn(made.Get(), u"A"), Variant(u"no number")), S_OK);
  ASSERT_EQ(table_->DeleteField(NewField(u"A", kFieldTypeString).Get()), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(table_->AddField(NewField(u"A", kFieldTypeInteger).Get()), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(table_->GetRow(first, now.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(now->PutValue(PositionIn(now.Get(), u"X"), Variant(int32_t(20))), S_OK);
  EXPECT_TRUE(FAILED(As<IClassRowWriter>(table_)->WriteSet(SetOf({now.Get(), made.Get()}).Get())));
  EXPECT_FALSE(PendingError().empty());
  auto fresh = Reopened(u"Retyped");
  LONG x = -1;
  ASSERT_TRUE(fresh && fresh->FindField(BString(u"X"), &x) == S_OK);
  EXPECT_EQ(sqlite_test::Column(fresh.Get(), nullptr, x),
            (std::vector<Variant>{Variant(int32_t(0)), Variant(int32_t(0))}));
}

KESTRUM_FOR_EACH_PROVIDER(BufferLayoutTest);

}  // namespace
}  // namespace table_schema
