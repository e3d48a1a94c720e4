// TypedArray: the bridge between a C array of one VARIANT element type and a one-dimensional
// SAFEARRAY held in a VARIANT. Built over a VARIANT that a caller received, it keeps the array
// locked and gives its element count and data; built over a C array (object IDs, values), it makes
// a new VARIANT holding a copy. It is a local of one operation and owns nothing: the array belongs
// to the VARIANT it came from (which outlives it), the C array to its caller; the destructor only
// undoes the lock. One thread.
//
//   if (FAILED(TypedArray::CheckType(ids, VT_I4))) return E_INVALIDARG;
//   TypedArray array(ids);
//   const LONG* data = static_cast<const LONG*>(array.Data());   // paired with Unaccess
//   for (int32_t i = 0; i < array.Count(); ++i) Use(data[i]);
//   array.Unaccess();
#pragma once

#include "ole/safearray.h"
#include "ole/variant.h"

class TypedArray {
 public:
  // Wraps the array of `source` (VT_ARRAY with an element type, possibly VT_BYREF) and locks it. A
  // source without an array (another type, or a null array pointer) wraps nothing: Count() is 0 and
  // Data() null.
  explicit TypedArray(const VARIANT& source);
  // Wraps `count` elements of type `elementType` at `elements` (not copied).
  TypedArray(VARTYPE elementType, const void* elements, int32_t count);
  TypedArray(const TypedArray&) = delete;
  TypedArray& operator=(const TypedArray&) = delete;
  // Unlocks the wrapped array.
  virtual ~TypedArray();

  // S_OK when `source` holds exactly VT_ARRAY | elementType; else E_INVALIDARG.
  static HRESULT CheckType(const VARIANT& source, VARTYPE elementType);

  // Elements of the wrapped array's first dimension, or of the C array.
  int32_t Count() const;
  // The elements: the wrapped array's data, accessed (SafeArrayAccessData), or the C array.
  // Each call is paired with one Unaccess.
  void* Data();
  void Unaccess();

  // A new VARIANT in *result, owned by the caller (*result is overwritten, not cleared): a copy of
  // the wrapped VARIANT, or VT_ARRAY | the element type holding a new array of Count() elements
  // from lower bound 0 with copies of the C array's elements (texts duplicated, interfaces and
  // VARIANTs copied with their references). Element types other than VT_I2, VT_I4, VT_R4, VT_R8,
  // VT_CY, VT_DATE, VT_UI1, VT_BSTR, VT_DISPATCH, VT_UNKNOWN and VT_VARIANT get an array of zeroed
  // elements. E_OUTOFMEMORY, or VariantCopy's error, with *result VT_EMPTY.
  HRESULT ToVariant(VARIANT* result) const;

 private:
  // The wrapped array (through the reference when VT_BYREF), or null.
  SAFEARRAY* Array() const;
  HRESULT FillArray(SAFEARRAY* array) const;

  VARIANT variant_;
  VARTYPE elementType_;
  const void* elements_ = nullptr;
  int32_t count_ = 0;
};
