// The shared edges and nodes of GK_Graph_Get_Topo_Elements, through the in-memory harness.
#include <gtest/gtest.h>

#define GEOS_USE_ONLY_R_API
#include <geos_c.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "geometry/shape_codec.h"
#include "test_support/engine_harness.h"
#include "topoengine/gk_engine.h"

namespace topo_elements_test {

using test_support::EngineHarness;
using test_support::HarnessClass;
using test_support::HarnessFeature;
using test_support::LineBuffer;
using test_support::PointBuffer;
using test_support::RectangleBuffer;
using test_support::ShapeBufferOf;
using test_support::WrittenFeature;
using Texts = std::vector<std::string>;

constexpr GK_Status kOk{0, 0};

// A polygon of the rectangles' rings (each clockwise, as RectangleShape makes them).
std::vector<uint8_t> RingsBuffer(const std::vector<WKSEnvelope>& rectangles) {
  // All rings go into one shape, so nested or adjoining rectangles become rings of the same
  // polygon; the cases of the hole and of the boundary with one polygon on both sides depend on
  // that.
  geometry::Shape shape(kGeometryPolygon);
  for (const WKSEnvelope& r : rectangles) shape.AppendParts(geometry::RectangleShape(r));
  return ShapeBufferOf(shape);
}

// The points go in without a parts entry, which the lines and rings built in these tests have.
std::vector<uint8_t> MultipointBuffer(const std::vector<std::pair<double, double>>& points) {
  geometry::Shape shape(kGeometryMultipoint);
  for (const auto& [x, y] : points) shape.points.push_back(geometry::MakeVertex(x, y));
  return ShapeBufferOf(shape);
}

// The features of each member class of a case: parcels (polygons), roads (lines), poles (points).
struct Members {
  std::vector<HarnessFeature> parcels, roads, poles;
};

// Holds the harness with its input classes and the two output classes. A test fills and opens the
// harness, calls Build, and reads what was handed out from harness.added, mostly as the texts
// Elements makes of it.
class TopoElements : public ::testing::Test {
 protected:
  // The harness is closed before the count is read. The test of refused input has already closed
  // it after its last case, so Close has to bear a second call.
  void TearDown() override {
    harness.Close();
    EXPECT_EQ(harness.live_features, 0) << "features handed out and never freed";
  }

  // Adds the three classes even where a case leaves them empty. The log is cleared once the
  // harness is open, so that a test counts only the callbacks of its own Build. A failed assertion
  // here leaves only this function, and the calling test runs on.
  void Open(const Members& members) {
    harness.AddClass("parcels", GK_CLASS_POLYGON).features = members.parcels;
    harness.AddClass("roads", GK_CLASS_POLYLINE).features = members.roads;
    harness.AddClass("poles", GK_CLASS_POINT).features = members.poles;
    ASSERT_EQ(harness.Open(), kOk);
    harness.ClearLog();
  }

  // The extent covers the members' coordinates, except the far one that is meant to be refused.
  // Tests preset the count to -1, which shows whether a failed call wrote to it.
  GK_Status Build(int32_t* count) {
    const GK_Mbr extent{-100, -100, 100, 100};
    return GK_Graph_Get_Topo_Elements(&extent, harness.graph, &edge_class, &node_class, count);
  }

  // "N(x y) {parents}" of a node, "E(x y, ...) {parents} L{...} R{...}" of an edge (empty sides left out).
  std::string Text(const WrittenFeature& element) const {
    geometry::Shape shape(kGeometryNull);
    // A shape that can't be decoded becomes a text of its own, so it shows up as a mismatch in the
    // comparison of the elements.
    if (FAILED(geometry::DecodeShape(element.shape.data(), element.shape.size(), &shape))) return "undecodable";
    std::string text = element.class_name == "nodes" ? "N(" : "E(";
    for (size_t i = 0; i < shape.points.size(); ++i) {
      char buffer[64];
      // %g keeps six significant digits, enough to show a coordinate that was not moved onto the
      // grid: 10.0004 would print as such and not as 10.
      std::snprintf(buffer, sizeof buffer, "%s%g %g", i ? ", " : "", shape.points[i].x, shape.points[i].y);
      text += buffer;
    }
    std::string parents, left, right;
    for (const auto& set : element.attribute_sets) {
      // A set that starts with $SideCode holds the side, the class and the object ID, in that
      // order; a parent's set holds only the class and the ID. Hence the indexes are one higher
      // for a side. Code 1 is read as left, and another code as right.
      const bool side = set[0].first == "$SideCode";
      std::string& into = !side ? parents : set[0].second == 1 ? left : right;
      into += (into.empty() ? "" : " ") + ClassOf(set[side ? 1 : 0].second) + ":" +
              std::to_string(int32_t(set[side ? 2 : 1].second));
    }
    text += ") {" + parents + "}";
    if (!left.empty()) text += " L{" + left + "}";
    if (!right.empty()) text += " R{" + right + "}";
    return text;
  }

  // A class is known by the address of its entry in harness.classes, so the entries must stay in
  // place from when their addresses are handed out until the texts are made.
  std::string ClassOf(uintptr_t identity) const {
    for (const HarnessClass& c : harness.classes)
      if (reinterpret_cast<uintptr_t>(&c) == identity) return c.name;
    return "?";
  }

  Texts Elements() const {
    Texts texts;
    for (const WrittenFeature& element : harness.added) texts.push_back(Text(element));
    return texts;
  }

  EngineHarness harness;
  HarnessClass chains{"chains", GK_CLASS_CHAINS, {}, 0, 0, {}};
  // The name matters: Text and the random test tell nodes from edges by comparing the class name
  // with "nodes".
  HarnessClass nodes{"nodes", GK_CLASS_NODES, {}, 0, 0, {}};
  // Points at a member of the same fixture, so the output class lives as long as the test that
  // builds into it.
  GK_Class edge_class{nullptr, {}, &chains};
  GK_Class node_class{nullptr, {}, &nodes};
};

struct Case {
  const char* what;
  Members members;
  Texts expected;  // in the order handed out
};

// GoogleTest finds this by the namespace of Case and prints the description when a case fails;
// without it the parameter would be printed as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class TopoElementsCases : public TopoElements, public ::testing::WithParamInterface<Case> {};

TEST_P(TopoElementsCases, EdgesAndNodesWithTheirParentsAndSides) {
  Open(GetParam().members);
  int32_t count = -1;
  ASSERT_EQ(Build(&count), kOk);
  EXPECT_EQ(Elements(), GetParam().expected);
  // The count covers nodes and edges together: five for the two squares, which give two nodes and
  // three edges.
  EXPECT_EQ(count, int32_t(harness.added.size()));
  // One new ID per element, in the order handed out.
  EXPECT_EQ(harness.Calls("Fid_Get_New").size(), harness.added.size());
  for (size_t i = 0; i < harness.added.size(); ++i) EXPECT_EQ(harness.added[i].object_id, int32_t(i));
}

// Elements come by place, x before y: each node, then the edges starting there, ordered by their
// second vertex. An edge starts at its smaller end, so the squares' shared side runs from (10 0)
// up to (10 10), with parcel 1 on its left and parcel 2 on its right. A ring that meets nothing
// gets one node, at its smallest vertex. Parents are listed by ID, even where the case gives
// feature 2 before feature 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, TopoElementsCases,
    ::testing::Values(
        Case{"two squares sharing a boundary",
             {{{1, RectangleBuffer(0, 0, 10, 10)}, {2, RectangleBuffer(10, 0, 20, 10)}}, {}, {}},
             {"N(10 0) {}", "E(10 0, 0 0, 0 10, 10 10) {parcels:1} R{parcels:1}",
              "E(10 0, 10 10) {parcels:1 parcels:2} L{parcels:1} R{parcels:2}",
              "E(10 0, 20 0, 20 10, 10 10) {parcels:2} L{parcels:2}", "N(10 10) {}"}},
        Case{"a neighbour within the tolerance shares the boundary",
             {{{2, RectangleBuffer(10.0004, 0, 20, 10)}, {1, RectangleBuffer(0, 0, 10, 10)}}, {}, {}},
             {"N(10 0) {}", "E(10 0, 0 0, 0 10, 10 10) {parcels:1} R{parcels:1}",
              "E(10 0, 10 10) {parcels:1 parcels:2} L{parcels:1} R{parcels:2}",
              "E(10 0, 20 0, 20 10, 10 10) {parcels:2} L{parcels:2}", "N(10 10) {}"}},
        Case{"a lone ring, its coordinates rounded onto the grid",
             {{{4, RectangleBuffer(0.0004, 0, 4, 4.0006)}}, {}, {}},
             {"N(0 0) {}", "E(0 0, 0 4.001, 4 4.001, 4 0, 0 0) {parcels:4} R{parcels:4}"}},
        Case{"a hole is told by nesting, not by its direction",
             {{{1, RingsBuffer({{0, 0, 10, 10}, {4, 4, 6, 6}})}}, {}, {}},
             {"N(0 0) {}", "E(0 0, 0 10, 10 10, 10 0, 0 0) {parcels:1} R{parcels:1}", "N(4 4) {}",
              "E(4 4, 4 6, 6 6, 6 4, 4 4) {parcels:1} L{parcels:1}"}},
        Case{"a polygon on both sides of a boundary is no parent of it",
             {{{1, RingsBuffer({{0, 0, 10, 10}, {10, 0, 20, 10}})}}, {}, {}},
             {"N(0 0) {}", "E(0 0, 0 10, 10 10, 20 10, 20 0, 10 0, 0 0) {parcels:1} R{parcels:1}"}},
        Case{"lines crossing",
             {{}, {{1, LineBuffer({{0, 0}, {10, 10}})}, {2, LineBuffer({{0, 10}, {10, 0}})}}, {}},
             {"N(0 0) {}", "E(0 0, 5 5) {roads:1}", "N(0 10) {}", "E(0 10, 5 5) {roads:2}", "N(5 5) {}",
              "E(5 5, 10 0) {roads:2}", "E(5 5, 10 10) {roads:1}", "N(10 0) {}", "N(10 10) {}"}},
        Case{"lines meeting end to end, a line running on through a bend",
             {{}, {{2, LineBuffer({{5, 0}, {10, 0}, {10, 5}})}, {1, LineBuffer({{0, 0}, {5, 0}})}}, {}},
             {"N(0 0) {}", "E(0 0, 5 0) {roads:1}", "N(5 0) {}", "E(5 0, 10 0, 10 5) {roads:2}", "N(10 5) {}"}},
        Case{"point and multipoint vertices are nodes and split the lines under them",
             {{},
              {{1, LineBuffer({{0, 0}, {10, 0}})}},
              {{6, MultipointBuffer({{4, 0}, {30, 30}})}, {5, PointBuffer(4, 0)}, {7, PointBuffer(20, 20)}}},
             {"N(0 0) {}", "E(0 0, 4 0) {roads:1}", "N(4 0) {poles:5 poles:6}", "E(4 0, 10 0) {roads:1}", "N(10 0) {}",
              "N(20 20) {poles:7}", "N(30 30) {poles:6}"}},
        Case{"a line along a polygon's boundary",
             {{{1, RectangleBuffer(0, 0, 10, 10)}}, {{3, LineBuffer({{0, 10}, {0, 0}})}}, {}},
             {"N(0 0) {}", "E(0 0, 0 10) {parcels:1 roads:3} R{parcels:1}",
              "E(0 0, 10 0, 10 10, 0 10) {parcels:1} L{parcels:1}", "N(0 10) {}"}}),
    [](const ::testing::TestParamInfo<Case>& info) { return "case" + std::to_string(info.index); });

TEST_F(TopoElements, RunsFollowEachParentPerStretchOnOneSourceRun) {
  // Road 1 holds a curve densified into its first three segments (entry 100) and a straight last
  // one (101); road 2 runs back along the curve's last segment (200). Parcel 9's first ring is left
  // open in its buffer (closed for the build, the runs still counted in the buffer's vertices); a
  // run marks the first segment of its second ring (300). Roads 3 and 4 run both ways along one
  // stretch, a run per segment: their runs go out by first vertex.
  geometry::Shape open_ring(kGeometryPolygon);
  // Four vertices without the closing one, so the second ring starts at vertex 5 of the buffer,
  // counted from 1. That is the 5 in the run of entry 300; counted with the ring closed, 5 would
  // be the closing vertex.
  open_ring.points = {geometry::MakeVertex(20, 0), geometry::MakeVertex(20, 4), geometry::MakeVertex(24, 4),
                      geometry::MakeVertex(24, 0)};
  open_ring.parts.push_back(0);
  open_ring.AppendParts(geometry::RectangleShape({30, 0, 34, 4}));
  Open({{{9, ShapeBufferOf(open_ring), 0, {{5, 1, 300}}}},
        {{1, LineBuffer({{0, 0}, {2, 0}, {4, 0}, {8, 0}, {8, 8}}), 0, {{1, 3, 100}, {4, 1, 101}}},
         {2, LineBuffer({{8, 0}, {4, 0}}), 0, {{1, 1, 200}}},
         {3, LineBuffer({{40, 0}, {42, 0}, {44, 0}}), 0, {{1, 1, 10}, {2, 1, 11}}},
         {4, LineBuffer({{44, 0}, {42, 0}, {40, 0}}), 0, {{1, 1, 20}, {2, 1, 21}}}},
        {}});
  int32_t count = -1;
  ASSERT_EQ(Build(&count), kOk);
  ASSERT_EQ(Elements(), (Texts{"N(0 0) {}", "E(0 0, 2 0, 4 0) {roads:1}", "N(4 0) {}", "E(4 0, 8 0) {roads:1 roads:2}",
                               "N(8 0) {}", "E(8 0, 8 8) {roads:1}", "N(8 8) {}", "N(20 0) {}",
                               "E(20 0, 20 4, 24 4, 24 0, 20 0) {parcels:9} R{parcels:9}", "N(30 0) {}",
                               "E(30 0, 30 4, 34 4, 34 0, 30 0) {parcels:9} R{parcels:9}", "N(40 0) {}",
                               "E(40 0, 42 0, 44 0) {roads:3 roads:4}", "N(44 0) {}"}));
  // Takes an index into harness.added, which matches the positions in the list of elements above:
  // 1, 3, 5, 8, 10 and 12 are edges, 0 is a node.
  const auto runs = [&](size_t i) {
    std::vector<std::vector<int32_t>> found;
    for (const GK_CurveRun& r : harness.added[i].curve_runs)
      found.push_back({r.first_vertex, r.segment_count, r.registry_index});
    return found;
  };
  using Runs = std::vector<std::vector<int32_t>>;
  // Road 1's run spans three segments, but node (4 0) ends this edge after two, so two are left in
  // it.
  EXPECT_EQ(runs(1), (Runs{{1, 2, 100}}));
  // The third segment of the same run starts again at vertex 1 of its own edge. Road 2 crosses the
  // segment the other way and still adds its run.
  EXPECT_EQ(runs(3), (Runs{{1, 1, 100}, {1, 1, 200}}));
  EXPECT_EQ(runs(5), (Runs{{1, 1, 101}}));
  EXPECT_TRUE(runs(0).empty());
  EXPECT_TRUE(runs(8).empty());
  EXPECT_EQ(runs(10), (Runs{{1, 1, 300}}));
  // Road 4 runs against the edge: its first segment, from 44 to 42, is the edge's second, so entry
  // 20 starts at vertex 2 and entry 21 at vertex 1. At the same vertex, road 3's run comes before
  // road 4's.
  EXPECT_EQ(runs(12), (Runs{{1, 1, 10}, {1, 1, 21}, {2, 1, 11}, {2, 1, 20}}));
}

// The two squares would give five elements. An ID is taken for each element before it is added, so
// refusing the third ID leaves two added, and refusing the second add leaves one. A refusal comes
// back unchanged, while a thrown exception becomes a callback status.
TEST_F(TopoElements, AFailingCallbackEndsTheCallWithItsStatus) {
  const GK_Status refused{0, int32_t(0x80004005)};
  const struct {
    const char* callback;
    int32_t at_call;
    bool throws;
    GK_Status expected;
    size_t added;
  } cases[] = {
      {"Class_Add_Feature", 2, false, refused, 1},
      {"Fid_Get_New", 3, false, refused, 2},
      {"Class_Add_Feature", 1, true, {GK_KIND_CALLBACK, GK_ERROR_CALLBACK_THREW}, 0},
  };
  // Opened once for all cases, so each Build also shows that the failed call before it left the
  // graph usable.
  Open({{{1, RectangleBuffer(0, 0, 10, 10)}, {2, RectangleBuffer(10, 0, 20, 10)}}, {}, {}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.callback);
    harness.ClearLog();
    harness.added.clear();
    // Replaces the script of the case before, so only one callback fails in each case.
    harness.scripts = {{c.callback, {c.at_call, refused, c.throws}}};
    int32_t count = -1;
    EXPECT_EQ(Build(&count), c.expected);
    EXPECT_EQ(count, -1);
    EXPECT_EQ(harness.added.size(), c.added);
    // The feature made for a refused or throwing add must have been freed too, not only those that
    // were added.
    EXPECT_EQ(harness.live_features, 0);
  }
}

TEST_F(TopoElements, InputTheIntegrationCannotTakeHandsOutNothing) {
  const struct {
    const char* what;
    double tolerance;
    double far_x;
    GK_Status expected;
  } cases[] = {
      {"a tolerance that is not a number", std::nan(""), 10, {GK_KIND_ARGUMENT, GK_ERROR_BAD_RECORD}},
      {"a negative tolerance", -1, 10, {GK_KIND_ARGUMENT, GK_ERROR_BAD_RECORD}},
      {"a coordinate beyond what the integration takes", 0.001, 1e150, {GK_KIND_ARGUMENT, GK_ERROR_BAD_SHAPE}},
  };
  // The harness is opened inside the loop, since each case sets its own tolerance and second road
  // first. Opening succeeds in each case; the refusal has to come from Build.
  harness.AddClass("roads", GK_CLASS_POLYLINE).features = {{1, LineBuffer({{0, 0}, {10, 10}})}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    harness.classes[0].features.emplace_back(2, LineBuffer({{0, 5}, {c.far_x, 5}}));
    harness.params.cluster_tolerance = c.tolerance;
    ASSERT_EQ(harness.Open(), kOk);
    int32_t count = -1;
    EXPECT_EQ(Build(&count), c.expected);
    EXPECT_EQ(count, -1);
    EXPECT_TRUE(harness.added.empty());
    harness.Close();
    // Takes the case's road out again, so that the next case starts with the diagonal alone.
    harness.classes[0].features.pop_back();
  }
}

using XY = std::pair<double, double>;
using Piece = std::pair<XY, XY>;  // a segment, its smaller end first

// Leaves out direction, since an edge and GEOS's line may run opposite ways along the same
// segment: (10 0) to (0 0) and (0 0) to (10 0) give the same piece.
Piece PieceOf(XY a, XY b) { return a < b ? Piece{a, b} : Piece{b, a}; }

// The segments of GEOS's noding of the lines and rings of `shapes`.
std::set<Piece> GeosNodedPieces(const std::vector<geometry::Shape>& shapes) {
  GEOSContextHandle_t h = GEOS_init_r();
  std::vector<GEOSGeometry*> lines;
  for (const geometry::Shape& shape : shapes) {
    for (size_t p = 0; p < shape.parts.size(); ++p) {
      // A ring goes in as a plain line with just the vertices it has, so it must repeat its first
      // vertex at the end, or its last side would be absent from the noding.
      GEOSCoordSequence* sequence = GEOSCoordSeq_create_r(h, unsigned(shape.PartEnd(p) - shape.PartStart(p)), 2);
      for (size_t i = shape.PartStart(p); i < shape.PartEnd(p); ++i)
        GEOSCoordSeq_setXY_r(h, sequence, unsigned(i - shape.PartStart(p)), shape.points[i].x, shape.points[i].y);
      lines.push_back(GEOSGeom_createLineString_r(h, sequence));
    }
  }
  // The collection takes ownership of the lines, so destroying it frees them as well.
  GEOSGeometry* all = GEOSGeom_createCollection_r(h, GEOS_MULTILINESTRING, lines.data(), unsigned(lines.size()));
  GEOSGeometry* noded = GEOSNode_r(h, all);
  std::set<Piece> pieces;
  // If the noding fails, the set stays empty and the caller's comparison fails. The geometries and
  // sequences read in the loop belong to the noded result and are not freed one by one.
  for (int g = 0; noded && g < GEOSGetNumGeometries_r(h, noded); ++g) {
    const GEOSCoordSequence* sequence = GEOSGeom_getCoordSeq_r(h, GEOSGetGeometryN_r(h, noded, g));
    unsigned size = 0;
    GEOSCoordSeq_getSize_r(h, sequence, &size);
    for (unsigned i = 0; i + 1 < size; ++i) {
      XY a, b;
      GEOSCoordSeq_getXY_r(h, sequence, i, &a.first, &a.second);
      GEOSCoordSeq_getXY_r(h, sequence, i + 1, &b.first, &b.second);
      pieces.insert(PieceOf(a, b));
    }
  }
  if (noded) GEOSGeom_destroy_r(h, noded);
  GEOSGeom_destroy_r(h, all);
  GEOS_finish_r(h);
  return pieces;
}

// Random rectangles and axis-parallel lines on whole coordinates (so that every crossing is exact
// and nothing lies within the tolerance of anything else): the edges hold each segment of GEOS's
// noding of the same linework exactly once, no edge runs through another's end, and the nodes are
// exactly the edges' ends.
TEST_F(TopoElements, EdgesHoldTheNodedLineworkOnceAgainstGeos) {
  // The seed is fixed, so a failure repeats with the same standard library; another library's
  // distributions may draw other shapes from it.
  std::mt19937 random(53);
  std::uniform_int_distribution<int> corner(0, 24), size(1, 6);
  std::vector<geometry::Shape> shapes;
  Members members;
  for (int32_t id = 1; id <= 40; ++id) {
    const double x = corner(random), y = corner(random);
    // Each parcel is a single ring, so no boundary has the same polygon on both sides. Such a
    // boundary would be left out of the edges, while GEOS's noding would keep it.
    shapes.push_back(geometry::RectangleShape({x, y, x + size(random), y + size(random)}));
    members.parcels.emplace_back(id, ShapeBufferOf(shapes.back()));
  }
  for (int32_t id = 1; id <= 20; ++id) {
    // The added 1 makes the length at least 1, so no line shrinks to a point.
    const double a = corner(random), b = corner(random), c = corner(random) + 1;
    // Even IDs run along x, odd ones along y. With a = 3, b = 5 and c = 4, an even road goes from
    // (3 5) to (7 5), an odd one from (5 3) to (5 7).
    const bool across = id % 2 == 0;
    geometry::Shape line(kGeometryPolyline);
    line.points = {geometry::MakeVertex(across ? a : b, across ? b : a),
                   geometry::MakeVertex(across ? a + c : b, across ? b : a + c)};
    line.parts.push_back(0);
    shapes.push_back(line);
    members.roads.emplace_back(id, ShapeBufferOf(line));
  }
  Open(members);
  int32_t count = -1;
  ASSERT_EQ(Build(&count), kOk);

  std::set<Piece> pieces;
  std::map<XY, int> ends, inner, nodes;
  for (const WrittenFeature& element : harness.added) {
    geometry::Shape shape(kGeometryNull);
    ASSERT_TRUE(SUCCEEDED(geometry::DecodeShape(element.shape.data(), element.shape.size(), &shape)));
    std::vector<XY> path;
    for (const geometry::Vertex& v : shape.points) path.emplace_back(v.x, v.y);
    if (element.class_name == "nodes") {
      ++nodes[path[0]];
      continue;
    }
    // A closed edge counts its single place twice, which does no harm, as only the places are
    // compared below.
    ++ends[path.front()], ++ends[path.back()];
    for (size_t i = 1; i + 1 < path.size(); ++i) ++inner[path[i]];
    // The insert fails if any edge has already given this segment, in either direction, which is
    // how a stretch handed out twice is caught.
    for (size_t i = 0; i + 1 < path.size(); ++i) EXPECT_TRUE(pieces.insert(PieceOf(path[i], path[i + 1])).second);
  }
  EXPECT_EQ(pieces, GeosNodedPieces(shapes));
  // A place that is both inside one edge and at the end of another would be a junction where the
  // first edge was not split.
  for (const auto& [xy, n] : inner) EXPECT_EQ(ends.count(xy), 0u) << xy.first << " " << xy.second;
  std::set<XY> end_places, node_places;
  for (const auto& [xy, n] : ends) end_places.insert(xy);
  for (const auto& [xy, n] : nodes) {
    node_places.insert(xy);
    EXPECT_EQ(n, 1) << "one node per place";
  }
  EXPECT_EQ(node_places, end_places);
}

}  // namespace topo_elements_test
