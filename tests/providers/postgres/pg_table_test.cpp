// Tables made outside the provider open with the fields their column types stand for, found under
// their name folded to lower case; a system table reports the names of the schema; a table's
// Delete drops it.
#include "postgres/pg_table.h"

#include "interfaces/provider.h"
#include "test_support/provider_fixture.h"
#include "test_support/sqlite_fixture.h"

namespace {

using sqlite_test::As;
using sqlite_test::PendingError;
using sqlite_test::Take;
using test_support::Provider;
using test_support::ProviderTest;
using PgTableTest = ProviderTest;

TEST_P(PgTableTest, ATableMadeBySqlOpensWithTheFieldsOfItsColumnTypes) {
  ASSERT_TRUE(scratch_->server().Available());
  auto connection = scratch_->server().Connect(scratch_->name());
  PQclear(PQexec(connection.get(),
                 "CREATE TABLE \"odd \"\"name\" (id integer GENERATED ALWAYS AS IDENTITY, s smallint NOT NULL, "
                 "r real, t timestamp, b bytea, n numeric)"));
  InterfacePtr<IRowTable> table;
  ASSERT_EQ(As<IWorkspaceTableAccess>(workspace_)->OpenTable(BString(u"Odd \"Name"), table.Reset()), S_OK)
      << Utf16ToUtf8(PendingError());
  InterfacePtr<IFieldList> fields;
  ASSERT_EQ(table->Fields(fields.Reset()), S_OK);
  const std::vector<std::pair<std::u16string, LONG>> expected = {
      {u"id", kFieldTypeOID},  {u"s", kFieldTypeSmallInteger}, {u"r", kFieldTypeSingle},
      {u"t", kFieldTypeDate},  {u"b", kFieldTypeBlob},          {u"n", kFieldTypeString},  // not made by the provider: text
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
    EXPECT_EQ(std::make_pair(Take(name), type), expected[size_t(i)]);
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
  EXPECT_EQ(dataset->Delete(), kInvalidSql);  // gone already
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

INSTANTIATE_TEST_SUITE_P(Postgres, PgTableTest, ::testing::Values(Provider::kPostgres), test_support::ProviderName);

}  // namespace
