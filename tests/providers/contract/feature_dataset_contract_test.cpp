// Feature datasets, on each provider: a dataset made with a spatial reference
// holds the feature classes made in it, which take its reference; dataset,
// members, reference and extent read back through a fresh workspace and the
// workspace lists them by type; a failed create leaves nothing, also inside a
// caller's transaction; a save one class refuses saves none of the others,
// and an undo or redo one class refuses steps none;
// a dataset is renamed, and deleted with its members;
// letting go of a dataset and its classes frees every object.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "com/error_codes.h"
#include "com/module.h"
#include "geometry/envelope.h"
#include "geometry/geometry.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/editing.h"
#include "interfaces/names.h"
#include "interfaces/provider.h"
#include "interfaces/relationships.h"
#include "interfaces/workspace_services.h"
#include "system/text.h"
#include "test_support/provider_fixture.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/bstring.h"
#include "wendle/duplicable.h"

namespace {

using sqlite_test::As;
using sqlite_test::Create;
using sqlite_test::Insert;
using sqlite_test::MakeFields;
using sqlite_test::PendingError;
using sqlite_test::Point;
using sqlite_test::Take;
using test_support::ProviderTest;

class FeatureDatasetContractTest : public ProviderTest {
protected:
  static InterfacePtr<ISpatialReference> CityReference() {
    return sqlite_test::SpatialReferenceOf(u"EPSG:3857", 100);
  }
  static InterfacePtr<ISpatialReference> OtherReference() {
    return sqlite_test::SpatialReferenceOf(u"EPSG:4326", 1000);
  }
  static bool SameContents(ISpatialReference *a, ISpatialReference *b) {
    VARIANT_BOOL equal = VARIANT_FALSE;
    return a && b &&
           As<IDuplicable>(InterfacePtr<ISpatialReference>(a))
                   ->ContentEquals(b, &equal) == S_OK &&
           equal == VARIANT_TRUE;
  }

  // OBJECTID, NAME and SHAPE (points; in `reference` when one is given).
  static InterfacePtr<IFieldListEdit>
  PointFields(ISpatialReference *reference = nullptr) {
    return As<IFieldListEdit>(MakeFields({{u"OBJECTID", kFieldTypeOID},
                                          {u"NAME", kFieldTypeString, 20},
                                          {.name = u"SHAPE",
                                           .type = kFieldTypeGeometry,
                                           .reference = reference}}));
  }

  InterfacePtr<IFeatureDataset> MakeDataset(const char16_t *name,
                                            ISpatialReference *reference) {
    InterfacePtr<IFeatureDataset> made;
    EXPECT_EQ(CreateFeatureDataset(workspace_.Get(), name, reference, &made),
              S_OK)
        << Utf16ToUtf8(PendingError());
    return made;
  }
  static HRESULT MakeClass(IFeatureDataset *dataset, const char16_t *name,
                           IFieldListEdit *fields,
                           InterfacePtr<IGeometryClass> *made,
                           const GUID *extension = nullptr) {
    return dataset->CreateFeatureClassInDataset(BString(name), fields, nullptr,
                                                extension, 1, BString(u"SHAPE"),
                                                nullptr, made->Reset());
  }

  // The dataset City with the point classes Lots and Wells, each holding row 1
  // named `name`.
  struct LotsAndWells {
    InterfacePtr<IFeatureDataset> dataset;
    InterfacePtr<IRowTable> tables[2];  // Lots, Wells
  };
  LotsAndWells MakeLotsAndWells(const char16_t *name) {
    LotsAndWells made;
    made.dataset = MakeDataset(u"City", CityReference().Get());
    if (!made.dataset) return made;
    const char16_t *classes[] = {u"Lots", u"Wells"};
    for (int i = 0; i < 2; ++i) {
      InterfacePtr<IGeometryClass> madeClass;
      EXPECT_EQ(MakeClass(made.dataset.Get(), classes[i], PointFields().Get(),
                          &madeClass),
                S_OK)
          << Utf16ToUtf8(PendingError());
      made.tables[i] = As<IRowTable>(madeClass);
      if (made.tables[i])
        Insert(made.tables[i].Get(),
               {Variant(), Variant(name), Variant(Point(10, 20).Get())});
    }
    return made;
  }
  // Lots' rows, then Wells' ("id|name"): read through the session, or through
  // a workspace of its own, as another program would.
  static std::vector<std::string>
  LotsAndWellsRows(const InterfacePtr<IWorkspace> &workspace) {
    std::vector<std::string> found;
    for (const char16_t *name : {u"Lots", u"Wells"}) {
      InterfacePtr<IRowTable> table;
      EXPECT_EQ(As<IWorkspaceTableAccess>(workspace)->OpenTable(
                    BString(name), table.Reset()),
                S_OK);
      for (const std::string &row : sqlite_test::IdsAndNames(table.Get()))
        found.push_back(row);
    }
    return found;
  }
  // Names row 1 of `table` `name` and stores it.
  static void Rename(IRowTable *table, const char16_t *name) {
    InterfacePtr<IStoredRow> row;
    ASSERT_EQ(table->GetRow(1, row.Reset()), S_OK);
    ASSERT_EQ(row->PutValue(1, Variant(name)), S_OK);
    ASSERT_EQ(row->Store(), S_OK) << Utf16ToUtf8(PendingError());
  }

  static InterfacePtr<IFeatureDataset>
  OpenDataset(const InterfacePtr<IWorkspace> &workspace, const char16_t *name) {
    InterfacePtr<IFeatureDataset> dataset;
    EXPECT_EQ(As<IWorkspaceTableAccess>(workspace)->OpenFeatureDataset(
                  BString(name), dataset.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    return dataset;
  }

  static std::u16string NameOf(IUnknown *dataset) {
    BSTR name = nullptr;
    EXPECT_EQ(As<IDataset>(InterfacePtr<IUnknown>(dataset))->Name(&name), S_OK);
    return Take(name);
  }
  // The names `datasets` hands out, sorted.
  static std::vector<std::u16string> Names(IEnumDataset *datasets) {
    std::vector<std::u16string> names;
    InterfacePtr<IDataset> dataset;
    while (datasets && datasets->Next(dataset.Reset()) == S_OK && dataset)
      names.push_back(NameOf(dataset.Get()));
    std::sort(names.begin(), names.end());
    return names;
  }
  std::vector<std::u16string>
  DatasetNames(const InterfacePtr<IWorkspace> &workspace, LONG type) {
    InterfacePtr<IEnumDataset> datasets;
    EXPECT_EQ(workspace->DatasetsOfType(type, datasets.Reset()), S_OK)
        << Utf16ToUtf8(PendingError());
    return Names(datasets.Get());
  }

  // The number of dataset spatial references the provider keeps, read past the
  // provider (its own table, which the workspace does not open); -1 when it
  // cannot be read.
  long KeptReferences() {
    if (GetParam() == test_support::Provider::kSqlite) {
      sqlite_test::PlainConnection plain(
          Utf8ToUtf16(folder_.path() + "/test.geodatabase"));
      const auto rows =
          plain.Rows("SELECT count(*) FROM KES_DatasetSpatialReferences");
      return rows.size() == 1 && !rows[0].starts_with("error")
                 ? std::stol(rows[0])
                 : -1;
    }
    auto connection = scratch_->server().Connect(scratch_->name());
    std::unique_ptr<PGresult, void (*)(PGresult *)> counted(
        PQexec(connection.get(), "SELECT count(*) FROM kes_dataset_references"),
        PQclear);
    return PQresultStatus(counted.get()) == PGRES_TUPLES_OK
               ? std::stol(PQgetvalue(counted.get(), 0, 0))
               : -1;
  }

  static InterfacePtr<ISpatialReference> ReferenceOf(IUnknown *source) {
    InterfacePtr<ISpatialReference> reference;
    EXPECT_EQ(As<ISpatialExtentSource>(InterfacePtr<IUnknown>(source))
                  ->SpatialReference(reference.Reset()),
              S_OK);
    return reference;
  }
};

// Lots is made without a spatial reference and Wells with another: both take
// the dataset's. A fresh workspace reads the dataset, its reference, its
// members and their extent, each member knowing its dataset; type 4 lists the
// dataset, type 5 only the feature class outside it.
TEST_P(FeatureDatasetContractTest,
       ADatasetAndItsClassesReadBackThroughAFreshWorkspace) {
  auto city = MakeDataset(u"City", CityReference().Get());
  ASSERT_TRUE(city);
  InterfacePtr<IGeometryClass> lots, wells, poles;
  ASSERT_EQ(MakeClass(city.Get(), u"Lots", PointFields().Get(), &lots), S_OK)
      << Utf16ToUtf8(PendingError());
  ASSERT_EQ(MakeClass(city.Get(), u"Wells",
                      PointFields(OtherReference().Get()).Get(), &wells),
            S_OK)
      << Utf16ToUtf8(PendingError());
  ASSERT_EQ(As<IWorkspaceTableAccess>(workspace_)
                ->CreateFeatureClass(
                    BString(u"Poles"),
                    As<IFieldList>(PointFields(OtherReference().Get())).Get(),
                    nullptr, nullptr, 1, BString(u"SHAPE"), nullptr,
                    poles.Reset()),
            S_OK)
      << Utf16ToUtf8(PendingError());
  Insert(As<IRowTable>(lots).Get(),
         {Variant(), Variant(u"a"), Variant(Point(10, 20).Get())});
  Insert(As<IRowTable>(wells).Get(),
         {Variant(), Variant(u"b"), Variant(Point(30, 5).Get())});
  Insert(As<IRowTable>(poles).Get(),
         {Variant(), Variant(u"c"), Variant(Point(500, 500).Get())});
  lots = wells = poles = nullptr;
  city = nullptr;

  auto again = Reopened();
  auto reread = OpenDataset(again, u"City");
  ASSERT_TRUE(reread);
  EXPECT_EQ(NameOf(reread.Get()), u"City");
  EXPECT_TRUE(
      SameContents(ReferenceOf(reread.Get()).Get(), CityReference().Get()));
  InterfacePtr<IImportedShape> extent;
  ASSERT_EQ(As<ISpatialExtentSource>(reread)->Extent(extent.Reset()), S_OK)
      << Utf16ToUtf8(PendingError());
  WKSEnvelope bounds{};
  ASSERT_EQ(As<IImportedGeometry>(extent)->QueryWKSEnvelope(&bounds), S_OK);
  EXPECT_EQ(
      (std::vector<double>{bounds.XMin, bounds.YMin, bounds.XMax, bounds.YMax}),
      (std::vector<double>{10, 5, 30, 20}));

  auto container = As<IClassContainer>(reread);
  LONG count = 0;
  EXPECT_EQ(container->ClassCount(&count), S_OK);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(As<IObjectClassContainer>(reread)->ObjectClassCount(&count), S_OK);
  EXPECT_EQ(count, 2);
  InterfacePtr<IEnumDataset> subsets;
  ASSERT_EQ(As<IDataset>(reread)->Subsets(subsets.Reset()), S_OK)
      << Utf16ToUtf8(PendingError());
  EXPECT_EQ(Names(subsets.Get()),
            (std::vector<std::u16string>{u"Lots", u"Wells"}));
  for (const char16_t *name : {u"Lots", u"Wells"}) {
    SCOPED_TRACE(Utf16ToUtf8(name));
    InterfacePtr<IGeometryClass> member;
    ASSERT_EQ(container->ClassByName(BString(name), member.Reset()), S_OK)
        << Utf16ToUtf8(PendingError());
    EXPECT_TRUE(
        SameContents(ReferenceOf(member.Get()).Get(), CityReference().Get()));
    InterfacePtr<IUnknown> holder;
    ASSERT_EQ(member->FeatureDataset(holder.Reset()), S_OK);
    EXPECT_TRUE(holder.EqualIdentity(reread));
    // Opened through the workspace, the member is the dataset's object.
    InterfacePtr<IGeometryClass> direct;
    ASSERT_EQ(As<IWorkspaceTableAccess>(again)->OpenFeatureClass(
                  BString(name), direct.Reset()),
              S_OK);
    EXPECT_TRUE(direct.EqualIdentity(member));
    InterfacePtr<IObjectClassSchema> byId;
    LONG classId = -1;
    ASSERT_EQ(As<IObjectClassSchema>(member)->ObjectClassID(&classId), S_OK);
    ASSERT_EQ(As<IObjectClassContainer>(reread)->ObjectClassByID(classId,
                                                                 byId.Reset()),
              S_OK);
    EXPECT_TRUE(byId.EqualIdentity(member));
  }
  EXPECT_EQ(DatasetNames(again, kDatasetTypeFeatureDataset),
            std::vector<std::u16string>{u"City"});
  InterfacePtr<IEnumDataset> datasets; // the listed dataset is the open one of
                                       // the workspace it opens in
  ASSERT_EQ(again->DatasetsOfType(kDatasetTypeFeatureDataset, datasets.Reset()),
            S_OK);
  InterfacePtr<IDataset> listed;
  ASSERT_EQ(datasets->Next(listed.Reset()), S_OK);
  InterfacePtr<IFeatureDataset> open;
  ASSERT_EQ(As<IWorkspaceTableAccess>(again)->OpenFeatureDataset(
                BString(u"City"), open.Reset()),
            S_OK);
  EXPECT_TRUE(listed.EqualIdentity(open));
  EXPECT_EQ(DatasetNames(again, kDatasetTypeFeatureClass),
            std::vector<std::u16string>{u"Poles"});
  EXPECT_EQ(DatasetNames(again, kDatasetTypeAny),
            (std::vector<std::u16string>{u"Lots", u"Poles", u"Wells"}));
}

// Every dataset a workspace lists belongs to that workspace, also for a
// workspace on a connection of its own: feature datasets, stand-alone feature
// classes, tables and relationship classes.
TEST_P(FeatureDatasetContractTest, EachDatasetListedBelongsToTheWorkspaceThatListedIt) {
  auto city = MakeDataset(u"City", CityReference().Get());
  ASSERT_TRUE(city);
  InterfacePtr<IGeometryClass> lots, poles;
  ASSERT_EQ(MakeClass(city.Get(), u"Lots", PointFields().Get(), &lots), S_OK)
      << Utf16ToUtf8(PendingError());
  ASSERT_EQ(As<IWorkspaceTableAccess>(workspace_)->CreateFeatureClass(
                BString(u"Poles"), As<IFieldList>(PointFields()).Get(), nullptr,
                nullptr, 1, BString(u"SHAPE"), nullptr, poles.Reset()),
            S_OK)
      << Utf16ToUtf8(PendingError());
  InterfacePtr<IRowTable> keepers;
  ASSERT_EQ(Tables(workspace_)->CreateTable(
                BString(u"Keepers"),
                MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"POLE_ID"}}).Get(),
                nullptr, nullptr, nullptr, keepers.Reset()),
            S_OK)
      << Utf16ToUtf8(PendingError());
  auto settings = Create<IPropertyCollection>(CLSID_PropertySet);
  settings->SetProperty(BString(u"Cardinality"),
                        Variant(int32_t(kCardinalityOneToMany)));
  settings->SetProperty(BString(u"OriginPrimaryKey"), Variant(u"OBJECTID"));
  settings->SetProperty(BString(u"DestPrimaryKey"), Variant(u"OBJECTID"));
  settings->SetProperty(BString(u"OriginForeignKey"), Variant(u"POLE_ID"));
  InterfacePtr<IUnknown> keeping;
  ASSERT_EQ(Tables(workspace_)->CreateRelationshipClass(
                BString(u"PoleKeepers"), As<IObjectClassSchema>(poles).Get(),
                As<IObjectClassSchema>(keepers).Get(), settings.Get(),
                keeping.Reset()),
            S_OK)
      << Utf16ToUtf8(PendingError());

  for (const auto &workspace : {workspace_, Reopened()}) {
    for (const LONG type :
         {kDatasetTypeFeatureDataset, kDatasetTypeFeatureClass,
          kDatasetTypeTable, kDatasetTypeRelationshipClass}) {
      InterfacePtr<IEnumDataset> datasets;
      ASSERT_EQ(workspace->DatasetsOfType(type, datasets.Reset()), S_OK)
          << Utf16ToUtf8(PendingError());
      LONG listed = 0;
      InterfacePtr<IDataset> dataset;
      while (datasets->Next(dataset.Reset()) == S_OK && dataset) {
        ++listed;
        InterfacePtr<IWorkspace> holder;
        ASSERT_EQ(dataset->Workspace(holder.Reset()), S_OK);
        EXPECT_TRUE(holder.EqualIdentity(workspace))
            << "type " << type << ": " << Utf16ToUtf8(NameOf(dataset.Get()));
      }
      EXPECT_EQ(listed, 1) << "type " << type;
    }
  }
}

// The dataset's name lists its feature classes by the names the classes
// answer, and the dataset finds each by its name, bare or qualified: one rule
// for a class made in the dataset and one taken into it, in the workspace that
// made them and in a fresh one.
TEST_P(FeatureDatasetContractTest, ItsNameListsItsClassesByTheNamesTheyAnswer) {
  auto city = MakeDataset(u"City", CityReference().Get());
  ASSERT_TRUE(city);
  InterfacePtr<IGeometryClass> lots, poles;
  ASSERT_EQ(MakeClass(city.Get(), u"Lots", PointFields().Get(), &lots), S_OK)
      << Utf16ToUtf8(PendingError());
  ASSERT_EQ(As<IWorkspaceTableAccess>(workspace_)
                ->CreateFeatureClass(
                    BString(u"Poles"),
                    As<IFieldList>(PointFields(CityReference().Get())).Get(),
                    nullptr, nullptr, 1, BString(u"SHAPE"), nullptr,
                    poles.Reset()),
            S_OK)
      << Utf16ToUtf8(PendingError());
  ASSERT_EQ(As<IFeatureDatasetCreation>(city)->AddDatasetToFeatureDataset(
                As<IDataset>(poles).Get()),
            S_OK)
      << Utf16ToUtf8(PendingError());
  const std::vector<std::u16string> answered{NameOf(lots.Get()),
                                             NameOf(poles.Get())};
  EXPECT_EQ(answered, (std::vector<std::u16string>{u"Lots", u"Poles"}));
  for (const auto &workspace : {workspace_, Reopened()}) {
    auto dataset = OpenDataset(workspace, u"City");
    ASSERT_TRUE(dataset);
    InterfacePtr<INameMoniker> name;
    ASSERT_EQ(As<IDataset>(dataset)->FullName(name.Reset()), S_OK);
    InterfacePtr<IDatasetMonikerEnumerator> members;
    ASSERT_EQ(As<IFeatureDatasetNameContents>(name)->FeatureClassNames(
                  members.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    std::vector<std::u16string> listed;
    InterfacePtr<IDatasetMoniker> member;
    while (members->Next(member.Reset()) == S_OK && member) {
      BSTR text = nullptr;
      EXPECT_EQ(member->Name(&text), S_OK);
      listed.push_back(Take(text));
    }
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, answered);
    // Each found by its name, bare or qualified as the workspace qualifies it.
    auto naming = As<ISystemTableNaming>(workspace);
    for (const std::u16string &bare : answered) {
      BSTR qualified = nullptr;
      ASSERT_EQ(naming->QualifyDatasetName(BString(bare.c_str()), &qualified), S_OK);
      for (const std::u16string &asked : {bare, Take(qualified)}) {
        SCOPED_TRACE(Utf16ToUtf8(asked));
        InterfacePtr<IGeometryClass> byName;
        EXPECT_EQ(As<IClassContainer>(dataset)->ClassByName(BString(asked.c_str()), byName.Reset()), S_OK);
        EXPECT_TRUE(byName && NameOf(byName.Get()) == bare);
        InterfacePtr<IObjectClassSchema> objectClass;
        EXPECT_EQ(As<IObjectClassContainer>(dataset)->ObjectClassByName(BString(asked.c_str()),
                                                                        objectClass.Reset()),
                  S_OK);
        EXPECT_TRUE(objectClass.EqualIdentity(byName));
      }
    }
  }
}

// A refused name, a class neither the dataset nor its shape field gives a
// spatial reference, and a class whose extension cannot start over its new
// records (refused after its table is made): nothing stays, outside and inside
// a caller's transaction, which goes on and keeps what it makes.
TEST_P(FeatureDatasetContractTest, AFailedCreateLeavesNothing) {
  MakeDataset(u"City", CityReference().Get());
  MakeDataset(u"Bare", nullptr);
  enum Failure { kTakenName, kInvalidName, kNoReference, kNoExtension };
  for (const bool inCallersTransaction : {false, true}) {
    for (const Failure failure :
         {kTakenName, kInvalidName, kNoReference, kNoExtension}) {
      SCOPED_TRACE(testing::Message()
                   << "in a transaction " << inCallersTransaction
                   << ", failure " << failure);
      auto transactions = As<IWorkspaceTransactions>(workspace_);
      if (inCallersTransaction) {
        ASSERT_EQ(transactions->StartTransaction(), S_OK);
      }
      const LONG datasets = RecordCount(u"GDB_FeatureDataset", u"1 = 1");
      HRESULT hr = S_OK;
      HRESULT expected = E_FAIL;
      InterfacePtr<IFeatureDataset> dataset;
      InterfacePtr<IGeometryClass> made;
      if (failure == kTakenName) {
        hr = CreateFeatureDataset(workspace_.Get(), u"CITY",
                                  OtherReference().Get(), &dataset);
        expected = kTableExists;
      } else if (failure == kInvalidName) {
        hr = CreateFeatureDataset(workspace_.Get(), u"GDB_Lots", nullptr,
                                  &dataset);
        expected = kTableNameInvalid;
      } else if (failure == kNoReference) {
        hr = MakeClass(OpenDataset(workspace_, u"Bare").Get(), u"Lots",
                       PointFields().Get(), &made);
      } else {
        constexpr GUID kNoSuchExtension{
            0x00000000,
            0x1111,
            0x2222,
            {0x33, 0x33, 0x44, 0x44, 0x44, 0x44, 0x44, 0x44}};
        hr = MakeClass(OpenDataset(workspace_, u"City").Get(), u"Lots",
                       PointFields().Get(), &made, &kNoSuchExtension);
      }
      EXPECT_EQ(hr, expected);
      EXPECT_FALSE(PendingError().empty());
      EXPECT_FALSE(dataset);
      EXPECT_FALSE(made);
      EXPECT_FALSE(TableExists(u"Lots"));
      EXPECT_EQ(RecordCount(u"GDB_ObjectClasses", u"Name = 'Lots'"), 0);
      EXPECT_EQ(RecordCount(u"GDB_FeatureDataset", u"1 = 1"), datasets);
      // The caller's transaction goes on: what is made in it stays once it is
      // committed.
      ASSERT_EQ(MakeClass(OpenDataset(workspace_, u"City").Get(), u"Lots",
                          PointFields().Get(), &made),
                S_OK)
          << Utf16ToUtf8(PendingError());
      made = nullptr;
      if (inCallersTransaction) {
        ASSERT_EQ(transactions->CommitTransaction(), S_OK)
            << Utf16ToUtf8(PendingError());
      }
      EXPECT_TRUE(TableExists(u"Lots"));
      EXPECT_EQ(RecordCount(u"GDB_ObjectClasses", u"Name = 'Lots'"), 1);
      InterfacePtr<IGeometryClass> lots;
      ASSERT_EQ(As<IClassContainer>(OpenDataset(workspace_, u"City"))
                    ->ClassByName(BString(u"Lots"), lots.Reset()),
                S_OK);
      ASSERT_EQ(As<IDataset>(lots)->Delete(), S_OK)
          << Utf16ToUtf8(PendingError());
    }
  }
}

// A dataset's own save is all or nothing across its classes: when the database
// refuses one class's row at the save (a trigger of its own), the other
// class's edits are not saved either. The dataset and both classes stay in the
// session with their edits and undo, so that once the cause is gone the
// dataset saves both.
TEST_P(FeatureDatasetContractTest, ASaveOneClassRefusesSavesNoneOfTheOthers) {
  const LotsAndWells city = MakeLotsAndWells(u"before");
  ASSERT_TRUE(city.tables[0] && city.tables[1]);
  const auto &tables = city.tables;
  const std::vector<std::string> before{"1|before", "1|before"};
  const std::vector<std::string> edited{"1|saved", "1|refused"};

  auto editing = As<IWorkspaceEditing>(workspace_);
  ASSERT_EQ(editing->StartEditing(VARIANT_TRUE), S_OK)
      << Utf16ToUtf8(PendingError());
  ASSERT_EQ(editing->StartEditOperation(), S_OK);
  for (int i = 0; i < 2; ++i)
    Rename(tables[i].Get(), Utf8ToUtf16(edited[i].substr(2)).c_str());
  ASSERT_EQ(editing->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
  RunPastTheProvider(
      "CREATE TRIGGER Refuse BEFORE UPDATE ON Wells WHEN NEW.NAME = 'refused' "
      "BEGIN SELECT RAISE(ABORT, 'refused by the database'); END",
      "CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
      "IF NEW.name = 'refused' THEN RAISE EXCEPTION 'refused by the "
      "database'; END IF; RETURN NEW; END $$; CREATE TRIGGER refuse BEFORE "
      "UPDATE ON wells FOR EACH ROW EXECUTE FUNCTION refuse()");

  auto session = As<IEditSessionSink>(city.dataset);
  EXPECT_TRUE(FAILED(session->StopEditing(VARIANT_TRUE)));
  EXPECT_EQ(LotsAndWellsRows(SecondWorkspace()), before) << "nothing of the save is stored";
  EXPECT_EQ(LotsAndWellsRows(workspace_), edited);
  for (const InterfacePtr<IRowTable> &table : tables) {
    VARIANT_BOOL flag = VARIANT_FALSE;
    EXPECT_EQ(As<IEditSessionSink>(table)->IsBeingEdited(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_TRUE);
    EXPECT_EQ(As<IEditSessionSink>(table)->HasUndos(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_TRUE) << "the session keeps its undo";
  }
  VARIANT_BOOL datasetEdited = VARIANT_FALSE;
  EXPECT_EQ(session->IsBeingEdited(&datasetEdited), S_OK);
  EXPECT_EQ(datasetEdited, VARIANT_TRUE);

  RunPastTheProvider("DROP TRIGGER Refuse", "DROP TRIGGER refuse ON wells");
  ASSERT_EQ(session->StopEditing(VARIANT_TRUE), S_OK)
      << Utf16ToUtf8(PendingError());
  EXPECT_EQ(LotsAndWellsRows(SecondWorkspace()), edited);
  ASSERT_EQ(editing->StopEditing(VARIANT_FALSE), S_OK)
      << Utf16ToUtf8(PendingError());
}

// A dataset's undo or redo is all or nothing across its classes: when the
// database refuses the write of one class's delta row (a trigger of its delta
// table), at the first class or at a later one, no class steps: each keeps its
// rows and its undo and redo levels. Once the cause is gone the same step goes
// through, once: a retried step undoes or redoes one operation of each class.
TEST_P(FeatureDatasetContractTest, AnUndoOrRedoOneClassRefusesStepsNoClass) {
  const LotsAndWells city = MakeLotsAndWells(u"a");
  ASSERT_TRUE(city.tables[0] && city.tables[1]);
  auto editing = As<IWorkspaceEditing>(workspace_);
  ASSERT_EQ(editing->StartEditing(VARIANT_TRUE), S_OK)
      << Utf16ToUtf8(PendingError());
  // Three operations name row 1 of both classes b, c, then d.
  for (const char16_t *name : {u"b", u"c", u"d"}) {
    ASSERT_EQ(editing->StartEditOperation(), S_OK);
    for (const InterfacePtr<IRowTable> &table : city.tables)
      Rename(table.Get(), name);
    ASSERT_EQ(editing->StopEditOperation(), S_OK)
        << Utf16ToUtf8(PendingError());
  }
  std::vector<std::string> deltas;
  for (const char *prefix : {"DELTA_Lots_", "DELTA_Wells_"}) {
    const std::vector<std::string> found = StoredTablesStartingWith(prefix);
    ASSERT_EQ(found.size(), 1u) << prefix;
    deltas.push_back(found[0]);
  }
  const auto named = [](const std::string &name) {
    return std::vector<std::string>{"1|" + name, "1|" + name};
  };
  const auto levels = [&] {
    std::vector<VARIANT_BOOL> found;
    for (const InterfacePtr<IRowTable> &table : city.tables) {
      VARIANT_BOOL undo = VARIANT_FALSE, redo = VARIANT_FALSE;
      EXPECT_EQ(As<IEditSessionSink>(table)->HasUndos(&undo), S_OK);
      EXPECT_EQ(As<IEditSessionSink>(table)->HasRedos(&redo), S_OK);
      found.insert(found.end(), {undo, redo});
    }
    return found;
  };
  auto session = As<IEditSessionSink>(city.dataset);
  // Lots writes its delta rows first: a refusal at Wells comes after them.
  const struct {
    bool redo;
    int refusing;         // 0 Lots, 1 Wells
    const char *written;  // the name the refused write gives row 1
    const char *before;
  } cases[] = {{false, 0, "c", "d"},
               {false, 1, "b", "c"},
               {true, 0, "c", "b"},
               {true, 1, "d", "c"}};
  for (const auto &c : cases) {
    const std::string &delta = deltas[c.refusing];
    SCOPED_TRACE(std::string(c.redo ? "redo" : "undo") + " refused by " +
                 delta);
    const auto step = [&] { return c.redo ? session->Redo() : session->Undo(); };
    const auto levelsBefore = levels();
    RunPastTheProvider(
        "CREATE TRIGGER Refuse BEFORE UPDATE ON " + delta +
            " WHEN NEW.NAME = '" + c.written +
            "' BEGIN SELECT RAISE(ABORT, 'refused by the database'); END",
        "CREATE OR REPLACE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql "
        "AS $$ BEGIN IF NEW.name = TG_ARGV[0] THEN RAISE EXCEPTION 'refused "
        "by the database'; END IF; RETURN NEW; END $$; CREATE TRIGGER refuse "
        "BEFORE UPDATE ON " +
            delta + " FOR EACH ROW EXECUTE FUNCTION refuse('" + c.written +
            "')");
    EXPECT_TRUE(FAILED(step()));
    PendingError();
    EXPECT_EQ(LotsAndWellsRows(workspace_), named(c.before));
    EXPECT_EQ(levels(), levelsBefore);
    RunPastTheProvider("DROP TRIGGER Refuse", "DROP TRIGGER refuse ON " + delta);
    ASSERT_EQ(step(), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(LotsAndWellsRows(workspace_), named(c.written));
  }
  ASSERT_EQ(editing->StopEditing(VARIANT_TRUE), S_OK)
      << Utf16ToUtf8(PendingError());
  EXPECT_EQ(LotsAndWellsRows(SecondWorkspace()), named("d"));
}

// A renamed dataset opens under its new name only, with its members; deleted,
// it goes with every member (their tables and records), or alone when empty; a
// deleted dataset opens no more and no listing names it.
TEST_P(FeatureDatasetContractTest, ADatasetIsRenamedAndDeletedWithItsMembers) {
  for (const bool withMembers : {true, false}) {
    SCOPED_TRACE(withMembers ? "with members" : "empty");
    auto city = MakeDataset(u"City", CityReference().Get());
    ASSERT_TRUE(city);
    InterfacePtr<IGeometryClass> lots;
    if (withMembers) {
      ASSERT_EQ(MakeClass(city.Get(), u"Lots", PointFields().Get(), &lots),
                S_OK)
          << Utf16ToUtf8(PendingError());
      Insert(As<IRowTable>(lots).Get(),
             {Variant(), Variant(u"a"), Variant(Point(10, 20).Get())});
    }
    ASSERT_EQ(As<IDataset>(city)->Rename(BString(u"Town")), S_OK)
        << Utf16ToUtf8(PendingError());
    EXPECT_EQ(NameOf(city.Get()), u"Town");
    EXPECT_TRUE(OpenDataset(workspace_, u"Town")
                    .EqualIdentity(city)); // one object under the new name
    {
      auto again = Reopened();
      auto town = OpenDataset(again, u"Town");
      ASSERT_TRUE(town);
      LONG count = -1;
      EXPECT_EQ(As<IObjectClassContainer>(town)->ObjectClassCount(&count),
                S_OK);
      EXPECT_EQ(count, withMembers ? 1 : 0);
      InterfacePtr<IFeatureDataset> old;
      EXPECT_EQ(As<IWorkspaceTableAccess>(again)->OpenFeatureDataset(
                    BString(u"City"), old.Reset()),
                E_FAIL);
      SetErrorInfo(0, nullptr);
    }

    ASSERT_EQ(As<IDataset>(city)->Delete(), S_OK)
        << Utf16ToUtf8(PendingError());
    EXPECT_FALSE(TableExists(u"Lots"));
    EXPECT_EQ(RecordCount(u"GDB_ObjectClasses", u"Name = 'Lots'"), 0);
    EXPECT_EQ(RecordCount(u"GDB_FeatureDataset", u"1 = 1"), 0);
    VARIANT_BOOL deleted = VARIANT_FALSE;
    EXPECT_EQ(As<IDeletableDataset>(city)->IsDeleted(&deleted), S_OK);
    EXPECT_EQ(deleted, VARIANT_TRUE);
    EXPECT_EQ(As<IDataset>(city)->Delete(), kObjectDeleted);
    SetErrorInfo(0, nullptr);
    lots = nullptr;
    city = nullptr;
    InterfacePtr<IFeatureDataset> gone;
    EXPECT_EQ(As<IWorkspaceTableAccess>(Reopened())
                  ->OpenFeatureDataset(BString(u"Town"), gone.Reset()),
              E_FAIL);
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(DatasetNames(workspace_, kDatasetTypeFeatureDataset),
              std::vector<std::u16string>{});
  }
}

// A dataset deleted by name and type through a workspace (the one that made
// it, or one with a connection of its own) goes with its members.
TEST_P(FeatureDatasetContractTest, ADatasetDeletedByNameGoesWithItsMembers) {
  for (const bool itsOwn : {true, false}) {
    SCOPED_TRACE(itsOwn ? "its workspace" : "another workspace");
    {
      auto city = MakeDataset(u"City", CityReference().Get());
      ASSERT_TRUE(city);
      InterfacePtr<IGeometryClass> lots;
      ASSERT_EQ(MakeClass(city.Get(), u"Lots", PointFields().Get(), &lots), S_OK)
          << Utf16ToUtf8(PendingError());
    }
    auto deletion = As<IDatasetDeletion>(itsOwn ? workspace_ : Reopened());
    EXPECT_EQ(deletion->DeleteDataset(BString(u"City"), kDatasetTypeFeatureDataset), S_OK)
        << Utf16ToUtf8(PendingError());
    EXPECT_FALSE(TableExists(u"Lots"));
    EXPECT_EQ(RecordCount(u"GDB_ObjectClasses", u"Name = 'Lots'"), 0);
    EXPECT_EQ(RecordCount(u"GDB_FeatureDataset", u"1 = 1"), 0);
    EXPECT_EQ(DatasetNames(Reopened(), kDatasetTypeFeatureDataset), std::vector<std::u16string>{});
  }
}

// A dataset's spatial reference is kept while a dataset uses it: deleted
// (as a dataset or by name) or given another reference, the dataset takes
// its kept reference with it.
TEST_P(FeatureDatasetContractTest, ADatasetsKeptReferenceGoesWhenNoDatasetUsesIt) {
  auto city = MakeDataset(u"City", CityReference().Get());
  auto harbour = MakeDataset(u"Harbour", CityReference().Get());
  MakeDataset(u"Bare", nullptr);
  ASSERT_TRUE(city && harbour);
  EXPECT_EQ(KeptReferences(), 2);
  ASSERT_EQ(As<ISpatialReferenceChange>(harbour)->ChangeDatasetSpatialReference(
                OtherReference().Get()),
            S_OK)
      << Utf16ToUtf8(PendingError());
  EXPECT_EQ(KeptReferences(), 2);
  ASSERT_EQ(As<IDataset>(city)->Delete(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(KeptReferences(), 1);
  harbour = nullptr;
  ASSERT_EQ(As<IDatasetDeletion>(workspace_)->DeleteDataset(
                BString(u"Harbour"), kDatasetTypeFeatureDataset),
            S_OK)
      << Utf16ToUtf8(PendingError());
  EXPECT_EQ(KeptReferences(), 0);
  EXPECT_TRUE(SameContents(
      ReferenceOf(MakeDataset(u"Again", CityReference().Get()).Get()).Get(),
      CityReference().Get()));
}

// The dataset holds its opened members and they know it without holding it
// back: whichever the caller opens and lets go of first, every object the test
// made is freed once the workspace goes.
TEST_P(FeatureDatasetContractTest,
       LettingGoOfADatasetAndItsClassesFreesThemAll) {
  {
    auto city = MakeDataset(u"City", CityReference().Get());
    InterfacePtr<IGeometryClass> lots;
    ASSERT_EQ(MakeClass(city.Get(), u"Lots", PointFields().Get(), &lots), S_OK)
        << Utf16ToUtf8(PendingError());
  }
  for (const bool classFirst : {false, true}) {
    SCOPED_TRACE(classFirst ? "class first" : "dataset first");
    workspace_ = nullptr;
    const LONG before = ModuleObjectCount();
    workspace_ = Reopened();
    InterfacePtr<IGeometryClass> lots;
    if (classFirst) {
      ASSERT_EQ(As<IWorkspaceTableAccess>(workspace_)
                    ->OpenFeatureClass(BString(u"Lots"), lots.Reset()),
                S_OK);
    }
    auto dataset = OpenDataset(workspace_, u"City");
    InterfacePtr<IGeometryClass> member;
    ASSERT_EQ(As<IClassContainer>(dataset)->ClassByName(BString(u"Lots"),
                                                        member.Reset()),
              S_OK);
    if (lots) {
      EXPECT_TRUE(lots.EqualIdentity(member));
    }
    lots = member;
    member = nullptr;
    Insert(As<IRowTable>(lots).Get(),
           {Variant(), Variant(u"a"), Variant(Point(1, 2).Get())});
    if (classFirst)
      lots = nullptr;
    dataset = nullptr;
    lots = nullptr;
    workspace_ = nullptr;
    EXPECT_EQ(ModuleObjectCount(), before);
  }
  workspace_ = Reopened();
}

// A dataset whose record the database changes as it is written (a trigger of the
// database's own renames it) is made but cannot be opened under its name: the
// create answers a failure that says so, and hands nothing out.
TEST_P(FeatureDatasetContractTest, ADatasetMadeButNotOpenedIsReported) {
  if (GetParam() == test_support::Provider::kSqlite) {
    sqlite_test::PlainConnection plain(
        Utf8ToUtf16(folder_.path() + "/test.geodatabase"));
    ASSERT_EQ(plain.Rows("CREATE TRIGGER Moved AFTER INSERT ON GDB_FeatureDataset "
                         "BEGIN UPDATE GDB_FeatureDataset SET Name = 'Moved' "
                         "WHERE ID = NEW.ID; END"),
              std::vector<std::string>());
  } else {
    test_support::PgServer server = scratch_->server();
    server.database = scratch_->name();
    ASSERT_TRUE(server.Run(
        "CREATE FUNCTION moved() RETURNS trigger LANGUAGE plpgsql AS "
        "$$ BEGIN NEW.name := 'Moved'; RETURN NEW; END $$; "
        "CREATE TRIGGER moved BEFORE INSERT ON gdb_featuredataset "
        "FOR EACH ROW EXECUTE FUNCTION moved()"));
  }
  InterfacePtr<IFeatureDataset> dataset;
  const HRESULT hr = CreateFeatureDataset(workspace_.Get(), u"City",
                                          CityReference().Get(), &dataset);
  EXPECT_TRUE(FAILED(hr)) << hr;
  EXPECT_FALSE(dataset);
  EXPECT_NE(PendingError().find(u"City"), std::u16string::npos);
}

// A name no dataset has (never made, or deleted) is refused with error
// information naming it, and nothing is handed out.
TEST_P(FeatureDatasetContractTest, AMissingDatasetIsRefusedByName) {
  ASSERT_TRUE(MakeDataset(u"City", CityReference().Get()));
  ASSERT_EQ(As<IDatasetDeletion>(workspace_)->DeleteDataset(BString(u"City"), kDatasetTypeFeatureDataset), S_OK)
      << Utf16ToUtf8(PendingError());
  for (const char16_t* name : {u"Nowhere", u"City"}) {
    SCOPED_TRACE(Utf16ToUtf8(name));
    InterfacePtr<IFeatureDataset> dataset;
    EXPECT_TRUE(FAILED(Tables(workspace_)->OpenFeatureDataset(BString(name), dataset.Reset())));
    EXPECT_FALSE(dataset);
    EXPECT_NE(PendingError().find(name), std::u16string::npos);
  }
}

KESTRUM_FOR_EACH_PROVIDER(FeatureDatasetContractTest);

} // namespace
