// Datasets deleted through the workspace on a real file: a feature dataset with everything in it, in
// the order relationship classes, networks, topologies, classes, record (each list last to first);
// object classes with the relationship classes they take part in and their tables, answering the
// class cache's removal; relationship classes whose own table (attributed or many to many) goes;
// networks and topologies; deletion by type and by name object (recorded, opened, owned); each
// inside a caller's transaction (left to it) and a failing step aborting the whole deletion.
#include <algorithm>
#include <string>
#include <vector>

#include "com/error_codes.h"
#include "dictionary/workspace_stand_in.h"
#include "workspace/dataset_deletion.h"
#include "test_support/dataset_stubs.h"
#include "workspace/dataset_deletion_fixture.h"

namespace sqlite_test {
namespace {

using dictionary_test::WorkspaceStandIn;
using workspace_test::DatasetNameDouble;
using workspace_test::New;

// The statements of `statements` that delete the records of a relationship class, a network, a
// topology, an object class or a feature dataset, in their order, each cut to its table and ID.
std::vector<std::u16string> RecordDeletions(const std::vector<std::u16string>& statements) {
  std::vector<std::u16string> deletions;
  for (const std::u16string& statement : statements) {
    for (const char16_t* table :
         {u"GDB_RelClasses", u"GDB_GeomNetworks", u"GDB_Topologies", u"GDB_ObjectClasses", u"GDB_FeatureDataset"}) {
      const std::u16string prefix = u"DELETE FROM " + std::u16string(table) + u" WHERE ";
      if (statement.starts_with(prefix)) deletions.push_back(table + (u" " + statement.substr(statement.rfind(u' ') + 1)));
    }
  }
  return deletions;
}

// An opened table that deletes itself as a table does (its stored table, through the workspace),
// standing in for a table whose record names a class this process cannot open.
class SelfDroppingTable final : public test_support::DatasetStubs<ComObject<IDataset>> {
 public:
  SelfDroppingTable(IWorkspace* workspace, const char16_t* name)
      : DatasetStubs(nullptr), workspace_(workspace), name_(name) {}
  HRESULT Delete() override {
    return As<IWorkspaceObjectCache>(workspace_)->DropClassTable(BString(name_.c_str()));
  }

 private:
  InterfacePtr<IWorkspace> workspace_;
  std::u16string name_;
};

TEST_F(DatasetDeletionTest, AFeatureDatasetGoesWithEverythingInItInOrder) {
  CacheClass(u"parcels");
  CacheClass(u"Lone");
  CacheClass(u"RoadParcels", true);
  WorkspaceStandIn recording(workspace_.Get(), 1);
  EXPECT_EQ(DeleteFeatureDataset(&recording, BString(u"Town")), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_FALSE(InTransaction());
  EXPECT_EQ(RecordDeletions(recording.Statements()),
            (std::vector<std::u16string>{u"GDB_RelClasses 2", u"GDB_RelClasses 1", u"GDB_GeomNetworks 3",
                                         u"GDB_Topologies 5", u"GDB_ObjectClasses 9", u"GDB_ObjectClasses 8",
                                         u"GDB_RelClasses 3", u"GDB_ObjectClasses 7", u"GDB_FeatureDataset 1"}));
  EXPECT_EQ(Contents(), (Rows{"2", "10", "NULL", "10", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "Lone,LoneRoads"}));
  EXPECT_FALSE(IsCached(u"Parcels"));
  EXPECT_FALSE(IsCached(u"RoadParcels", true));
  EXPECT_TRUE(IsCached(u"Lone"));

  // An unknown name: S_FALSE before any transaction; an empty feature dataset goes alone.
  WorkspaceStandIn again(workspace_.Get(), 1);
  EXPECT_EQ(DeleteFeatureDataset(&again, BString(u"Town")), S_FALSE);
  EXPECT_EQ(again.Statements(), std::vector<std::u16string>{});
  EXPECT_EQ(DeleteFeatureDataset(workspace_.Get(), BString(u"OTHER")), S_OK);
  EXPECT_EQ(Contents()[0], "NULL");
}

TEST_F(DatasetDeletionTest, InsideACallersTransactionTheEndingIsTheCallers) {
  auto transactions = As<IWorkspaceTransactions>(workspace_);
  ASSERT_EQ(transactions->StartTransaction(), S_OK);
  EXPECT_EQ(DeleteFeatureDataset(workspace_.Get(), BString(u"Town")), S_FALSE);
  EXPECT_TRUE(InTransaction());
  ASSERT_EQ(transactions->AbortTransaction(), S_OK);
  EXPECT_EQ(Contents(), kTown);

  ASSERT_EQ(transactions->StartTransaction(), S_OK);
  EXPECT_EQ(DeleteTopology(workspace_.Get(), BString(u"Topo")), S_OK);
  EXPECT_TRUE(InTransaction());
  ASSERT_EQ(transactions->CommitTransaction(), S_OK);
  EXPECT_EQ(Contents()[6], "NULL");
}

TEST_F(DatasetDeletionTest, AFailingStepAbortsTheWholeDeletion) {
  CacheClass(u"Owners");
  // The feature dataset's own record cannot go: everything deleted before it comes back.
  ASSERT_EQ(Execute(u"CREATE TRIGGER refuse BEFORE DELETE ON GDB_FeatureDataset BEGIN SELECT RAISE(ABORT, 'no'); END"),
            S_OK);
  EXPECT_TRUE(FAILED(DeleteFeatureDataset(workspace_.Get(), BString(u"Town"))));
  EXPECT_FALSE(InTransaction());
  EXPECT_EQ(Contents(), kTown);
  EXPECT_TRUE(IsCached(u"Owners"));

  // A member of a geometric network is refused: the class and its relationship classes stay.
  ASSERT_EQ(Execute(u"UPDATE GDB_FeatureClasses SET GeomNetworkID = 3 WHERE ObjectClassID = 8"), S_OK);
  EXPECT_EQ(DeleteObjectClass(workspace_.Get(), BString(u"Roads")), kFeatureClassInGeometricNetwork);
  EXPECT_EQ(Contents(), kTown);
}

TEST_F(DatasetDeletionTest, AnObjectClassGoesWithItsRelationshipClassesAndItsTable) {
  CacheClass(u"ROADS");
  CacheClass(u"LoneRoads", true);
  // Roads takes part in RoadParcels (many to many: its table goes) and LoneRoads (one to many: the
  // table of its name stays).
  EXPECT_EQ(DeleteObjectClass(workspace_.Get(), BString(u"Roads")), S_OK);
  EXPECT_FALSE(IsCached(u"roads"));
  EXPECT_FALSE(IsCached(u"LoneRoads", true));
  Rows expected = kTown;
  expected[1] = "7,9,10";
  expected[2] = "7:-";
  expected[4] = "1";
  expected.back() = "Lone,LoneRoads,Owners,ParcelOwners,Parcels,T_5_DirtyAreas,T_5_DirtyObjects,T_5_LineErrors,"
                    "T_5_PointErrors,T_5_PolyErrors,Water_BUILDERR";
  EXPECT_EQ(Contents(), expected);

  // A class never opened: S_FALSE after its deletion. A name no class has still drops its table.
  EXPECT_EQ(DeleteObjectClass(workspace_.Get(), BString(u"Owners")), S_FALSE);
  EXPECT_EQ(DeleteObjectClass(workspace_.Get(), BString(u"LoneRoads")), S_FALSE);
  expected[1] = "7,10";
  expected[4] = "NULL";  // ParcelOwners went with Owners
  expected.back() = "Lone,Parcels,T_5_DirtyAreas,T_5_DirtyObjects,T_5_LineErrors,T_5_PointErrors,T_5_PolyErrors,"
                    "Water_BUILDERR";
  EXPECT_EQ(Contents(), expected);
}

TEST_F(DatasetDeletionTest, ARelationshipClassDropsItsOwnTableOnly) {
  CacheClass(u"ParcelOwners", true);
  EXPECT_EQ(DeleteRelationshipClass(workspace_.Get(), BString(u"ParcelOwners")), S_OK);
  EXPECT_FALSE(IsCached(u"ParcelOwners", true));
  EXPECT_EQ(DeleteRelationshipClass(workspace_.Get(), BString(u"RoadParcels")), S_OK);
  EXPECT_EQ(DeleteRelationshipClass(workspace_.Get(), BString(u"LoneRoads")), S_OK);
  EXPECT_EQ(DeleteRelationshipClass(workspace_.Get(), BString(u"LoneRoads")), E_FAIL);
  Rows expected = kTown;
  expected[4] = "NULL";
  expected.back() = "Lone,LoneRoads,Owners,Parcels,Roads,T_5_DirtyAreas,T_5_DirtyObjects,T_5_LineErrors,"
                    "T_5_PointErrors,T_5_PolyErrors,Water_BUILDERR";
  EXPECT_EQ(Contents(), expected);
}

TEST_F(DatasetDeletionTest, DeletionByTypeDispatchesOrRefuses) {
  for (LONG type : {0, 1, 2, 3, 6, 9, 13, -1}) {
    EXPECT_EQ(As<IDatasetDeletion>(workspace_)->DeleteDataset(BString(u"Town"), type), kOperationNotSupported);
  }
  EXPECT_EQ(Contents(), kTown);
  // Type 12: the table alone, no record touched.
  EXPECT_EQ(As<IDatasetDeletion>(workspace_)->DeleteDataset(BString(u"Lone"), 12), S_OK);
  EXPECT_EQ(Contents()[1], kTown[1]);
  EXPECT_EQ(As<IDatasetDeletion>(workspace_)->DeleteDataset(BString(u"Lone"), 12), kTableNotFound);
  EXPECT_EQ(As<IDatasetDeletion>(workspace_)->DeleteDataset(BString(u"Water"), kDatasetTypeGeometricNetwork), S_OK);
  EXPECT_EQ(As<IDatasetDeletion>(workspace_)->DeleteDataset(BString(u"topo"), kDatasetTypeTopology), S_OK);
  EXPECT_EQ(As<IDatasetDeletion>(workspace_)->DeleteDataset(BString(u"Town"), kDatasetTypeFeatureDataset), S_OK);
  // LoneRoads went with Roads; the table of its name stays.
  EXPECT_EQ(Contents(), (Rows{"2", "10", "NULL", "10", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "LoneRoads"}));
}

TEST_F(DatasetDeletionTest, DeletionByNameObject) {
  auto maintenance = As<IWorkspaceDatasetMaintenance>(workspace_);
  DatasetNameDouble* name = nullptr;
  auto held = New(&name);
  name->name = u"Lone";
  name->type = kDatasetTypeTable;
  // Opened, the dataset deletes itself (a table: its records stay).
  name->opens.Attach(static_cast<IDataset*>(NewComObject<SelfDroppingTable>(workspace_.Get(), u"Lone")));
  EXPECT_EQ(maintenance->DeleteDatasetByName(name), S_OK);
  name->opens = nullptr;
  EXPECT_EQ(Contents()[1], kTown[1]);
  // An opened object that is no dataset: E_FAIL.
  name->opens = held;
  EXPECT_EQ(maintenance->DeleteDatasetByName(name), E_FAIL);
  name->opens = nullptr;

  // Not opened: deleted by its records, once the connected user owns it.
  name->name = u"Parcels";
  name->type = kDatasetTypeFeatureClass;
  name->featureType = 1;
  EXPECT_EQ(maintenance->DeleteDatasetByName(name), E_FAIL);  // recorded in Town, named in none
  EXPECT_EQ(Contents(), [] {
    Rows town = kTown;
    town.back() = "LoneRoads,Owners,ParcelOwners,Parcels,RoadParcels,Roads,T_5_DirtyAreas,T_5_DirtyObjects,"
                  "T_5_LineErrors,T_5_PointErrors,T_5_PolyErrors,Water_BUILDERR";
    return town;
  }());
  DatasetNameDouble* town = nullptr;
  auto heldTown = New(&town);
  town->name = u"Town";
  town->type = kDatasetTypeFeatureDataset;
  name->featureDatasetName.Assign(static_cast<IDatasetMoniker*>(town));
  // Stored for another owner, named with it: recorded as named, but not the connected user's.
  ASSERT_EQ(Execute(u"UPDATE GDB_ObjectClasses SET Owner = 'other' WHERE ID = 7"), S_OK);
  name->name = u"other.Parcels";
  EXPECT_EQ(maintenance->DeleteDatasetByName(name), kNotOwner);
  EXPECT_EQ(PendingError(), u"Must be the owner to perform this operation.");
  EXPECT_EQ(Contents()[1], kTown[1]);
  ASSERT_EQ(Execute(u"UPDATE GDB_ObjectClasses SET Owner = NULL WHERE ID = 7"), S_OK);
  name->name = u"Parcels";
  EXPECT_EQ(maintenance->DeleteDatasetByName(name), S_FALSE);  // never opened: not cached
  EXPECT_EQ(Contents()[1], "8,9,10");

  // A failing ownership check stops the deletion.
  name->name = u"Owners";
  name->type = kDatasetTypeTable;
  WorkspaceStandIn noRules(workspace_.Get(), 1, {IID_ISqlNameRules});
  EXPECT_EQ(DeleteDatasetByName(&noRules, name, true), E_POINTER);
  EXPECT_EQ(DeleteDatasetByName(workspace_.Get(), name, false), E_FAIL);
  EXPECT_EQ(Contents()[1], "8,9,10");
  EXPECT_EQ(maintenance->DeleteDatasetByName(nullptr), E_POINTER);
}

TEST_F(DatasetDeletionTest, ACallersCursorPartWayKeepsEverything) {
  auto lone = StoredTable(u"Lone");  // its record names a class this process cannot open
  Insert(lone.Get(), {Variant(), Variant(int32_t{1})});
  Insert(lone.Get(), {Variant(), Variant(int32_t{2})});
  InterfacePtr<IRowCursor> cursor;
  InterfacePtr<IStoredRow> row;
  ASSERT_EQ(lone->Search(nullptr, VARIANT_FALSE, cursor.Reset()), S_OK);
  ASSERT_EQ(cursor->NextRow(row.Reset()), S_OK);
  CacheClass(u"Parcels");
  const struct {
    HRESULT (*deletion)(IWorkspace*, BSTR);
    const char16_t* name;
  } cases[] = {{&DeleteFeatureDataset, u"Town"}, {&DeleteObjectClass, u"Parcels"}, {&DeleteGeometricNetwork, u"Water"},
               {&DeleteTopology, u"Topo"}, {&DeleteRelationshipClass, u"RoadParcels"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.name));
    EXPECT_EQ(c.deletion(workspace_.Get(), BString(c.name)), kObjectLocked);
    EXPECT_FALSE(InTransaction());
    EXPECT_TRUE(IsCached(u"Parcels"));
  }
  row = nullptr;
  cursor = nullptr;
  EXPECT_EQ(Contents(), kTown);
  EXPECT_EQ(DeleteFeatureDataset(workspace_.Get(), BString(u"Town")), S_OK);
}

}  // namespace
}  // namespace sqlite_test
