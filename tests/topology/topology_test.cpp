// The topology dataset as its feature dataset makes and opens it on a real file: its interface
// table and reference counting through the dataset, its definition read back by a second
// workspace, the member classes from their stored rows and their cache, schema locks over the
// members (an exclusive lock that cannot be had everywhere is given back), its event source and the
// answers it keeps until edit notifications come.
#include <string>
#include <vector>

#include "com/error_codes.h"
#include "interfaces/editing.h"
#include "interfaces/events.h"
#include "interfaces/workspace.h"
#include "ole/connection_point.h"
#include "ole/error_info.h"
#include "topology_fixture.h"
#include "wendle/hand_out.h"

namespace topology_test {
namespace {

// The lock types `locks` lists, in order.
std::vector<LONG> LockTypes(IEnumSchemaLockInfo* locks) {
  std::vector<LONG> types;
  InterfacePtr<ISchemaLockInfo> info;
  while (locks->Next(info.Reset()) == S_OK) {
    LONG type = 0;
    EXPECT_EQ(info->LockType(&type), S_OK);
    types.push_back(type);
  }
  return types;
}

std::vector<LONG> LockTypesOf(IUnknown* object) {
  InterfacePtr<IEnumSchemaLockInfo> locks;
  EXPECT_EQ(As<ISchemaLockControl>(object)->CurrentSchemaLocks(locks.Reset()), S_OK);
  return locks ? LockTypes(locks.Get()) : std::vector<LONG>{};
}

bool HasExclusiveLock(IUnknown* object) {
  for (const LONG type : LockTypesOf(object))
    if (type == kSchemaLockExclusive) return true;
  return false;
}

using TopologyObjectTest = TopologyTest;

TEST_F(TopologyObjectTest, AnswersItsInterfacesAndCountsThroughItsDataset) {
  ASSERT_TRUE(CreateTopology(u"Land_Topology"));
  ReopenTopology(u"Land_Topology");
  const IID* answered[] = {&IID_ITopologyDataset,      &IID_ITopologyDefinition,   &IID_ITopologyGraphSource,
                           &IID_ITopologyReconcile,    &IID_ITopologyRuleCollection, &IID_ITopologyDirtyAreas,
                           &IID_ITopologyMemberEdits,  &IID_ITopologyEditListener, &IID_ITopologyErrorQuery,
                           &IID_ITopologyErrorStore,   &IID_IDataset,              &IID_IEditSessionSink,
                           &IID_IDeletableDataset,     &IID_IOptionalDatasetExtension, &IID_ISpatialExtentSource,
                           &IID_IOwnerDatasetLink,     &IID_ISchemaLockControl,    &IID_IClassContainer,
                           &IID_IUnfilteredClassLookup, &IID_IUnknown,             &IID_IDatasetLifecycle,
                           &IID_IConnectionPointContainer, &IID_IMetadataHolder,   &IID_IDatasetCopyCheck};
  for (const IID* iid : answered) {
    InterfacePtr<IUnknown> found;
    EXPECT_EQ(topology_->QueryInterface(*iid, reinterpret_cast<void**>(found.Reset())), S_OK);
    EXPECT_TRUE(found);
  }
  InterfacePtr<IUnknown> identity;
  ASSERT_EQ(topology_->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(identity.Reset())), S_OK);
  EXPECT_EQ(identity.Get(), static_cast<IUnknown*>(As<IDataset>(topology_).Get()));
  for (const IID* iid : {&IID_ISupportErrorInfo, &IID_IDatasetNameQuery, &IID_IDirtyAreaManager}) {
    void* found = reinterpret_cast<void*>(1);
    EXPECT_EQ(topology_->QueryInterface(*iid, &found), E_NOINTERFACE);
    EXPECT_EQ(found, nullptr);
  }

  // Linked to its dataset, every AddRef and Release is the dataset's.
  const ULONG datasetCount = dataset_->AddRef();
  dataset_->Release();
  EXPECT_EQ(topology_->AddRef(), datasetCount);
  EXPECT_EQ(dataset_->Release(), datasetCount - 1);  // the topology's reference was the dataset's

  // Without a dataset it counts its own references.
  InterfacePtr<ITopologyDataset> alone;
  ASSERT_EQ(alone.CreateInstance(CLSID_Topology, nullptr, CLSCTX_INPROC_SERVER), S_OK);
  EXPECT_EQ(alone->AddRef(), 2u);
  EXPECT_EQ(As<IClassContainer>(alone)->Release(), 2u);  // the temporary's reference is still held
}

TEST_F(TopologyObjectTest, ASecondWorkspaceReadsItsDefinition) {
  auto made = CreateTopology(u"Land_Topology", u"KW");
  ASSERT_TRUE(made);
  LONG storedId = 0;
  ASSERT_EQ(made->TopologyID(&storedId), S_OK);
  made = nullptr;
  ReopenTopology(u"Land_Topology");
  LONG id = 0, type = 0, count = -1, state = -1;
  EXPECT_EQ(topology_->TopologyID(&id), S_OK);
  EXPECT_EQ(id, storedId);
  EXPECT_EQ(As<IDeletableDataset>(topology_)->DatasetID(&id), S_OK);
  EXPECT_EQ(id, storedId);
  EXPECT_EQ(As<IDataset>(topology_)->Type(&type), S_OK);
  EXPECT_EQ(type, kDatasetTypeTopology);
  BString name;
  EXPECT_EQ(As<IDataset>(topology_)->Name(&name), S_OK);
  EXPECT_EQ(TextOf(name), u"Land_Topology");
  EXPECT_EQ(As<IClassContainer>(topology_)->ClassCount(&count), S_OK);
  EXPECT_EQ(count, 0);
  BString keyword;
  EXPECT_EQ(As<ITopologyDefinition>(topology_)->ConfigurationKeyword(&keyword), S_OK);
  EXPECT_EQ(TextOf(keyword), u"KW");
  EXPECT_EQ(As<ITopologyDefinition>(topology_)->ConfigurationKeyword(nullptr), E_POINTER);

  // An empty topology is empty without opening any table, and locks nothing but its (no) members.
  EXPECT_EQ(topology_->GetState(&state), S_OK);
  EXPECT_EQ(state, StateEmpty);
  EXPECT_EQ(As<ISchemaLockControl>(topology_)->ChangeSchemaLock(kSchemaLockExclusive), S_OK);
  EXPECT_EQ(As<ISchemaLockControl>(topology_)->ChangeSchemaLock(kSchemaLockShared), S_OK);
  EXPECT_TRUE(LockTypesOf(topology_.Get()).empty());
  EXPECT_EQ(topology_->GetState(nullptr), E_POINTER);
  EXPECT_EQ(topology_->TopologyID(nullptr), E_POINTER);
}

TEST_F(TopologyObjectTest, InitialisationChecksItsArguments) {
  LinkedTopology topology;
  ASSERT_TRUE(topology.Get());
  EXPECT_EQ(topology->InitTopology(nullptr, 1, BString(u"T"), 0.01, 10, nullptr, VARIANT_FALSE, VARIANT_TRUE, nullptr),
            E_POINTER);
  for (const LONG id : {0, -3})
    EXPECT_EQ(topology->InitTopology(dataset_.Get(), id, BString(u"T"), 0.01, 10, nullptr, VARIANT_FALSE,
                                     VARIANT_TRUE, nullptr),
              E_INVALIDARG);
  InterfacePtr<IUnknown> owner;
  EXPECT_EQ(topology->OwnerDataset(owner.Reset()), S_OK);
  EXPECT_FALSE(owner);  // not linked by a refused initialisation
}

TEST_F(TopologyObjectTest, MemberClassesComeFromTheirRowsAndAreCached) {
  LinkedTopology topology;
  OpenStoredTopologyWithMembers(topology);
  if (HasFatalFailure()) return;
  LONG count = 0;
  ASSERT_EQ(topology->ClassCount(&count), S_OK);
  EXPECT_EQ(count, 2);
  InterfacePtr<IGeometryClass> first, again;
  ASSERT_EQ(topology->ClassByID(parcelsId_, first.Reset()), S_OK);
  ASSERT_EQ(topology->ClassByID(parcelsId_, again.Reset()), S_OK);
  EXPECT_EQ(first.Get(), again.Get());
  EXPECT_EQ(ClassIdOf(first.Get()), parcelsId_);

  const LONG outsiderId = ClassIdOf(MakePolygonClass(u"Lakes").Get());
  for (const LONG id : {LONG(0), LONG(-1), outsiderId}) {
    IGeometryClass* none = reinterpret_cast<IGeometryClass*>(1);
    EXPECT_EQ(topology->ClassByID(id, &none), E_INVALIDARG) << id;
    EXPECT_EQ(none, nullptr);
  }
  EXPECT_EQ(topology->ClassByID(parcelsId_, nullptr), E_POINTER);

  // The lookups without the class filter go to the dataset.
  InterfacePtr<IGeometryClass> byName, byId;
  EXPECT_EQ(topology->UnfilteredClassByName(BString(u"Lakes"), byName.Reset()), S_OK);
  EXPECT_EQ(topology->UnfilteredClassByID(outsiderId, byId.Reset()), S_OK);
  EXPECT_TRUE(byName && byId);
}

// The member cache holds no references of its own: every class it hands out, one opened on its own
// before it joined included, stays alive while the topology lives, whoever else let go of it.
TEST_F(TopologyObjectTest, ACachedMemberLivesWhileItsTopologyDoes) {
  topology_ = CreateTopology(u"Land_Topology");
  ASSERT_TRUE(topology_);
  ASSERT_EQ(topology_->AddClass(MemberClass(u"Parcels").Get(), 5, 1, 1, VARIANT_FALSE), S_OK)
      << Utf16ToUtf8(PendingError());
  const LONG zonesId = ClassIdOf(MakePolygonClass(u"Zones").Get());
  topology_ = nullptr;
  dataset_ = nullptr;
  Reopen();
  InterfacePtr<IGeometryClass> zones;
  ASSERT_EQ(Access()->OpenFeatureClass(BString(u"Zones"), zones.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  dataset_ = OpenDataset(kDatasetName);
  ASSERT_EQ(As<IDatasetTopologies>(dataset_)->GetTopologyByName(BString(u"Land_Topology"), topology_.Reset()), S_OK);
  ASSERT_EQ(topology_->AddClass(zones.Get(), 5, 1, 1, VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
  auto members = As<IClassContainer>(topology_);
  for (const LONG id : {parcelsId_, zonesId}) {
    InterfacePtr<IGeometryClass> member;
    ASSERT_EQ(members->ClassByID(id, member.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  }
  zones = nullptr;
  dataset_ = nullptr;
  for (const LONG id : {parcelsId_, zonesId}) {
    InterfacePtr<IGeometryClass> member;
    ASSERT_EQ(members->ClassByID(id, member.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(ClassIdOf(member.Get()), id);
  }
}

TEST_F(TopologyObjectTest, AnExclusiveLockThatFailsIsGivenBack) {
  LinkedTopology topology;
  OpenStoredTopologyWithMembers(topology);
  if (HasFatalFailure()) return;
  InterfacePtr<IGeometryClass> parcels, blocks;
  ASSERT_EQ(topology->ClassByID(parcelsId_, parcels.Reset()), S_OK);
  ASSERT_EQ(topology->ClassByID(blocksId_, blocks.Reset()), S_OK);

  // The members lock, but the topology's tables cannot be opened: the members' exclusive locks go
  // back to shared ones and the failure is answered; a shared lock fails the same way.
  EXPECT_TRUE(FAILED(topology->ChangeSchemaLock(kSchemaLockExclusive)));
  EXPECT_FALSE(HasExclusiveLock(parcels.Get()));
  EXPECT_FALSE(HasExclusiveLock(blocks.Get()));
  EXPECT_TRUE(FAILED(topology->ChangeSchemaLock(kSchemaLockShared)));

  // With its tables made, the members and the three error tables lock, but another workspace holds
  // the dirty-area class: every exclusive lock the call took goes back.
  ASSERT_EQ(topology->CreateTopologyTables(false), S_OK) << Utf16ToUtf8(PendingError());
  auto apart = As<IWorkspaceTableAccess>(OpenApart(path_));
  ASSERT_TRUE(apart);
  InterfacePtr<IGeometryClass> heldElsewhere;
  const std::u16string dirtyAreas = u"T_" + Wide(std::to_string(topologyId_)) + u"_DirtyAreas";
  ASSERT_EQ(apart->OpenFeatureClass(BString(dirtyAreas.c_str()), heldElsewhere.Reset()), S_OK)
      << Utf16ToUtf8(PendingError());
  EXPECT_TRUE(FAILED(topology->ChangeSchemaLock(kSchemaLockExclusive)));
  EXPECT_FALSE(HasExclusiveLock(parcels.Get()));
  EXPECT_FALSE(HasExclusiveLock(blocks.Get()));
  for (const char16_t* suffix : {u"PointErrors", u"LineErrors", u"PolyErrors"}) {
    const std::u16string name = u"T_" + Wide(std::to_string(topologyId_)) + u"_" + suffix;
    InterfacePtr<IGeometryClass> errors;
    ASSERT_EQ(topology->UnfilteredClassByName(BString(name.c_str()), errors.Reset()), S_OK);
    EXPECT_FALSE(HasExclusiveLock(errors.Get())) << Utf16ToUtf8(name);
  }

  // The topology lists its members' locks, not its own tables'.
  InterfacePtr<IEnumSchemaLockInfo> locks;
  ASSERT_EQ(topology->CurrentSchemaLocks(locks.Reset()), S_OK);
  const auto listed = LockTypes(locks.Get());
  const auto ofParcels = LockTypesOf(parcels.Get()), ofBlocks = LockTypesOf(blocks.Get());
  EXPECT_EQ(listed.size(), ofParcels.size() + ofBlocks.size());
  EXPECT_EQ(topology->CurrentSchemaLocks(nullptr), E_POINTER);
}

TEST_F(TopologyObjectTest, OffersOneConnectionPointForTopologyEvents) {
  ASSERT_TRUE(CreateTopology(u"Land_Topology"));
  ReopenTopology(u"Land_Topology");
  auto container = As<IConnectionPointContainer>(topology_);
  InterfacePtr<IConnectionPoint> point;
  ASSERT_EQ(container->FindConnectionPoint(IID_ITopologyEvents, point.Reset()), S_OK);
  IID iid{};
  EXPECT_EQ(point->GetConnectionInterface(&iid), S_OK);
  EXPECT_TRUE(IsEqualIID(iid, IID_ITopologyEvents));
  InterfacePtr<IConnectionPointContainer> back;
  ASSERT_EQ(point->GetConnectionPointContainer(back.Reset()), S_OK);
  EXPECT_EQ(As<IDataset>(back).Get(), As<IDataset>(topology_).Get());
  EXPECT_EQ(container->FindConnectionPoint(IID_IDataset, point.Reset()), E_NOINTERFACE);
}

TEST_F(TopologyObjectTest, NoticesWithoutARowPassAndSessionsKeepTheirFlag) {
  ASSERT_TRUE(CreateTopology(u"Land_Topology"));
  ReopenTopology(u"Land_Topology");
  auto listener = As<ITopologyEditListener>(topology_);
  auto edits = As<ITopologyMemberEdits>(topology_);
  for (const LONG phase : {0, 1}) {
    EXPECT_EQ(listener->OnObjectCreated(phase, nullptr), S_OK);
    EXPECT_EQ(listener->OnObjectDeleted(phase, nullptr), S_OK);
    EXPECT_EQ(listener->OnObjectChanged(phase, nullptr), S_OK);
  }
  EXPECT_EQ(edits->RowChanged(nullptr, nullptr, 1), S_OK);
  // A topology without members has no dirty-area table to record in.
  EXPECT_TRUE(FAILED(edits->RowDirty(nullptr, nullptr, 1)));
  EXPECT_TRUE(FAILED(edits->ShapeDeleted(nullptr, nullptr, 1)));
  SetErrorInfo(0, nullptr);

  auto session = As<IEditSessionSink>(topology_);
  VARIANT_BOOL edited = VARIANT_TRUE;
  EXPECT_EQ(session->IsBeingEdited(&edited), S_OK);
  EXPECT_EQ(edited, VARIANT_FALSE);
  EXPECT_EQ(session->StartEditing(VARIANT_TRUE), S_OK);
  EXPECT_EQ(session->IsBeingEdited(&edited), S_OK);
  EXPECT_EQ(edited, VARIANT_TRUE);
  EXPECT_EQ(session->StopEditing(VARIANT_TRUE), S_OK);
  EXPECT_EQ(session->IsBeingEdited(&edited), S_OK);
  EXPECT_EQ(edited, VARIANT_FALSE);
}

}  // namespace
}  // namespace topology_test

namespace topology_test {
namespace {

// The feature dataset passes the workspace's edit session on to its open topologies, and a topology
// opened while the session runs joins it.
TEST_F(TopologyObjectTest, TakesPartInItsWorkspacesEditSession) {
  ASSERT_TRUE(CreateTopology(u"Land_Topology"));
  ReopenTopology(u"Land_Topology");
  auto editing = As<IWorkspaceEditing>(workspace_);
  const auto edited = [](IUnknown* topology) {
    VARIANT_BOOL flag = VARIANT_FALSE;
    EXPECT_EQ(As<IEditSessionSink>(topology)->IsBeingEdited(&flag), S_OK);
    return flag == VARIANT_TRUE;
  };
  ASSERT_EQ(editing->StartEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_TRUE(edited(topology_.Get()));
  ASSERT_EQ(editing->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_FALSE(edited(topology_.Get()));

  ASSERT_TRUE(CreateTopology(u"Other_Topology"));
  ReopenTopology(u"Land_Topology");
  ASSERT_EQ(As<IWorkspaceEditing>(workspace_)->StartEditing(VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
  InterfacePtr<ITopologyDataset> later;
  ASSERT_EQ(As<IDatasetTopologies>(dataset_)->GetTopologyByName(BString(u"Other_Topology"), later.Reset()), S_OK)
      << Utf16ToUtf8(PendingError());
  EXPECT_TRUE(edited(later.Get()));
  EXPECT_EQ(As<IWorkspaceEditing>(workspace_)->StopEditing(VARIANT_FALSE), S_OK);
  EXPECT_FALSE(edited(later.Get()));
}

// A feature dataset let go and opened again while the session runs opens with its topology, though
// the session kept the topology's tables, marked by the topology that went.
TEST_F(TopologyObjectTest, OpensAgainInTheSessionItWasLetGoIn) {
  topology_ = CreateTopology(u"Land_Topology");
  ASSERT_TRUE(topology_);
  ASSERT_EQ(topology_->AddClass(MemberClass(u"Parcels").Get(), 5, 1, 1, VARIANT_FALSE), S_OK)
      << Utf16ToUtf8(PendingError());
  topology_ = nullptr;
  dataset_ = nullptr;
  Reopen();
  auto editing = As<IWorkspaceEditing>(workspace_);
  ASSERT_EQ(editing->StartEditing(VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
  for (const char* open : {"first", "again"}) {
    SCOPED_TRACE(open);
    dataset_ = OpenDataset(kDatasetName);
    ASSERT_TRUE(dataset_);
    ASSERT_EQ(As<IDatasetTopologies>(dataset_)->GetTopologyByName(BString(u"Land_Topology"), topology_.Reset()), S_OK)
        << Utf16ToUtf8(PendingError());
    topology_ = nullptr;
    dataset_ = nullptr;
  }
  EXPECT_EQ(editing->StopEditing(VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
}

}  // namespace
}  // namespace topology_test
