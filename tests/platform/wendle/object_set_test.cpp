// ObjectSet against a std::vector model: random adds (duplicates included), removals, look-ups and
// walks from a fixed seed, removals in the middle of a walk among them, then the members' reference
// counts once the set is gone.
#include "wendle/object_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "ole/held_ref.h"
#include "ole/object_creation.h"
#include "wendle/create_instance.h"

#include "counted_object.h"

namespace {

using Counted = test_support::CountedObject;

// The EXPECT reports a failed creation but doesn't end the test, since ASSERT can't be used in a
// function that returns a value. The result is then built from the null start value, so a caller
// should test it before use.
ole::HeldRef<IObjectSet> NewObjectSet() {
  IObjectSet* set = nullptr;
  EXPECT_EQ(WendleCreateInstance(CLSID_ObjectSet, nullptr, CLSCTX_INPROC_SERVER, IID_IObjectSet,
                                 reinterpret_cast<void**>(&set)),
            S_OK);
  return ole::HeldRef<IObjectSet>(set);
}

TEST(ObjectSetTest, MatchesAVectorUnderRandomChangesDuringWalks) {
  std::vector<Counted> objects(12);
  {
    auto set = NewObjectSet();
    ASSERT_TRUE(set);
    std::vector<Counted*> model;  // the members in order
    // Counts the members the walk has already handed out, which makes it the index Next must
    // return from. It stays between 0 and model.size().
    size_t walked = 0;            // the model's position of the walk
    std::mt19937 random(20240611);
    for (int step = 0; step < 20000; ++step) {
      Counted* object = &objects[random() % objects.size()];
      switch (random() % 6) {
        case 0:
        case 1:
          ASSERT_EQ(set->Add(object), S_OK);
          model.push_back(object);
          break;
        case 2: {
          // With duplicates in the model, std::find picks the first one, so Remove is expected to
          // take out one occurrence, the earliest.
          const auto found = std::find(model.begin(), model.end(), object);
          ASSERT_EQ(set->Remove(object), found == model.end() ? S_FALSE : S_OK);
          if (found == model.end()) break;
          // Keeps the walk on the same next member. With members A B C and walked at 2, removing A
          // leaves B C and walked at 1, so Next still gives C. Removing C, at index 2, leaves
          // walked alone, and the walk is then at its end.
          if (size_t(found - model.begin()) < walked) --walked;
          model.erase(found);
          break;
        }
        case 3: {
          VARIANT_BOOL contains = 7;
          ASSERT_EQ(set->Contains(object, &contains), S_OK);
          ASSERT_EQ(contains == VARIANT_TRUE, std::count(model.begin(), model.end(), object) > 0);
          break;
        }
        case 4: {
          // The non-null start value shows that Next itself clears the pointer at the end of the
          // walk.
          IUnknown* next = reinterpret_cast<IUnknown*>(1);
          const HRESULT hr = set->Next(&next);
          if (walked < model.size()) {
            ASSERT_EQ(hr, S_OK);
            ASSERT_EQ(next, model[walked++]);
            // Next hands out a reference of its own; kept, it would upset the count check at the
            // end of the step.
            next->Release();
          } else {
            // The end isn't final: walked stays at model.size(), so a member added later is what
            // the following Next must return.
            ASSERT_EQ(hr, S_FALSE);
            ASSERT_EQ(next, nullptr);
          }
          break;
        }
        default:
          if (random() % 8 == 0) {
            ASSERT_EQ(set->Reset(), S_OK);
            walked = 0;
          }
          if (random() % 64 == 0) {
            ASSERT_EQ(set->RemoveAll(), S_OK);
            model.clear();
            walked = 0;
          }
      }
      LONG count = -1;
      ASSERT_EQ(set->Count(&count), S_OK);
      ASSERT_EQ(size_t(count), model.size());
      // The set holds one reference for each occurrence, so an object added twice must show 2.
      // Checking after each step names the step that leaked or released too much.
      for (const Counted& counted : objects)
        ASSERT_EQ(counted.references, std::count(model.begin(), model.end(), &counted)) << "step " << step;
    }
  }
  for (const Counted& counted : objects) EXPECT_EQ(counted.references, 0) << "the set released every member";
}

TEST(ObjectSetTest, ComparesMembersByIdentityAndRefusesNull) {
  auto set = NewObjectSet();
  auto other = NewObjectSet();
  ASSERT_EQ(set->Add(other.get()), S_OK);
  // The same object through another of its interfaces is the same member.
  IUnknown* identity = nullptr;
  ASSERT_EQ(other->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
  VARIANT_BOOL contains = VARIANT_FALSE;
  EXPECT_EQ(set->Contains(identity, &contains), S_OK);
  EXPECT_EQ(contains, VARIANT_TRUE);
  EXPECT_EQ(set->Remove(identity), S_OK);
  identity->Release();

  EXPECT_EQ(set->Add(nullptr), E_POINTER);
  EXPECT_EQ(set->Remove(nullptr), E_POINTER);
  EXPECT_EQ(set->Contains(nullptr, &contains), E_POINTER);
  EXPECT_EQ(set->Contains(other.get(), nullptr), E_POINTER);
  EXPECT_EQ(set->Next(nullptr), E_POINTER);
  EXPECT_EQ(set->Count(nullptr), E_POINTER);
}

}  // namespace
