// CopyCoordinatePrecision between spatial references of the geometry library: each precision group
// of the source (XY, M, Z) that it has goes to the destination, the others stay as they were.
#include "datasets/copy_coordinate_precision.h"

#include <gtest/gtest.h>

#include <array>

#include "com/interface_ptr.h"

namespace datasets_test {
namespace {

// The values of one spatial reference's grid: XY false origin and units, Z and M origin and units.
struct Grid {
  std::array<double, 3> xy;
  std::array<double, 2> z, m;
  // Compares the doubles exactly, without tolerance: the values must come back from a spatial
  // reference just as they were set.
  bool operator==(const Grid&) const = default;
};

// What a new spatial reference answers for groups that were never set: origins 0, units 1.
constexpr Grid kUnset = {{0, 0, 1}, {0, 1}, {0, 1}};
// Differs from kDestination and kUnset in every position, so a group that was wrongly copied,
// skipped or reset shows up in the comparison.
constexpr Grid kSource = {{-500, -600, 1000}, {-50, 200}, {-5, 20}};
constexpr Grid kDestination = {{10, 20, 30}, {40, 50}, {60, 70}};

InterfacePtr<ISpatialReference> NewReference() {
  InterfacePtr<ISpatialReference> made;
  EXPECT_EQ(made.CreateInstance(CLSID_SpatialReference, nullptr, CLSCTX_INPROC_SERVER), S_OK);
  return made;
}

// A new spatial reference with those groups of `grid` set that the flags name.
InterfacePtr<ISpatialReference> WithGrid(const Grid& grid, bool xy, bool z, bool m) {
  auto reference = NewReference();
  auto precision = InterfacePtr<ISpatialReferencePrecision>::ConstructQuery(reference);
  // A group whose flag is false is not touched at all, and S_OK stands in for the call. Setting it
  // to default values instead would not test a source that lacks the group.
  EXPECT_EQ(xy ? precision->SetXYOriginAndUnits(grid.xy[0], grid.xy[1], grid.xy[2]) : S_OK, S_OK);
  EXPECT_EQ(z ? precision->SetZOriginAndUnits(grid.z[0], grid.z[1]) : S_OK, S_OK);
  EXPECT_EQ(m ? precision->SetMOriginAndUnits(grid.m[0], grid.m[1]) : S_OK, S_OK);
  return reference;
}

Grid GridOf(ISpatialReference* reference) {
  auto precision = InterfacePtr<ISpatialReferencePrecision>::ConstructQuery(reference);
  Grid grid{};
  // The getters are expected to succeed for unset groups as well, so a grid can be read from any
  // reference made here.
  EXPECT_EQ(precision->XYOriginAndUnits(&grid.xy[0], &grid.xy[1], &grid.xy[2]), S_OK);
  EXPECT_EQ(precision->ZOriginAndUnits(&grid.z[0], &grid.z[1]), S_OK);
  EXPECT_EQ(precision->MOriginAndUnits(&grid.m[0], &grid.m[1]), S_OK);
  return grid;
}

TEST(CopyCoordinatePrecision, CopiesEachGroupTheSourceHasAndLeavesTheOthers) {
  // All groups, each one alone, none, and XY with M, so that no group's copying can depend on
  // another's.
  const struct {
    bool xy, z, m;
  } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}, {false, false, true},
               {false, false, false}, {true, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "xy " << c.xy << " z " << c.z << " m " << c.m);
    auto source = WithGrid(kSource, c.xy, c.z, c.m);
    auto destination = WithGrid(kDestination, true, true, true);
    ASSERT_EQ(CopyCoordinatePrecision(destination.Get(), source.Get()), S_OK);
    // With XY and M set but not Z, the expected grid is {-500, -600, 1000} for XY, {40, 50} for Z
    // and {-5, 20} for M.
    const Grid expected = {c.xy ? kSource.xy : kDestination.xy, c.z ? kSource.z : kDestination.z,
                           c.m ? kSource.m : kDestination.m};
    EXPECT_EQ(GridOf(destination.Get()), expected);
    // The source's missing groups read as kUnset. Copying them regardless would put {0, 1} over
    // the destination's Z of {40, 50}, which the check above would catch.
    EXPECT_EQ(GridOf(source.Get()), (Grid{c.xy ? kSource.xy : kUnset.xy, c.z ? kSource.z : kUnset.z,
                                          c.m ? kSource.m : kUnset.m}))
        << "the source is not changed";
  }
}

TEST(CopyCoordinatePrecision, TheDestinationHasThePrecisionAfterwards) {
  auto source = WithGrid(kSource, true, true, true);
  // Has no group set, unlike the destinations of the previous test, so the copy must also make the
  // groups present and not just replace values.
  auto destination = NewReference();
  ASSERT_EQ(CopyCoordinatePrecision(destination.Get(), source.Get()), S_OK);
  auto precision = InterfacePtr<ISpatialReferencePrecision>::ConstructQuery(destination);
  // The results of the three calls below are not checked; starting from VARIANT_FALSE makes one
  // that fails without answering fail the expectations.
  VARIANT_BOOL xy = VARIANT_FALSE, z = VARIANT_FALSE, m = VARIANT_FALSE;
  precision->HasXYPrecision(&xy);
  precision->HasZPrecision(&z);
  precision->HasMPrecision(&m);
  EXPECT_EQ(xy, VARIANT_TRUE);
  EXPECT_EQ(z, VARIANT_TRUE);
  EXPECT_EQ(m, VARIANT_TRUE);
  EXPECT_EQ(GridOf(destination.Get()), kSource);
}

TEST(CopyCoordinatePrecision, NullArgumentsChangeNothing) {
  auto source = WithGrid(kSource, true, true, true);
  auto destination = WithGrid(kDestination, true, true, true);
  EXPECT_EQ(CopyCoordinatePrecision(nullptr, source.Get()), E_POINTER);
  EXPECT_EQ(CopyCoordinatePrecision(destination.Get(), nullptr), E_POINTER);
  // Covers the call with a null source, which had a valid destination it could have altered.
  EXPECT_EQ(GridOf(destination.Get()), kDestination);
}

}  // namespace
}  // namespace datasets_test
