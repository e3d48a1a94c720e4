// Typed: a VARIANT of a given type holding a number, for the domain and rule tests' tables of values
// by type; NullVariant: a VT_NULL value. Header only; the test's thread.
#pragma once

#include <cstdint>

#include "wendle/variant.h"

// A value of the type `vt` holding `number` (VT_I2, VT_I4, VT_R4, VT_R8, VT_DATE, VT_BOOL, VT_UI1,
// VT_CY; any other type, such as VT_EMPTY or VT_NULL, ignores it).
inline Variant Typed(VARTYPE vt, double number) {
  Variant value;
  value.vt = vt;
  if (vt == VT_I2) value.iVal = SHORT(number);
  if (vt == VT_I4) value.lVal = LONG(number);
  if (vt == VT_R4) value.fltVal = float(number);
  if (vt == VT_R8 || vt == VT_DATE) value.dblVal = number;
  if (vt == VT_BOOL) value.boolVal = number ? VARIANT_TRUE : VARIANT_FALSE;
  if (vt == VT_UI1) value.bVal = BYTE(number);
  if (vt == VT_CY) value.cyVal.int64 = int64_t(number * 10000);
  return value;
}

// A VT_NULL value.
inline Variant NullVariant() {
  Variant value;
  value.vt = VT_NULL;
  return value;
}
