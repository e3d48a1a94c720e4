// Segments of polylines and paths, the path class, the stretched construction of a path and hit
// tests (shape_geometry_segments.cpp, shape_segments.cpp).
#include <cmath>
#include <functional>
#include <random>
#include <utility>
#include <vector>

#include "geometry/awareness.h"
#include "geometry/hit_test.h"
#include "geometry/overlay.h"
#include "geometry/proximity.h"
#include "geometry/transform.h"
#include "geometry_fixture.h"

namespace geometry_test {
namespace {

// The returned holder is a temporary that lives to the end of the full expression, so a chained
// call such as Segments(x)->SegmentCount(...) runs while the interface is still held.
ole::HeldRef<ISegmentSequence> Segments(IUnknown* g) { return As<ISegmentSequence>(g); }

// The count starts at -1, which no shape can have, so a failed call is not mistaken for a shape
// without segments.
int32_t SegmentCountOf(IUnknown* g) {
  int32_t count = -1;
  EXPECT_EQ(Segments(g)->SegmentCount(&count), S_OK);
  return count;
}

// A polyline with Z values (0, 0, z0) (10, 0, z1), Z-aware.
ole::HeldRef<IImportedGeometry> ZLine(double z0, double z1) {
  // The Z values come in through import bytes because the XY lists that Line takes have no room
  // for them. The two vertices are also the corners of the line's bounds, hence the repeated
  // coordinates.
  return FromBytes(CLSID_LineGeometry, ByteWriter().Int32(13).Doubles({0, 0, 10, 0}).Int32(1).Int32(2).Int32(0)
                                           .Doubles({0, 0, 10, 0}).Doubles({z0, z1, z0, z1}).Take());
}

// Segment indices run on across the parts, and nothing joins the end of one part to the start of
// the next. Five vertices in parts of three and two therefore give 2 + 1 = 3 segments.
TEST(ShapeGeometrySegments, SegmentsReadAndCopyAcrossParts) {
  auto line = Line({{{0, 0}, {1, 0}, {2, 0}}, {{5, 5}, {6, 5}}});
  EXPECT_EQ(SegmentCountOf(line.get()), 3);
  ICurveShape* segment = nullptr;
  // Index 2 passes the two segments of the first part and lands on the first segment of the
  // second, (5,5) to (6,5).
  ASSERT_EQ(Segments(line.get())->Segment(2, &segment), S_OK);
  ole::HeldRef<ICurveShape> held(segment);
  ExpectVertices(Segment({5, 5}, {6, 5}).get(), VerticesOf(segment));
  CLSID clsid{};
  // A segment handed out is an object of its own class, with a class ID that is not that of the
  // polyline it was read from.
  EXPECT_EQ(As<IPersist>(segment)->GetClassID(&clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_ExternalSingletonClass);
  // The index equals the count, so it is the first one out of range. The out pointer must be
  // cleared as well; the earlier segment stays owned by its holder, so overwriting the raw pointer
  // loses nothing.
  EXPECT_EQ(Segments(line.get())->Segment(3, &segment), E_INVALIDARG);
  EXPECT_EQ(segment, nullptr);

  // A run may cross a part boundary, and the copy keeps that boundary: index 1 with count 2 gives
  // two parts. A count of 0 at the index just past the end is a valid empty run, while index 2
  // with count 2 would need 4 segments where there are 3.
  const struct {
    int32_t index, count;
    HRESULT answer;
    std::vector<Part> expected;
  } copies[] = {
      {1, 2, S_OK, {{{1, 0}, {2, 0}}, {{5, 5}, {6, 5}}}},
      {0, 2, S_OK, {{{0, 0}, {1, 0}, {2, 0}}}},
      {3, 0, S_OK, {}},
      {2, 2, E_INVALIDARG, {}},
      {-1, 1, E_INVALIDARG, {}},
  };
  for (const auto& c : copies) {
    SCOPED_TRACE(c.index);
    ISegmentSequence* copy = nullptr;
    ASSERT_EQ(Segments(line.get())->CopySegments(c.index, c.count, &copy), c.answer);
    // The pointer starts as null and is put in a holder before the answer is looked at, so rows
    // that are refused and rows that succeed share one path for releasing.
    ole::HeldRef<ISegmentSequence> heldCopy(copy);
    if (c.answer == S_OK) ExpectVertices(copy, c.expected);
  }

  // A cursor walks a copy: later edits of the line do not reach it.
  ISegmentCursor* cursor = nullptr;
  ASSERT_EQ(Segments(line.get())->EnumSegments(VARIANT_TRUE, &cursor), S_OK);
  ole::HeldRef<ISegmentCursor> heldCursor(cursor);
  // The line is overwritten between making the cursor and the first step. A cursor reading the
  // line itself would now return sides of the envelope instead of the segments listed below.
  ASSERT_EQ(Segments(line.get())->SetFromEnvelope(MakeEnvelope(0, 0, 1, 1).get()), S_OK);
  // The cursor reports a segment's index within its part, unlike Segment, whose index runs over
  // the whole sequence. The segment (5,5) to (6,5) is index 2 there, but part 1, index 0 here.
  const struct {
    int32_t part, index;
    Part vertices;
  } walk[] = {{0, 0, {{0, 0}, {1, 0}}}, {0, 1, {{1, 0}, {2, 0}}}, {1, 0, {{5, 5}, {6, 5}}}};
  for (const auto& w : walk) {
    int32_t part = -1, index = -1;
    ASSERT_EQ(cursor->Next(&segment, &part, &index), S_OK);
    ole::HeldRef<ICurveShape> next(segment);
    EXPECT_EQ(part, w.part);
    EXPECT_EQ(index, w.index);
    ExpectVertices(segment, {w.vertices});
  }
  int32_t part = 0, index = 0;
  // The end of the walk is S_FALSE, which counts as a success code, so a loop has to compare with
  // S_OK or look at the null segment to stop.
  EXPECT_EQ(cursor->Next(&segment, &part, &index), S_FALSE);
  EXPECT_EQ(segment, nullptr);
  EXPECT_EQ(part, -1);
  // An envelope becomes one closed part of five vertices: it starts at the lower left corner, goes
  // up first and repeats the first vertex at the end.
  ExpectVertices(line.get(), {{{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}}});
}

// Each row applies one edit to a shape made for it and checks the answer, the vertices and the
// change flag. A polyline opens a new part where runs do not meet; a path has a single run, so the
// same situation makes it refuse the edit.
TEST(ShapeGeometrySegments, RunsJoinWhereTheyMeetAndPathsRefuseGaps) {
  using Edit = std::function<HRESULT(ISegmentSequence*, ISegmentSequence*)>;
  Edit append = [](ISegmentSequence* s, ISegmentSequence* source) { return s->AppendSegments(source); };
  Edit insert = [](ISegmentSequence* s, ISegmentSequence* source) { return s->InsertSegmentsAtStart(source); };
  // The returned closure captures start and count by value, because it is stored in the table and
  // called after replace has returned.
  auto replace = [](int32_t start, int32_t count) {
    return Edit([=](ISegmentSequence* s, ISegmentSequence* source) { return s->ReplaceSegments(start, count, source); });
  };
  // This and path are functions rather than shapes, so that each row edits a shape of its own and
  // no edit carries over to the next row.
  auto twoParts = [] { return Line({{{0, 0}, {1, 0}, {2, 0}}, {{5, 5}, {6, 5}}}); };
  auto path = [] { return MakePath({{0, 0}, {1, 0}, {2, 0}}); };
  // Replacing 2 segments from index 1 in twoParts removes (1,0)-(2,0) and (5,5)-(6,5). The source
  // starts at (1,0), where the rest of the first part ends, so one part results. In the row with a
  // second part, the source's parts even touch at (-1,0), yet a path still refuses them. Removing
  // the middle of three segments is refused because it would leave two separate runs.
  const struct {
    const char* name;
    std::function<ole::HeldRef<IImportedGeometry>()> make;
    Edit edit;
    ole::HeldRef<IImportedGeometry> source;
    HRESULT answer;
    std::vector<Part> expected;  // unchanged on failure
  } cases[] = {
      {"append continuing the last part", twoParts, append, Line({{{6, 5}, {7, 5}}}), S_OK,
       {{{0, 0}, {1, 0}, {2, 0}}, {{5, 5}, {6, 5}, {7, 5}}}},
      {"append apart starts a part", twoParts, append, Line({{{9, 9}, {9, 10}}}), S_OK,
       {{{0, 0}, {1, 0}, {2, 0}}, {{5, 5}, {6, 5}}, {{9, 9}, {9, 10}}}},
      {"insert before the first part", twoParts, insert, Line({{{-1, 0}, {0, 0}}}), S_OK,
       {{{-1, 0}, {0, 0}, {1, 0}, {2, 0}}, {{5, 5}, {6, 5}}}},
      {"replace one segment by two", twoParts, replace(1, 1), Line({{{1, 0}, {1.5, 1}, {2, 0}}}), S_OK,
       {{{0, 0}, {1, 0}, {1.5, 1}, {2, 0}}, {{5, 5}, {6, 5}}}},
      {"replace a run across parts", twoParts, replace(1, 2), Line({{{1, 0}, {6, 5}}}), S_OK,
       {{{0, 0}, {1, 0}, {6, 5}}}},
      {"remove the last segment of a part", twoParts, replace(1, 1), Line({}), S_OK,
       {{{0, 0}, {1, 0}}, {{5, 5}, {6, 5}}}},
      {"replace beyond the segments", twoParts, replace(2, 2), Line({}), E_INVALIDARG,
       {{{0, 0}, {1, 0}, {2, 0}}, {{5, 5}, {6, 5}}}},
      {"path appends a joining run", path, append, MakePath({{2, 0}, {3, 1}}), S_OK, {{{0, 0}, {1, 0}, {2, 0}, {3, 1}}}},
      {"path refuses a gap", path, append, Line({{{9, 9}, {9, 10}}}), E_INVALIDARG, {{{0, 0}, {1, 0}, {2, 0}}}},
      {"path refuses a second part", path, insert, Line({{{-2, 0}, {-1, 0}}, {{-1, 0}, {0, 0}}}), E_INVALIDARG,
       {{{0, 0}, {1, 0}, {2, 0}}}},
      {"path refuses a hole", [] { return MakePath({{0, 0}, {1, 0}, {2, 0}, {3, 0}}); }, replace(1, 1), Line({}),
       E_INVALIDARG, {{{0, 0}, {1, 0}, {2, 0}, {3, 0}}}},
      {"path drops its first segment", path, replace(0, 1), Line({}), S_OK, {{{1, 0}, {2, 0}}}},
      {"path replaces its first segment", path, replace(0, 1), Line({{{0, 0}, {0.5, 1}, {1, 0}}}), S_OK,
       {{{0, 0}, {0.5, 1}, {1, 0}, {2, 0}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto shape = c.make();
    // Building the shape may already have set the flag. Clearing it here makes the value read
    // below tell about this edit alone.
    As<IGeometryChangeFlag>(shape.get())->SetChanged(VARIANT_FALSE);
    EXPECT_EQ(c.edit(Segments(shape.get()).get(), Segments(c.source.get()).get()), c.answer);
    ExpectVertices(shape.get(), c.expected);
    VARIANT_BOOL changed = VARIANT_FALSE;
    As<IGeometryChangeFlag>(shape.get())->Changed(&changed);
    // The flag must follow the answer both ways: a successful edit sets it, and a refused one
    // leaves it clear along with the vertices.
    EXPECT_EQ(changed == VARIANT_TRUE, c.answer == S_OK);
  }
  auto line = Line({{{0, 0}, {1, 0}}});
  // Target and source are the same object, so the segments must be taken as they were before the
  // edit. The line ends at (1,0) and starts at (0,0); these do not meet, so its copy becomes a
  // second part.
  EXPECT_EQ(Segments(line.get())->AppendSegments(Segments(line.get()).get()), S_OK);
  ExpectVertices(line.get(), {{{0, 0}, {1, 0}}, {{0, 0}, {1, 0}}});
  EXPECT_EQ(Segments(line.get())->AppendSegments(nullptr), E_POINTER);
  EXPECT_EQ(Segments(line.get())->SetFromEnvelope(nullptr), E_POINTER);
}

// A path shares the segment, vertex and hit test interfaces with a polyline but has no parts of
// its own. The test then moves it through the ways in and out: copying, export and import, saving,
// and being added to a polyline.
TEST(ShapeGeometrySegments, PathIsOneRunOfVertices) {
  auto path = MakePath({{0, 0}, {3, 4}});
  int32_t type = 0, dimension = 0;
  EXPECT_EQ(path->GeometryType(&type), S_OK);
  EXPECT_EQ(path->Dimension(&dimension), S_OK);
  EXPECT_EQ(type, kGeometryPath);
  EXPECT_EQ(dimension, kDimension1);
  for (const IID& iid : {IID_ICurveShape, IID_IPointSequence, IID_ISegmentSequence, IID_ICurveConstruction,
                         IID_ISegmentConstruction, IID_IShapeHitTest, IID_IShapeTransform, IID_IShapeRelations})
    EXPECT_TRUE(Answers(path.get(), iid));
  // The interface for parts must be absent rather than answer with one part, since callers tell
  // the classes apart by asking for interfaces.
  for (const IID& iid : {IID_IGeometryParts, IID_IPolylineShape, IID_IGeometryOverlay, IID_IPointCoords})
    EXPECT_FALSE(Answers(path.get(), iid));
  // Which interfaces answer depends on the class and not on the content, so an empty line is
  // enough here.
  EXPECT_TRUE(Answers(Line({}).get(), IID_ISegmentConstruction));
  EXPECT_TRUE(Answers(Line({}).get(), IID_ICurveConstruction));
  // A polygon has segments but cannot be built by stretching, so it answers for ISegmentSequence
  // and not for ICurveConstruction.
  EXPECT_FALSE(Answers(MakeBox(0, 0, 1, 1).get(), IID_ICurveConstruction));
  EXPECT_TRUE(Answers(MakeBox(0, 0, 1, 1).get(), IID_ISegmentSequence));

  // Filled from a polyline of one part, as callers fill a path from a polyline's part.
  auto reference = MakeReference(u"EPSG:4326");
  auto onePart = Line({{{1, 1}, {2, 2}, {3, 1}}});
  onePart->SetSpatialReference(reference.get());
  // Copying between two classes works here because a polyline of one part holds just what a path
  // can hold.
  EXPECT_EQ(As<IDuplicable>(path.get())->CopyFrom(onePart.get()), S_OK);
  ExpectVertices(path.get(), {{{1, 1}, {2, 2}, {3, 1}}});
  ISpatialReference* held = nullptr;
  EXPECT_EQ(path->SpatialReference(&held), S_OK);
  ole::HeldRef<ISpatialReference> heldReference(held);
  // The path ends up with the very same spatial reference object as the polyline, so the pointers
  // can be compared.
  EXPECT_EQ(held, reference.get());
  // The two refusals differ: a polyline is an accepted class but has one part too many, giving
  // E_INVALIDARG, while a polygon is the wrong class, giving E_FAIL. Neither may disturb the
  // vertices already there, which the check after them proves.
  EXPECT_EQ(As<IDuplicable>(path.get())->CopyFrom(Line({{{0, 0}, {1, 0}}, {{5, 5}, {6, 6}}}).get()), E_INVALIDARG);
  EXPECT_EQ(As<IDuplicable>(path.get())->CopyFrom(MakeBox(0, 0, 1, 1).get()), E_FAIL);
  ExpectVertices(path.get(), {{{1, 1}, {2, 2}, {3, 1}}});

  // Stored as a polyline of one part; a polyline of two parts is refused.
  Bytes bytes = ExportBytes(path.get());
  // The exported bytes do not record that they came from a path. The class that imports them
  // decides what is made, which is why the import below names the class itself.
  EXPECT_EQ(bytes, ExportBytes(onePart.get()));
  auto imported = FromBytes(CLSID_ImportedShapeClass, bytes);
  ExpectVertices(imported.get(), {{{1, 1}, {2, 2}, {3, 1}}});
  EXPECT_EQ(ImportBytes(imported.get(), ExportBytes(Line({{{0, 0}, {1, 0}}, {{5, 5}, {6, 6}}}).get())), E_INVALIDARG);
  // Saving as an object is a separate road from the exported bytes: the loaded object must compare
  // equal to a path.
  auto loaded = RoundTrip(path.get());
  EXPECT_TRUE(ContentEqual(loaded.get(), path.get()));

  // A polyline takes a path as a part.
  auto line = Line({{{9, 9}, {9, 10}}});
  // The path's run becomes one more part after (9,9)-(9,10), with its vertices in the same order.
  EXPECT_EQ(As<IGeometryParts>(line.get())->AddPart(path.get()), S_OK);
  ExpectVertices(line.get(), {{{9, 9}, {9, 10}}, {{1, 1}, {2, 2}, {3, 1}}});
}

// The flags are (keepFromEnd, extendAtFrom, extendAtTo). The source runs (0,0) (10,0) (10,10).
TEST(ShapeGeometrySegments, EachConstructionFlag) {
  // The kept end stays fixed and the other moves to the point. When stretching, the inner vertex,
  // midway along the source, takes half the shift: the to end going from (10,10) to (20,10) shifts
  // by (10,0), so (10,0) becomes (15,0). With the moving end's extension flag set and the point on
  // the line of the end segment, short of passing the inner vertex, just the end vertex changes.
  // Point (10,-5) is on that line but beyond (10,0), so it stretches: half of (0,-15) gives
  // (10,-7.5).
  const struct {
    const char* name;
    bool keepFromEnd, extendAtFrom, extendAtTo;
    XY point;
    Part expected;
  } cases[] = {
      {"to end moves, stretched", true, false, false, {20, 10}, {{0, 0}, {15, 0}, {20, 10}}},
      {"from end moves, stretched", false, false, false, {-5, 0}, {{-5, 0}, {7.5, 0}, {10, 10}}},
      {"from end extended along its segment", false, true, true, {-5, 0}, {{-5, 0}, {10, 0}, {10, 10}}},
      {"extension at the end that stays is not read", false, false, true, {-5, 0}, {{-5, 0}, {7.5, 0}, {10, 10}}},
      {"to end extended along its segment", true, false, true, {10, 15}, {{0, 0}, {10, 0}, {10, 15}}},
      {"to end shortened along its segment", true, false, true, {10, 5}, {{0, 0}, {10, 0}, {10, 5}}},
      {"past the inner vertex it stretches", true, false, true, {10, -5}, {{0, 0}, {10, -7.5}, {10, -5}}},
      {"off the segment's line it stretches", true, false, true, {11, 15}, {{0, 0}, {10.5, 2.5}, {11, 15}}},
      {"to end moves without its extension flag", true, true, false, {10, 15}, {{0, 0}, {10, 2.5}, {10, 15}}},
  };
  // VARIANT_TRUE is -1 and not 1, so a bool needs this translation instead of a cast.
  auto flag = [](bool b) { return b ? VARIANT_TRUE : VARIANT_FALSE; };
  // The same three vertices are given once as a path and once as a polyline. The expected results
  // do not depend on which one is the source, so the table is shared.
  auto sources = {MakePath({{0, 0}, {10, 0}, {10, 10}}), Line({{{0, 0}, {10, 0}, {10, 10}}})};
  // A path or a polyline (an edge's curve) is built; the source may be the curve itself.
  for (const CLSID* made : {&CLSID_ImportedShapeClass, &CLSID_LineGeometry})
  for (const auto& source : sources)
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      // The target is new for each combination, so a result cannot be left over from the row
      // before.
      auto path = Create<ICurveConstruction>(*made);
      ASSERT_EQ(path->ConstructStretched(As<ISegmentConstruction>(source.get()).get(), flag(c.keepFromEnd),
                                         flag(c.extendAtFrom), flag(c.extendAtTo), PointCoordsAt(c.point.x, c.point.y).get()),
                S_OK);
      ExpectVertices(path.get(), {c.expected});
    }

  // The caller's road: the first part of a polyline with Z as the source, the point with a Z.
  auto zLine = ZLine(1, 2);
  IImportedGeometry* part = nullptr;
  ASSERT_EQ(As<IGeometryParts>(zLine.get())->Part(0, &part), S_OK);
  ole::HeldRef<IImportedGeometry> first(part);
  auto point = PointCoordsAt(10, 5);
  point->SetZ(7);
  // Here the curve is both source and target, so its old vertices must be read before the result
  // is written over them. The outcome is the same as in the first row of the table.
  auto self = Line({{{0, 0}, {10, 0}, {10, 10}}});
  ASSERT_EQ(As<ICurveConstruction>(self.get())->ConstructStretched(As<ISegmentConstruction>(self.get()).get(), VARIANT_TRUE,
                                                                  VARIANT_FALSE, VARIANT_FALSE, PointCoordsAt(20, 10).get()),
            S_OK);
  ExpectVertices(self.get(), {{{0, 0}, {15, 0}, {20, 10}}});
  auto path = Create<ICurveConstruction>(CLSID_ImportedShapeClass);
  // The source runs from (0,0) to (10,0) with Z 1 and 2. Its to end moves to (10,5), and the Z of
  // 7 set on the point should arrive with it.
  ASSERT_EQ(path->ConstructStretched(As<ISegmentConstruction>(part).get(), VARIANT_TRUE, VARIANT_FALSE, VARIANT_FALSE,
                                     point.get()),
            S_OK);
  // The new path was not made Z-aware by the test; it becomes so through the construction from a
  // Z-aware source.
  VARIANT_BOOL zAware = VARIANT_FALSE;
  EXPECT_EQ(As<IZAwareGeometry>(path.get())->ZAware(&zAware), S_OK);
  EXPECT_EQ(zAware, VARIANT_TRUE);
  IPointCoords* end = nullptr;
  ASSERT_EQ(As<ICurveShape>(path.get())->ToPoint(&end), S_OK);
  ole::HeldRef<IPointCoords> heldEnd(end);
  double z = 0;
  EXPECT_EQ(end->Z(&z), S_OK);
  // An exact comparison fits because the end takes the point's Z as given. The source's own Z
  // there was 2, so a Z kept from the source would fail.
  EXPECT_EQ(z, 7);

  // The refusals below run on the path that already holds a result: a source of two parts, a
  // source of one vertex and so no segment, an empty point, and a null source. The vertices
  // checked after them must still be (0,0) and (10,5).
  auto twoParts = Line({{{0, 0}, {1, 0}}, {{5, 5}, {6, 6}}});
  EXPECT_EQ(path->ConstructStretched(As<ISegmentConstruction>(twoParts.get()).get(), VARIANT_TRUE, VARIANT_FALSE,
                                     VARIANT_FALSE, point.get()),
            E_INVALIDARG);
  EXPECT_EQ(path->ConstructStretched(As<ISegmentConstruction>(MakePath({{1, 1}}).get()).get(), VARIANT_TRUE,
                                     VARIANT_FALSE, VARIANT_FALSE, point.get()),
            E_INVALIDARG);
  EXPECT_EQ(path->ConstructStretched(As<ISegmentConstruction>(Segment({0, 0}, {1, 1}).get()).get(), VARIANT_TRUE,
                                     VARIANT_FALSE, VARIANT_FALSE, Create<IPointCoords>(CLSID_PointGeometry).get()),
            E_INVALIDARG);
  EXPECT_EQ(path->ConstructStretched(nullptr, VARIANT_TRUE, VARIANT_FALSE, VARIANT_FALSE, point.get()), E_POINTER);
  ExpectVertices(path.get(), {{{0, 0}, {10, 5}}});
  // With a single segment there is no inner vertex to share the shift. The from end simply goes to
  // (10,5) and the to end stays at (1,1).
  ASSERT_EQ(path->ConstructStretched(As<ISegmentConstruction>(Segment({0, 0}, {1, 1}).get()).get(), VARIANT_FALSE,
                                     VARIANT_FALSE, VARIANT_FALSE, point.get()),
            S_OK);
  ExpectVertices(path.get(), {{{10, 5}, {1, 1}}});
}

// One hit test with its query and its expected outputs. The fields from place on count just for
// rows with a hit; rows without one leave them at empty or zero values that are not compared.
struct HitCase {
  const char* name;
  ole::HeldRef<IImportedGeometry> shape;
  XY query;
  // A negative radius sets no limit; zero or more is the greatest distance that still counts as a
  // hit.
  double radius;
  int32_t kind;
  bool hit;
  XY place;
  // For a boundary hit the index names the segment, for a vertex hit the vertex. Both count within
  // the part, so the last vertex of the second part is index 1 and not 3.
  int32_t part, index;
  double distance;
  // Whether the query lies to the right of the shape, looking along its direction. For the line
  // from (0,0) to (10,0) that is the side with negative y.
  bool right;
};

TEST(ShapeGeometrySegments, HitTestsByPartKindAndRadius) {
  auto line = [] { return Line({{{0, 0}, {10, 0}}, {{20, 0}, {20, 10}}}); };
  // The box's ring runs clockwise, so a query inside it lies on the right, and its bottom side is
  // the last segment, index 3. For query (3,2) the nearest vertex is (0,0) at the square root of 9
  // + 4, about 3.61, which is why a radius of 3 finds no vertex although the line itself is only 2
  // away.
  const HitCase cases[] = {
      {"boundary, left of the line", line(), {3, 2}, -1, kHitBoundary, true, {3, 0}, 0, 0, 2, false},
      {"boundary, right of the line", line(), {3, -2}, -1, kHitBoundary, true, {3, 0}, 0, 0, 2, true},
      {"nearest vertex", line(), {3, 2}, -1, kHitVertex, true, {0, 0}, 0, 0, std::sqrt(13.0), false},
      {"vertex of the second part", line(), {21, 6}, -1, kHitVertex, true, {20, 10}, 1, 1, std::sqrt(17.0), true},
      {"within the radius, inclusive", line(), {3, 2}, 2, kHitBoundary, true, {3, 0}, 0, 0, 2, false},
      {"beyond the radius", line(), {3, 2}, 1.5, kHitBoundary, false, {}, 0, 0, 0, false},
      {"vertex beyond the radius", line(), {3, 2}, 3, kHitVertex, false, {}, 0, 0, 0, false},
      {"ring boundary from inside", MakeBox(0, 0, 4, 3), {2, 1}, -1, kHitBoundary, true, {2, 0}, 0, 3, 1, true},
      {"path", MakePath({{0, 0}, {0, 10}}), {1, 4}, -1, kHitBoundary, true, {0, 4}, 0, 0, 1, true},
      {"multipoint boundary is its points", MakeMultipoint({{0, 0}, {5, 5}}), {4, 4}, -1, kHitBoundary, true, {5, 5}, 0, 1,
       std::sqrt(2.0), false},
      {"point", MakePoint(1, 1), {1, 2}, -1, kHitVertex, true, {1, 1}, 0, 0, 1, false},
      {"empty line", Line({}), {1, 2}, -1, kHitBoundary, false, {}, 0, 0, 0, false},
  };
  for (const HitCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto found = Create<IPointCoords>(CLSID_PointGeometry);
    double distance = -1;
    int32_t part = -1, index = -1;
    // The value 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so an output that was never
    // written fails the comparison instead of passing by chance.
    VARIANT_BOOL right = 7, hit = 7;
    HRESULT hr = As<IShapeHitTest>(c.shape.get())->HitTest(PointCoordsAt(c.query.x, c.query.y).get(), c.radius, c.kind, found.get(),
                                                            &distance, &part, &index, &right, &hit);
    EXPECT_EQ(hr, c.hit ? S_OK : S_FALSE);
    EXPECT_EQ(hit, c.hit ? VARIANT_TRUE : VARIANT_FALSE);
    // A miss is a success code with hit set to false. Distance and part keep the values the caller
    // put in, and the point stays empty, which reads back as NaN coordinates.
    if (!c.hit) {
      EXPECT_EQ(distance, -1);
      EXPECT_EQ(part, -1);
      EXPECT_TRUE(std::isnan(CoordsOf(found.get()).x));
      continue;
    }
    EXPECT_DOUBLE_EQ(CoordsOf(found.get()).x, c.place.x);
    EXPECT_DOUBLE_EQ(CoordsOf(found.get()).y, c.place.y);
    EXPECT_DOUBLE_EQ(distance, c.distance);
    EXPECT_EQ(part, c.part);
    EXPECT_EQ(index, c.index);
    EXPECT_EQ(right, c.right ? VARIANT_TRUE : VARIANT_FALSE);
  }
  // Every out is optional; a Z-aware shape gives the hit point its Z.
  auto zLine = ZLine(0, 10);
  auto found = Create<IPointCoords>(CLSID_PointGeometry);
  // The nearest boundary point is (4,0), four tenths of the way along a line whose Z goes from 0
  // to 10, so the interpolated Z is 4.
  ASSERT_EQ(As<IShapeHitTest>(zLine.get())->HitTest(PointCoordsAt(4, 1).get(), -1, kHitBoundary, found.get(), nullptr, nullptr,
                                                     nullptr, nullptr, nullptr),
            S_OK);
  double z = 0;
  EXPECT_EQ(found->Z(&z), S_OK);
  EXPECT_DOUBLE_EQ(z, 4);
  // The line made here is a temporary that ends with this statement. The interface held in test
  // has its own reference, which keeps the object alive for the calls below.
  auto test = As<IShapeHitTest>(line().get());
  // A kind of 2, a radius that is not a number and an empty query point are bad values and give
  // E_INVALIDARG, whereas a missing query point gives E_POINTER.
  EXPECT_EQ(test->HitTest(PointCoordsAt(1, 1).get(), -1, 2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), E_INVALIDARG);
  EXPECT_EQ(test->HitTest(PointCoordsAt(1, 1).get(), NAN, kHitVertex, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), E_INVALIDARG);
  EXPECT_EQ(test->HitTest(Create<IPointCoords>(CLSID_PointGeometry).get(), -1, kHitVertex, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr),
            E_INVALIDARG);
  EXPECT_EQ(test->HitTest(nullptr, -1, kHitVertex, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), E_POINTER);
}

// The nearest boundary point and its distance agree with GEOS's distance between the query point
// and the shape; the nearest vertex is never nearer.
TEST(ShapeGeometrySegments, BoundaryHitsAgreeWithGeosDistances) {
  // The fixed seed brings back the same shapes on the next run, so a round reported by the trace
  // can be repeated.
  std::mt19937 random(44);
  std::uniform_real_distribution<double> coordinate(-100, 100);
  auto randomPart = [&](size_t n) {
    Part part;
    for (size_t i = 0; i < n; ++i) part.push_back({coordinate(random), coordinate(random)});
    return part;
  };
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    Part a = randomPart(4), b = randomPart(3);
    // Odd rounds test a polyline of two parts, even rounds a polygon with one ring. The second
    // part is drawn in even rounds too, though it goes unused there.
    auto shape = round % 2 ? Line({a, b}) : MakeShape(CLSID_PolygonGeometry, {a});
    Part ring = a;
    ring.push_back(a.front());
    // The distance from a point inside a polygon to that polygon is zero, whereas the hit test
    // measures to the ring. The polygon's boundary is therefore given to GEOS as a closed line.
    auto boundaryLine = round % 2 ? Line({a, b}) : Line({ring});  // what GEOS measures to
    auto query = MakePoint(coordinate(random), coordinate(random));
    auto found = Create<IPointCoords>(CLSID_PointGeometry);
    double boundary = -1, vertex = -1;
    ASSERT_EQ(As<IShapeHitTest>(shape.get())->HitTest(As<IPointCoords>(query.get()).get(), -1, kHitBoundary, found.get(),
                                                       &boundary, nullptr, nullptr, nullptr, nullptr),
              S_OK);
    ASSERT_EQ(As<IShapeHitTest>(shape.get())->HitTest(As<IPointCoords>(query.get()).get(), -1, kHitVertex, nullptr,
                                                       &vertex, nullptr, nullptr, nullptr, nullptr),
              S_OK);
    double geosDistance = -1, onShape = -1;
    ASSERT_EQ(As<IShapeProximity>(query.get())->DistanceTo(boundaryLine.get(), &geosDistance), S_OK);
    // The right distance alone would not prove the right place, so the found point itself is also
    // measured and must lie on the boundary.
    ASSERT_EQ(As<IShapeProximity>(found.get())->DistanceTo(boundaryLine.get(), &onShape), S_OK);
    EXPECT_NEAR(boundary, geosDistance, 1e-9);
    EXPECT_LT(onShape, 1e-9);
    // Vertices are part of the boundary, so the nearest one cannot be closer than the nearest
    // boundary point. The small allowance covers rounding alone.
    EXPECT_GE(vertex, boundary - 1e-12);
  }
}

// The roads network features take: an element's stretch found by vertex hits, copied and turned
// to run from the first point to the second; then, a junction between two elements moved, each
// stretch stretched onto it and put back in place of its segments, the gap between them closing.
TEST(ShapeGeometrySegments, ElementStretchesAreCutAndReplacedAlongAnEdge) {
  auto edge = Line({{{0, 0}, {5, 0}, {10, 0}, {10, 10}}});
  // The tiny radius makes this a lookup of a vertex known to be there rather than a search for the
  // nearest one. With a single part, the vertex index is also the index of the segment that starts
  // there.
  auto vertexAt = [&](double x, double y) {
    int32_t index = -1;
    EXPECT_EQ(As<IShapeHitTest>(edge.get())->HitTest(PointCoordsAt(x, y).get(), 1e-6, kHitVertex, nullptr, nullptr,
                                                      nullptr, &index, nullptr, nullptr),
              S_OK);
    return index;
  };
  // The points may come in either order, but a run is copied by its lower index and a count. For
  // (10,0) and (0,0) the indices 2 and 0 are swapped, segments 0 and 1 are copied, and the piece
  // is reversed so that it starts at the first point asked for.
  auto stretch = [&](XY p, XY q) {
    int32_t a = vertexAt(p.x, p.y), b = vertexAt(q.x, q.y);
    bool swapped = a > b;
    if (swapped) std::swap(a, b);
    ISegmentSequence* run = nullptr;
    EXPECT_EQ(Segments(edge.get())->CopySegments(a, b - a, &run), S_OK);
    ole::HeldRef<ISegmentSequence> heldRun(run);
    auto piece = Create<IImportedGeometry>(CLSID_LineGeometry);
    EXPECT_EQ(Segments(piece.get())->AppendSegments(run), S_OK);
    if (swapped) {
      EXPECT_EQ(As<ICurveShape>(piece.get())->ReverseOrientation(), S_OK);
    }
    return piece;
  };
  auto first = stretch({10, 0}, {0, 0});
  ExpectVertices(first.get(), {{{10, 0}, {5, 0}, {0, 0}}});
  auto second = stretch({10, 0}, {10, 10});
  ExpectVertices(second.get(), {{{10, 0}, {10, 10}}});

  // The junction at (10, 0) moves to (12, 2): the first stretch's to end, the second's from end.
  auto moved = PointCoordsAt(12, 2);
  // A new piece with the edge vertices it spans: it replaces the segments from first up to, but
  // not including, last.
  struct Record {
    ole::HeldRef<IImportedGeometry> piece;
    int32_t first, last;
  };
  std::vector<Record> records;
  for (auto* element : {&first, &second}) {
    bool movedAtTo = element == &first;
    // The stretches are cut again in the direction of the edge, because the first one above was
    // turned round and would go back into the edge the wrong way.
    ole::HeldRef<IImportedGeometry> forward = movedAtTo ? stretch({0, 0}, {10, 0}) : stretch({10, 0}, {10, 10});
    IImportedGeometry* part = nullptr;
    ASSERT_EQ(As<IGeometryParts>(forward.get())->Part(0, &part), S_OK);
    ole::HeldRef<IImportedGeometry> heldPart(part);
    auto piece = Create<IImportedGeometry>(CLSID_ImportedShapeClass);
    // For the second stretch the extension flags are set, but (12,2) is not on the line x = 10 of
    // its segment, so it is stretched like the first. The first becomes (0,0), (6,1), (12,2), with
    // its inner vertex moving by half of (2,2).
    ASSERT_EQ(As<ICurveConstruction>(piece.get())->ConstructStretched(
                  As<ISegmentConstruction>(part).get(), movedAtTo ? VARIANT_TRUE : VARIANT_FALSE,
                  movedAtTo ? VARIANT_FALSE : VARIANT_TRUE, movedAtTo ? VARIANT_FALSE : VARIANT_TRUE, moved.get()),
              S_OK);
    // The polyline's old part gives way to the constructed path, so the record holds a polyline
    // again, now with the moved shape.
    ASSERT_EQ(As<IGeometryParts>(forward.get())->RemoveParts(0, 1), S_OK);
    ASSERT_EQ(As<IGeometryParts>(forward.get())->AddPart(piece.get()), S_OK);
    records.push_back({std::move(forward), movedAtTo ? 0 : 2, movedAtTo ? 2 : 3});
  }
  // Both pieces were built from the unchanged edge before this loop edits it. Putting the first
  // back leaves a gap between (12,2) and (10,0), so the edge has two parts for a moment. It puts
  // back two segments for two, which keeps the second stretch at index 2, and its replacement
  // starts at (12,2) and closes the gap.
  for (const Record& r : records)
    ASSERT_EQ(Segments(edge.get())->ReplaceSegments(r.first, r.last - r.first, Segments(r.piece.get()).get()), S_OK);
  ExpectVertices(edge.get(), {{{0, 0}, {6, 1}, {12, 2}, {10, 10}}});
}

}  // namespace
}  // namespace geometry_test
