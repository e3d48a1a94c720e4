// The topologies of the SQLite provider's own feature dataset: read from its GDB_Topologies rows
// through the provider's query definitions, counted, found and opened with the dataset as their
// owner. (The base's operations in detail: feature_dataset_base_test.cpp.)
#include <gtest/gtest.h>

#include "com/error_codes.h"
#include "../dictionary/class_double_registration.h"
#include "sqlite/sqlite_feature_dataset.h"
#include "test_support/sqlite_fixture.h"
#include "topology_double.h"

namespace sqlite_test {
namespace {

using datasets_test::TopologyDouble;

TEST_F(SqliteTest, ProviderDatasetListsAndOpensItsTopologies) {
  TopologyDouble::Reset();
  dictionary_test::ClassDoubleRegistration<TopologyDouble> topologyClass(CLSID_Topology);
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
  ASSERT_NE(TopologyDouble::last, nullptr);
  EXPECT_EQ(com_detail::Identity(TopologyDouble::last->dataset), com_detail::Identity(dataset.Get()));
  EXPECT_EQ(TopologyDouble::last->id, roads);
  EXPECT_EQ(TopologyDouble::last->tolerance, 0.5);
  EXPECT_EQ(TopologyDouble::last->maxErrors, 3);
  EXPECT_EQ(topologies->GetTopologyByName(BString(u"Elsewhere"), topology.Reset()), kTopologyNotFound);
}

}  // namespace
}  // namespace sqlite_test
