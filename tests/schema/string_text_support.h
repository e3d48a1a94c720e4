// Of: the text a String holds, as a std::u16string the tests compare.
#pragma once

#include <string>

#include "wendle/string.h"

namespace schema_test {

inline std::u16string Of(const String& text) { return std::u16string(text.View()); }

}  // namespace schema_test
