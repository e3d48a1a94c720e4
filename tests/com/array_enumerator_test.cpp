/*
 * Creates array enumerators over arrays of counting fakes and checks what they hand out and which
 * references they hold. Create copies the source array into the enumerator, optionally taking a
 * reference on each element and on an owner. Next then walks that copy until it answers S_FALSE,
 * and Reset starts the walk again. Each test compares the fakes' counts before and after a step,
 * so every reference received from Next or QueryInterface has to be accounted for.
 */
#include "com/array_enumerator.h"

#include <gtest/gtest.h>

#include <type_traits>
#include <vector>

#include "com/module.h"
#include "interfaces/enumerators.h"
#include "ole/error_info.h"
#include "platform/ole/counting_unknown.h"

// An enumerator interface of this test whose elements are the counting fakes (IDispatch); the
// library's own element interfaces are defined by later families.
KES_INTERFACE(ITestItemEnumerator, "db8404c9-23f5-40c3-8af7-35a4fefd21c1");
struct ITestItemEnumerator : IUnknown {
  virtual HRESULT Next(IDispatch** item) = 0;
  virtual HRESULT Reset() = 0;
};

namespace {

using TestEnumerator = ArrayEnumerator<ITestItemEnumerator>;

// The element type is fixed at compile time from the enumerator interface, the only template
// argument given, so a mismatch stops the build instead of failing a test.
static_assert(std::is_same_v<ArrayEnumerator<IRuleEnumerator>::Element, IValidationRule>);
static_assert(std::is_same_v<ArrayEnumerator<IFeatureEnumerator>::Element, IFeatureRow>);
static_assert(std::is_same_v<ArrayEnumerator<IEnumDatasetClasses>::Element, IGeometryClass>);

TEST(ArrayEnumerator, EmptyArrayAnswersFalseAndNull) {
  BaseArray<IDispatch*> items;
  ITestItemEnumerator* enumerator = nullptr;
  ASSERT_EQ(TestEnumerator::Create(nullptr, items, true, &enumerator), S_OK);
  CountingUnknown sentinel;
  // A non-null start value shows that Next itself clears the pointer at the end of the walk.
  IDispatch* item = &sentinel;
  EXPECT_EQ(enumerator->Next(&item), S_FALSE);
  EXPECT_EQ(item, nullptr);
  EXPECT_EQ(enumerator->Next(nullptr), E_POINTER);
  EXPECT_EQ(enumerator->Release(), 0u);
  EXPECT_EQ(TestEnumerator::Create(nullptr, items, true, nullptr), E_POINTER);
}

// The enumerator holds one reference per element and one to its owner; each Next hands out a new
// reference; releasing the enumerator gives back only its own.
TEST(ArrayEnumerator, HoldsItsReferences) {
  CountingUnknown a, b, owner;
  const LONG objects = ModuleObjectCount();
  BaseArray<IDispatch*> items;
  items.Add(&a);
  items.Add(&b);
  items.Add(&a);
  ITestItemEnumerator* enumerator = nullptr;
  ASSERT_EQ(TestEnumerator::Create(&owner, items, true, &enumerator), S_OK);
  EXPECT_EQ(ModuleObjectCount(), objects + 1);
  // Each fake starts at 1. The array lists a twice, so the enumerator holds two references on it:
  // 1 + 2 = 3.
  EXPECT_EQ(a.refs, 3);
  EXPECT_EQ(b.refs, 2);
  EXPECT_EQ(owner.refs, 2);
  items.RemoveAt();  // the snapshot does not follow the source

  std::vector<IDispatch*> handedOut;
  IDispatch* item = nullptr;
  while (enumerator->Next(&item) == S_OK) handedOut.push_back(item);
  EXPECT_EQ(handedOut, (std::vector<IDispatch*>{&a, &b, &a}));
  EXPECT_EQ(enumerator->Next(&item), S_FALSE);
  // The walk handed out a twice and b once on top of what the enumerator holds: 3 + 2 = 5 and 2 +
  // 1 = 3.
  EXPECT_EQ(a.refs, 5);
  EXPECT_EQ(b.refs, 3);

  EXPECT_EQ(enumerator->Reset(), S_OK);
  ASSERT_EQ(enumerator->Next(&item), S_OK);
  EXPECT_EQ(item, &a);
  EXPECT_EQ(a.refs, 6);

  EXPECT_EQ(enumerator->Release(), 0u);
  EXPECT_EQ(a.refs, 4);  // 1 + the four handed out
  EXPECT_EQ(b.refs, 2);
  EXPECT_EQ(owner.refs, 1);
  EXPECT_EQ(ModuleObjectCount(), objects);
}

TEST(ArrayEnumerator, WithoutReferences) {
  CountingUnknown a;
  BaseArray<IDispatch*> items;
  items.Add(&a);
  ITestItemEnumerator* enumerator = nullptr;
  ASSERT_EQ(TestEnumerator::Create(nullptr, items, false, &enumerator), S_OK);
  // With false as the third argument the enumerator takes no reference on its elements, so they
  // have to outlive it by other means.
  EXPECT_EQ(a.refs, 1);
  IDispatch* item = nullptr;
  ASSERT_EQ(enumerator->Next(&item), S_OK);
  EXPECT_EQ(a.refs, 2);  // the caller's reference
  item->Release();
  enumerator->Release();
  EXPECT_EQ(a.refs, 1);
}

TEST(ArrayEnumerator, AnswersItsInterfaceAndIUnknownOnly) {
  BaseArray<IDispatch*> items;
  ITestItemEnumerator* enumerator = nullptr;
  ASSERT_EQ(TestEnumerator::Create(nullptr, items, true, &enumerator), S_OK);
  void* out = nullptr;
  ASSERT_EQ(enumerator->QueryInterface(IID_ITestItemEnumerator, &out), S_OK);
  EXPECT_EQ(out, enumerator);
  static_cast<IUnknown*>(out)->Release();

  IUnknown* first = nullptr;
  IUnknown* second = nullptr;
  ASSERT_EQ(enumerator->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&first)), S_OK);
  ASSERT_EQ(first->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&second)), S_OK);
  EXPECT_EQ(first, second);
  EXPECT_NE(static_cast<void*>(first), static_cast<void*>(enumerator));  // the inner unknown
  first->Release();
  second->Release();

  // Starts non-null, so the null check below proves that a refused query clears the pointer.
  out = &items;
  EXPECT_EQ(enumerator->QueryInterface(IID_ISupportErrorInfo, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(enumerator->Release(), 0u);
}

}  // namespace
