// The trace of moved network features on the real junction and edge features, a real complex edge
// and a client's custom complex junction: the junctions that move, the edges moved rigidly or
// reshaped at the moving end (with the reshape setting off and on), the refusals of a simple edge
// without one element or with both ends on one junction, and the move-trace cache, which serves
// only the move it was made for and still takes the network's features out of the set.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <tuple>
#include <vector>

#include "com/error_codes.h"
#include "complex_edge_fixture.h"
#include "edge_path_fixture.h"
#include "wendle/object_set.h"

namespace network_test {
namespace {

// A junction record as (element, class ID, object ID); an edge record as (element, class ID,
// object ID, rigid, whole feature, from end fixed, fixed junction).
using JunctionRow = std::tuple<LONG, LONG, LONG>;
using EdgeRow = std::tuple<LONG, LONG, LONG, bool, bool, bool, LONG>;

std::vector<JunctionRow> JunctionRows(const MoveTrace& trace) {
  std::vector<JunctionRow> rows;
  for (const auto& record : trace.junctions) {
    EXPECT_FALSE(record.taken);
    rows.emplace_back(record.eid, record.classId, record.oid);
  }
  return rows;
}

std::vector<EdgeRow> EdgeRows(const MoveTrace& trace) {
  std::vector<EdgeRow> rows;
  for (const auto& record : trace.edges) {
    EXPECT_FALSE(record.taken);
    rows.emplace_back(record.eid, record.classId, record.oid, record.rigid, record.wholeFeature, record.fromEndFixed,
                      record.fixedJunction);
  }
  return rows;
}

template <class Row>
std::vector<Row> Sorted(std::vector<Row> rows) {
  std::sort(rows.begin(), rows.end());
  return rows;
}

// One trace: its answer, its lists and what the set kept.
struct TraceOutcome {
  HRESULT hr = E_FAIL;
  MoveTrace trace;
  MoveTraceKey key;
  LONG left = -1;
};

// Traces `features` (with a point geometry, which is no network feature and stays in the set)
// through `network`; `first` names the move's first feature.
TraceOutcome TraceOf(GeometricNetwork& network, std::initializer_list<IFeatureRow*> features,
                     IUnknown* first = nullptr) {
  auto set = sqlite_test::Create<IObjectSet>(CLSID_ObjectSet);
  for (IFeatureRow* feature : features) EXPECT_EQ(set->Add(feature), S_OK);
  EXPECT_EQ(set->Add(sqlite_test::Point(0, 0).Get()), S_OK);
  TraceOutcome outcome;
  outcome.hr = network.TraceMovedFeatures(set.Get(), first, &outcome.trace, &outcome.key);
  EXPECT_EQ(set->Count(&outcome.left), S_OK);
  return outcome;
}

LONG JunctionEidOf(ILogicalNetwork* logical, LONG classId, LONG oid, LONG subId = 0) {
  LONG eid = 0;
  EXPECT_EQ(logical->ElementEID(classId, oid, subId, 1, &eid), S_OK);
  return eid;
}

std::vector<LONG> EdgeEidsOf(ILogicalNetwork* logical, LONG classId, LONG oid) {
  InterfacePtr<IEnumNetworkEID> list;
  EXPECT_EQ(logical->FeatureElements(classId, oid, 2, list.Reset()), S_OK);
  std::vector<LONG> eids;
  LONG eid = 0;
  while (list && list->Next(&eid) == S_OK) eids.push_back(eid);
  return eids;
}

class MoveTraceTest : public SimpleEdgeTest {
 protected:
  JunctionRow JunctionRowOf(LONG eid) {
    const ElementOwnerIds owner = OwnerOf(eid, 1);
    return {eid, owner.classId, owner.userId};
  }
  LONG ValveEid(LONG oid) { return JunctionEidOf(Logical<ILogicalNetwork>().Get(), valvesId_, oid); }
};

// A moved valve is its only junction record; each main at it is reshaped there, its from end fixed
// where the valve is its to end. A valve without edges moves alone.
TEST_F(MoveTraceTest, AMovedJunctionIsListedAndEachEdgeAtItReshapedThere) {
  StartEditing();
  const LONG valve = AddJunctionAt(0, 0);
  const LONG lone = AddJunctionAt(50, 50);
  const LONG out = AddEdgeBetween({{0, 0}, {10, 0}});
  const LONG in = AddEdgeBetween({{0, 10}, {0, 0}});
  const LONG across = AddEdgeBetween({{-10, 0}, {0, 0}});
  StopEditing(true);
  Reopen();

  TraceOutcome moved = TraceOf(Network(), {Junction(valve).Get()});
  ASSERT_EQ(moved.hr, S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(moved.left, 1);  // the point geometry stays
  EXPECT_EQ(JunctionRows(moved.trace), (std::vector<JunctionRow>{{ValveEid(valve), valvesId_, valve}}));
  EXPECT_EQ(Sorted(EdgeRows(moved.trace)), Sorted(std::vector<EdgeRow>{
                                               {ViewOf(out).eid, mainsId_, out, false, false, false, -1},
                                               {ViewOf(in).eid, mainsId_, in, false, false, true, -1},
                                               {ViewOf(across).eid, mainsId_, across, false, false, true, -1}}));

  TraceOutcome alone = TraceOf(Network(), {Junction(lone).Get()});
  ASSERT_EQ(alone.hr, S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(JunctionRows(alone.trace), (std::vector<JunctionRow>{{ValveEid(lone), valvesId_, lone}}));
  EXPECT_TRUE(alone.trace.edges.empty());
}

// A moved main moves whole with the junctions at its ends; the other mains at those junctions are
// reshaped at them.
TEST_F(MoveTraceTest, AMovedEdgeMovesWholeWithItsEndsAndReshapesTheirOtherEdges) {
  StartEditing();
  const LONG main = AddEdgeBetween({{0, 0}, {10, 0}});
  const LONG next = AddEdgeBetween({{10, 0}, {20, 0}});
  const LONG side = AddEdgeBetween({{0, 10}, {0, 0}});
  StopEditing(true);
  Reopen();

  const EdgeView view = ViewOf(main);
  TraceOutcome moved = TraceOf(Network(), {Edge(main).Get()});
  ASSERT_EQ(moved.hr, S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(moved.left, 1);
  EXPECT_EQ(JunctionRows(moved.trace), (std::vector<JunctionRow>{JunctionRowOf(view.fromEid), JunctionRowOf(view.toEid)}));
  const std::vector<EdgeRow> edges = EdgeRows(moved.trace);
  ASSERT_EQ(edges.size(), 3u);
  EXPECT_EQ(edges[0], EdgeRow(view.eid, mainsId_, main, true, true, true, -1));
  EXPECT_EQ(Sorted(std::vector<EdgeRow>(edges.begin() + 1, edges.end())),
            Sorted(std::vector<EdgeRow>{{ViewOf(next).eid, mainsId_, next, false, false, false, -1},
                                        {ViewOf(side).eid, mainsId_, side, false, false, true, -1}}));
}

// A main between two moved valves moves rigidly with the reshape setting off; with it on, it is
// reshaped at both ends (from end fixed, then to end fixed). A main with one end moved is reshaped
// either way.
TEST_F(MoveTraceTest, TheReshapeSettingDecidesHowAnEdgeBetweenMovedJunctionsFollows) {
  StartEditing();
  const LONG left = AddJunctionAt(0, 0);
  const LONG right = AddJunctionAt(10, 0);
  const LONG between = AddEdgeBetween({{0, 0}, {10, 0}});
  const LONG beyond = AddEdgeBetween({{10, 0}, {20, 0}});
  StopEditing(true);
  Reopen();
  const LONG betweenEid = ViewOf(between).eid, beyondEid = ViewOf(beyond).eid;
  const EdgeRow beyondRow{beyondEid, mainsId_, beyond, false, false, false, -1};

  struct Case {
    VARIANT_BOOL reshape;
    std::vector<EdgeRow> edges;
  };
  const Case cases[] = {
      {VARIANT_FALSE, {{betweenEid, mainsId_, between, true, true, true, -1}, beyondRow}},
      {VARIANT_TRUE,
       {{betweenEid, mainsId_, between, false, false, true, -1},
        {betweenEid, mainsId_, between, false, false, false, -1},
        beyondRow}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reshape ? "reshape setting on" : "reshape setting off");
    ASSERT_EQ(network_->SetReshapeSetting(c.reshape), S_OK);
    TraceOutcome moved = TraceOf(Network(), {Junction(left).Get(), Junction(right).Get()});
    ASSERT_EQ(moved.hr, S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(JunctionRows(moved.trace), (std::vector<JunctionRow>{{ValveEid(left), valvesId_, left},
                                                                   {ValveEid(right), valvesId_, right}}));
    EXPECT_EQ(EdgeRows(moved.trace), c.edges);
  }
}

// A moved main that the logical network gives no element, or whose element starts and ends on one
// junction, is refused with its code and message; it has left the set all the same.
TEST_F(MoveTraceTest, AnEdgeWithoutOneElementOrWithOneJunctionAtBothEndsIsRefused) {
  StartEditing();
  const LONG valve = AddJunctionAt(0, 0);
  auto bare = NewFeature(Mains().Get(), Line({{30, 0}, {40, 0}}).Get());
  ASSERT_EQ(As<IRowStorage>(bare)->StoreNewRow(), S_OK) << Utf16ToUtf8(PendingError());
  // The shape is not looked at: the element made by hand starts and ends on the valve.
  auto looped = NewFeature(Mains().Get(), Line({{0, 0}, {5, 5}}).Get());
  ASSERT_EQ(As<IRowStorage>(looped)->StoreNewRow(), S_OK) << Utf16ToUtf8(PendingError());
  LONG bareOid = -1, loopedOid = -1;
  ASSERT_EQ(bare->OID(&bareOid), S_OK);
  ASSERT_EQ(looped->OID(&loopedOid), S_OK);
  const LONG valveEid = ValveEid(valve);
  AddEdgeElement({mainsId_, loopedOid, 0}, valveEid, valveEid);
  bare = nullptr;
  looped = nullptr;
  StopEditing(true);
  Reopen();

  struct Case {
    LONG oid;
    HRESULT expected;
    const char* message;
  };
  const Case cases[] = {
      {bareOid, kInconsistentElements, "Inconsistency with the network elements."},
      {loopedOid, kEdgeSameEndJunctions, "The edge feature has the same from and to junction feature"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    TraceOutcome refused = TraceOf(Network(), {Edge(c.oid).Get()});
    EXPECT_EQ(refused.hr, c.expected);
    EXPECT_NE(Utf16ToUtf8(PendingError()).find(c.message), std::string::npos);
    EXPECT_EQ(refused.left, 1);
  }
}

// A cached trace serves a move of the same first feature, the same network features and the same
// reshape setting, and the network's features still leave the set; any other move, or one after
// the cache was made invalid, is traced anew.
TEST_F(MoveTraceTest, ACachedTraceServesOnlyTheMoveItWasMadeFor) {
  StartEditing();
  const LONG valve = AddJunctionAt(0, 0);
  const LONG other = AddJunctionAt(30, 0);
  const LONG main = AddEdgeBetween({{0, 0}, {10, 0}});
  StopEditing(true);
  Reopen();
  auto valveRow = Junction(valve), otherRow = Junction(other), mainRow = Edge(main);

  constexpr LONG kMarker = 999999;  // a junction record no trace makes
  auto storeMarkedTrace = [&] {
    TraceOutcome made = TraceOf(Network(), {valveRow.Get()}, valveRow.Get());
    ASSERT_EQ(made.hr, S_OK) << Utf16ToUtf8(PendingError());
    made.trace.junctions.push_back({kMarker, valvesId_, valve, false});
    ASSERT_EQ(Network().StoreMoveTrace(made.key, made.trace), S_OK);
  };
  auto served = [&](const MoveTrace& trace) {
    return std::any_of(trace.junctions.begin(), trace.junctions.end(), [](const auto& r) { return r.eid == kMarker; });
  };

  struct Case {
    const char* name;
    std::function<TraceOutcome()> move;
    bool fromCache;
  };
  const Case cases[] = {
      {"the same move", [&] { return TraceOf(Network(), {valveRow.Get()}, valveRow.Get()); }, true},
      {"another first feature", [&] { return TraceOf(Network(), {valveRow.Get()}, otherRow.Get()); }, false},
      {"more features", [&] { return TraceOf(Network(), {valveRow.Get(), mainRow.Get()}, valveRow.Get()); }, false},
      {"other features", [&] { return TraceOf(Network(), {otherRow.Get()}, valveRow.Get()); }, false},
      {"the reshape setting changed",
       [&] {
         EXPECT_EQ(network_->SetReshapeSetting(VARIANT_TRUE), S_OK);
         TraceOutcome outcome = TraceOf(Network(), {valveRow.Get()}, valveRow.Get());
         EXPECT_EQ(network_->SetReshapeSetting(VARIANT_FALSE), S_OK);
         return outcome;
       },
       false},
      {"after the cache was made invalid",
       [&] {
         LONG type = 0;
         EXPECT_EQ(network_->GetNetworkType(&type), S_OK);
         return TraceOf(Network(), {valveRow.Get()}, valveRow.Get());
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    storeMarkedTrace();
    TraceOutcome outcome = c.move();
    ASSERT_EQ(outcome.hr, S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(served(outcome.trace), c.fromCache);
    EXPECT_EQ(outcome.left, 1);  // only the point geometry stays
  }
}

// A moved main whose end lies on a pump's connection point takes the whole pump along: its
// internal edge moves rigidly and both its junctions are listed; a moved pump does the same and
// reshapes the main at its point.
TEST_F(ComplexJunctionTest, AMovedFeatureTakesACustomComplexJunctionItTouchesAlong) {
  StartEditing();
  const LONG main = AddFeature(Mains().Get(), Line({{10, 0}, {10, 50}}).Get());
  const LONG pump = AddPump(0, 0);  // connection points (0, 0) and (10, 0), one internal edge
  StopEditing(true);
  ReopenWithPumps();

  auto logical = Logical<ILogicalNetwork>();
  const LONG point0 = PumpJunction(pump, 0), point1 = PumpJunction(pump, 1);
  const std::vector<LONG> internal = EdgeEidsOf(logical.Get(), pumpsId_, pump);
  ASSERT_EQ(internal.size(), 1u);
  const EdgeView mainView = ViewOf(main);
  ASSERT_EQ(mainView.fromEid, point1);
  const EdgeRow internalRow{internal[0], pumpsId_, pump, true, false, true, -1};

  TraceOutcome byMain = TraceOf(Network(), {Edge(main).Get()});
  ASSERT_EQ(byMain.hr, S_OK) << Utf16ToUtf8(PendingError());
  const ElementOwnerIds far = OwnerOf(mainView.toEid, 1);
  EXPECT_EQ(JunctionRows(byMain.trace), (std::vector<JunctionRow>{{point1, pumpsId_, pump},
                                                                  {point0, pumpsId_, pump},
                                                                  {mainView.toEid, far.classId, far.userId}}));
  EXPECT_EQ(EdgeRows(byMain.trace),
            (std::vector<EdgeRow>{{mainView.eid, mainsId_, main, true, true, true, -1}, internalRow}));

  TraceOutcome byPump = TraceOf(Network(), {Pump<IFeatureRow>(pump).Get()});
  ASSERT_EQ(byPump.hr, S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(byPump.left, 1);
  EXPECT_EQ(JunctionRows(byPump.trace),
            (std::vector<JunctionRow>{{point0, pumpsId_, pump}, {point1, pumpsId_, pump}}));
  EXPECT_EQ(EdgeRows(byPump.trace),
            (std::vector<EdgeRow>{internalRow, {mainView.eid, mainsId_, main, false, false, false, -1}}));
}

class ComplexEdgeMoveTraceTest : public ComplexEdgeTest {};

// A moved conduit moves each of its elements rigidly and lists every junction of its chain; a
// moved middle valve reshapes both elements with their far junctions fixed; with the reshape
// setting on, an element between two moved valves is reshaped at both ends.
TEST_F(ComplexEdgeMoveTraceTest, AComplexEdgeMovesByElementAndFollowsItsJunctionsByElement) {
  MakeMixedChain();
  ElementOwnerIds valve[3];
  for (int k = 0; k < 3; ++k) {
    LONG unusedSub = 0;
    ASSERT_EQ(Logical<ILogicalNetwork>()->ElementOwner(junction_[k], 1, &valve[k].classId, &valve[k].userId, &unusedSub),
              S_OK);
  }
  auto valveRow = [&](int k) { return FeatureAt(Valves().Get(), valve[k].userId); };
  auto junctionRow = [&](int k) { return JunctionRow(junction_[k], valve[k].classId, valve[k].userId); };

  TraceOutcome byConduit = TraceOf(Network(), {Conduit().Get()});
  ASSERT_EQ(byConduit.hr, S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(Sorted(JunctionRows(byConduit.trace)), Sorted(std::vector<JunctionRow>{junctionRow(0), junctionRow(1), junctionRow(2)}));
  EXPECT_EQ(Sorted(EdgeRows(byConduit.trace)),
            Sorted(std::vector<EdgeRow>{{element12_, conduitsId_, conduit_, true, false, true, -1},
                                        {element23_, conduitsId_, conduit_, true, false, true, -1}}));

  TraceOutcome byMiddle = TraceOf(Network(), {valveRow(1).Get()});
  ASSERT_EQ(byMiddle.hr, S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(JunctionRows(byMiddle.trace), (std::vector<JunctionRow>{junctionRow(1)}));
  EXPECT_EQ(Sorted(EdgeRows(byMiddle.trace)),
            Sorted(std::vector<EdgeRow>{{element12_, conduitsId_, conduit_, false, false, true, junction_[0]},
                                        {element23_, conduitsId_, conduit_, false, false, true, junction_[2]}}));

  ASSERT_EQ(network_->SetReshapeSetting(VARIANT_TRUE), S_OK);
  TraceOutcome byTwo = TraceOf(Network(), {valveRow(0).Get(), valveRow(1).Get()});
  ASSERT_EQ(byTwo.hr, S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(Sorted(EdgeRows(byTwo.trace)),
            Sorted(std::vector<EdgeRow>{{element12_, conduitsId_, conduit_, false, false, true, junction_[0]},
                                        {element12_, conduitsId_, conduit_, false, false, false, junction_[1]},
                                        {element23_, conduitsId_, conduit_, false, false, true, junction_[2]}}));
}

// A conduit ending on a vault's connection point takes the vault along: the vault's internal edge
// moves rigidly and both its junctions are listed.
TEST_F(EdgePathTest, AMovedComplexEdgeTakesTheCustomComplexJunctionAtItsEndAlong) {
  StartEditing();
  CustomComplexJunction::Offsets() = {{0, 0}, {10, 0}};
  const LONG vault = StoreNew(Vaults().Get(), sqlite_test::Point(0, 0).Get());
  const LONG valve = StoreNew(Valves().Get(), sqlite_test::Point(30, 0).Get());
  auto logical = Logical<ILogicalNetwork>();
  const LONG point0 = JunctionEidOf(logical.Get(), vaultsId_, vault, 0);
  const LONG point1 = JunctionEidOf(logical.Get(), vaultsId_, vault, 1);
  const LONG valveEid = JunctionOf(valvesId_, valve);
  const LONG conduit = StoreConduitRow(Line({{10, 0}, {30, 0}}).Get());
  const LONG element = AddChainEdge(conduitsId_, conduit, 0, point1, valveEid);
  logical = nullptr;
  StopEditing(true);
  Reopen();

  const std::vector<LONG> internal = EdgeEidsOf(Logical<ILogicalNetwork>().Get(), vaultsId_, vault);
  ASSERT_EQ(internal.size(), 1u);
  TraceOutcome moved = TraceOf(Network(), {FeatureAt(Conduits().Get(), conduit).Get()});
  ASSERT_EQ(moved.hr, S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(JunctionRows(moved.trace), (std::vector<JunctionRow>{{point1, vaultsId_, vault},
                                                                 {point0, vaultsId_, vault},
                                                                 {valveEid, valvesId_, valve}}));
  EXPECT_EQ(EdgeRows(moved.trace), (std::vector<EdgeRow>{{element, conduitsId_, conduit, true, false, true, -1},
                                                         {internal[0], vaultsId_, vault, true, false, true, -1}}));
}

}  // namespace
}  // namespace network_test
