// Transformation descriptions (affine_transformation.cpp), geometries transformed by them both ways
// (IShapeTransform::Transform) and the library's settings (geometry_settings.cpp).
#include <cmath>
#include <functional>
#include <numbers>

#include "geometry/affine_transformation.h"
#include "geometry/geometry_settings.h"
#include "geometry/surface.h"
#include "geometry/transform.h"
#include "geometry_fixture.h"

namespace geometry_test {
namespace {


// A new description holds no move and no turn, so a test that needs the identity can use one as it
// comes. Steps added later build on that state.
ole::HeldRef<IAffineTransformation> NewTransformation() {
  return Create<IAffineTransformation>(CLSID_ImportedGeometryHelper);
}

// Each description is built as callers build theirs; `expected` does the same to a geometry with the
// moves and rotations of IShapeTransform.
TEST(AffineTransformation, GeometriesTransformForwardsAndBackwards) {
  using Step = std::function<void(IAffineTransformation*)>;
  using Expected = std::function<void(IShapeTransform*)>;
  // Each row pairs the steps that build a description with the direct calls that should move a
  // geometry the same way. The expected vertices are thus computed through Move and Rotate, not
  // through the description under test.
  const struct {
    const char* name;
    Step build;
    Expected expected;
  } cases[] = {
      {"translation", [](IAffineTransformation* t) { EXPECT_EQ(t->Translate(3, -4), S_OK); },
       [](IShapeTransform* g) { EXPECT_EQ(g->Move(3, -4), S_OK); }},
      {"move by a two-point line",
       [](IAffineTransformation* t) { EXPECT_EQ(t->SetMoveGeometry(Segment({1, 1}, {4, 5}).get()), S_OK); },
       [](IShapeTransform* g) { EXPECT_EQ(g->Move(3, 4), S_OK); }},
      {"move by a polyline from its first to its last vertex",
       [](IAffineTransformation* t) { EXPECT_EQ(t->SetMoveGeometry(Line({{{0, 0}, {9, 9}, {-2, 1}}}).get()), S_OK); },
       [](IShapeTransform* g) { EXPECT_EQ(g->Move(-2, 1), S_OK); }},
      {"rotation about a point, built around the coordinate origin",
       [](IAffineTransformation* t) {
         // Steps apply in the order they are added. The centre (2, 1) is first carried to (0, 0),
         // the turn then happens around (0, 0), and the last step carries the centre back. The
         // point (7, 3) becomes (5, 2) before it is turned.
         EXPECT_EQ(t->Translate(-2, -1), S_OK);
         EXPECT_EQ(t->Rotate(0.5), S_OK);
         EXPECT_EQ(t->Translate(2, 1), S_OK);
       },
       [](IShapeTransform* g) { EXPECT_EQ(g->Rotate(PointCoordsAt(2, 1).get(), 0.5), S_OK); }},
      {"rotation then move",
       [](IAffineTransformation* t) {
         // The order matters: (7, 3) turns to (-3, 7) and then moves to (7, 7). With the move
         // first it would go to (17, 3) and end at (-3, 17).
         EXPECT_EQ(t->Rotate(std::numbers::pi / 2), S_OK);
         EXPECT_EQ(t->Translate(10, 0), S_OK);
       },
       [](IShapeTransform* g) {
         EXPECT_EQ(g->Rotate(PointCoordsAt(0, 0).get(), std::numbers::pi / 2), S_OK);
         EXPECT_EQ(g->Move(10, 0), S_OK);
       }},
  };
  using Make = std::function<ole::HeldRef<IImportedGeometry>()>;
  // These are factories, not finished geometries, because Transform and the expected moves change
  // a geometry in place and each comparison needs fresh copies.
  const Make shapes[] = {
      [] { return MakePoint(7, 3); },
      [] { return Line({{{0, 0}, {4, 1}, {5, 6}}, {{-3, 2}, {-1, -1}}}); },
      [] { return MakeShape(CLSID_PolygonGeometry, {{{0, 0}, {0, 5}, {6, 5}, {6, 0}, {0, 0}}, {{1, 1}, {2, 1}, {2, 2}, {1, 1}}}); },
      [] { return MakePath({{1, 1}, {2, 3}}); },
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One description serves all the shapes of a case in both directions, so applying it must not
    // alter it.
    auto transformation = NewTransformation();
    c.build(transformation.get());
    for (const Make& make : shapes) {
      auto shape = make(), original = make(), expected = make();
      c.expected(As<IShapeTransform>(expected.get()).get());
      ASSERT_EQ(As<IShapeTransform>(shape.get())->Transform(kTransformForward, transformation.get()), S_OK);
      ExpectVertices(shape.get(), VerticesOf(expected.get()));
      // Only shapes that offer ISurfaceGeometry have an area to compare. Moves and rotations keep
      // area, so the value must match that of the untouched copy.
      if (auto surface = As<ISurfaceGeometry>(shape.get())) {
        double before = 0, after = 0;
        EXPECT_EQ(As<ISurfaceGeometry>(original.get())->Area(&before), S_OK);
        EXPECT_EQ(surface->Area(&after), S_OK);
        EXPECT_NEAR(after, before, 1e-9);
      }
      // The backward pass starts from the vertices the forward pass produced, so it must undo
      // every step, last one first, to reach the original again.
      ASSERT_EQ(As<IShapeTransform>(shape.get())->Transform(kTransformBackward, transformation.get()), S_OK);
      ExpectVertices(shape.get(), VerticesOf(original.get()));
    }
  }
}

TEST(AffineTransformation, DescriptionAnswersItsSteps) {
  auto rotation = NewTransformation();
  auto reference = MakeReference(u"EPSG:3857");
  // The reference set here is also expected on the point that Origin hands out further down.
  EXPECT_EQ(rotation->SetSpatialReference(reference.get()), S_OK);
  EXPECT_EQ(rotation->Translate(-2, -1), S_OK);
  EXPECT_EQ(rotation->Rotate(0.5), S_OK);
  EXPECT_EQ(rotation->Translate(2, 1), S_OK);
  // Setting the origin adds no step. The translation expected below comes from the three steps
  // alone.
  EXPECT_EQ(rotation->SetOrigin(PointCoordsAt(2, 1).get()), S_OK);
  double angle = 0, dx = 0, dy = 0;
  EXPECT_EQ(rotation->Angle(&angle), S_OK);
  EXPECT_DOUBLE_EQ(angle, 0.5);
  // The translation is that of all steps combined, not the sum of the two moves, which would be
  // (0, 0). Here (0, 0) goes to (-2, -1), is turned by 0.5, then shifted by (2, 1), giving about
  // (0.724, -0.836).
  EXPECT_EQ(rotation->Translation(&dx, &dy), S_OK);
  // Where the rotation about (2, 1) carries (0, 0).
  EXPECT_NEAR(dx, 2 - 2 * std::cos(0.5) + std::sin(0.5), 1e-12);
  EXPECT_NEAR(dy, 1 - 2 * std::sin(0.5) - std::cos(0.5), 1e-12);
  IPointCoords* origin = nullptr;
  ASSERT_EQ(rotation->Origin(&origin), S_OK);
  ole::HeldRef<IPointCoords> heldOrigin(origin);
  EXPECT_EQ(CoordsOf(origin).x, 2);
  EXPECT_EQ(CoordsOf(origin).y, 1);
  ISpatialReference* held = nullptr;
  EXPECT_EQ(As<IImportedGeometry>(origin)->SpatialReference(&held), S_OK);
  ole::HeldRef<ISpatialReference> originReference(held);
  EXPECT_EQ(held, reference.get());

  auto fresh = NewTransformation();
  // A description without an origin still answers S_OK and a point, but its coordinates are NaN.
  // Callers have to test the coordinates, not the result code or the pointer.
  ASSERT_EQ(fresh->Origin(&origin), S_OK);
  ole::HeldRef<IPointCoords> noOrigin(origin);
  EXPECT_TRUE(std::isnan(CoordsOf(origin).x));
  const struct {
    const char* name;
    HRESULT answer;
    std::function<HRESULT(IAffineTransformation*)> call;
  } refusals[] = {
      {"translation by NaN", E_INVALIDARG, [](IAffineTransformation* t) { return t->Translate(NAN, 0); }},
      {"rotation by infinity", E_INVALIDARG, [](IAffineTransformation* t) { return t->Rotate(kInf); }},
      {"move by a point", E_INVALIDARG, [](IAffineTransformation* t) { return t->SetMoveGeometry(MakePoint(1, 1).get()); }},
      {"move by a polygon", E_INVALIDARG, [](IAffineTransformation* t) { return t->SetMoveGeometry(MakeBox(0, 0, 1, 1).get()); }},
      {"move by an empty line", E_INVALIDARG, [](IAffineTransformation* t) { return t->SetMoveGeometry(Line({}).get()); }},
      {"move by nothing", E_POINTER, [](IAffineTransformation* t) { return t->SetMoveGeometry(nullptr); }},
      {"no origin", E_POINTER, [](IAffineTransformation* t) { return t->SetOrigin(nullptr); }},
  };
  // All rows run against the same object, so a refused call that left a partial step behind would
  // also show in the rows after it.
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.call(fresh.get()), r.answer);
    EXPECT_EQ(fresh->Translation(&dx, &dy), S_OK);
    EXPECT_EQ(fresh->Angle(&angle), S_OK);
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, 0);
    EXPECT_EQ(angle, 0);
  }
  auto box = MakeBox(0, 0, 1, 1);
  auto transform = As<IShapeTransform>(box.get());
  // The mode 2 is neither the forward nor the backward direction.
  EXPECT_EQ(transform->Transform(2, rotation.get()), E_INVALIDARG);
  EXPECT_EQ(transform->Transform(kTransformForward, nullptr), E_POINTER);
  // Both refusals leave the box as it was. Had the rotation been applied, the corner (1, 0) would
  // have moved to an x of about 1.60.
  EXPECT_EQ(BoundsOf(box.get()).XMax, 1);
}

// A move described as its callers describe one (the move line's spatial reference, its start point
// as the origin, the line as the move) reads back its vector, origin and reference; the reads refuse
// null out-pointers, and a reference set to null is gone.
TEST(AffineTransformation, MoveDescriptionReadsBack) {
  auto move = NewTransformation();
  auto reference = MakeReference(u"EPSG:3857");
  auto line = Segment({2, 3}, {7, -1});
  ASSERT_EQ(line->SetSpatialReference(reference.get()), S_OK);
  ISpatialReference* lineReference = nullptr;
  ASSERT_EQ(line->SpatialReference(&lineReference), S_OK);
  ole::HeldRef<ISpatialReference> heldLineReference(lineReference);
  EXPECT_EQ(move->SetSpatialReference(lineReference), S_OK);
  IPointCoords* start = nullptr;
  ASSERT_EQ(As<ICurveShape>(line.get())->FromPoint(&start), S_OK);
  ole::HeldRef<IPointCoords> heldStart(start);
  EXPECT_EQ(move->SetOrigin(start), S_OK);
  // The vector is the last vertex minus the first: (7 - 2, -1 - 3) = (5, -4). The origin (2, 3)
  // set just before does not enter it.
  EXPECT_EQ(move->SetMoveGeometry(line.get()), S_OK);

  // The angle starts at -1 so that the 0 expected below must have been written by the call.
  double dx = 0, dy = 0, angle = -1;
  EXPECT_EQ(move->Translation(&dx, &dy), S_OK);
  EXPECT_EQ(dx, 5);
  EXPECT_EQ(dy, -4);
  EXPECT_EQ(move->Angle(&angle), S_OK);
  EXPECT_EQ(angle, 0);
  IPointCoords* origin = nullptr;
  ASSERT_EQ(move->Origin(&origin), S_OK);
  ole::HeldRef<IPointCoords> heldOrigin(origin);
  EXPECT_NE(origin, start);  // a point of its own: the caller's start point may change afterwards
  EXPECT_EQ(CoordsOf(origin).x, 2);
  EXPECT_EQ(CoordsOf(origin).y, 3);
  ISpatialReference* held = nullptr;
  ASSERT_EQ(move->SpatialReference(&held), S_OK);
  ole::HeldRef<ISpatialReference> heldReference(held);
  // The reference comes back as the very object that was set, unlike the origin, which comes back
  // as a separate point.
  EXPECT_EQ(held, reference.get());

  EXPECT_EQ(move->Translation(nullptr, &dy), E_POINTER);
  EXPECT_EQ(move->Translation(&dx, nullptr), E_POINTER);
  EXPECT_EQ(move->Angle(nullptr), E_POINTER);
  EXPECT_EQ(move->Origin(nullptr), E_POINTER);
  EXPECT_EQ(move->SpatialReference(nullptr), E_POINTER);
  // Null is accepted here and clears the reference, whereas SetOrigin and SetMoveGeometry answer
  // null with E_POINTER.
  EXPECT_EQ(move->SetSpatialReference(nullptr), S_OK);
  // The pointer is preset to a non-null marker, so the null check below proves that the call wrote
  // its out-pointer. The marker must never be dereferenced or released.
  held = reinterpret_cast<ISpatialReference*>(1);
  EXPECT_EQ(move->SpatialReference(&held), S_OK);
  EXPECT_EQ(held, nullptr);
}

TEST(GeometrySettings, DefaultToleranceIsSharedByEveryObject) {
  auto first = Create<IGeometrySettings>(CLSID_GeometrySettings);
  auto second = Create<IGeometrySettings>(CLSID_GeometrySettings);
  double tolerance = -1;
  EXPECT_EQ(first->DefaultTolerance(&tolerance), S_OK);
  EXPECT_EQ(tolerance, 0);
  EXPECT_EQ(first->SetDefaultTolerance(0.25), S_OK);
  EXPECT_EQ(second->DefaultTolerance(&tolerance), S_OK);
  EXPECT_EQ(tolerance, 0.25);
  // Negative values and NaN are refused, while zero is valid. The reads that follow show that the
  // earlier 0.25 survives both refusals.
  EXPECT_EQ(second->SetDefaultTolerance(-1), E_INVALIDARG);
  EXPECT_EQ(second->SetDefaultTolerance(NAN), E_INVALIDARG);
  EXPECT_EQ(first->DefaultTolerance(&tolerance), S_OK);
  EXPECT_EQ(tolerance, 0.25);
  EXPECT_EQ(first->DefaultTolerance(nullptr), E_POINTER);
  // The setting outlives this test's use of it, so the starting value 0 is put back. The checks
  // above are all EXPECT, which lets the test reach this line even when one of them fails.
  EXPECT_EQ(first->SetDefaultTolerance(0), S_OK);
}

}  // namespace
}  // namespace geometry_test
