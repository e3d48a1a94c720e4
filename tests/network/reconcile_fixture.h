// ReconcileTest: four geodatabase files holding one network each, with its own logical-network
// tables, for the reconcile of a network after two versions are merged. SQLite keeps no versions:
// the versioning side of a provider is the test double of test_support/version_fakes.h (the
// VersionWorkspace joining the four files and the change sets of the dressed member classes), and
// the test plays the reconcile process that calls the steps.
//
// SetUp makes, in NetworkTest's file, the members Valves and Hydrants (simple junctions), Mains
// (simple edges), Vaults (complex junctions) and Conduits (complex edges), all with plain features as
// rows, three weights ("Length" double, "Diameter" integer, "Gate" bit gate of 2 bits), and the base
// network: junctions of valves 1, 2 and 3 and main 1 from valve 1 to valve 2, with valve rows 1 to 3
// at (0, 0), (10, 0) and (20, 0). Then the file is copied to "base", "first" and "second"; the
// fixture's own file is the current one. Each test makes its sides' changes in their files (Side:
// the logical network of a side, to add elements to; AddValveRow: a valve row in a side), then
// Reconcile opens the network over a VersionFeatureDataset whose VersionWorkspace hands out base,
// first side (itself a VersionWorkspace over its file, so its tables log their row reads) and second
// side: reconciled_ is that network, Changes(name) a member class's change sets. The test's thread.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "interfaces/versions.h"
#include "logicalnet/logical_network_elements.h"
#include "network_fixture.h"
#include "test_support/version_fakes.h"

namespace network_test {

using sqlite_test::ChangeSetFeatureClass;
using sqlite_test::Members;
using sqlite_test::VersionFeatureDataset;
using sqlite_test::VersionWorkspace;

// 0x80040507, "Inconsistency with the network elements.".
inline constexpr HRESULT kReconcileInconsistent = HRESULT(0x80040507);

// The positions of the reconcile's change sets among a dressed class's sets.
inline constexpr char kSetA = 'A', kSetE = 'B', kSetF = 'C', kSetB = 'D', kSetG = 'E', kSetH = 'F', kSetI = 'G',
                      kSetJ = 'H', kConflicts = 'I';

class ReconcileTest : public NetworkTest {
 protected:
  enum Side { kBase = 0, kFirst = 1, kSecond = 2 };

  void SetUp() override {
    NetworkTest::SetUp();
    if (HasFatalFailure()) return;
    hydrantsId_ = JoinPlainClass(u"Hydrants", 7, kGeometryPoint);
    vaultsId_ = JoinPlainClass(u"Vaults", 9, kGeometryPoint);
    conduitsId_ = JoinPlainClass(u"Conduits", 10, kGeometryPolyline);
    auto schema = Logical<ILogicalNetworkSchemaEdit>();
    LONG weight = 0;
    ASSERT_EQ(schema->AddWeight(BString(u"Length"), 4, 0, &weight), S_OK);
    ASSERT_EQ(schema->AddWeight(BString(u"Diameter"), 2, 0, &weight), S_OK);
    ASSERT_EQ(schema->AddWeight(BString(u"Gate"), 1, 2, &weight), S_OK);
    schema = nullptr;
    ASSERT_EQ(AddJunction(valvesId_, 1), 1);
    ASSERT_EQ(AddJunction(valvesId_, 2), 2);
    ASSERT_EQ(AddJunction(valvesId_, 3), 3);
    ASSERT_EQ(AddEdge(mainsId_, 1, 1, 2), 1);
    StartEditing();
    for (double x : {0.0, 10.0, 20.0}) AddFeature(Valves().Get(), sqlite_test::Point(x, 0).Get());
    StopEditing(true);
    network_ = nullptr;
    dataset_ = nullptr;
    workspace_ = nullptr;
    for (const char* name : {"base", "first", "second"})
      std::filesystem::copy_file(Utf16ToUtf8(path_), folder_.path() + "/" + name + ".geodatabase");
    for (Side side : {kBase, kFirst, kSecond}) sides_[side] = Open(Wide(SidePath(side)));
    ReopenNetwork();
  }

  void TearDown() override {
    maintenance_ = nullptr;
    reconciled_ = nullptr;
    dressed_ = nullptr;
    versions_ = nullptr;
    for (auto& side : sides_) side = nullptr;
    NetworkTest::TearDown();
  }

  std::string SidePath(Side side) const {
    static const char* const names[] = {"base", "first", "second"};
    return folder_.path() + "/" + names[side] + ".geodatabase";
  }

  // The logical network of `side` as `I`.
  template <class I>
  InterfacePtr<I> SideNetwork(Side side) {
    InterfacePtr<IUnknown> logical;
    EXPECT_EQ(As<ILogicalNetworkContainer>(sides_[side])->OpenLogicalNetwork(BString(kNetworkName), 1, 1,
                                                                             logical.Reset()),
              S_OK);
    return As<I>(logical);
  }
  // The current file's logical network as `I`.
  template <class I>
  InterfacePtr<I> Current() {
    return Logical<I>();
  }

  // An element of `type` owned by (classId, userId, subId) added to `network`; its EID.
  static LONG AddTo(IUnknown* network, LONG classId, LONG userId, LONG type, LONG from = 0, LONG to = 0,
                    LONG subId = 0) {
    auto descriptor = Create<INetworkElementDescriptor>(CLSID_NetworkElementDescriptor);
    EXPECT_EQ(descriptor->SetUserClassID(classId), S_OK);
    EXPECT_EQ(descriptor->SetUserID(userId), S_OK);
    EXPECT_EQ(descriptor->SetUserSubID(subId), S_OK);
    EXPECT_EQ(descriptor->SetElementType(type), S_OK);
    auto edit = As<ILogicalNetworkEdit>(network);
    auto ids = As<INetworkElementUserIds>(descriptor);
    LONG eid = 0;
    EXPECT_EQ(type == 1 ? edit->AddJunction(ids.Get(), &eid) : edit->AddEdge(ids.Get(), from, to, &eid), S_OK)
        << Utf16ToUtf8(PendingError());
    return eid;
  }
  LONG JunctionIn(Side side, LONG classId, LONG userId, LONG subId = 0) {
    return AddTo(SideNetwork<IUnknown>(side).Get(), classId, userId, 1, 0, 0, subId);
  }
  LONG EdgeIn(Side side, LONG classId, LONG userId, LONG from, LONG to, LONG subId = 0) {
    return AddTo(SideNetwork<IUnknown>(side).Get(), classId, userId, 2, from, to, subId);
  }

  // An edit session of a side's workspace while it lives (network classes take rows only then),
  // saved at its end.
  class EditSide {
   public:
    explicit EditSide(IWorkspace* workspace) : editing_(As<IWorkspaceEditing>(workspace)) {
      EXPECT_EQ(editing_->StartEditing(VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
    }
    ~EditSide() { EXPECT_EQ(editing_->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError()); }

   private:
    InterfacePtr<IWorkspaceEditing> editing_;
  };

  // A stored valve row at (x, y) (no shape when `withShape` is false) in `side`'s file; its object ID.
  LONG AddValveRow(Side side, double x, double y, bool withShape = true) {
    EditSide editing(sides_[side].Get());
    InterfacePtr<IGeometryClass> valves;
    EXPECT_EQ(As<IWorkspaceTableAccess>(sides_[side])->OpenFeatureClass(BString(kJunctionClassName), valves.Reset()),
              S_OK);
    InterfacePtr<IStoredRow> row;
    EXPECT_EQ(As<IRowTable>(valves)->CreateRow(row.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    if (withShape) {
      EXPECT_EQ(As<IFeatureRow>(row)->SetShape(sqlite_test::Point(x, y).Get()), S_OK);
    }
    EXPECT_EQ(row->Store(), S_OK) << Utf16ToUtf8(PendingError());
    LONG oid = -1;
    EXPECT_EQ(row->OID(&oid), S_OK);
    return oid;
  }

  // Opens reconciled_ over the version workspace of the four files.
  void Reconcile() {
    auto first = VersionWorkspace::Over(sides_[kFirst].Get(), nullptr, nullptr);
    versions_ = VersionWorkspace::Over(workspace_.Get(), sides_[kBase].Get(), first.Get(), sides_[kSecond].Get());
    dressed_ = VersionFeatureDataset::Over(dataset_.Get(), versions_.Get());
    ASSERT_EQ(VersionFeatureDataset::Of(dressed_.Get()).OpenNetwork(networkId_, kNetworkName, reconciled_.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
  }
  INetworkMaintenance* Maintenance() {
    if (!maintenance_) maintenance_ = As<INetworkMaintenance>(reconciled_);
    return maintenance_.Get();
  }

  // The change sets of member `name` (ChangeSets' letters: kSetF, kConflicts, ...).
  ChangeSetFeatureClass& Changes(const char16_t* name) {
    InterfacePtr<IGeometryClass> member;
    EXPECT_EQ(As<IClassContainer>(reconciled_)->ClassByName(BString(name), member.Reset()), S_OK);
    return ChangeSetFeatureClass::Of(member.Get());
  }
  // The log of the first side's version workspace (its tables' row reads).
  sqlite_test::VersionLog& FirstSideLog() {
    InterfacePtr<IWorkspace> first;
    EXPECT_EQ(As<IReconcileWorkspaces>(versions_)->FirstSideWorkspace(first.Reset()), S_OK);
    return *VersionWorkspace::Of(first.Get()).log;
  }
  sqlite_test::VersionLog& Log() { return *VersionWorkspace::Of(versions_.Get()).log; }

  // The owners (class, user, sub) of the elements of `type` feature (classId, userId) has in `network`.
  static std::vector<LONG> ElementsOf(IUnknown* network, LONG classId, LONG userId, LONG type) {
    InterfacePtr<IEnumNetworkEID> list;
    EXPECT_TRUE(SUCCEEDED(As<ILogicalNetwork>(network)->FeatureElements(classId, userId, type, list.Reset())));
    std::vector<LONG> eids;
    LONG eid = 0;
    while (list && list->Next(&eid) == S_OK) eids.push_back(eid);
    return eids;
  }

  LONG hydrantsId_ = -1, vaultsId_ = -1, conduitsId_ = -1;
  InterfacePtr<IWorkspace> sides_[3];
  InterfacePtr<IWorkspace> versions_;
  InterfacePtr<IDataset> dressed_;
  InterfacePtr<IGeometricNetworkAccess> reconciled_;
  InterfacePtr<INetworkMaintenance> maintenance_;

 private:
  // A member class `name` of `featureType` with plain features as rows, joined as NetworkTest joins
  // its classes; its class ID. The network is opened again.
  LONG JoinPlainClass(const char16_t* name, LONG featureType, LONG geometryType) {
    auto made = MakeNetworkClass(name, CLSID_Feature, featureType, geometryType);
    EXPECT_TRUE(made);
    if (!made) return -1;
    const LONG id = ClassIdOf(made.Get());
    JoinWithoutRegistration(made.Get());
    made = nullptr;
    ReopenNetwork();
    return id;
  }
};

}  // namespace network_test
