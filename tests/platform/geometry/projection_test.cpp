// Project: geometries carried between coordinate systems through PROJ, the identity for the same or
// an unknown system, and a failed projection that changes nothing.
#include <gtest/gtest.h>

#include "geometry_fixture.h"

namespace {

using namespace geometry_test;

// (10 E, 50 N) on the spherical web Mercator projection.
constexpr double kMercatorX = 1113194.9079327357;
constexpr double kMercatorY = 6446275.841017158;

ISpatialReference* HeldReference(IImportedGeometry* geometry) {
  ISpatialReference* reference = nullptr;
  EXPECT_EQ(geometry->SpatialReference(&reference), S_OK);
  if (reference) reference->Release();  // the geometry keeps its own reference
  return reference;
}

TEST(Projection, KnownPointAndBack) {
  auto geographic = MakeReference(u"EPSG:4326"), mercator = MakeReference(u"EPSG:3857");
  auto point = MakePoint(10, 50);
  ASSERT_EQ(point->SetSpatialReference(geographic.get()), S_OK);
  ASSERT_EQ(point->Project(mercator.get()), S_OK);
  EXPECT_NEAR(CoordsOf(point.get()).x, kMercatorX, 1e-3);
  EXPECT_NEAR(CoordsOf(point.get()).y, kMercatorY, 1e-3);
  EXPECT_EQ(HeldReference(point.get()), mercator.get());

  auto line = MakeShape(CLSID_LineGeometry, {{{10, 50}, {-70.5, -33.25}}, {{0, 0}, {179, 80}}});
  auto original = MakeShape(CLSID_LineGeometry, {{{10, 50}, {-70.5, -33.25}}, {{0, 0}, {179, 80}}});
  ASSERT_EQ(line->SetSpatialReference(geographic.get()), S_OK);
  ASSERT_EQ(line->Project(mercator.get()), S_OK);
  EXPECT_NEAR(BoundsOf(line.get()).YMax, 15538711.096309224, 1e-3);  // 80 N
  ASSERT_EQ(line->Project(geographic.get()), S_OK);
  WKSEnvelope back = BoundsOf(line.get()), expected = BoundsOf(original.get());
  EXPECT_NEAR(back.XMin, expected.XMin, 1e-9);
  EXPECT_NEAR(back.YMin, expected.YMin, 1e-9);
  EXPECT_NEAR(back.XMax, expected.XMax, 1e-9);
  EXPECT_NEAR(back.YMax, expected.YMax, 1e-9);

  // An envelope projects its whole boundary: its corners bound the image here.
  auto envelope = MakeEnvelope(0, 0, 10, 50);
  ASSERT_EQ(envelope->SetSpatialReference(geographic.get()), S_OK);
  ASSERT_EQ(envelope->Project(mercator.get()), S_OK);
  WKSEnvelope box = BoundsOf(envelope.get());
  EXPECT_NEAR(box.XMin, 0, 1e-6);
  EXPECT_NEAR(box.YMin, 0, 1e-6);
  EXPECT_NEAR(box.XMax, kMercatorX, 1e-3);
  EXPECT_NEAR(box.YMax, kMercatorY, 1e-3);
}

TEST(Projection, SameOrUnknownSystemIsTheIdentity) {
  auto geographic = MakeReference(u"EPSG:4326");
  const ole::HeldRef<ISpatialReference> targets[] = {MakeReference(u"urn:ogc:def:crs:EPSG::4326"), MakeReference(u"")};
  for (const auto& target : targets) {
    auto point = MakePoint(10.123456789, 50.987654321);
    ASSERT_EQ(point->SetSpatialReference(geographic.get()), S_OK);
    ASSERT_EQ(point->Project(target.get()), S_OK);
    EXPECT_EQ(CoordsOf(point.get()).x, 10.123456789);
    EXPECT_EQ(CoordsOf(point.get()).y, 50.987654321);
    EXPECT_EQ(HeldReference(point.get()), target.get());
  }
  // A geometry without a spatial reference, or in the unknown system, takes the target as it is.
  auto mercator = MakeReference(u"EPSG:3857");
  for (ISpatialReference* source : {static_cast<ISpatialReference*>(nullptr), targets[1].get()}) {
    auto point = MakePoint(10, 50);
    ASSERT_EQ(point->SetSpatialReference(source), S_OK);
    ASSERT_EQ(point->Project(mercator.get()), S_OK);
    EXPECT_EQ(CoordsOf(point.get()).x, 10);
    EXPECT_EQ(HeldReference(point.get()), mercator.get());
  }
  EXPECT_EQ(MakePoint(1, 1)->Project(nullptr), E_POINTER);
}

TEST(Projection, FailedProjectionChangesNothing) {
  auto geographic = MakeReference(u"EPSG:4326"), mercator = MakeReference(u"EPSG:3857");
  auto line = MakeShape(CLSID_LineGeometry, {{{10, 50}, {0, 91}}});  // a latitude beyond the pole
  ASSERT_EQ(line->SetSpatialReference(geographic.get()), S_OK);
  EXPECT_EQ(line->Project(mercator.get()), E_FAIL);
  EXPECT_EQ(BoundsOf(line.get()).XMax, 10);
  EXPECT_EQ(BoundsOf(line.get()).YMax, 91);
  EXPECT_EQ(HeldReference(line.get()), geographic.get());
}

}  // namespace
