// The network's deletion of its features (DeleteFeatures) through the SQLite provider: features of
// other kinds left in the caller's set, orphan junctions taking their edges along, a passing edge's
// two elements merged, a junction with edges replaced by an orphan, junctions without edges or
// element deleted alone; and the change observer that hears the deleted shapes. Edge features are
// the class's stand-in rows, their elements added by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

#include "geometry/points.h"
#include "interfaces/network_features.h"
#include "logicalnet/logical_network.h"
#include "network_fixture.h"
#include "shape_observer_double.h"
#include "simple_edge_fixture.h"
#include "wendle/object_set.h"

namespace network_test {
namespace {

class FeatureDeletingTest : public RegisteredNetworkTest {
 protected:
  void SetUp() override {
    featureDoubles_.UseRealJunctions();
    RegisteredNetworkTest::SetUp();
    if (!HasFatalFailure()) LinkMembersToNetwork();
  }
  void Reopen() {
    ReopenNetwork();
    LinkMembersToNetwork();
  }

  // A new orphan junction at (x, y); its element.
  LONG Orphan(double x, double y) {
    LONG eid = 0;
    EXPECT_EQ(network_->CreateOrphanJunction(sqlite_test::Point(x, y).Get(), &eid, nullptr), S_OK)
        << Utf16ToUtf8(PendingError());
    return eid;
  }

  // A stored simple junction of Valves at (x, y); its object ID.
  LONG Valve(double x, double y) {
    InterfacePtr<IFeatureRow> valve;
    EXPECT_EQ(Valves()->CreateFeature(valve.Reset()), S_OK);
    EXPECT_EQ(valve->SetShape(sqlite_test::Point(x, y).Get()), S_OK);
    EXPECT_EQ(valve->Store(), S_OK) << Utf16ToUtf8(PendingError());
    LONG oid = -1;
    EXPECT_EQ(valve->OID(&oid), S_OK);
    return oid;
  }

  InterfacePtr<IFeatureRow> Feature(IGeometryClass* featureClass, LONG oid) {
    InterfacePtr<IFeatureRow> feature;
    EXPECT_EQ(featureClass->GetFeature(oid, feature.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    return feature;
  }

  static InterfacePtr<IObjectSet> SetOf(std::initializer_list<IUnknown*> members) {
    auto set = sqlite_test::Create<IObjectSet>(CLSID_ObjectSet);
    for (IUnknown* member : members) EXPECT_EQ(set->Add(member), S_OK);
    return set;
  }

  std::vector<LONG> StoredIds(IGeometryClass* featureClass) {
    return sqlite_test::Ids(As<IRowTable>(featureClass).Get(), sqlite_test::Filter(u"").Get());
  }

  bool Exists(LONG eid, LONG type) {
    VARIANT_BOOL exists = VARIANT_FALSE;
    EXPECT_EQ(Logical<ILogicalNetwork>()->ElementExists(eid, type, &exists), S_OK);
    return exists == VARIANT_TRUE;
  }

  // The owner (class, object, sub ID) and the ends of every edge element of feature (classId, oid).
  std::vector<std::tuple<LONG, LONG, LONG>> EdgesOf(LONG classId, LONG oid) {
    std::vector<std::tuple<LONG, LONG, LONG>> found;
    InterfacePtr<IEnumNetworkEID> eids;
    EXPECT_TRUE(SUCCEEDED(Logical<ILogicalNetwork>()->FeatureElements(classId, oid, 2, eids.Reset())));
    LONG eid = 0;
    while (eids && eids->Next(&eid) == S_OK) {
      LONG owner = 0, user = 0, subId = -1, from = 0, to = 0;
      EXPECT_EQ(Logical<ILogicalNetwork>()->ElementOwner(eid, 2, &owner, &user, &subId), S_OK);
      EXPECT_EQ(Logical<ILogicalNetworkEdit>()->EdgeJunctions(eid, &from, &to), S_OK);
      found.emplace_back(subId, from, to);
    }
    return found;
  }

  // The object ID of the orphan junction whose element is `eid` (-1 when none).
  LONG OrphanOid(LONG eid) {
    for (LONG oid : StoredIds(Orphans().Get())) {
      LONG found = 0;
      EXPECT_EQ(Logical<ILogicalNetwork>()->ElementEID(orphanId_, oid, 0, 1, &found), S_OK);
      if (found == eid) return oid;
    }
    return -1;
  }

  // The junction element of the orphan junction at (x, y) (0 when none lies there).
  LONG OrphanAt(double x, double y) {
    for (LONG oid : StoredIds(Orphans().Get())) {
      InterfacePtr<IImportedGeometry> shape;
      EXPECT_EQ(Feature(Orphans().Get(), oid)->Shape(shape.Reset()), S_OK);
      double px = 0, py = 0;
      EXPECT_EQ(As<IPointCoords>(shape)->QueryCoords(&px, &py), S_OK);
      if (px == x && py == y) {
        LONG eid = 0;
        EXPECT_EQ(Logical<ILogicalNetwork>()->ElementEID(orphanId_, oid, 0, 1, &eid), S_OK);
        return eid;
      }
    }
    return 0;
  }
};

// Deleting orphan B: the simple edge A-B goes with it (element and row), the feature passing
// through B on two elements (D-B, B-C) keeps one element D-C with the next sub ID, A stays without
// edges, and a plain feature of the set stays in the set, untouched.
TEST_F(FeatureDeletingTest, AnOrphanTakesItsEdgesAlongAndMergesAPassingEdge) {
  auto hydrants = MakeNetworkClass(u"Hydrants", CLSID_Feature, 1, kGeometryPoint);
  ASSERT_TRUE(hydrants);
  StartEditing();
  const LONG a = Orphan(0, 0), b = Orphan(10, 0), c = Orphan(20, 0), d = Orphan(10, 10);
  const LONG simple = AddFeature(Mains().Get(), Line({{0, 0}, {10, 0}}).Get());
  const LONG simpleEdge = AddEdge(mainsId_, simple, a, b);
  const LONG passing = AddFeature(Mains().Get(), Line({{10, 10}, {10, 0}, {20, 0}}).Get());
  AddEdge(mainsId_, passing, d, b, 0);
  AddEdge(mainsId_, passing, b, c, 1);
  const LONG hydrant = AddFeature(hydrants.Get(), sqlite_test::Point(50, 50).Get());

  auto plain = Feature(hydrants.Get(), hydrant);
  auto set = SetOf({Feature(Orphans().Get(), OrphanOid(b)).Get(), plain.Get()});
  ASSERT_EQ(network_->DeleteFeatures(set.Get()), S_OK) << Utf16ToUtf8(PendingError());
  LONG left = 0;
  ASSERT_EQ(set->Count(&left), S_OK);
  EXPECT_EQ(left, 1);
  VARIANT_BOOL kept = VARIANT_FALSE;
  EXPECT_EQ(set->Contains(plain.Get(), &kept), S_OK);
  EXPECT_EQ(kept, VARIANT_TRUE);
  plain = nullptr;
  set = nullptr;
  hydrants = nullptr;
  StopEditing(true);
  Reopen();

  EXPECT_EQ(StoredIds(Mains().Get()), std::vector<LONG>{passing});
  EXPECT_FALSE(Exists(simpleEdge, 2));
  EXPECT_FALSE(Exists(b, 1));
  EXPECT_TRUE(Exists(a, 1));
  EXPECT_EQ(StoredIds(Orphans().Get()).size(), 3u);
  EXPECT_EQ(EdgesOf(mainsId_, passing), (std::vector<std::tuple<LONG, LONG, LONG>>{{2, d, c}}));
  EXPECT_EQ(sqlite_test::Ids(OpenTable(u"Hydrants").Get(), sqlite_test::Filter(u"").Get()), std::vector<LONG>{hydrant});
  EXPECT_TRUE(NetworkIsConsistent());
}

// With the passing feature in the caller's set too, nothing is merged: it goes with all its
// elements.
TEST_F(FeatureDeletingTest, APassingEdgeInTheSetIsNotMerged) {
  StartEditing();
  const LONG b = Orphan(10, 0), c = Orphan(20, 0), d = Orphan(10, 10);
  const LONG passing = AddFeature(Mains().Get(), Line({{10, 10}, {10, 0}, {20, 0}}).Get());
  const LONG first = AddEdge(mainsId_, passing, d, b, 0);
  const LONG second = AddEdge(mainsId_, passing, b, c, 1);
  auto set = SetOf({Feature(Mains().Get(), passing).Get(), Feature(Orphans().Get(), OrphanOid(b)).Get()});
  ASSERT_EQ(network_->DeleteFeatures(set.Get()), S_OK) << Utf16ToUtf8(PendingError());
  set = nullptr;
  StopEditing(true);
  Reopen();
  EXPECT_TRUE(StoredIds(Mains().Get()).empty());
  EXPECT_FALSE(Exists(b, 1));
  EXPECT_FALSE(Exists(first, 2));
  EXPECT_FALSE(Exists(second, 2));
  EXPECT_TRUE(Exists(c, 1) && Exists(d, 1));
  EXPECT_TRUE(NetworkIsConsistent());
}

// A simple junction with an edge hands it to a new orphan junction at its place and goes; one
// without edges and one without element go alone. The observer set before hears the deleted
// shapes of that one call only (the replaced junction is no shape it hears) and is let go.
TEST_F(FeatureDeletingTest, AJunctionWithEdgesIsReplacedByAnOrphanAndTheObserverServesOneCall) {
  StartEditing();
  const LONG withEdge = Valve(0, 0);
  const LONG alone = Valve(30, 0);
  InterfacePtr<IFeatureRow> unstored;
  ASSERT_EQ(Valves()->CreateFeature(unstored.Reset()), S_OK);  // a row without an element
  LONG unstoredOid = -1;
  ASSERT_EQ(unstored->OID(&unstoredOid), S_OK);
  LONG valveEid = 0;
  ASSERT_EQ(Logical<ILogicalNetwork>()->ElementEID(valvesId_, withEdge, 0, 1, &valveEid), S_OK);
  const LONG far = Orphan(10, 0);
  const LONG edge = AddFeature(Mains().Get(), Line({{0, 0}, {10, 0}}).Get());
  AddEdge(mainsId_, edge, valveEid, far);

  ShapeObserverDouble observer;
  InterfacePtr<IUnknown> answered;
  EXPECT_EQ(network_->GetChangeObserver(answered.Reset()), S_FALSE);
  EXPECT_FALSE(answered);
  ASSERT_EQ(network_->SetChangeObserver(&observer), S_OK);
  ASSERT_EQ(network_->SetChangeObserver(&observer), S_OK);
  EXPECT_EQ(observer.references, 2u);  // set twice, held once
  ASSERT_EQ(network_->GetChangeObserver(answered.Reset()), S_OK);
  EXPECT_EQ(answered.Get(), static_cast<IUnknown*>(&observer));
  answered = nullptr;

  auto set = SetOf({Feature(Valves().Get(), withEdge).Get(), Feature(Valves().Get(), alone).Get(), unstored.Get()});
  unstored = nullptr;
  ASSERT_EQ(network_->DeleteFeatures(set.Get()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(observer.references, 1u);
  EXPECT_TRUE(observer.shapes.empty());
  EXPECT_EQ(network_->GetChangeObserver(answered.Reset()), S_FALSE);
  set = nullptr;
  StopEditing(true);
  Reopen();

  EXPECT_TRUE(StoredIds(Valves().Get()).empty());
  EXPECT_FALSE(Exists(valveEid, 1));
  const LONG replacement = OrphanAt(0, 0);
  ASSERT_GT(replacement, 0);
  const auto edges = EdgesOf(mainsId_, edge);
  ASSERT_EQ(edges.size(), 1u);
  EXPECT_EQ(std::get<1>(edges[0]), replacement);
  EXPECT_EQ(std::get<2>(edges[0]), far);
  EXPECT_TRUE(NetworkIsConsistent());
}

// An orphan deleted through its own Delete goes through the network: its edge goes with it, and
// the observer hears both shapes.
TEST_F(FeatureDeletingTest, ARowsDeleteGoesThroughTheNetworkAndTheObserverHearsTheShapes) {
  StartEditing();
  const LONG a = Orphan(0, 0), b = Orphan(10, 0);
  const LONG edge = AddFeature(Mains().Get(), Line({{0, 0}, {10, 0}}).Get());
  AddEdge(mainsId_, edge, a, b);
  ShapeObserverDouble observer;
  ASSERT_EQ(network_->SetChangeObserver(&observer), S_OK);
  ASSERT_EQ(Feature(Orphans().Get(), OrphanOid(a))->Delete(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(observer.shapes.size(), 2u);
  EXPECT_EQ(observer.references, 1u);
  observer.shapes.clear();
  StopEditing(true);
  Reopen();
  EXPECT_TRUE(StoredIds(Mains().Get()).empty());
  EXPECT_EQ(StoredIds(Orphans().Get()).size(), 1u);
  EXPECT_FALSE(Exists(a, 1));
  EXPECT_TRUE(Exists(b, 1));
  EXPECT_TRUE(NetworkIsConsistent());
}

}  // namespace
}  // namespace network_test

namespace network_test {
namespace {

// A junction of another network in the same dataset stays in the set, stored with its element;
// IsFeatureInSet finds a feature by class and object ID and leaves the set reset.
TEST_F(FeatureDeletingTest, AnotherNetworksFeatureStaysInTheSet) {
  auto hydrants = MakeNetworkClass(u"Hydrants", CLSID_SimpleJunctionFeature, 7, kGeometryPoint, true);
  InterfacePtr<IGeometricNetworkAccess> other;
  ASSERT_EQ(As<IDatasetGeometricNetworks>(dataset_)->CreateNetworkInDataset(BString(u"OtherNet"), 1, 0, nullptr, 0,
                                                                            other.Reset()),
            S_OK)
      << Utf16ToUtf8(PendingError());
  ASSERT_EQ(other->AddNetworkClass(hydrants.Get(), BString(u"Enabled"), 0, nullptr), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(As<INetworkMaintenance>(other)->AttachNetworkClass(hydrants.Get()), S_OK) << Utf16ToUtf8(PendingError());
  StartEditing();
  InterfacePtr<IFeatureRow> hydrant;
  ASSERT_EQ(hydrants->CreateFeature(hydrant.Reset()), S_OK);
  ASSERT_EQ(hydrant->SetShape(sqlite_test::Point(3, 3).Get()), S_OK);
  ASSERT_EQ(hydrant->Store(), S_OK) << Utf16ToUtf8(PendingError());
  const LONG valve = Valve(5, 5);
  auto set = SetOf({hydrant.Get(), Feature(Valves().Get(), valve).Get()});
  ASSERT_EQ(network_->DeleteFeatures(set.Get()), S_OK) << Utf16ToUtf8(PendingError());
  LONG left = 0;
  ASSERT_EQ(set->Count(&left), S_OK);
  EXPECT_EQ(left, 1);
  LONG hydrantOid = -1, hydrantsId = ClassIdOf(hydrants.Get());
  ASSERT_EQ(hydrant->OID(&hydrantOid), S_OK);
  InterfacePtr<IUnknown> walked;
  ASSERT_EQ(set->Reset(), S_OK);
  ASSERT_EQ(set->Next(walked.Reset()), S_OK);  // the walk has passed the hydrant
  bool found = false;
  ASSERT_EQ(GeometricNetwork::IsFeatureInSet(hydrantsId, hydrantOid, set.Get(), &found), S_OK);
  EXPECT_TRUE(found);
  ASSERT_EQ(GeometricNetwork::IsFeatureInSet(valvesId_, valve, set.Get(), &found), S_OK);
  EXPECT_FALSE(found);
  ASSERT_EQ(set->Next(walked.Reset()), S_OK);  // reset: the walk starts again
  EXPECT_EQ(As<IUnknown>(walked).Get(), As<IUnknown>(hydrant).Get());
  EXPECT_EQ(sqlite_test::Ids(As<IRowTable>(hydrants).Get(), sqlite_test::Filter(u"").Get()),
            std::vector<LONG>{hydrantOid});
  EXPECT_TRUE(StoredIds(Valves().Get()).empty());
  LONG eid = 0;
  ASSERT_EQ(As<ISimpleJunctionAccess>(hydrant)->JunctionEID(&eid), S_OK);
  EXPECT_GT(eid, 0);
}

// The two services the edge features ask of the network: a feature's element lists, and the
// search extent of an edge's two ends (their envelope grown by the tolerance at the first).
TEST_F(FeatureDeletingTest, AFeaturesElementListsAndTheSearchExtentOfTwoPoints) {
  StartEditing();
  const LONG b = Orphan(10, 0), c = Orphan(20, 0), d = Orphan(10, 10);
  const LONG passing = AddFeature(Mains().Get(), Line({{10, 10}, {10, 0}, {20, 0}}).Get());
  const LONG first = AddEdge(mainsId_, passing, d, b, 0);
  const LONG second = AddEdge(mainsId_, passing, b, c, 1);
  auto maintenance = As<INetworkMaintenance>(network_);
  InterfacePtr<IEnumNetworkEID> edges, junctions;
  ASSERT_EQ(maintenance->ElementsOfFeature(mainsId_, passing, edges.Reset(), junctions.Reset()), S_OK)
      << Utf16ToUtf8(PendingError());
  auto all = [](IEnumNetworkEID* list) {
    std::vector<LONG> eids;
    LONG eid = 0;
    while (list && list->Next(&eid) == S_OK) eids.push_back(eid);
    return eids;
  };
  EXPECT_EQ(all(edges.Get()), (std::vector<LONG>{first, second}));
  EXPECT_EQ(all(junctions.Get()), (std::vector<LONG>{d, b, c}));
  EXPECT_EQ(maintenance->ElementsOfFeature(mainsId_, passing, nullptr, junctions.Reset()), E_POINTER);

  InterfacePtr<IImportedGeometry> extent;
  ASSERT_EQ(maintenance->TwoPointGeometry(sqlite_test::Point(10, 5).Get(), sqlite_test::Point(0, 0).Get(),
                                          extent.Reset()),
            S_OK);
  WKSEnvelope box{};
  ASSERT_EQ(extent->QueryWKSEnvelope(&box), S_OK);
  constexpr double kTolerance = 2 / kXYUnits;
  EXPECT_DOUBLE_EQ(box.XMin, -kTolerance);
  EXPECT_DOUBLE_EQ(box.YMin, -kTolerance);
  EXPECT_DOUBLE_EQ(box.XMax, 10 + kTolerance);
  EXPECT_DOUBLE_EQ(box.YMax, 5 + kTolerance);
  EXPECT_EQ(maintenance->TwoPointGeometry(Line({{0, 0}, {1, 1}}).Get(), sqlite_test::Point(0, 0).Get(),
                                          extent.Reset()),
            E_INVALIDARG);
  EXPECT_EQ(maintenance->TwoPointGeometry(nullptr, sqlite_test::Point(0, 0).Get(), extent.Reset()), E_POINTER);
}

}  // namespace
}  // namespace network_test


namespace network_test {
namespace {

// The same deletions with real simple edges, each followed by the checker.
class EdgeDeletingTest : public SimpleEdgeTest {
 protected:
  static InterfacePtr<IObjectSet> SetOf(std::initializer_list<IUnknown*> members) {
    auto set = sqlite_test::Create<IObjectSet>(CLSID_ObjectSet);
    for (IUnknown* member : members) EXPECT_EQ(set->Add(member), S_OK);
    return set;
  }
};

// A deleted edge leaves its orphans, even without an edge; a deleted orphan takes the edge ending
// at it along and leaves the orphan at the edge's other end.
TEST_F(EdgeDeletingTest, EdgesAndOrphansGoAsWholeFeatures) {
  StartEditing();
  const LONG lone = AddEdgeBetween({{0, 0}, {10, 0}});
  const LONG taken = AddEdgeBetween({{0, 20}, {10, 20}});
  ASSERT_EQ(RowCount(Orphans().Get()), 4u);
  const EdgeView loneView = ViewOf(lone);
  const EdgeView takenView = ViewOf(taken);
  ASSERT_EQ(Edge(lone)->Delete(), S_OK) << Utf16ToUtf8(PendingError());
  auto set = SetOf({FeatureOf(Orphans().Get(), takenView.from.userId).Get()});
  ASSERT_EQ(network_->DeleteFeatures(set.Get()), S_OK) << Utf16ToUtf8(PendingError());
  set = nullptr;
  StopEditing(true);
  Reopen();
  EXPECT_EQ(RowCount(Mains().Get()), 0u);
  EXPECT_EQ(RowCount(Orphans().Get()), 3u);
  auto elements = Logical<ILogicalNetwork>();
  for (LONG eid : {loneView.eid, takenView.eid, takenView.fromEid}) {
    VARIANT_BOOL exists = VARIANT_TRUE;
    EXPECT_EQ(elements->ElementExists(eid, eid == takenView.fromEid ? 1 : 2, &exists), S_OK);
    EXPECT_EQ(exists, VARIANT_FALSE) << eid;
  }
  EXPECT_TRUE(NetworkIsConsistent());
}

// A junction with two edges is replaced by an orphan at its place that carries both, each edge
// stored again with a raised sub ID.
TEST_F(EdgeDeletingTest, AJunctionWithEdgesLeavesAnOrphanCarryingThem) {
  StartEditing();
  const LONG valve = AddJunctionAt(10, 0);
  const LONG west = AddEdgeBetween({{0, 0}, {10, 0}});
  const LONG east = AddEdgeBetween({{10, 0}, {20, 5}});
  ASSERT_EQ(ViewOf(west).to, (ElementOwnerIds{valvesId_, valve, 0}));
  ASSERT_EQ(Junction(valve)->Delete(), S_OK) << Utf16ToUtf8(PendingError());
  StopEditing(true);
  Reopen();
  EXPECT_EQ(RowCount(Valves().Get()), 0u);
  const LONG orphan = OrphanAt(10, 0);
  ASSERT_GT(orphan, 0);
  const EdgeView westView = ViewOf(west), eastView = ViewOf(east);
  EXPECT_EQ(westView.to, (ElementOwnerIds{orphanId_, orphan, 0}));
  EXPECT_EQ(eastView.from, (ElementOwnerIds{orphanId_, orphan, 0}));
  EXPECT_GT(westView.owner.subId, 0);
  EXPECT_GT(eastView.owner.subId, 0);
  EXPECT_TRUE(NetworkIsConsistent());
}

}  // namespace
}  // namespace network_test
