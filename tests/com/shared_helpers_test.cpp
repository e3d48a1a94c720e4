/*
 * Checks the small helpers shared by the classes: the field type table, the text argument
 * converter, the fixed-result bodies and the server lock.
 */
#include "com/shared_helpers.h"

#include <gtest/gtest.h>

#include "com/module.h"

namespace {

TEST(SharedHelpersTest, FieldTypesMapToTheirVariantTypes) {
  const std::pair<LONG, VARTYPE> cases[] = {{0, VT_I2},      {1, VT_I4},      {2, VT_R4},      {3, VT_R8},
                                            {4, VT_BSTR},    {5, VT_DATE},    {6, VT_I4},      {7, VT_UNKNOWN},
                                            {8, VT_UNKNOWN}, {9, VT_NULL},    {-1, VT_NULL},   {0x7FFFFFFF, VT_NULL}};
  for (const auto& [fieldType, expected] : cases) {
    // Starts at a value that no case expects, so a call that wrote nothing would fail. Codes
    // outside the table, negative ones included, still succeed and give VT_NULL.
    VARTYPE type = 0xFFFF;
    EXPECT_EQ(FieldTypeToVariantType(fieldType, &type), S_OK);
    EXPECT_EQ(type, expected) << "field type " << fieldType;
  }
  EXPECT_EQ(FieldTypeToVariantType(0, nullptr), E_POINTER);
}

TEST(SharedHelpersTest, WideStringArgConvertsNarrowTextOnceAndLeavesWideTextAlone) {
  // The 10 bytes of UTF-8 become 7 UTF-16 units, since the last character needs a surrogate pair.
  WideStringArg narrow("Caf\xC3\xA9 \xF0\x9F\x8C\x8D");
  const OLECHAR* first = narrow.Wide();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(std::u16string(first), u"Caf\u00E9 \U0001F30D");
  EXPECT_EQ(narrow.Wide(), first) << "the same buffer on every call";

  const OLECHAR text[] = u"given";
  WideStringArg wide(text);
  EXPECT_EQ(wide.Wide(), text);
  // The cast selects the narrow-text constructor; null must stay null instead of becoming an empty
  // string.
  EXPECT_EQ(WideStringArg(static_cast<const char*>(nullptr)).Wide(), nullptr);
}

TEST(SharedHelpersTest, SharedBodiesAndLockServer) {
  EXPECT_EQ(ReturnFailure(nullptr), E_FAIL);
  EXPECT_EQ(ReturnFailureNoArguments(), E_FAIL);
  EXPECT_EQ(ReturnNotImplemented(1, u"x", 2.0), E_NOTIMPL);
  EXPECT_EQ(ReturnOne(), S_FALSE);
  // Measured against the current count, as other tests may have left objects alive. A lock raises
  // the same counter as a live object.
  const LONG count = ModuleObjectCount();
  EXPECT_EQ(LockServer(TRUE), S_OK);
  EXPECT_EQ(ModuleObjectCount(), count + 1);
  EXPECT_EQ(LockServer(FALSE), S_OK);
  EXPECT_EQ(ModuleObjectCount(), count);
}

}  // namespace
