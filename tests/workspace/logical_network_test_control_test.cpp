// The test control of the stored logical networks: each break shows in the look-ups and in the
// rows as the repair and dump tests will meet it, the switches are read back, and a network left
// with an edge end at no junction refuses to load again.
#include <string>
#include <vector>

#include "workspace/stored_logical_network_fixture.h"

namespace sqlite_test {
namespace {

class LogicalNetworkTestControlTest : public StoredLogicalNetworkTest {
 protected:
  void SetUp() override {
    StoredLogicalNetworkTest::SetUp();
    network_ = Make();
    network_->ID(&id_);
    a_ = AddJunction(network_.get(), 5, 1);
    b_ = AddJunction(network_.get(), 5, 2);
    edge_ = AddEdge(network_.get(), 7, 1, 0, a_, b_);
  }
  std::string Table(const char* suffix) { return "N_" + std::to_string(id_) + "_" + suffix; }

  Network network_;
  LONG id_ = 0, a_ = 0, b_ = 0, edge_ = 0;
};

TEST_F(LogicalNetworkTestControlTest, OwnersAreDroppedOrSharedInTheRowsAndTheLookUps) {
  ASSERT_EQ(network_->DropElementOwner(a_, 1), S_OK);
  LONG classId = -1, userId = -1, subId = -1, eid = -1;
  EXPECT_EQ(network_->ElementOwner(a_, 1, &classId, &userId, &subId), S_OK);
  EXPECT_EQ(classId, 0);
  EXPECT_EQ(network_->ElementEID(5, 1, 0, 1, &eid), S_OK);  // the description stays
  EXPECT_EQ(eid, a_);
  EXPECT_EQ(Rows("SELECT * FROM " + Table("JDesc") + " WHERE EID = 1"), std::vector<std::string>{"1|0|0|0"});
  // A second feature given the edge's EID: both look-ups answer it, and Desc holds both rows.
  ASSERT_EQ(network_->ShareElement(edge_, 2, 7, 2, 0), S_OK);
  EXPECT_EQ(network_->ElementEID(7, 2, 0, 2, &eid), S_OK);
  EXPECT_EQ(eid, edge_);
  EXPECT_EQ(network_->ElementEID(7, 1, 0, 2, &eid), S_OK);
  EXPECT_EQ(eid, edge_);
  EXPECT_EQ(Rows("SELECT USERID FROM " + Table("Desc") + " WHERE EID = 1 AND ELEMENTTYPE = 2 ORDER BY USERID"),
            (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(network_->DropElementOwner(9, 1), E_INVALIDARG);
  EXPECT_EQ(network_->ShareElement(9, 2, 7, 3, 0), E_INVALIDARG);
}

TEST_F(LogicalNetworkTestControlTest, EdgeEndsAreSetToNoneOrToAMissingJunction) {
  ASSERT_EQ(network_->SetEdgeEnd(edge_, VARIANT_TRUE, 0), S_OK);
  LONG from = -1, to = -1, count = -1;
  EXPECT_EQ(network_->EdgeEnds(edge_, &from, &to), S_OK);
  EXPECT_EQ(from, a_);
  EXPECT_EQ(to, 0);
  EXPECT_EQ(network_->JunctionEdgeCount(b_, &count), S_OK);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(Rows("SELECT * FROM " + Table("ETopo")), std::vector<std::string>{"1|1|0"});
  EXPECT_EQ(Rows("SELECT * FROM " + Table("JTopo")), std::vector<std::string>{"1|1|0"});
  ASSERT_EQ(network_->SetEdgeEnd(edge_, VARIANT_FALSE, 99), S_OK);
  EXPECT_EQ(network_->EdgeEnds(edge_, &from, &to), S_OK);
  EXPECT_EQ(from, 99);
  EXPECT_EQ(network_->JunctionEdgeCount(a_, &count), S_OK);
  EXPECT_EQ(count, 0);
  // Back to a junction that exists: the edge is at it again.
  ASSERT_EQ(network_->SetEdgeEnd(edge_, VARIANT_TRUE, b_), S_OK);
  EXPECT_EQ(network_->JunctionEdgeCount(b_, &count), S_OK);
  EXPECT_EQ(count, 1);
  // Stored values out of range: the file no longer loads.
  network_.reset();
  Reopen();
  Network opened;
  EXPECT_EQ(OpenNetwork(u"Water_Net", 1, &opened), E_UNEXPECTED);
  EXPECT_FALSE(opened);
}

TEST_F(LogicalNetworkTestControlTest, DescriptionsAreWrittenApartAndTheSwitchesRead) {
  ASSERT_EQ(network_->WriteDescription(7, 1, 5, 70, 0), S_OK);    // no element behind it
  ASSERT_EQ(network_->WriteDescription(a_, 1, 5, 11, 0), S_OK);   // another owner
  EXPECT_EQ(Rows("SELECT EID, USERID FROM " + Table("Desc") + " WHERE ELEMENTTYPE = 1 ORDER BY EID"),
            (std::vector<std::string>{"1|11", "2|2", "7|70"}));
  EXPECT_EQ(network_->WriteDescription(0, 1, 5, 1, 0), E_INVALIDARG);
  LONG eid = -1;  // the look-ups read the descriptions as written
  EXPECT_EQ(network_->ElementEID(5, 11, 0, 1, &eid), S_OK);
  EXPECT_EQ(eid, a_);
  EXPECT_EQ(network_->ElementEID(5, 70, 0, 1, &eid), S_OK);
  EXPECT_EQ(eid, 7);
  EXPECT_EQ(network_->ElementEID(5, 1, 0, 1, &eid), S_FALSE);
  EXPECT_TRUE(network_->KeepsChainOrder());
  EXPECT_FALSE(network_->EdgeQueriesFail());
  EXPECT_EQ(network_->KeepChainOrder(VARIANT_FALSE), S_OK);
  EXPECT_EQ(network_->FailEdgeQueries(VARIANT_TRUE), S_OK);
  EXPECT_FALSE(network_->KeepsChainOrder());
  EXPECT_TRUE(network_->EdgeQueriesFail());
  IEnumNetworkEID* eids = nullptr;
  EXPECT_EQ(network_->QueryEdgeElements(5, 1, &eids), E_OUTOFMEMORY);
  EXPECT_EQ(network_->QueryEdgeJunctions(5, 1, &eids), E_OUTOFMEMORY);
  EXPECT_EQ(eids, nullptr);
}

}  // namespace
}  // namespace sqlite_test
