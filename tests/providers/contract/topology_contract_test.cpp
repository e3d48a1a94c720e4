// Topologies and geometric networks, on each provider: a feature dataset the provider made takes a
// topology and a geometric network, which a fresh workspace opens again by the names they were
// made with; they answer their names in the form their dataset is named in, when made, opened
// again, renamed and written into their metadata.
#include <string>

#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/metadata.h"
#include "interfaces/network.h"
#include "interfaces/properties.h"
#include "interfaces/topology.h"
#include "system/text.h"
#include "test_support/provider_fixture.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/bstring.h"

namespace {

using sqlite_test::As;
using sqlite_test::MakeFields;
using sqlite_test::PendingError;
using sqlite_test::Take;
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

  static std::u16string NameOf(IUnknown* dataset) {
    BSTR name = nullptr;
    EXPECT_EQ(As<IDataset>(InterfacePtr<IUnknown>(dataset))->Name(&name), S_OK);
    return Take(name);
  }

  InterfacePtr<IFeatureDataset> plots_;
  InterfacePtr<IGeometryClass> lots_;
  InterfacePtr<IGeometricNetworkAccess> network_;
  InterfacePtr<ITopologyDataset> topology_;
  LONG topologyId_ = -1;
};

// The dataset's name, as the provider names it, and the new member's qualified name agree on their
// owner, so the topology and the network are made, and a fresh workspace finds both with their
// member and IDs, the member also by its name.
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
  InterfacePtr<IGeometryClass> member;
  EXPECT_EQ(As<IClassContainer>(reopened)->ClassByName(BString(u"Lots"), member.Reset()), S_OK) << "the topology's";
  InterfacePtr<IObjectClassSchema> objectClass;
  EXPECT_EQ(As<IObjectClassContainer>(plots)->ObjectClassByName(BString(u"Lots"), objectClass.Reset()), S_OK)
      << "the dataset's";
  InterfacePtr<IGeometricNetworkAccess> reopenedNetwork;
  EXPECT_EQ(As<IDatasetGeometricNetworks>(plots)->NetworkByName(BString(u"Plots_Net"), reopenedNetwork.Reset()), S_OK)
      << Utf16ToUtf8(PendingError());
}

// Plots is named by its table part alone on both providers (PostgreSQL: the connection's own
// schema), and so are its topology and network, however they are reached, after a rename and in
// the topology's metadata, although their records hold the owner on PostgreSQL.
TEST_P(TopologyContractTest, ATopologyAndANetworkTakeTheirDatasetsFormOfName) {
  ASSERT_EQ(NameOf(plots_.Get()), u"Plots");
  MakeNetworkAndTopology();
  if (HasFatalFailure()) return;
  EXPECT_EQ(NameOf(topology_.Get()), u"Plots_Topology") << "made";
  EXPECT_EQ(NameOf(network_.Get()), u"Plots_Net") << "made";

  auto plots = PlotsReopened();
  ASSERT_TRUE(plots);
  InterfacePtr<ITopologyDataset> byName, byId;
  ASSERT_EQ(As<IDatasetTopologies>(plots)->GetTopologyByName(BString(u"Plots_Topology"), byName.Reset()), S_OK);
  ASSERT_EQ(As<IDatasetTopologies>(plots)->GetTopologyByID(topologyId_, byId.Reset()), S_OK);
  EXPECT_EQ(NameOf(byName.Get()), u"Plots_Topology") << "opened by name";
  EXPECT_EQ(NameOf(byId.Get()), u"Plots_Topology") << "opened by ID";
  InterfacePtr<IGeometricNetworkAccess> reopenedNetwork;
  ASSERT_EQ(As<IDatasetGeometricNetworks>(plots)->NetworkByIndex(0, reopenedNetwork.Reset()), S_OK);
  EXPECT_EQ(NameOf(reopenedNetwork.Get()), u"Plots_Net") << "opened by index";

  ASSERT_EQ(As<IDataset>(byName)->Rename(BString(u"Plots_Lots_Topology")), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(NameOf(byName.Get()), u"Plots_Lots_Topology") << "renamed";
  auto holder = As<IMetadataHolder>(byName);
  InterfacePtr<IPropertyCollection> document;
  ASSERT_EQ(holder->SynchronizeMetadata(1, 0), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(holder->GetMetadata(document.Reset()), S_OK);
  BSTR written = nullptr;
  ASSERT_EQ(As<IMetadataElements>(document)->GetElementText(
                BString(u"Vorn/DataProperties/topoinfo/topoProps/topoName"), &written),
            S_OK);
  EXPECT_EQ(Take(written), u"Plots_Lots_Topology") << "in the metadata";
}

KESTRUM_FOR_EACH_PROVIDER(TopologyContractTest);

}  // namespace
