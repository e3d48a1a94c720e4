// Curves, surfaces, simplify, cut and split of the shape geometries (shape_geometry_curves.cpp).
#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <random>

#include "geometry/awareness.h"
#include "geometry/curves.h"
#include "geometry/overlay.h"
#include "geometry/proximity.h"
#include "geometry/surface.h"
#include "geometry_fixture.h"

namespace geometry_test {
namespace {

// Rings may be passed open: the hole case below gives four vertices per ring and still expects a
// length of 40 + 8, so the closing edge counts.
ole::HeldRef<IImportedGeometry> Polygon(std::initializer_list<Part> rings) { return MakeShape(CLSID_PolygonGeometry, rings); }

// Starts at -1, which no real part count can equal, so a call that fails or writes nothing also
// fails the caller's comparison.
int32_t PartsOf(IUnknown* g) {
  int32_t count = -1;
  EXPECT_EQ(As<IGeometryParts>(g)->PartCount(&count), S_OK);
  return count;
}

TEST(ShapeGeometryCurves, AreasAndLengthsOfKnownShapes) {
  // The hole takes 2 x 2 from 100, giving 96, but adds its own 8 to the outer 40, giving 48. The
  // bent polyline is a 3-4-5 slope plus 6 upward, so 11. Parts are summed without the gap between
  // them: 1 + 2 = 3. An empty polygon is still a surface, with zero area and length.
  const struct {
    const char* name;
    ole::HeldRef<IImportedGeometry> shape;
    double area;  // NaN: not a surface
    double length;
  } cases[] = {
      {"box", MakeBox(0, 0, 4, 3), 12, 14},
      {"box with a hole", Polygon({{{0, 0}, {0, 10}, {10, 10}, {10, 0}}, {{2, 2}, {4, 2}, {4, 4}, {2, 4}}}), 96, 48},
      {"polyline", Line({{{0, 0}, {3, 4}, {3, 10}}}), NAN, 11},
      {"two-part polyline", Line({{{0, 0}, {1, 0}}, {{5, 5}, {5, 7}}}), NAN, 3},
      {"segment", Segment({0, 0}, {6, 8}), NAN, 10},
      {"empty polygon", MakeShape(CLSID_PolygonGeometry, {}), 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(LengthOf(c.shape.get()), c.length);
    // The NaN marker is checked in both directions: a polygon must answer the surface interface,
    // and a polyline or segment must refuse it.
    EXPECT_EQ(Answers(c.shape.get(), IID_ISurfaceGeometry), !std::isnan(c.area));
    // NaN compares unequal even to itself, so rows without an area have to skip this check rather
    // than compare against the marker.
    if (!std::isnan(c.area)) {
      EXPECT_DOUBLE_EQ(AreaOf(c.shape.get()), c.area);
    }
  }
  EXPECT_FALSE(Answers(MakePoint(1, 1).get(), IID_ICurveShape));
  EXPECT_FALSE(Answers(MakeBox(0, 0, 1, 1).get(), IID_IPolylineShape));
}

TEST(ShapeGeometryCurves, PointsAlongAndInside) {
  // This line is 8 long, so ratio 0.5 lands on the corner (4,0) and 0.25 on (2,0). Without
  // extension, ratio 1.5 stops at the end (4,4); with tangents, distance -1 runs backwards along
  // the first segment to (-1,0).
  auto bent = Line({{{0, 0}, {4, 0}, {4, 4}}});
  // Two parts of length 2 each. Distance 3 uses up the first part and goes 1 into the second,
  // giving (10,1). Ratio 0.5 falls exactly on the seam and is expected at the end of the first
  // part, (2,0), not at the start of the next.
  auto twoParts = Line({{{0, 0}, {2, 0}}, {{10, 0}, {10, 2}}});
  const struct {
    // A borrowed pointer: several rows share one curve, so the variables above must outlive the
    // table.
    IImportedGeometry* curve;
    int32_t extension;
    double distance;
    bool asRatio;
    XY expected;
  } cases[] = {
      {bent.get(), kExtendNone, 0.5, true, {4, 0}},  {bent.get(), kExtendNone, 0.25, true, {2, 0}},
      {bent.get(), kExtendNone, 1.5, true, {4, 4}},  {bent.get(), kExtendTangents, -1, false, {-1, 0}},
      {twoParts.get(), kExtendNone, 3, false, {10, 1}}, {twoParts.get(), kExtendNone, 0.5, true, {2, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.distance);
    IPointCoords* point = nullptr;
    ASSERT_EQ(As<ICurveShape>(c.curve)->QueryPointAlong(c.extension, c.distance, c.asRatio ? VARIANT_TRUE : VARIANT_FALSE, &point), S_OK);
    ole::HeldRef<IPointCoords> held(point);
    EXPECT_DOUBLE_EQ(CoordsOf(point).x, c.expected.x);
    EXPECT_DOUBLE_EQ(CoordsOf(point).y, c.expected.y);
  }
  // Deliberately shadows nothing from the loop and starts null, so the check after both refusals
  // shows that no point was handed out for an unknown extension value or for a line without
  // vertices.
  IPointCoords* point = nullptr;
  EXPECT_EQ(As<ICurveShape>(bent.get())->QueryPointAlong(3, 0.5, VARIANT_TRUE, &point), E_INVALIDARG);
  EXPECT_EQ(As<ICurveShape>(Line({}).get())->QueryPointAlong(kExtendNone, 0.5, VARIANT_TRUE, &point), E_INVALIDARG);
  EXPECT_EQ(point, nullptr);

  // An L with arms 1 wide. Its centroid is near (2.87, 2.87) and the centre of its bounds is
  // (5,5), both outside the shape, so a label point computed either way would fail the containment
  // check.
  auto ell = Polygon({{{0, 0}, {0, 10}, {1, 10}, {1, 1}, {10, 1}, {10, 0}}});
  ASSERT_EQ(As<ISurfaceGeometry>(ell.get())->LabelPoint(&point), S_OK);
  ole::HeldRef<IPointCoords> inside(point);
  VARIANT_BOOL contains = VARIANT_FALSE;
  EXPECT_EQ(As<IShapeRelations>(ell.get())->Contains(As<IImportedGeometry>(point).get(), &contains), S_OK);
  EXPECT_EQ(contains, VARIANT_TRUE);
}

// Simplify works in place, so each row compares the flag, the counts and the area of the same
// object after the call. Vertex counts include the closing vertex of a ring: a box has 5.
TEST(ShapeGeometryCurves, SimplifyByKind) {
  // The bow tie crosses itself at (1,1) and becomes two triangles of area 1 with 4 stored vertices
  // each, hence 8 points and area 2. The ring (5,5) (6,6) (5,5) encloses nothing and goes. In the
  // polyline with repeats, the first part shrinks to two vertices and the second collapses to one
  // position, so it is removed as a whole.
  const struct {
    const char* name;
    ole::HeldRef<IImportedGeometry> shape;
    bool changes;
    int32_t parts;
    int32_t points;
    double area;  // after; NaN for a polyline
  } cases[] = {
      {"clockwise box stays", MakeBox(0, 0, 2, 2), false, 1, 5, 4},
      {"counter-clockwise box turns", Polygon({{{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}}}), true, 1, 5, 4},
      {"bow tie becomes two rings", Polygon({{{0, 0}, {2, 2}, {2, 0}, {0, 2}}}), true, 2, 8, 2},
      {"sliver ring dropped", Polygon({{{0, 0}, {0, 2}, {2, 2}, {2, 0}, {0, 0}}, {{5, 5}, {6, 6}, {5, 5}}}), true, 1, 5, 4},
      {"polyline repeats dropped", Line({{{0, 0}, {0, 0}, {1, 0}}, {{5, 5}, {5, 5}}}), true, 1, 2, NAN},
      {"simple polyline stays", Line({{{0, 0}, {1, 0}}}), false, 1, 2, NAN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared after the shape is built, so that the flag read below tells about Simplify alone.
    // The rows that stay as they are rely on this.
    As<IGeometryChangeFlag>(c.shape.get())->SetChanged(VARIANT_FALSE);
    ASSERT_EQ(As<IGeometryOverlay>(c.shape.get())->Simplify(), S_OK);
    VARIANT_BOOL changed = VARIANT_FALSE;
    As<IGeometryChangeFlag>(c.shape.get())->Changed(&changed);
    EXPECT_EQ(changed == VARIANT_TRUE, c.changes);
    EXPECT_EQ(PartsOf(c.shape.get()), c.parts);
    int32_t points = 0;
    As<IPointSequence>(c.shape.get())->PointCount(&points);
    EXPECT_EQ(points, c.points);
    if (!std::isnan(c.area)) {
      EXPECT_DOUBLE_EQ(AreaOf(c.shape.get()), c.area);
    }
  }
  int32_t rings = 0;
  // Both rings run clockwise and lie apart, so each counts as exterior although they belong to one
  // polygon.
  EXPECT_EQ(As<IPolygonShape>(Polygon({{{0, 0}, {0, 1}, {1, 1}, {1, 0}}, {{5, 5}, {5, 6}, {6, 6}, {6, 5}}}).get())->ExteriorRingCount(&rings), S_OK);
  EXPECT_EQ(rings, 2);
}

// Left and right are taken looking along the cutter, from its first vertex to its last. The two
// areas in each row add up to the area of the polygon that was cut.
TEST(ShapeGeometryCurves, CutPiecesAddUpAndFollowTheCutterSide) {
  auto box = MakeBox(0, 0, 4, 4);
  auto holed = Polygon({{{0, 0}, {0, 10}, {10, 10}, {10, 0}}, {{4, 4}, {6, 4}, {6, 6}, {4, 6}}});
  // At x = 1 the upward line leaves a strip of 1 x 4 on its left and 12 on its right; reversing
  // the line swaps the two. The segment at y = 3 runs towards positive x, so its left is the strip
  // above it. The line at x = 5 halves both the square and its hole: 50 - 2 = 48 on each side. A
  // line that misses puts the whole box on the side where it lies.
  const struct {
    const char* name;
    // The same box is cut in four rows, so the expected sums of 16 also depend on Cut leaving its
    // receiver unchanged.
    IImportedGeometry* polygon;
    ole::HeldRef<IImportedGeometry> cutter;
    double left;
    double right;
  } cases[] = {
      {"upward line", box.get(), Line({{{1, -1}, {1, 5}}}), 4, 12},
      {"downward line", box.get(), Line({{{1, 5}, {1, -1}}}), 12, 4},
      {"segment cutter", box.get(), Segment({-1, 3}, {5, 3}), 4, 12},
      {"through the hole", holed.get(), Line({{{5, -1}, {5, 11}}}), 48, 48},
      {"missing the polygon", box.get(), Line({{{10, -1}, {10, 5}}}), 16, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IImportedGeometry *left = nullptr, *right = nullptr;
    ASSERT_EQ(As<IGeometryOverlay>(c.polygon)->Cut(c.cutter.get(), &left, &right), S_OK);
    ole::HeldRef<IImportedGeometry> l(left), r(right);
    EXPECT_NEAR(AreaOf(left), c.left, 1e-9);
    EXPECT_NEAR(AreaOf(right), c.right, 1e-9);
  }
  // A cutter that is a point or has no vertices is an invalid argument, whereas cutting a polyline
  // is reported as not implemented. None of the three refusals may hand out a piece.
  IImportedGeometry *left = nullptr, *right = nullptr;
  auto overlay = As<IGeometryOverlay>(box.get());
  EXPECT_EQ(overlay->Cut(MakePoint(1, 1).get(), &left, &right), E_INVALIDARG);
  EXPECT_EQ(overlay->Cut(Line({}).get(), &left, &right), E_INVALIDARG);
  EXPECT_EQ(As<IGeometryOverlay>(Line({{{0, 0}, {1, 1}}}).get())->Cut(Line({{{0, 1}, {1, 0}}}).get(), &left, &right), E_NOTIMPL);
  EXPECT_EQ(left, nullptr);
  EXPECT_EQ(right, nullptr);
}

// The boxes overlap in a strip of 1 x 2, so the union is 4 + 4 - 2 = 6, and the difference and the
// intersection are 2 each.
TEST(ShapeGeometryCurves, OverlayResults) {
  auto a = MakeBox(0, 0, 2, 2);
  auto b = MakeBox(1, 0, 3, 2);
  const struct {
    const char* name;
    // Wraps each operation in one signature, since Intersect needs a result dimension that Union
    // and Difference do not take.
    std::function<HRESULT(IGeometryOverlay*, IImportedGeometry**)> op;
    double area;
  } cases[] = {
      {"union", [&](IGeometryOverlay* o, IImportedGeometry** r) { return o->Union(b.get(), r); }, 6},
      {"difference", [&](IGeometryOverlay* o, IImportedGeometry** r) { return o->Difference(b.get(), r); }, 2},
      {"intersection", [&](IGeometryOverlay* o, IImportedGeometry** r) { return o->Intersect(b.get(), kDimension2, r); }, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IImportedGeometry* result = nullptr;
    ASSERT_EQ(c.op(As<IGeometryOverlay>(a.get()).get(), &result), S_OK);
    ole::HeldRef<IImportedGeometry> held(result);
    EXPECT_DOUBLE_EQ(AreaOf(result), c.area);
  }
  IImportedGeometry* result = nullptr;
  // The dimension is checked as well as the other geometry: 3 is refused here and the result stays
  // null.
  EXPECT_EQ(As<IGeometryOverlay>(a.get())->Intersect(b.get(), 3, &result), E_INVALIDARG);
  EXPECT_EQ(result, nullptr);
}

// A split of a polyline: its outs, then the line's parts and their lengths.
struct SplitCase {
  const char* name;
  // Only a view of the parts. The array behind it lives as long as the brace-initialised table, so
  // a case copied out must not outlive that table.
  std::initializer_list<Part> line;
  XY at;
  bool project;
  bool createPart;
  bool split;
  // With a new part, these name that part and its segment 0. Without one, they name the existing
  // part and the segment that starts at the split position. Both are -1 when the position is an
  // end of the line or off it.
  int32_t newPart;
  int32_t newSegment;
  std::vector<double> partLengths;
};

TEST(ShapeGeometryCurves, SplitAtPoint) {
  // The point (4,1) projects to (4,0) and gives lengths 4 and 6. In the last row, (2,4) is nearest
  // to the second part, which breaks into 2 and 6 and makes the new part index 2. Without a new
  // part, hitting a vertex reports no split but still names segment 1, while (7,0) becomes the
  // third vertex and names segment 2.
  const SplitCase cases[] = {
      {"projected, new part", {{{0, 0}, {10, 0}}}, {4, 1}, true, true, true, 1, 0, {4, 6}},
      {"at the start", {{{0, 0}, {10, 0}}}, {0, 0}, true, true, false, -1, -1, {10}},
      {"projected past the end", {{{0, 0}, {10, 0}}}, {20, 0}, true, true, false, -1, -1, {10}},
      {"off the line unprojected", {{{0, 0}, {10, 0}}}, {4, 1}, false, true, false, -1, -1, {10}},
      {"on a vertex, new part", {{{0, 0}, {5, 0}, {10, 0}}}, {5, 3}, true, true, true, 1, 0, {5, 5}},
      {"on a vertex, no part: the segment from it", {{{0, 0}, {5, 0}, {10, 0}}}, {5, 0}, true, false, false, 0, 1, {10}},
      {"vertex added, no part", {{{0, 0}, {5, 0}, {10, 0}}}, {7, 0}, false, false, true, 0, 2, {10}},
      {"second part", {{{0, 0}, {1, 0}}, {{0, 5}, {8, 5}}}, {2, 4}, true, true, true, 2, 0, {1, 2, 6}},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each row, because a split changes the line itself.
    auto line = Line(c.line);
    VARIANT_BOOL split = VARIANT_TRUE;
    // No row expects 7, so an out that the call leaves unwritten shows up, also where -1 is
    // expected.
    int32_t part = 7, segment = 7;
    ASSERT_EQ(As<IPolylineShape>(line.get())->SplitAtPoint(As<IPointCoords>(MakePoint(c.at.x, c.at.y).get()).get(),
                                                           c.project ? VARIANT_TRUE : VARIANT_FALSE,
                                                           c.createPart ? VARIANT_TRUE : VARIANT_FALSE, &split, &part, &segment),
              S_OK);
    EXPECT_EQ(split == VARIANT_TRUE, c.split);
    EXPECT_EQ(part, c.newPart);
    EXPECT_EQ(segment, c.newSegment);
    // Stops the test on a wrong count, since the loop below fetches a part for every expected
    // length.
    ASSERT_EQ(PartsOf(line.get()), int32_t(c.partLengths.size()));
    for (size_t i = 0; i < c.partLengths.size(); ++i) {
      IImportedGeometry* piece = nullptr;
      ASSERT_EQ(As<IGeometryParts>(line.get())->Part(int32_t(i), &piece), S_OK);
      ole::HeldRef<IImportedGeometry> held(piece);
      EXPECT_DOUBLE_EQ(LengthOf(piece), c.partLengths[i]);
    }
  }
  // Starts true so that the check after the two refusals shows that a refused split writes false
  // instead of leaving the caller's value.
  VARIANT_BOOL split = VARIANT_TRUE;
  int32_t part = 0, segment = 0;
  auto line = As<IPolylineShape>(Line({{{0, 0}, {10, 0}}}).get());
  auto empty = Create<IPointCoords>(CLSID_PointGeometry);
  EXPECT_EQ(line->SplitAtPoint(empty.get(), VARIANT_TRUE, VARIANT_TRUE, &split, &part, &segment), E_INVALIDARG);
  EXPECT_EQ(As<IPolylineShape>(Line({}).get())->SplitAtPoint(As<IPointCoords>(MakePoint(1, 1).get()).get(), VARIANT_TRUE,
                                                              VARIANT_TRUE, &split, &part, &segment),
            E_INVALIDARG);
  EXPECT_EQ(split, VARIANT_FALSE);
  // A quarter of 10 puts the split at 2.5. The total length must still be 10, as the parts meet at
  // the split and nothing is lost.
  EXPECT_EQ(line->SplitAtDistance(0.25, VARIANT_TRUE, VARIANT_TRUE, &split, &part, &segment), S_OK);
  EXPECT_EQ(split, VARIANT_TRUE);
  EXPECT_DOUBLE_EQ(LengthOf(line.get()), 10);
}

// Split at a distance without a new part, as an edge is split: the first segment after the split.
TEST(ShapeGeometryCurves, SplitAtDistanceNamesTheFirstSegmentAfter) {
  // Distance 7 lies in the second segment, so a fourth vertex appears and segment 2 follows it.
  // Distance 5 and ratio 0.5 both hit the middle vertex: nothing is added, yet segment 1 is named.
  // At 0 or past the end there is no split position and both indexes are -1.
  const struct {
    double distance;
    bool asRatio;
    bool split;
    int32_t part, segment, vertices;
  } cases[] = {
      {7, false, true, 0, 2, 4}, {2.5, false, true, 0, 1, 4}, {5, false, false, 0, 1, 3},
      {0.5, true, false, 0, 1, 3}, {0, false, false, -1, -1, 3}, {12, false, false, -1, -1, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.distance);
    auto line = Line({{{0, 0}, {5, 0}, {10, 0}}});
    VARIANT_BOOL split = VARIANT_FALSE;
    int32_t part = 7, segment = 7, count = 0;
    ASSERT_EQ(As<IPolylineShape>(line.get())->SplitAtDistance(c.distance, c.asRatio ? VARIANT_TRUE : VARIANT_FALSE,
                                                              VARIANT_FALSE, &split, &part, &segment),
              S_OK);
    EXPECT_EQ(split != VARIANT_FALSE, c.split);
    EXPECT_EQ(part, c.part);
    EXPECT_EQ(segment, c.segment);
    As<IPointSequence>(line.get())->PointCount(&count);
    EXPECT_EQ(count, c.vertices);
  }
}

}  // namespace
}  // namespace geometry_test

namespace geometry_test {
namespace {

struct NearestCase {
  const char* name;
  int32_t extension;
  XY query;
  XY nearest;
  // The first is the position along the line, negative before the start when extended; the second
  // is the straight distance from the query point to the nearest point.
  double along, from;
  bool right;
};

// The line runs (0,0) (10,0) (10,10): 20 long.
TEST(ShapeGeometryCurves, NearestPointWithAndWithoutExtension) {
  auto bent = Line({{{0, 0}, {10, 0}, {10, 10}}});
  // From (-3,1) the clamped answer is the start, sqrt(9 + 1) away, while the extended one is the
  // foot (-3,0), 1 away at position -3. Past the end, (11,14) meets the upward extension at
  // (10,14), so 20 + 4 = 24. The side follows the direction of travel: below a segment running to
  // positive x is right, and so is larger x beside one running up.
  const NearestCase cases[] = {
      {"before the start, clamped", kExtendNone, {-3, 1}, {0, 0}, 0, std::sqrt(10.0), false},
      {"before the start, extended", kExtendTangents, {-3, 1}, {-3, 0}, -3, 1, false},
      {"beyond the end, extended", kExtendTangents, {11, 14}, {10, 14}, 24, 1, true},
      {"beyond the end, clamped", kExtendNone, {11, 14}, {10, 10}, 20, std::hypot(1.0, 4.0), true},
      {"inside, the extension changes nothing", kExtendTangents, {5, -2}, {5, 0}, 5, 2, true},
  };
  for (const NearestCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool asRatio : {false, true}) {
      IPointCoords* nearest = nullptr;
      double along = 0, from = 0;
      // Neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so an unwritten side fails the exact
      // comparison in every row.
      VARIANT_BOOL right = 7;
      ASSERT_EQ(As<ICurveShape>(bent.get())->QueryPointAndDistance(c.extension, PointCoordsAt(c.query.x, c.query.y).get(),
                                                                   asRatio ? VARIANT_TRUE : VARIANT_FALSE, &nearest,
                                                                   &along, &from, &right),
                S_OK);
      ole::HeldRef<IPointCoords> held(nearest);
      EXPECT_DOUBLE_EQ(CoordsOf(nearest).x, c.nearest.x);
      EXPECT_DOUBLE_EQ(CoordsOf(nearest).y, c.nearest.y);
      // Only the position along the curve turns into a ratio; the distance from it stays in map
      // units. Ratios may leave 0 to 1 when extended: -3 becomes -0.15 and 24 becomes 1.2.
      EXPECT_DOUBLE_EQ(along, asRatio ? c.along / 20 : c.along);
      EXPECT_DOUBLE_EQ(from, c.from);
      EXPECT_EQ(right, c.right ? VARIANT_TRUE : VARIANT_FALSE);
    }
  }
  IPointCoords* nearest = nullptr;
  double along = 0, from = 0;
  VARIANT_BOOL right = 0;
  EXPECT_EQ(As<ICurveShape>(bent.get())->QueryPointAndDistance(3, PointCoordsAt(1, 1).get(), VARIANT_FALSE, &nearest,
                                                               &along, &from, &right),
            E_INVALIDARG);
  EXPECT_EQ(nearest, nullptr);
}

struct SubcurveCase {
  const char* name;
  ole::HeldRef<IImportedGeometry> curve;
  double from, to;
  bool asRatio;
  // The class expected of the result: polylines and polygon rings give a polyline, while a path
  // and a two-point line give their own kind.
  CLSID clsid;
  std::vector<Part> expected;
};

TEST(ShapeGeometryCurves, Subcurves) {
  auto bent = [] { return Line({{{0, 0}, {10, 0}, {10, 10}}}); };
  // On the line of length 20, ratios 0.25 and 0.75 equal distances 5 and 15. Equal ends keep two
  // coinciding vertices rather than an empty curve. Across parts, the gap is not bridged, so the
  // result has two parts. The box ring starts upward from (0,0), so distance 5 is 3 up and 2
  // across, at (2,3).
  const SubcurveCase cases[] = {
      {"by distance", bent(), 5, 15, false, CLSID_LineGeometry, {{{5, 0}, {10, 0}, {10, 5}}}},
      {"by ratio", bent(), 0.25, 0.75, true, CLSID_LineGeometry, {{{5, 0}, {10, 0}, {10, 5}}}},
      {"from beyond to runs the other way", bent(), 15, 5, false, CLSID_LineGeometry, {{{10, 5}, {10, 0}, {5, 0}}}},
      {"clamped to the curve", bent(), -5, 100, false, CLSID_LineGeometry, {{{0, 0}, {10, 0}, {10, 10}}}},
      {"one position", bent(), 7, 7, false, CLSID_LineGeometry, {{{7, 0}, {7, 0}}}},
      {"across parts", Line({{{0, 0}, {2, 0}}, {{10, 0}, {10, 2}}}), 1, 3, false, CLSID_LineGeometry,
       {{{1, 0}, {2, 0}}, {{10, 0}, {10, 1}}}},
      {"ring of a polygon", MakeBox(0, 0, 4, 3), 2, 5, false, CLSID_LineGeometry, {{{0, 2}, {0, 3}, {2, 3}}}},
      {"path", MakePath({{0, 0}, {0, 8}}), 0.5, 1, true, CLSID_ImportedShapeClass, {{{0, 4}, {0, 8}}}},
      {"two-point line", Segment({0, 0}, {8, 0}), 2, 4, false, CLSID_ExternalSingletonClass, {{{2, 0}, {4, 0}}}},
  };
  for (const SubcurveCase& c : cases) {
    SCOPED_TRACE(c.name);
    ICurveShape* sub = nullptr;
    ASSERT_EQ(As<ICurveShape>(c.curve.get())->GetSubcurve(c.from, c.to, c.asRatio ? VARIANT_TRUE : VARIANT_FALSE, &sub), S_OK);
    ole::HeldRef<ICurveShape> held(sub);
    CLSID clsid{};
    EXPECT_EQ(As<IPersist>(sub)->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, c.clsid);
    ExpectVertices(sub, c.expected);
  }
  // The vertices a sub-curve passes are the curve's own, not worked out again a rounding away.
  for (const Part& part : {Part{{0.7, 1.1}, {0.1, 0.2}, {2.3, 0.35}}, Part{{2.3, 0.35}, {0.1, 0.2}, {0.7, 1.1}}}) {
    ICurveShape* whole = nullptr;
    ASSERT_EQ(As<ICurveShape>(Line({part}).get())->GetSubcurve(0, 1, VARIANT_TRUE, &whole), S_OK);
    ole::HeldRef<ICurveShape> heldWhole(whole);
    // Compared with a tolerance of 0. The loop runs the same vertices in both directions, so each
    // end serves once as the start and once as the finish.
    ExpectVertices(whole, {part}, 0);
  }
  // Stays null through a curve without vertices and a NaN position, both invalid arguments; a
  // missing out pointer is told apart as E_POINTER.
  ICurveShape* sub = nullptr;
  EXPECT_EQ(As<ICurveShape>(Line({}).get())->GetSubcurve(0, 1, VARIANT_TRUE, &sub), E_INVALIDARG);
  EXPECT_EQ(As<ICurveShape>(bent().get())->GetSubcurve(NAN, 1, VARIANT_TRUE, &sub), E_INVALIDARG);
  EXPECT_EQ(sub, nullptr);
  EXPECT_EQ(As<ICurveShape>(bent().get())->GetSubcurve(0, 1, VARIANT_TRUE, nullptr), E_POINTER);
}

// Random sub-curves: their length is the stretch asked for, they start at the point along the
// curve, and GEOS finds every vertex on the curve.
TEST(ShapeGeometryCurves, SubcurvesLieOnTheCurve) {
  // A fixed seed repeats the same sequence from run to run, so the round number in the trace is
  // enough to find a failing curve again.
  std::mt19937 random(4401);
  // Shares reach 0.2 beyond either end, so the rounds can exercise clamping, and from and to come
  // in either order.
  std::uniform_real_distribution<double> coordinate(-50, 50), share(-0.2, 1.2);
  for (int round = 0; round < 100; ++round) {
    SCOPED_TRACE(round);
    Part a, b;
    for (int i = 0; i < 4; ++i) a.push_back({coordinate(random), coordinate(random)});
    for (int i = 0; i < 3; ++i) b.push_back({coordinate(random), coordinate(random)});
    auto line = Line({a, b});
    double length = LengthOf(line.get()), from = share(random), to = share(random);
    ICurveShape* sub = nullptr;
    ASSERT_EQ(As<ICurveShape>(line.get())->GetSubcurve(from, to, VARIANT_TRUE, &sub), S_OK);
    ole::HeldRef<ICurveShape> held(sub);
    // Mirrors the clamping expected of GetSubcurve. With from 1.1 and to 0.4 the stretch is 1.0 to
    // 0.4, so the length is 0.6 of the whole, and the absolute value covers the reversed
    // direction.
    double clampedFrom = std::clamp(from, 0.0, 1.0), clampedTo = std::clamp(to, 0.0, 1.0);
    EXPECT_NEAR(LengthOf(sub), std::fabs(clampedTo - clampedFrom) * length, 1e-9);
    // A reversed sub-curve must start at its own from position, not at the lower of the two, so
    // the start is compared with the point at the clamped from.
    IPointCoords* start = nullptr;
    IPointCoords* along = nullptr;
    ASSERT_EQ(sub->FromPoint(&start), S_OK);
    ASSERT_EQ(As<ICurveShape>(line.get())->QueryPointAlong(kExtendNone, clampedFrom, VARIANT_TRUE, &along), S_OK);
    ole::HeldRef<IPointCoords> heldStart(start), heldAlong(along);
    EXPECT_NEAR(CoordsOf(start).x, CoordsOf(along).x, 1e-9);
    EXPECT_NEAR(CoordsOf(start).y, CoordsOf(along).y, 1e-9);
    for (const Part& part : VerticesOf(sub))
      for (const XY& xy : part) {
        double distance = -1;
        ASSERT_EQ(As<IShapeProximity>(MakePoint(xy.x, xy.y).get())->DistanceTo(line.get(), &distance), S_OK);
        EXPECT_LT(distance, 1e-9);
      }
  }
}

}  // namespace
}  // namespace geometry_test
