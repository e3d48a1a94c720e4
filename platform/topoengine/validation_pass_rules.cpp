// The validation pass: checking one rule instance and bringing its stored errors up to date.
#include <algorithm>
#include <new>
#include <utility>

#include "geometry/geos_overlay.h"
#include "topoengine/engine_writeback.h"
#include "topoengine/error_matching.h"
#include "topoengine/validation_pass.h"

namespace validation_pass_rules_detail {

using topoengine::rules::ErrorShapeKind;

constexpr GK_Status kBadRecord{GK_KIND_ARGUMENT, GK_ERROR_BAD_RECORD};

// The class kinds a rule type reads; destination 0 for the rules of the origin class alone.
struct RuleKinds {
  int32_t origin;
  int32_t destination;
};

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
  geometry::Shape shape(kind == ErrorShapeKind::kPoint  ? kGeometryPoint
                        : kind == ErrorShapeKind::kLine ? kGeometryPolyline
                                                        : kGeometryPolygon);
  geometry::AppendGeosMembers(context, violation, &shape);
  return shape;
}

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
    if (feature.is_error || feature.class_index != class_index || feature.shape.IsEmpty()) continue;
    if (subtype_given && feature.class_number != subtype) continue;
    if (const GEOSGeometry* shape = GeosOf(i)) found.push_back({feature.object_id, shape});
  }
  return found;
}

GK_Status ValidationPass::CheckInstance(const GK_RuleInstance& instance) {
  using namespace validation_pass_rules_detail;
  if (instance.rule_type == 0) return kStatusOk;
  if (!rules::IsSupportedRuleType(instance.rule_type)) return kBadRecord;
  const RuleKinds kinds = KindsOf(instance.rule_type);
  if (!ClassFits(run_.graph, instance.origin_class, kinds.origin)) return kStatusOk;
  if (kinds.destination && !ClassFits(run_.graph, instance.destination_class, kinds.destination)) return kStatusOk;
  const std::vector<rules::RuleFeature> origin =
      FeaturesOf(instance.origin_class - 1, instance.origin_subtype_given, instance.origin_subtype);
  std::vector<rules::RuleFeature> destination;
  if (kinds.destination) {
    destination = FeaturesOf(instance.destination_class - 1, instance.destination_subtype_given,
                             instance.destination_subtype);
  }
  const rules::RuleCheckInput input{instance.rule_type, origin, destination, run_.graph->params.cluster_tolerance,
                                    area_.get()};
  std::vector<rules::RuleViolation> found;
  GK_Status status = StatusOf(rules::CheckRule(context_, input, &found), kOverlayRuleCheck);
  for (const ErrorShapeKind kind : {ErrorShapeKind::kPoint, ErrorShapeKind::kLine, ErrorShapeKind::kPolygon}) {
    if (!Failed(status)) status = UpdateErrors(instance, found, kind, origin);
  }
  return status;
}

GK_Status ValidationPass::UpdateErrors(const GK_RuleInstance& instance, const std::vector<rules::RuleViolation>& found,
                                       rules::ErrorShapeKind kind, const std::vector<rules::RuleFeature>& origin) {
  using namespace validation_pass_rules_detail;
  GK_Graph* graph = run_.graph;
  const int32_t error_kind = ErrorClassKind(kind);
  std::vector<rules::FoundError> violations;
  std::vector<const rules::RuleViolation*> violation_of;
  for (const rules::RuleViolation& violation : found) {
    if (violation.kind != kind) continue;
    violations.push_back({instance.instance_number, violation.originId, violation.destinationId, violation.shape.get()});
    violation_of.push_back(&violation);
  }
  std::vector<EngineFeature>& features = run_.features.features();
  std::vector<rules::ExistingError> existing;
  std::vector<size_t> feature_of;
  for (size_t i = 0; i < features.size(); ++i) {
    const EngineFeature& error = features[i];
    if (!error.is_error || error.error.rule_position != instance.instance_number) continue;
    if (graph->classes[error.class_index].name.kind != error_kind) continue;
    existing.push_back({error.object_id, error.error.rule_position, error.error.origin_id, error.error.destination_id,
                        GeosOf(i)});
    feature_of.push_back(i);
  }
  if (violations.empty() && existing.empty()) return kStatusOk;
  rules::ErrorMatches matches;
  GK_Status status = StatusOf(
      rules::MatchErrors(context_, violations, existing, graph->params.cluster_tolerance, &matches),
      kOverlayErrorMatching);
  for (const auto& [v, e] : matches.updated) {
    if (Failed(status)) return status;
    const EngineFeature& error = features[feature_of[e]];
    MadeFeature made(error.object_id, error.class_number, ErrorShapeOf(context_, violations[v].shape, kind));
    status = UpdateFeature(graph, error.class_index, made);
  }
  const int32_t error_class = FirstClassOf(graph, error_kind);
  for (const size_t v : matches.added) {
    if (Failed(status)) return status;
    if (error_class < 0) return kBadRecord;
    const rules::RuleViolation& violation = *violation_of[v];
    const ViolationKey key{instance.instance_number, violation.originId ? instance.origin_class : 0,
                           violation.originId, violation.destinationId ? instance.destination_class : 0,
                           violation.destinationId};
    MadeFeature made(0, 0, ErrorShapeOf(context_, violation.shape.get(), kind));
    int32_t error_id = 0;
    status = AddError(graph, error_class, key, made, &error_id);
  }
  for (const size_t e : matches.deleted) {
    if (Failed(status)) return status;
    // An error that does not meet the area was not looked for, unless it is the whole of a feature checked.
    const bool checked = MeetsArea(existing[e].shape) ||
                         (AnswersWholeFeatures(instance.rule_type) &&
                          std::any_of(origin.begin(), origin.end(),
                                      [&](const rules::RuleFeature& f) { return f.id == existing[e].originId; }));
    if (!checked) continue;
    const EngineFeature& error = features[feature_of[e]];
    status = DeleteFeature(graph, error.class_index, error.object_id);
  }
  return status;
}

}  // namespace topoengine
