// StoredInteger and StoredDouble: how the system-table code reads a stored number without a
// conversion. The provider hands a column's value out in the type its cell holds; these take the
// types a number column can hold and read anything else (NULL, text) as zero, never failing. The
// row caches (system_table_row_array.h) and the dictionary's release read (dictionary/
// release_checks.h) read their integers and doubles through them. Stateless; any thread.
#pragma once

#include "ole/variant.h"

// VT_I4 as it is, VT_I2 widened, anything else 0.
inline LONG StoredInteger(const VARIANT& value) noexcept {
  switch (value.vt) {
    case VT_I4: return value.lVal;
    case VT_I2: return value.iVal;
    default: return 0;
  }
}

// VT_R8 as it is, VT_R4 widened, anything else 0.0.
inline double StoredDouble(const VARIANT& value) noexcept {
  switch (value.vt) {
    case VT_R8: return value.dblVal;
    case VT_R4: return double(value.fltVal);
    default: return 0.0;
  }
}
