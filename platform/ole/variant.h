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
      };
    };
    DECIMAL decVal;
  };
};
static_assert(sizeof(VARIANT) == 24, "VARIANT is 24 bytes on 64-bit Linux");
using VARIANTARG = VARIANT;

// Flags of VariantChangeTypeEx; the conversion rules are the same with or without them.
inline constexpr uint16_t VARIANT_NOVALUEPROP = 0x1;
inline constexpr uint16_t VARIANT_ALPHABOOL = 0x2;

// Sets VT_EMPTY without freeing anything.
void VariantInit(VARIANT* v);
// Frees what the value owns and sets VT_EMPTY. E_INVALIDARG for a null pointer.
HRESULT VariantClear(VARIANT* v);
// Clears *dest, then copies *src deeply (BSTR duplicated, interface AddRef'd, array copied).
// On failure *dest is left VT_EMPTY.
HRESULT VariantCopy(VARIANT* dest, const VARIANT* src);
// Like VariantCopy, and a VT_BYREF source is copied as the value it refers to.
HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src);
// Converts *src to `vt` into *dest (dest may equal src). On failure (DISP_E_TYPEMISMATCH,
// DISP_E_OVERFLOW, DISP_E_BADVARTYPE, E_OUTOFMEMORY) *dest is left untouched.
HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, uint16_t flags, VARTYPE vt);
HRESULT VariantChangeTypeEx(VARIANT* dest, const VARIANT* src, LCID lcid, uint16_t flags, VARTYPE vt);

// Calendar time to OLE Automation date and back. 0 (false) when the time is out of range.
INT SystemTimeToVariantTime(const SYSTEMTIME* time, DATE* out);
INT VariantTimeToSystemTime(DATE date, SYSTEMTIME* out);
