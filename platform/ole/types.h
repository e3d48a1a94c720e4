// The scalar types of the COM and OLE Automation platform, as every Kestrum header names them.
// Header only; every platform stand-in and every library folder includes it.
#pragma once

#include <cstddef>
#include <cstdint>

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using USHORT = uint16_t;
using SHORT = int16_t;
using INT = int32_t;
using UINT = uint32_t;
using LONG = int32_t;
using ULONG = uint32_t;
using LONGLONG = int64_t;
using ULONGLONG = uint64_t;
using FLOAT = float;
using DOUBLE = double;
using BOOL = int32_t;
using LCID = uint32_t;
using LANGID = uint16_t;
using HRESULT = int32_t;
using SCODE = int32_t;
using DISPID = int32_t;

// Wide text is UTF-16 throughout.
using WCHAR = char16_t;
using OLECHAR = char16_t;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;

// A BSTR points at UTF-16 text preceded by its 32-bit byte length (see bstr.h).
using BSTR = OLECHAR*;

// Automation booleans are true only at -1.
using VARIANT_BOOL = int16_t;
inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

// OLE Automation date: days since 1899-12-30, the fraction is the time of day.
using DATE = double;

// Currency: a 64-bit integer scaled by 10,000.
struct CY {
  int64_t int64;
};

// 96-bit decimal number; occupies the first 16 bytes of a VARIANT.
struct DECIMAL {
  uint16_t wReserved;
  uint8_t scale;
  uint8_t sign;  // 0x80 when negative
  uint32_t Hi32;
  uint64_t Lo64;
};

struct LARGE_INTEGER {
  int64_t QuadPart;
};
struct ULARGE_INTEGER {
  uint64_t QuadPart;
};

struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};

struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};

// Module handles: the library's own image or a loaded resource module.
struct ModuleHandleTag;
using HMODULE = ModuleHandleTag*;
using HINSTANCE = HMODULE;

inline constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
inline constexpr bool FAILED(HRESULT hr) { return hr < 0; }
