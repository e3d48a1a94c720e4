/*
 * Tests the collection behind CLSID_Objects, a list of objects that can each carry a tag, a UID by
 * whose GUID Count selects. The first test makes random changes to the collection and to a plain
 * vector side by side, then compares counts and items after every step. The second goes through
 * the refused arguments on a list of two. Both finish on reference counts, which show that the
 * collection lets go of the objects it held.
 */
#include "schema/objects.h"

#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "wendle/uid.h"

namespace {

constexpr GUID kTags[] = {MakeGuid("7c1f0a52-1111-4d3e-9a0b-000000000001"),
                          MakeGuid("7c1f0a52-1111-4d3e-9a0b-000000000002"),
                          MakeGuid("7c1f0a52-1111-4d3e-9a0b-000000000003")};

// A UID object holding `guid`: the objects of these tests are tags too.
InterfacePtr<IUID> NewUid(const GUID& guid) {
  InterfacePtr<IUID> uid;
  uid.Attach(UID::Create());
  uid->SetGuid(guid, 0);
  return uid;
}

// The reference count of `object` without the probe's own reference.
ULONG References(IUnknown* object) {
  // Release returns the count that is left: for an object with one holder, AddRef makes 2 and
  // Release answers 1.
  object->AddRef();
  return object->Release();
}

InterfacePtr<IObjectCollection> NewObjects() {
  InterfacePtr<IObjectCollection> objects;
  EXPECT_EQ(objects.CreateInstance(CLSID_Objects, nullptr, CLSCTX_INPROC_SERVER), S_OK);
  return objects;
}

// Random inserts, removals and replacements, valid and not, checked after each step against a
// vector of (object, tag) pairs; at the end every object holds only the test's reference again.
TEST(Objects, MatchesAVectorModelUnderRandomChanges) {
  std::vector<InterfacePtr<IUID>> pool, tags;
  // Eight objects share three GUIDs, so some differ in nothing but their address; the checks on
  // items therefore compare pointers.
  for (int i = 0; i < 8; ++i) pool.push_back(NewUid(kTags[i % 3]));
  for (const GUID& tag : kTags) tags.push_back(NewUid(tag));
  std::mt19937 random(11);
  {
    // The inner block destroys the collection before the reference counts are read. The model's
    // raw pointers add nothing to those counts, and the pool keeps the objects alive.
    auto objects = NewObjects();
    std::vector<std::pair<IUnknown*, int>> model;  // object, index of its tag (-1: none)
    for (int step = 0; step < 3000; ++step) {
      const LONG size = LONG(model.size());
      // The range reaches past both ends: with two items it gives -1, 0, 1, 2 and 3.
      const LONG position = LONG(random() % (size + 3)) - 1;  // -1 .. size + 1
      const int tag = int(random() % 4) - 1;
      IUID* tagObject = tag < 0 ? nullptr : tags[size_t(tag)].Get();
      IUnknown* object = pool[random() % pool.size()].Get();
      const bool inside = position >= 0 && position < size;
      switch (random() % 3) {
        case 0: {
          // With two items, -1 appends and 0 or 1 inserts before that item, while 2 is refused
          // although it equals the size.
          const bool valid = position == -1 || inside;
          ASSERT_EQ(objects->Insert(position, object, tagObject), valid ? S_OK : E_INVALIDARG);
          if (valid) model.insert(position == -1 ? model.end() : model.begin() + position, {object, tag});
          break;
        }
        case 1: {
          const LONG count = LONG(random() % 4) - 1;  // -1 .. 2
          // A count of 0 succeeds and changes nothing, but the position must still be that of an
          // item. With three items, position 2 allows a count of 1 and refuses 2.
          const bool valid = inside && count >= 0 && position + count <= size;
          ASSERT_EQ(objects->Remove(position, count), valid ? S_OK : E_INVALIDARG);
          if (valid) model.erase(model.begin() + position, model.begin() + position + count);
          break;
        }
        default: {
          InterfacePtr<IUnknown> old;
          ASSERT_EQ(objects->Replace(position, object, tagObject, old.Reset()), inside ? S_OK : E_INVALIDARG);
          if (!inside) {
            EXPECT_FALSE(old);
            break;
          }
          // Checked before the model's entry is overwritten, while it still names the object that
          // was replaced.
          EXPECT_EQ(old.Get(), model[size_t(position)].first);
          model[size_t(position)] = {object, tag};
        }
      }
      LONG count = -1;
      // A null tag counts all items, tagged or not.
      ASSERT_EQ(objects->Count(nullptr, &count), S_OK);
      ASSERT_EQ(count, LONG(model.size()));
      for (int t = 0; t < 3; ++t) {
        LONG expected = 0;
        // Adds 1 for each entry with tag t; untagged entries hold -1 and match none.
        for (const auto& entry : model) expected += entry.second == t;
        ASSERT_EQ(objects->Count(NewUid(kTags[t]).Get(), &count), S_OK);  // another UID of the same GUID
        ASSERT_EQ(count, expected);
      }
      for (size_t i = 0; i < model.size(); ++i) {
        InterfacePtr<IUnknown> item;
        ASSERT_EQ(objects->Item(LONG(i), item.Reset()), S_OK);
        ASSERT_EQ(item.Get(), model[i].first);
      }
    }
  }
  for (const auto& object : pool) EXPECT_EQ(References(object.Get()), 1u);
}

// The refusals, each of which leaves the list as it was.
TEST(Objects, BadPositionsAndNullObjectsAreRefused) {
  auto objects = NewObjects();
  // The object a serves twice below, as the first item and as the tag of b.
  auto a = NewUid(kTags[0]), b = NewUid(kTags[1]);
  EXPECT_EQ(objects->Insert(0, a.Get(), nullptr), E_INVALIDARG);  // only -1 appends
  ASSERT_EQ(objects->Insert(-1, a.Get(), nullptr), S_OK);
  ASSERT_EQ(objects->Insert(-1, b.Get(), a.Get()), S_OK);
  // The position is valid here, so the null object alone causes the refusal.
  EXPECT_EQ(objects->Insert(-1, nullptr, nullptr), E_INVALIDARG);
  EXPECT_EQ(objects->Insert(-2, b.Get(), nullptr), E_INVALIDARG);
  EXPECT_EQ(objects->Remove(1, 2), E_INVALIDARG);  // past the end
  EXPECT_EQ(objects->Remove(0, -1), E_INVALIDARG);
  // Position 2 is the size of the list, and even a count of 0 does not make it valid.
  EXPECT_EQ(objects->Remove(2, 0), E_INVALIDARG);
  InterfacePtr<IUnknown> old;
  EXPECT_EQ(objects->Replace(0, nullptr, nullptr, old.Reset()), E_INVALIDARG);
  EXPECT_FALSE(old);
  EXPECT_EQ(objects->Item(2, old.Reset()), E_INVALIDARG);
  EXPECT_FALSE(old);
  EXPECT_EQ(objects->Item(0, nullptr), E_POINTER);
  EXPECT_EQ(objects->Count(nullptr, nullptr), E_POINTER);

  LONG count = 0;
  // Still two items after all the refused calls.
  ASSERT_EQ(objects->Count(nullptr, &count), S_OK);
  EXPECT_EQ(count, 2);
  ASSERT_EQ(objects->Count(a.Get(), &count), S_OK);  // b carries a's GUID as its tag
  EXPECT_EQ(count, 1);
  // One reference is the test's and one the list's for the item a; being the tag of b adds none.
  EXPECT_EQ(References(a.Get()), 2u);
  EXPECT_EQ(objects->Remove(0, 2), S_OK);
  EXPECT_EQ(References(a.Get()), 1u);
}

}  // namespace
