// Literal: a text as an SQL text literal (SqlTextLiteral's), for pasting into a test's statements.
#pragma once

#include <string>

#include "schema/sql_text.h"

namespace dictionary_test {

inline std::u16string Literal(const char16_t* text) { return std::u16string(SqlTextLiteral(text).View()); }

}  // namespace dictionary_test
