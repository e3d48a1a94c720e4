// A topology's tables and records removed through the workspace on a real file: its ID found by name
// ignoring case (absent parts not compared, two matches refused, quotes taken as text), its five
// tables dropped (those of ID -1 for an unknown name), its records deleted (GraphID cleared, rules,
// rows) and no rule statement for a topology without rules; whether a cached feature dataset holds a
// network or a topology; and whether the dictionary records a dataset in the feature dataset its
// name object names.
#include <string>
#include <vector>

#include "com/object_base.h"
#include "dictionary/dataset_moves.h"
#include "dictionary/workspace_stand_in.h"
#include "interfaces/datasets.h"
#include "workspace/dataset_deletion_fixture.h"
#include "workspace/topology_maintenance.h"
#include "workspace/workspace_base.h"

namespace sqlite_test {
namespace {

using dictionary_test::WorkspaceStandIn;
using workspace_test::DatasetNameDouble;
using workspace_test::New;

TEST_F(DatasetDeletionTest, TopologyIdsFoundByNameIgnoringCase) {
  // Topology 6 has all three name parts, 7 and 8 share a name under different owners, and 9 has
  // neither database nor owner. The doubled quote is SQL's way to store the single one in O'Hara.
  ASSERT_EQ(Execute(u"INSERT INTO GDB_Topologies (ID, DatabaseName, Owner, Name) VALUES (6, 'db', 'gis', 'Deep'), "
                    u"(7, NULL, 'gis', 'Twin'), (8, NULL, 'sde', 'Twin'), (9, NULL, NULL, 'O''Hara')"),
            S_OK);
  // Only the parts given are compared. "GIS.deep" matches owner and name of 6, while "other.Deep"
  // fails on the owner. "Twin" fits both 7 and 8 and is refused with E_FAIL, but "sde.twin" leaves
  // only 8. Without a match the answer is S_FALSE, and the ID is -1 whenever no single topology is
  // found.
  const struct {
    const char16_t* name;
    HRESULT hr;
    LONG id;
  } cases[] = {
      {u"TOPO", S_OK, 5},        {u"deep", S_OK, 6},           {u"GIS.deep", S_OK, 6},  {u"DB.gis.Deep", S_OK, 6},
      {u"other.Deep", S_FALSE, -1}, {u"x.gis.Deep", S_FALSE, -1}, {u"Twin", E_FAIL, -1}, {u"sde.twin", S_OK, 8},
      {u"o'hara", S_OK, 9},      {u"x' OR '1'='1", S_FALSE, -1}, {u"Missing", S_FALSE, -1},
  };
  // The pointer is used after the temporary that As returns is gone; workspace_ keeps the object
  // alive. The cast is valid only because the provider's workspace derives from WorkspaceBase.
  auto base = static_cast<WorkspaceBase*>(As<IWorkspace>(workspace_).Get());
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.name));
    // Starts at a value that is neither a stored ID nor the -1 of a failed look-up, so an ID left
    // unwritten would show.
    LONG id = -9;
    EXPECT_EQ(base->LookupTopologyIDByName(BString(c.name), &id), c.hr);
    EXPECT_EQ(id, c.id);
  }
  EXPECT_EQ(LookupTopologyIDByName(workspace_.Get(), BString(u"Topo"), nullptr), E_POINTER);
  // The look-up needs all three interfaces. With any one of them withheld it answers
  // E_NOINTERFACE, and it still sets the ID to -1 instead of leaving the caller's value.
  for (const IID& hidden : {IID_IWorkspaceTableAccess, IID_ISqlNameRules, IID_ISystemTableNaming}) {
    WorkspaceStandIn lacking(workspace_.Get(), 1, {hidden});
    LONG id = -9;
    EXPECT_EQ(LookupTopologyIDByName(&lacking, BString(u"Topo"), &id), E_NOINTERFACE);
    EXPECT_EQ(id, -1);
  }
}

TEST_F(DatasetDeletionTest, TopologyTablesAndRecordsRemoved) {
  // T_5_DirtyObjects is registered as a class: its records go with it.
  ASSERT_EQ(Execute(u"INSERT INTO GDB_ObjectClasses (ID, Name, CLSID) VALUES (30, 'T_5_DirtyObjects', '{D}')"), S_OK);
  auto base = static_cast<WorkspaceBase*>(As<IWorkspace>(workspace_).Get());
  // The tables have to go before the records: their names are made from the ID, which is looked up
  // by name in GDB_Topologies. Once that record is deleted the look-up gives -1 and the tables of
  // ID 5 are no longer reached.
  EXPECT_EQ(base->DropTopologyTables(BString(u"topo")), S_OK);
  Rows expected = kTown;
  expected.back() = "Lone,LoneRoads,Owners,ParcelOwners,Parcels,RoadParcels,Roads,Water_BUILDERR";
  EXPECT_EQ(Contents(), expected);
  EXPECT_EQ(base->DeleteTopologyRecords(BString(u"Topo")), S_OK);
  // The feature classes themselves stay; only their link to the topology is cleared, while the
  // entries set below lose their records altogether.
  expected[2] = "7:-,8:-";
  for (int table : {6, 7, 8, 9}) expected[table] = "NULL";
  EXPECT_EQ(Contents(), expected);

  // Unknown now: no record changes (S_FALSE), and the drops of the names made with -1 pass over.
  WorkspaceStandIn recording(workspace_.Get(), 1);
  EXPECT_EQ(DeleteTopologyRecords(&recording, BString(u"Topo")), S_FALSE);
  EXPECT_EQ(DropTopologyTables(&recording, BString(u"Topo")), S_OK);
  // The return codes alone would not show this: an unknown name must not lead to a statement with
  // -1 in its condition, so nothing at all may have been sent.
  EXPECT_EQ(recording.Statements(), std::vector<std::u16string>{});
  EXPECT_EQ(Contents(), expected);
}

TEST_F(DatasetDeletionTest, ATopologyWithoutRulesSendsNoRuleStatement) {
  ASSERT_EQ(Execute(u"DELETE FROM GDB_TopoRules"), S_OK);
  ASSERT_EQ(Execute(u"UPDATE GDB_ValidRules SET RuleType = 5"), S_OK);  // another kind's rule of ID 5 stays
  WorkspaceStandIn recording(workspace_.Get(), 1);
  EXPECT_EQ(DeleteTopologyRecords(&recording, BString(u"Topo")), S_OK);
  // The comparison covers the order and the count: first the feature classes are unlinked, then
  // the topology and its class rows go. A fourth statement, for rules that do not exist, would
  // fail it.
  EXPECT_EQ(recording.Statements(),
            (std::vector<std::u16string>{u"UPDATE GDB_FeatureClasses SET GraphID = NULL WHERE GraphID = 5",
                                         u"DELETE FROM GDB_Topologies WHERE ID = 5",
                                         u"DELETE FROM GDB_TopoClasses WHERE TopologyID = 5"}));
  // The rule record is still there; the test above, where the rules are removed, expects "NULL" in
  // this entry.
  EXPECT_EQ(Contents()[8], "20");
}

// A feature dataset that answers the network or topology presence it is given (-1: not answered).
class FeatureDatasetDouble final : public ComObject<IDatasetNetworks, IDatasetTopologies> {
 public:
  FeatureDatasetDouble() : ComObjectOn(nullptr) {}
  LONG networks = -1, topologies = -1;

  HRESULT QueryNetworkPresence(LONG* present) override { return HandOutValue(networks, present); }
  HRESULT GetTopologyByIndex(LONG index, ITopologyDataset** topology) override {
    return ReturnNotImplemented(index, topology);
  }
  HRESULT GetTopologyByName(BSTR name, ITopologyDataset** topology) override {
    return ReturnNotImplemented(name, topology);
  }
  HRESULT GetTopologyByID(LONG id, ITopologyDataset** topology) override { return ReturnNotImplemented(id, topology); }
  HRESULT CountTopologies(LONG* count) override { return HandOutValue(topologies, count); }
  HRESULT CreateTopologyInDataset(BSTR name, double tolerance, LONG maxErrors, BSTR keyword,
                                  ITopologyDataset** topology) override {
    return ReturnNotImplemented(name, tolerance, maxErrors, keyword, topology);
  }
  HRESULT GetMinimumClusterTolerance(double* tolerance) override { return ReturnNotImplemented(tolerance); }
  HRESULT GetMinimumClusterToleranceAgain(double* tolerance) override { return ReturnNotImplemented(tolerance); }
  HRESULT GetMaximumClusterTolerance(double* tolerance) override { return ReturnNotImplemented(tolerance); }

 protected:
  // A negative field makes the object refuse the matching interface, as a feature dataset without
  // that support would. The fields are read on each query, so a test can change them after the
  // object has been cached.
  void* FindInterface(REFIID iid) noexcept override {
    if ((iid == IID_IDatasetNetworks && networks < 0) || (iid == IID_IDatasetTopologies && topologies < 0))
      return nullptr;
    return ComObjectOn::FindInterface(iid);
  }
};

TEST_F(DatasetDeletionTest, NetworksOrTopologiesOfTheCachedFeatureDatasets) {
  auto base = static_cast<WorkspaceBase*>(As<IWorkspace>(workspace_).Get());
  EXPECT_FALSE(base->HasNetworksOrTopologies(kDatasetTypeGeometricNetwork));
  // The raw pointers give the test access to the fields, while the held pointers below own the
  // objects.
  FeatureDatasetDouble *bare = nullptr, *withTopology = nullptr;
  auto heldBare = New(&bare);
  auto heldTopology = New(&withTopology);
  withTopology->networks = 0;
  withTopology->topologies = 2;
  // S_FALSE is the answer for a new name; S_OK would mean that an entry left in the cache was
  // replaced.
  ASSERT_EQ(Caches()->AddCachedFeatureDataset(BString(u"Bare"), heldBare.Get()), S_FALSE);
  ASSERT_EQ(Caches()->AddCachedFeatureDataset(BString(u"Town"), heldTopology.Get()), S_FALSE);
  // Neither dataset counts as having a network: one does not answer the interface at all and the
  // other answers 0.
  EXPECT_FALSE(base->HasNetworksOrTopologies(kDatasetTypeGeometricNetwork));
  EXPECT_TRUE(base->HasNetworksOrTopologies(kDatasetTypeTopology));
  // A type other than network or topology gives false, even though a cached dataset holds two
  // topologies.
  EXPECT_FALSE(base->HasNetworksOrTopologies(kDatasetTypeFeatureDataset));
  // Changed in the object that is already cached: the next answer must come from asking the
  // dataset again, not from a result kept from the calls above.
  bare->networks = 1;
  EXPECT_TRUE(base->HasNetworksOrTopologies(kDatasetTypeGeometricNetwork));
  // The cache holds no references, so the entries have to be taken out before the held pointers
  // release the doubles at the end of the test; otherwise it would keep pointers to destroyed
  // objects.
  ASSERT_EQ(Caches()->RemoveCachedFeatureDataset(BString(u"Bare")), S_OK);
  ASSERT_EQ(Caches()->RemoveCachedFeatureDataset(BString(u"Town")), S_OK);
}

TEST_F(DatasetDeletionTest, RecordedInTheFeatureDatasetTheNameNames) {
  // A network with a NULL DatasetID lies in no feature dataset, so it is recorded as named only
  // when the name object names none either.
  ASSERT_EQ(Execute(u"INSERT INTO GDB_GeomNetworks (ID, Name, DatasetID) VALUES (4, 'Gas', NULL)"), S_OK);
  DatasetNameDouble *name = nullptr, *town = nullptr, *other = nullptr;
  auto held = New(&name);
  auto heldTown = New(&town);
  auto heldOther = New(&other);
  town->name = u"TOWN";
  other->name = u"Nowhere";
  // A null feature dataset asks for a dataset that stands alone. Parcels gives S_OK with town and
  // S_FALSE with null, and Lone the reverse. Missing with null is S_FALSE too: having no record is
  // not the same as standing alone.
  const struct {
    LONG type;
    const char16_t* name;
    DatasetNameDouble* featureDataset;
    HRESULT hr;
  } cases[] = {
      {kDatasetTypeFeatureClass, u"Parcels", town, S_OK},     {kDatasetTypeFeatureClass, u"Parcels", nullptr, S_FALSE},
      {kDatasetTypeFeatureClass, u"Lone", nullptr, S_OK},     {kDatasetTypeFeatureClass, u"Lone", town, S_FALSE},
      {kDatasetTypeFeatureClass, u"Parcels", other, S_FALSE}, {kDatasetTypeFeatureClass, u"Missing", nullptr, S_FALSE},
      {kDatasetTypeGeometricNetwork, u"Water", town, S_OK},   {kDatasetTypeGeometricNetwork, u"Gas", nullptr, S_OK},
      {kDatasetTypeGeometricNetwork, u"Gas", town, S_FALSE},  {kDatasetTypeRelationshipClass, u"RoadParcels", town, S_OK},
      {kDatasetTypeRelationshipClass, u"LoneRoads", town, S_FALSE},
      {kDatasetTypeTable, u"Missing", town, S_OK},  // a type that is not tested
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.name));
    name->type = c.type;
    name->featureType = 1;
    name->name = c.name;
    // Assigned in each round, null included, so that the feature dataset of the case before does
    // not carry over to the next.
    name->featureDatasetName.Assign(static_cast<IDatasetMoniker*>(c.featureDataset));
    EXPECT_EQ(IsRecordedInFeatureDataset(workspace_.Get(), name), c.hr);
    // S_FALSE is an ordinary answer here, so neither result may leave error text behind.
    EXPECT_EQ(PendingError(), u"");
  }
  // A feature-class name without its feature-class part is not recorded as named.
  name->type = kDatasetTypeFeatureClass;
  name->featureType = -1;
  EXPECT_EQ(IsRecordedInFeatureDataset(workspace_.Get(), name), S_FALSE);
  EXPECT_EQ(IsRecordedInFeatureDataset(workspace_.Get(), nullptr), E_POINTER);
}

}  // namespace
}  // namespace sqlite_test
