// The engine's rule checks: for one topology rule, the violations that the origin and destination
// features of a validated block show. Engine-internal and pure: the validation reads the features,
// integrates them, hands their GEOS geometries here, and turns the answered violations into error
// features (error_matching.h decides which are new). Nothing here calls back or keeps state; GEOS
// objects are made in the caller's context and the caller's geometries are only read. Thread rule:
// one context per thread, as GEOS's reentrant interface asks.
//
// Rule types (A the origin features, B the destination features; "on" and "inside" hold within the
// tolerance; two features of one class give origin = the lower ID, destination = the higher; an ID
// a rule does not use is 0; results are points unless named):
//   0 none                                 1 holes of A's union → line, origin 0
//   3 A∩A area → polygon, both             4 A not covered by B → polygon
//   5 as 4, and B not covered by A (origin 0, destination B)
//   7 A in no single B → whole A           8 A∩B area → polygon, both
//  38 A boundary on no B boundary → line  10 A line on no B boundary → line
//  13 A point on no B boundary            15 A point not inside B
//  19 A lines sharing linework → line, both
//  20 A lines crossing (interiors meeting at a point) or sharing → point or line, both
//  41 as 20, and an end of one A line on another's interior
//  21 A line end meeting no other A line
//  22 exactly two A line ends (of two features) meeting, no other A line there → point, both
//  39 a line overlapping itself → line    40 a line crossing, touching or overlapping itself → point
//                                            or line (a closed part's closing point excepted)
//  44 a line of several parts → whole A   26 A line on no B line → line
//  28 A∩B linework → line, both            29 A point on no B line
//  31 A point on no B line end             37 A boundary on no B line → line
//  42 A line end on no B point            43 A polygon holding no B point → whole A
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "geometry/geos_bridge.h"

namespace topoengine::rules {

// The error table a violation belongs in, by the shape it has.
enum class ErrorShapeKind : int32_t { kPoint = 1, kLine = 2, kPolygon = 3 };

// One feature of a rule's origin or destination class: its ID and its integrated shape (borrowed;
// points, lines or polygons, single or multi; parts of another dimension than the rule reads are
// ignored).
struct RuleFeature {
  int32_t id = 0;
  const GEOSGeometry* shape = nullptr;
};

// What one rule check reads. `destination` is ignored by the rules of one class. `area` (borrowed,
// null for no limit) keeps only violations whose shape meets it. `gridStep` is the step of the
// block's XY grid (0 for none): linework within it of a segment lies on the segment, for every rule
// (rule_geometry.h, RoundingOf).
struct RuleCheckInput {
  int32_t ruleType = 0;
  std::span<const RuleFeature> origin;
  std::span<const RuleFeature> destination;
  double tolerance = 0.0;
  const GEOSGeometry* area = nullptr;
  double gridStep = 0.0;
};

// One violation: its shape (owned), the features it stands for and the error table it goes in.
struct RuleViolation {
  geometry::GeosPtr shape;
  int32_t originId = 0;
  int32_t destinationId = 0;
  ErrorShapeKind kind = ErrorShapeKind::kPoint;
};

enum class RuleCheckStatus {
  kOk,
  kUnsupportedRuleType,  // a type outside the list above
  kGeometryFailure,      // GEOS answered a failure (the engine reports it as its overlay's)
  kOutOfMemory,
};

// True for the rule types listed above.
bool IsSupportedRuleType(int32_t ruleType);

// The violations of `input` appended to *violations, in the order of the origin features (sorted by
// ID) and, within one, of what they meet. kOk; on a failure *violations is as it was.
RuleCheckStatus CheckRule(GEOSContextHandle_t context, const RuleCheckInput& input,
                          std::vector<RuleViolation>* violations);

}  // namespace topoengine::rules
