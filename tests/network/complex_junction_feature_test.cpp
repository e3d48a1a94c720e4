// The complex junction feature on its own and aggregated by a custom complex junction: the
// forwarding of the custom object's operations (refused without one), the connection point
// geometries and their index checks, the fields set before the elements, and the refusals of the
// split and of the baseline geometry; then, stored through the provider in a network, its elements
// for each topology, its look-ups at connection points, the enabled state of its elements and the
// comparison of two versions.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "com/class_factory.h"
#include "com/class_ids.h"
#include "com/error_codes.h"
#include "complex_junction_fixture.h"
#include "custom_complex_junction.h"
#include "edge_path_fixture.h"
#include "geometry/affine_transformation.h"
#include "geometry/curves.h"
#include "geometry/geometry_classes.h"
#include "geometry/points.h"
#include "interfaces/network_features.h"
#include "interfaces/rows.h"
#include "ole/object_creation.h"
#include "ole/variant.h"

namespace network_test {
namespace {

// A new object of `create`'s class under its class factory (so that its FinalConstruct runs).
InterfacePtr<IUnknown> MakeObject(CreateObjectFunction create) {
  auto* factory = new ClassFactory(create);
  InterfacePtr<IUnknown> made;
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(made.Reset())), S_OK);
  factory->Release();
  return made;
}

InterfacePtr<IUnknown> PlainComplexJunction() {
  InterfacePtr<IUnknown> made;
  EXPECT_EQ(CoCreateInstance(CLSID_ComplexJunctionFeature, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(made.Reset())),
            S_OK);
  return made;
}

template <class I>
InterfacePtr<I> Query(IUnknown* object) {
  return InterfacePtr<I>::ConstructQuery(object);
}

TEST(ComplexJunctionFeatureTest, WithoutACustomObjectEveryForwardedOperationIsRefused) {
  auto junction = PlainComplexJunction();
  ASSERT_TRUE(junction);
  auto points = Query<ICustomConnectionPoints>(junction.Get());
  auto access = Query<IComplexJunctionAccess>(junction.Get());
  auto hook = Query<ICustomJunctionHook>(junction.Get());
  auto geometry = Query<IJunctionFeatureAccess>(junction.Get());
  ASSERT_TRUE(points && access && hook && geometry);
  LONG count = 0;
  InterfacePtr<IUnknown> point;
  VARIANT value, result;
  VariantInit(&value);
  VariantInit(&result);
  InterfacePtr<IImportedGeometry> shape;
  EXPECT_EQ(points->ConnectionPointCount(&count), kCustomComplexJunctionMissing);
  EXPECT_EQ(points->ConnectionPoint(0, point.Reset()), kCustomComplexJunctionMissing);
  EXPECT_EQ(points->CustomValue(value, &result), kCustomComplexJunctionMissing);
  EXPECT_EQ(access->ApplyRotation(0.5), kCustomComplexJunctionMissing);
  EXPECT_EQ(access->CustomLookup(value, &result), kCustomComplexJunctionMissing);
  EXPECT_EQ(hook->CustomHook(nullptr, nullptr, value, &result), kCustomComplexJunctionMissing);
  EXPECT_EQ(geometry->JunctionGeometry(0, shape.Reset()), kCustomComplexJunctionMissing);
  EXPECT_EQ(points->ConnectionPointCount(nullptr), E_POINTER);
}

TEST(ComplexJunctionFeatureTest, AFreshFeatureHasNoCountNorTopologyAndRefusesSplitsAndAuxiliaryObjects) {
  auto junction = PlainComplexJunction();
  auto access = Query<IComplexJunctionAccess>(junction.Get());
  ASSERT_TRUE(access);
  LONG topology = 0;
  EXPECT_EQ(access->InternalTopology(&topology), S_OK);
  EXPECT_EQ(topology, -1);
  EXPECT_EQ(access->SetInternalTopology(7), S_OK);  // unchecked until the elements are made
  EXPECT_EQ(access->InternalTopology(&topology), S_OK);
  EXPECT_EQ(topology, 7);
  VARIANT value;
  VariantInit(&value);
  InterfacePtr<IUnknown> object;
  EXPECT_EQ(access->AuxiliaryObject(value, object.Reset()), E_FAIL);
  EXPECT_FALSE(object);
  auto edits = Query<IFeatureEditActions>(junction.Get());
  ASSERT_TRUE(edits);
  IObjectSet* pieces = reinterpret_cast<IObjectSet*>(1);
  EXPECT_EQ(edits->Split(nullptr, &pieces), kJunctionSplitNotAllowed);
  EXPECT_EQ(pieces, nullptr);
  auto edges = Query<IComplexFeatureEdges>(junction.Get());
  ASSERT_TRUE(edges);
  LONG eid = 0;
  EXPECT_EQ(edges->EdgeAtPoint(nullptr, &eid), E_FAIL);
  EXPECT_EQ(eid, -1);
}

TEST(ComplexJunctionFeatureTest, ACustomObjectSuppliesTheConnectionPointsAndChecksEveryIndex) {
  CustomComplexJunction::Offsets() = {{0, 0}, {10, 0}, {0, 5}};
  CustomComplexJunction::EnvelopePoints() = false;
  auto custom = MakeObject(&CreateComObject<CustomComplexJunction>);
  ASSERT_TRUE(custom);
  auto geometry = Query<IJunctionFeatureAccess>(custom.Get());
  auto hook = Query<ICustomJunctionHook>(custom.Get());
  ASSERT_TRUE(geometry && hook);
  InterfacePtr<IImportedGeometry> shape;
  ASSERT_EQ(geometry->JunctionGeometry(2, shape.Reset()), S_OK);
  double x = -1, y = -1;
  ASSERT_EQ(Query<IPointCoords>(shape.Get())->QueryCoords(&x, &y), S_OK);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 5);
  for (LONG bad : {3, -1}) {
    EXPECT_EQ(geometry->JunctionGeometry(bad, shape.Reset()), E_INVALIDARG) << bad;
    EXPECT_FALSE(shape);
    EXPECT_EQ(geometry->BaselineJunctionGeometry(bad, shape.Reset()), E_INVALIDARG) << bad;
  }
  EXPECT_EQ(geometry->BaselineJunctionGeometry(1, shape.Reset()), E_NOTIMPL);
  // The hook reaches the custom object's own implementation.
  VARIANT value, result;
  VariantInit(&value);
  VariantInit(&result);
  const int before = CustomComplexJunction::HookCalls();
  EXPECT_EQ(hook->CustomHook(nullptr, nullptr, value, &result), S_OK);
  EXPECT_EQ(CustomComplexJunction::HookCalls(), before + 1);
  CustomComplexJunction::Offsets() = {{0, 0}, {10, 0}};
}


// The elements of a stored pump, read after a reopen: the connection-point junctions (and a star's
// hub), then each internal edge as (sub ID, from junction's sub ID, to junction's sub ID).
struct TopologyCase {
  LONG topology;
  size_t points;
  LONG junctions;
  std::vector<std::array<LONG, 3>> edges;
};

class ComplexJunctionElementsTest : public ComplexJunctionTest {
 protected:
  // Whether edge `edge` has an end on the pump's connection point `index`.
  bool EndsOnPumpPoint(LONG edge, LONG pump, LONG index) {
    const EdgeView view = ViewOf(edge);
    const ElementOwnerIds point{pumpsId_, pump, index};
    return view.from == point || view.to == point;
  }
  std::vector<std::array<LONG, 3>> InternalEdgesOf(LONG oid) {
    std::vector<std::array<LONG, 3>> edges;
    auto logical = Logical<ILogicalNetwork>();
    InterfacePtr<IEnumNetworkEID> list;
    EXPECT_TRUE(SUCCEEDED(logical->FeatureElements(pumpsId_, oid, 2, list.Reset())));  // S_FALSE: none
    LONG eid = 0;
    while (list && list->Next(&eid) == S_OK && eid > 0) {
      LONG from = 0, to = 0;
      EXPECT_EQ(Logical<ILogicalNetworkTopology>()->EdgeEnds(eid, &from, &to), S_OK);
      edges.push_back({OwnerOf(eid, 2).subId, OwnerOf(from, 1).subId, OwnerOf(to, 1).subId});
    }
    std::sort(edges.begin(), edges.end());
    return edges;
  }
};

TEST_F(ComplexJunctionElementsTest, EachTopologyJoinsTheConnectionPointsAsItSays) {
  const std::vector<TopologyCase> cases = {
      {0, 4, 4, {{0, 0, 1}, {1, 1, 2}, {2, 2, 3}}},
      {1, 4, 4, {{0, 0, 1}, {1, 1, 2}, {2, 2, 3}, {3, 3, 0}}},
      {2, 4, 5, {{0, 0, 4}, {1, 1, 4}, {2, 2, 4}, {3, 3, 4}}},
      {3, 4, 4, {{0, 0, 1}, {1, 0, 2}, {2, 0, 3}, {3, 1, 2}, {4, 1, 3}, {5, 2, 3}}},
      {0, 1, 1, {}},
      {1, 1, 1, {{0, 0, 0}}},
      {2, 1, 2, {{0, 0, 1}}},
      {3, 1, 1, {}},
  };
  StartEditing();
  std::vector<LONG> oids;
  for (size_t c = 0; c < cases.size(); ++c) {
    CustomComplexJunction::Topology() = cases[c].topology;
    CustomComplexJunction::Offsets().clear();
    for (size_t i = 0; i < cases[c].points; ++i) CustomComplexJunction::Offsets().push_back({double(i), 1.0});
    auto pump = NewFeature(Pumps().Get(), sqlite_test::Point(100.0 * c, 0).Get());
    InterfacePtr<IEnumNetworkEID> listed;
    ASSERT_EQ(As<INetworkFeatureAccess>(pump)->CreateElements(listed.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    LONG count = 0;
    ASSERT_EQ(listed->Count(&count), S_OK);
    // The list holds the connection-point junctions and the edges, never the hub.
    EXPECT_EQ(count, static_cast<LONG>(cases[c].points + cases[c].edges.size())) << c;
    ASSERT_EQ(As<IRowStorage>(pump)->StoreNewRow(), S_OK) << Utf16ToUtf8(PendingError());
    LONG oid = -1;
    ASSERT_EQ(pump->OID(&oid), S_OK);
    oids.push_back(oid);
  }
  StopEditing(true);
  ReopenWithPumps();
  for (size_t c = 0; c < cases.size(); ++c) {
    EXPECT_EQ(static_cast<LONG>(ElementsOf(pumpsId_, oids[c], 1).size()), cases[c].junctions) << c;
    EXPECT_EQ(InternalEdgesOf(oids[c]), cases[c].edges) << c;
    LONG junctions = 0, edges = 0;
    auto pump = Pump<IComplexJunctionAccess>(oids[c]);
    EXPECT_EQ(pump->NetworkJunctionCount(&junctions), S_OK);
    EXPECT_EQ(junctions, cases[c].junctions);
    EXPECT_EQ(As<IComplexFeatureEdges>(pump)->CountEdges(&edges), S_OK);
    EXPECT_EQ(edges, static_cast<LONG>(cases[c].edges.size()));
  }
}

TEST_F(ComplexJunctionElementsTest, AMissingCountOrAnUnknownTopologyIsRefused) {
  StartEditing();
  auto pump = NewFeature(Pumps().Get(), sqlite_test::Point(0, 0).Get());
  auto access = As<IComplexJunctionAccess>(pump);
  InterfacePtr<IEnumNetworkEID> listed;
  LONG junctionsBefore = 0;
  ASSERT_EQ(Logical<ILogicalNetwork>()->JunctionCount(&junctionsBefore), S_OK);
  // No count: refused before any element.
  ASSERT_EQ(access->SetJunctionElementCount(0), S_OK);
  EXPECT_EQ(As<INetworkFeatureAccess>(pump)->CreateElements(listed.Reset()), E_FAIL);
  EXPECT_FALSE(listed);
  LONG junctions = 0;
  ASSERT_EQ(Logical<ILogicalNetwork>()->JunctionCount(&junctions), S_OK);
  EXPECT_EQ(junctions, junctionsBefore);
  // An unknown topology: refused once the junctions are there; the store writes nothing.
  ASSERT_EQ(access->SetJunctionElementCount(2), S_OK);
  ASSERT_EQ(access->SetInternalTopology(5), S_OK);
  EXPECT_EQ(pump->Store(), E_FAIL);
  LONG edges = 0;
  ASSERT_EQ(Logical<ILogicalNetwork>()->EdgeCount(&edges), S_OK);
  EXPECT_EQ(edges, 0);
  // Without a shape: 0x80041015.
  auto shapeless = NewFeature(Pumps().Get(), nullptr);
  EXPECT_EQ(As<INetworkFeatureAccess>(shapeless)->CreateElements(listed.Reset()), kFeatureWithoutGeometry);
}

TEST_F(ComplexJunctionElementsTest, ConnectionPointsFindTheirJunctionsAndTheEdgesOfOtherFeatures) {
  StartEditing();
  const LONG pump = AddPump(0, 0);  // connection points (0, 0) and (10, 0), one internal edge
  const LONG main = AddFeature(Mains().Get(), Line({{0, 0}, {0, 50}}).Get());
  const LONG other = AddFeature(Mains().Get(), Line({{0, 0}, {-50, 0}}).Get());
  StopEditing(true);
  ReopenWithPumps();
  auto access = Pump<IComplexJunctionAccess>(pump);
  LONG eid = 0;
  // Within the tolerance (0.002 here) of a connection point: its element.
  EXPECT_EQ(access->JunctionAtPoint(sqlite_test::Point(10.001, 0).Get(), &eid), S_OK);
  EXPECT_EQ(eid, PumpJunction(pump, 1));
  EXPECT_EQ(access->JunctionAtPoint(sqlite_test::Point(5, 0).Get(), &eid), E_FAIL);
  EXPECT_EQ(eid, 0);
  // The network finds the element at the connection point 10 away from the pump's own point.
  EXPECT_EQ(network_->FindJunctionElementAt(sqlite_test::Point(10, 0).Get(), &eid), S_OK)
      << Utf16ToUtf8(PendingError());
  EXPECT_EQ(eid, PumpJunction(pump, 1));
  LONG count = 0;
  EXPECT_EQ(access->ExternalEdgeCount(0, &count), S_OK);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(access->ExternalEdgeCount(1, &count), S_OK);
  EXPECT_EQ(count, 0);
  std::vector<LONG> external;
  for (LONG k = 0; k < 2; ++k) {
    InterfacePtr<IEdgeFeatureAccess> edge;
    ASSERT_EQ(access->ExternalEdge(0, k, edge.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    LONG oid = -1;
    ASSERT_EQ(As<IFeatureRow>(edge)->OID(&oid), S_OK);
    external.push_back(oid);
  }
  std::sort(external.begin(), external.end());
  EXPECT_EQ(external, (std::vector<LONG>{main, other}));
  InterfacePtr<IEdgeFeatureAccess> none;
  for (auto [index, edgeIndex] : {std::pair{0, 2}, {-1, 0}, {2, 0}, {0, -1}}) {
    EXPECT_EQ(access->ExternalEdge(index, edgeIndex, none.Reset()), E_INVALIDARG) << index << "," << edgeIndex;
    EXPECT_FALSE(none);
  }
  EXPECT_EQ(access->ExternalEdgeCount(-1, &count), E_INVALIDARG);
  EXPECT_EQ(access->ExternalEdgeCount(2, &count), E_INVALIDARG);
}

TEST_F(ComplexJunctionElementsTest, OneDisabledInternalEdgeDisablesTheFeatureButNotItsField) {
  CustomComplexJunction::Offsets() = {{0, 0}, {10, 0}, {20, 0}};
  StartEditing();
  const LONG pump = AddPump(0, 0);
  StopEditing(true);
  ReopenWithPumps();
  StartEditing();
  auto edges = Pump<IComplexFeatureEdges>(pump);
  auto feature = As<INetworkFeatureAccess>(edges);
  VARIANT_BOOL enabled = VARIANT_FALSE;
  EXPECT_EQ(feature->Enabled(&enabled), S_OK);
  EXPECT_EQ(enabled, VARIANT_TRUE);
  EXPECT_EQ(edges->SetEdgeEnabled(1, VARIANT_FALSE), S_OK);
  EXPECT_EQ(edges->EdgeEnabled(1, &enabled), S_OK);
  EXPECT_EQ(enabled, VARIANT_FALSE);
  EXPECT_EQ(edges->EdgeEnabled(0, &enabled), S_OK);
  EXPECT_EQ(enabled, VARIANT_TRUE);
  EXPECT_EQ(edges->EdgeEnabled(2, &enabled), E_FAIL);
  EXPECT_EQ(feature->Enabled(&enabled), S_OK);
  EXPECT_EQ(enabled, VARIANT_FALSE);
  LONG field = -1;
  ASSERT_EQ(Pumps()->FindField(BString(u"Enabled"), &field), S_OK);
  VARIANT value;
  VariantInit(&value);
  ASSERT_EQ(As<IRowValues>(edges)->GetValue(field, &value), S_OK);
  EXPECT_TRUE(value.vt == VT_NULL || (value.vt == VT_I2 && value.iVal == 1) || (value.vt == VT_I4 && value.lVal == 1));
  VariantClear(&value);
  // The feature's put sets every element and the field.
  EXPECT_EQ(feature->SetEnabled(VARIANT_TRUE), S_OK);
  EXPECT_EQ(feature->Enabled(&enabled), S_OK);
  EXPECT_EQ(enabled, VARIANT_TRUE);
  EXPECT_EQ(feature->SetEnabled(VARIANT_FALSE), S_OK);
  ASSERT_EQ(As<IRowValues>(edges)->GetValue(field, &value), S_OK);
  EXPECT_EQ(value.vt, VT_I2);
  EXPECT_EQ(value.iVal, 0);
  VariantClear(&value);
}

TEST_F(ComplexJunctionElementsTest, TwoVersionsCompareByTheirElementKeys) {
  StartEditing();
  const LONG pump = AddPump(0, 0);
  StopEditing(true);
  ReopenWithPumps();
  auto first = Pump<IRowComparison>(pump);
  auto second = Pump<IRowComparison>(pump);
  VARIANT_BOOL equal = VARIANT_FALSE;
  EXPECT_EQ(first->IsEqual(second.Get(), &equal), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(equal, VARIANT_TRUE);
  EXPECT_EQ(first->IsEqual(nullptr, &equal), E_FAIL);
  EXPECT_EQ(equal, VARIANT_FALSE);
  // Another pump differs in its values before its elements are looked at.
  StartEditing();
  const LONG other = AddPump(0, 0);
  EXPECT_EQ(first->IsEqual(Pump<IUnknown>(other).Get(), &equal), S_OK);
  EXPECT_EQ(equal, VARIANT_FALSE);
}

TEST_F(ComplexJunctionElementsTest, AMovedPumpDragsTheEdgesAtItsConnectionPointsOnce) {
  StartEditing();
  const LONG pump = AddPump(0, 0);  // connection points (0, 0) and (10, 0)
  const LONG west = AddFeature(Mains().Get(), Line({{0, 0}, {0, 50}}).Get());
  const LONG east = AddFeature(Mains().Get(), Line({{10, 0}, {10, 50}}).Get());
  auto junction = Pump<IJunctionFeatureAccess>(pump);
  auto group = sqlite_test::Create<ITransformGroupAccess>(CLSID_TransformGroup);
  // Without a transformation the reference feature is needed.
  EXPECT_EQ(junction->MoveWithConnectedEdges(nullptr, nullptr, nullptr, group.Get()), E_POINTER);
  auto shift = sqlite_test::Create<IAffineTransformation>(CLSID_ImportedGeometryHelper);
  ASSERT_EQ(shift->Translate(0, -20), S_OK);
  ASSERT_EQ(junction->MoveWithConnectedEdges(junction.Get(), shift.Get(), nullptr, group.Get()), S_OK)
      << Utf16ToUtf8(PendingError());
  ASSERT_EQ(As<INetworkMaintenance>(network_)->ProcessTransformGroup(group.Get(), 4, nullptr), S_OK)
      << Utf16ToUtf8(PendingError());
  StopEditing(true);
  ReopenWithPumps();
  auto vertex = [&](LONG oid, int32_t index) {
    InterfacePtr<IImportedGeometry> shape;
    EXPECT_EQ(Edge(oid)->Shape(shape.Reset()), S_OK);
    InterfacePtr<IPointCoords> point;
    EXPECT_EQ(As<IPointSequence>(shape)->Point(index, point.Reset()), S_OK);
    double x = 0, y = 0;
    if (point) {
      EXPECT_EQ(point->QueryCoords(&x, &y), S_OK);
    }
    return std::pair{x, y};
  };
  EXPECT_EQ(vertex(west, 0), (std::pair{0.0, -20.0}));
  EXPECT_EQ(vertex(east, 0), (std::pair{10.0, -20.0}));
  EXPECT_EQ(vertex(east, 1), (std::pair{10.0, 50.0}));
  InterfacePtr<IImportedGeometry> moved;
  ASSERT_EQ(Pump<IFeatureRow>(pump)->Shape(moved.Reset()), S_OK);
  double x = 0, y = 0;
  ASSERT_EQ(As<IPointCoords>(moved)->QueryCoords(&x, &y), S_OK);
  EXPECT_EQ(std::pair(x, y), (std::pair{0.0, -20.0}));
  EXPECT_TRUE(EndsOnPumpPoint(west, pump, 0));
  EXPECT_TRUE(EndsOnPumpPoint(east, pump, 1));
  // A rotation goes to the custom object, which has none of its own here.
  StartEditing();
  auto turn = sqlite_test::Create<IAffineTransformation>(CLSID_ImportedGeometryHelper);
  ASSERT_EQ(turn->Rotate(0.5), S_OK);
  EXPECT_EQ(Pump<IJunctionFeatureAccess>(pump)->MoveWithConnectedEdges(nullptr, turn.Get(), nullptr, group.Get()),
            kCustomComplexJunctionMissing);
}

// A junction is never split, so neither split action takes it: CopyValuesInto refuses, as Split
// does, whether the junction is simple or complex, and leaves the target as it was.
TEST_F(ComplexJunctionTest, JunctionsRefuseToCopyTheirValuesIntoASplitPiece) {
  StartEditing();
  const LONG valve = AddJunctionAt(50, 50);
  const LONG pump = AddPump(0, 0);
  const struct {
    const char* what;
    InterfacePtr<IFeatureRow> junction;
  } cases[] = {{"simple junction", Junction(valve)}, {"complex junction", Pump<IFeatureRow>(pump)}};
  for (const auto& c : cases) {
    auto target = NewFeature(Valves().Get(), nullptr);
    EXPECT_EQ(As<IFeatureEditActions>(c.junction)->CopyValuesInto(target.Get()), kJunctionSplitNotAllowed) << c.what;
    const auto [guid, text] = PendingReport();
    EXPECT_EQ(guid, IID_IFeatureShapeEdits) << c.what;
    EXPECT_FALSE(text.empty()) << c.what;
    InterfacePtr<IImportedGeometry> shape;
    ASSERT_EQ(target->Shape(shape.Reset()), S_OK);
    VARIANT_BOOL empty = VARIANT_FALSE;
    if (shape) {
      EXPECT_EQ(shape->IsEmpty(&empty), S_OK);
    }
    EXPECT_TRUE(!shape || empty) << c.what;
  }
}

// Disconnecting a complex junction frees each connection point of the other features' edges: a
// simple edge ending there and a complex edge ending there have that end moved onto a new orphan; a
// complex edge passing through a connection point mid-span has its two elements there joined at a
// new orphan of the same place, and keeps its far ends where they were.
TEST_F(EdgePathTest, DisconnectingAPumpFreesEachEdgeOnlyAtItsConnectionPoint) {
  StartEditing();
  // The conduit passing through is cut at an orphan stored on it, which the vault then takes in.
  const LONG through = StoreNew(Conduits().Get(), Line({{0, 0}, {10, 0}, {20, 0}}).Get());
  StoreNew(Orphans().Get(), sqlite_test::Point(10, 0).Get());
  const LONG vault = StoreNew(Vaults().Get(), sqlite_test::Point(10, 0).Get());
  const LONG at = PumpJunction(vault, 0);
  const LONG ending = StoreNew(Conduits().Get(), Line({{10, 0}, {10, 10}}).Get());
  const LONG main = StoreNew(Mains().Get(), Line({{10, -10}, {10, 0}}).Get());
  const std::vector<LONG> throughChain = Chain(conduitsId_, through, true);
  ASSERT_EQ(throughChain.size(), 3u);
  ASSERT_EQ(throughChain[1], at);
  const LONG start = throughChain.front(), end = throughChain.back();
  ASSERT_EQ(Chain(conduitsId_, ending, true).front(), at);
  ASSERT_EQ(Chain(mainsId_, main, true).back(), at);
  const LONG endingFar = Chain(conduitsId_, ending, true).back();
  const LONG mainFar = Chain(mainsId_, main, true).front();

  ASSERT_EQ(Pump<INetworkFeatureAccess>(vault)->Disconnect(), S_OK) << Utf16ToUtf8(PendingError());
  StopEditing(true);
  Reopen();

  auto topology = Logical<ILogicalNetworkTopology>();
  LONG edgesAtPump = -1;
  ASSERT_EQ(topology->JunctionEdgeCount(at, &edgesAtPump), S_OK);
  EXPECT_EQ(edgesAtPump, 0) << "no edge of another feature stays at the connection point";
  const std::vector<LONG> afterThrough = Chain(conduitsId_, through, true);
  ASSERT_EQ(afterThrough.size(), 3u);
  EXPECT_EQ(afterThrough.front(), start);
  EXPECT_EQ(afterThrough.back(), end);
  EXPECT_NE(afterThrough[1], at);
  const std::vector<LONG> afterEnding = Chain(conduitsId_, ending, true);
  ASSERT_EQ(afterEnding.size(), 2u);
  EXPECT_NE(afterEnding.front(), at);
  EXPECT_EQ(afterEnding.back(), endingFar);
  const std::vector<LONG> afterMain = Chain(mainsId_, main, true);
  ASSERT_EQ(afterMain.size(), 2u);
  EXPECT_EQ(afterMain.front(), mainFar);
  EXPECT_NE(afterMain.back(), at);
  EXPECT_TRUE(NetworkIsConsistent());
}

}  // namespace
}  // namespace network_test
