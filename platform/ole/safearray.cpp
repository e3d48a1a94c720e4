/*
 * Builds each array from two allocations: a block with the element type and descriptor, and a
 * separate data block. Indexed calls turn their indices into one position through IndexOf, and
 * owned elements are copied and freed through ole::CopyValue and ole::ClearValue according to the
 * type stored in front of the descriptor. Creation and resizing check the sizes for overflow,
 * which the unchecked products elsewhere rely on. The lock count in the descriptor makes
 * destruction and resizing refuse to run.
 */
#include "ole/safearray.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "ole/hresult.h"

namespace {

// One allocation holds the element type in front of the descriptor (FADF_HAVEVARTYPE), then the
// descriptor with its cDims bounds.
constexpr size_t kTypePrefix = alignof(SAFEARRAY);
// The prefix is one full descriptor alignment, which keeps the descriptor behind it aligned; the
// type has to fit inside.
static_assert(kTypePrefix >= sizeof(VARTYPE));

char* BlockOf(SAFEARRAY* array) { return reinterpret_cast<char*>(array) - kTypePrefix; }

VARTYPE& ElementType(SAFEARRAY* array) { return *reinterpret_cast<VARTYPE*>(BlockOf(array)); }

size_t BlockSize(UINT dims) {
  // The struct declares a single bound, so the size is counted from where the bounds start, with
  // one SAFEARRAYBOUND per dimension.
  return kTypePrefix + offsetof(SAFEARRAY, rgsabound) + sizeof(SAFEARRAYBOUND) * (dims ? dims : 1);
}

// The bounds of dimension `dim` (1-based, leftmost first); the descriptor keeps them rightmost first.
SAFEARRAYBOUND& Bound(SAFEARRAY* array, UINT dim) {
  SAFEARRAYBOUND* bounds = array->rgsabound;
  // With three dimensions, dim 1 is slot 2 and dim 3 is slot 0.
  return bounds[array->cDims - dim];
}

// Elements of these types hold memory or references and need a real copy and release; others are
// handled as plain bytes.
bool OwnsElements(VARTYPE vt) { return vt == VT_BSTR || vt == VT_UNKNOWN || vt == VT_DISPATCH || vt == VT_VARIANT; }

USHORT FeaturesOf(VARTYPE vt) {
  switch (vt) {
    case VT_BSTR: return FADF_HAVEVARTYPE | FADF_BSTR;
    case VT_UNKNOWN: return FADF_HAVEVARTYPE | FADF_UNKNOWN;
    case VT_DISPATCH: return FADF_HAVEVARTYPE | FADF_DISPATCH;
    case VT_VARIANT: return FADF_HAVEVARTYPE | FADF_VARIANT;
    default: return FADF_HAVEVARTYPE;
  }
}

// Indices run from lLbound to lLbound + cElements - 1, which must stay a LONG.
bool UpperBoundFits(const SAFEARRAYBOUND& b) {
  // The sum needs 64 bits: lower bound 1 with 2147483647 elements just fits, lower bound 2 does
  // not. The lowest LONG with 0 elements is refused too, as its upper bound would fall below the
  // range.
  int64_t upper = int64_t(b.lLbound) + int64_t(b.cElements) - 1;
  return upper >= std::numeric_limits<LONG>::min() && upper <= std::numeric_limits<LONG>::max();
}

// count * factor into `count`; false when it passes what a byte count can hold.
bool MultiplyFits(size_t& count, size_t factor) {
  // Dividing tests the product without overflowing. A factor of 0 skips the division and makes the
  // count 0.
  if (factor && count > std::numeric_limits<size_t>::max() / factor) return false;
  count *= factor;
  return true;
}

// Elements of all dimensions but the last.
size_t InnerCount(SAFEARRAY* array) {
  size_t count = 1;
  for (UINT d = 1; d < array->cDims; ++d) count *= Bound(array, d).cElements;
  return count;
}

size_t ElementCount(SAFEARRAY* array) { return InnerCount(array) * Bound(array, array->cDims).cElements; }

char* Element(SAFEARRAY* array, size_t index) { return static_cast<char*>(array->pvData) + index * array->cbElements; }

// Frees the owned elements [from, to).
void ClearElements(SAFEARRAY* array, size_t from, size_t to) {
  VARTYPE vt = ElementType(array);
  if (!OwnsElements(vt)) return;
  for (size_t i = from; i < to; ++i) ole::ClearValue(vt, Element(array, i));
}

// A zeroed data block of `count` elements; never 0 bytes, so an empty array still has data.
void* AllocateData(size_t count, size_t size) { return std::calloc(count ? count : 1, size); }

// The element's position in the data, the leftmost index varying fastest.
HRESULT IndexOf(SAFEARRAY* array, const LONG* indices, size_t& index) {
  size_t position = 0, stride = 1;
  // For dimensions of 3 and 4 elements from lower bound 0, indices (2, 1) give 2 * 1 + 1 * 3 = 5.
  // An empty dimension rejects every index.
  for (UINT d = 1; d <= array->cDims; ++d) {
    const SAFEARRAYBOUND& b = Bound(array, d);
    int64_t offset = int64_t(indices[d - 1]) - b.lLbound;
    if (offset < 0 || offset >= int64_t(b.cElements)) return DISP_E_BADINDEX;
    position += size_t(offset) * stride;
    stride *= b.cElements;
  }
  index = position;
  return S_OK;
}

// Where Put reads from: BSTRs and interface pointers are passed as themselves.
const void* PutSource(VARTYPE vt, const void* const& value) {
  // Here the pointer itself is the element, so its address is returned. Taking value by reference
  // makes that the address of the caller's variable, still valid after the return. A null BSTR or
  // interface therefore passes the caller's null check, while a null pointer for other types does
  // not.
  return (vt == VT_BSTR || vt == VT_UNKNOWN || vt == VT_DISPATCH) ? &value : value;
}

}  // namespace

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, const SAFEARRAYBOUND* bounds) {
  ULONG size = ole::ValueSize(vt);
  if (!bounds || dims == 0 || dims > std::numeric_limits<USHORT>::max() || size == 0) return nullptr;
  // Starting from the element size checks the product in bytes; dividing by size later recovers
  // the element count.
  size_t bytes = size;
  for (UINT d = 0; d < dims; ++d)
    if (!UpperBoundFits(bounds[d]) || !MultiplyFits(bytes, bounds[d].cElements)) return nullptr;
  // The zeroed block also starts the lock count at 0.
  char* block = static_cast<char*>(std::calloc(1, BlockSize(dims)));
  if (!block) return nullptr;
  SAFEARRAY* array = reinterpret_cast<SAFEARRAY*>(block + kTypePrefix);
  array->cDims = USHORT(dims);
  array->fFeatures = FeaturesOf(vt);
  array->cbElements = size;
  ElementType(array) = vt;
  for (UINT d = 1; d <= dims; ++d) Bound(array, d) = bounds[d - 1];
  array->pvData = AllocateData(bytes / size, size);
  if (!array->pvData) {
    std::free(block);
    return nullptr;
  }
  return array;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lbound, ULONG count) {
  SAFEARRAYBOUND bound{count, lbound};
  return SafeArrayCreate(vt, 1, &bound);
}

HRESULT SafeArrayDestroy(SAFEARRAY* array) {
  if (!array) return S_OK;
  if (array->cLocks) return DISP_E_ARRAYISLOCKED;
  // Clearing needs the type, the bounds and the data, so both blocks are freed afterwards, the one
  // holding pvData last.
  ClearElements(array, 0, ElementCount(array));
  std::free(array->pvData);
  std::free(BlockOf(array));
  return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* array) { return array ? array->cDims : 0; }

UINT SafeArrayGetElemsize(SAFEARRAY* array) { return array ? array->cbElements : 0; }

HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt) {
  if (!array || !vt) return E_INVALIDARG;
  *vt = ElementType(array);
  return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dim, LONG* lbound) {
  if (!array || !lbound) return E_INVALIDARG;
  if (dim < 1 || dim > array->cDims) return DISP_E_BADINDEX;
  *lbound = Bound(array, dim).lLbound;
  return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dim, LONG* ubound) {
  if (!array || !ubound) return E_INVALIDARG;
  if (dim < 1 || dim > array->cDims) return DISP_E_BADINDEX;
  // Lower bound 5 with 0 elements gives 4; the signed 64-bit sum keeps the unsigned count from
  // turning a negative result into a large one.
  const SAFEARRAYBOUND& b = Bound(array, dim);
  *ubound = LONG(int64_t(b.lLbound) + int64_t(b.cElements) - 1);
  return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY* array) {
  if (!array) return E_INVALIDARG;
  // Wrapping to 0 would make a locked array look unlocked.
  if (array->cLocks == std::numeric_limits<ULONG>::max()) return E_UNEXPECTED;
  ++array->cLocks;
  return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* array) {
  if (!array) return E_INVALIDARG;
  if (array->cLocks == 0) return E_UNEXPECTED;
  --array->cLocks;
  return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data) {
  if (!data) return E_INVALIDARG;
  HRESULT hr = SafeArrayLock(array);
  if (SUCCEEDED(hr)) *data = array->pvData;
  return hr;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* array) { return SafeArrayUnlock(array); }

HRESULT SafeArrayPtrOfIndex(SAFEARRAY* array, const LONG* indices, void** element) {
  if (!array || !indices || !element) return E_INVALIDARG;
  size_t index;
  HRESULT hr = IndexOf(array, indices, index);
  if (SUCCEEDED(hr)) *element = Element(array, index);
  return hr;
}

HRESULT SafeArrayPutElement(SAFEARRAY* array, const LONG* indices, const void* value) {
  if (!array || !indices) return E_INVALIDARG;
  VARTYPE vt = ElementType(array);
  const void* source = PutSource(vt, value);
  if (!source) return E_INVALIDARG;
  size_t index;
  HRESULT hr = IndexOf(array, indices, index);
  if (FAILED(hr)) return hr;
  // The new value is copied aside before the old one is freed, so a failed copy leaves the element
  // intact and value may even refer to the element being replaced.
  alignas(VARIANT) unsigned char copy[sizeof(VARIANT)];
  hr = ole::CopyValue(vt, source, copy);
  if (FAILED(hr)) return hr;
  char* element = Element(array, index);
  hr = ole::ClearValue(vt, element);
  if (FAILED(hr)) {
    // The old element stays in place, so the unused copy has to be released here.
    ole::ClearValue(vt, copy);
    return hr;
  }
  // Moves ownership into the array: the buffer must not be cleared after this.
  std::memcpy(element, copy, array->cbElements);
  return S_OK;
}

HRESULT SafeArrayGetElement(SAFEARRAY* array, const LONG* indices, void* value) {
  if (!array || !indices || !value) return E_INVALIDARG;
  size_t index;
  HRESULT hr = IndexOf(array, indices, index);
  return FAILED(hr) ? hr : ole::CopyValue(ElementType(array), Element(array, index), value);
}

HRESULT SafeArrayCopy(SAFEARRAY* array, SAFEARRAY** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (!array) return S_OK;
  size_t blockSize = BlockSize(array->cDims), count = ElementCount(array);
  char* block = static_cast<char*>(std::malloc(blockSize));
  void* data = AllocateData(count, array->cbElements);
  // Either allocation may have failed; free accepts null, so one path handles both.
  if (!block || !data) {
    std::free(block);
    std::free(data);
    return E_OUTOFMEMORY;
  }
  std::memcpy(block, BlockOf(array), blockSize);
  SAFEARRAY* copy = reinterpret_cast<SAFEARRAY*>(block + kTypePrefix);
  // The copied descriptor still carries the source's lock count and data pointer. Both must be
  // replaced before SafeArrayDestroy can run on the copy, or it would refuse a locked one or free
  // the source's data.
  copy->cLocks = 0;
  copy->pvData = data;
  VARTYPE vt = ElementType(array);
  if (!OwnsElements(vt)) {
    std::memcpy(data, array->pvData, count * array->cbElements);
  } else {
    for (size_t i = 0; i < count; ++i) {
      HRESULT hr = ole::CopyValue(vt, Element(array, i), Element(copy, i));
      if (FAILED(hr)) {
        SafeArrayDestroy(copy);  // frees the elements copied so far; the rest is still zeroed
        return hr;
      }
    }
  }
  *out = copy;
  return S_OK;
}

HRESULT SafeArrayRedim(SAFEARRAY* array, const SAFEARRAYBOUND* bound) {
  if (!array || !bound || !UpperBoundFits(*bound)) return E_INVALIDARG;
  if (array->cLocks) return DISP_E_ARRAYISLOCKED;
  // The last dimension varies slowest, so resizing it only adds or drops elements at the end of
  // the data. Going from 3 by 4 to 3 by 2 changes the count from 12 to 6 and frees elements 6 to
  // 11.
  size_t oldCount = ElementCount(array), newCount = InnerCount(array);
  if (!MultiplyFits(newCount, bound->cElements)) return E_OUTOFMEMORY;
  size_t bytes = newCount;
  if (!MultiplyFits(bytes, array->cbElements)) return E_OUTOFMEMORY;
  if (newCount > oldCount) {
    void* data = std::realloc(array->pvData, bytes);
    if (!data) return E_OUTOFMEMORY;
    // Element reads pvData, so the possibly moved block is stored before the new tail is zeroed.
    array->pvData = data;
    std::memset(Element(array, oldCount), 0, (newCount - oldCount) * array->cbElements);
  } else if (newCount < oldCount) {
    ClearElements(array, newCount, oldCount);
    // A failed shrink is harmless, as the old block still holds the remaining elements. Asking for
    // at least 1 byte avoids a zero-size realloc.
    if (void* data = std::realloc(array->pvData, bytes ? bytes : 1)) array->pvData = data;
  }
  // Stored last, so the earlier error returns leave the old bounds in force.
  Bound(array, array->cDims) = *bound;
  return S_OK;
}
