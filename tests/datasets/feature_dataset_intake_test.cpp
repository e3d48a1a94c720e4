// Datasets taken into a feature dataset of the SQLite provider (a feature class, a network and a
// topology with their classes, a relationship class: records moved, the caller's objects marked
// deleted, the member lists extended unopened; refusals changing nothing; every lock raised shared
// again on every exit, as the workspace lists its holds) and geometric networks made in it (name
// checks, the GDB_GeomNetworks table made when a file lacks it, a network object that fails leaving
// no record), and the field-list helpers for providers' tables. Networks and topologies are doubles
// made by class ID.
#include "datasets/feature_dataset_base.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../dictionary/class_double_registration.h"
#include "com/error_codes.h"
#include "interfaces/topology.h"
#include "network_double.h"
#include "rel_class_double.h"
#include "schema_lock_types.h"
#include "topology_double.h"
#include "sqlite/sqlite_feature_dataset.h"
#include "test_support/dataset_stubs.h"
#include "test_support/geometric_network_stubs.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/hand_out.h"

namespace sqlite_test {
namespace {

// The network a dataset makes by class ID: records its setup and answers `setupResult`.
class NewNetworkDouble final
    : public test_support::GeometricNetworkStubs<
          test_support::DatasetStubs<ComObject<IGeometricNetworkAccess, IGeometricNetworkSetup, IDataset>>> {
 public:
  NewNetworkDouble() : GeometricNetworkStubs(nullptr) { last = this; }
  ~NewNetworkDouble() override {
    if (last == this) last = nullptr;
  }
  static inline NewNetworkDouble* last = nullptr;  // no reference
  static inline HRESULT setupResult = S_OK;

  HRESULT OpenNetwork(IFeatureDataset*, LONG networkId, BSTR networkName, LONG s1, VARIANT_BOOL isNew, BSTR s2,
                      LONG s3) override {
    id = networkId;
    name = TextOf(networkName);
    settings = {s1, s3};
    text = TextOf(s2);
    created = isNew;
    return setupResult;
  }
  HRESULT Name(BSTR* out) override { return HandOutText(name, out); }

  LONG id = -1;
  String name, text;
  std::vector<LONG> settings;
  VARIANT_BOOL created = VARIANT_FALSE;
};

class FeatureDatasetIntakeTest : public SqliteTest {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    parcelsId_ = CreateFeatureDataset(u"Parcels");
    CreateClassInDataset(parcelsId_, u"Roads", PointFields());
    CreateTable(u"Wells", PointFields());
    NewNetworkDouble::setupResult = S_OK;
  }
  static InterfacePtr<IFieldList> PointFields() {
    return MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"SHAPE", kFieldTypeGeometry}});
  }
  // The stand-alone class `name` opened, holding the shared lock every open class takes.
  InterfacePtr<IDataset> LockedClass(const char16_t* name) { return As<IDataset>(OpenTable(name)); }
  // Whether this workspace holds locks on `name` (the class's own, its dataset's) and all are shared,
  // as its own listing gives them.
  bool HeldShared(const char16_t* name) {
    const std::vector<LONG> types = datasets_test::HeldLockTypes(workspace_.Get(), name);
    return !types.empty() && std::ranges::all_of(types, [](LONG type) { return type == kSchemaLockShared; });
  }
  // The member `name` of `dataset`, opened through it.
  static InterfacePtr<IGeometryClass> ClassOf(IFeatureDataset* dataset, const char16_t* name) {
    InterfacePtr<IGeometryClass> member;
    EXPECT_EQ(As<IClassContainer>(InterfacePtr<IFeatureDataset>(dataset))->ClassByName(BString(name), member.Reset()),
              S_OK);
    return member;
  }
  std::vector<std::string> Rows(const std::string& sql) { return PlainConnection(path_).Rows(sql); }
  std::string DatasetIdOf(const char* className) {
    auto rows = Rows(std::string("SELECT DatasetID FROM GDB_ObjectClasses WHERE Name = '") + className + "'");
    return rows.size() == 1 ? rows[0] : "<none>";
  }
  static bool IsDeleted(IUnknown* dataset) {
    VARIANT_BOOL deleted = VARIANT_FALSE;
    EXPECT_EQ(As<IDeletableDataset>(InterfacePtr<IUnknown>(dataset))->IsDeleted(&deleted), S_OK);
    return deleted != VARIANT_FALSE;
  }

  LONG parcelsId_ = -1;
};

TEST_F(FeatureDatasetIntakeTest, FeatureClassMovesInAndIsListedUnopened) {
  auto dataset = OpenDataset(u"Parcels");
  auto wells = LockedClass(u"Wells");
  ASSERT_EQ(As<IFeatureDatasetCreation>(dataset)->AddDatasetToFeatureDataset(wells.Get()), S_OK)
      << Utf16ToUtf8(PendingError());
  EXPECT_EQ(DatasetIdOf("Wells"), std::to_string(parcelsId_));
  EXPECT_TRUE(IsDeleted(wells.Get()));
  LONG count = 0;
  ASSERT_EQ(As<IObjectClassContainer>(dataset)->ObjectClassCount(&count), S_OK);
  EXPECT_EQ(count, 2);
  InterfacePtr<IGeometryClass> listed;
  ASSERT_EQ(As<IClassContainer>(dataset)->ClassByName(BString(u"Wells"), listed.Reset()), S_OK);
  EXPECT_NE(com_detail::Identity(listed.Get()), com_detail::Identity(wells.Get()));  // opened anew
  EXPECT_FALSE(IsDeleted(listed.Get()));
}

TEST_F(FeatureDatasetIntakeTest, RefusalsChangeNothing) {
  CreateTable(u"Notes", MakeFields({{u"OBJECTID", kFieldTypeOID}}));
  auto dataset = OpenDataset(u"Parcels");
  auto apart = OpenApart(path_);
  InterfacePtr<IRowTable> wellsApart;
  ASSERT_EQ(As<IWorkspaceTableAccess>(apart)->OpenTable(BString(u"Wells"), wellsApart.Reset()), S_OK);
  // A class of a dataset on a grid, taken into one without a spatial reference.
  auto reference = Create<ISpatialReference>(CLSID_SpatialReference);
  ASSERT_EQ(As<ISpatialReferencePrecision>(reference)->SetXYOriginAndUnits(0, 0, 1000), S_OK);
  CreateFeatureDataset(u"Lands", reference.Get());
  InterfacePtr<IGeometryClass> rivers;
  ASSERT_EQ(OpenDataset(u"Lands")->CreateFeatureClassInDataset(
                BString(u"Rivers"),
                As<IFieldListEdit>(MakeFields({{u"OBJECTID", kFieldTypeOID},
                                               {u"SHAPE", kFieldTypeGeometry, 0, true, nullptr, kGeometryPoint}}))
                    .Get(),
                nullptr, nullptr, 1, BString(u"SHAPE"), nullptr, rivers.Reset()),
            S_OK)
      << Utf16ToUtf8(PendingError());
  const struct {
    const char* what;
    InterfacePtr<IDataset> dataset;
    HRESULT expected;
  } cases[] = {
      {"a table", As<IDataset>(OpenTable(u"Notes")), kOperationNotSupported},
      {"another workspace's class", As<IDataset>(wellsApart), kOperationNotSupported},
      {"a class on another spatial reference", As<IDataset>(rivers), kSpatialReferencesMismatch},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(As<IFeatureDatasetCreation>(dataset)->AddDatasetToFeatureDataset(c.dataset.Get()), c.expected)
        << c.what;
    EXPECT_FALSE(IsDeleted(c.dataset.Get())) << c.what;
  }
  EXPECT_EQ(DatasetIdOf("Wells"), "NULL");
  EXPECT_EQ(DatasetIdOf("Notes"), "NULL");
}

// A class whose lock cannot be raised (another workspace holds it) fails the intake, and the
// dataset's own lock, raised first, is shared again.
TEST_F(FeatureDatasetIntakeTest, FailingRaiseOfTheIncomingLockRestoresTheDatasetsLock) {
  auto dataset = OpenDataset(u"Parcels");
  auto wells = LockedClass(u"Wells");
  auto other = OpenApart(path_);
  ASSERT_EQ(As<IWorkspaceSchemaLocks>(other)->AcquireSchemaLock(BString(u"Wells"), kSchemaLockShared), S_FALSE);
  EXPECT_TRUE(FAILED(As<IFeatureDatasetCreation>(dataset)->AddDatasetToFeatureDataset(wells.Get())));
  EXPECT_EQ(DatasetIdOf("Wells"), "NULL");
  EXPECT_FALSE(IsDeleted(wells.Get()));
  EXPECT_TRUE(HeldShared(u"Roads"));
}

// Every lock the intake raises (the dataset's members' and the incoming class's) is shared again
// when it succeeds and when the move fails after both were raised, as this workspace lists them.
TEST_F(FeatureDatasetIntakeTest, RaisedLocksAreSharedAgainOnEveryExit) {
  datasets_test::NetworkDouble::last = nullptr;
  dictionary_test::ClassDoubleRegistration<datasets_test::NetworkDouble> networkClass(CLSID_GeometricNetwork);
  CreateTable(u"Mains", PointFields());
  ASSERT_EQ(Execute(u"INSERT INTO GDB_GeomNetworks (ID, Name, NetworkType, DatasetID) VALUES (7, 'Lines', 1, 99)"),
            S_OK);
  ASSERT_EQ(Execute(u"UPDATE GDB_FeatureClasses SET FeatureType = 8, GeomNetworkID = 7 WHERE ObjectClassID = "
                    u"(SELECT ID FROM GDB_ObjectClasses WHERE Name = 'Mains')"),
            S_OK);
  auto dataset = OpenDataset(u"Parcels");
  const struct {
    const char16_t* name;
    HRESULT expected;
  } cases[] = {
      {u"Wells", S_OK},
      {u"Mains", kOperationNotSupported},  // a network class moves only with its network
  };
  for (const auto& c : cases) {
    auto incoming = LockedClass(c.name);
    EXPECT_EQ(As<IFeatureDatasetCreation>(dataset)->AddDatasetToFeatureDataset(incoming.Get()), c.expected)
        << Utf16ToUtf8(c.name);
    EXPECT_TRUE(HeldShared(u"Roads")) << Utf16ToUtf8(c.name);
    EXPECT_TRUE(HeldShared(c.name)) << Utf16ToUtf8(c.name);
  }
  EXPECT_EQ(DatasetIdOf("Mains"), "NULL");
}

// A network opened from another dataset moves in with its classes: every record gets this dataset's
// ID, the network and its classes are listed here unopened and the caller's objects marked deleted.
TEST_F(FeatureDatasetIntakeTest, NetworkMovesInWithItsClasses) {
  dictionary_test::ClassDoubleRegistration<datasets_test::NetworkDouble> networkClass(CLSID_GeometricNetwork);
  const LONG landsId = CreateFeatureDataset(u"Lands");
  CreateClassInDataset(landsId, u"Mains", PointFields());
  CreateClassInDataset(landsId, u"Hydrants", PointFields());
  ASSERT_EQ(Execute((u"INSERT INTO GDB_GeomNetworks (ID, Name, NetworkType, DatasetID) VALUES (7, 'Lines', 1, " +
                     Wide(std::to_string(landsId)) + u")")
                        .c_str()),
            S_OK);
  auto lands = OpenDataset(u"Lands");
  InterfacePtr<IGeometricNetworkAccess> lines;
  ASSERT_EQ(As<IDatasetGeometricNetworks>(lands)->NetworkByName(BString(u"Lines"), lines.Reset()), S_OK);
  auto mains = ClassOf(lands.Get(), u"Mains");
  auto dataset = OpenDataset(u"Parcels");

  ASSERT_EQ(As<IFeatureDatasetCreation>(dataset)->AddDatasetToFeatureDataset(As<IDataset>(lines).Get()), S_OK)
      << Utf16ToUtf8(PendingError());
  const std::string parcels = std::to_string(parcelsId_);
  EXPECT_EQ(DatasetIdOf("Mains"), parcels);
  EXPECT_EQ(DatasetIdOf("Hydrants"), parcels);
  EXPECT_EQ(Rows("SELECT DatasetID FROM GDB_GeomNetworks WHERE ID = 7"), std::vector<std::string>{parcels});
  EXPECT_TRUE(IsDeleted(lines.Get()));
  EXPECT_TRUE(IsDeleted(mains.Get()));
  LONG count = 0;
  ASSERT_EQ(As<IObjectClassContainer>(dataset)->ObjectClassCount(&count), S_OK);
  EXPECT_EQ(count, 3);
  ASSERT_EQ(As<IDatasetGeometricNetworks>(dataset)->NetworkCount(&count), S_OK);
  EXPECT_EQ(count, 1);
}

// A topology opened from another dataset moves in with its classes, its error classes (each kind)
// and its dirty-area class; its entry is read back from its moved record, unopened. The error and
// dirty-area classes lie apart or (the parameter) in a third feature dataset, opened through it: they
// leave that one then, and each opens anew through this dataset. (The topology double's own classes
// are all those of its dataset, so its tables lie in another.)
class TopologyIntakeTest : public FeatureDatasetIntakeTest, public testing::WithParamInterface<bool> {};

TEST_P(TopologyIntakeTest, TopologyMovesInWithItsClasses) {
  const bool tablesInMarsh = GetParam();
  datasets_test::TopologyDouble::Reset();
  dictionary_test::ClassDoubleRegistration<datasets_test::TopologyDouble> topologyClass(CLSID_Topology);
  const LONG landsId = CreateFeatureDataset(u"Lands");
  CreateClassInDataset(landsId, u"Plots", PointFields());
  const struct {
    const char* name;
    LONG kind;  // 0: the dirty-area class
  } tables[] = {{"Errors_Points", 1}, {"Errors_Lines", 3}, {"Errors_Polygons", 4}, {"Dirty_Areas", 0}};
  const LONG marshId = CreateFeatureDataset(u"Marsh");
  if (tablesInMarsh)
    for (const auto& table : tables) CreateClassInDataset(marshId, Wide(table.name).c_str(), PointFields());
  auto marsh = OpenDataset(u"Marsh");
  const LONG topologyId = datasets_test::AddTopologyRow(workspace_.Get(), u"Lands_Topology", landsId, 0.5);
  auto lands = OpenDataset(u"Lands");
  InterfacePtr<ITopologyDataset> topology;
  ASSERT_EQ(As<IDatasetTopologies>(lands)->GetTopologyByName(BString(u"Lands_Topology"), topology.Reset()), S_OK);
  auto* opened = datasets_test::TopologyDouble::last;
  ASSERT_TRUE(opened);
  std::vector<InterfacePtr<IGeometryClass>> before;  // the objects the topology gives
  for (const auto& table : tables) {
    const std::u16string name = Wide(table.name);
    before.push_back(tablesInMarsh ? ClassOf(marsh.Get(), name.c_str())
                                   : As<IGeometryClass>(CreateTable(name.c_str(), PointFields())));
    (table.kind ? opened->errorClasses[table.kind] : opened->dirtyAreaClass) = before.back();
  }
  auto plots = ClassOf(lands.Get(), u"Plots");
  auto dataset = OpenDataset(u"Parcels");
  const int made = datasets_test::TopologyDouble::made;

  ASSERT_EQ(As<IFeatureDatasetCreation>(dataset)->AddDatasetToFeatureDataset(As<IDataset>(topology).Get()), S_OK)
      << Utf16ToUtf8(PendingError());
  EXPECT_EQ(DatasetIdOf("Plots"), std::to_string(parcelsId_));
  for (const auto& table : tables) EXPECT_EQ(DatasetIdOf(table.name), std::to_string(parcelsId_)) << table.name;
  EXPECT_EQ(Rows("SELECT DatasetID FROM GDB_Topologies WHERE ID = " + std::to_string(topologyId)),
            std::vector<std::string>{std::to_string(parcelsId_)});
  EXPECT_TRUE(IsDeleted(topology.Get()));
  EXPECT_TRUE(IsDeleted(plots.Get()));
  LONG count = 0;
  ASSERT_EQ(As<IDatasetTopologies>(dataset)->CountTopologies(&count), S_OK);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(datasets_test::TopologyDouble::made, made);  // listed, not opened
  ASSERT_EQ(As<IObjectClassContainer>(dataset)->ObjectClassCount(&count), S_OK);
  EXPECT_EQ(count, 6);
  for (const auto& former : {lands, marsh}) {
    ASSERT_EQ(As<IObjectClassContainer>(former)->ObjectClassCount(&count), S_OK);
    EXPECT_EQ(count, 0);  // the former datasets keep none of them
  }
  // Each opens through this dataset as a new object, and no longer through Marsh; Plots, still held
  // and owned by Lands, is left attached to it when this dataset lets its members go.
  for (size_t i = 0; i < std::size(tables); ++i) {
    const BString name(Wide(tables[i].name).c_str());
    EXPECT_TRUE(IsDeleted(before[i].Get())) << tables[i].name;
    InterfacePtr<IObjectClassSchema> listed;
    ASSERT_EQ(As<IObjectClassContainer>(dataset)->ObjectClassByName(name, listed.Reset()), S_OK) << tables[i].name;
    EXPECT_FALSE(IsDeleted(listed.Get())) << tables[i].name;
    EXPECT_NE(com_detail::Identity(listed.Get()), com_detail::Identity(before[i].Get())) << tables[i].name;
    InterfacePtr<IGeometryClass> former;
    EXPECT_TRUE(FAILED(As<IClassContainer>(marsh)->ClassByName(name, former.Reset()))) << tables[i].name;
  }
}

INSTANTIATE_TEST_SUITE_P(TablesApartOrInAnotherDataset, TopologyIntakeTest, testing::Bool());

// A real topology moves in with its member class and the four tables it made for it (its error
// classes and its dirty-area class, found through the topology); a fresh workspace finds them all
// through this dataset and none through the former one.
TEST_F(FeatureDatasetIntakeTest, RealTopologyMovesInWithItsTables) {
  auto reference = Create<ISpatialReference>(CLSID_SpatialReference);
  ASSERT_EQ(As<ISpatialReferencePrecision>(reference)->SetXYOriginAndUnits(-1000, -1000, 1000), S_OK);
  const LONG farmsId = CreateFeatureDataset(u"Farms", reference.Get());
  CreateFeatureDataset(u"Lands", reference.Get());
  auto lands = OpenDataset(u"Lands");
  auto polygonFields = MakeFields({{u"OBJECTID", kFieldTypeOID},
                                   {.name = u"SHAPE", .type = kFieldTypeGeometry, .geometryType = kGeometryPolygon}});
  InterfacePtr<IGeometryClass> meadows;
  ASSERT_EQ(lands->CreateFeatureClassInDataset(BString(u"Meadows"), As<IFieldListEdit>(polygonFields).Get(), nullptr,
                                               nullptr, 1, BString(u"SHAPE"), nullptr, meadows.Reset()),
            S_OK)
      << Utf16ToUtf8(PendingError());
  InterfacePtr<ITopologyDataset> topology;
  ASSERT_EQ(As<IDatasetTopologies>(lands)->CreateTopologyInDataset(BString(u"Lands_Topology"), 0.01, 100, nullptr,
                                                                   topology.Reset()),
            S_OK)
      << Utf16ToUtf8(PendingError());
  ASSERT_EQ(topology->AddClass(meadows.Get(), 5, 1, 1, VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
  LONG topologyId = -1;
  ASSERT_EQ(topology->TopologyID(&topologyId), S_OK);
  const std::string prefix = "T_" + std::to_string(topologyId) + "_";
  const char* const tables[] = {"DirtyAreas", "PointErrors", "LineErrors", "PolyErrors"};

  auto farms = OpenDataset(u"Farms");
  ASSERT_EQ(As<IFeatureDatasetCreation>(farms)->AddDatasetToFeatureDataset(As<IDataset>(topology).Get()), S_OK)
      << Utf16ToUtf8(PendingError());
  EXPECT_TRUE(IsDeleted(topology.Get()));
  EXPECT_EQ(As<IDeletableDataset>(topology)->MarkDeleted(), kObjectDeleted) << "marked once";
  EXPECT_TRUE(IsDeleted(meadows.Get()));
  topology = nullptr;
  meadows = nullptr;
  farms = nullptr;
  lands = nullptr;

  const std::string farms_text = std::to_string(farmsId);
  EXPECT_EQ(DatasetIdOf("Meadows"), farms_text);
  for (const char* table : tables) EXPECT_EQ(DatasetIdOf((prefix + table).c_str()), farms_text) << table;
  EXPECT_EQ(Rows("SELECT DatasetID FROM GDB_Topologies WHERE ID = " + std::to_string(topologyId)),
            std::vector<std::string>{farms_text});

  Reopen();
  farms = OpenDataset(u"Farms");
  ASSERT_EQ(As<IDatasetTopologies>(farms)->GetTopologyByName(BString(u"Lands_Topology"), topology.Reset()), S_OK)
      << Utf16ToUtf8(PendingError());
  LONG count = 0;
  ASSERT_EQ(As<IClassContainer>(topology)->ClassCount(&count), S_OK);
  EXPECT_EQ(count, 1);
  InterfacePtr<IGeometryClass> table;
  ASSERT_EQ(As<ITopologyDirtyAreas>(topology)->GetTopologyDirtyAreaClass(table.Reset()), S_OK);
  auto nameOf = [](IGeometryClass* featureClass) {
    BSTR text = nullptr;
    EXPECT_EQ(As<IDataset>(InterfacePtr<IGeometryClass>(featureClass))->Name(&text), S_OK);
    return Take(text);
  };
  EXPECT_EQ(nameOf(table.Get()), Wide(prefix + tables[0]));
  const struct {
    LONG kind;
    const char* table;
  } errorTables[] = {{1, tables[1]}, {3, tables[2]}, {4, tables[3]}};
  for (const auto& each : errorTables) {
    ASSERT_EQ(As<ITopologyErrorStore>(topology)->GetErrorTable(each.kind, table.Reset()), S_OK) << each.table;
    ASSERT_TRUE(table) << each.table;
    EXPECT_EQ(nameOf(table.Get()), Wide(prefix + each.table));
  }
  auto lands_again = OpenDataset(u"Lands");
  ASSERT_EQ(As<IDatasetTopologies>(lands_again)->CountTopologies(&count), S_OK);
  EXPECT_EQ(count, 0);
  ASSERT_EQ(As<IObjectClassContainer>(lands_again)->ObjectClassCount(&count), S_OK);
  EXPECT_EQ(count, 0) << "Lands keeps neither the member class nor the topology's tables";
}

// A relationship class of the workspace is told its new dataset and is not listed as a member.
TEST_F(FeatureDatasetIntakeTest, RelationshipClassIsToldItsNewDataset) {
  auto dataset = OpenDataset(u"Parcels");
  InterfacePtr<datasets_test::RelClassDouble> links;
  links.Attach(NewComObject<datasets_test::RelClassDouble>());
  links->name = u"Links";
  links->workspace = workspace_.Get();
  ASSERT_EQ(As<IFeatureDatasetCreation>(dataset)->AddDatasetToFeatureDataset(links.Get()), S_OK)
      << Utf16ToUtf8(PendingError());
  EXPECT_EQ(links->moves, 1);
  EXPECT_EQ(links->movedTo, u"Parcels");
  EXPECT_EQ(links->movedToId, parcelsId_);
  LONG count = 0;
  ASSERT_EQ(As<IObjectClassContainer>(dataset)->ObjectClassCount(&count), S_OK);
  EXPECT_EQ(count, 1);
}

TEST_F(FeatureDatasetIntakeTest, NetworkIsRecordedMadeAndListed) {
  dictionary_test::ClassDoubleRegistration<NewNetworkDouble> networkClass(CLSID_GeometricNetwork);
  auto dataset = OpenDataset(u"Parcels");
  ASSERT_EQ(Execute(u"DROP TABLE GDB_GeomNetworks"), S_OK);  // a file without networks
  auto networks = As<IDatasetGeometricNetworks>(dataset);
  InterfacePtr<IGeometricNetworkAccess> made;
  ASSERT_EQ(networks->CreateNetworkInDataset(BString(u"Water"), 1, 4, BString(u"kw"), 9, made.Reset()), S_OK)
      << Utf16ToUtf8(PendingError());
  ASSERT_NE(NewNetworkDouble::last, nullptr);
  EXPECT_EQ(NewNetworkDouble::last->name, u"Water");
  EXPECT_EQ(NewNetworkDouble::last->settings, (std::vector<LONG>{4, 9}));
  EXPECT_EQ(NewNetworkDouble::last->text, u"kw");
  EXPECT_EQ(NewNetworkDouble::last->created, VARIANT_TRUE);
  EXPECT_EQ(Rows("SELECT ID, DatabaseName, Owner, Name, NetworkType, DatasetID FROM GDB_GeomNetworks"),
            (std::vector<std::string>{std::to_string(NewNetworkDouble::last->id) + "|NULL|NULL|Water|1|" +
                                      std::to_string(parcelsId_)}));
  InterfacePtr<IGeometricNetworkAccess> listed;
  ASSERT_EQ(networks->NetworkByName(BString(u"WATER"), listed.Reset()), S_OK);
  EXPECT_EQ(listed.Get(), made.Get());

  // The same name again, in any case, is refused.
  InterfacePtr<IGeometricNetworkAccess> again;
  EXPECT_EQ(networks->CreateNetworkInDataset(BString(u"water"), 1, 0, BString(u""), 0, again.Reset()),
            kGeometricNetworkExists);
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM GDB_GeomNetworks"), std::vector<std::string>{"1"});
}

// A quote in the name reaches the look-up only as a text literal; a network object that fails its
// setup leaves no record behind.
TEST_F(FeatureDatasetIntakeTest, FailedNetworkObjectLeavesNoRecord) {
  dictionary_test::ClassDoubleRegistration<NewNetworkDouble> networkClass(CLSID_GeometricNetwork);
  auto dataset = OpenDataset(u"Parcels");
  auto networks = As<IDatasetGeometricNetworks>(dataset);
  ASSERT_EQ(Execute(u"INSERT INTO GDB_GeomNetworks (ID, Name, NetworkType, DatasetID) VALUES (3, 'O''Hara', 1, 99)"),
            S_OK);
  InterfacePtr<IGeometricNetworkAccess> made;
  EXPECT_EQ(networks->CreateNetworkInDataset(BString(u"O'Hara"), 1, 0, BString(u""), 0, made.Reset()),
            kGeometricNetworkExists);
  NewNetworkDouble::setupResult = E_UNEXPECTED;
  EXPECT_EQ(networks->CreateNetworkInDatasetShort(BString(u"Gas"), 1, 0, made.Reset()), E_UNEXPECTED);
  EXPECT_FALSE(made);
  EXPECT_EQ(Rows("SELECT Name FROM GDB_GeomNetworks"), std::vector<std::string>{"O'Hara"});
  LONG count = -1;
  EXPECT_EQ(networks->NetworkCount(&count), S_OK);
  EXPECT_EQ(count, 0);
}

// Each field of `table` as "name type length nullable" ("N" when it takes no NULL).
std::vector<std::string> FieldSummaries(IRowTable* table) {
  std::vector<std::string> summaries;
  InterfacePtr<IFieldList> fields;
  EXPECT_EQ(table->Fields(fields.Reset()), S_OK);
  LONG count = 0;
  fields->FieldCount(&count);
  for (LONG i = 0; i < count; ++i) {
    InterfacePtr<IFieldDefinition> field;
    EXPECT_EQ(fields->FieldAt(i, field.Reset()), S_OK);
    BString name;
    LONG type = -1, length = -1;
    VARIANT_BOOL nullable = VARIANT_TRUE;
    field->Name(&name);
    field->Type(&type);
    field->Length(&length);
    field->IsNullable(&nullable);
    summaries.push_back(Utf16ToUtf8(TextOf(name).View()) + " " + std::to_string(type) + " " + std::to_string(length) +
                        (nullable == VARIANT_FALSE ? " N" : ""));
  }
  return summaries;
}

// The field-list helpers for providers' tables: a one-character field put at a position of a list,
// a table of two integer fields; both tables as a new workspace reads them back and as the file
// keeps their rows. Refusals leave no table behind.
TEST_F(FeatureDatasetIntakeTest, FieldListHelpersMakeTablesOfProviders) {
  auto fields = As<IFieldListEdit>(MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"Placeholder", kFieldTypeInteger}}));
  EXPECT_EQ(FeatureDatasetBase::AddOneCharacterField(fields.Get(), 1, BString(u"Flag")), S_OK);
  EXPECT_EQ(FeatureDatasetBase::AddOneCharacterField(fields.Get(), 2, BString(u"Beyond")), E_FAIL);
  EXPECT_EQ(FeatureDatasetBase::AddOneCharacterField(fields.Get(), -1, BString(u"Before")), E_FAIL);
  EXPECT_EQ(FeatureDatasetBase::AddOneCharacterField(nullptr, 0, BString(u"Flag")), E_POINTER);
  CreateTable(u"Flags", As<IFieldList>(fields));

  InterfacePtr<IRowTable> pairs;
  EXPECT_EQ(FeatureDatasetBase::CreateTwoIntegerTable(workspace_.Get(), BString(u"Pairs"), BString(u"FromID"),
                                                      BString(u"ToID"), pairs.Reset()),
            S_OK)
      << Utf16ToUtf8(PendingError());
  EXPECT_TRUE(pairs);
  InterfacePtr<IRowTable> refused;
  EXPECT_TRUE(FAILED(FeatureDatasetBase::CreateTwoIntegerTable(workspace_.Get(), BString(u"Pairs"),
                                                               BString(u"FromID"), BString(u"ToID"), refused.Reset())));
  EXPECT_FALSE(refused);
  EXPECT_TRUE(FAILED(FeatureDatasetBase::CreateTwoIntegerTable(workspace_.Get(), BString(u"Twins"), BString(u"Same"),
                                                               BString(u"Same"), refused.Reset())));
  EXPECT_EQ(FeatureDatasetBase::CreateTwoIntegerTable(nullptr, BString(u"Lost"), BString(u"A"), BString(u"B"),
                                                      refused.Reset()),
            E_NOINTERFACE);
  EXPECT_EQ(FeatureDatasetBase::CreateTwoIntegerTable(workspace_.Get(), BString(u"Lost"), BString(u"A"),
                                                      BString(u"B"), nullptr),
            E_POINTER);
  SetErrorInfo(0, nullptr);
  pairs = nullptr;

  Reopen();
  EXPECT_EQ(FieldSummaries(OpenTable(u"Flags").Get()), (std::vector<std::string>{"OBJECTID 6 4 N", "Flag 4 1 N"}));
  EXPECT_EQ(FieldSummaries(OpenTable(u"Pairs").Get()), (std::vector<std::string>{"FromID 1 0 N", "ToID 1 0 N"}));
  EXPECT_EQ(Rows("SELECT name FROM sqlite_master WHERE name IN ('Twins', 'Lost')"), std::vector<std::string>{});
  EXPECT_EQ(Rows("INSERT INTO Pairs (FromID, ToID) VALUES (3, 4)"), std::vector<std::string>{});
  EXPECT_EQ(Rows("INSERT INTO Flags (Flag) VALUES ('Y')"), std::vector<std::string>{});
  EXPECT_EQ(Rows("SELECT FromID, ToID FROM Pairs"), std::vector<std::string>{"3|4"});
  EXPECT_EQ(Rows("SELECT Flag FROM Flags"), std::vector<std::string>{"Y"});
  EXPECT_NE(Rows("INSERT INTO Pairs (FromID) VALUES (5)"), std::vector<std::string>{});  // ToID takes no NULL
}

}  // namespace
}  // namespace sqlite_test
