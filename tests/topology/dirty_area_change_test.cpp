// The record of a dirty-area change: the kind set by the first geometry, refusals of the other kind
// and of a closed record, empty geometry passed over, the union kept, and a long chain freed.
#include <memory>

#include "geometry/surface.h"
#include "topology/dirty_area_change.h"
#include "topology_fixture.h"

namespace topology_test {
namespace dirty_area_change_test {

double AreaOf(IImportedGeometry* polygon) {
  double area = -1;
  EXPECT_EQ(As<ISurfaceGeometry>(polygon)->Area(&area), S_OK);
  return area;
}

TEST(DirtyAreaChangeTest, TheFirstGeometrySetsTheKindAndTheRecordKeepsTheUnion) {
  DirtyAreaChange change(3, 1);
  ASSERT_EQ(change.Init(), S_OK);
  auto empty = Create<IImportedGeometry>(CLSID_PolygonGeometry);
  EXPECT_EQ(change.PutGeometry(empty.Get(), DirtyAreaChange::kRemoval), S_OK);
  EXPECT_FALSE(change.hasGeometry);  // an empty geometry decides nothing

  ASSERT_EQ(change.PutGeometry(Rectangle(0, 0, 2, 2).Get(), DirtyAreaChange::kRemoval), S_OK);
  ASSERT_EQ(change.PutGeometry(Rectangle(1, 0, 3, 2).Get(), DirtyAreaChange::kRemoval), S_OK);
  EXPECT_TRUE(change.hasGeometry);
  EXPECT_EQ(change.kind, DirtyAreaChange::kRemoval);
  EXPECT_NEAR(AreaOf(change.polygon.Get()), 6, 1e-9);

  // Another kind, or any geometry once closed, is refused and the union stays.
  EXPECT_EQ(change.PutGeometry(Rectangle(5, 5, 6, 6).Get(), DirtyAreaChange::kAddition), E_FAIL);
  change.open = false;
  EXPECT_EQ(change.PutGeometry(Rectangle(5, 5, 6, 6).Get(), DirtyAreaChange::kRemoval), E_FAIL);
  EXPECT_NEAR(AreaOf(change.polygon.Get()), 6, 1e-9);
  EXPECT_EQ(change.operation, 3);
  EXPECT_EQ(change.sequence, 1);
}

TEST(DirtyAreaChangeTest, ALongChainIsFreedWithoutRecursion) {
  auto first = std::make_unique<DirtyAreaChange>(1, 1);
  DirtyAreaChange* last = first.get();
  for (int32_t i = 2; i <= 200000; ++i) {
    last->next = std::make_unique<DirtyAreaChange>(i, 1);
    last->next->previous = last;
    last = last->next.get();
  }
  DiscardChain(std::move(first));
  EXPECT_FALSE(first);
}

}  // namespace dirty_area_change_test
}  // namespace topology_test
