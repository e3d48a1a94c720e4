// The user's language, as the Windows language calls answer it, from the POSIX locale variables.
// The first non-empty of LC_ALL, LC_MESSAGES and LANG decides; its language part (before any '_', '.'
// or '@') is an ISO-639 code such as "de" in "de_DE.UTF-8". "C", "POSIX" and no variable mean English.
// The environment is read on every call. Thread-safe as long as nobody changes the environment.
#pragma once

#include "ole/types.h"

// Primary language IDs the library tests for.
inline constexpr LANGID LANG_NEUTRAL = 0x00;
inline constexpr LANGID LANG_ARABIC = 0x01;
inline constexpr LANGID LANG_CHINESE = 0x04;
inline constexpr LANGID LANG_GERMAN = 0x07;
inline constexpr LANGID LANG_ENGLISH = 0x09;
inline constexpr LANGID LANG_HEBREW = 0x0D;
inline constexpr LANGID LANG_JAPANESE = 0x11;
inline constexpr LANGID LANG_KOREAN = 0x12;
inline constexpr LANGID SUBLANG_DEFAULT = 0x01;

inline constexpr LANGID MAKELANGID(LANGID primary, LANGID sub) { return static_cast<LANGID>((sub << 10) | primary); }
inline constexpr LANGID PRIMARYLANGID(LANGID id) { return id & 0x3FF; }

// MAKELANGID(primary, SUBLANG_DEFAULT) for the user's language: English for C, POSIX or none,
// LANG_NEUTRAL for a language that has no Windows ID here.
LANGID GetUserDefaultLangID();

inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
using LCTYPE = DWORD;
inline constexpr LCTYPE LOCALE_SISO639LANGNAME = 0x59;

// Supports LOCALE_SISO639LANGNAME of LOCALE_USER_DEFAULT only: the user's two- or three-letter
// language code ("en" for C, POSIX, none or a malformed value; old codes such as "iw" give their
// current form "he"). Writes it NUL-terminated and answers the units written including the NUL;
// with 0 units answers the units needed. 0 for anything else or a buffer too small.
int GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR buffer, int units);
