// The network checker itself: it passes a sound network and names the faults of a broken one.
#include <gtest/gtest.h>

#include "logicalnet/logical_network_test_control.h"
#include "network_fixture.h"

namespace network_test {
namespace {

class NetworkCheckerTest : public RegisteredNetworkTest {
 protected:
  void SetUp() override {
    featureDoubles_.UseRealJunctions();
    RegisteredNetworkTest::SetUp();
  }
};

TEST_F(NetworkCheckerTest, PassesASoundNetworkAndNamesEachFault) {
  StartEditing();
  const LONG oid = AddFeature(Valves().Get(), sqlite_test::Point(5, 5).Get());
  EXPECT_TRUE(NetworkIsConsistent());

  // An element whose owner is no stored feature, and a junction whose element lost its owner.
  AddJunction(valvesId_, oid + 100);
  LONG eid = 0;
  ASSERT_EQ(Logical<ILogicalNetwork>()->ElementEID(valvesId_, oid, 0, 1, &eid), S_OK);
  ASSERT_EQ(Logical<ILogicalNetworkTestControl>()->DropElementOwner(eid, 1), S_OK);
  const testing::AssertionResult verdict = NetworkIsConsistent();
  EXPECT_FALSE(verdict);
  const std::string report = verdict.message();
  EXPECT_NE(report.find("no stored feature"), std::string::npos) << report;
  EXPECT_NE(report.find("is owned by 0/0"), std::string::npos) << report;
}

}  // namespace
}  // namespace network_test
