// Tables made outside the provider open with the fields their column types stand for, found under
// their name folded to lower case; a system table reports the names of the schema; a table's
// Delete drops it. Tables the provider makes keep their names in its catalog while PostgreSQL
// keeps the table; new names must fit what PostgreSQL keeps; a caller's clause is bounded for its
// own statement only.
#include "postgres/pg_table.h"

#include "interfaces/provider.h"
#include "test_support/provider_fixture.h"
#include "test_support/sqlite_fixture.h"

namespace {

using sqlite_test::As;
using sqlite_test::Create;
using sqlite_test::FieldNames;
using sqlite_test::Filter;
using sqlite_test::Insert;
using sqlite_test::MakeFields;
using sqlite_test::PendingError;
using sqlite_test::Take;
using test_support::Provider;
using test_support::ProviderTest;
using PgTableTest = ProviderTest;

TEST_P(PgTableTest, ATableMadeBySqlOpensWithTheFieldsOfItsColumnTypes) {
  ASSERT_TRUE(scratch_->server().Available());
  auto connection = scratch_->server().Connect(scratch_->name());
  // A domain reads as its base type with its NOT NULL, an array as text; a dropped column is gone.
  PQclear(PQexec(connection.get(),
                 "CREATE DOMAIN counted AS smallint NOT NULL; "
                 "CREATE TABLE \"odd \"\"name\" (id integer GENERATED ALWAYS AS IDENTITY, s smallint NOT NULL, "
                 "r real, gone integer, t timestamp, b bytea, n numeric, c counted, a integer[]); "
                 "ALTER TABLE \"odd \"\"name\" DROP COLUMN gone"));
  InterfacePtr<IRowTable> table;
  ASSERT_EQ(As<IWorkspaceTableAccess>(workspace_)->OpenTable(BString(u"Odd \"Name"), table.Reset()), S_OK)
      << Utf16ToUtf8(PendingError());
  InterfacePtr<IFieldList> fields;
  ASSERT_EQ(table->Fields(fields.Reset()), S_OK);
  const std::vector<std::tuple<std::u16string, LONG, VARIANT_BOOL>> expected = {
      {u"id", kFieldTypeOID, VARIANT_FALSE},       {u"s", kFieldTypeSmallInteger, VARIANT_FALSE},
      {u"r", kFieldTypeSingle, VARIANT_TRUE},      {u"t", kFieldTypeDate, VARIANT_TRUE},
      {u"b", kFieldTypeBlob, VARIANT_TRUE},        {u"n", kFieldTypeString, VARIANT_TRUE},  // not made by the provider: text
      {u"c", kFieldTypeSmallInteger, VARIANT_FALSE}, {u"a", kFieldTypeString, VARIANT_TRUE},
  };
  LONG count = 0;
  fields->FieldCount(&count);
  ASSERT_EQ(size_t(count), expected.size());
  for (LONG i = 0; i < count; ++i) {
    InterfacePtr<IFieldDefinition> field;
    fields->FieldAt(i, field.Reset());
    BSTR name = nullptr;
    field->Name(&name);
    LONG type = -1;
    field->Type(&type);
    VARIANT_BOOL nullable = VARIANT_TRUE;
    field->IsNullable(&nullable);
    EXPECT_EQ(std::make_tuple(Take(name), type, nullable), expected[size_t(i)]);
  }
  VARIANT_BOOL has = VARIANT_FALSE;
  EXPECT_EQ(table->HasOID(&has), S_OK);
  EXPECT_EQ(has, VARIANT_TRUE);
  BSTR oid = nullptr;
  EXPECT_EQ(table->OIDFieldName(&oid), S_OK);
  EXPECT_EQ(Take(oid), u"id");
  LONG position = -1;
  EXPECT_EQ(table->FindField(BString(u"T"), &position), S_OK);  // field names match ignoring case
  EXPECT_EQ(position, 3);
  auto dataset = As<IDataset>(table);
  BSTR name = nullptr;
  EXPECT_EQ(dataset->Name(&name), S_OK);
  EXPECT_EQ(Take(name), u"Odd \"Name");
  InterfacePtr<IWorkspace> owner;
  EXPECT_EQ(dataset->Workspace(owner.Reset()), S_OK);
  EXPECT_TRUE(owner.EqualIdentity(workspace_));

  EXPECT_EQ(dataset->Delete(), S_OK);
  EXPECT_EQ(As<IWorkspaceTableAccess>(workspace_)->OpenTable(BString(u"Odd \"Name"), table.Reset()), kTableNotFound);
  EXPECT_EQ(dataset->Delete(), kObjectDeleted);  // gone already
}

TEST_P(PgTableTest, ASystemTableOpensByAnyCaseWithTheNamesOfTheSchema) {
  for (const char16_t* asked : {u"GDB_Release", u"gdb_release", u"GDB_RELEASE"}) {
    SCOPED_TRACE(Utf16ToUtf8(asked));
    InterfacePtr<IRowTable> table;
    ASSERT_EQ(As<IWorkspaceTableAccess>(workspace_)->OpenTable(BString(asked), table.Reset()), S_OK)
        << Utf16ToUtf8(PendingError());
    BSTR name = nullptr;
    EXPECT_EQ(As<IDataset>(table)->Name(&name), S_OK);
    EXPECT_EQ(Take(name), u"GDB_Release");
    InterfacePtr<IFieldList> fields;
    ASSERT_EQ(table->Fields(fields.Reset()), S_OK);
    std::vector<std::u16string> names;
    LONG count = 0;
    fields->FieldCount(&count);
    for (LONG i = 0; i < count; ++i) {
      InterfacePtr<IFieldDefinition> field;
      fields->FieldAt(i, field.Reset());
      BSTR fieldName = nullptr;
      field->Name(&fieldName);
      names.push_back(Take(fieldName));
    }
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Major", u"Minor", u"Bugfix"}));
  }
}

// CreateTable's answer for a table `name` of `fields`.
HRESULT Creates(const InterfacePtr<IWorkspace>& workspace, const std::u16string& name, IFieldList* fields) {
  InterfacePtr<IRowTable> table;
  const HRESULT hr = As<IWorkspaceTableAccess>(workspace)->CreateTable(BString(name.c_str()), fields, nullptr, nullptr,
                                                                       nullptr, table.Reset());
  SetErrorInfo(0, nullptr);
  return hr;
}

TEST_P(PgTableTest, NewNamesMustFitWhatPostgresqlKeeps) {
  const std::u16string longest(63, u'n');
  auto plain = [] { return MakeFields({{u"OBJECTID", kFieldTypeOID}}); };
  EXPECT_EQ(Creates(workspace_, longest, plain().Get()), S_OK);
  EXPECT_EQ(Creates(workspace_, longest + u"n", plain().Get()), kTableNameInvalid);  // PostgreSQL would cut it
  EXPECT_EQ(Creates(workspace_, std::u16string(32, u'\u00e9'), plain().Get()), kTableNameInvalid);  // 64 bytes
  EXPECT_EQ(Creates(workspace_, u"PG_Mine", plain().Get()), kTableNameInvalid);
  EXPECT_EQ(Creates(workspace_, u"Wide", MakeFields({{u"OBJECTID", kFieldTypeOID}, {(longest + u"x").c_str()}}).Get()),
            kFieldNameInvalid);
  EXPECT_EQ(Creates(workspace_, u"Boxed", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"KES_Box"}}).Get()),
            kFieldNameInvalid);                                   // the provider's own columns
  EXPECT_EQ(Creates(workspace_, u"Boxed", plain().Get()), S_OK);  // nothing was left of the refused one
}

// A library writes nothing to its caller's stderr: the server's notices (here, that no table was
// there to drop) are not printed by libpq's default notice handler.
TEST_P(PgTableTest, TheServersNoticesAreNotPrinted) {
  ::testing::internal::CaptureStderr();
  const HRESULT hr = workspace_->ExecuteSQL(BString(u"DROP TABLE IF EXISTS no_such_table"));
  const std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(hr, S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(printed, "");
}

TEST_P(PgTableTest, ATableRemadeThroughSqlReadsAsOneMadeOutside) {
  ASSERT_EQ(
      Creates(workspace_, u"Parcels", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"Name", kFieldTypeString}}).Get()),
      S_OK);
  ASSERT_EQ(workspace_->ExecuteSQL(BString(u"DROP TABLE parcels")), S_OK);
  ASSERT_EQ(workspace_->ExecuteSQL(BString(u"CREATE TABLE parcels (objectid integer, name text)")), S_OK);
  InterfacePtr<IRowTable> table;
  ASSERT_EQ(As<IWorkspaceTableAccess>(workspace_)->OpenTable(BString(u"PARCELS"), table.Reset()), S_OK);
  EXPECT_EQ(FieldNames(table.Get()), (std::vector<std::u16string>{u"objectid", u"name"}));
  BSTR name = nullptr;
  EXPECT_EQ(As<IDataset>(table)->Name(&name), S_OK);
  EXPECT_EQ(Take(name), u"PARCELS");
  ASSERT_EQ(As<IDataset>(table)->Delete(), S_OK);
  // Made again by the provider, the table takes the names given now.
  ASSERT_EQ(Creates(workspace_, u"Parcels", MakeFields({{u"OID", kFieldTypeOID}, {u"Label", kFieldTypeString}}).Get()),
            S_OK);
  ASSERT_EQ(As<IWorkspaceTableAccess>(workspace_)->OpenTable(BString(u"parcels"), table.Reset()), S_OK);
  EXPECT_EQ(FieldNames(table.Get()), (std::vector<std::u16string>{u"OID", u"Label"}));
}

TEST_P(PgTableTest, ACallersClauseIsBoundedForItsOwnStatementOnly) {
  ASSERT_EQ(
      Creates(workspace_, u"Parcels", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"Area", kFieldTypeDouble}}).Get()),
      S_OK);
  InterfacePtr<IRowTable> table;
  ASSERT_EQ(As<IWorkspaceTableAccess>(workspace_)->OpenTable(BString(u"Parcels"), table.Reset()), S_OK);
  Insert(table.Get(), {Variant(), Variant(1.0)});
  ASSERT_EQ(workspace_->ExecuteSQL(BString(u"SET statement_timeout = 1234")), S_OK);
  auto transactions = As<IWorkspaceTransactions>(workspace_);
  ASSERT_EQ(transactions->StartTransaction(), S_OK);
  InterfacePtr<IRowValues> buffer;
  ASSERT_EQ(table->CreateRowBuffer(buffer.Reset()), S_OK);
  ASSERT_EQ(buffer->PutValue(1, Variant(2.0)), S_OK);
  ASSERT_EQ(table->UpdateSearchedRows(Filter(u"Area > 0").Get(), buffer.Get()), S_OK);
  ASSERT_EQ(table->DeleteSearchedRows(Filter(u"Area > 5").Get()), S_OK);
  LONG count = 0;
  ASSERT_EQ(table->RowCount(Filter(u"Area = 2").Get(), &count), S_OK);
  EXPECT_EQ(count, 1);
  InterfacePtr<IRowCursor> search;  // a cursor declared and read under the bound
  ASSERT_EQ(table->Search(Filter(u"Area = 2").Get(), VARIANT_FALSE, search.Reset()), S_OK);
  InterfacePtr<IStoredRow> row;
  EXPECT_EQ(search->NextRow(row.Reset()), S_OK);
  ASSERT_EQ(
      workspace_->ExecuteSQL(BString(u"CREATE TABLE shown AS SELECT current_setting('statement_timeout') AS timeout")),
      S_OK);
  ASSERT_EQ(transactions->CommitTransaction(), S_OK);
  auto connection = scratch_->server().Connect(scratch_->name());
  PGresult* shown = PQexec(connection.get(), "SELECT timeout FROM shown");
  ASSERT_EQ(PQntuples(shown), 1);
  EXPECT_EQ(std::string(PQgetvalue(shown, 0, 0)), "1234ms");  // the caller's own, not the clause's bound
  PQclear(shown);
}

TEST_P(PgTableTest, AShapesEnvelopeIsKeptInAnIndexedBoxBesideIt) {
  ASSERT_EQ(Creates(workspace_, u"Poles",
                    MakeFields({{u"OBJECTID", kFieldTypeOID},
                                {.name = u"SHAPE", .type = kFieldTypeGeometry, .geometryType = kGeometryPoint}})
                        .Get()),
            S_OK);
  InterfacePtr<IRowTable> table;
  ASSERT_EQ(As<IWorkspaceTableAccess>(workspace_)->OpenTable(BString(u"Poles"), table.Reset()), S_OK);
  EXPECT_EQ(FieldNames(table.Get()), (std::vector<std::u16string>{u"OBJECTID", u"SHAPE"}));  // the box is no field
  Insert(table.Get(), {Variant(), Variant(sqlite_test::Point(1, 2).Get())});
  Insert(table.Get(), {Variant()});
  auto connection = scratch_->server().Connect(scratch_->name());
  auto text = [&](const char* sql) { return test_support::FirstColumn(connection.get(), sql); };
  EXPECT_EQ(text("SELECT kes_shape_box::text FROM poles ORDER BY objectid"),
            (std::vector<std::string>{"(1,2),(1,2)", "NULL"}));
  EXPECT_EQ(text("SELECT indexdef LIKE '%USING gist (kes_shape_box)' FROM pg_indexes WHERE tablename = 'poles' "
                 "AND indexdef LIKE '%gist%'"),
            std::vector<std::string>{"t"});
}

// A buffering cursor's multi-row INSERT runs prepared: a table made again under the same name with
// other column types takes the new types, for the next cursor and for another connection's.
TEST_P(PgTableTest, ABufferingCursorsStatementFollowsItsTableMadeAgainWithOtherTypes) {
  constexpr size_t kRows = 1201;  // more than two of the cursor's batches of 500 rows
  const auto fill = [&](IRowTable* table, const Variant& value) {
    InterfacePtr<IRowValues> buffer;
    InterfacePtr<IRowCursor> inserter;
    ASSERT_EQ(table->CreateRowBuffer(buffer.Reset()), S_OK);
    ASSERT_EQ(table->Insert(VARIANT_TRUE, inserter.Reset()), S_OK);
    ASSERT_EQ(buffer->PutValue(1, value), S_OK);
    for (size_t i = 0; i < kRows; ++i)
      ASSERT_EQ(inserter->InsertRow(buffer.Get(), nullptr), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(inserter->Flush(), S_OK) << Utf16ToUtf8(PendingError());
  };
  const auto make = [&](LONG type) {
    InterfacePtr<IRowTable> table;
    EXPECT_EQ(As<IWorkspaceTableAccess>(workspace_)
                  ->CreateTable(BString(u"Kinds"), MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"V", type}}).Get(),
                                nullptr, nullptr, nullptr, table.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    return table;
  };
  auto numbers = make(kFieldTypeInteger);
  ASSERT_TRUE(numbers);
  fill(numbers.Get(), Variant(int32_t(7)));
  ASSERT_EQ(As<IDataset>(numbers)->Delete(), S_OK);
  auto texts = make(kFieldTypeString);
  ASSERT_TRUE(texts);
  fill(texts.Get(), Variant(u"seven"));
  LONG count = 0;
  ASSERT_EQ(texts->RowCount(Filter(u"V = 'seven'").Get(), &count), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(count, LONG(kRows));
}

// A spatial search runs as a statement kept prepared on the connection: a table made again under
// the same name with another type for a field reads that field's new values through the same search.
TEST_P(PgTableTest, ASpatialSearchFollowsItsTableMadeAgainWithOtherTypes) {
  const auto search = [&](LONG type, const Variant& value) {
    SCOPED_TRACE(type);
    InterfacePtr<IRowTable> table;
    ASSERT_EQ(As<IWorkspaceTableAccess>(workspace_)
                  ->CreateTable(BString(u"Kinds"),
                                MakeFields({{u"OBJECTID", kFieldTypeOID},
                                            {.name = u"SHAPE", .type = kFieldTypeGeometry, .geometryType = kGeometryPoint},
                                            {u"V", type}})
                                    .Get(),
                                nullptr, nullptr, nullptr, table.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    Insert(table.Get(), {Variant(), Variant(sqlite_test::Point(1, 2).Get()), value});
    auto inside = Create<ISpatialRowFilter>(CLSID_SpatialFilter);
    ASSERT_EQ(inside->SetGeometry(sqlite_test::Box(0, 0, 5, 5).Get()), S_OK);
    ASSERT_EQ(inside->SetSpatialRelation(1), S_OK);
    ASSERT_EQ(As<IRowFilter>(inside)->SetSubFields(BString(u"OBJECTID, V")), S_OK);
    InterfacePtr<IRowCursor> cursor;
    ASSERT_EQ(table->Search(As<IRowFilter>(inside).Get(), VARIANT_FALSE, cursor.Reset()), S_OK)
        << Utf16ToUtf8(PendingError());
    InterfacePtr<IStoredRow> row;
    ASSERT_EQ(cursor->NextRow(row.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    Variant read;
    ASSERT_EQ(row->GetValue(2, &read), S_OK);
    EXPECT_EQ(read, value);
    EXPECT_EQ(cursor->NextRow(row.Reset()), S_FALSE);
    ASSERT_EQ(As<IDataset>(table)->Delete(), S_OK);
  };
  search(kFieldTypeInteger, Variant(int32_t(7)));
  search(kFieldTypeString, Variant(u"seven"));
}

INSTANTIATE_TEST_SUITE_P(Postgres, PgTableTest, ::testing::Values(Provider::kPostgres), test_support::ProviderName);

}  // namespace
