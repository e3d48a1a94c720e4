// The workspace property made by class ID: its starting state, its value copied in and out (a
// failing copy answered, not hidden) and its two flags.
#include "com/class_ids.h"
#include "interfaces/provider.h"
#include "test_support/sqlite_fixture.h"

namespace datasets_test {
namespace {

// Not a valid VARIANT type, so clearing or copying a value that carries it fails with
// DISP_E_BADVARTYPE.
constexpr VARTYPE kInvalidType = 0x0FFF;

// Out values start with something other than the expected answer, text for the value and
// VARIANT_FALSE for the flags, so a call that succeeds without writing is caught.
TEST(WorkspacePropertyTest, HoldsACopyOfItsValueAndTwoFlags) {
  auto property = sqlite_test::Create<IWorkspaceProperty>(CLSID_WorkspaceProperty);
  ASSERT_TRUE(property);
  Variant value(u"left as it was");
  EXPECT_EQ(property->Value(&value), S_OK);
  EXPECT_EQ(value.vt, VT_EMPTY) << "a new property holds nothing";
  VARIANT_BOOL first = VARIANT_FALSE, second = VARIANT_FALSE;
  EXPECT_EQ(property->FirstFlag(&first), S_OK);
  EXPECT_EQ(property->IsSupported(&second), S_OK);
  EXPECT_EQ(first, VARIANT_TRUE);
  EXPECT_EQ(second, VARIANT_TRUE);
  EXPECT_EQ(property->Value(nullptr), E_POINTER);
  EXPECT_EQ(property->FirstFlag(nullptr), E_POINTER);
  EXPECT_EQ(property->IsSupported(nullptr), E_POINTER);

  {
    Variant put(u"a text");
    ASSERT_EQ(property->PutValue(put), S_OK);
  }  // the property keeps its own copy
  EXPECT_EQ(property->Value(&value), S_OK);
  EXPECT_EQ(value, Variant(u"a text"));
  EXPECT_EQ(property->SetFirstFlag(VARIANT_FALSE), S_OK);
  // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so reading it back shows that the flag
  // is not normalised.
  EXPECT_EQ(property->SetIsSupported(7), S_OK);
  EXPECT_EQ(property->FirstFlag(&first), S_OK);
  EXPECT_EQ(property->IsSupported(&second), S_OK);
  EXPECT_EQ(first, VARIANT_FALSE);
  EXPECT_EQ(second, 7) << "any value is kept";
}

// Both directions clear the destination before copying, so a failed PutValue costs the property
// its old value: the 5 is gone afterwards.
TEST(WorkspacePropertyTest, AFailingCopyIsAnswered) {
  auto property = sqlite_test::Create<IWorkspaceProperty>(CLSID_WorkspaceProperty);
  ASSERT_TRUE(property);
  ASSERT_EQ(property->PutValue(Variant(int32_t(5))), S_OK);
  // A plain VARIANT has no destructor, so nothing tries to clear the invalid type when the test
  // ends.
  VARIANT broken;
  VariantInit(&broken);
  broken.vt = kInvalidType;
  EXPECT_EQ(property->Value(&broken), DISP_E_BADVARTYPE) << "the out value cannot be cleared";
  EXPECT_EQ(property->PutValue(broken), DISP_E_BADVARTYPE);
  Variant value;
  EXPECT_EQ(property->Value(&value), S_OK);
  EXPECT_EQ(value.vt, VT_EMPTY) << "the held value was cleared before the copy failed";
}

}  // namespace
}  // namespace datasets_test
