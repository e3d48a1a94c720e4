// Topologies and geometric networks, on each provider: a feature dataset the provider made takes a
// topology and a geometric network, which a fresh workspace opens again by the names they were
// made with.
#include <string>

#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/network.h"
#include "interfaces/topology.h"
#include "system/text.h"
#include "test_support/provider_fixture.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/bstring.h"

namespace {

using sqlite_test::As;
using sqlite_test::MakeFields;
using sqlite_test::PendingError;
using test_support::ProviderTest;

class TopologyContractTest : public ProviderTest {
 protected:
  // The dataset Plots (made through the provider) with the empty polygon class Lots.
  void SetUp() override {
    ProviderTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(CreateFeatureDataset(workspace_.Get(), u"Plots", sqlite_test::SpatialReferenceOf(u"EPSG:3857", 100).Get(),
                                   &plots_),
              S_OK)
        << Utf16ToUtf8(PendingError());
    auto fields = As<IFieldListEdit>(MakeFields(
        {{u"OBJECTID", kFieldTypeOID}, {.name = u"SHAPE", .type = kFieldTypeGeometry, .geometryType = kGeometryPolygon}}));
    ASSERT_EQ(plots_->CreateFeatureClassInDataset(BString(u"Lots"), fields.Get(), nullptr, nullptr, 1,
                                                  BString(u"SHAPE"), nullptr, lots_.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
  }

  // The network Plots_Net and the topology Plots_Topology made in Plots, Lots a member of the
  // topology; the topology's ID.
  void MakeNetworkAndTopology() {
    ASSERT_EQ(As<IDatasetGeometricNetworks>(plots_)->CreateNetworkInDataset(BString(u"Plots_Net"), 1, 0, nullptr, 0,
                                                                            network_.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    ASSERT_EQ(As<IDatasetTopologies>(plots_)->CreateTopologyInDataset(BString(u"Plots_Topology"), 0.01, 1000, nullptr,
                                                                      topology_.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    ASSERT_EQ(topology_->AddClass(lots_.Get(), 5, 1, 1, VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(topology_->TopologyID(&topologyId_), S_OK);
  }

  // Plots opened through a workspace with a connection of its own.
  InterfacePtr<IFeatureDataset> PlotsReopened() {
    auto reopened = Reopened();
    InterfacePtr<IFeatureDataset> plots;
    if (reopened) {
      EXPECT_EQ(Tables(reopened)->OpenFeatureDataset(BString(u"Plots"), plots.Reset()), S_OK)
          << Utf16ToUtf8(PendingError());
    }
    return plots;
  }

  InterfacePtr<IFeatureDataset> plots_;
  InterfacePtr<IGeometryClass> lots_;
  InterfacePtr<IGeometricNetworkAccess> network_;
  InterfacePtr<ITopologyDataset> topology_;
  LONG topologyId_ = -1;
};

// The dataset's name, as the provider names it, and the new member's qualified name agree on their
// owner, so the topology and the network are made, and a fresh workspace finds both with their
// member and IDs.
TEST_P(TopologyContractTest, ADatasetTheProviderMadeTakesATopologyAndANetwork) {
  MakeNetworkAndTopology();
  if (HasFatalFailure()) return;

  auto plots = PlotsReopened();
  ASSERT_TRUE(plots);
  InterfacePtr<ITopologyDataset> reopened;
  ASSERT_EQ(As<IDatasetTopologies>(plots)->GetTopologyByName(BString(u"Plots_Topology"), reopened.Reset()), S_OK)
      << Utf16ToUtf8(PendingError());
  LONG reopenedId = -1, members = -1;
  EXPECT_EQ(reopened->TopologyID(&reopenedId), S_OK);
  EXPECT_EQ(reopenedId, topologyId_);
  EXPECT_EQ(As<IClassContainer>(reopened)->ClassCount(&members), S_OK);
  EXPECT_EQ(members, 1);
  InterfacePtr<IGeometricNetworkAccess> reopenedNetwork;
  EXPECT_EQ(As<IDatasetGeometricNetworks>(plots)->NetworkByName(BString(u"Plots_Net"), reopenedNetwork.Reset()), S_OK)
      << Utf16ToUtf8(PendingError());
}

KESTRUM_FOR_EACH_PROVIDER(TopologyContractTest);

}  // namespace
