/*
 * Takes GEOS geometries apart into simple members, line ends and plain two-point segments, and
 * answers nearness and overlap questions on them. Member pointers are borrowed from the geometry
 * they came from, while whatever is built here is held by an owning pointer that carries the GEOS
 * context. Collinear linework passes through three steps in a fixed order: AddStretchAlong
 * collects stretches of one segment, Joined sorts and merges them into pairs of cuts, and CutInto
 * turns those pairs into pieces. The rounding functions supply the one allowance that the segment
 * tests share. EnvelopeIndex first narrows by envelope, then measures real distance, caching what
 * it prepares by position.
 */
#include "topoengine/rule_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "topoengine/segment_sides.h"

namespace topoengine::rules {

namespace rule_geometry_detail {

// Collection types answer -1, which matches none of the dimensions 0, 1 and 2; CollectMembers
// opens collections before it asks.
int DimensionOf(int typeId) {
  switch (typeId) {
    case GEOS_POINT: return 0;
    case GEOS_LINESTRING:
    case GEOS_LINEARRING: return 1;
    case GEOS_POLYGON: return 2;
    default: return -1;
  }
}

// Walks depth first, so members come out in the order they are stored, however deeply collections
// are nested. The comparison with GEOS_MULTIPOINT relies on GEOS numbering its simple types below
// its collection types.
void CollectMembers(GEOSContextHandle_t context, const GEOSGeometry* geometry, int dimension,
                    std::vector<const GEOSGeometry*>* members) {
  const int type = GEOSGeomTypeId_r(context, geometry);
  if (type < 0) throw GeometryFailure();
  if (type >= GEOS_MULTIPOINT) {
    const int count = GEOSGetNumGeometries_r(context, geometry);
    for (int i = 0; i < count; ++i) CollectMembers(context, GEOSGetGeometryN_r(context, geometry, i), dimension, members);
    return;
  }
  if (DimensionOf(type) == dimension && GEOSisEmpty_r(context, geometry) == 0) members->push_back(geometry);
}

// A ring or line as an owned line string.
GEOSGeometry* AsLineString(GEOSContextHandle_t context, const GEOSGeometry* line) {
  const GEOSCoordSequence* sequence = GEOSGeom_getCoordSeq_r(context, line);
  // The sequence still belongs to `line`, and the new line string takes ownership of the one it is
  // given, so it must get a clone.
  GEOSCoordSequence* copy = sequence ? GEOSCoordSeq_clone_r(context, sequence) : nullptr;
  if (!copy) throw GeometryFailure();
  GEOSGeometry* result = GEOSGeom_createLineString_r(context, copy);
  if (!result) throw GeometryFailure();
  return result;
}

// A collection of type `type` taking ownership of `parts`.
geometry::GeosPtr MakeCollection(GEOSContextHandle_t context, int type, std::vector<geometry::GeosPtr> parts) {
  // The raw array only lends the pointers for the call; `parts` keeps owning them until GEOS has
  // answered a collection. With no parts the result is an empty collection of the asked type.
  std::vector<GEOSGeometry*> raw;
  raw.reserve(parts.size());
  for (geometry::GeosPtr& part : parts) raw.push_back(part.get());
  GEOSGeometry* collection =
      GEOSGeom_createCollection_r(context, type, raw.data(), static_cast<unsigned>(raw.size()));
  if (!collection) throw GeometryFailure();
  for (geometry::GeosPtr& part : parts) part.release();  // now the collection's
  return geometry::GeosPtr(collection, geometry::GeosDeleter{context});
}

}  // namespace rule_geometry_detail

using namespace rule_geometry_detail;

geometry::GeosPtr Own(GEOSContextHandle_t context, GEOSGeometry* geometry) {
  if (!geometry) throw GeometryFailure();
  return geometry::GeosPtr(geometry, geometry::GeosDeleter{context});
}

std::vector<const GEOSGeometry*> Members(GEOSContextHandle_t context, const GEOSGeometry* geometry, int dimension) {
  std::vector<const GEOSGeometry*> members;
  // A null geometry gives an empty list, so callers need no test of their own.
  if (geometry) CollectMembers(context, geometry, dimension, &members);
  return members;
}

std::vector<geometry::GeosPtr> CopyAll(GEOSContextHandle_t context, const std::vector<const GEOSGeometry*>& members) {
  std::vector<geometry::GeosPtr> copies;
  copies.reserve(members.size());
  // Each clone is owned before the next is made, so a failure midway frees the earlier copies.
  for (const GEOSGeometry* member : members) copies.push_back(Own(context, GEOSGeom_clone_r(context, member)));
  return copies;
}

geometry::GeosPtr Linework(GEOSContextHandle_t context, const GEOSGeometry* geometry, int dimension) {
  std::vector<geometry::GeosPtr> lines;
  if (dimension == 1) {
    for (const GEOSGeometry* line : Members(context, geometry, 1)) lines.push_back(Own(context, AsLineString(context, line)));
  }
  // Any dimension other than 2 is turned into -1, which no member has, so lines asked with
  // dimension 1 do not also bring in polygon rings.
  for (const GEOSGeometry* polygon : Members(context, geometry, dimension == 2 ? 2 : -1)) {
    lines.push_back(Own(context, AsLineString(context, GEOSGetExteriorRing_r(context, polygon))));
    const int holes = GEOSGetNumInteriorRings_r(context, polygon);
    for (int i = 0; i < holes; ++i)
      lines.push_back(Own(context, AsLineString(context, GEOSGetInteriorRingN_r(context, polygon, i))));
  }
  return MakeCollection(context, GEOS_MULTILINESTRING, std::move(lines));
}

geometry::GeosPtr HoleLines(GEOSContextHandle_t context, const GEOSGeometry* geometry) {
  std::vector<geometry::GeosPtr> lines;
  for (const GEOSGeometry* polygon : Members(context, geometry, 2)) {
    const int holes = GEOSGetNumInteriorRings_r(context, polygon);
    for (int i = 0; i < holes; ++i)
      lines.push_back(Own(context, AsLineString(context, GEOSGetInteriorRingN_r(context, polygon, i))));
  }
  return MakeCollection(context, GEOS_MULTILINESTRING, std::move(lines));
}

// Ends come in pairs, start then end, line by line. Where two lines share an end the point appears
// once for each, so a caller can count how many ends meet there.
std::vector<geometry::GeosPtr> LineEnds(GEOSContextHandle_t context, const GEOSGeometry* geometry) {
  std::vector<geometry::GeosPtr> ends;
  for (const GEOSGeometry* line : Members(context, geometry, 1)) {
    if (GEOSisClosed_r(context, line) == 1) continue;
    ends.push_back(Own(context, GEOSGeomGetStartPoint_r(context, line)));
    ends.push_back(Own(context, GEOSGeomGetEndPoint_r(context, line)));
  }
  return ends;
}

geometry::GeosPtr Collect(GEOSContextHandle_t context, const std::vector<const GEOSGeometry*>& members) {
  return MakeCollection(context, GEOS_GEOMETRYCOLLECTION, CopyAll(context, members));
}

// Merging first lets the buffer work on one shape without overlaps. With no tolerance the union
// itself comes back, so lines stay lines and points stay points rather than becoming polygons. The
// 8 is the number of chords per quarter circle: each spans 11.25 degrees, so around a rounded
// corner the grown edge lies up to about 0.5% of the tolerance inside the true arc.
geometry::GeosPtr Near(GEOSContextHandle_t context, const std::vector<const GEOSGeometry*>& members, double tolerance) {
  geometry::GeosPtr merged = Own(context, GEOSUnaryUnion_r(context, Collect(context, members).get()));
  if (tolerance <= 0.0 || GEOSisEmpty_r(context, merged.get()) == 1) return merged;
  return Own(context, GEOSBuffer_r(context, merged.get(), tolerance, 8));
}

bool Within(GEOSContextHandle_t context, const GEOSGeometry* a, const GEOSGeometry* b, double tolerance) {
  // A negative tolerance counts as 0, which asks whether the two touch. The answer 2 is GEOS's
  // error code and must not be read as true.
  const char answer = GEOSDistanceWithin_r(context, a, b, std::max(tolerance, 0.0));
  if (answer == 2) throw GeometryFailure();
  return answer == 1;
}

std::vector<Segment> SegmentsOf(GEOSContextHandle_t context, const GEOSGeometry* shape) {
  std::vector<Segment> segments;
  const std::vector<const GEOSGeometry*> parts = Members(context, shape, 1);
  for (size_t part = 0; part < parts.size(); ++part) {
    const GEOSCoordSequence* sequence = GEOSGeom_getCoordSeq_r(context, parts[part]);
    unsigned size = 0;
    if (!sequence || !GEOSCoordSeq_getSize_r(context, sequence, &size)) throw GeometryFailure();
    const bool closed = GEOSisClosed_r(context, parts[part]) == 1;
    // Written as i + 1 < size because `size` is unsigned: size - 1 would wrap round for an empty
    // sequence. A line of 4 vertices gives indexes 0 to 2 with partSegments 3. Segments without
    // length are kept, so users that divide by the length must test HasLength first.
    for (unsigned i = 0; i + 1 < size; ++i) {
      Segment segment{};
      if (!GEOSCoordSeq_getXY_r(context, sequence, i, &segment.x0, &segment.y0) ||
          !GEOSCoordSeq_getXY_r(context, sequence, i + 1, &segment.x1, &segment.y1))
        throw GeometryFailure();
      segment.part = part;
      segment.index = i;
      segment.partSegments = size - 1;
      segment.closedPart = closed;
      segments.push_back(segment);
    }
  }
  return segments;
}

int SideOf(const Segment& s, double x, double y) { return SideOfLine(s.x0, s.y0, s.x1, s.y1, x, y); }

geometry::GeosPtr LineOf(GEOSContextHandle_t context, const Segment& s) {
  // Two coordinates in two dimensions, so any Z of the source line is not carried over. The line
  // string takes ownership of the sequence.
  GEOSCoordSequence* sequence = GEOSCoordSeq_create_r(context, 2, 2);
  if (!sequence) throw GeometryFailure();
  GEOSCoordSeq_setXY_r(context, sequence, 0, s.x0, s.y0);
  GEOSCoordSeq_setXY_r(context, sequence, 1, s.x1, s.y1);
  return Own(context, GEOSGeom_createLineString_r(context, sequence));
}

geometry::GeosPtr LinesOf(GEOSContextHandle_t context, const std::vector<Segment>& segments) {
  std::vector<geometry::GeosPtr> lines;
  for (const Segment& s : segments) lines.push_back(LineOf(context, s));
  return MakeCollection(context, GEOS_MULTILINESTRING, std::move(lines));
}

double RoundingOf(const Segment& s, double gridStep) {
  return std::max(RoundingAt(s.x0, s.y0, gridStep), RoundingAt(s.x1, s.y1, gridStep));
}

double RoundingAt(double x, double y, double gridStep) {
  // The greater of the grid step and 2^-46 of the larger coordinate. At a coordinate of 1,000,000
  // the second is about 1.4e-8, so a grid step of 0.001 decides; without a grid the coordinate
  // does. The smallest normal double keeps the result above zero even at the origin.
  return std::max(gridStep, 0x1p-46 * std::max(std::fabs(x), std::fabs(y)) + std::numeric_limits<double>::min());
}

double RoundingOf(const Box& box, double gridStep) {
  // Takes the largest absolute x and y found on the box, since the rounding grows with distance
  // from the origin; the result therefore covers each point inside.
  return RoundingAt(std::max(std::fabs(box.xmin), std::fabs(box.xmax)), std::max(std::fabs(box.ymin), std::fabs(box.ymax)),
                    gridStep);
}

bool WiderThanRounding(GEOSContextHandle_t context, const GEOSGeometry* piece, double gridStep) {
  const double rounding = RoundingOf(EnvelopeOf(context, piece), gridStep);
  // A negative buffer eats in from both sides, so half the rounding on each side removes a strip
  // up to one full rounding wide. With a rounding of 0.001, a strip 0.0008 wide vanishes, while
  // one 0.002 wide leaves about 0.001.
  const char empty = GEOSisEmpty_r(context, Own(context, GEOSBuffer_r(context, piece, -rounding / 2, 8)).get());
  if (empty == 2) throw GeometryFailure();
  return empty == 0;
}

double DistanceTo(const Segment& t, double x, double y) { return DistanceToSegment(t.x0, t.y0, t.x1, t.y1, x, y); }

bool AddEndsOnEachOther(const Segment& a, const Segment& b, double gridStep, std::vector<std::pair<double, double>>& points) {
  const double rounding = std::max(RoundingOf(a, gridStep), RoundingOf(b, gridStep));
  // Remembered because `points` may already hold finds from other pairs, which must not make this
  // pair answer true.
  const size_t before = points.size();
  // Tests the ends of `a` against `b`, then those of `b` against `a`. For (0,0)-(10,0) and
  // (4,0)-(4,5) only (4,0) is added. An end that both segments share is added twice, so callers
  // must cope with duplicates.
  for (const auto& [s, t] : {std::pair{&a, &b}, std::pair{&b, &a}})
    for (const auto& [x, y] : {std::pair{s->x0, s->y0}, std::pair{s->x1, s->y1}})
      if (DistanceTo(*t, x, y) <= rounding) points.emplace_back(x, y);
  return points.size() > before;
}

namespace rule_geometry_detail {

// Whether (x, y) lies within a rounding of the line through `s` (of some length), given that rounding
// times the length of `s`.
bool OnLineOf(const Segment& s, double x, double y, double roundingByLength) {
  // The cross product is the distance from the line times the length of `s`, so comparing it with
  // rounding times length saves a division. A segment without length would make both sides 0 and
  // accept any point.
  return std::fabs((s.x1 - s.x0) * (y - s.y0) - (s.y1 - s.y0) * (x - s.x0)) <= roundingByLength;
}

// The place of (x, y) projected on `s` (0 at its start, 1 at its end), with the point itself; its
// start and end exactly.
Cut PlaceOn(const Segment& s, double x, double y) {
  // The ends are answered without arithmetic so that they compare as exactly 0 and 1. Other points
  // may fall below 0 or above 1, and `s` must have length, or the division below has a zero
  // divisor.
  if (x == s.x0 && y == s.y0) return {0, x, y};
  if (x == s.x1 && y == s.y1) return {1, x, y};
  const double dx = s.x1 - s.x0, dy = s.y1 - s.y0;
  return {((x - s.x0) * dx + (y - s.y0) * dy) / (dx * dx + dy * dy), x, y};
}

}  // namespace rule_geometry_detail

void AddStretchAlong(const Segment& s, const Segment& t, double gridStep, Stretches& stretches) {
  if (!HasLength(t)) return;
  const double rounding = std::max(RoundingOf(s, gridStep), RoundingOf(t, gridStep));
  const double byT = rounding * std::hypot(t.x1 - t.x0, t.y1 - t.y0);
  // Either segment lying on the other's line is enough. With a rounding of 0.001, take `s`
  // (0,0)-(100,0) and `t` (10,0)-(11,0.0005): the slight tilt of `t`, drawn out to x = 100, misses
  // `s` by about 0.045, yet both ends of `t` lie on the line of `s`, so the second test accepts
  // the pair.
  if (!(OnLineOf(t, s.x0, s.y0, byT) && OnLineOf(t, s.x1, s.y1, byT))) {
    const double byS = rounding * std::hypot(s.x1 - s.x0, s.y1 - s.y0);
    if (!(OnLineOf(s, t.x0, t.y0, byS) && OnLineOf(s, t.x1, t.y1, byS))) return;
  }
  Cut a = PlaceOn(s, t.x0, t.y0), b = PlaceOn(s, t.x1, t.y1);
  // `t` may run against `s`, so its places are put in ascending order and then clipped to `s`. For
  // `s` (0,0)-(10,0) and `t` (12,0)-(4,0), the places 1.2 and 0.4 become 0.4 to 1. If `t` lies
  // wholly beyond an end or only touches it, the clipped start is not below the end and nothing is
  // added.
  if (a.at > b.at) std::swap(a, b);
  if (a.at < 0) a = {0, s.x0, s.y0};
  if (b.at > 1) b = {1, s.x1, s.y1};
  if (a.at < b.at) stretches.emplace_back(a, b);
}

std::vector<Cut> Joined(Stretches& stretches) {
  // Sorting by start, done in the caller's own vector, means each stretch needs comparing only
  // with the last pair kept.
  std::sort(stretches.begin(), stretches.end(), [](const auto& p, const auto& q) { return p.first.at < q.first.at; });
  std::vector<Cut> cuts;
  for (const auto& [a, b] : stretches) {
    // The back of `cuts` is the end of the last pair. Stretches 0.1-0.4, 0.3-0.6 and 0.8-0.9 give
    // 0.1, 0.6, 0.8, 0.9; ones that merely touch are joined too, and one lying inside the last
    // pair changes nothing.
    if (!cuts.empty() && a.at <= cuts.back().at) {
      if (b.at > cuts.back().at) cuts.back() = b;
      continue;
    }
    cuts.push_back(a), cuts.push_back(b);
  }
  return cuts;
}

// `cuts` must be as Joined leaves them: an even count, ascending and apart. `s` must not be an
// element of `into`, because appending can move the elements while `s` is still being read.
void CutInto(const Segment& s, const std::vector<Cut>& cuts, bool on, std::vector<Segment>& into) {
  const auto add = [&](const Cut& from, const Cut& to) {
    // Drops pieces without length, such as the one before a cut that begins at 0.
    if (to.at <= from.at) return;
    // Copies the whole segment first, so a piece keeps the part and index of the segment it was
    // cut from.
    Segment& piece = into.emplace_back(s);
    piece.x0 = from.x, piece.y0 = from.y, piece.x1 = to.x, piece.y1 = to.y;
  };
  if (on) {
    for (size_t k = 0; k < cuts.size(); k += 2) add(cuts[k], cuts[k + 1]);
    return;
  }
  Cut from{0, s.x0, s.y0};
  // Walks the gaps: each piece runs from the end of the previous pair to the start of this one. A
  // single pair 0.2-0.5 gives 0-0.2 here and 0.5-1 after the loop; no cuts at all give the whole
  // segment.
  for (size_t k = 0; k < cuts.size(); k += 2) add(from, cuts[k]), from = cuts[k + 1];
  add(from, {1, s.x1, s.y1});
}

Box EnvelopeOf(GEOSContextHandle_t context, const GEOSGeometry* geometry) {
  Box box{};
  if (!GEOSGeom_getXMin_r(context, geometry, &box.xmin) || !GEOSGeom_getYMin_r(context, geometry, &box.ymin) ||
      !GEOSGeom_getXMax_r(context, geometry, &box.xmax) || !GEOSGeom_getYMax_r(context, geometry, &box.ymax))
    throw GeometryFailure();
  return box;
}

bool SharesArea(const Box& a, const Box& b) {
  // Strict comparisons leave out boxes that only touch: x ranges 0-5 and 5-9 give 5 < 5, which is
  // false.
  return std::max(a.xmin, b.xmin) < std::min(a.xmax, b.xmax) && std::max(a.ymin, b.ymin) < std::min(a.ymax, b.ymax);
}

EnvelopeIndex::EnvelopeIndex(GEOSContextHandle_t context, std::vector<const GEOSGeometry*> geometries)
    : context_(context), geometries_(std::move(geometries)), envelopes_(geometries_.size()) {
  std::vector<Box> boxes;
  for (size_t i = 0; i < geometries_.size(); ++i) {
    if (GEOSisEmpty_r(context_, geometries_[i]) != 0) continue;
    envelopes_[i] = EnvelopeOf(context_, geometries_[i]);
    boxes.push_back(envelopes_[i]);
    // The index numbers only the boxes it was given. For a list whose second of three geometries
    // is empty, box 1 is the third geometry, and `positions_` {0, 2} leads back to it.
    positions_.push_back(i);
  }
  index_ = std::make_unique<BoxIndex>(boxes);
}

std::vector<size_t> EnvelopeIndex::Candidates(const GEOSGeometry* geometry, double tolerance) const {
  std::vector<size_t> found = CandidatesInAnyOrder(geometry, tolerance);
  // Makes the answer independent of the order in which the index visits its boxes.
  std::sort(found.begin(), found.end());
  return found;
}

std::vector<size_t> EnvelopeIndex::CandidatesInAnyOrder(const GEOSGeometry* geometry, double tolerance) const {
  std::vector<size_t> found;
  if (positions_.empty() || GEOSisEmpty_r(context_, geometry) != 0) return found;
  const Box box = EnvelopeOf(context_, geometry);
  const double grow = std::max(tolerance, 0.0);
  // Growing the box on both axes also lets in envelopes lying diagonally up to about 1.41
  // tolerances away. A candidate is therefore only a possibility, and Reaches settles the real
  // distance.
  index_->Visit({box.xmin - grow, box.ymin - grow, box.xmax + grow, box.ymax + grow},
                [&](size_t k) { found.push_back(positions_[k]); });
  return found;
}

bool EnvelopeIndex::SurelyOffItsSegment(size_t position, const GEOSGeometry* point, double tolerance) const {
  if (segments_.empty()) segments_.resize(geometries_.size());
  OneSegment& segment = segments_[position];
  if (!segment.known) {
    // Set before the geometry is looked at, so one that is not a two-vertex line is examined once
    // and then remembered as such through `is`.
    segment.known = true;
    const GEOSGeometry* line = geometries_[position];
    const GEOSCoordSequence* sequence =
        GEOSGeomTypeId_r(context_, line) == GEOS_LINESTRING ? GEOSGeom_getCoordSeq_r(context_, line) : nullptr;
    unsigned size = 0;
    segment.is = sequence && GEOSCoordSeq_getSize_r(context_, sequence, &size) && size == 2 &&
                 GEOSCoordSeq_getXY_r(context_, sequence, 0, &segment.x0, &segment.y0) &&
                 GEOSCoordSeq_getXY_r(context_, sequence, 1, &segment.x1, &segment.y1);
  }
  double x, y;
  // The distance to the endless line is at most that to the segment, so being far from the line
  // proves being far from the segment. The reverse does not hold: (20,0) lies on the line of
  // (0,0)-(10,0) but 10 from the segment, so false here means only that GEOS must be asked.
  return segment.is && GEOSGeomGetX_r(context_, point, &x) && GEOSGeomGetY_r(context_, point, &y) &&
         SurelyFartherFromLine(segment.x0, segment.y0, segment.x1, segment.y1, x, y, tolerance);
}

bool EnvelopeIndex::Reaches(size_t position, const GEOSGeometry* other, double tolerance) const {
  const double reach = std::max(tolerance, 0.0);
  const bool point = GEOSGeomTypeId_r(context_, other) == GEOS_POINT && GEOSisEmpty_r(context_, other) == 0;
  // Comes before the preparing below, so a two-vertex line whose points are all ruled out here is
  // never prepared.
  if (point && SurelyOffItsSegment(position, other, reach)) return false;
  // This const method fills caches without a lock, so one index must not be asked from several
  // threads at once.
  if (prepared_.empty()) prepared_.resize(geometries_.size());
  OwnedPrepared& prepared = prepared_[position];
  if (!prepared) {
    prepared = OwnedPrepared(GEOSPrepare_r(context_, geometries_[position]), PreparedDeleter{context_});
    if (!prepared) throw GeometryFailure();
  }
  // A point takes the distance through the prepared shape's index of its segments (and its point
  // location, for a polygon): the test of a distance within walks every segment of the shape for
  // each point, the square of the work for thousands of points on a shape of thousands of vertices.
  // Both take the least of the same distances to a segment.
  if (point) {
    double distance = 0;
    if (!GEOSPreparedDistance_r(context_, prepared.get(), other, &distance)) throw GeometryFailure();
    return distance <= reach;
  }
  const char answer = GEOSPreparedDistanceWithin_r(context_, prepared.get(), other, reach);
  if (answer == 2) throw GeometryFailure();
  return answer == 1;
}

}  // namespace topoengine::rules
