// The network's transform groups (ProcessTransformGroup) through the SQLite provider: classes taken
// one by one and emptied from the group, moves and rotations written through the classes' set
// operations, the store mode pushing each feature's network attributes first, mode 2 refused once
// the first class is open, other modes passing the classes over.
#include <gtest/gtest.h>

#include "geometry/affine_transformation.h"
#include "geometry/points.h"
#include "interfaces/datasets.h"
#include "interfaces/network_features.h"
#include "logicalnet/logical_network.h"
#include "network_fixture.h"

namespace network_test {
namespace {

class TransformGroupTest : public RegisteredNetworkTest {
 protected:
  void SetUp() override {
    featureDoubles_.UseRealJunctions();
    RegisteredNetworkTest::SetUp();
    if (!HasFatalFailure()) LinkMembersToNetwork();
  }

  // A stored valve at (x, y), fetched again.
  InterfacePtr<IFeatureRow> StoredValve(double x, double y) {
    InterfacePtr<IFeatureRow> valve;
    EXPECT_EQ(Valves()->CreateFeature(valve.Reset()), S_OK);
    EXPECT_EQ(valve->SetShape(sqlite_test::Point(x, y).Get()), S_OK);
    EXPECT_EQ(valve->Store(), S_OK) << Utf16ToUtf8(PendingError());
    LONG oid = -1;
    EXPECT_EQ(valve->OID(&oid), S_OK);
    InterfacePtr<IFeatureRow> fetched;
    EXPECT_EQ(Valves()->GetFeature(oid, fetched.Reset()), S_OK);
    return fetched;
  }

  static InterfacePtr<ITransformGroupAccess> GroupOf(std::initializer_list<std::pair<LONG, IFeatureRow*>> entries) {
    auto group = sqlite_test::Create<ITransformGroupAccess>(CLSID_TransformGroup);
    for (const auto& [classId, feature] : entries) {
      LONG oid = -1;
      EXPECT_EQ(feature->OID(&oid), S_OK);
      EXPECT_EQ(group->Add(classId, oid, feature), S_OK);
    }
    return group;
  }

  static bool IsEmpty(ITransformGroupAccess* group) {
    LONG key = 0, value = 0, uses = 0;
    EXPECT_EQ(group->Reset(), S_OK);
    return group->Next(&key, &value, &uses) == S_FALSE;
  }

  // The stored point of valve `oid`, read after a reopen.
  std::pair<double, double> StoredPoint(LONG oid) {
    InterfacePtr<IFeatureRow> valve;
    EXPECT_EQ(Valves()->GetFeature(oid, valve.Reset()), S_OK);
    InterfacePtr<IImportedGeometry> shape;
    EXPECT_EQ(valve->Shape(shape.Reset()), S_OK);
    double x = 0, y = 0;
    EXPECT_EQ(As<IPointCoords>(shape)->QueryCoords(&x, &y), S_OK);
    return {x, y};
  }
};

TEST_F(TransformGroupTest, EmptyGroupsAndUnknownModesChangeNothingAndModeTwoIsRefused) {
  auto maintenance = As<INetworkMaintenance>(network_);
  auto empty = GroupOf({});
  for (LONG mode : {1, 2, 3, 4, 7}) {
    EXPECT_EQ(maintenance->ProcessTransformGroup(empty.Get(), mode, nullptr), S_OK) << mode;
  }
  EXPECT_EQ(maintenance->ProcessTransformGroup(nullptr, 4, nullptr), E_POINTER);

  StartEditing();
  auto valve = StoredValve(1, 1);
  // Mode 2 is refused once the class is open: a class that is no member fails first.
  auto stranger = GroupOf({{4242, valve.Get()}});
  EXPECT_EQ(maintenance->ProcessTransformGroup(stranger.Get(), 2, nullptr), E_INVALIDARG);
  auto group = GroupOf({{valvesId_, valve.Get()}});
  EXPECT_EQ(maintenance->ProcessTransformGroup(group.Get(), 2, nullptr), E_FAIL);
  EXPECT_FALSE(IsEmpty(group.Get()));
  // Another mode passes the class over and empties the group.
  EXPECT_EQ(maintenance->ProcessTransformGroup(group.Get(), 7, nullptr), S_OK);
  EXPECT_TRUE(IsEmpty(group.Get()));
}

// A move and a rotation go through the class's set operations, which write the features as they
// stand; the description gives the move's translation and the rotation's angle and origin.
TEST_F(TransformGroupTest, MovesAndRotationsWriteEachClassThroughItsSetOperations) {
  auto maintenance = As<INetworkMaintenance>(network_);
  StartEditing();
  auto moved = StoredValve(1, 1);
  auto rotated = StoredValve(2, 2);
  ASSERT_EQ(moved->SetShape(sqlite_test::Point(6, 3).Get()), S_OK);
  ASSERT_EQ(rotated->SetShape(sqlite_test::Point(-2, 2).Get()), S_OK);
  auto description = sqlite_test::Create<IAffineTransformation>(CLSID_ImportedGeometryHelper);
  ASSERT_EQ(description->Translate(5, 2), S_OK);
  auto moveGroup = GroupOf({{valvesId_, moved.Get()}});
  EXPECT_EQ(maintenance->ProcessTransformGroup(moveGroup.Get(), 1, description.Get()), S_OK)
      << Utf16ToUtf8(PendingError());
  EXPECT_TRUE(IsEmpty(moveGroup.Get()));
  auto rotation = sqlite_test::Create<IAffineTransformation>(CLSID_ImportedGeometryHelper);
  ASSERT_EQ(rotation->Rotate(1.5707963267948966), S_OK);
  ASSERT_EQ(rotation->SetOrigin(As<IPointCoords>(sqlite_test::Point(0, 0)).Get()), S_OK);
  auto rotateGroup = GroupOf({{valvesId_, rotated.Get()}});
  EXPECT_EQ(maintenance->ProcessTransformGroup(rotateGroup.Get(), 3, rotation.Get()), S_OK)
      << Utf16ToUtf8(PendingError());
  EXPECT_TRUE(IsEmpty(rotateGroup.Get()));
  // A move needs its description.
  auto again = GroupOf({{valvesId_, moved.Get()}});
  EXPECT_EQ(maintenance->ProcessTransformGroup(again.Get(), 1, nullptr), E_NOINTERFACE);
  LONG movedOid = -1, rotatedOid = -1;
  ASSERT_EQ(moved->OID(&movedOid), S_OK);
  ASSERT_EQ(rotated->OID(&rotatedOid), S_OK);
  moved = nullptr;
  rotated = nullptr;
  StopEditing(true);
  ReopenNetwork();
  EXPECT_EQ(StoredPoint(movedOid), std::make_pair(6.0, 3.0));
  EXPECT_EQ(StoredPoint(rotatedOid), std::make_pair(-2.0, 2.0));
}

// The store mode pushes each feature's network attributes (here the pending enabled state) before
// the class stores the set.
TEST_F(TransformGroupTest, TheStoreModePushesNetworkAttributesThenStores) {
  auto maintenance = As<INetworkMaintenance>(network_);
  StartEditing();
  auto valve = StoredValve(4, 4);
  LONG eid = 0;
  ASSERT_EQ(As<ISimpleJunctionAccess>(valve)->JunctionEID(&eid), S_OK);
  auto attributes = Logical<INetworkElementAttributes>();
  ASSERT_EQ(attributes->SetDisabled(eid, 1, VARIANT_TRUE), S_OK);
  ASSERT_EQ(As<INetworkAttributeSync>(valve)->MarkNetworkAttributesPending(), S_OK);
  ASSERT_EQ(valve->SetShape(sqlite_test::Point(8, 8).Get()), S_OK);
  auto group = GroupOf({{valvesId_, valve.Get()}});
  EXPECT_EQ(maintenance->ProcessTransformGroup(group.Get(), 4, nullptr), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_TRUE(IsEmpty(group.Get()));
  LONG oid = -1;
  ASSERT_EQ(valve->OID(&oid), S_OK);
  valve = nullptr;
  attributes = nullptr;
  StopEditing(true);
  ReopenNetwork();
  VARIANT_BOOL disabled = VARIANT_TRUE;
  EXPECT_EQ(Logical<INetworkElementAttributes>()->GetDisabled(eid, 1, &disabled), S_OK);
  EXPECT_EQ(disabled, VARIANT_FALSE);  // the NULL enabled value pushed as enabled
  EXPECT_EQ(StoredPoint(oid), std::make_pair(8.0, 8.0));
}

}  // namespace
}  // namespace network_test
