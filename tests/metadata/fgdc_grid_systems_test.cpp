// Grid systems of factory codes: UTM zones of every range at its edges (north and south), State
// Plane zones of 1927 and 1983 with and without a zone, the codes just outside each range, and
// codes that are no grid system at all.
#include <gtest/gtest.h>

#include "metadata/fgdc_grid_systems.h"

namespace fgdc_grid_systems_test {

using fgdc::ClassifyGridSystem;
using fgdc::GridSystemKind;

constexpr LONG kUntouched = -7;

struct GridCase {
  LONG code;
  GridSystemKind kind;
  LONG zone;  // UTM: the zone; State Plane: the zone number, kUntouched when the code has none
  bool north;
};

constexpr GridSystemKind kUtm = GridSystemKind::kUtm;
constexpr GridSystemKind kSp27 = GridSystemKind::kStatePlane1927;
constexpr GridSystemKind kSp83 = GridSystemKind::kStatePlane1983;
constexpr GridSystemKind kNone = GridSystemKind::kNone;

const GridCase kCases[] = {
    // UTM, each range at both ends.
    {32201, kUtm, 1, true},     {32260, kUtm, 60, true},    {32301, kUtm, 1, false},   {32360, kUtm, 60, false},
    {32601, kUtm, 1, true},     {32617, kUtm, 17, true},    {32660, kUtm, 60, true},   {32701, kUtm, 1, false},
    {32717, kUtm, 17, false},   {32760, kUtm, 60, false},   {26703, kUtm, 3, true},    {26722, kUtm, 22, true},
    {26903, kUtm, 3, true},     {26923, kUtm, 23, true},    {23028, kUtm, 28, true},   {23038, kUtm, 38, true},
    {23846, kUtm, 46, true},    {23853, kUtm, 53, true},    {23886, kUtm, 46, false},  {23894, kUtm, 54, false},
    {24818, kUtm, 18, true},    {24821, kUtm, 21, true},    {24877, kUtm, 17, false},  {24882, kUtm, 22, false},
    {29118, kUtm, 18, true},    {29122, kUtm, 22, true},    {29177, kUtm, 17, false},  {29185, kUtm, 25, false},
    // Just outside the UTM ranges.
    {32200, kNone, kUntouched, true}, {32261, kNone, kUntouched, true}, {32700, kNone, kUntouched, true},
    {32761, kNone, kUntouched, true}, {26723, kNone, kUntouched, true}, {26924, kNone, kUntouched, true},
    {23885, kNone, kUntouched, true}, {29186, kNone, kUntouched, true},
    // State Plane 1927.
    {26729, kSp27, 101, true},  {26798, kSp27, 2403, true}, {32001, kSp27, 2501, true}, {32031, kSp27, 3901, true},
    {32033, kSp27, 3902, true}, {32059, kSp27, 5201, true}, {65061, kSp27, 5400, true}, {26756, kSp27, 600, true},
    {32004, kSp27, kUntouched, true}, {32032, kSp27, kUntouched, true},
    // State Plane 1983.
    {26929, kSp83, 101, true},  {26998, kSp83, 2403, true}, {26947, kSp83, kUntouched, true},
    {32100, kSp83, 2500, true}, {32133, kSp83, 3900, true}, {32131, kSp83, kUntouched, true},
    {32158, kSp83, 4904, true}, {32160, kSp83, kUntouched, true}, {65161, kSp83, 5400, true},
    {102629, kSp83, 101, true}, {102647, kSp83, kUntouched, true}, {102698, kSp83, 2403, true},
    {102699, kSp83, kUntouched, true}, {102700, kSp83, 2500, true}, {102758, kSp83, 4904, true},
    {102761, kSp83, 5200, true}, {102766, kSp83, 5400, true}, {102765, kSp83, kUntouched, true},
    {102229, kSp83, 101, true}, {102231, kSp83, kUntouched, true}, {102241, kSp83, 401, true},
    {102298, kSp83, kUntouched, true}, {102300, kSp83, 2500, true}, {102319, kSp83, kUntouched, true},
    {102358, kSp83, 4904, true}, {102361, kSp83, 5200, true}, {102359, kSp83, kUntouched, true},
    // Just outside the State Plane ranges, and codes of no grid system.
    {26728, kNone, kUntouched, true}, {26799, kNone, kUntouched, true}, {32060, kNone, kUntouched, true},
    {32161, kNone, kUntouched, true}, {102228, kNone, kUntouched, true}, {102767, kNone, kUntouched, true},
    {4326, kNone, kUntouched, true},  {0, kNone, kUntouched, true},     {-1, kNone, kUntouched, true},
};

TEST(FgdcGridSystems, ClassifiesCodesAndFindsStatePlaneZones) {
  for (const GridCase& c : kCases) {
    SCOPED_TRACE(c.code);
    fgdc::GridSystem grid = ClassifyGridSystem(c.code);
    EXPECT_EQ(grid.kind, c.kind);
    LONG zone = kUntouched;
    EXPECT_EQ(fgdc::StatePlaneZone(c.code, &zone), S_OK);
    if (c.kind == kUtm) {
      EXPECT_EQ(grid.zone, c.zone);
      EXPECT_EQ(grid.north, c.north);
      EXPECT_EQ(zone, kUntouched);  // no State Plane zone for a UTM code
    } else {
      EXPECT_EQ(zone, c.zone);
    }
  }
}

}  // namespace fgdc_grid_systems_test
