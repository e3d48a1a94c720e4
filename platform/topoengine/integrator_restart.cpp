#include "topoengine/integrator.h"

namespace topoengine {

namespace feature_integration_detail {

void Integrator::AdmittedByAll(const std::vector<Place>& members, double& x, double& y) const {
  double px = x, py = y;
  if (!GroupAdmits(members, x, y) && Reconcile(members, nullptr, px, py) && Distance(px, py, x, y) <= tolerance_)
    x = px, y = py;
}

void Integrator::ClearOfThoseStaying(const std::vector<Place>& members, const WorkVertex& seed,
                                     WorkVertex& place) const {
  if (place.anchored) return;
  std::vector<Place> moving, staying;
  for (const Place& p : members) (Admits(p.feature, At(p), place.x, place.y) ? moving : staying).push_back(p);
  if (!SameXY(seed, place)) {
    std::vector<Place> neighbours;
    for (const Place& p : moving) FarRingNeighbours(p, neighbours);
    for (const Place& q : neighbours)
      if (std::find(members.begin(), members.end(), q) == members.end()) staying.push_back(q);
  }
  const auto clear = [&](double x, double y) {
    return GroupAdmits(moving, x, y) && std::none_of(staying.begin(), staying.end(), [&](const Place& q) {
             return Distance(At(q).x, At(q).y, x, y) <= tolerance_;
           });
  };
  if (moving.empty() || clear(place.x, place.y)) return;
  if (double x, y; SearchAround(grid_, 2 * bound_, place.x, place.y, clear, x, y)) place.x = x, place.y = y;
}

bool Integrator::ClusterOntoSeeds() {
  std::vector<Place> seeds;
  std::vector<std::vector<Place>> apart;
  const std::vector<std::vector<Place>> clusters = Clusters(&seeds, &apart);
  // Each onto its seed, or, where it left vertices out, the place keeping apart what it did not
  // gather (KeepApart), all found before any moves. A cluster that left none out keeps a ring's
  // width at its seed: a ring neighbour of a member within the tolerance of the seed but beyond that
  // of the member was taken by a cluster before it, whose place lies beyond the tolerance of the seed.
  std::vector<WorkVertex> places;
  for (size_t c = 0; c < clusters.size(); ++c) {
    WorkVertex& place = places.emplace_back(At(seeds[c]));
    if (!place.anchored && !apart[c].empty())
      KeepApart(clusters[c], apart[c], work_[seeds[c].feature].input->xyRankWeight, place.x, place.y);
    else if (!place.anchored) AdmittedByAll(clusters[c], place.x, place.y);
    ClearOfThoseStaying(clusters[c], At(seeds[c]), place);
  }
  bool moved = false;
  for (size_t c = 0; c < clusters.size(); ++c) {
    const WorkVertex& seed = places[c];
    for (const Place& p : clusters[c]) {
      WorkVertex& v = At(p);
      if (v.anchored || SameXY(v, seed) || !Admits(p.feature, v, seed.x, seed.y)) continue;
      v.x = seed.x, v.y = seed.y;
      changed_[p.feature] = true;
      moved = true;
    }
  }
  CloseRings();
  return moved;
}

// How often Settle lets MeetSegmentsOutOfReach move vertices (each time, the passes putting places
// on segments run again). A round reads the segments once and moves at most one group past each
// segment end, so places that meet at one end one after another (the places near the spokes of a
// fan, gathering at its centre) take a round each; a round that moves and puts in nothing ends the
// step sooner.
// The cap bounds the work, not what it leaves: a place no round settled stays near its segment.
constexpr int kMeetingsOutOfReach = 16;

// The places of rings alone near another ring's segments meet them once the others have (at most
// kMeetingsOutOfReach times each): what a place of a line meets first, and what it moves, is as
// when rings were left alone.
// A segment of a polygon that would pinch it into a sliver through a place of that polygon
// (PinchesOwnPolygon) is bent through the place only after the meetings, where none joined the place
// and the segment's end.
// Why it ends: after ClusterOntoSeeds no vertex moves but in MeetSegmentsOutOfReach, at most
// 2 × kMeetingsOutOfReach times, and the places where vertices stand lie beyond the tolerance of each
// other (a cluster's place is its seed, which gathered every vertex not taken within the tolerance
// of it and was taken by no seed before it, nor, where it waited, by one after it, or, where it left
// vertices out, a member beyond the tolerance of every vertex not taken that it did not gather,
// having gathered those within the tolerance of it where no other place kept apart
// (GatherAroundMember); a new crossing is taken
// only beyond the tolerance of every vertex, and a place met out of reach, by any of its moves, or a
// vertex a segment bends off to where it stands at no place, or a ring's vertex's nearest point
// that its segment takes to keep off it (KeepOwnWidth), beyond that of every place), save the
// anchors, which stay where they were, a member that stays as it does not admit its cluster's place,
// and a cluster's place moved within the tolerance of its seed to where every member admits it,
// which may come within the tolerance of another place.
// Between two meetings, every place lies within the hull of the places, as the segments do, so there
// are finitely many. A pass that changes something puts a place on the segments of a source segment
// for the first time (FirstOnItsSource), and there are finitely many such pairs. Every vertex ends
// within MoveBound of what it stands for: it moved once onto its cluster's place where it admits it,
// and then only to places that it admits (each move of a meeting checks every vertex it moves:
// GroupAdmits or Reconcile); a vertex put in lies where its source admits it (a segment bending off
// a place, or keeping off a vertex of its ring, checks each segment it bends: SegmentAdmits).
void Integrator::Settle() {
  settling_ = true;
  MarkActive();
  ClusterOntoSeeds();
  DropRepeats();
  const auto putOnSegments = [&] {
    for (bool changed = true; changed;) {
      MarkActive();
      changed = PutOnSegments();
      DropRepeats();
    }
  };
  for (const bool betweenRings : {false, true})
    for (int meetings = 0; meetings < kMeetingsOutOfReach; ++meetings) {
      putOnSegments();
      MarkActive();
      if (!MeetSegmentsOutOfReach(betweenRings)) break;
      DropRepeats();
    }
  bendPinches_ = true;
  putOnSegments();
}

}  // namespace feature_integration_detail

}  // namespace topoengine
