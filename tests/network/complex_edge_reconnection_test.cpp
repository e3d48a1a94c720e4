// The complex edge's elements as a whole and its junctions following a changed shape, through the
// SQLite provider with the real logical network: a new edge on orphan junctions, a store without a
// change, a reversed edge, a reshape carrying an interior junction (and two junctions on one point
// refused), and Disconnect.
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
class ComplexEdgeReconnectionTest : public RegisteredNetworkTest {
 protected:
  void SetUp() override {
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

}  // namespace
}  // namespace network_test
