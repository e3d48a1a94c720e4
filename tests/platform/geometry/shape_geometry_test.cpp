// Points, multipoints, polylines and polygons through their interfaces: the type tests callers rely
// on, vertices and parts, copies and comparison, persistence, envelopes and snapping.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "geometry_fixture.h"

namespace {

using namespace geometry_test;

// Callers tell the classes apart by the interfaces that answer, so an interface that is wrongly
// present is as bad as a missing one. The checks therefore compare against true and false for each
// class.
TEST(ShapeGeometry, EachClassAnswersItsTypeAndItsInterfacesOnly) {
  const struct {
    CLSID clsid;
    int32_t type, dimension;
    bool pointCoords, pointSequence, parts;
  } classes[] = {
      {CLSID_PointGeometry, kGeometryPoint, kDimension0, true, false, false},
      {CLSID_MultipointGeometry, kGeometryMultipoint, kDimension0, false, true, false},
      {CLSID_LineGeometry, kGeometryPolyline, kDimension1, false, true, true},
      {CLSID_PolygonGeometry, kGeometryPolygon, kDimension2, false, true, true},
      {CLSID_EnvelopeGeometry, kGeometryEnvelope, kDimension2, false, false, false},
  };
  for (const auto& c : classes) {
    // Nothing is set on the new object, so the checks below also show that type, dimension and
    // interfaces do not depend on there being coordinates.
    auto geometry = Create<IImportedGeometry>(c.clsid);
    int32_t type = 0, dimension = 0;
    EXPECT_EQ(geometry->GeometryType(&type), S_OK);
    EXPECT_EQ(geometry->Dimension(&dimension), S_OK);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(dimension, c.dimension);
    EXPECT_EQ(Answers(geometry.get(), IID_IPointCoords), c.pointCoords) << type;
    EXPECT_EQ(Answers(geometry.get(), IID_IPointSequence), c.pointSequence) << type;
    EXPECT_EQ(Answers(geometry.get(), IID_IGeometryParts), c.parts) << type;
    // Among the classes in this table, the envelope alone answers for IImportedShape and the
    // polygon alone for IPolygonShape, which makes each of them usable as a type test.
    EXPECT_EQ(Answers(geometry.get(), IID_IImportedShape), c.type == kGeometryEnvelope) << type;
    EXPECT_EQ(Answers(geometry.get(), IID_IPolygonShape), c.type == kGeometryPolygon) << type;
    for (const IID& iid : {IID_IShapeRelations, IID_IShapeBuffer, IID_IDuplicable, IID_IPersistStream, IID_IPersist})
      EXPECT_TRUE(Answers(geometry.get(), iid)) << type;
    CLSID clsid{};
    EXPECT_EQ(As<IPersist>(geometry.get())->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, c.clsid);
    VARIANT_BOOL empty = VARIANT_FALSE;
    EXPECT_EQ(geometry->IsEmpty(&empty), S_OK);
    EXPECT_EQ(empty, VARIANT_TRUE);
  }
}

TEST(ShapeGeometry, PointCoordinates) {
  auto point = Create<IPointCoords>(CLSID_PointGeometry);
  // Both start at 0, so the NaN values below prove that an empty point writes its outputs and
  // still answers S_OK.
  double x = 0, y = 0;
  EXPECT_EQ(point->QueryCoords(&x, &y), S_OK);
  EXPECT_TRUE(std::isnan(x) && std::isnan(y));

  // Coordinates set one at a time make the point once both are there.
  EXPECT_EQ(point->SetX(3), S_OK);
  VARIANT_BOOL empty = VARIANT_FALSE;
  // With X set and Y still missing the point counts as empty, so setting the coordinates in two
  // steps passes through an empty state.
  EXPECT_EQ(As<IImportedGeometry>(point.get())->IsEmpty(&empty), S_OK);
  EXPECT_EQ(empty, VARIANT_TRUE);
  EXPECT_EQ(point->SetY(4), S_OK);
  EXPECT_EQ(point->X(&x), S_OK);
  EXPECT_EQ(point->Y(&y), S_OK);
  EXPECT_EQ(x, 3);
  EXPECT_EQ(y, 4);
  // An infinite coordinate is refused as a whole. PutCoords(1, -kInf) has a valid x, yet the point
  // keeps its x of 3, so nothing is written before both values are checked.
  EXPECT_EQ(point->SetX(kInf), E_INVALIDARG);
  EXPECT_EQ(point->PutCoords(1, -kInf), E_INVALIDARG);
  EXPECT_EQ(CoordsOf(point.get()).x, 3);

  // X decides first, and Y matters just for equal X. Against (2,9) the point (3,4) is greater
  // because 3 > 2, although 4 < 9; against (3,5) it is less because of Y.
  const struct {
    XY other;
    int32_t expected;
  } comparisons[] = {{{3, 4}, 0}, {{2, 9}, 1}, {{4, 0}, -1}, {{3, 5}, -1}, {{3, 3}, 1}};
  for (const auto& c : comparisons) {
    // The value 9 is none of the possible answers, so a result that was not written shows up.
    int32_t result = 9;
    EXPECT_EQ(point->Compare(As<IPointCoords>(MakePoint(c.other.x, c.other.y).get()).get(), &result), S_OK);
    EXPECT_EQ(result, c.expected) << c.other.x << "," << c.other.y;
  }
  int32_t result = 9;
  // An empty point sorts before one with coordinates, so the comparison gives 1 rather than an
  // error.
  EXPECT_EQ(point->Compare(Create<IPointCoords>(CLSID_PointGeometry).get(), &result), S_OK);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(point->Compare(nullptr, &result), E_POINTER);
}

TEST(ShapeGeometry, VerticesAndParts) {
  auto line = MakeShape(CLSID_LineGeometry, {{{0, 0}, {1, 1}}, {{2, 2}, {3, 0}, {4, 4}}});
  auto vertices = As<IPointSequence>(line.get());
  auto parts = As<IGeometryParts>(line.get());
  int32_t count = 0;
  EXPECT_EQ(vertices->PointCount(&count), S_OK);
  EXPECT_EQ(count, 5);

  IPointCoords* raw = nullptr;
  // Vertex indices run on across the parts: index 3 passes the two vertices of the first part and
  // is the second vertex of the second part, (3,0).
  ASSERT_EQ(vertices->Point(3, &raw), S_OK);
  ole::HeldRef<IPointCoords> fourth(raw);
  EXPECT_EQ(CoordsOf(fourth.get()).x, 3);
  EXPECT_EQ(fourth->PutCoords(9, 9), S_OK);  // a copy: the line does not change
  EXPECT_EQ(BoundsOf(line.get()).XMax, 4);
  // The changed copy reaches the line just through this call. The largest x goes from 4 to 9,
  // which the two bounds checks around it show.
  EXPECT_EQ(vertices->UpdatePoint(3, fourth.get()), S_OK);
  EXPECT_EQ(BoundsOf(line.get()).XMax, 9);

  // Out of range and empty points are refused.
  raw = reinterpret_cast<IPointCoords*>(1);
  // The raw pointer was set to a made-up address that must never be used or released. Finding null
  // afterwards proves that a refused call clears its output.
  EXPECT_EQ(vertices->Point(5, &raw), E_INVALIDARG);
  EXPECT_EQ(raw, nullptr);
  EXPECT_EQ(vertices->UpdatePoint(-1, fourth.get()), E_INVALIDARG);
  // An empty point is a bad value and gives E_INVALIDARG, while a missing one gives E_POINTER.
  EXPECT_EQ(vertices->AddPoint(Create<IPointCoords>(CLSID_PointGeometry).get()), E_INVALIDARG);
  EXPECT_EQ(vertices->AddPoint(nullptr), E_POINTER);

  // A part is a one-part copy of the same class.
  IImportedGeometry* part = nullptr;
  ASSERT_EQ(parts->Part(1, &part), S_OK);
  ole::HeldRef<IImportedGeometry> second(part);
  // The part contains (9,9) from the update above, so it was copied from the current vertices. The
  // comparison also requires the copy to be a polyline.
  EXPECT_TRUE(ContentEqual(second.get(), MakeShape(CLSID_LineGeometry, {{{2, 2}, {9, 9}, {4, 4}}}).get()));
  EXPECT_EQ(parts->Part(2, &part), E_INVALIDARG);

  // Adding a multipoint adds one part; removing and replacing work on part ranges.
  EXPECT_EQ(parts->AddPart(MakeMultipoint({{7, 7}, {8, 8}}).get()), S_OK);
  EXPECT_EQ(parts->PartCount(&count), S_OK);
  EXPECT_EQ(count, 3);
  // A single point is refused as a part, unlike the multipoint before it.
  EXPECT_EQ(parts->AddPart(MakePoint(1, 1).get()), E_INVALIDARG);
  // The arguments are a first part and a count. Removing two from index 0 leaves the part that
  // came from the multipoint, now an ordinary polyline part.
  EXPECT_EQ(parts->RemoveParts(0, 2), S_OK);
  EXPECT_TRUE(ContentEqual(line.get(), MakeShape(CLSID_LineGeometry, {{{7, 7}, {8, 8}}}).get()));
  EXPECT_EQ(parts->RemoveParts(1, 1), E_INVALIDARG);
  auto replacement = MakeShape(CLSID_LineGeometry, {{{0, 0}, {0, 1}}, {{5, 5}, {6, 6}}});
  // The number of parts put in need not match the number taken out: one part is replaced by two.
  EXPECT_EQ(parts->ReplaceParts(0, 1, As<IGeometryParts>(replacement.get()).get()), S_OK);
  EXPECT_TRUE(ContentEqual(line.get(), replacement.get()));
  // Two parts from index 1 would reach past the end, since the line has two in total.
  EXPECT_EQ(parts->ReplaceParts(1, 2, As<IGeometryParts>(replacement.get()).get()), E_INVALIDARG);
  EXPECT_EQ(parts->AddPart(line.get()), S_OK);  // a geometry adds its own parts again
  EXPECT_EQ(parts->PartCount(&count), S_OK);
  EXPECT_EQ(count, 4);
}

// Covers what makes two geometries equal: class, coordinates and the content of the spatial
// reference, but not being the same object.
TEST(ShapeGeometry, DuplicateCopyAndCompare) {
  auto reference = MakeReference(u"EPSG:4326");
  auto polygon = MakeBox(0, 0, 2, 2);
  ASSERT_EQ(polygon->SetSpatialReference(reference.get()), S_OK);
  auto duplicable = As<IDuplicable>(polygon.get());

  IUnknown* raw = nullptr;
  ASSERT_EQ(duplicable->Duplicate(&raw), S_OK);
  ole::HeldRef<IUnknown> copy(raw);
  EXPECT_TRUE(ContentEqual(polygon.get(), copy.get()));
  ISpatialReference* held = nullptr;
  ASSERT_EQ(As<IImportedGeometry>(copy.get())->SpatialReference(&held), S_OK);
  EXPECT_EQ(held, reference.get());  // shared, not copied
  // This pointer has no holder, so the reference that the getter added is given back by hand.
  held->Release();

  // A change in the copy, or another spatial reference, makes them differ.
  EXPECT_EQ(As<IPointSequence>(copy.get())->UpdatePoint(2, As<IPointCoords>(MakePoint(3, 3).get()).get()), S_OK);
  EXPECT_FALSE(ContentEqual(polygon.get(), copy.get()));
  // Copying back restores the moved vertex, so the comparisons after it differ in the spatial
  // reference alone.
  EXPECT_EQ(As<IDuplicable>(copy.get())->CopyFrom(polygon.get()), S_OK);
  EXPECT_TRUE(ContentEqual(polygon.get(), copy.get()));
  EXPECT_EQ(As<IImportedGeometry>(copy.get())->SetSpatialReference(MakeReference(u"EPSG:3857").get()), S_OK);
  EXPECT_FALSE(ContentEqual(polygon.get(), copy.get()));
  // This is a new reference object with the same definition as the polygon's. Comparing the
  // pointers would call the two geometries different.
  EXPECT_EQ(As<IImportedGeometry>(copy.get())->SetSpatialReference(MakeReference(u"EPSG:4326").get()), S_OK);
  EXPECT_TRUE(ContentEqual(polygon.get(), copy.get()));  // references compare by content

  // Another class neither copies nor compares.
  auto line = MakeShape(CLSID_LineGeometry, {{{0, 0}, {0, 2}, {2, 2}, {2, 0}, {0, 0}}});
  // The line has the same vertices as the polygon's ring, so the class alone causes the refusal
  // and the inequality.
  EXPECT_EQ(duplicable->CopyFrom(line.get()), E_FAIL);
  EXPECT_EQ(duplicable->CopyFrom(nullptr), E_POINTER);
  EXPECT_FALSE(ContentEqual(polygon.get(), line.get()));
  EXPECT_FALSE(ContentEqual(polygon.get(), nullptr));

  VARIANT_BOOL same = VARIANT_TRUE;
  // Equal content is not the same instance. The answer comes twice, as S_FALSE and in the output,
  // and both must agree.
  EXPECT_EQ(duplicable->SameInstance(copy.get(), &same), S_FALSE);
  EXPECT_EQ(same, VARIANT_FALSE);
  EXPECT_EQ(duplicable->SameInstance(duplicable.get(), &same), S_OK);
  EXPECT_EQ(same, VARIANT_TRUE);
}

TEST(ShapeGeometry, PersistsThroughSaveObject) {
  auto reference = MakeReference(u"EPSG:3857");
  // The empty point is in the list because an object without coordinates must save and load too,
  // and still compare equal.
  const ole::HeldRef<IImportedGeometry> geometries[] = {
      MakePoint(1, 2), Create<IImportedGeometry>(CLSID_PointGeometry), MakeMultipoint({{1, 2}, {3, 4}}),
      MakeShape(CLSID_LineGeometry, {{{0, 0}, {1, 1}}, {{2, 2}, {3, 3}}}), MakeBox(0, 0, 5, 5)};
  for (const auto& geometry : geometries) {
    ASSERT_EQ(geometry->SetSpatialReference(reference.get()), S_OK);
    ole::HeldRef<IUnknown> loaded = RoundTrip(geometry.get());
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(ContentEqual(geometry.get(), loaded.get()));
    ULARGE_INTEGER size{};
    EXPECT_EQ(As<IPersistStream>(geometry.get())->GetSizeMax(&size), S_OK);
    // The size reported has to be exact and not merely an upper limit. Of the 20 extra bytes, 16
    // are the class ID, which leaves 4 for the marker.
    EXPECT_EQ(size.QuadPart + 20, SavedBytes(geometry.get()).size());  // the element's class ID and marker
  }
  // Without a spatial reference the null element stands in its place.
  auto bare = MakePoint(5, 6);
  ole::HeldRef<IUnknown> loaded = RoundTrip(bare.get());
  // The pointer starts as something other than null, so the null read back was really written by
  // the call.
  ISpatialReference* held = reinterpret_cast<ISpatialReference*>(1);
  ASSERT_EQ(As<IImportedGeometry>(loaded.get())->SpatialReference(&held), S_OK);
  EXPECT_EQ(held, nullptr);
  // The coordinates come back right as well, so the null element keeps the rest of the stored
  // object in step.
  EXPECT_EQ(CoordsOf(loaded.get()).y, 6);
}

TEST(ShapeGeometry, EnvelopeOfAGeometry) {
  auto reference = MakeReference(u"EPSG:4326");
  auto line = MakeShape(CLSID_LineGeometry, {{{1, 5}, {3, -2}}});
  ASSERT_EQ(line->SetSpatialReference(reference.get()), S_OK);
  // The target starts out larger than the line and with a Z minimum, so a bound that was only
  // widened, or a Z value left behind, would be noticed.
  auto target = MakeEnvelope(-100, -100, 100, 100);
  ASSERT_EQ(target->SetZMin(7), S_OK);
  ASSERT_EQ(line->QueryEnvelope(target.get()), S_OK);
  WKSEnvelope box = BoundsOf(target.get());
  // The smallest x and the smallest y come from different vertices, (1,5) and (3,-2), so each axis
  // has to be searched separately.
  EXPECT_EQ(box.XMin, 1);
  EXPECT_EQ(box.YMin, -2);
  EXPECT_EQ(box.XMax, 3);
  EXPECT_EQ(box.YMax, 5);
  double z = 0;
  EXPECT_EQ(target->ZMin(&z), S_OK);
  EXPECT_TRUE(std::isnan(z));  // no Z range from a geometry without Z
  ISpatialReference* held = nullptr;
  ASSERT_EQ(target->SpatialReference(&held), S_OK);
  // The query also passes the line's spatial reference on to the target, as the same object.
  EXPECT_EQ(held, reference.get());
  held->Release();

  IImportedShape* made = nullptr;
  // A geometry without vertices has an envelope too: the call succeeds and hands out an empty one
  // instead of null or an error.
  ASSERT_EQ(Create<IImportedGeometry>(CLSID_MultipointGeometry)->Envelope(&made), S_OK);
  ole::HeldRef<IImportedShape> envelope(made);
  VARIANT_BOOL empty = VARIANT_FALSE;
  EXPECT_EQ(envelope->IsEmpty(&empty), S_OK);
  EXPECT_EQ(empty, VARIANT_TRUE);
  EXPECT_EQ(line->QueryEnvelope(nullptr), E_POINTER);
}

// The envelope is asked for before and after each change, so an envelope kept from before a change
// would show.
TEST(ShapeGeometry, EveryChangeOfTheCoordinatesChangesTheEnvelope) {
  // One change to a box from (0,0) to (2,2) and the bounds expected after it.
  struct Case {
    const char* change;
    std::function<HRESULT(IImportedGeometry*)> apply;
    WKSEnvelope expected;  // XMin > XMax: empty
  };
  auto parts = [](IImportedGeometry* g) { return As<IGeometryParts>(g); };
  auto far = MakeBox(100, 100, 110, 120);
  // The bytes are exported before the table is built, so the import row depends on nothing that
  // the other rows do.
  const Bytes farBytes = ExportBytes(far.get());
  // UpdatePoint moves the corner (2,2) to (9,8) while the other corners hold the lower bounds at
  // 0. AddPoint with (-5,3) widens two sides at once: the smallest x becomes -5 and the largest y
  // becomes 3. Rows with 1 and -1 as their x bounds expect an empty envelope.
  const Case cases[] = {
      {"UpdatePoint", [](IImportedGeometry* g) {
         return As<IPointSequence>(g)->UpdatePoint(2, As<IPointCoords>(MakePoint(9, 8).get()).get());
       }, {0, 0, 9, 8}},
      {"AddPoint", [](IImportedGeometry* g) {
         return As<IPointSequence>(g)->AddPoint(As<IPointCoords>(MakePoint(-5, 3).get()).get());
       }, {-5, 0, 2, 3}},
      {"AddPart", [&](IImportedGeometry* g) { return parts(g)->AddPart(far.get()); }, {0, 0, 110, 120}},
      {"ReplaceParts", [&](IImportedGeometry* g) {
         return parts(g)->ReplaceParts(0, 1, parts(far.get()).get());
       }, {100, 100, 110, 120}},
      {"RemoveParts", [&](IImportedGeometry* g) { return parts(g)->RemoveParts(0, 1); }, {1, 0, -1, 0}},
      {"SetEmpty", [](IImportedGeometry* g) { return g->SetEmpty(); }, {1, 0, -1, 0}},
      {"Import", [&](IImportedGeometry* g) { return ImportBytes(g, farBytes); }, {100, 100, 110, 120}},
      {"CopyFrom", [&](IImportedGeometry* g) { return As<IDuplicable>(g)->CopyFrom(far.get()); },
       {100, 100, 110, 120}},
  };
  for (const Case& c : cases) {
    // Each change gets a new box, because several of them empty or replace the content.
    auto box = MakeBox(0, 0, 2, 2);
    EXPECT_EQ(BoundsOf(box.get()).XMax, 2) << c.change;
    ASSERT_EQ(c.apply(box.get()), S_OK) << c.change;
    const WKSEnvelope got = BoundsOf(box.get());
    // An empty envelope has no bounds worth comparing, so the row ends after the check for
    // emptiness.
    if (c.expected.XMin > c.expected.XMax) {
      EXPECT_TRUE(got.IsEmpty()) << c.change;
      continue;
    }
    EXPECT_EQ(got.XMin, c.expected.XMin) << c.change;
    EXPECT_EQ(got.YMin, c.expected.YMin) << c.change;
    EXPECT_EQ(got.XMax, c.expected.XMax) << c.change;
    EXPECT_EQ(got.YMax, c.expected.YMax) << c.change;
    // QueryEnvelope is a road of its own to the bounds, so it is asked as well after the change.
    auto envelope = MakeEnvelope(0, 0, 0, 0);
    ASSERT_EQ(box->QueryEnvelope(envelope.get()), S_OK);
    EXPECT_EQ(BoundsOf(envelope.get()).XMax, c.expected.XMax) << c.change;
  }
  auto point = MakePoint(1, 1);
  // Reading the bounds before the change matters for points too. The two edits that follow set
  // both coordinates together and then Y alone.
  EXPECT_EQ(BoundsOf(point.get()).XMax, 1);
  ASSERT_EQ(As<IPointCoords>(point.get())->PutCoords(4, 5), S_OK);
  EXPECT_EQ(BoundsOf(point.get()).XMax, 4);
  ASSERT_EQ(As<IPointCoords>(point.get())->SetY(-6), S_OK);
  EXPECT_EQ(BoundsOf(point.get()).YMin, -6);
}

// Snapping needs a spatial reference with a grid. Without either one the call still answers S_OK
// and leaves the coordinates as they are.
TEST(ShapeGeometry, SnapsToTheGridOfItsSpatialReference) {
  auto line = MakeShape(CLSID_LineGeometry, {{{0.123, 0.456}, {10.049, 9.951}}});
  EXPECT_EQ(line->SnapToSpatialReference(), S_OK);  // no spatial reference: nothing happens
  auto reference = MakeReference(u"");
  ASSERT_EQ(line->SetSpatialReference(reference.get()), S_OK);
  EXPECT_EQ(line->SnapToSpatialReference(), S_OK);  // no grid: nothing happens
  EXPECT_EQ(BoundsOf(line.get()).XMin, 0.123);

  // The grid is set on the reference the line already has. The line sees it without being given
  // the reference again, because it shares the object.
  ASSERT_EQ(As<ISpatialReferencePrecision>(reference.get())->SetXYOriginAndUnits(0, 0, 10), S_OK);
  ASSERT_EQ(line->SnapToSpatialReference(), S_OK);
  WKSEnvelope box = BoundsOf(line.get());
  // With 10 grid steps to a unit, 0.123 becomes 1.23 steps, rounds to 1 and gives 0.1, while 0.456
  // becomes 4.56, rounds to 5 and gives 0.5. Both 10.049 and 9.951 round to 100 steps, so 10.
  EXPECT_DOUBLE_EQ(box.XMin, 0.1);
  EXPECT_DOUBLE_EQ(box.YMin, 0.5);
  EXPECT_DOUBLE_EQ(box.XMax, 10.0);
  EXPECT_DOUBLE_EQ(box.YMax, 10.0);

  // A vertex below the false origin lies outside the domain: nothing changes.
  auto outside = MakeShape(CLSID_LineGeometry, {{{0.12, 0.12}, {-1, 5}}});
  ASSERT_EQ(outside->SetSpatialReference(reference.get()), S_OK);
  EXPECT_EQ(outside->SnapToSpatialReference(), GEOMETRY_E_OUTOFDOMAIN);
  // The first vertex lies inside the domain and would have snapped to 0.1. Its y is still 0.12, so
  // the failure at the second vertex leaves no half-snapped line.
  EXPECT_EQ(BoundsOf(outside.get()).YMin, 0.12);
}

}  // namespace
