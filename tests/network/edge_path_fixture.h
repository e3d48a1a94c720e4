// EdgePathTest: ComplexJunctionTest's network (real simple junctions and edges, the custom complex
// junction class "Pumps", here with one connection point on the junction's own point) with one more
// member, the complex edge class "Conduits" (feature type 10, an "Enabled" field, rows made by the
// real ComplexEdgeFeature) made a member with AddNetworkClass. The pumps are the tests' complex
// junctions, named Vaults here. After SetUp every member class is linked to the network, as after
// each Reopen.
//
// Helpers: NewFeature (unstored feature of a class with a shape), StoreNew (a stored one, its object
// ID), StoreConduitRow (a conduit row written without the network, so without elements), JunctionOf
// (a feature's junction element), AddChainEdge (an edge element with a sub ID), Chain (a feature's
// ordered edges or junctions, as the logical network keeps them), StoredIds, and FeatureAt (a stored
// feature of a class). The test's thread.
#pragma once

#include <vector>

#include "complex_junction_fixture.h"
#include "logicalnet/logical_network_elements.h"

namespace network_test {

class EdgePathTest : public ComplexJunctionTest {
 protected:
  void SetUp() override {
    ComplexJunctionTest::SetUp();
    if (HasFatalFailure()) return;
    CustomComplexJunction::Offsets() = {{0, 0}};
    vaultsId_ = pumpsId_;
    auto conduits = MakeNetworkClass(u"Conduits", CLSID_ComplexEdgeFeature, 10, kGeometryPolyline, true);
    ASSERT_TRUE(conduits);
    ASSERT_EQ(network_->AddNetworkClass(conduits.Get(), BString(u"Enabled"), 0, nullptr), S_OK)
        << Utf16ToUtf8(PendingError());
    conduitsId_ = ClassIdOf(conduits.Get());
    conduits = nullptr;
    Reopen();
  }

  // Reopens the file and links every member class to the network, as the open of a member class is
  // to do.
  void Reopen() {
    ReopenWithPumps();
    ASSERT_EQ(As<INetworkMaintenance>(network_)->AttachNetworkClass(Conduits().Get()), S_OK)
        << Utf16ToUtf8(PendingError());
  }

  InterfacePtr<IGeometryClass> Conduits() { return Member(conduitsId_); }
  InterfacePtr<IGeometryClass> Vaults() { return Pumps(); }

  // A new feature of `featureClass` with `shape`, stored (a network feature enters the network);
  // its object ID.
  static LONG StoreNew(IGeometryClass* featureClass, IImportedGeometry* shape) {
    auto feature = NewFeature(featureClass, shape);
    if (!feature) return -1;
    EXPECT_EQ(feature->Store(), S_OK) << Utf16ToUtf8(PendingError());
    LONG oid = -1;
    EXPECT_EQ(feature->OID(&oid), S_OK);
    return oid;
  }

  // A stored conduit with `shape` that has no elements (the row alone is written); its object ID.
  LONG StoreConduitRow(IImportedGeometry* shape) {
    auto feature = NewFeature(Conduits().Get(), shape);
    if (!feature) return -1;
    EXPECT_EQ(As<IRowStorage>(feature)->StoreNewRow(), S_OK) << Utf16ToUtf8(PendingError());
    LONG oid = -1;
    EXPECT_EQ(feature->OID(&oid), S_OK);
    return oid;
  }

  InterfacePtr<IFeatureRow> FeatureAt(IGeometryClass* featureClass, LONG oid) {
    InterfacePtr<IFeatureRow> feature;
    EXPECT_EQ(featureClass->GetFeature(oid, feature.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    return feature;
  }

  // The junction element of feature `oid` of class `classId` (0: none).
  LONG JunctionOf(LONG classId, LONG oid) {
    LONG eid = -1;
    EXPECT_TRUE(SUCCEEDED(Logical<ILogicalNetwork>()->ElementEID(classId, oid, 0, 1, &eid)));
    return eid;
  }

  // An edge element of feature (classId, userId) with `subId`, from `fromEid` to `toEid`.
  LONG AddChainEdge(LONG classId, LONG userId, LONG subId, LONG fromEid, LONG toEid) {
    auto descriptor = Create<INetworkElementDescriptor>(CLSID_NetworkElementDescriptor);
    EXPECT_EQ(descriptor->SetUserClassID(classId), S_OK);
    EXPECT_EQ(descriptor->SetUserID(userId), S_OK);
    EXPECT_EQ(descriptor->SetUserSubID(subId), S_OK);
    EXPECT_EQ(descriptor->SetElementType(2), S_OK);
    LONG eid = 0;
    EXPECT_EQ(Logical<ILogicalNetworkEdit>()->AddEdge(As<INetworkElementUserIds>(descriptor).Get(), fromEid, toEid, &eid),
              S_OK)
        << Utf16ToUtf8(PendingError());
    return eid;
  }

  // The feature's junction chain (`junctions`) or edges, in the logical network's chain order.
  std::vector<LONG> Chain(LONG classId, LONG oid, bool junctions) {
    auto subElements = Logical<ILogicalNetworkSubElements>();
    InterfacePtr<IEnumNetworkEID> eids;
    LONG unused = 0;
    const HRESULT hr = junctions ? subElements->OrderedJunctions(classId, oid, eids.Reset(), &unused)
                                 : subElements->OrderedEdges(classId, oid, eids.Reset(), &unused);
    EXPECT_TRUE(SUCCEEDED(hr)) << Utf16ToUtf8(PendingError());
    std::vector<LONG> list;
    LONG eid = 0;
    while (eids && eids->Next(&eid) == S_OK) list.push_back(eid);
    return list;
  }

  std::vector<LONG> StoredIds(IGeometryClass* featureClass) {
    return sqlite_test::Ids(As<IRowTable>(featureClass).Get(), sqlite_test::Filter(u"").Get());
  }

  LONG conduitsId_ = -1;
  LONG vaultsId_ = -1;
};

}  // namespace network_test
