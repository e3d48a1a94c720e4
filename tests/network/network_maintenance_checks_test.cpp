// The network's maintenance services on a stored network (RegisteredNetworkTest
// with the real junction and edge features), beside network_queries_test.cpp
// and transform_group_test.cpp: the features in an extent when a feature there
// has an empty shape or none meets it, a class opened through its feature
// dataset attached to the network with its weights, a transform group of two
// classes stopped at the second, the refusals of the tolerance at a point, and
// the change observer (held once, let go when cleared, its read making the
// cached move trace invalid).
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "com/error_codes.h"
#include "geometry/envelope.h"
#include "interfaces/enumerators.h"
#include "interfaces/fields.h"
#include "interfaces/network_features.h"
#include "network_fixture.h"
#include "shape_observer_double.h"
#include "wendle/object_set.h"

namespace network_test {
namespace network_maintenance_checks_test {

// The object IDs of the features an enumerator lists, in order.
std::vector<LONG> Oids(IFeatureEnumerator* features) {
  std::vector<LONG> oids;
  InterfacePtr<IFeatureRow> next;
  while (features && features->Next(next.Reset()) == S_OK) {
    LONG oid = -1;
    next->OID(&oid);
    oids.push_back(oid);
  }
  return oids;
}

class NetworkMaintenanceChecksTest : public RegisteredNetworkTest {
 protected:
  void SetUp() override {
    featureDoubles_.UseRealJunctions();
    featureDoubles_.UseRealEdges();
    RegisteredNetworkTest::SetUp();
  }

  // Valve `oid` as the class hands it out.
  InterfacePtr<IFeatureRow> Valve(LONG oid) {
    InterfacePtr<IFeatureRow> valve;
    EXPECT_EQ(Valves()->GetFeature(oid, valve.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    return valve;
  }
};

// A valve whose shape the file lost (the network refuses to store an empty
// one; the file is changed behind it) has no place: searched from a fresh
// workspace, an extent over where it was hands out only the other valve, and an
// extent meeting nothing hands out an enumerator that ends at once.
TEST_F(NetworkMaintenanceChecksTest, FeaturesInExtentNeverHandOutAnEmptyShape) {
  StartEditing();
  const LONG kept = AddFeature(Valves().Get(), sqlite_test::Point(2, 0).Get());
  const LONG emptied = AddFeature(Valves().Get(), sqlite_test::Point(4, 0).Get());
  StopEditing(true);
  const std::u16string sql = u"UPDATE Valves SET SHAPE = NULL WHERE OBJECTID = " + Wide(std::to_string(emptied));
  ASSERT_EQ(Execute(sql.c_str()), S_OK) << Utf16ToUtf8(PendingError());
  ReopenNetwork();
  InterfacePtr<IImportedGeometry> stored;
  VARIANT_BOOL empty = VARIANT_FALSE;
  ASSERT_EQ(Valve(emptied)->Shape(stored.Reset()), S_OK);
  EXPECT_TRUE(!stored || (SUCCEEDED(stored->IsEmpty(&empty)) && empty));

  InterfacePtr<IFeatureEnumerator> features;
  auto extent = As<IImportedShape>(sqlite_test::Box(0, -1, 10, 1));
  ASSERT_EQ(Network().FeaturesInExtent(extent.Get(), nullptr, 0, 7, features.Reset()), S_OK)
      << Utf16ToUtf8(PendingError());
  EXPECT_EQ(Oids(features.Get()), std::vector<LONG>{kept});
  auto nowhere = As<IImportedShape>(sqlite_test::Box(500, 500, 510, 510));
  ASSERT_EQ(Network().FeaturesInExtent(nowhere.Get(), nullptr, 0, 7, features.Reset()), S_OK);
  ASSERT_TRUE(features);
  InterfacePtr<IFeatureRow> first;
  EXPECT_EQ(features->Next(first.Reset()), S_FALSE);
  EXPECT_EQ(Network().FeaturesInExtent(nullptr, nullptr, 0, 7, features.Reset()), E_POINTER);
  EXPECT_FALSE(features);
}

// A member class opened through its feature dataset in a fresh workspace is
// attached to the network by the open: it knows its network and the weight of
// its field.
TEST_F(NetworkMaintenanceChecksTest, AClassOpenedThroughItsDatasetIsAttachedWithItsWeights) {
  {
    auto mains = Mains();
    auto fields = MakeFields({{u"DIAMETER", kFieldTypeInteger}});
    InterfacePtr<IFieldDefinition> field;
    ASSERT_EQ(fields->FieldAt(0, field.Reset()), S_OK);
    ASSERT_EQ(mains->AddField(field.Get()), S_OK) << Utf16ToUtf8(PendingError());
  }
  LONG diameter = -1;
  auto schema = Logical<ILogicalNetworkSchemaEdit>();
  ASSERT_EQ(schema->AddWeight(BString(u"Diameter"), 2, 0, &diameter), S_OK);
  ASSERT_EQ(schema->AddWeightAssociation(diameter, BString(kEdgeClassName), BString(u"DIAMETER")), S_OK);
  schema = nullptr;
  ReopenNetwork();

  InterfacePtr<IGeometryClass> mains;
  ASSERT_EQ(As<IClassContainer>(dataset_)->ClassByName(BString(kEdgeClassName), mains.Reset()), S_OK)
      << Utf16ToUtf8(PendingError());
  LONG index = -1, weightId = -1;
  ASSERT_EQ(mains->FindField(BString(u"DIAMETER"), &index), S_OK);
  EXPECT_EQ(As<INetworkFeatureClass>(mains)->WeightIdOfField(index, &weightId), S_OK);
  EXPECT_EQ(weightId, diameter);
  InterfacePtr<IUnknown> network;
  EXPECT_EQ(As<INetworkFeatureClass>(mains)->GeometricNetwork(network.Reset()), S_OK);
  EXPECT_TRUE(network.EqualIdentity(network_.Get()));
}

// A transform group is worked class by class: the valves are stored and their
// class emptied from the group before the entry of a class that is no member
// stops the store mode (E_INVALIDARG); that entry stays in the group, and the
// valves' new places are in the file.
TEST_F(NetworkMaintenanceChecksTest, ATransformGroupIsWorkedClassByClassUntilAClassFails) {
  StartEditing();
  const LONG first = AddFeature(Valves().Get(), sqlite_test::Point(1, 1).Get());
  const LONG second = AddFeature(Valves().Get(), sqlite_test::Point(2, 2).Get());
  auto group = Create<ITransformGroupAccess>(CLSID_TransformGroup);
  for (const auto& [oid, x] : {std::pair<LONG, double>{first, 5}, {second, 6}}) {
    auto valve = Valve(oid);
    ASSERT_EQ(valve->SetShape(sqlite_test::Point(x, 0).Get()), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(group->Add(valvesId_, oid, valve.Get()), S_OK);
  }
  constexpr LONG kStranger = 4242;  // no member class has this ID
  ASSERT_EQ(group->Add(kStranger, 1, Valve(first).Get()), S_OK);

  EXPECT_EQ(As<INetworkMaintenance>(network_)->ProcessTransformGroup(group.Get(), 4, nullptr), E_INVALIDARG);
  // The first live entry is the stranger's: the valves' entries are gone.
  LONG key = 0, value = 0, uses = 0;
  ASSERT_EQ(group->Reset(), S_OK);
  EXPECT_EQ(group->Next(&key, &value, &uses), S_OK);
  EXPECT_EQ(std::make_pair(key, value), std::make_pair(kStranger, LONG(1)));
  group = nullptr;
  StopEditing(true);
  ReopenNetwork();
  for (const auto& [oid, x] : {std::pair<LONG, double>{first, 5}, {second, 6}}) {
    InterfacePtr<IImportedGeometry> shape;
    ASSERT_EQ(Valve(oid)->Shape(shape.Reset()), S_OK);
    double storedX = 0, storedY = 0;
    EXPECT_EQ(As<IPointCoords>(shape)->QueryCoords(&storedX, &storedY), S_OK);
    EXPECT_EQ(std::make_pair(storedX, storedY), std::make_pair(x, 0.0)) << oid;
  }
  EXPECT_TRUE(NetworkIsConsistent());
}

// The tolerance is asked at a point: a null point and a geometry that is no
// point are refused.
TEST_F(NetworkMaintenanceChecksTest, ToleranceAtPointTakesOnlyAPoint) {
  auto maintenance = As<INetworkMaintenance>(network_);
  double tolerance = -1;
  EXPECT_EQ(maintenance->ToleranceAtPoint(nullptr, &tolerance), E_POINTER);
  EXPECT_EQ(maintenance->ToleranceAtPoint(Line({{0, 0}, {1, 1}}).Get(), &tolerance), E_INVALIDARG);
  EXPECT_EQ(tolerance, -1);
}

// The change observer: E_POINTER, S_FALSE and null without one, the same one
// set twice held once, null letting it go. Reading it makes a cached move trace
// invalid; setting it does not.
TEST_F(NetworkMaintenanceChecksTest, TheChangeObserverIsHeldOnceAndItsReadEndsTheCachedTrace) {
  ShapeObserverDouble observer;
  InterfacePtr<IUnknown> held;
  EXPECT_EQ(network_->GetChangeObserver(nullptr), E_POINTER);
  EXPECT_EQ(network_->GetChangeObserver(held.Reset()), S_FALSE);
  EXPECT_FALSE(held);
  ASSERT_EQ(network_->SetChangeObserver(&observer), S_OK);
  ASSERT_EQ(network_->SetChangeObserver(&observer), S_OK);
  EXPECT_EQ(observer.references, 2u);
  ASSERT_EQ(network_->GetChangeObserver(held.Reset()), S_OK);
  EXPECT_EQ(held.Get(), static_cast<IUnknown*>(&observer));
  held = nullptr;
  EXPECT_EQ(network_->SetChangeObserver(nullptr), S_OK);
  EXPECT_EQ(observer.references, 1u);
  EXPECT_EQ(network_->GetChangeObserver(held.Reset()), S_FALSE);

  StartEditing();
  auto valve = Valve(AddFeature(Valves().Get(), sqlite_test::Point(0, 0).Get()));
  constexpr LONG kMarker = 999999;  // a junction record no trace makes
  auto traceServedFromCache = [&] {
    auto set = Create<IObjectSet>(CLSID_ObjectSet);
    EXPECT_EQ(set->Add(valve.Get()), S_OK);
    MoveTrace trace;
    EXPECT_EQ(Network().TraceMovedFeatures(set.Get(), valve.Get(), &trace), S_OK) << Utf16ToUtf8(PendingError());
    return std::any_of(trace.junctions.begin(), trace.junctions.end(), [](const auto& r) { return r.eid == kMarker; });
  };
  auto storeMarkedTrace = [&] {
    auto set = Create<IObjectSet>(CLSID_ObjectSet);
    ASSERT_EQ(set->Add(valve.Get()), S_OK);
    MoveTrace trace;
    MoveTraceKey key;
    ASSERT_EQ(Network().TraceMovedFeatures(set.Get(), valve.Get(), &trace, &key), S_OK);
    trace.junctions.push_back({kMarker, -1, valvesId_, false});
    ASSERT_EQ(Network().StoreMoveTrace(key, trace), S_OK);
  };
  storeMarkedTrace();
  ASSERT_EQ(network_->SetChangeObserver(&observer), S_OK);
  EXPECT_TRUE(traceServedFromCache());
  ASSERT_EQ(network_->GetChangeObserver(held.Reset()), S_OK);
  EXPECT_FALSE(traceServedFromCache());
  storeMarkedTrace();
  EXPECT_EQ(network_->GetChangeObserver(nullptr), E_POINTER);
  EXPECT_FALSE(traceServedFromCache());
  held = nullptr;
  EXPECT_EQ(network_->SetChangeObserver(nullptr), S_OK);
  EXPECT_EQ(observer.references, 1u);
}

}  // namespace network_maintenance_checks_test
}  // namespace network_test
