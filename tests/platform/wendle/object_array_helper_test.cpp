// ObjectArrayHelper against a std::vector model: random adds (duplicates included), removals by
// position, reads by position and emptying from a fixed seed, then the elements' reference counts
// once the array is gone; and the array as callers make it (class ID, then OleRun).
#include "wendle/object_array_helper.h"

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

// A new array made as callers make it: by class ID as IUnknown, started with OleRun, then asked.
ole::HeldRef<IObjectArray> NewObjectArray() {
  IUnknown* made = nullptr;
  EXPECT_EQ(WendleCreateInstance(CLSID_ObjectArrayHelper, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                 reinterpret_cast<void**>(&made)),
            S_OK);
  if (!made) return ole::HeldRef<IObjectArray>(nullptr);
  EXPECT_EQ(OleRun(made), S_OK);
  IObjectArray* array = nullptr;
  EXPECT_EQ(made->QueryInterface(IID_IObjectArray, reinterpret_cast<void**>(&array)), S_OK);
  made->Release();
  return ole::HeldRef<IObjectArray>(array);
}

TEST(ObjectArrayHelperTest, MatchesAVectorUnderRandomChanges) {
  std::vector<Counted> objects(9);
  {
    auto array = NewObjectArray();
    ASSERT_TRUE(array);
    std::vector<Counted*> model;
    std::mt19937 random(20240612);
    for (int step = 0; step < 20000; ++step) {
      // Positions run one past each end, so refused indexes are drawn too.
      const LONG index = LONG(random() % (model.size() + 2)) - 1;
      const bool inside = index >= 0 && size_t(index) < model.size();
      switch (random() % 5) {
        case 0:
        case 1: {
          Counted* object = &objects[random() % objects.size()];
          ASSERT_EQ(array->Add(object), S_OK);
          model.push_back(object);
          break;
        }
        case 2:
          ASSERT_EQ(array->Remove(index), inside ? S_OK : E_INVALIDARG);
          if (inside) model.erase(model.begin() + index);
          break;
        case 3: {
          IUnknown* element = reinterpret_cast<IUnknown*>(1);
          ASSERT_EQ(array->Element(index, &element), inside ? S_OK : E_INVALIDARG);
          ASSERT_EQ(element, inside ? model[size_t(index)] : nullptr);
          if (element) element->Release();
          break;
        }
        default:
          if (random() % 64 == 0) {
            ASSERT_EQ(array->RemoveAll(), S_OK);
            model.clear();
          }
      }
      LONG count = -1;
      ASSERT_EQ(array->Count(&count), S_OK);
      ASSERT_EQ(size_t(count), model.size());
      for (const Counted& counted : objects)
        ASSERT_EQ(counted.references, std::count(model.begin(), model.end(), &counted)) << "step " << step;
    }
  }
  for (const Counted& counted : objects) EXPECT_EQ(counted.references, 0) << "the array released every element";
}

TEST(ObjectArrayHelperTest, RefusesNullPointers) {
  auto array = NewObjectArray();
  ASSERT_TRUE(array);
  EXPECT_EQ(array->Add(nullptr), E_POINTER);
  EXPECT_EQ(array->Count(nullptr), E_POINTER);
  EXPECT_EQ(array->Element(0, nullptr), E_POINTER);
  LONG count = -1;
  EXPECT_EQ(array->Count(&count), S_OK);
  EXPECT_EQ(count, 0);
}

}  // namespace
