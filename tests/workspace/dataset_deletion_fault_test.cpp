// Faults in dataset deletion on real files, each leaving the database and the object caches in step:
// a commit that fails because another connection holds a read lock, a next-row call that fails part
// way through a deletion's look-ups (injected between the deletion and the provider's cursors), and
// a purge step that a trigger refuses. Each deletion is then aborted whole and can run again.
#include <string>
#include <vector>

#include "dictionary/workspace_stand_in.h"
#include "interfaces/system_table_access.h"
#include "next_row_fault.h"
#include "read_lock.h"
#include "workspace/dataset_deletion.h"
#include "workspace/dataset_deletion_fixture.h"

namespace sqlite_test {
namespace {

using dictionary_test::WorkspaceStandIn;

class DatasetDeletionFaultTest : public DatasetDeletionTest {
 protected:
  void SetUp() override {
    DatasetDeletionTest::SetUp();
    CacheClass(u"Parcels");
    CacheClass(u"Roads");
    CacheClass(u"RoadParcels", true);
  }
  void TearDown() override {
    As<ISystemTableAccess>(workspace_)->DropAllSystemTableCaches();
    DatasetDeletionTest::TearDown();
  }

  // The database and the caches as they were before the deletion.
  void ExpectUnchanged() {
    EXPECT_FALSE(InTransaction());
    EXPECT_EQ(Contents(), kTown);
    EXPECT_TRUE(IsCached(u"Parcels"));
    EXPECT_TRUE(IsCached(u"Roads"));
    EXPECT_TRUE(IsCached(u"RoadParcels", true));
  }
};

struct Deletion {
  HRESULT (*remove)(IWorkspace*, BSTR);
  const char16_t* name;
};
const Deletion kDeletions[] = {{&DeleteFeatureDataset, u"Town"},
                               {&DeleteObjectClass, u"Roads"},
                               {&DeleteGeometricNetwork, u"Water"},
                               {&DeleteTopology, u"Topo"},
                               {&DeleteRelationshipClass, u"RoadParcels"}};

TEST_F(DatasetDeletionFaultTest, AFailingCommitAbortsTheDeletionWhole) {
  for (const Deletion& deletion : kDeletions) {
    SCOPED_TRACE(Utf16ToUtf8(deletion.name));
    {
      ReadLock lock(path_, workspace_.Get());
      EXPECT_TRUE(FAILED(deletion.remove(workspace_.Get(), BString(deletion.name))));
    }
    ExpectUnchanged();
  }
  EXPECT_EQ(DeleteFeatureDataset(workspace_.Get(), BString(u"Town")), S_OK);
  EXPECT_FALSE(IsCached(u"Roads"));
}

TEST_F(DatasetDeletionFaultTest, AFailingNextRowIsAnsweredAndAbortsTheDeletion) {
  // The classes and feature datasets are found through their caches, so that the first query read
  // is the one under test: the relationship classes of Town or of Roads, the second row of a
  // topology's look-up.
  ASSERT_EQ(As<ISystemTableAccess>(workspace_)->CreateSystemTableCache(0), S_OK);
  ASSERT_EQ(As<ISystemTableAccess>(workspace_)->CreateSystemTableCache(1), S_OK);
  NextRowFault fault;
  WorkspaceStandIn standIn(workspace_.Get(), 1);
  standIn.MakeQueriesThrough(FaultingQueries(fault));
  for (const Deletion& deletion : {kDeletions[0], kDeletions[1], kDeletions[3]}) {
    SCOPED_TRACE(Utf16ToUtf8(deletion.name));
    fault = {E_ACCESSDENIED, 1, {}};
    EXPECT_EQ(deletion.remove(&standIn, BString(deletion.name)), E_ACCESSDENIED);
    fault.handedOut.clear();
    ExpectUnchanged();
  }
  fault.code = S_OK;
  EXPECT_EQ(DeleteObjectClass(&standIn, BString(u"Roads")), S_OK);
  EXPECT_FALSE(IsCached(u"Roads"));
}

TEST_F(DatasetDeletionFaultTest, AFailingPurgeStepAbortsTheDeletionWhole) {
  // A trigger fires for a row it deletes: RoadParcels gets a metadata document.
  ASSERT_EQ(Execute(u"INSERT INTO GDB_UserMetadata (Name, DatasetType) VALUES ('RoadParcels', 11)"), S_OK);
  const struct {
    const char16_t* table;
    Deletion deletion;
  } cases[] = {{u"GDB_FieldInfo", kDeletions[0]},     {u"GDB_RelClasses", kDeletions[1]},
               {u"GDB_GeomNetworks", kDeletions[2]},  {u"GDB_TopoClasses", kDeletions[3]},
               {u"GDB_UserMetadata", kDeletions[4]}};
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.table));
    ASSERT_EQ(Execute((u"CREATE TRIGGER refuse BEFORE DELETE ON " + std::u16string(c.table) +
                       u" BEGIN SELECT RAISE(ABORT, 'refused'); END")
                          .c_str()),
              S_OK);
    EXPECT_TRUE(FAILED(c.deletion.remove(workspace_.Get(), BString(c.deletion.name))));
    ExpectUnchanged();
    ASSERT_EQ(Execute(u"DROP TRIGGER refuse"), S_OK);
  }
  // Inside a caller's transaction the failure is the caller's to undo.
  ASSERT_EQ(Execute(u"CREATE TRIGGER refuse BEFORE DELETE ON GDB_FeatureDataset BEGIN SELECT RAISE(ABORT, 'no'); END"),
            S_OK);
  auto transactions = As<IWorkspaceTransactions>(workspace_);
  ASSERT_EQ(transactions->StartTransaction(), S_OK);
  EXPECT_TRUE(FAILED(DeleteFeatureDataset(workspace_.Get(), BString(u"Town"))));
  EXPECT_TRUE(InTransaction());
  EXPECT_TRUE(IsCached(u"Roads"));
  ASSERT_EQ(transactions->AbortTransaction(), S_OK);
  ExpectUnchanged();
}

}  // namespace
}  // namespace sqlite_test
