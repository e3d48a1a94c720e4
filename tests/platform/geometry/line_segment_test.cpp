// The straight segment's own interfaces: ICurveSegment and ILineSegment (shape_geometry_segments.cpp).
#include <cmath>
#include <numbers>

#include "geometry/awareness.h"
#include "geometry_fixture.h"

namespace geometry_test {
namespace line_segment_test {
namespace {

// Segment `index` of `geometry`, as ISegmentSequence hands it out.
ole::HeldRef<ICurveShape> SegmentOf(IUnknown* geometry, int32_t index) {
  // If the call fails, the non-fatal EXPECT lets the function go on and return an empty holder,
  // hence the null start.
  ICurveShape* segment = nullptr;
  EXPECT_EQ(As<ISegmentSequence>(geometry)->Segment(index, &segment), S_OK);
  return ole::HeldRef<ICurveShape>(segment);
}

TEST(LineSegment, AnglesCurvatureAndTangents) {
  constexpr double pi = std::numbers::pi;
  // Angles run counter-clockwise from the positive x axis within (-pi, pi]: (1, 1) to (0, 0) has
  // the direction (-1, -1), so -3 pi / 4, while due west gives +pi. A segment of no length answers
  // 0 rather than failing.
  const struct {
    XY from, to;
    double angle;
  } cases[] = {
      {{0, 0}, {1, 0}, 0},         {{0, 0}, {0, 2}, pi / 2}, {{1, 1}, {0, 0}, -3 * pi / 4},
      {{0, 0}, {-1, 0}, pi},       {{2, 2}, {2, 2}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.angle);
    auto segment = SegmentOf(Line({{c.from, c.to}}).get(), 0);
    // 99 is none of the expected answers, so a method that returns S_OK without writing its result
    // is caught.
    double angle = 99, curvature = 99;
    ASSERT_EQ(As<ILineSegment>(segment.get())->Angle(&angle), S_OK);
    EXPECT_NEAR(angle, c.angle, 1e-12);
    ASSERT_EQ(As<ICurveSegment>(segment.get())->Curvature(0.5, &curvature), S_OK);
    EXPECT_EQ(curvature, 0);
  }

  // The tangent at the to end, turned back, as an edge's end direction reads it.
  auto segment = SegmentOf(Line({{{0, 0}, {4, 0}, {4, 3}}}).get(), 1);
  auto tangent = Create<ILineConstruction>(CLSID_ExternalSingletonClass);
  // Segment 1 runs from (4, 0) to (4, 3), so its unit direction is (0, 1). Parameter 1 is its to
  // end, and length -1 leads from (4, 3) back to (4, 2).
  ASSERT_EQ(As<ICurveSegment>(segment.get())->QueryTangent(1, -1, tangent.get()), S_OK);
  ExpectVertices(tangent.get(), {{{4, 3}, {4, 2}}});
  // The parameter is a fraction of the segment, not a distance: 0.5 starts at y = 1.5, and length
  // 2 ends at 3.5.
  ASSERT_EQ(As<ICurveSegment>(segment.get())->QueryTangent(0.5, 2, tangent.get()), S_OK);
  ExpectVertices(tangent.get(), {{{4, 1.5}, {4, 3.5}}});
  EXPECT_EQ(As<ICurveSegment>(segment.get())->QueryTangent(kNaN, 1, tangent.get()), E_INVALIDARG);
  auto flat = SegmentOf(Line({{{2, 2}, {2, 2}}}).get(), 0);
  EXPECT_EQ(As<ICurveSegment>(flat.get())->QueryTangent(0, 1, tangent.get()), E_FAIL);
  // Both failed calls left the line of the last successful one in the output object.
  ExpectVertices(tangent.get(), {{{4, 1.5}, {4, 3.5}}});

  // Only the straight segment answers them.
  EXPECT_FALSE(Answers(Line({{{0, 0}, {1, 0}}}).get(), IID_ILineSegment));
  EXPECT_FALSE(Answers(MakePath({{0, 0}, {1, 0}}).get(), IID_ICurveSegment));
  double angle = 0;
  // A newly created line answers the interface, but without ends it has no angle.
  EXPECT_EQ(As<ILineSegment>(Create<IUnknown>(CLSID_ExternalSingletonClass).get())->Angle(&angle), E_FAIL);
}

TEST(LineSegment, EndsMoveWithoutTheirAttributes) {
  auto line = Create<ILineConstruction>(CLSID_ExternalSingletonClass);
  auto from = PointCoordsAt(0, 0);
  auto to = PointCoordsAt(10, 0);
  // The ends and the replacement point carry different Z values, so the 5 read back below can only
  // be the from end's own.
  from->SetZ(5);
  to->SetZ(7);
  ASSERT_EQ(line->ConstructFromPoints(from.get(), to.get()), S_OK);
  auto moved = PointCoordsAt(1, 1);
  moved->SetZ(100);
  auto segment = As<ICurveSegment>(line.get());
  ASSERT_EQ(segment->PutFromPointKeepingAttributes(moved.get()), S_OK);
  ASSERT_EQ(segment->PutToPointKeepingAttributes(PointCoordsAt(9, 9).get()), S_OK);
  ExpectVertices(line.get(), {{{1, 1}, {9, 9}}});
  IPointCoords* end = nullptr;
  ASSERT_EQ(As<ICurveShape>(line.get())->FromPoint(&end), S_OK);
  ole::HeldRef<IPointCoords> heldEnd(end);
  double z = 0;
  end->Z(&z);
  EXPECT_EQ(z, 5);
  EXPECT_EQ(segment->PutFromPointKeepingAttributes(nullptr), E_POINTER);
  // The refused points must not move an end, which the vertices compared next confirm.
  EXPECT_EQ(segment->PutFromPointKeepingAttributes(PointCoordsAt(kNaN, kNaN).get()), E_INVALIDARG);
  ExpectVertices(line.get(), {{{1, 1}, {9, 9}}});
}

}  // namespace
}  // namespace line_segment_test
}  // namespace geometry_test
