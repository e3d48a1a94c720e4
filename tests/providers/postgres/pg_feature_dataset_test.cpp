// Feature datasets as PostgreSQL keeps them: a dataset's spatial reference under its row's SRID in
// kes_dataset_references, a new SRID for each reference stored; a dataset or a class in it whose
// record the server refuses leaves no reference, table or record behind, alone and inside the
// caller's transaction, which goes on.
#include <string>
#include <vector>

#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/enumerators.h"
#include "interfaces/names.h"
#include "interfaces/provider.h"
#include "interfaces/relationships.h"
#include "interfaces/workspace_services.h"
#include "test_support/provider_fixture.h"
#include "test_support/sqlite_fixture.h"

namespace pg_feature_dataset {
namespace {

using sqlite_test::As;
using sqlite_test::MakeFields;
using sqlite_test::PendingError;
using test_support::Provider;
using test_support::ProviderTest;

class PgFeatureDatasetTest : public ProviderTest {
 protected:
  void SetUp() override {
    ProviderTest::SetUp();
    connection_ = scratch_->server().Connect(scratch_->name());
  }

  // The first column of the rows of `sql` through a plain libpq connection ("NULL" for a null).
  std::vector<std::string> Rows(const std::string& sql) { return test_support::FirstColumn(connection_.get(), sql); }

  static InterfacePtr<ISpatialReference> Reference(double units) {
    return sqlite_test::SpatialReferenceOf(u"EPSG:3857", units);
  }

  std::unique_ptr<PGconn, void (*)(PGconn*)> connection_{nullptr, nullptr};
};

TEST_P(PgFeatureDatasetTest, AReferenceIsKeptUnderANewSridOfItsOwn) {
  InterfacePtr<IFeatureDataset> city;
  ASSERT_EQ(CreateFeatureDataset(workspace_.Get(), u"City", Reference(100).Get(), &city), S_OK)
      << Utf16ToUtf8(PendingError());
  ASSERT_EQ(CreateFeatureDataset(workspace_.Get(), u"Bare", nullptr, nullptr), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(Rows("SELECT name || ' ' || coalesce(srid::text, 'NULL') FROM gdb_featuredataset ORDER BY id"),
            (std::vector<std::string>{"City 1", "Bare NULL"}));
  EXPECT_EQ(Rows("SELECT srid FROM kes_dataset_references"), std::vector<std::string>{"1"});
  // A changed reference is stored under a new SRID, which the row takes; the old one, which no row
  // names any more, goes.
  ASSERT_EQ(As<ISpatialReferenceChange>(city)->ChangeDatasetSpatialReference(Reference(1000).Get()), S_OK)
      << Utf16ToUtf8(PendingError());
  EXPECT_EQ(Rows("SELECT srid FROM gdb_featuredataset WHERE name = 'City'"), std::vector<std::string>{"2"});
  EXPECT_EQ(Rows("SELECT srid FROM kes_dataset_references"), std::vector<std::string>{"2"});
}

// A feature dataset's relationship classes listed every way (the dataset's classes and subsets, the
// workspace's names of its members, the workspace's relationship classes) reach the workspace that
// listed them: no listing connects anew while they are held, and the dataset's classes are the
// workspace's own.
TEST_P(PgFeatureDatasetTest, ListingsOfADatasetsRelationshipClassesOpenNoConnection) {
  InterfacePtr<IFeatureDataset> city;
  ASSERT_EQ(CreateFeatureDataset(workspace_.Get(), u"City", Reference(1000).Get(), &city), S_OK)
      << Utf16ToUtf8(PendingError());
  InterfacePtr<IGeometryClass> lots, wells;
  ASSERT_EQ(city->CreateFeatureClassInDataset(
                BString(u"Lots"),
                As<IFieldListEdit>(MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"SHAPE", kFieldTypeGeometry}})).Get(),
                nullptr, nullptr, 1, BString(u"SHAPE"), nullptr, lots.Reset()),
            S_OK)
      << Utf16ToUtf8(PendingError());
  ASSERT_EQ(city->CreateFeatureClassInDataset(
                BString(u"Wells"),
                As<IFieldListEdit>(MakeFields(
                    {{u"OBJECTID", kFieldTypeOID}, {u"SHAPE", kFieldTypeGeometry}, {u"LOT_FK"}, {u"LOT_FK2"}}))
                    .Get(),
                nullptr, nullptr, 1, BString(u"SHAPE"), nullptr, wells.Reset()),
            S_OK)
      << Utf16ToUtf8(PendingError());
  for (const char16_t* key : {u"LOT_FK", u"LOT_FK2"}) {
    auto settings = sqlite_test::Create<IPropertyCollection>(CLSID_PropertySet);
    settings->SetProperty(BString(u"Cardinality"), Variant(int32_t(kCardinalityOneToMany)));
    settings->SetProperty(BString(u"OriginPrimaryKey"), Variant(u"OBJECTID"));
    settings->SetProperty(BString(u"DestPrimaryKey"), Variant(u"OBJECTID"));
    settings->SetProperty(BString(u"OriginForeignKey"), Variant(key));
    settings->SetProperty(BString(u"ForwardLabel"), Variant(u"feeds"));
    settings->SetProperty(BString(u"BackwardLabel"), Variant(u"fed by"));
    InterfacePtr<IUnknown> made;
    ASSERT_EQ(As<IDatasetRelationshipClasses>(city)->CreateRelationshipClassInDataset(
                  BString(key == std::u16string_view(u"LOT_FK") ? u"LotWells" : u"LotWells2"), lots.Get(), wells.Get(),
                  settings.Get(), made.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
  }
  const std::string count =
      "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND pid <> pg_backend_pid()";
  const std::vector<std::string> before = Rows(count);
  ASSERT_EQ(before, std::vector<std::string>{"1"});

  std::vector<InterfacePtr<IUnknown>> held;  // every listed object, held till the count
  InterfacePtr<IRelationshipClassEnumerator> classes;
  ASSERT_EQ(As<IDatasetRelationshipClasses>(city)->GetRelationshipClasses(classes.Reset()), S_OK)
      << Utf16ToUtf8(PendingError());
  for (InterfacePtr<IRelationshipClassAccess> listed; classes->Next(listed.Reset()) == S_OK;) {
    InterfacePtr<IWorkspace> reached;
    ASSERT_EQ(As<IDataset>(listed)->Workspace(reached.Reset()), S_OK);
    EXPECT_TRUE(reached.EqualIdentity(workspace_)) << "a class the dataset listed";
    held.push_back(As<IUnknown>(listed));
  }
  EXPECT_EQ(held.size(), 2u);
  InterfacePtr<IEnumDataset> subsets;
  ASSERT_EQ(As<IDataset>(city)->Subsets(subsets.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  for (InterfacePtr<IDataset> listed; subsets->Next(listed.Reset()) == S_OK;) held.push_back(As<IUnknown>(listed));
  EXPECT_EQ(held.size(), 6u) << "the subsets: two feature classes and two relationship classes";
  InterfacePtr<IEnumDataset> workspaceClasses;
  ASSERT_EQ(workspace_->DatasetsOfType(kDatasetTypeRelationshipClass, workspaceClasses.Reset()), S_OK);
  for (InterfacePtr<IDataset> listed; workspaceClasses->Next(listed.Reset()) == S_OK;)
    held.push_back(As<IUnknown>(listed));
  EXPECT_EQ(held.size(), 6u) << "the workspace's relationship classes outside every dataset: none";
  InterfacePtr<INameMoniker> cityName;
  ASSERT_EQ(As<IDataset>(city)->FullName(cityName.Reset()), S_OK);
  InterfacePtr<IDatasetMonikerEnumerator> names;
  ASSERT_EQ(As<IWorkspaceObjectCache>(workspace_)->EnumFeatureDatasetMembers(
                4, As<IDatasetMoniker>(cityName).Get(), names.Reset()),  // its relationship classes
            S_OK)
      << Utf16ToUtf8(PendingError());
  for (InterfacePtr<IDatasetMoniker> name; names->Next(name.Reset()) == S_OK;) {
    InterfacePtr<IUnknown> opened;
    ASSERT_EQ(As<INameMoniker>(name)->Open(opened.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    held.push_back(opened);
  }
  EXPECT_EQ(held.size(), 8u) << "the names of the dataset's relationship classes";
  EXPECT_EQ(Rows(count), before) << "connections while the listed classes are held";
}

TEST_P(PgFeatureDatasetTest, ARecordTheServerRefusesLeavesNothingBehind) {
  InterfacePtr<IFeatureDataset> city;
  ASSERT_EQ(CreateFeatureDataset(workspace_.Get(), u"City", Reference(100).Get(), &city), S_OK)
      << Utf16ToUtf8(PendingError());
  // Another program refuses every later dataset row, after the reference has been written, and the
  // dataset's step that replaces a new class's records by its own, after the table and the
  // workspace's records have been written.
  Rows("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION 'refused'; END $$");
  Rows("CREATE TRIGGER refuse_datasets BEFORE INSERT ON gdb_featuredataset FOR EACH ROW EXECUTE FUNCTION refuse()");
  Rows("CREATE TRIGGER refuse_purges BEFORE DELETE ON gdb_objectclasses FOR EACH ROW EXECUTE FUNCTION refuse()");
  const std::string references = "SELECT count(*) FROM kes_dataset_references";
  const std::string lotsTables = "SELECT count(*) FROM pg_tables WHERE tablename = 'lots'";
  auto transactions = As<IWorkspaceTransactions>(workspace_);
  for (const bool inTransaction : {false, true}) {
    SCOPED_TRACE(inTransaction ? "in a transaction" : "alone");
    if (inTransaction) {
      ASSERT_EQ(transactions->StartTransaction(), S_OK);
    }
    InterfacePtr<IFeatureDataset> town;
    EXPECT_TRUE(FAILED(CreateFeatureDataset(workspace_.Get(), u"Town", Reference(10).Get(), &town)));
    EXPECT_NE(PendingError().find(u"refused"), std::u16string::npos);
    EXPECT_FALSE(town);
    InterfacePtr<IGeometryClass> lots;
    auto fields = MakeFields({{u"OBJECTID", kFieldTypeOID}, {.name = u"SHAPE", .type = kFieldTypeGeometry}});
    EXPECT_TRUE(FAILED(city->CreateFeatureClassInDataset(BString(u"Lots"), As<IFieldListEdit>(fields).Get(), nullptr,
                                                         nullptr, 1, BString(u"SHAPE"), nullptr, lots.Reset())));
    PendingError();
    EXPECT_FALSE(lots);
    // The caller's transaction goes on: a table made in it stays.
    InterfacePtr<IRowTable> wells;
    ASSERT_EQ(As<IWorkspaceTableAccess>(workspace_)
                  ->CreateTable(BString(inTransaction ? u"Wells2" : u"Wells1"),
                                MakeFields({{u"OBJECTID", kFieldTypeOID}}).Get(), nullptr, nullptr, nullptr,
                                wells.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    if (inTransaction) {
      ASSERT_EQ(transactions->CommitTransaction(), S_OK) << Utf16ToUtf8(PendingError());
    }
    EXPECT_EQ(Rows(references), std::vector<std::string>{"1"});
    EXPECT_EQ(Rows(lotsTables), std::vector<std::string>{"0"});
  }
  EXPECT_EQ(Rows("SELECT name FROM gdb_featuredataset"), std::vector<std::string>{"City"});
  EXPECT_EQ(Rows("SELECT name FROM gdb_objectclasses ORDER BY id"), (std::vector<std::string>{"Wells1", "Wells2"}));
}

INSTANTIATE_TEST_SUITE_P(Postgres, PgFeatureDatasetTest, ::testing::Values(Provider::kPostgres),
                         test_support::ProviderName);

}  // namespace
}  // namespace pg_feature_dataset
