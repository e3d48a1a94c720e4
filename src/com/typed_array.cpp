/*
 * Moves elements between C arrays and one-dimensional SAFEARRAYs held in VARIANTs. An object works
 * in one of two modes, told apart by the VT_ARRAY bit of variant_: with it, Array finds the
 * wrapped SAFEARRAY, which stays locked from constructor to destructor; without it, Count and Data
 * answer from the C array. ToVariant goes through VariantCopy for a wrapped VARIANT and through
 * FillArray for a C array.
 */
#include "com/typed_array.h"

#include <cstring>

#include "ole/bstr.h"
#include "ole/dispatch.h"
#include "ole/hresult.h"

namespace {

// Copies n interface pointers and adds a reference to each.
template <class I>
void CopyInterfaces(const void* from, void* to, int32_t n) {
  auto* objects = static_cast<I* const*>(from);
  auto* copies = static_cast<I**>(to);
  for (int32_t i = 0; i < n; ++i)
    if ((copies[i] = objects[i])) copies[i]->AddRef();
}

}  // namespace

TypedArray::TypedArray(const VARIANT& source) : elementType_(VARTYPE(source.vt & VT_TYPEMASK)) {
  VariantInit(&variant_);
  if (!(source.vt & VT_ARRAY)) return;
  variant_.vt = source.vt;
  variant_.byref = source.byref;  // the array pointer, or the pointer to it when VT_BYREF
  // A failed lock resets variant_ to VT_EMPTY, so the destructor does not undo a lock that was
  // never taken and Count falls back to 0.
  if (SAFEARRAY* array = Array(); array && FAILED(SafeArrayLock(array))) VariantInit(&variant_);
}

TypedArray::TypedArray(VARTYPE elementType, const void* elements, int32_t count)
    : elementType_(elementType), elements_(elements), count_(count) {
  VariantInit(&variant_);
}

TypedArray::~TypedArray() {
  if (SAFEARRAY* array = Array()) SafeArrayUnlock(array);
}

HRESULT TypedArray::CheckType(const VARIANT& source, VARTYPE elementType) {
  // Exact equality also refuses VT_BYREF arrays, though the constructor can wrap them.
  return source.vt == (VT_ARRAY | elementType) ? S_OK : E_INVALIDARG;
}

SAFEARRAY* TypedArray::Array() const {
  if (!(variant_.vt & VT_ARRAY)) return nullptr;
  if (!(variant_.vt & VT_BYREF)) return variant_.parray;
  return variant_.pparray ? *variant_.pparray : nullptr;
}

int32_t TypedArray::Count() const {
  if (!(variant_.vt & VT_ARRAY)) return count_;
  SAFEARRAY* array = Array();
  return array && array->cDims > 0 ? int32_t(array->rgsabound[0].cElements) : 0;
}

void* TypedArray::Data() {
  if (!(variant_.vt & VT_ARRAY)) return const_cast<void*>(elements_);
  void* data = nullptr;
  // SafeArrayAccessData adds a lock of its own on top of the constructor's, which is why each
  // successful call needs its Unaccess.
  if (SAFEARRAY* array = Array(); !array || FAILED(SafeArrayAccessData(array, &data))) return nullptr;
  return data;
}

void TypedArray::Unaccess() {
  if (SAFEARRAY* array = Array()) SafeArrayUnaccessData(array);
}

HRESULT TypedArray::ToVariant(VARIANT* result) const {
  VariantInit(result);
  // A null C array takes this path too; variant_ is then VT_EMPTY, and so is the result.
  if (!elements_) return VariantCopy(result, &variant_);
  if (count_ < 0) return E_INVALIDARG;
  SAFEARRAY* array = SafeArrayCreateVector(elementType_, 0, ULONG(count_));
  // SafeArrayCreateVector answers null for a bad element type as well as for exhausted memory; an
  // element size of 0 marks the first case.
  if (!array) return ole::ValueSize(elementType_) == 0 ? E_INVALIDARG : E_OUTOFMEMORY;
  if (HRESULT hr = FillArray(array); FAILED(hr)) {
    SafeArrayDestroy(array);  // frees the texts and values copied so far
    return hr;
  }
  result->vt = VARTYPE(VT_ARRAY | elementType_);
  result->parray = array;
  return S_OK;
}

// Copies the C array into the new array's (zeroed) elements by element type.
HRESULT TypedArray::FillArray(SAFEARRAY* array) const {
  void* data = nullptr;
  if (HRESULT hr = SafeArrayAccessData(array, &data); FAILED(hr)) return hr;
  HRESULT hr = S_OK;
  switch (elementType_) {
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_UI1:
      std::memcpy(data, elements_, size_t(count_) * SafeArrayGetElemsize(array));
      break;
    case VT_BSTR: {
      auto* texts = static_cast<const OLECHAR* const*>(elements_);
      auto* copies = static_cast<BSTR*>(data);
      for (int32_t i = 0; i < count_ && SUCCEEDED(hr); ++i)
        if (texts[i] && !(copies[i] = SysAllocString(texts[i]))) hr = E_OUTOFMEMORY;
      break;
    }
    case VT_DISPATCH:
      CopyInterfaces<IDispatch>(elements_, data, count_);
      break;
    case VT_UNKNOWN:
      CopyInterfaces<IUnknown>(elements_, data, count_);
      break;
    case VT_VARIANT: {
      auto* values = static_cast<const VARIANT*>(elements_);
      auto* copies = static_cast<VARIANT*>(data);
      for (int32_t i = 0; i < count_ && SUCCEEDED(hr); ++i) hr = VariantCopy(&copies[i], &values[i]);
      break;
    }
    default:
      break;
  }
  // Reached on failure as well: ToVariant then calls SafeArrayDestroy, which refuses an array that
  // is still locked.
  SafeArrayUnaccessData(array);
  return hr;
}
