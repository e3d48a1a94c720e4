// Awareness, the changed flag, M completion, moving and rotating, the two-point line
// (shape_geometry_edits.cpp), the measure setting of spatial references and the display doubles.
#include <cmath>
#include <functional>
#include <numbers>

#include "geometry/affine_transformation.h"
#include "geometry/awareness.h"
#include "geometry/curves.h"
#include "geometry/overlay.h"
#include "geometry/transform.h"
#include "geometry_fixture.h"
#include "test_support/recording_drawing_target.h"

namespace geometry_test {
namespace {

// The interface pointer keeps the new point alive after the temporary shape reference is gone.
ole::HeldRef<IPointCoords> PointAt(double x, double y) { return As<IPointCoords>(MakePoint(x, y).get()); }

bool ChangedFlag(IUnknown* g) {
  VARIANT_BOOL changed = VARIANT_FALSE;
  EXPECT_EQ(As<IGeometryChangeFlag>(g)->Changed(&changed), S_OK);
  return changed == VARIANT_TRUE;
}

// A polyline (0,0) (5,0) (10,0), M-aware, with M values 0, none, 10.
Bytes MLineBytes() {
  // The order is fixed: type, bounds, part count, point count, start index of the part,
  // coordinates, then the M range and one M per vertex. NaN stands for the missing M of the middle
  // vertex.
  return ByteWriter().Int32(23).Doubles({0, 0, 10, 0}).Int32(1).Int32(3).Int32(0).Doubles({0, 0, 5, 0, 10, 0})
      .Doubles({0, 10, 0, NAN, 10}).Take();
}

TEST(ShapeGeometryEdits, EveryInPlaceEditSetsTheChangedFlag) {
  using Edit = std::function<HRESULT(IImportedGeometry*)>;
  // Shapes come from factories because the edits work in place; a shared shape would carry one
  // row's change into the next.
  auto box = [] { return MakeBox(0, 0, 2, 2); };
  auto line = [] { return Line({{{0, 0}, {4, 0}}}); };
  auto point = [] { return MakePoint(1, 2); };
  // Serves only as a source for rows that add, replace, copy or stretch, so those rows share one
  // instance.
  auto other = Line({{{7, 7}, {8, 8}}});
  auto reference = MakeReference(u"");
  As<ISpatialReferencePrecision>(reference.get())->SetXYOriginAndUnits(0, 0, 10);
  const struct {
    const char* name;
    std::function<ole::HeldRef<IImportedGeometry>()> make;
    Edit edit;
  } cases[] = {
      {"PutCoords", point, [](IImportedGeometry* g) { return As<IPointCoords>(g)->PutCoords(3, 4); }},
      {"SetZ", point, [](IImportedGeometry* g) { return As<IPointCoords>(g)->SetZ(3); }},
      {"UpdatePoint", line, [](IImportedGeometry* g) { return As<IPointSequence>(g)->UpdatePoint(0, PointAt(1, 1).get()); }},
      {"AddPoint", line, [](IImportedGeometry* g) { return As<IPointSequence>(g)->AddPoint(PointAt(9, 9).get()); }},
      {"AddPart", line, [&](IImportedGeometry* g) { return As<IGeometryParts>(g)->AddPart(other.get()); }},
      {"RemoveParts", line, [](IImportedGeometry* g) { return As<IGeometryParts>(g)->RemoveParts(0, 1); }},
      {"ReplaceParts", line,
       [&](IImportedGeometry* g) { return As<IGeometryParts>(g)->ReplaceParts(0, 1, As<IGeometryParts>(other.get()).get()); }},
      {"SetEmpty", box, [](IImportedGeometry* g) { return g->SetEmpty(); }},
      {"Import", line, [](IImportedGeometry* g) { return ImportBytes(g, MLineBytes()); }},
      {"CopyFrom", line, [&](IImportedGeometry* g) { return As<IDuplicable>(g)->CopyFrom(other.get()); }},
      {"SnapToSpatialReference", line,
       [&](IImportedGeometry* g) { return g->SetSpatialReference(reference.get()), g->SnapToSpatialReference(); }},
      {"Move", box, [](IImportedGeometry* g) { return As<IShapeTransform>(g)->Move(1, 1); }},
      {"Rotate", box, [](IImportedGeometry* g) { return As<IShapeTransform>(g)->Rotate(PointAt(0, 0).get(), 1); }},
      {"SetSetting", box, [](IImportedGeometry* g) { return As<IGeometryAwareness>(g)->SetSetting(kAwareZ); }},
      {"SetZAware", box, [](IImportedGeometry* g) { return As<IZAwareGeometry>(g)->SetZAware(VARIANT_TRUE); }},
      {"DropZs", box, [](IImportedGeometry* g) { return As<IZAwareGeometry>(g)->DropZs(); }},
      {"SetMAware", box, [](IImportedGeometry* g) { return As<IMAwareGeometry>(g)->SetMAware(VARIANT_TRUE); }},
      {"ReverseOrientation", line, [](IImportedGeometry* g) { return As<ICurveShape>(g)->ReverseOrientation(); }},
      {"SplitAtPoint", line,
       [](IImportedGeometry* g) {
         // The outs are required by the call but not looked at here. The point (1,0) lies inside
         // the line from 0 to 4, so the split really happens.
         VARIANT_BOOL split;
         int32_t part, segment;
         return As<IPolylineShape>(g)->SplitAtPoint(PointAt(1, 0).get(), VARIANT_TRUE, VARIANT_TRUE, &split, &part, &segment);
       }},
      {"Simplify", [] { return MakeShape(CLSID_PolygonGeometry, {{{0, 0}, {2, 0}, {2, 2}, {0, 2}}}); },
       [](IImportedGeometry* g) { return As<IGeometryOverlay>(g)->Simplify(); }},
      {"Clip", box, [](IImportedGeometry* g) { return As<IGeometryOverlay>(g)->Clip(MakeEnvelope(0, 0, 1, 1).get()); }},
      {"SetRectangle", box, [](IImportedGeometry* g) { return As<IPolygonShape>(g)->SetRectangle(MakeEnvelope(0, 0, 5, 5).get()); }},
      {"CompleteMs", [] { return FromBytes(CLSID_LineGeometry, MLineBytes()); },
       [](IImportedGeometry* g) { return As<IMeasureCompletion>(g)->CompleteMs(); }},
      {"ConstructFromPoints", [] { return Create<IImportedGeometry>(CLSID_ExternalSingletonClass); },
       [](IImportedGeometry* g) { return As<ILineConstruction>(g)->ConstructFromPoints(PointAt(0, 0).get(), PointAt(1, 1).get()); }},
      {"Transform", box,
       [](IImportedGeometry* g) {
         auto transformation = Create<IAffineTransformation>(CLSID_ImportedGeometryHelper);
         // Gives the transformation a rotation before it is applied backward, so the box is not
         // edited with a freshly created transformation.
         transformation->Rotate(1);
         return As<IShapeTransform>(g)->Transform(kTransformBackward, transformation.get());
       }},
      {"ConstructStretched", [] { return Create<IImportedGeometry>(CLSID_ImportedShapeClass); },
       [&](IImportedGeometry* g) {
         return As<ICurveConstruction>(g)->ConstructStretched(As<ISegmentConstruction>(other.get()).get(), VARIANT_TRUE,
                                                              VARIANT_FALSE, VARIANT_FALSE, PointAt(9, 9).get());
       }},
      {"SetFromEnvelope", line,
       [](IImportedGeometry* g) { return As<ISegmentSequence>(g)->SetFromEnvelope(MakeEnvelope(0, 0, 1, 1).get()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto g = c.make();
    // The clearing has to come between making and editing: some factories import bytes, and an
    // import sets the flag itself, which would let a silent edit pass.
    ASSERT_EQ(As<IGeometryChangeFlag>(g.get())->SetChanged(VARIANT_FALSE), S_OK);
    ASSERT_EQ(c.edit(g.get()), S_OK);
    EXPECT_TRUE(ChangedFlag(g.get()));
  }
  // A created but never edited shape starts unflagged.
  auto fresh = Create<IImportedGeometry>(CLSID_PolygonGeometry);
  EXPECT_FALSE(ChangedFlag(fresh.get()));
  // Refused edits must not raise the flag: index 5 is past the line's two vertices, and the bytes
  // of a point cannot be imported into a polyline.
  auto refused = line();
  As<IGeometryChangeFlag>(refused.get())->SetChanged(VARIANT_FALSE);
  EXPECT_EQ(As<IPointSequence>(refused.get())->UpdatePoint(5, PointAt(1, 1).get()), E_INVALIDARG);
  EXPECT_EQ(ImportBytes(refused.get(), ExportBytes(MakePoint(1, 1).get())), E_INVALIDARG);
  EXPECT_FALSE(ChangedFlag(refused.get()));
  // A vertex read out of a line is an object with a flag of its own, and it arrives unflagged.
  IPointCoords* vertex = nullptr;
  ASSERT_EQ(As<IPointSequence>(refused.get())->Point(0, &vertex), S_OK);
  ole::HeldRef<IPointCoords> held(vertex);
  EXPECT_FALSE(ChangedFlag(vertex));
}

TEST(ShapeGeometryEdits, MoveAndRotate) {
  // A positive angle turns counter-clockwise, so (1,0) goes to (0,1) after a quarter. A vector
  // counts from the first vertex to the last: (1,1) to (4,5) moves by (3,4), and the polyline
  // moves by (-1,2), ignoring its middle vertex (9,9). Half a turn about (2,2) carries the box to
  // 2 to 4 on both axes.
  const struct {
    const char* name;
    ole::HeldRef<IImportedGeometry> shape;
    std::function<HRESULT(IShapeTransform*)> edit;
    WKSEnvelope expected;
  } cases[] = {
      {"point rotated a quarter", MakePoint(1, 0),
       [](IShapeTransform* t) { return t->Rotate(PointAt(0, 0).get(), std::numbers::pi / 2); }, {0, 1, 0, 1}},
      {"box by a vector line", MakeBox(0, 0, 2, 2),
       [](IShapeTransform* t) { return t->MoveByVector(Segment({1, 1}, {4, 5}).get()); }, {3, 4, 5, 6}},
      {"box by a polyline vector", MakeBox(0, 0, 2, 2),
       [](IShapeTransform* t) { return t->MoveByVector(Line({{{0, 0}, {9, 9}, {-1, 2}}}).get()); }, {-1, 2, 1, 4}},
      {"box half turned about its corner", MakeBox(0, 0, 2, 2),
       [](IShapeTransform* t) { return t->Rotate(PointAt(2, 2).get(), std::numbers::pi); }, {2, 2, 4, 4}},
      {"line moved", Line({{{0, 0}, {1, 0}}}), [](IShapeTransform* t) { return t->Move(-1, 3); }, {-1, 3, 0, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.edit(As<IShapeTransform>(c.shape.get()).get()), S_OK);
    WKSEnvelope box = BoundsOf(c.shape.get());
    // A tolerance is needed because the sine and cosine of these angles are not exact in doubles;
    // a quarter turn leaves a tiny remainder instead of 0.
    EXPECT_NEAR(box.XMin, c.expected.XMin, 1e-12);
    EXPECT_NEAR(box.YMin, c.expected.YMin, 1e-12);
    EXPECT_NEAR(box.XMax, c.expected.XMax, 1e-12);
    EXPECT_NEAR(box.YMax, c.expected.YMax, 1e-12);
  }
  auto box = MakeBox(0, 0, 2, 2);
  auto transform = As<IShapeTransform>(box.get());
  // A NaN offset, a point as vector, a two-point line without ends and an empty pivot are invalid
  // arguments; a null vector is E_POINTER. The bounds read at the end show that none of them moved
  // the box.
  EXPECT_EQ(transform->Move(NAN, 0), E_INVALIDARG);
  EXPECT_EQ(transform->MoveByVector(MakePoint(1, 1).get()), E_INVALIDARG);
  EXPECT_EQ(transform->MoveByVector(Create<IImportedGeometry>(CLSID_ExternalSingletonClass).get()), E_INVALIDARG);
  EXPECT_EQ(transform->MoveByVector(nullptr), E_POINTER);
  EXPECT_EQ(transform->Rotate(Create<IPointCoords>(CLSID_PointGeometry).get(), 1), E_INVALIDARG);
  EXPECT_EQ(BoundsOf(box.get()).XMax, 2);
}

TEST(ShapeGeometryEdits, AwarenessAndTheAllZTest) {
  auto line = Line({{{0, 0}, {4, 0}}});
  auto awareness = As<IGeometryAwareness>(line.get());
  int32_t setting = -1;
  // The setting is a set of bits, so Z and M are switched on together and must both read back; 4
  // is refused.
  EXPECT_EQ(awareness->SetSetting(kAwareZ | kAwareM), S_OK);
  EXPECT_EQ(awareness->Setting(&setting), S_OK);
  EXPECT_EQ(setting, kAwareZ | kAwareM);
  EXPECT_EQ(awareness->SetSetting(4), E_INVALIDARG);
  VARIANT_BOOL flag = VARIANT_FALSE;
  As<IMAwareGeometry>(line.get())->MAware(&flag);
  EXPECT_EQ(flag, VARIANT_TRUE);

  auto z = As<IZAwareGeometry>(line.get());
  // Being Z-aware is not enough: the test asks whether every vertex has a Z value, and none has
  // one yet.
  EXPECT_EQ(z->ZSimple(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_FALSE);
  // Gives the vertices Z 0 at x = 0 and Z 10 at x = 4, after which the all-Z test turns true.
  for (int32_t i = 0; i < 2; ++i) {
    auto vertex = PointAt(i * 4.0, 0);
    vertex->SetZ(10.0 * i);
    As<IPointSequence>(line.get())->UpdatePoint(i, vertex.get());
  }
  z->ZSimple(&flag);
  EXPECT_EQ(flag, VARIANT_TRUE);

  // A split piece made as a caller makes it: a new polyline with the awareness and a part; the
  // split vertex carries the interpolated Z.
  VARIANT_BOOL split = VARIANT_FALSE;
  int32_t part = -1, segment = -1;
  ASSERT_EQ(As<IPolylineShape>(line.get())->SplitAtPoint(PointAt(1, 5).get(), VARIANT_TRUE, VARIANT_TRUE, &split, &part, &segment), S_OK);
  IImportedGeometry* second = nullptr;
  // Uses the part index reported by the split, which names the piece after the split point.
  ASSERT_EQ(As<IGeometryParts>(line.get())->Part(part, &second), S_OK);
  ole::HeldRef<IImportedGeometry> held(second);
  auto piece = Create<IImportedGeometry>(CLSID_LineGeometry);
  awareness->Setting(&setting);
  // The awareness is carried over before the part is added, and is read back further down to show
  // that adding the part left it as set.
  ASSERT_EQ(As<IGeometryAwareness>(piece.get())->SetSetting(setting), S_OK);
  ASSERT_EQ(As<IGeometryParts>(piece.get())->AddPart(second), S_OK);
  As<IZAwareGeometry>(piece.get())->ZSimple(&flag);
  EXPECT_EQ(flag, VARIANT_TRUE);
  IPointCoords* start = nullptr;
  ASSERT_EQ(As<ICurveShape>(piece.get())->FromPoint(&start), S_OK);
  ole::HeldRef<IPointCoords> first(start);
  double zValue = 0;
  start->Z(&zValue);
  // The point (1,5) projects to (1,0), a quarter of the way from x = 0 to x = 4, so the Z between
  // 0 and 10 is 2.5.
  EXPECT_DOUBLE_EQ(zValue, 2.5);
  As<IGeometryAwareness>(piece.get())->Setting(&setting);
  EXPECT_EQ(setting, kAwareZ | kAwareM);
  // Dropping the Z values makes the all-Z test false again.
  EXPECT_EQ(As<IZAwareGeometry>(piece.get())->DropZs(), S_OK);
  As<IZAwareGeometry>(piece.get())->ZSimple(&flag);
  EXPECT_EQ(flag, VARIANT_FALSE);
}

TEST(ShapeGeometryEdits, MeasureCompletionAndTheMeasureSetting) {
  auto line = FromBytes(CLSID_LineGeometry, MLineBytes());
  ASSERT_EQ(As<IMeasureCompletion>(line.get())->CompleteMs(), S_OK);
  Bytes completed = ExportBytes(line.get());
  double middle = 0;
  // The M values close the exported bytes, 8 bytes each, so the middle one of three starts 16
  // bytes before the end. It was missing and lies halfway between M 0 and M 10, which gives 5.
  std::memcpy(&middle, completed.data() + completed.size() - 16, 8);
  EXPECT_DOUBLE_EQ(middle, 5);

  auto reference = MakeReference(u"EPSG:4326");
  auto measures = As<IMSpatialReference>(reference.get());
  // Both start true, so the false values checked below must have been written by the calls.
  VARIANT_BOOL has = VARIANT_TRUE, complete = VARIANT_TRUE;
  measures->HasMeasureSetting(&has);
  measures->MeasureSetting(&complete);
  EXPECT_EQ(has, VARIANT_FALSE);
  EXPECT_EQ(complete, VARIANT_FALSE);
  // Saved before the setting is made, as the base for the size comparison at the end: a reference
  // with the setting takes two more bytes.
  Bytes plain = SavedBytes(reference.get());
  ASSERT_EQ(measures->SetMeasureSetting(VARIANT_TRUE), S_OK);
  // The measure setting takes part in equality, so the reference now differs from one made from
  // the same code without it. Saving and loading must keep it.
  EXPECT_FALSE(ContentEqual(reference.get(), RoundTrip(MakeReference(u"EPSG:4326").get()).get()));
  auto loaded = RoundTrip(reference.get());
  EXPECT_TRUE(ContentEqual(reference.get(), loaded.get()));
  As<IMSpatialReference>(loaded.get())->MeasureSetting(&complete);
  EXPECT_EQ(complete, VARIANT_TRUE);
  EXPECT_EQ(SavedBytes(reference.get()).size(), plain.size() + 2);
}

TEST(ShapeGeometryEdits, TheTwoPointLine) {
  auto line = Segment({0, 0}, {3, 4});
  int32_t type = 0;
  EXPECT_EQ(line->GeometryType(&type), S_OK);
  EXPECT_EQ(type, kGeometrySegment);
  // A two-point line is a curve but not a collection: it offers no vertex list, no parts, no
  // polyline calls and no overlay.
  for (REFIID refused : {IID_IPointSequence, IID_IGeometryParts, IID_IPolylineShape, IID_IGeometryOverlay})
    EXPECT_FALSE(Answers(line.get(), refused));
  auto copy = RoundTrip(line.get());
  EXPECT_TRUE(ContentEqual(line.get(), copy.get()));
  // The bytes are a valid polyline, but three vertices do not fit a line that holds exactly two
  // ends.
  auto three = ExportBytes(Line({{{0, 0}, {1, 0}, {2, 0}}}).get());
  EXPECT_EQ(ImportBytes(line.get(), three), E_INVALIDARG);
  auto construction = As<ILineConstruction>(line.get());
  // An end point that is empty is an invalid argument, and a null one is E_POINTER.
  EXPECT_EQ(construction->ConstructFromPoints(PointAt(0, 0).get(), Create<IPointCoords>(CLSID_PointGeometry).get()), E_INVALIDARG);
  EXPECT_EQ(construction->ConstructFromPoints(nullptr, PointAt(0, 0).get()), E_POINTER);
  // Read after the refused import and constructions: still the 3-4-5 line, so none of them touched
  // its ends.
  double length = 0;
  As<ICurveShape>(line.get())->Length(&length);
  EXPECT_DOUBLE_EQ(length, 5);
}

TEST(RecordingDrawingTarget, RecordsCallsAndTellsMarkers) {
  auto target = test_support::RecordingDrawingTarget::Make();
  auto marker = test_support::MarkerSymbolDouble::Make();
  target->SetSymbol(marker.get());
  target->DrawPoint(MakePoint(2, 3).get());
  target->DrawGeometry(MakeMultipoint({{1, 1}}).get());
  // Comparing the whole list checks the order of the calls and also that nothing beyond these
  // three was recorded.
  EXPECT_EQ(target->calls, (std::vector<std::string>{"symbol", "point 2 3", "geometry 2"}));
  // The target hands back the symbol it was given, and a marker is recognised by the interface it
  // answers, which a point shape refuses.
  EXPECT_TRUE(Answers(target->symbol(), IID_IMarkerSymbol));
  EXPECT_FALSE(Answers(MakePoint(0, 0).get(), IID_IMarkerSymbol));
}

}  // namespace
}  // namespace geometry_test
