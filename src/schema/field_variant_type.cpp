/*
 * Looks the type code up as an index into a constant table; a negative or too large code gives
 * VT_NULL.
 */
#include "schema/field_variant_type.h"

#include <iterator>

HRESULT FieldTypeToVariantType(LONG fieldType, VARTYPE* out) noexcept {
  if (!out) return E_POINTER;
  static constexpr VARTYPE kTypes[] = {VT_I2, VT_I4, VT_R4, VT_R8, VT_BSTR, VT_DATE, VT_I4, VT_UNKNOWN, VT_UNKNOWN};
  *out = fieldType >= 0 && fieldType < LONG(std::size(kTypes)) ? kTypes[fieldType] : VARTYPE(VT_NULL);
  return S_OK;
}
