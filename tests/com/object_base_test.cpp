/*
 * Follows COM objects from creation to their last release: alone, behind error-info tear-offs and
 * inside an aggregator. Tests enter through an object's inner unknown, query from there, and judge
 * the outcome by its RefCount and by shared counters of final releases and destructions. The
 * fixture resets those counters and notes the module's object count first; TearDown expects the
 * same count back, so a test must release every reference it takes.
 */
#include "com/object_base.h"

#include <gtest/gtest.h>

#include "com/module.h"
#include "com_test_objects.h"
#include "ole/error_info.h"

namespace {

class ObjectBaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetTestObjectCounts();
    countBefore_ = ModuleObjectCount();
  }
  void TearDown() override { EXPECT_EQ(ModuleObjectCount(), countBefore_) << "an object outlived its test"; }

  LONG countBefore_ = 0;
};

// The address QueryInterface answers for `iid`, released at once (the object stays alive through
// the caller's own reference).
void* Answer(IUnknown* object, REFIID iid) {
  void* out = nullptr;
  if (FAILED(object->QueryInterface(iid, &out))) return nullptr;
  // Any COM interface pointer can be released as IUnknown, because its method table begins with
  // those three methods. The returned address carries no reference of its own.
  static_cast<IUnknown*>(out)->Release();
  return out;
}

TEST_F(ObjectBaseTest, NewObjectCountsOnceAndGoesAtItsLastRelease) {
  auto* object = NewComObject<TestObject>(nullptr);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->RefCount(), 1);
  EXPECT_EQ(ModuleObjectCount(), countBefore_ + 1);
  EXPECT_EQ(object->OuterUnknown(), object->InnerUnknown());

  IUnknown* unknown = object->InnerUnknown();
  EXPECT_EQ(unknown->AddRef(), 2u);
  EXPECT_EQ(unknown->Release(), 1u);
  // Going from 2 to 1 must not trigger the final release; only the step to 0 does.
  EXPECT_EQ(Counts().finalReleased, 0);
  EXPECT_EQ(unknown->Release(), 0u);
  EXPECT_EQ(Counts().finalReleased, 1);
  EXPECT_EQ(Counts().destroyed, 1);
}

TEST_F(ObjectBaseTest, AnswersItsTableAndOneIdentityThroughEveryInterface) {
  ObjectRef object(NewComObject<TestObject>(nullptr));
  IUnknown* start = object->InnerUnknown();
  auto* alpha = static_cast<ITestAlpha*>(Answer(start, IID_ITestAlpha));
  auto* betaEx = static_cast<ITestBetaEx*>(Answer(start, IID_ITestBetaEx));
  ASSERT_NE(alpha, nullptr);
  ASSERT_NE(betaEx, nullptr);
  // ITestBetaEx extends ITestBeta, so the answer must equal the base address inside the extension.
  EXPECT_EQ(Answer(start, IID_ITestBeta), static_cast<ITestBeta*>(betaEx)) << "a Via entry answers through its extension";

  // COM identity: whichever interface is asked, IUnknown must give one and the same address.
  for (IUnknown* route : {start, static_cast<IUnknown*>(alpha), static_cast<IUnknown*>(betaEx)}) {
    EXPECT_EQ(Answer(route, IID_IUnknown), start);
    EXPECT_EQ(Answer(route, IID_ITestAlpha), alpha);
  }
  EXPECT_EQ(object->RefCount(), 1);
}

TEST_F(ObjectBaseTest, RefusesOtherInterfacesAndNullOutPointers) {
  ObjectRef object(NewComObject<TestObject>(nullptr));
  // A non-null start value makes it visible that a refused query overwrites the out pointer with
  // null.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(object->InnerUnknown()->QueryInterface(IID_ITestMissing, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  out = reinterpret_cast<void*>(1);
  EXPECT_EQ(object->InnerUnknown()->QueryInterface(IID_ISupportErrorInfo, &out), E_NOINTERFACE)
      << "a class without an error source";
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(object->InnerUnknown()->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
  EXPECT_EQ(object->RefCount(), 1);
}

TEST_F(ObjectBaseTest, ErrorSourceGivesANewTearOffThatKeepsItsOwnerAlive) {
  IUnknown* owner = NewComObject<ReportingTestObject>(nullptr)->InnerUnknown();
  ISupportErrorInfo* first = nullptr;
  ISupportErrorInfo* second = nullptr;
  ASSERT_EQ(QueryInterfaceOf(owner, &first), S_OK);
  ASSERT_EQ(QueryInterfaceOf(owner, &second), S_OK);
  EXPECT_NE(first, second);
  EXPECT_EQ(first->InterfaceSupportsErrorInfo(IID_ITestAlpha), S_OK);
  EXPECT_EQ(first->InterfaceSupportsErrorInfo(IID_ITestMissing), S_OK);
  EXPECT_EQ(Answer(first, IID_IUnknown), owner);

  owner->Release();
  // Three references keep the owner alive: its creation reference and one for each tear-off. Two
  // are gone here, so the second tear-off's release is what destroys it.
  first->Release();
  EXPECT_EQ(Counts().destroyed, 0) << "the second tear-off still holds the owner";
  second->Release();
  EXPECT_EQ(Counts().destroyed, 1);
}

TEST_F(ObjectBaseTest, AggregatedObjectSharesTheAggregatorsIdentityAndCount) {
  auto* aggregator = NewComObject<Aggregator>(nullptr, &CreateComObject<TestObject>);
  ASSERT_NE(aggregator, nullptr);
  ASSERT_NE(aggregator->Inner(), nullptr);
  IUnknown* outer = aggregator->InnerUnknown();
  ComObjectBase* inner = aggregator->Inner();
  EXPECT_EQ(inner->OuterUnknown(), outer);
  // Aggregator and inner object each count in the module, hence two more.
  EXPECT_EQ(ModuleObjectCount(), countBefore_ + 2);

  ITestAlpha* alpha = nullptr;
  ASSERT_EQ(QueryInterfaceOf(outer, &alpha), S_OK);
  EXPECT_EQ(aggregator->RefCount(), 2);
  EXPECT_EQ(inner->RefCount(), 1) << "AddRef through the inner object's interface counts on the aggregator";
  EXPECT_EQ(Answer(alpha, IID_IUnknown), outer);
  EXPECT_NE(Answer(alpha, IID_ITestOuter), nullptr);
  // The aggregator must be able to control the inner object itself, so this one interface answers
  // with the inner object's own identity and count.
  EXPECT_EQ(Answer(inner->InnerUnknown(), IID_IUnknown), inner->InnerUnknown()) << "the inner unknown never delegates";

  alpha->Release();
  outer->Release();
  // The counters see only the inner TestObject; that the aggregator went too is checked by the
  // module count in TearDown.
  EXPECT_EQ(Counts().destroyed, 1);
}

TEST_F(ObjectBaseTest, TearOffOfAnAggregatedObjectHoldsTheAggregate) {
  IUnknown* outer = NewComObject<Aggregator>(nullptr, &CreateComObject<ReportingTestObject>)->InnerUnknown();
  ISupportErrorInfo* tearOff = nullptr;
  ASSERT_EQ(QueryInterfaceOf(outer, &tearOff), S_OK);
  // Drops the creation reference, leaving the tear-off as the only thing that keeps the aggregate
  // alive.
  outer->Release();
  EXPECT_EQ(Counts().destroyed, 0);
  EXPECT_EQ(Answer(tearOff, IID_IUnknown), outer) << "the aggregate's identity, not the inner object's";
  EXPECT_NE(Answer(tearOff, IID_ITestOuter), nullptr);
  tearOff->Release();
  EXPECT_EQ(Counts().destroyed, 1);
}

// An object whose FinalRelease reaches itself through a pointer it holds without a reference, as a
// workspace shutting its extensions down is reached by them.
struct SelfReachingObject final : ComObject<ITestOuter> {
  explicit SelfReachingObject(IUnknown* outer) : ComObjectOn(outer) {}
  void FinalRelease() noexcept override {
    // Adds a reference and drops it when the count has already reached 0. If the return to 0
    // counted as another last release, FinalRelease would run again and the counter would pass 1.
    InterfacePtr<ITestOuter> reached(static_cast<ITestOuter*>(this));
    ++finalReleases;
  }
  // Static, so it can be read after the object is deleted; the test resets it first.
  static inline int finalReleases = 0;
};

TEST_F(ObjectBaseTest, ReferencesTakenDuringFinalReleaseDoNotReleaseTheObjectAgain) {
  SelfReachingObject::finalReleases = 0;
  auto* object = NewComObject<SelfReachingObject>(nullptr);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->InnerUnknown()->Release(), 0u);
  EXPECT_EQ(SelfReachingObject::finalReleases, 1);  // and deleted once: the fixture counts the objects
}

struct ThrowingObject final : ComObject<ITestOuter> {
  // Throws after the base class is constructed, so unwinding must also undo the base's part.
  explicit ThrowingObject(IUnknown* outer) : ComObjectOn(outer) { throw std::bad_alloc(); }
};

TEST_F(ObjectBaseTest, ConstructorOutOfMemoryGivesNullAndCountsNothing) {
  // Allocation failure comes back as null instead of an exception, and TearDown confirms that the
  // module count is unchanged.
  EXPECT_EQ(NewComObject<ThrowingObject>(nullptr), nullptr);
  EXPECT_EQ(CreateComObject<ThrowingObject>(nullptr), nullptr);
}

}  // namespace
