// Flow directions of a stored logical network in N_n_FloDir: every edge along its own direction, or
// away from the sources and toward the sinks over enabled elements (disabled and unreached edges
// indeterminate, a tie between two ends settled by the sinks), each run replacing the rows of the
// last, as a fresh workspace reads them; refused methods and sources change nothing.
#include <string>
#include <vector>

#include "logicalnet/logical_network_elements.h"
#include "workspace/stored_logical_network_fixture.h"

namespace sqlite_test {
namespace {

class NetworkFlowTest : public StoredLogicalNetworkTest {
 protected:
  std::vector<std::string> FlowRows(LONG id) {
    return Rows("SELECT EID, DIRECTION FROM N_" + std::to_string(id) + "_FloDir ORDER BY EID");
  }
};

TEST_F(NetworkFlowTest, FlowRunsAlongTheEdgesOrFromSourcesTowardSinks) {
  Network network = Make();
  LONG id = 0;
  network->ID(&id);
  const auto junction = [&](LONG user) { return AddJunction(network.get(), 5, user); };
  const LONG s = junction(1), j2 = junction(2), j3 = junction(3), t = junction(4);
  const LONG island1 = junction(5), island2 = junction(6), off = junction(7);
  const LONG k9 = junction(8), k10 = junction(9), m = junction(10);
  const auto edge = [&](LONG user, LONG from, LONG to) { return AddEdge(network.get(), 7, user, 0, from, to); };
  edge(1, s, j2);            // 1: along
  edge(2, j3, j2);           // 2: against (j2 is nearer the source)
  edge(3, j3, t);            // 3: along
  edge(4, island1, island2); // 4: neither sources nor sinks reach it
  edge(5, j2, off);          // 5: ends at a disabled junction
  const LONG disabled = edge(6, s, t);  // 6: disabled
  edge(7, k10, k9);          // 7: only a sink reaches it: toward k10, against the edge
  edge(8, s, m);             // 8: along
  edge(9, m, j2);            // 9: both ends one edge from the source; the sink settles it: along
  const LONG gone = edge(10, s, t);
  ASSERT_EQ(network->SetDisabled(off, kJunction, VARIANT_TRUE), S_OK);
  ASSERT_EQ(network->SetDisabled(disabled, kEdge, VARIANT_TRUE), S_OK);

  ASSERT_EQ(network->EstablishFlow(Variant(LONG(0))), S_OK);
  EXPECT_EQ(FlowRows(id).size(), 10u);
  ASSERT_EQ(network->DeleteElement(gone, kEdge), S_OK);
  const LONG sources[] = {s};
  const LONG sinks[] = {t, k10};
  ASSERT_EQ(network->SetSourcesAndSinks(1, sources, 2, sinks), S_OK);
  ASSERT_EQ(network->EstablishFlow(Variant(LONG(1))), S_OK);

  network = Reload(std::move(network));
  const std::vector<std::string> expected = {"1|1", "2|2", "3|1", "4|3", "5|3", "6|3", "7|2", "8|1", "9|1"};
  EXPECT_EQ(FlowRows(id), expected);

  // Refused: another method, a source that is no junction; the rows stay.
  EXPECT_EQ(network->EstablishFlow(Variant(LONG(2))), E_INVALIDARG);
  EXPECT_EQ(network->EstablishFlow(Variant(u"1")), E_INVALIDARG);
  const LONG unknown[] = {99};
  EXPECT_EQ(network->SetSourcesAndSinks(1, unknown, 0, nullptr), E_INVALIDARG);
  EXPECT_EQ(network->SetSourcesAndSinks(-1, nullptr, 0, nullptr), E_INVALIDARG);
  EXPECT_EQ(FlowRows(id), expected);
  // Loaded rows are replaced by the next run (without sources every enabled edge is unreached).
  ASSERT_EQ(network->EstablishFlow(Variant(short(1))), S_OK);
  network = Reload(std::move(network));
  EXPECT_EQ(FlowRows(id), (std::vector<std::string>{"1|3", "2|3", "3|3", "4|3", "5|3", "6|3", "7|3", "8|3", "9|3"}));
}

TEST_F(NetworkFlowTest, FlowRowsOutOfRangeAreRefusedOnLoad) {
  Network network = Make();
  LONG id = 0;
  network->ID(&id);
  const LONG a = AddJunction(network.get(), 5, 1);
  AddEdge(network.get(), 7, 1, 0, a, a);
  ASSERT_EQ(network->EstablishFlow(Variant(LONG(0))), S_OK);
  network.reset();
  const std::string table = "N_" + std::to_string(id) + "_FloDir";
  for (const std::string& change : {"UPDATE " + table + " SET DIRECTION = 4", "UPDATE " + table + " SET EID = 2"}) {
    Rows("DELETE FROM " + table);
    Rows("INSERT INTO " + table + " VALUES (1, 1)");
    Rows(change);
    Reopen();
    Network opened;
    EXPECT_EQ(OpenNetwork(u"Water_Net", 1, &opened), E_UNEXPECTED) << change;
  }
}

}  // namespace
}  // namespace sqlite_test
