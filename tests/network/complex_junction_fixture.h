// ComplexJunctionTest: SimpleEdgeTest's network (real simple junctions and edges) with a third member,
// the complex junction class "Pumps" (feature type 9, an "Enabled" field) whose rows are
// CustomComplexJunction objects, registered in the class table under CLSID_CustomPumpStation for the
// fixture's lifetime. The custom object's connection points and topology are set through its static
// Offsets() and Topology() before a row is made (reset in SetUp). The test's thread.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <vector>

#include "com/class_factory.h"
#include "custom_complex_junction.h"
#include "simple_edge_fixture.h"

namespace network_test {

KES_CLSID(CustomPumpStation, "5b8e3f52-7a61-4c0e-9d2b-8f4a6c1e0d37");

class ComplexJunctionTest : public SimpleEdgeTest {
 protected:
  void SetUp() override {
    CustomComplexJunction::Offsets() = {{0, 0}, {10, 0}};
    CustomComplexJunction::Topology() = 0;
    CustomComplexJunction::EnvelopePoints() = false;
    factory_ = new ClassFactory(&CreateComObject<CustomComplexJunction>);
    ASSERT_EQ(CoRegisterClassObject(CLSID_CustomPumpStation, factory_, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                    &cookie_),
              S_OK);
    SimpleEdgeTest::SetUp();
    if (HasFatalFailure()) return;
    auto pumps = MakeNetworkClass(u"Pumps", CLSID_CustomPumpStation, 9, kGeometryPoint, true);
    ASSERT_TRUE(pumps);
    ASSERT_EQ(network_->AddNetworkClass(pumps.Get(), BString(u"Enabled"), 0, nullptr), S_OK)
        << Utf16ToUtf8(PendingError());
    pumpsId_ = ClassIdOf(pumps.Get());
    pumps = nullptr;
    ReopenWithPumps();
  }
  void TearDown() override {
    SimpleEdgeTest::TearDown();
    CustomComplexJunction::Offsets() = {{0, 0}, {10, 0}};
    CustomComplexJunction::EnvelopePoints() = false;
    if (cookie_) {
      EXPECT_EQ(CoRevokeClassObject(cookie_), S_OK);
    }
    if (factory_) factory_->Release();
  }

  // Reopens the file and links every member class, the pumps too, to the network.
  void ReopenWithPumps() {
    Reopen();
    ASSERT_EQ(As<INetworkMaintenance>(network_)->AttachNetworkClass(Pumps().Get()), S_OK)
        << Utf16ToUtf8(PendingError());
  }

  InterfacePtr<IGeometryClass> Pumps() { return Member(pumpsId_); }
  // The pump `oid` as I.
  template <class I>
  InterfacePtr<I> Pump(LONG oid) {
    InterfacePtr<IFeatureRow> row;
    EXPECT_EQ(Pumps()->GetFeature(oid, row.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    return As<I>(row);
  }
  // A stored pump at (x, y); its object ID.
  LONG AddPump(double x, double y) { return AddFeature(Pumps().Get(), sqlite_test::Point(x, y).Get()); }

  // The owner of each element of `type` of feature (classId, oid), as the logical network lists them.
  std::vector<ElementOwnerIds> ElementsOf(LONG classId, LONG oid, LONG type) {
    std::vector<ElementOwnerIds> owners;
    auto logical = Logical<ILogicalNetwork>();
    InterfacePtr<IEnumNetworkEID> list;
    EXPECT_TRUE(SUCCEEDED(logical->FeatureElements(classId, oid, type, list.Reset())));
    LONG eid = 0;
    while (list && list->Next(&eid) == S_OK && eid > 0) {
      ElementOwnerIds owner;
      EXPECT_EQ(logical->ElementOwner(eid, type, &owner.classId, &owner.userId, &owner.subId), S_OK);
      owners.push_back(owner);
    }
    return owners;
  }
  // The junction element of the pump's connection point `index`.
  LONG PumpJunction(LONG oid, LONG index) {
    LONG eid = 0;
    EXPECT_EQ(Logical<ILogicalNetwork>()->ElementEID(pumpsId_, oid, index, 1, &eid), S_OK);
    return eid;
  }

  LONG pumpsId_ = -1;

 private:
  ClassFactory* factory_ = nullptr;
  DWORD cookie_ = 0;
};

}  // namespace network_test
