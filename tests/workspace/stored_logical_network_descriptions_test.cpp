// The feature descriptions of a stored logical network, kept apart from its elements: the feature
// look-ups read them, adds and deletes keep both, the description deletes touch the descriptions
// alone (in memory and in N_n_Desc, as a fresh workspace reads them), the refresh re-reads rows
// changed behind the network's back, and descriptions out of range are refused on load. Also the
// element list of SetElementList and the former owner of a deleted element.
#include <string>
#include <vector>

#include "logicalnet/logical_network_elements.h"
#include "workspace/stored_logical_network_fixture.h"

namespace sqlite_test {
namespace {

// Helpers that turn each look-up into plain values or texts a test can compare whole. They take
// the network as an argument because the tests replace theirs through Reload, and the same
// question is then asked of the network before and after. Out values start at -1, so an expected 0
// proves that the call wrote it.
class NetworkDescriptionsTest : public StoredLogicalNetworkTest {
 protected:
  // Network `network`'s descriptions of `type` for the class, as "user/sub:eid" texts.
  static std::vector<std::string> Described(StoredLogicalNetwork* network, LONG type, LONG classId,
                                            std::vector<LONG> objectIds = {}, bool wholeClass = true) {
    IElementDescriptionList* raw = nullptr;
    // A whole-class query passes a null ID pointer with the count of the empty default list, 0.
    // With wholeClass false the IDs go in as given, and the texts keep the order of the answer, so
    // callers check order as well as content.
    EXPECT_EQ(network->QueryFeatureElements(type, classId, LONG(objectIds.size()),
                                            wholeClass ? nullptr : objectIds.data(), &raw),
              S_OK);
    ole::HeldRef<IElementDescriptionList> list(raw);
    std::vector<std::string> texts;
    LONG count = 0;
    list->Count(&count);
    for (LONG i = 0; i < count; ++i) {
      LONG eid = 0, user = 0, sub = 0;
      EXPECT_EQ(list->Eid(i, &eid), S_OK);
      EXPECT_EQ(list->UserId(i, &user), S_OK);
      EXPECT_EQ(list->SubId(i, &sub), S_OK);
      texts.push_back(std::to_string(user) + "/" + std::to_string(sub) + ":" + std::to_string(eid));
    }
    // The index equal to the count is the first one past the end: it must fail and still set the
    // out value to 0, also when the list is empty.
    LONG outside = -1;
    EXPECT_EQ(list->Eid(count, &outside), E_INVALIDARG);
    EXPECT_EQ(outside, 0);
    return texts;
  }
  // A look-up that finds nothing still succeeds and gives EID 0, so this accepts any success code
  // and leaves it to the caller to compare with 0.
  static LONG Eid(StoredLogicalNetwork* network, LONG classId, LONG userId, LONG subId, LONG type) {
    LONG eid = -1;
    EXPECT_TRUE(SUCCEEDED(network->ElementEID(classId, userId, subId, type, &eid)));
    return eid;
  }
  static std::vector<LONG> OfFeatures(StoredLogicalNetwork* network, LONG classId, LONG type,
                                      const std::vector<LONG>& users) {
    IEnumNetworkEID* raw = nullptr;
    EXPECT_TRUE(SUCCEEDED(network->ElementsOfFeatures(classId, type, LONG(users.size()), users.data(), &raw)));
    ole::HeldRef<IEnumNetworkEID> list(raw);
    return Walk(list.get());
  }
  // Table names carry the network's ID, so a test that changes rows while the network is closed
  // has to build the name before it lets the network go.
  std::string Table(StoredLogicalNetwork* network, const char* suffix) {
    LONG id = 0;
    network->ID(&id);
    return "N_" + std::to_string(id) + "_" + suffix;
  }
};

TEST_F(NetworkDescriptionsTest, LookUpsReadTheDescriptionsWhichTheDeletesOfDescriptionsAloneChange) {
  Network network = Make();
  const LONG a = AddJunction(network.get(), 5, 1);
  const LONG b = AddJunction(network.get(), 5, 2);
  const LONG c = AddJunction(network.get(), 5, 3);
  // Junctions and edges are numbered separately, each from 1: the junctions are 1 to 3 and these
  // edges are 1 to 4 too. An EID therefore means nothing without its element type.
  const LONG e0 = AddEdge(network.get(), 9, 1, 0, a, b);
  const LONG e1 = AddEdge(network.get(), 9, 1, 1, b, c);
  const LONG e2 = AddEdge(network.get(), 9, 1, 2, c, a);
  const LONG f = AddEdge(network.get(), 9, 2, 0, a, c);
  EXPECT_EQ(Described(network.get(), kEdge, 9), (std::vector<std::string>{"1/0:1", "1/1:2", "1/2:3", "2/0:4"}));

  // A description deleted: the element stays and keeps its owner; the look-ups no longer find it.
  EXPECT_EQ(network->DeleteSubElementDescription(kEdge, 9, 1, 1), S_OK);
  // Deleting the same description again finds nothing and answers S_FALSE, which is still a
  // success code.
  EXPECT_EQ(network->DeleteSubElementDescription(kEdge, 9, 1, 1), S_FALSE);
  EXPECT_EQ(network->DeleteFeatureDescriptions(kJunction, 5, 3), S_OK);
  // The look-ups take sub ID -1 as "any", but this delete refuses it, so it cannot be used to
  // clear a whole feature; DeleteFeatureDescriptions does that.
  EXPECT_EQ(network->DeleteSubElementDescription(kEdge, 9, 1, -1), E_INVALIDARG);
  EXPECT_EQ(network->EndClassUpdate(), S_OK);

  network = Reload(std::move(network));
  struct Case {
    const char* what;
    LONG classId, userId, subId, type, eid;
  };
  // Feature 9/1 now has descriptions for EIDs 1 and 3 only. Sub ID -1 gives the lower of them, e0,
  // while asking for sub ID 1 gives 0 although the edge e1 still exists.
  const Case cases[] = {
      {"a described edge", 9, 1, 2, kEdge, e2},
      {"the edge whose description went", 9, 1, 1, kEdge, 0},
      {"any sub ID: the lowest EID described", 9, 1, -1, kEdge, e0},
      {"the junction whose description went", 5, 3, 0, kJunction, 0},
      {"a described junction", 5, 2, -1, kJunction, b},
  };
  for (const Case& k : cases) EXPECT_EQ(Eid(network.get(), k.classId, k.userId, k.subId, k.type), k.eid) << k.what;
  // The owner is still answered for elements whose description is gone, so it does not come from
  // the descriptions.
  EXPECT_EQ(OwnerText(network.get(), e1, kEdge), "9/1/1");
  EXPECT_EQ(OwnerText(network.get(), c, kJunction), "5/3/0");
  LONG count = -1;
  EXPECT_EQ(network->FeatureElementCount(9, 1, kEdge, &count), S_OK);
  // Feature 9/1 has three edges, but the count follows the descriptions: 3 less the deleted one is
  // 2.
  EXPECT_EQ(count, 2);
  // The answer follows the order of the features asked for, not of the EIDs: feature 2 gives f
  // (4), then feature 1 gives e0 (1) and e2 (3). The second 2 adds nothing, and neither does 7,
  // which has no elements.
  EXPECT_EQ(OfFeatures(network.get(), 9, kEdge, {2, 1, 2, 7}), (std::vector<LONG>{f, e0, e2}));
  EXPECT_EQ(OfFeatures(network.get(), 5, kJunction, {3}), std::vector<LONG>{});
  EXPECT_EQ(Described(network.get(), kEdge, 9, {2, 1}, false), (std::vector<std::string>{"2/0:4", "1/0:1", "1/2:3"}));
  // Seven elements less two deleted descriptions leave five rows. Junction 3 and edge 2 are the
  // ones absent, with ELEMENTTYPE 1 for junctions and 2 for edges.
  EXPECT_EQ(Rows("SELECT EID, ELEMENTTYPE, USERCLASSID, USERID, USERSUBID FROM " + Table(network.get(), "Desc") +
                 " ORDER BY ELEMENTTYPE, EID"),
            (std::vector<std::string>{"1|1|5|1|0", "2|1|5|2|0", "1|2|9|1|0", "3|2|9|1|2", "4|2|9|2|0"}));
  // The element table keeps its four edges, which shows that the description deletes left it
  // alone.
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM " + Table(network.get(), "EDesc")), (std::vector<std::string>{"4"}));

  // Deleting an element removes its description with it; adding one describes it.
  EXPECT_EQ(network->DeleteElement(e0, kEdge), S_OK);
  // The new edge gets EID 5: the EID 1 freed by deleting e0 is not given out again.
  const LONG g = AddEdge(network.get(), 9, 1, 3, a, b);
  network = Reload(std::move(network));
  EXPECT_EQ(Described(network.get(), kEdge, 9), (std::vector<std::string>{"1/2:3", "1/3:5", "2/0:4"}));
  EXPECT_EQ(Eid(network.get(), 9, 1, 3, kEdge), g);
}

TEST_F(NetworkDescriptionsTest, EdgeElementsAndJunctionsOfAFeatureFollowItsChain) {
  Network network = Make();
  const LONG a = AddJunction(network.get(), 5, 1);
  const LONG b = AddJunction(network.get(), 5, 2);
  const LONG c = AddJunction(network.get(), 5, 3);
  const LONG d = AddJunction(network.get(), 5, 4);
  // Added out of chain order: c-d first, then a-b, then b-c.
  const LONG cd = AddEdge(network.get(), 9, 1, 2, c, d);
  const LONG ab = AddEdge(network.get(), 9, 1, 0, a, b);
  const LONG bc = AddEdge(network.get(), 9, 1, 1, b, c);
  network = Reload(std::move(network));
  IEnumNetworkEID* raw = nullptr;
  ASSERT_EQ(network->QueryEdgeElements(9, 1, &raw), S_OK);
  ole::HeldRef<IEnumNetworkEID> edges(raw);
  EXPECT_EQ(Walk(edges.get()), (std::vector<LONG>{ab, bc, cd}));
  // Three edges in a path pass four junctions, each listed once where two edges meet.
  ASSERT_EQ(network->QueryEdgeJunctions(9, 1, &raw), S_OK);
  ole::HeldRef<IEnumNetworkEID> junctions(raw);
  EXPECT_EQ(Walk(junctions.get()), (std::vector<LONG>{a, b, c, d}));
  // This query answers S_OK with an empty list, unlike OrderedEdges, which answers S_FALSE for a
  // feature without edges.
  ASSERT_EQ(network->QueryEdgeElements(9, 8, &raw), S_OK);  // a feature without edges: empty
  ole::HeldRef<IEnumNetworkEID> none(raw);
  EXPECT_EQ(Walk(none.get()), std::vector<LONG>{});
}

TEST_F(NetworkDescriptionsTest, RefreshReReadsTheDescriptionsOfTheFeaturesNamed) {
  Network network = Make();
  const LONG a = AddJunction(network.get(), 5, 1);
  const LONG b = AddJunction(network.get(), 5, 2);
  // The rows of users 1 and 2 will become 11 and 12, while the open network goes on answering from
  // what it holds in memory.
  const std::string desc = Table(network.get(), "Desc");
  // Another program moves both descriptions to other users.
  Rows("UPDATE " + desc + " SET USERID = USERID + 10");
  EXPECT_EQ(Eid(network.get(), 5, 1, 0, kJunction), a);  // not re-read yet
  // Both the old and the new user are named: 1 so that its stale entry goes, 11 so that its row is
  // read. The other moved row shows the contrast, since user 2 still finds b and user 12 finds
  // nothing.
  const LONG users[] = {1, 11};
  ASSERT_EQ(network->RefreshFeatureEntries(5, kJunction, 2, users), S_OK);
  EXPECT_EQ(Eid(network.get(), 5, 1, 0, kJunction), 0);
  EXPECT_EQ(Eid(network.get(), 5, 11, 0, kJunction), a);
  EXPECT_EQ(Eid(network.get(), 5, 2, 0, kJunction), b);  // not named: as it was
  EXPECT_EQ(Eid(network.get(), 5, 12, 0, kJunction), 0);
  EXPECT_EQ(network->RefreshFeatureEntries(5, 3, 2, users), E_INVALIDARG);
  // A row out of range is refused, and nothing changes.
  Rows("UPDATE " + desc + " SET EID = 99 WHERE USERID = 12");
  // The network has two junctions, so EID 99 is out of range. User 2 still finds b afterwards,
  // although its row has moved and is now refused.
  const LONG twelve[] = {12};
  EXPECT_EQ(network->RefreshFeatureEntries(5, kJunction, 1, twelve), E_UNEXPECTED);
  EXPECT_EQ(Eid(network.get(), 5, 2, 0, kJunction), b);
}

TEST_F(NetworkDescriptionsTest, DescriptionsOutOfRangeAreRefusedOnLoadAndDisagreeingOnesAreKept) {
  Network network = Make();
  const LONG a = AddJunction(network.get(), 5, 1);
  // A loop at the only junction gives one junction and one edge, both with EID 1, so the changes
  // below pick their row by ELEMENTTYPE.
  AddEdge(network.get(), 9, 1, 0, a, a);
  const std::string desc = Table(network.get(), "Desc");
  network.reset();
  struct Case {
    const char* what;
    std::string change, mend;  // the mend undoes a change the network refuses
    HRESULT answer;
  };
  // The cases run in order on the same file. The first two are accepted and have no mend, so their
  // changes stay for the later cases and for the checks after the loop. The last two are refused
  // and undone at once, otherwise every later open would fail as well.
  const Case cases[] = {
      {"a description of another owner", "UPDATE " + desc + " SET USERID = 4 WHERE ELEMENTTYPE = 1", "", S_OK},
      {"a second description of an element", "INSERT INTO " + desc + " VALUES (1, 2, 9, 2, 0)", "", S_OK},
      {"an element type out of range", "UPDATE " + desc + " SET ELEMENTTYPE = 3 WHERE ELEMENTTYPE = 1",
       "UPDATE " + desc + " SET ELEMENTTYPE = 1 WHERE ELEMENTTYPE = 3", E_UNEXPECTED},
      {"an EID beyond the count", "UPDATE " + desc + " SET EID = 2 WHERE ELEMENTTYPE = 1",
       "UPDATE " + desc + " SET EID = 1 WHERE ELEMENTTYPE = 1", E_UNEXPECTED},
  };
  // The file is reopened after each change because these rows are checked when the network is
  // loaded.
  for (const Case& c : cases) {
    Rows(c.change);
    Reopen();
    Network opened;
    EXPECT_EQ(OpenNetwork(u"Water_Net", 1, &opened), c.answer) << c.what;
    EXPECT_EQ(bool(opened), c.answer == S_OK) << c.what;
    opened.reset();
    if (!c.mend.empty()) Rows(c.mend);
  }
  // There is no open network to hand over here, so an empty one is passed. What loads is the file
  // with the two accepted changes in it.
  network = Reload(Network());
  ASSERT_TRUE(network);
  // Where description and element disagree, each answers its own question: the look-up by user
  // finds a under user 4 and no longer under 1, while the owner of a is still 5/1/0.
  EXPECT_EQ(Eid(network.get(), 5, 4, 0, kJunction), a);
  EXPECT_EQ(Eid(network.get(), 5, 1, 0, kJunction), 0);
  EXPECT_EQ(OwnerText(network.get(), a, kJunction), "5/1/0");
  // Edge 1 is described for features 1 and 2, so it appears twice. Repeated features are dropped
  // from the answer, as in the first test, but repeated EIDs are not.
  EXPECT_EQ(OfFeatures(network.get(), 9, kEdge, {1, 2}), (std::vector<LONG>{1, 1}));  // each feature lists it
}

TEST_F(NetworkDescriptionsTest, AnElementListHoldsUntilAnElementOfItsTypeChanges) {
  Network network = Make();
  const LONG a = AddJunction(network.get(), 5, 1);
  const LONG b = AddJunction(network.get(), 5, 2);
  const auto listed = [&](LONG type) {
    IEnumNetworkEID* raw = nullptr;
    EXPECT_EQ(network->EnumerateElements(type, &raw), S_OK);
    ole::HeldRef<IEnumNetworkEID> list(raw);
    return Walk(list.get());
  };
  // There is no junction 7, yet the list comes back as it was set: the EIDs are not checked
  // against the network.
  const LONG chosen[] = {b, 7};
  ASSERT_EQ(network->SetElementList(kJunction, 2, chosen), S_OK);
  EXPECT_EQ(listed(kJunction), (std::vector<LONG>{b, 7}));
  // Reading the list does not use it up, so the second enumeration gives the same answer.
  EXPECT_EQ(listed(kJunction), (std::vector<LONG>{b, 7}));
  AddEdge(network.get(), 9, 1, 0, a, b);  // an edge changes: the junction list holds
  EXPECT_EQ(listed(kJunction), (std::vector<LONG>{b, 7}));
  const LONG c = AddJunction(network.get(), 5, 3);
  EXPECT_EQ(listed(kJunction), (std::vector<LONG>{a, b, c}));
  // With a count of 1 the list is b alone. If it outlived the delete of a, the enumeration would
  // give only b; getting b and c shows that the network's own elements are listed again.
  ASSERT_EQ(network->SetElementList(kJunction, 1, chosen), S_OK);
  EXPECT_EQ(network->DeleteElement(a, kJunction), S_OK);
  EXPECT_EQ(listed(kJunction), (std::vector<LONG>{b, c}));
  EXPECT_EQ(network->SetElementList(3, 1, chosen), E_INVALIDARG);
  EXPECT_EQ(network->PrepareDirectEdits(), S_OK);
}

TEST_F(NetworkDescriptionsTest, ADeletedElementKeepsItsFormerOwnerAcrossAReopen) {
  Network network = Make();
  const LONG a = AddJunction(network.get(), 5, 1);
  const LONG b = AddJunction(network.get(), 5, 2);
  const LONG e = AddEdge(network.get(), 9, 3, 4, a, b);
  // The junction is disabled before it is deleted, to show that its former owner can be read back
  // in that state too.
  ASSERT_EQ(network->SetDisabled(a, kJunction, VARIANT_TRUE), S_OK);
  ASSERT_EQ(network->DeleteElement(e, kEdge), S_OK);
  ASSERT_EQ(network->DeleteElement(a, kJunction), S_OK);
  network = Reload(std::move(network));
  struct Case {
    LONG eid, type;
    HRESULT answer;
    const char* owner;
  };
  // Edge e and junction a both have EID 1, so the type decides which owner is answered. A live
  // element and an EID never used are treated alike: S_FALSE, with all three out values set to 0.
  const Case cases[] = {{e, kEdge, S_OK, "9/3/4"},
                        {a, kJunction, S_OK, "5/1/0"},  // deleted while disabled
                        {b, kJunction, S_FALSE, "0/0/0"},
                        {7, kJunction, S_FALSE, "0/0/0"}};
  for (const Case& c : cases) {
    LONG classId = -1, userId = -1, subId = -1;
    EXPECT_EQ(network->DeletedElementOwner(c.eid, c.type, &classId, &userId, &subId), c.answer) << c.eid;
    EXPECT_EQ(std::to_string(classId) + "/" + std::to_string(userId) + "/" + std::to_string(subId), c.owner) << c.eid;
  }
  // The feature's only edge, now deleted, had sub ID 4, and the base is still 4. New edges take
  // the sub IDs above the base, so the next one would be 5 and the old number is not reused.
  LONG base = -1;
  EXPECT_EQ(network->SubIdBase(e, 9, 3, &base), S_OK);
  EXPECT_EQ(base, 4);  // the deleted edge's sub ID stays taken
}

}  // namespace
}  // namespace sqlite_test
