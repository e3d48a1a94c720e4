// The chains of complex features in a stored logical network: the order worked out from a
// feature's edges (paths either way, rings, and edges that form no chain), its N_n_JTopo2 rows as a
// fresh workspace reads them, both roads of the ordered look-ups (the network's order, or the
// caller's when it keeps none), edits that split and break a chain, the sub IDs free for new edges,
// and the cache that re-reads rows changed behind the network's back.
#include <map>
#include <string>
#include <vector>

#include "logicalnet/logical_network_elements.h"
#include "workspace/stored_logical_network_fixture.h"

namespace sqlite_test {
namespace {

constexpr LONG kClass = 9;

class NetworkChainsTest : public StoredLogicalNetworkTest {
 protected:
  // The ordered edges (or junctions) of feature (kClass, user): S_OK with the list, or the failure.
  static HRESULT Ordered(StoredLogicalNetwork* network, LONG user, bool junctions, std::vector<LONG>* list) {
    IEnumNetworkEID* raw = nullptr;
    LONG unused = -1;
    const HRESULT hr = junctions ? network->OrderedJunctions(kClass, user, &raw, &unused)
                                 : network->OrderedEdges(kClass, user, &raw, &unused);
    ole::HeldRef<IEnumNetworkEID> held(raw);
    EXPECT_EQ(unused, 0);
    EXPECT_EQ(bool(raw), SUCCEEDED(hr));
    *list = held ? Walk(held.get()) : std::vector<LONG>{};
    return hr;
  }
  std::vector<std::string> ChainRows(StoredLogicalNetwork* network) {
    LONG id = 0;
    network->ID(&id);
    return Rows("SELECT EID, POSITION, JUNCTIONEID FROM N_" + std::to_string(id) + "_JTopo2 ORDER BY EID");
  }
};

TEST_F(NetworkChainsTest, AFeaturesEdgesAreOrderedAlongTheirChain) {
  Network network = Make();
  // Junctions a to e are EIDs 1 to 5.
  for (LONG user = 1; user <= 5; ++user) AddJunction(network.get(), 5, user);
  constexpr LONG a = 1, b = 2, c = 3, d = 4;
  struct Edge {
    LONG sub, from, to;
  };
  struct Case {
    const char* what;
    std::vector<Edge> edges;        // added in this order
    std::vector<LONG> subs;         // the ordered edges by sub ID (empty: no order kept)
    std::vector<LONG> junctions;
  };
  const std::vector<Case> cases = {
      {"a path along its edges", {{0, a, b}, {1, b, c}, {2, c, d}}, {0, 1, 2}, {a, b, c, d}},
      {"edges added out of order", {{2, c, d}, {0, a, b}, {1, b, c}}, {0, 1, 2}, {a, b, c, d}},
      {"a path against every edge", {{0, d, c}, {1, c, b}, {2, b, a}}, {0, 1, 2}, {d, c, b, a}},
      {"from the end where its edge starts", {{0, b, a}, {1, c, b}}, {1, 0}, {c, b, a}},
      {"neither end starts an edge: the lower sub ID", {{0, b, a}, {1, b, c}}, {0, 1}, {a, b, c}},
      {"a ring from its lowest sub ID", {{1, b, c}, {0, a, b}, {2, c, a}}, {0, 1, 2}, {a, b, c, a}},
      {"one edge", {{0, b, a}}, {0}, {b, a}},
      {"a branch", {{0, a, b}, {1, b, c}, {2, b, d}}, {}, {}},
      {"a gap", {{0, a, b}, {1, c, d}}, {}, {}},
      {"a loop among its edges", {{0, a, a}, {1, a, b}}, {}, {}},
  };
  std::vector<std::map<LONG, LONG>> eidsBySub(cases.size());
  for (size_t i = 0; i < cases.size(); ++i)
    for (const Edge& edge : cases[i].edges)
      eidsBySub[i][edge.sub] = AddEdge(network.get(), kClass, LONG(i + 1), edge.sub, edge.from, edge.to);

  network = Reload(std::move(network));
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& k = cases[i];
    std::vector<LONG> edges, junctions, expected;
    for (LONG sub : k.subs) expected.push_back(eidsBySub[i][sub]);
    const HRESULT want = k.subs.empty() ? kNoChainOrder : S_OK;
    EXPECT_EQ(Ordered(network.get(), LONG(i + 1), false, &edges), want) << k.what;
    EXPECT_EQ(edges, expected) << k.what;
    EXPECT_EQ(Ordered(network.get(), LONG(i + 1), true, &junctions), want) << k.what;
    EXPECT_EQ(junctions, k.junctions) << k.what;
  }
  std::vector<LONG> none;
  EXPECT_EQ(Ordered(network.get(), 99, false, &none), S_FALSE);  // a feature without edges
  EXPECT_TRUE(none.empty());
  // The rows of the second case, as another program reads them: edge, position, entry junction.
  const std::vector<std::string> rows = ChainRows(network.get());
  EXPECT_EQ(std::vector<std::string>(rows.begin() + 3, rows.begin() + 6),
            (std::vector<std::string>{"4|2|3", "5|0|1", "6|1|2"}));
  EXPECT_EQ(rows.size(), 16u);  // four chains of three edges and two of two
}

TEST_F(NetworkChainsTest, WithoutChainOrderTheCallerOrdersTheEdges) {
  Network network = Make();
  const LONG a = AddJunction(network.get(), 5, 1);
  const LONG b = AddJunction(network.get(), 5, 2);
  const LONG c = AddJunction(network.get(), 5, 3);
  const LONG bc = AddEdge(network.get(), kClass, 1, 1, b, c);
  const LONG ab = AddEdge(network.get(), kClass, 1, 0, a, b);
  network->KeepChainOrder(false);
  std::vector<LONG> list;
  EXPECT_EQ(Ordered(network.get(), 1, false, &list), kNoChainOrder);
  EXPECT_EQ(Ordered(network.get(), 1, true, &list), kNoChainOrder);
  // What the caller orders them from: the feature's edges and their ends.
  IEnumNetworkEID* raw = nullptr;
  ASSERT_EQ(network->FeatureElements(kClass, 1, kEdge, &raw), S_OK);
  ole::HeldRef<IEnumNetworkEID> edges(raw);
  EXPECT_EQ(Walk(edges.get()), (std::vector<LONG>{bc, ab}));
  // The chain is still kept, and answers once the order is on again.
  network->KeepChainOrder(true);
  EXPECT_EQ(Ordered(network.get(), 1, false, &list), S_OK);
  EXPECT_EQ(list, (std::vector<LONG>{ab, bc}));
}

TEST_F(NetworkChainsTest, SplittingAnEdgeReordersTheChainAndLosingAJunctionEndsIt) {
  Network network = Make();
  const LONG a = AddJunction(network.get(), 5, 1);
  const LONG b = AddJunction(network.get(), 5, 2);
  const LONG c = AddJunction(network.get(), 5, 3);
  const LONG ab = AddEdge(network.get(), kClass, 1, 0, a, b);
  const LONG bc = AddEdge(network.get(), kClass, 1, 1, b, c);
  // The first edge is split at a new junction x: deleted, and two edges above the sub-ID base added.
  LONG base = -1;
  ASSERT_EQ(network->SubIdBase(ab, kClass, 1, &base), S_OK);
  EXPECT_EQ(base, 1);
  const LONG x = AddJunction(network.get(), 5, 4);
  ASSERT_EQ(network->DeleteElement(ab, kEdge), S_OK);
  const LONG ax = AddEdge(network.get(), kClass, 1, base + 1, a, x);
  const LONG xb = AddEdge(network.get(), kClass, 1, base + 2, x, b);

  network = Reload(std::move(network));
  std::vector<LONG> list;
  EXPECT_EQ(Ordered(network.get(), 1, false, &list), S_OK);
  EXPECT_EQ(list, (std::vector<LONG>{ax, xb, bc}));
  EXPECT_EQ(Ordered(network.get(), 1, true, &list), S_OK);
  EXPECT_EQ(list, (std::vector<LONG>{a, x, b, c}));
  ASSERT_EQ(network->SubIdBase(ax, kClass, 1, &base), S_OK);
  EXPECT_EQ(base, 3);
  EXPECT_EQ(ChainRows(network.get()), (std::vector<std::string>{"2|2|2", "3|0|1", "4|1|4"}));

  // Deleting x leaves two edges with a missing end: no chain, no rows.
  ASSERT_EQ(network->DeleteElement(x, kJunction), S_OK);
  network = Reload(std::move(network));
  EXPECT_EQ(Ordered(network.get(), 1, false, &list), kNoChainOrder);
  EXPECT_TRUE(ChainRows(network.get()).empty());
}

TEST_F(NetworkChainsTest, TheCacheReReadsChainRowsOnlyOnceForgotten) {
  Network network = Make();
  const LONG a = AddJunction(network.get(), 5, 1);
  const LONG b = AddJunction(network.get(), 5, 2);
  const LONG c = AddJunction(network.get(), 5, 3);
  const LONG ab1 = AddEdge(network.get(), kClass, 1, 0, a, b);
  const LONG bc1 = AddEdge(network.get(), kClass, 1, 1, b, c);
  const LONG ab2 = AddEdge(network.get(), kClass, 2, 0, a, b);
  const LONG bc2 = AddEdge(network.get(), kClass, 2, 1, b, c);
  LONG id = 0;
  network->ID(&id);
  const std::string chains = "N_" + std::to_string(id) + "_JTopo2";
  // Another program removes the rows of both chains.
  Rows("DELETE FROM " + chains);
  std::vector<LONG> list;
  EXPECT_EQ(Ordered(network.get(), 1, false, &list), S_OK);  // still cached
  EXPECT_EQ(list, (std::vector<LONG>{ab1, bc1}));
  // Dropping an edge's entries forgets its feature's chain alone.
  EXPECT_EQ(network->DropElementEntries(bc1, kEdge), S_OK);
  EXPECT_EQ(Ordered(network.get(), 1, false, &list), kNoChainOrder);
  EXPECT_EQ(Ordered(network.get(), 2, false, &list), S_OK);
  EXPECT_EQ(list, (std::vector<LONG>{ab2, bc2}));
  EXPECT_EQ(network->DropElementEntries(1, 3), E_INVALIDARG);
  // The rows come back in the other order; a reset forgets every chain.
  Rows("INSERT INTO " + chains + " VALUES (" + std::to_string(bc2) + ", 0, 3), (" + std::to_string(ab2) + ", 1, 2)");
  EXPECT_EQ(network->ResetSubElementCache(), S_OK);
  EXPECT_EQ(Ordered(network.get(), 2, false, &list), S_OK);
  EXPECT_EQ(list, (std::vector<LONG>{bc2, ab2}));
  // Rows out of range are refused when read again, as on load.
  Rows("UPDATE " + chains + " SET POSITION = 5 WHERE POSITION = 1");
  EXPECT_EQ(network->ResetSubElementCache(), S_OK);
  EXPECT_EQ(Ordered(network.get(), 2, false, &list), E_UNEXPECTED);
  network.reset();
  Reopen();
  Network opened;
  EXPECT_EQ(OpenNetwork(u"Water_Net", 1, &opened), E_UNEXPECTED);
  Rows("UPDATE " + chains + " SET POSITION = 1 WHERE POSITION = 5");
  Rows("UPDATE " + chains + " SET EID = 99 WHERE POSITION = 1");
  EXPECT_EQ(OpenNetwork(u"Water_Net", 1, &opened), E_UNEXPECTED);  // no such edge
}

}  // namespace
}  // namespace sqlite_test
