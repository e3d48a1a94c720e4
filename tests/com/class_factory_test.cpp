/*
 * Drives the class factories through the COM class table that the fixture's test map fills, and
 * checks creation, aggregation and the shared instance. Requests go through CoGetClassObject or
 * CoCreateInstance, reach the factory for a row, and end in a TestObject whose construction and
 * destruction are counted. Those counters and the module's object count are the shared state the
 * tests compare. A shared instance lives until the clients let go and the factory is asked to
 * release it, or until the map is cleared.
 */
#include "com/class_factory.h"

#include <gtest/gtest.h>

#include "com/module.h"
#include "com_test_objects.h"

namespace {

class ClassFactoryTest : public TestMapTest {
 protected:
  // Returns an empty pointer after recording a failure when the class is not registered, so
  // callers that use the result directly depend on the map being built.
  InterfacePtr<IClassFactory> Factory(REFCLSID clsid) {
    InterfacePtr<IClassFactory> factory;
    EXPECT_EQ(CoGetClassObject(clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(factory.Reset())),
              S_OK);
    return factory;
  }
};

TEST_F(ClassFactoryTest, RowFactoriesMakeTheirKindAndTwinRowsOneClass) {
  const struct {
    CLSID clsid;
    // The kind comes from the row for the row classes. The plain classes are made without one and
    // keep the constructor's default of -1.
    LONG kind;
  } cases[] = {{CLSID_TestFeature, 2}, {CLSID_TestObjectKind, 1}, {CLSID_TestRow, 0}, {CLSID_TestPlain, -1}, {CLSID_TestPlainTwin, -1}};
  for (const auto& c : cases) {
    InterfacePtr<ITestAlpha> object;
    ASSERT_EQ(CoCreateInstance(c.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_ITestAlpha,
                               reinterpret_cast<void**>(object.Reset())),
              S_OK);
    EXPECT_EQ(object->Kind(), c.kind);
  }
}

TEST_F(ClassFactoryTest, AggregationIsRefusedByKind) {
  Spy outer;
  const struct {
    CLSID clsid;
    IID iid;
    HRESULT expected;
  } cases[] = {
      {CLSID_TestPlain, IID_ITestAlpha, CLASS_E_NOAGGREGATION},
      {CLSID_TestRow, IID_ITestAlpha, E_INVALIDARG},
      {CLSID_TestShared, IID_IUnknown, CLASS_E_NOAGGREGATION},
  };
  for (const auto& c : cases) {
    void* out = reinterpret_cast<void*>(1);
    // Spy inherits IUnknown twice, so the cast picks one base; a direct conversion would be
    // ambiguous.
    EXPECT_EQ(Factory(c.clsid)->CreateInstance(static_cast<ITestAlpha*>(&outer), c.iid, &out), c.expected);
    EXPECT_EQ(out, nullptr);
  }
  EXPECT_EQ(Counts().constructed, 0);
  EXPECT_EQ(outer.refs, 1);
}

TEST_F(ClassFactoryTest, AggregatedCreationHandsOutTheInnerUnknown) {
  for (const CLSID& clsid : {CLSID_TestPlain, CLSID_TestFeature}) {
    Spy outer;
    IUnknown* inner = nullptr;
    ASSERT_EQ(Factory(clsid)->CreateInstance(static_cast<ITestAlpha*>(&outer), IID_IUnknown,
                                             reinterpret_cast<void**>(&inner)),
              S_OK);
    ITestBeta* beta = nullptr;
    ASSERT_EQ(QueryInterfaceOf(inner, &beta), S_OK);
    EXPECT_EQ(outer.refs, 2) << "the inner object's interfaces count on the controlling unknown";
    void* identity = nullptr;
    // The query goes through an aggregated interface, so it must answer the outer object. Only the
    // pointer returned by the factory reaches the inner object's own unknown.
    beta->QueryInterface(IID_IUnknown, &identity);
    EXPECT_EQ(identity, static_cast<ITestAlpha*>(&outer));
    static_cast<IUnknown*>(identity)->Release();
    beta->Release();
    EXPECT_EQ(outer.refs, 1);
    // The inner unknown has its own count, separate from the outer's, so this last release
    // destroys the inner object.
    EXPECT_EQ(inner->Release(), 0u);
  }
}

TEST_F(ClassFactoryTest, ObjectLackingTheInterfaceIsDestroyedUnreleased) {
  const LONG count = ModuleObjectCount();
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(Factory(CLSID_TestPlain)->CreateInstance(nullptr, IID_ITestMissing, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(Counts().destroyed, 1);
  EXPECT_EQ(Counts().finalReleased, 0) << "destroyed directly, not through Release";
  EXPECT_EQ(ModuleObjectCount(), count);
  EXPECT_EQ(Factory(CLSID_TestPlain)->CreateInstance(nullptr, IID_ITestAlpha, nullptr), E_POINTER);
}

TEST_F(ClassFactoryTest, SharedInstanceIsMadeOnceAndReleasedOnlyWhenIdle) {
  UnknownRef first, second;
  ASSERT_EQ(first.CreateInstance(CLSID_TestShared, nullptr, 7), S_OK);
  ASSERT_EQ(second.CreateInstance(CLSID_TestShared, nullptr, 7), S_OK);
  EXPECT_TRUE(first.EqualIdentity(second));
  EXPECT_EQ(Counts().constructed, 1);

  auto release = InterfacePtr<ISingletonRelease>::ConstructQuery(Factory(CLSID_TestShared));
  ASSERT_TRUE(release);
  first.Release();
  // The answer is S_OK whether or not the instance was released, so only the destroyed count tells
  // the two cases apart.
  EXPECT_EQ(release->ReleaseSingletonIfUnused(), S_OK);
  EXPECT_EQ(Counts().destroyed, 0) << "a client still holds it";
  second.Release();
  EXPECT_EQ(Counts().destroyed, 0) << "the factory and the table hold it until asked";
  EXPECT_EQ(release->ReleaseSingletonIfUnused(), S_OK);
  EXPECT_EQ(Counts().destroyed, 1);

  ASSERT_EQ(first.CreateInstance(CLSID_TestShared, nullptr, 7), S_OK);
  EXPECT_EQ(Counts().constructed, 2) << "a fresh instance on demand";
}

TEST_F(ClassFactoryTest, SharedInstanceLackingTheInterfaceIsGivenUp) {
  InterfacePtr<ITestMissing> missing;
  // The shared instance is built before the interface is known to be missing. It must not be kept
  // after that failure, which is why the next request constructs a second one.
  EXPECT_EQ(missing.CreateInstance(CLSID_TestShared, nullptr, CLSCTX_INPROC_SERVER), E_NOINTERFACE);
  EXPECT_EQ(Counts().constructed, 1);
  EXPECT_EQ(Counts().destroyed, 1);
  InterfacePtr<ITestAlpha> alpha;
  EXPECT_EQ(alpha.CreateInstance(CLSID_TestShared, nullptr, CLSCTX_INPROC_SERVER), S_OK);
  EXPECT_EQ(Counts().constructed, 2);
}

TEST_F(ClassFactoryTest, ClearingTheMapRevokesALiveSharedInstance) {
  UnknownRef held;
  ASSERT_EQ(held.CreateInstance(CLSID_TestShared, nullptr, 7), S_OK);
  // The fixture clears this map again in TearDown and in its destructor, so Clear has to accept a
  // map that is already cleared.
  testMap_.map.Clear();
  EXPECT_EQ(Counts().destroyed, 0) << "the client's reference stays good";
  held.Release();
  EXPECT_EQ(Counts().destroyed, 1) << "no table registration keeps it alive";

  // A second map registers the classes again. This time the client lets go first, so clearing the
  // map drops the last hold and destroys the instance.
  TestMap idle;
  ASSERT_EQ(held.CreateInstance(CLSID_TestShared, nullptr, 7), S_OK);
  held.Release();
  idle.map.Clear();
  EXPECT_EQ(Counts().destroyed, 2);
}

TEST_F(ClassFactoryTest, LockServerCountsInTheModule) {
  const LONG count = ModuleObjectCount();
  EXPECT_EQ(Factory(CLSID_TestRow)->LockServer(TRUE), S_OK);
  EXPECT_EQ(ModuleObjectCount(), count + 1);
  // The unlock goes through another class's factory and still balances the lock, because both
  // change the one module count.
  EXPECT_EQ(Factory(CLSID_TestShared)->LockServer(FALSE), S_OK);
  EXPECT_EQ(ModuleObjectCount(), count);
}

}  // namespace
