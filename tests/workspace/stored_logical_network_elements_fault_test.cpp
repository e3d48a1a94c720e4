// Failing writes of the element-level parts of a stored logical network: a trigger refuses one of
// the statements of an add (its rows written through prepared statements or as text), a delete, a description delete or a flow run, inside a transaction of
// the network's own and inside the caller's; the rows, the look-ups and the chains stay as they
// were, also in a fresh workspace.
#include <functional>
#include <string>
#include <vector>

#include "logicalnet/logical_network_elements.h"
#include "workspace/stored_logical_network_fixture.h"

namespace sqlite_test {
namespace {

class NetworkElementsFaultTest : public StoredLogicalNetworkTest {
 protected:
  // Every row of the network's element tables, table by table.
  std::vector<std::string> AllRows(LONG id) {
    std::vector<std::string> all;
    for (const char* suffix : {"Props", "JDesc", "EDesc", "JStatus", "EStatus", "ETopo", "JTopo", "JTopo2", "FloDir", "Desc"}) {
      all.push_back(suffix);
      for (const std::string& row : Rows("SELECT * FROM N_" + std::to_string(id) + "_" + suffix + " ORDER BY 1, 2"))
        all.push_back(row);
    }
    return all;
  }
  // What the look-ups answer of the test's features.
  static std::vector<std::string> LookUps(StoredLogicalNetwork* network) {
    std::vector<std::string> answers;
    LONG count = 0;
    network->EdgeCount(&count);
    answers.push_back("edges " + std::to_string(count));
    for (LONG user = 1; user <= 3; ++user) {
      for (LONG type : {kJunction, kEdge}) {
        LONG eid = -1;
        network->ElementEID(type == kJunction ? 5 : 9, user, -1, type, &eid);
        LONG count = -1;
        network->FeatureElementCount(type == kJunction ? 5 : 9, user, type, &count);
        answers.push_back(std::to_string(type) + "/" + std::to_string(user) + ":" + std::to_string(eid) + " of " +
                          std::to_string(count));
      }
      IEnumNetworkEID* raw = nullptr;
      const HRESULT hr = network->OrderedEdges(9, user, &raw, nullptr);
      ole::HeldRef<IEnumNetworkEID> ordered(raw);
      std::string chain = "chain " + std::to_string(user) + " " + std::to_string(hr) + ":";
      for (LONG edge : ordered ? Walk(ordered.get()) : std::vector<LONG>{}) chain += " " + std::to_string(edge);
      answers.push_back(chain);
    }
    return answers;
  }
};

TEST_F(NetworkElementsFaultTest, ARefusedStatementLeavesRowsLookUpsAndChainsAsTheyWere) {
  struct Case {
    const char* what;
    const char* refused;  // "INSERT", "UPDATE" or "DELETE"
    const char* table;
    const char* when;     // which rows the trigger refuses: never those the undo writes back
    std::function<HRESULT(StoredLogicalNetwork*)> change;
  };
  const Case cases[] = {
      {"an edge that completes a chain", "INSERT", "JTopo2", "NEW.EID = 4",
       [](StoredLogicalNetwork* n) {
         LONG eid = 0;
         return n->AddEdge(Owner(9, 1, 2).get(), 3, 4, &eid);
       }},
      {"a junction whose description row is refused", "INSERT", "Desc", "NEW.ELEMENTTYPE = 1",
       [](StoredLogicalNetwork* n) {
         LONG eid = 0;
         return n->AddJunction(Owner(5, 7, 0).get(), &eid);
       }},
      {"an edge whose to-end row is refused", "INSERT", "JTopo", "NEW.ATTOEND = 1",
       [](StoredLogicalNetwork* n) {
         LONG eid = 0;
         return n->AddEdge(Owner(9, 3, 0).get(), 1, 4, &eid);
       }},
      {"an edge whose counter is refused", "UPDATE", "Props", "NEW.VALUE = 4",
       [](StoredLogicalNetwork* n) {
         LONG eid = 0;
         return n->AddEdge(Owner(9, 3, 0).get(), 1, 4, &eid);
       }},
      {"deleting an edge of a chain", "DELETE", "JTopo2", "1", [](StoredLogicalNetwork* n) { return n->DeleteElement(1, kEdge); }},
      {"deleting a junction inside a chain", "DELETE", "JTopo", "1", [](StoredLogicalNetwork* n) {
         return n->DeleteElement(2, kJunction);
       }},
      {"deleting a feature's descriptions", "DELETE", "Desc", "1",
       [](StoredLogicalNetwork* n) { return n->DeleteFeatureDescriptions(kEdge, 9, 1); }},
      {"a flow run", "INSERT", "FloDir", "NEW.DIRECTION = 1", [](StoredLogicalNetwork* n) { return n->EstablishFlow(Variant(LONG(0))); }},
  };
  int made = 0;
  for (bool outer : {false, true}) {
    for (const Case& c : cases) {
      const std::string what = std::string(c.what) + (outer ? " in the caller's transaction" : "");
      const std::u16string name = u"Net" + Wide(std::to_string(++made));
      Network network = Make(name.c_str());
      LONG id = 0;
      network->ID(&id);
      for (LONG user = 1; user <= 4; ++user) AddJunction(network.get(), 5, user);
      AddEdge(network.get(), 9, 1, 0, 1, 2);
      AddEdge(network.get(), 9, 1, 1, 2, 3);  // a chain of two edges: 1-2-3
      AddEdge(network.get(), 9, 2, 0, 3, 4);
      ASSERT_EQ(network->EstablishFlow(Variant(LONG(1))), S_OK);  // no sources: every edge indeterminate
      const std::string table = "N_" + std::to_string(id) + "_" + c.table;
      Rows("CREATE TRIGGER Refuse BEFORE " + std::string(c.refused) + " ON " + table + " WHEN " + c.when +
           " BEGIN SELECT RAISE(ABORT, 'refused'); END");
      const std::vector<std::string> rows = AllRows(id), answers = LookUps(network.get());
      auto transactions = As<IWorkspaceTransactions>(workspace_);
      if (outer) {
        ASSERT_EQ(transactions->StartTransaction(), S_OK);
      }
      EXPECT_TRUE(FAILED(c.change(network.get()))) << what;
      if (outer) {
        ASSERT_EQ(transactions->CommitTransaction(), S_OK);
      }
      transactions = nullptr;
      EXPECT_EQ(LookUps(network.get()), answers) << what;
      EXPECT_EQ(AllRows(id), rows) << what;
      Rows("DROP TRIGGER Refuse");
      network = Reload(std::move(network), name.c_str());
      ASSERT_TRUE(network) << what;
      EXPECT_EQ(LookUps(network.get()), answers) << what;
      network.reset();
      Reopen();
    }
  }
}

}  // namespace
}  // namespace sqlite_test
