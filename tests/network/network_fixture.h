// NetworkTest: the fixture of the geometric-network tests. Its SetUp makes, in a fresh SQLite
// geodatabase of a temporary folder:
//   - the feature dataset "Water" on a spatial reference with XY units 1000 (base point tolerance
//     2 / 1000 = 0.002);
//   - through the dataset, the point class "Valves" (feature type 7) and the line class "Mains"
//     (feature type 8), their rows made by NetworkFeatureDoubles under the network feature class IDs;
//   - through the dataset, the utility network "WaterNet" (CreateNetworkInDataset);
//   - the two classes made its members without AddNetworkClass: their GDB_FeatureClasses rows get
//     GeomNetworkID by SQL, and each is registered with the logical network
//     (RegisterClassWithLogicalNetwork);
// then releases everything and reopens the file in a fresh workspace, so that each test starts with
// the network as it is stored. network_ holds it (opened through the dataset), with both members.
//
// Helpers: ReopenNetwork (release everything, open the file anew, open the network again),
// LetGoOfEverything (release everything; the count of live objects then),
// OpenNetworkNamed, Valves/Mains (the member classes through the network), StartEditing/StopEditing
// (the workspace's edit session), AddFeature (a stored feature with a point or line shape, inside
// an edit session), AddJunction/AddEdge (an element for a feature through the
// logical network's ILogicalNetworkEdit), Logical (the network's logical network, opened through the
// workspace, as any of its interfaces) and
// Network (the GeometricNetwork object behind network_), NetworkIsConsistent (the checker's
// verdict on network_). The test's thread.
#pragma once

#include <string>
#include <utility>

#include "com/class_ids.h"
#include "com/module.h"
#include "geometry/spatial_reference.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/editing.h"
#include "interfaces/logical_network.h"
#include "interfaces/network.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "logicalnet/logical_network.h"
#include "network/geometric_network.h"
#include "network_checker.h"
#include "ole/error_info.h"
#include "test_support/network_feature_doubles.h"
#include "test_support/sqlite_fixture.h"

namespace network_test {

using sqlite_test::As;
using sqlite_test::Create;
using sqlite_test::FieldSpec;
using sqlite_test::MakeFields;
using sqlite_test::PendingError;
using sqlite_test::Wide;

// The interface ID and the description of the thread's pending error information (cleared); a null
// ID and empty text for none.
inline std::pair<GUID, std::u16string> PendingReport() {
  IErrorInfo* info = nullptr;
  GUID guid{};
  if (GetErrorInfo(0, &info) != S_OK || !info) return {guid, u""};
  BSTR text = nullptr;
  info->GetGUID(&guid);
  info->GetDescription(&text);
  info->Release();
  return {guid, sqlite_test::Take(text)};
}

class NetworkTest : public sqlite_test::SqliteTest {
 protected:
  static constexpr const char16_t* kDatasetName = u"Water";
  static constexpr const char16_t* kNetworkName = u"WaterNet";
  static constexpr const char16_t* kJunctionClassName = u"Valves";
  static constexpr const char16_t* kEdgeClassName = u"Mains";
  static constexpr double kXYUnits = 1000;

  void SetUp() override {
    SqliteTest::SetUp();
    if (HasFatalFailure()) return;
    MakeDataset();
    auto valves = MakeNetworkClass(kJunctionClassName, CLSID_SimpleJunctionFeature, 7, kGeometryPoint);
    auto mains = MakeNetworkClass(kEdgeClassName, CLSID_SimpleEdgeFeature, 8, kGeometryPolyline);
    ASSERT_TRUE(valves && mains);
    MakeNetwork();
    valvesId_ = ClassIdOf(valves.Get());
    mainsId_ = ClassIdOf(mains.Get());
    for (IGeometryClass* member : {valves.Get(), mains.Get()}) JoinWithoutRegistration(member);
    valves = nullptr;
    mains = nullptr;
    ReopenNetwork();
  }

  // The feature dataset kDatasetName on a spatial reference of kXYUnits, opened into dataset_.
  void MakeDataset() {
    auto reference = Create<ISpatialReference>(CLSID_SpatialReference);
    ASSERT_EQ(As<ISpatialReferencePrecision>(reference)->SetXYOriginAndUnits(-1000, -1000, kXYUnits), S_OK);
    datasetId_ = CreateFeatureDataset(kDatasetName, reference.Get());
    dataset_ = OpenDataset(kDatasetName);
    ASSERT_TRUE(dataset_);
  }

  // The utility network kNetworkName made through dataset_ into network_, its ID in networkId_.
  void MakeNetwork() {
    ASSERT_EQ(As<IDatasetGeometricNetworks>(dataset_)->CreateNetworkInDataset(BString(kNetworkName), 1, 0, nullptr, 0,
                                                                              network_.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    ASSERT_EQ(As<IDeletableDataset>(network_)->DatasetID(&networkId_), S_OK);
  }

  // A feature class `name` of `featureType` made through dataset_ (OBJECTID, SHAPE holding
  // `geometryType`, and an "Enabled" small integer when `withEnabled`), its rows made by
  // `instanceClass`.
  InterfacePtr<IGeometryClass> MakeNetworkClass(const char16_t* name, REFCLSID instanceClass, LONG featureType,
                                                LONG geometryType, bool withEnabled = false) {
    const FieldSpec id{u"OBJECTID", kFieldTypeOID};
    const FieldSpec shape{.name = u"SHAPE", .type = kFieldTypeGeometry, .geometryType = geometryType};
    auto fields = withEnabled ? MakeFields({id, shape, {u"Enabled", kFieldTypeSmallInteger}}) : MakeFields({id, shape});
    InterfacePtr<IGeometryClass> made;
    EXPECT_EQ(dataset_->CreateFeatureClassInDataset(BString(name), As<IFieldListEdit>(fields).Get(), &instanceClass,
                                                    nullptr, featureType, BString(u"SHAPE"), nullptr, made.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    return made;
  }

  // Makes `member` a member of network_ without AddNetworkClass: its GeomNetworkID written by SQL and
  // its class registered with the logical network. It shows from the next open of the network.
  void JoinWithoutRegistration(IGeometryClass* member) {
    const std::u16string sql = u"UPDATE GDB_FeatureClasses SET GeomNetworkID = " + Wide(std::to_string(networkId_)) +
                               u" WHERE ObjectClassID = " + Wide(std::to_string(ClassIdOf(member)));
    ASSERT_EQ(Execute(sql.c_str()), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(Network().RegisterClassWithLogicalNetwork(member, Logical<IUnknown>().Get()), S_OK)
        << Utf16ToUtf8(PendingError());
  }

  // An edit session a test left open ends unsaved as the workspace goes.
  void TearDown() override {
    network_ = nullptr;
    dataset_ = nullptr;
  }

  // Lets go of the network, the dataset and the workspace (a session left open ends unsaved as the
  // workspace goes); the count of live objects then.
  LONG LetGoOfEverything() {
    network_ = nullptr;
    dataset_ = nullptr;
    workspace_ = nullptr;
    return ModuleObjectCount();
  }

  // Releases the network, the dataset and the workspace, opens the file anew and the network in it.
  void ReopenNetwork() {
    network_ = nullptr;
    dataset_ = nullptr;
    Reopen();
    ASSERT_TRUE(workspace_);
    dataset_ = OpenDataset(kDatasetName);
    ASSERT_TRUE(dataset_);
    network_ = OpenNetworkNamed(kNetworkName);
    ASSERT_TRUE(network_);
  }

  // The network `name` of the dataset; empty on failure.
  InterfacePtr<IGeometricNetworkAccess> OpenNetworkNamed(const char16_t* name) {
    InterfacePtr<IGeometricNetworkAccess> network;
    EXPECT_EQ(As<IDatasetGeometricNetworks>(dataset_)->NetworkByName(BString(name), network.Reset()), S_OK)
        << Utf16ToUtf8(PendingError());
    return network;
  }

  // The member classes, through the network's IClassContainer.
  InterfacePtr<IGeometryClass> Valves() { return Member(valvesId_); }
  InterfacePtr<IGeometryClass> Mains() { return Member(mainsId_); }
  InterfacePtr<IGeometryClass> Member(LONG classId) {
    InterfacePtr<IGeometryClass> member;
    EXPECT_EQ(As<IClassContainer>(network_)->ClassByID(classId, member.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    return member;
  }

  // Starts (stops) editing the workspace; the feature dataset hands the session to its classes and
  // its network, which hands it to the logical network.
  void StartEditing() {
    ASSERT_EQ(As<IWorkspaceEditing>(workspace_)->StartEditing(VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
  }
  void StopEditing(bool save) {
    ASSERT_EQ(As<IWorkspaceEditing>(workspace_)->StopEditing(save ? VARIANT_TRUE : VARIANT_FALSE), S_OK)
        << Utf16ToUtf8(PendingError());
  }

  // A new stored feature of `featureClass` with `shape`; its object ID. Network classes take new
  // features only while the workspace is being edited (StartEditing).
  static LONG AddFeature(IGeometryClass* featureClass, IImportedGeometry* shape) {
    InterfacePtr<IStoredRow> row;
    EXPECT_EQ(As<IRowTable>(featureClass)->CreateRow(row.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    if (!row) return -1;
    EXPECT_EQ(As<IFeatureRow>(row)->SetShape(shape), S_OK);
    EXPECT_EQ(row->Store(), S_OK) << Utf16ToUtf8(PendingError());
    LONG oid = -1;
    EXPECT_EQ(row->OID(&oid), S_OK);
    return oid;
  }

  // A polyline of one part through `points`.
  static InterfacePtr<IImportedGeometry> Line(std::initializer_list<std::pair<double, double>> points) {
    auto sequence = Create<IPointSequence>(CLSID_LineGeometry);
    for (const auto& [x, y] : points) EXPECT_EQ(sequence->AddPoint(As<IPointCoords>(sqlite_test::Point(x, y)).Get()), S_OK);
    return As<IImportedGeometry>(sequence);
  }

  // A junction element (an edge element between two junctions) owned by feature `userId` of class
  // `classId`, added through the logical network; its EID.
  LONG AddJunction(LONG classId, LONG userId) { return AddElement(classId, userId, 1, 0, 0); }
  LONG AddEdge(LONG classId, LONG userId, LONG fromEid, LONG toEid, LONG subId = 0) {
    return AddElement(classId, userId, 2, fromEid, toEid, subId);
  }

  // The network's logical network as `I` (the component keeps one object per network, so this is
  // the network's own); empty when it does not answer it.
  template <class I>
  InterfacePtr<I> Logical() {
    InterfacePtr<IUnknown> logical;
    EXPECT_EQ(As<ILogicalNetworkContainer>(workspace_)->OpenLogicalNetwork(BString(kNetworkName), 1, 1, logical.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    return As<I>(logical);
  }

  // What CheckNetwork (network_checker.h) finds wrong with network_: its features' elements, their
  // owners and the junctions at the edges' ends.
  testing::AssertionResult NetworkIsConsistent() { return CheckNetwork(network_.Get()); }

  // The GeometricNetwork object behind network_.
  GeometricNetwork& Network() { return dynamic_cast<GeometricNetwork&>(*network_.Get()); }

  static LONG ClassIdOf(IGeometryClass* featureClass) {
    LONG id = -1;
    EXPECT_EQ(featureClass->ObjectClassID(&id), S_OK);
    return id;
  }

  test_support::NetworkFeatureDoubles featureDoubles_;
  LONG datasetId_ = -1;
  LONG networkId_ = -1;
  LONG valvesId_ = -1;
  LONG mainsId_ = -1;
  InterfacePtr<IFeatureDataset> dataset_;
  InterfacePtr<IGeometricNetworkAccess> network_;

 private:
  LONG AddElement(LONG classId, LONG userId, LONG type, LONG fromEid, LONG toEid, LONG subId = 0) {
    auto descriptor = Create<INetworkElementDescriptor>(CLSID_NetworkElementDescriptor);
    EXPECT_EQ(descriptor->SetUserClassID(classId), S_OK);
    EXPECT_EQ(descriptor->SetUserID(userId), S_OK);
    EXPECT_EQ(descriptor->SetUserSubID(subId), S_OK);
    EXPECT_EQ(descriptor->SetElementType(type), S_OK);
    auto edit = Logical<ILogicalNetworkEdit>();
    auto ids = As<INetworkElementUserIds>(descriptor);
    LONG eid = 0;
    EXPECT_EQ(type == 1 ? edit->AddJunction(ids.Get(), &eid) : edit->AddEdge(ids.Get(), fromEid, toEid, &eid), S_OK)
        << Utf16ToUtf8(PendingError());
    return eid;
  }
};

// RegisteredNetworkTest: NetworkTest's geodatabase with the network built the way a client builds
// one. Valves and Mains get an "Enabled" small-integer field and are made members with
// AddNetworkClass (enabled field "Enabled", no ancillary role), which also makes the orphan junction
// class "WaterNet_Junctions" (the second member, orphanId_), gives the enabled fields
// "EnabledDomain" and writes the members' GeomNetworkID. Then everything is released and the file
// reopened, as in NetworkTest; the helpers are NetworkTest's, Orphans() hands out the orphan
// junction class through the network and LinkMembersToNetwork links the members to it.
class RegisteredNetworkTest : public NetworkTest {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    if (HasFatalFailure()) return;
    MakeDataset();
    auto valves = MakeNetworkClass(kJunctionClassName, CLSID_SimpleJunctionFeature, 7, kGeometryPoint, true);
    auto mains = MakeNetworkClass(kEdgeClassName, CLSID_SimpleEdgeFeature, 8, kGeometryPolyline, true);
    ASSERT_TRUE(valves && mains);
    MakeNetwork();
    for (IGeometryClass* member : {valves.Get(), mains.Get()})
      ASSERT_EQ(network_->AddNetworkClass(member, BString(u"Enabled"), 0, nullptr), S_OK)
          << Utf16ToUtf8(PendingError());
    valvesId_ = ClassIdOf(valves.Get());
    mainsId_ = ClassIdOf(mains.Get());
    InterfacePtr<IGeometryClass> orphans;
    ASSERT_EQ(network_->GetOrphanJunctionClass(orphans.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    orphanId_ = ClassIdOf(orphans.Get());
    orphans = nullptr;
    valves = nullptr;
    mains = nullptr;
    ReopenNetwork();
  }

  InterfacePtr<IGeometryClass> Orphans() { return Member(orphanId_); }

  // Links the three member classes to network_ (AttachNetworkClass), as the open of a member class
  // through its feature dataset does: their features then find their network.
  void LinkMembersToNetwork() {
    auto maintenance = As<INetworkMaintenance>(network_);
    for (const auto& member : {Valves(), Mains(), Orphans()})
      ASSERT_EQ(maintenance->AttachNetworkClass(member.Get()), S_OK) << Utf16ToUtf8(PendingError());
  }

  LONG orphanId_ = -1;
};

}  // namespace network_test
