// GK_Graph_Validate end to end through the in-memory harness: the integration written back, the
// rule instances checked and their errors kept, updated, added or deleted, and the ways a call ends
// early. The integration and the rule checks themselves are tested on their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "geometry/geos_bridge.h"
#include "geometry/shape_codec.h"
#include "test_support/engine_harness.h"
#include "test_support/geos_road.h"
#include "topoengine/gk_engine.h"
#include "topoengine/xy_grid.h"

namespace validate_test {

using test_support::EngineHarness;
using test_support::ErrorFidRequest;
using test_support::HarnessClass;
using test_support::HarnessErrorInfo;
using test_support::HarnessFeature;
using test_support::LineBuffer;
using test_support::PointBuffer;
using test_support::RectangleBuffer;
using test_support::ShapeBufferOf;
using test_support::WrittenFeature;
using XY = std::pair<double, double>;

constexpr GK_Status kOk{0, 0};
constexpr GK_Status kCancelled{0, int32_t(0x80041976)};
constexpr GK_Status kMemoryConsumed{0, int32_t(0x80041975)};
constexpr GK_Status kFailed{0, int32_t(0x80004005)};
constexpr GK_Status kThrew{GK_KIND_CALLBACK, GK_ERROR_CALLBACK_THREW};

// The classes of every fixture, by class number: members 1 to 4, then the error classes.
enum ClassNumber { kParcels = 1, kZones, kRoads, kWells, kPointErrors, kLineErrors, kPolygonErrors };

geometry::Shape Decoded(const std::vector<uint8_t>& buffer) {
  geometry::Shape shape(kGeometryNull);
  EXPECT_TRUE(SUCCEEDED(geometry::DecodeShape(buffer.data(), buffer.size(), &shape)));
  return shape;
}

std::vector<XY> PointsOf(const std::vector<uint8_t>& buffer) {
  std::vector<XY> points;
  for (const geometry::Vertex& v : Decoded(buffer).points) points.emplace_back(v.x, v.y);
  return points;
}

bool Holds(const std::vector<XY>& points, XY point) {
  return std::find(points.begin(), points.end(), point) != points.end();
}

// A closed ring as one polygon part, in the order given.
std::vector<uint8_t> PolygonBuffer(std::vector<XY> ring) {
  geometry::Shape shape(kGeometryPolygon);
  ring.push_back(ring.front());
  for (const auto& [x, y] : ring) shape.points.push_back(geometry::MakeVertex(x, y));
  shape.parts.push_back(0);
  return ShapeBufferOf(shape);
}

// The rings of a polygon shape, as GeosRoad takes them.
std::vector<test_support::GeosRoad::Part> RingsOf(const geometry::Shape& shape) {
  std::vector<test_support::GeosRoad::Part> rings;
  for (size_t p = 0; p < shape.parts.size(); ++p) {
    auto& ring = rings.emplace_back();
    for (size_t i = shape.PartStart(p); i < shape.PartEnd(p); ++i) ring.emplace_back(shape.points[i].x, shape.points[i].y);
  }
  return rings;
}

GK_RuleInstance Instance(int32_t type, int32_t number, int32_t origin, int32_t destination = 0) {
  return {type, number, origin, destination ? destination : origin, 0, 0, 0, 0};
}

// Random scenes of polygons (and a few roads among them), in tolerances from the scene's centre,
// whose integration folds rings: fans of wedges from near one point, saw-toothed edges stepping by
// less than the tolerance, combs with teeth and gaps on both sides of it, crowds of near copies,
// thin slivers, rings coming back within the tolerance of themselves (a slit, a hole by the shell)
// and star-shaped polygons. Every stored polygon is valid; outer rings clockwise, holes
// counter-clockwise.
namespace random_polygons {

using Ring = std::vector<XY>;
using Rings = std::vector<Ring>;

struct Scene {
  std::vector<Rings> polygons;       // by feature
  std::vector<bool> in_zones;        // per polygon: zones, else parcels
  std::vector<std::vector<XY>> roads;
  double tolerance = 0, units = 0;   // the grid step is 1 / units
  XY centre;
};

double SignedArea(const Ring& ring) {
  double twice = 0;
  for (size_t i = 0; i + 1 < ring.size(); ++i) twice += ring[i].first * ring[i + 1].second - ring[i + 1].first * ring[i].second;
  return twice / 2;
}

// `ring` closed, clockwise when `outer`, else counter-clockwise.
Ring Closed(Ring ring, bool outer) {
  if (ring.front() != ring.back()) ring.push_back(ring.front());
  if ((SignedArea(ring) < 0) != outer) std::reverse(ring.begin(), ring.end());
  return ring;
}

class Maker {
 public:
  Maker(std::mt19937& random, Scene& scene) : random_(random), scene_(scene) {}

  double Unit() { return std::uniform_real_distribution<double>(0, 1)(random_); }
  double Between(double low, double high) { return low + (high - low) * Unit(); }
  int Count(int low, int high) { return low + int(random_() % unsigned(high - low + 1)); }
  double Jitter(double by) { return Between(-by, by); }

  // Rings in tolerances around (0, 0), turned by `angle` and put at `at`, as one polygon.
  void Add(Rings rings, XY at, double angle) {
    const double t = scene_.tolerance, c = std::cos(angle), s = std::sin(angle);
    for (size_t r = 0; r < rings.size(); ++r) {
      for (XY& p : rings[r])
        p = {scene_.centre.first + (at.first + c * p.first - s * p.second) * t,
             scene_.centre.second + (at.second + s * p.first + c * p.second) * t};
      rings[r] = Closed(rings[r], r == 0);
    }
    scene_.polygons.push_back(std::move(rings));
    scene_.in_zones.push_back(random_() % 2);
  }

  void Fan(XY at, double angle) {
    const double radius = Between(10, 60);
    double a = 0;
    for (int i = 0, wedges = Count(3, 12); i < wedges; ++i) {
      const double step = Between(0.3, 4) / radius;
      Add({{{Jitter(0.6), Jitter(0.6)}, Outer(radius, a), Outer(radius, a + step)}}, at, angle);
      a += step * Between(0.7, 1.3);
    }
  }
  void SawTooth(XY at, double angle) {
    const double step = Between(0.2, 0.9), height = Between(0.3, 5), depth = Between(2, 20);
    const int teeth = Count(6, 40);
    Ring ring{{0, -depth}};
    for (int i = 0; i <= teeth; ++i) ring.push_back({step * i, i % 2 ? height : 0.0});
    ring.push_back({step * teeth, -depth});
    Add({ring}, at, angle);
  }
  void Comb(XY at, double angle) {
    const double widths[] = {0.3, 0.8, 1.5, 3}, depth = Between(2, 10);
    Ring ring{{0, -depth}, {0, 0}};
    double x = 0;
    for (int i = 0, teeth = Count(3, 10); i < teeth; ++i) {
      const double width = widths[random_() % 4], gap = widths[random_() % 4], length = Between(3, 30);
      ring.insert(ring.end(), {{x, length}, {x + width, length}, {x + width, 0}, {x + width + gap, 0}});
      x += width + gap;
    }
    ring.push_back({x, -depth});
    Add({ring}, at, angle);
  }
  void Crowd(XY at, double angle) {
    const bool square = random_() % 2;
    const double side = Between(5, 50);
    Ring shape = square ? Ring{{0, 0}, {0, side}, {side, side}, {side, 0}} : Star(Count(5, 12), side / 2);
    for (int c = 0, copies = Count(2, 6); c < copies; ++c) {
      Ring copy = shape;
      for (XY& p : copy) p = {p.first + Jitter(0.8), p.second + Jitter(0.8)};
      Add({copy}, at, angle);
    }
  }
  void Sliver(XY at, double angle) {
    const double length = Between(5, 50), width = Between(0.2, 2);
    if (random_() % 2) Add({{{0, 0}, {length, 0}, {length * Unit(), width}}}, at, angle);
    else Add({{{0, 0}, {length, 0}, {length, width}, {0, width}}}, at, angle);
  }
  // A square with a slit cut in nearly across it, or with a hole coming within the tolerance of its
  // shell, or a U whose arms come within the tolerance of each other.
  void NearlyTouching(XY at, double angle) {
    const double side = Between(8, 40), gap = Between(0.2, 0.95), arm = Between(2, 6);
    switch (random_() % 3) {
      case 0: {
        const double slit = side / 2 + Jitter(side / 4);
        Add({{{0, 0}, {0, side}, {side, side}, {side, 0}, {slit + gap / 2, 0}, {slit + gap / 2, side - gap},
              {slit - gap / 2, side - gap}, {slit - gap / 2, 0}}},
            at, angle);
        break;
      }
      case 1:
        Add({{{0, 0}, {0, side}, {side, side}, {side, 0}},
             {{arm, gap}, {side - arm, gap}, {side - arm, side - arm}, {arm, side - arm}}},
            at, angle);
        break;
      default:
        Add({{{0, 0}, {0, side}, {side / 2 - gap / 2, side}, {side / 2 - gap / 2, side - arm}, {arm, side - arm},
              {arm, arm}, {side - arm, arm}, {side - arm, side - arm}, {side / 2 + gap / 2, side - arm},
              {side / 2 + gap / 2, side}, {side, side}, {side, 0}}},
            at, angle);
    }
  }
  void StarShaped(XY at, double angle) { Add({Star(Count(5, 30), Between(3, 40))}, at, angle); }
  void Road(XY at) {
    std::vector<XY> road;
    for (int i = 0, n = Count(2, 5); i < n; ++i)
      road.push_back({scene_.centre.first + (at.first + Jitter(60)) * scene_.tolerance,
                      scene_.centre.second + (at.second + Jitter(60)) * scene_.tolerance});
    scene_.roads.push_back(road);
  }

 private:
  static XY Outer(double radius, double a) { return {radius * std::cos(a), radius * std::sin(a)}; }
  Ring Star(int points, double radius) {
    Ring ring;
    for (int i = 0; i < points; ++i) ring.push_back(Outer(radius * Between(0.2, 1), 2 * M_PI * (i + Between(0, 0.8)) / points));
    return ring;
  }

  std::mt19937& random_;
  Scene& scene_;
};

// Scene `n`: dense ones crowd their shapes within some 60 tolerances, sparse ones spread a few over
// 2000; extents from 1e-3 to 1e7, grid steps of a fiftieth to a half of the tolerance.
Scene RandomScene(std::mt19937& random, int n, bool dense) {
  Scene scene;
  const double extent = std::pow(10.0, double(n % 11) - 3);
  scene.tolerance = extent / 2000;
  scene.units = std::vector<double>{50, 2, 7, 1000}[n % 4] / scene.tolerance;
  scene.centre = {3 * extent, -2 * extent};
  Maker maker(random, scene);
  const double spread = dense ? 30 : 900;
  for (int i = 0, shapes = dense ? maker.Count(5, 12) : maker.Count(2, 6); i < shapes; ++i) {
    const XY at{maker.Jitter(spread), maker.Jitter(spread)};
    const double angle = maker.Between(0, 2 * M_PI);
    switch (random() % 8) {
      case 0: maker.Fan(at, angle); break;
      case 1: maker.SawTooth(at, angle); break;
      case 2: maker.Comb(at, angle); break;
      case 3: maker.Crowd(at, angle); break;
      case 4: maker.Sliver(at, angle); break;
      case 5: maker.NearlyTouching(at, angle); break;
      case 6: maker.StarShaped(at, angle); break;
      default: maker.Road(at);
    }
  }
  return scene;
}

// A small scene cut down from a random one, its places given from its centre, which lies 6,000
// tolerances east and 4,000 south.
struct Fixed {
  const char* what;
  std::vector<Rings> polygons;
  std::vector<bool> in_zones;
  double tolerance = 500, units = 0.014;
  std::vector<std::vector<XY>> roads = {};
};

Scene SceneOf(const Fixed& fixed) {
  Scene scene;
  scene.tolerance = fixed.tolerance, scene.units = fixed.units;
  scene.centre = {6000 * fixed.tolerance, -4000 * fixed.tolerance};
  scene.in_zones = fixed.in_zones;
  const auto placed = [&](std::vector<XY> line) {
    for (XY& p : line) p = {scene.centre.first + p.first, scene.centre.second + p.second};
    return line;
  };
  for (const Rings& rings : fixed.polygons) {
    Rings& made = scene.polygons.emplace_back();
    for (const Ring& ring : rings) made.push_back(placed(ring));
  }
  for (const std::vector<XY>& road : fixed.roads) scene.roads.push_back(placed(road));
  return scene;
}

}  // namespace random_polygons

// How the rings of a random scene's polygons fare in its validation.
struct RingFate {
  std::string where;    // "scene n zones i ring r"
  bool deleted;         // the polygon was deleted
  size_t vertices;      // its input vertices
  std::vector<size_t> lost;  // those with no vertex of the polygon written back within the bound
  // Of `lost`, those that do not lie where the ring collapses within the bound, alone or where other
  // linework crosses it (GeosRoad::FoldingVertices).
  std::vector<size_t> stranded;
};

class Validate : public ::testing::Test {
 protected:
  Validate() {
    for (const auto& [name, kind] : std::vector<std::pair<std::string, int32_t>>{
             {"parcels", GK_CLASS_POLYGON}, {"zones", GK_CLASS_POLYGON}, {"roads", GK_CLASS_POLYLINE},
             {"wells", GK_CLASS_POINT}, {"point_errors", GK_CLASS_POINT_ERRORS},
             {"line_errors", GK_CLASS_LINE_ERRORS}, {"polygon_errors", GK_CLASS_POLYGON_ERRORS}}) {
      harness.AddClass(name, kind);
    }
  }
  void TearDown() override {
    harness.Close();
    ClearEngineTestHooks();
    EXPECT_EQ(harness.live_features, 0) << "features handed out and never freed";
  }

  HarnessClass& Class(ClassNumber number) { return harness.classes[size_t(number - 1)]; }

  // Opens the graph, validates `area` for the instances and closes the graph.
  GK_Status Run(std::vector<GK_RuleInstance> instances, const std::vector<uint8_t>& area = RectangleBuffer(0, 0, 10, 10)) {
    EXPECT_EQ(harness.Open(), kOk);
    harness.ClearLog();
    std::vector<GK_RuleInstance*> pointers;
    for (auto& instance : instances) pointers.push_back(&instance);
    pointers.push_back(nullptr);
    const GK_Status status = GK_Graph_Validate(area.data(), int32_t(area.size()), harness.graph, pointers.data());
    validate_calls = harness.calls;
    harness.Close();
    return status;
  }

  std::vector<WrittenFeature> UpdatedOf(const std::string& class_name) const {
    std::vector<WrittenFeature> found;
    for (const WrittenFeature& feature : harness.updated) {
      if (feature.class_name == class_name) found.push_back(feature);
    }
    return found;
  }

  const WrittenFeature* Updated(const std::string& class_name, int32_t id) const {
    for (const WrittenFeature& feature : harness.updated) {
      if (feature.class_name == class_name && feature.object_id == id) return &feature;
    }
    return nullptr;
  }

  // Validates random scene `scene` with no rule instance (LoadScene).
  GK_Status RunScene(const random_polygons::Scene& scene) {
    const std::vector<uint8_t> area = LoadScene(scene);
    harness.updated.clear();
    harness.deleted.clear();
    return Run({}, area);
  }

  // Validates `area` with no rule instance and brings the classes' features up to what it wrote.
  void ValidateAndTake(const std::vector<uint8_t>& area) {
    harness.updated.clear(), harness.deleted.clear();
    EXPECT_EQ(Run({}, area), kOk);
    for (HarnessClass& owner : harness.classes) {
      for (const WrittenFeature& written : harness.updated)
        for (HarnessFeature& feature : owner.features)
          if (written.class_name == owner.name && written.object_id == feature.object_id) feature.shape = written.shape;
      std::erase_if(owner.features, [&](const HarnessFeature& feature) {
        return std::count(harness.deleted.begin(), harness.deleted.end(), std::pair(owner.name, feature.object_id)) > 0;
      });
    }
  }

  // The parts of the roads, then the rings of the parcels and the zones from `firstRing` on.
  std::vector<test_support::GeosRoad::Part> Linework(size_t& firstRing) {
    std::vector<test_support::GeosRoad::Part> parts;
    for (ClassNumber number : {kRoads, kParcels, kZones}) {
      for (const HarnessFeature& feature : Class(number).features)
        for (const auto& part : RingsOf(Decoded(feature.shape))) parts.push_back(part);
      if (number == kRoads) firstRing = parts.size();
    }
    return parts;
  }

  // Loads random scene `scene`: its polygons in parcels and zones, its roads in roads, in a domain
  // reaching 10,000 tolerances from its centre; the area to validate, reaching 5,000.
  std::vector<uint8_t> LoadScene(const random_polygons::Scene& scene) {
    const double reach = 1e4 * scene.tolerance;
    harness.params.cluster_tolerance = scene.tolerance;
    harness.params.xy_units = scene.units;
    harness.params.x_origin = harness.params.domain_xmin = scene.centre.first - reach;
    harness.params.y_origin = harness.params.domain_ymin = scene.centre.second - reach;
    harness.params.domain_xmax = scene.centre.first + reach, harness.params.domain_ymax = scene.centre.second + reach;
    for (HarnessClass& owner : harness.classes) owner.features.clear();
    for (size_t i = 0; i < scene.polygons.size(); ++i) {
      geometry::Shape shape(kGeometryPolygon);
      for (const random_polygons::Ring& ring : scene.polygons[i]) {
        shape.parts.push_back(int32_t(shape.points.size()));
        for (const auto& [x, y] : ring) shape.points.push_back(geometry::MakeVertex(x, y));
      }
      Class(scene.in_zones[i] ? kZones : kParcels).features.emplace_back(int32_t(i + 1), ShapeBufferOf(shape));
    }
    for (size_t i = 0; i < scene.roads.size(); ++i) Class(kRoads).features.emplace_back(int32_t(i + 1), LineBuffer(scene.roads[i]));
    return RectangleBuffer(scene.centre.first - reach / 2, scene.centre.second - reach / 2,
                           scene.centre.first + reach / 2, scene.centre.second + reach / 2);
  }

  // Validates random scenes `count` from `seed` (dense but every third) and tells the fate of every
  // ring of a polygon the validation wrote back or deleted.
  std::vector<RingFate> RingFates(uint32_t seed, int count);
  // The same for `scene`, named "scene n", into `fates`.
  void AddRingFates(const random_polygons::Scene& scene, int n, std::vector<RingFate>& fates);

  EngineHarness harness;
  std::vector<std::string> validate_calls;  // the callbacks of the last validation
};

TEST_F(Validate, IntegratedFeaturesAreWrittenBackSharingTheirVerticesBitwise) {
  harness.params.cluster_tolerance = 0.1;
  struct Case {
    int32_t rank_of_zones;
    bool parcel_moves;  // equal ranks meet halfway; a lower rank moves onto the higher
    double shared_x;
  };
  for (const Case c : {Case{63, true, 3.03}, Case{62, false, 3.0}}) {
    SCOPED_TRACE(c.rank_of_zones);
    // Zone 2 comes within the tolerance of parcel 1; road 7 crosses parcel 1; nothing reaches parcel 3.
    Class(kParcels).features = {{1, RectangleBuffer(1, 1, 3, 3)}, {3, RectangleBuffer(6, 6, 8, 8)}};
    Class(kZones).features = {{2, RectangleBuffer(3.06, 1, 5, 3)}};
    Class(kZones).xy_rank_weight = c.rank_of_zones;
    Class(kRoads).features = {{7, LineBuffer({{0, 2}, {2, 2}})}};
    harness.updated.clear();
    ASSERT_EQ(Run({}), kOk);
    const WrittenFeature* parcel = Updated("parcels", 1);
    const WrittenFeature* zone = Updated("zones", 2);
    const WrittenFeature* road = Updated("roads", 7);
    ASSERT_TRUE(parcel && zone && road);
    EXPECT_EQ(Updated("parcels", 3), nullptr);
    // The crossing is a vertex of both; the merged corners are the same doubles in both polygons.
    const std::vector<XY> corners = PointsOf(parcel->shape);
    EXPECT_TRUE(Holds(corners, XY(1, 2)));
    EXPECT_EQ(PointsOf(road->shape), (std::vector<XY>{{0, 2}, {1, 2}, {2, 2}}));
    for (const XY& shared : {XY(c.shared_x, 1), XY(c.shared_x, 3)}) {
      EXPECT_TRUE(Holds(corners, shared));
      EXPECT_TRUE(Holds(PointsOf(zone->shape), shared));
    }
    EXPECT_EQ(Holds(corners, XY(3, 1)), !c.parcel_moves);
  }
}

TEST_F(Validate, VerticesOutsideTheAreaAnchorAndVerticesInsideMeetThem) {
  harness.params.cluster_tolerance = 0.1;
  // Well 1 has a point beyond the area's edge at x = 10; well 2 lies within the tolerance of it.
  geometry::Shape well(kGeometryMultipoint);
  well.points = {geometry::MakeVertex(5, 5), geometry::MakeVertex(10.03, 5)};
  Class(kWells).features = {{1, ShapeBufferOf(well)}, {2, PointBuffer(9.98, 5)}};
  ASSERT_EQ(Run({}), kOk);
  ASSERT_EQ(harness.updated.size(), 1u);
  EXPECT_EQ(PointsOf(harness.updated[0].shape), (std::vector<XY>{{10.03, 5}}));

  // Inside a larger area neither anchors: both move onto one place.
  harness.updated.clear();
  ASSERT_EQ(Run({}, RectangleBuffer(0, 0, 20, 20)), kOk);
  ASSERT_EQ(harness.updated.size(), 2u);
  EXPECT_EQ(PointsOf(harness.updated[0].shape)[1], PointsOf(harness.updated[1].shape)[0]);
}

TEST_F(Validate, ZAndCurveRunsFollowTheIntegratedSegments) {
  geometry::Shape road(kGeometryPolyline);
  road.zAware = true;
  road.points = {{0, 2, 10, geometry::kNaN}, {6, 2, 16, geometry::kNaN}};
  road.parts.push_back(0);
  // Road 7's one segment stands for registry entry 4; road 8 crosses it at (3, 2).
  Class(kRoads).features = {HarnessFeature(7, ShapeBufferOf(road), 0, {{1, 1, 4}}),
                            HarnessFeature(8, LineBuffer({{3, 0}, {3, 4}}))};
  ASSERT_EQ(Run({}), kOk);
  const WrittenFeature* written = Updated("roads", 7);
  ASSERT_NE(written, nullptr);
  const geometry::Shape shape = Decoded(written->shape);
  ASSERT_EQ(shape.points.size(), 3u);
  EXPECT_TRUE(shape.zAware);
  EXPECT_EQ(shape.points[0].z, 10);
  EXPECT_EQ(shape.points[1].z, 13);  // interpolated at the crossing
  EXPECT_EQ(shape.points[2].z, 16);
  ASSERT_EQ(written->curve_runs.size(), 1u);
  EXPECT_EQ(written->curve_runs[0].first_vertex, 1);
  EXPECT_EQ(written->curve_runs[0].segment_count, 2);
  EXPECT_EQ(written->curve_runs[0].registry_index, 4);
  EXPECT_TRUE(Updated("roads", 8) != nullptr);
}

TEST_F(Validate, CollapsedFeaturesAreDeletedAndNoLongerChecked) {
  Class(kParcels).features = {{1, RectangleBuffer(1, 1, 3, 1.0005)}, {2, RectangleBuffer(1, 0.5, 3, 2)}};
  Class(kRoads).features = {{7, LineBuffer({{5, 5}, {5.0004, 5}})}, {8, LineBuffer({{6, 6}, {8, 6}})}};
  // Parcel 1 would overlap parcel 2 had it kept an area.
  ASSERT_EQ(Run({Instance(3, 1, kParcels)}), kOk);
  EXPECT_EQ(harness.deleted, (std::vector<std::pair<std::string, int32_t>>{{"parcels", 1}, {"roads", 7}}));
  EXPECT_TRUE(harness.error_fid_requests.empty());
  EXPECT_TRUE(harness.added.empty());
}

TEST_F(Validate, EachRuleKindFindsItsErrorsInTheErrorClassOfItsShape) {
  struct Expected {
    const char* error_class;
    int32_t origin_class, origin_id, destination_class, destination_id;
    int32_t shape_type;
  };
  struct Case {
    const char* what;
    GK_RuleInstance instance;
    std::vector<std::pair<ClassNumber, HarnessFeature>> features;
    std::vector<Expected> expected;  // empty: clean
  };
  geometry::Shape two_parts(kGeometryPolyline);
  two_parts.points = {geometry::MakeVertex(1, 1), geometry::MakeVertex(3, 1), geometry::MakeVertex(1, 5),
                      geometry::MakeVertex(3, 5)};
  two_parts.parts = {0, 2};
  const Case cases[] = {
      {"3 overlap", Instance(3, 1, kParcels),
       {{kParcels, {1, RectangleBuffer(1, 1, 4, 4)}}, {kParcels, {2, RectangleBuffer(3, 3, 6, 6)}}},
       {{"polygon_errors", kParcels, 1, kParcels, 2, kGeometryPolygon}}},
      {"3 clean", Instance(3, 1, kParcels),
       {{kParcels, {1, RectangleBuffer(1, 1, 3, 3)}}, {kParcels, {2, RectangleBuffer(3, 1, 6, 3)}}},
       {}},
      {"8 between classes", Instance(8, 1, kParcels, kZones),
       {{kParcels, {1, RectangleBuffer(1, 1, 4, 4)}}, {kZones, {5, RectangleBuffer(3, 1, 6, 4)}}},
       {{"polygon_errors", kParcels, 1, kZones, 5, kGeometryPolygon}}},
      {"5 destination not covered", Instance(5, 1, kParcels, kZones),
       {{kParcels, {1, RectangleBuffer(1, 1, 4, 4)}}, {kZones, {5, RectangleBuffer(1, 1, 6, 4)}}},
       {{"polygon_errors", 0, 0, kZones, 5, kGeometryPolygon}}},
      {"1 hole", Instance(1, 1, kParcels),
       {{kParcels, {1, RectangleBuffer(1, 1, 7, 3)}},
        {kParcels, {2, RectangleBuffer(1, 5, 7, 7)}},
        {kParcels, {3, RectangleBuffer(1, 3, 3, 5)}},
        {kParcels, {4, RectangleBuffer(5, 3, 7, 5)}}},
       {{"line_errors", 0, 0, 0, 0, kGeometryPolyline}}},
      {"38 same boundaries", Instance(38, 1, kParcels, kZones),
       {{kParcels, {1, RectangleBuffer(1, 1, 4, 4)}}, {kZones, {5, RectangleBuffer(1, 1, 4, 4)}}},
       {}},
      {"44 several parts", Instance(44, 1, kRoads),
       {{kRoads, {7, ShapeBufferOf(two_parts)}}},
       {{"line_errors", kRoads, 7, 0, 0, kGeometryPolyline}}},
      {"21 dangles", Instance(21, 1, kRoads),
       {{kRoads, {7, LineBuffer({{1, 1}, {5, 1}})}}},
       {{"point_errors", kRoads, 7, 0, 0, kGeometryPoint}, {"point_errors", kRoads, 7, 0, 0, kGeometryPoint}}},
      {"15 point outside", Instance(15, 1, kWells, kParcels),
       {{kParcels, {1, RectangleBuffer(1, 1, 4, 4)}}, {kWells, {3, PointBuffer(2, 2)}}, {kWells, {4, PointBuffer(8, 8)}}},
       {{"point_errors", kWells, 4, 0, 0, kGeometryPoint}}},
      {"43 holding no point", Instance(43, 1, kParcels, kWells),
       {{kParcels, {1, RectangleBuffer(1, 1, 4, 4)}}, {kWells, {3, PointBuffer(8, 8)}}},
       {{"polygon_errors", kParcels, 1, 0, 0, kGeometryPolygon}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (HarnessClass& owner : harness.classes) owner.features.clear();
    for (const auto& [number, feature] : c.features) Class(number).features.push_back(feature);
    harness.added.clear();
    harness.error_fid_requests.clear();
    ASSERT_EQ(Run({c.instance}), kOk);
    ASSERT_EQ(harness.error_fid_requests.size(), c.expected.size());
    ASSERT_EQ(harness.added.size(), c.expected.size());
    for (size_t i = 0; i < c.expected.size(); ++i) {
      const Expected& e = c.expected[i];
      const ErrorFidRequest& r = harness.error_fid_requests[i];
      EXPECT_EQ(r.class_name, e.error_class);
      EXPECT_EQ(r.rule_instance, 1);
      EXPECT_EQ((std::vector<int32_t>{r.origin_class, r.origin_id, r.destination_class, r.destination_id}),
                (std::vector<int32_t>{e.origin_class, e.origin_id, e.destination_class, e.destination_id}));
      EXPECT_EQ(harness.added[i].class_name, e.error_class);
      EXPECT_EQ(Decoded(harness.added[i].shape).type, e.shape_type);
    }
  }
}

TEST_F(Validate, StoredErrorsAreKeptUpdatedOrDeletedWithinTheArea) {
  // Overlaps: parcels 1 and 2 at (3, 3)-(4, 4), parcels 4 and 5 at (7.5, 1)-(8, 3).
  Class(kParcels).features = {{1, RectangleBuffer(1, 1, 4, 4)},
                              {2, RectangleBuffer(3, 3, 6, 6)},
                              {3, RectangleBuffer(1, 7, 2, 8)},
                              {4, RectangleBuffer(6.5, 1, 8, 3)},
                              {5, RectangleBuffer(7.5, 1, 9, 3)}};
  auto& errors = Class(kPolygonErrors);
  errors.features = {{31, RectangleBuffer(3, 3, 4, 4)},          // still stands: kept
                     {32, RectangleBuffer(7.5, 1, 8.5, 3)},      // moved: updated
                     {33, RectangleBuffer(5, 8, 6, 9)},          // gone: deleted
                     {34, PolygonBuffer({{9.5, 11}, {12, 11}, {12, 8.5}})},  // beyond the area: not looked for
                     {35, RectangleBuffer(1, 1, 2, 2)}};         // of a rule not validated
  errors.error_info[31] = HarnessErrorInfo{1, kParcels, 1, kParcels, 2, 0};
  errors.error_info[32] = HarnessErrorInfo{1, kParcels, 4, kParcels, 5, 0};
  errors.error_info[33] = HarnessErrorInfo{1, kParcels, 1, kParcels, 3, 0};
  errors.error_info[34] = HarnessErrorInfo{1, kParcels, 1, kParcels, 3, 0};
  errors.error_info[35] = HarnessErrorInfo{2, kParcels, 1, 0, 0, 0};
  ASSERT_EQ(Run({Instance(3, 1, kParcels)}), kOk);
  EXPECT_TRUE(harness.error_fid_requests.empty());
  const std::vector<WrittenFeature> updated = UpdatedOf("polygon_errors");
  ASSERT_EQ(updated.size(), 1u);
  EXPECT_EQ(updated[0].object_id, 32);
  const WKSEnvelope moved = Decoded(updated[0].shape).Bounds();
  EXPECT_EQ(moved.XMin, 7.5);
  EXPECT_EQ(moved.XMax, 8);
  EXPECT_EQ(harness.deleted, (std::vector<std::pair<std::string, int32_t>>{{"polygon_errors", 33}}));
}

TEST_F(Validate, WholeFeatureErrorsBeyondTheAreaAreFoundThroughTheSecondRead) {
  struct Case {
    int32_t rule_type;
    bool still_violated;
  };
  for (const Case c : {Case{7, true}, Case{7, false}, Case{43, true}, Case{43, false}}) {
    SCOPED_TRACE(testing::Message() << c.rule_type << (c.still_violated ? " violated" : " clean"));
    Class(kParcels).features = {{1, RectangleBuffer(8, 1, 12, 3)}};  // reaches beyond the area
    const ClassNumber destination = c.rule_type == 7 ? kZones : kWells;
    Class(kZones).features = {{5, RectangleBuffer(0, 0, c.still_violated ? 9 : 13, 5)}};
    Class(kWells).features = {{6, PointBuffer(c.still_violated ? 1 : 9, 2)}};
    // Its error of an earlier validation lies wholly beyond the area.
    Class(kPolygonErrors).features = {{41, RectangleBuffer(10.5, 1, 12, 3)}};
    Class(kPolygonErrors).error_info[41] = HarnessErrorInfo{1, kParcels, 1, 0, 0, 0};
    harness.updated.clear();
    harness.deleted.clear();
    harness.error_fid_requests.clear();
    ASSERT_EQ(Run({Instance(c.rule_type, 1, kParcels, destination)}), kOk);
    EXPECT_TRUE(harness.error_fid_requests.empty());
    const std::vector<WrittenFeature> updated = UpdatedOf("polygon_errors");
    if (c.still_violated) {
      ASSERT_EQ(updated.size(), 1u);
      EXPECT_EQ(updated[0].object_id, 41);
      const WKSEnvelope whole = Decoded(updated[0].shape).Bounds();
      EXPECT_EQ(whole.XMin, 8);
      EXPECT_EQ(whole.XMax, 12);
      EXPECT_TRUE(harness.deleted.empty());
    } else {
      EXPECT_TRUE(updated.empty());
      EXPECT_EQ(harness.deleted, (std::vector<std::pair<std::string, int32_t>>{{"polygon_errors", 41}}));
    }
  }
}

TEST_F(Validate, SubtypesSelectFeaturesAndUnfitInstancesAreSkipped) {
  // Subtype 1: parcels 1 and 2 overlap; subtype 2: parcel 3 overlaps parcel 1.
  Class(kParcels).features = {HarnessFeature(1, RectangleBuffer(1, 1, 4, 4), 1),
                              HarnessFeature(2, RectangleBuffer(3, 3, 6, 6), 1),
                              HarnessFeature(3, RectangleBuffer(0, 0, 2, 2), 2)};
  Class(kRoads).features = {{7, LineBuffer({{1, 8}, {5, 8}})}};
  Class(kPolygonErrors).features = {{51, RectangleBuffer(7, 7, 8, 8)}, {52, RectangleBuffer(7, 7, 8, 8)}};
  Class(kPolygonErrors).error_info[51] = HarnessErrorInfo{2, 0, 0, 0, 0, 0};
  Class(kPolygonErrors).error_info[52] = HarnessErrorInfo{3, 0, 0, 0, 0, 0};
  GK_RuleInstance subtype_one = Instance(3, 1, kParcels);
  subtype_one.origin_subtype = subtype_one.destination_subtype = 1;
  subtype_one.origin_subtype_given = subtype_one.destination_subtype_given = 1;
  const GK_RuleInstance unknown_class = Instance(3, 2, 0);
  const GK_RuleInstance line_class = Instance(3, 3, kRoads);
  ASSERT_EQ(Run({subtype_one, unknown_class, line_class}), kOk);
  ASSERT_EQ(harness.error_fid_requests.size(), 1u);
  EXPECT_EQ(harness.error_fid_requests[0].origin_id, 1);
  EXPECT_EQ(harness.error_fid_requests[0].destination_id, 2);
  // The skipped instances leave their errors alone and still count as steps.
  EXPECT_TRUE(harness.deleted.empty());
  EXPECT_EQ(harness.progress.back(), (std::pair<int32_t, int32_t>{10, 10}));
}

// Every polygon a validation writes back is simple: valid by GEOS as stored (outer rings clockwise,
// holes counter-clockwise), its vertices on the grid, and keeping every piece with width (each
// place deeper inside its stored form than three times the farthest a vertex may move stays
// inside). Over random scenes, sparse and dense, whose integration folds rings into spikes, lays
// them along themselves or each other and turns slivers over: 240 of 624 polygons written back were
// invalid in 67 of the 80 sparse scenes, 1,530 of 2,612 in all 160 dense ones, before they were
// simplified.
TEST_F(Validate, EveryPolygonWrittenBackIsSimple) {
  const GEOSContextHandle_t geos = geometry::ThreadContext();
  const auto own = [&](GEOSGeometry* g) { return geometry::GeosPtr(g, geometry::GeosDeleter{geos}); };
  test_support::GeosRoad road(geos);
  std::mt19937 random(1103);
  struct Count {
    int invalid = 0, scenes_with_invalid = 0, written = 0, scenes = 0;
  } counts[2];  // sparse, dense
  for (int n = 0; n < 70; ++n) {
    const bool dense = n % 3 != 0;
    const random_polygons::Scene scene = random_polygons::RandomScene(random, n, dense);
    Count& count = counts[dense];
    ++count.scenes;
    SCOPED_TRACE("scene " + std::to_string(n));
    ASSERT_EQ(RunScene(scene), kOk);
    int invalid_here = 0;
    for (const WrittenFeature& feature : harness.updated) {
      if (feature.class_name != "parcels" && feature.class_name != "zones") continue;
      SCOPED_TRACE(feature.class_name + " " + std::to_string(feature.object_id));
      ++count.written;
      const geometry::Shape shape = Decoded(feature.shape);
      const test_support::GeosRoad::PolygonReading reading = road.StoredPolygon(RingsOf(shape));
      if (!reading.valid) {
        ++invalid_here;
        continue;
      }
      const topoengine::XYGrid grid{harness.params.x_origin, harness.params.y_origin, scene.units};
      for (const geometry::Vertex& v : shape.points) {
        EXPECT_EQ(grid.SnapX(v.x), v.x);
        EXPECT_EQ(grid.SnapY(v.y), v.y);
      }
      // Nothing with width is lost: every place of the stored polygon deeper inside than a few times
      // the tolerance stays inside.
      const GEOSGeometry* stored = road.StoredPolygon(scene.polygons[size_t(feature.object_id - 1)]).polygon;
      const geometry::GeosPtr deep = own(GEOSBuffer_r(geos, stored, -3 * (scene.tolerance + 1 / scene.units), 8));
      const geometry::GeosPtr lost = own(GEOSDifference_r(geos, deep.get(), reading.polygon));
      double lost_area = 0, stored_area = 0;
      ASSERT_TRUE(GEOSArea_r(geos, lost.get(), &lost_area) && GEOSArea_r(geos, stored, &stored_area));
      EXPECT_LE(lost_area, 1e-9 * stored_area);
      // Every vertex written lies within the tolerance and a grid step of the stored polygon's
      // rings, whatever round of the integration left it.
      const random_polygons::Rings& input = scene.polygons[size_t(feature.object_id - 1)];
      const std::vector<test_support::GeosRoad::Part> stored_rings(input.begin(), input.end());
      for (const geometry::Vertex& v : shape.points)
        EXPECT_LE(road.DistanceTo({v.x, v.y}, stored_rings), scene.tolerance + 1 / scene.units)
            << "written at " << v.x << " " << v.y;
    }
    count.invalid += invalid_here;
    count.scenes_with_invalid += invalid_here > 0;
  }
  for (const Count& c : counts)
    EXPECT_EQ(c.invalid, 0) << "in " << c.scenes_with_invalid << " of " << c.scenes << " scenes, of " << c.written
                            << " polygons written back";
}

// After a validation no two vertices of what it wrote back (and left alone) lie within the tolerance
// unless they are one, no vertex lies within the tolerance of a segment it is not an end of, by
// GEOS's distances, and validating the result again changes no road: over the random scenes of
// polygons and roads above, sparse and dense. (What lies between rings alone, or between a ring's
// own vertices and segments, is passed over: a polygon's tip narrower than the tolerance keeps its
// sides apart.)
TEST_F(Validate, NoNearMissOfARoadIsLeftAndASecondValidationKeepsTheRoads) {
  test_support::GeosRoad road(geometry::ThreadContext());
  std::mt19937 random(4103);
  int nearMisses = 0, changedAgain = 0, scenes = 0;
  for (int n = 0; n < 120; ++n) {
    const random_polygons::Scene scene = random_polygons::RandomScene(random, n, n % 3 != 0);
    SCOPED_TRACE("scene " + std::to_string(n));
    ++scenes;
    const std::vector<uint8_t> area = LoadScene(scene);
    ValidateAndTake(area);
    size_t firstRing = 0;
    const std::vector<test_support::GeosRoad::Part> parts = Linework(firstRing);
    const std::string miss = road.NearMiss(parts, scene.tolerance, firstRing);
    EXPECT_EQ(miss, "");
    nearMisses += !miss.empty();
    ValidateAndTake(area);
    const std::string& roads = Class(kRoads).name;
    const auto roadsChanged =
        std::count_if(harness.updated.begin(), harness.updated.end(),
                      [&](const WrittenFeature& written) { return written.class_name == roads; }) +
        std::count_if(harness.deleted.begin(), harness.deleted.end(), [&](const auto& gone) { return gone.first == roads; });
    EXPECT_EQ(roadsChanged, 0) << "roads changed or deleted by a second validation";
    changedAgain += roadsChanged > 0;
  }
  if (nearMisses || changedAgain)
    ADD_FAILURE() << "near misses left in " << nearMisses << " scenes, roads changed again in " << changedAgain << " of "
                  << scenes;
}

// The same between rings: after a validation no vertex of a ring lies within the tolerance of a
// vertex or a segment of another ring (of one polygon or of two), nor of its own ring but at a tip
// narrower than the tolerance (GeosRoad::OwnTip), and validating the result again changes no
// feature of any class. Over two seeds, 120 scenes each. Rings were left near each other in 1 of
// the 120 scenes of the first before the nearer far end of two segments running along each other
// from a shared vertex alone went on the other's segment (23 before the passes that start again met
// a place of rings with another ring's segments), and a second validation changed features in 1 (24
// before). With seeds 1, 3 to 10 and 1103 rings are no longer left near each other, nor changed by
// a second validation, in any of 1,200 scenes (1 before a place within twice the tolerance of a tip
// went on the nearer of its two sides in the passes that start again; 3 before the vertices at a
// segment's nearer end met a ring's corner that could not reach the segment across a neck; 10
// before a group of rings alone at an end of a segment moved clear of a place near it where that
// folds no tip of theirs, a vertex beside a ring's loop through a narrow tip went on the segment
// beyond it, the simplification put a crossing on a loop's corner and the passes that start again
// put a crossing one of its segments does not admit where both do; with seeds 1, 3, 4, 5 and 1103,
// 19 before the rings' meeting bent segments off places it could not move).
TEST_F(Validate, NoNearMissBetweenRingsIsLeftAndASecondValidationChangesNothing) {
  test_support::GeosRoad road(geometry::ThreadContext());
  int nearMisses = 0, changedAgain = 0;
  for (const uint32_t seed : {4103u, 2u}) {
    std::mt19937 random(seed);
    for (int n = 0; n < 120; ++n) {
      const random_polygons::Scene scene = random_polygons::RandomScene(random, n, n % 3 != 0);
      SCOPED_TRACE("seed " + std::to_string(seed) + ", scene " + std::to_string(n));
      const std::vector<uint8_t> area = LoadScene(scene);
      ValidateAndTake(area);
      size_t firstRing = 0;
      const std::vector<test_support::GeosRoad::Part> parts = Linework(firstRing);
      const std::string miss = road.NearMiss(parts, scene.tolerance, firstRing, true);
      EXPECT_EQ(miss, "");
      nearMisses += !miss.empty();
      ValidateAndTake(area);
      const bool changed = !harness.updated.empty() || !harness.deleted.empty();
      EXPECT_FALSE(changed) << harness.updated.size() << " features changed and " << harness.deleted.size()
                            << " deleted by a second validation";
      changedAgain += changed;
    }
  }
  if (nearMisses || changedAgain)
    ADD_FAILURE() << "near misses left in " << nearMisses << " scenes, features changed again in " << changedAgain
                  << " of 240";
}

// Small scenes of rings, each taken from a random scene where rings were left near each other: no
// near miss between rings is left (as in the property test below) and a second validation changes
// nothing.
//  - A saw tooth's tip crossing a wedge a grid step from one of its corners: the simplification
//    splits a sliver off the tooth's ring there, and the integration run again merges its corners,
//    the sliver left without area. Its third corner, put on the wedge's side by the first
//    integration, stood for no vertex of the tooth as first given, but was held to be kept: the
//    passes started again, kept the sliver's corners a grid step apart, and a second validation
//    merged them.
//  - A ring through three places beyond the tolerance of each other, one within the tolerance of
//    the segment between the other two where the corners from there round to it are a tip narrower
//    than the tolerance (it lies within the tolerance of the segment after its next): put on that
//    segment, the vertex pinched the tip off as a loop through its place, which the simplification
//    parted from the ring, leaving the ring's vertex beside the place within the tolerance of the
//    loop's segment from it; the next integration joined them again, round after round.
//  - A slab across a fan of thin wedges: a corner the passes put just the tolerance from a spoke,
//    which the rounded foot on the spoke put beyond it.
//  - Two rings touching at a vertex (from a crowd of slivers over a comb), each with a segment from
//    it whose far end lies within the tolerance of the other's: the passes that start again put each
//    far end on the other's segment at once, the two crossed there and both went round the triangle
//    between them, which the simplification took away, parting them again, round after round.
//  - Two crowds of thin wedges crossing each other by a wide ring: the passes that start again left
//    a place of rings alone within the tolerance of another wedge's side where it could neither meet
//    the side, nor the places at its ends, nor move clear of it; it stayed there (the side now bends
//    off it).
//  - Two fans of thin wedges crossing a zone's side: the integration pinched a loop narrower than
//    the tolerance off a ring, which the simplification parted off as a ring of its own, a corner of
//    it within the tolerance of another ring's segment, and the next integration joined them again.
//    The loop now goes as a collapse (the places of the ring as given near it keep a vertex within
//    the tolerance and a grid step).
//  - A crowd of rings over two long slivers, each ring touching itself where they meet: a ring's
//    vertex at such a place within the tolerance of the ring's segment next but one to it kept the
//    place off that segment when the passes started again, though the ring came back there; the
//    simplification parted the ring at the place and left the vertices there within the tolerance
//    of the segment, which the next validation moved.
//  - A road through a crowd of thin wedges by two near copies of a slab: the place the road shares
//    with the wedges was left within the tolerance of a slab's side that may not take it (beyond
//    the reach of its input); the passes that start again could neither meet the side nor move the
//    place clear, and bent only a line's segment off a place a line shares with rings, so the place
//    stayed near the side, for the next validation to move.
//  - A comb across three near copies of a ring, the grid step half the tolerance: the simplification
//    put a crossing of the comb's ring with itself in as a vertex, rounded a grid step from another
//    vertex of the ring; the next integration could not merge the two (its cluster found no place
//    every member admits) and left the vertex within the tolerance of the segment from the
//    crossing, for a second validation to merge. A crossing rounded within the tolerance of a vertex
//    of its polygon now goes on that vertex where the polygon stays simple.
//  - A ring crossing itself beside a near copy and a fan of thin wedges: the simplification parts it
//    where it crosses itself and puts the crossing in as a vertex, which stands for an input vertex
//    at the edge of its bound. The clusters of the passes that start again left it a fifth of a
//    tolerance from a vertex of another part of its polygon (the place of its cluster was its
//    seed's, which it does not admit); moved to where every member may go, the place came just
//    within the tolerance of the ring's next vertex, which the next validation merged.
//  - A comb crossed by two slivers: the simplification of the passes that start again a second time
//    left two vertices of two parts of one polygon just within the tolerance of each other, a
//    cluster no place both admit: the one that did not admit its seed's place stayed, and the seed
//    with it.
//  - Rings crossing a narrow triangle of three places, one within the tolerance of the segment of the
//    other two that four rings share: it could meet an end of that segment only by turning rings
//    that run round the triangle back into a spike, which was refused though those rings were given
//    narrower than the tolerance there, and no bend was admitted, so it stayed near the segment.
//  - Thin wedges crossing each other: a place of rings alone near a wedge's side could neither meet
//    the side nor its ends, nor move clear, nor bend the side off, and the wedge's corner at an end
//    of the side, of rings alone, was not moved clear, though it could go without folding a tip.
//  - A ring looping through a tip it was given narrower than the tolerance, thin wedges by, on a grid
//    half the tolerance: a vertex was kept off the ring's segment before its previous one, since the
//    tip between would pinch off into a loop, though the ring came back to the tip's far corner
//    beside it (the loop was there already); the simplification parted the loop from the ring and
//    left the vertex within the tolerance of that segment, now of another ring.
//  - Near copies of a ring crossed by a comb: the passes that start again put another ring's place
//    on the farther of two segments meeting at a corner, and the ring crossed its other segment
//    there. The simplification parted a loop off at the crossing and put the crossing in as a
//    vertex within the tolerance of the loop's corners, which it left out; the next integration
//    merged it with them, crossing the ring again, round after round, and the crossing was written
//    back within the tolerance of a segment. A crossing now goes on the nearest vertex within the
//    tolerance of the polygon as integrated, one of a loop left out too, where the polygon stays
//    simple so.
//  - A ring folding back on itself by a tip, a corner just beyond the tolerance of the corner two
//    before it: put on the segment before those two, it pinched the tip off as a loop, and the
//    loop's corner lay within the tolerance of the ring's segment into the place; the next
//    integration joined the two and the one after pinched the loop off again, round after round.
//  - Two fans of thin wedges across a star and a saw-tooth: a ring's corner, which a wedge's ring
//    held within the reach of its input, lay within the tolerance of the ring's own segment across a
//    neck, the segment's nearer end just beyond the tolerance of it. Put on the segment at its
//    place, it pinched a loop off, which the simplification parted; that end then lay within the
//    tolerance of the loop's segment from the corner and went on it, the simplification joined ring
//    and loop along the segment between into a ring with the neck again, round after round, and
//    the end was written back within the tolerance of the loop's segment. The end now meets the
//    corner.
//  - A comb's tooth and a star's corner on a grid of half the tolerance: the same pinch where the
//    segment's nearer end lay two grid steps from the corner, just beyond the tolerance in doubles.
//  - The same comb and zone, cut down and rounded: the teeth's feet came to two places two grid
//    steps apart, just beyond the tolerance in doubles, where the vertices at the nearer end admit
//    no move to the other place; the ring's segment bent through that place and pinched the ring
//    there, the loop parted off lay within the tolerance of the nearer end, and the simplification
//    joined the two rings again, round after round. The two places now meet between them.
//  - Two saw-teeth among near copies of two rings, on a grid of half the tolerance: the passes that
//    start again gathered the two sides of a tooth's tip onto one place, which turned the tip into a
//    spike whose tip other rings held, within the tolerance of the ring's segment before the spike.
//    Kept off that segment at the ring's tip, the place stayed off it, the simplification took the
//    spike away and left the other rings' vertex there within the tolerance of the segment, which
//    the next validation bent through it. The segment now passes through the place at once.
//  - A comb crossed by a triangle, while four triangles crossing each other elsewhere start the
//    passes again: those passes move each vertex once, and left a vertex of the comb at the
//    tolerance of a segment, which a second validation joined. The validation now integrates its
//    own outcome again, as a second validation would, while that changes something.
//  - A fan of thin wedges crossed by a road: the passes that start again left a wedge's base corner
//    within the tolerance of another wedge's side, whose nearest point lay within the tolerance of
//    the side's end, that wedge's base corner; the two could not meet without folding a wedge into a
//    spike, the place could not move off, and no bend was clear, so it stayed. The next validation
//    bent the side through it beyond the reach of the side's input, so integrating the outcome
//    again was refused. The corner now goes on the side farther along, beyond the tolerance of the
//    end.
//  - A fan of thin wedges by another wedge's base: a wedge's tip lay within the tolerance of that base,
//    just beyond it of the base's end, a vertex the wedge's ring had on its side. Meeting the end
//    turned the wedge's tip into a spike at the tolerance's scale, which was refused though the wedge
//    was given narrower than the tolerance out past the spike's far end, and nothing else joined
//    them, so the tip stayed near the base for the next validation to bend it through. The tip now
//    meets the end.
//  - Three triangles across a fan of five thin wedges, a road through them: a place stayed within
//    the tolerance of a segment that it could neither go on, nor meet at an end, nor get clear of
//    (each would fold a ring or leave another near miss), and no bend of the segment was clear of
//    the other places; the next validation bent the segment through it beyond the reach of a copy's
//    input. The place and the segment now meet between them, at a point the place's vertices and
//    every copy's input admit, clear of the other places.
//  - Five thin triangles whose tips lie within a few tolerances of each other, and a road: the passes
//    that start again left two places within the tolerance of each other, and integrating the outcome
//    again joined them where one triangle's vertex, already moved toward the bound, went on past
//    MoveBound of its input, so that round was refused whole and the next validation joined them. A
//    round refused so is now integrated again bound to the input as first given, and taken where that
//    holds and the rounds then settle.
//  - A fan of thin wedges whose tips lie within the tolerance of one another: a place of vertices
//    put in on the wedges' sides stayed just beyond the tolerance of the fan's centre and within it
//    of a side ending there. Meeting that end gathered two wedges' sides onto the place their rings
//    already stood at beside their tips, turning the tips into spikes, which was refused though
//    those wedges were given narrower than the tolerance out past the spikes' far ends (only a
//    spike whose tip the place went to counted so); nothing else joined them, so the place stayed
//    near the side. The place now meets the end.
//  - A fan of thin wedges by a thin triangle: a place of vertices put in on the wedges' sides
//    stayed within the tolerance of another wedge's side. Meeting it turned wedges' tips into
//    spikes whose sides met where the place went, counted as folded by the move only where the ring
//    already stood there, though nothing but thin wedges' tips, given narrower than the tolerance
//    out past the spikes' far ends, stood at the spikes' tips; so the place stayed near the side.
//    Such a fold now counts wherever nothing else stands at the tip.
//  - Thin triangles fanning from near one corner over a crossed ring: a place held near a segment of
//    its own ring lay more than the rounding beyond the tolerance of the segment's nearer end, but
//    within the tolerance of the side from the place to the other end. Bent through the place, the
//    segment pinched a loop off, whose side that end then lay near; the next integration joined
//    them again, round after round, and a second validation changed features. The place and that
//    end now meet wherever the end lies within the tolerance of that side.
//  - Two fans of thin wedges and a road across them: where no move left no near miss, a place met
//    the place at an end of a spoke between them, within the tolerance of a third spoke that neither
//    could reach (no point lay within the reach of both their input and the spoke's), so nothing
//    joined them after. Such a meeting between is now refused near a segment the two cannot meet.
//  - A fan of thin wedges by three long slivers: where no move left no near miss, a place went onto
//    a segment at a point within the tolerance of a wedge's side that it could not reach, though
//    another move left only a near miss that a later meeting joined. Moves that leave only near
//    misses whose two sides can meet now go before those that leave any.
//  - Thin wedges of a fan by near copies of two triangles and a quadrangle: where no move left no
//    near miss, a place moved off a segment to a point within the tolerance of another segment that
//    it could meet, let be for a later meeting; such moves traded one near miss for the next, and
//    the last stayed. Such a move now takes the place only beyond the tolerance of every segment
//    that stays; only the segments moving along may pass near places that can meet them.
//  - Thin triangles crossing one another: a place stayed within the tolerance of a triangle's side,
//    its vertices not admitting the side's nearer end, just beyond the tolerance. The points that the
//    vertices of both places admit lie where their reaches barely overlap, and Reconcile's projections
//    from the midpoint missed them, so the two did not meet and the place stayed near the side. Where
//    the projections find none, the two places now meet at the nearest point around the midpoint that
//    both admit, where that leaves no near miss.
//  - A fan of thin wedges over a ring crossing itself: a place stayed within the tolerance of a
//    wedge's side, drawn toward it by its ends, beyond the reach of the side's input; no point lay
//    within the reach of both. The few points that bend the side clear lay between the tolerance
//    disks of the places around, and the bend's eight rings of directions missed them. The bend is
//    now looked for on finer rings too where those find none.
//  - A fan of thin wedges crossed by a long one: a place of the fan stayed within the tolerance of a
//    wedge's side, drawn toward it by its ends, beyond the reach of the side's input; the place could
//    not move, and no one vertex bent the side clear of it and of the places around, so the next
//    validation bent the side through it. Where one vertex does not do, the side now bends round
//    the place by two.
//  - Zones crossing one another: a place of a zone lay within the tolerance of a side of its own zone,
//    just beyond the tolerance of the side's nearer end, which lay within the tolerance of the side
//    from the place to the far end. The passes that start again bent the side through the place,
//    pinching the zone; the simplification parted a loop whose side then lay near that end, the next
//    integration bent it through the end, and the simplification joined the two again, round after
//    round. The side is now bent so only after the meetings, which join the place and the end first.
//  - Near copies of a triangle crossed by two thin triangles: two segments crossed where the grid
//    point the crossing rounds to lay past the bound of one of them, whose middle had drifted to the
//    edge of it; the crossing was dropped, the two rings stayed crossing with no vertex there, and
//    the next validation put it in. The crossing now goes to the nearest other corner of its grid
//    cell that both segments admit, else to the nearest point toward both sources within the
//    tolerance, as in the passes that start again.
//  - A zig-zag polygon across a zone's thin prongs and a triangle: in the passes that start again,
//    two rings crossed where every point near the crossing that both segments admit lay within the
//    tolerance of a vertex lying near both; the crossing was dropped, and the next validation put it
//    in past the bound. The crossing now becomes that vertex: both segments bend through it.
//  - Two fans of thin triangles crossing near their tips: in the passes that start again, two
//    segments crossed just beyond the tolerance of an end of one, which lay just beyond the tolerance
//    of the other, and every point near the crossing lay within the tolerance of a vertex; the
//    crossing was dropped, as only a vertex near both segments and an end of neither could take it,
//    and the next validation put it in past the bound. An end near the crossing that both segments
//    admit now takes it too.
//  - A thin prong held open, a triangle's side across its base: the side, bent through one held base
//    vertex, was bent round the other at a point that the prong's far side took too, and that side's
//    new piece passed the first base vertex within the tolerance. A bend point that a segment would
//    take now keeps that segment's halves beyond the tolerance of its ring's held vertices.
TEST_F(Validate, FixedRingScenesLeaveNoNearMissAndASecondValidationChangesNothing) {
  const random_polygons::Fixed cases[] = {
      {"a tooth's tip and a wedge near two triangles' corners",
       {{{{754, 10301}, {12417, 7949}, {10145, 7125}, {12558, 7252}, {10287, 6429}, {3085, -1199}, {754, 10301}}},
        {{{10106, 6072}, {6815, 8498}, {5335, 10588}, {10583, 6720}, {10106, 6072}}},
        {{{10234, 6119}, {-804, -5916}, {-2141, 16999}, {10234, 6119}}},
        {{{10656, 6329}, {-803, -6174}, {-2580, 17534}, {10656, 6329}}}},
       {false, true, true, false}},
      {"a ring through three places, one near the segment of the other two by a narrow tip",
       {{{{1275.46, 3126.93}, {950.79, 2277.08}, {-90.84, 1963.92}, {-122.53, 3085.58}, {-483.49, 3540.8},
          {-105.77, 4655.44}, {1505.28, 4663.84}, {1275.46, 3126.93}}},
        {{{-1087.83, 3594.52}, {129.74, 3462.98}, {672.58, 3316.72}, {1237.38, 3283.94}, {864.9, 2926.09},
           {572.47, 2446.46}, {737.25, 1519.91}, {450.98, 1779.46}, {-267.87, 1785.52}, {-278.47, 2666.91},
           {-626.44, 2637.55}, {-1087.83, 3594.52}}},
        {{{-681.37, 3891.16}, {-258.68, 2970.97}, {542.28, 3856.51}, {1573.67, 3318.84}, {808.58, 2128.22},
           {682.92, 2820.68}, {968.04, 1571.11}, {316.04, 1939.33}, {218.86, 1966.38}, {-41, 2677.42},
           {-1259.89, 2766.05}, {-681.37, 3891.16}}},
        {{{-805.76, 3429.51}, {35.19, 3432.94}, {1057.15, 3542.78}, {1338.38, 2849.31}, {804.66, 2798.97},
           {471.27, 2604.86}, {1434.95, 1689.62}, {-45.33, 1873.62}, {-13.86, 2595.44}, {-218.35, 2904.15},
           {-1050.98, 2584.08}, {-805.76, 3429.51}}}},
       {true, false, true, true}},
      {"a slab across a fan of thin wedges, a corner just the tolerance from a spoke",
       {{{{-6.583, 1.773}, {-6.361, 1.386}, {-17.084, -4.777}, {-17.306, -4.39}, {-6.583, 1.773}}},
        {{{-8.788, 7.066}, {-7.379, -4.231}, {-9.104, -4.343}, {-8.788, 7.066}}},
        {{{-9.162, 7.068}, {-6.662, -4.107}, {-7.175, -4.201}, {-9.162, 7.068}}},
        {{{-8.793, 7.148}, {-6.392, -4.049}, {-6.715, -4.118}, {-8.793, 7.148}}},
        {{{-8.711, 7.373}, {-6.052, -3.965}, {-6.468, -4.066}, {-8.711, 7.373}}}},
       {true, false, false, true, false},
       0.5,
       4},
      {"two rings touching at a vertex, each one's segment from it within the tolerance of the other's far end",
       {{{{3097.82, -5157.3}, {-14284.06, 1405.44}, {-13742.4, 2668.28}, {3097.82, -5157.3}}},
        {{{3132.42, -5084.03}, {-15111.3, -1390.85}, {-15009.52, -936.68}, {3132.42, -5084.03}}},
        {{{2468.9, -5089.36}, {-15229.73, -2004.69}, {-15096.58, -1321.66}, {2468.9, -5089.36}}},
        {{{2939.74, -5190.28}, {-15403.92, -3249.26}, {-15218.47, -1941.11}, {2939.74, -5190.28}}},
        {{{2700.4, -4960.84}, {-15495.36, -4600.87}, {-15445.63, -3700.04}, {2700.4, -4960.84}}},
        {{{2438.88, -5164.05}, {-15493.77, -5762.78}, {-15500.12, -4789.03}, {2438.88, -5164.05}}},
        {{{20628.47, -909.17}, {9771.53, -11384.77}, {-1489.47, 238.57}, {20628.47, -909.17}}},
        {{{-9594.79, -10796.8}, {-5764.36, -4484.83}, {-5194.82, -10783.15}, {-5232.6, 1393.75},
           {-1822.55, -1842.19}, {-1794.83, -10772.6}, {-1394.83, -10771.35}, {-1436.01, 2496.06},
           {-1244.83, -10770.89}, {-844.84, -10769.65}, {-877.15, -358.24}, {622.85, -353.58},
           {2167.73, -14813.77}, {-9594.79, -10796.8}}}},
       {false, false, false, true, false, false, true, true}},
      {"two crowds of thin wedges crossing by a wide ring, a place near a wedge's side where no move is admitted",
       {{{{-6068.1, -7583.15}, {-13923, 5274.95}, {-12855, 5874.45}, {-6068.1, -7583.15}}},
        {{{-5960.2, -7560.4}, {-15230.9, 4372.45}, {-14103.6, 5162}, {-5960.2, -7560.4}}},
        {{{-6151.05, -7843.45}, {-17100.8, 2666.6}, {-16951.3, 2825.4}, {-6151.05, -7843.45}}},
        {{{-6260.3, -7693.15}, {-18908.6, 286.3}, {-17975.5, 1635.45}, {-6260.3, -7693.15}}},
        {{{-3372.55, -12569.85}, {-5060.2, -12402.3}, {-6961.7, -10149.85}, {-7238.25, -8419.55}, {-6752.3, -4362.6},
          {-2288.9, -5851.5}, {-468.35, -5627.8}, {2375.4, -7875.4}, {265.05, -11037.1}, {8.6, -15707.95},
          {-3372.55, -12569.85}}},
        {{{-6389.6, 1057.65}, {-7354.2, -11410.85}, {-9295.05, -11078.05}, {-6389.6, 1057.65}}},
        {{{-6084.9, 970.7}, {-4794.9, -11377.5}, {-5817.65, -11454.4}, {-6084.9, 970.7}}},
        {{{-6244.4, 643.3}, {-2627.3, -10925.05}, {-2887.85, -11001.2}, {-6244.4, 643.3}}},
        {{{12059.15, -20684.95}, {7043, -15288.4}, {3957.5, -14755.45}, {4254.55, -10917.25}, {1789.55, -9569.05},
          {-7605.05, -3595.85}, {-5352.45, -1869.3}, {734.9, 184.8}, {5321.8, 4908.25}, {8633.65, 2754.5},
          {11323.95, 346.85}, {20070, 2372.95}, {11149.9, -5865.05}, {19705.7, -11218.25}, {13183.6, -13612.3},
          {12059.15, -20684.95}}}},
       {true, false, false, true, false, true, true, true, false},
       500,
       0.1},
      {"two fans of thin wedges across a ring's side, a loop narrower than the tolerance pinched off",
       {{{{-6068.08, -7583.14}, {-13922.98, 5274.95}, {-12854.98, 5874.46}, {-6068.08, -7583.14}}},
        {{{-5960.22, -7560.4}, {-15230.89, 4372.43}, {-14103.62, 5162.01}, {-5960.22, -7560.4}}},
        {{{-6189.44, -7853.87}, {-15238.02, 4366.93}, {-15055.24, 4505.69}, {-6189.44, -7853.87}}},
        {{{-6151.06, -7843.44}, {-17100.78, 2666.58}, {-16951.3, 2825.39}, {-6151.06, -7843.44}}},
        {{{-6026.47, -7736.51}, {-17788.51, 1871.96}, {-17133.34, 2631.37}, {-6026.47, -7736.51}}},
        {{{-6260.31, -7693.14}, {-18908.62, 286.32}, {-17975.49, 1635.44}, {-6260.31, -7693.14}}},
        {{{-6222.91, 1091.36}, {-9692.98, -10969.69}, {-11015.38, -10503.27}, {-6222.91, 1091.36}}},
        {{{-6389.59, 1057.67}, {-7354.19, -11410.84}, {-9295.05, -11078.06}, {-6389.59, 1057.67}}},
        {{{-6178.66, 832.67}, {-5894.36, -11456.73}, {-7160.51, -11426.86}, {-6178.66, 832.67}}},
        {{{12059.15, -20684.94}, {7043.01, -15288.41}, {3957.49, -14755.45}, {4254.55, -10917.27}, {-7605.04, -3595.85},
           {-5352.45, -1869.32}, {734.88, 184.8}, {8633.66, 2754.49}, {11323.94, 346.83}, {20070.02, 2372.96},
           {12059.15, -20684.94}}}},
       {true, false, true, false, false, true, false, true, true, false},
       500,
       0.1},
      {"a crowd of rings touching themselves where two long slivers cross it",
       {{{{205.34, -1140.02}, {411.27, 1750.05}, {606.83, 1730.4}, {205.34, -1140.02}}},
        {{{218.72, -1153.2}, {344.16, 1753.71}, {412.86, 1749.94}, {218.72, -1153.2}}},
        {{{361.16, 676.39}, {366.04, 651.72}, {293.32, 642.83}, {303.33, 868.76}, {361.16, 676.39}}},
        {{{391.07, 705.09}, {398.06, 592.28}, {317.43, 696.28}, {273.49, 628.87}, {337.29, 851.48}, {375.32, 779.38},
          {391.07, 705.09}}},
        {{{412.82, 666.88}, {228.2, 742.08}, {295.77, 743.61}, {415.05, 810.09}, {388.63, 715.89}, {412.82, 666.88}}},
        {{{404.62, 734.05}, {267.59, 730.71}, {376.47, 743.16}, {404.62, 734.05}}},
        {{{308.76, 611.94}, {247.8, 663.36}, {316.87, 835.53}, {379.44, 778.34}, {343.17, 724.46}, {308.76, 611.94}}}},
       {false, false, true, false, false, true, true},
       50,
       20},
      {"a road's vertex shared with a crowd of thin wedges near a slab's side that may not take it",
       {{{{-29.92, 26.88}, {-8.25, 43.52}, {10.27, 21.6}, {-12.82, 3.87}, {-29.92, 26.88}}},
        {{{-29, 26.09}, {-8.5, 43.7}, {9.42, 21.9}, {-11.62, 3.6}, {-29, 26.09}}},
        {{{5.9, 16.09}, {-17.84, -0.2}, {-18.96, 1.6}, {5.9, 16.09}}},
        {{{6.74, 16.6}, {-16.88, -1.55}, {-17.29, -1}, {6.74, 16.6}}},
        {{{6.9, 16.36}, {-16.78, -1.68}, {-16.97, -1.43}, {6.9, 16.36}}},
        {{{6.45, 15.83}, {-14.69, -4.12}, {-16.76, -1.71}, {6.45, 15.83}}}},
       {false, false, false, false, true, true},
       1,
       50,
       {{{82.53, -28.46}, {-10.28, 4.1}, {13.91, -30.03}}}},
      {"a comb across three near copies of a ring, a crossing put in a grid step from a comb's vertex",
       {{{{0.008352, 0.089428}, {0.07449, 0.042807}, {0.084217, 0.033543}, {0.072223, 0.039591}, {0.08195, 0.030327},
           {0.069956, 0.036375}, {0.079683, 0.027111}, {0.067689, 0.033159}, {0.077416, 0.023895}, {0.065422, 0.029943},
           {0.075149, 0.020679}, {0.063155, 0.026727}, {0.072882, 0.017463}, {0.060888, 0.023511}, {0.070615, 0.014247},
           {0.058621, 0.020295}, {0.068348, 0.011031}, {0.056354, 0.017079}, {0.066081, 0.007815}, {0.054087, 0.013863},
           {0.063814, 0.004599}, {0.05182, 0.010647}, {0.061548, 0.001383}, {0.049553, 0.007431}, {0.059281, -0.001833},
           {0.047286, 0.004215}, {-0.018852, 0.050836}, {0.008352, 0.089428}}},
        {{{0.113291, -0.051673}, {0.104555, -0.069922}, {0.066283, -0.084511}, {0.074334, -0.052281},
           {0.055728, -0.045216}, {0.065676, -0.025502}, {0.06691, 0.02691}, {0.091363, 0.007291}, {0.129817, 0.019569},
           {0.148568, -0.034325}, {0.113291, -0.051673}}},
        {{{0.105284, -0.052116}, {0.103195, -0.07291}, {0.068695, -0.085664}, {0.072677, -0.046734},
           {0.057038, -0.042026}, {0.070337, -0.021961}, {0.069627, 0.022818}, {0.091234, 0.0082}, {0.135559, 0.017883},
           {0.146789, -0.032927}, {0.105284, -0.052116}}},
        {{{0.105257, -0.050931}, {0.104952, -0.067438}, {0.068766, -0.082749}, {0.070997, -0.049521},
           {0.055324, -0.043913}, {0.067444, -0.018143}, {0.065479, 0.024205}, {0.091372, 0.008707},
           {0.130839, 0.020643}, {0.149632, -0.032393}, {0.105257, -0.050931}}}},
       {true, false, true, true},
       0.005,
       400},
      {"a ring parted where it crosses itself beside a near copy and a fan of thin wedges",
       {{{{-1459.34, -11864.14}, {-3119, -11341.42}, {-3689.84, -11377.66}, {-2647.18, -11128.71},
          {-3110.66, -10203.54}, {-2091.71, -9762.36}, {-1639.94, -10241.63}, {-2218.39, -10548.39},
          {-1459.34, -11864.14}}},
        {{{-1981.65, -11566.27}, {-3067.67, -11663.89}, {-3070.35, -11788}, {-3110.09, -10576.68},
          {-2733.93, -9979.73}, {-1796.75, -9732.77}, {-1097.04, -10557.59}, {-1904.91, -11164.96},
          {-1981.65, -11566.27}}},
        {{{-14768.44, -4326.5}, {-7030.54, -17409.46}, {-7761.3, -17828.64}, {-14768.44, -4326.5}}},
        {{{-14790.54, -4971.92}, {-6291.54, -16926.86}, {-6904.57, -17331.54}, {-14790.54, -4971.92}}},
        {{{-14679.01, -4503.12}, {-5427.13, -16277.6}, {-6374.93, -16984.48}, {-14679.01, -4503.12}}},
        {{{-15040.67, -4689.86}, {-4747.88, -15693.37}, {-5525.97, -16356.89}, {-15040.67, -4689.86}}},
        {{{-14975.74, -4459.98}, {-4705.11, -15654.14}, {-4924.86, -15852.5}, {-14975.74, -4459.98}}}},
       {false, false, false, true, true, false, true},
       500,
       0.1},
      {"a comb crossed by two slivers, two parts of one polygon near each other where no place admits both",
       {{{{0.11565144, 0.1283116}, {0.12904566, 0.08654608}, {0.14827866, 0.0265742}, {0.14446974, 0.02535268},
          {0.12523673, 0.08532456}, {0.12142781, 0.08410304}, {0.12894595, 0.06066015}, {0.1146625, 0.05607945},
          {0.10714436, 0.07952233}, {0.10571601, 0.07906426}, {0.12959227, 0.0046139}, {0.12816392, 0.00415583},
          {0.10428767, 0.07860619}, {0.10047874, 0.07738466}, {0.10962467, 0.04886607}, {0.10819632, 0.048408},
          {0.0990504, 0.07692659}, {0.09524148, 0.07570507}, {0.11665898, 0.00892153}, {0.11523064, 0.00846345},
          {0.09381313, 0.075247}, {0.0866714, 0.07295665}, {0.07327719, 0.11472216}, {0.11565144, 0.1283116}}},
        {{{0.12119438, 0.11346817}, {0.1238228, 0.11148666}, {-0.01386378, -0.07115051}, {-0.0164922, -0.069169},
          {0.12119438, 0.11346817}}},
        {{{0.11858832, 0.09681806}, {0.12363161, 0.08852063}, {-0.08567939, -0.03870134},
          {-0.09072268, -0.03040391}, {0.11858832, 0.09681806}}}},
       {false, false, true},
       0.005,
       200000},
      {"a place of rings alone in a narrow triangle that many rings cross, near a stacked segment",
       {{{{-134171.82, -26167.64}, {-61285.77, 217296.41}, {-50334.51, 213703.39}, {-134171.82, -26167.64}}},
        {{{-132039.77, -23035.7}, {-76206.68, 221319.84}, {-60556.2, 217074.22}, {-132039.77, -23035.7}}},
        {{{-135431.86, -21150.54}, {-92933.4, 224688.48}, {-75933.61, 221254.98}, {-135431.86, -21150.54}}},
        {{{-38753.66, 129334.35}, {-82548.52, 107396.72}, {-201133.94, 47995.13}, {-204492.97, 54700.87},
           {-85907.54, 114102.45}, {-87699.02, 117678.85}, {-203267.92, 59788.3}, {-203939.73, 61129.45},
           {-88370.83, 119020}, {-91729.86, 125725.74}, {-174581.32, 84223.94}, {-181299.38, 97635.42},
           {-98447.91, 139137.22}, {-100239.39, 142713.61}, {-177327.09, 104098.98}, {-180686.12, 110804.72},
           {-103598.41, 149419.35}, {-105389.9, 152995.74}, {-176419.3, 117415.83}, {-179778.32, 124121.57},
           {-108748.92, 159701.48}, {-110540.4, 163277.88}, {-194744.49, 121098.53}, {-195416.29, 122439.68},
           {-111212.21, 164619.03}, {-113003.69, 168195.42}, {-69208.83, 190133.06}, {-38753.66, 129334.35}}},
        {{{-112771.82, 15125.78}, {-112978.85, 64614.73}, {-66183.4, 56148.61}, {-38468.06, 67001.82},
           {-32887.65, 26718.12}, {-48048.29, 25721.47}, {-69436.66, -3716.02}, {-112771.82, 15125.78}}},
        {{{-109302.74, 12262.51}, {-112470.78, 65534.1}, {-62163.93, 58461.3}, {-36044.86, 65776.99},
           {-37291.97, 28582.74}, {-49944.46, 20320.9}, {-66690.66, -5323.98}, {-109302.74, 12262.51}}},
        {{{-107562.6, 14398.15}, {-108038.17, 66747.54}, {-65215.17, 63699.97}, {-38085.25, 65801.41},
           {-37085.78, 31437.01}, {-48420.55, 18113.45}, {-70437.28, -2624.36}, {-107562.6, 14398.15}}},
        {{{-92083.23, 35837.15}, {-135405.24, 36764.46}, {-117436.47, 85236.74}, {-95827.52, 153749.47},
           {-68558.43, 69722.61}, {-92083.23, 35837.15}}},
        {{{-84899.53, 34245.05}, {-135787.48, 40377.13}, {-120906.66, 84560.53}, {-98720.79, 151223.8},
           {-70572.63, 67445.47}, {-84899.53, 34245.05}}}},
       {false, true, true, false, true, true, false, true, false},
       5000,
       0.0014},
      {"thin wedges crossing, a place of rings alone near a side whose corner may move clear",
       {{{{-652.4, -171.1}, {525, -802.5}, {-1132.6, -1522.1}, {-652.4, -171.1}}},
        {{{523.6, -894.6}, {-126.7, -808.5}, {-121.9, -770.7}, {523.6, -894.6}}},
        {{{536.2, -857.3}, {-120.1, -979.2}, {-129.5, -857.3}, {536.2, -857.3}}},
        {{{482.9, -873.5}, {-113.7, -1010.9}, {-124, -953.6}, {482.9, -873.5}}},
        {{{496.9, -848.7}, {197, -1425.6}, {130.8, -1383.1}, {496.9, -848.7}}},
        {{{738.3, -635.4}, {-1008.9, -1389.7}, {-1018.4, -1367.5}, {738.3, -635.4}}},
        {{{683.8, -621.3}, {-938.6, -1533.8}, {-1008.6, -1390.2}, {683.8, -621.3}}},
        {{{709.5, -655.8}, {-825, -1717.4}, {-923.6, -1560.8}, {709.5, -655.8}}}},
       {true, true, false, false, false, false, false, false},
       50,
       1},
      {"a ring looped through a tip it was given narrower than the tolerance, thin wedges by, a coarse grid",
       {{{{-440.2, 851.5}, {-94.5, 1424.8}, {-158.4, 647.4}, {127.4, 567.8}, {512.2, 185.9}, {-222.7, 286.8},
          {-91.7, -267.5}, {-298.1, -746.8}, {-999.8, -638.8}, {-1423.7, -378.4}, {-988.2, 264.6}, {-1340.9, 338.1},
          {-1199.2, 424.9}, {-1403.3, 797.5}, {-936.8, 706.6}, {-1149.5, 1418.7}, {-864.2, 1479.2}, {-440.2, 851.5}}},
        {{{231.7, 416.1}, {224, 212.4}, {170, 408.9}, {162.3, 205.3}, {108.4, 401.8}, {100.7, 198.2}, {46.7, 394.7},
          {39, 191.1}, {-14.9, 387.5}, {-22.6, 183.9}, {-76.6, 380.4}, {-84.3, 176.8}, {-207.6, 162.5},
          {-296.9, 934.6}, {231.7, 416.1}}},
        {{{-501.6, 1004.1}, {1858.2, 1848.5}, {2685.4, -467.8}, {-501.6, 1004.1}}},
        {{{-499, 1001.3}, {1867, 1890.9}, {2668.6, -457.9}, {-499, 1001.3}}},
        {{{-451.9, 1061.3}, {1885.6, 1928}, {2719.3, -459.7}, {-451.9, 1061.3}}},
        {{{10.8, 876.6}, {456.7, -35.5}, {-123.7, 781}, {-156.3, 757.8}, {337.2, 37.7}, {-168.6, 749.1},
          {-180.8, 740.4}, {132, 300.4}, {70.9, 257}, {-50.3, 401.6}, {-299, 656.4}, {554.4, -544}, {542.2, -552.7},
          {-311.2, 647.7}, {-323.4, 639}, {450.7, -449.8}, {418.1, -473}, {-356, 615.9}, {-482.4, 724.6},
          {10.8, 876.6}}}},
       {true, true, false, false, true, true},
       50,
       0.04},
      {"rings crossing where a place went on the farther of two segments at a corner, a loop parted at the crossing",
       {{{{-13729.23, 8328.24}, {-12766.06, 8179.75}, {-11425.19, 8963.99}, {-11920.48, 8362.73}, {-11388.55, 7987.3}, {-11031.07, 6787.65}, {-12549.75, 6673.37}, {-13207.04, 6414.4}, {-13771.85, 6635.26}, {-13416.76, 7991.98}, {-13729.23, 8328.24}}},
        {{{-14468.19, 8529.49}, {-12824.45, 8152.94}, {-12213.91, 8964.3}, {-11792.0, 8319.96}, {-11248.65, 7688.09}, {-11157.31, 7053.15}, {-12364.56, 7140.11}, {-12999.28, 6306.36}, {-13860.67, 7048.04}, {-13904.79, 8056.64}, {-14468.19, 8529.49}}},
        {{{-14052.31, 8566.32}, {-12369.39, 8314.53}, {-11817.4, 9529.34}, {-11919.89, 7985.21}, {-11755.95, 7467.11}, {-11111.95, 6958.75}, {-12173.4, 6625.85}, {-13638.35, 6377.09}, {-13509.85, 7190.2}, {-13596.55, 7903.5}, {-14052.31, 8566.32}}},
        {{{-13964.08, 8668.74}, {-12781.43, 8255.23}, {-11332.87, 9070.75}, {-12107.44, 7659.71}, {-11578.4, 7725.91}, {-10902.07, 6896.11}, {-12764.15, 6795.85}, {-13008.67, 5903.63}, {-13647.78, 7004.26}, {-14004.37, 7870.88}, {-13964.08, 8668.74}}},
        {{{-13807.7, 8310.05}, {-12451.77, 8192.88}, {-11933.79, 9332.1}, {-11907.51, 7764.49}, {-11160.5, 7755.27}, {-11195.3, 7202.37}, {-12180.4, 6744.1}, {-13250.34, 6374.34}, {-13778.81, 6826.4}, {-13604.5, 7916.77}, {-13807.7, 8310.05}}},
        {{{-13713.63, 8767.59}, {-12195.9, 8367.48}, {-11869.99, 8755.95}, {-12065.34, 7533.81}, {-11655.1, 7547.08}, {-11364.97, 6404.53}, {-11914.91, 6974.1}, {-13471.39, 6122.55}, {-13725.73, 6951.28}, {-13816.11, 7672.19}, {-13713.63, 8767.59}}},
        {{{-7750.21, 1230.64}, {-13010.87, 5625.24}, {-14288.73, 6903.97}, {-12803.0, 5874.08}, {-14080.86, 7152.81}, {-12595.12, 6122.92}, {-13872.98, 7401.65}, {-12387.25, 6371.77}, {-13665.11, 7650.5}, {-12179.37, 6620.61}, {-13457.23, 7899.34}, {-11971.5, 6869.45}, {-13249.36, 8148.18}, {-11763.63, 7118.29}, {-13041.48, 8397.02}, {-11555.75, 7367.13}, {-12833.61, 8645.86}, {-11347.88, 7615.97}, {-12625.73, 8894.7}, {-11140.0, 7864.81}, {-12417.86, 9143.54}, {-10932.13, 8113.66}, {-12209.99, 9392.39}, {-10724.25, 8362.5}, {-12002.11, 9641.23}, {-10516.38, 8611.34}, {-11794.24, 9890.07}, {-10308.5, 8860.18}, {-11586.36, 10138.91}, {-10100.63, 9109.02}, {-11378.49, 10387.75}, {-9892.75, 9357.86}, {-11170.61, 10636.59}, {-4528.15, 5087.69}, {-7750.21, 1230.64}}}},
       {true, true, false, true, true, true, true},
       500,
       2},
      {"a ring's tip pinched off as a loop whose corner lies within the tolerance of the ring",
       {{{{-0.04964, 0.06271}, {-0.05088, 0.06008}, {-0.05405, 0.05758}, {-0.06153, 0.05651}, {-0.05388, 0.06391},
          {-0.03772, 0.06292}, {-0.04205, 0.05321}, {-0.0477, 0.0567}, {-0.04964, 0.06271}}}},
       {false},
       0.005,
       200000},
      {"two rings' segments crossing beyond the move bound of one ring's input, a comb's teeth across a triangle",
       {{{{21.12, -39.12}, {649.02, 1.92}, {52.98, -295.03}, {21.12, -39.12}}},
        {{{500.1, -138.77}, {415.74, 1305.25}, {-1047.32, -229.17}, {500.1, -138.77}}},
        {{{90.28, 203.67}, {-575.25, 563.07}, {-541.7, 627.66}, {-419.54, 605.22}, {-508.14, 692.26}, {-385.98, 669.81}, {-474.59, 756.85}, {-352.43, 734.41}, {-441.03, 821.44}, {-318.87, 799.0}, {-407.48, 886.04}, {-285.32, 863.59}, {-385.11, 929.1}, {286.02, 580.47}, {90.28, 203.67}}},
        {{{1024.17, 409.51}, {587.45, 494.97}, {309.63, -924.89}, {239.06, 563.14}, {-21.01, 614.02}, {49.4, 973.84}, {1024.17, 409.51}}},
        {{{432.34, -65.31}, {-355.17, -1854.86}, {-848.03, -2497.8}, {432.34, -65.31}}}},
       {false, false, true, false, false},
       50,
       20},
      {"two fans of thin wedges across a star and a saw-tooth, a ring pinched at a place a corner of it cannot leave",
       {{{{4891.21, -5387.98}, {-5289.42, 10698.44}, {-3972.24, 11459.18}, {4891.21, -5387.98}}},
        {{{4979.75, -5797.93}, {-6723.04, 9698.45}, {-5457.29, 10591.16}, {4979.75, -5797.93}}},
        {{{4994.72, -5791.4}, {-7045.19, 9445.64}, {-6834.95, 9611.88}, {4994.72, -5791.4}}},
        {{{5043.32, -5764.5}, {-7236.73, 9289.95}, {-7022.79, 9463.58}, {5043.32, -5764.5}}},
        {{{5098.35, -5587.83}, {-8280.68, 8364.41}, {-7279.88, 9254.31}, {5098.35, -5587.83}}},
        {{{4811.64, -5667.25}, {-9385.61, 7219.21}, {-8007.1, 8620.29}, {4811.64, -5667.25}}},
        {{{5226.31, -5670.51}, {-10314.9, 6088.11}, {-9281.6, 7335.41}, {5226.31, -5670.51}}},
        {{{-8631.06, -7549.59}, {14733.7, 10362.98}, {15523.83, 9269.5}, {-8631.06, -7549.59}}},
        {{{-8767.74, -7244.63}, {14644.42, 10480.11}, {14841.77, 10219.54}, {-8767.74, -7244.63}}},
        {{{-8724.87, -7638.34}, {12862.42, 12591.58}, {13485.3, 11898.73}, {-8724.87, -7638.34}}},
        {{{-8723.06, -7676.73}, {12371.24, 13108.02}, {12764.22, 12696.86}, {-8723.06, -7676.73}}},
        {{{-8977.38, -7249.05}, {11524.46, 13942.34}, {12456.91, 13019.74}, {-8977.38, -7249.05}}},
        {{{-8909.3, -7233.23}, {10544.91, 14828.06}, {11533.21, 13934.05}, {-8909.3, -7233.23}}},
        {{{18541.52, -2398.3}, {25683.07, -10217.02}, {19001.24, -10213.02}, {13300.17, -7407.52}, {10702.28, -19119.87}, {8797.57, -11958.75}, {6841.65, -8483.45}, {4824.69, -5451.67}, {-1740.68, -7168.19}, {-7325.35, -3065.49}, {-6793.02, 381.63}, {2029.35, 2410.21}, {-1946.71, 9526.16}, {-498.12, 13749.13}, {7109.28, 7148.18}, {9983.44, 4658.65}, {12467.97, 7406.18}, {16226.15, 4363.52}, {13950.01, 2033.65}, {14272.55, 218.14}, {18541.52, -2398.3}}},
        {{{1566.22, -4592.37}, {-5898.98, -5546.18}, {-7472.23, -5554.79}, {-5947.36, -5167.56}, {-7520.6, -5176.16}, {-5995.74, -4788.93}, {-7568.98, -4797.54}, {-6044.11, -4410.31}, {-7617.36, -4418.92}, {-6092.49, -4031.69}, {-7665.73, -4040.29}, {-6140.86, -3653.06}, {-7714.11, -3661.67}, {-6189.24, -3274.44}, {-7762.48, -3283.05}, {-6237.61, -2895.82}, {-7810.86, -2904.42}, {1203.4, -1752.7}, {1566.22, -4592.37}}}},
       {true, true, true, false, true, false, true, true, false, false, false, true, false, false, true}},
      {"a comb's tooth by a star's corner on a grid of half the tolerance, a corner just beyond it across a neck",
       {{{{1.43403, 0.85424}, {1.18497, 0.63879}, {0.91469, 0.75974}, {0.97567, 0.97}, {1.34173, 1.1412}, {1.46866, 1.34936}, {1.72091, 0.9222}, {1.43403, 0.85424}}},
        {{{0.67441, 0.63686}, {0.69171, 1.05424}, {0.73707, 2.14853}, {0.77704, 2.14688}, {0.73168, 1.05259}, {0.74666, 1.05196}, {0.77301, 1.68767}, {0.84795, 1.68456}, {0.8216, 1.04886}, {0.83659, 1.04824}, {0.86557, 1.74755}, {0.88056, 1.74693}, {0.85157, 1.04762}, {0.86656, 1.04699}, {0.89519, 1.73757}, {1.04506, 1.73135}, {1.01643, 1.04078}, {1.0564, 1.03913}, {1.0834, 1.69052}, {1.12336, 1.68886}, {1.09636, 1.03747}, {1.24624, 1.03126}, {1.26165, 1.40312}, {1.30161, 1.40146}, {1.2862, 1.0296}, {1.32617, 1.02794}, {1.36506, 1.96618}, {1.40502, 1.96452}, {1.36613, 1.02629}, {1.38112, 1.02567}, {1.3978, 1.428}, {1.43776, 1.42634}, {1.42108, 1.02401}, {1.57096, 1.0178}, {1.58804, 1.42996}, {1.60303, 1.42934}, {1.58594, 1.01718}, {1.66088, 1.01407}, {1.69627, 1.86798}, {1.77121, 1.86487}, {1.73581, 1.01096}, {1.81075, 1.00786}, {1.79345, 0.59047}, {0.67441, 0.63686}}}},
       {true, false},
       0.05,
       40},
      {"a zone across two teeth of a comb whose feet lie two grid steps apart, the grid half the tolerance",
       {{{{1.43, 0.85}, {1.19, 0.64}, {0.91, 0.76}, {0.98, 0.97}, {1.34, 1.14}, {1.47, 1.35}, {1.72, 0.92}, {1.43, 0.85}}},
        {{{0.67, 0.64}, {0.69, 1.05}, {1.29, 1.03}, {1.33, 1.03}, {1.37, 1.97}, {1.41, 1.96}, {1.37, 1.03}, {1.38, 1.03},
          {1.4, 1.43}, {1.44, 1.43}, {1.42, 1.02}, {1.81, 1.01}, {1.79, 0.59}, {0.67, 0.64}}}},
       {true, false},
       0.05,
       40},
      {"a saw-tooth's tip folded into a spike whose tip other rings hold, near the segment before it",
       {{{{-2.2233e-6, 8.7312e-6}, {-3.1447e-6, 7.8704e-6}, {-2.8635e-6, 6.8396e-6}, {-4.5944e-6, 5.7490e-6}, {-6.2803e-6, 7.2190e-6}, {-6.7649e-6, 6.2927e-6}, {-7.0611e-6, 7.8740e-6}, {-8.2066e-6, 10.0479e-6}, {-6.1481e-6, 9.3413e-6}, {-6.0406e-6, 10.2028e-6}, {-4.5629e-6, 10.1452e-6}, {-2.9155e-6, 10.0660e-6}, {-2.2233e-6, 8.7312e-6}}},
        {{{-2.6018e-6, 8.2879e-6}, {-3.6507e-6, 7.2441e-6}, {-3.1645e-6, 6.5124e-6}, {-3.9747e-6, 5.6423e-6}, {-6.0840e-6, 7.1673e-6}, {-7.2730e-6, 6.3888e-6}, {-7.1587e-6, 7.4720e-6}, {-7.7130e-6, 9.7990e-6}, {-6.1123e-6, 9.7364e-6}, {-5.4243e-6, 10.0064e-6}, {-4.6624e-6, 9.7678e-6}, {-2.4466e-6, 9.9302e-6}, {-2.6018e-6, 8.2879e-6}}},
        {{{-2.1135e-6, 8.6558e-6}, {-3.7991e-6, 7.3965e-6}, {-3.2965e-6, 6.5276e-6}, {-4.3399e-6, 5.1819e-6}, {-6.3544e-6, 7.0254e-6}, {-6.7017e-6, 6.4451e-6}, {-7.5879e-6, 7.7701e-6}, {-8.2039e-6, 9.6698e-6}, {-5.6340e-6, 9.1557e-6}, {-5.7749e-6, 10.3645e-6}, {-4.7859e-6, 9.7250e-6}, {-2.6551e-6, 10.5684e-6}, {-2.1135e-6, 8.6558e-6}}},
        {{{-0.5535e-6, 12.0303e-6}, {4.8491e-6, 9.0850e-6}, {6.7707e-6, 7.8033e-6}, {4.6523e-6, 8.7240e-6}, {6.5739e-6, 7.4423e-6}, {4.4555e-6, 8.3629e-6}, {6.3770e-6, 7.0812e-6}, {4.2586e-6, 8.0019e-6}, {6.1802e-6, 6.7202e-6}, {4.0618e-6, 7.6409e-6}, {5.9834e-6, 6.3591e-6}, {3.8650e-6, 7.2798e-6}, {5.7866e-6, 5.9981e-6}, {3.6682e-6, 6.9188e-6}, {5.5898e-6, 5.6371e-6}, {3.4714e-6, 6.5578e-6}, {5.3929e-6, 5.2760e-6}, {3.2745e-6, 6.1967e-6}, {5.1961e-6, 4.9150e-6}, {3.0777e-6, 5.8357e-6}, {4.9993e-6, 4.5540e-6}, {2.8809e-6, 5.4746e-6}, {4.8025e-6, 4.1929e-6}, {2.6841e-6, 5.1136e-6}, {4.6057e-6, 3.8319e-6}, {2.4873e-6, 4.7526e-6}, {-2.9153e-6, 7.6978e-6}, {-0.5535e-6, 12.0303e-6}}},
        {{{-5.9050e-6, 9.7218e-6}, {-3.5001e-6, 10.8937e-6}, {-1.6650e-6, 11.4787e-6}, {-3.2566e-6, 10.3939e-6}, {-1.4214e-6, 10.9789e-6}, {-3.0130e-6, 9.8941e-6}, {-1.1779e-6, 10.4791e-6}, {-2.7695e-6, 9.3943e-6}, {-0.9343e-6, 9.9793e-6}, {-2.5259e-6, 8.8945e-6}, {-0.6908e-6, 9.4795e-6}, {-2.2824e-6, 8.3947e-6}, {-0.4472e-6, 8.9797e-6}, {-2.0389e-6, 7.8949e-6}, {-0.2037e-6, 8.4799e-6}, {-1.7953e-6, 7.3951e-6}, {0.0399e-6, 7.9801e-6}, {-1.5518e-6, 6.8953e-6}, {0.2834e-6, 7.4803e-6}, {-1.3082e-6, 6.3955e-6}, {0.5270e-6, 6.9805e-6}, {-3.5914e-6, 4.9737e-6}, {-5.9050e-6, 9.7218e-6}}},
        {{{5.2343e-6, 9.0272e-6}, {9.5924e-6, 6.6963e-6}, {4.1968e-6, 5.7678e-6}, {1.0673e-6, -1.7546e-6}, {-4.5756e-6, 0.3194e-6}, {-1.3348e-6, 7.7454e-6}, {-1.1478e-6, 10.7503e-6}, {6.2803e-6, 17.3114e-6}, {5.2343e-6, 9.0272e-6}}},
        {{{4.8692e-6, 9.2263e-6}, {9.6824e-6, 6.7132e-6}, {4.3587e-6, 5.9241e-6}, {0.5327e-6, -1.8531e-6}, {-4.2561e-6, 0.3734e-6}, {-1.9764e-6, 7.8676e-6}, {-1.3241e-6, 10.8638e-6}, {6.0416e-6, 16.8876e-6}, {4.8692e-6, 9.2263e-6}}}},
       {false, false, true, false, false, false, false},
       5e-7,
       4e6},
      {"a comb crossed by a triangle while four triangles crossing elsewhere start the passes again",
       {{{{0.05199992551570176, -0.7281696972126497}, {-0.2822493339123753, -1.0251880711202261},
           {-0.24599683143873108, -1.1333013163327905}, {0.05199992551570176, -0.7281696972126497}}},
        {{{-0.8089770393491449, 1.6580972198038353}, {-0.8094893487606782, 1.7038586077262323},
           {-0.5634160995143702, 1.7294970168205168}, {-0.8100016581722116, 1.7496199956486294},
           {-0.8105139675837449, 1.7953813835710264}, {0.36896969235459665, 1.831469539929202},
           {-0.8089770393491449, 1.6580972198038353}}},
        {{{-1.2044920904284027, 1.3040183159683636}, {-0.8316195592869349, 1.867460301738987},
           {-0.7065303936944929, 1.7846792613288756}, {-1.2044920904284027, 1.3040183159683636}}},
        {{{-0.3470784373304241, -0.6970426971437576}, {-0.3903466914149476, -1.432237010539211},
           {-1.3748227692362889, -0.016783341685567166}, {-0.3470784373304241, -0.6970426971437576}}},
        {{{-0.2965084384101715, -1.0960835767522497}, {-1.4932980517602914, -0.7957475691387685},
           {-0.7471209499242946, -0.3429849998001089}, {-0.2965084384101715, -1.0960835767522497}}},
        {{{-0.31332287437356854, -0.47322933219527386}, {-0.5476101145499115, -0.720970788131126},
           {-0.22372997666445826, -1.0682555477115159}, {-0.31332287437356854, -0.47322933219527386}}}},
       {true, false, false, true, false, false},
       0.05, 40},
      {"a fan of thin wedges and a road, a wedge's base corner near a side ending at another base corner",
       {{{{-9969.26, 13983.43}, {-3764.78, 20979.8}, {-3457.09, 20684.18}, {-9969.26, 13983.43}}},
        {{{-9748.49, 14452.85}, {-4773.83, 21781.61}, {-3704.8, 20924.31}, {-9748.49, 14452.85}}},
        {{{-10225.71, 14265.96}, {-5753, 22366.41}, {-4781.03, 21786.54}, {-10225.71, 14265.96}}},
        {{{-9940.19, 14581.66}, {-8537.96, 23273.71}, {-6834.99, 22838.33}, {-9940.19, 14581.66}}},
        {{{-9977.72, 14192.38}, {-9766.58, 23380.13}, {-8639.99, 23288.95}, {-9977.72, 14192.38}}},
        {{{-9869.11, 14236.09}, {-10872.2, 23333.95}, {-9556.88, 23373.76}, {-9869.11, 14236.09}}},
        {{{-1901.19, 5076.03}, {-405.03, 17067.42}, {420.71, 16938.93}, {-1901.19, 5076.03}}},
        {{{-1863.8, 5307.19}, {-1014.89, 17124.62}, {-201.43, 17041.25}, {-1863.8, 5307.19}}}},
       {false, false, false, true, false, true, true, false},
       500,
       0.1,
       {{{17504.67, 19697.91}, {29888.96, 23123.1}, {-8096.16, 27195.99}, {12287.7, -10053.29}}}},
      {"a fan of thin wedges by another's base, a wedge's tip just beyond the tolerance of that base's end",
       {{{{-1507.1309149698936, -1257.0466457521834}, {-1005.7108205930563, -137.42009976611007},
          {-909.7771660135477, -184.13791976109496}, {-1507.1309149698936, -1257.0466457521834}}},
        {{{-1495.8200559153338, -1242.4944799794757}, {-1206.6466769817634, -70.02600592016825},
          {-1026.9436716145137, -128.43175703828456}, {-1495.8200559153338, -1242.4944799794757}}},
        {{{-1096.9154844536097, -90.85893832243164}, {-958.6400683909887, -148.99592579776072},
          {-230.13114313274855, 616.1774462194007}, {-91.85572707012761, 558.0404587440717},
          {-603.9597354838625, -1046.985857253865}, {-1096.9154844536097, -90.85893832243164}}},
        {{{-1050.3416275685304, -53.28146067337366}, {1127.4036690698122, 970.72454600723},
          {1176.2600185198244, 861.2641711945471}, {-1050.3416275685304, -53.28146067337366}}},
        {{{-1051.4572825823561, -61.57964930523303}, {901.3170955404639, 1350.8208578533959},
          {989.3002826546435, 1221.0987585063558}, {-1051.4572825823561, -61.57964930523303}}},
        {{{-1030.4310154960258, -28.06523938139435}, {893.0720594712766, 1362.0957243008306},
          {919.4211733882548, 1325.572069615475}, {-1030.4310154960258, -28.06523938139435}}},
        {{{-1069.8703106295434, -67.28553651433322}, {815.6858819207409, 1461.7059746870073},
          {897.3604574158089, 1356.2485786620236}, {-1069.8703106295434, -67.28553651433322}}},
        {{{-1011.0623603542917, -83.75733119744109}, {803.1963856081129, 1476.8158253383008},
          {835.5703018503846, 1437.122138139559}, {-1011.0623603542917, -83.75733119744109}}}},
       {false, false, true, true, true, true, true, false},
       50,
       0.14},
      {"three triangles across a fan of five thin wedges, a road through them",
       {{{{2.6373393029061845, 0.2151446241659869}, {-0.3480571360614704, 3.7642365136384797},
          {4.686928550489483, 4.726116493804284}, {2.6373393029061845, 0.2151446241659869}}},
        {{{-14.579607520402078, -10.0726995271757}, {7.470622637588804, 6.753575495846235},
          {7.691372389962453, 6.462806890638149}, {-14.579607520402078, -10.0726995271757}}},
        {{{-14.746044052680645, -10.104716050638444}, {6.571371506542164, 7.862458271906917},
          {6.9928821398898435, 7.357050217062351}, {-14.746044052680645, -10.104716050638444}}},
        {{{-14.687718958407459, -10.506881179707534}, {5.785752368984049, 8.743904760151509},
          {6.471311538284681, 7.978957995723931}, {-14.687718958407459, -10.506881179707534}}},
        {{{-15.054739193864407, -10.25115277468376}, {5.36227273405575, 9.18941694793557},
          {5.982432957994206, 8.530175839735193}, {-15.054739193864407, -10.25115277468376}}},
        {{{-14.808946333527729, -10.285120237925867}, {5.0431862979316975, 9.512522478596566},
          {5.523027258833281, 9.022599183080274}, {-14.808946333527729, -10.285120237925867}}},
        {{{3.8533572589963114, 5.99400735731092}, {2.2681474774822163, 0.30225043376026406},
          {0.2599393580594551, 3.9082516267130814}, {3.8533572589963114, 5.99400735731092}}},
        {{{6.277969297681011, 2.3941639833631143}, {3.062689189349385, 0.2564596360584801},
          {0.7129995594686989, 4.16816471646689}, {6.277969297681011, 2.3941639833631143}}}},
       {false, false, true, false, false, false, false, true},
       0.5, 2000,
       {{{-22.53859810911854, 1.8878902643348283}, {-20.007548863924512, 29.67421474148864},
          {0.11591357817633252, -0.9658194657613421}, {1.4434123325336259, 10.471682334914021},
          {13.83272073245098, 26.266606868850204}}}},
      {"five thin triangles tip to tip, a crossed ring far off, and a road",
       {{{{1.2460762726877874, -0.2423497240595509}, {0.7859503050061676, 0.22926560466171964},
          {0.9311203174679008, 0.3459426943721269}, {1.2460762726877874, -0.2423497240595509}}},
        {{{1.2572950313517595, -0.20055514407002306}, {0.7151399749509437, 0.1376815460357932},
          {0.7575100406668298, 0.19648292158470326}, {1.2572950313517595, -0.20055514407002306}}},
        {{{1.2499368553225167, -0.20885356348838968}, {0.6145525388971009, -0.18809432172980678},
          {0.6314230160948, -0.060406298902506705}, {1.2499368553225167, -0.20885356348838968}}},
        {{{1.2660320239479006, -0.1848902473294345}, {0.6324817452835987, -0.3600101766994044},
          {0.6143090424588422, -0.19886909129027686}, {1.2660320239479006, -0.1848902473294345}}},
        {{{1.2846948100652753, -0.21725794237860896}, {0.6989284215947578, -0.5268548334658192},
          {0.6438899396696911, -0.40093297187902976}, {1.2846948100652753, -0.21725794237860896}}},
        {{{-1.5422380962482976, -1.5118751433467992}, {-0.8599950815223565, -1.201823094990715},
          {-0.9118659776368645, -1.0610771887047008}, {-0.6008632074124307, -0.9464593443116769},
          {-1.9844615153088512, -1.4137445807254778}, {-0.6717534321023209, -0.7541066057207786},
          {-0.7236243282168289, -0.613360699434736}, {-1.5422380962482976, -1.5118751433467992}}},
        {{{-0.3592200426471095, 0.27198077710306734}, {-0.44468740558505715, -0.6086619949450949},
          {-0.5053391252782262, -0.7458529891767114}, {-0.3592200426471095, 0.27198077710306734}}}},
       {false, true, false, true, false, false, false},
       0.05, 20000,
       {{{-1.4145669660555882, -1.52964491825432}, {2.121591930478644, 2.4694698851627948},
          {0.41952973636716706, 0.14006048799566884}, {3.4038121653264852, 4.100288086001484}}}},
      {"a fan of thin wedges whose tips lie within the tolerance of one another, a wedge's side by them",
       {{{{-342.23339292313904, -330.10784682104713}, {-214.44054384500487, 477.56126172080985},
          {-61.58594724017894, 441.7255834793905}, {-342.23339292313904, -330.10784682104713}}},
        {{{-303.6104444436496, -348.57683415029896}, {-411.95159857341787, 481.6853442203428},
          {-243.06994926853804, 481.03077487435075}, {-303.6104444436496, -348.57683415029896}}},
        {{{-351.1190648024203, -342.71159545809496}, {-523.0644468066166, 463.4953911113553},
          {-447.2803893988603, 477.53947851614794}, {-351.1190648024203, -342.71159545809496}}},
        {{{-338.1823547835229, -375.2940890142345}, {-659.4579716277076, 419.3066469630576},
          {-503.21844251209404, 467.86482939028065}, {-338.1823547835229, -375.2940890142345}}},
        {{{-349.4673185963766, -364.7655233575788}, {-842.2480534082279, 314.01499492826406},
          {-730.9669179299963, 385.2353813427326}, {-349.4673185963766, -364.7655233575788}}},
        {{{-316.38190406159265, -364.81994570966344}, {-875.1362834093743, 287.8488161751302},
          {-820.0319514194853, 330.24914617213653}, {-316.38190406159265, -364.81994570966344}}},
        {{{-354.6220980141079, -365.6010915724619}, {-1005.7296624897281, 151.06355648170575},
          {-964.9071194737335, 200.68515334898257}, {-354.6220980141079, -365.6010915724619}}},
        {{{-280.6752451780485, -14.072106694395188}, {-862.9567315271124, -1623.017202613526},
          {-1230.3178731299704, -1563.727539257874}, {-280.6752451780485, -14.072106694395188}}}},
       {false, true, false, false, false, false, true, true},
       50, 0.14},
      {"a fan of thin wedges by a thin triangle, a place of their sides near another wedge's side",
       {{{{7.462417192703015, -8.26811000347584}, {9.00291035250848, 8.686244212891552},
          {10.061366915186227, 9.384134483041635}, {7.462417192703015, -8.26811000347584}}},
        {{{8.535147352234162, -2.7424554786416593}, {5.739100004546344, -1.6552024126594915},
          {1.7314321395269872, -0.09680635141808125}, {8.535147352234162, -2.7424554786416593}}},
        {{{10.312047306807472, 4.0041477874290194}, {-6.3319918117153975, -4.681402925563589},
          {-7.0112536729525345, -3.244763677538913}, {10.312047306807472, 4.0041477874290194}}},
        {{{9.968454859721533, 4.220667016299103}, {-5.455017146877253, -6.173201206338945},
          {-6.366646684143689, -4.615261381396067}, {9.968454859721533, 4.220667016299103}}},
        {{{9.871596292000959, 3.8836354916604705}, {-4.448570607612055, -7.568776097777572},
          {-5.5876397621118485, -5.967030019101912}, {9.871596292000959, 3.8836354916604705}}},
        {{{9.823872914712865, 3.750867322090926}, {-2.8156132529720708, -9.367720506184924},
          {-3.6182204313658985, -8.542790280434929}, {9.823872914712865, 3.750867322090926}}},
        {{{9.752131599744189, 3.9670777029023157}, {-1.2641590946982433, -10.708067718813709},
          {-2.7280297605507258, -9.45175255604704}, {9.752131599744189, 3.9670777029023157}}},
        {{{9.997612942745036, 3.7601291369637693}, {-0.3642444999181862, -11.36009721075061},
          {-1.276123017633381, -10.698830845204157}, {9.997612942745036, 3.7601291369637693}}},
        {{{10.322220367324917, 3.899583940305547}, {2.370819153833054, -12.897265176391556},
          {1.2339808994242958, -12.331994325850246}, {10.322220367324917, 3.899583940305547}}}},
       {false, false, false, true, false, false, true, true, true},
       0.5, 100},
      {"thin triangles fanning from near one corner over a crossed ring",
       {{{{743.1811316706007, 225.04861769877607}, {1641.2343253872823, -919.7332223280973},
          {1419.7354225785239, -1093.4936630662414}, {743.1811316706007, 225.04861769877607}}},
        {{{1153.0531312697567, 353.558227226953}, {-1078.4125222044531, -360.4648499363684},
          {-1098.806542549748, -291.11394329866744}, {1153.0531312697567, 353.558227226953}}},
        {{{1174.584706896043, 346.5707792894973}, {-962.907119904994, -658.3328373683034},
          {-1014.2758369488874, -540.4101656864223}, {1174.584706896043, 346.5707792894973}}},
        {{{-424.61565935838735, 606.8753350556071}, {-1265.87115001661, -565.7634670873231},
          {-1394.6905461826827, -458.6086795401934}, {-424.61565935838735, 606.8753350556071}}},
        {{{181.31197020993568, 251.62317015093868}, {-1507.1661972434958, -385.79181364012766},
          {-1526.4302679282846, -329.27712349267676}, {181.31197020993568, 251.62317015093868}}},
        {{{161.1409391061752, 203.02825525053777}, {-1453.071653411549, -519.0010360575397},
          {-1492.8485879097134, -424.1985067645437}, {161.1409391061752, 203.02825525053777}}},
        {{{143.74520577467047, 194.50309133215342}, {-1405.2977959683049, -616.2443860777712},
          {-1455.673201500671, -513.2436714863579}, {143.74520577467047, 194.50309133215342}}},
        {{{189.41679229500005, 234.4313978429418}, {-1338.3616080451757, -731.8879024021735},
          {-1392.5607519423938, -639.8581545790657}, {189.41679229500005, 234.4313978429418}}},
        {{{175.89572038076585, 212.82013228858705}, {-1239.7022397848195, -872.8459022123134},
          {-1323.8061307202443, -754.6033852694381}, {175.89572038076585, 212.82013228858705}}},
        {{{155.15844106004806, 214.383683764725}, {-1127.9543711491278, -1003.5328282578848},
          {-1240.325302403071, -872.0410746958805}, {155.15844106004806, 214.383683764725}}},
        {{{-225.62574897788, 40.42044885753421}, {-528.8932772589033, 167.7154399501742},
          {-303.0636138310656, -326.620861225907}, {-606.1128366882331, -53.14997310694889},
          {-225.62574897788, 40.42044885753421}}}},
       {true, false, false, false, false, true, true, true, true, false, true},
       50, 1},
      {"two fans of thin wedges and a road, a place met at an end near a third spoke",
       {{{{-6468.03, -1662.42}, {-28192.88, -3565.08}, {-28248.16, -2784.32}, {-6468.03, -1662.42}}},
        {{{-6482.01, -1783.62}, {-28062.33, -4697.43}, {-28192.78, -3566.2}, {-6482.01, -1783.62}}},
        {{{-6757.28, -1864.97}, {-27787.73, -6234.85}, {-27851.61, -5928.23}, {-6757.28, -1864.97}}},
        {{{-6192.62, -1664.97}, {-27749.05, -6410.56}, {-27798.06, -6186.75}, {-6192.62, -1664.97}}},
        {{{-6578.51, -1895.92}, {-27289.85, -8125.92}, {-27761.59, -6354.33}, {-6578.51, -1895.92}}},
        {{{-6315.27, -1483.01}, {-26622.41, -9969.86}, {-27215.75, -8358.92}, {-6315.27, -1483.01}}},
        {{{-6649.67, -1813.36}, {-25783.36, -11762.82}, {-26309.62, -10688.99}, {-6649.67, -1813.36}}},
        {{{-6409.87, -1776.63}, {-24717.4, -13576.39}, {-25681.01, -11955.59}, {-6409.87, -1776.63}}},
        {{{-14893.72, -6401.35}, {-32565.97, 741.24}, {-31805.56, 2448.09}, {-14893.72, -6401.35}}},
        {{{-14627.08, -6164.88}, {-32977.91, -430.76}, {-32527.45, 839.64}, {-14627.08, -6164.88}}},
        {{{-14411.19, -6149.99}, {-33281.29, -1499.26}, {-32887.42, -151.41}, {-14411.19, -6149.99}}},
        {{{-14534.91, -6540.38}, {-33628.96, -3191.34}, {-33418.77, -2080.88}, {-14534.91, -6540.38}}},
        {{{-14743.4, -6004.16}, {-33788.42, -4470.76}, {-33588.45, -2946.62}, {-14743.4, -6004.16}}},
        {{{-14758.42, -5907.27}, {-33844.64, -5282.21}, {-33760.61, -4187.33}, {-14758.42, -5907.27}}},
        {{{-14499.32, -6434.91}, {-33840.42, -7205.98}, {-33866.41, -6094.88}, {-14499.32, -6434.91}}},
        {{{-14437.75, -6326.07}, {-33733.33, -8460.16}, {-33835.97, -7287.61}, {-14437.75, -6326.07}}},
        {{{-14478.1, -6441.94}, {-33398.23, -10415.47}, {-33722.12, -8552.83}, {-14478.1, -6441.94}}},
        {{{-14826.14, -6407.67}, {-32910.27, -12183.48}, {-33397.63, -10418.15}, {-14826.14, -6407.67}}}},
       {true, false, true, false, false, false, false, true, true, true, false, true, false, false, false, true, true,
        false},
       500,
       0.014,
       {{{-3004.59, 10491.48}, {-40234.67, -21768.46}}}},
      {"a fan of thin wedges by three long slivers, a place near a wedge side it cannot reach",
       {{{{-9697.08, -11170.17}, {10175.46, 9478.07}, {10733.89, 8929.46}, {-9697.08, -11170.17}}},
        {{{-9602.72, -11190.83}, {7414.19, 11800.57}, {7767.91, 11535.21}, {-9602.72, -11190.83}}},
        {{{-9593.44, -11261.04}, {5139.96, 13316.02}, {6157.57, 12676.81}, {-9593.44, -11261.04}}},
        {{{4621.99, 5109.12}, {8649.72, 4956.99}, {10828.7, 3355.03}, {4621.99, 5109.12}}},
        {{{6199.34, -445.05}, {7625.09, 15602.24}, {9080.07, 15379.73}, {6199.34, -445.05}}},
        {{{5938.81, -678.78}, {7462.56, 15618.78}, {7942.57, 15565.17}, {5938.81, -678.78}}},
        {{{5600.72, -750.49}, {6376.39, 15687.09}, {6991.45, 15657.39}, {5600.72, -750.49}}},
        {{{5866.6, -424.56}, {4469.21, 15630.77}, {5510.12, 15689.34}, {5866.6, -424.56}}},
        {{{6154.4, -648.62}, {4154.62, 15599.82}, {4331.32, 15617.96}, {6154.4, -648.62}}},
        {{{5818.09, -787.4}, {3535.25, 15520.71}, {4106.58, 15594.55}, {5818.09, -787.4}}},
        {{{1107.04, 3067.25}, {-7677.33, -9727.26}, {-19166.98, -245.95}, {1107.04, 3067.25}}}},
       {false, true, false, false, true, false, false, true, true, true, false},
       500, 0.1},
      {"thin wedges of a fan by near copies of two triangles and a quadrangle, a place moved off a segment",
       {{{{6570.06, -10201.85}, {-14369.71, 7490.41}, {-14020.08, 7889.87}, {6570.06, -10201.85}}},
        {{{6433.11, -10537.06}, {-14975.31, 6759.44}, {-14266.22, 7610.29}, {6433.11, -10537.06}}},
        {{{6135.01, -10117.8}, {-15307.8, 6335.11}, {-14809.74, 6964.47}, {6135.01, -10117.8}}},
        {{{6143.3, -10405.57}, {-17273.75, 3399.25}, {-16802.16, 4182.29}, {6143.3, -10405.57}}},
        {{{6254.92, -10381.55}, {-18308.08, 1435.05}, {-17407.69, 3165.54}, {6254.92, -10381.55}}},
        {{{503.05, -8299.91}, {4820.73, 5768.88}, {14703.59, -12997.8}, {503.05, -8299.91}}},
        {{{493.46, -8429.83}, {4863.32, 5820.97}, {14622, -12851.06}, {493.46, -8429.83}}},
        {{{-13093.08, 5703.89}, {-21548.15, -5879.05}, {-22076.67, -5479.82}, {-13093.08, 5703.89}}},
        {{{-13611.41, 5577.14}, {-21299.79, -6053.6}, {-21473.06, -5932.67}, {-13611.41, 5577.14}}},
        {{{-11780.67, 592.63}, {-20358.25, 246.86}, {-21183.65, 7767.95}, {-11780.67, 592.63}}},
        {{{7952.62, -14649.1}, {2633.21, -13015.54}, {3833.13, -6741.85}, {10505.17, -1505.97}, {7952.62, -14649.1}}},
        {{{7742.37, -14536.53}, {2990.76, -13385.39}, {3992.7, -7101.97}, {10516.21, -1431.24}, {7742.37, -14536.53}}},
        {{{7761.55, -14671.32}, {2936.11, -13085}, {4155.2, -6918.39}, {10456.43, -1164.7}, {7761.55, -14671.32}}},
        {{{7356.1, -15108.32}, {2631.71, -13596.22}, {3497.42, -7186},
         {3416.46, -4115.13}, {10654.52, -1501.64}, {7356.1, -15108.32}}}},
       {false, true, false, true, true, false, true, true, false, false, true, false, true, true},
       500, 2},
      {"thin triangles crossing, a place near a side just beyond the tolerance of its end",
       {{{{-2.8190452640697004, -5.229469261945724}, {-2.714692631881917, 8.675032511719792},
          {4.471965648257537, 1.4115371763932671}, {-2.8190452640697004, -5.229469261945724}}},
        {{{-2.4815614924245892, -5.72017116392567}, {-3.0814941202684167, 9.145860211538547},
          {4.472147621683689, 2.452500077650029}, {-2.4815614924245892, -5.72017116392567}}},
        {{{-2.530273778051651, -4.990010256470441}, {-3.144144584429341, 8.896633944604218},
          {4.285573436151935, 1.6617424922080772}, {-2.530273778051651, -4.990010256470441}}},
        {{{-2.9013183962006224, -5.441056825694204}, {-2.4026663723020647, 8.939283447959042},
          {4.619041159911831, 1.9151117710675862}, {-2.9013183962006224, -5.441056825694204}}},
        {{{3.275740744044924, 0.9309946828359443}, {4.201843496182391, 1.1128170668093844},
          {5.903996338982324, -6.332289421101677}, {3.275740744044924, 0.9309946828359443}}},
        {{{6.139454937700975, 1.9542795079200914}, {0.14495813652774814, 0.2331636872420404},
          {19.384915173124227, 17.01281229125425}, {6.139454937700975, 1.9542795079200914}}},
        {{{10.268798863241045, -2.1067379101586994}, {-2.7754862706628955, 9.4985071676183},
          {-1.7406644579768908, 10.580817467372981}, {10.268798863241045, -2.1067379101586994}}},
        {{{10.136886740942828, -2.1302866077960516}, {-3.678976023570158, 8.379043211932185},
          {-3.058497678600361, 9.167722350319082}, {10.136886740942828, -2.1302866077960516}}}},
       {false, false, false, true, true, false, false, false},
       0.5, 14},
      {"a fan of thin wedges over a ring crossing itself, a bend clear of the places between",
       {{{{1967.996354158502, -8078.446952816565}, {26756.6773402798, -17362.423564666184},
          {26064.007260363083, -19076.607548923464}, {1967.996354158502, -8078.446952816565}}},
        {{{1829.9143698294647, -8460.943635563366}, {27239.37523746211, -15904.67132280441},
          {26840.993866230827, -17127.190493410453}, {1829.9143698294647, -8460.943635563366}}},
        {{{2157.5696916836314, -8701.30277646915}, {27614.860201177187, -14511.194880104624},
          {27296.07958183298, -15712.409713512054}, {2157.5696916836314, -8701.30277646915}}},
        {{{1874.0058339326642, -8180.626594906906}, {27876.87782968441, -13294.946641307091},
          {27564.485960191116, -14717.190269774757}, {1874.0058339326642, -8180.626594906906}}},
        {{{2107.8599256277084, -8214.809506914346}, {28113.83907713741, -11830.319845637772},
          {27828.731994102243, -13540.87692113081}, {2107.8599256277084, -8214.809506914346}}},
        {{{2167.4369607199915, -8709.03771275049}, {28298.21709155105, -6809.097309966572},
          {28340.982823301107, -7974.071649951162}, {2167.4369607199915, -8709.03771275049}}},
        {{{-762.5772314858623, -7062.585339324316}, {2643.677293851506, -7856.407295380486},
          {9538.865941271186, -10251.959332905943}, {3318.767617246136, -10110.01996996114},
          {-1039.4485437921248, -10952.745011680061}, {12588.88908248907, -11922.704098438378},
          {12535.644599352963, -12670.811727737542}, {-762.5772314858623, -7062.585339324316}}}},
       {false, true, false, true, false, true, true},
       500, 2},
      {"a fan of thin wedges crossed by a long one, a side drawn toward a place it cannot take",
       {{{{0.003120702705578182, -0.0046877302002283905}, {0.001353591381275443, 0.0025409917963425954},
          {0.0027571952753433493, 0.002795457470331719}, {0.003120702705578182, -0.0046877302002283905}}},
        {{{0.0030980395116824155, -0.0046810189187560525}, {0.0008565853013511315, 0.0023797465290487096},
          {0.00104482185027166, 0.0024454818217578556}, {0.0030980395116824155, -0.0046810189187560525}}},
        {{{0.0031405576375660438, -0.004161889674316299}, {0.0006002665469617696, 0.0022807341114452484},
          {0.0008636449441810079, 0.0023823170145356176}, {0.0031405576375660438, -0.004161889674316299}}},
        {{{0.0033575820965596748, -0.004253203232173153}, {-0.0008509539531385002, 0.0014845721777427823},
          {0.0006273365097566597, 0.0022917204476107234}, {0.0033575820965596748, -0.004253203232173153}}},
        {{{0.003122897141329961, -0.004355997975381776}, {-0.0018288831335322442, 0.0006533161707491519},
          {-0.000605779200607337, 0.0016507308383673092}, {0.003122897141329961, -0.004355997975381776}}},
        {{{0.0033538317551955465, -0.004657830077594127}, {-0.003147001003465988, -0.0011883037636524207},
          {-0.002046052164468737, 0.0004229864237264014}, {0.0033538317551955465, -0.004657830077594127}}},
        {{{0.003167778504557628, -0.004508788040532785}, {-0.00382449989256628, -0.0032881246510378936},
          {-0.0032962558348317295, -0.0015049142670435778}, {0.003167778504557628, -0.004508788040532785}}},
        {{{-0.0019187630521302346, 0.007432849362785099}, {0.0018161190693266605, -0.0036714067058043476},
          {-0.00688058916185641, 0.007442047978854616}, {-0.0019187630521302346, 0.007432849362785099}}}},
       {false, true, true, false, false, true, true, true},
       0.0005, 2000000},
      {"zones crossing one another, a place near a side of its own zone just beyond the side's end",
       {{{{-0.002332087508662095, 0.006302774858376825}, {-0.0010759073867014912, 0.005011173654027923},
          {-0.0021071952158950857, 0.005387713287701157}, {-0.002332087508662095, 0.006302774858376825}}},
        {{{-0.0020162544170680974, 0.006688244517561337}, {-0.0008478354667293964, 0.004967082117696586},
          {-0.0031289516446979526, 0.008432250235343997}, {-0.002404060346952619, 0.008363810375761505},
          {-0.0020162544170680974, 0.006688244517561337}}},
        {{{-0.001979323632510077, 0.006444361953948041}, {-0.0005960794010357873, 0.005316997123324452},
          {-0.003742717809073426, 0.005368990567422127}, {-0.001979323632510077, 0.006444361953948041}}},
        {{{-0.000831592389756608, 0.005848333493250868}, {-0.0035377922791077765, 0.005037762108162536},
          {-0.0033689718740923524, 0.00838950108089942}, {-0.0023640552377641733, 0.007881843223281448},
          {-0.000831592389756608, 0.005848333493250868}}}},
       {true, true, true, true},
       0.0005, 14000},
      {"near copies of a triangle crossed by two thin triangles",
       {{{{-517.6147060401854, 1027.614792321372}, {-21.402094937162474, -495.5443287471426},
          {-2088.769485151861, 577.9527818053612}, {-517.6147060401854, 1027.614792321372}}},
        {{{-523.462292543496, 1042.402572498424}, {-57.372778231918346, -489.52235242165625},
          {-2069.9763754507294, 642.5801387898682}, {-523.462292543496, 1042.402572498424}}},
        {{{-478.83519334346056, 1090.701188201434}, {-20.83044916280778, -473.3612793534121},
          {-2096.3404601541115, 575.827354579611}, {-478.83519334346056, 1090.701188201434}}},
        {{{472.58413413958624, 281.3598397335154}, {-225.63435156882042, -564.3942683550995},
          {432.0030503596063, 465.3728400672262}, {472.58413413958624, 281.3598397335154}}},
        {{{-560.394497590838, 613.9922678610601}, {-442.70126337063266, 1218.8468842603907},
          {1137.7566548866453, 283.5642676257994}, {-560.394497590838, 613.9922678610601}}}},
       {false, false, false, false, false},
       50, 0.04},
      {"a zig-zag polygon across a zone's thin prongs and a triangle",
       {{{{0.006684243870782591, -0.010345712491559578}, {0.00474747024998301, -0.009129696794252684},
          {0.006275142433282976, -0.010899775570960557}, {0.004133818093734032, -0.009960791413353931},
          {0.0058660409957838056, -0.01145383865036198}, {0.006684243870782591, -0.010345712491559578}}},
        {{{0.007242109963591314, -0.010655226931059136}, {0.0059019572552769795, -0.009981438597531866},
          {0.008002354067023543, -0.00580378764138878}, {0.007332277712866375, -0.005466893474625589},
          {0.0017415586047064835, -0.016586731829505208}, {0.006974903657316123, -0.005287216585684984},
          {0.007242109963591314, -0.010655226931059136}}},
        {{{0.005581047209167522, -0.0096581835605134}, {0.006715400055892662, -0.009269342561534888},
          {0.007493635201807791, -0.011539661935028978}, {0.005581047209167522, -0.0096581835605134}}}},
       {false, true, true},
       0.0005, 14000},
      {"two fans of thin triangles crossing near their tips",
       {{{{-0.00013285382772492207, -5.943925859566365e-05}, {-0.0002735797687462606, -0.00025659018881734816},
          {-0.0002870091780488408, -0.000246249691479513}, {-0.00013285382772492207, -5.943925859566365e-05}}},
        {{{-0.00013289472737681648, -6.452925147381466e-05}, {-0.0002642247162191677, -0.0002629507565444014},
          {-0.0002745439082184539, -0.00025589716540631857}, {-0.00013289472737681648, -6.452925147381466e-05}}},
        {{{-0.00013298580475282207, -6.335759195357296e-05}, {-0.00023649007075247572, -0.00027836022496888907},
          {-0.0002453126631062341, -0.000273973875403153}, {-0.00013298580475282207, -6.335759195357296e-05}}},
        {{{-0.00013633066344492448, -6.024187639942433e-05}, {-0.00021260113873032907, -0.00028809268821393397},
          {-0.00022817300002233795, -0.0002820918511848222}, {-0.00013633066344492448, -6.024187639942433e-05}}},
        {{{-0.00011893218436551459, -0.00013910124869615306}, {-0.00039024526279895014, -9.300900929574973e-05},
          {-0.00038990116267657166, -9.09157907184599e-05}, {-0.00011893218436551459, -0.00013910124869615306}}},
        {{{-0.00011813324255951357, -0.0001365861157935043}, {-0.00039268556711577127, -0.00011281968242666043},
          {-0.0003921722411680921, -0.00010748197847370439}, {-0.00011813324255951357, -0.0001365861157935043}}},
        {{{-0.00012061384543353773, -0.00013714174630466772}, {-0.0003935744625548909, -0.00012810600222272484},
          {-0.0003927708800331234, -0.00011383025785348388}, {-0.00012061384543353773, -0.00013714174630466772}}}},
       {false, false, false, false, true, true, true},
       5e-6, 399999.99999999994},
      {"a thin prong held open, a triangle's side across its base",
       {{{{0.0007401178467364433, -0.0014496054443716155}, {0.0003860400399680608, -0.0017377229493058532},
           {0.0002839246053995548, -0.0016278483024445567}, {0.0006175793252543027, -0.0013177558681380652},
           {0.0006073677817974854, -0.0013067684034519245}, {0.0003107832623581719, -0.0015824084892585577},
           {0.0006993036368400651, -0.0009960682486364614}, {0.0007401178467364433, -0.0014496054443716155}}},
        {{{-0.0001646663782027824, -0.0016426018600307069}, {0.0006330532995939553, -0.0006789365202280739},
           {0.00030160061241191194, -0.0017826278306319887}, {-0.0001646663782027824, -0.0016426018600307069}}}},
       {true, false},
       5e-5, 20000000},
  };
  test_support::GeosRoad road(geometry::ThreadContext());
  for (const random_polygons::Fixed& c : cases) {
    SCOPED_TRACE(c.what);
    const random_polygons::Scene scene = random_polygons::SceneOf(c);
    const std::vector<uint8_t> area = LoadScene(scene);
    ValidateAndTake(area);
    size_t firstRing = 0;
    EXPECT_EQ(road.NearMiss(Linework(firstRing), scene.tolerance, firstRing, true), "");
    ValidateAndTake(area);
    EXPECT_TRUE(harness.updated.empty() && harness.deleted.empty()) << harness.updated.size() << " features changed";
  }
}

// A feature that the steps of a validation bring back to what it read is not written back: among
// near copies of a sliver, the integration pinched a ring where a spike's base lies within the
// tolerance of the ring's segment, the simplification parted the ring there, and integrating that
// again joined it back; each validation wrote the same shape back.
TEST_F(Validate, AFeatureTheValidationBringsBackToWhatItReadIsNotWrittenBack) {
  const random_polygons::Fixed c =
      {"a saw-toothed ring's spike whose base lies within the tolerance of its segment, among slivers",
       {{{{0.0062789985954188055, 0.013670459933398549}, {0.01098195076392905, 0.010476379045506468},
           {0.011759647913436755, 0.009831579508086552}, {0.010750426652009093, 0.009876875703195731},
           {0.011528123801516355, 0.009232076165775815}, {0.010518902540088693, 0.009277372360884995},
           {0.011296599689595954, 0.008632572823464857}, {0.003037661028535421, 0.005277413141047571},
           {0.0062789985954188055, 0.013670459933398549}}},
        {{{-0.005761040538775131, 0.007484095256889534}, {0.02109089736368608, 0.00975769825318018},
           {0.021147253983250458, 0.008994907002596308}, {-0.005761040538775131, 0.007484095256889534}}},
        {{{-0.005605059126239986, 0.007383350274379419}, {0.020934452455036556, 0.011130914926378077},
           {0.021109886773673203, 0.009531319848197883}, {-0.005605059126239986, 0.007383350274379419}}},
        {{{-0.005550029922958721, 0.00720287701304656}, {0.02079181841938693, 0.012038035688718196},
           {0.020912643892303517, 0.011283638754467473}, {-0.005550029922958721, 0.00720287701304656}}}},
       {true, false, true, true},
       5e-4, 1e5};
  const std::vector<uint8_t> area = LoadScene(random_polygons::SceneOf(c));
  ValidateAndTake(area);
  ValidateAndTake(area);
  EXPECT_TRUE(harness.updated.empty() && harness.deleted.empty()) << harness.updated.size() << " features written";
}

// Every input vertex of a polygon keeps a vertex of its feature written back within the tolerance
// and a grid step, unless the stretch of its ring folds onto one line or gathers into one place
// within that, alone or where other linework crosses it (GeosRoad::FoldingVertices): a part goes
// only where it collapses, and a polygon is deleted only when all of it does. Over random scenes of
// fans, combs, stars, crowds and slivers crossed by roads. None of the 8,221 vertices is stranded
// (1 before a seed of the passes that start again whose cluster folded a ring's corner within twice
// the tolerance of its place away waited for the seeds after it, 2 before a tip crossed within the
// tolerance of its vertex counted as folding where it stays narrower than the tolerance out to
// twice the tolerance, 3 before the meeting of rings stopped moving a place to a segment's end
// where its ring then turns back on itself at a corner, 8 before clusters that no place keeps apart
// from the other side of a corner gathered both sides onto a place within the tolerance of the
// corner where the rounding and the moves, not the input, had narrowed its tip below the tolerance,
// 13 before a place near both sides of a corner went on the nearer side where it met another
// feature's segment, 15 before a place near both sides of a corner the clusters of the passes that
// start again moved went on one side as it would have at their inputs, 19 before a ring's stretch
// that would fold onto another feature's segment where it is wider than the tolerance held its
// place and a corner within the tolerance of where its tip folds kept its place when the passes
// start again, 21 before a ring's vertex kept off pinching a tip narrower than the tolerance, 23
// before clusters kept the two sides of a corner beyond their reach apart where a place keeps
// beyond the tolerance of the one left out, 46 before a place went on only one of two segments
// meeting at a vertex, 54 before clusters kept wedges apart), most in stars and crowds of near
// copies whose folds the simplification takes away as spikes. Over seeds 1 to 10 and this one, no
// stranded vertex is left (1 before a validation integrated again from the input holding the
// corners it left without a vertex where the ring was wide there, 4 before a ring's segment that
// places of other features swung within the tolerance of a vertex of its own ring where the ring is
// wider took that vertex's nearest point on it, or went through a place of that ring where that
// point was not clear, 5 before the meeting of rings stopped merging the two corners beside a tip
// the input gives wider than the tolerance, where a sharp corner next to the tip counted as the
// tip's narrowness, 6 before a place near both sides of a corner went on both where the tip widens
// past the tolerance within twice the tolerance of the corner, 8 before a corner standing for input
// vertices beyond the tolerance of each other counted as the end of a part wide in the input, 9
// before a ring's tip whose far side runs along another feature's segment held the width the input
// gives it there, 13 before the passes that start again put a place within twice the tolerance of a
// tip on the nearer of its two sides, 17 before two vertices put on the sides of a corner counted
// as standing for input beyond the tolerance of each other where their nearest points on their
// input segments lie so apart, 22 before the passes that merge again stopped rather than gather a
// ring's corner with a vertex put on a side whose input lies beyond the tolerance of it into a
// place that leaves the ring without area, 29 before a ring lying within the tolerance and a grid
// step of one of its segments counted as folding whole, also at the corner beside a short side,
// which is no tip: 7 thin triangles the passes collapsed; 31 before the seeds waited, 39 before the
// passes that merge again stopped rather than gather a fan's triangle whose far corners they drew
// within the tolerance of each other and of another's corner into one place, 64 before the clusters
// of the passes that merge again stopped rather than fold a tip the input gives wider than the
// tolerance, and those of the passes that start again kept a wedge's end around another ring's
// corner and met no segment's end where that folds a ring; over seeds 1 to 5 and this one, 106
// before a place near both sides of a corner went on the nearer side).
TEST_F(Validate, EveryPolygonVertexStaysUnlessItsPartCollapses) {
  size_t stranded = 0, vertices = 0;
  std::string stranded_cases;
  for (const RingFate& ring : RingFates(1103, 70)) {
    vertices += ring.vertices;
    for (size_t k : ring.stranded)
      if (stranded++ < 5)
        stranded_cases += "; " + ring.where + " vertex " + std::to_string(k) + (ring.deleted ? " (deleted)" : "");
  }
  EXPECT_EQ(stranded, 0u) << "of " << vertices << " vertices, the first" << stranded_cases;
}

// The oracle of the test above on rings alone, reach 1: a sliver narrower than the reach folds whole,
// also at the corner beside its short side that is no tip; a ring that keeps width beyond the
// reach somewhere keeps the vertices there.
TEST(FoldingVertices, ASliverFoldsWholeAndWidthBeyondTheReachStays) {
  const struct {
    const char* what;
    test_support::GeosRoad::Part ring;
    std::vector<bool> folding;
  } cases[] = {
      {"a sliver 0.6 wide, obtuse at its short side", {{0, 0}, {19.4, 0.6}, {20, 0}, {0, 0}}, {true, true, true}},
      {"a triangle 0.9 wide, its short side 0.95", {{0, 0}, {5, 0.9}, {5.3, 0}, {0, 0}}, {true, true, true}},
      {"a triangle 1.2 wide", {{0, 0}, {19.4, 1.2}, {20, 0}, {0, 0}}, {false, false, false}},
      {"a trapezoid from 0.8 to 1.2 wide", {{0, 0}, {0, 0.8}, {10, 1.2}, {10, 0}, {0, 0}}, {false, false, false, false}},
      {"an L of arms 0.8 wide, its outer corner 1.13 from the inner",
       {{0, 0}, {10, 0}, {10, 10}, {9.2, 10}, {9.2, 0.8}, {0, 0.8}, {0, 0}},
       {true, false, true, true, true, true}},
  };
  test_support::GeosRoad road;
  for (const auto& c : cases) EXPECT_EQ(road.FoldingVertices(c.ring, {}, 1), c.folding) << c.what;
}

// No ring is lost whole (nor its polygon deleted) unless every vertex of it lies where the ring
// collapses within the tolerance and a grid step, checked by GEOS on the input (the part of the
// property above that the integration's clusters decide). Wedges a tolerance and a half wide whose
// far corners both lay within the tolerance of another feature's vertex were gathered into one
// place through it and deleted whole: 8 rings in these scenes; a thin wedge whose far corners the
// passes that start again gathered, and a square of a stack of near copies whose four corners
// became spikes, a place being put on both sides of each, were the last 2.
TEST_F(Validate, NoRingIsLostWholeUnlessItCollapses) {
  std::string lost;
  int count = 0;
  for (const RingFate& ring : RingFates(1103, 70))
    if (ring.lost.size() == ring.vertices && !ring.stranded.empty() && count++ < 5)
      lost += "; " + ring.where + (ring.deleted ? " (deleted)" : "");
  EXPECT_EQ(count, 0) << "the first" << lost;
}

// Small scenes of rings, taken from random scenes where a vertex was stranded. Every vertex keeps a
// vertex within the tolerance and a grid step unless its stretch of ring folds (as in the property
// test above).
//  - A crowd of near copies of a wide triangle whose corner the passes left a place on each side of,
//    within the tolerance of the corner's other side; the meeting of rings moved one of them to the
//    far end of that side, the ring then turning back on itself at the corner, and the
//    simplification took the corner away as a spike.
//  - A fan's two triangles from nearly one place, one's far corner between the other's two, which
//    lie just beyond the tolerance of each other: the passes drew those two within the tolerance of
//    each other and of the first triangle's corner, and their cluster gathered all three, leaving the
//    second triangle without area; it went whole with its far corners. The passes now start again
//    from the input rather than merge so.
//  - Six near copies of a small star, each corner jittered by up to 0.8 tolerances: in the passes
//    that start again, a cluster seeded between two corners of the copies gathered both sides of a
//    copy's bottom corner, a tip of 57 degrees whose sides are 1.5 and 1.7 tolerances long, onto a
//    place within twice the tolerance of the corner, and the simplification took the tip away as a
//    spike with its corner. Such a seed now waits for the seeds after it.
//  - A sliver a little wider than the tolerance at its middle corner, crossed by another ring near a
//    narrow end and beside the corner: the crossings near the end merged across the sliver, which
//    drew its short side within the tolerance of the crossing on its long side beside the corner;
//    that crossing met the short side and gathered with the corner, which left the sliver without
//    area, and the polygon was deleted whole.
//  - Four near copies of a ring whose first corner is a tip, beside two saw-toothed rings: when the
//    passes started again, the clusters left a place of the other copies exactly the tolerance from
//    one copy's tip, inside it, and the place went on the farther of the tip's two sides; the ring
//    then ran from the place to the tip and back over itself, and the simplification took the tip
//    away as a spike. The nearer side now takes it.
//  - A ring's tip of 48 degrees crossed near its corner by two near copies of a triangle whose side
//    runs along the tip's far side: the crossings on the tip's near side, 0.9 tolerances from the
//    far side where the moves had narrowed the tip (1.4 in the input), moved onto the triangles'
//    side and across the ring's own; the simplification took the tip away with its corner. The
//    ring now holds the tip as wide as the input gives it.
//  - A sliver 1.2 tolerances wide at its short side, crossed by three triangles: the moves onto
//    their segments drew the short side's corners into one, and the vertices put on the sliver's
//    long sides beside it then gathered, folding it into a spike that went with that corner. Its
//    corner standing for input vertices beyond the tolerance of each other, the passes now start
//    again rather than gather them.
//  - A ring's corner of 42 degrees with another ring's corner 1.2 tolerances inside it, 0.25 and 0.6
//    tolerances from its sides: when the passes started again, that place went on both sides, its
//    nearest points on them lying within the tolerance of each other and just beyond it of the
//    corner, and the simplification took the corner away with the spike the tip folded into, though
//    the tip is 1.45 tolerances wide twice the tolerance out from the corner. It now goes on one.
//  - A sliver 1.2 tolerances wide at its middle corner, between two saw-toothed rings whose places
//    lie within the tolerance of both its sides where it narrows toward one end: when the passes
//    started again, a place went on both sides there, and the long side, pivoted about it, swung
//    within the tolerance of the middle corner; the corner went on that side, and the simplification
//    took it away with the stretch folded there. The long side now also takes the corner's nearest
//    point on it, which holds its course by the corner.
//  - The same with the place of two thin wedges that cross the sliver's long side near the corner's
//    nearest point on it: the point goes in all the same, the wedges meeting the side at the
//    crossings.
//  - A comb crossed by a saw-toothed ring: a place that pinched one tooth went on the side of the
//    next, very thin tooth too, which swung within the tolerance of the pinched tooth's corner; the
//    corner's nearest point on that side lies within the tolerance of the tooth's other corner, and
//    the side now goes through that corner's place.
//  - A saw-toothed ring, its teeth two tolerances long, crossed by a road through two of them: the
//    tip of one tooth and the notch beside it, 2.4 tolerances apart, went into one place 1.1
//    tolerances from the tip, and the vertex of the tip was lost. The validation now integrates
//    again from the input holding the corners so left where the ring was wide, and they stay.
//  - A comb's right corner at the foot of a tooth, its sides 8.5 and 1.5 tolerances long, by thin
//    wedges and a road; a triangle's corner of 158 degrees, 1.9 tolerances from its far side, among
//    triangles that cross it: held alone, each corner kept its place, but the crossings drew its two
//    sides onto the same places and the simplification took it away with the sliver left there.
//    The vertices before and after such a corner are now held with it.
//  - A comb's corner whose short side, 1.4 tolerances long, ends within the tolerance of the next
//    tooth's corner, between two roads: that corner, near the far end of the side alone, made the
//    ring count as narrow at the comb's corner, which was not held and went. A vertex near a side's
//    far end no longer counts.
//  - Four near copies of a triangle, and four small triangles crossing each other: the round that
//    held a stranded corner kept it, but its outcome, integrated again, still changed (the passes
//    that start again left near misses a second validation joins), and the round was refused. Its
//    outcome is now integrated again so, and taken where that settles.
//  - A long thin triangle's tip among thin triangles that cross it: the round that held a stranded
//    corner kept it but stranded another triangle's corner that the outcome before had kept, and
//    was refused, leaving the first corner stranded. The next round now holds both.
//  - A parcel's corner between two triangles: the held round kept the corner, but put places on
//    both its sides beyond reach of those sides' own input (within reach of the parcel's other
//    sides only), drawing them onto one place; the simplification took that spike with the corner.
//    Where a feature holds places, a place put on its segment now keeps within reach of the
//    segment's own input.
//  - A parcel's corner between a long side and one of 1.5 tolerances, on a grid of half the
//    tolerance, a triangle's tip near the long side; and a zone's corner at the end of a tooth 1.5
//    tolerances wide, thin triangles' tips inside the tooth: the held round kept the corner, but the
//    short side's far corner, rounded to just the tolerance of the long side, or the tips' place, 1.2
//    tolerances from the corner, went on the one side and then on the other; both sides led to that
//    place, and the simplification took the spike with the corner. A segment from an anchored corner
//    no longer takes the place of the corner's other neighbour.
//  - A corner between a side of 1.5 tolerances and a long side that is one side of a thin tip at
//    its far end, the tip's other corner within the tolerance of the long side eight to ten
//    tolerances from the corner: the ring counted as narrow at the corner, which was not held and
//    went. A vertex near a side beyond twice the tolerance of the corner no longer counts.
//  - A ring's tip of 16 degrees whose sides, 4.5 tolerances long, end 1.2 tolerances apart, beside
//    a spike that folds; and a triangle's corner of 29 degrees that two triangles cross within reach
//    of it: a tip narrower than the tolerance twice the tolerance out counted as narrow, though
//    nothing closed it there, and was not held; the corners either side came onto one place and the
//    tip went with the spike. A thin tip is now held unless a place near both its sides closes it
//    (TipCrossings), and only a tip narrower than that past twice the reach is closed by a crossing
//    within reach of its corner.
//  - Two fans of thin triangles from nearly one place: when the passes started again in the round
//    that held a triangle's tip, another's corner eight tolerances out, where the triangle is a fifth
//    of the tolerance wide, went on both its sides at once; both led to that place, and the
//    simplification took the spike with the held tip. A place now goes on one side only of an
//    anchored corner where the ring is given wide (a tip held for its width; one held beside a
//    stranded corner, or closed by other linework, may still fold).
//  - Three near copies of a triangle, a triangle on two of their corners and a parcel over all; five
//    thin triangles whose short sides lie within the tolerance of each other: the round that held a
//    stranded corner kept it, but its outcome, integrated again, joined the near misses left beside
//    it and stranded another corner that the outcome had kept; the round was refused, and the first
//    corner stayed stranded. The next round now holds that corner too.
//  - A fan of ten thin triangles whose tips lie within the tolerance of one another: the meeting moved
//    a place to where one triangle's sides met below the tips, and the spike that made counted as a
//    thin wedge folding, as the triangle was given narrower than the tolerance out to there; but
//    nothing comes near both its sides and its base is wider than the tolerance, so its tip is one the
//    width-holding round would hold. Such a tip now keeps the spike from folding.
//  - A quadrangle with a side of 0.6 tolerances among small triangles crossing it; a long polygon
//    with sides of 0.8 and 0.3 tolerances between its corners under two triangles: a corner at the
//    end of such a short side counted as narrow by that side alone and was never held, though the
//    ring is wide there, and went. The stretch within the tolerance of a corner now stands for one
//    corner: the width-holding round holds the stretch's outer neighbours with it, once for the
//    stretch, unless they lie within the tolerance of each other (a prong narrow along its length).
//  - A small parcel under two triangles, and a thin triangle apart: the first outcome deleted the
//    parcel and the thin triangle; the round that held their stranded corners kept both, but its
//    outcome, integrated again with nothing held, lost the thin triangle's base corners again and
//    was refused for it, so the parcel went. A corner the outcome standing before the round strands
//    too no longer refuses it.
//  - A corner at a short side whose other side runs up one side of a thin tooth, the tooth's other
//    corner within the tolerance of that side within twice the tolerance of the corner, among other
//    rings: that corner made the ring count as narrow at the corner, which was not held and went.
//    What is held is now judged on the corner alone: a vertex near its sides narrows the ring beside it.
TEST_F(Validate, FixedRingScenesKeepEveryPolygonVertexUnlessItsPartCollapses) {
  const random_polygons::Fixed cases[] = {
      {"a crowd of near copies of a wide triangle",
       {{{{-35454, -29546}, {-46973, 193176}, {-28271, 193272}, {-35454, -29546}}},
        {{{-37124, -34476}, {-53690, 192762}, {-43634, 193307}, {-37124, -34476}}},
        {{{-38857, -33908}, {-62610, 191901}, {-56476, 192532}, {-38857, -33908}}},
        {{{-33840, -34902}, {-73007, 190441}, {-61913, 191981}, {-33840, -34902}}},
        {{{-39210, -30656}, {-106310, 182333}, {-92422, 186369}, {-39210, -30656}}},
        {{{-106920, -17264}, {96201, -227332}, {83433, -239166}, {-106920, -17264}}},
        {{{-9784, -6169},     {-11678, -22157},   {-22874, -116644},  {-24364, -116468}, {-13168, -21980},
          {-28064, -20215},   {-40875, -128334},  {-48323, -127452},  {-35512, -19333},  {-39484, -18862},
          {-44636, -62339},   {-59531, -60574},   {-54380, -17097},   {-55869, -16920},  {-61760, -66637},
          {-63250, -66461},   {-57359, -16744},   {-72255, -14979},   {-82702, -103149}, {-86674, -102679},
          {-76227, -14508},   {-83675, -13626},   {-87962, -49806},   {-95410, -48923},  {-91123, -12743},
          {-98570, -11861},   {-108102, -92302},  {-115550, -91419},  {-106018, -10978}, {-113466, -10096},
          {-127898, -131893}, {-135346, -131011}, {-120914, -9213},   {-128362, -8331},  {-126468, 7657},
          {-9784, -6169}}},
        {{{-88846, 101231}, {-141159, 121791}, {-96305, 157097}, {-64215, 162931}, {-62387, 138592}, {-55584, 110606},
          {-51143, 54138}, {-88846, 101231}}},
        {{{-88899, 99255}, {-139278, 117792}, {-94608, 156599}, {-69807, 157970}, {-62763, 134196}, {-57433, 110470},
          {-59823, 55619}, {-88899, 99255}}},
        {{{-88521, 105874}, {-140039, 117780}, {-96885, 160541}, {-69410, 159075}, {-56856, 135828}, {-58217, 110788},
          {-55254, 56291}, {-88521, 105874}}},
        {{{-139293, 74716}, {-185018, 25747}, {-155584, 88638}, {-215571, 85505}, {-160871, 115839}, {-146279, 116501},
          {-134558, 139903}, {-75907, 160473}, {-97666, 102999}, {-112435, 90585}, {-119396, 78679}, {-139293, 74716}}}},
       {false, true, false, false, true, true, false, false, true, false, false},
       5000,
       0.0004},
      {"a fan's triangle whose far corners the passes draw within the tolerance of another's corner",
       {{{{389.78, 425.582}, {395.906, 425.559}, {395.616, 423.653}, {389.78, 425.582}}},
        {{{389.713, 425.551}, {395.883, 426.04}, {395.904, 425.376}, {389.713, 425.551}}}},
       {false, true},
       0.5,
       14},
      {"six near copies of a small star",
       {{{{-1496597e-10, -21779012e-10}, {-1504376e-10, -21714183e-10}, {-1510615e-10, -21687189e-10},
          {-1659196e-10, -21641395e-10}, {-1600689e-10, -21604880e-10}, {-1576720e-10, -21574243e-10},
          {-1504580e-10, -21600520e-10}, {-1474063e-10, -21492053e-10}, {-1351759e-10, -21508847e-10},
          {-1362268e-10, -21638646e-10}, {-1341758e-10, -21772175e-10}, {-1480233e-10, -21742266e-10},
          {-1496597e-10, -21779012e-10}}},
        {{{-1500033e-10, -21814345e-10}, {-1499450e-10, -21728172e-10}, {-1553037e-10, -21659492e-10},
          {-1675263e-10, -21653975e-10}, {-1616595e-10, -21607451e-10}, {-1564748e-10, -21535880e-10},
          {-1536042e-10, -21588709e-10}, {-1455709e-10, -21462141e-10}, {-1368524e-10, -21552805e-10},
          {-1341607e-10, -21615837e-10}, {-1324528e-10, -21721860e-10}, {-1477869e-10, -21746914e-10},
          {-1500033e-10, -21814345e-10}}},
        {{{-1473880e-10, -21794373e-10}, {-1550383e-10, -21721813e-10}, {-1574810e-10, -21657222e-10},
          {-1676313e-10, -21623273e-10}, {-1567743e-10, -21644817e-10}, {-1559660e-10, -21554417e-10},
          {-1515761e-10, -21559644e-10}, {-1430834e-10, -21539702e-10}, {-1377947e-10, -21533803e-10},
          {-1300047e-10, -21579740e-10}, {-1326948e-10, -21763071e-10}, {-1485023e-10, -21696333e-10},
          {-1473880e-10, -21794373e-10}}},
        {{{-1494836e-10, -21812936e-10}, {-1520760e-10, -21708351e-10}, {-1583567e-10, -21724577e-10},
          {-1667774e-10, -21664416e-10}, {-1596605e-10, -21598679e-10}, {-1542273e-10, -21588734e-10},
          {-1475975e-10, -21601339e-10}, {-1439679e-10, -21492369e-10}, {-1349548e-10, -21523296e-10},
          {-1343987e-10, -21642574e-10}, {-1323235e-10, -21717686e-10}, {-1474396e-10, -21756647e-10},
          {-1494836e-10, -21812936e-10}}},
        {{{-1532758e-10, -21807130e-10}, {-1567610e-10, -21704110e-10}, {-1554636e-10, -21669808e-10},
          {-1675936e-10, -21610808e-10}, {-1622704e-10, -21603707e-10}, {-1597383e-10, -21553812e-10},
          {-1487155e-10, -21541358e-10}, {-1459873e-10, -21476233e-10}, {-1403984e-10, -21565515e-10},
          {-1322946e-10, -21583879e-10}, {-1383935e-10, -21753576e-10}, {-1479582e-10, -21719503e-10},
          {-1532758e-10, -21807130e-10}}},
        {{{-1463926e-10, -21785200e-10}, {-1541937e-10, -21746755e-10}, {-1539752e-10, -21698112e-10},
          {-1633425e-10, -21688704e-10}, {-1549578e-10, -21610548e-10}, {-1580969e-10, -21590330e-10},
          {-1495010e-10, -21538470e-10}, {-1483802e-10, -21468130e-10}, {-1376039e-10, -21563868e-10},
          {-1353572e-10, -21609490e-10}, {-1380942e-10, -21739777e-10}, {-1473398e-10, -21709564e-10},
          {-1463926e-10, -21785200e-10}}}},
       {true, false, true, true, true, true},
       5e-6,
       1e7},
      {"a sliver wider than the tolerance at its corner, crossed near a narrow end and beside the corner",
       {{{{-20709, 8196}, {-15787, -7129}, {-31533, -11131}, {-20623, -4129}, {-20709, 8196}}},
        {{{-12121, -12915}, {-25028, -7047}, {-31468, -3196}, {-12121, -12915}}}},
       {true, true},
       500,
       2},
      {"a sliver crossed at both narrow ends, its corner within the tolerance of the segment joining the crossings",
       {{{{-20709, 8196}, {-16734, -18717}, {-31533, -11131}, {-20709, 8196}}},
        {{{-12121, -12915}, {-25028, -7047}, {-31468, -3196}, {-12121, -12915}}}},
       {true, true},
       500,
       2},
      {"near copies of a narrow corner, the crossings on both its sides drawn within the tolerance of each other",
       {{{{-73168, -120838}, {4871, -59795}, {-52640, -120315}, {7880, -177826}, {65391, -117306}, {8403, -198354},
          {-73168, -120838}}},
        {{{47187, -119994}, {-191234, -101276}, {-58792, 9086}, {47187, -119994}}},
        {{{52423, -120252}, {-85479, -233040}, {-62108, 6109}, {52423, -120252}}},
        {{{53352, -124290}, {-83633, -234981}, {-193047, -101309}, {-60875, 10946}, {53352, -124290}}},
        {{{45538, -121943}, {-192448, -101694}, {-58593, 8004}, {45538, -121943}}}},
       {true, true, false, false, false},
       5000,
       0.01},
      {"four near copies of a ring whose first corner is a tip, beside two saw-toothed rings",
       {{{{0.008351803903, 0.08942774792}, {0.07448995642, 0.0428070033},
          {0.08421709099, 0.03354336465}, {0.07222300078, 0.03959100451},
          {0.08195013535, 0.03032736586}, {0.06995604514, 0.03637500573},
          {0.07968317971, 0.02711136708}, {0.0676890895, 0.03315900695},
          {0.07741622406, 0.0238953683}, {0.06542213385, 0.02994300816},
          {0.07514926842, 0.02067936952}, {0.06315517821, 0.02672700938},
          {0.07288231278, 0.01746337073}, {0.06088822257, 0.0235110106},
          {0.07061535714, 0.01424737195}, {0.05862126693, 0.02029501181},
          {0.0683484015, 0.01103137317}, {0.05635431129, 0.01707901303},
          {0.06608144586, 0.007815374383}, {0.05408735564, 0.01386301425},
          {0.06381449021, 0.0045993756}, {0.0518204, 0.01064701546},
          {0.06154753457, 0.001383376817}, {0.04955344436, 0.007431016681},
          {0.05928057893, -0.001832621967}, {0.04728648872, 0.004215017898},
          {-0.0188516638, 0.05083576252}, {0.008351803903, 0.08942774792}}},
        {{{0.04303588992, 0.1095759077}, {0.05557332986, 0.1215485127},
          {0.04057625346, 0.1404294529}, {0.05535810557, 0.1555873893},
          {0.06872584754, 0.1395286554}, {0.08045539568, 0.1496163046},
          {0.08803385111, 0.1285079101}, {0.0815599954, 0.1164559287},
          {0.07480778106, 0.1172354106}, {0.07633150799, 0.09467282195},
          {0.05824636542, 0.1070505132}, {0.04303588992, 0.1095759077}}},
        {{{0.04864659814, 0.111909356}, {0.05967773195, 0.1227326278},
          {0.04245673485, 0.1448333319}, {0.05196272861, 0.154687755},
          {0.07268810654, 0.1355473289}, {0.08082584643, 0.1533800598},
          {0.09351310665, 0.1322087737}, {0.08356293577, 0.115009058},
          {0.07925534023, 0.1171968164}, {0.07366521257, 0.1010504046},
          {0.06208107926, 0.1081123983}, {0.04864659814, 0.111909356}}},
        {{{0.04178694648, 0.1115417532}, {0.05816911169, 0.1186320813},
          {0.04407053527, 0.1446791809}, {0.05393623872, 0.1514276505},
          {0.06892686066, 0.1356750471}, {0.08416383981, 0.1505316949},
          {0.08998098365, 0.128529032}, {0.07919140203, 0.1164549573}, {0.07768914351, 0.111138763},
          {0.07428950002, 0.1002106693}, {0.05804674547, 0.1060351911},
          {0.04178694648, 0.1115417532}}},
        {{{0.04381639599, 0.1101781331}, {0.0573971604, 0.1251213339},
          {0.04244683213, 0.1458339075}, {0.05404631797, 0.1525780999},
          {0.06351163984, 0.139084973}, {0.08207969582, 0.1519542416},
          {0.09240177266, 0.1301911807}, {0.08025590559, 0.112926718},
          {0.07975050611, 0.1166096863}, {0.07819135565, 0.1005907715},
          {0.05331457571, 0.1116650444}, {0.04381639599, 0.1101781331}}},
        {{{-0.08105212653, -0.05950527136}, {-0.09107340614, 0.03217995621},
          {-0.09036958408, 0.05553788821}, {-0.08463657402, 0.03288350788},
          {-0.08393275196, 0.05624143988}, {-0.0781997419, 0.03358705954},
          {-0.07749591984, 0.05694499154}, {-0.07176290978, 0.03429061121},
          {-0.07105908772, 0.05764854321}, {-0.06532607766, 0.03499416287},
          {-0.0646222556, 0.05835209487}, {-0.05888924553, 0.03569771454},
          {-0.05818542348, 0.05905564654}, {-0.05245241341, 0.0364012662},
          {-0.05174859136, 0.0597591982}, {-0.04601558129, 0.03710481787},
          {-0.04531175924, 0.06046274987}, {-0.03957874917, 0.03780836953},
          {-0.03887492712, 0.06116630153}, {-0.03314191705, 0.0385119212},
          {-0.032438095, 0.0618698532}, {-0.02670508493, 0.03921547286},
          {-0.02600126288, 0.06257340486}, {-0.02026825281, 0.03991902453},
          {-0.01956443075, 0.06327695653}, {-0.01383142069, 0.04062257619},
          {-0.01312759863, 0.06398050819}, {-0.007394588568, 0.04132612785},
          {-0.006690766513, 0.06468405985}, {-0.0009577564469, 0.04202967952},
          {-0.0002539343924, 0.06538761152}, {0.005479075674, 0.04273323118},
          {0.01550035528, -0.04895199639}, {-0.08105212653, -0.05950527136}}}},
       {true, true, false, false, false, true},
       0.005,
       400},
      {"a tip of 48 degrees crossed near its corner by two near copies of a triangle",
       {{{{0.02914816983, -0.04307560459}, {0.02835608634, -0.0428387962}, {0.02886221426, -0.04213786213},
          {0.02914816983, -0.04307560459}}},
        {{{0.02910962651, -0.04305753614}, {0.02838699562, -0.04282065647}, {0.02886916356, -0.04207337456},
          {0.02910962651, -0.04305753614}}},
        {{{0.0291093303, -0.04304704414}, {0.02925989282, -0.04354213056}, {0.02857051678, -0.04327708978},
          {0.0273740621, -0.04269831453}, {0.02836263237, -0.04287995012}, {0.02892788174, -0.04211764901},
          {0.0291093303, -0.04304704414}}}},
       {true, false, false},
       0.00005,
       40000},
      {"a sliver whose short side, 1.2 tolerances, the moves draw into one corner, among three triangles",
       {{{{0.0003608939327, 0.00111433771}, {0.0003833740349, -0.0001197091824}, {0.0001097531586, 0.0008195842347},
          {0.0003608939327, 0.00111433771}}},
        {{{0.0004908241018, 0.0007896006682}, {0.0001833997282, 6.366203337e-05}, {8.756049829e-05, 0.0009603768947},
          {0.0004908241018, 0.0007896006682}}},
        {{{0.0004941900781, 0.0002825267822}, {-0.000278349663, 4.582433527e-05}, {-1.131093998e-05, 0.00108196211},
          {0.0004941900781, 0.0002825267822}}},
        {{{0.001330254831, 0.0004726425563}, {0.0003325038508, 0.0003306864133}, {0.000324087312, 0.0003906151309},
          {0.001330254831, 0.0004726425563}}}},
       {false, true, true, false},
       0.00005,
       140000},
      {"a corner of 42 degrees with another ring's corner 1.2 tolerances inside it, near both its sides",
       {{{{-14.5934e-6, -118.6414e-6}, {-31.1900e-6, -113.4142e-6}, {-36.8984e-6, -113.7766e-6},
          {-26.4718e-6, -111.2871e-6}, {-31.1066e-6, -102.0354e-6}, {-20.9171e-6, -97.6236e-6},
          {-16.3994e-6, -102.4163e-6}, {-22.1839e-6, -105.4839e-6}, {-14.5934e-6, -118.6414e-6}}},
        {{{-19.8165e-6, -115.6627e-6}, {-31.1009e-6, -105.7668e-6}, {-10.9704e-6, -105.5759e-6},
          {-19.0491e-6, -111.6496e-6}, {-19.8165e-6, -115.6627e-6}}}},
       {false, false},
       5e-6,
       1e7},
      {"a wavy side whose corners meet across a tip wider than the tolerance, beside a sharp corner",
       {{{{-1.1380606270803596e-05, 6.737329731095008e-06}, {-8.968135295270036e-06, 6.777497881304238e-06},
          {-8.227693046247101e-06, 6.478793400651901e-06}, {-8.957780635871892e-06, 6.15560428824909e-06},
          {-8.217338386848523e-06, 5.856899807596752e-06}, {-8.947425976473314e-06, 5.533710695193508e-06},
          {-8.206983727450379e-06, 5.23500621454117e-06}, {-8.93707131707517e-06, 4.9118171021379255e-06},
          {-8.1966290680518e-06, 4.6131126214860214e-06}, {-8.926716657677025e-06, 4.289923509082777e-06},
          {-8.186274408653656e-06, 3.991219028430439e-06}, {-8.916361998278447e-06, 3.668029916027195e-06},
          {-8.175919749255512e-06, 3.3693254353752908e-06}, {-8.906007338880303e-06, 3.0461363229720463e-06},
          {-8.165565089856934e-06, 2.7474318423197086e-06}, {-8.895652679481725e-06, 2.424242729916464e-06},
          {-8.15521043045879e-06, 2.12553824926456e-06}, {-8.88529802008358e-06, 1.8023491368613156e-06},
          {-8.144855771060212e-06, 1.503644656208978e-06}, {-8.874943360685002e-06, 1.1804555438057335e-06},
          {-8.134501111662067e-06, 8.817510631538295e-07}, {-8.864588701286858e-06, 5.58561950750585e-07},
          {-8.12414645226349e-06, 2.598574700982473e-07}, {-8.854234041888714e-06, -6.333164230499719e-08},
          {-8.113791792865345e-06, -3.620361229569012e-07}, {-8.843879382490136e-06, -6.852252353601457e-07},
          {-8.103437133466767e-06, -9.839297160124834e-07}, {-8.833524723091991e-06, -1.3071188284157279e-06},
          {-8.093082474068623e-06, -1.6058233090676319e-06}, {-8.823170063693413e-06, -1.9290124214708763e-06},
          {-8.082727814670478e-06, -2.227716902123214e-06}, {-1.1230463709527901e-05, -2.280127368207898e-06},
          {-1.1380606270803596e-05, 6.737329731095008e-06}}},
        {{{-3.7572118071317953e-06, 9.16952351449939e-06}, {-2.024927126178036e-05, -5.116577346860746e-07},
           {-2.102933329676789e-05, 1.0018449146348245e-06}, {-3.7572118071317953e-06, 9.16952351449939e-06}}},
        {{{-3.3381356347281406e-06, 8.87889948915149e-06}, {-1.9607806466772747e-05, -1.5527577627567728e-06},
           {-2.0106264778552152e-05, -7.570141136855821e-07}, {-3.3381356347281406e-06, 8.87889948915149e-06}}},
        {{{-3.4836644202135975e-06, 8.873221615127245e-06}, {-1.911891082833836e-05, -2.2575492761166445e-06},
           {-1.9505467569816155e-05, -1.7059672083510197e-06}, {-3.4836644202135975e-06, 8.873221615127245e-06}}},
        {{{-3.7491181591451685e-06, 8.74025138120028e-06}, {-1.784852943696475e-05, -3.823857585937181e-06},
           {-1.9072133439662717e-05, -2.3215837870612342e-06}, {-3.7491181591451685e-06, 8.74025138120028e-06}}},
        {{{-3.7137046960534874e-06, 9.130262608782365e-06}, {-1.6590615971574015e-05, -5.0936586780043515e-06},
           {-1.7602608943055077e-05, -4.091276919325915e-06}, {-3.7137046960534874e-06, 9.130262608782365e-06}}},
        {{{-3.842670619899884e-06, 8.849028321550843e-06}, {-1.5676525629350433e-05, -5.882502192579211e-06},
           {-1.6687640009279987e-05, -5.003827661696943e-06}, {-3.842670619899884e-06, 8.849028321550843e-06}}},
        {{{-3.4471777724466753e-06, 8.87770789468039e-06}, {-1.3793640153869809e-05, -7.227053191029547e-06},
           {-1.5381883490228534e-05, -6.116261567415751e-06}, {-3.4471777724466753e-06, 8.87770789468039e-06}}},
        {{{-3.304587927237257e-06, 8.999490326434822e-06}, {-1.3579530230836776e-05, -7.359265827813939e-06},
           {-1.4100001661700255e-05, -7.03101598701272e-06}, {-3.304587927237257e-06, 8.999490326434822e-06}}},
        {{{-3.6633465913273565e-06, 8.739133361408517e-06}, {-1.3356345845768215e-05, -7.493000588039943e-06},
           {-1.351862493828744e-05, -7.396170123331013e-06}, {-3.6633465913273565e-06, 8.739133361408517e-06}}},
        {{{-3.600207811448042e-06, 9.004190510976742e-06}, {-1.2950932988337917e-05, -7.72559102107332e-06},
           {-1.3329808168596573e-05, -7.508629841506895e-06}, {-3.600207811448042e-06, 9.004190510976742e-06}}},
        {{{-3.6701473113110415e-06, 8.833799495049782e-06}, {-1.1824131167282887e-05, -8.305955860446468e-06},
           {-1.2857796847698302e-05, -7.777187452428624e-06}, {-3.6701473113110415e-06, 8.833799495049782e-06}}},
        {{{1.4020187037902965e-05, 1.0763385242194053e-05}, {6.951942119850715e-06, 1.6327802521187533e-05},
           {1.2516359398844629e-05, 2.3396047439239783e-05}, {1.958460431689688e-05, 1.7831630160246303e-05},
           {1.8172719071194842e-05, 1.6038171795705602e-05}, {1.139545031005702e-05, 2.137352050476677e-05},
           {1.1166381740124708e-05, 2.108254434785191e-05}, {1.7943650501262096e-05, 1.574719563879074e-05},
           {1.4020187037902965e-05, 1.0763385242194053e-05}}},
        {{{1.0745858224354803e-05, -1.198713673716996e-05}, {9.51311542439319e-07, -1.4242605329356332e-05},
           {-1.304157049747054e-06, -4.448058647440849e-06}, {8.49038963216843e-06, -2.192590055254476e-06},
           {1.0745858224354803e-05, -1.198713673716996e-05}}, {{9.97644871172888e-06, -9.109173034595967e-06},
           {9.057187628289023e-06, -5.1172107320340485e-06}, {2.2652388943032037e-06, -6.6812470827441565e-06},
           {3.1844999777430605e-06, -1.0673209385306075e-05}, {9.97644871172888e-06, -9.109173034595967e-06}}},
        {{{-1.4474948027788214e-05, 9.096026083156572e-06}, {-2.840705095300943e-05, 1.1452422638594164e-05},
           {-2.605065439757184e-05, 2.5384525563814948e-05}, {-1.2118551472350622e-05, 2.302812900837779e-05},
           {-1.3021075317584414e-05, 1.7691991898838473e-05}, {-2.6630631942909603e-05, 1.9993834809781466e-05},
           {-2.6685185587404202e-05, 1.9671288509885438e-05}, {-1.3075628962078579e-05, 1.736944559894288e-05},
           {-1.4474948027788214e-05, 9.096026083156572e-06}}},
        {{{9.074236503280476e-06, -4.01980651679873e-06}, {5.2028581524810914e-06, 2.378579184258208e-06},
           {4.128350304496292e-06, 4.636837528249147e-06}, {5.630155458529688e-06, 2.637117762155708e-06},
           {4.5556476105448884e-06, 4.895376106146647e-06}, {6.05745276457785e-06, 2.895656340052774e-06},
           {4.982944916593051e-06, 5.153914684043713e-06}, {6.484750070626013e-06, 3.154194917950274e-06},
           {5.410242222641214e-06, 5.412453261941213e-06}, {6.9120473766741755e-06, 3.4127334958477737e-06},
           {5.837539528689376e-06, 5.670991839838279e-06}, {7.339344682722338e-06, 3.67127207374484e-06},
           {6.264836834737539e-06, 5.929530417735779e-06}, {7.7666419887705e-06, 3.92981065164234e-06},
           {6.6921341407857014e-06, 6.188068995633279e-06}, {8.193939294818663e-06, 4.1883492295398395e-06},
           {7.119431446833864e-06, 6.446607573530345e-06}, {8.621236600866826e-06, 4.446887807436906e-06},
           {7.546728752882027e-06, 6.705146151427845e-06}, {9.048533906914989e-06, 4.705426385334405e-06},
           {7.97402605893019e-06, 6.963684729325344e-06}, {9.475831212963585e-06, 4.9639649632314715e-06},
           {8.401323364978786e-06, 7.2222233072224105e-06}, {9.903128519011747e-06, 5.222503541128971e-06},
           {8.828620671026948e-06, 7.48076188511991e-06}, {1.033042582505991e-05, 5.481042119026471e-06},
           {9.25591797707511e-06, 7.739300463016976e-06}, {1.0757723131108073e-05, 5.739580696923537e-06},
           {9.683215283123273e-06, 7.997839040914476e-06}, {1.1185020437156235e-05, 5.998119274821037e-06},
           {1.0110512589171436e-05, 8.256377618811976e-06}, {1.5270047440979918e-05, -2.709971372873675e-07},
           {9.074236503280476e-06, -4.01980651679873e-06}}},
        {{{-5.307197582945199e-06, -4.176214545867883e-06}, {-7.881203093834232e-06, -4.987135741150225e-06},
           {-8.06603151527318e-06, -4.564791513794915e-06}, {-5.307197582945199e-06, -4.176214545867883e-06}}},
        {{{-2.5622885720670736e-06, 1.193838494876684e-05}, {-2.9041861373977837e-06, 1.2870637567475706e-05},
           {1.2212262651746e-06, 1.5225947674640805e-05}, {-2.5622885720670736e-06, 1.193838494876684e-05}}},
        {{{6.009211210631846e-06, 3.457406969609167e-06}, {7.50814867122836e-06, -1.2287836676895883e-06},
           {9.86701587704121e-06, -8.603408497009479e-06}, {9.152669296275638e-06, -8.831901303349172e-06},
           {6.793802090462788e-06, -1.4572764740292815e-06}, {6.650932774310021e-06, -1.5029750352968732e-06},
           {7.868017298869219e-06, -5.307997095071407e-06}, {6.439324137338508e-06, -5.76498270775036e-06},
           {5.22223961277931e-06, -1.959960647975826e-06}, {4.507893032013738e-06, -2.1884534543150855e-06},
           {5.486006430648841e-06, -5.2463701262204544e-06}, {4.0573132691181304e-06, -5.703355738899407e-06},
           {3.079199870483027e-06, -2.6454390669940382e-06}, {1.6505067089523165e-06, -3.102424679672991e-06},
           {6.219198890356891e-06, -1.7385717404027647e-05}, {5.504852309591319e-06, -1.761421021036734e-05},
           {9.36160128187178e-07, -3.3309174860122505e-06}, {5.551752851121194e-07, -3.4527803160601736e-06},
           {3.264616816651359e-06, -1.1923420266813593e-05}, {2.5502702358862206e-06, -1.2151913073152852e-05},
           {-1.5917129565301905e-07, -3.681273122399433e-06}, {-1.5878644571837297e-06, -4.138258735078386e-06},
           {2.589473717150466e-06, -1.7198045121102554e-05}, {2.208488874075841e-06, -1.7319907951150477e-05},
           {-1.9688493002583546e-06, -4.260121565126309e-06}, {-3.3975424617890652e-06, -4.717107177804828e-06},
           {-2.569430660483412e-06, -7.3060676060617e-06}, {-2.712299976636613e-06, -7.351766167329292e-06},
           {-3.5404117779422664e-06, -4.7628057390728534e-06}, {-4.969104939472977e-06, -5.219791351751806e-06},
           {-2.272685770556438e-06, -1.364971894765284e-05}, {-2.9870323513215766e-06, -1.3878211753992533e-05},
           {-5.6834515202381156e-06, -5.448284158091066e-06}, {-7.112144681768826e-06, -5.9052697707700184e-06},
           {-3.2975015175806983e-06, -1.7831147634643062e-05}, {-3.4403708337338995e-06, -1.7876846195910654e-05},
           {-7.255013997922027e-06, -5.950968332038044e-06}, {-7.3978833140752286e-06, -5.996666893306069e-06},
           {-6.287834497444456e-06, -9.467058759668554e-06}, {-7.002181078209595e-06, -9.695551566008247e-06},
           {-8.112229894840367e-06, -6.225159699645329e-06}, {-8.82657647560594e-06, -6.453652505984588e-06},
           {-1.032551393620202e-05, -1.767461868685833e-06}, {6.009211210631846e-06, 3.457406969609167e-06}}}},
       {true, false, false, true, true, true, false, false, false, false, true, true, false, true, true, true, true, true,
        true},
       5e-7,
       1e8,
       {{{2.0024668963974923e-06, 2.991374138480718e-05}, {3.2803260328648047e-06, 2.9836110592889546e-05},
          {1.7222486255989797e-05, -1.6189268718656488e-05}, {1.9445119722310503e-05, 3.2448731396137256e-05}},
          {{1.813392863056918e-05, -9.742232537255594e-06}, {-2.4851509119819867e-05, 2.3603259003996714e-05},
          {-7.234094315561497e-06, 1.2584765431244375e-05}, {-5.5526156408627556e-06, -2.807445095630561e-06}}}},
      {"a sliver between two saw-toothed rings, wider than the tolerance at its middle corner",
       {{{{910, -1067}, {575, -942}, {-667, -477}, {-615, -336}, {628, -801}, {680, -661}, {-529, -208}, {-476, -68},
          {733, -520}, {747, -483}, {-202, -128}, {-188, -90}, {761, -445}, {787, -375}, {1122, -501}, {910, -1067}}},
        {{{450, -1237}, {182, -1125}, {-131, -1306}, {191, -655}, {-306, -834}, {-187, -648}, {-490, -465},
          {-103, -322}, {-21, -208}, {-3, -115}, {41, -52}, {91, 98}, {277, -45}, {355, 212}, {484, -131},
          {800, 402}, {873, 158}, {931, -62}, {1142, -8}, {1349, -336}, {1462, -449}, {1358, -652}, {784, -654},
          {932, -860}, {633, -870}, {602, -1377}, {450, -1237}}},
        {{{-118, 65}, {-102, -420}, {-313, -2116}, {-118, 65}}}},
       {false, false, false},
       50,
       1},
      {"a sliver whose long side two thin wedges cross near its middle corner, beside a saw-toothed ring",
       {{{{-443, -365}, {1290, -1095}, {1208, -1264}, {-443, -365}}},
        {{{-380, -369}, {1333, -985}, {1268, -1145}, {-380, -369}}},
        {{{356, 533}, {59, -738}, {-158, -1265}, {356, 533}}},
        {{{331, -1499}, {-437, -1141}, {-262, -765}, {-6, -885}, {-61, -1004}, {194, -1123}, {312, -868}, {58, -749},
          {2, -868}, {-255, -749}, {-80, -373}, {689, -730}, {331, -1499}}}},
       {false, false, true, true},
       50,
       20},
      {"a comb whose teeth a saw-toothed ring crosses, one tooth beside a very thin one",
       {{{{-0.01475, 0.01326}, {-0.012169, 0.006148}, {-0.01237, 0.005705}, {-0.012808, 0.005916},
          {-0.013009, 0.005473}, {-0.013447, 0.005684}, {-0.013647, 0.005242}, {-0.014085, 0.005452},
          {-0.014286, 0.00501}, {-0.014724, 0.005221}, {-0.014925, 0.004778}, {-0.015363, 0.004989},
          {-0.015563, 0.004546}, {-0.016001, 0.004757}, {-0.016202, 0.004314}, {-0.01664, 0.004525},
          {-0.016841, 0.004083}, {-0.017279, 0.004293}, {-0.01748, 0.003851}, {-0.017917, 0.004062},
          {-0.018118, 0.003619}, {-0.018556, 0.00383}, {-0.018757, 0.003387}, {-0.019195, 0.003598},
          {-0.019396, 0.003156}, {-0.019833, 0.003366}, {-0.020034, 0.002924}, {-0.020472, 0.003135},
          {-0.020673, 0.002692}, {-0.023372, 0.010131}, {-0.01475, 0.01326}}},
        {{{-0.018373, 0.012446}, {-0.013765, 0.010982}, {-0.007683, 0.00905}, {-0.007911, 0.008335},
          {-0.013992, 0.010267}, {-0.014113, 0.009886}, {-0.012163, 0.009266}, {-0.01239, 0.008552},
          {-0.01434, 0.009171}, {-0.014794, 0.007742}, {-0.001457, 0.003505}, {-0.001684, 0.00279},
          {-0.015022, 0.007027}, {-0.015143, 0.006646}, {-0.001657, 0.002362}, {-0.001885, 0.001647},
          {-0.01537, 0.005931}, {-0.015597, 0.005216}, {-0.012295, 0.004167}, {-0.012522, 0.003452},
          {-0.015824, 0.004501}, {-0.015869, 0.004358}, {-0.006548, 0.001397}, {-0.006593, 0.001254},
          {-0.015915, 0.004215}, {-0.01596, 0.004072}, {-0.020568, 0.005536}, {-0.018373, 0.012446}}}},
       {false, true},
       0.0005,
       14000},
      {"a saw-toothed ring crossed by a road through two of its teeth",
       {{{{81852e-10, 136715e-10}, {94768e-10, 133332e-10}, {104724e-10, 126539e-10}, {92716e-10, 125497e-10},
          {102673e-10, 118704e-10}, {90664e-10, 117662e-10}, {100621e-10, 110869e-10}, {88612e-10, 109827e-10},
          {98569e-10, 103034e-10}, {86561e-10, 101992e-10}, {96517e-10, 95199e-10}, {84509e-10, 94157e-10},
          {94466e-10, 87364e-10}, {82457e-10, 86322e-10}, {92414e-10, 79529e-10}, {80406e-10, 78487e-10},
          {90362e-10, 71694e-10}, {66464e-10, 77952e-10}, {81852e-10, 136715e-10}}}},
       {false},
       5e-7,
       1e8,
       {{{136871e-10, -83196e-10}, {-251614e-10, -80678e-10}, {60451e-10, -238549e-10}, {-254594e-10, -64772e-10},
         {201322e-10, 148538e-10}}}},
      {"a comb's corner whose two sides two thin wedges and a road draw onto the same places",
       {{{{-1575.28, 1180.05}, {-1451.94, 751.53}, {-1334.07, 342.05}, {-1406.15, 321.3}, {-1524.01, 730.79},
          {-1538.43, 726.64}, {-1265.22, -222.54}, {-1303.66, -233.6}, {-1576.87, 715.57}, {-1591.28, 711.43},
          {-1233.4, -531.92}, {-1377.55, -573.41}, {-1735.43, 669.93}, {-1773.87, 658.87}, {-1453.76, -453.23},
          {-1597.91, -494.72}, {-1918.02, 617.38}, {-1990.09, 596.63}, {-2113.43, 1025.15}, {-1575.28, 1180.05}}},
        {{{-284.45, -178.03}, {-1112.4, -604.92}, {-1142.08, -533.26}, {-284.45, -178.03}}},
        {{{127.53, -588.29}, {-729.46, -316.19}, {-686.12, -211.87}, {127.53, -588.29}}},
        {{{112.9, -593.05}, {-744.53, -364.82}, {-729.41, -316.03}, {112.9, -593.05}}}},
       {true, false, true, true},
       50,
       1,
       {{{-3423.96, 1440.03}, {600.3, -150.49}}}},
      {"a thin triangle's corner whose two sides the crossings of other triangles draw onto the same places",
       {{{{3881e-8, 13693e-8}, {642e-8, -3220e-8}, {-863e-8, -2846e-8}, {3881e-8, 13693e-8}}},
        {{{4326e-8, 13541e-8}, {2449e-8, -3484e-8}, {1014e-8, -3291e-8}, {4326e-8, 13541e-8}}},
        {{{-1980e-8, 8060e-8}, {869e-8, 7566e-8}, {1577e-8, 5576e-8}, {-1980e-8, 8060e-8}}},
        {{{-1771e-8, 8674e-8}, {1291e-8, 7925e-8}, {-2052e-8, 6986e-8}, {-1771e-8, 8674e-8}}},
        {{{-1520e-8, 8159e-8}, {832e-8, 7981e-8}, {1154e-8, 7288e-8}, {-1520e-8, 8159e-8}}},
        {{{-1711e-8, 7800e-8}, {470e-8, 8876e-8}, {644e-8, 7814e-8}, {1001e-8, 7096e-8}, {-1711e-8, 7800e-8}}},
        {{{6390e-8, 12230e-8}, {3113e-8, 1102e-8}, {125e-8, 8218e-8}, {6390e-8, 12230e-8}}},
        {{{878e-8, 7255e-8}, {3788e-8, 9380e-8}, {11781e-8, 11428e-8}, {878e-8, 7255e-8}}}},
       {true, false, false, true, false, false, true, true},
       5e-6,
       2e8},
      {"a comb's corner whose short side ends within the tolerance of the next tooth's corner, between two roads",
       {{{{-6.773430817602795e-06, 1.266762093248431e-05}, {-7.371751120388917e-06, 1.314813945053504e-05},
           {-6.6901169703068725e-06, 1.3158892525712718e-05}, {-6.648460046659345e-06, 1.3404528322326706e-05},
           {-7.288437273093428e-06, 1.3639411043763015e-05}, {-6.5651461993634225e-06, 1.3895799915554681e-05},
           {-6.773430817602795e-06, 1.266762093248431e-05}}},
        {{{-9.147385786491009e-06, 3.718643216166738e-06}, {-8.998645564841246e-06, 9.787994506802247e-06},
           {-6.167993191802303e-06, 9.718624348243818e-06}, {-6.220556092926405e-06, 7.573792854517151e-06},
           {-6.906376972239114e-06, 7.590600111951479e-06}, {-6.94999139164024e-06, 5.81091180876887e-06},
           {-5.126688669056505e-06, 7.546985692550353e-06}, {-5.812509548369215e-06, 7.563792949984681e-06},
           {-5.75994664724468e-06, 9.708624443710914e-06}, {-3.078034495855933e-06, 3.5699029945169755e-06},
           {-9.147385786491009e-06, 3.718643216166738e-06}}}},
       {false, true},
       5e-7, 2e9,
       {{{1.7123850792269066e-05, -1.3974204482098719e-05}, {-1.6802440271597614e-05, 1.7602421886673842e-05}},
        {{-1.548829647638134e-05, 1.543995086444004e-05}, {2.1526493842945714e-05, 7.94149899099525e-06}}}},
      {"four near copies of a triangle, the held round taken once integrated again",
       {{{{0.0010888405004079171, -0.0006959490089879505}, {0.0011324215712719687, -0.0010185508743785487},
           {0.0008509329548321842, -0.0007424274792127705}, {0.0010888405004079171, -0.0006959490089879505}}},
        {{{0.001186526947443034, -0.0010467441460106641}, {0.0008299862483936993, -0.0007195088902480773},
           {0.00031668702045961616, -0.0005186440948116156}, {0.001186526947443034, -0.0010467441460106641}}},
        {{{0.001089147063343121, -0.0006886227391776634}, {0.001132250634412968, -0.0010341881493457217},
           {0.0007542489553071241, -0.0007910945551347359}, {0.001089147063343121, -0.0006886227391776634}}},
        {{{0.0010631140855416055, -0.0006631116249470326}, {0.0011474718495425584, -0.0010585221110309406},
           {0.0008052458409705254, -0.0007181450593968242}, {0.0010631140855416055, -0.0006631116249470326}}}},
       {false, true, true, true},
       5e-5, 140000},
      {"four small triangles, a corner the held round strands held too",
       {{{{-0.09434765608382634, 0.10614613453152444}, {-0.07736415337467761, 0.11003088511098724},
           {-0.06967180614382329, 0.10661877123497021}, {-0.07839902866582449, 0.09159109056624004},
           {-0.082496669846428, 0.1041724132353643}, {-0.09434765608382634, 0.10614613453152444}}},
        {{{-0.0817657890689567, 0.10907965725138169}, {-0.07346257178518911, 0.08983720084215463},
           {-0.07845758378419987, 0.09899202462959167}, {-0.0817657890689567, 0.10907965725138169}}},
        {{{-0.0847588316197303, 0.11307700381653518}, {-0.06584368342581115, 0.10005113761045337},
           {-0.09224135456714322, 0.09789113273209082}, {-0.0847588316197303, 0.11307700381653518}}},
        {{{-0.08915670828841726, 0.10558281466603248}, {-0.07680903699319686, 0.1051302316952949},
           {-0.07153528354045235, 0.10276975419574441}, {-0.08915670828841726, 0.10558281466603248}}}},
       {true, true, true, false},
       0.005, 400},
      {"a long triangle's tip among thin triangles, a corner the held round strands held too",
       {{{{0.7156128679594076, -2.932501717213654}, {0.019938064537200262, 0.9928253730431607},
           {0.6597460935986419, 0.024760893446909904}, {0.71908020490946, 1.183632160647221},
           {1.3588882339709016, 0.21556768105097035}, {10.853173903354218, -0.16580329695420915},
           {0.7156128679594076, -2.932501717213654}}},
        {{{1.2906113796116188, 0.2925371153382912}, {-4.321053496638797, 2.124966781266494},
           {-3.4280280804587164, 3.722193216314281}, {1.2906113796116188, 0.2925371153382912}}},
        {{{1.4915146046660084, -0.14811056137909873}, {-4.640975836670805, 0.9024545824738652},
           {-4.177860123037135, 2.4730024494067493}, {1.4915146046660084, -0.14811056137909873}}},
        {{{1.4430363907754327, -0.01731669207492814}, {-4.70536614194225, 0.25490823971063037},
           {-4.643542598273598, 0.8855834796825093}, {1.4430363907754327, -0.01731669207492814}}},
        {{{1.4682889992600394, 0.17356358893493962}, {-4.709682167826941, -0.18555486381319497},
           {-4.694067111262939, 0.4398840655535423}, {1.4682889992600394, 0.17356358893493962}}},
        {{{1.0261439593846262, -0.06521471681503499}, {-3.7218466959893703, -3.3597638532150995},
           {-4.3657971324378195, -2.052268513177978}, {1.0261439593846262, -0.06521471681503499}}}},
       {true, false, true, false, false, false},
       0.5, 100},
      {"a parcel's corner held between two triangles, its sides kept to their own input",
       {{{{-0.001266688506530167, -0.00033405680494938417}, {-0.0015274353016324627, -0.00021424882391940514},
           {-0.0008221344521727181, 2.3467074311750435e-05}, {-7.560347804363987e-05, 0.0006666591880398476},
           {0.0002829071601788691, 0.0004517414555196553}, {0.0007136132784352212, 0.000355486128216953},
           {-0.001266688506530167, -0.00033405680494938417}}},
        {{{-0.0014132269592537772, -3.7001642074901975e-05}, {-0.0014245726456565966, -0.00023283613516286716},
           {-0.001496665640604744, -5.040128826575008e-05}, {-0.0014132269592537772, -3.7001642074901975e-05}}},
        {{{-0.00030203366531594833, 0.0008112856436124638}, {0.000337681436293924, 0.0004225337099793558},
           {0.001699011299938269, -0.0006508651387561182}, {-0.00030203366531594833, 0.0008112856436124638}}}},
       {false, false, false},
       5e-5, 140000},
      {"a corner beside a short side whose far corner, rounded, lies at the tolerance of its long side",
       {{{{0.0006265365714061555, 0.00020344126969834564}, {0.0008631201879930606, -0.0003213576462636758},
           {0.0009314936081098457, -0.0002905343527742077}, {0.0008381718921017245, -4.702614696838747e-05},
           {0.0009588429761565598, -0.00027820503537845376}, {0.0006265365714061555, 0.00020344126969834564}}},
        {{{0.0009412017706478815, -8.603618850847039e-05}, {0.0008897569203056843, -0.0001788555370387246},
           {0.0008640344951346135, -0.0002252652113038378}, {0.0009412017706478815, -8.603618850847039e-05}}}},
       {false, false},
       5e-5, 40000},
      {"a tooth a tolerance and a half wide with thin triangles' tips inside it",
       {{{{-1111.8529214798473, -2433.297582705505}, {-1104.5265925172716, -13910.371407031314},
           {-1081.0611225967295, -12022.895953896921}, {-331.11907571554184, -12032.219382455572},
           {-354.58454563608393, -13919.694835589966}, {8035.380195080768, -18801.232652124716},
           {-1111.8529214798473, -2433.297582705505}}},
        {{{-2197.880439876113, -11218.371937515214}, {-3283.414475743659, -12253.560740088578},
           {-5307.56217593886, -10130.970912297955}, {-2197.880439876113, -11218.371937515214}}},
        {{{-7452.087398946751, -11433.172839556588}, {-4661.780153674539, -12105.29046126455},
           {-3069.8490879675373, -13725.758584243944}, {-7452.087398946751, -11433.172839556588}}},
        {{{-4692.573951346334, -12228.268024335848}, {-924.4007959649898, -12377.155102713732},
           {-3509.224218395073, -13721.910062352428}, {-4692.573951346334, -12228.268024335848}}},
        {{{-3729.872883012984, -12474.499610775616}, {-749.8221532218158, -12463.564310075948},
           {-3540.749210809823, -13659.36364119919}, {-3729.872883012984, -12474.499610775616}}},
        {{{-4705.451664591674, -11834.526974094333}, {-4151.313413813245, -12005.945954910712},
           {-835.7125576063991, -12963.364677800098}, {-3839.0968792745844, -13631.30714926566},
           {-4705.451664591674, -11834.526974094333}}}},
       {true, true, true, true, false, true},
       500, 0.1},
      {"a corner beside a short side, its long side one side of a thin tip far out, and a road",
       {{{{0.0010312568645660658, 0.0005747493120749902}, {0.0010295618924664462, 0.0008461884329583336},
           {0.001158110296028969, 0.0006449861039015403}, {0.0008395250595306103, 0.0012203772829723902},
           {0.0009051389033907231, 0.0012567066580551067}, {0.0012587181899478272, 0.0007006911456950149},
           {0.0009177768923455121, 0.0013164592125946006}, {0.0013593260838666854, 0.0007563961874884895},
           {0.0010312568645660658, 0.0005747493120749902}}}},
       {false},
       5e-5, 1e6,
       {{{0.00039988250530681446, -0.0024653116992532365}, {-0.0022218589869386074, -0.0015968625311328366},
         {0.0033940880291801756, 0.0009016319567859976}, {2.7852058410104963e-05, 0.0014414986926761797}}}},
      {"a corner beside a short side, its long side one side of a thin tip far out, by a parcel",
       {{{{-1.0197155073662662e-05, 1.0276144011272994e-05}, {-1.4233083884700615e-05, 9.854799084875205e-06},
           {-1.4057555550612937e-05, 1.3129502021794106e-05}, {-1.5494727567559596e-05, 5.040166456271502e-06},
           {-1.6233164106671874e-05, 5.1713589777962685e-06}, {-1.4795992089725214e-05, 1.3260694543318872e-05},
           {-1.743259189114499e-05, 7.069177484259233e-07}, {-1.0197155073662662e-05, 1.0276144011272994e-05}}},
        {{{-1.5095412022106663e-05, 5.432891635657761e-06}, {-1.5826274978150527e-05, 5.713425658712343e-06},
           {-1.6102819914138363e-05, 4.763651372546255e-06}, {-1.6581830897174302e-05, 5.211495461378713e-06},
           {-1.5095412022106663e-05, 5.432891635657761e-06}}}},
       {false, false},
       5e-7, 14000000},
      {"a tip of 16 degrees that nothing crosses, beside a spike",
       {{{{-0.5694724839606806, 0.4619752520375471}, {-0.8093154393144459, 0.42200186681944274},
           {-0.5970634188059876, 0.34166615963613367}, {-0.8231109067370994, 0.3618473206187218},
           {-0.8920882438503099, 0.06107458961517409}, {-1.6492713059310518, 0.23472221769398516},
           {-0.5694724839606806, 0.4619752520375471}}}},
       {false},
       0.05, 140},
      {"a triangle's corner of 29 degrees, crossed within reach of it by two triangles",
       {{{{681.9159583850414, -993.9306338225724}, {829.1689492333098, -391.77746203073184},
           {1071.3894501010654, -351.1032457149704}, {681.9159583850414, -993.9306338225724}}},
        {{{282.1992410713574, -1679.738306238025}, {743.6675687019015, -987.7048600199341},
           {1056.9071856361115, -324.7840413239028}, {282.1992410713574, -1679.738306238025}}},
        {{{764.7010976339807, -850.0418359451578}, {664.1400823995355, -971.9962786422111},
           {585.7019044075278, -919.4933031818946}, {764.7010976339807, -850.0418359451578}}}},
       {true, true, false},
       50, 20},
      {"two fans of thin triangles, a held tip's sides reached far out by one place",
       {{{{0.2804595080534895, -0.3849499782375472}, {0.2927766223688977, -0.39408144476797613},
           {0.29224128619222256, -0.3947459053222744}, {0.2804595080534895, -0.3849499782375472}}},
        {{{0.28068160925644037, -0.384890458661328}, {0.29440903829251175, -0.3914136494504321},
           {0.2940179185736116, -0.39217351135150835}, {0.28068160925644037, -0.384890458661328}}},
        {{{0.28059403236793123, -0.3843668249787644}, {0.29441468106597624, -0.39140188589149316},
           {0.29429928583555665, -0.39163755345388074}, {0.28059403236793123, -0.3843668249787644}}},
        {{{0.28071397878679427, -0.3848449696106315}, {0.2954194131536898, -0.3886703475395228},
           {0.2953742285020051, -0.3888377016184936}, {0.28071397878679427, -0.3848449696106315}}},
        {{{-0.17811394593671848, 0.4029292573837395}, {-0.1969980200613417, 0.38322479745309046},
           {-0.19718859198534266, 0.38341054339523417}, {-0.17811394593671848, 0.4029292573837395}}},
        {{{-0.17851979384600103, 0.40272651037215135}, {-0.19565824088532668, 0.3820155889648833},
           {-0.19698513377806037, 0.38321236899214695}, {-0.17851979384600103, 0.40272651037215135}}},
        {{{-0.1780903525979265, 0.40241509028013356}, {-0.1947853753761426, 0.38130973543121205},
           {-0.19542374688980146, 0.3818200193451682}, {-0.1780903525979265, 0.40241509028013356}}}},
       {true, false, true, true, false, true, false},
       0.0005, 2000000},
      {"three near copies of a triangle, a triangle on two of their corners and a parcel over all",
       {{{{-0.11803447776523512, 0.07508696587270691}, {-0.2301827546580455, 0.11120877642771987},
           {-0.19136505234510182, 0.2218038626133314}, {-0.11803447776523512, 0.07508696587270691}}},
        {{{-0.22846671373147487, 0.111686352324611}, {-0.194012266359735, 0.2260960369391789},
           {-0.07984219279375182, 0.1854914521442801}, {-0.22846671373147487, 0.111686352324611}}},
        {{{-0.22602493700434323, 0.10815691214562406}, {-0.19336620613920985, 0.2213348225861651},
           {-0.07738485115346094, 0.18406230604136198}, {-0.22602493700434323, 0.10815691214562406}}},
        {{{-0.11628512894180076, 0.07376078113879103}, {-0.23048322407534272, 0.10612487523900782},
           {-0.19652000376319378, 0.2226708530755559}, {-0.07948259328084362, 0.18276636090785914},
           {-0.11628512894180076, 0.07376078113879103}}}},
       {true, true, true, false},
       0.005, 200000},
      {"five thin triangles whose short sides lie within the tolerance of each other",
       {{{{-32.033061868019445, -28.473012120362313}, {-31.8430050578159, -28.402723545443024},
           {-32.452569078622616, -29.196322688379496}, {-32.033061868019445, -28.473012120362313}}},
        {{{-31.862600148713625, -28.38732567011877}, {-32.13607577378241, -29.081007427222573},
           {-32.73974900197567, -29.255795978998435}, {-31.862600148713625, -28.38732567011877}}},
        {{{-32.058509287516074, -28.43965986562398}, {-31.815300858291664, -28.39060896192774},
           {-32.15300107410263, -29.050056035296137}, {-32.058509287516074, -28.43965986562398}}},
        {{{-32.08317896204818, -28.44690457159419}, {-31.84148466468605, -28.348959212932527},
           {-31.991014770963147, -28.764516470052342}, {-32.08317896204818, -28.44690457159419}}},
        {{{-32.01383975024493, -28.41311630842256}, {-31.877702205466733, -28.388586908220788},
           {-32.29553205163643, -29.07222854426911}, {-32.47266153525675, -29.161865976984416},
           {-32.01383975024493, -28.41311630842256}}}},
       {true, true, false, true, true},
       0.05, 1000},
      {"a fan of ten thin triangles whose tips lie within the tolerance of one another",
       {{{{56.009996887878515, -151.0335290845942}, {30.49383315774321, -262.8290339575251},
           {23.049323612118314, -260.677788370278}, {56.009996887878515, -151.0335290845942}}},
        {{{59.31399781382788, -146.78738959594557}, {39.00894684740342, -264.6520171945049},
           {31.010658441133273, -262.95873479537113}, {59.31399781382788, -146.78738959594557}}},
        {{{60.61180669734313, -147.75243397315717}, {50.97246813885067, -266.1197600452433},
           {49.058042367192684, -265.96875801888746}, {60.61180669734313, -147.75243397315717}}},
        {{{57.726839526352705, -150.28823505697073}, {55.86408063241106, -266.3623384818602},
           {50.86869981376003, -266.1123859123363}, {57.726839526352705, -150.28823505697073}}},
        {{{59.309671543582226, -148.32222348500363}, {63.985625826666364, -266.31244500842513},
           {55.687610508630314, -266.3571565220773}, {59.309671543582226, -148.32222348500363}}},
        {{{57.72422052089314, -146.99979251303375}, {83.16644242169423, -263.92855034764216},
           {66.0886921872152, -266.2074277626816}, {57.72422052089314, -146.99979251303375}}},
        {{{61.58161511129583, -147.42460415130336}, {96.2815311258164, -260.3754778083494},
           {83.86268281692173, -263.7805453476685}, {61.58161511129583, -147.42460415130336}}},
        {{{59.15067430554336, -151.82520218194986}, {114.81832221185323, -252.33552199464611},
           {98.43186874513776, -259.63305743906676}, {59.15067430554336, -151.82520218194986}}},
        {{{59.6043014418683, -147.24462423096702}, {119.82961335726577, -249.463073624971},
           {116.4677332232859, -251.426235583549}, {59.6043014418683, -147.24462423096702}}},
        {{{58.04098641741439, -147.79258289398422}, {127.16066692682944, -244.63116284009448},
           {119.16472477236312, -249.86331527736183}, {58.04098641741439, -147.79258289398422}}}},
       {true, true, true, true, true, false, true, false, true, false},
       5, 10},
      {"a quadrangle with a side of 0.6 tolerances among small triangles crossing it, and a road",
       {{{{-70.54591572588106, 129.3464871956894}, {-81.85633592354861, 125.76875208802085},
           {-77.424792604088, 132.13791036669863}, {-70.54591572588106, 129.3464871956894}}},
        {{{-75.35945843568697, 132.87413768366605}, {-62.629249440913554, 128.9627931031755},
           {-88.41107361241666, 117.8889673219528}, {-75.35945843568697, 132.87413768366605}}},
        {{{-75.76599302625982, 134.05831266157475}, {-64.14219333995425, 132.56763070334637},
           {-83.35700404531235, 125.92091885800619}, {-78.7399352989305, 133.5357062177427},
           {-75.76599302625982, 134.05831266157475}}},
        {{{-69.99615444108713, 136.5895447488001}, {-79.75159386249652, 111.66355304916578},
           {-82.7333299250713, 136.0335065359941}, {-69.99615444108713, 136.5895447488001}}}},
       {true, false, false, true},
       5, 200,
       {{{45.42808865832194, 23.896359879650845}, {6.596633355577069, 139.10667393635595},
          {-437.36025758783217, 147.05263496790576}, {-223.64518483851498, -295.46097636573177},
          {-308.07534660107194, -177.59549581933607}}}},
      {"a long polygon with sides of 0.8 and 0.3 tolerances between its corners, two triangles over it",
       {{{{98.67917528726684, -143.00302449555966}, {30.19189434827058, -94.36669702747167},
           {51.424490162240545, -64.46800133484066}, {98.67917528726684, -143.00302449555966}}},
        {{{66.82978039183945, -44.33486936623376}, {69.8727813631449, -64.56829320103861},
           {3.9724115358985728, -121.93152923702655}, {66.82978039183945, -44.33486936623376}}},
        {{{47.29643690273588, -201.35003462893292}, {55.753997395739134, -96.16987320499175},
           {66.89844543859726, -79.72320307678092}, {63.587065700517996, -77.47937504633228},
           {52.8250815517531, -70.1869339473742}, {45.37447714107111, -65.13832087886476},
           {44.13270973928957, -64.29688536744652}, {57.906646189407184, -43.96968851653219},
           {47.29643690273588, -201.35003462893292}}}},
       {true, true, true},
       5, 200},
      {"a small parcel under two triangles, and a thin triangle apart whose base corners the passes lose",
       {{{{-0.040279200377704605, -0.4280773491513039}, {-0.039001490090820656, -0.4280644624485479},
           {-0.039844400600141494, -0.4283415958758332}, {-0.040279200377704605, -0.4280773491513039}}},
        {{{-0.04056625376974354, -0.4285939169266548}, {-0.03910199457004149, -0.42695677847312385},
           {-0.039416798216481475, -0.42785120540020616}, {-0.04056625376974354, -0.4285939169266548}}},
        {{{-0.04033126327829706, -0.42838293897532864}, {-0.040643270739848525, -0.42815205409563406},
           {-0.040254264574471676, -0.427569789854612}, {-0.039623729769477034, -0.4271012799307172},
           {-0.0395056930051636, -0.42709857928224304}, {-0.039628727759755566, -0.42819086982425514},
           {-0.04033126327829706, -0.42838293897532864}}},
        {{{0.2908566473281202, -0.2794346585326526}, {0.2961870198872272, -0.29669578083125225},
           {0.2956955074168879, -0.29683189604017457}, {0.2908566473281202, -0.2794346585326526}}}},
       {false, false, false, false},
       0.0005, 4000},
      {"a corner at a short side whose long side runs up a thin tooth, among two rings",
       {{{{-9978.472578476649, -3958.2575757398736}, {-11652.422193169128, -10628.710876808967},
           {-22670.338537086267, -2737.396376734134}, {-9978.472578476649, -3958.2575757398736}}},
        {{{-11744.421436471865, -4044.0376204883214}, {-10708.147496815305, -3247.3167434718926},
           {-11075.711681119632, -5148.171703151893}, {-11352.930881487206, -4403.109131585574},
           {-11744.421436471865, -4044.0376204883214}}},
        {{{-11054.547770907637, -4287.978514555609}, {-10768.58198917238, -3451.3809774525},
           {-10756.549274718855, -4799.08713097428}, {-11436.902883581817, -4589.29983777157},
           {-12145.05078614736, -4717.416646627709}, {-11054.547770907637, -4287.978514555609}}}},
       {false, false, false},
       500, 0.1},
      {"a corner at a short side whose other side runs up a thin tooth, under a triangle",
       {{{{4.096849057719579e-05, 0.00011454301730299751}, {3.76169196897487e-05, 0.00010285153468233416},
           {2.679624956663032e-05, 0.00011132451633644527}, {4.096849057719579e-05, 0.00011454301730299751}}},
        {{{3.535305692074428e-05, 0.00011310208148001405}, {4.4687453426499324e-05, 0.00011073000672785424},
           {4.5063750083462056e-05, 0.00010960653321705899}, {3.711038345037901e-05, 0.00010197589807900767},
           {4.217616198950308e-05, 0.00010471770730944782}, {3.535305692074428e-05, 0.00011310208148001405}}}},
       {true, false},
       5e-6, 10000000},
  };
  for (const random_polygons::Fixed& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<RingFate> fates;
    AddRingFates(random_polygons::SceneOf(c), 0, fates);
    for (const RingFate& ring : fates) EXPECT_TRUE(ring.stranded.empty()) << ring.where << " vertex " << ring.stranded[0];
  }
}

std::vector<RingFate> Validate::RingFates(uint32_t seed, int count) {
  std::mt19937 random(seed);
  std::vector<RingFate> fates;
  for (int n = 0; n < count; ++n) AddRingFates(random_polygons::RandomScene(random, n, n % 3 != 0), n, fates);
  return fates;
}

void Validate::AddRingFates(const random_polygons::Scene& scene, int n, std::vector<RingFate>& fates) {
  test_support::GeosRoad road(geometry::ThreadContext());
  EXPECT_EQ(RunScene(scene), kOk) << "scene " << n;
  const double bound = scene.tolerance + 1 / scene.units;
  std::vector<test_support::GeosRoad::Part> linework(scene.roads.begin(), scene.roads.end());
  for (const random_polygons::Rings& rings : scene.polygons) linework.insert(linework.end(), rings.begin(), rings.end());
  for (size_t i = 0, first_ring = 0; i < scene.polygons.size(); first_ring += scene.polygons[i++].size()) {
    const std::string name = scene.in_zones[i] ? "zones" : "parcels";
    const WrittenFeature* written = Updated(name, int32_t(i + 1));
    const auto& deletions = harness.deleted;
    const bool deleted = std::count(deletions.begin(), deletions.end(), std::make_pair(name, int32_t(i + 1)));
    if (!written && !deleted) continue;
    const std::vector<geometry::Vertex> kept = written ? Decoded(written->shape).points : std::vector<geometry::Vertex>{};
    const auto keeps = [&](const XY& at) {
      return std::any_of(kept.begin(), kept.end(),
                         [&](const geometry::Vertex& v) { return std::hypot(v.x - at.first, v.y - at.second) <= bound; });
    };
    for (size_t r = 0; r < scene.polygons[i].size(); ++r) {
      const random_polygons::Ring& ring = scene.polygons[i][r];
      RingFate& fate = fates.emplace_back(RingFate{"scene " + std::to_string(n) + " " + name + " " +
                                                       std::to_string(i + 1) + " ring " + std::to_string(r),
                                                   deleted, ring.size() - 1, {}, {}});
      for (size_t k = 0; k + 1 < ring.size(); ++k)
        if (!keeps(ring[k])) fate.lost.push_back(k);
      if (fate.lost.empty()) continue;
      std::vector<test_support::GeosRoad::Part> crossing = linework;
      crossing.erase(crossing.begin() + ptrdiff_t(scene.roads.size() + first_ring + r));
      const std::vector<bool> folding = road.FoldingVertices(ring, crossing, bound);
      for (size_t k : fate.lost)
        if (!folding[k]) fate.stranded.push_back(k);
    }
  }
}

class ValidateEndsEarly : public Validate {
 protected:
  // Parcel 1 is integrated (its corner within the tolerance of parcel 2), two instances find errors
  // (overlap of 1 and 3; road 7's dangles), error 61 is stale.
  void SetUp() override {
    Class(kParcels).features = {{1, RectangleBuffer(1, 1, 3.0004, 3)},
                                {2, RectangleBuffer(3, 1, 5, 3)},
                                {3, RectangleBuffer(0, 0, 2, 2)}};
    Class(kRoads).features = {{7, LineBuffer({{1, 8}, {5, 8}})}};
    Class(kPolygonErrors).features = {{61, RectangleBuffer(7, 7, 8, 8)}};
    Class(kPolygonErrors).error_info[61] = HarnessErrorInfo{1, kParcels, 2, kParcels, 3, 0};
  }
  GK_Status RunBoth() { return Run({Instance(3, 1, kParcels), Instance(21, 2, kRoads)}); }
  // The last callback of the validation before the features read were given back.
  std::string LastCall() const {
    size_t last = validate_calls.size();
    while (last > 0 && validate_calls[last - 1] == "Feature_Free") --last;
    return last ? validate_calls[last - 1] : "";
  }
};

TEST_F(ValidateEndsEarly, AllTheWorkIsWrittenBackWhenNothingStopsIt) {
  ASSERT_EQ(RunBoth(), kOk);
  EXPECT_NE(Updated("parcels", 1), nullptr);
  EXPECT_EQ(harness.error_fid_requests.size(), 3u);
  EXPECT_EQ(harness.deleted, (std::vector<std::pair<std::string, int32_t>>{{"polygon_errors", 61}}));
}

TEST_F(ValidateEndsEarly, CancellationAtAStepEndsTheCallBeforeTheNextInstance) {
  // Steps: seven classes read, then one per instance.
  harness.scripts = {{"Process_Steps_Completed", {8, kCancelled, false}}};
  EXPECT_EQ(RunBoth(), kCancelled);
  EXPECT_EQ(LastCall(), "Process_Steps_Completed");
  ASSERT_EQ(harness.error_fid_requests.size(), 1u);
  EXPECT_EQ(harness.error_fid_requests[0].rule_instance, 1);
}

TEST_F(ValidateEndsEarly, DistressOrAScriptedStatusEndsTheCallBeforeAnythingIsWritten) {
  struct Case {
    const char* what;
    void (*arrange)();
    GK_Status distress_answer;
    GK_Status expected;
  };
  const Case cases[] = {
      {"distress at the second feature", [] { ScriptEngineDistressAtFeature(2, GK_DISTRESS_MEMORY); }, kMemoryConsumed,
       kMemoryConsumed},
      {"working set full", [] { SetEngineWorkingSetCap(6); }, kMemoryConsumed, kMemoryConsumed},
      {"scripted status", [] { ScriptNextEngineStatus({GK_KIND_OVERLAY, 7}); }, kOk, {GK_KIND_OVERLAY, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearEngineTestHooks();
    c.arrange();
    harness.distress_answer = c.distress_answer;
    EXPECT_EQ(RunBoth(), c.expected);
    EXPECT_TRUE(harness.updated.empty() && harness.added.empty() && harness.deleted.empty());
    EXPECT_TRUE(harness.Calls("ErrorFid_Get").empty());
  }
}

TEST_F(ValidateEndsEarly, AFailingWriteBackEndsTheCallWithItsStatus) {
  struct Case {
    const char* callback;
    bool throws;
  };
  for (const Case c : {Case{"Class_Update_Feature", false}, Case{"ErrorFid_Get", false},
                       Case{"Class_Add_Feature", true}, Case{"Class_Delete_Feature", false}}) {
    SCOPED_TRACE(c.callback);
    harness.scripts = {{c.callback, {1, kFailed, c.throws}}};
    EXPECT_EQ(RunBoth(), c.throws ? kThrew : kFailed);
    EXPECT_EQ(LastCall().rfind(c.callback, 0), 0u) << LastCall();
    EXPECT_TRUE(harness.Calls("Process_Steps_Completed").size() <= 7u);
  }
}

}  // namespace validate_test
