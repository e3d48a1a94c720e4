// The topologies of the SQLite provider's own feature dataset: read from its GDB_Topologies rows
// through the provider's query definitions, counted, found and opened (the real topology) with the
// dataset as their owner; created under the dataset's exclusive schema lock, as another workspace on the file sees
// it; the topology a topology table belongs to, found from its name. (The base's operations in
// detail: feature_dataset_base_test.cpp.)
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "com/error_codes.h"
#include "datasets/feature_dataset_base.h"
#include "../dictionary/class_double_registration.h"
#include "sqlite/sqlite_feature_dataset.h"
#include "test_support/sqlite_fixture.h"
#include "topology_double.h"
#include "workspace/topology_maintenance.h"

namespace sqlite_test {
namespace {

using datasets_test::TopologyDouble;

TEST_F(SqliteTest, ProviderDatasetListsAndOpensItsTopologies) {
  const LONG parcels = CreateFeatureDataset(u"Parcels");
  const LONG other = CreateFeatureDataset(u"Other");
  const LONG roads = datasets_test::AddTopologyRow(workspace_.Get(), u"Roads_Topology", parcels, 0.5, 3);
  datasets_test::AddTopologyRow(workspace_.Get(), u"Elsewhere", other);

  auto dataset = OpenDataset(u"Parcels");
  ASSERT_TRUE(dataset);
  auto topologies = As<IDatasetTopologies>(dataset);
  LONG count = -1;
  EXPECT_EQ(topologies->CountTopologies(&count), S_OK);
  EXPECT_EQ(count, 1);
  InterfacePtr<ITopologyDataset> topology;
  ASSERT_EQ(topologies->GetTopologyByName(BString(u"roads_topology"), topology.Reset()), S_OK)
      << Utf16ToUtf8(PendingError());
  // The real topology, initialised with the row's values and owned by the dataset.
  InterfacePtr<IFeatureDataset> owner;
  ASSERT_EQ(topology->GetFeatureDataset(owner.Reset()), S_OK);
  EXPECT_EQ(com_detail::Identity(owner.Get()), com_detail::Identity(dataset.Get()));
  LONG id = 0, maxErrors = 0;
  double tolerance = 0;
  EXPECT_EQ(topology->TopologyID(&id), S_OK);
  EXPECT_EQ(id, roads);
  EXPECT_EQ(topology->GetClusterTolerance(&tolerance), S_OK);
  EXPECT_EQ(tolerance, 0.5);
  EXPECT_EQ(topology->MaxErrorCount(&maxErrors), S_OK);
  EXPECT_EQ(maxErrors, 3);
  EXPECT_EQ(topologies->GetTopologyByName(BString(u"Elsewhere"), topology.Reset()), kTopologyNotFound);
}

// What another workspace on the file is granted when it asks for the exclusive lock of `className`
// (given back at once): S_OK while nobody else holds the class, S_FALSE beside another's shared
// hold, kSchemaLockConflict while another holds it exclusively.
HRESULT ExclusiveRequestFrom(IWorkspace* other, const char16_t* className) {
  auto locks = As<IWorkspaceSchemaLocks>(InterfacePtr<IWorkspace>(other));
  const HRESULT hr = locks->AcquireSchemaLock(BString(className), kSchemaLockExclusive);
  if (SUCCEEDED(hr)) locks->ReleaseSchemaLock(BString(className));
  SetErrorInfo(0, nullptr);
  return hr;
}

// A topology created in the provider's dataset: made by class ID under the dataset's exclusive lock
// (another workspace sees it taken), the lock shared again on every exit, the row written, counted
// and found (by a dataset opened apart too); a refused step leaves no row.
TEST_F(SqliteTest, ProviderDatasetCreatesTopologiesUnderItsExclusiveLock) {
  TopologyDouble::Reset();
  dictionary_test::ClassDoubleRegistration<TopologyDouble> topologyClass(CLSID_Topology);
  auto reference = Create<ISpatialReference>(CLSID_SpatialReference);
  ASSERT_EQ(reference->SetDefinition(BString(u"EPSG:4326")), S_OK);
  const LONG parcels = CreateFeatureDataset(u"Parcels", reference.Get());
  auto dataset = OpenDataset(u"Parcels");
  ASSERT_TRUE(dataset);
  InterfacePtr<IGeometryClass> roads;
  ASSERT_EQ(dataset->CreateFeatureClassInDataset(BString(u"Roads"),
                                                 As<IFieldListEdit>(MakeFields({{u"OBJECTID", kFieldTypeOID},
                                                                                {u"SHAPE", kFieldTypeGeometry}}))
                                                     .Get(),
                                                 nullptr, nullptr, 1, BString(u"SHAPE"), nullptr, roads.Reset()),
            S_OK)
      << Utf16ToUtf8(PendingError());
  auto apart = OpenApart(path_);
  ASSERT_TRUE(apart);
  ASSERT_EQ(ExclusiveRequestFrom(apart.Get(), u"Roads"), S_FALSE);  // the dataset's shared hold
  auto topologies = As<IDatasetTopologies>(dataset);
  const std::vector<std::string> none, recorded{"Roads_Topology|" + std::to_string(parcels)};

  struct Case {
    const char* label;
    const char16_t* name;
    std::function<void()> arrange;
    HRESULT expected;
    HRESULT duringInit;  // another workspace's exclusive request while the topology is made
  };
  const Case cases[] = {
      {"topology not made", u"Refused_Topology", [] { TopologyDouble::initResult = E_ACCESSDENIED; }, E_ACCESSDENIED,
       kSchemaLockConflict},
      {"row refused", u"Vetoed_Topology",  // the trigger lasts until the next case
       [&] {
         ASSERT_EQ(Execute(u"CREATE TRIGGER veto BEFORE INSERT ON GDB_Topologies BEGIN SELECT RAISE(ABORT, 'vetoed'); "
                           u"END"),
                   S_OK);
       },
       kUnderlyingDatabaseError, E_UNEXPECTED},  // never made
      {"created", u"Roads_Topology", [&] { ASSERT_EQ(Execute(u"DROP TRIGGER veto"), S_OK); }, S_OK,
       kSchemaLockConflict},
  };
  InterfacePtr<ITopologyDataset> created;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TopologyDouble::initResult = S_OK;
    HRESULT duringInit = E_UNEXPECTED;
    TopologyDouble::onInit = [&] { duringInit = ExclusiveRequestFrom(apart.Get(), u"Roads"); };
    c.arrange();
    InterfacePtr<ITopologyDataset> made;
    const HRESULT hr = topologies->CreateTopologyInDataset(BString(c.name), 0.001, 7, nullptr, made.Reset());
    EXPECT_EQ(hr, c.expected) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(bool(made), hr == S_OK);
    EXPECT_EQ(duringInit, c.duringInit);
    EXPECT_EQ(ExclusiveRequestFrom(apart.Get(), u"Roads"), S_FALSE);  // shared again
    EXPECT_EQ(PlainConnection(path_).Rows("SELECT Name, DatasetID FROM GDB_Topologies"),
              hr == S_OK ? recorded : none);
    if (hr != S_OK) continue;
    created = made;
    EXPECT_EQ(TopologyDouble::last->isNew, VARIANT_TRUE);
    EXPECT_EQ(PlainConnection(path_).Rows("SELECT ID FROM GDB_Topologies"),
              std::vector<std::string>{std::to_string(TopologyDouble::last->id)});
  }
  TopologyDouble::onInit = nullptr;
  ASSERT_TRUE(created);

  // Counted and found: the one made (no other made for it), and from the record by a dataset
  // opened apart.
  LONG count = -1;
  EXPECT_EQ(topologies->CountTopologies(&count), S_OK);
  EXPECT_EQ(count, 1);
  const int madeBefore = TopologyDouble::made;
  InterfacePtr<ITopologyDataset> found;
  ASSERT_EQ(topologies->GetTopologyByName(BString(u"roads_topology"), found.Reset()), S_OK);
  EXPECT_EQ(found.Get(), created.Get());
  EXPECT_EQ(TopologyDouble::made, madeBefore);
  InterfacePtr<IFeatureDataset> other;
  ASSERT_EQ(As<IWorkspaceTableAccess>(apart)->OpenFeatureDataset(BString(u"Parcels"), other.Reset()), S_OK);
  EXPECT_EQ(As<IDatasetTopologies>(other)->CountTopologies(&count), S_OK);
  EXPECT_EQ(count, 1);
  ASSERT_EQ(As<IDatasetTopologies>(other)->GetTopologyByName(BString(u"Roads_Topology"), found.Reset()), S_OK);
  EXPECT_EQ(TopologyDouble::last->isNew, VARIANT_FALSE);
  EXPECT_EQ(com_detail::Identity(TopologyDouble::last->dataset), com_detail::Identity(other.Get()));
}

// The topology that owns a topology table, found from the ID in the table's name by a workspace
// opened after the rows were written; names that hold no ID of a recorded topology are refused.
TEST_F(SqliteTest, TopologyOfATableIsFoundFromTheIdInItsName) {
  const LONG parcels = CreateFeatureDataset(u"Parcels");
  const LONG roads = datasets_test::AddTopologyRow(workspace_.Get(), u"Roads_Topology", parcels);
  const LONG rivers = datasets_test::AddTopologyRow(workspace_.Get(), u"O'Rivers", -1);
  Reopen();

  const std::u16string roadsErrors(TopologyTableName(roads, u"PolyErrors").View());
  const std::u16string riversAreas(TopologyTableName(rivers, u"DirtyAreas").View());
  const std::u16string missing(TopologyTableName(rivers + 100, u"PolyErrors").View());
  const struct {
    std::u16string table;
    HRESULT expected;
    const char16_t* name;
  } cases[] = {
      {roadsErrors, S_OK, u"Roads_Topology"},
      {riversAreas, S_OK, u"O'Rivers"},
      {u"x_" + Wide(std::to_string(roads)) + u"_Anything", S_OK, u"Roads_Topology"},
      {u"T_" + Wide(std::to_string(roads)) + u"_Poly_Errors", E_FAIL, nullptr},  // first to last underscore
      {missing, E_FAIL, nullptr},
      {u"T_0_PolyErrors", E_FAIL, nullptr},
      {u"T_-1_PolyErrors", E_FAIL, nullptr},
      {u"T_" + Wide(std::to_string(roads)) + u"x_PolyErrors", E_FAIL, nullptr},
      {u"T__PolyErrors", E_FAIL, nullptr},
      {u"T_" + Wide(std::to_string(roads)), E_FAIL, nullptr},
      {u"Roads", E_FAIL, nullptr},
      {u"T_99999999999_PolyErrors", E_FAIL, nullptr},
      {u"T_4294967297_PolyErrors", E_FAIL, nullptr},  // 2^32 + 1 must not wrap round to topology 1
  };
  for (const auto& c : cases) {
    BString name(u"stale");
    EXPECT_EQ(GetTopologyNameOfTable(workspace_.Get(), BString(c.table.c_str()), &name), c.expected)
        << Utf16ToUtf8(c.table);
    EXPECT_EQ(name == nullptr, c.name == nullptr) << Utf16ToUtf8(c.table);
    if (c.name) {
      EXPECT_EQ(TextOf(name), c.name);
    }
  }
  EXPECT_EQ(GetTopologyNameOfTable(workspace_.Get(), BString(roadsErrors.c_str()), nullptr), E_POINTER);
  BString name;
  EXPECT_EQ(GetTopologyNameOfTable(nullptr, BString(roadsErrors.c_str()), &name), E_NOINTERFACE);
  EXPECT_FALSE(static_cast<BSTR>(name));
}

}  // namespace
}  // namespace sqlite_test
