// ElementIdMap: against a std::map model under random adds, pair removals and erasures; its pair
// storage, pool reuse and iteration under erase; and its loads from a real logical network (bucket
// counts, pairs in reverse list order, the features meeting a geometry, the refused arguments).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "geometry/envelope.h"
#include "logicalnet/logical_network_elements.h"
#include "network/element_id_map.h"
#include "simple_edge_fixture.h"

namespace network_test {
namespace element_id_map_test {

using Pairs = std::vector<std::pair<LONG, LONG>>;  // (sub ID, EID) in entry order

Pairs PairsOf(const ElementIdEntry& entry) {
  Pairs pairs;
  for (int32_t i = 0; i < entry.count; ++i) pairs.emplace_back(entry.SubIdAt(i), entry.EidAt(i));
  return pairs;
}

// Every key with its pairs, walked through the map's iteration.
std::map<LONG, Pairs> Walk(const ElementIdMap& map) {
  std::map<LONG, Pairs> seen;
  auto position = map.FirstElementIdEntry();
  LONG key = 0;
  ElementIdEntry* entry = nullptr;
  while (map.NextElementIdEntry(position, &key, &entry)) EXPECT_TRUE(seen.emplace(key, PairsOf(*entry)).second) << key;
  return seen;
}

// Random adds (few keys, so pairs pile up past the block steps), pair removals and erasures from a
// fixed seed, compared with a std::map after each step's answer and by a full walk at the end.
TEST(ElementIdMapTest, MatchesAStdMapModel) {
  std::mt19937 random(20261214);
  ElementIdMap map;
  std::map<LONG, Pairs> model;
  auto randomKey = [&] { return LONG(random() % 400) - 100; };  // negative keys too
  for (int step = 0; step < 60000; ++step) {
    const LONG key = randomKey();
    const unsigned action = random() % 10;
    if (action < 6) {
      const LONG subId = LONG(random() % 40), eid = LONG(random() % 100000);
      ASSERT_EQ(map.AddElementIdValue(key, subId, eid, step % 2 == 0), S_OK);
      model[key].emplace_back(subId, eid);
      ASSERT_EQ(map.FindElementId(key)->visited, step % 2 == 0);
    } else if (action < 9) {
      const LONG subId = LONG(random() % 40);
      auto found = model.find(key);
      auto pair = found == model.end() ? Pairs::iterator()
                                       : std::find_if(found->second.begin(), found->second.end(),
                                                      [&](const auto& p) { return p.first == subId; });
      const bool present = found != model.end() && pair != found->second.end();
      ASSERT_EQ(map.RemoveElementIdValue(key, subId), present ? S_OK : E_FAIL);
      if (present) {
        found->second.erase(pair);
        if (found->second.empty()) model.erase(found);
      }
    } else {
      ASSERT_EQ(map.EraseElementId(key), model.erase(key) ? S_OK : E_FAIL);
    }
    const ElementIdEntry* entry = map.FindElementId(key);
    ASSERT_EQ(entry != nullptr, model.count(key) == 1);
    if (entry) {
      ASSERT_EQ(PairsOf(*entry), model[key]);
    }
  }
  EXPECT_EQ(map.BucketCount(), 1009);
  EXPECT_EQ(map.KeyCount(), LONG(model.size()));
  EXPECT_EQ(Walk(map), model);
}

// One pair is inline; a second moves both into a block; the ninth grows it with the first eight EIDs
// intact; removing down to one pair makes it inline again; removing the only pair removes the key.
// Absent keys and sub IDs change nothing.
TEST(ElementIdMapTest, PairStorage) {
  ElementIdMap map;
  EXPECT_EQ(map.FindElementId(7), nullptr);
  EXPECT_EQ(map.EraseElementId(7), E_FAIL);
  EXPECT_EQ(map.RemoveElementIdValue(7, 0), E_FAIL);
  EXPECT_EQ(map.BucketCount(), 0);
  ASSERT_EQ(map.AddElementIdValue(7, 0, 100, false), S_OK);
  EXPECT_EQ(map.BucketCount(), 1009);
  ElementIdEntry* entry = map.FindElementId(7);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->count, 1);
  EXPECT_EQ(entry->eid, 100);
  EXPECT_EQ(entry->subId, 0);
  EXPECT_EQ(map.RemoveElementIdValue(7, 5), E_FAIL);
  for (LONG s = 1; s < 9; ++s) ASSERT_EQ(map.AddElementIdValue(7, s, 100 + s, true), S_OK);
  EXPECT_EQ(entry->count, 9);
  EXPECT_EQ(entry->eids - entry->subIds, 16);  // room for 16 of each after the ninth pair
  for (LONG s = 0; s < 9; ++s) EXPECT_EQ(entry->EidAt(s), 100 + s);
  EXPECT_EQ(map.RemoveElementIdValue(7, 42), E_FAIL);
  EXPECT_EQ(entry->count, 9);
  for (LONG s = 0; s < 8; ++s) ASSERT_EQ(map.RemoveElementIdValue(7, s), S_OK);
  EXPECT_EQ(entry->count, 1);
  EXPECT_EQ(PairsOf(*entry), (Pairs{{8, 108}}));
  EXPECT_EQ(entry->eid, 108);  // inline again
  ASSERT_EQ(map.AddElementIdValue(7, 9, 109, false), S_OK);
  EXPECT_EQ(PairsOf(*entry), (Pairs{{8, 108}, {9, 109}}));
  ASSERT_EQ(map.RemoveElementIdValue(7, 8), S_OK);
  ASSERT_EQ(map.RemoveElementIdValue(7, 9), S_OK);
  EXPECT_EQ(map.FindElementId(7), nullptr);
}

// After one of ten keys is erased, a new key takes its freed slot (the slot numbered by the live
// count is in use).
TEST(ElementIdMapTest, ErasedSlotIsReused) {
  ElementIdMap map;
  for (LONG key = 1; key <= 10; ++key) ASSERT_EQ(map.AddElementIdValue(key, 0, key, false), S_OK);
  ElementIdEntry* freed = map.FindElementId(4);
  ASSERT_EQ(map.EraseElementId(4), S_OK);
  ASSERT_EQ(map.AddElementIdValue(11, 0, 11, false), S_OK);
  EXPECT_EQ(map.FindElementId(11), freed);
  ASSERT_EQ(map.AddElementIdValue(12, 0, 12, false), S_OK);
  EXPECT_EQ(map.FindElementId(12), map.FindElementId(10) + 1);
}

// Past one pool block the pool grows; keys sharing a hash (key >> 4) stay apart.
TEST(ElementIdMapTest, PoolGrowsPastOneBlock) {
  ElementIdMap map;
  const LONG keys = ElementIdMap::kPoolBlockSize + 17;
  for (LONG key = 0; key < keys; ++key) ASSERT_EQ(map.AddElementIdValue(key, key % 3, key * 2, false), S_OK);
  EXPECT_EQ(map.KeyCount(), keys);
  for (LONG key = 0; key < keys; key += 997) EXPECT_EQ(PairsOf(*map.FindElementId(key)), (Pairs{{key % 3, key * 2}}));
}

// Erasing the key just handed out and going on visits every other key once; at the end the walk
// hands out nothing and leaves the position at the end.
TEST(ElementIdMapTest, IterationUnderErase) {
  ElementIdMap map;
  EXPECT_FALSE(map.FirstElementIdEntry().has_value());
  std::map<LONG, Pairs> model;
  for (LONG key : {0, 1, 15, 16, 17, 1009 * 16, -1, -16, 500, 40000}) {
    ASSERT_EQ(map.AddElementIdValue(key, 0, key + 1, false), S_OK);
    model[key] = {{0, key + 1}};
  }
  auto position = map.FirstElementIdEntry();
  LONG key = 0;
  ElementIdEntry* entry = nullptr;
  std::map<LONG, Pairs> seen;
  while (map.NextElementIdEntry(position, &key, &entry)) {
    seen[key] = PairsOf(*entry);
    ASSERT_EQ(map.EraseElementId(key), S_OK);
  }
  EXPECT_EQ(seen, model);
  EXPECT_FALSE(map.NextElementIdEntry(position, &key, &entry));
  EXPECT_EQ(map.KeyCount(), 0);
  EXPECT_FALSE(map.FirstElementIdEntry().has_value());
}

class ElementIdMapLoadTest : public SimpleEdgeTest {
 protected:
  // A plain feature class of the dataset (feature type 1), not a network member.
  InterfacePtr<IGeometryClass> PlainClass() {
    return MakeNetworkClass(u"Parcels", CLSID_Feature, 1, kGeometryPolygon);
  }
};

// The bucket count follows the object IDs asked for, or the descriptions read for a whole class;
// a feature's pairs stand in the reverse of the list's order.
TEST_F(ElementIdMapLoadTest, BucketCountsAndReverseListOrder) {
  const LONG j1 = AddJunction(valvesId_, 1), j2 = AddJunction(valvesId_, 2);
  std::vector<LONG> listed;
  for (LONG sub = 0; sub < 3; ++sub) listed.push_back(AddEdge(mainsId_, 5, j1, j2, sub));
  for (LONG user = 6; user < 6 + 147; ++user) AddEdge(mainsId_, user, j1, j2);
  ReopenNetwork();

  InterfacePtr<IElementDescriptionList> list;
  const LONG five = 5;
  ASSERT_EQ(Logical<INetworkElementDescriptions>()->QueryFeatureElements(2, mainsId_, 1, &five, list.Reset()), S_OK);
  Pairs inListOrder;
  for (LONG i = 0; i < 3; ++i) {
    LONG eid = 0, sub = 0;
    ASSERT_EQ(list->Eid(i, &eid), S_OK);
    ASSERT_EQ(list->SubId(i, &sub), S_OK);
    inListOrder.emplace_back(sub, eid);
  }
  ElementIdMap map;
  ASSERT_EQ(map.LoadAllElementIds(network_.Get(), Mains().Get()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(map.BucketCount(), 1009);  // 150 descriptions
  EXPECT_EQ(map.KeyCount(), 148);
  EXPECT_EQ(PairsOf(*map.FindElementId(5)), Pairs(inListOrder.rbegin(), inListOrder.rend()));
  EXPECT_FALSE(map.FindElementId(5)->visited);

  std::vector<LONG> asked(100);
  for (LONG i = 0; i < 100; ++i) asked[i] = i + 1;
  ASSERT_EQ(map.LoadElementIdsForOids(network_.Get(), Mains().Get(), asked.data(), 99), S_OK);
  EXPECT_EQ(map.BucketCount(), 19);
  EXPECT_EQ(map.KeyCount(), 99 - 4);  // users 5 to 99
  ASSERT_EQ(map.LoadElementIdsForOids(network_.Get(), Mains().Get(), asked.data(), 100), S_OK);
  EXPECT_EQ(map.BucketCount(), 1009);
  ASSERT_EQ(map.LoadElementIdsForOids(network_.Get(), Valves().Get(), asked.data(), 2), S_OK);
  EXPECT_EQ(PairsOf(*map.FindElementId(2)), (Pairs{{0, j2}}));
}

// A list with count 0 gives an empty map; a count without a list and a class that is no network
// class fail with E_FAIL; each leaves the map empty.
TEST_F(ElementIdMapLoadTest, RefusedLoadsLeaveTheMapEmpty) {
  AddJunction(valvesId_, 1);
  auto parcels = PlainClass();
  ASSERT_TRUE(parcels);
  ElementIdMap map;
  const LONG one = 1;
  struct Case {
    IGeometryClass* featureClass;
    const LONG* ids;
    LONG count;
    HRESULT answer;
  };
  for (const Case& c : {Case{Valves().Get(), &one, 0, S_OK}, Case{Valves().Get(), nullptr, 1, E_FAIL},
                        Case{parcels.Get(), nullptr, 0, E_FAIL}}) {
    ASSERT_EQ(map.LoadAllElementIds(network_.Get(), Valves().Get()), S_OK);
    ASSERT_EQ(map.KeyCount(), 1);
    EXPECT_EQ(map.LoadElementIdsForOids(network_.Get(), c.featureClass, c.ids, c.count), c.answer);
    EXPECT_EQ(map.KeyCount(), 0);
    EXPECT_EQ(map.FindElementId(1), nullptr);
  }
}

// The features whose shape meets the geometry, through the class's spatial search; none found
// gives an empty map.
TEST_F(ElementIdMapLoadTest, FeaturesMeetingAGeometry) {
  StartEditing();
  const LONG a = AddJunctionAt(0, 0), b = AddJunctionAt(10, 0);
  AddJunctionAt(50, 50);
  StopEditing(true);
  ReopenNetwork();
  AttachMembers();
  auto area = sqlite_test::Create<IImportedShape>(CLSID_EnvelopeGeometry);
  ASSERT_EQ(area->PutCoords(-1, -1, 11, 1), S_OK);
  ElementIdMap map;
  ASSERT_EQ(map.LoadClassElementIds(network_.Get(), Valves().Get(), area.Get()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(map.KeyCount(), 2);
  EXPECT_TRUE(map.FindElementId(a) && map.FindElementId(b));
  ASSERT_EQ(area->PutCoords(100, 100, 101, 101), S_OK);
  ASSERT_EQ(map.LoadClassElementIds(network_.Get(), Valves().Get(), area.Get()), S_OK);
  EXPECT_EQ(map.KeyCount(), 0);
}

}  // namespace element_id_map_test
}  // namespace network_test
