// Objects the com tests build on the object base: a test class with three interfaces (one answered
// through its extension), a variant that names an error source, an aggregating object, and a
// hand-written interface spy that counts every IUnknown call made on it.
#pragma once

#include <gtest/gtest.h>

#include "com/interface_ptr.h"
#include "com/class_ids.h"
#include "com/object_map.h"

KES_INTERFACE(ITestAlpha, "71010794-03c0-4062-8655-e54bff15d909");
struct ITestAlpha : IUnknown {
  virtual LONG Kind() = 0;
};
KES_INTERFACE(ITestBeta, "be52e938-465e-4c7e-98ef-b2ba261fa23a");
struct ITestBeta : IUnknown {
  virtual HRESULT Beta() = 0;
};
KES_INTERFACE(ITestBetaEx, "239f8eef-4c9a-4102-b52c-444d288f2bb3");
struct ITestBetaEx : ITestBeta {
  virtual HRESULT BetaEx() = 0;
};
KES_INTERFACE(ITestOuter, "214b5829-3cac-49fe-93e4-9fc7d7f32c91");
struct ITestOuter : IUnknown {};
// An interface no test object answers.
KES_INTERFACE(ITestMissing, "ed78951c-31ba-4bdc-bd99-6d6aa95170ec");
struct ITestMissing : IUnknown {};

// Class IDs of the test rows (entered in the class table by the tests that build a map of them).
KES_CLSID(TestPlain, "f640ff68-7d63-4383-a86c-583de5f5a49a");
KES_CLSID(TestPlainTwin, "88e00de0-5372-40ff-a6ed-12f04dd21f6d");
KES_CLSID(TestFeature, "b377a3ca-3613-458a-986a-9d72cb3eaa94");
KES_CLSID(TestObjectKind, "ee2bc688-ec74-4175-9d92-09abce5ebbaf");
KES_CLSID(TestRow, "9817af48-4933-47ba-a5f0-51d99f85c289");
KES_CLSID(TestShared, "46e3c027-4907-4a0f-aa42-55e24a4001b2");

// What happened to TestObjects since the last ResetTestObjectCounts.
struct TestObjectCounts {
  int constructed = 0;
  int destroyed = 0;
  int finalReleased = 0;
};
TestObjectCounts& Counts();
void ResetTestObjectCounts();

class TestObject : public ComObject<ITestAlpha, ITestBetaEx, Via<ITestBeta, ITestBetaEx>> {
 public:
  explicit TestObject(IUnknown* outer, LONG kind = -1) noexcept;
  static ComObjectBase* CreateKind(IUnknown* outer, LONG kind) noexcept { return NewComObject<TestObject>(outer, kind); }

  LONG Kind() override { return kind_; }
  HRESULT Beta() override { return S_OK; }
  HRESULT BetaEx() override { return S_OK; }

 protected:
  ~TestObject() override;
  void FinalRelease() noexcept override;

 private:
  LONG kind_;
};

// A TestObject that names an error source, and so answers ISupportErrorInfo.
class ReportingTestObject final : public TestObject {
 public:
  using TestObject::TestObject;
  const OLECHAR* ErrorSource() const noexcept override { return u"\"vorn.TestObject\""; }
  const OLECHAR* HelpFile() const noexcept override { return u"\"GeoDatabaseErrors.hlp\""; }
};

// An object that aggregates an inner object made by `makeInner` and answers the inner object's
// interfaces as its own.
class Aggregator final : public ComObject<ITestOuter> {
 public:
  Aggregator(IUnknown* outer, CreateObjectFunction makeInner) noexcept;
  ComObjectBase* Inner() const { return innerObject_; }

 protected:
  HRESULT QueryOtherInterface(REFIID iid, void** out) noexcept override;

 private:
  ComObjectBase* innerObject_ = nullptr;  // a view of the object `inner_` holds
  UnknownRef inner_;                      // the inner object's own unknown
};

// A stand-alone COM object that counts the IUnknown calls made on it. It lives on the stack: its
// count only records, it never deletes. QueryInterface answers ITestAlpha with `alphaAnswer` (a
// failure code refuses it), ITestBeta, and IUnknown (refused while `refuseUnknown`).
class Spy final : public ITestAlpha, public ITestBeta {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;
  LONG Kind() override { return 0; }
  HRESULT Beta() override { return S_OK; }

  LONG refs = 1;
  int addRefs = 0;
  int releases = 0;
  int queries = 0;
  HRESULT alphaAnswer = S_OK;
  bool refuseUnknown = false;
};

// Rows of a test map, each making TestObjects: Feature, Object and Row kinds (2, 1, 0; the first
// two in CATID_GeoObjects), two plain classes of one implementation and a shared class.
std::span<const ObjectMapRow> TestRows();

// A test map built from TestRows and entered in the class table, cleared when it goes.
class TestMap {
 public:
  TestMap();
  ~TestMap() { map.Clear(); }
  ObjectMap map;
  HRESULT built;
};

// A test over a TestMap: the counts start from zero and every TestObject is gone at the end.
class TestMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetTestObjectCounts();
    ASSERT_EQ(testMap_.built, S_OK);
  }
  void TearDown() override {
    testMap_.map.Clear();
    EXPECT_EQ(Counts().constructed, Counts().destroyed) << "an object outlived its test";
  }

  TestMap testMap_;
};
