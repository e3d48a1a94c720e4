#include "topoengine/integrator.h"

namespace topoengine {

namespace feature_integration_detail {

// Moves the members of one cluster together: onto the nearest anchor when the cluster holds anchors,
// else onto `onto` where given (the place near a corner that OntoCorner found), else onto the
// weighted mean of the members of the highest rank weight, snapped. True when one moved.
bool Integrator::MergeCluster(const std::vector<Place>& members, const std::vector<Place>& apart,
                              const std::optional<std::pair<double, double>>& onto) {
  std::vector<WorkVertex> anchors;
  int32_t top = INT32_MIN;
  for (const Place& p : members) {
    if (At(p).anchored) anchors.push_back(At(p));
    top = std::max(top, work_[p.feature].input->xyRankWeight);
  }
  double tx = 0, ty = 0;
  if (anchors.empty()) {
    double sx = 0, sy = 0, sw = 0, px = 0, py = 0, n = 0;
    for (const Place& p : members) {
      if (work_[p.feature].input->xyRankWeight != top) continue;
      const double w = work_[p.feature].input->weight;
      sx += w * At(p).x, sy += w * At(p).y, sw += w;
      px += At(p).x, py += At(p).y, n += 1;
    }
    tx = grid_.SnapX(sw > 0 ? sx / sw : px / n);
    ty = grid_.SnapY(sw > 0 ? sy / sw : py / n);
    if (onto) tx = onto->first, ty = onto->second;
    else KeepApart(members, apart, top, tx, ty);
    // Clusters drifting in a chain gather members that no one place keeps within reach of their
    // input, and a fan's triangle whose far corners the moves drew within the tolerance of each other
    // would go whole with its corners: the passes that move each vertex once from where it was take
    // over.
    if (!Reconcile(members, nullptr, tx, ty) || CollapsesWideInputRing(members, tx, ty)) {
      stuck_ = true;
      return false;
    }
  }
  bool moved = false;
  for (const Place& p : members) {
    WorkVertex& v = At(p);
    if (v.anchored) continue;
    if (!anchors.empty()) {
      const auto nearest =
          std::min_element(anchors.begin(), anchors.end(), [&](const WorkVertex& a, const WorkVertex& b) {
            return Distance(a.x, a.y, v.x, v.y) < Distance(b.x, b.y, v.x, v.y);
          });
      tx = nearest->x, ty = nearest->y;
    }
    if ((v.x == tx && v.y == ty) || !Admits(p.feature, v, tx, ty)) continue;
    v.x = tx, v.y = ty;
    changed_[p.feature] = true;
    moved = true;
  }
  return moved;
}

void Integrator::FarRingNeighbours(const Place& p, std::vector<Place>& out) const {
  const WorkPart& ring = work_[p.feature].parts[p.part];
  if (work_[p.feature].input->shape != IntegrationShape::kPolygon || ring.size() < 4) return;
  const uint32_t n = uint32_t(ring.size() - 1);
  for (const uint32_t index : {PreviousRound(p.index, n), NextRound(p.index, n)}) {
    const Place neighbour{p.feature, p.part, index};
    if (Distance(At(neighbour).x, At(neighbour).y, At(p).x, At(p).y) > tolerance_) out.push_back(neighbour);
  }
}

bool Integrator::KeepApart(const std::vector<Place>& members, std::vector<Place> apart, int32_t top, double& x,
                           double& y, std::vector<Place>* unadmitting) const {
  for (const Place& p : members) FarRingNeighbours(p, apart);
  const auto keepsApart = [&](double px, double py) {
    return std::none_of(apart.begin(), apart.end(),
                        [&](const Place& p) { return Distance(At(p).x, At(p).y, px, py) <= tolerance_; });
  };
  if (keepsApart(x, y)) return true;
  const auto nearestKeepingApart = [&](bool admitted) {
    const Place* best = nullptr;
    double nearest = HUGE_VAL;
    for (const Place& p : members) {
      const WorkVertex& v = At(p);
      const double d = Distance(v.x, v.y, x, y);
      if (work_[p.feature].input->xyRankWeight != top || d >= nearest || !keepsApart(v.x, v.y) ||
          (admitted && !GroupAdmits(members, v.x, v.y)))
        continue;
      best = &p, nearest = d;
    }
    return best;
  };
  const Place* best = nearestKeepingApart(true);
  if (!best && unadmitting) {
    best = nearestKeepingApart(false);
    if (best)
      for (const Place& p : members)
        if (!Admits(p.feature, At(p), At(*best).x, At(*best).y)) unadmitting->push_back(p);
  }
  if (best) x = At(*best).x, y = At(*best).y;
  return best;
}

// Vertices within the tolerance merge. Clusters grow from seeds taken anchors first, then by rank
// weight, then in input order; a seed gathers the vertices not yet taken within the tolerance of it.
// True when a vertex moved.
bool Integrator::Cluster() {
  bool moved = false;
  std::vector<std::vector<Place>> apart;
  std::vector<std::optional<std::pair<double, double>>> places;
  const std::vector<std::vector<Place>> clusters = Clusters(nullptr, &apart, &places);
  for (size_t c = 0; c < clusters.size(); ++c)
    if (MergeCluster(clusters[c], apart[c], places[c])) moved = true;
  CloseRings();
  return moved;
}

std::vector<std::vector<Place>> Integrator::Clusters(std::vector<Place>* seeds, std::vector<std::vector<Place>>* apart,
                                                     std::vector<std::optional<std::pair<double, double>>>* places) {
  const std::vector<Place> vertices = Vertices();
  std::vector<Box> boxes;
  boxes.reserve(vertices.size());
  for (const Place& v : vertices) boxes.push_back({At(v).x, At(v).y, At(v).x, At(v).y});
  const BoxIndex index(boxes);
  // Seeds in order: anchors first, then by rank weight, then as the vertices come (sorted on keys
  // made once; the boxes hold the vertices' places).
  std::vector<std::tuple<bool, int64_t, size_t>> order;
  order.reserve(vertices.size());
  for (size_t k = 0; k < vertices.size(); ++k)
    order.emplace_back(!At(vertices[k]).anchored, -int64_t(work_[vertices[k].feature].input->xyRankWeight), k);
  std::sort(order.begin(), order.end());
  std::vector<bool> taken(vertices.size(), false);
  std::vector<size_t> near;
  std::vector<std::vector<Place>> clusters;
  std::vector<bool> waited(vertices.size(), false);
  for (size_t turn = 0; turn < order.size(); ++turn) {
    const size_t seed = std::get<2>(order[turn]);
    if (taken[seed]) continue;
    const Box& s = boxes[seed];
    near.clear();
    index.Visit({s.xmin - tolerance_, s.ymin - tolerance_, s.xmin + tolerance_, s.ymin + tolerance_}, [&](size_t o) {
      if (!taken[o] && Distance(s.xmin, s.ymin, boxes[o].xmin, boxes[o].ymin) <= tolerance_) near.push_back(o);
    });
    const WorkVertex seedVertex = At(vertices[seed]);
    double x = seedVertex.x, y = seedVertex.y;
    // What the place keeps beyond the tolerance of: the vertices left out, and where no later pass
    // merges again (Settle), the vertices not taken around the members, which stay apart too. In the
    // passes that merge again, the two sides of a corner stay apart only where a place keeps beyond
    // the tolerance of the one left out: gathered back, a ring left without area would be left out
    // whole, within the tolerance of the place.
    std::vector<Place> left, members, keptApart, unadmitting;
    std::optional<std::pair<double, double>> onto;
    const std::vector<size_t> within = near;
    for (const bool corners : {!seeds, false}) {
      near = within;
      if (apart && !seedVertex.anchored) left = KeepRingsApart(vertices, seedVertex, corners, near, members);
      keptApart = left;
      if (seeds && !left.empty()) NotTakenAround(vertices, boxes, index, taken, seed, keptApart);
      if (left.empty() ||
          KeepApart(members, keptApart, work_[vertices[seed].feature].input->xyRankWeight, x, y, &unadmitting))
        break;
      // No place keeps the two sides of a corner apart: the tip they narrow collapses into its corner
      // where it may, rather than folding into a spike.
      if (corners && OntoCorner(vertices, taken, members, left, near, x, y)) {
        keptApart.clear();
        onto = {x, y};
        break;
      }
      // Nor where the moves brought the two sides of a tip wider than the tolerance in the input
      // within it of each other and of another's vertices: gathered, they would fold the tip all the
      // same; the passes that move each vertex once from its input take over.
      if (corners && FoldsWideInputTip(members, left, x, y)) stuck_ = true;
      if (corners) continue;
      // In the restart, where gathering them all would leave a ring without area, a member's place
      // may keep apart what the cluster left out once the cluster gathers the vertices not taken
      // around that place too.
      if (seeds && LeavesARingWithoutArea(vertices, x, y, near, left) &&
          GatherAroundMember(vertices, boxes, index, taken, seed, left, near, keptApart))
        break;
      // No place keeps the rings' widths (a seed of a higher rank weight holds its own, within the
      // tolerance of both): the cluster gathers them all, but in the passes that merge again a ring
      // that would be left without area, which it leaves out whole.
      GatherRings(vertices, !seeds, x, y, near, left);
      keptApart = left;
      break;
    }
    // In the restart, a seed whose cluster folds a ring's corner away waits, once, until the seeds
    // after it have gathered theirs: they may take its vertices onto places that keep the corner.
    if (seeds && !waited[seed] && FoldsACorner(vertices, near, x, y)) {
      waited[seed] = true;
      order.push_back(order[turn]);
      continue;
    }
    for (const Place& p : unadmitting) near.erase(std::find(near.begin(), near.end(), IndexOf(vertices, p)));
    for (size_t o : near) taken[o] = true;
    if (near.size() < 2) continue;
    std::sort(near.begin(), near.end());  // members in the vertices' order
    members.clear();
    for (size_t o : near) members.push_back(vertices[o]);
    clusters.push_back(std::move(members));
    if (seeds) seeds->push_back(vertices[seed]);
    if (apart) apart->push_back(std::move(keptApart));
    if (places) places->push_back(onto);
  }
  return clusters;
}

void Integrator::NotTakenAround(const std::vector<Place>& vertices, const std::vector<Box>& boxes,
                                const BoxIndex& index, const std::vector<bool>& taken, size_t seed,
                                std::vector<Place>& around) const {
  const Box& s = boxes[seed];
  const double reach = 2 * tolerance_;
  index.Visit({s.xmin - reach, s.ymin - reach, s.xmin + reach, s.ymin + reach}, [&](size_t o) {
    const double d = Distance(s.xmin, s.ymin, boxes[o].xmin, boxes[o].ymin);
    if (!taken[o] && d > tolerance_ && d <= reach) around.push_back(vertices[o]);
  });
}

bool Integrator::GatherAroundMember(const std::vector<Place>& vertices, const std::vector<Box>& boxes,
                                    const BoxIndex& index, const std::vector<bool>& taken, size_t seed,
                                    const std::vector<Place>& left, std::vector<size_t>& near,
                                    std::vector<Place>& keptApart) const {
  const int32_t top = work_[vertices[seed].feature].input->xyRankWeight;
  std::vector<size_t> order = near;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return Distance(boxes[seed].xmin, boxes[seed].ymin, boxes[a].xmin, boxes[a].ymin) <
           Distance(boxes[seed].xmin, boxes[seed].ymin, boxes[b].xmin, boxes[b].ymin);
  });
  for (const size_t m : order) {
    if (work_[vertices[m].feature].input->xyRankWeight != top) continue;
    const double x = boxes[m].xmin, y = boxes[m].ymin;
    std::vector<size_t> gathered = near;
    index.Visit({x - tolerance_, y - tolerance_, x + tolerance_, y + tolerance_}, [&](size_t o) {
      if (!taken[o] && Distance(x, y, boxes[o].xmin, boxes[o].ymin) <= tolerance_ &&
          std::find(gathered.begin(), gathered.end(), o) == gathered.end())
        gathered.push_back(o);
    });
    std::vector<Place> group, away = left;
    for (const size_t o : gathered) group.push_back(vertices[o]);
    for (const Place& p : group) FarRingNeighbours(p, away);
    const auto within = [&](const Place& p) { return Distance(At(p).x, At(p).y, x, y) <= tolerance_; };
    const auto ringApart = [&](const Place& p) {
      return std::any_of(group.begin(), group.end(), [&](const Place& q) { return RingApart(q, p, false); });
    };
    if (std::any_of(away.begin(), away.end(), within) || std::any_of(group.begin(), group.end(), ringApart) ||
        !GroupAdmits(group, x, y))
      continue;
    near.swap(gathered);
    std::erase_if(keptApart, [&](const Place& p) { return std::find(group.begin(), group.end(), p) != group.end(); });
    return true;
  }
  return false;
}

std::vector<Place> Integrator::KeepRingsApart(const std::vector<Place>& vertices, const WorkVertex& seed,
                                              bool corners, std::vector<size_t>& near,
                                              std::vector<Place>& kept) const {
  std::stable_sort(near.begin(), near.end(), [&](size_t a, size_t b) {
    return Distance(seed.x, seed.y, At(vertices[a]).x, At(vertices[a]).y) <
           Distance(seed.x, seed.y, At(vertices[b]).x, At(vertices[b]).y);
  });
  std::vector<Place> left;
  std::vector<size_t> keptNear;
  kept.clear();
  for (size_t o : near) {
    const Place& p = vertices[o];
    const bool apart = work_[p.feature].input->shape == IntegrationShape::kPolygon &&
                       std::any_of(kept.begin(), kept.end(), [&](const Place& q) { return RingApart(q, p, corners); });
    if (apart) {
      left.push_back(p);
    } else {
      kept.push_back(p);
      keptNear.push_back(o);
    }
  }
  if (!left.empty()) near = std::move(keptNear);
  return left;
}

bool Integrator::RingApart(const Place& a, const Place& b, bool corners) const {
  if (!SamePart(a, b)) return false;
  return Distance(At(a).x, At(a).y, At(b).x, At(b).y) > tolerance_ || (corners && CornerBetween(a, b));
}

std::optional<Place> Integrator::CornerBetween(const Place& a, const Place& b) const {
  const uint32_t n = uint32_t(work_[a.feature].parts[a.part].size() - 1);
  if (!SamePart(a, b) || n < 3) return std::nullopt;
  const auto beyond = [&](const Place& p, const Place& q) {
    return Distance(At(p).x, At(p).y, At(q).x, At(q).y) > tolerance_;
  };
  for (const auto& [from, to] : {std::pair{a, b}, std::pair{b, a}}) {
    const Place corner{a.feature, a.part, NextRound(from.index, n)};
    if (StepRound(from.index, 2, n) == to.index && beyond(corner, a) && beyond(corner, b)) return corner;
  }
  return std::nullopt;
}

bool Integrator::InputsApart(const Place& a, const Place& b) const {
  const WorkVertex &va = At(a), &vb = At(b);
  const WorkVertex& held = va.home >= 0 ? va : vb;
  const WorkVertex& other = va.home >= 0 ? vb : va;
  const std::vector<IntegrationVertex>& inputs = work_[a.feature].inputs;
  if (va.home < 0 && vb.home < 0) {
    if (va.source < 0 || vb.source < 0) return false;
    const auto [ax, ay] = InputPlace(a.feature, va);
    const auto [bx, by] = InputPlace(b.feature, vb);
    return Distance(ax, ay, bx, by) > tolerance_;
  }
  if (other.home < 0 && other.source < 0) return false;
  const auto near = [&](int32_t h) {
    const IntegrationVertex& p = inputs[size_t(h)];
    if (other.home < 0) {
      const IntegrationVertex &s0 = inputs[size_t(other.source)], &s1 = inputs[size_t(other.source) + 1];
      return Piece{a.feature, s0.x, s0.y, s1.x, s1.y}.DistanceTo(p.x, p.y) <= tolerance_;
    }
    const std::vector<int32_t>& homes = homes_[size_t(other.home)];
    return std::any_of(homes.begin(), homes.end(), [&](int32_t k) {
      return Distance(p.x, p.y, inputs[size_t(k)].x, inputs[size_t(k)].y) <= tolerance_;
    });
  };
  const std::vector<int32_t>& homes = homes_[size_t(held.home)];
  return std::none_of(homes.begin(), homes.end(), near);
}

bool Integrator::WithAnotherRing(const Place& p, std::span<const Place> group, std::vector<Place>& ring) const {
  bool another = false;
  for (const Place& q : group)
    if (SamePart(q, p)) ring.push_back(q);
    else another = true;
  return another;
}

bool Integrator::FoldsWideInputTip(const std::vector<Place>& members, const std::vector<Place>& left, double x,
                                   double y) const {
  std::vector<Place> group = members;
  group.insert(group.end(), left.begin(), left.end());
  for (const Place& l : left)
    for (const Place& m : members) {
      const std::optional<Place> corner = CornerBetween(m, l);
      if (!corner || !InputsApart(m, l) || !WideInInput(m, l, *corner)) continue;
      std::vector<Place> ring;
      return WithAnotherRing(m, group, ring) && KeepsArea(ring, x, y);
    }
  return false;
}

bool Integrator::WideInInput(const Place& m, const Place& l, const Place& corner) const {
  if (At(m).home >= 0 || At(l).home >= 0) return true;
  const int32_t home = At(corner).home;
  if (home < 0) return false;
  const std::vector<int32_t>& homes = homes_[size_t(home)];
  const std::vector<IntegrationVertex>& inputs = work_[m.feature].inputs;
  const auto apart = [&](int32_t h, int32_t k) {
    return Distance(inputs[size_t(h)].x, inputs[size_t(h)].y, inputs[size_t(k)].x, inputs[size_t(k)].y) > tolerance_;
  };
  return homes.size() == 1 || std::any_of(homes.begin(), homes.end(), [&](int32_t h) {
           return std::any_of(homes.begin(), homes.end(), [&](int32_t k) { return apart(h, k); });
         });
}

bool Integrator::CollapsesWideInputRing(const std::vector<Place>& members, double x, double y) const {
  std::vector<Place> arriving;
  for (const Place& p : members)
    if ((At(p).x == x && At(p).y == y) || Admits(p.feature, At(p), x, y)) arriving.push_back(p);
  for (size_t i = 0; i < arriving.size(); ++i)
    for (size_t j = i + 1; j < arriving.size(); ++j) {
      const Place &a = arriving[i], &b = arriving[j];
      if (!SamePart(a, b) || work_[a.feature].input->shape != IntegrationShape::kPolygon ||
          !InputsApart(a, b))
        continue;
      std::vector<Place> ring;
      if (WithAnotherRing(a, arriving, ring) && !KeepsArea(ring, x, y)) return true;
    }
  return false;
}

bool Integrator::OntoCorner(const std::vector<Place>& vertices, const std::vector<bool>& taken,
                            const std::vector<Place>& members, const std::vector<Place>& left,
                            std::vector<size_t>& near, double& x, double& y) const {
  // Whether the tip at `corner` between the two vertices put on its sides grew narrower than the
  // tolerance where the cluster lies by the rounding and the moves, clear of the rest of its ring.
  const auto narrowedTip = [&](const Place& corner) {
    const WorkPart& ring = work_[corner.feature].parts[corner.part];
    const uint32_t n = uint32_t(ring.size() - 1), i = corner.index;
    const WorkVertex &before = ring[PreviousRound(i, n)], &after = ring[NextRound(i, n)];
    return before.home < 0 && after.home < 0 && InputOneSide(corner, before.source, x, y) && ClearOfItsRing(corner);
  };
  std::vector<Place> corners;
  for (const Place& l : left)
    for (const Place& m : members) {
      const std::optional<Place> corner = CornerBetween(m, l);
      if (corner && std::find(corners.begin(), corners.end(), *corner) == corners.end() && narrowedTip(*corner))
        corners.push_back(*corner);
    }
  if (corners.empty()) return false;
  std::vector<Place> all = members;
  all.insert(all.end(), left.begin(), left.end());
  const double cx = At(corners[0]).x, cy = At(corners[0]).y;
  double px = cx, py = cy;
  if (!Reconcile(all, nullptr, px, py) || Distance(px, py, cx, cy) > tolerance_) {
    const double d = Distance(x, y, cx, cy);
    px = grid_.SnapX(cx + (x - cx) * tolerance_ / d), py = grid_.SnapY(cy + (y - cy) * tolerance_ / d);
    if (!GroupAdmits(all, px, py) || Distance(px, py, cx, cy) > tolerance_) return false;
  }
  for (const Place& c : corners)
    if (!taken[IndexOf(vertices, c)] && Distance(At(c).x, At(c).y, px, py) <= tolerance_ &&
        Admits(c.feature, At(c), px, py) && std::find(all.begin(), all.end(), c) == all.end())
      all.push_back(c);
  near.clear();
  for (const Place& p : all) near.push_back(IndexOf(vertices, p));
  x = px, y = py;
  return true;
}

bool Integrator::FoldsACorner(const std::vector<Place>& vertices, const std::vector<size_t>& near, double x,
                              double y) const {
  for (size_t i : near)
    for (size_t j : near) {
      const Place &p = vertices[i], &q = vertices[j];
      const std::optional<Place> corner = i == j ? std::nullopt : CornerBetween(p, q);
      if (corner && InputsApart(p, q) && std::find(near.begin(), near.end(), IndexOf(vertices, *corner)) == near.end() &&
          Distance(At(*corner).x, At(*corner).y, x, y) <= 2 * tolerance_ &&
          !Admits(corner->feature, At(*corner), x, y) && ClearOfItsRing(*corner))
        return true;
    }
  return false;
}

bool Integrator::ClearOfItsRing(const Place& corner) const {
  const WorkPart& ring = work_[corner.feature].parts[corner.part];
  const uint32_t n = uint32_t(ring.size() - 1), i = corner.index;
  for (uint32_t k = 0; k < n; ++k)
    if (k != i && NextRound(k, n) != i && DistanceToSegment(ring[k], ring[k + 1], ring[i].x, ring[i].y) <= tolerance_)
      return false;
  return true;
}

void Integrator::GatherRings(const std::vector<Place>& vertices, bool keepAreas, double x, double y,
                             std::vector<size_t>& near, std::vector<Place>& left) const {
  std::vector<Place> out;
  for (size_t i = 0; i < left.size(); ++i) {
    const Place ring = left[i];
    const auto ofRing = [&](const Place& p) { return SamePart(p, ring); };
    if (std::any_of(left.begin(), left.begin() + i, ofRing)) continue;  // its ring done already
    std::vector<Place> gathered;
    for (size_t o : near)
      if (ofRing(vertices[o])) gathered.push_back(vertices[o]);
    for (const Place& p : left)
      if (ofRing(p)) gathered.push_back(p);
    if (!keepAreas || KeepsArea(gathered, x, y)) {
      for (const Place& p : left)
        if (ofRing(p)) near.push_back(IndexOf(vertices, p));
      continue;
    }
    out.insert(out.end(), gathered.begin(), gathered.end());
    std::erase_if(near, [&](size_t o) { return ofRing(vertices[o]); });
  }
  left.swap(out);
}

bool Integrator::KeepsArea(const std::vector<Place>& gathered, double x, double y) const {
  WorkPart ring = work_[gathered[0].feature].parts[gathered[0].part];
  for (const Place& p : gathered) ring[p.index].x = x, ring[p.index].y = y;
  ring.back() = ring.front();
  ring.erase(std::unique(ring.begin(), ring.end(), SameXY), ring.end());
  return ring.size() >= 4 && RingArea(ring) != 0;
}

}  // namespace feature_integration_detail

}  // namespace topoengine
