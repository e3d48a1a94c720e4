// SimpleEdgeTest: RegisteredNetworkTest with the real network features under both class IDs (Valves
// holds SimpleJunctionFeatures, Mains SimpleEdgeFeatures) and the member classes linked to the
// network, as the edge tests need. Its helpers make junctions (stored through the network) and edges
// (the edge creates its element itself through INetworkFeatureAccess::CreateElements, then its row
// is written), and read back what the logical network holds for an edge: its element's owner and
// the owners of its end junctions. The test's thread.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <tuple>
#include <utility>

#include "com/error_codes.h"
#include "interfaces/enumerators.h"
#include "interfaces/network_features.h"
#include "logicalnet/logical_network.h"
#include "network_fixture.h"

namespace network_test {

// The owner of an element: user class ID, user ID, user sub ID.
struct ElementOwnerIds {
  LONG classId = 0;
  LONG userId = 0;
  LONG subId = 0;
  bool operator==(const ElementOwnerIds&) const = default;
};
inline void PrintTo(const ElementOwnerIds& ids, std::ostream* out) {
  *out << "(" << ids.classId << ", " << ids.userId << ", " << ids.subId << ")";
}

// An edge as the logical network holds it: its first edge element and that element's ends.
struct EdgeView {
  LONG eid = 0;
  LONG fromEid = 0;
  LONG toEid = 0;
  ElementOwnerIds owner, from, to;
};

class SimpleEdgeTest : public RegisteredNetworkTest {
 protected:
  void SetUp() override {
    featureDoubles_.UseRealJunctions();
    featureDoubles_.UseRealEdges();
    RegisteredNetworkTest::SetUp();
    if (!HasFatalFailure()) AttachMembers();
  }

  // Opening the network does not link its member classes to it: the test links them.
  void AttachMembers() {
    auto maintenance = As<INetworkMaintenance>(network_);
    for (const auto& member : {Valves(), Mains(), Orphans()})
      ASSERT_EQ(maintenance->AttachNetworkClass(member.Get()), S_OK) << Utf16ToUtf8(PendingError());
  }
  void Reopen() {
    ReopenNetwork();
    AttachMembers();
  }

  // A new, unstored feature of `featureClass` with `shape` (none when null).
  static InterfacePtr<IFeatureRow> NewFeature(IGeometryClass* featureClass, IImportedGeometry* shape) {
    InterfacePtr<IFeatureRow> feature;
    EXPECT_EQ(featureClass->CreateFeature(feature.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    if (feature && shape) {
      EXPECT_EQ(feature->SetShape(shape), S_OK) << Utf16ToUtf8(PendingError());
    }
    return feature;
  }

  // A junction of Valves at (x, y), stored through the network; its object ID.
  LONG AddJunctionAt(double x, double y) {
    auto junction = NewFeature(Valves().Get(), sqlite_test::Point(x, y).Get());
    EXPECT_EQ(junction->Store(), S_OK) << Utf16ToUtf8(PendingError());
    LONG oid = -1;
    EXPECT_EQ(junction->OID(&oid), S_OK);
    return oid;
  }

  // An edge of Mains through `points`: the edge makes its element, then its row is written (its
  // attributes pushed). Its object ID.
  LONG AddEdgeBetween(std::initializer_list<std::pair<double, double>> points) {
    auto edge = NewFeature(Mains().Get(), Line(points).Get());
    InterfacePtr<IEnumNetworkEID> made;
    EXPECT_EQ(As<INetworkFeatureAccess>(edge)->CreateElements(made.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(As<IRowStorage>(edge)->StoreNewRow(), S_OK) << Utf16ToUtf8(PendingError());
    LONG oid = -1;
    EXPECT_EQ(edge->OID(&oid), S_OK);
    return oid;
  }

  InterfacePtr<IFeatureRow> Edge(LONG oid) { return FeatureOf(Mains().Get(), oid); }
  InterfacePtr<IFeatureRow> Junction(LONG oid) { return FeatureOf(Valves().Get(), oid); }
  static InterfacePtr<IFeatureRow> FeatureOf(IGeometryClass* featureClass, LONG oid) {
    InterfacePtr<IFeatureRow> feature;
    EXPECT_EQ(featureClass->GetFeature(oid, feature.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    return feature;
  }

  ElementOwnerIds OwnerOf(LONG eid, LONG type) {
    ElementOwnerIds ids;
    EXPECT_EQ(Logical<ILogicalNetwork>()->ElementOwner(eid, type, &ids.classId, &ids.userId, &ids.subId), S_OK);
    return ids;
  }

  // The edge elements of edge `oid`, in the logical network's order.
  std::vector<LONG> EdgeElementsOf(LONG oid) {
    InterfacePtr<IEnumNetworkEID> list;
    EXPECT_TRUE(SUCCEEDED(Logical<ILogicalNetwork>()->FeatureElements(mainsId_, oid, 2, list.Reset())));
    std::vector<LONG> eids;
    LONG eid = 0;
    while (list && list->Next(&eid) == S_OK) eids.push_back(eid);
    return eids;
  }

  EdgeView ViewOf(LONG oid) {
    EdgeView view;
    const std::vector<LONG> eids = EdgeElementsOf(oid);
    EXPECT_EQ(eids.size(), 1u);
    if (eids.empty()) return view;
    view.eid = eids.front();
    EXPECT_EQ(Logical<ILogicalNetworkTopology>()->EdgeEnds(view.eid, &view.fromEid, &view.toEid), S_OK);
    view.owner = OwnerOf(view.eid, 2);
    view.from = OwnerOf(view.fromEid, 1);
    view.to = OwnerOf(view.toEid, 1);
    return view;
  }

  // The object ID of the orphan junction at (x, y); -1 when none lies there.
  LONG OrphanAt(double x, double y) {
    InterfacePtr<IFeatureEnumerator> found;
    EXPECT_EQ(network_->FindNetworkFeaturesAt(sqlite_test::Point(x, y).Get(), 7, found.Reset()), S_OK);
    InterfacePtr<IFeatureRow> feature;
    while (found && found->Next(feature.Reset()) == S_OK && feature) {
      InterfacePtr<IObjectClassSchema> schema;
      EXPECT_EQ(feature->Class(schema.Reset()), S_OK);
      if (ClassIdOf(As<IGeometryClass>(schema).Get()) != orphanId_) continue;
      LONG oid = -1;
      EXPECT_EQ(feature->OID(&oid), S_OK);
      return oid;
    }
    return -1;
  }

  // An edge element owned by `owner` between two junction elements, added through the logical
  // network; its EID.
  LONG AddEdgeElement(const ElementOwnerIds& owner, LONG fromEid, LONG toEid) {
    auto descriptor = Create<INetworkElementDescriptor>(CLSID_NetworkElementDescriptor);
    EXPECT_EQ(descriptor->SetUserClassID(owner.classId), S_OK);
    EXPECT_EQ(descriptor->SetUserID(owner.userId), S_OK);
    EXPECT_EQ(descriptor->SetUserSubID(owner.subId), S_OK);
    EXPECT_EQ(descriptor->SetElementType(2), S_OK);
    LONG eid = 0;
    EXPECT_EQ(Logical<ILogicalNetworkEdit>()->AddEdge(As<INetworkElementUserIds>(descriptor).Get(), fromEid, toEid, &eid),
              S_OK)
        << Utf16ToUtf8(PendingError());
    return eid;
  }

  // The number of features of `featureClass` as stored.
  static size_t RowCount(IGeometryClass* featureClass) {
    return sqlite_test::Ids(As<IRowTable>(featureClass).Get(), sqlite_test::Filter(u"").Get()).size();
  }
};

}  // namespace network_test
