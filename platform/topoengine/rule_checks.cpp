#include "topoengine/rule_checks.h"

#include <algorithm>
#include <array>
#include <new>
#include <optional>
#include <tuple>

#include "topoengine/line_self_intersections.h"
#include "topoengine/lines_on_targets.h"
#include "topoengine/rule_geometry.h"

namespace topoengine::rules {

namespace rule_checks_detail {

constexpr std::array<int32_t, 26> kSupportedTypes{0,  1,  3,  4,  5,  7,  8,  10, 13, 15, 19, 20, 21,
                                                  22, 26, 28, 29, 31, 37, 38, 39, 40, 41, 42, 43, 44};

// What a feature offers a rule: its points (0), lines (1) or polygons (2) as one geometry, or the
// linework of its polygons' boundaries (3), or the ends of its lines (4).
enum Aspect { kPoints = 0, kLines = 1, kPolygons = 2, kBoundary = 3, kLineEnds = 4 };

// One check run: the features sorted by ID, and the violations found so far.
class RuleChecker {
 public:
  RuleChecker(GEOSContextHandle_t context, const RuleCheckInput& input)
      : context_(context), input_(input), origin_(Sorted(input.origin)), destination_(Sorted(input.destination)) {
    if (input.area) {
      const GEOSPreparedGeometry* prepared = GEOSPrepare_r(context, input.area);
      if (!prepared) throw GeometryFailure();
      area_.reset(prepared);
      area_.get_deleter().context = context;
    }
  }

  std::vector<RuleViolation> Run();

 private:
  static std::vector<RuleFeature> Sorted(std::span<const RuleFeature> features) {
    std::vector<RuleFeature> sorted;
    for (const RuleFeature& feature : features)
      if (feature.shape) sorted.push_back(feature);
    std::stable_sort(sorted.begin(), sorted.end(), [](const RuleFeature& a, const RuleFeature& b) { return a.id < b.id; });
    return sorted;
  }

  double tolerance() const { return input_.tolerance; }

  // The aspect of a feature as one owned geometry (possibly empty).
  geometry::GeosPtr AspectOf(const GEOSGeometry* shape, Aspect aspect) const;
  std::vector<geometry::GeosPtr> AspectsOf(const std::vector<RuleFeature>& features, Aspect aspect) const;
  static std::vector<const GEOSGeometry*> Raw(const std::vector<geometry::GeosPtr>& owned);
  bool IsEmpty(const GEOSGeometry* geometry) const { return GEOSisEmpty_r(context_, geometry) != 0; }

  // Keeps `shape` when it meets the area.
  void Emit(geometry::GeosPtr shape, int32_t originId, int32_t destinationId, ErrorShapeKind kind);
  // Emits each member of `result` of the kind's dimension (lines merged first).
  void EmitMembers(const GEOSGeometry* result, int32_t originId, int32_t destinationId, ErrorShapeKind kind);
  // The members of `shape` of the kind's dimension outside the union of `targets`, exact; with a
  // tolerance, a piece lying wholly within it of the targets is dropped rather than trimmed, so that
  // the pieces kept start where the targets end.
  void EmitOutside(const GEOSGeometry* shape, const std::vector<const GEOSGeometry*>& targets, int32_t originId,
                   int32_t destinationId, ErrorShapeKind kind);
  // EmitOutside of lines, segment by segment (LinesOnTargets): the same pieces.
  void EmitLinesOff(const LinesOnTargets& linework, int32_t originId);
  // The members of `result` of the kind's dimension, lines merged into maximal lines.
  std::vector<geometry::GeosPtr> Pieces(const GEOSGeometry* result, ErrorShapeKind kind) const;
  void EmitWhole(const GEOSGeometry* shape, int32_t originId, ErrorShapeKind kind);
  // The area the closed line string `ring` bounds, as a polygon.
  geometry::GeosPtr AreaInside(const GEOSGeometry* ring) const;
  // Emits each polygon of the overlap `shared` wider than rounding (WiderThanRounding): one no
  // wider lies between edges within rounding of each other, where the polygons only touch.
  void EmitOverlaps(const GEOSGeometry* shared, int32_t originId, int32_t destinationId);
  // The candidates of `index` whose envelopes come within rounding (RoundingOf) of that of `lines`,
  // ascending: linework that near meets them.
  std::vector<size_t> WithinRounding(const EnvelopeIndex& index, const GEOSGeometry* lines) const;

  void UnionHoles();
  void PolygonOverlapsWithin();
  void PolygonOverlapsBetween();
  void NotCovered(const std::vector<RuleFeature>& covered, const std::vector<RuleFeature>& covering, bool reversed);
  void WithinNoSingle();
  void LinesNotOn(Aspect originAspect, Aspect destinationAspect);
  void PointsNotOn(Aspect originAspect, Aspect destinationAspect);
  void SharedLinework(bool betweenClasses);
  void LineMeetings(bool endsOnInteriors);
  void Dangles();
  void PseudoNodes();
  void SelfIntersections(bool pointsToo);
  void SeveralParts();
  void HoldingNoPoint();

  GEOSContextHandle_t context_;
  const RuleCheckInput& input_;
  std::vector<RuleFeature> origin_;
  std::vector<RuleFeature> destination_;
  OwnedPrepared area_{nullptr, PreparedDeleter{nullptr}};
  std::vector<RuleViolation> found_;
};

geometry::GeosPtr RuleChecker::AspectOf(const GEOSGeometry* shape, Aspect aspect) const {
  switch (aspect) {
    case kPoints:
    case kPolygons: return Collect(context_, Members(context_, shape, aspect));
    case kLines: return Linework(context_, shape, 1);
    case kBoundary: return Linework(context_, shape, 2);
    case kLineEnds: {
      std::vector<geometry::GeosPtr> ends = LineEnds(context_, shape);
      return Collect(context_, Raw(ends));
    }
  }
  throw GeometryFailure();
}

std::vector<geometry::GeosPtr> RuleChecker::AspectsOf(const std::vector<RuleFeature>& features, Aspect aspect) const {
  std::vector<geometry::GeosPtr> aspects;
  aspects.reserve(features.size());
  for (const RuleFeature& feature : features) aspects.push_back(AspectOf(feature.shape, aspect));
  return aspects;
}

std::vector<const GEOSGeometry*> RuleChecker::Raw(const std::vector<geometry::GeosPtr>& owned) {
  std::vector<const GEOSGeometry*> raw;
  raw.reserve(owned.size());
  for (const geometry::GeosPtr& geometry : owned) raw.push_back(geometry.get());
  return raw;
}

void RuleChecker::Emit(geometry::GeosPtr shape, int32_t originId, int32_t destinationId, ErrorShapeKind kind) {
  if (!shape || IsEmpty(shape.get())) return;
  if (area_) {
    const char meets = GEOSPreparedIntersects_r(context_, area_.get(), shape.get());
    if (meets == 2) throw GeometryFailure();
    if (meets == 0) return;
  }
  found_.push_back(RuleViolation{std::move(shape), originId, destinationId, kind});
}

std::vector<geometry::GeosPtr> RuleChecker::Pieces(const GEOSGeometry* result, ErrorShapeKind kind) const {
  const int dimension = static_cast<int>(kind) - 1;
  if (kind != ErrorShapeKind::kLine) return CopyAll(context_, Members(context_, result, dimension));
  geometry::GeosPtr lines = Collect(context_, Members(context_, result, 1));
  geometry::GeosPtr merged = Own(context_, GEOSLineMerge_r(context_, lines.get()));
  return CopyAll(context_, Members(context_, merged.get(), 1));
}

void RuleChecker::EmitMembers(const GEOSGeometry* result, int32_t originId, int32_t destinationId,
                              ErrorShapeKind kind) {
  for (geometry::GeosPtr& piece : Pieces(result, kind)) Emit(std::move(piece), originId, destinationId, kind);
}

void RuleChecker::EmitOutside(const GEOSGeometry* shape, const std::vector<const GEOSGeometry*>& targets,
                              int32_t originId, int32_t destinationId, ErrorShapeKind kind) {
  geometry::GeosPtr reach = Near(context_, targets, 0.0);
  geometry::GeosPtr rest = Own(context_, GEOSDifference_r(context_, shape, reach.get()));
  std::vector<geometry::GeosPtr> pieces = Pieces(rest.get(), kind);
  geometry::GeosPtr grown;  // with a tolerance: what lies "on" the targets; grown only when a piece is left
  if (!pieces.empty() && tolerance() > 0.0 && !IsEmpty(reach.get()))
    grown = Own(context_, GEOSBuffer_r(context_, reach.get(), tolerance(), 8));
  for (geometry::GeosPtr& piece : pieces) {
    if (grown) {
      const char covered = GEOSCovers_r(context_, grown.get(), piece.get());
      if (covered == 2) throw GeometryFailure();
      if (covered == 1) continue;
    }
    Emit(std::move(piece), originId, destinationId, kind);
  }
}

void RuleChecker::EmitLinesOff(const LinesOnTargets& linework, int32_t originId) {
  for (geometry::GeosPtr& piece : Pieces(linework.Off().get(), ErrorShapeKind::kLine)) {
    if (tolerance() > 0.0 && linework.HasTargets() && linework.Reaches(piece.get(), tolerance())) continue;
    Emit(std::move(piece), originId, 0, ErrorShapeKind::kLine);
  }
}

void RuleChecker::EmitWhole(const GEOSGeometry* shape, int32_t originId, ErrorShapeKind kind) {
  Emit(Own(context_, GEOSGeom_clone_r(context_, shape)), originId, 0, kind);
}

void RuleChecker::EmitOverlaps(const GEOSGeometry* shared, int32_t originId, int32_t destinationId) {
  for (geometry::GeosPtr& piece : Pieces(shared, ErrorShapeKind::kPolygon))
    if (WiderThanRounding(context_, piece.get(), input_.gridStep))
      Emit(std::move(piece), originId, destinationId, ErrorShapeKind::kPolygon);
}

std::vector<size_t> RuleChecker::WithinRounding(const EnvelopeIndex& index, const GEOSGeometry* lines) const {
  if (IsEmpty(lines)) return {};
  return index.Candidates(lines, 2 * RoundingOf(EnvelopeOf(context_, lines), input_.gridStep));
}

// 1: the holes of the union of the origin polygons wider than rounding (WiderThanRounding: one no
// wider lies between edges within rounding of each other, which close it), as lines.
void RuleChecker::UnionHoles() {
  std::vector<geometry::GeosPtr> polygons = AspectsOf(origin_, kPolygons);
  geometry::GeosPtr merged = Own(context_, GEOSUnaryUnion_r(context_, Collect(context_, Raw(polygons)).get()));
  geometry::GeosPtr holes = HoleLines(context_, merged.get());
  for (geometry::GeosPtr& hole : CopyAll(context_, Members(context_, holes.get(), 1)))
    if (WiderThanRounding(context_, AreaInside(hole.get()).get(), input_.gridStep))
      Emit(std::move(hole), 0, 0, ErrorShapeKind::kLine);
}

geometry::GeosPtr RuleChecker::AreaInside(const GEOSGeometry* ring) const {
  const GEOSCoordSequence* sequence = GEOSGeom_getCoordSeq_r(context_, ring);
  GEOSCoordSequence* copy = sequence ? GEOSCoordSeq_clone_r(context_, sequence) : nullptr;
  GEOSGeometry* shell = copy ? GEOSGeom_createLinearRing_r(context_, copy) : nullptr;
  if (!shell) throw GeometryFailure();
  return Own(context_, GEOSGeom_createPolygon_r(context_, shell, nullptr, 0));
}

// 3: where two origin polygons share area.
void RuleChecker::PolygonOverlapsWithin() {
  std::vector<geometry::GeosPtr> polygons = AspectsOf(origin_, kPolygons);
  EnvelopeIndex index(context_, Raw(polygons));
  for (size_t i = 0; i < origin_.size(); ++i) {
    for (size_t j : index.Candidates(polygons[i].get(), 0.0)) {
      if (j <= i || !SharesArea(index.EnvelopeAt(i), index.EnvelopeAt(j))) continue;  // touching at most
      const char overlap = GEOSRelatePattern_r(context_, polygons[i].get(), polygons[j].get(), "2********");
      if (overlap == 2) throw GeometryFailure();
      if (overlap == 0) continue;
      geometry::GeosPtr shared = Own(context_, GEOSIntersection_r(context_, polygons[i].get(), polygons[j].get()));
      EmitOverlaps(shared.get(), origin_[i].id, origin_[j].id);
    }
  }
}

// 8: where an origin polygon shares area with a destination polygon.
void RuleChecker::PolygonOverlapsBetween() {
  std::vector<geometry::GeosPtr> origins = AspectsOf(origin_, kPolygons);
  std::vector<geometry::GeosPtr> destinations = AspectsOf(destination_, kPolygons);
  EnvelopeIndex index(context_, Raw(destinations));
  for (size_t i = 0; i < origin_.size(); ++i) {
    const std::vector<size_t> candidates = index.Candidates(origins[i].get(), 0.0);
    if (candidates.empty()) continue;
    const Box own = EnvelopeOf(context_, origins[i].get());
    for (size_t j : candidates) {
      if (!SharesArea(own, index.EnvelopeAt(j))) continue;  // touching at most
      const char overlap = GEOSRelatePattern_r(context_, origins[i].get(), destinations[j].get(), "2********");
      if (overlap == 2) throw GeometryFailure();
      if (overlap == 0) continue;
      geometry::GeosPtr shared = Own(context_, GEOSIntersection_r(context_, origins[i].get(), destinations[j].get()));
      EmitOverlaps(shared.get(), origin_[i].id, destination_[j].id);
    }
  }
}

// 4, 5: the area of each `covered` polygon that no `covering` polygon covers. Reversed (the second
// direction of 5) puts the feature's ID in the destination.
void RuleChecker::NotCovered(const std::vector<RuleFeature>& covered, const std::vector<RuleFeature>& covering,
                             bool reversed) {
  std::vector<geometry::GeosPtr> polygons = AspectsOf(covered, kPolygons);
  std::vector<geometry::GeosPtr> covers = AspectsOf(covering, kPolygons);
  EnvelopeIndex index(context_, Raw(covers));
  for (size_t i = 0; i < covered.size(); ++i) {
    if (IsEmpty(polygons[i].get())) continue;
    std::vector<const GEOSGeometry*> near;
    for (size_t j : index.Candidates(polygons[i].get(), tolerance())) near.push_back(covers[j].get());
    EmitOutside(polygons[i].get(), near, reversed ? 0 : covered[i].id, reversed ? covered[i].id : 0,
                ErrorShapeKind::kPolygon);
  }
}

// 7: each origin polygon that no single destination polygon covers, whole.
void RuleChecker::WithinNoSingle() {
  std::vector<geometry::GeosPtr> polygons = AspectsOf(origin_, kPolygons);
  std::vector<geometry::GeosPtr> covers = AspectsOf(destination_, kPolygons);
  EnvelopeIndex index(context_, Raw(covers));
  for (size_t i = 0; i < origin_.size(); ++i) {
    if (IsEmpty(polygons[i].get())) continue;
    bool within = false;
    for (size_t j : index.Candidates(polygons[i].get(), tolerance())) {
      geometry::GeosPtr reach = Near(context_, {covers[j].get()}, tolerance());
      const char covered = GEOSCovers_r(context_, reach.get(), polygons[i].get());
      if (covered == 2) throw GeometryFailure();
      if ((within = covered == 1)) break;
    }
    if (!within) EmitWhole(origin_[i].shape, origin_[i].id, ErrorShapeKind::kPolygon);
  }
}

// 10, 26, 37, 38: the origin linework (lines or boundaries) that lies on no destination linework.
void RuleChecker::LinesNotOn(Aspect originAspect, Aspect destinationAspect) {
  std::vector<geometry::GeosPtr> lines = AspectsOf(origin_, originAspect);
  std::vector<geometry::GeosPtr> targets = AspectsOf(destination_, destinationAspect);
  EnvelopeIndex index(context_, Raw(targets));
  for (size_t i = 0; i < origin_.size(); ++i) {
    if (IsEmpty(lines[i].get())) continue;
    std::vector<const GEOSGeometry*> near;
    for (size_t j : index.Candidates(lines[i].get(), tolerance())) near.push_back(targets[j].get());
    LinesOnTargets linework(context_, lines[i].get(), input_.gridStep);
    linework.SetTargets(near);
    EmitLinesOff(linework, origin_[i].id);
  }
}

// 13, 15, 29, 31, 42: each origin point (or line end) that lies on or in no destination target.
void RuleChecker::PointsNotOn(Aspect originAspect, Aspect destinationAspect) {
  std::vector<geometry::GeosPtr> targets = AspectsOf(destination_, destinationAspect);
  // The targets' members apart (a point on one is on its target): the index finds the few near a
  // point, where a target of thousands of points or parts would be searched whole for each.
  const int dimension = destinationAspect == kPolygons ? 2 : destinationAspect == kLines || destinationAspect == kBoundary ? 1 : 0;
  std::vector<const GEOSGeometry*> members;
  for (const geometry::GeosPtr& target : targets)
    for (const GEOSGeometry* member : Members(context_, target.get(), dimension)) members.push_back(member);
  EnvelopeIndex index(context_, members);
  for (const RuleFeature& feature : origin_) {
    geometry::GeosPtr points = AspectOf(feature.shape, originAspect);
    for (const GEOSGeometry* point : Members(context_, points.get(), 0)) {
      bool on = false;
      for (size_t j : index.CandidatesInAnyOrder(point, tolerance()))
        if ((on = index.Reaches(j, point, tolerance()))) break;
      if (!on) Emit(Own(context_, GEOSGeom_clone_r(context_, point)), feature.id, 0, ErrorShapeKind::kPoint);
    }
  }
}

// 19 (within the origin class), 28 (origin against destination): linework two lines share.
void RuleChecker::SharedLinework(bool betweenClasses) {
  const std::vector<RuleFeature>& others = betweenClasses ? destination_ : origin_;
  std::vector<geometry::GeosPtr> lines = AspectsOf(origin_, kLines);
  std::vector<geometry::GeosPtr> otherOwned;
  if (betweenClasses) otherOwned = AspectsOf(others, kLines);
  const std::vector<geometry::GeosPtr>& otherLines = betweenClasses ? otherOwned : lines;
  EnvelopeIndex index(context_, Raw(otherLines));
  for (size_t i = 0; i < origin_.size(); ++i) {
    LinesOnTargets linework(context_, lines[i].get(), input_.gridStep);
    for (size_t j : WithinRounding(index, lines[i].get())) {
      if (!betweenClasses && j <= i) continue;
      linework.SetTargets({otherLines[j].get()});
      EmitMembers(linework.On().get(), origin_[i].id, others[j].id, ErrorShapeKind::kLine);
    }
  }
}

// 20, 41: where two origin lines cross or share linework; with `endsOnInteriors` also where an end
// of one lies on the other's interior. Ends meeting ends are connections, not violations.
void RuleChecker::LineMeetings(bool endsOnInteriors) {
  std::vector<geometry::GeosPtr> lines = AspectsOf(origin_, kLines);
  std::vector<geometry::GeosPtr> ends = AspectsOf(origin_, kLineEnds);
  EnvelopeIndex index(context_, Raw(lines));
  for (size_t i = 0; i < origin_.size(); ++i) {
    LinesOnTargets linework(context_, lines[i].get(), input_.gridStep);
    for (size_t j : WithinRounding(index, lines[i].get())) {
      if (j <= i) continue;
      // The linework they share as rule 19 finds it (within rounding), and the points where they
      // meet off it (within rounding too: at an end lying within it of the other line).
      linework.SetTargets({lines[j].get()});
      geometry::GeosPtr shared = linework.On();
      EmitMembers(shared.get(), origin_[i].id, origin_[j].id, ErrorShapeKind::kLine);
      std::optional<EnvelopeIndex> onShared;
      if (!IsEmpty(shared.get())) onShared.emplace(context_, std::vector<const GEOSGeometry*>{shared.get()});
      for (const auto& [x, y] : linework.Meetings()) {
        geometry::GeosPtr point = Own(context_, GEOSGeom_createPointFromXY_r(context_, x, y));
        if (onShared && onShared->Reaches(0, point.get(), RoundingAt(x, y, input_.gridStep))) continue;
        const bool endOfFirst = Within(context_, point.get(), ends[i].get(), 0.0);
        const bool endOfSecond = Within(context_, point.get(), ends[j].get(), 0.0);
        const bool violation = endsOnInteriors ? !(endOfFirst && endOfSecond) : !endOfFirst && !endOfSecond;
        if (violation) Emit(std::move(point), origin_[i].id, origin_[j].id, ErrorShapeKind::kPoint);
      }
    }
  }
}

// 21: each end of an origin line that meets no other origin line.
void RuleChecker::Dangles() {
  std::vector<geometry::GeosPtr> lines = AspectsOf(origin_, kLines);
  EnvelopeIndex index(context_, Raw(lines));
  for (size_t i = 0; i < origin_.size(); ++i) {
    for (geometry::GeosPtr& end : LineEnds(context_, origin_[i].shape)) {
      bool meets = false;
      for (size_t j : index.Candidates(end.get(), tolerance()))
        if (j != i && (meets = index.Reaches(j, end.get(), tolerance()))) break;
      if (!meets) Emit(std::move(end), origin_[i].id, 0, ErrorShapeKind::kPoint);
    }
  }
}

// 22: where the ends of exactly two origin lines (two features) meet and no other origin line passes.
void RuleChecker::PseudoNodes() {
  struct End {
    double x, y;
    size_t feature;
  };
  std::vector<End> allEnds;
  for (size_t i = 0; i < origin_.size(); ++i) {
    for (const geometry::GeosPtr& end : LineEnds(context_, origin_[i].shape)) {
      double x = 0, y = 0;
      if (!GEOSGeomGetX_r(context_, end.get(), &x) || !GEOSGeomGetY_r(context_, end.get(), &y)) throw GeometryFailure();
      allEnds.push_back({x, y, i});
    }
  }
  std::sort(allEnds.begin(), allEnds.end(),
            [](const End& a, const End& b) { return std::tie(a.x, a.y, a.feature) < std::tie(b.x, b.y, b.feature); });
  std::vector<geometry::GeosPtr> lines = AspectsOf(origin_, kLines);
  EnvelopeIndex index(context_, Raw(lines));
  for (size_t start = 0; start < allEnds.size();) {
    size_t stop = start + 1;
    while (stop < allEnds.size() && allEnds[stop].x == allEnds[start].x && allEnds[stop].y == allEnds[start].y) ++stop;
    if (stop - start == 2 && allEnds[start].feature != allEnds[start + 1].feature) {
      const size_t first = allEnds[start].feature, second = allEnds[start + 1].feature;
      geometry::GeosPtr point = Own(context_, GEOSGeom_createPointFromXY_r(context_, allEnds[start].x, allEnds[start].y));
      bool passed = false;
      for (size_t k : index.Candidates(point.get(), tolerance()))
        if (k != first && k != second && (passed = index.Reaches(k, point.get(), tolerance()))) break;
      if (!passed) Emit(std::move(point), origin_[first].id, origin_[second].id, ErrorShapeKind::kPoint);
    }
    start = stop;
  }
}

// 44: each origin line of more than one part, whole.
void RuleChecker::SeveralParts() {
  for (const RuleFeature& feature : origin_)
    if (Members(context_, feature.shape, 1).size() > 1) EmitWhole(feature.shape, feature.id, ErrorShapeKind::kLine);
}

// 43: each origin polygon that holds no destination point, whole.
void RuleChecker::HoldingNoPoint() {
  std::vector<geometry::GeosPtr> points = AspectsOf(destination_, kPoints);
  EnvelopeIndex index(context_, Raw(points));
  for (const RuleFeature& feature : origin_) {
    geometry::GeosPtr polygons = AspectOf(feature.shape, kPolygons);
    if (IsEmpty(polygons.get())) continue;
    const EnvelopeIndex own(context_, {polygons.get()});  // its prepared form, asked of point after point
    bool holds = false;
    for (size_t j : index.Candidates(polygons.get(), tolerance()))
      if ((holds = own.Reaches(0, points[j].get(), tolerance()))) break;
    if (!holds) EmitWhole(feature.shape, feature.id, ErrorShapeKind::kPolygon);
  }
}

// 39 (overlaps only), 40 (overlaps and points): where an origin line meets itself.
void RuleChecker::SelfIntersections(bool pointsToo) {
  for (const RuleFeature& feature : origin_) {
    LineSelfIntersections found = FindLineSelfIntersections(context_, feature.shape, input_.gridStep);
    for (geometry::GeosPtr& overlap : found.overlaps) Emit(std::move(overlap), feature.id, 0, ErrorShapeKind::kLine);
    if (!pointsToo) continue;
    for (geometry::GeosPtr& point : found.points) Emit(std::move(point), feature.id, 0, ErrorShapeKind::kPoint);
  }
}

std::vector<RuleViolation> RuleChecker::Run() {
  switch (input_.ruleType) {
    case 0: break;
    case 1: UnionHoles(); break;
    case 3: PolygonOverlapsWithin(); break;
    case 4: NotCovered(origin_, destination_, false); break;
    case 5:
      NotCovered(origin_, destination_, false);
      NotCovered(destination_, origin_, true);
      break;
    case 7: WithinNoSingle(); break;
    case 8: PolygonOverlapsBetween(); break;
    case 10: LinesNotOn(kLines, kBoundary); break;
    case 13: PointsNotOn(kPoints, kBoundary); break;
    case 15: PointsNotOn(kPoints, kPolygons); break;
    case 19: SharedLinework(false); break;
    case 20: LineMeetings(false); break;
    case 21: Dangles(); break;
    case 22: PseudoNodes(); break;
    case 26: LinesNotOn(kLines, kLines); break;
    case 28: SharedLinework(true); break;
    case 29: PointsNotOn(kPoints, kLines); break;
    case 31: PointsNotOn(kPoints, kLineEnds); break;
    case 37: LinesNotOn(kBoundary, kLines); break;
    case 38: LinesNotOn(kBoundary, kBoundary); break;
    case 39: SelfIntersections(false); break;
    case 40: SelfIntersections(true); break;
    case 41: LineMeetings(true); break;
    case 42: PointsNotOn(kLineEnds, kPoints); break;
    case 43: HoldingNoPoint(); break;
    case 44: SeveralParts(); break;
    default: break;
  }
  return std::move(found_);
}

}  // namespace rule_checks_detail

bool IsSupportedRuleType(int32_t ruleType) {
  const auto& types = rule_checks_detail::kSupportedTypes;
  return std::find(types.begin(), types.end(), ruleType) != types.end();
}

RuleCheckStatus CheckRule(GEOSContextHandle_t context, const RuleCheckInput& input,
                          std::vector<RuleViolation>* violations) {
  if (!IsSupportedRuleType(input.ruleType)) return RuleCheckStatus::kUnsupportedRuleType;
  if (!context || !violations) return RuleCheckStatus::kGeometryFailure;
  try {
    std::vector<RuleViolation> found = rule_checks_detail::RuleChecker(context, input).Run();
    violations->reserve(violations->size() + found.size());
    for (RuleViolation& violation : found) violations->push_back(std::move(violation));
    return RuleCheckStatus::kOk;
  } catch (const GeometryFailure&) {
    return RuleCheckStatus::kGeometryFailure;
  } catch (const std::bad_alloc&) {
    return RuleCheckStatus::kOutOfMemory;
  }
}

}  // namespace topoengine::rules
