// Text: the VT_BSTR Variant of a NUL-terminated text, as the querytables tests write it into rows.
#pragma once

#include <string_view>

#include "wendle/variant.h"

namespace sqlite_test {

inline Variant Text(const char16_t* text) { return Variant(std::u16string_view(text)); }

}  // namespace sqlite_test
