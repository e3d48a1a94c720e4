/*
 * Turns input features into movable vertices, decides where those may go, narrows the work to
 * features a pass could change, and writes the outcome back. Load comes first: it ties work
 * vertices to their input through homes_ and source, and the admission tests measure from that
 * input rather than from where a vertex stands now, so shifts do not add up over passes. Moves and
 * drops are recorded in changed_, which the next MarkActive reads and then clears. Emit finally
 * turns the surviving parts into one result per loaded feature.
 */
#include "topoengine/integrator.h"

namespace topoengine {

namespace feature_integration_detail {

// Work features keep pointers into `features`, which must therefore outlive the integration. On
// false, work_ and homes_ are left partly filled and the per-feature arrays unsized, so no pass
// may follow.
bool Integrator::Load(const std::vector<IntegrationFeature>& features) {
  work_.reserve(features.size());
  tips_ = std::make_unique<TipCrossings>(features);
  for (const IntegrationFeature& feature : features) {
    WorkFeature& f = work_.emplace_back(WorkFeature{&feature, {}, {}});
    const std::vector<std::pair<double, double>> held = HeldPlaces(feature);
    // Runs on across the parts. Paths of 3 and 2 vertices get the sources 0, 1, -1, 3, -1: source
    // k is the input segment from inputs[k] to inputs[k + 1], and a part's last vertex starts
    // none.
    int32_t global = 0;
    for (const auto& part : feature.parts) {
      if (feature.shape == IntegrationShape::kPolygon && !part.empty() &&
          (part.front().x != part.back().x || part.front().y != part.back().y))
        return false;
      WorkPart& w = f.parts.emplace_back();
      w.reserve(part.size());
      for (size_t i = 0; i < part.size(); ++i, ++global) {
        const IntegrationVertex& v = part[i];
        // NaN fails the comparisons in Usable as well, so it is refused before the area test and
        // the snapping.
        if (!Usable(v.x, v.y)) return false;
        // The area is asked about the place as given: a vertex just inside is rounded even if that
        // carries it over the border.
        const bool outside = !area_.Covers(v.x, v.y);
        const double x = outside ? v.x : grid_.SnapX(v.x), y = outside ? v.y : grid_.SnapY(v.y);
        const bool anchored = outside || std::binary_search(held.begin(), held.end(), std::pair{x, y});
        const int32_t source = HasSegments(f) && i + 1 < part.size() ? global : -1;
        // The home index is the size of homes_ before the push on the next line; the two must stay
        // together.
        w.push_back({x, y, v.z, v.m, source, anchored, int32_t(homes_.size())});
        homes_.push_back({global});
        // Kept unrounded, so distances measured from it include the shift made by snapping.
        f.inputs.push_back(v);
      }
    }
    // Must wait until the parts are loaded: it appends to f.inputs, and appending earlier would
    // displace the global indexes that sources and homes use.
    KeepFirst(f);
  }
  active_.assign(work_.size(), true);
  changed_.assign(work_.size(), false);
  inputs_.resize(work_.size());
  cornerWidths_.resize(work_.size());
  return true;
}

// Rounds exactly as Load rounds vertices, since Load compares for equality; the sorting is what
// its binary search requires.
std::vector<std::pair<double, double>> Integrator::HeldPlaces(const IntegrationFeature& feature) const {
  std::vector<std::pair<double, double>> held;
  for (const IntegrationVertex& v : feature.held) held.emplace_back(grid_.SnapX(v.x), grid_.SnapY(v.y));
  std::sort(held.begin(), held.end());
  return held;
}

// Admits requires a vertex to stay within reach of all its homes, so homes added here narrow where
// it may go. The walk relies on parts and f.inputs still being in the same order, as Load leaves
// them.
void Integrator::KeepFirst(WorkFeature& f) {
  std::vector<Box> boxes;
  for (const auto& part : f.input->first)
    for (const IntegrationVertex& v : part) boxes.push_back({v.x, v.y, v.x, v.y});
  if (boxes.empty()) return;
  const BoxIndex index(boxes);
  std::vector<int32_t> first(boxes.size(), -1);  // by vertex of `first`: its index in f.inputs
  size_t global = 0;
  for (const WorkPart& part : f.parts)
    for (const WorkVertex& w : part) {
      // Copied, not referenced: the push_back in the visitor may reallocate f.inputs while `v` is
      // still in use.
      const IntegrationVertex v = f.inputs[global++];
      index.Visit({v.x - bound_, v.y - bound_, v.x + bound_, v.y + bound_}, [&](size_t k) {
        if (!WithinBound(Distance(boxes[k].xmin, boxes[k].ymin, v.x, v.y), bound_, v.x, v.y)) return;
        // A first-given vertex near several work vertices is appended once, and their home lists
        // share its index.
        if (first[k] < 0) {
          first[k] = int32_t(f.inputs.size());
          f.inputs.push_back({boxes[k].xmin, boxes[k].ymin, NAN, NAN});
        }
        homes_[size_t(w.home)].push_back(first[k]);
      });
    }
}

// Three vertices give two segments, one gives a segment of no length, and an empty part gives
// none.
void LineworkNear::AddSegments(const std::vector<IntegrationVertex>& part, std::vector<Line>& segments) {
  for (size_t i = 0; i + 1 < part.size(); ++i) segments.push_back({part[i].x, part[i].y, part[i + 1].x, part[i + 1].y});
  if (part.size() == 1) segments.push_back({part[0].x, part[0].y, part[0].x, part[0].y});
}

std::vector<Line> LineworkNear::Segments(const std::vector<std::vector<IntegrationVertex>>& parts) {
  std::vector<Line> segments;
  for (const auto& part : parts) AddSegments(part, segments);
  return segments;
}

// segments_ is declared before index_, so it is filled when the boxes are built from it; swapping
// the members would index an empty list.
LineworkNear::LineworkNear(const std::vector<std::vector<IntegrationVertex>>& parts)
    : segments_(Segments(parts)), index_(BoxesOf(segments_)) {}

bool LineworkNear::Any(double x, double y, double bound) const {
  // The box is a coarse filter: its corners lie about 1.41 times `bound` away, so the distance
  // decides.
  return index_.Any({x - bound, y - bound, x + bound, y + bound}, [&](size_t k) {
    const Line& l = segments_[k];
    return WithinBound(topoengine::DistanceToSegment(l[0], l[1], l[2], l[3], x, y), bound, x, y);
  });
}

// With linework as first given, the source is not consulted. Otherwise the source segment is tried
// first, and missing it is final for a feature holding places; the others, and vertices without a
// source, fall back to the feature's whole input.
bool Integrator::SourceAdmits(uint32_t f, int32_t source, double x, double y) const {
  if (!work_[f].input->first.empty()) return NearInput(f, x, y);
  if (source >= 0) {
    const IntegrationVertex &a = work_[f].inputs[size_t(source)], &b = work_[f].inputs[size_t(source) + 1];
    if (WithinBound(Piece{f, a.x, a.y, b.x, b.y}.DistanceTo(x, y), bound_, x, y)) return true;
    if (!work_[f].input->held.empty()) return false;
  }
  return NearInput(f, x, y);
}

bool Integrator::NearInput(uint32_t f, double x, double y) const {
  // Compares exactly; the initial NaN coordinates match nothing, so the first call computes. The
  // cached answer stays valid because the input does not change.
  if (lastNear_.feature == f && lastNear_.x == x && lastNear_.y == y) return lastNear_.near;
  std::unique_ptr<LineworkNear>& input = inputs_[f];
  if (!input) {
    const IntegrationFeature& given = *work_[f].input;
    input = std::make_unique<LineworkNear>(given.Given());
  }
  lastNear_ = {f, x, y, input->Any(x, y, bound_)};
  return lastNear_.near;
}

// Homes restrict jointly: with a bound of 1 and homes at x = 0 and x = 1.5 on a line, the vertex
// may stand on that line from 0.5 to 1.
bool Integrator::Admits(uint32_t f, const WorkVertex& v, double x, double y) const {
  if (v.anchored) return v.x == x && v.y == y;
  if (v.home < 0) return SourceAdmits(f, v.source, x, y);
  const std::vector<IntegrationVertex>& inputs = work_[f].inputs;
  for (int32_t h : homes_[size_t(v.home)])
    if (!WithinBound(Distance(inputs[size_t(h)].x, inputs[size_t(h)].y, x, y), bound_, x, y)) return false;
  return work_[f].input->first.empty() || NearInput(f, x, y);
}

std::pair<double, double> Integrator::InputPlace(uint32_t f, const WorkVertex& v) const {
  const std::vector<IntegrationVertex>& inputs = work_[f].inputs;
  if (v.home >= 0) {
    // The front home is the vertex's own input vertex, as KeepFirst and TakeHomes append behind
    // it.
    const IntegrationVertex& own = inputs[size_t(homes_[size_t(v.home)].front())];
    return {own.x, own.y};
  }
  if (v.source >= 0) return Foot(inputs[size_t(v.source)], inputs[size_t(v.source) + 1], v.x, v.y);
  return {v.x, v.y};
}

bool Integrator::SegmentAdmits(const Place& segment, double x, double y) const {
  return SourceAdmits(segment.feature, work_[segment.feature].parts[segment.part][segment.index].source, x, y);
}

bool Integrator::GroupAdmits(std::span<const Place> group, double x, double y) const {
  return std::all_of(group.begin(), group.end(), [&](const Place& p) {
    return Admits(p.feature, work_[p.feature].parts[p.part][p.index], x, y);
  });
}

// Projects (x, y) onto the disk of radius `radius` around (cx, cy) when it lies outside.
void ProjectOntoDisk(double cx, double cy, double radius, double& x, double& y) {
  // With centre (0, 0) and radius 1, (3, 4) lies at distance 5 and goes to (0.6, 0.8). Points
  // within the radius return first, so `d` is not zero in the division.
  const double d = Distance(cx, cy, x, y);
  if (d <= radius) return;
  x = cx + (x - cx) * radius / d, y = cy + (y - cy) * radius / d;
}

// Projects onto one reach after another, since satisfying one may break another, for up to 16
// rounds. The projections use tolerance_ while admission uses bound_, so they just propose places
// and `admitted` decides.
bool Integrator::Reconcile(std::span<const Place> group, const Place* segment, double& x, double& y) const {
  const auto admitted = [&](double px, double py) {
    return GroupAdmits(group, px, py) && (!segment || SegmentAdmits(*segment, px, py));
  };
  if (admitted(x, y)) return true;
  // Onto the source segment's reach, by its nearest point to (px, py).
  const auto ontoSource = [&](uint32_t f, int32_t source, double& px, double& py) {
    if (source < 0) return;
    const IntegrationVertex &a = work_[f].inputs[size_t(source)], &b = work_[f].inputs[size_t(source) + 1];
    const double dx = b.x - a.x, dy = b.y - a.y, length = dx * dx + dy * dy;
    // A source segment of no length would divide by zero; its start serves as the nearest point.
    const double t = length > 0 ? std::clamp(((px - a.x) * dx + (py - a.y) * dy) / length, 0.0, 1.0) : 0.0;
    ProjectOntoDisk(a.x + t * dx, a.y + t * dy, tolerance_, px, py);
  };
  double px = x, py = y;
  for (int round = 0; round < 16; ++round) {
    for (const Place& p : group) {
      const WorkVertex& v = work_[p.feature].parts[p.part][p.index];
      // An anchored vertex admits its own place alone, and the place asked for was already
      // refused, so projecting cannot help.
      if (v.anchored) return false;
      if (v.home < 0) ontoSource(p.feature, v.source, px, py);
      else
        for (int32_t h : homes_[size_t(v.home)])
          ProjectOntoDisk(work_[p.feature].inputs[size_t(h)].x, work_[p.feature].inputs[size_t(h)].y, tolerance_, px, py);
    }
    if (segment) ontoSource(segment->feature, work_[segment->feature].parts[segment->part][segment->index].source, px, py);
    // The snapped place is tested, but the next round goes on from the unsnapped one, so rounding
    // does not hold the search in place.
    const double sx = grid_.SnapX(px), sy = grid_.SnapY(py);
    if (admitted(sx, sy)) {
      x = sx, y = sy;
      return true;
    }
  }
  return false;
}

void Integrator::TakeHomes(WorkVertex& kept, const WorkVertex& dropped) {
  // Both vertices must be of one feature, as homes index that feature's inputs. Returning on equal
  // homes also keeps the loop below from appending to the list it walks.
  if (dropped.home < 0 || dropped.home == kept.home) return;
  if (kept.home < 0) {
    kept.home = dropped.home;
    return;
  }
  std::vector<int32_t>& homes = homes_[size_t(kept.home)];
  for (int32_t h : homes_[size_t(dropped.home)])
    if (std::find(homes.begin(), homes.end(), h) == homes.end()) homes.push_back(h);
}

std::vector<Piece> Integrator::Pieces(const std::vector<bool>& which) const {
  std::vector<Piece> pieces;
  for (uint32_t f = 0; f < work_.size(); ++f) {
    if (!which[f]) continue;
    for (const WorkPart& part : work_[f].parts) {
      // Points and one-vertex parts become pieces of no length, so they too can be found near
      // other linework.
      if (!HasSegments(work_[f]) || part.size() == 1) {
        for (const WorkVertex& v : part) pieces.push_back({f, v.x, v.y, v.x, v.y});
        continue;
      }
      for (size_t i = 0; i + 1 < part.size(); ++i) pieces.push_back({f, part[i].x, part[i].y, part[i + 1].x, part[i + 1].y});
    }
  }
  return pieces;
}

void Integrator::MarkActive() {
  if (marked_) {
    MarkNearChanged();
  } else {
    MarkAll();
    marked_ = true;
  }
  // Cleared after the marking, which reads it, so that the coming pass records its own changes
  // afresh.
  changed_.assign(work_.size(), false);
}

// Pieces that share an end meet there, which integrating leaves alone; they may meet otherwise
// only where an end of one lies within the tolerance of the other (MayMeet). So the pieces are
// looked at in two ways, neither trying the pairs of pieces that share an end (the spokes of a
// vertex of many): pieces that share no end, by their boxes; and ends within the tolerance of a
// piece not ending there, each end point once, with every piece that ends there.
void Integrator::MarkAll() {
  pieces_ = Pieces(std::vector<bool>(work_.size(), true));
  NumberPieceEnds();
  active_.assign(work_.size(), false);
  inactive_ = work_.size();
  // Stops once no feature is left to mark.
  for (size_t i = 0; i < pieces_.size() && inactive_ > 0; ++i) {
    const Piece& piece = pieces_[i];
    const double length = Distance(piece.ax, piece.ay, piece.bx, piece.by);
    // A length of zero is left out: a lone point is no short segment and needs no work by itself.
    if (length > 0 && length <= tolerance_) Mark(piece.feature);
    MarkMeetingApart(piece, pieceEnds_[i]);
  }
  // Both sides of a near miss are marked: MarkNearPoint takes the pieces close by, and this loop
  // the features ending at the point.
  for (size_t k = 0; k < endPoints_.size() && inactive_ > 0; ++k)
    if (MarkNearPoint(endPoints_[k].first, endPoints_[k].second))
      for (uint32_t f : endFeatures_[k]) Mark(f);
  // Recorded even if the loops stopped early; inactive_ is then 0, and MarkNearChanged returns
  // before consulting these sets.
  for (const Piece& piece : pieces_) lookedUpPieces_.insert({piece.ax, piece.ay, piece.bx, piece.by});
  for (const auto& [x, y] : endPoints_) lookedUpPoints_.insert({x, y, x, y});
}

void Integrator::NumberPieceEnds() {
  std::vector<std::pair<double, double>> points;
  points.reserve(2 * pieces_.size());
  for (const Piece& piece : pieces_) points.insert(points.end(), {{piece.ax, piece.ay}, {piece.bx, piece.by}});
  pieceEnds_ = NumberEnds(points);
  // Pieces (0,0)-(1,0) and (1,0)-(2,0) give the points (0,0), (1,0), (2,0) and the ends {0, 1} and
  // {1, 2}. This order must match the numbering, as pieceEnds_ indexes endFeatures_ and numberOf
  // searches here.
  endPoints_ = points;  // ascending and each once, as numbered
  std::sort(endPoints_.begin(), endPoints_.end());
  endPoints_.erase(std::unique(endPoints_.begin(), endPoints_.end()), endPoints_.end());
  endFeatures_.assign(endPoints_.size(), {});
  std::vector<Box> boxes;
  boxes.reserve(pieces_.size());
  for (size_t i = 0; i < pieces_.size(); ++i) {
    const auto [a, b] = pieceEnds_[i];
    endFeatures_[a].push_back(pieces_[i].feature);
    // A lone vertex has one end twice and is listed once. A feature may still repeat at a point
    // where several of its pieces end, which Mark ignores.
    if (b != a) endFeatures_[b].push_back(pieces_[i].feature);
    boxes.push_back(pieces_[i].Bounds(0));
  }
  pieceIndex_ = std::make_unique<BoxIndex>(boxes, pieceEnds_);
  std::vector<Box> ends;
  ends.reserve(endPoints_.size());
  for (const auto& [x, y] : endPoints_) ends.push_back({x, y, x, y});
  endIndex_ = std::make_unique<BoxIndex>(ends);
}

bool Integrator::MarkNearPoint(double x, double y) {
  bool near = false;
  pieceIndex_->Visit({x - tolerance_, y - tolerance_, x + tolerance_, y + tolerance_}, [&](size_t j) {
    const Piece& piece = pieces_[j];
    // Pieces ending exactly at the point already share it, so they are no near miss.
    if (piece.HasEnd(x, y) || piece.DistanceTo(x, y) > tolerance_) return;
    Mark(piece.feature);
    near = true;
  });
  return near;
}

void Integrator::MarkMeetingApart(const Piece& piece, const BoxEnds& ends) {
  pieceIndex_->VisitApart(piece.Bounds(tolerance_), ends, [&](size_t j) {
    // With both features marked there is nothing to gain, so the costlier MayMeet is skipped.
    if ((active_[piece.feature] && active_[pieces_[j].feature]) || !MayMeet(piece, pieces_[j], tolerance_)) return;
    Mark(piece.feature), Mark(pieces_[j].feature);
  });
}

// A feature left alone so far has not changed since MarkAll: its pieces there, and their index,
// still hold, so the pieces that moved are looked up in it (a few, where the pieces left alone are
// most of the features), in the two ways of MarkAll. A piece or an end point looked up before (in
// MarkAll, or as it moved in an earlier pass) is not looked up again: a changed feature of many parts
// keeps most of its pieces from pass to pass.
void Integrator::MarkNearChanged() {
  for (size_t f = 0; f < work_.size(); ++f)
    if (changed_[f]) Mark(f);
  if (inactive_ == 0) return;  // nothing left to mark
  const std::vector<Piece> moved = Pieces(changed_);
  std::vector<std::pair<double, double>> movedEnds;
  const auto numberOf = [&](double x, double y) {
    const auto at = std::lower_bound(endPoints_.begin(), endPoints_.end(), std::pair(x, y));
    // Matches exact coordinates: an end moved to a place where no piece ended in MarkAll gets
    // kNoEnd and counts as shared with none.
    return at != endPoints_.end() && *at == std::pair(x, y) ? uint32_t(at - endPoints_.begin()) : BoxEnds::kNoEnd;
  };
  std::vector<bool> endDone(endPoints_.size(), false);
  for (const Piece& piece : moved) {
    if (!lookedUpPieces_.insert({piece.ax, piece.ay, piece.bx, piece.by}).second) continue;
    MarkMeetingApart(piece, {numberOf(piece.ax, piece.ay), numberOf(piece.bx, piece.by)});
    movedEnds.insert(movedEnds.end(), {{piece.ax, piece.ay}, {piece.bx, piece.by}});
    // The ends of unchanged pieces within the tolerance of the moved one, which does not end there.
    endIndex_->Visit(piece.Bounds(tolerance_), [&](size_t k) {
      const auto& [x, y] = endPoints_[k];
      if (endDone[k] || piece.HasEnd(x, y) || piece.DistanceTo(x, y) > tolerance_) return;
      // Several moved pieces may pass one end point; its features need marking once.
      endDone[k] = true;
      for (uint32_t f : endFeatures_[k]) Mark(f);
    });
  }
  // The unchanged pieces within the tolerance of an end of a moved one, not ending there.
  std::sort(movedEnds.begin(), movedEnds.end());
  movedEnds.erase(std::unique(movedEnds.begin(), movedEnds.end()), movedEnds.end());
  for (const auto& [x, y] : movedEnds)
    if (lookedUpPoints_.insert({x, y, x, y}).second) MarkNearPoint(x, y);
}

std::vector<Place> Integrator::Segments() const {
  std::vector<Place> segments;
  for (uint32_t f = 0; f < work_.size(); ++f) {
    if (!HasSegments(work_[f]) || !active_[f]) continue;
    for (uint32_t p = 0; p < work_[f].parts.size(); ++p) {
      const WorkPart& part = work_[f].parts[p];
      // Segments of no length are skipped, as Along divides by the squared length.
      for (uint32_t i = 0; i + 1 < part.size(); ++i)
        if (!SameXY(part[i], part[i + 1])) segments.push_back({f, p, i});
    }
  }
  return segments;
}

std::vector<Place> Integrator::Vertices() const {
  std::vector<Place> vertices;
  for (uint32_t f = 0; f < work_.size(); ++f) {
    if (!active_[f]) continue;
    const bool rings = work_[f].input->shape == IntegrationShape::kPolygon;
    for (uint32_t p = 0; p < work_[f].parts.size(); ++p) {
      // A closed ring of 5 vertices yields 4. An empty ring subtracts nothing, which would
      // otherwise wrap the unsigned count.
      const uint32_t count = uint32_t(work_[f].parts[p].size()) - (rings && !work_[f].parts[p].empty());
      for (uint32_t i = 0; i < count; ++i) vertices.push_back({f, p, i});
    }
  }
  return vertices;
}

void Integrator::CloseRings() {
  for (WorkFeature& f : work_) {
    if (f.input->shape != IntegrationShape::kPolygon) continue;
    // Copies the position alone; the closing vertex keeps its own Z and M.
    for (WorkPart& ring : f.parts)
      if (!ring.empty()) ring.back().x = ring.front().x, ring.back().y = ring.front().y;
  }
}

bool Integrator::PointOnSegment(const WorkVertex& a, const WorkVertex& b, double x, double y, double& t,
                                WorkVertex& out) const {
  // `t` and `out` are set on success alone. The snapped place must be in the area, while `t` comes
  // from the unsnapped one: Z from 10 to 20 at t = 0.25 gives 12.5. The new vertex takes a's
  // source, because the second half still lies on the same input segment.
  const double sx = grid_.SnapX(x), sy = grid_.SnapY(y);
  if (!area_.Covers(sx, sy)) return false;
  t = Along(a, b, x, y);
  out = {sx, sy, a.z + t * (b.z - a.z), a.m + t * (b.m - a.m), a.source, false, -1};
  return true;
}

// Drops vertices that repeat the one before them; the segment that started at the dropped vertex now
// starts at the one before. True when one was dropped.
bool Integrator::DropRepeats() {
  bool dropped = false;
  for (size_t index = 0; index < work_.size(); ++index) {
    WorkFeature& f = work_[index];
    if (!HasSegments(f)) continue;
    for (WorkPart& part : f.parts) {
      WorkPart kept;
      kept.reserve(part.size());
      for (const WorkVertex& v : part) {
        if (!kept.empty() && SameXY(kept.back(), v)) {
          // If sources 0, 1, -1 belong to A, B, C and B repeats A, A is kept with source 1, that
          // of the segment to C. A repeated last vertex hands on -1, so the new end starts no
          // segment.
          kept.back().source = v.source;
          TakeHomes(kept.back(), v);
          changed_[index] = true;
          dropped = true;
          continue;
        }
        kept.push_back(v);
      }
      part.swap(kept);
    }
  }
  return dropped;
}

// Includes closing vertices and inactive features, unlike Vertices.
size_t Integrator::VertexCount() const {
  size_t count = 0;
  for (const WorkFeature& f : work_)
    for (const WorkPart& part : f.parts) count += part.size();
  return count;
}

void Integrator::Emit(std::vector<IntegratedFeature>& integrated) const {
  integrated.clear();
  integrated.reserve(work_.size());
  for (const WorkFeature& f : work_) {
    // Added even if no part survives, so results line up with the input features by index.
    IntegratedFeature& out = integrated.emplace_back();
    const IntegrationShape shape = f.input->shape;
    for (const WorkPart& part : f.parts) {
      if (shape == IntegrationShape::kLines && part.size() < 2) continue;
      // A closed ring needs four vertices. The area is signed and compared with zero, so rings of
      // either direction stay, while one running out and back over itself is left out.
      if (shape == IntegrationShape::kPolygon && (part.size() < 4 || RingArea(part) == 0)) continue;
      auto& vertices = out.parts.emplace_back();
      vertices.reserve(part.size());
      for (const WorkVertex& v : part) vertices.push_back({v.x, v.y, v.z, v.m});
      if (shape == IntegrationShape::kPoints) continue;
      // Runs parallel to out.parts for lines and polygons, with one entry fewer than the part has
      // vertices; points get none.
      auto& sources = out.sourceSegments.emplace_back();
      for (size_t i = 0; i + 1 < part.size(); ++i) sources.push_back(part[i].source);
    }
    // A feature whose input parts were all empty had nothing to lose and does not count as
    // collapsed.
    out.collapsed = out.parts.empty() && shape != IntegrationShape::kPoints &&
                    std::any_of(f.input->parts.begin(), f.input->parts.end(), [](const auto& p) { return !p.empty(); });
    out.changed = out.collapsed || !SameParts(out.parts, f.input->parts);
  }
}

}  // namespace feature_integration_detail

}  // namespace topoengine
