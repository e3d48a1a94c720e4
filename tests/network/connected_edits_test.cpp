// The connected edits of a move on real network features: the edit items a feature's "apply an edit
// object" (the network's GetConnectedEdits) hands out, read back through IEditFeedback and the
// items' own read operations. Simple edges stretched whole or at their end segment with the point
// that stays (the reshape setting off and on), edges and complex-edge elements moved rigidly, a
// complex edge's elements stretched at a junction in its middle, a custom complex junction moved
// whole; a move geometry in another spatial reference refused without a collection, null pointers,
// and the move-trace cache left valid for the move itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "com/error_codes.h"
#include "complex_edge_fixture.h"
#include "edge_path_fixture.h"
#include "geometry/edit_feedback.h"
#include "ole/stream.h"
#include "wendle/object_set.h"

namespace network_test {
namespace connected_edits_test_local {

using XY = std::pair<double, double>;
// One edit item as read back: its kind, its geometry's vertices and the point that stays (stretches
// only).
using ItemRow = std::tuple<std::string, std::vector<XY>, std::optional<XY>>;

XY CoordsOf(IPointCoords* point) {
  XY xy{NAN, NAN};
  EXPECT_EQ(point->QueryCoords(&xy.first, &xy.second), S_OK);
  return xy;
}

std::vector<XY> VerticesOf(IImportedGeometry* geometry) {
  InterfacePtr<IImportedGeometry> held(geometry);
  if (auto point = InterfacePtr<IPointCoords>::ConstructQuery(geometry)) return {CoordsOf(point.Get())};
  auto sequence = As<IPointSequence>(held);
  EXPECT_TRUE(sequence);
  std::vector<XY> vertices;
  int32_t count = 0;
  if (!sequence || sequence->PointCount(&count) != S_OK) return vertices;
  for (int32_t k = 0; k < count; ++k) {
    InterfacePtr<IPointCoords> vertex;
    EXPECT_EQ(sequence->Point(k, vertex.Reset()), S_OK);
    if (vertex) vertices.push_back(CoordsOf(vertex.Get()));
  }
  return vertices;
}

std::string KindOf(IUnknown* item) {
  CLSID clsid{};
  EXPECT_EQ(As<IPersist>(InterfacePtr<IUnknown>(item))->GetClassID(&clsid), S_OK);
  if (clsid == CLSID_FeatureGeometryPair) return "pair";
  if (clsid == CLSID_GeometryEditHelper) return "stretch";
  if (clsid == CLSID_ShapeMoveItem) return "shape";
  return "?";
}

// The items of `edits` in the order handed out; each must hold `move` as its motion.
std::vector<ItemRow> ItemsOf(IUnknown* edits, IUnknown* move) {
  auto feedback = As<IEditFeedback>(InterfacePtr<IUnknown>(edits));
  EXPECT_TRUE(feedback);
  std::vector<ItemRow> rows;
  if (!feedback) return rows;
  EXPECT_EQ(feedback->Reset(), S_OK);
  InterfacePtr<IUnknown> item;
  while (feedback->Next(item.Reset()) == S_OK && item) {
    auto edit = As<IEditItem>(item);
    InterfacePtr<IImportedGeometry> geometry;
    InterfacePtr<IUnknown> motion;
    EXPECT_EQ(edit->Geometry(geometry.Reset()), S_OK);
    EXPECT_EQ(edit->Motion(motion.Reset()), S_OK);
    EXPECT_TRUE(motion.EqualIdentity(move));
    std::optional<XY> anchor;
    if (auto anchored = InterfacePtr<IEditAnchor>::ConstructQuery(item.Get())) {
      InterfacePtr<IPointCoords> point;
      EXPECT_EQ(anchored->Anchor(point.Reset()), S_OK);
      if (point) anchor = CoordsOf(point.Get());
    }
    rows.emplace_back(KindOf(item.Get()), geometry ? VerticesOf(geometry.Get()) : std::vector<XY>{}, anchor);
  }
  return rows;
}

std::vector<ItemRow> Sorted(std::vector<ItemRow> rows) {
  std::sort(rows.begin(), rows.end());
  return rows;
}

ItemRow Pair(std::vector<XY> vertices) { return {"pair", std::move(vertices), std::nullopt}; }
ItemRow Stretch(std::vector<XY> vertices, XY anchor) { return {"stretch", std::move(vertices), anchor}; }

// A move geometry: a line from (0, 0) to (3, 4), without a spatial reference of its own.
InterfacePtr<IImportedGeometry> MoveLine() {
  auto line = sqlite_test::Create<IPointSequence>(CLSID_LineGeometry);
  for (const XY& xy : {XY{0, 0}, XY{3, 4}})
    EXPECT_EQ(line->AddPoint(As<IPointCoords>(sqlite_test::Point(xy.first, xy.second)).Get()), S_OK);
  return As<IImportedGeometry>(line);
}

// The outcome of one apply-an-edit-object call.
struct EditsOutcome {
  HRESULT hr = E_FAIL;
  InterfacePtr<IUnknown> edits;
  std::vector<ItemRow> items;
  LONG left = -1;  // members the set kept
};

// `feature`'s apply-an-edit-object (IFeatureShapeEdits) with a set of `others` and a point geometry
// (no network feature: it stays in the set) and `move`.
EditsOutcome EditsOf(IFeatureRow* feature, const std::vector<IFeatureRow*>& others, IImportedGeometry* move) {
  auto set = sqlite_test::Create<IObjectSet>(CLSID_ObjectSet);
  for (IFeatureRow* other : others) EXPECT_EQ(set->Add(other), S_OK);
  EXPECT_EQ(set->Add(sqlite_test::Point(0, 0).Get()), S_OK);
  EditsOutcome outcome;
  outcome.hr = As<IFeatureShapeEdits>(InterfacePtr<IFeatureRow>(feature))
                   ->RemoveFromObjectSet(set.Get(), move, outcome.edits.Reset());
  EXPECT_EQ(set->Count(&outcome.left), S_OK);
  if (outcome.edits) outcome.items = ItemsOf(outcome.edits.Get(), move);
  return outcome;
}

class ConnectedEditsTest : public SimpleEdgeTest {};

// A moved valve stretches each main at it: the whole main with its far end staying, or with the
// reshape setting on only the main's segment at the valve with that segment's other vertex staying.
// Two valves moved together carry the main between them as it is (setting off) or stretch it at
// both end segments (setting on); a moved main moves whole and stretches the mains at its ends.
TEST_F(ConnectedEditsTest, EdgesFollowAsWholeShapesOrEndSegmentsWithTheirFixedPoints) {
  StartEditing();
  const LONG left = AddJunctionAt(0, 0);
  const LONG right = AddJunctionAt(10, 0);
  const LONG between = AddEdgeBetween({{0, 0}, {5, 5}, {10, 0}});
  AddEdgeBetween({{0, 20}, {2, 10}, {0, 0}});
  StopEditing(true);
  Reopen();
  const std::vector<XY> betweenShape{{0, 0}, {5, 5}, {10, 0}}, intoShape{{0, 20}, {2, 10}, {0, 0}};

  constexpr LONG kMain = -1;  // the main between the valves, in a case's feature lists
  struct Case {
    const char* name;
    std::vector<LONG> moved;  // moved valves or kMain; the first is the feature asked
    VARIANT_BOOL reshape;
    std::vector<ItemRow> items;
  };
  const Case cases[] = {
      {"one valve, whole shapes",
       {left},
       VARIANT_FALSE,
       {Stretch(betweenShape, {10, 0}), Stretch(intoShape, {0, 20})}},
      {"one valve, end segments",
       {left},
       VARIANT_TRUE,
       {Stretch({{0, 0}, {5, 5}}, {5, 5}), Stretch({{2, 10}, {0, 0}}, {2, 10})}},
      {"both valves, rigid", {left, right}, VARIANT_FALSE, {Pair(betweenShape), Stretch(intoShape, {0, 20})}},
      {"both valves, end segments",
       {left, right},
       VARIANT_TRUE,
       {Stretch({{0, 0}, {5, 5}}, {5, 5}), Stretch({{5, 5}, {10, 0}}, {5, 5}), Stretch({{2, 10}, {0, 0}}, {2, 10})}},
      {"the main", {kMain}, VARIANT_FALSE, {Pair(betweenShape), Stretch(intoShape, {0, 20})}},
      {"the main, named in the set too", {kMain, kMain}, VARIANT_FALSE, {Pair(betweenShape), Stretch(intoShape, {0, 20})}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(network_->SetReshapeSetting(c.reshape), S_OK);
    auto move = MoveLine();
    std::vector<InterfacePtr<IFeatureRow>> moved;
    for (LONG oid : c.moved) moved.push_back(oid == kMain ? Edge(between) : Junction(oid));
    std::vector<IFeatureRow*> others;
    for (size_t k = 1; k < moved.size(); ++k) others.push_back(moved[k].Get());
    EditsOutcome outcome = EditsOf(moved[0].Get(), others, move.Get());
    ASSERT_EQ(outcome.hr, S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(outcome.left, 1);  // the network's features left the set, the point stayed
    EXPECT_EQ(Sorted(outcome.items), Sorted(c.items));
  }
}

// A move geometry in another spatial reference than the edges' is refused: no collection is handed
// out. A null out-pointer, feature or set, and a move geometry that is no geometry, are refused
// before anything is traced.
TEST_F(ConnectedEditsTest, AMoveInAnotherSpatialReferenceAndBadArgumentsAreRefused) {
  StartEditing();
  const LONG valve = AddJunctionAt(0, 0);
  AddEdgeBetween({{0, 0}, {10, 0}});
  StopEditing(true);
  Reopen();

  auto elsewhere = Create<ISpatialReference>(CLSID_SpatialReference);
  ASSERT_EQ(As<ISpatialReferencePrecision>(elsewhere)->SetXYOriginAndUnits(-500, -500, 10), S_OK);
  auto move = MoveLine();
  ASSERT_EQ(move->SetSpatialReference(elsewhere.Get()), S_OK);
  EditsOutcome refused = EditsOf(Junction(valve).Get(), {}, move.Get());
  EXPECT_EQ(refused.hr, kSpatialReferencesMismatch);
  EXPECT_NE(Utf16ToUtf8(PendingError()).find("The spatial references do not match"), std::string::npos);
  EXPECT_FALSE(refused.edits);

  auto set = sqlite_test::Create<IObjectSet>(CLSID_ObjectSet);
  auto junction = Junction(valve);
  auto line = MoveLine();
  InterfacePtr<IUnknown> edits;
  EXPECT_EQ(As<IFeatureShapeEdits>(junction)->RemoveFromObjectSet(set.Get(), line.Get(), nullptr), E_POINTER);
  EXPECT_EQ(network_->GetConnectedEdits(junction.Get(), set.Get(), line.Get(), nullptr), E_POINTER);
  EXPECT_EQ(network_->GetConnectedEdits(nullptr, set.Get(), line.Get(), edits.Reset()), E_POINTER);
  EXPECT_EQ(network_->GetConnectedEdits(junction.Get(), nullptr, line.Get(), edits.Reset()), E_POINTER);
  EXPECT_EQ(network_->GetConnectedEdits(junction.Get(), set.Get(), set.Get(), edits.Reset()), E_INVALIDARG);
  EXPECT_FALSE(edits);
  LONG count = -1;
  EXPECT_EQ(set->Count(&count), S_OK);
  EXPECT_EQ(count, 0);
}

// The connected edits keep their trace for the move: a trace of the same move afterwards is the
// cached one (an edge element added behind the network's back is not in it) and still takes the
// network's features out of the set; once the cache is made invalid the trace sees the new element.
TEST_F(ConnectedEditsTest, TheTraceStaysCachedForTheSameMove) {
  StartEditing();
  const LONG valve = AddJunctionAt(0, 0);
  const LONG far = AddJunctionAt(0, 30);
  AddEdgeBetween({{0, 0}, {10, 0}});
  StopEditing(true);
  Reopen();
  StartEditing();
  auto move = MoveLine();
  auto valveRow = Junction(valve);
  EditsOutcome made = EditsOf(valveRow.Get(), {}, move.Get());
  ASSERT_EQ(made.hr, S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(made.items.size(), 1u);

  auto logical = Logical<ILogicalNetwork>();
  LONG valveEid = 0, farEid = 0;
  ASSERT_EQ(logical->ElementEID(valvesId_, valve, 0, 1, &valveEid), S_OK);
  ASSERT_EQ(logical->ElementEID(valvesId_, far, 0, 1, &farEid), S_OK);
  const LONG added = AddEdgeElement({mainsId_, 999, 0}, farEid, valveEid);
  auto traceOf = [&] {
    auto set = sqlite_test::Create<IObjectSet>(CLSID_ObjectSet);
    EXPECT_EQ(set->Add(valveRow.Get()), S_OK);
    MoveTrace trace;
    EXPECT_EQ(Network().TraceMovedFeatures(set.Get(), valveRow.Get(), &trace), S_OK) << Utf16ToUtf8(PendingError());
    LONG left = -1;
    EXPECT_EQ(set->Count(&left), S_OK);
    EXPECT_EQ(left, 0);
    return std::any_of(trace.edges.begin(), trace.edges.end(), [&](const auto& record) { return record.eid == added; });
  };
  EXPECT_FALSE(traceOf());
  InterfacePtr<IUnknown> observer;
  EXPECT_EQ(network_->GetChangeObserver(observer.Reset()), S_FALSE);  // makes the cache invalid
  EXPECT_TRUE(traceOf());
}

class ComplexEdgeConnectedEditsTest : public ComplexEdgeTest {
 protected:
  // Valves at x = 0, 10 and 20 and a conduit over them whose line bends between them, with the
  // elements (J1, J2) and (J2, J3).
  void MakeBentChain() {
    for (int k = 0; k < 3; ++k) {
      junction_[k] = JunctionOf(valvesId_, StoreNew(Valves().Get(), sqlite_test::Point(10.0 * k, 0).Get()));
      ASSERT_GT(junction_[k], 0);
      valve_[k] = OwnerOf(junction_[k]);
    }
    conduit_ = StoreConduitRow(Line({{0, 0}, {5, 2}, {10, 0}, {15, 2}, {20, 0}}).Get());
    element12_ = AddChainEdge(conduitsId_, conduit_, 0, junction_[0], junction_[1]);
    element23_ = AddChainEdge(conduitsId_, conduit_, 1, junction_[1], junction_[2]);
    SaveAndReopen();
  }
  LONG OwnerOf(LONG junction) {
    LONG classId = 0, oid = -1, subId = 0;
    EXPECT_EQ(Logical<ILogicalNetwork>()->ElementOwner(junction, 1, &classId, &oid, &subId), S_OK);
    return oid;
  }
  InterfacePtr<IFeatureRow> Valve(int k) { return FeatureAt(Valves().Get(), valve_[k]); }

  LONG valve_[3] = {};
};

// A junction in the middle of a complex edge stretches both elements at it, each element's geometry
// with its far end staying (with the reshape setting on, each element's segment at the junction);
// a moved conduit moves each element's geometry as it is.
TEST_F(ComplexEdgeConnectedEditsTest, AComplexEdgeFollowsByItsElementGeometries) {
  MakeBentChain();
  const std::vector<XY> first{{0, 0}, {5, 2}, {10, 0}}, second{{10, 0}, {15, 2}, {20, 0}};
  struct Case {
    const char* name;
    bool conduit;
    VARIANT_BOOL reshape;
    std::vector<ItemRow> items;
  };
  const Case cases[] = {
      {"middle valve, whole elements", false, VARIANT_FALSE, {Stretch(first, {0, 0}), Stretch(second, {20, 0})}},
      {"middle valve, end segments",
       false,
       VARIANT_TRUE,
       {Stretch({{5, 2}, {10, 0}}, {5, 2}), Stretch({{10, 0}, {15, 2}}, {15, 2})}},
      {"the conduit", true, VARIANT_FALSE, {Pair(first), Pair(second)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(network_->SetReshapeSetting(c.reshape), S_OK);
    auto move = MoveLine();
    EditsOutcome outcome = EditsOf((c.conduit ? Conduit() : Valve(1)).Get(), {}, move.Get());
    ASSERT_EQ(outcome.hr, S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(Sorted(outcome.items), Sorted(c.items));
  }
}

// A main whose end lies on a pump's connection point moves whole and takes the pump along: the pump
// is one ShapeMoveItem with its own shape, however many of its internal edges follow.
TEST_F(ComplexJunctionTest, ACustomComplexJunctionMovesWholeAsOneShapeItem) {
  StartEditing();
  const LONG main = AddFeature(Mains().Get(), Line({{10, 0}, {10, 50}}).Get());
  AddPump(0, 0);  // connection points (0, 0) and (10, 0), one internal edge
  StopEditing(true);
  ReopenWithPumps();

  auto move = MoveLine();
  EditsOutcome outcome = EditsOf(Edge(main).Get(), {}, move.Get());
  ASSERT_EQ(outcome.hr, S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(outcome.items, (std::vector<ItemRow>{Pair({{10, 0}, {10, 50}}), {"shape", {{0, 0}}, std::nullopt}}));
}

}  // namespace connected_edits_test_local
}  // namespace network_test
