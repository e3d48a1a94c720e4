// GeometricNetwork opened through its feature dataset on the real file: refused opens that change
// nothing, reference counting before and after the open, the member class IDs from the system-table
// cache and by SQL, a new network without members beside its new logical network, an open whose
// logical network is gone, the dataset answers, the edit session of the feature dataset reaching the
// logical network (an aborted operation leaves its tables as they were), the forwarded extension and
// schema locks, and the version registration through the members.
#include <string>
#include <vector>

#include "com/error_codes.h"
#include "com/module.h"
#include "interfaces/editing.h"
#include "interfaces/system_table_access.h"
#include "network_fixture.h"

namespace network_test {
namespace {

using sqlite_test::PlainConnection;

class GeometricNetworkOpenTest : public NetworkTest {
 protected:
  std::vector<std::string> Stored(const std::string& sql) { return PlainConnection(path_).Rows(sql); }

  // The number of junction descriptions the logical network keeps in its table.
  std::string JunctionRows() {
    LONG logicalId = -1;
    EXPECT_EQ(Logical<ILogicalNetworkIdentity>()->ID(&logicalId), S_OK);
    return Stored("SELECT COUNT(*) FROM N_" + std::to_string(logicalId) + "_JDesc")[0];
  }
};

TEST_F(GeometricNetworkOpenTest, RefusedOpensChangeNothing) {
  auto made = Create<IGeometricNetworkSetup>(CLSID_GeometricNetwork);
  const struct {
    const char* what;
    IFeatureDataset* dataset;
    LONG id;
    HRESULT expected;
  } cases[] = {
      {"no dataset", nullptr, networkId_, E_POINTER},
      {"ID 0", dataset_.Get(), 0, E_INVALIDARG},
      {"ID -3", dataset_.Get(), -3, E_INVALIDARG},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(made->OpenNetwork(c.dataset, c.id, BString(kNetworkName), 0, VARIANT_FALSE, nullptr, 0), c.expected)
        << c.what;
    BString name;
    LONG id = -1;
    ASSERT_EQ(As<IDataset>(made)->Name(&name), S_OK);
    EXPECT_EQ(name.Length(), 0u) << c.what;
    ASSERT_EQ(As<IDeletableDataset>(made)->DatasetID(&id), S_OK);
    EXPECT_EQ(id, 0) << c.what;
    InterfacePtr<IWorkspace> workspace;
    EXPECT_EQ(As<IDataset>(made)->Workspace(workspace.Reset()), E_FAIL) << c.what;  // not linked
    EXPECT_FALSE(workspace);
  }
}

// The base point tolerance is 2 / the dataset's XY units, 2 without XY precision.
TEST_F(GeometricNetworkOpenTest, BasePointToleranceFollowsTheDatasetsXYUnits) {
  EXPECT_DOUBLE_EQ(Network().BasePointTolerance(), 2.0 / kXYUnits);
  CreateFeatureDataset(u"Plain");
  InterfacePtr<IGeometricNetworkAccess> plain;
  ASSERT_EQ(As<IDatasetGeometricNetworks>(OpenDataset(u"Plain"))->CreateNetworkInDataset(BString(u"PlainNet"), 1, 0,
                                                                                         nullptr, 0, plain.Reset()),
            S_OK)
      << Utf16ToUtf8(PendingError());
  EXPECT_DOUBLE_EQ(dynamic_cast<GeometricNetwork&>(*plain.Get()).BasePointTolerance(), 2.0);
}

// Before its open a network counts for itself; afterwards its count is its feature dataset's.
TEST_F(GeometricNetworkOpenTest, CountsItselfUntilOpenedThenThroughItsDataset) {
  auto made = Create<IGeometricNetworkSetup>(CLSID_GeometricNetwork);
  EXPECT_EQ(made->AddRef(), 2u);
  EXPECT_EQ(made->Release(), 1u);

  const ULONG datasetCount = dataset_->AddRef() - 1;
  dataset_->Release();
  EXPECT_EQ(network_->AddRef(), datasetCount + 1);
  EXPECT_EQ(dataset_->Release(), datasetCount);  // the same count, released through the dataset
  InterfacePtr<IUnknown> owner;
  ASSERT_EQ(As<IOwnerDatasetLink>(network_)->OwnerDataset(owner.Reset()), S_OK);
  EXPECT_EQ(com_detail::Identity(owner.Get()), com_detail::Identity(dataset_.Get()));
}

// With the feature-class row cache loaded the members come from the cache, else by SQL: a
// GeomNetworkID changed behind the cache's back tells the two apart.
TEST_F(GeometricNetworkOpenTest, MemberIdsFromTheCacheOrBySql) {
  const std::u16string detach = u"UPDATE GDB_FeatureClasses SET GeomNetworkID = NULL WHERE ObjectClassID = " +
                                Wide(std::to_string(mainsId_));
  for (bool cached : {true, false}) {
    network_ = nullptr;
    dataset_ = nullptr;
    Reopen();
    auto access = As<ISystemTableAccess>(workspace_);
    if (cached) {
      ASSERT_EQ(access->CreateAllSystemTableCaches(), S_OK);
      PlainConnection(path_).Rows(Utf16ToUtf8(detach));  // behind the cache
    } else {
      ASSERT_EQ(access->DropAllSystemTableCaches(), S_OK);
    }
    dataset_ = OpenDataset(kDatasetName);
    network_ = OpenNetworkNamed(kNetworkName);
    ASSERT_TRUE(network_);
    LONG count = 0;
    ASSERT_EQ(As<IClassContainer>(network_)->ClassCount(&count), S_OK);
    EXPECT_EQ(count, cached ? 2 : 1) << (cached ? "from the cache" : "by SQL");
    InterfacePtr<IGeometryClass> member;
    EXPECT_EQ(As<IClassContainer>(network_)->ClassAt(0, member.Reset()), S_OK);
    EXPECT_EQ(ClassIdOf(member.Get()), valvesId_);
  }
}

// A network made in the dataset has no members and a new logical network of its own; one whose
// logical network is gone does not open.
TEST_F(GeometricNetworkOpenTest, CreatedNetworkIsEmptyAndAMissingLogicalNetworkRefusesTheOpen) {
  InterfacePtr<IGeometricNetworkAccess> sewer;
  ASSERT_EQ(As<IDatasetGeometricNetworks>(dataset_)->CreateNetworkInDataset(BString(u"Sewer"), 1, 0, nullptr, 0,
                                                                            sewer.Reset()),
            S_OK)
      << Utf16ToUtf8(PendingError());
  LONG count = -1;
  ASSERT_EQ(As<IClassContainer>(sewer)->ClassCount(&count), S_OK);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(Stored("SELECT COUNT(*) FROM GDB_Networks WHERE Name = 'Sewer'"), std::vector<std::string>{"1"});
  sewer = nullptr;

  ASSERT_EQ(Execute(u"DELETE FROM GDB_Networks WHERE Name = 'Sewer'"), S_OK);
  network_ = nullptr;
  dataset_ = nullptr;
  Reopen();
  dataset_ = OpenDataset(kDatasetName);
  EXPECT_TRUE(FAILED(As<IDatasetGeometricNetworks>(dataset_)->NetworkByName(BString(u"Sewer"), sewer.Reset())));
  EXPECT_FALSE(sewer);
  SetErrorInfo(0, nullptr);
  network_ = OpenNetworkNamed(kNetworkName);
  EXPECT_TRUE(network_);
}

// A member class the feature dataset opens is handed to its network, which becomes the class's own.
TEST_F(GeometricNetworkOpenTest, MembersOpenedByTheDatasetKnowTheirNetwork) {
  for (LONG classId : {valvesId_, mainsId_}) {
    InterfacePtr<IGeometryClass> member;
    ASSERT_EQ(As<IClassContainer>(dataset_)->ClassByID(classId, member.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    InterfacePtr<IUnknown> network;
    ASSERT_EQ(As<INetworkFeatureClass>(member)->GeometricNetwork(network.Reset()), S_OK);
    EXPECT_EQ(com_detail::Identity(network.Get()), com_detail::Identity(network_.Get())) << classId;
  }
}

TEST_F(GeometricNetworkOpenTest, DatasetAnswers) {
  auto dataset = As<IDataset>(network_);
  BString text;
  ASSERT_EQ(dataset->Name(&text), S_OK);
  EXPECT_EQ(std::u16string(text), kNetworkName);
  ASSERT_EQ(dataset->SetBrowseName(BString(u"Shown")), S_OK);
  ASSERT_EQ(dataset->BrowseName(&text), S_OK);
  EXPECT_EQ(std::u16string(text), u"Shown");
  ASSERT_EQ(dataset->SetBrowseName(BString(kNetworkName)), S_OK);
  LONG type = 0;
  ASSERT_EQ(dataset->Type(&type), S_OK);
  EXPECT_EQ(type, kDatasetTypeGeometricNetwork);
  InterfacePtr<IWorkspace> workspace;
  ASSERT_EQ(dataset->Workspace(workspace.Reset()), S_OK);
  EXPECT_EQ(com_detail::Identity(workspace.Get()), com_detail::Identity(workspace_.Get()));
  VARIANT_BOOL can = VARIANT_TRUE;
  ASSERT_EQ(dataset->CanCopy(&can), S_OK);
  EXPECT_FALSE(can);
  can = VARIANT_TRUE;
  ASSERT_EQ(dataset->CanRename(&can), S_OK);
  EXPECT_FALSE(can);
  EXPECT_EQ(dataset->Rename(BString(u"Other")), kGeometricNetworkCannotRename);
  EXPECT_EQ(PendingError(), u"Geometric Network cannot be renamed");
  InterfacePtr<IEnumDataset> subsets;
  EXPECT_EQ(dataset->Subsets(subsets.Reset()), E_NOTIMPL);
  EXPECT_FALSE(subsets);
  InterfacePtr<IDataset> copy;
  EXPECT_EQ(dataset->Copy(BString(u"Copy"), workspace_.Get(), copy.Reset()), E_NOTIMPL);
  EXPECT_FALSE(copy);
  // The state object is the feature dataset's, which keeps none.
  InterfacePtr<IUnknown> state;
  EXPECT_EQ(As<IDatasetLifecycle>(network_)->StateObject(state.Reset()), kOperationNotSupported);
  EXPECT_FALSE(state);
}

// The workspace's edit session reaches the logical network through the feature dataset and the
// network; an aborted operation leaves the logical network's tables as they were, a finished one
// stays.
TEST_F(GeometricNetworkOpenTest, EditSessionOfTheDatasetReachesTheLogicalNetwork) {
  auto sink = As<IEditSessionSink>(network_);
  VARIANT_BOOL edited = VARIANT_TRUE;
  ASSERT_EQ(sink->IsBeingEdited(&edited), S_OK);
  EXPECT_FALSE(edited);
  StartEditing();
  ASSERT_EQ(sink->IsBeingEdited(&edited), S_OK);
  EXPECT_TRUE(edited);
  auto editing = As<IWorkspaceEditing>(workspace_);
  const std::string before = JunctionRows();

  auto junctionCount = [&] {
    LONG count = -1;
    EXPECT_EQ(Logical<ILogicalNetwork>()->JunctionCount(&count), S_OK);
    return count;
  };
  const LONG countBefore = junctionCount();
  ASSERT_EQ(editing->StartEditOperation(), S_OK);
  AddJunction(valvesId_, 1);
  AddJunction(valvesId_, 2);
  EXPECT_EQ(junctionCount(), countBefore + 2);
  ASSERT_EQ(editing->AbortEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(junctionCount(), countBefore);

  ASSERT_EQ(editing->StartEditOperation(), S_OK);
  AddJunction(valvesId_, 3);
  ASSERT_EQ(editing->StopEditOperation(), S_OK);
  StopEditing(true);
  ASSERT_EQ(sink->IsBeingEdited(&edited), S_OK);
  EXPECT_FALSE(edited);
  ReopenNetwork();
  EXPECT_EQ(JunctionRows(), std::to_string(std::stoi(before) + 1));
}

// A caller lets go of everything while an edit session with network edits is open, or keeps only
// the network or only its logical network. What it keeps holds the session and its edits (a save
// through the workspace, reached again, writes them); once it holds nothing, the session ends
// unsaved and the workspace, the dataset, the network, its classes and its logical network go
// (the count of live objects is back where it was; the leak check at exit sees whatever stays).
TEST_F(GeometricNetworkOpenTest, AnEditedNetworkGoesWhenItsCallerLetsGo) {
  enum Kept { kNothing, kNetwork, kLogicalNetwork };
  int stored = std::stoi(JunctionRows());
  // The kept cases first: they make what the library makes once per process before the counting.
  for (const Kept kept : {kNetwork, kLogicalNetwork, kNothing}) {
    SCOPED_TRACE(kept);
    const LONG objects = LetGoOfEverything();
    ReopenNetwork();
    ASSERT_TRUE(Valves() && Mains());
    StartEditing();
    auto editing = As<IWorkspaceEditing>(workspace_);
    ASSERT_EQ(editing->StartEditOperation(), S_OK);
    AddJunction(valvesId_, 100 + kept);
    AddFeature(Valves().Get(), sqlite_test::Point(10, 10 + kept).Get());
    ASSERT_EQ(editing->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
    editing = nullptr;
    InterfacePtr<IUnknown> logical = kept == kLogicalNetwork ? Logical<IUnknown>() : nullptr;
    if (kept != kNetwork) network_ = nullptr;
    dataset_ = nullptr;
    workspace_ = nullptr;
    if (kept == kNothing) {
      EXPECT_EQ(ModuleObjectCount(), objects);
      EXPECT_EQ(Stored("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'DELTA%'"), std::vector<std::string>{"0"});
      ReopenNetwork();
      EXPECT_EQ(JunctionRows(), std::to_string(stored));
      continue;
    }
    InterfacePtr<IWorkspace> workspace;
    ASSERT_EQ((kept == kNetwork ? As<IDataset>(network_) : As<IDataset>(logical))->Workspace(workspace.Reset()), S_OK);
    ASSERT_EQ(As<IWorkspaceEditing>(workspace)->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
    workspace = nullptr;
    logical = nullptr;
    ReopenNetwork();
    EXPECT_EQ(JunctionRows(), std::to_string(++stored));
  }
}

// The workspace goes with a session open whose network discard fails (a description row out of
// range, written straight into the file, makes the discard's read-back of the indexes refuse):
// every object goes all the same, and the file keeps what was saved, without the description the
// session added, as a crash would leave it. The first round makes what the library makes once per
// process.
TEST_F(GeometricNetworkOpenTest, ANetworkWhoseDiscardFailsGoesWithItsWorkspace) {
  LONG logicalId = -1;
  ASSERT_EQ(Logical<ILogicalNetworkIdentity>()->ID(&logicalId), S_OK);
  const std::string descriptions = "N_" + std::to_string(logicalId) + "_JDesc";
  const int stored = std::stoi(JunctionRows());
  for (const bool counted : {false, true}) {
    SCOPED_TRACE(counted);
    const LONG objects = LetGoOfEverything();
    ReopenNetwork();
    StartEditing();
    auto editing = As<IWorkspaceEditing>(workspace_);
    ASSERT_EQ(editing->StartEditOperation(), S_OK);
    AddJunction(valvesId_, 200 + counted);
    ASSERT_EQ(editing->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
    editing = nullptr;
    ASSERT_EQ(Execute(Wide("INSERT INTO " + descriptions + " VALUES (0, 1, 1, 0)").c_str()), S_OK)
        << Utf16ToUtf8(PendingError());
    LetGoOfEverything();
    PendingError();  // the refused discard's
    const LONG left = ModuleObjectCount();
    if (counted) {
      EXPECT_EQ(left, objects);
    }
    Stored("DELETE FROM " + descriptions + " WHERE EID = 0");
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM " + descriptions), std::vector<std::string>{std::to_string(stored)});
  }
}

TEST_F(GeometricNetworkOpenTest, ExtensionAndSchemaLocksAreTheLogicalNetworks) {
  auto extension = As<IOptionalDatasetExtension>(network_);
  auto object = Create<IPropertyCollection>(CLSID_PropertySet);
  InterfacePtr<IUnknown> kept;
  EXPECT_EQ(extension->Extension(kept.Reset()), S_FALSE);
  ASSERT_EQ(extension->SetExtension(object.Get()), S_OK);
  ASSERT_EQ(As<IOptionalDatasetExtension>(Logical<IUnknown>())->Extension(kept.Reset()), S_OK);
  EXPECT_EQ(com_detail::Identity(kept.Get()), com_detail::Identity(object.Get()));
  ASSERT_EQ(extension->SetExtension(nullptr), S_OK);
  EXPECT_EQ(extension->Extension(kept.Reset()), S_FALSE);
  EXPECT_FALSE(kept);

  auto locks = As<ISchemaLockControl>(network_);
  ASSERT_EQ(locks->ChangeSchemaLock(kSchemaLockExclusive), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(locks->ChangeSchemaLock(kSchemaLockShared), S_OK) << Utf16ToUtf8(PendingError());
  InterfacePtr<IEnumSchemaLockInfo> listed;
  EXPECT_TRUE(SUCCEEDED(locks->CurrentSchemaLocks(listed.Reset())));
}

// Version registration: never versioned in SQLite; the network's own answer needs its orphan
// junction class, without which it fails.
TEST_F(GeometricNetworkOpenTest, VersionRegistrationThroughTheMembers) {
  auto lifecycle = As<IDatasetLifecycle>(network_);
  VARIANT_BOOL versioned = VARIANT_TRUE;
  ASSERT_EQ(lifecycle->IsVersioned(&versioned), S_OK);
  EXPECT_FALSE(versioned);
  for (IGeometryClass* member : {Valves().Get(), Mains().Get()}) {
    auto classLifecycle = As<IDatasetLifecycle>(member);
    ASSERT_TRUE(classLifecycle);
    EXPECT_EQ(classLifecycle->RegisterAsVersioned(VARIANT_FALSE), S_OK);
    EXPECT_EQ(classLifecycle->RegisterAsVersioned(VARIANT_TRUE), kCannotRegisterAsVersioned);
    versioned = VARIANT_TRUE;
    ASSERT_EQ(classLifecycle->IsRegisteredAsVersioned(&versioned), S_OK);
    EXPECT_FALSE(versioned);
  }
  SetErrorInfo(0, nullptr);
  // The fixture's network has no orphan junction class.
  versioned = VARIANT_TRUE;
  EXPECT_EQ(lifecycle->IsRegisteredAsVersioned(&versioned), E_FAIL);
  EXPECT_FALSE(versioned);
  EXPECT_EQ(lifecycle->RegisterAsVersioned(VARIANT_FALSE), E_FAIL);
}

// With its orphan junction class (made by the first registration) a network answers its version
// registration through that class, its members and its logical network: never registered in SQLite,
// unregistering accepted, registering refused by the first class asked.
TEST_F(GeometricNetworkOpenTest, VersionRegistrationWithTheOrphanJunctionClass) {
  InterfacePtr<IGeometricNetworkAccess> hydro;
  ASSERT_EQ(As<IDatasetGeometricNetworks>(dataset_)->CreateNetworkInDataset(BString(u"Hydro"), 1, 0, nullptr, 0,
                                                                            hydro.Reset()),
            S_OK)
      << Utf16ToUtf8(PendingError());
  auto fields = MakeFields({{u"OBJECTID", kFieldTypeOID},
                            {.name = u"SHAPE", .type = kFieldTypeGeometry, .geometryType = kGeometryPoint},
                            {u"Enabled", kFieldTypeSmallInteger}});
  InterfacePtr<IGeometryClass> hydrants;
  ASSERT_EQ(dataset_->CreateFeatureClassInDataset(BString(u"Hydrants"), As<IFieldListEdit>(fields).Get(), nullptr,
                                                  nullptr, kFeatureTypeSimpleJunction, BString(u"SHAPE"), nullptr,
                                                  hydrants.Reset()),
            S_OK)
      << Utf16ToUtf8(PendingError());
  ASSERT_EQ(hydro->AddNetworkClass(hydrants.Get(), nullptr, 0, nullptr), S_OK) << Utf16ToUtf8(PendingError());
  InterfacePtr<IGeometryClass> orphans;
  ASSERT_EQ(hydro->GetOrphanJunctionClass(orphans.Reset()), S_OK);

  auto lifecycle = As<IDatasetLifecycle>(hydro);
  VARIANT_BOOL registered = VARIANT_TRUE;
  ASSERT_EQ(lifecycle->IsRegisteredAsVersioned(&registered), S_OK);
  EXPECT_FALSE(registered);
  EXPECT_EQ(lifecycle->RegisterAsVersioned(VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(lifecycle->RegisterAsVersioned(VARIANT_TRUE), kCannotRegisterAsVersioned);
  EXPECT_EQ(PendingError(), u"Cannot register as versionied on this database.");
  EXPECT_EQ(lifecycle->IsRegisteredAsVersioned(nullptr), E_POINTER);
}

}  // namespace
}  // namespace network_test
