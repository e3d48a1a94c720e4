// The segments of polygons and the ring class (shape_geometry_segments.cpp, shape_geometry.cpp).
#include <vector>

#include "geometry/hit_test.h"
#include "geometry/overlay.h"
#include "geometry_fixture.h"

namespace geometry_test {
namespace ring_geometry_test {
namespace {

ole::HeldRef<ISegmentSequence> Segments(IUnknown* g) { return As<ISegmentSequence>(g); }

ole::HeldRef<IImportedGeometry> Polygon(std::initializer_list<Part> rings) {
  return MakeShape(CLSID_PolygonGeometry, rings);
}

// Fills a ring by copying a polygon of one ring into it, which also exercises CopyFrom between the
// two classes. A failed copy is recorded, but the ring is still returned, so later checks may fail
// as a consequence.
ole::HeldRef<IImportedGeometry> Ring(const Part& vertices) {
  auto ring = Create<IImportedGeometry>(CLSID_RingGeometry);
  EXPECT_EQ(As<IDuplicable>(ring.get())->CopyFrom(Polygon({vertices}).get()), S_OK);
  return ring;
}

// A closed ring of n listed vertices has n - 1 segments, as the last vertex repeats the first: 5
// and 4 vertices give 4 + 3 = 7. The segment index starts again at 0 with the second ring.
TEST(RingGeometry, PolygonSegmentsRunRingByRing) {
  auto polygon = Polygon({{{0, 0}, {0, 4}, {4, 4}, {4, 0}, {0, 0}}, {{1, 1}, {2, 1}, {2, 2}, {1, 1}}});
  int32_t count = 0;
  ASSERT_EQ(Segments(polygon.get())->SegmentCount(&count), S_OK);
  EXPECT_EQ(count, 7);
  ISegmentCursor* cursor = nullptr;
  ASSERT_EQ(Segments(polygon.get())->EnumSegments(VARIANT_TRUE, &cursor), S_OK);
  ole::HeldRef<ISegmentCursor> held(cursor);
  const struct {
    int32_t part, index;
    Part vertices;
  } walk[] = {{0, 0, {{0, 0}, {0, 4}}}, {0, 1, {{0, 4}, {4, 4}}}, {0, 2, {{4, 4}, {4, 0}}}, {0, 3, {{4, 0}, {0, 0}}},
              {1, 0, {{1, 1}, {2, 1}}}, {1, 1, {{2, 1}, {2, 2}}}, {1, 2, {{2, 2}, {1, 1}}}};
  std::vector<ole::HeldRef<ICurveShape>> kept;  // segments stay valid after the cursor moves on
  for (const auto& w : walk) {
    ICurveShape* segment = nullptr;
    int32_t part = -1, index = -1;
    ASSERT_EQ(cursor->Next(&segment, &part, &index), S_OK);
    kept.emplace_back(segment);
    EXPECT_EQ(part, w.part);
    EXPECT_EQ(index, w.index);
  }
  // Compared after the walk has ended: had the cursor reused one object, every entry would now
  // show the last segment, (2, 2) to (1, 1).
  for (size_t i = 0; i < kept.size(); ++i) ExpectVertices(kept[i].get(), {walk[i].vertices});

  // Set from an envelope, a polygon stays a polygon: the rectangle's clockwise ring.
  ASSERT_EQ(Segments(polygon.get())->SetFromEnvelope(MakeEnvelope(0, 0, 2, 3).get()), S_OK);
  // 2 by 3. Both earlier rings are gone, the smaller one included.
  EXPECT_DOUBLE_EQ(AreaOf(polygon.get()), 6);
  ExpectVertices(polygon.get(), {{{0, 0}, {0, 3}, {2, 3}, {2, 0}, {0, 0}}});

  // A ring's segments replace segments of a polygon's ring.
  auto box = Polygon({{{0, 0}, {0, 4}, {4, 4}, {4, 0}, {0, 0}}});
  ISegmentSequence* notch = nullptr;
  // Takes the first two segments, (0, 4) to (2, 2) to (4, 4), and leaves out the one that closes
  // the ring.
  ASSERT_EQ(Segments(Ring({{0, 4}, {2, 2}, {4, 4}}).get())->CopySegments(0, 2, &notch), S_OK);
  ole::HeldRef<ISegmentSequence> heldNotch(notch);
  // Segment 1 of the box is its top side, (0, 4) to (4, 4). The notch starts and ends at the same
  // two vertices, so the ring stays closed.
  ASSERT_EQ(Segments(box.get())->ReplaceSegments(1, 1, notch), S_OK);
  ExpectVertices(box.get(), {{{0, 0}, {0, 4}, {2, 2}, {4, 4}, {4, 0}, {0, 0}}});
  // The square's 16 less the notch, a triangle of base 4 and height 2: 16 - 4 = 12.
  EXPECT_DOUBLE_EQ(AreaOf(box.get()), 12);
}

// A ring counts as a closed curve and not as an area: its dimension is 1, and it answers the curve
// and segment interfaces but not those for parts, polygons or surfaces. The area appears once the
// ring is added to a polygon.
TEST(RingGeometry, RingIsOnePartOfAPolygon) {
  auto ring = Ring({{0, 0}, {0, 3}, {4, 3}, {4, 0}, {0, 0}});
  int32_t type = 0, dimension = 0;
  EXPECT_EQ(ring->GeometryType(&type), S_OK);
  EXPECT_EQ(ring->Dimension(&dimension), S_OK);
  EXPECT_EQ(type, kGeometryRing);
  EXPECT_EQ(dimension, kDimension1);
  CLSID clsid{};
  EXPECT_EQ(As<IPersist>(ring.get())->GetClassID(&clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_RingGeometry);
  for (const IID& iid : {IID_ICurveShape, IID_IPointSequence, IID_ISegmentSequence, IID_ISegmentConstruction,
                         IID_IShapeHitTest, IID_IShapeBuffer})
    EXPECT_TRUE(Answers(ring.get(), iid));
  for (const IID& iid : {IID_IGeometryParts, IID_IPolygonShape, IID_ISurfaceGeometry, IID_IPolylineShape,
                         IID_ICurveConstruction, IID_IPointCoords})
    EXPECT_FALSE(Answers(ring.get(), iid));

  double length = 0;
  EXPECT_EQ(As<ICurveShape>(ring.get())->Length(&length), S_OK);
  // Twice 3 plus twice 4, with the closing side counted.
  EXPECT_DOUBLE_EQ(length, 14);
  VARIANT_BOOL closed = VARIANT_FALSE;
  EXPECT_EQ(As<ICurveShape>(ring.get())->IsClosed(&closed), S_OK);
  EXPECT_EQ(closed, VARIANT_TRUE);

  // A ring is one run: a second ring, a gap or a polyline is refused and nothing changes.
  EXPECT_EQ(As<IDuplicable>(ring.get())->CopyFrom(Polygon({{{0, 0}, {0, 1}, {1, 0}, {0, 0}}, {{5, 5}, {5, 6}, {6, 5}, {5, 5}}}).get()),
            E_INVALIDARG);
  // The segment starts at (9, 9) while the ring ends at (0, 0), so appending it would leave a gap.
  EXPECT_EQ(Segments(ring.get())->AppendSegments(Segments(Line({{{9, 9}, {8, 8}}}).get()).get()), E_INVALIDARG);
  // Loading from bytes is another way in and has to keep the same rule as CopyFrom.
  EXPECT_EQ(ImportBytes(ring.get(), ExportBytes(Polygon({{{0, 0}, {0, 1}, {1, 0}, {0, 0}}, {{5, 5}, {5, 6}, {6, 5}, {5, 5}}}).get())),
            E_INVALIDARG);
  EXPECT_EQ(ImportBytes(ring.get(), ExportBytes(Line({{{0, 0}, {1, 1}}}).get())), E_INVALIDARG);
  // One comparison after the four refusals: whichever of them had changed the ring, it would show
  // here.
  ExpectVertices(ring.get(), {{{0, 0}, {0, 3}, {4, 3}, {4, 0}, {0, 0}}});

  // Rings build polygons part by part.
  auto polygon = Polygon({});
  ASSERT_EQ(As<IGeometryParts>(polygon.get())->AddPart(ring.get()), S_OK);
  // The ring's 4 by 3 rectangle, now measured as a polygon's area.
  EXPECT_DOUBLE_EQ(AreaOf(polygon.get()), 12);
}

}  // namespace
}  // namespace ring_geometry_test
}  // namespace geometry_test
