/*
 * Checks a set of record numbers that has a fixed minimum and a maximum that grows when larger
 * numbers are added. A long random run compares it with a std::set, and the algebra is compared
 * with the standard set algorithms. Smaller tests then fix the limits, result codes, copying and
 * enumerators. The set has one built-in walk through Next and Reset, while enumerators keep
 * positions of their own.
 */
#include "schema/record_number_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <iterator>
#include <random>
#include <set>
#include <vector>

#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "schema/id_set_test_support.h"

namespace {

using Members = std::vector<LONG>;

// Members must not lie below the minimum, since Add refuses them. One above the maximum would be
// accepted and would widen the range that the caller asked for.
InterfacePtr<IRecordNumberList> NewRecordNumberSet(LONG minimum, LONG maximum, const Members& members = {}) {
  InterfacePtr<IRecordNumberList> set;
  EXPECT_EQ(set.CreateInstance(CLSID_RecordNumberSet, nullptr, CLSCTX_INPROC_SERVER), S_OK);
  EXPECT_EQ(set->Initialize(minimum, maximum), S_OK);
  for (LONG n : members) EXPECT_EQ(set->Add(n), S_OK);
  return set;
}

// The result is the same object through another interface, so changes and the position of the walk
// are shared with the list.
InterfacePtr<IObjectIdSet> AsIdSet(const InterfacePtr<IRecordNumberList>& list) {
  return InterfacePtr<IObjectIdSet>::ConstructQuery(list);
}

Members ReadMembers(const InterfacePtr<IRecordNumberList>& list) { return ReadIds(AsIdSet(list).Get()); }

std::pair<LONG, LONG> RangeOf(const InterfacePtr<IRecordNumberList>& list) {
  LONG minimum = 0, maximum = 0;
  EXPECT_EQ(list->GetMinimum(&minimum), S_OK);
  EXPECT_EQ(list->GetMaximum(&maximum), S_OK);
  return {minimum, maximum};
}

TEST(RecordNumberSetTest, BehavesAsABoundedSetUnderRandomOperations) {
  auto list = NewRecordNumberSet(-20, 99);
  auto set = AsIdSet(list);
  std::set<LONG> model;
  int64_t position = -21;  // the walk: the member last returned, as the set promises
  LONG maximum = 99;
  // The fixed seed gives the same sequence of operations in each run, so a failure can be
  // repeated.
  std::mt19937 random(7);
  for (int step = 0; step < 100000; ++step) {
    const int op = int(random() % 100);
    // With maximum 99 the remainder is 0 to 158, which gives numbers from -40 to 118. The span
    // follows the maximum as it grows, so there are still numbers up to 19 above it.
    const LONG n = LONG(int(random() % (maximum + 60)) - 40);  // below, inside and above the range
    if (op < 30) {
      if (n < -20) {
        // Numbers below the minimum are refused without changing the set, so the model is left
        // alone. Above the maximum, Add succeeds and widens the range.
        ASSERT_EQ(set->Add(n), E_FAIL);
        continue;
      }
      ASSERT_EQ(set->Add(n), S_OK);
      model.insert(n);
      maximum = std::max(maximum, n);
    } else if (op < 50) {
      // The model is changed inside the check: erase returns 1 when the number was a member and 0
      // otherwise, which matches S_OK and S_FALSE.
      ASSERT_EQ(set->Remove(n), model.erase(n) ? S_OK : S_FALSE);
    } else if (op < 65) {
      // 7 is neither VARIANT_TRUE nor VARIANT_FALSE, so an answer that was not written fails the
      // comparison.
      VARIANT_BOOL found = 7;
      ASSERT_EQ(set->Find(n, &found), S_OK);
      ASSERT_EQ(found, model.count(n) ? VARIANT_TRUE : VARIANT_FALSE);
    } else if (op < 88) {
      LONG id = 12345;
      // The next member is the first one strictly above the position. Numbers added behind the
      // walk are thus not seen until Reset, and removing the member last returned does not disturb
      // it.
      const auto it = model.upper_bound(LONG(std::max<int64_t>(position, INT_MIN)));
      if (it == model.end()) {
        ASSERT_EQ(set->Next(&id), S_FALSE);
        ASSERT_EQ(id, -1);
        // At the end the walk stops one above the maximum. With maximum 99 it stands at 100, so a
        // 100 added afterwards is passed over until Reset, while a 101 would still be found.
        position = int64_t(maximum) + 1;
      } else {
        ASSERT_EQ(set->Next(&id), S_OK);
        ASSERT_EQ(id, *it);
        position = id;
      }
    } else if (op < 92) {
      ASSERT_EQ(set->Reset(), S_OK);
      position = -21;
    } else if (op < 96) {
      const LONG to = n + LONG(random() % 10);
      // A range starting below the minimum is refused as a whole, even if its end lies inside, and
      // the code is S_FALSE where Add answers E_FAIL.
      ASSERT_EQ(list->SetRange(n, to), n < -20 ? S_FALSE : S_OK);
      if (n < -20) continue;
      for (LONG k = n; k <= to; ++k) model.insert(k);
      maximum = std::max(maximum, to);
    } else if (op < 99) {
      LONG count = -1;
      ASSERT_EQ(set->Count(&count), S_OK);
      ASSERT_EQ(count, LONG(model.size()));
    } else {
      // Clears the members but neither the maximum nor the position of the walk, so the model
      // keeps both as they are.
      ASSERT_EQ(set->RemoveAll(), S_OK);
      model.clear();
    }
  }
  // The maximum only grew during the run; removing members does not bring it down again.
  EXPECT_EQ(RangeOf(list), std::make_pair(LONG(-20), maximum));
  EXPECT_EQ(ReadMembers(list), Members(model.begin(), model.end()));
  InterfacePtr<IObjectIdEnumerator> enumerator;
  ASSERT_EQ(list->CreateEnumerator(enumerator.Reset()), S_OK);
  Members enumerated;
  for (LONG id = 0; enumerator->Next(&id) == S_OK;) enumerated.push_back(id);
  EXPECT_EQ(enumerated, Members(model.begin(), model.end()));
}

TEST(RecordNumberSetTest, AlgebraMatchesTheStandardSetAlgorithms) {
  std::mt19937 random(11);
  auto randomSet = [&](std::set<LONG>& model) {
    const LONG maximum = LONG(random() % 300);
    // Numbers are drawn from 0 to the chosen maximum, so filling the set does not widen it.
    // Repeated draws collapse in the model, and the maximum itself need not be a member.
    for (int k = int(random() % 120); k > 0; --k) model.insert(LONG(random() % (maximum + 1)));
    return NewRecordNumberSet(0, maximum, Members(model.begin(), model.end()));
  };
  for (int round = 0; round < 200; ++round) {
    std::set<LONG> a, b;
    auto left = randomSet(a);
    auto right = randomSet(b);
    // Must be read before the operation, because the operation raises the smaller operand's
    // maximum to the larger one.
    const LONG larger = std::max(RangeOf(left).second, RangeOf(right).second);
    Members expected;
    InterfacePtr<IRecordNumberList> result;
    // The 200 rounds give each of the four operations 50 pairs of sets.
    switch (round % 4) {
      case 0:
        ASSERT_EQ(left->And(right.Get(), result.Reset()), S_OK);
        std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(expected));
        break;
      case 1:
        ASSERT_EQ(left->Or(right.Get(), result.Reset()), S_OK);
        std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(expected));
        break;
      case 2:
        ASSERT_EQ(left->XOr(right.Get(), result.Reset()), S_OK);
        std::set_symmetric_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(expected));
        break;
      case 3:
        ASSERT_EQ(left->Difference(right.Get(), result.Reset()), S_OK);
        std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(expected));
        break;
    }
    EXPECT_EQ(ReadMembers(result), expected);
    EXPECT_EQ(RangeOf(result), std::make_pair(LONG(0), larger));
    EXPECT_EQ(RangeOf(left).second, larger);
    EXPECT_EQ(RangeOf(right).second, larger);
    EXPECT_EQ(ReadMembers(left), Members(a.begin(), a.end())) << "operands keep their members";
    EXPECT_EQ(ReadMembers(right), Members(b.begin(), b.end()));
    // The left operand has been widened by now, so its complement runs up to the larger maximum
    // and not to the one it was created with.
    ASSERT_EQ(left->Not(result.Reset()), S_OK);
    Members complement;
    for (LONG n = 0; n <= larger; ++n)
      if (!a.count(n)) complement.push_back(n);
    EXPECT_EQ(ReadMembers(result), complement);
  }
}

TEST(RecordNumberSetTest, WalksItsMembersWithoutReset) {
  auto list = NewRecordNumberSet(0, 9, {2, 5});
  auto set = AsIdSet(list);
  LONG n = 0;
  EXPECT_EQ(set->Next(&n), S_OK);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(set->Next(&n), S_OK);
  EXPECT_EQ(n, 5);
  // Asking again at the end gives the same answer and does not start over. Resetting n to 0 shows
  // that -1 is written each time.
  for (int again = 0; again < 2; ++again) {
    n = 0;
    EXPECT_EQ(set->Next(&n), S_FALSE);
    EXPECT_EQ(n, -1);
  }
  EXPECT_EQ(set->Next(nullptr), E_POINTER);
  InterfacePtr<IRecordNumberList> complement;
  ASSERT_EQ(list->Not(complement.Reset()), S_OK);
  EXPECT_EQ(ReadMembers(complement), (Members{0, 1, 3, 4, 6, 7, 8, 9}));
}

TEST(RecordNumberSetTest, NumbersOutsideTheRangeAreNotMembers) {
  auto list = NewRecordNumberSet(10, 20, {10, 20});
  auto set = AsIdSet(list);
  VARIANT_BOOL found = 7;
  // Includes the extreme values because their distance from the minimum may not fit a LONG:
  // INT_MIN - 10 is one such case. Looking up or removing a number above the maximum does not
  // widen the range, as the check at the end shows.
  for (LONG outside : {LONG(INT_MIN), LONG(9), LONG(21), LONG(1000000), LONG(INT_MAX)}) {
    EXPECT_EQ(set->Find(outside, &found), S_OK);
    EXPECT_EQ(found, VARIANT_FALSE);
    EXPECT_EQ(set->Remove(outside), S_FALSE);
  }
  EXPECT_EQ(set->Add(9), E_FAIL);
  // The range 9 to 12 overlaps the set's own, but 10 to 12 are not added on their own: 11 and 12
  // are missing from the members below.
  EXPECT_EQ(list->SetRange(9, 12), S_FALSE);
  EXPECT_EQ(ReadMembers(list), (Members{10, 20}));
  EXPECT_EQ(RangeOf(list), std::make_pair(LONG(10), LONG(20)));
}

TEST(RecordNumberSetTest, RangesMustFitTheBitSet) {
  auto list = NewRecordNumberSet(-10, 10, {3});
  // A maximum may lie one below the minimum, which is the empty range used further down, but not
  // two below it.
  EXPECT_EQ(list->Initialize(5, 3), E_INVALIDARG);
  EXPECT_EQ(list->Initialize(INT_MIN, INT_MAX), E_INVALIDARG);
  // From -10 to INT_MAX there are 2147483658 numbers, more than INT_MAX itself. The growth is
  // refused, and the members and range stay as they were.
  EXPECT_EQ(list->Add(INT_MAX), E_INVALIDARG);
  EXPECT_EQ(list->SetRange(0, INT_MAX), E_INVALIDARG);
  EXPECT_EQ(ReadMembers(list), (Members{3}));
  EXPECT_EQ(RangeOf(list), std::make_pair(LONG(-10), LONG(10)));
  ASSERT_EQ(list->Initialize(5, 4), S_OK) << "the empty range";
  LONG count = -1, n = 0;
  // The successful Initialize has also dropped the earlier member 3, so it starts the set afresh.
  EXPECT_EQ(AsIdSet(list)->Count(&count), S_OK);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(AsIdSet(list)->Next(&n), S_FALSE);
}

TEST(RecordNumberSetTest, AFactoryMadeSetCoversZeroToZero) {
  InterfacePtr<IObjectIdSet> set;
  // Created directly, because the helper above would call Initialize and hide the range that a new
  // set starts with.
  ASSERT_EQ(set.CreateInstance(CLSID_RecordNumberSet, nullptr, CLSCTX_INPROC_SERVER), S_OK);
  auto list = InterfacePtr<IRecordNumberList>::ConstructQuery(set);
  LONG count = -1;
  EXPECT_EQ(set->Count(&count), S_OK);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(RangeOf(list), std::make_pair(LONG(0), LONG(0)));
  EXPECT_EQ(set->Add(-1), E_FAIL);
  EXPECT_EQ(set->Add(0), S_OK);
  // Widens the range from 0..0 to 0..3. Adding the same number a second time is also S_OK, so the
  // result does not tell a new member from a known one.
  EXPECT_EQ(set->Add(3), S_OK);
  EXPECT_EQ(set->Add(3), S_OK);
  LONG n = -1;
  EXPECT_EQ(set->Next(&n), S_OK);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(RangeOf(list), std::make_pair(LONG(0), LONG(3)));
}

TEST(RecordNumberSetTest, AlgebraRefusesOtherMinimaAndOtherKinds) {
  auto left = NewRecordNumberSet(0, 10, {1});
  auto right = NewRecordNumberSet(1, 30, {2});
  InterfacePtr<IRecordNumberList> result;
  EXPECT_EQ(left->And(right.Get(), result.Reset()), E_FAIL);
  EXPECT_FALSE(result);
  // Both maxima are unchanged, so the differing minima are noticed before either operand is
  // widened.
  EXPECT_EQ(RangeOf(left).second, 10);
  EXPECT_EQ(RangeOf(right).second, 30);
  InterfacePtr<IObjectIdSet> fidSet;
  ASSERT_EQ(fidSet.CreateInstance(CLSID_FIDSet, nullptr, CLSCTX_INPROC_SERVER), S_OK);
  EXPECT_EQ(left->Or(fidSet.Get(), result.Reset()), E_INVALIDARG);
  EXPECT_EQ(left->Or(nullptr, result.Reset()), E_INVALIDARG);
  // The operand's minimum does not match either, so E_POINTER shows that the missing result
  // pointer is checked first. A null operand, in contrast, is an invalid argument.
  EXPECT_EQ(left->Or(right.Get(), nullptr), E_POINTER);
  EXPECT_EQ(left->Not(nullptr), E_POINTER);
  // An operand combined with itself.
  ASSERT_EQ(left->XOr(left.Get(), result.Reset()), S_OK);
  // Each member meets itself and cancels out, so the result is empty.
  EXPECT_EQ(ReadMembers(result), Members{});
}

TEST(RecordNumberSetTest, OrGrowsBothOperandsToTheLargerMaximum) {
  auto small = NewRecordNumberSet(0, 10, {1, 10});
  auto large = NewRecordNumberSet(0, 20, {20});
  InterfacePtr<IRecordNumberList> result;
  ASSERT_EQ(small->Or(large.Get(), result.Reset()), S_OK);
  // The operation changes its operands: the small set now reaches 20, although its members are
  // still 1 and 10. Callers that rely on an operand's maximum must read it beforehand.
  EXPECT_EQ(RangeOf(small).second, 20);
  EXPECT_EQ(RangeOf(large).second, 20);
  EXPECT_EQ(RangeOf(result).second, 20);
  EXPECT_EQ(ReadMembers(result), (Members{1, 10, 20}));
  auto left = NewRecordNumberSet(0, 5, {1, 2, 3});
  auto right = NewRecordNumberSet(0, 5, {2, 4});
  ASSERT_EQ(left->Difference(right.Get(), result.Reset()), S_OK);
  // 2 is taken away because both sets hold it; 4 belongs to the right set alone and has no effect.
  EXPECT_EQ(ReadMembers(result), (Members{1, 3}));
}

TEST(RecordNumberSetTest, DuplicatesCopiesAndCompares) {
  auto list = NewRecordNumberSet(-5, 50, {-5, 7, 50});
  auto duplicable = InterfacePtr<IDuplicable>::ConstructQuery(list);
  UnknownRef copy;
  ASSERT_EQ(duplicable->Duplicate(copy.Reset()), S_OK);
  auto copyList = InterfacePtr<IRecordNumberList>::ConstructQuery(copy);
  EXPECT_EQ(ReadMembers(copyList), (Members{-5, 7, 50}));
  EXPECT_EQ(RangeOf(copyList), std::make_pair(LONG(-5), LONG(50)));
  VARIANT_BOOL equal = 7;
  EXPECT_EQ(duplicable->ContentEquals(copy.Get(), &equal), S_OK);
  EXPECT_EQ(equal, VARIANT_TRUE);
  copyList->Remove(7);
  EXPECT_EQ(ReadMembers(list), (Members{-5, 7, 50})) << "the copy is independent";
  // With equal ranges but different members the call returns S_OK and writes false. S_FALSE is
  // returned below for another maximum and for null, so callers must read the written value and
  // not rely on the result code.
  EXPECT_EQ(duplicable->ContentEquals(copy.Get(), &equal), S_OK);
  EXPECT_EQ(equal, VARIANT_FALSE);
  // Same members, another maximum.
  auto wider = NewRecordNumberSet(-5, 60, {-5, 7, 50});
  EXPECT_EQ(duplicable->ContentEquals(wider.Get(), &equal), S_FALSE);
  EXPECT_EQ(equal, VARIANT_FALSE);
  EXPECT_EQ(duplicable->ContentEquals(nullptr, &equal), S_FALSE);
  EXPECT_EQ(duplicable->ContentEquals(copy.Get(), nullptr), E_POINTER);

  auto target = InterfacePtr<IDuplicable>::ConstructQuery(NewRecordNumberSet(0, 3, {1}));
  // Takes over the source's range along with its members: the target covered 0 to 3 before and now
  // equals a set from -5 to 60.
  ASSERT_EQ(target->CopyFrom(wider.Get()), S_OK);
  EXPECT_EQ(target->ContentEquals(wider.Get(), &equal), S_OK);
  EXPECT_EQ(equal, VARIANT_TRUE);
  EXPECT_EQ(target->CopyFrom(nullptr), E_INVALIDARG);
  InterfacePtr<IObjectIdSet> fidSet;
  ASSERT_EQ(fidSet.CreateInstance(CLSID_FIDSet, nullptr, CLSCTX_INPROC_SERVER), S_OK);
  // An ID set of another class is refused, and the members copied before are still there
  // afterwards.
  EXPECT_EQ(target->CopyFrom(fidSet.Get()), E_FAIL);
  EXPECT_EQ(ReadMembers(InterfacePtr<IRecordNumberList>::ConstructQuery(target)), (Members{-5, 7, 50}));

  VARIANT_BOOL same = 7;
  EXPECT_EQ(duplicable->SameInstance(duplicable.Get(), &same), S_OK);
  EXPECT_EQ(same, VARIANT_TRUE);
  // The list pointer belongs to the same object but is not its IDuplicable pointer, so the answer
  // is false.
  EXPECT_EQ(duplicable->SameInstance(list.Get(), &same), S_FALSE);
  EXPECT_EQ(same, VARIANT_FALSE);
  EXPECT_EQ(duplicable->SameInstance(nullptr, &same), E_POINTER);
}

TEST(RecordNumberSetTest, FIDSetAcceptsARecordNumberSet) {
  auto list = NewRecordNumberSet(0, 9, {0, 4, 9});
  InterfacePtr<IDuplicable> fidSet;
  ASSERT_EQ(fidSet.CreateInstance(CLSID_FIDSet, nullptr, CLSCTX_INPROC_SERVER), S_OK);
  VARIANT_BOOL equal = 7;
  // This direction works, although a record number set refuses to copy from a FIDSet. The
  // comparison also accepts the other class when the members are the same.
  ASSERT_EQ(fidSet->CopyFrom(list.Get()), S_OK);
  EXPECT_EQ(ReadIds(InterfacePtr<IObjectIdSet>::ConstructQuery(fidSet).Get()), (Members{0, 4, 9}));
  EXPECT_EQ(fidSet->ContentEquals(list.Get(), &equal), S_OK);
  EXPECT_EQ(equal, VARIANT_TRUE);
}

TEST(RecordNumberSetTest, EnumeratorsWalkIndependentlyAndKeepTheSet) {
  auto list = NewRecordNumberSet(0, 9, {3, 6});
  InterfacePtr<IObjectIdEnumerator> first, second;
  ASSERT_EQ(list->CreateEnumerator(first.Reset()), S_OK);
  ASSERT_EQ(list->CreateEnumerator(second.Reset()), S_OK);
  EXPECT_EQ(list->CreateEnumerator(nullptr), E_POINTER);
  list.Release();  // the enumerators hold the set
  LONG n = 0;
  EXPECT_EQ(first->Next(&n), S_OK);
  EXPECT_EQ(n, 3);
  // The second enumerator still starts at 3 after the first has moved on, so the two share the set
  // but not a position.
  EXPECT_EQ(second->Next(&n), S_OK);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(first->Next(&n), S_OK);
  EXPECT_EQ(n, 6);
  EXPECT_EQ(first->Next(&n), S_FALSE);
  EXPECT_EQ(n, -1);
  // Reset also works after the end was reached, and takes the enumerator back to the first member.
  EXPECT_EQ(first->Reset(), S_OK);
  EXPECT_EQ(first->Next(&n), S_OK);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(first->Next(nullptr), E_POINTER);
}

TEST(RecordNumberSetTest, AnswersIPersistAndItsOwnClassId) {
  auto list = NewRecordNumberSet(0, 1);
  auto persist = InterfacePtr<IPersist>::ConstructQuery(list);
  ASSERT_TRUE(persist);
  CLSID classId{};
  EXPECT_EQ(persist->GetClassID(&classId), S_OK);
  EXPECT_EQ(classId, CLSID_RecordNumberSet);
  EXPECT_EQ(persist->GetClassID(nullptr), E_POINTER);
}

}  // namespace
