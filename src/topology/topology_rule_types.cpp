/*
 * Answers each question about a rule type code by a linear search in constant tables, so there is
 * no state and no required order of calls. One table lists the accepted codes, three split them by
 * the error tables they can fill, and the others describe how origin and destination relate. No
 * function checks validity for another: a code absent from a table takes the fallback of the
 * function that reads it, so a new code has to be entered in every table that applies.
 */
#include "topology/topology_rule_types.h"

#include <algorithm>
#include <array>

#include "ole/hand_out.h"

namespace topology_rule_types {
namespace {

template <std::size_t N>
bool Holds(const std::array<LONG, N>& codes, LONG ruleType) noexcept {
  return std::find(codes.begin(), codes.end(), ruleType) != codes.end();
}

// These 25 codes are exactly the union of the three error tables below (12 + 6 + 7, no overlap)
// and the codes of kRuleShapes. The array sizes are written out, and a size larger than its list
// would fill the tail with zeros and make Holds find code 0.
constexpr std::array<LONG, 25> kValidTypes = {1,  3,  4,  5,  7,  8,  10, 13, 15, 19, 20, 21, 22,
                                              26, 28, 29, 31, 37, 38, 39, 40, 41, 42, 43, 44};
// Errors in the point and line tables.
constexpr std::array<LONG, 12> kPointAndLineTypes = {1, 10, 19, 20, 26, 28, 37, 38, 39, 40, 41, 44};
// Errors in the point and polygon tables.
constexpr std::array<LONG, 6> kPointAndPolygonTypes = {3, 4, 5, 7, 8, 43};
// Errors in the point table only.
constexpr std::array<LONG, 7> kPointOnlyTypes = {13, 15, 21, 22, 29, 31, 42};
// Errors identified by their origin feature alone.
constexpr std::array<LONG, 18> kOriginOnlyTypes = {1,  4,  5,  7,  10, 13, 15, 21, 26,
                                                   29, 31, 37, 38, 39, 40, 42, 43, 44};

// VARIANT_TRUE is -1, so a plain conversion of true, which gives 1, would not compare equal to it.
VARIANT_BOOL Flag(bool value) noexcept { return value ? VARIANT_TRUE : VARIANT_FALSE; }

// Types whose destination is their origin class.
constexpr std::array<LONG, 10> kOriginClassOnlyTypes = {1, 3, 19, 20, 21, 22, 39, 40, 41, 44};
// Types that relate two different classes.
constexpr std::array<LONG, 7> kDistinctClassTypes = {4, 5, 7, 8, 26, 28, 38};

constexpr LONG kPoint = 1, kPolyline = 3, kPolygon = 4, kAnyShape = 0;

// The shapes a rule type relates: origin, destination (kAnyShape: any).
struct RuleShapes {
  LONG ruleType;
  LONG origin;
  LONG destination;
};
// Each code has one row, since the lookup stops at the first match.
constexpr std::array<RuleShapes, 25> kRuleShapes = {{
    {1, kPolygon, kPolygon},    {3, kPolygon, kPolygon},    {4, kPolygon, kPolygon},
    {5, kPolygon, kPolygon},    {7, kPolygon, kPolygon},    {8, kPolygon, kPolygon},
    {38, kPolygon, kPolygon},   {10, kPolyline, kPolygon},  {13, kPoint, kPolygon},
    {15, kPoint, kPolygon},     {19, kPolyline, kPolyline}, {20, kPolyline, kPolyline},
    {41, kPolyline, kPolyline}, {21, kPolyline, kAnyShape}, {22, kPolyline, kAnyShape},
    {39, kPolyline, kAnyShape}, {40, kPolyline, kAnyShape}, {44, kPolyline, kAnyShape},
    {26, kPolyline, kPolyline}, {28, kPolyline, kPolyline}, {29, kPoint, kPolyline},
    {31, kPoint, kPolyline},    {37, kPolygon, kPolyline},  {42, kPolyline, kPoint},
    {43, kPolygon, kPoint},
}};

// Zero is a wildcard only on the wanted side: a class shape of 0 does not fit a wanted polygon.
bool ShapeFits(LONG wanted, LONG shape) noexcept { return wanted == kAnyShape || wanted == shape; }

}  // namespace
}  // namespace topology_rule_types

bool IsValidTopologyRuleType(LONG ruleType) noexcept {
  return topology_rule_types::Holds(topology_rule_types::kValidTypes, ruleType);
}

HRESULT ErrorShapeKindsOfRuleType(LONG ruleType, VARIANT_BOOL* point, VARIANT_BOOL* line,
                                  VARIANT_BOOL* polygon) noexcept {
  using namespace topology_rule_types;
  if (!point || !line || !polygon) return E_POINTER;
  const bool anyShape = ruleType == -1 || ruleType == 0;
  const bool lines = anyShape || Holds(kPointAndLineTypes, ruleType);
  const bool polygons = anyShape || Holds(kPointAndPolygonTypes, ruleType);
  *point = VARIANT_TRUE;
  *line = Flag(lines);
  *polygon = Flag(polygons);
  // The flags are already written when E_FAIL is returned. Types 13 and 2 both give point only,
  // but 13 is in the point-only table and succeeds, while 2 is in none and fails.
  return lines || polygons || Holds(kPointOnlyTypes, ruleType) ? S_OK : E_FAIL;
}

HRESULT RuleTypeMatchesDestination(LONG ruleType, VARIANT_BOOL* matches) noexcept {
  using namespace topology_rule_types;
  // The table lists the negative cases, hence the negation: 4 gives false, 3 gives true, and so
  // does -1.
  return HandOutFlag(!Holds(kOriginOnlyTypes, ruleType), matches);
}

bool RuleTypeHasDestination(LONG ruleType) noexcept {
  return !topology_rule_types::Holds(topology_rule_types::kOriginClassOnlyTypes, ruleType);
}

bool RuleTypeNeedsDistinctClasses(LONG ruleType) noexcept {
  return topology_rule_types::Holds(topology_rule_types::kDistinctClassTypes, ruleType);
}

bool RuleTypeFitsShapes(LONG ruleType, LONG originShape, LONG destinationShape) noexcept {
  using namespace topology_rule_types;
  // The two sides are not interchangeable: type 10 fits origin 3 with destination 4, but not
  // origin 4 with destination 3.
  for (const RuleShapes& row : kRuleShapes)
    if (row.ruleType == ruleType) return ShapeFits(row.origin, originShape) && ShapeFits(row.destination, destinationShape);
  return true;
}
