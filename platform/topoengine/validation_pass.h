// One GK_Graph_Validate's geometric work on the features it read, internal to platform/topoengine.
// IntegrateAndCheck (engine_seams.h) makes one pass per call: IntegrateMembers integrates the
// member features within the area and writes the outcome back (Class_Delete_Feature for a feature
// left without length or area, Class_Update_Feature for one left changed, not one the steps brought
// back to what was read; changed polygons are made simple first, SimplifyIntegratedPolygon, and
// integrated again where that changed one; where the outcome left an input vertex of a ring wide
// there without a vertex, StrandedWideVertices, the members are integrated again from the input
// holding such vertices and their neighbours on the ring, WidthHoldingVertices, taken where that,
// integrated again as a validation of it would, settles; last, the outcome is integrated again so,
// while that changes something, keeps every vertex near its feature's input and strands no such
// vertex); CheckInstance then checks one rule instance against the integrated features and brings
// its stored errors up to date (kept, Class_Update_Feature, AddError, Class_Delete_Feature). The
// pass borrows the run and changes the shapes in its store to the integrated ones; it owns the GEOS
// geometries it makes (in the thread's GEOS context of the geometry library). Single-threaded, as
// the conversation is.
#pragma once

#include <vector>

#include "topoengine/engine_seams.h"
#include "topoengine/error_matching.h"
#include "topoengine/feature_integration.h"
#include "topoengine/rule_checks.h"

namespace validation_pass_detail {

// Simplifies each changed polygon of `integrated` (the integration of `input`), SimplifyIntegratedPolygon;
// *simplified: whether the simplification changed one (its parts, or collapsed it). A polygon that
// had collapsed before is left out: nothing is left of it to change, and counting it would keep
// the settling rounds going for a feature long gone.
topoengine::IntegrationResult SimplifyPolygons(const std::vector<topoengine::IntegrationFeature>& input,
                                               const topoengine::IntegrationSettings& settings,
                                               std::vector<topoengine::IntegratedFeature>& integrated, bool* simplified);

}  // namespace validation_pass_detail

namespace topoengine {

// The error word of {GK_KIND_OVERLAY, n}: which step GEOS failed in.
inline constexpr int32_t kOverlayIntegration = 1;
inline constexpr int32_t kOverlayRuleCheck = 2;
inline constexpr int32_t kOverlayErrorMatching = 3;

class ValidationPass {
 public:
  explicit ValidationPass(ValidationRun& run);
  ValidationPass(const ValidationPass&) = delete;
  ValidationPass& operator=(const ValidationPass&) = delete;

  // Integrates the member features (the block's tolerance and XY grid; vertices outside the area
  // anchor; each class's XY rank weight and the weight its name gives) and writes back each
  // collapsed or changed one, in its input type and awareness. {0, 0}; {GK_KIND_OVERLAY,
  // kOverlayIntegration}; {GK_KIND_ARGUMENT, GK_ERROR_BAD_SHAPE} for coordinates the integration
  // refuses; {GK_KIND_MEMORY, GK_ERROR_OUT_OF_MEMORY}; a callback's status (what was
  // written before it stays written).
  GK_Status IntegrateMembers();

  // Checks `instance` on the integrated shapes of its origin (and destination) features, selected by
  // subtype when it gives one, and applies the outcome to its errors. Skipped ({0, 0}, nothing
  // written, its errors left alone): rule type 0, a class number 0 or beyond the classes, a class
  // whose kind does not fit the rule (polygons, lines or points as rule_checks.h reads them).
  // {GK_KIND_ARGUMENT, GK_ERROR_BAD_RECORD} for a rule type the engine does not check or a violation
  // with no error class of its kind; {GK_KIND_OVERLAY, kOverlayRuleCheck or kOverlayErrorMatching};
  // a callback's status.
  GK_Status CheckInstance(const GK_RuleInstance& instance);

 private:
  // The GEOS form of the shape of store feature `i` (made once; null when it forms none); its valid
  // form for a member polygon GEOS finds invalid.
  const GEOSGeometry* GeosOf(size_t i);
  bool MeetsArea(const GEOSGeometry* shape) const;
  // The member features of a class, with the subtype when `subtype_given`.
  std::vector<rules::RuleFeature> FeaturesOf(int32_t class_index, int32_t subtype_given, int32_t subtype);
  // The violations of one error kind and the stored errors of that kind and rule position, side by
  // side with what they came from.
  struct KindErrors {
    std::vector<rules::FoundError> found;
    std::vector<const rules::RuleViolation*> violations;  // per found
    std::vector<rules::ExistingError> stored;
    std::vector<const EngineFeature*> features;  // per stored
  };
  KindErrors ErrorsOfKind(const GK_RuleInstance& instance, const std::vector<rules::RuleViolation>& found,
                          rules::ErrorShapeKind kind);
  // Matches the violations of `kind` against the stored errors and writes the outcome back.
  GK_Status UpdateErrors(const GK_RuleInstance& instance, const std::vector<rules::RuleViolation>& found,
                         rules::ErrorShapeKind kind, const std::vector<rules::RuleFeature>& origin);
  GK_Status UpdateError(const EngineFeature& error, const rules::RuleViolation& violation);
  // ErrorFid_Get and Class_Add_Feature on the first error class of the violation's kind; class
  // number 0 for an ID the rule does not use.
  GK_Status AddNewError(const GK_RuleInstance& instance, const rules::RuleViolation& violation);
  // Whether this check looked for `error`: it meets the area, or it is the whole of an origin feature
  // checked by a whole-feature rule. Only such errors are deleted when no violation stands for them.
  bool LookedFor(const GK_RuleInstance& instance, const rules::ExistingError& error,
                 const std::vector<rules::RuleFeature>& origin) const;

  ValidationRun& run_;
  GEOSContextHandle_t context_;
  geometry::GeosPtr area_;
  std::vector<geometry::GeosPtr> geos_;  // per store feature, made on first use
  std::vector<bool> geos_made_;
};

}  // namespace topoengine
