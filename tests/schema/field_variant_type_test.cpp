/*
 * Checks the table that turns field type numbers into VARIANT types, with numbers outside 0 to 8
 * giving VT_NULL and still S_OK.
 */
#include "schema/field_variant_type.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

TEST(FieldVariantTypeTest, FieldTypesMapToTheirVariantTypes) {
  const std::pair<LONG, VARTYPE> cases[] = {{0, VT_I2},      {1, VT_I4},      {2, VT_R4},      {3, VT_R8},
                                            {4, VT_BSTR},    {5, VT_DATE},    {6, VT_I4},      {7, VT_UNKNOWN},
                                            {8, VT_UNKNOWN}, {9, VT_NULL},    {-1, VT_NULL},   {0x7FFFFFFF, VT_NULL}};
  for (const auto& [fieldType, expected] : cases) {
    // No case expects 0xFFFF, so a call that succeeds without writing its result fails the
    // comparison.
    VARTYPE type = 0xFFFF;
    EXPECT_EQ(FieldTypeToVariantType(fieldType, &type), S_OK);
    EXPECT_EQ(type, expected) << "field type " << fieldType;
  }
  EXPECT_EQ(FieldTypeToVariantType(0, nullptr), E_POINTER);
}

}  // namespace
