// The engine's graph elements: the shared edges and nodes of the features over an extent. The features are integrated
// in memory (nothing goes back to them), their segments pooled by their two ends, and the pooled linework cut into
// edges wherever the edges meeting at a point are not exactly two or their parents or sides change, and at point
// features. Each edge and each node is handed out in the order of its vertices.
//
// In detail (`BuildTopoElements`, `topo_elements.cpp`): the members read over the rectangle are integrated in memory
// (nothing goes back to them) with the block's tolerance and grid over the envelope of all of them, so every
// coordinate handed out lies on the grid; a ring left open in its buffer is closed first, its runs still counted in
// the buffer's vertices; a tolerance below 0 or not a number is refused ({1, 5}). Segments are pooled by their two
// ends; a line is a parent of the segments it runs along, a polygon of those it bounds on one side (on both sides,
// as between two of its own rings, it is neither). An **edge** is a run of pooled segments cut wherever other than
// two segments meet, at a point or multipoint vertex, and where the parents or sides change; a run without such a
// place is a closed edge from its smallest vertex. It is one 2-D path from its smaller end (x, then y; a closed one
// towards the smaller of its second and last-but-one vertices). Its attribute sets: the parents {class, ID}, then
// "$SideCode" 1 for each polygon on its left, then 2 for each on its right; each list by class number (position in
// the graph's classes), then ID. Shells and holes are told by nesting, not by ring direction. Its curve runs: per
// parent, one per stretch of the edge on one of the parent's source runs (`CarrySegmentRuns`), counted along the
// edge, all ordered by first vertex (parents in their order where starts are equal), as a reader replacing runs from
// the last expects. A **node** stands at every edge end and every point or multipoint vertex; its parents are the
// point features there. Elements go out in the order of their vertices (x, then y; a node before the edges that
// start at it, edges from one place by their next vertices), each with Fid_Get_New then Class_Add_Feature; the first
// failing callback ends the call with its status.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "geometry/shape.h"
#include "topoengine/engine_seams.h"
#include "topoengine/engine_writeback.h"
#include "topoengine/feature_integration.h"
#include "topoengine/integration_shapes.h"

namespace topo_elements_detail {

using topoengine::EngineFeature;
using topoengine::IntegratedFeature;
using topoengine::IntegrationFeature;
using topoengine::IntegrationShape;
using topoengine::IntegrationVertex;
using topoengine::SegmentRun;
using topoengine::TopoElementsRun;
using Ring = std::vector<IntegrationVertex>;

// A member feature as the build uses it; members are ranked by class number, then ID.
struct Member {
  const EngineFeature* feature;
  std::vector<SegmentRun> runs;  // the caller's curve runs
  // Per vertex of the integration's input, its index in the shape buffer; empty when they agree.
  std::vector<int32_t> buffer_index;
};

bool PointBefore(const IntegrationVertex& a, const IntegrationVertex& b) {
  return a.x < b.x || (a.x == b.x && a.y < b.y);
}

// The members of the run, ranked, and their integration input.
void CollectMembers(const TopoElementsRun& run, std::vector<Member>& members, std::vector<IntegrationFeature>& inputs) {
  for (const EngineFeature& feature : run.features.features()) {
    if (feature.is_error || feature.shape.IsEmpty()) continue;
    members.push_back({&feature, topoengine::SegmentRunsOf(feature.record), {}});
  }
  std::stable_sort(members.begin(), members.end(), [](const Member& a, const Member& b) {
    const EngineFeature &fa = *a.feature, &fb = *b.feature;
    return fa.class_index < fb.class_index || (fa.class_index == fb.class_index && fa.object_id < fb.object_id);
  });
  for (Member& member : members)
    inputs.push_back(topoengine::IntegrationFeatureOf(
        member.feature->shape, run.graph->classes[member.feature->class_index].name, &member.buffer_index));
}

// The integration works on everything read: its area is the members' envelope, grown so that a vertex put in on the
// grid near the edge still lies inside.
topoengine::IntegrationSettings SettingsOf(const GK_GraphParams& params, const std::vector<Member>& members) {
  topoengine::IntegrationSettings settings;
  settings.tolerance = params.cluster_tolerance;
  settings.grid = {params.x_origin, params.y_origin, params.xy_units};
  WKSEnvelope all = members.front().feature->shape.Bounds();
  for (const Member& member : members) {
    const WKSEnvelope bounds = member.feature->shape.Bounds();
    all = {std::min(all.XMin, bounds.XMin), std::min(all.YMin, bounds.YMin), std::max(all.XMax, bounds.XMax),
           std::max(all.YMax, bounds.YMax)};
  }
  const double margin = 1 + 2 * params.cluster_tolerance + (params.xy_units > 0 ? 2 / params.xy_units : 0);
  const double x0 = all.XMin - margin, y0 = all.YMin - margin, x1 = all.XMax + margin, y1 = all.YMax + margin;
  const double nan = geometry::kNaN;
  settings.area.push_back(
      {{x0, y0, nan, nan}, {x0, y1, nan, nan}, {x1, y1, nan, nan}, {x1, y0, nan, nan}, {x0, y0, nan, nan}});
  return settings;
}

// Whether (x, y) lies on the segment a-b, exactly.
bool OnSegment(const IntegrationVertex& a, const IntegrationVertex& b, double x, double y) {
  if ((b.x - a.x) * (y - a.y) != (b.y - a.y) * (x - a.x)) return false;
  return std::min(a.x, b.x) <= x && x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= y && y <= std::max(a.y, b.y);
}

bool OnRing(const Ring& ring, double x, double y) {
  for (size_t i = 0; i + 1 < ring.size(); ++i)
    if (OnSegment(ring[i], ring[i + 1], x, y)) return true;
  return false;
}

// Even-odd test of a point against a closed ring.
bool InsideRing(const Ring& ring, double x, double y) {
  bool inside = false;
  for (size_t i = 0; i + 1 < ring.size(); ++i) {
    const IntegrationVertex &a = ring[i], &b = ring[i + 1];
    if ((a.y > y) != (b.y > y) && x < a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y)) inside = !inside;
  }
  return inside;
}

// Whether `ring` lies inside `other`: judged by its first vertex, or else segment midpoint, that is not on `other`
// (rings of an integrated polygon may touch but do not cross).
bool RingInside(const Ring& ring, const Ring& other) {
  for (const IntegrationVertex& v : ring)
    if (!OnRing(other, v.x, v.y)) return InsideRing(other, v.x, v.y);
  for (size_t i = 0; i + 1 < ring.size(); ++i) {
    const double x = (ring[i].x + ring[i + 1].x) / 2, y = (ring[i].y + ring[i + 1].y) / 2;
    if (!OnRing(other, x, y)) return InsideRing(other, x, y);
  }
  return false;
}

double SignedArea(const Ring& ring) {
  double sum = 0;
  for (size_t i = 0; i + 1 < ring.size(); ++i) sum += ring[i].x * ring[i + 1].y - ring[i + 1].x * ring[i].y;
  return sum / 2;
}

// Per ring of a polygon: whether its interior lies to the left of the ring's direction. Holes are told from shells by
// nesting (inside an odd number of the other rings), not by their direction.
std::vector<bool> InteriorOnLeft(const std::vector<Ring>& rings) {
  std::vector<bool> left(rings.size());
  for (size_t r = 0; r < rings.size(); ++r) {
    bool hole = false;
    for (size_t o = 0; o < rings.size(); ++o)
      if (o != r && RingInside(rings[r], rings[o])) hole = !hole;
    left[r] = (SignedArea(rings[r]) > 0) != hole;
  }
  return left;
}

enum class Role : uint8_t { kAlong, kLeft, kRight };

// A member's use of a pooled segment: along it (a line) or bounding it on one side (a polygon), sides relative to the
// segment's stored direction; the member's source segment.
struct Use {
  int32_t member;
  int32_t source;
  Role role;
};

// A segment of the pooled linework, stored from its lower vertex number to its higher.
struct Segment {
  int32_t from, to;
  std::vector<Use> uses;
  // Settled from the uses: members along it and polygons on its left and right (a polygon on both sides is on neither),
  // each ascending; each member's first source segment.
  std::vector<int32_t> along, left, right;
  std::vector<std::pair<int32_t, int32_t>> sources;

  bool Kept() const { return !along.empty() || !left.empty() || !right.empty(); }
  int32_t SourceOf(int32_t member) const {
    const auto found = std::lower_bound(sources.begin(), sources.end(), std::make_pair(member, INT32_MIN));
    return found != sources.end() && found->first == member ? found->second : -1;
  }
};

struct PointHash {
  size_t operator()(const std::pair<double, double>& p) const {
    uint64_t x, y;
    std::memcpy(&x, &p.first, sizeof x);
    std::memcpy(&y, &p.second, sizeof y);
    return size_t(x * 0x9E3779B97F4A7C15ull ^ (y + 0x632BE59BD9B4E019ull + (x << 6) + (x >> 2)));
  }
};

// An element to hand out: an edge's path or a node's one vertex, by vertex number.
struct Element {
  std::vector<int32_t> path;
  std::vector<int32_t> segments;  // edges: the pooled segment of each step
  std::vector<bool> forward;      // edges: whether each step runs in its segment's stored direction
};

// The pooled linework of the integrated members and the edges and nodes cut from it.
class Linework {
 public:
  Linework(const std::vector<Member>& members, const std::vector<IntegratedFeature>& integrated)
      : members_(members), integrated_(integrated) {}

  void Build();
  std::vector<Element> Elements();

  const IntegrationVertex& Point(int32_t vertex) const { return points_[size_t(vertex)]; }
  const std::vector<int32_t>& PointMembersAt(int32_t vertex) const { return point_members_[size_t(vertex)]; }
  const Segment& SegmentAt(int32_t segment) const { return segments_[size_t(segment)]; }

 private:
  int32_t VertexAt(const IntegrationVertex& v);
  void AddSegment(int32_t member, int32_t source, const IntegrationVertex& a, const IntegrationVertex& b, Role role);
  void AddMember(int32_t member);
  void Settle(Segment& segment);
  bool SameSets(int32_t vertex) const;
  bool IsNode(int32_t vertex) const;
  Element Walk(int32_t start, int32_t segment);
  void WalkFromNodes(std::vector<Element>& edges, std::vector<bool>& node);
  void WalkRings(std::vector<Element>& edges, std::vector<bool>& node);
  static void StartFromSmallerEnd(Element& edge, const std::vector<IntegrationVertex>& points);

  const std::vector<Member>& members_;
  const std::vector<IntegratedFeature>& integrated_;
  std::vector<IntegrationVertex> points_;
  std::unordered_map<std::pair<double, double>, int32_t, PointHash> vertex_of_;
  std::vector<std::vector<int32_t>> point_members_;  // per vertex: the point members there
  std::vector<Segment> segments_;
  std::unordered_map<uint64_t, int32_t> segment_of_;
  std::vector<std::vector<int32_t>> incident_;  // per vertex: the kept segments at it
  std::vector<bool> visited_;
};

int32_t Linework::VertexAt(const IntegrationVertex& v) {
  const std::pair<double, double> key{v.x + 0.0, v.y + 0.0};  // -0 and 0 are one place
  const auto [found, added] = vertex_of_.try_emplace(key, int32_t(points_.size()));
  if (added) {
    points_.push_back({key.first, key.second, geometry::kNaN, geometry::kNaN});
    point_members_.emplace_back();
  }
  return found->second;
}

void Linework::AddSegment(int32_t member, int32_t source, const IntegrationVertex& a, const IntegrationVertex& b,
                          Role role) {
  int32_t from = VertexAt(a), to = VertexAt(b);
  if (from == to) return;
  if (from > to) {
    std::swap(from, to);
    if (role != Role::kAlong) role = role == Role::kLeft ? Role::kRight : Role::kLeft;
  }
  const uint64_t key = uint64_t(uint32_t(from)) << 32 | uint32_t(to);
  const auto [found, added] = segment_of_.try_emplace(key, int32_t(segments_.size()));
  if (added) segments_.push_back({from, to, {}, {}, {}, {}, {}});
  segments_[size_t(found->second)].uses.push_back({member, source, role});
}

void Linework::AddMember(int32_t member) {
  const IntegratedFeature& feature = integrated_[size_t(member)];
  const int32_t type = members_[size_t(member)].feature->shape.type;
  if (type != kGeometryPolygon && type != kGeometryPolyline) {
    for (const Ring& part : feature.parts) point_members_[size_t(VertexAt(part.front()))].push_back(member);
    return;
  }
  const std::vector<int32_t>& buffer_index = members_[size_t(member)].buffer_index;
  const auto in_buffer = [&](int32_t source) {
    return buffer_index.empty() || source < 0 ? source : buffer_index[size_t(source)];
  };
  const bool polygon = type == kGeometryPolygon;
  const std::vector<bool> interior_left = polygon ? InteriorOnLeft(feature.parts) : std::vector<bool>();
  for (size_t p = 0; p < feature.parts.size(); ++p) {
    const Ring& part = feature.parts[p];
    const Role role = !polygon ? Role::kAlong : interior_left[p] ? Role::kLeft : Role::kRight;
    for (size_t i = 0; i + 1 < part.size(); ++i)
      AddSegment(member, in_buffer(feature.sourceSegments[p][i]), part[i], part[i + 1], role);
  }
}

void Linework::Settle(Segment& segment) {
  std::stable_sort(segment.uses.begin(), segment.uses.end(),
                   [](const Use& a, const Use& b) { return a.member < b.member; });
  for (size_t i = 0; i < segment.uses.size();) {
    const int32_t member = segment.uses[i].member;
    bool along = false, left = false, right = false;
    segment.sources.emplace_back(member, segment.uses[i].source);
    for (; i < segment.uses.size() && segment.uses[i].member == member; ++i) {
      along = along || segment.uses[i].role == Role::kAlong;
      left = left || segment.uses[i].role == Role::kLeft;
      right = right || segment.uses[i].role == Role::kRight;
    }
    if (along) segment.along.push_back(member);
    if (left != right) (left ? segment.left : segment.right).push_back(member);
  }
  segment.uses.clear();
  segment.uses.shrink_to_fit();
}

void Linework::Build() {
  for (int32_t m = 0; m < int32_t(members_.size()); ++m) AddMember(m);
  incident_.resize(points_.size());
  for (size_t s = 0; s < segments_.size(); ++s) {
    Segment& segment = segments_[s];
    Settle(segment);
    if (!segment.Kept()) continue;
    incident_[size_t(segment.from)].push_back(int32_t(s));
    incident_[size_t(segment.to)].push_back(int32_t(s));
  }
  visited_.assign(segments_.size(), false);
}

// Whether the two segments at a vertex of degree 2 carry the same members along and on each side, walked through the
// vertex.
bool Linework::SameSets(int32_t vertex) const {
  const Segment& in = segments_[size_t(incident_[size_t(vertex)][0])];
  const Segment& out = segments_[size_t(incident_[size_t(vertex)][1])];
  if (in.along != out.along) return false;
  // Walking into the vertex along `in` and out along `out`: one runs in its stored direction exactly when the other
  // does (in ends here, out starts here).
  const bool same_direction = (in.to == vertex) == (out.from == vertex);
  return same_direction ? in.left == out.left && in.right == out.right : in.left == out.right && in.right == out.left;
}

// A node: at a point member, or where a number of edges other than two meet (none: a vertex of discarded linework
// only), or where two meet whose parents or sides differ.
bool Linework::IsNode(int32_t vertex) const {
  const size_t degree = incident_[size_t(vertex)].size();
  if (!point_members_[size_t(vertex)].empty()) return true;
  return degree == 2 ? !SameSets(vertex) : degree != 0;
}

// Walks from `start` along `segment` until a node: one edge.
Element Linework::Walk(int32_t start, int32_t segment) {
  Element edge;
  edge.path.push_back(start);
  int32_t at = start;
  for (;;) {
    visited_[size_t(segment)] = true;
    const Segment& s = segments_[size_t(segment)];
    const bool forward = s.from == at;
    at = forward ? s.to : s.from;
    edge.path.push_back(at);
    edge.segments.push_back(segment);
    edge.forward.push_back(forward);
    if (IsNode(at)) break;
    const std::vector<int32_t>& pair = incident_[size_t(at)];
    segment = pair[0] == segment ? pair[1] : pair[0];
    if (visited_[size_t(segment)]) break;  // back at the start of a ring
  }
  return edge;
}

void Linework::StartFromSmallerEnd(Element& edge, const std::vector<IntegrationVertex>& points) {
  const auto& p = edge.path;
  const auto at = [&](size_t i) { return points[size_t(p[i])]; };
  const bool closed = p.front() == p.back();
  const bool reverse =
      closed ? p.size() > 2 && PointBefore(at(p.size() - 2), at(1)) : PointBefore(at(p.size() - 1), at(0));
  if (!reverse) return;
  std::reverse(edge.path.begin(), edge.path.end());
  std::reverse(edge.segments.begin(), edge.segments.end());
  std::reverse(edge.forward.begin(), edge.forward.end());
  edge.forward.flip();
}

// One edge per run of segments from each node, each node marked.
void Linework::WalkFromNodes(std::vector<Element>& edges, std::vector<bool>& node) {
  for (int32_t v = 0; v < int32_t(points_.size()); ++v) {
    if (!IsNode(v)) continue;
    node[size_t(v)] = true;
    for (int32_t s : incident_[size_t(v)])
      if (!visited_[size_t(s)]) edges.push_back(Walk(v, s));
  }
}

// What is left are rings without a node: each becomes one closed edge from its smallest vertex, which becomes its node.
void Linework::WalkRings(std::vector<Element>& edges, std::vector<bool>& node) {
  std::vector<int32_t> left;
  for (size_t s = 0; s < segments_.size(); ++s)
    if (segments_[s].Kept() && !visited_[s]) left.push_back(segments_[s].from), left.push_back(segments_[s].to);
  std::sort(left.begin(), left.end(), [&](int32_t a, int32_t b) { return PointBefore(Point(a), Point(b)); });
  for (int32_t v : left) {
    for (int32_t s : incident_[size_t(v)]) {
      if (visited_[size_t(s)]) continue;
      node[size_t(v)] = true;
      edges.push_back(Walk(v, s));
    }
  }
}

std::vector<Element> Linework::Elements() {
  std::vector<Element> elements;
  std::vector<bool> node(points_.size(), false);
  WalkFromNodes(elements, node);
  WalkRings(elements, node);
  for (Element& edge : elements) StartFromSmallerEnd(edge, points_);
  for (int32_t v = 0; v < int32_t(points_.size()); ++v)
    if (node[size_t(v)]) elements.push_back({{v}, {}, {}});
  // By their vertices: a node before the edges that start at it, edges from one place by their next vertices.
  std::sort(elements.begin(), elements.end(), [&](const Element& a, const Element& b) {
    return std::lexicographical_compare(a.path.begin(), a.path.end(), b.path.begin(), b.path.end(),
                                        [&](int32_t u, int32_t w) { return PointBefore(Point(u), Point(w)); });
  });
  return elements;
}

// The members along an edge and on its left and right, in its direction (its first step tells).
struct EdgeSets {
  std::vector<int32_t> along, left, right;
};

EdgeSets SetsOf(const Linework& linework, const Element& edge) {
  const Segment& first = linework.SegmentAt(edge.segments.front());
  return edge.forward.front() ? EdgeSets{first.along, first.left, first.right}
                              : EdgeSets{first.along, first.right, first.left};
}

// The curve runs of one parent over the edge: per stretch of the edge on one of its source runs. The parent's source
// segments and runs are renumbered from the lowest source segment under the edge, so that the cost follows the edge's
// stretch of the parent, not the whole parent (a long line cut into many edges).
std::vector<SegmentRun> ParentRuns(const Linework& linework, const Element& edge, int32_t member,
                                   const Member& parent) {
  IntegratedFeature over;
  Ring& vertices = over.parts.emplace_back();
  for (int32_t v : edge.path) vertices.push_back(linework.Point(v));
  std::vector<int32_t>& sources = over.sourceSegments.emplace_back();
  int32_t lo = INT32_MAX, hi = -1;
  for (int32_t s : edge.segments) {
    const int32_t source = linework.SegmentAt(s).SourceOf(member);
    sources.push_back(source);
    if (source >= 0) lo = std::min(lo, source), hi = std::max(hi, source);
  }
  if (hi < 0) return {};
  for (int32_t& source : sources)
    if (source >= 0) source -= lo;
  std::vector<SegmentRun> near;
  for (const SegmentRun& r : parent.runs) {
    if (r.count < 1 || r.first < 1) continue;
    const int64_t start = std::max<int64_t>(int64_t(r.first) - 1, lo);
    const int64_t end = std::min<int64_t>(int64_t(r.first) - 1 + r.count - 1, hi);
    if (start <= end) near.push_back({int32_t(start - lo + 1), int32_t(end - start + 1), r.entry});
  }
  return topoengine::CarrySegmentRuns(near, over);
}

geometry::Shape PathShape(const Linework& linework, const std::vector<int32_t>& path) {
  if (path.size() == 1) {
    geometry::Shape point(kGeometryPoint);
    point.points[0] = geometry::MakeVertex(linework.Point(path[0]).x, linework.Point(path[0]).y);
    return point;
  }
  geometry::Shape line(kGeometryPolyline);
  for (int32_t v : path) line.points.push_back(geometry::MakeVertex(linework.Point(v).x, linework.Point(v).y));
  line.parts.push_back(0);
  return line;
}

// The parents of an edge: the members along it and on either side, ranked.
std::vector<int32_t> ParentsOf(const EdgeSets& sets) {
  std::vector<int32_t> parents = sets.along;
  parents.insert(parents.end(), sets.left.begin(), sets.left.end());
  parents.insert(parents.end(), sets.right.begin(), sets.right.end());
  std::sort(parents.begin(), parents.end());
  parents.erase(std::unique(parents.begin(), parents.end()), parents.end());
  return parents;
}

// The curve runs of all parents over the edge, by their first vertex: runs of several parents over one stretch stand
// together, and a reader that replaces runs from the last to the first finds the earlier ones where they were.
std::vector<GK_CurveRun> EdgeRuns(const Linework& linework, const std::vector<Member>& members, const Element& edge,
                                  const std::vector<int32_t>& parents) {
  std::vector<GK_CurveRun> runs;
  for (int32_t m : parents) {
    if (members[size_t(m)].runs.empty()) continue;
    for (const SegmentRun& r : ParentRuns(linework, edge, m, members[size_t(m)]))
      runs.push_back({r.first, r.count, r.entry});
  }
  std::stable_sort(runs.begin(), runs.end(),
                   [](const GK_CurveRun& a, const GK_CurveRun& b) { return a.first_vertex < b.first_vertex; });
  return runs;
}

GK_Status HandOutEdge(TopoElementsRun& run, const Linework& linework, const std::vector<Member>& members,
                      const Element& edge) {
  const EdgeSets sets = SetsOf(linework, edge);
  const std::vector<int32_t> parents = ParentsOf(sets);
  topoengine::MadeFeature made(0, 0, PathShape(linework, edge.path));
  const auto feature = [&](int32_t m) -> const EngineFeature& { return *members[size_t(m)].feature; };
  for (int32_t m : parents) made.AddParent(feature(m).class_identity, feature(m).object_id);
  for (int32_t m : sets.left) made.AddSide(1, feature(m).class_identity, feature(m).object_id);
  for (int32_t m : sets.right) made.AddSide(2, feature(m).class_identity, feature(m).object_id);
  made.SetCurveRuns(EdgeRuns(linework, members, edge, parents));
  return topoengine::HandOutElement(run, false, made);
}

GK_Status HandOutNode(TopoElementsRun& run, const Linework& linework, const std::vector<Member>& members,
                      int32_t vertex) {
  std::vector<int32_t> parents = linework.PointMembersAt(vertex);
  std::sort(parents.begin(), parents.end());
  parents.erase(std::unique(parents.begin(), parents.end()), parents.end());
  topoengine::MadeFeature made(0, 0, PathShape(linework, {vertex}));
  for (int32_t m : parents)
    made.AddParent(members[size_t(m)].feature->class_identity, members[size_t(m)].feature->object_id);
  return topoengine::HandOutElement(run, true, made);
}

}  // namespace topo_elements_detail

namespace topoengine {

GK_Status BuildTopoElements(TopoElementsRun& run) {
  using namespace topo_elements_detail;
  std::vector<Member> members;
  std::vector<IntegrationFeature> inputs;
  CollectMembers(run, members, inputs);
  if (members.empty()) return kStatusOk;
  const double tolerance = run.graph->params.cluster_tolerance;
  if (!(tolerance >= 0) || !std::isfinite(tolerance)) return {GK_KIND_ARGUMENT, GK_ERROR_BAD_RECORD};
  std::vector<IntegratedFeature> integrated;
  const GK_Status status =
      StatusOfIntegration(IntegrateFeatures(inputs, SettingsOf(run.graph->params, members), integrated));
  if (Failed(status)) return status;
  Linework linework(members, integrated);
  linework.Build();
  for (const Element& element : linework.Elements()) {
    const GK_Status handed = element.path.size() == 1 ? HandOutNode(run, linework, members, element.path[0])
                                                      : HandOutEdge(run, linework, members, element);
    if (Failed(handed)) return handed;
  }
  return kStatusOk;
}

}  // namespace topoengine
