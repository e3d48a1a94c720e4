// Schema changes of tables as PostgreSQL keeps them: an added field that may not be NULL is a NOT
// NULL column the stored rows fill with its default; indexes are the provider's kes_ix_<n>, a unique
// one keying a text by rtrim; an index dropped through SQL leaves the list; a change whose catalog
// step the server refuses after its table changed leaves table and catalog as they were, alone and
// inside the caller's transaction.
#include <string>
#include <vector>

#include "interfaces/provider.h"
#include "test_support/provider_fixture.h"
#include "test_support/sqlite_fixture.h"

namespace pg_table_schema {
namespace {

using sqlite_test::As;
using sqlite_test::FieldNames;
using sqlite_test::IndexOn;
using sqlite_test::Insert;
using sqlite_test::MakeFields;
using sqlite_test::NewField;
using sqlite_test::PendingError;
using test_support::Provider;
using test_support::ProviderTest;

// Returns -1 when the list or its count can't be had, a value no expected count equals, so a
// caller's comparison fails too.
LONG IndexCount(IRowTable* table) {
  InterfacePtr<IIndexList> list;
  LONG count = -1;
  EXPECT_EQ(table->Indexes(list.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  // The failed expectation above doesn't stop the function, so a null list has to be stepped over
  // here.
  if (list) list->IndexCount(&count);
  return count;
}

// Each test changes the table Wells through the provider and reads the outcome back over a second,
// plain connection to the same scratch database. That connection is a session of its own, so it
// sees only what the provider has committed.
class PgTableSchemaTest : public ProviderTest {
 protected:
  void SetUp() override {
    ProviderTest::SetUp();
    connection_ = scratch_->server().Connect(scratch_->name());
    ASSERT_EQ(As<IWorkspaceTableAccess>(workspace_)
                  ->CreateTable(BString(u"Wells"),
                                MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"NAME", kFieldTypeString, 20}}).Get(),
                                nullptr, nullptr, nullptr, table_.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
  }

  // The first column of the rows of `sql` through a plain libpq connection ("NULL" for a null).
  std::vector<std::string> Rows(const std::string& sql) { return test_support::FirstColumn(connection_.get(), sql); }

  // The null deleter is only a placeholder: a unique_ptr holding null never calls it, and SetUp's
  // assignment brings the real one along with the connection.
  std::unique_ptr<PGconn, void (*)(PGconn*)> connection_{nullptr, nullptr};
  InterfacePtr<IRowTable> table_;
};

// The row goes in before the fields are added, so there is a stored row for the new columns to
// fill or leave null.
TEST_P(PgTableSchemaTest, AFieldThatMayNotBeNullIsANotNullColumnTheStoredRowsFill) {
  Insert(table_.Get(), {Variant(), Variant(u"W1")});
  ASSERT_EQ(table_->AddField(NewField(u"Depth", kFieldTypeDouble, false, Variant(2.5)).Get()), S_OK)
      << Utf16ToUtf8(PendingError());
  ASSERT_EQ(table_->AddField(NewField(u"Note", kFieldTypeString, true, Variant(u"-")).Get()), S_OK)
      << Utf16ToUtf8(PendingError());
  // Neither column keeps a default in PostgreSQL, although both fields were given one: "none"
  // comes from the coalesce over a null column_default.
  EXPECT_EQ(Rows("SELECT column_name || ' ' || is_nullable || ' ' || coalesce(column_default, 'none') "
                 "FROM information_schema.columns WHERE table_name = 'wells' AND column_name IN ('depth', 'note') "
                 "ORDER BY ordinal_position"),
            (std::vector<std::string>{"depth NO none", "note YES none"}));
  // Only the field that may not be null fills the stored row. Depth becomes 2.5, while Note stays
  // null despite its default "-".
  EXPECT_EQ(Rows("SELECT depth || ' ' || coalesce(note, 'NULL') FROM wells"), std::vector<std::string>{"2.5 NULL"});
  // The defaults live in the provider's catalog instead, a number in default_number and a text in
  // default_text. The coalesce shows whichever is set, the number first.
  EXPECT_EQ(Rows("SELECT name || ' ' || default_type || ' ' || coalesce(default_number::text, default_text) "
                 "FROM kes_fields WHERE table_name = 'wells' AND default_type IS NOT NULL ORDER BY name"),
            (std::vector<std::string>{"Depth 5 2.5", "Note 8 -"}));
}

TEST_P(PgTableSchemaTest, IndexesAreTheProvidersOwnAndOneDroppedThroughSqlLeavesTheList) {
  // The unique index keys rtrim(name), so two names differing only in trailing spaces would
  // collide; the plain index below keys the column itself. The second definition spells the field
  // "name" and still finds NAME.
  ASSERT_EQ(table_->AddIndex(IndexOn(u"ByName", {{u"NAME", kFieldTypeString}}, true).Get()), S_OK)
      << Utf16ToUtf8(PendingError());
  ASSERT_EQ(table_->AddIndex(IndexOn(u"ByNameToo", {{u"name", kFieldTypeString}}, false).Get()), S_OK)
      << Utf16ToUtf8(PendingError());
  // Taking the schema's name out of indexdef keeps the expected text independent of the schema the
  // scratch tables are in.
  EXPECT_EQ(Rows("SELECT replace(indexdef, schemaname || '.', '') FROM pg_indexes WHERE tablename = 'wells' "
                 "AND indexname LIKE 'kes_ix_%' ORDER BY indexname"),
            (std::vector<std::string>{"CREATE UNIQUE INDEX kes_ix_1 ON wells USING btree (rtrim(name, ' '::text))",
                                      "CREATE INDEX kes_ix_2 ON wells USING btree (name)"}));
  EXPECT_EQ(Rows("SELECT name FROM kes_indexes ORDER BY id"), (std::vector<std::string>{"ByName", "ByNameToo"}));
  // The drop goes over the second connection, behind the provider's back. kes_ix_1 is ByName, so
  // only ByNameToo may still be counted.
  Rows("DROP INDEX kes_ix_1");
  EXPECT_EQ(IndexCount(table_.Get()), 1);
  // Its name is free again.
  EXPECT_EQ(table_->AddIndex(IndexOn(u"BYNAME", {{u"NAME", kFieldTypeString}}, false).Get()), S_OK)
      << Utf16ToUtf8(PendingError());
  EXPECT_EQ(IndexCount(table_.Get()), 2);
}

// The field and index made first are what the refused deletions later aim at. They must exist
// before the triggers do, since adding them writes to the catalog as well.
TEST_P(PgTableSchemaTest, AChangeWhoseCatalogStepIsRefusedLeavesTableAndCatalogAsTheyWere) {
  ASSERT_EQ(table_->AddField(NewField(u"Depth", kFieldTypeDouble, true).Get()), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(table_->AddIndex(IndexOn(u"ByDepth", {{u"Depth", kFieldTypeDouble}}, false).Get()), S_OK)
      << Utf16ToUtf8(PendingError());
  Insert(table_.Get(), {Variant(), Variant(u"W1"), Variant(3.0)});
  // Another program refuses every later write of the catalog, after the table has changed.
  Rows("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION 'refused'; END $$");
  Rows("CREATE TRIGGER refuse_fields BEFORE INSERT OR DELETE ON kes_fields FOR EACH ROW EXECUTE FUNCTION refuse()");
  // An AFTER trigger raises once the catalog row has been written or removed, so here the refusal
  // must undo that write along with the index change.
  Rows("CREATE TRIGGER refuse_indexes AFTER INSERT OR DELETE ON kes_indexes FOR EACH ROW EXECUTE FUNCTION refuse()");
  const std::string columns =
      "SELECT string_agg(column_name || ' ' || is_nullable, ', ' ORDER BY ordinal_position) "
      "FROM information_schema.columns WHERE table_name = 'wells'";
  // With no filter on the table, an index left behind or lost anywhere in the database changes
  // this string.
  const std::string indexes = "SELECT string_agg(indexname, ', ' ORDER BY indexname) FROM pg_indexes";
  const std::string catalog = "SELECT (SELECT count(*) FROM kes_fields) || ' ' || (SELECT count(*) FROM kes_indexes)";
  // Taken once, ahead of the loop, so both passes must come back to the same state and the second
  // can't hide a change left by the first.
  const std::vector<std::string> before[] = {Rows(columns), Rows(indexes), Rows(catalog)};
  auto transactions = As<IWorkspaceTransactions>(workspace_);
  // PostgreSQL refuses further statements in a transaction after an error until it is rolled back,
  // wholly or to a savepoint. In the second pass the later insert and commit therefore succeed
  // only if each refused change was undone on its own within the caller's transaction.
  for (const bool inTransaction : {false, true}) {
    SCOPED_TRACE(inTransaction ? "in a transaction" : "alone");
    if (inTransaction) {
      ASSERT_EQ(transactions->StartTransaction(), S_OK);
    }
    // A braced list is evaluated left to right, so the four changes run in this order, and each is
    // attempted even though the one before it failed.
    const HRESULT results[] = {
        table_->AddField(NewField(u"Owner", kFieldTypeString, false, Variant(u"-")).Get()),
        table_->DeleteField(NewField(u"Depth", kFieldTypeDouble, true).Get()),
        table_->AddIndex(IndexOn(u"ByName", {{u"NAME", kFieldTypeString}}, true).Get()),
        table_->DeleteIndex(IndexOn(u"ByDepth", {}, false).Get()),
    };
    for (const HRESULT hr : results) EXPECT_TRUE(FAILED(hr));
    EXPECT_NE(PendingError().find(u"refused"), std::u16string::npos);
    // The open table's own view of its fields and indexes must be unchanged too, not just what the
    // server holds.
    EXPECT_EQ(FieldNames(table_.Get()), (std::vector<std::u16string>{u"OBJECTID", u"NAME", u"Depth"}));
    EXPECT_EQ(IndexCount(table_.Get()), 1);
    // The table goes on: a row written now is kept.
    Insert(table_.Get(), {Variant(), Variant(u"W2"), Variant(4.0)});
    // The commit has to come before the comparisons below, because the second connection can't see
    // uncommitted work.
    if (inTransaction) {
      ASSERT_EQ(transactions->CommitTransaction(), S_OK) << Utf16ToUtf8(PendingError());
    }
    EXPECT_EQ(Rows(columns), before[0]);
    EXPECT_EQ(Rows(indexes), before[1]);
    EXPECT_EQ(Rows(catalog), before[2]);
  }
  // One row from before the loop and one written in each of the two passes.
  EXPECT_EQ(Rows("SELECT count(*) FROM wells"), std::vector<std::string>{"3"});
}

// The table has a kes_shape_box column that is not listed as a field, so column positions and
// field positions part after SHAPE. Height is field 2 even though the box column also precedes it.
TEST_P(PgTableSchemaTest, AFieldAddedBesideAShapeColumnComesAfterTheShapeFieldAndItsBox) {
  InterfacePtr<IRowTable> poles;
  ASSERT_EQ(As<IWorkspaceTableAccess>(workspace_)
                ->CreateTable(BString(u"Poles"), sqlite_test::ShapeFields(kGeometryPoint).Get(), nullptr, nullptr,
                              nullptr, poles.Reset()),
            S_OK)
      << Utf16ToUtf8(PendingError());
  ASSERT_EQ(poles->AddField(NewField(u"Height", kFieldTypeDouble, false, Variant(9.5)).Get()), S_OK)
      << Utf16ToUtf8(PendingError());
  EXPECT_EQ(FieldNames(poles.Get()), (std::vector<std::u16string>{u"OBJECTID", u"SHAPE", u"Height"}));
  // Only two values are given, so Height is left to its default of 9.5. The point (3, 4) has no
  // extent, which makes both corners of its box (3,4).
  const LONG id = Insert(poles.Get(), {Variant(), Variant(sqlite_test::Point(3, 4).Get())});
  EXPECT_EQ(Rows("SELECT kes_shape_box::text || ' ' || height FROM poles WHERE objectid = " + std::to_string(id)),
            std::vector<std::string>{"(3,4),(3,4) 9.5"});
  InterfacePtr<IStoredRow> row;
  ASSERT_EQ(poles->GetRow(id, row.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(sqlite_test::ValueOf(row.Get(), 2), Variant(9.5));
  EXPECT_EQ(IndexCount(poles.Get()), 1);  // the spatial index
}

// A geodatabase made before spatial grid sizes were kept has no kes_fields.grid_sizes column: its
// tables open in a fresh workspace, are searched and take rows, a shape field reporting no grid. Its
// administrator's feature class made with grids adds the column (taken back with the transaction an
// abort ends, after which the tables still open), and a fresh workspace reads the grids back.
TEST_P(PgTableSchemaTest, AGeodatabaseMadeBeforeGridSizesOpensAndGainsThemWithAClassMadeWithGrids) {
  // Gives null after a failure, having recorded it without ending the test, so callers check the
  // result before using it.
  const auto makeClass = [&](const char16_t* name, const std::vector<double>& grids) {
    InterfacePtr<IGeometryClass> made;
    const HRESULT hr = As<IWorkspaceTableAccess>(workspace_)->CreateFeatureClass(
        BString(name), sqlite_test::ShapeFieldsWithGrids(kGeometryPoint, grids).Get(), nullptr, nullptr, 1,
        BString(u"SHAPE"), nullptr, made.Reset());
    EXPECT_EQ(hr, S_OK) << Utf16ToUtf8(PendingError());
    return made ? As<IRowTable>(made) : InterfacePtr<IRowTable>();
  };
  // Captures by reference, so after workspace_ is replaced it opens tables in the new workspace.
  const auto openTable = [&](const char16_t* name) {
    InterfacePtr<IRowTable> table;
    EXPECT_EQ(As<IWorkspaceTableAccess>(workspace_)->OpenTable(BString(name), table.Reset()), S_OK)
        << Utf16ToUtf8(PendingError());
    return table;
  };
  // Reads pg_attribute rather than kes_fields, so it needn't wait for a lock that an open
  // transaction's change of kes_fields may hold. A dropped column is renamed there and no longer
  // matches, giving 0.
  const std::string column =
      "SELECT count(*) FROM pg_attribute WHERE attrelid = 'kes_fields'::regclass AND attname = 'grid_sizes'";
  Insert(table_.Get(), {Variant(), Variant(u"W1")});
  auto poles = makeClass(u"Poles", {});
  ASSERT_TRUE(poles);
  Insert(poles.Get(), {Variant(), Variant(sqlite_test::Point(1, 2).Get())});
  poles = table_ = nullptr;
  // Puts the catalog into its older form, with the rows for Wells and Poles already in it.
  Rows("ALTER TABLE kes_fields DROP COLUMN grid_sizes");

  workspace_ = Reopened();
  ASSERT_TRUE(workspace_);
  auto wells = openTable(u"Wells");
  poles = openTable(u"Poles");
  ASSERT_TRUE(wells && poles);
  EXPECT_EQ(sqlite_test::ShapeGridOf(As<IGeometryClass>(poles).Get()), std::vector<double>{});
  Insert(wells.Get(), {Variant(), Variant(u"W2")});
  Insert(poles.Get(), {Variant(), Variant(sqlite_test::Point(3, 4).Get())});
  EXPECT_EQ(sqlite_test::IdsAndNames(wells.Get()), (std::vector<std::string>{"1|W1", "2|W2"}));
  EXPECT_EQ(sqlite_test::Column(poles.Get(), nullptr, 0), (std::vector<Variant>{Variant(1), Variant(2)}));

  auto transactions = As<IWorkspaceTransactions>(workspace_);
  ASSERT_EQ(transactions->StartTransaction(), S_OK);
  EXPECT_TRUE(makeClass(u"Masts", {50}));
  EXPECT_EQ(Rows(column), std::vector<std::string>{"0"}) << "another connection sees no column yet";
  ASSERT_EQ(transactions->AbortTransaction(), S_OK);
  // The abort took the column away again, so opening a table must not rely on a column this
  // workspace added only inside that transaction.
  EXPECT_TRUE(openTable(u"Wells"));
  EXPECT_EQ(Rows(column), std::vector<std::string>{"0"});

  // The name Masts is free again after the abort. This time the class is made outside a
  // transaction, so the second connection sees the column.
  EXPECT_TRUE(makeClass(u"Masts", {50, 500}));
  EXPECT_TRUE(makeClass(u"Posts", {}));
  EXPECT_EQ(Rows(column), std::vector<std::string>{"1"});
  wells = poles = nullptr;
  workspace_ = Reopened();
  ASSERT_TRUE(workspace_);
  // Three ways to reach the column: grids stored in it, a class made without grids once it
  // existed, and a class whose catalog rows are older than the column. The last two both read as
  // an empty list.
  const struct {
    const char16_t* name;
    std::vector<double> grids;
  } cases[] = {{u"Masts", {50, 500}}, {u"Posts", {}}, {u"Poles", {}}};
  for (const auto& c : cases) {
    auto read = openTable(c.name);
    ASSERT_TRUE(read);
    EXPECT_EQ(sqlite_test::ShapeGridOf(As<IGeometryClass>(read).Get()), c.grids) << Utf16ToUtf8(c.name);
  }
}

// Runs for PostgreSQL alone, since the checks query its own catalogs and expect its index
// definitions word for word.
INSTANTIATE_TEST_SUITE_P(Postgres, PgTableSchemaTest, ::testing::Values(Provider::kPostgres),
                         test_support::ProviderName);

}  // namespace
}  // namespace pg_table_schema
