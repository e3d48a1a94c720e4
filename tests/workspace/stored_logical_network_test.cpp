// Logical networks kept in the geodatabase file: a network made, changed and read back in a fresh
// workspace (owners, ends, the edges at each junction and their order, counts across deletes), the
// look-ups by owner with any sub ID, refused adds and deletes that leave everything as it was, a
// failing write undone row by row, stored values out of range refused on load, and a model check of
// random adds and deletes against a std::map, before and after a reopen.
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "dictionary/dataset_removal.h"
#include "dictionary/geometric_network_records.h"
#include "interfaces/logical_network.h"
#include "interfaces/provider.h"
#include "logicalnet/network_eid_list.h"
#include "logicalnet/network_element_descriptor.h"
#include "logicalnet/stored_logical_network.h"
#include "ole/held_ref.h"
#include "test_support/sqlite_fixture.h"
#include "workspace/stored_logical_network_fixture.h"

namespace sqlite_test {
namespace {

// Reload releases the object, reopens the workspace and opens the network by name, so what is
// checked after it has been through the file. A value kept only in the first object's memory would
// show up here as a mismatch.
TEST_F(StoredLogicalNetworkTest, ElementsOwnersAndEndsComeBackFromAFreshWorkspace) {
  Network network = Make();
  LONG id = 0;
  ASSERT_EQ(network->ID(&id), S_OK);
  EXPECT_GT(id, 0);
  const LONG a = AddJunction(network.get(), 5, 1);
  const LONG b = AddJunction(network.get(), 5, 2);
  const LONG c = AddJunction(network.get(), 6, 1);
  // EIDs start at 1 and are counted per element type: the three junctions take 1 to 3 and the
  // edges below start at 1 again. An EID therefore means nothing without its type, which is why
  // the readings take both.
  EXPECT_EQ(std::vector<LONG>({a, b, c}), std::vector<LONG>({1, 2, 3}));
  EXPECT_EQ(AddEdge(network.get(), 7, 10, 0, a, b), 1);
  EXPECT_EQ(AddEdge(network.get(), 7, 11, 0, c, b), 2);
  EXPECT_EQ(AddEdge(network.get(), 7, 11, 1, b, b), 3);  // a loop: both ends at b

  network = Reload(std::move(network));
  ASSERT_TRUE(network);
  LONG count = 0;
  EXPECT_EQ(network->JunctionCount(&count), S_OK);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(network->EdgeCount(&count), S_OK);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(OwnerText(network.get(), 2, kJunction), "5/2/0");
  EXPECT_EQ(OwnerText(network.get(), 3, kEdge), "7/11/1");
  LONG from = 0, to = 0;
  EXPECT_EQ(network->EdgeEnds(2, &from, &to), S_OK);
  // Edge 2 was added from c to b, so its ends come back as (3, 2). They keep the direction given
  // and are not sorted by EID.
  EXPECT_EQ(std::make_pair(from, to), std::make_pair(c, b));
  EXPECT_EQ(network->EdgeJunctions(3, &from, &to), S_OK);
  EXPECT_EQ(std::make_pair(from, to), std::make_pair(b, b));
  // The flag tells which end of the edge sits at the junction: 0 its from end, 1 its to end. Edges
  // 1 (a to b) and 2 (c to b) both end at b, and the loop 3 is listed twice, as 3:0 and 3:1, so it
  // also counts twice in JunctionEdgeCount.
  EXPECT_EQ(EdgesAt(network.get(), b), (std::vector<std::string>{"1:1", "2:1", "3:0", "3:1"}));
  EXPECT_EQ(EdgesAt(network.get(), a), (std::vector<std::string>{"1:0"}));

  // The rows as another program reads them.
  const std::string n = std::to_string(id);
  // Rows opens a connection of its own while the network is still held, and SQLite shows another
  // connection only what has been committed.
  EXPECT_EQ(Rows("SELECT EID, USERCLASSID, USERID, USERSUBID FROM N_" + n + "_EDesc ORDER BY EID"),
            (std::vector<std::string>{"1|7|10|0", "2|7|11|0", "3|7|11|1"}));
  // Both element types share the _Desc table, so EID 1 appears twice, once with type 1 and once
  // with type 2. Its rows are told apart by EID and ELEMENTTYPE together.
  EXPECT_EQ(Rows("SELECT EID, ELEMENTTYPE, USERCLASSID, USERID FROM N_" + n + "_Desc ORDER BY ELEMENTTYPE, EID"),
            (std::vector<std::string>{"1|1|5|1", "2|1|5|2", "3|1|6|1", "1|2|7|10", "2|2|7|11", "3|2|7|11"}));
  EXPECT_EQ(Rows("SELECT Name, NetworkType FROM GDB_Networks WHERE ID = " + n), (std::vector<std::string>{"Water_Net|1"}));
  // An underscore matches any one character in LIKE, so it is escaped here. Unescaped, the pattern
  // for network 1 would also match N_12_JDesc and count another network's tables. The ten tables
  // are those of a network without weights.
  EXPECT_EQ(Rows("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name LIKE 'N\\_" + n + "\\_%' ESCAPE '\\'"),
            (std::vector<std::string>{"10"}));
}

// The two edges of feature 7/10 are added with sub ID 2 first and 1 second, so the order by EID
// and the order by sub ID differ and the checks can tell which one is used.
TEST_F(StoredLogicalNetworkTest, LookUpsByOwnerMatchAnySubIdAndListByEid) {
  Network network = Make();
  const LONG a = AddJunction(network.get(), 5, 1);
  const LONG b = AddJunction(network.get(), 5, 2);
  AddEdge(network.get(), 7, 10, 2, a, b);
  AddEdge(network.get(), 7, 10, 1, b, a);
  AddEdge(network.get(), 7, 12, 0, a, a);
  network = Reload(std::move(network));

  struct Case {
    LONG classId, userId, subId, type, eid;
    HRESULT answer;
  };
  // Sub ID -1 matches any sub ID, and the lowest EID wins: 7/10/-1 gives edge 1, whose sub ID is
  // 2, not edge 2 with sub ID 1. A miss answers S_FALSE and sets the EID to 0, and an owner looked
  // up under the other element type is a miss too.
  const Case cases[] = {
      {7, 10, 1, kEdge, 2, S_OK},    {7, 10, 2, kEdge, 1, S_OK},   {7, 10, -1, kEdge, 1, S_OK},
      {7, 10, 3, kEdge, 0, S_FALSE}, {7, 10, 1, kJunction, 0, S_FALSE}, {5, 2, -1, kJunction, 2, S_OK},
      {8, 1, -1, kEdge, 0, S_FALSE},
  };
  for (const Case& c : cases) {
    LONG eid = -1;
    EXPECT_EQ(network->ElementEID(c.classId, c.userId, c.subId, c.type, &eid), c.answer) << c.userId << "/" << c.subId;
    EXPECT_EQ(eid, c.eid) << c.userId << "/" << c.subId;
  }
  LONG count = 0;
  // The count takes no sub ID: it covers the whole feature, here the edges 7/10/2 and 7/10/1.
  EXPECT_EQ(network->FeatureElementCount(7, 10, kEdge, &count), S_OK);
  EXPECT_EQ(count, 2);
  ole::HeldRef<IEnumNetworkEID> list;
  IEnumNetworkEID* raw = nullptr;
  EXPECT_EQ(network->FeatureElements(7, 10, kEdge, &raw), S_OK);
  list.reset(raw);
  EXPECT_EQ(Walk(list.get()), (std::vector<LONG>{1, 2}));
  // A feature without elements still gets a list object, only an empty one. Walk calls Reset on it
  // without a null check, so a null list beside S_FALSE would crash here.
  EXPECT_EQ(network->FeatureElements(7, 99, kEdge, &raw), S_FALSE);
  list.reset(raw);
  EXPECT_EQ(Walk(list.get()), std::vector<LONG>());
  EXPECT_EQ(network->EnumerateElements(kEdge, &raw), S_OK);
  list.reset(raw);
  EXPECT_EQ(Walk(list.get()), (std::vector<LONG>{1, 2, 3}));
  const LONG chosen[] = {3, 1};
  // The list set here replaces what EnumerateElements gives for edges, in the order passed: 3
  // before 1, with edge 2 left out although it still exists.
  EXPECT_EQ(network->SetElementList(kEdge, 2, chosen), S_OK);
  EXPECT_EQ(network->EnumerateElements(kEdge, &raw), S_OK);
  list.reset(raw);
  EXPECT_EQ(Walk(list.get()), (std::vector<LONG>{3, 1}));
}

// The three edges form a ring a-b-c-a. After edge 2 and junction b are deleted, edge 1 has lost
// one end and edge 3 is untouched, which gives one edge of each kind to check after the reload.
TEST_F(StoredLogicalNetworkTest, DeletesKeepEidsAndCountsAndDetachEdgesFromADeletedJunction) {
  Network network = Make();
  const LONG a = AddJunction(network.get(), 5, 1);
  const LONG b = AddJunction(network.get(), 5, 2);
  const LONG c = AddJunction(network.get(), 5, 3);
  AddEdge(network.get(), 7, 1, 0, a, b);
  AddEdge(network.get(), 7, 2, 0, b, c);
  AddEdge(network.get(), 7, 3, 0, c, a);

  const LONG twice[] = {2, 2};
  EXPECT_EQ(network->DeleteElements(kEdge, 2, twice), S_OK);  // a repeated EID is deleted once
  // An empty list is no error, and its array pointer may then be null.
  EXPECT_EQ(network->DeleteElements(kEdge, 0, nullptr), S_OK);
  // Edge 1 still ends at b. The delete is not refused for that: the edge stays and its to end
  // becomes 0.
  EXPECT_EQ(network->DeleteElement(b, kJunction), S_OK);
  const LONG unknown[] = {3, 9};
  // Edge 3 exists and edge 9 does not. One unknown EID refuses the whole call, and the
  // ElementExists check on edge 3 after the reload proves that the valid one was not deleted on
  // the way.
  EXPECT_EQ(network->DeleteElements(kEdge, 2, unknown), E_INVALIDARG);  // nothing deleted
  EXPECT_EQ(network->DeleteElement(2, kEdge), E_INVALIDARG);            // already gone
  // The next EIDs follow the highest handed out, never a deleted one.
  EXPECT_EQ(AddJunction(network.get(), 5, 2), 4);

  network = Reload(std::move(network));
  LONG count = 0;
  EXPECT_EQ(network->JunctionCount(&count), S_OK);
  // The counts are the highest EIDs handed out, not the number of living elements: junctions 1, 3
  // and 4 remain but the count is 4, and edges 1 and 3 remain with a count of 3. A loop from 1 to
  // the count therefore meets deleted EIDs.
  EXPECT_EQ(count, 4);
  EXPECT_EQ(network->EdgeCount(&count), S_OK);
  EXPECT_EQ(count, 3);
  VARIANT_BOOL exists = VARIANT_TRUE;
  EXPECT_EQ(network->ElementExists(2, kEdge, &exists), S_OK);
  EXPECT_EQ(exists, VARIANT_FALSE);
  EXPECT_EQ(network->ElementExists(3, kEdge, &exists), S_OK);
  EXPECT_EQ(exists, VARIANT_TRUE);
  EXPECT_EQ(OwnerText(network.get(), b, kJunction), "-");
  EXPECT_EQ(OwnerText(network.get(), 4, kJunction), "5/2/0");
  LONG from = -1, to = -1;
  EXPECT_EQ(network->EdgeEnds(1, &from, &to), S_OK);
  EXPECT_EQ(std::make_pair(from, to), std::make_pair(a, LONG(0)));  // its to end was deleted
  // Edge 1 stays listed at a through its from end although its other end is gone. Losing one
  // junction does not detach the edge from the other.
  EXPECT_EQ(EdgesAt(network.get(), a), (std::vector<std::string>{"1:0", "3:1"}));
  EXPECT_EQ(EdgesAt(network.get(), c), (std::vector<std::string>{"3:0"}));
  LONG eid = -1;
  EXPECT_EQ(network->ElementEID(7, 2, 0, kEdge, &eid), S_FALSE);
}

// A repair makes a feature's new element before it deletes the old one, and deletes the elements
// it listed in one call, some of them gone already but still described.
TEST_F(StoredLogicalNetworkTest, ElementsOfOneOwnerAndDescriptionsOfGoneElementsAreDeleted) {
  // An owner need not be unique: `old` and `fresh` are both 5/1/0 for a while, so a load or an add
  // that insisted on one element per owner would break this sequence.
  Network network = Make();
  const LONG old = AddJunction(network.get(), 5, 1);
  const LONG fresh = AddJunction(network.get(), 5, 1);  // the same owner
  const LONG other = AddJunction(network.get(), 5, 2);
  network = Reload(std::move(network));  // both are stored and come back
  EXPECT_EQ(OwnerText(network.get(), old, kJunction), "5/1/0");
  EXPECT_EQ(OwnerText(network.get(), fresh, kJunction), "5/1/0");

  // `other`'s element deleted behind the descriptions' back: its description stays.
  LONG id = 0;
  network->ID(&id);
  const std::string n = "N_" + std::to_string(id);
  EXPECT_EQ(network->DeleteElement(other, kJunction), S_OK);
  network = Reload(std::move(network));
  // The network and the workspace are let go before the plain connection writes to the file.
  // Opening both again afterwards makes the network load the changed rows instead of answering
  // from what it read before.
  network.reset();
  workspace_ = nullptr;
  // This puts a _Desc row back for junction 3, which no longer exists as an element. An INSERT
  // gives no result rows, hence the empty vector.
  EXPECT_EQ(Rows("INSERT INTO " + n + "_Desc VALUES (" + std::to_string(other) + ", 1, 5, 2, 0)"),
            std::vector<std::string>());
  workspace_ = Open(path_);
  ASSERT_EQ(OpenNetwork(u"Water_Net", 1, &network), S_OK);

  // EID 1 is a living junction and EID 3 is only a leftover description. Both kinds are accepted
  // in one call, unlike an EID that is neither, which refuses the call as the next check shows.
  const LONG listed[] = {old, other};
  EXPECT_EQ(network->DeleteElements(kJunction, 2, listed), S_OK);
  const LONG unknown[] = {other};  // neither an element nor described any more
  EXPECT_EQ(network->DeleteElements(kJunction, 1, unknown), E_INVALIDARG);
  network = Reload(std::move(network));
  EXPECT_EQ(OwnerText(network.get(), old, kJunction), "-");
  EXPECT_EQ(OwnerText(network.get(), fresh, kJunction), "5/1/0");
  EXPECT_EQ(Rows("SELECT EID, USERID FROM " + n + "_Desc WHERE ELEMENTTYPE = 1 ORDER BY EID"),
            (std::vector<std::string>{std::to_string(fresh) + "|1"}));
  LONG eid = 0;
  // While both junctions lived, owner 5/1/0 had two matches. With `old` deleted the look-up must
  // land on `fresh`, not on the deleted EID and not on nothing.
  EXPECT_EQ(network->ElementEID(5, 1, 0, kJunction, &eid), S_OK);
  EXPECT_EQ(eid, fresh);
}

// A disabled state belongs to the EID, not to the owner. The edge g below gets the same owner as
// the deleted edge e, and must not inherit its state.
TEST_F(StoredLogicalNetworkTest, DisabledStatesComeBackAndOutliveNothing) {
  Network network = Make();
  const LONG a = AddJunction(network.get(), 5, 1);
  const LONG b = AddJunction(network.get(), 5, 2);
  const LONG e = AddEdge(network.get(), 7, 1, 0, a, b);
  const LONG f = AddEdge(network.get(), 7, 2, 0, b, a);
  EXPECT_EQ(network->SetDisabled(b, kJunction, VARIANT_TRUE), S_OK);
  EXPECT_EQ(network->SetDisabled(b, kJunction, VARIANT_TRUE), S_OK);  // again: no second row
  EXPECT_EQ(network->SetDisabled(e, kEdge, VARIANT_TRUE), S_OK);
  EXPECT_EQ(network->SetDisabled(f, kEdge, VARIANT_TRUE), S_OK);
  EXPECT_EQ(network->SetDisabled(f, kEdge, VARIANT_FALSE), S_OK);
  // Edge 9 was never made, so it is refused rather than given a status row that no element stands
  // behind.
  EXPECT_EQ(network->SetDisabled(9, kEdge, VARIANT_TRUE), E_INVALIDARG);
  // A disabled element deleted keeps its former owner; one made later starts enabled.
  EXPECT_EQ(network->DeleteElement(e, kEdge), S_OK);
  const LONG g = AddEdge(network.get(), 7, 1, 0, a, b);

  network = Reload(std::move(network));
  struct Case {
    LONG eid, type;
    HRESULT answer;
    VARIANT_BOOL disabled;
  };
  // The state asked for a deleted element is an error, yet the answer is still written: `disabled`
  // is preset to VARIANT_TRUE before each call, so the VARIANT_FALSE expected for e shows that the
  // call set it.
  const Case cases[] = {{a, kJunction, S_OK, VARIANT_FALSE}, {b, kJunction, S_OK, VARIANT_TRUE},
                        {f, kEdge, S_OK, VARIANT_FALSE},     {g, kEdge, S_OK, VARIANT_FALSE},
                        {e, kEdge, E_INVALIDARG, VARIANT_FALSE}};
  for (const Case& c : cases) {
    VARIANT_BOOL disabled = VARIANT_TRUE;
    EXPECT_EQ(network->GetDisabled(c.eid, c.type, &disabled), c.answer) << c.type << ":" << c.eid;
    EXPECT_EQ(disabled, c.disabled) << c.type << ":" << c.eid;
  }
  LONG id = 0;
  network->ID(&id);
  // An enabled element has no status row: f (edge 2) has none after being enabled again and g
  // (edge 3) never needed one. The one row left is that of the deleted edge 1, still marked
  // disabled and now carrying its former owner 7/1.
  EXPECT_EQ(Rows("SELECT EID, DISABLED, DELETEDCLASSID, DELETEDUSERID FROM N_" + std::to_string(id) +
                 "_EStatus ORDER BY EID"),
            (std::vector<std::string>{"1|1|7|1"}));
  // This delete runs on a reloaded network, so b's disabled state came from the file and not from
  // the SetDisabled call above. Its row still has to receive the former owner 5/2.
  EXPECT_EQ(network->DeleteElement(b, kJunction), S_OK);
  network = Reload(std::move(network));
  EXPECT_EQ(OwnerText(network.get(), b, kJunction), "-");
  EXPECT_EQ(Rows("SELECT EID, DISABLED, DELETEDCLASSID, DELETEDUSERID FROM N_" + std::to_string(id) + "_JStatus"),
            (std::vector<std::string>{"2|1|5|2"}));
}

TEST_F(StoredLogicalNetworkTest, RefusedAddsChangeNothing) {
  Network network = Make();
  const LONG a = AddJunction(network.get(), 5, 1);
  AddEdge(network.get(), 7, 1, 0, a, a);
  struct Case {
    const char* what;
    LONG type;  // of the add
    LONG descriptorType, classId, userId, subId, from, to;
  };
  // A descriptor type of 0 makes Owner leave the type unset, so those rows are refused for another
  // reason than a wrong type. Junction 2 does not exist since only a (1) was made, and 0 is what
  // an edge reads at a deleted end, so it cannot be given as one.
  const Case cases[] = {
      {"junction described as an edge", kJunction, kEdge, 5, 9, 0, 0, 0},
      {"edge described as a junction", kEdge, kJunction, 7, 9, 0, a, a},
      {"negative sub ID", kJunction, 0, 5, 9, -1, 0, 0},
      {"missing from junction", kEdge, 0, 7, 9, 0, 2, a},
      {"missing to junction", kEdge, 0, 7, 9, 0, a, 0},
  };
  for (const Case& c : cases) {
    LONG eid = -1;
    const auto owner = Owner(c.classId, c.userId, c.subId, c.descriptorType);
    const HRESULT hr =
        c.type == kJunction ? network->AddJunction(owner.get(), &eid) : network->AddEdge(owner.get(), c.from, c.to, &eid);
    EXPECT_EQ(hr, E_INVALIDARG) << c.what;
    // The EID was preset to -1, so 0 shows that a refused add overwrites it and leaves the caller
    // no stale number.
    EXPECT_EQ(eid, 0) << c.what;
    EXPECT_FALSE(PendingError().empty()) << c.what;
  }
  network = Reload(std::move(network));
  LONG junctions = 0, edges = 0;
  network->JunctionCount(&junctions);
  network->EdgeCount(&edges);
  // The counts are the highest EIDs handed out, so 1 and 1 after five refusals show that a refused
  // add does not even use up an EID.
  EXPECT_EQ(std::make_pair(junctions, edges), std::make_pair(LONG(1), LONG(1)));
}

TEST_F(StoredLogicalNetworkTest, NamesAreRecordedOnceAndOpenedOnlyAsRecorded) {
  Network network = Make(u"Water_Net", 1);
  StoredLogicalNetwork* raw = nullptr;
  // The type differs from the recorded network's (0 against 1) and so does the case, yet the name
  // counts as taken. Names are unique across types, ignoring case.
  EXPECT_EQ(StoredLogicalNetwork::MakeNew(workspace_.Get(), BString(u"WATER_NET"), 0, Variant(), Variant(), &raw),
            E_INVALIDARG);
  EXPECT_EQ(raw, nullptr);
  EXPECT_EQ(StoredLogicalNetwork::MakeNew(workspace_.Get(), BString(u""), 0, Variant(), Variant(), &raw), E_INVALIDARG);
  EXPECT_EQ(StoredLogicalNetwork::MakeNew(workspace_.Get(), BString(u"Other"), 2, Variant(), Variant(), &raw),
            E_INVALIDARG);
  // The single row is that of Water_Net: the three refusals above wrote no record, not even for
  // the new name with the bad type.
  EXPECT_EQ(Rows("SELECT count(*) FROM GDB_Networks"), (std::vector<std::string>{"1"}));
  network.reset();
  Network opened;
  EXPECT_EQ(OpenNetwork(u"water_net", 1, &opened), S_OK);  // names match ignoring case
  // The name is right but the type is not the recorded one. `opened` still holds the network from
  // the line before, and OpenNetwork clears it on failure, which the next check relies on.
  EXPECT_EQ(OpenNetwork(u"Water_Net", 0, &opened), E_INVALIDARG);
  EXPECT_FALSE(opened);
  EXPECT_EQ(OpenNetwork(u"Gas_Net", 1, &opened), E_INVALIDARG);
  // A second network gets its own ID and tables; the creation parameters land in its row.
  EXPECT_EQ(StoredLogicalNetwork::MakeNew(workspace_.Get(), BString(u"Gas_Net"), 0, Variant(3), Variant(-1), &raw), S_OK);
  Network gas(raw);
  LONG id = 0;
  gas->ID(&id);
  // The row shows where the arguments went: type 0 into NetworkType and the first creation
  // parameter, 3, into IndexType.
  EXPECT_EQ(Rows("SELECT Name, NetworkType, IndexType, Normalized FROM GDB_Networks WHERE ID = " + std::to_string(id)),
            (std::vector<std::string>{"Gas_Net|0|3|0"}));
}

TEST_F(StoredLogicalNetworkTest, AFailingWriteIsUndoneRowByRowInsideOrOutsideATransaction) {
  // Each round needs a name of its own, because the first round's network stays recorded in the
  // same file. The second one gets another ID and its own tables, so the first round's dropped
  // table does not affect it.
  for (const bool outer : {false, true}) {
    SCOPED_TRACE(outer ? "inside the caller's transaction" : "on its own");
    Network network = Make(outer ? u"Inner_Net" : u"Outer_Net");
    LONG id = 0;
    network->ID(&id);
    const std::u16string n = Wide(std::to_string(id));
    const LONG a = AddJunction(network.get(), 5, 1);
    // Without its description table every add fails at its second row.
    ASSERT_EQ(Execute((u"DROP TABLE N_" + n + u"_Desc").c_str()), S_OK);
    auto transactions = As<IWorkspaceTransactions>(workspace_);
    // With the caller's transaction open, each failed call has to take back its own rows. Anything
    // it left half written would be made permanent by the commit further down.
    if (outer) {
      ASSERT_EQ(transactions->StartTransaction(), S_OK);
    }
    LONG eid = -1;
    EXPECT_TRUE(FAILED(network->AddJunction(Owner(5, 2, 0).get(), &eid)));
    EXPECT_EQ(eid, 0);
    EXPECT_TRUE(FAILED(network->AddEdge(Owner(7, 1, 0).get(), a, a, &eid)));
    // A delete has to remove the description as well, so it fails like the adds do. Junction a
    // must then stay whole, in memory as well as in the file.
    EXPECT_TRUE(FAILED(network->DeleteElement(a, kJunction)));
    if (outer) {
      // The commit has to succeed, which also shows that the failed calls did not end or roll back
      // the transaction that belongs to the caller.
      ASSERT_EQ(transactions->CommitTransaction(), S_OK);
    }
    LONG count = 0;
    network->JunctionCount(&count);
    // The count and the owner are asked of the same object, without a reload, while the Rows
    // checks after them read the file. Together they show that memory and file were both put back.
    EXPECT_EQ(count, 1);
    EXPECT_EQ(OwnerText(network.get(), a, kJunction), "5/1/0");
    const std::string table = "N_" + std::to_string(id);
    EXPECT_EQ(Rows("SELECT EID FROM " + table + "_JDesc"), (std::vector<std::string>{"1"}));
    EXPECT_EQ(Rows("SELECT count(*) FROM " + table + "_EDesc"), (std::vector<std::string>{"0"}));
    EXPECT_EQ(Rows("SELECT count(*) FROM " + table + "_JStatus"), (std::vector<std::string>{"0"}));
    // Property 1 holds the junction count and property 2 the edge count. A failed add that had
    // already raised its count would leave 2 or 1 here.
    EXPECT_EQ(Rows("SELECT PROPERTY, VALUE FROM " + table + "_Props ORDER BY PROPERTY"),
              (std::vector<std::string>{"1|1", "2|0"}));
  }
}

// A network whose tables cannot all be made leaves no row and no table behind, whether it runs its
// own transaction or the caller's is open.
TEST_F(StoredLogicalNetworkTest, AFailedCreationLeavesNothingBehind) {
  // Whatever ID the network gets, one of its tables is taken already.
  for (int id = 1; id <= 3; ++id)
    ASSERT_EQ(Execute((u"CREATE TABLE N_" + Wide(std::to_string(id)) + u"_JDesc (x INTEGER)").c_str()), S_OK);
  auto transactions = As<IWorkspaceTransactions>(workspace_);
  // Both rounds use the same name in the same file. The second can only fail for the intended
  // reason if the first left no record of the name.
  for (const bool outer : {false, true}) {
    SCOPED_TRACE(outer ? "inside the caller's transaction" : "on its own");
    if (outer) {
      ASSERT_EQ(transactions->StartTransaction(), S_OK);
    }
    StoredLogicalNetwork* raw = nullptr;
    EXPECT_TRUE(FAILED(StoredLogicalNetwork::MakeNew(workspace_.Get(), BString(u"Water_Net"), 1, Variant(), Variant(), &raw)));
    EXPECT_EQ(raw, nullptr);
    EXPECT_FALSE(PendingError().empty());
    if (outer) {
      ASSERT_EQ(transactions->CommitTransaction(), S_OK);
    }
    EXPECT_EQ(Rows("SELECT count(*) FROM GDB_Networks"), (std::vector<std::string>{"0"}));
    // Only the three tables made by the test may remain. A network table created before the taken
    // name was reached, say N_1_EDesc, would show up in this list.
    EXPECT_EQ(Rows("SELECT name FROM sqlite_master WHERE name LIKE 'N\\_%' ESCAPE '\\' ORDER BY name"),
              (std::vector<std::string>{"N_1_JDesc", "N_2_JDesc", "N_3_JDesc"}));
  }
}

// A weight value whose row cannot be written back leaves the value it replaced, in the table and in
// memory, whether the network runs its own transaction or the caller's is open.
TEST_F(StoredLogicalNetworkTest, AFailingWeightValueKeepsTheValueItWouldReplace) {
  for (const bool outer : {false, true}) {
    SCOPED_TRACE(outer ? "inside the caller's transaction" : "on its own");
    Network network = Make(outer ? u"Inner_Net" : u"Outer_Net");
    LONG id = 0, weight = -1;
    network->ID(&id);
    const LONG a = AddJunction(network.get(), 5, 1);
    ASSERT_EQ(network->AddWeight(BString(u"Cost"), 4, 0, &weight), S_OK);
    ASSERT_EQ(network->SetWeightValue(a, kJunction, weight, Variant(1.5)), S_OK);
    // The table now refuses values of 100 or more.
    const std::u16string table = u"N_" + Wide(std::to_string(id)) + u"_J0";
    // The CHECK is written into CREATE TABLE, so the table is dropped and made again. Its name
    // ends in J0 because it holds the junction values of weight 0, the first weight of this
    // network.
    ASSERT_EQ(Execute((u"DROP TABLE " + table).c_str()), S_OK);
    ASSERT_EQ(Execute((u"CREATE TABLE " + table + u" (EID INTEGER NOT NULL UNIQUE, VALUE REAL CHECK (VALUE < 100))").c_str()),
              S_OK);
    // The value goes back in by hand because the network in memory still holds 1.5 for junction 1.
    // File and memory must agree before the failing write.
    ASSERT_EQ(Execute((u"INSERT INTO " + table + u" VALUES (1, 1.5)").c_str()), S_OK);
    auto transactions = As<IWorkspaceTransactions>(workspace_);
    if (outer) {
      ASSERT_EQ(transactions->StartTransaction(), S_OK);
    }
    // 200 breaks VALUE < 100, while the old 1.5 meets it and can be written back. A value that
    // only replaced the row in part would leave the table without any row for junction 1.
    EXPECT_TRUE(FAILED(network->SetWeightValue(a, kJunction, weight, Variant(200.0))));
    if (outer) {
      ASSERT_EQ(transactions->CommitTransaction(), S_OK);
    }
    Variant value;
    EXPECT_EQ(network->GetWeightValue(a, kJunction, weight, &value), S_OK);
    EXPECT_EQ(value.vt, VT_R8);
    // 1.5 has an exact binary form, so comparing for equality is sound here.
    EXPECT_EQ(value.dblVal, 1.5);
    EXPECT_EQ(Rows("SELECT EID, VALUE FROM " + Utf16ToUtf8(table)), (std::vector<std::string>{"1|1.5"}));
  }
}

// The network has one junction, one loop edge and one weight, so the UPDATE statements below that
// lack a WHERE change exactly one row each.
TEST_F(StoredLogicalNetworkTest, StoredValuesOutOfRangeAreRefusedOnLoad) {
  Network network = Make();
  LONG id = 0;
  network->ID(&id);
  const LONG a = AddJunction(network.get(), 5, 1);
  AddEdge(network.get(), 7, 1, 0, a, a);
  LONG weight = -1;
  ASSERT_EQ(network->AddWeight(BString(u"W"), 2, 0, &weight), S_OK);
  network.reset();
  const std::string n = "N_" + std::to_string(id);
  struct Case {
    const char* what;
    std::string breaks, mends;
  };
  // Each case breaks one limit set by the rest of the data. With a junction count of 1, EID 5 and
  // an edge end at 3 point past the last junction. With a single weight, whose ID is 0, the ID 1
  // is out of range. Each `mends` restores the original value, so the cases do not build on each
  // other.
  const Case cases[] = {
      {"a count beyond the rows", "UPDATE " + n + "_Props SET VALUE = 2000000000 WHERE PROPERTY = 1",
       "UPDATE " + n + "_Props SET VALUE = 1 WHERE PROPERTY = 1"},
      {"a negative count", "UPDATE " + n + "_Props SET VALUE = -1 WHERE PROPERTY = 2",
       "UPDATE " + n + "_Props SET VALUE = 1 WHERE PROPERTY = 2"},
      {"an EID beyond the count", "UPDATE " + n + "_JDesc SET EID = 5", "UPDATE " + n + "_JDesc SET EID = 1"},
      {"an edge end at no junction", "UPDATE " + n + "_ETopo SET TOEID = 3", "UPDATE " + n + "_ETopo SET TOEID = 1"},
      {"a weight type out of range", "UPDATE GDB_NetWeights SET WeightType = 7",
       "UPDATE GDB_NetWeights SET WeightType = 2"},
      {"a weight ID out of range", "UPDATE GDB_NetWeights SET WeightID = 1", "UPDATE GDB_NetWeights SET WeightID = 0"},
      {"an EID of 0", "UPDATE " + n + "_EDesc SET EID = 0", "UPDATE " + n + "_EDesc SET EID = 1"},
  };
  for (const Case& c : cases) {
    workspace_ = nullptr;
    EXPECT_EQ(Rows(c.breaks), std::vector<std::string>()) << c.what;
    workspace_ = Open(path_);
    // Declared inside the loop so that the network opened at the end of a pass is released before
    // the next pass closes the workspace.
    Network opened;
    // Bad stored data answers E_UNEXPECTED, whereas a wrong name or type passed by the caller
    // answers E_INVALIDARG. Callers can tell a damaged network from a mistaken request.
    EXPECT_EQ(OpenNetwork(u"Water_Net", 1, &opened), E_UNEXPECTED) << c.what;
    EXPECT_FALSE(opened);
    EXPECT_FALSE(PendingError().empty()) << c.what;
    workspace_ = nullptr;
    EXPECT_EQ(Rows(c.mends), std::vector<std::string>()) << c.what;
    workspace_ = Open(path_);
    // The mended file must open again. This shows that the refusal came from the one broken value,
    // and it gives the next case a good file to start from.
    EXPECT_EQ(OpenNetwork(u"Water_Net", 1, &opened), S_OK) << c.what;
  }
}

// Random adds, deletes and changes (fixed seed) against a model: owners, ends, disabled states and
// one weight's values by EID.
TEST_F(StoredLogicalNetworkTest, RandomChangesMatchAModelBeforeAndAfterAReopen) {
  Network network = Make();
  // For junctions `from` and `to` stay 0 and are not compared. The weight -1 can stand for no
  // value because the values drawn below run from 0 to 124.875.
  struct ModelElement {
    LONG classId, userId, subId, from, to;
    bool disabled = false;
    double weight = -1;  // -1: none stored
  };
  LONG weightId = -1;
  ASSERT_EQ(network->AddWeight(BString(u"Cost"), 4, 0, &weightId), S_OK);
  std::map<LONG, ModelElement> junctions, edges;
  // Indexed by type - 1: junctions at 0, edges at 1. Deletes do not lower these, because the
  // network's counts do not go down either.
  LONG highest[2] = {0, 0};
  // The generator's numbers are fixed by the C++ standard for a given seed, but the results of
  // uniform_int_distribution are not. A failing run repeats with the same standard library and may
  // take other steps with another.
  std::mt19937 random(44);
  // Every element gets a user ID of its own. The look-up by owner in `check` has one right answer
  // only because of this, since with shared owners it could return another EID.
  LONG nextUser = 1;
  const auto check = [&](StoredLogicalNetwork* n) {
    LONG count = 0;
    n->JunctionCount(&count);
    EXPECT_EQ(count, highest[0]);
    n->EdgeCount(&count);
    EXPECT_EQ(count, highest[1]);
    for (LONG type : {kJunction, kEdge}) {
      const auto& model = type == kJunction ? junctions : edges;
      // The loop covers each EID handed out, not just those in the model, so that deleted elements
      // are seen to have no owner.
      for (LONG eid = 1; eid <= highest[type - 1]; ++eid) {
        const auto found = model.find(eid);
        const std::string expected = found == model.end() ? "-"
                                                          : std::to_string(found->second.classId) + "/" +
                                                                std::to_string(found->second.userId) + "/" +
                                                                std::to_string(found->second.subId);
        ASSERT_EQ(OwnerText(n, eid, type), expected) << type << ":" << eid;
        if (type == kEdge && found != model.end()) {
          LONG from = -1, to = -1;
          n->EdgeEnds(eid, &from, &to);
          ASSERT_EQ(std::make_pair(from, to), std::make_pair(found->second.from, found->second.to)) << eid;
        }
        if (found != model.end()) {
          VARIANT_BOOL disabled = VARIANT_FALSE;
          n->GetDisabled(eid, type, &disabled);
          ASSERT_EQ(disabled == VARIANT_TRUE, found->second.disabled) << type << ":" << eid;
          Variant weight;
          n->GetWeightValue(eid, type, weightId, &weight);
          // A missing value does not come back as VT_R8 and is mapped to -1, the model's mark for
          // none. The values are multiples of 1/8, which a double holds exactly, so they can be
          // compared for equality.
          ASSERT_EQ(weight.vt == VT_R8 ? weight.dblVal : -1.0, found->second.weight) << type << ":" << eid;
          LONG back = 0;
          n->ElementEID(found->second.classId, found->second.userId, found->second.subId, type, &back);
          ASSERT_EQ(back, eid);
        }
      }
    }
    // The edges at each junction: the model's edges by EID, from end before to end.
    for (const auto& [junction, unused] : junctions) {
      std::vector<std::string> expected;
      for (const auto& [edge, e] : edges) {
        // Two separate tests and no else, because a loop has both ends at the junction: edge 3
        // from b to b gives 3:0 and then 3:1. The map walks the edges by EID, which gives the
        // order the network has to match.
        if (e.from == junction) expected.push_back(std::to_string(edge) + ":0");
        if (e.to == junction) expected.push_back(std::to_string(edge) + ":1");
      }
      ASSERT_EQ(EdgesAt(n, junction), expected) << junction;
    }
  };
  // The model must not be empty: size() - 1 would wrap around to a huge number. The branches below
  // see to that, since a junction is added while there are fewer than two, and edges are picked
  // only after a test that there are some.
  const auto pick = [&](const std::map<LONG, ModelElement>& model) {
    auto it = model.begin();
    std::advance(it, std::uniform_int_distribution<size_t>(0, model.size() - 1)(random));
    return it->first;
  };
  for (int step = 0; step < 300; ++step) {
    // Of the 14 actions, 0 to 3 add a junction, 4 to 7 an edge, 8 deletes an edge, 9 a junction,
    // 10 and 11 switch a disabled state, and 12 and 13 set a weight. Adds outnumber deletes four
    // to one, so the network grows over the 300 steps.
    const int action = std::uniform_int_distribution<int>(0, 13)(random);
    if (action < 4 || junctions.size() < 2) {
      const LONG user = nextUser++;
      junctions[AddJunction(network.get(), 5, user)] = {5, user, 0, 0, 0};
      ++highest[0];
    } else if (action < 8) {
      // The two ends are drawn independently, so from and to can be the same junction and loops
      // are tested too.
      const LONG from = pick(junctions), to = pick(junctions);
      const LONG user = nextUser++, sub = LONG(random() % 3);
      edges[AddEdge(network.get(), 7, user, sub, from, to)] = {7, user, sub, from, to};
      ++highest[1];
    } else if (action >= 12) {
      // The condition groups as (action == 12 || edges.empty()), so action 13 changes an edge
      // unless there is none, and then a junction.
      auto& model = action == 12 || edges.empty() ? junctions : edges;
      const LONG type = &model == &junctions ? kJunction : kEdge;
      const LONG eid = pick(model);
      ModelElement& element = model[eid];
      // A quarter of the changes clear the value.
      element.weight = random() % 4 == 0 ? -1 : double(random() % 1000) / 8;
      // The model's -1 is passed on as an empty Variant, which clears the stored value. Passing -1
      // itself would store a real number.
      ASSERT_EQ(network->SetWeightValue(eid, type, weightId, element.weight < 0 ? Variant() : Variant(element.weight)),
                S_OK);
    } else if (action >= 10) {
      auto& model = action == 10 || edges.empty() ? junctions : edges;
      const LONG type = &model == &junctions ? kJunction : kEdge;
      const LONG eid = pick(model);
      ModelElement& element = model[eid];
      // The state is flipped rather than set, so an element picked twice is disabled and then
      // enabled again, which tests the removal of its status too.
      element.disabled = !element.disabled;
      ASSERT_EQ(network->SetDisabled(eid, type, element.disabled ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
    } else if (action == 8 && !edges.empty()) {
      const LONG eid = pick(edges);
      ASSERT_EQ(network->DeleteElement(eid, kEdge), S_OK);
      edges.erase(eid);
    } else if (!junctions.empty()) {
      // Reached by action 9, and by action 8 while there are no edges to delete.
      const LONG eid = pick(junctions);
      ASSERT_EQ(network->DeleteElement(eid, kJunction), S_OK);
      junctions.erase(eid);
      // The model follows the network's rule: edges at a deleted junction live on with that end at
      // 0. An edge that loses both ends stays as well, reading (0, 0).
      for (auto& [edge, e] : edges) {
        if (e.from == eid) e.from = 0;
        if (e.to == eid) e.to = 0;
      }
    }
  }
  // The first check compares the object that made the changes, the second one loaded from the
  // file. A failure in the second alone means a change was right in memory but stored or loaded
  // wrongly.
  check(network.get());
  network = Reload(std::move(network));
  ASSERT_TRUE(network);
  check(network.get());
}

// The schema rows: registered classes with their roles and enabled fields, weights with their
// fields, read back in a fresh workspace, found by the dictionary and dropped with the network.
TEST_F(StoredLogicalNetworkTest, ClassesAndWeightsComeBackAndTheDictionaryListsTheirTables) {
  Network network = Make();
  LONG id = 0;
  network->ID(&id);
  IUnknown* classObject = nullptr;
  EXPECT_EQ(network->RegisterUserClass(12, &classObject), S_OK);
  // The object handed out describes the class registered.
  ASSERT_NE(classObject, nullptr);
  // `described` holds the class object while QueryInterface adds a reference of its own for
  // userClass. That second reference is the one released by hand below.
  ole::HeldRef<IUnknown> described(classObject);
  INetworkUserClass* userClass = nullptr;
  ASSERT_EQ(classObject->QueryInterface(IID_INetworkUserClass, reinterpret_cast<void**>(&userClass)), S_OK);
  LONG classId = 0, networkId = 0;
  EXPECT_EQ(userClass->ClassID(&classId), S_OK);
  EXPECT_EQ(userClass->NetworkID(&networkId), S_OK);
  userClass->Release();
  EXPECT_EQ(classId, 12);
  EXPECT_EQ(networkId, id);
  // Registering a class again succeeds without adding it twice, as the count of 2 after the reload
  // shows. The object argument may be null when the caller does not want it.
  EXPECT_EQ(network->RegisterUserClass(12, nullptr), S_OK);  // once
  EXPECT_EQ(network->RegisterUserClass(14, nullptr), S_OK);
  EXPECT_EQ(network->SetEnabledField(12, BString(u"Enabled")), S_OK);
  EXPECT_EQ(network->SetAncillaryRole(14, 1, BString(u"AncillaryRole")), S_OK);
  EXPECT_EQ(network->SetEnabledField(14, BString(u"Enabled")), S_OK);
  LONG weight = -1;
  EXPECT_EQ(network->AddWeight(BString(u"Length"), 4, 0, &weight), S_OK);
  // Weight IDs start at 0 and follow the order of adding. The associations below and the table
  // names _J0 and _J1 use these numbers.
  EXPECT_EQ(weight, 0);
  EXPECT_EQ(network->AddWeight(BString(u"Phases"), 1, 3, &weight), S_OK);
  EXPECT_EQ(weight, 1);
  EXPECT_EQ(network->AddWeightAssociation(0, BString(u"Mains"), BString(u"Shape_Length")), S_OK);
  // The apostrophe is deliberate: pasted unescaped into an SQL text it would end the string early.
  // The name has to come back from the file unchanged.
  EXPECT_EQ(network->AddWeightAssociation(1, BString(u"Mains"), BString(u"Phase's")), S_OK);

  struct Refused {
    const char* what;
    HRESULT answer;
  };
  // The calls run while the array is being filled, in the order written, so all of them are done
  // before the loop below compares the answers. The class and weight counts after the reload then
  // show that none of them left anything behind.
  const Refused refused[] = {
      {"role of a class not registered", network->SetAncillaryRole(99, 1, BString(u"F"))},
      {"enabled field without a name", network->SetEnabledField(12, BString(u""))},
      {"weight name taken", network->AddWeight(BString(u"LENGTH"), 2, 0, &weight)},
      {"weight type 5", network->AddWeight(BString(u"X"), 5, 0, &weight)},
      {"bit gate of 0 bits", network->AddWeight(BString(u"X"), 1, 0, &weight)},
      {"bit gate of 33 bits", network->AddWeight(BString(u"X"), 1, 33, &weight)},
      {"association of an unknown weight", network->AddWeightAssociation(2, BString(u"T"), BString(u"F"))},
      {"association without a field", network->AddWeightAssociation(0, BString(u"T"), BString(u""))},
  };
  for (const Refused& r : refused) EXPECT_EQ(r.answer, E_INVALIDARG) << r.what;

  network = Reload(std::move(network));
  LONG count = 0;
  EXPECT_EQ(network->ElementClassCount(&count), S_OK);
  EXPECT_EQ(count, 2);
  std::vector<std::string> classes;
  for (LONG i = 0; i < count; ++i) {
    LONG classId = 0, role = -1;
    BSTR roleField = nullptr, enabledField = nullptr;
    EXPECT_EQ(network->ElementClassID(i, &classId), S_OK);
    EXPECT_EQ(network->ElementClassInfo(i, &role, &roleField, &enabledField), S_OK);
    classes.push_back(std::to_string(classId) + ":" + std::to_string(role) + ":" + Utf16ToUtf8(Take(roleField)) + ":" +
                      Utf16ToUtf8(Take(enabledField)));
  }
  EXPECT_EQ(classes, (std::vector<std::string>{"12:0::Enabled", "14:1:AncillaryRole:Enabled"}));
  LONG role = -1;
  BSTR field = nullptr;
  // Class 12 is registered but has no role, so the answer is S_FALSE. A class that is not
  // registered at all, like 99 below, is an error instead.
  EXPECT_EQ(network->AncillaryRoleField(12, &role, &field), S_FALSE);
  EXPECT_EQ(network->AncillaryRoleField(14, &role, &field), S_OK);
  EXPECT_EQ(std::make_pair(role, Take(field)), std::make_pair(LONG(1), std::u16string(u"AncillaryRole")));
  EXPECT_EQ(network->EnabledFieldName(14, &field), S_OK);
  EXPECT_EQ(Take(field), u"Enabled");
  EXPECT_EQ(network->EnabledFieldName(99, &field), E_INVALIDARG);
  EXPECT_EQ(network->WeightCount(&count), S_OK);
  EXPECT_EQ(count, 2);
  LONG type = -1, bits = -1;
  EXPECT_EQ(network->WeightInfo(1, &field, &type, &bits), S_OK);
  EXPECT_EQ(Take(field), u"Phases");
  EXPECT_EQ(std::make_pair(type, bits), std::make_pair(LONG(1), LONG(3)));
  EXPECT_EQ(network->WeightInfo(2, &field, &type, &bits), E_INVALIDARG);

  const std::string n = std::to_string(id);
  EXPECT_EQ(Rows("SELECT WeightID, TableName, FieldName FROM GDB_NetWeightAsocs WHERE NetworkID = " + n +
                 " ORDER BY WeightID"),
            (std::vector<std::string>{"0|Mains|Shape_Length", "1|Mains|Phase's"}));
  network.reset();
  StringArray tables;
  EXPECT_EQ(ListLogicalNetworkWeightTables(workspace_.Get(), id, &tables), S_OK);
  // Each weight has one table for junctions and one for edges, so two weights make four: _J0, _E0,
  // _J1 and _E1.
  EXPECT_EQ(tables.Count(), 4);
  const std::string weightTables = "SELECT name FROM sqlite_master WHERE type = 'table' AND name IN ('N_" + n +
                                   "_J0', 'N_" + n + "_E0', 'N_" + n + "_J1', 'N_" + n + "_E1') ORDER BY name";
  EXPECT_EQ(Rows(weightTables).size(), 4u);
  EXPECT_EQ(DropGeometricNetworkTables(workspace_.Get(), BString(u"Water_Net")), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(Rows(weightTables), std::vector<std::string>());
}

// Weight values kept in each weight's type, per element type, cleared by an empty value, refused
// when they do not fit, and read back in a fresh workspace.
TEST_F(StoredLogicalNetworkTest, WeightValuesKeepTheirTypeAcrossAReopen) {
  Network network = Make();
  const LONG a = AddJunction(network.get(), 5, 1);
  const LONG b = AddJunction(network.get(), 5, 2);
  const LONG e = AddEdge(network.get(), 7, 1, 0, a, b);
  // The weights get the IDs 0 to 4 in the order added, so the weight 5 used below is the first
  // that does not exist.
  LONG none = -1, gate = -1, count = -1, single = -1, length = -1;
  ASSERT_EQ(network->AddWeight(BString(u"None"), 0, 0, &none), S_OK);
  ASSERT_EQ(network->AddWeight(BString(u"Gate"), 1, 3, &gate), S_OK);
  ASSERT_EQ(network->AddWeight(BString(u"Count"), 2, 0, &count), S_OK);
  ASSERT_EQ(network->AddWeight(BString(u"Single"), 3, 0, &single), S_OK);
  ASSERT_EQ(network->AddWeight(BString(u"Length"), 4, 0, &length), S_OK);

  struct Set {
    LONG eid, type, weight;
    Variant value;
    HRESULT answer;
  };
  // A gate of 3 bits holds 0 to 7, so 7 fits while 8 and -1 do not. Values are converted to the
  // weight's type where they can be: the text 2.5 to a single and 7.0 to the integer 7, but not
  // the text x. A weight of type 0 takes no value.
  const Set sets[] = {
      {e, kEdge, length, Variant(12.625), S_OK},       {e, kEdge, single, Variant(u"2.5"), S_OK},
      {e, kEdge, count, Variant(7.0), S_OK},           {e, kEdge, gate, Variant(5), S_OK},
      {a, kJunction, length, Variant(0.1), S_OK},      {a, kJunction, count, Variant(3), S_OK},
      {a, kJunction, count, Variant(), S_OK},          // cleared again
      {b, kJunction, gate, Variant(7), S_OK},          {b, kJunction, gate, Variant(8), E_INVALIDARG},
      {b, kJunction, gate, Variant(-1), E_INVALIDARG}, {b, kJunction, none, Variant(1), E_INVALIDARG},
      {b, kJunction, count, Variant(u"x"), E_INVALIDARG}, {b, kJunction, 5, Variant(1), E_INVALIDARG},
      {9, kJunction, count, Variant(1), E_INVALIDARG},
  };
  // The order of the rows matters: junction a's count is set to 3 and then cleared, and junction
  // b's gate is set to 7 before 8 and -1 are refused. The reload must then find no value for the
  // one and still 7 for the other.
  for (const Set& set : sets)
    EXPECT_EQ(network->SetWeightValue(set.eid, set.type, set.weight, set.value), set.answer)
        << set.type << ":" << set.eid << " weight " << set.weight;

  network = Reload(std::move(network));
  struct Get {
    LONG eid, type, weight;
    VARTYPE vt;
    double value;
  };
  // The type of the answer follows the weight: VT_I4 for gates and counts, VT_R4 for singles,
  // VT_R8 for doubles. An element without a value answers S_OK with VT_NULL. 0.1 has no exact
  // binary form, so it also shows that a double is stored without being rounded.
  const Get gets[] = {
      {e, kEdge, length, VT_R8, 12.625}, {e, kEdge, single, VT_R4, 2.5},     {e, kEdge, count, VT_I4, 7},
      {e, kEdge, gate, VT_I4, 5},        {a, kJunction, length, VT_R8, 0.1}, {a, kJunction, count, VT_NULL, 0},
      {b, kJunction, gate, VT_I4, 7},    {b, kJunction, none, VT_NULL, 0},   {b, kJunction, length, VT_NULL, 0},
  };
  for (const Get& get : gets) {
    Variant value;
    ASSERT_EQ(network->GetWeightValue(get.eid, get.type, get.weight, &value), S_OK);
    EXPECT_EQ(value.vt, get.vt) << get.type << ":" << get.eid << " weight " << get.weight;
    // Stays 0 for VT_NULL, which is what the rows without a value list.
    double number = 0;
    if (value.vt == VT_I4) number = value.lVal;
    if (value.vt == VT_R4) number = value.fltVal;
    if (value.vt == VT_R8) number = value.dblVal;
    EXPECT_EQ(number, get.value) << get.type << ":" << get.eid << " weight " << get.weight;
  }
  LONG id = 0;
  network->ID(&id);
  EXPECT_EQ(Rows("SELECT EID, VALUE FROM N_" + std::to_string(id) + "_E" + std::to_string(length)),
            (std::vector<std::string>{"1|12.625"}));
  // A deleted element's values are no longer read.
  EXPECT_EQ(network->DeleteElement(e, kEdge), S_OK);
  Variant value;
  // The edge is refused as an unknown element, rather than answered with VT_NULL as a living one
  // without a value would be.
  EXPECT_EQ(network->GetWeightValue(e, kEdge, length, &value), E_INVALIDARG);
}

// Through the geodatabase workspace: the component makes the network in the file, hands out the one
// object while it is held, loads it again in a fresh workspace, and the dictionary finds its record
// and drops every one of its tables.
TEST_F(StoredLogicalNetworkTest, TheWorkspaceMakesOpensAndTheDictionaryDropsTheNetwork) {
  auto container = As<ILogicalNetworkContainer>(workspace_);
  InterfacePtr<IDataset> made;
  ASSERT_EQ(container->CreateDefaultLogicalNetwork(BString(u"Water_Net"), 1, Variant(), made.Reset()), S_OK)
      << Utf16ToUtf8(PendingError());
  BSTR category = nullptr;
  EXPECT_EQ(made->Category(&category), S_OK);
  EXPECT_EQ(Take(category), u"Logical Network");
  auto edit = As<ILogicalNetworkEdit>(made);
  LONG a = 0, b = 0, e = 0;
  ASSERT_EQ(edit->AddJunction(Owner(5, 1, 0).get(), &a), S_OK);
  ASSERT_EQ(edit->AddJunction(Owner(5, 2, 0).get(), &b), S_OK);
  ASSERT_EQ(edit->AddEdge(Owner(7, 1, 0).get(), a, b, &e), S_OK);
  {
    // `again` and `twice` live in a block of their own, so their references are gone before the
    // network is released and the workspace reopened.
    InterfacePtr<IUnknown> again;
    ASSERT_EQ(container->OpenLogicalNetwork(BString(u"WATER_NET"), 1, 1, again.Reset()), S_OK);
    // COM requires an object to give the same IUnknown pointer each time it is asked for one, so
    // comparing these pointers tells whether both are the same object.
    EXPECT_EQ(again.Get(), As<IUnknown>(made).Get());
    // The network is held under this name, but the type still has to match the recorded one.
    // Finding the held object must not skip that check.
    EXPECT_EQ(container->OpenLogicalNetwork(BString(u"Water_Net"), 0, 1, again.Reset()), E_INVALIDARG);
    EXPECT_FALSE(again);
    InterfacePtr<IDataset> twice;
    EXPECT_EQ(container->CreateDefaultLogicalNetwork(BString(u"Water_Net"), 1, Variant(), twice.Reset()), E_INVALIDARG);
  }
  LONG id = 0;
  As<ILogicalNetworkIdentity>(made)->ID(&id);
  // `edit` and `made` refer to the same network, so both have to be let go before the reopen.
  edit = nullptr;
  made = nullptr;

  Reopen();
  container = As<ILogicalNetworkContainer>(workspace_);
  InterfacePtr<IUnknown> opened;
  ASSERT_EQ(container->OpenLogicalNetwork(BString(u"Water_Net"), 1, 1, opened.Reset()), S_OK)
      << Utf16ToUtf8(PendingError());
  LONG from = 0, to = 0;
  // The edge's ends were not asked for before the reopen, so they can only come from the rows
  // stored by AddEdge.
  EXPECT_EQ(As<ILogicalNetworkTopology>(opened)->EdgeEnds(e, &from, &to), S_OK);
  EXPECT_EQ(std::make_pair(from, to), std::make_pair(a, b));
  EXPECT_EQ(container->OpenLogicalNetwork(BString(u"Gas_Net"), 1, 1, opened.Reset()), E_INVALIDARG);

  LONG found = -1;
  EXPECT_EQ(FindLogicalNetworkID(workspace_.Get(), BString(u"Water_Net"), &found), S_OK);
  EXPECT_EQ(found, id);
  // There is no filter on the type here, so indexes named after the network are counted with its
  // tables. That gives 12 where the count of tables alone is 10, and lets the last check see that
  // the indexes went as well.
  const std::string tables =
      "SELECT count(*) FROM sqlite_master WHERE name LIKE 'N\\_" + std::to_string(id) + "\\_%' ESCAPE '\\'";
  EXPECT_EQ(Rows(tables), (std::vector<std::string>{"12"}));  // ten tables and two indexes
  EXPECT_EQ(DropGeometricNetworkTables(workspace_.Get(), BString(u"Water_Net")), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(Rows(tables), (std::vector<std::string>{"0"}));
}

// A plain TEST without the fixture: the list and the descriptor need no geodatabase file, only
// their class IDs.
TEST(NetworkEIDListTest, WalksForwardAndBackAndIsMadeByClassId) {
  auto builder = Create<INetworkEIDListBuilder>(CLSID_NetworkEIDList);
  ASSERT_TRUE(builder);
  auto list = As<IEnumNetworkEID>(builder);
  LONG eid = -1;
  // An empty list has no last element: the answer is S_FALSE and the EID is set to 0 instead of
  // keeping the -1.
  EXPECT_EQ(list->Last(&eid), S_FALSE);
  EXPECT_EQ(eid, 0);
  const LONG more[] = {7, 9};
  EXPECT_EQ(builder->Add(4), S_OK);
  EXPECT_EQ(builder->AddMany(2, more), S_OK);
  // A null array with a count of 1 is refused and adds nothing, so the count below is 3: the 4
  // added alone and the 7 and 9 added together.
  EXPECT_EQ(builder->AddMany(1, nullptr), E_POINTER);
  EXPECT_EQ(builder->SetElementType(3), E_INVALIDARG);
  LONG count = 0;
  EXPECT_EQ(list->Count(&count), S_OK);
  EXPECT_EQ(count, 3);
  // Next 4, 7, 9, then the end; Previous steps back over what Next gave.
  std::vector<std::pair<HRESULT, LONG>> walk;
  // Takes the method to call as a member pointer and records its result with the EID it wrote, so
  // the whole walk can be compared as one list.
  const auto step = [&](HRESULT (IEnumNetworkEID::*move)(LONG*)) {
    LONG at = -1;
    const HRESULT hr = (list.Get()->*move)(&at);
    walk.emplace_back(hr, at);
  };
  // Before the first Next there is nothing to step back to, so this gives S_FALSE and 0 and leaves
  // the position at the start, where the following Next still finds 4.
  step(&IEnumNetworkEID::Previous);
  step(&IEnumNetworkEID::Next);
  step(&IEnumNetworkEID::Next);
  // The list stands on 7, the element given last, and Previous moves to the one before it, 4. The
  // next Next then gives 7 again.
  step(&IEnumNetworkEID::Previous);
  step(&IEnumNetworkEID::Next);
  step(&IEnumNetworkEID::Next);
  step(&IEnumNetworkEID::Next);
  // Last works from beyond the end too: the Next before it had already run out with S_FALSE.
  step(&IEnumNetworkEID::Last);
  EXPECT_EQ(walk, (std::vector<std::pair<HRESULT, LONG>>{
                      {S_FALSE, 0}, {S_OK, 4}, {S_OK, 7}, {S_OK, 4}, {S_OK, 7}, {S_OK, 9}, {S_FALSE, 0}, {S_OK, 9}}));

  auto descriptor = Create<INetworkElementDescriptor>(CLSID_ElementDescriptor);
  ASSERT_TRUE(descriptor);
  // Type 0 cannot be set, yet a new descriptor reads 0, as the last check shows, so 0 means that
  // no type was given. The fixture's Owner skips the call for 0 for this reason.
  EXPECT_EQ(descriptor->SetElementType(0), E_INVALIDARG);
  descriptor->SetUserClassID(3);
  descriptor->SetUserSubID(2);
  // The values are set through one interface and read through another of the same object. The user
  // ID was left out and has to read 0.
  auto ids = As<INetworkElementUserIds>(descriptor);
  LONG values[4] = {-1, -1, -1, -1};
  ids->UserClassID(&values[0]);
  ids->UserID(&values[1]);
  ids->UserSubID(&values[2]);
  ids->ElementType(&values[3]);
  EXPECT_EQ(std::vector<LONG>(values, values + 4), (std::vector<LONG>{3, 0, 2, 0}));
}

}  // namespace
}  // namespace sqlite_test
