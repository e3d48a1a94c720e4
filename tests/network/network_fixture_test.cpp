// The shared fixture itself: a network created through its feature dataset and reopened in a fresh
// workspace holds the two member classes the fixture gave it, and the helpers add features and
// elements that the logical network keeps.
#include "network_fixture.h"

namespace network_test {
namespace {

TEST_F(NetworkTest, ReopenedNetworkHoldsBothMembers) {
  LONG count = 0;
  ASSERT_EQ(As<IClassContainer>(network_)->ClassCount(&count), S_OK);
  EXPECT_EQ(count, 2);
  LONG featureType = 0;
  ASSERT_EQ(Valves()->FeatureType(&featureType), S_OK);
  EXPECT_EQ(featureType, 7);
  ASSERT_EQ(Mains()->FeatureType(&featureType), S_OK);
  EXPECT_EQ(featureType, 8);

  StartEditing();
  const LONG valve = AddFeature(Valves().Get(), sqlite_test::Point(10, 10).Get());
  const LONG other = AddFeature(Valves().Get(), sqlite_test::Point(20, 10).Get());
  const LONG main = AddFeature(Mains().Get(), Line({{10, 10}, {20, 10}}).Get());
  const LONG from = AddJunction(valvesId_, valve);
  const LONG to = AddJunction(valvesId_, other);
  const LONG edge = AddEdge(mainsId_, main, from, to);
  EXPECT_GT(from, 0);
  EXPECT_GT(to, from);
  EXPECT_GT(edge, 0);
  LONG eid = 0;
  ASSERT_EQ(Logical<ILogicalNetwork>()->ElementEID(mainsId_, main, 0, 2, &eid), S_OK);
  EXPECT_EQ(eid, edge);
}

}  // namespace
}  // namespace network_test
