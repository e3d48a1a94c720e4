/*
 * Checks the FIDSet class as an ordered set of LONG IDs that can be changed while it is being
 * enumerated. A long random run compares every answer with a std::set and a small model of the
 * walk; the shorter tests then pin single rules: where a walk starts and ends, null arguments,
 * copying and comparing. The walk is state inside the set: Reset starts it, Next moves it, and it
 * goes by the last ID returned, so adding and removing do not break it. Most tests reach the
 * object through its COM interfaces, while the last one uses the class directly.
 */
#include "schema/fid_set.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <set>
#include <vector>

#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "schema/id_set_test_support.h"

namespace {

InterfacePtr<IObjectIdSet> NewFIDSet() {
  InterfacePtr<IObjectIdSet> set;
  EXPECT_EQ(set.CreateInstance(CLSID_FIDSet, nullptr, CLSCTX_INPROC_SERVER), S_OK);
  return set;
}

// The enumeration FIDSet promises: after Reset the smallest member, then always the first member
// greater than the last ID returned, whatever was added or removed in between.
struct ModelWalk {
  // A new walk counts as finished because a new set answers S_FALSE to Next until Reset is called.
  bool finished = true;
  bool started = false;
  LONG last = 0;
};

TEST(FIDSetTest, BehavesAsAnOrderedSetUnderRandomOperations) {
  auto set = NewFIDSet();
  std::set<LONG> model;
  ModelWalk walk;
  // The fixed seed gives the same sequence of operations on every run, so a failure can be
  // repeated.
  std::mt19937 random(20240611);
  auto randomId = [&] {
    // One pick in a hundred goes to each end of the LONG range, where comparing by subtraction
    // would overflow. The rest fall in -300 to 300, narrow enough that adds, removals and lookups
    // often hit an existing member.
    const int pick = int(random() % 100);
    if (pick == 0) return LONG(INT_MIN);
    if (pick == 1) return LONG(INT_MAX);
    return LONG(int(random() % 601) - 300);
  };
  for (int step = 0; step < 200000; ++step) {
    // The bounds set the mix in percent: 35 add, 20 remove, 15 find, 22 Next, 5 Reset and 2 Count.
    // The last percent clears the set only one time in twenty, about 100 times in 200000 steps, so
    // that the set has time to fill.
    const int op = int(random() % 100);
    if (op < 35) {
      const LONG id = randomId();
      ASSERT_EQ(set->Add(id), model.insert(id).second ? S_OK : S_FALSE);
    } else if (op < 55) {
      // Half of the removals take the ID the walk stands on.
      const LONG id = (op < 45 && walk.started && !walk.finished) ? walk.last : randomId();
      ASSERT_EQ(set->Remove(id), model.erase(id) ? S_OK : S_FALSE);
    } else if (op < 70) {
      const LONG id = randomId();
      // 7 is neither VARIANT_TRUE nor VARIANT_FALSE, so a Find that leaves the flag unwritten
      // fails the comparison below.
      VARIANT_BOOL found = 7;
      ASSERT_EQ(set->Find(id, &found), S_OK);
      ASSERT_EQ(found, model.count(id) ? VARIANT_TRUE : VARIANT_FALSE);
    } else if (op < 92) {
      // No ID that randomId can produce equals 12345, so finding it unchanged proves that Next
      // wrote nothing.
      LONG id = 12345;
      const HRESULT hr = set->Next(&id);
      if (walk.finished) {
        ASSERT_EQ(hr, S_FALSE);
        ASSERT_EQ(id, 12345) << "a finished walk writes nothing";
        continue;
      }
      // upper_bound looks for the first member greater than the last ID and does not need that ID
      // to be present, so the model stays right when the current member has been removed.
      const auto it = walk.started ? model.upper_bound(walk.last) : model.begin();
      if (it == model.end()) {
        ASSERT_EQ(hr, S_FALSE);
        // The call that reaches the end writes 0, but 0 can also be a member, so only the result
        // code tells the two apart. Calls after it leave the output alone.
        ASSERT_EQ(id, 0);
        walk.finished = true;
      } else {
        ASSERT_EQ(hr, S_OK);
        ASSERT_EQ(id, *it);
        walk.started = true;
        walk.last = id;
      }
    } else if (op < 97) {
      ASSERT_EQ(set->Reset(), S_OK);
      // Spelled out because a default ModelWalk is a finished one, and Reset must leave the walk
      // ready to start.
      walk = ModelWalk{false, false, 0};
    } else if (op < 99) {
      LONG count = -1;
      ASSERT_EQ(set->Count(&count), S_OK);
      ASSERT_EQ(count, LONG(model.size()));
    } else if (random() % 20 == 0) {
      ASSERT_EQ(set->RemoveAll(), S_OK);
      // The walk is deliberately left as it is: clearing the set does not restart it, and a later
      // member greater than the last ID is still returned.
      model.clear();
    }
  }
  EXPECT_EQ(ReadIds(set.Get()), std::vector<LONG>(model.begin(), model.end()));
}

TEST(FIDSetTest, EnumerationStartsFinishedAndEndsWithZero) {
  auto set = NewFIDSet();
  LONG id = 99;
  EXPECT_EQ(set->Next(&id), S_FALSE);
  EXPECT_EQ(id, 99);
  for (LONG member : {7, -5, 0}) set->Add(member);
  set->Reset();
  std::vector<LONG> seen;
  while (set->Next(&id) == S_OK) seen.push_back(id);
  EXPECT_EQ(seen, (std::vector<LONG>{-5, 0, 7}));
  EXPECT_EQ(id, 0);
  id = 99;
  EXPECT_EQ(set->Next(&id), S_FALSE);
  EXPECT_EQ(id, 99);
}

TEST(FIDSetTest, RemovingTheCurrentMemberOrAllKeepsTheWalkValid) {
  auto set = NewFIDSet();
  for (LONG member = 0; member < 100; ++member) set->Add(member);
  set->Reset();
  LONG id = -1;
  // Remove every member as soon as it is returned: the walk still visits all of them.
  std::vector<LONG> seen;
  while (set->Next(&id) == S_OK) {
    seen.push_back(id);
    ASSERT_EQ(set->Remove(id), S_OK);
    // 1000 + id lies ahead of the walk, but it is removed again before the next call to Next, so
    // it is never seen and the count stays at 100.
    set->Add(1000 + id);  // reuses the node just freed
    set->Remove(1000 + id);
  }
  EXPECT_EQ(seen.size(), 100u);
  for (LONG member = 0; member < 10; ++member) set->Add(member);
  set->Reset();
  ASSERT_EQ(set->Next(&id), S_OK);
  // The walk stands on 0 when the set is emptied. The new member 5 is greater than 0, so it comes
  // next without another Reset.
  set->RemoveAll();
  set->Add(5);
  ASSERT_EQ(set->Next(&id), S_OK);
  EXPECT_EQ(id, 5);
  EXPECT_EQ(set->Next(&id), S_FALSE);
}

TEST(FIDSetTest, NullPointersAnswerEPointer) {
  auto set = NewFIDSet();
  auto duplicable = InterfacePtr<IDuplicable>::ConstructQuery(set);
  VARIANT_BOOL flag = 0;
  EXPECT_EQ(set->Find(1, nullptr), E_POINTER);
  EXPECT_EQ(set->Next(nullptr), E_POINTER);
  EXPECT_EQ(set->Count(nullptr), E_POINTER);
  EXPECT_EQ(duplicable->Duplicate(nullptr), E_POINTER);
  EXPECT_EQ(duplicable->CopyFrom(nullptr), E_POINTER);
  // FIDSet treats a null object as an error in ContentEquals and SameInstance, whereas the classes
  // built on DuplicableValue answer S_FALSE to it.
  EXPECT_EQ(duplicable->ContentEquals(nullptr, &flag), E_POINTER);
  EXPECT_EQ(duplicable->ContentEquals(set.Get(), nullptr), E_POINTER);
  EXPECT_EQ(duplicable->SameInstance(nullptr, &flag), E_POINTER);
}

TEST(FIDSetTest, DuplicateCopiesAndComparesByContent) {
  auto set = NewFIDSet();
  for (LONG member : {3, -1, 8}) set->Add(member);
  auto duplicable = InterfacePtr<IDuplicable>::ConstructQuery(set);
  UnknownRef copy;
  ASSERT_EQ(duplicable->Duplicate(copy.Reset()), S_OK);
  auto copySet = InterfacePtr<IObjectIdSet>::ConstructQuery(copy);
  LONG id = 42;
  EXPECT_EQ(set->Next(&id), S_FALSE) << "the source was walked to its end";
  EXPECT_EQ(copySet->Next(&id), S_FALSE) << "the copy was never reset";
  EXPECT_EQ(ReadIds(copySet.Get()), (std::vector<LONG>{-1, 3, 8}));

  auto other = NewFIDSet();
  for (LONG member : {8, 3, -1}) other->Add(member);
  VARIANT_BOOL equal = 0;
  EXPECT_EQ(duplicable->ContentEquals(other.Get(), &equal), S_OK);
  EXPECT_EQ(equal, VARIANT_TRUE);
  // Both sets still have three members, {-1, 3, 8} against {-1, 4, 8}, so comparing counts is not
  // enough. The difference shows in the flag alone; the result stays S_OK.
  other->Remove(3);
  other->Add(4);
  EXPECT_EQ(duplicable->ContentEquals(other.Get(), &equal), S_OK);
  EXPECT_EQ(equal, VARIANT_FALSE);
  UnknownRef notASet;
  notASet.Attach(NewNonIdSet());
  EXPECT_EQ(duplicable->ContentEquals(notASet.Get(), &equal), S_OK);
  EXPECT_EQ(equal, VARIANT_FALSE);
}

TEST(FIDSetTest, SameInstanceOnlyForItsOwnIDuplicablePointer) {
  auto set = NewFIDSet();
  auto duplicable = InterfacePtr<IDuplicable>::ConstructQuery(set);
  VARIANT_BOOL same = 0;
  EXPECT_EQ(duplicable->SameInstance(duplicable.Get(), &same), S_OK);
  EXPECT_EQ(same, VARIANT_TRUE);
  EXPECT_EQ(duplicable->SameInstance(set.Get(), &same), S_FALSE);
  EXPECT_EQ(same, VARIANT_FALSE);
}

TEST(FIDSetTest, CopyFromKeepsTheSetOnBadSources) {
  auto set = NewFIDSet();
  for (LONG member : {1, 2}) set->Add(member);
  auto duplicable = InterfacePtr<IDuplicable>::ConstructQuery(set);
  UnknownRef notASet;
  notASet.Attach(NewNonIdSet());
  EXPECT_EQ(duplicable->CopyFrom(notASet.Get()), E_INVALIDARG);
  InterfacePtr<IObjectIdSet> failing;
  failing.Attach(NewFailingIdSet(3));
  EXPECT_EQ(duplicable->CopyFrom(failing.Get()), E_UNEXPECTED);
  // Copying from itself must not clear the set before reading it. The two refused copies above
  // must leave the members as they were too, which the last check confirms for all three.
  EXPECT_EQ(duplicable->CopyFrom(set.Get()), S_OK) << "a copy from itself";
  EXPECT_EQ(ReadIds(set.Get()), (std::vector<LONG>{1, 2}));
}

TEST(FIDSetTest, ReportsItsOwnClassId) {
  FIDSet* set = NewComObject<FIDSet>(nullptr);
  ASSERT_NE(set, nullptr);
  GUID classId{};
  EXPECT_EQ(set->GetOwnClassId(&classId), S_OK);
  EXPECT_EQ(classId, CLSID_FIDSet);
  EXPECT_EQ(set->GetOwnClassId(nullptr), E_POINTER);
  // The object is held by a plain pointer, so its reference has to be given up by hand.
  set->InnerUnknown()->Release();
}

}  // namespace
