#include "dictionary/coded_values_blob.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "com/interface_ptr.h"
#include "ole/bstr.h"
#include "system/text.h"
#include "wendle/bstring.h"
#include "wendle/memory_blob_stream.h"
#include "wendle/variant.h"

namespace {

constexpr uint64_t kHeaderBytes = 6;

// The bytes a value of `type` takes in the blob; 0 for a text or a type the blob does not hold.
uint32_t FixedValueBytes(VARTYPE type) noexcept {
  switch (type) {
    case VT_I2: return 2;
    case VT_I4:
    case VT_R4: return 4;
    case VT_R8:
    case VT_DATE: return 8;
    default: return 0;
  }
}

// A BSTR as the stored text reads it: up to its first NUL unit.
std::u16string_view StoredText(BSTR text) noexcept {
  return text ? std::u16string_view(text, WideLength(text)) : std::u16string_view();
}

// The bytes `text` takes in the blob (its UTF-8 and the NUL) added to *size: false for a text
// holding an unpaired surrogate.
bool MeasureText(BSTR text, uint64_t* size) noexcept {
  size_t bytes = 0;
  if (!Utf8LengthStrict(StoredText(text), &bytes)) return false;
  *size += bytes + 1;
  return true;
}

// One code read for the blob: its name and its value converted to the blob's type.
struct StoredCode {
  BString name;
  Variant value;
};

// Code `index` of `codes` into *code, the value converted to `type`: S_OK; S_FALSE when the value
// does not convert (a string domain's value must be text); the failure of a read.
HRESULT ReadStoredCode(ICodedValueSet* codes, LONG index, VARTYPE type, StoredCode* code) {
  Variant read;
  HRESULT hr = codes->CodeValue(index, &read);
  if (FAILED(hr)) return hr;
  if (type == VT_BSTR) {
    if (read.vt != VT_BSTR) return S_FALSE;
    code->value = read;
  } else {
    code->value.Clear();
    if (FAILED(VariantChangeType(&code->value, &read, 0, type))) return S_FALSE;
  }
  return codes->CodeName(index, &code->name);
}

// The bytes of code `code` in the blob: its value then its name.
HRESULT MeasureCode(const StoredCode& code, VARTYPE type, uint64_t* size) noexcept {
  if (type == VT_BSTR) {
    if (!MeasureText(code.value.bstrVal, size)) return E_FAIL;
  } else {
    *size += FixedValueBytes(type);
  }
  return MeasureText(code.name, size) ? S_OK : E_FAIL;
}

// Writes into a block of known size; every write is checked against the room left.
class BlobWriter {
 public:
  BlobWriter(uint8_t* block, size_t size) noexcept : at_(block), end_(block + size) {}

  bool Bytes(const void* bytes, size_t count) noexcept {
    if (size_t(end_ - at_) < count) return false;
    if (count) std::memcpy(at_, bytes, count);
    at_ += count;
    return true;
  }
  template <class Unsigned>
  bool Little(Unsigned value) noexcept {
    uint8_t bytes[sizeof(Unsigned)];
    for (size_t i = 0; i < sizeof(Unsigned); ++i) bytes[i] = uint8_t(value >> (8 * i));
    return Bytes(bytes, sizeof bytes);
  }
  bool Text(BSTR text) {
    const std::string utf8 = Utf16ToUtf8(StoredText(text));
    return Bytes(utf8.data(), utf8.size()) && Little(uint8_t(0));
  }
  bool Value(const VARIANT& value) {
    switch (value.vt) {
      case VT_I2: return Little(uint16_t(value.iVal));
      case VT_I4: return Little(uint32_t(value.lVal));
      case VT_R4: return Little(std::bit_cast<uint32_t>(value.fltVal));
      case VT_R8: return Little(std::bit_cast<uint64_t>(value.dblVal));
      case VT_BSTR: return Text(value.bstrVal);
      default: return false;
    }
  }
  bool Full() const noexcept { return at_ == end_; }

 private:
  uint8_t* at_;
  uint8_t* end_;
};

// Reads a block from its start; every read is checked against the bytes left.
class BlobReader {
 public:
  BlobReader(const uint8_t* block, size_t size) noexcept : at_(block), end_(block + size) {}

  template <class Unsigned>
  bool Little(Unsigned* value) noexcept {
    if (size_t(end_ - at_) < sizeof(Unsigned)) return false;
    Unsigned read = 0;
    for (size_t i = 0; i < sizeof(Unsigned); ++i) read |= Unsigned(Unsigned(at_[i]) << (8 * i));
    at_ += sizeof(Unsigned);
    *value = read;
    return true;
  }
  // A NUL-terminated UTF-8 text as a new BSTR into *text: S_OK; E_FAIL past the end or for invalid
  // UTF-8; E_OUTOFMEMORY.
  HRESULT Text(BSTR* text) {
    const void* nul = std::memchr(at_, 0, size_t(end_ - at_));
    if (!nul) return E_FAIL;
    const auto* stop = static_cast<const uint8_t*>(nul);
    if (!Utf8ToUtf16Strict(std::string_view(reinterpret_cast<const char*>(at_), size_t(stop - at_)), &wide_))
      return E_FAIL;
    at_ = stop + 1;
    *text = SysAllocStringLen(wide_.data(), UINT(wide_.size()));
    return *text ? S_OK : E_OUTOFMEMORY;
  }
  // A value of `type` into *value (cleared first): S_OK; E_FAIL past the end or for invalid text.
  HRESULT Value(VARTYPE type, Variant* value) {
    value->Clear();
    switch (type) {
      case VT_I2: return Read<uint16_t>(value, type, [](VARIANT& v, uint16_t bits) { v.iVal = int16_t(bits); });
      case VT_I4: return Read<uint32_t>(value, type, [](VARIANT& v, uint32_t bits) { v.lVal = int32_t(bits); });
      case VT_R4: return Read<uint32_t>(value, type, [](VARIANT& v, uint32_t bits) { v.fltVal = std::bit_cast<float>(bits); });
      case VT_R8: return Read<uint64_t>(value, type, [](VARIANT& v, uint64_t bits) { v.dblVal = std::bit_cast<double>(bits); });
      case VT_DATE: return Read<uint64_t>(value, type, [](VARIANT& v, uint64_t bits) { v.date = std::bit_cast<double>(bits); });
      case VT_BSTR: {
        BSTR text = nullptr;
        const HRESULT hr = Text(&text);
        if (FAILED(hr)) return hr;
        value->vt = VT_BSTR;
        value->bstrVal = text;
        return S_OK;
      }
      default: return E_FAIL;
    }
  }

 private:
  template <class Unsigned, class Set>
  HRESULT Read(Variant* value, VARTYPE type, Set set) noexcept {
    Unsigned bits = 0;
    if (!Little(&bits)) return E_FAIL;
    value->vt = type;
    set(*value, bits);
    return S_OK;
  }

  const uint8_t* at_;
  const uint8_t* end_;
  std::u16string wide_;  // the text being converted, its storage kept from one text to the next
};

// Frees a block taken with calloc.
struct FreeBlock {
  void operator()(uint8_t* block) const noexcept { std::free(block); }
};

bool IsStoredValueType(VARTYPE type) noexcept { return type == VT_BSTR || FixedValueBytes(type) != 0; }

HRESULT Encode(ICodedValueSet* codes, uint32_t* size, void** buffer) {
  auto domain = InterfacePtr<IAttributeDomain>::ConstructQuery(codes);
  if (!domain) return E_FAIL;
  LONG count = 0, fieldType = -1;
  HRESULT hr = codes->CodeCount(&count);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = domain->FieldType(&fieldType))) return hr;
  const VARTYPE type = CodedValueStorageType(fieldType);
  if (type == VT_EMPTY) return E_FAIL;

  uint64_t total = kHeaderBytes;
  StoredCode code;
  for (LONG i = 0; i < count; ++i) {
    if ((hr = ReadStoredCode(codes, i, type, &code)) != S_OK) return hr;
    if (FAILED(hr = MeasureCode(code, type, &total))) return hr;
    if (total > UINT32_MAX) return E_OUTOFMEMORY;
  }

  std::unique_ptr<uint8_t, FreeBlock> block(static_cast<uint8_t*>(std::calloc(size_t(total), 1)));
  if (!block) return E_OUTOFMEMORY;
  BlobWriter writer(block.get(), size_t(total));
  bool fits = writer.Little(uint32_t(count)) && writer.Little(uint16_t(type));
  for (LONG i = 0; fits && i < count; ++i) {
    hr = ReadStoredCode(codes, i, type, &code);
    // A code that reads differently now than in the measuring pass, or that does not fit the room
    // measured for it, fails the encoding before anything is written past the block.
    fits = hr == S_OK && writer.Value(code.value) && writer.Text(code.name);
  }
  if (!fits || !writer.Full()) return FAILED(hr) ? hr : E_FAIL;
  *size = uint32_t(total);
  *buffer = block.release();
  return S_OK;
}

HRESULT Decode(const VARIANT& value, ICodedValueSet* codes) {
  if (value.vt != VT_UNKNOWN || !value.punkVal) return E_FAIL;
  auto blob = InterfacePtr<IMemoryBlobStream>::ConstructQuery(value.punkVal);
  if (!blob) return E_FAIL;
  void* block = nullptr;
  uint32_t size = 0;
  if (FAILED(blob->GetBuffer(&block, &size))) return E_FAIL;
  BlobReader reader(static_cast<const uint8_t*>(block), size);
  uint32_t count = 0;
  uint16_t type = 0;
  if (!reader.Little(&count) || !reader.Little(&type) || !IsStoredValueType(type)) return E_FAIL;
  Variant code;
  for (int32_t i = 0; i < int32_t(count); ++i) {
    BString name;
    HRESULT hr = reader.Value(type, &code);
    if (SUCCEEDED(hr)) hr = reader.Text(&name);
    if (SUCCEEDED(hr)) hr = codes->AddCode(code, name);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

}  // namespace

VARTYPE CodedValueStorageType(LONG fieldType) noexcept {
  static constexpr VARTYPE kTypes[] = {VT_I2, VT_I4, VT_R4, VT_R8, VT_BSTR, VT_R8};
  return fieldType >= 0 && fieldType < LONG(std::size(kTypes)) ? kTypes[fieldType] : VARTYPE(VT_EMPTY);
}

HRESULT EncodeCodedValues(ICodedValueSet* codes, uint32_t* size, void** buffer) noexcept {
  if (!codes || !size || !buffer) return E_POINTER;
  *size = 0;
  *buffer = nullptr;
  try {
    return Encode(codes, size, buffer);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT DecodeCodedValues(const VARIANT& value, ICodedValueSet* codes) noexcept {
  if (!codes) return E_POINTER;
  try {
    return Decode(value, codes);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}
