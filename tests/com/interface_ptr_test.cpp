/*
 * Exercises InterfacePtr's reference counting, querying, creation and identity comparison on
 * objects that record the calls made to them. A Spy lives on the stack with a count of 1, so a
 * single pointer holding it shows 2, and a test that ends at 1 has given everything back. Creation
 * runs through a class factory that the fixture registers before each test and revokes afterwards.
 * TearDown then compares constructed with destroyed objects, so a reference leaked on a TestObject
 * fails the test that leaked it.
 */
#include "com/interface_ptr.h"

#include <gtest/gtest.h>

#include "com/module.h"
#include "com_test_objects.h"

namespace {

// A class-table factory that makes TestObjects and records what it was asked for.
class RecordingFactory final : public IClassFactory {
 public:
  // Hands out `this` without counting, since the factory's lifetime belongs to the fixture and not
  // to its references. A refused interface sets the out pointer to null.
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = iid == IID_IUnknown || iid == IID_IClassFactory ? this : nullptr;
    return *out ? S_OK : E_NOINTERFACE;
  }
  // Constant answers: no Release can end the factory, which is a plain member of the fixture.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    ++creations;
    askedFor = iid;
    // `object` keeps the creation reference and drops it on return, so the caller owns only what
    // the query adds. When the query refuses `iid`, nothing stays alive.
    ObjectRef object(CreateComObject<TestObject>(outer));
    return object->InnerUnknown()->QueryInterface(iid, out);
  }
  HRESULT LockServer(BOOL) override { return S_OK; }

  int creations = 0;
  // Written before the query runs, so it holds the requested interface even when creation fails.
  IID askedFor{};
};

class InterfacePtrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetTestObjectCounts();
    // REGCLS_MULTIPLEUSE lets one registration serve repeated requests; several tests create more
    // than once.
    ASSERT_EQ(CoRegisterClassObject(CLSID_TestPlain, &factory_, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_), S_OK);
  }
  void TearDown() override {
    // The class table must let go of the factory before the fixture destroys it.
    CoRevokeClassObject(cookie_);
    EXPECT_EQ(Counts().constructed, Counts().destroyed) << "a created object was not released";
  }

  RecordingFactory factory_;
  DWORD cookie_ = 0;
};

TEST_F(InterfacePtrTest, HoldsOneReferenceAndGivesItBack) {
  Spy spy;
  {
    InterfacePtr<ITestAlpha> held(static_cast<ITestAlpha*>(&spy));
    EXPECT_EQ(spy.refs, 2);
    InterfacePtr<ITestAlpha> copy(held);
    InterfacePtr<ITestAlpha> moved(std::move(copy));
    // The copy raised the count from 2 to 3; the move only transferred that reference and emptied
    // `copy`.
    EXPECT_EQ(spy.refs, 3);
    EXPECT_FALSE(copy);
    ITestAlpha* raw = moved.Detach();
    EXPECT_EQ(spy.refs, 3);
    // Detach gave up the reference without releasing it, and Attach takes it back without adding
    // one. Without this line the Spy would end at 2 instead of 1.
    moved.Attach(raw);
  }
  EXPECT_EQ(spy.refs, 1);
}

TEST_F(InterfacePtrTest, FailedQueryReleasesTheOldPointerAndLeavesItEmpty) {
  Spy held, lacking;
  lacking.alphaAnswer = E_FAIL;
  // Starts each case with a pointer that already holds `held`, then runs a query bound to fail.
  // The release count is sampled after construction, so the difference covers only the query and
  // not the pointer's destructor.
  auto check = [&](auto query, HRESULT expected) {
    InterfacePtr<ITestAlpha> pointer(static_cast<ITestAlpha*>(&held));
    const int releases = held.releases;
    EXPECT_EQ(query(pointer), expected);
    EXPECT_FALSE(pointer);
    EXPECT_EQ(held.releases, releases + 1) << "the old pointer is released exactly once";
  };
  check([](auto& p) { return p.QueryFrom(static_cast<ITestBeta*>(nullptr)); }, E_NOINTERFACE);
  check([](auto& p) { return p.QueryFrom(InterfacePtr<ITestBeta>()); }, E_NOINTERFACE);
  // The source's own failure code comes through, whereas a null source gives E_NOINTERFACE.
  check([&](auto& p) { return p.QueryFrom(static_cast<ITestBeta*>(&lacking)); }, E_FAIL);
  EXPECT_EQ(held.refs, 1);
  EXPECT_EQ(lacking.refs, 1);
}

TEST_F(InterfacePtrTest, QueryFromTheObjectAlreadyHeldKeepsItsCount) {
  Spy spy;
  InterfacePtr<ITestAlpha> pointer(static_cast<ITestAlpha*>(&spy));
  EXPECT_EQ(pointer.QueryFrom(pointer), S_OK);
  EXPECT_EQ(pointer.QueryFrom(static_cast<ITestBeta*>(&spy)), S_OK);
  EXPECT_EQ(pointer.Get(), static_cast<ITestAlpha*>(&spy));
  // Three queries on the held object leave the count at 2: the Spy's own reference and the
  // pointer's.
  EXPECT_EQ(spy.refs, 2);

  spy.alphaAnswer = S_FALSE;
  EXPECT_EQ(pointer.QueryFrom(static_cast<ITestBeta*>(&spy)), S_FALSE) << "success codes reach the caller";
  EXPECT_TRUE(pointer);
  EXPECT_EQ(spy.refs, 2);
}

TEST_F(InterfacePtrTest, QueryFromOwnObjectAsksItsControllingUnknown) {
  auto* object = NewComObject<TestObject>(nullptr);
  auto beta = InterfacePtr<ITestBeta>::ConstructQuery(object);
  auto identity = UnknownRef::ConstructQuery(object);
  EXPECT_TRUE(beta);
  EXPECT_EQ(identity.Get(), object->InnerUnknown());
  EXPECT_FALSE(InterfacePtr<ITestMissing>::ConstructQuery(object));
  EXPECT_FALSE(UnknownRef::ConstructQuery(static_cast<TestObject*>(nullptr)));
  object->InnerUnknown()->Release();
  // Creation gives 1, `beta` and `identity` raise it to 3, and the two failed queries add nothing.
  // Releasing the creation reference leaves 2, so the object lives until both pointers go out of
  // scope.
  EXPECT_EQ(object->RefCount(), 2);
}

TEST_F(InterfacePtrTest, AssignAddsTheNewReferenceBeforeReleasingTheOld) {
  Spy first, second;
  InterfacePtr<ITestAlpha> pointer(static_cast<ITestAlpha*>(&first));
  const int addRefs = first.addRefs, releases = first.releases;
  pointer.Assign(pointer.Get());
  // Assigning the pointer already held must touch neither counter, not merely balance them.
  EXPECT_EQ(first.addRefs, addRefs);
  EXPECT_EQ(first.releases, releases);
  pointer.Assign(static_cast<ITestAlpha*>(&second));
  EXPECT_EQ(first.refs, 1);
  EXPECT_EQ(second.refs, 2);
  pointer.Assign(nullptr);
  EXPECT_FALSE(pointer);
  EXPECT_EQ(second.refs, 1);
}

TEST_F(InterfacePtrTest, ResetReleasesBeforeHandingOutTheSlot) {
  Spy spy;
  InterfacePtr<ITestAlpha> pointer(static_cast<ITestAlpha*>(&spy));
  ITestAlpha** slot = pointer.Reset();
  EXPECT_EQ(spy.refs, 1);
  EXPECT_EQ(*slot, nullptr);
  *slot = static_cast<ITestAlpha*>(&spy);  // a callee writing a new reference
  // Stands for the reference a callee passes out with the pointer. Without it the next Reset would
  // release the Spy's own reference and end at 0.
  spy.AddRef();
  EXPECT_EQ(pointer.Get(), static_cast<ITestAlpha*>(&spy));
  pointer.Reset();
  EXPECT_FALSE(pointer) << "a callee that writes null leaves it empty";
  EXPECT_EQ(spy.refs, 1);
}

TEST_F(InterfacePtrTest, CreateInstanceRunsTheObjectOnlyForLocalContexts) {
  struct Case {
    DWORD context;
    IID askedFor;
  };
  // With CLSCTX_INPROC_SERVER alone the factory is asked straight for ITestBeta. Context 7
  // includes the CLSCTX_LOCAL_SERVER bit, 4; there the factory is asked for IUnknown, and
  // ITestBeta has to be obtained from the object afterwards. The recorded IID is what tells the
  // two paths apart.
  for (const Case& c : {Case{CLSCTX_INPROC_SERVER, IID_ITestBeta}, Case{7, IID_IUnknown}}) {
    factory_.creations = 0;
    InterfacePtr<ITestBeta> beta;
    EXPECT_EQ(beta.CreateInstance(CLSID_TestPlain, nullptr, c.context), S_OK);
    EXPECT_TRUE(beta);
    EXPECT_EQ(factory_.creations, 1);
    EXPECT_EQ(factory_.askedFor, c.askedFor) << "context " << c.context;
  }
  EXPECT_TRUE(InterfacePtr<ITestAlpha>::ConstructCreate(CLSID_TestPlain, nullptr, 7));
}

TEST_F(InterfacePtrTest, FailedCreationLeavesItEmptyAndNothingAlive) {
  Spy spy;
  InterfacePtr<ITestMissing> missing;
  InterfacePtr<ITestAlpha> unknownClass(static_cast<ITestAlpha*>(&spy));
  EXPECT_EQ(missing.CreateInstance(CLSID_TestPlain, nullptr, 7), E_NOINTERFACE);
  // The fixture registers only CLSID_TestPlain, so this class is not found.
  EXPECT_EQ(unknownClass.CreateInstance(CLSID_TestShared, nullptr, 7), REGDB_E_CLASSNOTREG);
  EXPECT_FALSE(missing);
  EXPECT_FALSE(unknownClass);
  EXPECT_EQ(spy.refs, 1) << "the old pointer is released even though creation fails";
  EXPECT_FALSE(InterfacePtr<ITestMissing>::ConstructCreate(CLSID_TestPlain, nullptr, CLSCTX_INPROC_SERVER));
}

TEST_F(InterfacePtrTest, CompareIdentityOrdersObjectsAndEquatesInterfacesOfOne) {
  ObjectRef one(NewComObject<TestObject>(nullptr));
  ObjectRef other(NewComObject<TestObject>(nullptr));
  auto alpha = InterfacePtr<ITestAlpha>::ConstructQuery(one.get());
  auto beta = InterfacePtr<ITestBeta>::ConstructQuery(one.get());
  auto otherAlpha = InterfacePtr<ITestAlpha>::ConstructQuery(other.get());
  const InterfacePtr<ITestAlpha> empty;

  EXPECT_EQ(empty.CompareIdentity(InterfacePtr<ITestBeta>()), 0);
  EXPECT_EQ(empty.CompareIdentity(static_cast<ITestBeta*>(nullptr)), 0);
  EXPECT_EQ(alpha.CompareIdentity(beta), 0);
  EXPECT_EQ(alpha.CompareIdentity(one->InnerUnknown()), 0);
  EXPECT_TRUE(alpha.EqualIdentity(one.get()));
  // Which object sorts first is not fixed, so the test accepts either sign and requires the
  // swapped comparison to give the opposite one.
  const LONG order = alpha.CompareIdentity(otherAlpha);
  EXPECT_TRUE(order == -1 || order == 1);
  EXPECT_EQ(otherAlpha.CompareIdentity(alpha), -order);
  EXPECT_NE(empty.CompareIdentity(alpha), 0);
  EXPECT_TRUE(alpha.NotEqualIdentity(otherAlpha));
  EXPECT_FALSE(alpha.NotEqualIdentity(beta));
}

TEST_F(InterfacePtrTest, IdentityOfTheVeryPointerNeedsNoQuery) {
  Spy spy;
  InterfacePtr<ITestAlpha> pointer(static_cast<ITestAlpha*>(&spy));
  const int queries = spy.queries;
  EXPECT_TRUE(pointer.EqualIdentity(static_cast<ITestAlpha*>(&spy)));
  EXPECT_FALSE(pointer.NotEqualIdentity(static_cast<ITestAlpha*>(&spy)));
  EXPECT_EQ(spy.queries, queries);

  spy.refuseUnknown = true;  // this side cannot name its identity
  // The ITestBeta pointer is not the very pointer held, so the shortcut above does not apply and
  // the identities must be queried. With IUnknown refused the result is 1, although both pointers
  // lead to one Spy.
  EXPECT_EQ(pointer.CompareIdentity(static_cast<ITestBeta*>(&spy)), 1);
  EXPECT_FALSE(pointer.EqualIdentity(static_cast<ITestBeta*>(&spy)));
  EXPECT_EQ(spy.refs, 2);
}

}  // namespace
