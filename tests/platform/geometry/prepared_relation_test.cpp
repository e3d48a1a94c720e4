// PreparedRelation against the general road it stands in for: over a table of search shapes and
// stored candidates (boundaries, holes, several parts, a circular arc, shapes along part of it, empty
// shapes), every test answers what IShapeRelations of the search shape to the geometry made from the
// candidate's bytes answers, and decides each of them itself.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "geometry/geos_bridge.h"
#include "geometry/prepared_relation.h"
#include "geometry/relations.h"
#include "geometry/shape_buffer.h"
#include "geometry_fixture.h"

namespace geometry_test {
namespace {

using geometry::PreparedRelation;

// The half disc over the segment from (0, 5) to (10, 5): an arc about (5, 5) through (5, 10), then
// the straight diameter back.
ole::HeldRef<IImportedGeometry> HalfDisc() {
  ByteWriter out;
  out.Int32(int32_t(uint32_t(kShapePolygon) | kShapeHasCurves)).Doubles({0, 5, 10, 10});
  out.Int32(1).Int32(3).Int32(0).Doubles({0, 5, 10, 5, 0, 5});
  out.Int32(1).Int32(0).Int32(0).Doubles({5, 5});  // one arc at vertex 0, clockwise about (5, 5)
  return FromBytes(CLSID_PolygonGeometry, out.Take());
}

// A polygon along part of the half disc's arc, from (5 - 5 sqrt(1/2), 5 + 5 sqrt(1/2)) clockwise to
// (5 + 5 sqrt(1/2), ...): the segment under it with its chord (inside the half disc, sharing that
// stretch of its boundary), or the crown over it up to y = 12 (outside, touching along it).
ole::HeldRef<IImportedGeometry> AlongPartOfTheArc(bool crown) {
  const double d = 5 * std::sqrt(0.5);
  const XY west{5 - d, 5 + d}, east{5 + d, 5 + d};
  const std::vector<XY> ring = crown ? std::vector<XY>{west, east, {5 + d, 12}, {5 - d, 12}, west}
                                     : std::vector<XY>{west, east, west};
  return FromBytes(CLSID_PolygonGeometry, CurveBuffer(kShapePolygon, {0}, ring, {{0, false, {5, 5}}}));
}

const CLSID& ClassOf(IUnknown* geometry) {
  int32_t type = kGeometryNull;
  EXPECT_EQ(As<IImportedGeometry>(geometry)->GeometryType(&type), S_OK);
  switch (type) {
    case kGeometryPoint: return CLSID_PointGeometry;
    case kGeometryMultipoint: return CLSID_MultipointGeometry;
    case kGeometryPolyline: return CLSID_LineGeometry;
    default: return CLSID_PolygonGeometry;
  }
}

// The general road's answer of `test` for `search` and `candidate`.
bool GeneralAnswer(IUnknown* search, PreparedRelation::Test test, IImportedGeometry* candidate) {
  auto relations = As<IShapeRelations>(search);
  VARIANT_BOOL result = VARIANT_FALSE;
  switch (test) {
    case PreparedRelation::Test::kIntersects:
      EXPECT_EQ(relations->Disjoint(candidate, &result), S_OK);
      return result == VARIANT_FALSE;
    case PreparedRelation::Test::kTouches: EXPECT_EQ(relations->Touches(candidate, &result), S_OK); break;
    case PreparedRelation::Test::kOverlaps: EXPECT_EQ(relations->Overlaps(candidate, &result), S_OK); break;
    case PreparedRelation::Test::kCrosses: EXPECT_EQ(relations->Crosses(candidate, &result), S_OK); break;
    case PreparedRelation::Test::kWithin: EXPECT_EQ(relations->Within(candidate, &result), S_OK); break;
    case PreparedRelation::Test::kContains: EXPECT_EQ(relations->Contains(candidate, &result), S_OK); break;
  }
  return result == VARIANT_TRUE;
}

TEST(PreparedRelation, AnswersAsTheGeneralRoadOverATableOfShapes) {
  const std::pair<const char*, ole::HeldRef<IImportedGeometry>> searches[] = {
      {"square with a hole",
       MakeShape(CLSID_PolygonGeometry, {{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}, {{3, 3}, {7, 3}, {7, 7}, {3, 7}, {3, 3}}})},
      {"two squares", MakeShape(CLSID_PolygonGeometry, {{{0, 0}, {0, 4}, {4, 4}, {4, 0}, {0, 0}}, {{6, 6}, {6, 10}, {10, 10}, {10, 6}, {6, 6}}})},
      {"half disc", HalfDisc()},
      {"envelope", As<IImportedGeometry>(MakeEnvelope(2, 2, 8, 8).get())},
      {"two-part line", Line({{{0, 0}, {10, 10}}, {{0, 10}, {4, 6}}})},
      {"point", MakePoint(5, 5)},
      {"multipoint", MakeMultipoint({{0, 0}, {5, 5}, {3, 3}})},
  };
  const std::pair<const char*, ole::HeldRef<IImportedGeometry>> candidates[] = {
      {"point inside", MakePoint(1, 1)},
      {"point in the hole", MakePoint(5, 5)},
      {"point on an edge", MakePoint(0, 2)},
      {"point at a vertex", MakePoint(3, 3)},
      {"point on the arc", MakePoint(5, 10)},
      {"point outside", MakePoint(11, 11)},
      {"multipoint", MakeMultipoint({{1, 1}, {5, 5}, {20, 20}})},
      {"line across", Line({{{-5, 5}, {15, 5}}})},
      {"line along an edge", Line({{{0, 0}, {10, 0}}})},
      {"line in the hole", Line({{{4, 4}, {6, 6}}})},
      {"two-part line", Line({{{1, 1}, {2, 2}}, {{8, 1}, {9, 1}}})},
      {"inner square", MakeBox(1, 1, 2, 2)},
      {"same square", MakeBox(0, 0, 10, 10)},
      {"overlapping square", MakeBox(5, 5, 15, 15)},
      {"square beside", MakeBox(10, 0, 20, 10)},
      {"square in the hole", MakeBox(4, 4, 6, 6)},
      {"half disc", HalfDisc()},
      {"segment along part of the arc", AlongPartOfTheArc(false)},
      {"crown along part of the arc", AlongPartOfTheArc(true)},
      {"empty point", Create<IImportedGeometry>(CLSID_PointGeometry)},
      {"empty line", Create<IImportedGeometry>(CLSID_LineGeometry)},
      {"empty polygon", Create<IImportedGeometry>(CLSID_PolygonGeometry)},
  };
  const PreparedRelation::Test tests[] = {PreparedRelation::Test::kIntersects, PreparedRelation::Test::kTouches,
                                          PreparedRelation::Test::kOverlaps,   PreparedRelation::Test::kCrosses,
                                          PreparedRelation::Test::kWithin,     PreparedRelation::Test::kContains};
  int held = 0;
  for (const auto& [searchName, search] : searches) {
    for (const PreparedRelation::Test test : tests) {
      const auto prepared = PreparedRelation::Make(search.get(), test);
      ASSERT_TRUE(prepared) << searchName;
      for (const auto& [candidateName, candidate] : candidates) {
        SCOPED_TRACE(std::string(searchName) + " / " + candidateName + " / test " + std::to_string(int(test)));
        const Bytes bytes = ExportBytes(candidate.get());
        const auto stored = FromBytes(ClassOf(candidate.get()), bytes);
        const bool expected = GeneralAnswer(search.get(), test, stored.get());
        const auto answer = prepared->Evaluate(bytes.data(), bytes.size());
        ASSERT_NE(answer, PreparedRelation::Answer::kUndecided);
        EXPECT_EQ(answer == PreparedRelation::Answer::kTrue, expected);
        held += expected;
      }
    }
  }
  EXPECT_GT(held, 100);  // the table holds many pairs of each answer
}

// Points placed on their stored coordinates against the general road: random points and the points
// of a half-unit grid (on edges and vertices exactly) in polygons with holes, several parts and arcs.
TEST(PreparedRelation, PlacesPointsAsTheGeneralRoadDoes) {
  Part wavy;
  for (int v = 0; v <= 64; ++v) {
    const double angle = 2 * M_PI * (v % 64) / 64, radius = 4 * (1 + 0.2 * std::sin(5 * angle));
    wavy.push_back({5 + radius * std::cos(angle), 5 + radius * std::sin(angle)});
  }
  const std::pair<const char*, ole::HeldRef<IImportedGeometry>> searches[] = {
      {"square with a hole",
       MakeShape(CLSID_PolygonGeometry, {{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}, {{3, 3}, {7, 3}, {7, 7}, {3, 7}, {3, 3}}})},
      {"two squares", MakeShape(CLSID_PolygonGeometry, {{{0, 0}, {0, 4}, {4, 4}, {4, 0}, {0, 0}}, {{6, 6}, {6, 10}, {10, 10}, {10, 6}, {6, 6}}})},
      {"half disc", HalfDisc()},
      {"wavy ring", MakeShape(CLSID_PolygonGeometry, {wavy})},
      {"envelope", As<IImportedGeometry>(MakeEnvelope(2, 2, 8, 8).get())},
  };
  std::vector<XY> points;
  std::mt19937 random(7);
  std::uniform_real_distribution<double> coordinate(-1, 11);
  for (int i = 0; i < 1500; ++i) points.push_back({coordinate(random), coordinate(random)});
  for (double x = -1; x <= 11; x += 0.5)
    for (double y = -1; y <= 11; y += 0.5) points.push_back({x, y});
  for (const auto& [name, search] : searches) {
    for (const auto test : {PreparedRelation::Test::kIntersects, PreparedRelation::Test::kContains,
                            PreparedRelation::Test::kTouches}) {
      SCOPED_TRACE(std::string(name) + " / test " + std::to_string(int(test)));
      const auto prepared = PreparedRelation::Make(search.get(), test);
      ASSERT_TRUE(prepared);
      int mismatches = 0;
      for (const XY& p : points) {
        const auto point = MakePoint(p.x, p.y);
        const Bytes bytes = ExportBytes(point.get());
        const auto answer = prepared->Evaluate(bytes.data(), bytes.size());
        ASSERT_NE(answer, PreparedRelation::Answer::kUndecided);
        mismatches += (answer == PreparedRelation::Answer::kTrue) != GeneralAnswer(search.get(), test, point.get());
      }
      EXPECT_EQ(mismatches, 0);
    }
  }
}

// A search ring is prepared exactly when GEOS finds the shape it makes of it valid (an invalid one
// goes the general road, which repairs it first): over rings from a fixed seed, wavy rings about a
// center (simple), rings of random points (mostly crossing themselves) and rings on a grid of a few
// points (repeated and collinear vertices, spikes, rings touching themselves), and a few by hand.
TEST(PreparedRelation, PreparesARingExactlyWhenGeosFindsItsShapeValid) {
  std::vector<Part> rings = {
      {{0, 0}, {0, 4}, {4, 4}, {4, 0}, {0, 0}},                  // square
      {{0, 0}, {0, 4}, {0, 4}, {4, 4}, {4, 0}, {0, 0}},          // a vertex repeated
      {{0, 0}, {0, 2}, {0, 4}, {4, 4}, {4, 0}, {0, 0}},          // a vertex on the line of its neighbours
      {{0, 0}, {0, 4}, {4, 4}, {4, 0}, {2, 4}, {0, 0}},          // touching itself at a vertex
      {{0, 0}, {0, 4}, {2, 4}, {2, 6}, {2, 4}, {4, 4}, {4, 0}, {0, 0}},  // a spike out and back
      {{0, 0}, {4, 0}, {2, 0}, {0, 0}},                          // no area
      {{0, 0}, {1, 1e-17}, {2, 0}, {0, 0}},                      // nearly none
  };
  std::mt19937 random(11);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int i = 0; i < 300; ++i) {
    const int vertices = 3 + int(unit(random) * 60), waves = 1 + int(unit(random) * 6);
    const double depth = unit(random) * 1.2;  // past 1 the radius goes through the center
    Part ring;
    for (int v = 0; v < vertices; ++v) {
      const double angle = 2 * M_PI * v / vertices, radius = 1 + depth * std::sin(waves * angle + unit(random));
      ring.push_back({5 + 4 * radius * std::cos(angle), 5 + 4 * radius * std::sin(angle)});
    }
    rings.push_back(ring);
    Part scattered, grid;
    for (int v = 0; v < 3 + i % 6; ++v) {
      scattered.push_back({unit(random) * 10, unit(random) * 10});
      grid.push_back({double(int(unit(random) * 3)), double(int(unit(random) * 3))});
    }
    rings.push_back(scattered);
    rings.push_back(grid);
  }
  GEOSContextHandle_t h = geometry::ThreadContext();
  int valid = 0, invalid = 0;
  const auto expectPreparedWhenValid = [&](IImportedGeometry* search, const Part& ring) {
    const geometry::ShapeSource* source = geometry::SourceOf(search);
    ASSERT_TRUE(source);
    geometry::GeosPtr made(source->MakeGeos(h), geometry::GeosDeleter{h});
    if (!made || GEOSisEmpty_r(h, made.get()) != 0) return;
    const bool expected = GEOSisValid_r(h, made.get()) == 1;
    (expected ? valid : invalid) += 1;
    std::string text;
    for (const XY& p : ring) text += "(" + std::to_string(p.x) + " " + std::to_string(p.y) + ")";
    EXPECT_EQ(PreparedRelation::Make(search, PreparedRelation::Test::kIntersects) != nullptr, expected) << text;
  };
  for (Part& ring : rings) {
    ring.push_back(ring.front());
    expectPreparedWhenValid(MakeShape(CLSID_PolygonGeometry, {ring}).get(), ring);
  }
  EXPECT_GT(valid, 250);
  EXPECT_GT(invalid, 250);
  // Rings with arcs, whose straight runs GEOS checks: the square with its top side bowing in (to
  // 7.93), with every side bowing in, with its top side bowing out; a circle; and a flat rectangle
  // whose top side bows in through its bottom side, crossing it.
  const Part square = {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};
  const std::pair<Part, std::vector<Arc>> arcRings[] = {
      {square, {{1, true, {5, 15}}}},
      {square, {{0, true, {-12, 5}}, {1, true, {5, 22}}, {2, true, {22, 5}}, {3, true, {5, -12}}}},
      {square, {{1, false, {5, 5}}}},
      {{{5, 10}, {5, 10}}, {{0, false, {5, 5}}}},
      {{{0, 0}, {0, 2}, {10, 2}, {10, 0}, {0, 0}}, {{1, true, {5, 3}}}},
  };
  const int validBefore = valid, invalidBefore = invalid;
  for (const auto& [ring, arcs] : arcRings)
    expectPreparedWhenValid(FromBytes(CLSID_PolygonGeometry, CurveBuffer(kShapePolygon, {0}, ring, arcs)).get(), ring);
  EXPECT_EQ(valid - validBefore, 4);
  EXPECT_EQ(invalid - invalidBefore, 1);
}

TEST(PreparedRelation, LeavesWhatItCannotPrepareOrReadToTheGeneralRoad) {
  EXPECT_FALSE(PreparedRelation::Make(Create<IImportedGeometry>(CLSID_PolygonGeometry).get(),
                                      PreparedRelation::Test::kIntersects));  // empty
  EXPECT_FALSE(PreparedRelation::Make(MakeShape(CLSID_PolygonGeometry, {{{0, 0}, {10, 10}, {10, 0}, {0, 10}, {0, 0}}}).get(),
                                      PreparedRelation::Test::kIntersects));  // a ring crossing itself
  EXPECT_FALSE(PreparedRelation::Make(MakeBox(0, 0, 1e101, 1).get(), PreparedRelation::Test::kIntersects));
  EXPECT_FALSE(PreparedRelation::Make(nullptr, PreparedRelation::Test::kIntersects));

  const auto prepared = PreparedRelation::Make(MakeBox(0, 0, 10, 10).get(), PreparedRelation::Test::kIntersects);
  ASSERT_TRUE(prepared);
  const Bytes far = ExportBytes(MakePoint(1e101, 5).get());
  Bytes truncated = ExportBytes(MakeBox(1, 1, 2, 2).get());
  truncated.resize(truncated.size() - 8);
  const int32_t nullShape = kShapeNull;
  for (const Bytes& bytes : {far, truncated, Bytes(reinterpret_cast<const uint8_t*>(&nullShape),
                                                   reinterpret_cast<const uint8_t*>(&nullShape) + 4)})
    EXPECT_EQ(prepared->Evaluate(bytes.data(), bytes.size()), PreparedRelation::Answer::kUndecided);
}

}  // namespace
}  // namespace geometry_test
