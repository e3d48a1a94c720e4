// A member class of a geometric network, whichever way it is opened: through the workspace by name
// (as a feature class, a table or an object class), by its ID through the dictionary or its feature
// dataset, or through a FeatureClassName carried in a stream. Opened with nothing else open, each
// knows its network and a feature stored through it gets its element; opened while the network is
// open, each is the network's own member object. A class kept after its network was let go still
// reaches it.
#include "interfaces/network_features.h"
#include "network_fixture.h"
#include "test_support/member_open_paths.h"

namespace network_test {
namespace {

// The network's members hold the real network features.
class MemberClassOpenTest : public RegisteredNetworkTest {
 protected:
  void SetUp() override {
    featureDoubles_.UseRealJunctions();
    featureDoubles_.UseRealEdges();
    RegisteredNetworkTest::SetUp();
  }
};

// With nothing else open, the class opened knows its network, and a valve stored through it gets a
// junction element; the network opened afterwards holds the same class object.
TEST_F(MemberClassOpenTest, EveryOpenPathBindsTheClassToItsNetwork) {
  for (const auto& path : test_support::MemberOpenPaths(u"Valves", kDatasetName, valvesId_)) {
    SCOPED_TRACE(path.what);
    network_ = nullptr;
    dataset_ = nullptr;
    Reopen();
    auto valves = path.open(workspace_.Get());
    ASSERT_TRUE(valves);
    InterfacePtr<IUnknown> network;
    EXPECT_EQ(As<INetworkFeatureClass>(valves)->GeometricNetwork(network.Reset()), S_OK);
    ASSERT_TRUE(network);
    StartEditing();
    const LONG oid = AddFeature(valves.Get(), sqlite_test::Point(10, 20).Get());
    InterfacePtr<IFeatureRow> stored;
    ASSERT_EQ(valves->GetFeature(oid, stored.Reset()), S_OK);
    auto junction = As<ISimpleJunctionAccess>(stored);
    ASSERT_TRUE(junction);
    LONG eid = 0;
    EXPECT_EQ(junction->JunctionEID(&eid), S_OK);
    EXPECT_GT(eid, 0);
    StopEditing(false);
    junction = nullptr;
    stored = nullptr;
    dataset_ = OpenDataset(kDatasetName);
    network_ = OpenNetworkNamed(kNetworkName);
    ASSERT_TRUE(network_);
    EXPECT_EQ(com_detail::Identity(Valves().Get()), com_detail::Identity(valves.Get()));
  }
}

// With the network open first, every path gives the network's own member object.
TEST_F(MemberClassOpenTest, EveryOpenPathGivesTheNetworksMemberWhenTheNetworkIsOpen) {
  for (const auto& path : test_support::MemberOpenPaths(u"Valves", kDatasetName, valvesId_)) {
    SCOPED_TRACE(path.what);
    ReopenNetwork();
    auto valves = path.open(workspace_.Get());
    ASSERT_TRUE(valves);
    EXPECT_EQ(com_detail::Identity(valves.Get()), com_detail::Identity(Valves().Get()));
  }
}

// A member class the caller keeps after letting go of its network, dataset and workspace still
// answers its network and takes a new feature into it.
TEST_F(MemberClassOpenTest, AClassKeptAfterItsNetworkWasReleasedStillStoresIntoTheNetwork) {
  auto valves = Valves();
  ASSERT_TRUE(valves);
  network_ = nullptr;
  dataset_ = nullptr;
  workspace_ = nullptr;
  InterfacePtr<IUnknown> network;
  EXPECT_EQ(As<INetworkFeatureClass>(valves)->GeometricNetwork(network.Reset()), S_OK);
  EXPECT_TRUE(network);
  network = nullptr;
  ASSERT_EQ(As<IDataset>(valves)->Workspace(workspace_.Reset()), S_OK);
  StartEditing();
  const LONG oid = AddFeature(valves.Get(), sqlite_test::Point(10, 20).Get());
  InterfacePtr<IFeatureRow> stored;
  ASSERT_EQ(valves->GetFeature(oid, stored.Reset()), S_OK);
  LONG eid = 0;
  EXPECT_EQ(As<ISimpleJunctionAccess>(stored)->JunctionEID(&eid), S_OK);
  EXPECT_GT(eid, 0);
  stored = nullptr;
  StopEditing(true);
}

}  // namespace
}  // namespace network_test
