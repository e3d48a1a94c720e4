// The feature part of RowObject: features created by class ID, bound to the cells of real feature
// classes of a geodatabase file (point, polyline and polygon, with and without Z and M), their shape
// field bound as the classes bind it. The shape observer and the class extension come from a double
// dressing the real class (DressedClass), which also names the area and length fields.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "classes/object_class_base.h"
#include "com/class_ids.h"
#include "com/error_codes.h"
#include "geometry/awareness.h"
#include "geometry/curves.h"
#include "geometry/spatial_reference.h"
#include "geometry/transform.h"
#include "interfaces/classes.h"
#include "ole/error_info.h"
#include "dressed_class.h"
#include "rows/row_object.h"
#include "test_support/recording_drawing_target.h"
#include "test_support/sqlite_fixture.h"
#include "test_support/table_forwarder.h"
#include "wendle/duplicable.h"
#include "wendle/object_set.h"

namespace rows_test {
namespace {

using namespace sqlite_test;

// Field positions of every test class: OBJECTID, SHAPE, SHAPE_Area, SHAPE_Length.
constexpr LONG kShapeField = 1, kAreaField = 2, kLengthField = 3;

// A class extension answering IPointShapeAcceptance with `accepts`.
class PointAcceptingExtension final : public ComObject<IPointShapeAcceptance> {
 public:
  // Passes null to the base. No state is kept, so one instance per case is enough and the answer
  // is the same on each call.
  PointAcceptingExtension() : ComObjectOn(nullptr) {}
  // VARIANT_TRUE is -1, not 1, so the constant is written rather than a C++ true.
  HRESULT AcceptsPointShapes(VARIANT_BOOL* accepts) override {
    *accepts = VARIANT_TRUE;
    return S_OK;
  }
};

// Z and M default to off, so a case names them by position: {kGeometryPoint, true} is a point
// class with Z, {kGeometryPolyline, false, true} a polyline class with M and no Z.
struct ClassSpec {
  LONG geometryType;
  bool hasZ = false;
  bool hasM = false;
};

// Adds one Point per pair to a new line and returns the same object under its geometry interface.
// Failures are reported with EXPECT, since ASSERT cannot be used in a function that returns a
// value.
InterfacePtr<IImportedGeometry> Polyline(std::initializer_list<std::pair<double, double>> vertices) {
  auto line = Create<IPointSequence>(CLSID_LineGeometry);
  for (auto [x, y] : vertices) EXPECT_EQ(line->AddPoint(As<IPointCoords>(Point(x, y)).Get()), S_OK);
  return As<IImportedGeometry>(line);
}

// Builds a closed rectangle: five vertices, the last repeating the first, running up the left
// side, along the top and down the right. Polygon(0, 0, 2, 3) goes (0,0), (0,3), (2,3), (2,0),
// (0,0).
InterfacePtr<IImportedGeometry> Polygon(double xMin, double yMin, double xMax, double yMax) {
  auto ring = Create<IPointSequence>(CLSID_PolygonGeometry);
  // The first pair is spelled out because the element type of the braced list is deduced from it;
  // the bare braces after it then convert to that type.
  for (auto [x, y] : {std::pair{xMin, yMin}, {xMin, yMax}, {xMax, yMax}, {xMax, yMin}, {xMin, yMin}})
    EXPECT_EQ(ring->AddPoint(As<IPointCoords>(Point(x, y)).Get()), S_OK);
  return As<IImportedGeometry>(ring);
}

// Marks the given geometry itself as Z aware and returns it; no copy is made. With setZ a point or
// each vertex first gets Z 7. With setZ false the flag is set while the Zs stay unset, which is
// the input the kGeometryHasNullZ case needs.
InterfacePtr<IImportedGeometry> ZAware(InterfacePtr<IImportedGeometry> geometry, bool setZ = true) {
  if (setZ) {
    if (auto point = InterfacePtr<IPointCoords>::ConstructQuery(geometry)) point->SetZ(7);
    // A geometry takes whichever branch its interfaces allow: the query for the other interface
    // gives an empty pointer and that block is skipped.
    if (auto vertices = InterfacePtr<IPointSequence>::ConstructQuery(geometry)) {
      int32_t count = 0;
      vertices->PointCount(&count);
      for (int32_t i = 0; i < count; ++i) {
        InterfacePtr<IPointCoords> vertex;
        vertices->Point(i, vertex.Reset());
        vertex->SetZ(7);
        // The vertex is written back by index after its Z is set, so the helper works whether or
        // not Point hands out the sequence's own vertex.
        vertices->UpdatePoint(i, vertex.Get());
      }
    }
  }
  EXPECT_EQ(As<IZAwareGeometry>(geometry)->SetZAware(VARIANT_TRUE), S_OK);
  return geometry;
}

WKSEnvelope EnvelopeOf(IImportedGeometry* geometry) {
  WKSEnvelope box;
  EXPECT_EQ(geometry->QueryWKSEnvelope(&box), S_OK);
  return box;
}

// Reads the flag kept by the geometry itself. This is not the feature's answer:
// IShapeChangeInfo::ShapeChanged is asked separately in the tests.
bool Changed(IImportedGeometry* geometry) {
  VARIANT_BOOL changed = VARIANT_FALSE;
  EXPECT_EQ(As<IGeometryChangeFlag>(geometry)->Changed(&changed), S_OK);
  return changed;
}

class RowObjectShapeTest : public SqliteTest {
 protected:
  // A feature class TEST<n> of `spec` (OBJECTID, SHAPE, SHAPE_Area, SHAPE_Length) in `reference`.
  InterfacePtr<IRowTable> NewClass(const ClassSpec& spec, ISpatialReference* reference = nullptr) {
    // The order here must agree with kShapeField, kAreaField and kLengthField, because the tests
    // address cells by position. SHAPE_Area and SHAPE_Length are also the names under which the
    // real class finds its derived fields, so renaming them breaks the area checks.
    auto fields = MakeFields({{u"OBJECTID", kFieldTypeOID},
                              {u"SHAPE", kFieldTypeGeometry, 0, true, nullptr, spec.geometryType},
                              {u"SHAPE_Area", kFieldTypeDouble},
                              {u"SHAPE_Length", kFieldTypeDouble}});
    InterfacePtr<IFieldDefinition> shape;
    EXPECT_EQ(fields->FieldAt(kShapeField, shape.Reset()), S_OK);
    InterfacePtr<IGeometryDefinition> definition;
    EXPECT_EQ(shape->GeometryDefinition(definition.Reset()), S_OK);
    // Z, M and the reference are set on the definition that the shape field holds, so this has to
    // be done before the field list goes to CreateFeatureClass below.
    auto edit = As<IGeometryDefinitionEdit>(definition);
    EXPECT_EQ(edit->SetHasZ(spec.hasZ ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
    EXPECT_EQ(edit->SetHasM(spec.hasM ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
    if (reference) { EXPECT_EQ(edit->SetSpatialReference(reference), S_OK); }
    // The counter gives each class of a test its own letter: TESTA, TESTB and so on. Tests make
    // one class per case in the same file, up to TESTJ for the ten cases of
    // SetShapeChecksTypeAndZ, so a fixed name would clash. The letters suffice for 26 classes.
    const std::u16string name = u"TEST" + std::u16string(1, char16_t(u'A' + classes_++));
    InterfacePtr<IGeometryClass> made;
    EXPECT_EQ(Access()->CreateFeatureClass(BString(name.c_str()), fields.Get(), nullptr, nullptr, 1, BString(u"SHAPE"),
                                           nullptr, made.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    return As<IRowTable>(made);
  }

  // A new Feature made by class ID, bound by `featureClass` to its cells, then to `table` (the class
  // itself or a double dressing it), its shape field bound.
  static InterfacePtr<IFeatureRow> NewFeature(IRowTable* featureClass, IRowTable* table = nullptr) {
    auto feature = Create<IFeatureRow>(CLSID_Feature);
    // The cast is to a reference, so it throws std::bad_cast when the table is not an
    // ObjectClassBase. That is why the real class is passed separately from the double that may
    // dress it.
    EXPECT_EQ(dynamic_cast<ObjectClassBase&>(*featureClass).InitRowValueCells(feature.Get()), S_OK);
    InterfacePtr<IFieldList> fields;
    EXPECT_EQ(featureClass->Fields(fields.Reset()), S_OK);
    // The field list always comes from the real class, so the feature keeps the same positions
    // when it is bound to a double.
    if (table) { EXPECT_EQ(As<IRowSetup>(feature)->BindRow(table, -1, nullptr, fields.Get()), S_OK); }
    EXPECT_EQ(As<IRowShapeBinding>(feature)->BindShapeField(kShapeField, 0), S_OK);
    return feature;
  }

  // Returns the concrete type rather than an interface, so that a test can set extension_ on the
  // double before binding a feature to it.
  static InterfacePtr<DressedClass> Dress(const InterfacePtr<IRowTable>& featureClass) {
    InterfacePtr<DressedClass> dressed;
    dressed.Attach(NewComObject<DressedClass>(featureClass.Get()));
    return dressed;
  }

  // Reads the raw cell. For the shape field the tests look at the variant type: VT_UNKNOWN means a
  // shape is held, VT_NULL is what a null shape leaves.
  static Variant ValueAt(IFeatureRow* feature, LONG position) {
    Variant value;
    EXPECT_EQ(feature->GetValue(position, &value), S_OK);
    return value;
  }

  // Starts at 0 for each test, since GoogleTest builds a new fixture object per test.
  int classes_ = 0;
};

// A successful store makes the stored shape the baseline: the baseline extent is the new shape's,
// whether the shape was replaced or edited in place, and the shape's changed flag is cleared.
TEST_F(RowObjectShapeTest, AStoreMakesTheNewShapeTheBaseline) {
  // Both ways end with the same square, 5 to 7 on each axis, so the expectations after the second
  // Store serve both passes.
  for (bool inPlace : {false, true}) {
    SCOPED_TRACE(inPlace ? "edited in place" : "replaced");
    auto featureClass = NewClass({kGeometryPolygon});
    auto feature = NewFeature(featureClass.Get());
    // A feature made by class ID has no row of its own. A row is inserted first and the feature
    // takes its object ID, so that the Store calls below work on a row that exists.
    const LONG oid = Insert(featureClass.Get(), {Variant(), Variant(), Variant(), Variant()});
    ASSERT_EQ(As<IRowDirectValues>(feature)->SetObjectID(oid), S_OK);
    ASSERT_EQ(feature->SetShape(Polygon(0, 0, 2, 2).Get()), S_OK);
    ASSERT_EQ(feature->Store(), S_OK) << Utf16ToUtf8(PendingError());
    // Drops the baselines after the first store, so the second change is measured from the stored
    // 0 to 2 square, as it would be for a fetched row.
    ASSERT_EQ(As<IBaselineValueControl>(feature)->KeepAllBaselineValues(VARIANT_FALSE), S_OK);
    InterfacePtr<IImportedGeometry> shape;
    if (inPlace) {
      ASSERT_EQ(feature->Shape(shape.Reset()), S_OK);
      // Shape hands out the feature's own object, so moving it by (5, 5) changes the feature
      // without a SetShape: 0 to 2 becomes 5 to 7.
      ASSERT_EQ(As<IShapeTransform>(shape)->Move(5, 5), S_OK);
    } else {
      shape = Polygon(5, 5, 7, 7);
      ASSERT_EQ(feature->SetShape(shape.Get()), S_OK);
    }
    // The flag is required only for the edit in place. For a replacement the condition holds
    // whatever the flag says, because a newly built polygon's flag is not the subject here.
    EXPECT_TRUE(Changed(shape.Get()) || !inPlace);
    ASSERT_EQ(feature->Store(), S_OK) << Utf16ToUtf8(PendingError());
    // The old square ended at 2 and the new one starts at 5, so a baseline left at the earlier
    // shape would fail on all four sides.
    WKSEnvelope extent;
    ASSERT_EQ(As<IBaselineShapeControl>(feature)->GetBaselineExtent(&extent), S_OK);
    EXPECT_EQ(extent.XMin, 5);
    EXPECT_EQ(extent.YMin, 5);
    EXPECT_EQ(extent.XMax, 7);
    EXPECT_EQ(extent.YMax, 7);
    InterfacePtr<IImportedGeometry> current;
    ASSERT_EQ(feature->Shape(current.Reset()), S_OK);
    EXPECT_FALSE(Changed(current.Get())) << "the reset clears the changed flag";
    VARIANT_BOOL changed = VARIANT_TRUE;
    EXPECT_EQ(As<IShapeChangeInfo>(feature)->ShapeChanged(&changed), S_OK);
    EXPECT_FALSE(changed);
  }
}

// The shape type and Z checks of SetShape, each refusal with its code and the shape left as it was.
TEST_F(RowObjectShapeTest, SetShapeChecksTypeAndZ) {
  struct Case {
    const char* what;
    ClassSpec spec;
    // A function rather than an object: each case builds its shape when it runs. SetShape can
    // change the object it is given (its reference, coordinates and awareness), so shapes are not
    // shared between cases. The lambdas capture nothing, which lets them convert to this pointer.
    InterfacePtr<IImportedGeometry> (*shape)();
    bool acceptingExtension;
    HRESULT expected;
  };
  // The cases work in contrasts. The same point is refused by a polygon class and then taken once
  // the extension accepts points, while the extension does not help a polygon into a point class.
  // For Z, awareness must agree with the field both ways, and an aware shape must also carry real
  // Zs: the polyline flagged without them gets its own code, kGeometryHasNullZ.
  const std::vector<Case> cases = {
      {"polygon into polygons", {kGeometryPolygon}, [] { return Polygon(0, 0, 1, 1); }, false, S_OK},
      {"polyline into polygons", {kGeometryPolygon}, [] { return Polyline({{0, 0}, {1, 1}}); }, false,
       kGeometryTypeNotSupported},
      {"point into polygons", {kGeometryPolygon}, [] { return Point(1, 1); }, false, kGeometryTypeNotSupported},
      {"point into polygons, accepted", {kGeometryPolygon}, [] { return Point(1, 1); }, true, S_OK},
      {"polygon into points, no extension asked", {kGeometryPoint}, [] { return Polygon(0, 0, 1, 1); }, true,
       kGeometryTypeNotSupported},
      {"Z point into points", {kGeometryPoint}, [] { return ZAware(Point(1, 1)); }, false, kGeometryCannotHaveZ},
      {"Z point into Z points", {kGeometryPoint, true}, [] { return ZAware(Point(1, 1)); }, false, S_OK},
      {"point into Z points", {kGeometryPoint, true}, [] { return Point(1, 1); }, false, kGeometryHasNoZ},
      {"Z polyline without its Zs", {kGeometryPolyline, true}, [] { return ZAware(Polyline({{0, 0}, {1, 1}}), false); },
       false, kGeometryHasNullZ},
      {"Z polyline", {kGeometryPolyline, true}, [] { return ZAware(Polyline({{0, 0}, {1, 1}})); }, false, S_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto featureClass = NewClass(c.spec);
    auto dressed = Dress(featureClass);
    // Must come before SetShape, which consults the extension of the table the feature is bound
    // to; here that is the double, not the real class.
    if (c.acceptingExtension) dressed->extension_.Attach(static_cast<IPointShapeAcceptance*>(NewComObject<PointAcceptingExtension>()));
    auto feature = NewFeature(featureClass.Get(), dressed.Get());
    // Clears the thread's error object, so that an error text found after the call comes from this
    // case and not from an earlier refusal.
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(feature->SetShape(c.shape().Get()), c.expected);
    const Variant stored = ValueAt(feature.Get(), kShapeField);
    if (SUCCEEDED(c.expected)) {
      EXPECT_EQ(stored.vt, VT_UNKNOWN);
      continue;
    }
    // The feature never had a shape before this call, so unchanged means that the cell holds no
    // object.
    EXPECT_NE(stored.vt, VT_UNKNOWN) << "the shape is unchanged";
    EXPECT_FALSE(PendingError().empty()) << "the refusal is reported";
  }
}

// Z- and M-aware polylines and polygons given to features the class's own CreateFeature made come
// back from the file, after the workspace is reopened, equal in content and awareness; a shape
// without Z is refused by a Z class and the stored feature keeps none.
TEST_F(RowObjectShapeTest, ZAndMShapesComeBackFromTheFileAsStored) {
  // Sets both kinds of awareness on the given object. The M flag is written in each case, false
  // included, while no measures are assigned to the vertices. ZAware gives the Zs the value 7, so
  // the Z classes do not refuse the shape for null Zs.
  const auto aware = [](InterfacePtr<IImportedGeometry> geometry, bool z, bool m) {
    if (z) geometry = ZAware(geometry);
    EXPECT_EQ(As<IMAwareGeometry>(geometry)->SetMAware(m ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
    return geometry;
  };
  struct Case {
    const char* what;
    ClassSpec spec;
    // Held as an object, unlike in the type test, because the same shape is needed again after the
    // reopening to compare with what was read.
    InterfacePtr<IImportedGeometry> shape;
    HRESULT expected;
  };
  const Case cases[] = {
      {"Z polyline", {kGeometryPolyline, true}, aware(Polyline({{0, 0}, {3, 4}}), true, false), S_OK},
      {"M polyline", {kGeometryPolyline, false, true}, aware(Polyline({{0, 0}, {3, 4}}), false, true), S_OK},
      {"ZM polygon", {kGeometryPolygon, true, true}, aware(Polygon(0, 0, 2, 3), true, true), S_OK},
      {"Z polygon", {kGeometryPolygon, true}, aware(Polygon(0, 0, 2, 3), true, false), S_OK},
      {"polyline without Z into Z polylines", {kGeometryPolyline, true}, Polyline({{0, 0}, {3, 4}}), kGeometryHasNoZ},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BString name;
    LONG oid = -1;
    {
      // The class and the feature live in this inner block so that their references are gone
      // before Reopen. Only the name and the object ID outlive it, and they are enough to find the
      // row again.
      auto featureClass = NewClass(c.spec);
      ASSERT_EQ(As<IDataset>(featureClass)->Name(&name), S_OK);
      InterfacePtr<IFeatureRow> feature;
      ASSERT_EQ(As<IGeometryClass>(featureClass)->CreateFeature(feature.Reset()), S_OK);
      ASSERT_EQ(feature->OID(&oid), S_OK);
      // The refused case goes on to Store as well: a failed SetShape does not stop the feature
      // from being stored without a shape, and that is what is read back below.
      EXPECT_EQ(feature->SetShape(c.shape.Get()), c.expected);
      ASSERT_EQ(feature->Store(), S_OK) << Utf16ToUtf8(PendingError());
    }
    Reopen();
    InterfacePtr<IGeometryClass> reopened;
    ASSERT_EQ(Access()->OpenFeatureClass(name, reopened.Reset()), S_OK);
    InterfacePtr<IFeatureRow> read;
    ASSERT_EQ(reopened->GetFeature(oid, read.Reset()), S_OK);
    if (FAILED(c.expected)) {
      EXPECT_NE(ValueAt(read.Get(), kShapeField).vt, VT_UNKNOWN);
      continue;
    }
    InterfacePtr<IImportedGeometry> shape;
    ASSERT_EQ(read->Shape(shape.Reset()), S_OK);
    VARIANT_BOOL equal = VARIANT_FALSE;
    EXPECT_EQ(As<IDuplicable>(shape)->ContentEquals(c.shape.Get(), &equal), S_OK);
    EXPECT_EQ(equal, VARIANT_TRUE);
    // The comparison is with the object that went through SetShape, which may have adjusted its
    // awareness to the field. It therefore checks that the file returns what the feature held when
    // it was stored.
    int32_t stored = -1, given = -1;
    EXPECT_EQ(As<IGeometryAwareness>(shape)->Setting(&stored), S_OK);
    EXPECT_EQ(As<IGeometryAwareness>(c.shape)->Setting(&given), S_OK);
    EXPECT_EQ(stored, given);
  }
}

// The shape field not bound, not editable, the row deleted; the feature type.
TEST_F(RowObjectShapeTest, RefusalsWithoutABoundShapeField) {
  auto featureClass = NewClass({kGeometryPoint});
  // NewFeature is not used here because it binds the shape field; this feature has its cells but
  // no shape field yet.
  auto feature = Create<IFeatureRow>(CLSID_Feature);
  ASSERT_EQ(dynamic_cast<ObjectClassBase&>(*featureClass.Get()).InitRowValueCells(feature.Get()), S_OK);
  InterfacePtr<IImportedGeometry> shape;
  EXPECT_EQ(feature->Shape(shape.Reset()), E_FAIL);
  EXPECT_EQ(feature->SetShape(Point(1, 2).Get()), kFieldNotFound);
  EXPECT_EQ(As<IShapeMeasureUpdate>(feature)->UpdateShape(Point(1, 2).Get()), E_FAIL);
  // Binding checks little: position 0 is accepted although it is the OBJECTID field, and the
  // refusal comes from SetShape, with kFieldNotEditable instead of kFieldNotFound.
  EXPECT_EQ(As<IRowShapeBinding>(feature)->BindShapeField(0, 0), S_OK) << "the OID field has a cell";
  EXPECT_EQ(feature->SetShape(Point(1, 2).Get()), kFieldNotEditable);
  // Position 99 is beyond the four fields. The binding still answers S_OK, and the feature then
  // behaves as one with no shape field.
  EXPECT_EQ(As<IRowShapeBinding>(feature)->BindShapeField(99, 0), S_OK);
  EXPECT_EQ(feature->Shape(shape.Reset()), E_FAIL) << "outside the fields: no shape field";
  LONG type = 0;
  EXPECT_EQ(feature->FeatureType(&type), S_OK);
  EXPECT_EQ(type, 1);
  EXPECT_EQ(feature->FeatureType(nullptr), E_POINTER);
}

// The area and length fields follow every shape change, 0.0 (not null) without a shape, with
// baselines and change marks; the observer sees each non-null shape.
TEST_F(RowObjectShapeTest, AreaAndLengthAreKeptAndTheObserverSeesShapes) {
  struct Case {
    ClassSpec spec;
    InterfacePtr<IImportedGeometry> (*shape)();
    // Expected values by hand: the 2 by 3 rectangle has area 6 and perimeter 2 * (2 + 3) = 10; the
    // polyline has a 3-4-5 leg and a vertical leg of 2, so length 7 and no area; a point has 0.0
    // for both.
    double area, length;
  };
  const std::vector<Case> cases = {
      {{kGeometryPolygon}, [] { return Polygon(0, 0, 2, 3); }, 6.0, 10.0},
      {{kGeometryPolyline}, [] { return Polyline({{0, 0}, {3, 4}, {3, 6}}); }, 0.0, 7.0},
      {{kGeometryPoint}, [] { return Point(4, 5); }, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spec.geometryType);
    auto featureClass = NewClass(c.spec);
    auto dressed = Dress(featureClass);
    // Bound to the double, since the real class does not hold an observer and SetShapeObserver
    // would fail.
    auto feature = NewFeature(featureClass.Get(), dressed.Get());
    InterfacePtr<RecordingObserver> observer;
    observer.Attach(NewComObject<RecordingObserver>());
    ASSERT_EQ(As<IRowAuxiliary>(feature)->SetShapeObserver(static_cast<IShapeObserver*>(observer.Get())), S_OK);
    EXPECT_TRUE(observer->seen.empty()) << "no shape yet";

    auto shape = c.shape();
    ASSERT_EQ(feature->SetShape(shape.Get()), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(ValueAt(feature.Get(), kAreaField), Variant(c.area));
    EXPECT_EQ(ValueAt(feature.Get(), kLengthField), Variant(c.length));
    ASSERT_EQ(observer->seen.size(), 1u);
    // The observer records the rounded envelope as text, so the rectangle gives "0 0 2 3", the
    // polyline "0 0 3 6" and the point "4 5 4 5". The box is taken after SetShape from the same
    // object, so changes made by SetShape are in both.
    const WKSEnvelope box = EnvelopeOf(shape.Get());
    EXPECT_EQ(observer->seen[0], std::to_string(std::lround(box.XMin)) + " " + std::to_string(std::lround(box.YMin)) +
                                     " " + std::to_string(std::lround(box.XMax)) + " " +
                                     std::to_string(std::lround(box.YMax)));

    ASSERT_EQ(feature->SetShape(nullptr), S_OK);
    EXPECT_EQ(ValueAt(feature.Get(), kShapeField).vt, VT_NULL);
    EXPECT_EQ(ValueAt(feature.Get(), kAreaField), Variant(0.0));
    EXPECT_EQ(ValueAt(feature.Get(), kLengthField), Variant(0.0));
    EXPECT_EQ(observer->seen.size(), 1u) << "a null shape is not observed";
    // The derived fields count as changed along with the shape. This holds for the point too,
    // whose area and length are 0.0 both with the shape and without it.
    for (LONG position : {kShapeField, kAreaField, kLengthField}) {
      VARIANT_BOOL changed = VARIANT_FALSE;
      LONG mark = 0;
      EXPECT_EQ(As<IValueChangeInfo>(feature)->ValueChanged(position, &changed), S_OK);
      EXPECT_EQ(As<IFieldChangeMarks>(feature)->GetChangeMark(position, &mark), S_OK);
      EXPECT_TRUE(changed && mark == 1) << position;
    }
    // A new observer sees the current shape at once.
    ASSERT_EQ(feature->SetShape(c.shape().Get()), S_OK);
    InterfacePtr<RecordingObserver> second;
    second.Attach(NewComObject<RecordingObserver>());
    ASSERT_EQ(As<IRowAuxiliary>(feature)->SetShapeObserver(static_cast<IShapeObserver*>(second.Get())), S_OK);
    EXPECT_EQ(second->seen.size(), 1u);
    InterfacePtr<IUnknown> held;
    EXPECT_EQ(As<IRowAuxiliary>(feature)->GetShapeObserver(held.Reset()), S_OK);
    // Compares COM identity instead of raw pointers, since one object may show a different address
    // for each of its interfaces.
    EXPECT_TRUE(held.EqualIdentity(static_cast<IShapeObserver*>(second.Get())));
  }
}

// The real class holds no observer: SetShapeObserver fails and GetShapeObserver answers none; its
// own SHAPE_Area field is kept all the same.
TEST_F(RowObjectShapeTest, AClassWithoutHolderKeepsItsDerivedFields) {
  auto featureClass = NewClass({kGeometryPolygon});
  // With no second table given, the feature stays bound to the real class, which is the case under
  // test.
  auto feature = NewFeature(featureClass.Get());
  InterfacePtr<RecordingObserver> observer;
  observer.Attach(NewComObject<RecordingObserver>());
  EXPECT_EQ(As<IRowAuxiliary>(feature)->SetShapeObserver(static_cast<IShapeObserver*>(observer.Get())), E_FAIL);
  InterfacePtr<IUnknown> held;
  // Having no observer is not an error when asked for: the call succeeds with an empty pointer,
  // whereas setting one on this class fails.
  EXPECT_EQ(As<IRowAuxiliary>(feature)->GetShapeObserver(held.Reset()), S_OK);
  EXPECT_FALSE(held);
  ASSERT_EQ(feature->SetShape(Polygon(0, 0, 2, 2).Get()), S_OK);
  EXPECT_EQ(ValueAt(feature.Get(), kAreaField), Variant(4.0)) << "the class finds SHAPE_Area itself";
}

// The extent keeps the shape as it was first seen; Extent answers the current shape's envelope;
// Shape hands out the object itself, ShapeCopy an equal copy; the baseline is the old object.
TEST_F(RowObjectShapeTest, ExtentBaselineAndCopies) {
  auto featureClass = NewClass({kGeometryPolygon});
  auto feature = NewFeature(featureClass.Get());
  WKSEnvelope extent;
  InterfacePtr<IImportedShape> envelope;
  // Asked before a shape is set: the call still succeeds and returns an envelope object, so a
  // caller must test IsEmpty rather than the result code.
  ASSERT_EQ(feature->Extent(envelope.Reset()), S_OK);
  VARIANT_BOOL empty = VARIANT_FALSE;
  EXPECT_EQ(envelope->IsEmpty(&empty), S_OK);
  EXPECT_TRUE(empty) << "no shape: an empty envelope";

  auto first = Polygon(0, 0, 2, 2);
  ASSERT_EQ(feature->SetShape(first.Get()), S_OK);
  ASSERT_EQ(As<IBaselineValueControl>(feature)->KeepAllBaselineValues(VARIANT_FALSE), S_OK);  // as fetched
  InterfacePtr<IImportedGeometry> shape, again, copy;
  ASSERT_EQ(feature->Shape(shape.Reset()), S_OK);
  ASSERT_EQ(feature->Shape(again.Reset()), S_OK);
  // Pointer equality on purpose: both calls return the object given to SetShape, so an edit
  // through either pointer changes the feature's shape.
  EXPECT_EQ(shape.Get(), first.Get());
  EXPECT_EQ(again.Get(), first.Get());
  ASSERT_EQ(feature->ShapeCopy(copy.Reset()), S_OK);
  EXPECT_NE(copy.Get(), first.Get());
  VARIANT_BOOL equal = VARIANT_FALSE;
  EXPECT_EQ(As<IDuplicable>(copy)->ContentEquals(first.Get(), &equal), S_OK);
  EXPECT_TRUE(equal);
  EXPECT_FALSE(Changed(copy.Get())) << "the copy's changed flag is cleared";

  // From here the two extents differ: the baseline stays at 0 to 2 while the current shape is at 5
  // to 9.
  ASSERT_EQ(feature->SetShape(Polygon(5, 5, 9, 9).Get()), S_OK);
  ASSERT_EQ(As<IBaselineShapeControl>(feature)->GetBaselineExtent(&extent), S_OK);
  EXPECT_EQ(extent.XMin, 0);
  EXPECT_EQ(extent.XMax, 2) << "the extent as fetched";
  ASSERT_EQ(feature->Extent(envelope.Reset()), S_OK);
  double xMin = 0;
  envelope->XMin(&xMin);
  EXPECT_EQ(xMin, 5) << "Extent answers the current shape";
  InterfacePtr<IImportedGeometry> baseline;
  ASSERT_EQ(As<IShapeChangeInfo>(feature)->GetBaselineShape(baseline.Reset()), S_OK);
  EXPECT_EQ(baseline.Get(), first.Get()) << "the old object itself";
  VARIANT_BOOL changed = VARIANT_FALSE;
  EXPECT_EQ(As<IShapeChangeInfo>(feature)->ShapeChanged(&changed), S_OK);
  EXPECT_TRUE(changed);
  // Drops the baseline of the shape. GetBaselineShape then still succeeds but falls back to the
  // current polygon, so its success does not prove that an old shape is kept.
  ASSERT_EQ(As<IBaselineShapeControl>(feature)->KeepBaselineShape(VARIANT_FALSE), S_OK);
  EXPECT_EQ(As<IShapeChangeInfo>(feature)->GetBaselineShape(baseline.Reset()), S_OK);
  EXPECT_NE(baseline.Get(), first.Get()) << "dropped: the current shape";
}

// An edit of the handed-out shape in place shows through ShapeChanged, not ValueChanged; the next
// Shape clears it again.
TEST_F(RowObjectShapeTest, InPlaceEditsShowThroughTheChangedFlag) {
  auto featureClass = NewClass({kGeometryPolyline});
  auto feature = NewFeature(featureClass.Get());
  ASSERT_EQ(feature->SetShape(Polyline({{0, 0}, {4, 0}}).Get()), S_OK);
  // Removes the trace of the SetShape above, so that what is reported later can come only from the
  // edit in place.
  ASSERT_EQ(As<IBaselineValueControl>(feature)->KeepAllBaselineValues(VARIANT_FALSE), S_OK);
  auto changes = As<IShapeChangeInfo>(feature);
  InterfacePtr<IImportedGeometry> shape;
  ASSERT_EQ(feature->Shape(shape.Reset()), S_OK);
  VARIANT_BOOL changed = VARIANT_TRUE;
  // The variable starts at true, so the expectation below shows that the call really wrote false.
  EXPECT_EQ(changes->ShapeChanged(&changed), S_OK);
  EXPECT_FALSE(changed);
  ASSERT_EQ(As<IShapeTransform>(shape)->Move(1, 1), S_OK);
  EXPECT_EQ(changes->ShapeChanged(&changed), S_OK);
  EXPECT_TRUE(changed);
  // The cell was not assigned again: it holds the same object, which was altered inside. Code that
  // looks at ValueChanged alone misses such an edit.
  EXPECT_EQ(As<IValueChangeInfo>(feature)->ValueChanged(kShapeField, &changed), S_OK);
  EXPECT_FALSE(changed);
  // Asking for the shape has a side effect. Whoever must know of an edit in place has to call
  // ShapeChanged before calling Shape again.
  ASSERT_EQ(feature->Shape(shape.Reset()), S_OK);
  EXPECT_EQ(changes->ShapeChanged(&changed), S_OK);
  EXPECT_FALSE(changed) << "cleared by Shape";
  EXPECT_EQ(changes->ShapeChanged(nullptr), E_POINTER);
}

// Shapes are put into the class's spatial reference and snapped to its grid; matches are by object or
// content; a snap outside the domain fails ConformGeometryTo with its code.
TEST_F(RowObjectShapeTest, ShapesConformToTheClassSpatialReference) {
  auto grid = Create<ISpatialReferencePrecision>(CLSID_SpatialReference);
  ASSERT_EQ(grid->SetXYOriginAndUnits(0, 0, 10), S_OK);  // a grid of 0.1
  auto featureClass = NewClass({kGeometryPoint}, As<ISpatialReference>(grid).Get());
  auto feature = NewFeature(featureClass.Get());
  InterfacePtr<ISpatialReference> classReference;
  ASSERT_EQ(As<ISpatialExtentSource>(featureClass)->SpatialReference(classReference.Reset()), S_OK);
  ASSERT_TRUE(classReference);

  // With 10 units per coordinate unit, 1.234 becomes 12.34 and rounds to 12, giving 1.2; 5.678
  // becomes 56.78 and rounds to 57, giving 5.7. The snap alters the caller's point itself, which
  // is why the test reads the coordinates from it.
  auto point = Point(1.234, 5.678);
  ASSERT_EQ(feature->SetShape(point.Get()), S_OK) << Utf16ToUtf8(PendingError());
  double x = 0, y = 0;
  ASSERT_EQ(As<IPointCoords>(point)->QueryCoords(&x, &y), S_OK);
  EXPECT_NEAR(x, 1.2, 1e-9);
  EXPECT_NEAR(y, 5.7, 1e-9);
  InterfacePtr<ISpatialReference> held;
  ASSERT_EQ(point->SpatialReference(held.Reset()), S_OK);
  EXPECT_EQ(held.Get(), classReference.Get()) << "the class's own reference object";

  auto support = As<IFeatureSupport>(feature);
  auto matches = [&](IImportedGeometry* geometry) {
    VARIANT_BOOL answer = VARIANT_FALSE;
    EXPECT_EQ(support->SpatialReferenceMatches(geometry, &answer), S_OK);
    return bool(answer);
  };
  // A duplicate of the class's reference is a different object with equal content, so this point
  // can match by content only.
  auto equalCopy = Point(0, 0);
  InterfacePtr<IUnknown> copied;
  ASSERT_EQ(As<IDuplicable>(classReference)->Duplicate(copied.Reset()), S_OK);
  ASSERT_EQ(equalCopy->SetSpatialReference(As<ISpatialReference>(copied).Get()), S_OK);
  // The origin is the same and only the units differ, 1000 against 10, which is enough for the
  // references not to match.
  auto otherGrid = Create<ISpatialReferencePrecision>(CLSID_SpatialReference);
  ASSERT_EQ(otherGrid->SetXYOriginAndUnits(0, 0, 1000), S_OK);
  auto different = Point(0, 0);
  ASSERT_EQ(different->SetSpatialReference(As<ISpatialReference>(otherGrid).Get()), S_OK);
  EXPECT_TRUE(matches(nullptr));
  EXPECT_TRUE(matches(point.Get())) << "the same object";
  EXPECT_TRUE(matches(equalCopy.Get())) << "equal content";
  EXPECT_FALSE(matches(different.Get()));
  // The question is not purely a question: a geometry without a reference is given the class's own
  // reference object and then counts as matching.
  auto bare = Point(3.333, 3.333);
  EXPECT_TRUE(matches(bare.Get())) << "no reference: conformed";
  ASSERT_EQ(bare->SpatialReference(held.Reset()), S_OK);
  EXPECT_EQ(held.Get(), classReference.Get());
  VARIANT_BOOL answer = VARIANT_FALSE;
  EXPECT_EQ(support->ShapeSpatialReferenceMatches(&answer), S_OK);
  EXPECT_TRUE(answer);

  auto outside = Point(-5, -5);  // below the grid's false origin: outside the domain
  SetErrorInfo(0, nullptr);
  // The same coordinates give two codes: ConformGeometryTo reports kShapeNotSnapped, while
  // SetShape below passes on the snap's own GEOMETRY_E_OUTOFDOMAIN. SetShape gets a new point, so
  // the earlier attempt cannot influence it.
  EXPECT_EQ(support->ConformGeometryTo(outside.Get(), classReference.Get()), kShapeNotSnapped);
  EXPECT_EQ(support->ConformGeometryTo(nullptr, classReference.Get()), E_INVALIDARG);
  EXPECT_EQ(feature->SetShape(Point(-5, -5).Get()), GEOMETRY_E_OUTOFDOMAIN) << "the snap's own failure";
  ASSERT_EQ(As<IPointCoords>(point)->QueryCoords(&x, &y), S_OK);
  InterfacePtr<IImportedGeometry> shape;
  ASSERT_EQ(feature->Shape(shape.Reset()), S_OK);
  // The refused point did not replace the first one: the feature still hands out the object set at
  // the start.
  EXPECT_EQ(shape.Get(), point.Get()) << "the shape unchanged";
}

// M awareness follows the shape field; M values are completed when the reference asks for it.
TEST_F(RowObjectShapeTest, MeasuresFollowTheField) {
  auto reference = Create<IMSpatialReference>(CLSID_SpatialReference);
  ASSERT_EQ(reference->SetMeasureSetting(VARIANT_TRUE), S_OK);
  auto measured = NewClass({kGeometryPolyline, false, true}, As<ISpatialReference>(reference).Get());
  auto plain = NewClass({kGeometryPolyline});
  auto mAware = [](IImportedGeometry* geometry) {
    VARIANT_BOOL aware = VARIANT_FALSE;
    EXPECT_EQ(As<IMAwareGeometry>(geometry)->MAware(&aware), S_OK);
    return bool(aware);
  };
  // The line starts without M awareness and gains it from the field. SetShape works on the object
  // itself, so the result can be read from the line after the temporary feature is gone.
  auto line = Polyline({{0, 0}, {3, 0}});
  ASSERT_EQ(NewFeature(measured.Get())->SetShape(line.Get()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_TRUE(mAware(line.Get()));
  // The opposite direction: an aware line loses its awareness in a class without M and is not
  // refused. Z is treated differently, where a disagreement is an error.
  auto other = Polyline({{0, 0}, {3, 0}});
  ASSERT_EQ(As<IMAwareGeometry>(other)->SetMAware(VARIANT_TRUE), S_OK);
  ASSERT_EQ(NewFeature(plain.Get())->SetShape(other.Get()), S_OK);
  EXPECT_FALSE(mAware(other.Get())) << "a field without M";
}

// PrepareShape simplifies by kind.
TEST_F(RowObjectShapeTest, PrepareShapeSimplifies) {
  auto featureClass = NewClass({kGeometryPolyline});
  auto feature = NewFeature(featureClass.Get());
  // The first two vertices coincide, so simplifying leaves (0,0) and (2,0): three vertices become
  // two.
  auto line = Polyline({{0, 0}, {0, 0}, {2, 0}});
  EXPECT_EQ(As<IShapeTypeCheck>(feature)->PrepareShape(line.Get()), S_OK);
  int32_t count = 0;
  As<IPointSequence>(line)->PointCount(&count);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(As<IShapeTypeCheck>(feature)->PrepareShape(nullptr), S_OK);
}

// DrawShape against the recording drawing target.
TEST_F(RowObjectShapeTest, DrawShapeByTypeAndSymbol) {
  struct Case {
    const char* what;
    LONG classType;
    InterfacePtr<IImportedGeometry> (*shape)();
    bool marker;
    // True tells DrawShape that the symbol is already set on the target, so the cases with it
    // record no "symbol" call.
    VARIANT_BOOL installed;
    LONG phase, style;
    HRESULT expected;
    std::vector<std::string> calls;
  };
  auto polygon = [] { return Polygon(0, 0, 4, 2); };
  auto polyline = [] { return Polyline({{0, 0}, {10, 0}}); };
  // The calls also show the order of the checks. With a marker the drawn point is the middle of
  // the shape: (2, 1) for the 4 by 2 polygon, (5, 0) for the line from 0 to 10. Phase 3 is refused
  // after the symbol was set. Style 2 is refused for a point, yet a feature without a shape
  // answers S_OK for the same style, so the missing shape is noticed first.
  const std::vector<Case> cases = {
      {"polygon, marker", kGeometryPolygon, polygon, true, VARIANT_FALSE, 1, 1, S_OK, {"symbol", "point 2 1"}},
      {"polygon", kGeometryPolygon, polygon, false, VARIANT_FALSE, 2, 1, S_OK, {"symbol", "polygon"}},
      {"polyline, marker", kGeometryPolyline, polyline, true, VARIANT_FALSE, 4, 1, S_OK,
       {"symbol", "point 5 0", "polyline"}},
      {"polyline, installed", kGeometryPolyline, polyline, false, VARIANT_TRUE, 1, 1, S_OK, {"polyline"}},
      {"point", kGeometryPoint, [] { return Point(3, 4); }, true, VARIANT_FALSE, 1, 1, S_OK, {"symbol", "geometry 1"}},
      {"phase 3", kGeometryPoint, [] { return Point(3, 4); }, false, VARIANT_FALSE, 3, 1, E_NOTIMPL, {"symbol"}},
      {"style 2", kGeometryPoint, [] { return Point(3, 4); }, false, VARIANT_TRUE, 1, 2, E_NOTIMPL, {}},
      {"no shape", kGeometryPoint, nullptr, false, VARIANT_TRUE, 1, 2, S_OK, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto feature = NewFeature(NewClass({c.classType}).Get());
    // A null function stands for the feature left without a shape.
    if (c.shape) { ASSERT_EQ(feature->SetShape(c.shape().Get()), S_OK); }
    auto target = test_support::RecordingDrawingTarget::Make();
    // Without a marker the symbol is just a point geometry: a valid COM object that is not a
    // marker symbol.
    InterfacePtr<IUnknown> symbol = c.marker ? As<IUnknown>(test_support::MarkerSymbolDouble::Make().get())
                                             : As<IUnknown>(Point(0, 0));
    EXPECT_EQ(As<IRowAuxiliary>(feature)->DrawShape(c.phase, static_cast<IDrawingTarget*>(target.get()), symbol.Get(),
                                                    c.installed, nullptr, c.style),
              c.expected);
    EXPECT_EQ(target->calls, c.calls);
  }
  auto feature = NewFeature(NewClass({kGeometryPoint}).Get());
  EXPECT_EQ(As<IRowAuxiliary>(feature)->DrawShape(1, nullptr, nullptr, VARIANT_FALSE, nullptr, 1), E_UNEXPECTED);
  auto target = test_support::RecordingDrawingTarget::Make();
  // This feature has no shape of its own, and the geometry passed in is drawn instead, by its own
  // type even though the class holds points. With a null symbol nothing is set on the target, so
  // "polyline" is the single call.
  EXPECT_EQ(As<IRowAuxiliary>(feature)->DrawShape(1, static_cast<IDrawingTarget*>(target.get()), nullptr,
                                                  VARIANT_FALSE, Polyline({{0, 0}, {1, 0}}).Get(), 1),
            S_OK);
  EXPECT_EQ(target->calls, std::vector<std::string>{"polyline"}) << "the given geometry is drawn";
}

// ConformShapes and AllShapesMatch walk a set of features.
TEST_F(RowObjectShapeTest, SetsOfFeaturesConformAndMatch) {
  auto grid = Create<ISpatialReferencePrecision>(CLSID_SpatialReference);
  ASSERT_EQ(grid->SetXYOriginAndUnits(0, 0, 1), S_OK);
  auto featureClass = NewClass({kGeometryPoint}, As<ISpatialReference>(grid).Get());
  auto first = NewFeature(featureClass.Get());
  auto second = NewFeature(featureClass.Get());
  ASSERT_EQ(first->SetShape(Point(1, 1).Get()), S_OK);
  ASSERT_EQ(second->SetShape(Point(2, 2).Get()), S_OK);
  auto set = Create<IObjectSet>(CLSID_ObjectSet);
  ASSERT_EQ(set->Add(first.Get()), S_OK);
  ASSERT_EQ(set->Add(second.Get()), S_OK);
  // The feature asked is itself a member of the set; the calls go through the whole set, not just
  // this feature.
  auto support = As<IFeatureSupport>(first);
  VARIANT_BOOL all = VARIANT_FALSE;
  EXPECT_EQ(support->AllShapesMatch(set.Get(), &all), S_OK);
  EXPECT_TRUE(all);
  InterfacePtr<IImportedGeometry> shape;
  ASSERT_EQ(second->Shape(shape.Reset()), S_OK);
  auto elsewhere = Create<ISpatialReferencePrecision>(CLSID_SpatialReference);
  ASSERT_EQ(elsewhere->SetXYOriginAndUnits(0, 0, 100), S_OK);
  // Shape returned the second feature's own object, so changing the reference here makes that one
  // member differ, and a single mismatch turns the answer for the set to false.
  ASSERT_EQ(shape->SetSpatialReference(As<ISpatialReference>(elsewhere).Get()), S_OK);
  EXPECT_EQ(support->AllShapesMatch(set.Get(), &all), S_OK);
  EXPECT_FALSE(all);
  EXPECT_EQ(support->ConformShapes(set.Get()), S_OK);
  EXPECT_EQ(support->AllShapesMatch(set.Get(), &all), S_OK);
  EXPECT_TRUE(all) << "conformed";
  InterfacePtr<IUnknown> next;
  // A walk that left the position at the end would leave nothing for Next to return, so callers
  // can enumerate straight after these calls.
  EXPECT_EQ(set->Next(next.Reset()), S_OK) << "the set is reset after the walk";
}

}  // namespace
}  // namespace rows_test
