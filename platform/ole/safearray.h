// SAFEARRAY: the OLE Automation array, used for byte data and for lists passed through interfaces.
// Arrays of BSTR, VARIANT and interface pointers own their elements: destroying the array or
// replacing an element frees the old one, and SafeArrayGetElement hands out copies. A VARIANT of type
// VT_ARRAY|vt owns its array. Elements lie with the leftmost index varying fastest, so the last
// (rightmost) dimension is the one SafeArrayRedim can change. Not thread-safe.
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
  SAFEARRAYBOUND rgsabound[1];  // cDims entries, rightmost dimension first: rgsabound[0] is the last one
};

inline constexpr USHORT FADF_BSTR = 0x0100;
inline constexpr USHORT FADF_UNKNOWN = 0x0200;
inline constexpr USHORT FADF_DISPATCH = 0x0400;
inline constexpr USHORT FADF_VARIANT = 0x0800;
inline constexpr USHORT FADF_HAVEVARTYPE = 0x0080;

// A new array of `dims` dimensions with the given bounds (leftmost dimension first, as callers
// pass them), elements zeroed; null when the type is not storable (VT_EMPTY, VT_NULL, ...), when an
// upper bound would pass 2^31 - 1, when the element count times the element size overflows, or when
// memory runs out. The data block exists even for 0 elements.
SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, const SAFEARRAYBOUND* bounds);
// A one-dimensional array of `count` elements from lower bound `lbound`; null as SafeArrayCreate.
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lbound, ULONG count);
// Frees the elements it owns and the array; null is allowed (S_OK). DISP_E_ARRAYISLOCKED while
// locked, and then nothing is freed.
HRESULT SafeArrayDestroy(SAFEARRAY* array);
// Number of dimensions; 0 for null.
UINT SafeArrayGetDim(SAFEARRAY* array);
// Bytes per element: sizeof(VARIANT) (24) for VT_VARIANT, 8 for BSTR and interface pointers; 0 for null.
UINT SafeArrayGetElemsize(SAFEARRAY* array);
// The element type. E_INVALIDARG for null pointers (*vt untouched).
HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt);
// Bounds of dimension `dim` (1-based, leftmost first); the upper bound of an empty dimension is its
// lower bound - 1. E_INVALIDARG for null pointers, DISP_E_BADINDEX for a bad dimension (out untouched).
HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dim, LONG* lbound);
HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dim, LONG* ubound);
// Locks are counted; a locked array cannot be destroyed or redimensioned. E_INVALIDARG for null,
// E_UNEXPECTED when unlocking an array that is not locked.
HRESULT SafeArrayLock(SAFEARRAY* array);
HRESULT SafeArrayUnlock(SAFEARRAY* array);
// Locks the array and answers its data; SafeArrayUnaccessData unlocks it. E_INVALIDARG for null
// pointers (*data untouched).
HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data);
HRESULT SafeArrayUnaccessData(SAFEARRAY* array);
// `indices` has one index per dimension, leftmost first. E_INVALIDARG for null pointers,
// DISP_E_BADINDEX outside the bounds, E_OUTOFMEMORY; the array and the out-parameter are untouched
// on failure.
// Put copies the value in and frees the element it replaces. For VT_BSTR, VT_UNKNOWN and
// VT_DISPATCH `value` is the BSTR or interface pointer itself (null allowed), for every other type
// a pointer to the value: the BSTR is duplicated, the interface AddRef'd, a VARIANT deep-copied.
// Get copies the element out the same way into *value (a BSTR*, IUnknown**, VARIANT*, ...), which
// is overwritten without being freed; the caller owns the copy.
HRESULT SafeArrayPutElement(SAFEARRAY* array, const LONG* indices, const void* value);
HRESULT SafeArrayGetElement(SAFEARRAY* array, const LONG* indices, void* value);
// The address of an element inside the data block.
HRESULT SafeArrayPtrOfIndex(SAFEARRAY* array, const LONG* indices, void** element);
// A deep copy of the array (unlocked), or null for a null array (S_OK). E_INVALIDARG for a null
// out-pointer, E_OUTOFMEMORY (then *out is null).
HRESULT SafeArrayCopy(SAFEARRAY* array, SAFEARRAY** out);
// Gives the last (rightmost) dimension a new lower bound and element count. Elements that drop off
// are freed, new ones are zeroed. E_INVALIDARG for null pointers or an upper bound past 2^31 - 1,
// DISP_E_ARRAYISLOCKED while locked, E_OUTOFMEMORY; the array is unchanged on failure.
HRESULT SafeArrayRedim(SAFEARRAY* array, const SAFEARRAYBOUND* bound);
