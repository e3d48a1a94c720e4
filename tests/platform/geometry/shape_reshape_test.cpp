// Reshaping a polyline by a path (shape_reshape.cpp, IPolylineShape::Reshape).
#include <vector>

#include "geometry_fixture.h"

namespace geometry_test {
namespace shape_reshape_test {
namespace {

TEST(ShapeReshape, ReplacesTheStretchBetweenTheFirstAndLastMeeting) {
  // Each case starts from a line on y = 0. The path crosses it at x = 2 and x = 6, so those
  // crossings become vertices, the path between them replaces the stretch from 2 to 6, and the
  // path's tails down to y = -1 are dropped.
  const std::vector<Part> straight{{{0, 0}, {10, 0}}};
  const std::vector<Part> notched{{{0, 0}, {2, 0}, {2, 3}, {6, 3}, {6, 0}, {10, 0}}};
  const struct {
    const char* name;
    std::vector<Part> line;
    Part path;
    bool reshaped;
    std::vector<Part> expected;
  } cases[] = {
      {"crossing twice", straight, {{2, -1}, {2, 3}, {6, 3}, {6, -1}}, true, notched},
      {"run against the line", straight, {{6, -1}, {6, 3}, {2, 3}, {2, -1}}, true, notched},
      {"ends on the line", straight, {{2, 0}, {2, 3}, {6, 3}, {6, 0}}, true, notched},
      {"crossing four times: first and last count", straight,
       {{1, -1}, {1, 1}, {3, 1}, {3, -1}, {5, -1}, {5, 1}, {7, 1}, {7, -1}}, true,
       {{{0, 0}, {1, 0}, {1, 1}, {3, 1}, {3, -1}, {5, -1}, {5, 1}, {7, 1}, {7, 0}, {10, 0}}}},
      {"the second part", {{{0, 5}, {1, 5}}, {{0, 0}, {10, 0}}}, {{2, -1}, {2, 3}, {6, 3}, {6, -1}}, true,
       {{{0, 5}, {1, 5}}, notched[0]}},
      {"crossing once", straight, {{2, -1}, {2, 3}, {5, 3}}, false, straight},
      {"missing", straight, {{0, 1}, {10, 1}}, false, straight},
      {"along the line", straight, {{2, 0}, {6, 0}}, false, straight},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto line = MakeShape(CLSID_LineGeometry, {});
    // Parts go in one at a time, each wrapped in a line of its own, because a case may hold
    // several. "The second part" needs this to show that an untouched part keeps its place and
    // vertices.
    for (const Part& part : c.line) ASSERT_EQ(As<IGeometryParts>(line.get())->AddPart(Line({part}).get()), S_OK);
    VARIANT_BOOL reshaped = VARIANT_FALSE;
    // A path that cannot reshape the line is no error: the call still returns S_OK and only the
    // flag tells the cases apart.
    ASSERT_EQ(As<IPolylineShape>(line.get())->Reshape(MakePath(c.path).get(), &reshaped), S_OK);
    EXPECT_EQ(reshaped != VARIANT_FALSE, c.reshaped);
    ExpectVertices(line.get(), c.expected);
  }
}

TEST(ShapeReshape, RefusesWhatIsNotAPath) {
  auto line = Line({{{0, 0}, {10, 0}}});
  auto shape = As<IPolylineShape>(line.get());
  // Starting from VARIANT_TRUE shows that the refused call below clears the flag itself.
  VARIANT_BOOL reshaped = VARIANT_TRUE;
  EXPECT_EQ(shape->Reshape(MakeBox(2, -1, 6, 3).get(), &reshaped), E_INVALIDARG);
  EXPECT_EQ(reshaped, VARIANT_FALSE);
  EXPECT_EQ(shape->Reshape(Line({{{2, -1}, {2, 3}}, {{6, 3}, {6, -1}}}).get(), &reshaped), E_INVALIDARG);
  EXPECT_EQ(shape->Reshape(MakePoint(1, 1).get(), &reshaped), E_INVALIDARG);
  EXPECT_EQ(shape->Reshape(nullptr, &reshaped), E_POINTER);
  EXPECT_EQ(shape->Reshape(MakePath({{2, -1}, {2, 3}}).get(), nullptr), E_POINTER);
  // A polyline of one part reshapes as a path does.
  ASSERT_EQ(shape->Reshape(Line({{{2, -1}, {2, 3}, {6, 3}, {6, -1}}}).get(), &reshaped), S_OK);
  EXPECT_EQ(reshaped, VARIANT_TRUE);
  // The vertices follow from the straight line alone, so the refused calls before left it
  // unchanged.
  ExpectVertices(line.get(), {{{0, 0}, {2, 0}, {2, 3}, {6, 3}, {6, 0}, {10, 0}}});
}

}  // namespace
}  // namespace shape_reshape_test
}  // namespace geometry_test
