// The vertex cursor of IPointSequence::EnumVertices (shape_geometry.cpp).
#include <vector>

#include "geometry_fixture.h"

namespace geometry_test {
namespace vertex_cursor_test {
namespace {

// One step of a cursor: the vertex's coordinates, its part, and its index counted from 0 within
// that part.
struct Visit {
  double x, y;
  int32_t part, index;
};

// Every vertex the cursor of `geometry` hands out, then checks its end.
std::vector<Visit> Walk(IUnknown* geometry) {
  IVertexCursor* cursor = nullptr;
  EXPECT_EQ(As<IPointSequence>(geometry)->EnumVertices(&cursor), S_OK);
  ole::HeldRef<IVertexCursor> held(cursor);
  std::vector<Visit> visits;
  for (;;) {
    IPointCoords* point = nullptr;
    // The sevens are overwritten even at the end, where both numbers must become -1.
    int32_t part = 7, index = 7;
    HRESULT hr = cursor->Next(&point, &part, &index);
    // The reference is held before the result is looked at, so each point is released on every way
    // out of the loop body.
    ole::HeldRef<IPointCoords> heldPoint(point);
    if (hr != S_OK) {
      EXPECT_EQ(hr, S_FALSE);
      EXPECT_EQ(point, nullptr);
      EXPECT_EQ(part, -1);
      EXPECT_EQ(index, -1);
      break;
    }
    XY at = CoordsOf(point);
    visits.push_back({at.x, at.y, part, index});
  }
  return visits;
}

TEST(VertexCursor, WalksEveryKindPartByPart) {
  // Indexes restart with each part: the third vertex of the two-part line is part 1, index 0. A
  // polygon's ring is walked with its closing vertex, so the box gives five visits and the last
  // repeats the first. An empty line ends at once.
  const struct {
    const char* name;
    ole::HeldRef<IImportedGeometry> geometry;
    std::vector<Visit> expected;
  } cases[] = {
      {"two-part line", Line({{{0, 0}, {1, 0}}, {{5, 5}, {6, 5}, {7, 5}}}),
       {{0, 0, 0, 0}, {1, 0, 0, 1}, {5, 5, 1, 0}, {6, 5, 1, 1}, {7, 5, 1, 2}}},
      {"polygon", MakeBox(0, 0, 1, 1), {{0, 0, 0, 0}, {0, 1, 0, 1}, {1, 1, 0, 2}, {1, 0, 0, 3}, {0, 0, 0, 4}}},
      {"multipoint", MakeMultipoint({{3, 4}, {5, 6}}), {{3, 4, 0, 0}, {5, 6, 0, 1}}},
      {"path", MakePath({{1, 1}, {2, 2}}), {{1, 1, 0, 0}, {2, 2, 0, 1}}},
      {"empty line", Line({}), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto visits = Walk(c.geometry.get());
    // The sizes must match before the loop, which uses one index for both lists.
    ASSERT_EQ(visits.size(), c.expected.size());
    for (size_t i = 0; i < visits.size(); ++i) {
      EXPECT_EQ(visits[i].x, c.expected[i].x);
      EXPECT_EQ(visits[i].y, c.expected[i].y);
      EXPECT_EQ(visits[i].part, c.expected[i].part);
      EXPECT_EQ(visits[i].index, c.expected[i].index);
    }
  }
}

TEST(VertexCursor, WalksACopyAndRefusesANullPointer) {
  auto line = Line({{{0, 0}, {1, 0}}});
  IVertexCursor* cursor = nullptr;
  ASSERT_EQ(As<IPointSequence>(line.get())->EnumVertices(&cursor), S_OK);
  ole::HeldRef<IVertexCursor> held(cursor);
  // Vertex 0 moves to (9, 9) after the cursor was made, yet the cursor still hands out x = 0.
  ASSERT_EQ(As<IPointSequence>(line.get())->UpdatePoint(0, PointCoordsAt(9, 9).get()), S_OK);
  IPointCoords* point = nullptr;
  // The refused call does not advance the cursor, as the next one still gets the first vertex.
  // Part and index may be null, but the point may not.
  EXPECT_EQ(cursor->Next(nullptr, nullptr, nullptr), E_POINTER);
  ASSERT_EQ(cursor->Next(&point, nullptr, nullptr), S_OK);
  ole::HeldRef<IPointCoords> first(point);
  EXPECT_EQ(CoordsOf(point).x, 0);
  EXPECT_EQ(As<IPointSequence>(line.get())->EnumVertices(nullptr), E_POINTER);
}

}  // namespace
}  // namespace vertex_cursor_test
}  // namespace geometry_test
