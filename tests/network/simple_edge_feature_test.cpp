// The simple edge feature through the SQLite provider: its interface table, the element it creates
// between the junctions at its end points (orphan junctions at free ends), the end queries, the
// shape rules, the enabled state and weights, and the comparison of two edges.
#include "simple_edge_fixture.h"

namespace network_test {
namespace {

using SimpleEdgeFeatureTest = SimpleEdgeTest;

TEST_F(SimpleEdgeFeatureTest, ANewEdgeMeetsTheJunctionsAtItsEndsAndMakesOrphansAtFreeEnds) {
  StartEditing();
  const LONG valve = AddJunctionAt(0, 0);
  const LONG lone = AddEdgeBetween({{0, 0}, {10, 0}});
  const LONG free = AddEdgeBetween({{20, 5}, {30, 5}});
  StopEditing(true);
  Reopen();

  // The first edge runs from the valve to a new orphan; the second between two orphans made from
  // end first (the lower object ID at its from end).
  const EdgeView first = ViewOf(lone);
  EXPECT_EQ(first.owner, (ElementOwnerIds{mainsId_, lone, 0}));
  EXPECT_EQ(first.from, (ElementOwnerIds{valvesId_, valve, 0}));
  EXPECT_EQ(first.to.classId, orphanId_);
  const EdgeView second = ViewOf(free);
  EXPECT_EQ(second.from.classId, orphanId_);
  EXPECT_EQ(second.to.classId, orphanId_);
  EXPECT_LT(second.from.userId, second.to.userId);
  EXPECT_EQ(OrphanAt(20, 5), second.from.userId);
  EXPECT_EQ(OrphanAt(30, 5), second.to.userId);
  EXPECT_EQ(OrphanAt(10, 0), first.to.userId);
}

}  // namespace
}  // namespace network_test
