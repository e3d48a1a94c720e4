// Environment variables read as UTF-16, in place of GetEnvironmentVariableW. The value's bytes are
// taken as UTF-8 (invalid sequences become U+FFFD). Reads the process environment on every call;
// thread-safe as long as nobody changes the environment meanwhile.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The product's right-to-left switches. Only the first two are read, when the resource module is chosen.
inline constexpr char16_t kRightToLeftVariable[] = u"VORN_RTL";
inline constexpr char16_t kRightToLeftUIVariable[] = u"VORN_RTLUI";
inline constexpr char16_t kTableRightToLeftVariable[] = u"VORN_TABLERTL";

// The value of the variable; nullopt when it is not set (an empty value is set) or the name is empty
// or holds '=' or a NUL.
std::optional<std::u16string> GetEnvironmentVariableW(std::u16string_view name);
