/*
 * Converts the name to UTF-8 for getenv and copies the value out, so the result does not point
 * into the environment.
 */
#include "system/environment.h"

#include <cstdlib>

#include "system/text.h"

std::optional<std::u16string> GetEnvironmentVariableW(std::u16string_view name) {
  // The explicit length 2 keeps the NUL in the searched set.
  if (name.empty() || name.find_first_of(std::u16string_view(u"=\0", 2)) != std::u16string_view::npos) return std::nullopt;
  const char* value = std::getenv(Utf16ToUtf8(name).c_str());
  if (!value) return std::nullopt;
  return Utf8ToUtf16(value);
}
