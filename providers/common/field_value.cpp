/*
 * Moves field values between VARIANTs and the bytes a database stores. On the way in,
 * ConvertFieldValue fits a caller's value to its field's type, and WithBlobBytes or
 * ShapeValueBytes gets the bytes out of a blob or shape value; on the way out, ShapeValueOf,
 * BlobStreamValue and WidenAsciiInto build values from stored bytes. ConvertFieldValue does not
 * look inside an object, so one of the wrong kind comes to light only when its bytes are asked
 * for.
 */
#include "common/field_value.h"

#include <cstdlib>
#include <cstring>

#include "com/error_codes.h"
#include "com/interface_ptr.h"
#include "common/report_failure.h"
#include "common/shape_blob.h"
#include "interfaces/tables.h"
#include "ole/bstr.h"
#include "ole/safearray.h"
#include "system/text.h"
#include "wendle/memory_blob_stream.h"
#include "wendle/persistence.h"

namespace {

// The span handed to `use` points into the stream's own buffer or a local vector, so `use` must
// copy whatever it keeps beyond the call.
HRESULT WithStreamBytes(IUnknown* object, const std::function<HRESULT(std::span<const uint8_t>)>& use) {
  if (auto blob = InterfacePtr<IMemoryBlobStream>::ConstructQuery(object)) {
    void* block = nullptr;
    uint32_t size = 0;
    const HRESULT hr = blob->GetBuffer(&block, &size);
    return FAILED(hr) ? hr : use({static_cast<const uint8_t*>(block), size});
  }
  auto stream = InterfacePtr<IStream>::ConstructQuery(object);
  if (!stream) return kValueTypeIncompatible;
  STATSTG status{};
  LARGE_INTEGER start{};
  HRESULT hr = stream->Stat(&status, 1);
  // The size is checked before the vector is allocated, and the cap also keeps the cast to ULONG
  // below from cutting it.
  if (SUCCEEDED(hr) && status.cbSize.QuadPart > uint64_t(INT32_MAX)) hr = kValueTypeIncompatible;
  if (SUCCEEDED(hr)) hr = stream->Seek(start, 0, nullptr);
  if (FAILED(hr)) return hr;
  std::vector<uint8_t> bytes(size_t(status.cbSize.QuadPart));
  ULONG read = 0;
  hr = bytes.empty() ? S_OK : stream->Read(bytes.data(), ULONG(bytes.size()), &read);
  // Passes the count really read: a stream that delivers less than Stat promised gives a shorter
  // span, not trailing zeros.
  return FAILED(hr) ? hr : use({bytes.data(), read});
}

HRESULT WithArrayBytes(SAFEARRAY* array, const std::function<HRESULT(std::span<const uint8_t>)>& use) {
  LONG lower = 0, upper = -1;
  void* data = nullptr;
  if (!array || SafeArrayGetDim(array) != 1 || FAILED(SafeArrayGetLBound(array, 1, &lower)) ||
      FAILED(SafeArrayGetUBound(array, 1, &upper)) || FAILED(SafeArrayAccessData(array, &data)))
    return kValueTypeIncompatible;
  // Both bounds are inclusive: 0 to 2 gives 3 bytes, and an empty array, 0 to -1, gives 0.
  const HRESULT hr = use({static_cast<const uint8_t*>(data), size_t(upper - lower + 1)});
  SafeArrayUnaccessData(array);
  return hr;
}

}  // namespace

HRESULT ConvertFieldValue(const StoredField& field, const VARIANT& value, const IID& failingInterface,
                          Variant* converted) {
  // Settled before the type checks, so that a null is accepted for nullable shape and blob fields
  // too. VT_EMPTY passes even where the field takes no null.
  if (value.vt == VT_EMPTY || value.vt == VT_NULL) {
    if (value.vt == VT_NULL && !field.nullable) return ReportFailure(kFieldNotNullable, failingInterface, field.name);
    *converted = value;
    return S_OK;
  }
  if (field.varType == VT_UNKNOWN) {  // shapes and blobs: objects (and byte arrays for blobs)
    const bool object = value.vt == VT_UNKNOWN || value.vt == VT_DISPATCH;
    if (!object && !(field.type == kFieldTypeBlob && value.vt == (VT_ARRAY | VT_UI1)))
      return ReportFailure(kValueTypeIncompatible, failingInterface, field.name);
    *converted = value;
    return S_OK;
  }
  if (value.vt == field.varType) {
    *converted = value;
    return S_OK;
  }
  const HRESULT hr = VariantChangeType(converted, &value, 0, field.varType);
  // Running out of memory keeps its own code, as it says nothing about whether the value fits the
  // field.
  if (hr == E_OUTOFMEMORY) return ReportFailure(hr, failingInterface, {});
  return FAILED(hr) ? ReportFailure(kValueTypeIncompatible, failingInterface, field.name) : S_OK;
}

HRESULT WithBlobBytes(const VARIANT& value, const std::function<HRESULT(std::span<const uint8_t>)>& use) {
  if ((value.vt == VT_UNKNOWN || value.vt == VT_DISPATCH) && value.punkVal) return WithStreamBytes(value.punkVal, use);
  if (value.vt == (VT_ARRAY | VT_UI1)) return WithArrayBytes(value.parray, use);
  return kValueTypeIncompatible;
}

namespace {

// ShapeValueBytes into a vector or a string of bytes.
template <class Bytes>
HRESULT ShapeValueBytesInto(const VARIANT& value, Bytes* bytes) {
  if (value.vt != VT_UNKNOWN && value.vt != VT_DISPATCH) return kValueTypeIncompatible;
  if (!value.punkVal) return S_FALSE;
  const HRESULT hr = ShapeBlobOf(value.punkVal, bytes);
  // An E_INVALIDARG from ShapeBlobOf is taken to mean that the object is no usable shape; other
  // results pass through unchanged.
  return hr == E_INVALIDARG ? kValueTypeIncompatible : hr;
}

}  // namespace

HRESULT ShapeValueBytes(const VARIANT& value, std::vector<uint8_t>* bytes) { return ShapeValueBytesInto(value, bytes); }
HRESULT ShapeValueBytes(const VARIANT& value, std::string* bytes) { return ShapeValueBytesInto(value, bytes); }

HRESULT ShapeValueOf(const void* bytes, size_t size, const StoredField& field, VARIANT* value) {
  IImportedGeometry* geometry = nullptr;
  const HRESULT hr = GeometryFromShapeBlob(bytes, size, field.geometryType, &geometry);
  if (FAILED(hr)) return hr;
  geometry->SetSpatialReference(field.spatialReference.Get());  // a stored shape is in its table's
  // The geometry's reference passes to *value, so it is not released here; clearing the VARIANT
  // does that.
  value->vt = VT_UNKNOWN;
  value->punkVal = geometry;
  return S_OK;
}

bool WidenAsciiInto(const unsigned char* bytes, size_t count, BSTR* text) {
  // The limit keeps the count within UINT and leaves room for two bytes per unit in a 32-bit byte
  // length.
  if (count > UINT32_MAX / 4 || !SysReAllocStringLen(text, nullptr, UINT(count))) return false;
  unsigned char seen = 0;  // one pass without branches
  for (size_t i = 0; i < count; ++i) {
    seen |= bytes[i];
    (*text)[i] = char16_t(bytes[i]);
  }
  // The OR keeps a high bit once met: 0x41 and 0xC3 give 0xC3, so the answer is false. With no
  // bytes it stays 0, and an empty text counts as ASCII.
  return seen < 0x80;
}

HRESULT BlobStreamValue(const void* bytes, size_t size, VARIANT* value) {
  InterfacePtr<IStream> stream;
  stream.Attach(CreateMemoryStream());
  auto blob = InterfacePtr<IMemoryBlobStream>::ConstructQuery(stream);
  if (!blob) return E_OUTOFMEMORY;
  void* copy = size ? std::malloc(size) : nullptr;
  if (size && !copy) return E_OUTOFMEMORY;
  if (size) std::memcpy(copy, bytes, size);
  const HRESULT hr = blob->AttachBuffer(copy, uint32_t(size), -1);
  // The block becomes the stream's only when AttachBuffer succeeds; until then it must be freed
  // here.
  if (FAILED(hr)) {
    std::free(copy);
    return hr;
  }
  value->vt = VT_UNKNOWN;
  value->punkVal = stream.Detach();
  return S_OK;
}

bool IdsOfArray(const VARIANT& value, std::vector<LONG>* ids) {
  SAFEARRAY* array = value.vt == (VT_ARRAY | VT_I4)                               ? value.parray
                     : value.vt == (VT_BYREF | VT_ARRAY | VT_I4) && value.pparray ? *value.pparray
                                                                                  : nullptr;
  LONG lower = 0, upper = -1;
  void* data = nullptr;
  if (!array || SafeArrayGetDim(array) != 1 || FAILED(SafeArrayGetLBound(array, 1, &lower)) ||
      FAILED(SafeArrayGetUBound(array, 1, &upper)) || FAILED(SafeArrayAccessData(array, &data)))
    return false;
  const auto* first = static_cast<const LONG*>(data);
  // Replaces what *ids held; bounds 1 to 3 copy 3 IDs. The false paths above leave *ids as it was.
  ids->assign(first, first + (upper - lower + 1));
  SafeArrayUnaccessData(array);
  return true;
}

HRESULT RowThroughGetRows(IRowTable* table, LONG oid, IStoredRow** row) {
  *row = nullptr;
  VARIANT ids;
  ids.vt = VT_ARRAY | VT_I4;
  ids.parray = SafeArrayCreateVector(VT_I4, 0, 1);
  if (!ids.parray) return ReportFailure(E_OUTOFMEMORY, IID_IRowTable, {});
  const LONG at = 0;
  SafeArrayPutElement(ids.parray, &at, &oid);
  InterfacePtr<IRowCursor> cursor;
  HRESULT hr = table->GetRows(ids, VARIANT_FALSE, cursor.Reset());
  VariantClear(&ids);
  if (SUCCEEDED(hr)) hr = cursor->NextRow(row);
  // An S_FALSE here means the cursor ended without a row, which callers must see as a failure and
  // not as a success code with a null row.
  return hr == S_FALSE ? ReportFailure(kRowNotFound, IID_IRowTable, Utf8ToUtf16(std::to_string(oid))) : hr;
}
