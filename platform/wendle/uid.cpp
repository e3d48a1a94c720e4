/*
 * Holds a GUID in step with an optional ProgID and writes only the GUID and subtype to a stream.
 * SetGuid and Load drop the ProgID, so Value then answers braced text; PutValue keeps it when it
 * was given one. Each successful setter marks the object dirty, and Load or a clearing Save resets
 * that.
 */
#include "wendle/uid.h"

#include <new>

#include "ole/bstr.h"
#include "ole/object_creation.h"
#include "wendle/persistence.h"

namespace {

// The stream form: 16-byte GUID and int32 subtype.
constexpr uint64_t kStreamBytes = 20;

// The text of a VT_BSTR value, also by reference; null when the value holds no text.
BSTR TextOf(const VARIANT& value) {
  // The result still belongs to the value, so PutValue copies what it keeps and frees nothing.
  if (value.vt == VT_BSTR) return value.bstrVal;
  if (value.vt == (VT_BSTR | VT_BYREF) && value.pbstrVal) return *value.pbstrVal;
  return nullptr;
}

}  // namespace

UID* UID::Create(REFCLSID clsid) { return PlatformObject::Create(clsid); }

HRESULT UID::SetGuid(REFGUID guid, int32_t subType) {
  guid_ = guid;
  subType_ = subType;
  progId_.clear();
  dirty_ = true;
  return S_OK;
}

HRESULT UID::Guid(GUID* guid) {
  if (!guid) return E_POINTER;
  *guid = guid_;
  return S_OK;
}

HRESULT UID::Value(VARIANT* value) {
  if (!value) return E_POINTER;
  VariantInit(value);
  OLECHAR braced[kGuidTextLength + 1];
  StringFromGUID2(guid_, braced, kGuidTextLength + 1);
  BSTR text = progId_.empty() ? SysAllocStringLen(braced, kGuidTextLength)
                              : SysAllocStringLen(progId_.data(), UINT(progId_.size()));
  if (!text) return E_OUTOFMEMORY;
  value->vt = VT_BSTR;
  value->bstrVal = text;
  return S_OK;
}

HRESULT UID::PutValue(VARIANT value) {
  BSTR text = TextOf(value);
  if (!text) return E_INVALIDARG;
  GUID guid{};
  HRESULT hr = CLSIDFromProgID(text, &guid);
  if (FAILED(hr)) return hr;
  std::u16string progId;
  try {
    // Braced text is recognised by its first character and leaves progId empty, so Value formats
    // the GUID instead. The copy is made before any field changes, so running out of memory leaves
    // the object as it was.
    if (text[0] != u'{') progId.assign(text, SysStringLen(text));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  guid_ = guid;
  progId_ = std::move(progId);
  dirty_ = true;
  return S_OK;
}

HRESULT UID::Generate() {
  GUID guid{};
  HRESULT hr = CoCreateGuid(&guid);
  if (FAILED(hr)) return hr;
  // Going through SetGuid keeps the subtype, drops an old ProgID and marks the object dirty.
  return SetGuid(guid, subType_);
}

HRESULT UID::IsEqual(IUID* other, VARIANT_BOOL* equal) {
  if (!other || !equal) return E_POINTER;
  *equal = VARIANT_FALSE;
  GUID guid{};
  HRESULT hr = other->Guid(&guid);
  if (FAILED(hr)) return hr;
  *equal = guid == guid_ ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT UID::GetClassID(CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = clsid_;
  return S_OK;
}

HRESULT UID::IsDirty() { return dirty_ ? S_OK : S_FALSE; }

HRESULT UID::Load(IStream* stream) {
  GUID guid{};
  int32_t subType = 0;
  HRESULT hr = ReadGuid(stream, &guid);
  if (SUCCEEDED(hr)) hr = ReadValue(stream, &subType);
  if (FAILED(hr)) return hr;
  // Both reads have succeeded by now, so a short stream cannot leave a new GUID beside an old
  // subtype.
  guid_ = guid;
  subType_ = subType;
  progId_.clear();
  dirty_ = false;
  return S_OK;
}

HRESULT UID::Save(IStream* stream, BOOL clearDirty) {
  HRESULT hr = WriteGuid(stream, guid_);
  if (SUCCEEDED(hr)) hr = WriteValue(stream, subType_);
  if (SUCCEEDED(hr) && clearDirty) dirty_ = false;
  return hr;
}

HRESULT UID::GetSizeMax(ULARGE_INTEGER* size) {
  if (!size) return E_POINTER;
  size->QuadPart = kStreamBytes;
  return S_OK;
}
