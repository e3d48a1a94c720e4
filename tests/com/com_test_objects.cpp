/*
 * Implements the test objects, whose constructors, destructors and reference calls leave counts
 * for the tests to read. TestObject writes to one shared set of counters, while each Spy keeps its
 * own. TestRows describes the classes and TestMap builds an object map from them.
 */
#include "com_test_objects.h"

TestObjectCounts& Counts() {
  static TestObjectCounts counts;
  return counts;
}

void ResetTestObjectCounts() { Counts() = {}; }

TestObject::TestObject(IUnknown* outer, LONG kind) noexcept : ComObjectOn(outer), kind_(kind) { ++Counts().constructed; }

TestObject::~TestObject() { ++Counts().destroyed; }

void TestObject::FinalRelease() noexcept { ++Counts().finalReleased; }

Aggregator::Aggregator(IUnknown* outer, CreateObjectFunction makeInner) noexcept : ComObjectOn(outer) {
  innerObject_ = makeInner(OuterUnknown());
  // If no inner object was made, inner_ stays empty and QueryOtherInterface falls back to the base
  // class.
  if (innerObject_) inner_.Attach(innerObject_->InnerUnknown());
}

HRESULT Aggregator::QueryOtherInterface(REFIID iid, void** out) noexcept {
  if (!inner_) return ComObjectOn::QueryOtherInterface(iid, out);
  return inner_->QueryInterface(iid, out);
}

HRESULT Spy::QueryInterface(REFIID iid, void** out) {
  ++queries;
  *out = nullptr;
  // A success code in alphaAnswer, such as S_FALSE, is returned together with a valid pointer.
  HRESULT answer = S_OK;
  if (iid == IID_IUnknown && !refuseUnknown)
    *out = static_cast<ITestAlpha*>(this);
  else if (iid == IID_ITestAlpha && FAILED(alphaAnswer))
    return alphaAnswer;
  else if (iid == IID_ITestAlpha)
    *out = static_cast<ITestAlpha*>(this), answer = alphaAnswer;
  else if (iid == IID_ITestBeta)
    *out = static_cast<ITestBeta*>(this);
  if (!*out) return E_NOINTERFACE;
  AddRef();
  return answer;
}

ULONG Spy::AddRef() {
  ++addRefs;
  return static_cast<ULONG>(++refs);
}

ULONG Spy::Release() {
  ++releases;
  return static_cast<ULONG>(--refs);
}

std::span<const ObjectMapRow> TestRows() {
  // Static storage keeps the returned span valid after the call.
  static constexpr ObjectMapRow rows[] = {
      RowObjectRow(CLSID_TestFeature, u"TestFeature", &TestObject::CreateKind, 2, &CATID_GeoObjects),
      RowObjectRow(CLSID_TestObjectKind, u"TestObjectKind", &TestObject::CreateKind, 1, &CATID_GeoObjects),
      RowObjectRow(CLSID_TestRow, u"TestRow", &TestObject::CreateKind, 0),
      PlainRow(CLSID_TestPlain, u"TestPlain", &CreateComObject<TestObject>),
      PlainRow(CLSID_TestPlainTwin, u"TestPlainTwin", &CreateComObject<TestObject>),
      SingletonRow(CLSID_TestShared, u"TestShared", &CreateComObject<TestObject>),
  };
  return rows;
}

// map is declared before built, so it exists when Build runs.
TestMap::TestMap() : built(map.Build(TestRows(), true)) {}
