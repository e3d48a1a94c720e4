// The coverage features' frame on a coverage dataset of the SQLite provider: what each kind built so
// far (the plain coverage feature, nodes, regions, routes) forwards and refuses, the shape field
// written through PutValue included; the identity under aggregation; the direct store, shape and
// delete paths; the route's vertex check.
#include <gtest/gtest.h>

#include "com/error_codes.h"
#include "com/object_base.h"
#include "geometry/transform.h"
#include "test_support/coverage_dataset.h"
#include "wendle/object_set.h"

namespace sqlite_test {
namespace {

const char16_t kRefusal[] = u"The feature is mutually exclusive.  Cannot update shape.";

class TopoFeatureTest : public CoverageTest {
 protected:
  void SetUp() override {
    CoverageTest::SetUp();
    MakeCoverage();
  }

  static InterfacePtr<IObjectSet> SetOf(IUnknown* member) {
    auto set = Create<IObjectSet>(CLSID_ObjectSet);
    EXPECT_EQ(set->Add(member), S_OK);
    return set;
  }
  // The vertices of the feature's current shape as "x y" texts.
  static std::vector<std::string> Vertices(IFeatureRow* feature) {
    InterfacePtr<IImportedGeometry> shape;
    EXPECT_EQ(feature->Shape(shape.Reset()), S_OK);
    std::vector<std::string> vertices;
    InterfacePtr<IPointSequence> points;
    InterfacePtr<IPointCoords> point;
    if (!shape) return vertices;
    if (SUCCEEDED(point.QueryFrom(shape.Get()))) {
      double x = 0, y = 0;
      point->QueryCoords(&x, &y);
      return {std::to_string(x) + " " + std::to_string(y)};
    }
    if (FAILED(points.QueryFrom(shape.Get()))) return vertices;
    int32_t count = 0;
    points->PointCount(&count);
    for (int32_t i = 0; i < count; ++i) {
      double x = 0, y = 0;
      EXPECT_EQ(points->Point(i, point.Reset()), S_OK);
      point->QueryCoords(&x, &y);
      vertices.push_back(std::to_string(x) + " " + std::to_string(y));
    }
    return vertices;
  }
  // A shape of the class's type, placed by `offset`.
  static InterfacePtr<IImportedGeometry> ShapeFor(IGeometryClass* featureClass, double offset) {
    LONG type = 0;
    EXPECT_EQ(featureClass->ShapeType(&type), S_OK);
    if (type == kGeometryPoint) return Point(1 + offset, 2 + offset);
    if (type == kGeometryPolygon) return Square(offset, offset, 5);
    return Line({{offset, 0}, {offset + 5, 5}});
  }
  static bool Answers(IUnknown* object, REFIID iid) {
    InterfacePtr<IUnknown> answer;
    return object->QueryInterface(iid, reinterpret_cast<void**>(answer.Reset())) == S_OK && answer;
  }
};

// One kind built so far: its class, a shape of its type and another, and the operations it forwards.
struct Kind {
  const char* name;
  InterfacePtr<IGeometryClass> TopoFeatureTest::*featureClass;
  bool deletes;  // Delete and DeleteObjectSet forwarded (else refused)
  bool deleteFeature;
};

const Kind kKinds[] = {
    {"plain", &TopoFeatureTest::plain_, false, true},
    {"node", &TopoFeatureTest::node_, false, true},
    {"region", &TopoFeatureTest::region_, true, false},
    {"route", &TopoFeatureTest::route_, true, false},
};

// Every refusal of the table answers kFeatureMutuallyExclusive with its report and leaves the stored
// feature as it was; the forwarded operations are the inner feature's.
TEST_F(TopoFeatureTest, RefusalTableForEveryKind) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    IGeometryClass* featureClass = (this->*kind.featureClass).Get();
    auto feature = NewStored(featureClass, ShapeFor(featureClass, 0).Get(), 7);
    ASSERT_TRUE(feature);
    const LONG oid = OidOf(feature.Get());
    const auto before = Vertices(feature.Get());
    auto edits = As<IFeatureShapeEdits>(feature);
    auto moved = ShapeFor(featureClass, 3);
    auto vector = Line({{0, 0}, {1, 1}});
    auto set = SetOf(feature.Get());
    PendingError();

    auto refused = [&](const char* what, HRESULT hr) {
      SCOPED_TRACE(what);
      EXPECT_EQ(hr, kFeatureMutuallyExclusive);
      EXPECT_EQ(PendingError(), kRefusal);
      EXPECT_EQ(Vertices(feature.Get()), before);
    };
    if (kind.featureClass != &TopoFeatureTest::route_) {
      refused("SetShape", feature->SetShape(moved.Get()));
      Variant shapeValue(static_cast<IUnknown*>(moved.Get()));
      refused("PutValue of the shape field", feature->PutValue(1, shapeValue));
    }
    refused("MoveObjectSet", edits->MoveObjectSet(set.Get(), vector.Get()));
    auto origin = As<IPointCoords>(Point(0, 0));
    refused("RotateObjectSet", edits->RotateObjectSet(set.Get(), origin.Get(), 1.0));
    InterfacePtr<IObjectSet> pieces;
    refused("Split", edits->Split(Point(2, 2).Get(), pieces.Reset()));
    InterfacePtr<IUnknown> removed(As<IUnknown>(feature));
    refused("RemoveFromObjectSet", edits->RemoveFromObjectSet(set.Get(), nullptr, removed.Reset()));
    EXPECT_FALSE(removed);
    EXPECT_EQ(edits->RemoveFromObjectSet(set.Get(), nullptr, nullptr), E_POINTER);
    // The same table answers as IFeatureEditActions.
    refused("IFeatureEditActions::MoveObjectSet",
            As<IFeatureEditActions>(feature)->MoveObjectSet(set.Get(), vector.Get()));

    // Forwarded: values, the copy of values, the store.
    EXPECT_EQ(feature->PutValue(2, Variant(int32_t(8))), S_OK);
    EXPECT_EQ(feature->Store(), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(ValueOf(Fetch(featureClass, oid).Get(), 2), Variant(int32_t(8)));
    InterfacePtr<IFeatureRow> target;
    ASSERT_EQ(featureClass->CreateFeature(target.Reset()), S_OK);
    EXPECT_EQ(edits->CopyValuesInto(target.Get()), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(ValueOf(target.Get(), 2), Variant(int32_t(8)));

    if (kind.deletes) {
      auto other = NewStored(featureClass, ShapeFor(featureClass, 1).Get());
      EXPECT_EQ(As<IFeatureShapeEdits>(other)->DeleteObjectSet(SetOf(other.Get()).Get()), S_OK)
          << Utf16ToUtf8(PendingError());
      EXPECT_FALSE(Fetch(featureClass, OidOf(other.Get())));
      EXPECT_EQ(feature->Delete(), S_OK) << Utf16ToUtf8(PendingError());
      EXPECT_FALSE(Fetch(featureClass, oid));
    } else {
      refused("Delete", feature->Delete());
      refused("DeleteObjectSet", edits->DeleteObjectSet(set.Get()));
      EXPECT_TRUE(Fetch(featureClass, oid));
    }
  }
}

// Which interfaces each kind answers itself, and that the others are the inner feature's under the
// coverage feature's identity.
TEST_F(TopoFeatureTest, InterfacesAndIdentity) {
  const struct {
    const char* name;
    InterfacePtr<IGeometryClass> TopoFeatureTest::*featureClass;
    const IID* own;  // the kind's identity interface, or null
    bool topoFeature;
  } kinds[] = {
      {"plain", &TopoFeatureTest::plain_, nullptr, true},
      {"node", &TopoFeatureTest::node_, &IID_ITopoNodeFeature, true},
      {"region", &TopoFeatureTest::region_, &IID_ITopoRegionFeature, false},
      {"route", &TopoFeatureTest::route_, &IID_ITopoRouteFeature, false},
  };
  const IID* identities[] = {&IID_ITopoArcFeature, &IID_ITopoNodeFeature, &IID_ITopoRegionFeature,
                             &IID_ITopoRouteFeature};
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
    InterfacePtr<IFeatureRow> feature;
    ASSERT_EQ((this->*kind.featureClass)->CreateFeature(feature.Reset()), S_OK);
    for (const IID* identity : identities) EXPECT_EQ(Answers(feature.Get(), *identity), identity == kind.own);
    EXPECT_EQ(Answers(feature.Get(), IID_ITopoFeature), kind.topoFeature);
    EXPECT_TRUE(Answers(feature.Get(), IID_ITopoDirectStore));
    EXPECT_TRUE(Answers(feature.Get(), IID_ITopoDirectShape));
    EXPECT_FALSE(Answers(feature.Get(), IID_ICoverageAnnotationFeature));

    // The inner feature's IRowStorage, whose identity is the coverage feature.
    InterfacePtr<IUnknown> identity, storageIdentity;
    ASSERT_EQ(feature->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(identity.Reset())), S_OK);
    auto storage = As<IRowStorage>(feature);
    ASSERT_EQ(storage->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(storageIdentity.Reset())), S_OK);
    EXPECT_EQ(identity.Get(), storageIdentity.Get());
    EXPECT_EQ(As<IFeatureRow>(storage).Get(), feature.Get());
    EXPECT_NE(static_cast<void*>(storage.Get()), static_cast<void*>(identity.Get()));
  }
}

// A coverage feature aggregated by an outer object: every interface goes to the outer object's
// identity, and its count alone keeps the pair.
TEST_F(TopoFeatureTest, AggregatedCoverageFeature) {
  class Outer final : public ComObject<IRowEventHooks> {
   public:
    Outer() : ComObjectOn(nullptr) {}
    HRESULT OnChanged() override { return S_OK; }
    HRESULT OnDelete() override { return S_OK; }
    HRESULT OnReservedHook3() override { return S_OK; }
    HRESULT OnCreated() override { return S_OK; }
    HRESULT OnReservedHook5() override { return S_OK; }
    HRESULT Aggregate() { return inner.CreateInstance(CLSID_TopoNodeFeature, OuterUnknown(), CLSCTX_INPROC_SERVER); }
    HRESULT QueryOtherInterface(REFIID iid, void** out) noexcept override {
      return inner ? inner->QueryInterface(iid, out) : E_NOINTERFACE;
    }
    InterfacePtr<IUnknown> inner;
  };
  auto* outer = NewComObject<Outer>();
  ASSERT_EQ(outer->Aggregate(), S_OK);
  InterfacePtr<IFeatureRow> row;
  ASSERT_EQ(outer->InnerUnknown()->QueryInterface(IID_IFeatureRow, reinterpret_cast<void**>(row.Reset())), S_OK);
  InterfacePtr<IUnknown> identity;
  ASSERT_EQ(As<IRowStorage>(row)->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(identity.Reset())), S_OK);
  EXPECT_EQ(identity.Get(), outer->InnerUnknown());
  EXPECT_TRUE(Answers(row.Get(), IID_ITopoNodeFeature));
  EXPECT_EQ(row->SetShape(Point(1, 1).Get()), kFeatureMutuallyExclusive);
  identity = nullptr;
  row = nullptr;
  EXPECT_EQ(outer->RefCount(), 1);
  outer->InnerUnknown()->Release();

  // An outer object may only ask for IUnknown.
  InterfacePtr<IFeatureRow> refused;
  auto* other = NewComObject<Outer>();
  EXPECT_EQ(refused.CreateInstance(CLSID_TopoFeature, other->OuterUnknown(), CLSCTX_INPROC_SERVER),
            CLASS_E_NOAGGREGATION);
  other->InnerUnknown()->Release();
}

// The direct paths skip the refusals: a plain feature and a node take a shape SetShape refuses and
// are stored and deleted directly.
TEST_F(TopoFeatureTest, DirectPaths) {
  for (IGeometryClass* featureClass : {plain_.Get(), node_.Get()}) {
    auto feature = NewStored(featureClass, Point(1, 1).Get());
    const LONG oid = OidOf(feature.Get());
    EXPECT_EQ(feature->SetShape(Point(4, 4).Get()), kFeatureMutuallyExclusive);
    EXPECT_EQ(As<ITopoDirectShape>(feature)->SetShapeDirect(Point(4, 4).Get()), S_OK);
    EXPECT_EQ(As<ITopoDirectStore>(feature)->StoreDirect(), S_OK);
    EXPECT_EQ(Vertices(Fetch(featureClass, oid).Get()), std::vector<std::string>{"4.000000 4.000000"});
    EXPECT_EQ(As<ITopoFeature>(feature)->DeleteFeature(), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_FALSE(Fetch(featureClass, oid));
  }
  // A region's shape changes only directly.
  auto region = NewStored(region_.Get(), Square(0, 0, 5).Get());
  EXPECT_EQ(region->SetShape(Square(1, 1, 5).Get()), kFeatureMutuallyExclusive);
  EXPECT_EQ(As<ITopoDirectShape>(region)->SetShapeDirect(Square(1, 1, 5).Get()), S_OK);
  EXPECT_EQ(region->Store(), S_OK);
  EXPECT_EQ(Vertices(Fetch(region_.Get(), OidOf(region.Get())).Get()).front(), "1.000000 1.000000");
}

// A route takes a shape only when every vertex keeps its x and y exactly.
TEST_F(TopoFeatureTest, RouteAcceptsOnlyVertexPreservingShapes) {
  auto route = NewStored(route_.Get(), Line({{0, 0}, {10, 0}, {10, 10}}).Get());
  const auto before = Vertices(route.Get());

  auto withZ = Line({{0, 0}, {10, 0}, {10, 10}});
  auto points = As<IPointSequence>(withZ);
  InterfacePtr<IPointCoords> vertex;
  ASSERT_EQ(points->Point(1, vertex.Reset()), S_OK);
  ASSERT_EQ(vertex->SetZ(42), S_OK);
  ASSERT_EQ(points->UpdatePoint(1, vertex.Get()), S_OK);
  const struct {
    const char* what;
    InterfacePtr<IImportedGeometry> shape;
    HRESULT hr;
  } cases[] = {
      {"a vertex moved a little", Line({{0, 0}, {10, 0.0001}, {10, 10}}), kFeatureMutuallyExclusive},
      {"a vertex added", Line({{0, 0}, {5, 0}, {10, 0}, {10, 10}}), kFeatureMutuallyExclusive},
      {"a vertex dropped", Line({{0, 0}, {10, 10}}), kFeatureMutuallyExclusive},
      {"no shape", nullptr, kFeatureMutuallyExclusive},
      {"the same vertices", Line({{0, 0}, {10, 0}, {10, 10}}), S_OK},
      {"the same x and y, other values", withZ, S_OK},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(route->SetShape(c.shape.Get()), c.hr);
    EXPECT_EQ(Vertices(route.Get()), before);
  }
  double z = 0;
  InterfacePtr<IImportedGeometry> shape;
  ASSERT_EQ(route->Shape(shape.Reset()), S_OK);
  ASSERT_EQ(As<IPointSequence>(shape)->Point(1, vertex.Reset()), S_OK);
  EXPECT_EQ(vertex->Z(&z), S_OK);
  EXPECT_EQ(z, 42);
  // The shape field written through PutValue takes the same check.
  Variant moved(static_cast<IUnknown*>(Line({{1, 0}, {10, 0}, {10, 10}}).Get()));
  EXPECT_EQ(route->PutValue(1, moved), kFeatureMutuallyExclusive);
  Variant same(static_cast<IUnknown*>(Line({{0, 0}, {10, 0}, {10, 10}}).Get()));
  EXPECT_EQ(route->PutValue(1, same), S_OK);
  EXPECT_EQ(route->Store(), S_OK);

  // Two empty point sequences are equal; a route without a shape takes its first one directly only.
  auto empty = NewStored(route_.Get(), Create<IImportedGeometry>(CLSID_LineGeometry).Get());
  EXPECT_EQ(empty->SetShape(Create<IImportedGeometry>(CLSID_LineGeometry).Get()), S_OK);
  InterfacePtr<IFeatureRow> fresh;
  ASSERT_EQ(route_->CreateFeature(fresh.Reset()), S_OK);
  EXPECT_EQ(fresh->SetShape(Line({{0, 0}, {1, 1}}).Get()), kFeatureMutuallyExclusive);
}

}  // namespace
}  // namespace sqlite_test
