// SAFEARRAY: the OLE Automation array, used for byte data and for lists passed through interfaces.
// Arrays of BSTR, VARIANT and interface pointers own their elements: destroying the array or
// replacing an element frees the old one, and SafeArrayGetElement hands out copies.
#pragma once

#include "ole/types.h"
#include "ole/variant.h"

struct SAFEARRAYBOUND {
  ULONG cElements;
  LONG lLbound;
};

struct SAFEARRAY {
  USHORT cDims;
  USHORT fFeatures;
  ULONG cbElements;
  ULONG cLocks;
  void* pvData;
  SAFEARRAYBOUND rgsabound[1];  // cDims entries; rgsabound[0] is the rightmost (fastest) dimension
};

inline constexpr USHORT FADF_BSTR = 0x0100;
inline constexpr USHORT FADF_UNKNOWN = 0x0200;
inline constexpr USHORT FADF_DISPATCH = 0x0400;
inline constexpr USHORT FADF_VARIANT = 0x0800;
inline constexpr USHORT FADF_HAVEVARTYPE = 0x0080;

// A new array of `dims` dimensions with the given bounds (leftmost dimension first, as callers
// pass them), elements zeroed; null when the type is not storable or memory runs out.
SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, const SAFEARRAYBOUND* bounds);
// A one-dimensional array of `count` elements from lower bound `lbound`.
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lbound, ULONG count);
// Frees the elements it owns and the array. DISP_E_ARRAYISLOCKED while locked.
HRESULT SafeArrayDestroy(SAFEARRAY* array);
UINT SafeArrayGetDim(SAFEARRAY* array);
UINT SafeArrayGetElemsize(SAFEARRAY* array);
HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt);
// Bounds of dimension `dim` (1-based, leftmost first). DISP_E_BADINDEX for a bad dimension.
HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dim, LONG* lbound);
HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dim, LONG* ubound);
HRESULT SafeArrayLock(SAFEARRAY* array);
HRESULT SafeArrayUnlock(SAFEARRAY* array);
// Locks the array and answers its data; SafeArrayUnaccessData unlocks it.
HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data);
HRESULT SafeArrayUnaccessData(SAFEARRAY* array);
// `indices` has one index per dimension, leftmost first. DISP_E_BADINDEX outside the bounds.
// Put copies the value in (BSTR duplicated, interface AddRef'd, VARIANT deep-copied);
// Get copies it out the same way.
HRESULT SafeArrayPutElement(SAFEARRAY* array, const LONG* indices, const void* value);
HRESULT SafeArrayGetElement(SAFEARRAY* array, const LONG* indices, void* value);
HRESULT SafeArrayPtrOfIndex(SAFEARRAY* array, const LONG* indices, void** element);
// A deep copy of the array.
HRESULT SafeArrayCopy(SAFEARRAY* array, SAFEARRAY** out);
// Changes the element count of the last (leftmost) dimension; new elements are zeroed.
HRESULT SafeArrayRedim(SAFEARRAY* array, const SAFEARRAYBOUND* bound);
