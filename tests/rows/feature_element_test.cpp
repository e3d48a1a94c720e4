// FeatureElement made by class ID: what a new element answers, the held objects handed out as the
// interface each getter names, and the references it keeps.
#include <gtest/gtest.h>

#include "com/class_ids.h"
#include "geometry/geometry.h"
#include "geometry/geometry_classes.h"
#include "interfaces/feature_element.h"
#include "interfaces/rows.h"
#include "ole/error_info.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/memory_blob_stream.h"

namespace rows_test {
namespace {

using sqlite_test::As;
using sqlite_test::Create;

// The reference count of `object` (as its Release answers it).
ULONG CountOf(IUnknown* object) {
  // Release answers the count left after its own decrement, so the AddRef before it makes the
  // result the count on entry: an object held twice goes 2, 3, 2 and the answer is 2.
  object->AddRef();
  return object->Release();
}

// Both pointers lead to one element, written through edit_ and read through element_. Each test
// gets a fresh element, because the test framework builds a new fixture object per test.
class FeatureElementTest : public ::testing::Test {
 protected:
  InterfacePtr<IFeatureElement> element_ = Create<IFeatureElement>(CLSID_FeatureElement);
  // Queried from element_, so it has to be declared after it: members are initialised in
  // declaration order.
  InterfacePtr<IFeatureElementEdit> edit_ = As<IFeatureElementEdit>(element_);
};

TEST_F(FeatureElementTest, NewElementHoldsNothingAndAnswersOnlyItsTwoInterfaces) {
  LONG setting = 0;
  EXPECT_EQ(element_->GetSetting(&setting), S_OK);
  EXPECT_EQ(setting, 32);
  // A non-null value to start the output pointers from, so that the null checks prove the getters
  // write null on an empty field. It is only compared, never called through.
  auto* stale = reinterpret_cast<IFeatureRow*>(element_.Get());
  IFeatureRow* feature = stale;
  EXPECT_EQ(element_->GetFeature(&feature), S_FALSE);
  EXPECT_EQ(feature, nullptr);
  IImportedGeometry* geometry = reinterpret_cast<IImportedGeometry*>(stale);
  EXPECT_EQ(element_->GetGeometry(&geometry), S_FALSE);
  EXPECT_EQ(geometry, nullptr);
  IFeatureElement* other = element_.Get();
  EXPECT_EQ(element_->GetElement(&other), S_FALSE);
  EXPECT_EQ(other, nullptr);

  EXPECT_EQ(element_->GetSetting(nullptr), E_POINTER);
  EXPECT_EQ(element_->GetFeature(nullptr), E_POINTER);
  EXPECT_EQ(element_->GetGeometry(nullptr), E_POINTER);
  EXPECT_EQ(element_->GetElement(nullptr), E_POINTER);

  void* unexpected = nullptr;
  EXPECT_EQ(element_->QueryInterface(IID_ISupportErrorInfo, &unexpected), E_NOINTERFACE);
  EXPECT_EQ(element_->QueryInterface(IID_IRowValues, &unexpected), E_NOINTERFACE);
}

// Identity is compared rather than the raw pointers, since one object may answer different
// addresses for different interfaces.
TEST_F(FeatureElementTest, GettersHandOutTheHeldObjectsAndNullEmptiesAField) {
  auto feature = Create<IFeatureRow>(CLSID_Feature);
  auto point = Create<IImportedGeometry>(CLSID_PointGeometry);
  auto inner = Create<IFeatureElement>(CLSID_FeatureElement);
  ASSERT_EQ(edit_->SetFeature(feature.Get()), S_OK);
  ASSERT_EQ(edit_->SetGeometry(point.Get()), S_OK);
  ASSERT_EQ(edit_->SetElement(inner.Get()), S_OK);
  // A negative value, distinct from the initial 32, shows that the setting is kept signed and
  // unclamped.
  ASSERT_EQ(edit_->SetSetting(-7), S_OK);

  InterfacePtr<IFeatureRow> gotFeature;
  EXPECT_EQ(element_->GetFeature(gotFeature.Reset()), S_OK);
  EXPECT_TRUE(gotFeature.EqualIdentity(feature));
  InterfacePtr<IImportedGeometry> gotGeometry;
  EXPECT_EQ(element_->GetGeometry(gotGeometry.Reset()), S_OK);
  EXPECT_TRUE(gotGeometry.EqualIdentity(point));
  InterfacePtr<IFeatureElement> gotElement;
  EXPECT_EQ(element_->GetElement(gotElement.Reset()), S_OK);
  EXPECT_TRUE(gotElement.EqualIdentity(inner));
  LONG setting = 0;
  EXPECT_EQ(element_->GetSetting(&setting), S_OK);
  EXPECT_EQ(setting, -7);

  ASSERT_EQ(edit_->SetGeometry(nullptr), S_OK);
  EXPECT_EQ(element_->GetGeometry(gotGeometry.Reset()), S_FALSE);
  EXPECT_FALSE(gotGeometry);
}

// Setters hold any object; the getter then answers the holder's failed query with null.
TEST_F(FeatureElementTest, ObjectsLackingTheNamedInterfaceAreHeldButNotHandedOut) {
  // The setters must take this object without querying it. The failure appears only in the
  // getters, as E_NOINTERFACE, which sets a held but unsuitable object apart from an empty field's
  // S_FALSE.
  auto blob = Create<IUnknown>(CLSID_MemoryBlobStream);
  ASSERT_EQ(edit_->SetFeature(blob.Get()), S_OK);
  ASSERT_EQ(edit_->SetGeometry(blob.Get()), S_OK);
  ASSERT_EQ(edit_->SetElement(blob.Get()), S_OK);
  IFeatureRow* feature = nullptr;
  EXPECT_EQ(element_->GetFeature(&feature), E_NOINTERFACE);
  EXPECT_EQ(feature, nullptr);
  IImportedGeometry* geometry = nullptr;
  EXPECT_EQ(element_->GetGeometry(&geometry), E_NOINTERFACE);
  EXPECT_EQ(geometry, nullptr);
  IFeatureElement* other = nullptr;
  EXPECT_EQ(element_->GetElement(&other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
}

// Counts are compared with those taken before the element holds anything, as the test's own
// pointers count too.
TEST_F(FeatureElementTest, KeepsOneReferencePerFieldAndReleasesThemAll) {
  auto point = Create<IUnknown>(CLSID_PointGeometry);
  auto other = Create<IUnknown>(CLSID_PointGeometry);
  const ULONG alone = CountOf(point.Get());
  const ULONG otherAlone = CountOf(other.Get());
  ASSERT_EQ(edit_->SetGeometry(point.Get()), S_OK);
  // Setting the same object again must give up the earlier reference, so the count stays at alone
  // + 1 rather than reaching alone + 2.
  ASSERT_EQ(edit_->SetGeometry(point.Get()), S_OK);
  EXPECT_EQ(CountOf(point.Get()), alone + 1);
  // The same object in a second field takes a reference of its own.
  ASSERT_EQ(edit_->SetFeature(point.Get()), S_OK);
  EXPECT_EQ(CountOf(point.Get()), alone + 2);
  ASSERT_EQ(edit_->SetGeometry(other.Get()), S_OK);
  EXPECT_EQ(CountOf(point.Get()), alone + 1);

  // Either pointer keeps the element alive, so both must go before it drops point, still held as
  // the feature, and other, held as the geometry.
  edit_.Release();
  element_.Release();
  EXPECT_EQ(CountOf(point.Get()), alone);
  EXPECT_EQ(CountOf(other.Get()), otherAlone);
}

}  // namespace
}  // namespace rows_test
