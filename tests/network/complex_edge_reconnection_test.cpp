// The complex edge's elements as a whole and its junctions following a changed shape, through the
// SQLite provider with the real logical network: a new edge on orphan junctions, a store without a
// change, a reversed edge, reshapes carrying the junctions (by vertex index, or onto the new line's
// nearest vertex and ends; two junctions on one point refused), Disconnect (shared ends onto new
// orphans, an end that only splits another complex edge kept and that edge merged) and Connect.
#include <algorithm>
#include <utility>
#include <vector>

#include "geometry/points.h"
#include "interfaces/datasets.h"
#include "interfaces/network_features.h"
#include "logicalnet/logical_network_elements.h"
#include "network_fixture.h"

namespace network_test {
namespace {

// RegisteredNetworkTest's network with the complex edge class "Conduits" (feature type 10, rows made
// by the real ComplexEdgeFeature) added with AddNetworkClass; every member linked to the network.
// The junctions and simple edges are the real network features too: the conduit asks its end
// junctions (orphans included) for their junction interfaces.
class ComplexEdgeReconnectionTest : public RegisteredNetworkTest {
 protected:
  void SetUp() override {
    featureDoubles_.UseRealJunctions();
    featureDoubles_.UseRealEdges();
    RegisteredNetworkTest::SetUp();
    if (HasFatalFailure()) return;
    auto conduits = MakeNetworkClass(u"Conduits", CLSID_ComplexEdgeFeature, 10, kGeometryPolyline, true);
    ASSERT_TRUE(conduits);
    ASSERT_EQ(network_->AddNetworkClass(conduits.Get(), BString(u"Enabled"), 0, nullptr), S_OK)
        << Utf16ToUtf8(PendingError());
    conduitsId_ = ClassIdOf(conduits.Get());
    conduits = nullptr;
    Reopen();
  }

  void Reopen() {
    ReopenNetwork();
    auto maintenance = As<INetworkMaintenance>(network_);
    for (LONG id : {valvesId_, mainsId_, orphanId_, conduitsId_})
      ASSERT_EQ(maintenance->AttachNetworkClass(Member(id).Get()), S_OK) << Utf16ToUtf8(PendingError());
  }

  InterfacePtr<IFeatureRow> Feature(LONG classId, LONG oid) {
    InterfacePtr<IFeatureRow> feature;
    EXPECT_EQ(Member(classId)->GetFeature(oid, feature.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    return feature;
  }

  // The edge elements of conduit `oid`, by EID.
  std::vector<LONG> EdgesOf(LONG oid) {
    InterfacePtr<IEnumNetworkEID> list;
    EXPECT_TRUE(SUCCEEDED(Logical<ILogicalNetwork>()->FeatureElements(conduitsId_, oid, 2, list.Reset())));
    std::vector<LONG> eids;
    LONG eid = 0;
    if (list) {
      list->Reset();
      while (list->Next(&eid) == S_OK) eids.push_back(eid);
    }
    return eids;
  }

  struct Owner {
    LONG classId = 0, userId = 0, subId = 0;
  };
  Owner OwnerOf(LONG eid, LONG type) {
    Owner owner;
    EXPECT_EQ(Logical<ILogicalNetwork>()->ElementOwner(eid, type, &owner.classId, &owner.userId, &owner.subId), S_OK);
    return owner;
  }
  std::pair<LONG, LONG> EndsOf(LONG edgeEid) {
    std::pair<LONG, LONG> ends{0, 0};
    EXPECT_EQ(Logical<ILogicalNetworkTopology>()->EdgeEnds(edgeEid, &ends.first, &ends.second), S_OK);
    return ends;
  }

  // The X and Y of point feature (classId, oid).
  std::pair<double, double> PointOf(LONG classId, LONG oid) {
    InterfacePtr<IImportedGeometry> shape;
    EXPECT_EQ(Feature(classId, oid)->Shape(shape.Reset()), S_OK);
    double x = 0, y = 0;
    if (auto point = As<IPointCoords>(shape)) {
      EXPECT_EQ(point->QueryCoords(&x, &y), S_OK);
    }
    return {x, y};
  }

  // Stores conduit `oid` with `shape`; the store's answer.
  HRESULT Reshape(LONG oid, IImportedGeometry* shape) {
    auto conduit = Feature(conduitsId_, oid);
    EXPECT_EQ(conduit->SetShape(shape), S_OK) << Utf16ToUtf8(PendingError());
    return conduit->Store();
  }

  // A conduit through `points` whose one element is replaced by a chain through a valve lying on
  // its interior vertex `valveAt`: elements sub ID 1 (from end to the valve) and 2 (valve to to end).
  struct Chain {
    LONG conduit = -1, valve = -1, valveEid = 0, fromEid = 0, toEid = 0;
  };
  Chain ConduitThroughValve(std::initializer_list<std::pair<double, double>> points, std::pair<double, double> valveAt) {
    Chain chain;
    chain.valve = AddFeature(Valves().Get(), sqlite_test::Point(valveAt.first, valveAt.second).Get());
    chain.conduit = AddFeature(Member(conduitsId_).Get(), Line(points).Get());
    chain.valveEid = JunctionOf(valvesId_, chain.valve);
    const std::vector<LONG> first = EdgesOf(chain.conduit);
    EXPECT_EQ(first.size(), 1u);
    if (first.size() != 1) return chain;
    std::tie(chain.fromEid, chain.toEid) = EndsOf(first[0]);
    EXPECT_EQ(Logical<ILogicalNetworkEdit>()->DeleteElement(first[0], 2), S_OK);
    AddEdge(conduitsId_, chain.conduit, chain.fromEid, chain.valveEid, 1);
    AddEdge(conduitsId_, chain.conduit, chain.valveEid, chain.toEid, 2);
    return chain;
  }

  LONG JunctionOf(LONG classId, LONG oid) {
    LONG eid = 0;
    EXPECT_TRUE(SUCCEEDED(Logical<ILogicalNetwork>()->ElementEID(classId, oid, 0, 1, &eid)));
    return eid;
  }

  LONG conduitsId_ = -1;
};

// A conduit without a shape makes no element: 0x80041015, nothing handed out.
TEST_F(ComplexEdgeReconnectionTest, CreateElementsNeedsAShape) {
  StartEditing();
  InterfacePtr<IStoredRow> bare;
  ASSERT_EQ(As<IRowTable>(Member(conduitsId_))->CreateRow(bare.Reset()), S_OK);
  InterfacePtr<IEnumNetworkEID> none;
  EXPECT_EQ(As<INetworkFeatureAccess>(bare)->CreateElements(none.Reset()), ole_detail::Code(0x80041015));
  EXPECT_FALSE(none);
  EXPECT_EQ(As<INetworkFeatureAccess>(bare)->CreateElements(nullptr), E_POINTER);
}

// A new conduit on free ends gets an orphan junction at each end and one element, sub ID 0, between
// them.
TEST_F(ComplexEdgeReconnectionTest, ANewConduitOnFreeEndsGetsOrphansAndOneElement) {
  StartEditing();
  const LONG conduit = AddFeature(Member(conduitsId_).Get(), Line({{0, 0}, {4, 3}, {10, 0}}).Get());
  StopEditing(true);
  Reopen();

  const std::vector<LONG> edges = EdgesOf(conduit);
  ASSERT_EQ(edges.size(), 1u);
  EXPECT_EQ(OwnerOf(edges[0], 2).subId, 0);
  const auto [fromEid, toEid] = EndsOf(edges[0]);
  const Owner from = OwnerOf(fromEid, 1), to = OwnerOf(toEid, 1);
  EXPECT_EQ(from.classId, orphanId_);
  EXPECT_EQ(to.classId, orphanId_);
  EXPECT_EQ(PointOf(orphanId_, from.userId), std::make_pair(0.0, 0.0));
  EXPECT_EQ(PointOf(orphanId_, to.userId), std::make_pair(10.0, 0.0));
}

// A store without a change leaves the elements as they are; a reversed shape re-creates each
// element the other way, with sub IDs above the base in chain order, and moves no junction.
TEST_F(ComplexEdgeReconnectionTest, AReversedConduitRecreatesItsChainTheOtherWay) {
  StartEditing();
  const Chain chain = ConduitThroughValve({{0, 0}, {5, 0}, {10, 0}}, {5, 0});
  const std::vector<LONG> before = EdgesOf(chain.conduit);
  ASSERT_EQ(Feature(conduitsId_, chain.conduit)->Store(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(EdgesOf(chain.conduit), before);
  ASSERT_EQ(Reshape(chain.conduit, Line({{10, 0}, {5, 0}, {0, 0}}).Get()), S_OK) << Utf16ToUtf8(PendingError());
  StopEditing(true);
  Reopen();

  std::vector<std::pair<LONG, std::pair<LONG, LONG>>> elements;  // sub ID, (from, to)
  for (LONG eid : EdgesOf(chain.conduit)) elements.push_back({OwnerOf(eid, 2).subId, EndsOf(eid)});
  std::sort(elements.begin(), elements.end());
  ASSERT_EQ(elements.size(), 2u);
  EXPECT_GT(elements[0].first, 2);
  EXPECT_EQ(elements[1].first, elements[0].first + 1);
  const std::pair<LONG, LONG> fromValveToStart{chain.valveEid, chain.fromEid}, fromEndToValve{chain.toEid, chain.valveEid};
  EXPECT_EQ(elements[0].second, fromValveToStart);
  EXPECT_EQ(elements[1].second, fromEndToValve);
  EXPECT_EQ(PointOf(valvesId_, chain.valve), std::make_pair(5.0, 0.0));
}

// A reshape keeping the vertex count carries the valve on the moved interior vertex along (its
// element stays); one that would put two junctions on one point is refused with 0x80040505.
TEST_F(ComplexEdgeReconnectionTest, AReshapeCarriesItsInteriorJunction) {
  StartEditing();
  const Chain chain = ConduitThroughValve({{0, 0}, {5, 0}, {10, 0}}, {5, 0});
  const std::vector<LONG> before = EdgesOf(chain.conduit);
  EXPECT_EQ(Reshape(chain.conduit, Line({{0, 0}, {0, 0.0005}, {10, 0}}).Get()), ole_detail::Code(0x80040505));
  ASSERT_EQ(Reshape(chain.conduit, Line({{0, 0}, {5, 3}, {10, 0}}).Get()), S_OK) << Utf16ToUtf8(PendingError());
  StopEditing(true);
  Reopen();

  EXPECT_EQ(PointOf(valvesId_, chain.valve), std::make_pair(5.0, 3.0));
  EXPECT_EQ(EdgesOf(chain.conduit), before);
  EXPECT_EQ(JunctionOf(valvesId_, chain.valve), chain.valveEid);
}

// Disconnect keeps an end no other edge uses and moves an end shared with a simple edge onto a new
// orphan junction there; the conduit is left with one element between them.
TEST_F(ComplexEdgeReconnectionTest, DisconnectMovesSharedEndsOntoNewOrphans) {
  StartEditing();
  const LONG conduit = AddFeature(Member(conduitsId_).Get(), Line({{0, 0}, {10, 0}}).Get());
  const LONG main = AddFeature(Mains().Get(), Line({{10, 0}, {20, 0}}).Get());
  const auto [fromEid, sharedEid] = EndsOf(EdgesOf(conduit).at(0));
  ASSERT_EQ(As<INetworkFeatureAccess>(Feature(conduitsId_, conduit))->Disconnect(), S_OK) << Utf16ToUtf8(PendingError());
  StopEditing(true);
  Reopen();

  const std::vector<LONG> edges = EdgesOf(conduit);
  ASSERT_EQ(edges.size(), 1u);
  const auto [newFrom, newTo] = EndsOf(edges[0]);
  EXPECT_EQ(newFrom, fromEid);
  EXPECT_NE(newTo, sharedEid);
  const Owner to = OwnerOf(newTo, 1);
  EXPECT_EQ(to.classId, orphanId_);
  EXPECT_EQ(PointOf(orphanId_, to.userId), std::make_pair(10.0, 0.0));
  InterfacePtr<IEnumNetworkEID> mainEdges;
  LONG mainEdge = 0;
  ASSERT_TRUE(SUCCEEDED(Logical<ILogicalNetwork>()->FeatureElements(mainsId_, main, 2, mainEdges.Reset())));
  ASSERT_EQ(mainEdges->Next(&mainEdge), S_OK);
  EXPECT_EQ(EndsOf(mainEdge).first, sharedEid);
}

// A reshape with another vertex count puts an interior junction on the new line's vertex nearest it
// and an end junction at its share of the new line's length (the to end on the new to point); a
// junction already in place stays, and the elements stay as they were.
TEST_F(ComplexEdgeReconnectionTest, AReshapeWithOtherVerticesPutsJunctionsOnTheNewLine) {
  StartEditing();
  const Chain chain = ConduitThroughValve({{0, 0}, {5, 0}, {10, 0}}, {5, 0});
  const std::vector<LONG> before = EdgesOf(chain.conduit);
  ASSERT_EQ(Reshape(chain.conduit, Line({{0, 0}, {4, 4}, {8, 0}, {14, 0}}).Get()), S_OK) << Utf16ToUtf8(PendingError());
  StopEditing(true);
  Reopen();

  EXPECT_EQ(PointOf(valvesId_, chain.valve), std::make_pair(8.0, 0.0));
  EXPECT_EQ(PointOf(orphanId_, OwnerOf(chain.fromEid, 1).userId), std::make_pair(0.0, 0.0));
  EXPECT_EQ(PointOf(orphanId_, OwnerOf(chain.toEid, 1).userId), std::make_pair(14.0, 0.0));
  EXPECT_EQ(EdgesOf(chain.conduit), before);
  EXPECT_EQ(JunctionOf(valvesId_, chain.valve), chain.valveEid);
}

// Disconnect keeps an end that merely splits another complex edge: that edge's two elements there
// become one (sub ID above its base) and the junction stays; the disconnected conduit keeps its
// element from that junction, re-created with a sub ID above its base.
TEST_F(ComplexEdgeReconnectionTest, DisconnectMergesTheComplexEdgeItsEndOnlySplits) {
  StartEditing();
  const Chain through = ConduitThroughValve({{0, 0}, {5, 0}, {10, 0}}, {5, 0});
  const LONG branch = AddFeature(Member(conduitsId_).Get(), Line({{5, 0}, {5, 10}}).Get());
  const auto [branchFrom, branchTo] = EndsOf(EdgesOf(branch).at(0));
  ASSERT_EQ(branchFrom, through.valveEid);
  ASSERT_EQ(As<INetworkFeatureAccess>(Feature(conduitsId_, branch))->Disconnect(), S_OK) << Utf16ToUtf8(PendingError());
  StopEditing(true);
  Reopen();

  const std::vector<LONG> throughEdges = EdgesOf(through.conduit);
  ASSERT_EQ(throughEdges.size(), 1u);
  const auto [first, last] = EndsOf(throughEdges[0]);
  EXPECT_EQ(std::minmax(first, last), std::minmax(through.fromEid, through.toEid));
  EXPECT_GT(OwnerOf(throughEdges[0], 2).subId, 2);
  const std::vector<LONG> branchEdges = EdgesOf(branch);
  ASSERT_EQ(branchEdges.size(), 1u);
  EXPECT_EQ(EndsOf(branchEdges[0]), std::make_pair(through.valveEid, branchTo));
  EXPECT_GT(OwnerOf(branchEdges[0], 2).subId, 0);
  EXPECT_EQ(PointOf(valvesId_, through.valve), std::make_pair(5.0, 0.0));
  LONG atValve = 0;
  EXPECT_EQ(Logical<ILogicalNetworkTopology>()->JunctionEdgeCount(through.valveEid, &atValve), S_OK);
  EXPECT_EQ(atValve, 1);
}

// Connect hands the conduit's end orphan to the valve found at its place (a valve written without
// the network, with an element of its own): the valve then holds the element's end and the orphan
// goes.
TEST_F(ComplexEdgeReconnectionTest, ConnectGivesAnEndOrphanToTheValveThere) {
  StartEditing();
  const LONG conduit = AddFeature(Member(conduitsId_).Get(), Line({{0, 0}, {10, 0}}).Get());
  const auto [fromEid, orphanEid] = EndsOf(EdgesOf(conduit).at(0));
  const Owner orphan = OwnerOf(orphanEid, 1);
  InterfacePtr<IStoredRow> valve;
  ASSERT_EQ(As<IRowTable>(Valves())->CreateRow(valve.Reset()), S_OK);
  ASSERT_EQ(As<IFeatureRow>(valve)->SetShape(sqlite_test::Point(10, 0).Get()), S_OK);
  ASSERT_EQ(As<IRowStorage>(valve)->StoreNewRow(), S_OK) << Utf16ToUtf8(PendingError());
  LONG valveOid = -1;
  ASSERT_EQ(valve->OID(&valveOid), S_OK);
  const LONG valveEid = AddJunction(valvesId_, valveOid);
  valve = nullptr;
  ASSERT_EQ(As<INetworkFeatureAccess>(Feature(conduitsId_, conduit))->Connect(), S_OK) << Utf16ToUtf8(PendingError());
  StopEditing(true);
  Reopen();

  const std::vector<LONG> edges = EdgesOf(conduit);
  ASSERT_EQ(edges.size(), 1u);
  EXPECT_EQ(EndsOf(edges[0]), std::make_pair(fromEid, valveEid));
  InterfacePtr<IFeatureRow> gone;
  EXPECT_NE(Member(orphanId_)->GetFeature(orphan.userId, gone.Reset()), S_OK);
}

}  // namespace
}  // namespace network_test
