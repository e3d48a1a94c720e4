/*
 * Pairs found violations with stored errors in two passes over a map that lists the unpaired
 * existing positions under rule position, origin and destination. The first pass looks for a
 * partner of the same shape; the second gives each found error left over the first existing one
 * still listed under its key, or marks it as new. A position leaves the map once paired, so none
 * is used twice, and what remains at the end is to be deleted. Exceptions raised on the way become
 * statuses at the public entry point.
 */
#include "topoengine/error_matching.h"

#include <algorithm>
#include <map>
#include <new>
#include <tuple>

#include "topoengine/rule_geometry.h"

namespace topoengine::rules {

namespace error_matching_detail {

using ErrorKey = std::tuple<int32_t, int32_t, int32_t>;

bool SameShape(GEOSContextHandle_t context, const GEOSGeometry* a, const GEOSGeometry* b, double tolerance) {
  // A missing shape matches only another missing one, and GEOS is not called for it.
  if (!a || !b) return a == b;
  if (GEOSGeom_getDimensions_r(context, a) != GEOSGeom_getDimensions_r(context, b)) return false;
  double distance = 0.0;
  if (!GEOSHausdorffDistance_r(context, a, b, &distance)) throw GeometryFailure();
  // A negative tolerance counts as zero.
  return distance <= std::max(tolerance, 0.0);
}

ErrorMatches Match(GEOSContextHandle_t context, std::span<const FoundError> found,
                   std::span<const ExistingError> existing, double tolerance) {
  std::map<ErrorKey, std::vector<size_t>> unpaired;  // existing errors by key, in list order
  for (size_t e = 0; e < existing.size(); ++e)
    unpaired[{existing[e].rulePosition, existing[e].originId, existing[e].destinationId}].push_back(e);
  ErrorMatches matches;
  // These wait until all same-shape pairs are made, so that they cannot take another's exact
  // partner. With existing shapes A, B and found shapes C, A under one key, the second found keeps
  // A, and then C updates B.
  std::vector<size_t> different;  // found errors with no existing one of their shape
  for (size_t f = 0; f < found.size(); ++f) {
    auto slot = unpaired.find({found[f].rulePosition, found[f].originId, found[f].destinationId});
    if (slot != unpaired.end()) {
      std::vector<size_t>& candidates = slot->second;
      auto same = std::find_if(candidates.begin(), candidates.end(), [&](size_t e) {
        return SameShape(context, found[f].shape, existing[e].shape, tolerance);
      });
      if (same != candidates.end()) {
        matches.kept.emplace_back(f, *same);
        candidates.erase(same);
        continue;
      }
    }
    different.push_back(f);
  }
  for (size_t f : different) {
    auto slot = unpaired.find({found[f].rulePosition, found[f].originId, found[f].destinationId});
    if (slot == unpaired.end() || slot->second.empty()) {
      matches.added.push_back(f);
      continue;
    }
    matches.updated.emplace_back(f, slot->second.front());
    slot->second.erase(slot->second.begin());
  }
  // The map runs in key order, not list order: if existing 0 has rule 2 and existing 1 has rule 1,
  // this collects 1, 0, and the sort restores 0, 1.
  for (const auto& [key, left] : unpaired) matches.deleted.insert(matches.deleted.end(), left.begin(), left.end());
  std::sort(matches.deleted.begin(), matches.deleted.end());
  return matches;
}

}  // namespace error_matching_detail

RuleCheckStatus MatchErrors(GEOSContextHandle_t context, std::span<const FoundError> found,
                            std::span<const ExistingError> existing, double tolerance, ErrorMatches* matches) {
  if (!matches) return RuleCheckStatus::kGeometryFailure;
  *matches = ErrorMatches{};
  // The answer is assigned only when Match returns, so an exception inside it leaves the cleared
  // lists in place.
  try {
    *matches = error_matching_detail::Match(context, found, existing, tolerance);
    return RuleCheckStatus::kOk;
  } catch (const GeometryFailure&) {
    return RuleCheckStatus::kGeometryFailure;
  } catch (const std::bad_alloc&) {
    *matches = ErrorMatches{};
    return RuleCheckStatus::kOutOfMemory;
  }
}

}  // namespace topoengine::rules
