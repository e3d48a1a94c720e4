// EdgePathTest: RegisteredNetworkTest's network with two more members, the complex edge class
// "Conduits" (feature type 10) and the complex junction class "Vaults" (type 9), both with an
// "Enabled" field and made members with AddNetworkClass; their rows are the complex-feature doubles
// (test_support/complex_feature_doubles.h, script in complexDoubles_.script). Junctions and edges are
// the real SimpleJunctionFeature and SimpleEdgeFeature. After SetUp every member class is linked to the network (AttachMembers), as
// after each Reopen.
//
// Helpers: NewFeature (unstored feature of a class with a shape), StoreNew (a stored one, its object
// ID), JunctionOf (a feature's junction element), AddChainEdge (an edge element with a sub ID),
// Chain (a feature's ordered edges or junctions, as the logical network keeps them), StoredIds, and
// FeatureAt (a stored feature of a class). The test's thread.
#pragma once

#include <vector>

#include "logicalnet/logical_network_elements.h"
#include "network_fixture.h"
#include "test_support/complex_feature_doubles.h"

namespace network_test {

class EdgePathTest : public RegisteredNetworkTest {
 protected:
  void SetUp() override {
    featureDoubles_.UseRealJunctions();
    featureDoubles_.UseRealEdges();
    RegisteredNetworkTest::SetUp();
    if (HasFatalFailure()) return;
    auto conduits = MakeNetworkClass(u"Conduits", CLSID_ComplexEdgeFeature, 10, kGeometryPolyline, true);
    auto vaults = MakeNetworkClass(u"Vaults", CLSID_ComplexJunctionFeature, 9, kGeometryPoint, true);
    ASSERT_TRUE(conduits && vaults);
    for (IGeometryClass* member : {conduits.Get(), vaults.Get()})
      ASSERT_EQ(network_->AddNetworkClass(member, BString(u"Enabled"), 0, nullptr), S_OK)
          << Utf16ToUtf8(PendingError());
    conduitsId_ = ClassIdOf(conduits.Get());
    vaultsId_ = ClassIdOf(vaults.Get());
    conduits = nullptr;
    vaults = nullptr;
    Reopen();
  }

  void Reopen() {
    ReopenNetwork();
    AttachMembers();
  }

  // Opening the network does not link its member classes to it: the test links them, as the open of
  // a member class is to do.
  void AttachMembers() {
    auto maintenance = As<INetworkMaintenance>(network_);
    for (LONG id : {valvesId_, mainsId_, orphanId_, conduitsId_, vaultsId_})
      ASSERT_EQ(maintenance->AttachNetworkClass(Member(id).Get()), S_OK) << Utf16ToUtf8(PendingError());
  }

  InterfacePtr<IGeometryClass> Conduits() { return Member(conduitsId_); }
  InterfacePtr<IGeometryClass> Vaults() { return Member(vaultsId_); }

  // A new, unstored feature of `featureClass` with `shape`.
  static InterfacePtr<IFeatureRow> NewFeature(IGeometryClass* featureClass, IImportedGeometry* shape) {
    InterfacePtr<IFeatureRow> feature;
    EXPECT_EQ(featureClass->CreateFeature(feature.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    if (feature && shape) {
      EXPECT_EQ(feature->SetShape(shape), S_OK) << Utf16ToUtf8(PendingError());
    }
    return feature;
  }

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

  test_support::ComplexFeatureDoubles complexDoubles_;
  LONG conduitsId_ = -1;
  LONG vaultsId_ = -1;
};

}  // namespace network_test
