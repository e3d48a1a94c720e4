// A metadata document made by class ID, with helpers that read and write it by path in UTF-8.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "interfaces/metadata.h"
#include "interfaces/properties.h"
#include "ole/bstr.h"
#include "ole/safearray.h"
#include "ole/stream.h"
#include "system/text.h"
#include "wendle/bstring.h"
#include "wendle/persistence.h"

// A memory stream holding `bytes`, positioned at its start.
inline InterfacePtr<IStream> StreamOf(const std::string& bytes) {
  InterfacePtr<IStream> stream;
  stream.Attach(CreateMemoryStream());
  ULONG written = 0;
  stream->Write(bytes.data(), ULONG(bytes.size()), &written);
  // Writing leaves the position after the last byte, so without this seek the first reader would
  // get nothing.
  stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr);
  return stream;
}

// The whole content of `stream`, read from its start.
inline std::string StreamText(IStream* stream) {
  stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr);
  std::string bytes;
  // Reads go on until one succeeds with no bytes, since a short read alone is no failure: 5000
  // bytes arrive as 4096, then 904, then 0.
  char chunk[4096];
  ULONG read = 0;
  while (SUCCEEDED(stream->Read(chunk, sizeof chunk, &read)) && read > 0) bytes.append(chunk, read);
  return bytes;
}

inline BString MetaText(const std::string& utf8) { return BString(Utf8ToUtf16(utf8).c_str()); }

// Takes over `text` and frees it, so the caller must not use it afterwards. A null BSTR has length
// 0 and gives an empty string.
inline std::string MetaUtf8(BSTR text) {
  std::string utf8 = Utf16ToUtf8(std::u16string_view(text ? text : u"", SysStringLen(text)));
  SysFreeString(text);
  return utf8;
}

// The returned VARIANT owns its string: Detach gives up the BString's hold on it, and the caller
// must call VariantClear.
inline VARIANT MetaValue(const std::string& utf8) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = MetaText(utf8).Detach();
  return v;
}

// The entries of a VT_ARRAY|VT_VARIANT as texts ("<obj>" for objects, "<null>" for VT_NULL),
// joined by "|"; "<empty>" for VT_EMPTY. Clears the value.
inline std::string JoinValues(VARIANT* value) {
  if (value->vt == VT_EMPTY) return "<empty>";
  std::string text;
  if (value->vt == (VT_ARRAY | VT_VARIANT)) {
    // With these starting bounds the loop runs zero times if neither call sets them.
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(value->parray, 1, &lower);
    SafeArrayGetUBound(value->parray, 1, &upper);
    for (LONG i = lower; i <= upper; ++i) {
      VARIANT item;
      VariantInit(&item);
      // SafeArrayGetElement copies the entry, so `item` has to be cleared in each round. For a
      // nested array the inner JoinValues has already cleared it, and the second clear finds
      // VT_EMPTY.
      SafeArrayGetElement(value->parray, &i, &item);
      if (i > lower) text += "|";
      if (item.vt == VT_BSTR) text += Utf16ToUtf8(std::u16string_view(item.bstrVal, SysStringLen(item.bstrVal)));
      else if (item.vt == VT_NULL) text += "<null>";
      else if (item.vt == (VT_ARRAY | VT_VARIANT)) text += "[" + JoinValues(&item) + "]";
      else text += "<other>";
      VariantClear(&item);
    }
  } else {
    text = "<not an array>";
  }
  VariantClear(value);
  return text;
}

class MetadataDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(S_OK, elements_.CreateInstance(CLSID_XmlPropertySet, nullptr, CLSCTX_INPROC_SERVER));
    // Both pointers lead to the same object, so what Set writes through `elements_` is what Get
    // reads through `properties_`.
    properties_.QueryFrom(elements_);
  }

  HRESULT Load(const std::string& xml) { return elements_->LoadFromText(MetaText(xml)); }

  std::string Xml(const std::string& path = "") {
    BSTR xml = nullptr;
    EXPECT_TRUE(SUCCEEDED(elements_->GetNodeXml(MetaText(path), &xml)));
    return MetaUtf8(xml);
  }

  // The value stays owned here and is cleared after the call, whatever the result.
  HRESULT Set(const std::string& path, const std::string& value, LONG mode = 0, bool sync = false) {
    VARIANT v = MetaValue(value);
    const HRESULT hr = elements_->SetElement(MetaText(path), v, 0, mode, sync ? VARIANT_TRUE : VARIANT_FALSE);
    VariantClear(&v);
    return hr;
  }

  // "FAILED" marks a failed call, while a successful one that yields VT_EMPTY gives "<empty>".
  std::string Get(const std::string& path) {
    VARIANT value;
    VariantInit(&value);
    const HRESULT hr = properties_->GetProperty(MetaText(path), &value);
    if (FAILED(hr)) return "FAILED";
    return JoinValues(&value);
  }

  LONG Count(const std::string& path, HRESULT* hr = nullptr) {
    // Starts at -1 so that a count that was not written differs from a true 0.
    LONG count = -1;
    const HRESULT result = elements_->CountElements(MetaText(path), &count);
    if (hr) *hr = result;
    return count;
  }

  InterfacePtr<IMetadataElementsEx> elements_;
  InterfacePtr<IPropertyCollection> properties_;
};
