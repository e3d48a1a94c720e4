// The CodedValues blob byte for byte for every field type, read back into a domain, and the inputs
// both sides refuse: texts that are not whole UTF-16 or UTF-8, values that do not convert, blobs
// that end early or name another value type. No database: the blob is a MemoryBlobStream.
#include "dictionary/coded_values_blob.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "com/interface_ptr.h"
#include "test_support/domain_doubles.h"
#include "wendle/memory_blob_stream.h"

namespace {

using test_support::DomainDouble;
using Bytes = std::vector<uint8_t>;

struct Code {
  Variant value;
  const char16_t* name;
};

InterfacePtr<ICodedValueSet> CodedDomain(LONG fieldType, const std::vector<Code>& codes) {
  InterfacePtr<ICodedValueSet> domain;
  domain.Attach(new DomainDouble(2));
  InterfacePtr<IAttributeDomain>::ConstructQuery(domain)->SetFieldType(fieldType);
  for (const Code& code : codes) EXPECT_EQ(domain->AddCode(code.value, BString(code.name)), S_OK);
  return domain;
}

// The blob of `domain`, or the encoder's answer in *hr.
Bytes Encode(ICodedValueSet* domain, HRESULT* hr) {
  uint32_t size = 77;
  void* block = reinterpret_cast<void*>(1);
  *hr = EncodeCodedValues(domain, &size, &block);
  if (*hr != S_OK) {
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(block, nullptr);
    return {};
  }
  Bytes bytes(static_cast<uint8_t*>(block), static_cast<uint8_t*>(block) + size);
  std::free(block);
  return bytes;
}

Variant Blob(const Bytes& bytes) {
  InterfacePtr<IStream> stream;
  EXPECT_EQ(stream.CreateInstance(CLSID_MemoryBlobStream, nullptr, CLSCTX_INPROC_SERVER), S_OK);
  ULONG written = 0;
  EXPECT_EQ(stream->Write(bytes.data(), ULONG(bytes.size()), &written), S_OK);
  return Variant(static_cast<IUnknown*>(stream.Get()));
}

// "value:type=name" of every code of `domain`, in order.
std::vector<std::string> Codes(ICodedValueSet* domain) {
  std::vector<std::string> codes;
  LONG count = 0;
  EXPECT_EQ(domain->CodeCount(&count), S_OK);
  for (LONG i = 0; i < count; ++i) {
    Variant value, text;
    BString name;
    EXPECT_EQ(domain->CodeValue(i, &value), S_OK);
    EXPECT_EQ(domain->CodeName(i, &name), S_OK);
    EXPECT_EQ(VariantChangeType(&text, &value, 0, VT_BSTR), S_OK);
    codes.push_back(TextOf(text.bstrVal).ToUtf8() + ":" + std::to_string(value.vt) + "=" + TextOf(name).ToUtf8());
  }
  return codes;
}

Variant Date(double days) {
  Variant date;
  date.vt = VT_DATE;
  date.date = days;
  return date;
}

TEST(CodedValuesBlob, EveryFieldTypeByteForByteAndBack) {
  struct Case {
    LONG fieldType;
    std::vector<Code> codes;
    Bytes bytes;
    std::vector<std::string> readBack;
  } cases[] = {
      // The small-integer example of the format, its values held as 32-bit integers.
      {0, {{Variant(1), u"A"}, {Variant(2), u"B"}},
       {2, 0, 0, 0, 2, 0, 1, 0, 'A', 0, 2, 0, 'B', 0}, {"1:2=A", "2:2=B"}},
      {1, {{Variant(-2), u"neg"}}, {1, 0, 0, 0, 3, 0, 0xFE, 0xFF, 0xFF, 0xFF, 'n', 'e', 'g', 0}, {"-2:3=neg"}},
      {2, {{Variant(1.5), u""}}, {1, 0, 0, 0, 4, 0, 0, 0, 0xC0, 0x3F, 0}, {"1.5:4="}},
      {3, {{Variant(0.25), u"\u00E9"}}, {1, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0xD0, 0x3F, 0xC3, 0xA9, 0}, {"0.25:5=\u00E9"}},
      // A string domain: the value's text first, then the name; an empty name is one NUL.
      {4, {{Variant(u"v\U0001F600"), u""}}, {1, 0, 0, 0, 8, 0, 'v', 0xF0, 0x9F, 0x98, 0x80, 0, 0}, {"v\U0001F600:8="}},
      // A date is stored as its day number and reads back as a double.
      {5, {{Date(2.5), u"d"}}, {1, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 4, 0x40, 'd', 0}, {"2.5:5=d"}},
      {1, {}, {0, 0, 0, 0, 3, 0}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fieldType);
    auto domain = CodedDomain(c.fieldType, c.codes);
    HRESULT hr = E_FAIL;
    EXPECT_EQ(Encode(domain.Get(), &hr), c.bytes);
    EXPECT_EQ(hr, S_OK);
    auto back = CodedDomain(c.fieldType, {});
    EXPECT_EQ(DecodeCodedValues(Blob(c.bytes), back.Get()), S_OK);
    EXPECT_EQ(Codes(back.Get()), c.readBack);
  }
}

TEST(CodedValuesBlob, EncoderFailsBeforeItAllocatesOrWrites) {
  HRESULT hr = S_OK;
  // A name with an unpaired surrogate cannot be stored as UTF-8.
  Encode(CodedDomain(1, {{Variant(1), u"ok"}, {Variant(2), u"a\xD800"}}).Get(), &hr);
  EXPECT_EQ(hr, E_FAIL);
  Encode(CodedDomain(4, {{Variant(u"\xDC00"), u"x"}}).Get(), &hr);
  EXPECT_EQ(hr, E_FAIL);
  // Values that do not convert to the blob's type: S_FALSE, nothing handed out.
  Encode(CodedDomain(0, {{Variant(1), u"a"}, {Variant(70000), u"big"}}).Get(), &hr);
  EXPECT_EQ(hr, S_FALSE);
  Encode(CodedDomain(4, {{Variant(3), u"number"}}).Get(), &hr);
  EXPECT_EQ(hr, S_FALSE);
  // A field type outside 0 to 5 (the double keeps any).
  Encode(CodedDomain(7, {}).Get(), &hr);
  EXPECT_EQ(hr, E_FAIL);
  uint32_t size = 0;
  void* block = nullptr;
  EXPECT_EQ(EncodeCodedValues(nullptr, &size, &block), E_POINTER);
}

TEST(CodedValuesBlob, ReaderStaysWithinTheBlob) {
  const Bytes refused[] = {
      {},                                        // no header
      {1, 0, 0, 0, 3},                           // half a header
      {1, 0, 0, 0, 3, 0, 1, 0},                  // a value cut short
      {1, 0, 0, 0, 3, 0, 1, 0, 0, 0, 'a'},       // a name without its NUL
      {1, 0, 0, 0, 9, 0, 1, 0, 0, 0, 'a', 0},    // a value type the blob never holds
      {1, 0, 0, 0, 2, 0, 1, 0, 0xC3, 0x28, 0},   // a name that is not UTF-8
      {2, 0, 0, 0, 2, 0, 1, 0, 'a', 0},          // a count past the entries
  };
  for (const Bytes& bytes : refused) {
    auto domain = CodedDomain(1, {});
    EXPECT_EQ(DecodeCodedValues(Blob(bytes), domain.Get()), E_FAIL) << bytes.size();
  }
  auto domain = CodedDomain(1, {});
  EXPECT_EQ(DecodeCodedValues(Variant(7), domain.Get()), E_FAIL);  // not a blob
  EXPECT_EQ(DecodeCodedValues(Variant(), domain.Get()), E_FAIL);   // NULL
  // VT_DATE values, which no writer produces, read as dates; a negative count reads as no code.
  EXPECT_EQ(DecodeCodedValues(Blob({1, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 4, 0x40, 'd', 0}), domain.Get()), S_OK);
  EXPECT_EQ(Codes(domain.Get()), std::vector<std::string>{"1900-01-01 12:00:00:7=d"});
  auto none = CodedDomain(1, {});
  EXPECT_EQ(DecodeCodedValues(Blob({0xFF, 0xFF, 0xFF, 0xFF, 3, 0}), none.Get()), S_OK);
  EXPECT_EQ(Codes(none.Get()), std::vector<std::string>{});
  // A failing add ends the read with its code.
  auto* failingDouble = new DomainDouble(2);
  InterfacePtr<ICodedValueSet> failing;
  failing.Attach(failingDouble);
  failingDouble->FailAddCodeAfter(1, E_ACCESSDENIED);
  EXPECT_EQ(DecodeCodedValues(Blob({2, 0, 0, 0, 3, 0, 1, 0, 0, 0, 'a', 0, 2, 0, 0, 0, 'b', 0}), failing.Get()),
            E_ACCESSDENIED);
  EXPECT_EQ(Codes(failing.Get()), std::vector<std::string>{"1:3=a"});
}

}  // namespace
