// VARIANT: the tagged value of OLE Automation, the type of every field value.
// 24 bytes on 64-bit Linux: the type at byte 0, the value at byte 8 (16 bytes); a DECIMAL overlays
// the first 16 bytes. VariantInit empties it, VariantClear frees what it owns (BSTR, interface
// reference, SAFEARRAY), VariantCopy copies deeply, VariantChangeType converts with one set of
// locale-independent rules (numbers and text with ".", dates as "YYYY-MM-DD[ hh:mm:ss]").
#pragma once

#include "ole/types.h"

struct IUnknown;
struct IDispatch;
struct SAFEARRAY;

using VARTYPE = uint16_t;

enum VARENUM : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_DECIMAL = 14,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
  VT_TYPEMASK = 0x0FFF,
};

struct VARIANT {
  union {
    struct {
      VARTYPE vt;
      WORD wReserved1;
      WORD wReserved2;
      WORD wReserved3;
      union {
        LONGLONG llVal;
        ULONGLONG ullVal;
        LONG lVal;
        ULONG ulVal;
        INT intVal;
        UINT uintVal;
        BYTE bVal;
        char cVal;
        SHORT iVal;
        USHORT uiVal;
        FLOAT fltVal;
        DOUBLE dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        CY cyVal;
        DATE date;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        SAFEARRAY* parray;
        BYTE* pbVal;
        SHORT* piVal;
        LONG* plVal;
        FLOAT* pfltVal;
        DOUBLE* pdblVal;
        VARIANT_BOOL* pboolVal;
        SCODE* pscode;
        CY* pcyVal;
        DATE* pdate;
        BSTR* pbstrVal;
        IUnknown** ppunkVal;
        IDispatch** ppdispVal;
        SAFEARRAY** pparray;
        VARIANT* pvarVal;
        DECIMAL* pdecVal;
        void* byref;
        struct {  // the record form, which gives the value area its 16 bytes
          void* pvRecord;
          void* pRecInfo;
        };
      };
    };
    DECIMAL decVal;
  };
};
static_assert(sizeof(VARIANT) == 24, "VARIANT is 24 bytes on 64-bit Linux");
using VARIANTARG = VARIANT;

// Flags of VariantChangeType(Ex). The rules are the same with or without them, except that
// VARIANT_ALPHABOOL writes a boolean as the text "True"/"False" instead of "-1"/"0".
inline constexpr uint16_t VARIANT_NOVALUEPROP = 0x1;
inline constexpr uint16_t VARIANT_ALPHABOOL = 0x2;

// Sets VT_EMPTY without freeing anything.
void VariantInit(VARIANT* v);
// Frees what the value owns (BSTR, interface reference, array; a VT_BYREF value owns nothing) and
// sets VT_EMPTY. E_INVALIDARG for a null pointer; DISP_E_BADVARTYPE for an unknown type and
// DISP_E_ARRAYISLOCKED for a locked array leave the value as it was.
HRESULT VariantClear(VARIANT* v);
// Replaces *dest with a deep copy of *src (BSTR duplicated, interface AddRef'd, array copied; a
// VT_BYREF value copies the reference only). E_INVALIDARG for null pointers, DISP_E_BADVARTYPE for
// an unknown type, E_OUTOFMEMORY: then *dest is left VT_EMPTY. When *dest cannot be cleared (its
// array is locked) that error is answered and *dest is untouched.
HRESULT VariantCopy(VARIANT* dest, const VARIANT* src);
// Like VariantCopy, and a VT_BYREF source is copied as the value it refers to (dest may equal src).
HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src);
// Converts *src to `vt` into *dest (dest may equal src; a VT_BYREF source is read through its
// reference). On failure (E_INVALIDARG, DISP_E_TYPEMISMATCH, DISP_E_OVERFLOW, DISP_E_BADVARTYPE,
// E_OUTOFMEMORY) *dest is left untouched. The rules, the same in every process locale:
// - VT_EMPTY gives 0, "", false or a null interface; VT_NULL converts to nothing but VT_NULL.
// - Numbers convert exactly where the target can hold the value; conversions to integers, VT_CY and
//   VT_DECIMAL round half to even; out of range is DISP_E_OVERFLOW.
// - Text: numbers are written with "." and the shortest digits that read back to the same value
//   ("0.1", "1e+21"); text is read as [sign] digits [. digits] [e [sign] digits] with blanks allowed
//   around it; anything else is DISP_E_TYPEMISMATCH.
// - VT_BOOL is -1 (true) or 0; any non-zero number is true. It is written as "-1"/"0" and read from
//   "True"/"False" in any case as well as from numbers.
// - VT_DATE is written as "YYYY-MM-DD", or "YYYY-MM-DD hh:mm:ss" when it has a time of day (to the
//   nearest second), and read from the same two forms (month, day and time fields may have one digit).
// - VT_UNKNOWN and VT_DISPATCH convert into each other through QueryInterface, and to nothing else.
HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, uint16_t flags, VARTYPE vt);
// As VariantChangeType; the locale is ignored.
HRESULT VariantChangeTypeEx(VARIANT* dest, const VARIANT* src, LCID lcid, uint16_t flags, VARTYPE vt);

// Calendar time to OLE Automation date and back: days since 1899-12-30; for dates before it the
// fraction still counts the time forward from the start of the day (-1.25 is 1899-12-29 06:00).
// Whole seconds: milliseconds are ignored going in, and the date is rounded to the nearest second
// coming out. Both answer 0 (false) for a time outside the years 100 to 9999 or an invalid field.
INT SystemTimeToVariantTime(const SYSTEMTIME* time, DATE* out);
INT VariantTimeToSystemTime(DATE date, SYSTEMTIME* out);

namespace ole {
// Whether a VARIANT of type `vt` owns nothing: VT_EMPTY, VT_NULL and the scalars held by value other
// than VT_BSTR and the interfaces (no array, no VT_BYREF). Clearing such a value is forgetting it and
// copying it is copying its bits, which callers on hot paths do without a call.
constexpr bool OwnsNothing(VARTYPE vt) noexcept {
  switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I1:
    case VT_UI1:
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR:
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_DECIMAL:
      return true;
    default:
      return false;
  }
}
// Bytes one value of type `vt` takes as an array element or behind a VT_BYREF pointer (VT_VARIANT 24,
// VT_DECIMAL 16, BSTR and interface pointers 8); 0 when `vt` cannot be stored that way.
ULONG ValueSize(VARTYPE vt);
// Copies the value of type `vt` at `from` into the storage at `to`, which is overwritten without
// being freed: a BSTR is duplicated, an interface AddRef'd, a VARIANT deep-copied. E_OUTOFMEMORY or
// the VARIANT's copy error; `to` is untouched on failure.
HRESULT CopyValue(VARTYPE vt, const void* from, void* to);
// Frees what the value of type `vt` at `at` owns (BSTR, interface reference, VARIANT contents) and
// leaves it null or VT_EMPTY; other types are left as they are. Answers the VARIANT's clear error
// (then the value is kept), else S_OK.
HRESULT ClearValue(VARTYPE vt, void* at);
}  // namespace ole
