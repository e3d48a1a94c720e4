// EnvelopeGeometry: the empty rule shared with WKSEnvelope, the envelope algebra (union, intersect,
// expand, centre), corners and persistence.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "geometry_fixture.h"

namespace {

using namespace geometry_test;

// Drives EnvelopeGeometry through IImportedShape and reads the result back with IsEmpty and
// ExpectBox. Union, Intersect, Expand, CenterAt and SetFromPoints change the envelope they are
// called on, so within a test each expectation builds on the calls before it and their order
// matters. Emptiness follows from the corner values: reversed or NaN corners make an envelope
// empty, while zero width does not. Refused calls are followed by a second look at the box to show
// that it kept its corners.
bool IsEmpty(IImportedShape* envelope) {
  VARIANT_BOOL empty = VARIANT_FALSE;
  EXPECT_EQ(envelope->IsEmpty(&empty), S_OK);
  return empty == VARIANT_TRUE;
}

// Fails on NaN corners, since NaN equals nothing; an empty envelope has to be checked with IsEmpty
// instead.
void ExpectBox(IImportedShape* envelope, double xMin, double yMin, double xMax, double yMax) {
  WKSEnvelope box = BoundsOf(envelope);
  EXPECT_DOUBLE_EQ(box.XMin, xMin);
  EXPECT_DOUBLE_EQ(box.YMin, yMin);
  EXPECT_DOUBLE_EQ(box.XMax, xMax);
  EXPECT_DOUBLE_EQ(box.YMax, yMax);
}

TEST(EnvelopeGeometry, EmptyRule) {
  auto envelope = Create<IImportedShape>(CLSID_EnvelopeGeometry);
  EXPECT_TRUE(IsEmpty(envelope.get()));
  double value = 0;
  EXPECT_EQ(envelope->XMin(&value), S_OK);
  // An unset corner reads as NaN with S_OK, yet the width below is a plain 0, so a width of 0
  // alone does not tell an empty envelope from a thin one.
  EXPECT_TRUE(std::isnan(value));
  EXPECT_EQ(envelope->Width(&value), S_OK);
  EXPECT_EQ(value, 0);
  EXPECT_TRUE(BoundsOf(envelope.get()).IsEmpty());

  // Built corner by corner, it is empty until XMin <= XMax; a point-sized envelope is not empty.
  EXPECT_EQ(envelope->SetXMin(1), S_OK);
  EXPECT_EQ(envelope->SetYMin(2), S_OK);
  EXPECT_TRUE(IsEmpty(envelope.get()));
  // XMax equals XMin here, giving a vertical line from y = 2 to y = 5: width 0, height 3, and not
  // empty.
  EXPECT_EQ(envelope->SetXMax(1), S_OK);
  EXPECT_EQ(envelope->SetYMax(5), S_OK);
  EXPECT_FALSE(IsEmpty(envelope.get()));
  EXPECT_EQ(envelope->Height(&value), S_OK);
  EXPECT_EQ(value, 3);
  // Reversed corners are accepted and not swapped into order: XMin 4 beyond XMax 3 simply makes
  // the envelope empty.
  EXPECT_EQ(envelope->PutCoords(4, 0, 3, 1), S_OK);
  EXPECT_TRUE(IsEmpty(envelope.get()));
  // One NaN corner is enough, because every ordered comparison with NaN is false.
  EXPECT_EQ(envelope->PutWKSEnvelope(WKSEnvelope{0, 0, std::nan(""), 1}), S_OK);
  EXPECT_TRUE(IsEmpty(envelope.get()));
}

TEST(EnvelopeGeometry, UnionWithEmptyGivesTheOther) {
  auto empty = Create<IImportedShape>(CLSID_EnvelopeGeometry);
  auto box = MakeEnvelope(1, 2, 3, 4);
  ASSERT_EQ(box->SetZMin(-1), S_OK);
  ASSERT_EQ(box->SetZMax(1), S_OK);
  EXPECT_EQ(box->Union(empty.get()), S_OK);
  ExpectBox(box.get(), 1, 2, 3, 4);
  EXPECT_EQ(empty->Union(box.get()), S_OK);
  ExpectBox(empty.get(), 1, 2, 3, 4);
  double z = 0;
  // The empty envelope took over the Z range along with the corners.
  EXPECT_EQ(empty->ZMax(&z), S_OK);
  EXPECT_EQ(z, 1);

  // Each side takes the outer value: the smaller of 1 and -5, of 2 and 3, then the larger of 3 and
  // 2, of 4 and 10.
  EXPECT_EQ(box->Union(MakeEnvelope(-5, 3, 2, 10).get()), S_OK);
  ExpectBox(box.get(), -5, 2, 3, 10);
  EXPECT_EQ(box->ZMin(&z), S_OK);
  EXPECT_EQ(z, -1);  // the other's absent Z range changes nothing
  EXPECT_EQ(box->Union(nullptr), E_POINTER);
}

// The result runs from the larger minimum to the smaller maximum on each axis. In the first row x
// runs from 5 to 10 and y from 0 to 5; in the fourth the larger minimum, 11, passes the smaller
// maximum, 10, so nothing is left.
TEST(EnvelopeGeometry, Intersect) {
  const struct {
    WKSEnvelope a, b;
    bool empty;
    WKSEnvelope expected;
  } cases[] = {
      {{0, 0, 10, 10}, {5, -5, 15, 5}, false, {5, 0, 10, 5}},
      {{0, 0, 10, 10}, {2, 2, 3, 3}, false, {2, 2, 3, 3}},
      {{0, 0, 10, 10}, {10, 0, 20, 10}, false, {10, 0, 10, 10}},  // touching edges meet in a line
      {{0, 0, 10, 10}, {11, 0, 20, 10}, true, {}},
      {{0, 0, 10, 10}, {1, 0, 0, 10}, true, {}},  // an empty other
  };
  for (const auto& c : cases) {
    auto a = MakeEnvelope(c.a.XMin, c.a.YMin, c.a.XMax, c.a.YMax);
    ASSERT_EQ(a->Intersect(MakeEnvelope(c.b.XMin, c.b.YMin, c.b.XMax, c.b.YMax).get()), S_OK);
    // The other box's XMin is different in every row, so printing it identifies the failing case.
    EXPECT_EQ(IsEmpty(a.get()), c.empty) << c.b.XMin;
    if (!c.empty) ExpectBox(a.get(), c.expected.XMin, c.expected.YMin, c.expected.XMax, c.expected.YMax);
  }
  auto empty = Create<IImportedShape>(CLSID_EnvelopeGeometry);
  EXPECT_EQ(empty->Intersect(MakeEnvelope(0, 0, 1, 1).get()), S_OK);
  EXPECT_TRUE(IsEmpty(empty.get()));
}

TEST(EnvelopeGeometry, ExpandAndCenter) {
  auto box = MakeEnvelope(0, 0, 10, 4);
  // Without the ratio flag the amounts are added on every side, so the width grows by 2 * 1 and
  // the height by 2 * 2.
  EXPECT_EQ(box->Expand(1, 2, VARIANT_FALSE), S_OK);
  ExpectBox(box.get(), -1, -2, 11, 6);
  EXPECT_EQ(box->Expand(0.5, 2, VARIANT_TRUE), S_OK);  // width 12 -> 6, height 8 -> 16, same centre
  // The centre stays at (5, 2), with half the new width, 3, and half the new height, 8, on either
  // side.
  ExpectBox(box.get(), 2, -6, 8, 10);
  EXPECT_EQ(box->Expand(-1, 1, VARIANT_TRUE), E_INVALIDARG);
  EXPECT_EQ(box->Expand(std::numeric_limits<double>::infinity(), 1, VARIANT_FALSE), E_INVALIDARG);
  ExpectBox(box.get(), 2, -6, 8, 10);

  // Moves the box without resizing it: 6 by 16 around the origin.
  EXPECT_EQ(box->CenterAt(As<IPointCoords>(MakePoint(0, 0).get()).get()), S_OK);
  ExpectBox(box.get(), -3, -8, 3, 8);
  // A newly created point has no coordinates to centre on, so it is refused.
  EXPECT_EQ(box->CenterAt(Create<IPointCoords>(CLSID_PointGeometry).get()), E_INVALIDARG);

  auto empty = Create<IImportedShape>(CLSID_EnvelopeGeometry);
  // Growing an empty envelope succeeds but does not turn it into a box.
  EXPECT_EQ(empty->Expand(1, 1, VARIANT_FALSE), S_OK);
  EXPECT_TRUE(IsEmpty(empty.get()));
}

TEST(EnvelopeGeometry, CornersAndPoints) {
  auto reference = MakeReference(u"EPSG:4326");
  auto box = MakeEnvelope(1, 2, 3, 4);
  ASSERT_EQ(box->SetSpatialReference(reference.get()), S_OK);
  IPointCoords* raw = nullptr;
  ASSERT_EQ(box->UpperRight(&raw), S_OK);
  ole::HeldRef<IPointCoords> upperRight(raw);
  EXPECT_EQ(CoordsOf(upperRight.get()).x, 3);
  EXPECT_EQ(CoordsOf(upperRight.get()).y, 4);
  ISpatialReference* held = nullptr;
  ASSERT_EQ(As<IImportedGeometry>(upperRight.get())->SpatialReference(&held), S_OK);
  // The corner carries the very reference object of its envelope, not an equal copy.
  EXPECT_EQ(held, reference.get());
  // The getter handed out a counted reference in a raw pointer, so it is given back by hand.
  held->Release();

  // The third point is empty and adds nothing to the bounds: x spans -2 to 5 and y -1 to 7 from
  // the other two.
  auto a = MakePoint(5, -1), b = MakePoint(-2, 7), none = Create<IImportedGeometry>(CLSID_PointGeometry);
  IPointCoords* points[] = {As<IPointCoords>(a.get()).get(), As<IPointCoords>(b.get()).get(),
                            As<IPointCoords>(none.get()).get()};
  ASSERT_EQ(box->SetFromPoints(3, points), S_OK);
  ExpectBox(box.get(), -2, -1, 5, 7);
  // One null entry refuses the whole call, even though the points around it are valid.
  points[1] = nullptr;
  EXPECT_EQ(box->SetFromPoints(3, points), E_POINTER);
  EXPECT_EQ(box->SetFromPoints(-1, points), E_INVALIDARG);
  ExpectBox(box.get(), -2, -1, 5, 7);
  // A count of zero is valid even with a null array, and empties the box, unlike the negative
  // count above.
  ASSERT_EQ(box->SetFromPoints(0, nullptr), S_OK);
  EXPECT_TRUE(IsEmpty(box.get()));
  // An empty envelope still hands out a corner, as an empty point. Reusing raw is fine because
  // upperRight already holds the earlier one.
  ASSERT_EQ(box->LowerLeft(&raw), S_OK);
  ole::HeldRef<IPointCoords> lowerLeft(raw);
  VARIANT_BOOL empty = VARIANT_FALSE;
  EXPECT_EQ(As<IImportedGeometry>(lowerLeft.get())->IsEmpty(&empty), S_OK);
  EXPECT_EQ(empty, VARIANT_TRUE);
}

TEST(EnvelopeGeometry, CopiesComparesAndPersists) {
  auto box = MakeEnvelope(1, 2, 3, 4);
  ASSERT_EQ(box->SetMMin(0.5), S_OK);
  ASSERT_EQ(box->SetSpatialReference(MakeReference(u"EPSG:3857").get()), S_OK);
  ole::HeldRef<IUnknown> loaded = RoundTrip(box.get());
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(ContentEqual(box.get(), loaded.get()));
  ULARGE_INTEGER size{};
  EXPECT_EQ(As<IPersistStream>(box.get())->GetSizeMax(&size), S_OK);
  EXPECT_EQ(size.QuadPart + 20, SavedBytes(box.get()).size());

  IImportedShape* made = nullptr;
  ASSERT_EQ(box->Envelope(&made), S_OK);
  ole::HeldRef<IImportedShape> copy(made);
  EXPECT_TRUE(ContentEqual(box.get(), copy.get()));
  // Changes only the copy: the difference shows both that Envelope gave a separate object and that
  // the M range takes part in the comparison.
  ASSERT_EQ(copy->SetMMin(0.25), S_OK);
  EXPECT_FALSE(ContentEqual(box.get(), copy.get()));

  // Two empty envelopes are equal whatever their corners held.
  auto a = MakeEnvelope(5, 0, 1, 0), b = Create<IImportedShape>(CLSID_EnvelopeGeometry);
  EXPECT_TRUE(ContentEqual(a.get(), b.get()));
  EXPECT_FALSE(ContentEqual(a.get(), MakeBox(0, 0, 1, 1).get()));
}

}  // namespace
