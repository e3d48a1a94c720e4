// The shape collection (shape_collection.cpp) and the union of a collection
// (IGeometryOverlay::UnionCollection, shape_geometry_curves.cpp and geos_overlay.cpp).
#include "geometry/shape_collection.h"

#include <random>
#include <set>
#include <utility>

#include "geometry/awareness.h"
#include "geometry/overlay.h"
#include "geometry/surface.h"
#include "geometry_fixture.h"
#include "ole/error_info.h"
#include "ole/hand_out.h"
#include "ole/platform_object.h"

namespace geometry_test {
namespace shape_collection_test {

ole::HeldRef<IShapeCollection> CollectionOf(std::initializer_list<IImportedGeometry*> members) {
  auto collection = Create<IShapeCollection>(CLSID_ShapeCollection);
  for (IImportedGeometry* member : members) EXPECT_EQ(collection->Add(member), S_OK);
  return collection;
}

// The union of `collection` made by `self` (a polygon unless given); null when it failed.
ole::HeldRef<IImportedGeometry> UnionOf(IShapeCollection* collection, IImportedGeometry* self = nullptr) {
  ole::HeldRef<IImportedGeometry> polygon = self ? ole::Hold(self) : Create<IImportedGeometry>(CLSID_PolygonGeometry);
  IImportedGeometry* result = nullptr;
  EXPECT_EQ(As<IGeometryOverlay>(polygon.get())->UnionCollection(collection, &result), S_OK);
  return ole::HeldRef<IImportedGeometry>(result);
}

int32_t OuterRingsOf(IUnknown* polygon) {
  int32_t count = -1;
  EXPECT_EQ(As<IPolygonShape>(polygon)->ExteriorRingCount(&count), S_OK);
  return count;
}

int32_t PartsOf(IUnknown* shape) {
  int32_t count = -1;
  EXPECT_EQ(As<IGeometryParts>(shape)->PartCount(&count), S_OK);
  return count;
}

// A collection of another library, handing out what it was given and failing where told.
class ListedShapes : public PlatformObject<ListedShapes, IShapeCollection> {
 public:
  HRESULT Add(IImportedGeometry* geometry) override {
    members_.push_back(ole::Hold(geometry));
    return S_OK;
  }
  HRESULT Count(int32_t* count) override { return HandOutValue(int32_t(members_.size()), count); }
  HRESULT Geometry(int32_t index, IImportedGeometry** geometry) override {
    *geometry = nullptr;
    if (index == failAt) return E_UNEXPECTED;
    *geometry = ole::Hold(members_[size_t(index)].get()).release();
    return S_OK;
  }
  int32_t failAt = -1;

 private:
  std::vector<ole::HeldRef<IImportedGeometry>> members_;
};

TEST(ShapeCollection, HoldsMembersInOrderAndRefusesWhatCannotBeUnited) {
  auto box = MakeBox(0, 0, 1, 1);
  auto line = Line({{{5, 5}, {6, 7}}});
  auto envelope = MakeEnvelope(-2, -1, 0, 0);
  auto collection = CollectionOf({box.get(), line.get(), As<IImportedGeometry>(envelope.get()).get(), box.get()});
  int32_t count = 0;
  ASSERT_EQ(collection->Count(&count), S_OK);
  EXPECT_EQ(count, 4);
  // Members are the objects added, not copies.
  IImportedGeometry* expected[] = {box.get(), line.get(), As<IImportedGeometry>(envelope.get()).get(), box.get()};
  for (int32_t i = 0; i < count; ++i) {
    IImportedGeometry* member = nullptr;
    ASSERT_EQ(collection->Geometry(i, &member), S_OK);
    ole::HeldRef<IImportedGeometry> held(member);
    EXPECT_EQ(member, expected[i]) << i;
  }
  for (int32_t index : {-1, 4}) {
    IImportedGeometry* member = box.get();
    EXPECT_EQ(collection->Geometry(index, &member), E_INVALIDARG) << index;
    EXPECT_EQ(member, nullptr);
  }
  EXPECT_EQ(collection->Geometry(0, nullptr), E_POINTER);
  EXPECT_EQ(collection->Count(nullptr), E_POINTER);

  // Nothing but this library's shapes and envelopes joins: not null, not another collection.
  EXPECT_EQ(collection->Add(nullptr), E_POINTER);
  EXPECT_EQ(collection->Add(As<IImportedGeometry>(CollectionOf({}).get()).get()), E_INVALIDARG);
  EXPECT_EQ(collection->Add(As<IImportedGeometry>(collection.get()).get()), E_INVALIDARG);
  ASSERT_EQ(collection->Count(&count), S_OK);
  EXPECT_EQ(count, 4);
}

TEST(ShapeCollection, AnswersAsAGeometryOfItsMembers) {
  auto collection = Create<IShapeCollection>(CLSID_ShapeCollection);
  auto geometry = As<IImportedGeometry>(collection.get());
  ASSERT_TRUE(geometry);
  int32_t type = 0, dimension = 0;
  VARIANT_BOOL empty = VARIANT_FALSE;
  EXPECT_EQ(geometry->GeometryType(&type), S_OK);
  EXPECT_EQ(type, kGeometryCollection);
  EXPECT_EQ(geometry->IsEmpty(&empty), S_OK);
  EXPECT_EQ(empty, VARIANT_TRUE);
  EXPECT_TRUE(BoundsOf(geometry.get()).IsEmpty());

  // Empty members leave it empty; the dimension is the highest of the members'.
  auto point = MakePoint(9, -3);
  ASSERT_EQ(collection->Add(Create<IImportedGeometry>(CLSID_PolygonGeometry).get()), S_OK);
  EXPECT_EQ(geometry->IsEmpty(&empty), S_OK);
  EXPECT_EQ(empty, VARIANT_TRUE);
  ASSERT_EQ(collection->Add(point.get()), S_OK);
  ASSERT_EQ(collection->Add(Line({{{0, 0}, {4, 2}}}).get()), S_OK);
  EXPECT_EQ(geometry->IsEmpty(&empty), S_OK);
  EXPECT_EQ(empty, VARIANT_FALSE);
  EXPECT_EQ(geometry->Dimension(&dimension), S_OK);
  EXPECT_EQ(dimension, kDimension2);

  // The extent covers the members as they stand, in the collection's own spatial reference; the
  // members keep theirs.
  auto reference = MakeReference(u"EPSG:3857");
  ASSERT_EQ(geometry->SetSpatialReference(reference.get()), S_OK);
  IImportedShape* envelope = nullptr;
  ASSERT_EQ(geometry->Envelope(&envelope), S_OK);
  ole::HeldRef<IImportedShape> heldEnvelope(envelope);
  WKSEnvelope box = BoundsOf(envelope);
  EXPECT_EQ(box.XMin, 0);
  EXPECT_EQ(box.YMin, -3);
  EXPECT_EQ(box.XMax, 9);
  EXPECT_EQ(box.YMax, 2);
  ISpatialReference* held = nullptr;
  ASSERT_EQ(envelope->SpatialReference(&held), S_OK);
  EXPECT_EQ(held, reference.get());
  if (held) held->Release();
  ASSERT_EQ(point->SpatialReference(&held), S_OK);
  EXPECT_EQ(held, nullptr);
  ASSERT_EQ(As<IPointCoords>(point.get())->PutCoords(20, 30), S_OK);
  EXPECT_EQ(BoundsOf(geometry.get()).XMax, 20);

  // Members are shared, so the collection does not move them; SetEmpty drops them.
  EXPECT_EQ(geometry->Project(MakeReference(u"EPSG:4326").get()), E_NOTIMPL);
  EXPECT_EQ(geometry->SnapToSpatialReference(), E_NOTIMPL);
  EXPECT_EQ(geometry->SetEmpty(), S_OK);
  int32_t count = -1;
  EXPECT_EQ(collection->Count(&count), S_OK);
  EXPECT_EQ(count, 0);
}

TEST(ShapeCollection, UnionOfRectanglesCoversEachOnce) {
  const struct {
    const char* name;
    std::vector<WKSEnvelope> boxes;
    bool asEnvelopes;
    double area;
    int32_t outerRings;
  } cases[] = {
      {"overlapping", {{0, 0, 2, 2}, {1, 1, 3, 3}}, false, 7, 1},
      {"disjoint", {{0, 0, 1, 1}, {2, 2, 4, 4}}, false, 5, 2},
      {"nested", {{0, 0, 4, 4}, {1, 1, 2, 2}}, false, 16, 1},
      {"touching along an edge", {{0, 0, 1, 1}, {1, 0, 2, 1}}, false, 2, 1},
      {"one", {{5, 5, 6, 8}}, false, 3, 1},
      {"envelopes overlapping", {{0, 0, 2, 2}, {1, 1, 3, 3}}, true, 7, 1},
      {"a ring around a hole", {{0, 0, 3, 1}, {0, 2, 3, 3}, {0, 1, 1, 2}, {2, 1, 3, 2}}, false, 8, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto collection = Create<IShapeCollection>(CLSID_ShapeCollection);
    for (const WKSEnvelope& b : c.boxes) {
      auto member = c.asEnvelopes ? As<IImportedGeometry>(MakeEnvelope(b.XMin, b.YMin, b.XMax, b.YMax).get())
                                  : MakeBox(b.XMin, b.YMin, b.XMax, b.YMax);
      ASSERT_EQ(collection->Add(member.get()), S_OK);
    }
    auto united = UnionOf(collection.get());
    ASSERT_TRUE(united);
    int32_t type = 0;
    EXPECT_EQ(united->GeometryType(&type), S_OK);
    EXPECT_EQ(type, kGeometryPolygon);
    EXPECT_DOUBLE_EQ(AreaOf(united.get()), c.area);
    EXPECT_EQ(OuterRingsOf(united.get()), c.outerRings);
  }
}

// Random rectangles on a whole-number grid against a model: the cells of the grid they cover.
TEST(ShapeCollection, UnionAreaMatchesTheCoveredCellsOfRandomRectangles) {
  std::mt19937 random(51107);
  std::uniform_int_distribution<int> corner(0, 40), side(1, 12);
  for (int round = 0; round < 20; ++round) {
    auto collection = Create<IShapeCollection>(CLSID_ShapeCollection);
    std::set<std::pair<int, int>> cells;
    int rectangles = 1 + round * 3;
    for (int i = 0; i < rectangles; ++i) {
      int x = corner(random), y = corner(random), w = side(random), h = side(random);
      for (int cx = x; cx < x + w; ++cx)
        for (int cy = y; cy < y + h; ++cy) cells.insert({cx, cy});
      ASSERT_EQ(collection->Add(MakeBox(x, y, x + w, y + h).get()), S_OK);
    }
    auto united = UnionOf(collection.get());
    ASSERT_TRUE(united);
    EXPECT_NEAR(AreaOf(united.get()), double(cells.size()), 1e-9) << "round " << round;
  }
}

TEST(ShapeCollection, UnionTakesThisGeometrysTypeAndSpatialReferenceNotItsCoordinates) {
  // An empty collection gives the empty polygon.
  auto none = UnionOf(CollectionOf({}).get());
  ASSERT_TRUE(none);
  VARIANT_BOOL empty = VARIANT_FALSE;
  EXPECT_EQ(none->IsEmpty(&empty), S_OK);
  EXPECT_EQ(empty, VARIANT_TRUE);
  EXPECT_EQ(AreaOf(none.get()), 0);

  // A polygon of its own, in a spatial reference of its own: the result is the members' union, in
  // that spatial reference, whatever the members' references; the polygon itself is unchanged.
  auto self = MakeBox(100, 100, 200, 200);
  auto selfReference = MakeReference(u"EPSG:3857");
  ASSERT_EQ(self->SetSpatialReference(selfReference.get()), S_OK);
  auto member = MakeBox(0, 0, 2, 1);
  ASSERT_EQ(member->SetSpatialReference(MakeReference(u"EPSG:4326").get()), S_OK);
  auto united = UnionOf(CollectionOf({member.get(), Create<IImportedGeometry>(CLSID_PolygonGeometry).get()}).get(),
                        self.get());
  ASSERT_TRUE(united);
  EXPECT_DOUBLE_EQ(AreaOf(united.get()), 2);
  ISpatialReference* reference = nullptr;
  ASSERT_EQ(united->SpatialReference(&reference), S_OK);
  EXPECT_EQ(reference, selfReference.get());
  if (reference) reference->Release();
  EXPECT_DOUBLE_EQ(AreaOf(self.get()), 10000);

  // Polylines unite into a polyline (overlaps counted once); points into a multipoint of distinct
  // points; parts of another dimension are left out, and with them what of a line they cover (the
  // stretch along the box's edge, as Union with a polygon does).
  auto lines = UnionOf(CollectionOf({Line({{{0, 0}, {4, 0}}}).get(), Line({{{2, 0}, {6, 0}}}).get(),
                                     MakeBox(0, 0, 1, 1).get()})
                           .get(),
                       Line({}).get());
  ASSERT_TRUE(lines);
  double length = 0;
  ASSERT_EQ(As<ICurveShape>(lines.get())->Length(&length), S_OK);
  EXPECT_DOUBLE_EQ(length, 5);
  auto points = UnionOf(CollectionOf({MakePoint(1, 1).get(), MakeMultipoint({{1, 1}, {2, 2}}).get()}).get(),
                        MakePoint(0, 0).get());
  ASSERT_TRUE(points);
  int32_t type = 0, count = 0;
  EXPECT_EQ(points->GeometryType(&type), S_OK);
  EXPECT_EQ(type, kGeometryMultipoint);
  EXPECT_EQ(As<IPointSequence>(points.get())->PointCount(&count), S_OK);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(PartsOf(UnionOf(CollectionOf({MakeBox(0, 0, 1, 1).get()}).get(), Line({}).get()).get()), 0);
}

// A Z-aware rectangle with `z` at every vertex.
ole::HeldRef<IImportedGeometry> ZBox(double xMin, double yMin, double xMax, double yMax, double z) {
  auto box = MakeBox(xMin, yMin, xMax, yMax);
  EXPECT_EQ(As<IZAwareGeometry>(box.get())->SetZAware(VARIANT_TRUE), S_OK);
  auto vertices = As<IPointSequence>(box.get());
  int32_t count = 0;
  EXPECT_EQ(vertices->PointCount(&count), S_OK);
  for (int32_t i = 0; i < count; ++i) {
    IPointCoords* vertex = nullptr;
    EXPECT_EQ(vertices->Point(i, &vertex), S_OK);
    ole::HeldRef<IPointCoords> held(vertex);
    EXPECT_EQ(vertex->SetZ(z), S_OK);
    EXPECT_EQ(vertices->UpdatePoint(i, vertex), S_OK);
  }
  return box;
}

// Result vertices take Z from the first member beneath them when this geometry is Z-aware.
TEST(ShapeCollection, UnionCarriesZOfTheMembersBeneath) {
  auto collection = CollectionOf({ZBox(0, 0, 2, 2, 1).get(), ZBox(1, 1, 3, 3, 2).get()});
  auto aware = Create<IImportedGeometry>(CLSID_PolygonGeometry);
  ASSERT_EQ(As<IZAwareGeometry>(aware.get())->SetZAware(VARIANT_TRUE), S_OK);
  auto united = UnionOf(collection.get(), aware.get());
  ASSERT_TRUE(united);
  auto vertices = As<IPointSequence>(united.get());
  int32_t count = 0;
  ASSERT_EQ(vertices->PointCount(&count), S_OK);
  ASSERT_GT(count, 0);
  for (int32_t i = 0; i < count; ++i) {
    IPointCoords* vertex = nullptr;
    ASSERT_EQ(vertices->Point(i, &vertex), S_OK);
    ole::HeldRef<IPointCoords> held(vertex);
    XY xy = CoordsOf(vertex);
    double z = 0;
    ASSERT_EQ(vertex->Z(&z), S_OK);
    bool onFirst = xy.x == 0 || xy.y == 0 || ((xy.x == 2 || xy.y == 2) && xy.x <= 2 && xy.y <= 2);
    EXPECT_EQ(z, onFirst ? 1 : 2) << xy.x << ", " << xy.y;
  }
  VARIANT_BOOL flag = VARIANT_TRUE;
  auto plain = UnionOf(collection.get());
  ASSERT_EQ(As<IZAwareGeometry>(plain.get())->ZAware(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_FALSE);
}

TEST(ShapeCollection, UnionRefusals) {
  auto polygon = As<IGeometryOverlay>(Create<IImportedGeometry>(CLSID_PolygonGeometry).get());
  auto good = CollectionOf({MakeBox(0, 0, 1, 1).get()});
  IImportedGeometry* result = nullptr;
  EXPECT_EQ(polygon->UnionCollection(good.get(), nullptr), E_POINTER);
  auto sentinel = MakePoint(0, 0);
  result = sentinel.get();
  EXPECT_EQ(polygon->UnionCollection(nullptr, &result), E_POINTER);
  EXPECT_EQ(result, nullptr);

  // A collection of another library: read through its interface; a member that is no shape of
  // this library, or a failing read, ends the union with its code.
  ole::HeldRef<ListedShapes> listed(ListedShapes::Create());
  listed->Add(MakeBox(0, 0, 1, 1).get());
  auto united = UnionOf(listed.get());
  ASSERT_TRUE(united);
  EXPECT_DOUBLE_EQ(AreaOf(united.get()), 1);
  listed->Add(As<IImportedGeometry>(CollectionOf({}).get()).get());
  EXPECT_EQ(polygon->UnionCollection(listed.get(), &result), E_INVALIDARG);
  EXPECT_EQ(result, nullptr);
  listed->failAt = 0;
  EXPECT_EQ(polygon->UnionCollection(listed.get(), &result), E_UNEXPECTED);
  EXPECT_EQ(result, nullptr);

  // Members GEOS cannot take: a ring of two vertices, coordinates beyond its range (with error
  // information against the overlay interface).
  auto flatRing = MakeShape(CLSID_PolygonGeometry, {{{1, 1}, {2, 2}}});
  EXPECT_EQ(polygon->UnionCollection(CollectionOf({MakeBox(0, 0, 1, 1).get(), flatRing.get()}).get(), &result), E_FAIL);
  EXPECT_EQ(result, nullptr);
  SetErrorInfo(0, nullptr);
  auto huge = MakeBox(0, 0, 2e200, 2e200);
  EXPECT_EQ(polygon->UnionCollection(CollectionOf({MakeBox(0, 0, 1, 1).get(), huge.get()}).get(), &result), E_FAIL);
  EXPECT_EQ(result, nullptr);
  IErrorInfo* info = nullptr;
  ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
  ole::HeldRef<IErrorInfo> heldInfo(info);
  GUID failing{};
  ASSERT_TRUE(info);
  EXPECT_EQ(info->GetGUID(&failing), S_OK);
  EXPECT_EQ(failing, IID_IGeometryOverlay);
}

}  // namespace shape_collection_test
}  // namespace geometry_test
