// The validation pass: checking one rule instance and bringing its stored errors up to date.
#include <algorithm>

#include "geometry/geos_overlay.h"
#include "topoengine/engine_writeback.h"
#include "topoengine/error_matching.h"
#include "topoengine/validation_pass.h"
#include "topoengine/xy_grid.h"

namespace validation_pass_rules_detail {

using topoengine::rules::ErrorShapeKind;

// Given back by CheckInstance for a rule type that is not supported, by StatusOf when the rule
// check itself says so, and by AddNewError when the graph has no error class of the violation's
// kind.
constexpr GK_Status kBadRecord{GK_KIND_ARGUMENT, GK_ERROR_BAD_RECORD};

// The class kinds a rule type reads; destination 0 for the rules of the origin class alone.
struct RuleKinds {
  int32_t origin;
  // CheckInstance reads this as a flag too: 0 skips the test of the destination class and leaves
  // the destination features empty.
  int32_t destination;
};

// Relies on CheckInstance having turned away rule type 0 and unsupported types first, since the
// default branch answers a polyline origin for any number not listed.
RuleKinds KindsOf(int32_t rule_type) {
  switch (rule_type) {
    case 1: case 3: return {GK_CLASS_POLYGON, 0};
    case 4: case 5: case 7: case 8: case 38: return {GK_CLASS_POLYGON, GK_CLASS_POLYGON};
    case 10: return {GK_CLASS_POLYLINE, GK_CLASS_POLYGON};
    case 13: case 15: return {GK_CLASS_POINT, GK_CLASS_POLYGON};
    case 26: case 28: return {GK_CLASS_POLYLINE, GK_CLASS_POLYLINE};
    case 29: case 31: return {GK_CLASS_POINT, GK_CLASS_POLYLINE};
    case 37: return {GK_CLASS_POLYGON, GK_CLASS_POLYLINE};
    case 42: return {GK_CLASS_POLYLINE, GK_CLASS_POINT};
    case 43: return {GK_CLASS_POLYGON, GK_CLASS_POINT};
    default: return {GK_CLASS_POLYLINE, 0};  // 19, 20, 21, 22, 39, 40, 41, 44
  }
}

// Rules whose errors are whole origin features: such an error may lie beyond the area.
bool AnswersWholeFeatures(int32_t rule_type) { return rule_type == 7 || rule_type == 43 || rule_type == 44; }

// True when class number `number` (from 1) names a class of `kind`.
bool ClassFits(const GK_Graph* graph, int32_t number, int32_t kind) {
  // The two range tests come first, so classes[number - 1] is read only for 1 to class_count; a
  // class number 0 simply does not fit.
  return number >= 1 && number <= graph->class_count && graph->classes[number - 1].name.kind == kind;
}

int32_t ErrorClassKind(ErrorShapeKind kind) {
  switch (kind) {
    case ErrorShapeKind::kPoint: return GK_CLASS_POINT_ERRORS;
    case ErrorShapeKind::kLine: return GK_CLASS_LINE_ERRORS;
    case ErrorShapeKind::kPolygon: break;
  }
  return GK_CLASS_POLYGON_ERRORS;
}

// The first class of `kind`, -1 without one.
int32_t FirstClassOf(const GK_Graph* graph, int32_t kind) {
  for (int32_t i = 0; i < graph->class_count; ++i) {
    if (graph->classes[i].name.kind == kind) return i;
  }
  return -1;
}

geometry::Shape ErrorShapeOf(GEOSContextHandle_t context, const GEOSGeometry* violation, ErrorShapeKind kind) {
  // Starts as an empty shape of the type that goes with the kind; the members of the violation's
  // geometry are then appended to it.
  geometry::Shape shape(kind == ErrorShapeKind::kPoint  ? kGeometryPoint
                        : kind == ErrorShapeKind::kLine ? kGeometryPolyline
                                                        : kGeometryPolygon);
  geometry::AppendGeosMembers(context, violation, &shape);
  return shape;
}

// `overlay_step` becomes the error word only for a geometry failure, so the caller can tell a
// failed rule check from a failed error matching. Out of memory leaves the switch for the last
// return.
GK_Status StatusOf(topoengine::rules::RuleCheckStatus status, int32_t overlay_step) {
  using topoengine::rules::RuleCheckStatus;
  switch (status) {
    case RuleCheckStatus::kOk: return topoengine::kStatusOk;
    case RuleCheckStatus::kUnsupportedRuleType: return kBadRecord;
    case RuleCheckStatus::kGeometryFailure: return {GK_KIND_OVERLAY, overlay_step};
    case RuleCheckStatus::kOutOfMemory: break;
  }
  return {GK_KIND_MEMORY, GK_ERROR_OUT_OF_MEMORY};
}

}  // namespace validation_pass_rules_detail

namespace topoengine {

std::vector<rules::RuleFeature> ValidationPass::FeaturesOf(int32_t class_index, int32_t subtype_given,
                                                           int32_t subtype) {
  std::vector<rules::RuleFeature> found;
  const std::vector<EngineFeature>& features = run_.features.features();
  for (size_t i = 0; i < features.size(); ++i) {
    const EngineFeature& feature = features[i];
    // Error features share the store with the members and are passed over here; ErrorsOfKind
    // collects those.
    if (feature.is_error || feature.class_index != class_index || feature.shape.IsEmpty()) continue;
    if (subtype_given && feature.class_number != subtype) continue;
    // GeosOf keeps the geometry it makes on first use, so IntegrateMembers has to run before any
    // instance is checked: a shape changed later would not be seen. The pointer stays owned by the
    // pass, and a feature that forms no geometry is left out of the rule.
    if (const GEOSGeometry* shape = GeosOf(i)) found.push_back({feature.object_id, shape});
  }
  return found;
}

GK_Status ValidationPass::CheckInstance(const GK_RuleInstance& instance) {
  using namespace validation_pass_rules_detail;
  if (instance.rule_type == 0) return kStatusOk;
  if (!rules::IsSupportedRuleType(instance.rule_type)) return kBadRecord;
  const RuleKinds kinds = KindsOf(instance.rule_type);
  // A class that does not fit ends the check before any stored error is looked at, so those errors
  // are neither updated nor deleted.
  if (!ClassFits(run_.graph, instance.origin_class, kinds.origin)) return kStatusOk;
  if (kinds.destination && !ClassFits(run_.graph, instance.destination_class, kinds.destination)) return kStatusOk;
  // Class numbers count from 1 and class indices from 0: origin class 3 selects the features whose
  // class_index is 2.
  const std::vector<rules::RuleFeature> origin =
      FeaturesOf(instance.origin_class - 1, instance.origin_subtype_given, instance.origin_subtype);
  std::vector<rules::RuleFeature> destination;
  if (kinds.destination) {
    destination = FeaturesOf(instance.destination_class - 1, instance.destination_subtype_given,
                             instance.destination_subtype);
  }
  const GK_GraphParams& params = run_.graph->params;
  const rules::RuleCheckInput input{instance.rule_type, origin, destination, params.cluster_tolerance, area_.get(),
                                    XYGrid{params.x_origin, params.y_origin, params.xy_units}.Step()};
  // Owns the violations, and with them the geometries that UpdateErrors points into, so it must
  // outlive the loop below.
  std::vector<rules::RuleViolation> found;
  GK_Status status = StatusOf(rules::CheckRule(context_, input, &found), kOverlayRuleCheck);
  // Each kind is handled even when no violation of it was found, since stored errors of that kind
  // may have to be deleted. After a failure the remaining kinds are skipped, while what was
  // written before stays written.
  for (const ErrorShapeKind kind : {ErrorShapeKind::kPoint, ErrorShapeKind::kLine, ErrorShapeKind::kPolygon}) {
    if (!Failed(status)) status = UpdateErrors(instance, found, kind, origin);
  }
  return status;
}

ValidationPass::KindErrors ValidationPass::ErrorsOfKind(const GK_RuleInstance& instance,
                                                       const std::vector<rules::RuleViolation>& found,
                                                       rules::ErrorShapeKind kind) {
  // `found` and `violations` grow together, as do `stored` and `features`, so an index that
  // MatchErrors gives for one leads straight to its source in the other. The pointers reach into
  // the caller's violations and the feature store, neither of which may be resized while this
  // result is in use.
  KindErrors errors;
  for (const rules::RuleViolation& violation : found) {
    if (violation.kind != kind) continue;
    errors.found.push_back({instance.instance_number, violation.originId, violation.destinationId, violation.shape.get()});
    errors.violations.push_back(&violation);
  }
  const int32_t error_kind = validation_pass_rules_detail::ErrorClassKind(kind);
  const std::vector<EngineFeature>& features = run_.features.features();
  for (size_t i = 0; i < features.size(); ++i) {
    const EngineFeature& error = features[i];
    if (!error.is_error || error.error.rule_position != instance.instance_number) continue;
    if (run_.graph->classes[error.class_index].name.kind != error_kind) continue;
    // The geometry may be null for a stored shape that forms none; MeetsArea then answers false
    // for it.
    errors.stored.push_back(
        {error.object_id, error.error.rule_position, error.error.origin_id, error.error.destination_id, GeosOf(i)});
    errors.features.push_back(&error);
  }
  return errors;
}

GK_Status ValidationPass::UpdateErrors(const GK_RuleInstance& instance, const std::vector<rules::RuleViolation>& found,
                                       rules::ErrorShapeKind kind, const std::vector<rules::RuleFeature>& origin) {
  const KindErrors errors = ErrorsOfKind(instance, found, kind);
  if (errors.found.empty() && errors.stored.empty()) return kStatusOk;
  rules::ErrorMatches matches;
  GK_Status status = validation_pass_rules_detail::StatusOf(
      rules::MatchErrors(context_, errors.found, errors.stored, run_.graph->params.cluster_tolerance, &matches),
      kOverlayErrorMatching);
  // The status is tested before each write, so a failed matching writes nothing and the first
  // failing callback stops the rest. A pair (2, 0) gives stored error 0 the shape of violation 2.
  for (const auto& [f, e] : matches.updated) {
    if (Failed(status)) return status;
    status = UpdateError(*errors.features[e], *errors.violations[f]);
  }
  for (const size_t f : matches.added) {
    if (Failed(status)) return status;
    status = AddNewError(instance, *errors.violations[f]);
  }
  for (const size_t e : matches.deleted) {
    if (Failed(status)) return status;
    // An error this check did not look for stays stored: having no matching violation says nothing
    // about a place outside the area.
    if (LookedFor(instance, errors.stored[e], origin)) {
      status = DeleteFeature(run_.graph, errors.features[e]->class_index, errors.features[e]->object_id);
    }
  }
  return status;
}

// The stored error keeps its object ID, class number and class; only its shape is replaced by the
// violation's.
GK_Status ValidationPass::UpdateError(const EngineFeature& error, const rules::RuleViolation& violation) {
  MadeFeature made(error.object_id, error.class_number,
                   validation_pass_rules_detail::ErrorShapeOf(context_, violation.shape.get(), violation.kind));
  return UpdateFeature(run_.graph, error.class_index, made);
}

GK_Status ValidationPass::AddNewError(const GK_RuleInstance& instance, const rules::RuleViolation& violation) {
  using namespace validation_pass_rules_detail;
  const int32_t error_class = FirstClassOf(run_.graph, ErrorClassKind(violation.kind));
  if (error_class < 0) return kBadRecord;
  // An ID of 0 takes class number 0 with it. With origin class 2 and destination class 3, a
  // violation with origin ID 12 and destination ID 0 gets the key's classes 2 and 0.
  const ViolationKey key{instance.instance_number, violation.originId ? instance.origin_class : 0, violation.originId,
                         violation.destinationId ? instance.destination_class : 0, violation.destinationId};
  MadeFeature made(0, 0, ErrorShapeOf(context_, violation.shape.get(), violation.kind));
  int32_t error_id = 0;
  return AddError(run_.graph, error_class, key, made, &error_id);
}

bool ValidationPass::LookedFor(const GK_RuleInstance& instance, const rules::ExistingError& error,
                               const std::vector<rules::RuleFeature>& origin) const {
  // Meeting the area is enough for any rule. Beyond it, a whole-feature rule still answers for an
  // error whose origin ID is among the features just checked; one whose origin was not selected,
  // by subtype for example, is left alone.
  if (MeetsArea(error.shape)) return true;
  return validation_pass_rules_detail::AnswersWholeFeatures(instance.rule_type) &&
         std::any_of(origin.begin(), origin.end(), [&](const rules::RuleFeature& f) { return f.id == error.originId; });
}

}  // namespace topoengine
