// Matching the violations a validation found against the errors already stored for the rules it
// checked: an error that still stands is kept, one whose shape moved is updated, a violation with
// no error becomes a new error, and an error no violation stands for is deleted. Engine-internal
// and pure: the validation applies the answer through its callbacks. Geometries are borrowed.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "topoengine/rule_checks.h"

namespace topoengine::rules {

// A violation found by a rule instance (its position in the validated rule list, from 1).
struct FoundError {
  int32_t rulePosition = 0;
  int32_t originId = 0;
  int32_t destinationId = 0;
  const GEOSGeometry* shape = nullptr;
};

// An error stored earlier (its feature ID in its error class).
struct ExistingError {
  int32_t fid = 0;
  int32_t rulePosition = 0;
  int32_t originId = 0;
  int32_t destinationId = 0;
  const GEOSGeometry* shape = nullptr;
};

// Positions into the two lists given to MatchErrors.
struct ErrorMatches {
  std::vector<std::pair<size_t, size_t>> kept;     // (found, existing): same shape within the tolerance
  std::vector<std::pair<size_t, size_t>> updated;  // (found, existing): the existing error takes the found shape
  std::vector<size_t> added;                       // found: a new error
  std::vector<size_t> deleted;                     // existing: no longer a violation
};

// Pairs each found error with an unpaired existing one of the same rule position, origin and
// destination: first those of the same shape (same dimension, each within `tolerance` of the other
// everywhere), then any other. Every position appears once; lists ascend. RuleCheckStatus::kOk, or
// kGeometryFailure / kOutOfMemory with *matches cleared.
RuleCheckStatus MatchErrors(GEOSContextHandle_t context, std::span<const FoundError> found,
                            std::span<const ExistingError> existing, double tolerance, ErrorMatches* matches);

}  // namespace topoengine::rules
