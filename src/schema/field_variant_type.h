// FieldTypeToVariantType: the VARIANT type that holds the values of a field type code (the codes of
// interfaces/fields.h). Field reports it as its VarType, Fields keeps it per position, and the
// workspace providers convert values by it. Stateless; any thread.
#pragma once

#include "ole/hresult.h"
#include "ole/variant.h"

// 0 VT_I2, 1 and 6 VT_I4, 2 VT_R4, 3 VT_R8, 4 VT_BSTR, 5 VT_DATE, 7 and 8 VT_UNKNOWN, any other
// VT_NULL. S_OK; E_POINTER for a null out-pointer.
HRESULT FieldTypeToVariantType(LONG fieldType, VARTYPE* out) noexcept;
