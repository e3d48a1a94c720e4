/*
 * Checks three containers keyed by LONG that share a hashed layout: a mapping to numbers, ID sets
 * by class, and a set of counted objects. The mapping is compared with a std::map through a long
 * random run, with removals in the middle of a walk. The other two are judged by ownership,
 * through reference counts and the number of live probes, including objects that call back into
 * the set while they are destroyed.
 */
#include "schema/indexed_id_sets.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "com/class_ids.h"
#include "schema/fid_set.h"

namespace {

// A counted object that knows how many of its kind are alive; on destruction it may remove a key
// from a set (as a cached row that leaves its cache).
class Probe final : public ComObject<IObjectIdEnumerator> {
 public:
  // Shared by all probes; the fixture sets it to 0 before each of its tests and expects 0 again
  // once the set is gone.
  static inline int alive = 0;
  explicit Probe(IObjectSetByClass* leaveFrom = nullptr, LONG leaveKey = 0)
      : ComObjectOn(nullptr), leaveFrom_(leaveFrom), leaveKey_(leaveKey) {
    ++alive;
  }
  ~Probe() override {
    --alive;
    // Runs while the set may still be in the middle of dropping this very probe, so the set must
    // bear being changed from inside its own release.
    if (leaveFrom_) leaveFrom_->Remove(leaveKey_, nullptr);
  }
  HRESULT Next(LONG* id) override { return *id = -1, S_FALSE; }
  HRESULT Reset() override { return S_OK; }

 private:
  IObjectSetByClass* leaveFrom_;  // not held: the set outlives its probes
  LONG leaveKey_;
};

IUnknown* AsUnknown(ComObjectBase* object) { return object->OuterUnknown(); }

// The place of a key in the table's walk: bucket first, then the chain's order of hash values.
std::pair<uint32_t, uint32_t> WalkPlace(LONG key) {
  // Shifting the unsigned value puts 16 neighbouring keys on one hash and keeps negative keys well
  // defined. Key 272 has hash 17 and falls into bucket 0; key -1 has hash 0x0FFFFFFF and falls
  // into bucket 15.
  const uint32_t hash = uint32_t(key) >> 4;
  return {hash % 17, hash};
}

TEST(IndexedIDMappingTest, BehavesAsAMapUnderRandomOperations) {
  InterfacePtr<IIdMapping> mapping;
  ASSERT_EQ(mapping.CreateInstance(CLSID_IndexedIDMapping, nullptr, CLSCTX_INPROC_SERVER), S_OK);
  auto walk = InterfacePtr<IEnumIdMapping>::ConstructQuery(mapping);
  std::map<LONG, LONG> model;
  // The fixed seed gives the same sequence of operations on every run, so a failure can be
  // repeated.
  std::mt19937 random(3);
  // About one key in 50 is negative, from -1 to -40; the others run from 0 to 1999. These make 125
  // hash values for 17 buckets, so chains hold several hashes and keys are often hit again.
  auto randomKey = [&] { return random() % 50 == 0 ? LONG(-1 - int(random() % 40)) : LONG(random() % 2000); };
  for (int step = 0; step < 60000; ++step) {
    const int op = int(random() % 100);
    const LONG key = randomKey();
    if (op < 40) {
      const LONG value = LONG(random());
      // E_FAIL reports that the key was already there, but the new value is stored all the same,
      // which is why the model is updated in both cases.
      ASSERT_EQ(mapping->Add(key, value), model.count(key) ? E_FAIL : S_OK);
      model[key] = value;
    } else if (op < 60) {
      ASSERT_EQ(mapping->Remove(key), model.erase(key) ? S_OK : S_FALSE);
    } else if (op < 95) {
      // On a miss Find must leave the output alone, so 77 has to survive.
      LONG value = 77;
      const auto it = model.find(key);
      ASSERT_EQ(mapping->Find(key, &value), it != model.end() ? S_OK : S_FALSE);
      ASSERT_EQ(value, it != model.end() ? it->second : 77);
    } else if (op < 99) {
      LONG count = -1;
      ASSERT_EQ(mapping->Count(&count), S_OK);
      ASSERT_EQ(count, LONG(model.size()));
    } else {
      // A walk that removes keys as it goes, the one it would return next among them: every key
      // returned is a member, none twice, in walk order, and every key never removed is returned.
      std::set<LONG> removed, returned;
      // The lowest possible place, so the first key always passes the order check.
      std::pair<uint32_t, uint32_t> last{0, 0};
      ASSERT_EQ(walk->Reset(), S_OK);
      LONG id = 0, value = 0;
      while (walk->Next(&id, &value) == S_OK) {
        // The model stays unchanged during the walk and removals are noted apart, so the value of
        // a returned key can still be looked up.
        ASSERT_TRUE(model.count(id) && !removed.count(id));
        ASSERT_EQ(value, model[id]);
        ASSERT_TRUE(returned.insert(id).second);
        // Not a strict comparison, because up to 16 keys share one hash and therefore one place.
        ASSERT_LE(last, WalkPlace(id));
        last = WalkPlace(id);
        for (int k = int(random() % 3); k > 0; --k) {
          const LONG victim = randomKey();
          // The victim may be absent, already returned or still to come. Only S_OK counts as a
          // removal, so a second attempt on the same key adds nothing.
          if (mapping->Remove(victim) == S_OK) removed.insert(victim);
        }
      }
      for (const auto& [key, mapped] : model) {
        ASSERT_TRUE(removed.count(key) || returned.count(key)) << key;
      }
      // Only now does the model catch up, after the check above has used the members from before
      // the walk.
      for (LONG victim : removed) model.erase(victim);
    }
  }
}

TEST(IndexedIDMappingTest, WalksBucketByBucket) {
  InterfacePtr<IEnumIdMapping> walk;
  ASSERT_EQ(walk.CreateInstance(CLSID_IndexedIDMapping, nullptr, CLSCTX_INPROC_SERVER), S_OK);
  auto mapping = InterfacePtr<IIdMapping>::ConstructQuery(walk);
  // Nonzero values show that a finished walk sets both outputs to 0.
  LONG id = 5, mapped = 5;
  EXPECT_EQ(walk->Next(&id, &mapped), S_FALSE) << "finished until Reset";
  EXPECT_EQ(id, 0);
  EXPECT_EQ(mapped, 0);
  for (LONG key : {-1, 16, 272, 0}) mapping->Add(key, key * 2);
  walk->Reset();
  std::vector<LONG> order;
  while (walk->Next(&id, &mapped) == S_OK) order.push_back(id);
  EXPECT_EQ(order, (std::vector<LONG>{0, 272, 16, -1}));  // buckets 0, 0, 1, 15
  EXPECT_EQ(walk->Next(nullptr, &mapped), E_POINTER);
  EXPECT_EQ(mapping->Find(0, nullptr), E_POINTER);
  EXPECT_EQ(mapping->Count(nullptr), E_POINTER);
}

TEST(IndexedFIDSetsTest, HoldsOneReferencePerSet) {
  InterfacePtr<IIdSetsByClass> sets;
  ASSERT_EQ(sets.CreateInstance(CLSID_IndexedFIDSets, nullptr, CLSCTX_INPROC_SERVER), S_OK);
  auto walk = InterfacePtr<IEnumIdSetsByClass>::ConstructQuery(sets);
  // Each set starts with one reference, the test's own, so a RefCount of 2 further down means that
  // the container took exactly one more.
  FIDSet* first = NewComObject<FIDSet>(nullptr);
  FIDSet* second = NewComObject<FIDSet>(nullptr);
  LONG classId = 9;
  InterfacePtr<IObjectIdSet> found;
  EXPECT_EQ(walk->Next(&classId, found.Reset()), S_FALSE);
  EXPECT_EQ(classId, 0);
  EXPECT_FALSE(found);

  EXPECT_EQ(sets->Add(4, first), S_OK);
  EXPECT_EQ(first->RefCount(), 2);
  EXPECT_EQ(sets->Add(4, second), E_FAIL) << "the class had a set";
  EXPECT_EQ(first->RefCount(), 1) << "the replaced set is released";
  LONG count = 0;
  EXPECT_EQ(sets->Count(&count), S_OK);
  EXPECT_EQ(count, 1);
  ASSERT_EQ(sets->Find(4, found.Reset()), S_OK);
  EXPECT_EQ(found.Get(), static_cast<IObjectIdSet*>(second));
  found.Release();
  // A dummy address that is only compared, never followed: a miss in Find must not write to the
  // output.
  IObjectIdSet* untouched = reinterpret_cast<IObjectIdSet*>(0x10);
  EXPECT_EQ(sets->Find(5, &untouched), S_FALSE);
  EXPECT_EQ(untouched, reinterpret_cast<IObjectIdSet*>(0x10));
  EXPECT_EQ(sets->Find(4, nullptr), E_POINTER);

  EXPECT_EQ(sets->Add(-3, first), S_OK);
  walk->Reset();
  std::map<LONG, IObjectIdSet*> seen;
  while (walk->Next(&classId, found.Reset()) == S_OK) seen[classId] = found.Get();
  EXPECT_EQ(seen, (std::map<LONG, IObjectIdSet*>{{-3, first}, {4, second}}));
  EXPECT_EQ(sets->Remove(4), S_OK);
  EXPECT_EQ(sets->Remove(4), S_FALSE);
  EXPECT_EQ(second->RefCount(), 1);
  EXPECT_EQ(sets->RemoveAll(), S_OK);
  EXPECT_EQ(first->RefCount(), 1);
  first->Release();
  second->Release();
}

class IndexedObjectSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_ = NewComObject<IndexedObjectSet>(nullptr);
    ASSERT_NE(set_, nullptr);
    Probe::alive = 0;
  }
  void TearDown() override {
    set_->Release();
    // The references held by the test body are gone by now, so a probe still alive means that the
    // set leaked a reference.
    EXPECT_EQ(Probe::alive, 0);
  }
  // A probe that only the set holds.
  void AddOwned(LONG key, IObjectSetByClass* leaveFrom = nullptr, LONG leaveKey = 0) {
    Probe* probe = new Probe(leaveFrom, leaveKey);
    ASSERT_EQ(set_->Add(key, AsUnknown(probe)), S_OK);
    // Gives up the reference from new, so the one taken by Add is the last and removing the entry
    // destroys the probe.
    probe->Release();
  }
  LONG CountOf(IndexedObjectSet* set) {
    LONG count = -1;
    EXPECT_EQ(set->Count(&count), S_OK);
    return count;
  }

  IndexedObjectSet* set_ = nullptr;
};

TEST_F(IndexedObjectSetTest, AddFindRemoveAndReplace) {
  UnknownRef kept;
  kept.Attach(AsUnknown(new Probe()));
  AddOwned(1);
  EXPECT_EQ(set_->Add(1, kept.Get()), E_FAIL);
  EXPECT_EQ(Probe::alive, 1) << "the replaced object is released";
  EXPECT_EQ(CountOf(set_), 1);
  UnknownRef found;
  ASSERT_EQ(set_->Find(1, found.Reset()), S_OK);
  EXPECT_TRUE(found.EqualIdentity(kept));
  EXPECT_EQ(set_->Remove(2, nullptr), S_FALSE);
  EXPECT_EQ(set_->Remove(1, nullptr), S_OK);
  EXPECT_EQ(CountOf(set_), 0);
  // Key 1 is no longer in the set, yet the answer is E_POINTER and not S_FALSE: the output pointer
  // is checked before the lookup.
  EXPECT_EQ(set_->Find(1, nullptr), E_POINTER);
  EXPECT_EQ(set_->PurgeUnreferenced(nullptr), E_POINTER);
}

TEST_F(IndexedObjectSetTest, PurgeDropsOnlyWhatNobodyElseHolds) {
  std::vector<UnknownRef> held(3);
  for (LONG key = 0; key < 3; ++key) {
    // Attach keeps the reference from new, so after Add each probe is held twice and the purge has
    // to leave it.
    held[size_t(key)].Attach(AsUnknown(new Probe()));
    set_->Add(key, held[size_t(key)].Get());
  }
  LONG purged = -1;
  EXPECT_EQ(set_->PurgeUnreferenced(&purged), S_OK);
  EXPECT_EQ(purged, 0);
  EXPECT_EQ(CountOf(set_), 3);
  for (LONG key = 10; key < 13; ++key) AddOwned(key);
  EXPECT_EQ(set_->PurgeUnreferenced(&purged), S_OK);
  EXPECT_EQ(purged, 3);
  EXPECT_EQ(CountOf(set_), 3);
  EXPECT_EQ(Probe::alive, 3);
}

TEST_F(IndexedObjectSetTest, PurgeSurvivesObjectsThatLeaveOnDestruction) {
  // Keys 0 .. 15 share a chain in walk order; each probe removes the next key when it goes.
  for (LONG key = 0; key < 16; ++key) AddOwned(key, set_, key + 1);
  // All 16 keys have hash 0. If key 0 goes first, its probe removes key 1 while being destroyed,
  // that one removes key 2, and so on to key 15, whose request for 16 finds nothing. A purge that
  // remembered its next entry across a release would be left with a dead one. The number purged is
  // not checked, only that nothing remains.
  LONG purged = -1;
  EXPECT_EQ(set_->PurgeUnreferenced(&purged), S_OK);
  EXPECT_EQ(CountOf(set_), 0);
  EXPECT_EQ(Probe::alive, 0);
}

TEST_F(IndexedObjectSetTest, TakeOverEmptiesTheOtherSet) {
  IndexedObjectSet* other = NewComObject<IndexedObjectSet>(nullptr);
  std::vector<UnknownRef> held(4);
  for (LONG key = 0; key < 4; ++key) {
    held[size_t(key)].Attach(AsUnknown(new Probe()));
    other->Add(key, held[size_t(key)].Get());
  }
  // The same key as one in the other set, so the move must replace this probe and release it.
  AddOwned(3);
  UnknownRef lonely;
  lonely.Attach(AsUnknown(new Probe()));
  other->Add(9, lonely.Get());
  lonely.Release();  // only the other set holds it now: purged before the move
  EXPECT_EQ(Probe::alive, 6);
  EXPECT_EQ(set_->TakeOver(*other), S_OK);
  EXPECT_EQ(CountOf(other), 0);
  EXPECT_EQ(CountOf(set_), 4);
  EXPECT_EQ(Probe::alive, 4) << "the replaced object and the purged one are gone";
  for (const UnknownRef& probe : held) {
    // Release returns the count that is left, so the pair reads the count without changing it: one
    // reference in `held` and one in this set, none left behind in the other.
    probe->AddRef();
    EXPECT_EQ(probe->Release(), 2u) << "held here and by this set only";
  }
  other->Release();
}

TEST_F(IndexedObjectSetTest, CopyObjectsAppendsCountedReferences) {
  for (LONG key = 0; key < 5; ++key) AddOwned(key * 100);
  set_->Add(7, nullptr);
  BaseArray<IUnknown*> objects;
  // An entry that is already there shows that CopyObjects appends: 1 old entry and 5 probes make
  // 6, with the null stored under key 7 left out.
  objects.Insert(nullptr);
  ASSERT_EQ(set_->CopyObjects(objects), S_OK);
  ASSERT_EQ(objects.count, 6) << "null values are skipped";
  // The caller owns a reference to each copied object. Had CopyObjects added none, these releases
  // would take the set's own and destroy the probes, and the count below would not be 5.
  for (int32_t i = 1; i < objects.count; ++i) objects[i]->Release();
  EXPECT_EQ(Probe::alive, 5);
}

}  // namespace
