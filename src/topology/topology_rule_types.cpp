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

VARIANT_BOOL Flag(bool value) noexcept { return value ? VARIANT_TRUE : VARIANT_FALSE; }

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
  return lines || polygons || Holds(kPointOnlyTypes, ruleType) ? S_OK : E_FAIL;
}

HRESULT RuleTypeMatchesDestination(LONG ruleType, VARIANT_BOOL* matches) noexcept {
  using namespace topology_rule_types;
  return HandOutFlag(!Holds(kOriginOnlyTypes, ruleType), matches);
}
