// HRESULT codes of the platform, with their Windows values.
// The library's own 0x8004xxxx codes and their messages belong to the error manager (src/com).
#pragma once

#include "ole/types.h"

namespace ole_detail {
// The failure literals have the top bit set and do not fit a signed 32-bit value, so the cast is
// spelled out. The bits are kept and the number turns negative, which is what FAILED tests:
// 0x80004005 becomes -2147467259.
constexpr HRESULT Code(uint32_t value) { return static_cast<HRESULT>(value); }
}  // namespace ole_detail

inline constexpr HRESULT S_OK = 0;
// Also a success code: SUCCEEDED accepts it, so code that must tell the two apart has to compare
// with S_OK itself.
inline constexpr HRESULT S_FALSE = 1;

inline constexpr HRESULT E_NOTIMPL = ole_detail::Code(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = ole_detail::Code(0x80004002);
inline constexpr HRESULT E_POINTER = ole_detail::Code(0x80004003);
inline constexpr HRESULT E_ABORT = ole_detail::Code(0x80004004);
inline constexpr HRESULT E_FAIL = ole_detail::Code(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = ole_detail::Code(0x8000FFFF);
inline constexpr HRESULT E_PENDING = ole_detail::Code(0x8000000A);
// From here to E_INVALIDARG the codes carry a Win32 error number in the low 16 bits, so
// HRESULT_FROM_WIN32(5) equals E_ACCESSDENIED and HRESULT_FROM_WIN32(87) equals E_INVALIDARG.
inline constexpr HRESULT E_ACCESSDENIED = ole_detail::Code(0x80070005);
inline constexpr HRESULT E_HANDLE = ole_detail::Code(0x80070006);
inline constexpr HRESULT E_OUTOFMEMORY = ole_detail::Code(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = ole_detail::Code(0x80070057);

inline constexpr HRESULT CLASS_E_NOAGGREGATION = ole_detail::Code(0x80040110);
// CoGetClassObject answers this for a registered class asked for in an unserved context, and
// REGDB_E_CLASSNOTREG for a class not in the table.
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = ole_detail::Code(0x80040111);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = ole_detail::Code(0x80040154);
inline constexpr HRESULT REGDB_E_READREGDB = ole_detail::Code(0x80040150);
inline constexpr HRESULT REGDB_E_WRITEREGDB = ole_detail::Code(0x80040151);
inline constexpr HRESULT REGDB_E_KEYMISSING = ole_detail::Code(0x80040152);
// The two SELFREG codes share their values with CONNECT_E_ADVISELIMIT and CONNECT_E_NOCONNECTION
// below. Such a code has a meaning only together with the call that returned it, and two equal
// ones cannot be case labels of one switch.
inline constexpr HRESULT SELFREG_E_CLASS = ole_detail::Code(0x80040201);
inline constexpr HRESULT SELFREG_E_TYPELIB = ole_detail::Code(0x80040200);
inline constexpr HRESULT OLE_E_BLANK = ole_detail::Code(0x80040007);
inline constexpr HRESULT CO_E_CLASSSTRING = ole_detail::Code(0x800401F3);
inline constexpr HRESULT CO_E_NOTINITIALIZED = ole_detail::Code(0x800401F0);

inline constexpr HRESULT CONNECT_E_FIRST = ole_detail::Code(0x80040200);
inline constexpr HRESULT CONNECT_E_NOCONNECTION = ole_detail::Code(0x80040200);
inline constexpr HRESULT CONNECT_E_ADVISELIMIT = ole_detail::Code(0x80040201);
inline constexpr HRESULT CONNECT_E_CANNOTCONNECT = ole_detail::Code(0x80040202);
inline constexpr HRESULT CONNECT_E_OVERRIDDEN = ole_detail::Code(0x80040203);
// A different value from CONNECT_E_NOCONNECTION despite the similar name; the two are not
// interchangeable in comparisons.
inline constexpr HRESULT OLE_E_NOCONNECTION = ole_detail::Code(0x80040004);

inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = ole_detail::Code(0x80020001);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = ole_detail::Code(0x80020003);
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = ole_detail::Code(0x80020004);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = ole_detail::Code(0x80020005);
inline constexpr HRESULT DISP_E_BADVARTYPE = ole_detail::Code(0x80020008);
inline constexpr HRESULT DISP_E_OVERFLOW = ole_detail::Code(0x8002000A);
inline constexpr HRESULT DISP_E_BADINDEX = ole_detail::Code(0x8002000B);
inline constexpr HRESULT DISP_E_ARRAYISLOCKED = ole_detail::Code(0x8002000D);
inline constexpr HRESULT DISP_E_DIVBYZERO = ole_detail::Code(0x80020012);

// The storage codes have their own facility, so a matching low word does not make them equal to
// the Win32 ones: STG_E_ACCESSDENIED is 0x80030005, E_ACCESSDENIED is 0x80070005.
inline constexpr HRESULT STG_E_INVALIDFUNCTION = ole_detail::Code(0x80030001);
inline constexpr HRESULT STG_E_FILENOTFOUND = ole_detail::Code(0x80030002);
inline constexpr HRESULT STG_E_ACCESSDENIED = ole_detail::Code(0x80030005);
inline constexpr HRESULT STG_E_INSUFFICIENTMEMORY = ole_detail::Code(0x80030008);
inline constexpr HRESULT STG_E_INVALIDPOINTER = ole_detail::Code(0x80030009);
inline constexpr HRESULT STG_E_WRITEFAULT = ole_detail::Code(0x8003001D);
inline constexpr HRESULT STG_E_READFAULT = ole_detail::Code(0x8003001E);
inline constexpr HRESULT STG_E_INVALIDPARAMETER = ole_detail::Code(0x80030057);
inline constexpr HRESULT STG_E_MEDIUMFULL = ole_detail::Code(0x80030070);

// Builds a failure code from a Windows (Win32) error number, as HRESULT_FROM_WIN32 does.
inline constexpr HRESULT HRESULT_FROM_WIN32(LONG error) {
  // Zero stays S_OK and a negative value, already an HRESULT, passes unchanged, so converting
  // twice does no harm. A positive number keeps its low 16 bits: 2 becomes 0x80070002.
  return error <= 0 ? static_cast<HRESULT>(error)
                    : static_cast<HRESULT>((static_cast<uint32_t>(error) & 0xFFFF) | 0x80070000u);
}
