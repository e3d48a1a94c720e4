// Wide text routines: UTF-8 <-> UTF-16 conversion, the one case-folding rule of the library, and the
// C run-time's wide comparisons, length, white-space test and number parsing for char16_t text.
// Every folder calls these; nothing else in the tree converts encodings or folds case.
// Case folding is the simple (one-to-one) Unicode mapping, the same in every locale (no Turkish
// dotted/dotless i rule); code points above U+FFFF are folded through their surrogate pairs.
// Pointer forms read a null text as empty, as a null BSTR reads. All functions are thread-safe.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "ole/types.h"

// Converts UTF-8 to UTF-16. Each invalid or truncated sequence becomes one U+FFFD; nothing is dropped.
std::u16string Utf8ToUtf16(std::string_view text);
// Converts UTF-16 to UTF-8. An unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);
// The strict forms, for stored text that must read back as it was written (nothing replaced):
// Utf8LengthStrict sets *bytes to the UTF-8 length of `text` and answers true, or answers false
// (*bytes unchanged) when `text` holds an unpaired surrogate; Utf8ToUtf16Strict converts `text`
// into *out and answers true, or answers false (*out unchanged) when `text` is not valid UTF-8
// (an invalid, truncated, overlong or surrogate sequence); Utf16ToUtf8Strict converts `text` into
// *out and answers true, or answers false (*out unchanged) when `text` holds an unpaired surrogate.
// Utf16ToUtf8 of a text that Utf8LengthStrict accepts gives exactly that many bytes.
bool Utf8LengthStrict(std::u16string_view text, size_t* bytes);
bool Utf8ToUtf16Strict(std::string_view text, std::u16string* out);
bool Utf16ToUtf8Strict(std::u16string_view text, std::string* out);

// Folds `units` code units of `text` to upper (lower) case in place. The length never changes:
// a code point whose mapping would need a different number of units is left as it is.
void FoldUpper(char16_t* text, size_t units);
void FoldLower(char16_t* text, size_t units);
// Copying forms of the same rule.
std::u16string FoldUpper(std::u16string_view text);
std::u16string FoldLower(std::u16string_view text);

// Compares FoldUpper(a) with FoldUpper(b) code unit by code unit: <0, 0 or >0.
int CompareNoCase(std::u16string_view a, std::u16string_view b);
// The run-time names callers use for CompareNoCase, on NUL-terminated text.
int _wcsicmp(const char16_t* a, const char16_t* b);
// CompareNoCase over at most `count` units of each text (stopping at a NUL). The "collation" of the
// original name is this same rule: no locale takes part in any comparison.
int _wcsnicoll(const char16_t* a, const char16_t* b, size_t count);

// Units before the terminating NUL; 0 for null.
size_t WideLength(const char16_t* text);
// Exact comparison by code unit of NUL-terminated text: <0, 0 or >0.
int lstrcmpW(const char16_t* a, const char16_t* b);
// Exact comparison by code unit, as the C library's wide functions do for wchar_t. These overloads
// take char16_t only, so they never collide with the C library's wchar_t declarations.
int wcscmp(const char16_t* a, const char16_t* b);
int wcsncmp(const char16_t* a, const char16_t* b, size_t count);

// True for the Unicode white-space characters of the Basic Multilingual Plane (tab to carriage
// return, space, U+0085, U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000).
bool IsWideSpace(char16_t unit);

// Reads a decimal number (optional sign, digits, ".", exponent; also "inf" and "nan") after any
// leading white space, with "." as the decimal point whatever the locale. Answers the value and sets
// *used to the units read (0 when no number starts there; then the answer is 0). *rangeError is set
// when the number does not fit a double: the answer is then +-HUGE_VAL, or 0 for an underflow.
// Either out-pointer may be null.
double WideToDouble(std::u16string_view text, size_t* used, bool* rangeError);
