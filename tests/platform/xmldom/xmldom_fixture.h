// Small helpers of the document tests: owned BSTRs, a document made by class ID, and the text of
// nodes and streams.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "ole/bstr.h"
#include "ole/held_ref.h"
#include "ole/object_creation.h"
#include "system/text.h"
#include "wendle/persistence.h"
#include "xmldom/xmldom.h"

// A BSTR that frees itself.
class XmlBstr {
 public:
  explicit XmlBstr(const std::string& utf8) {
    const std::u16string text = Utf8ToUtf16(utf8);
    b_ = SysAllocStringLen(text.data(), UINT(text.size()));
  }
  ~XmlBstr() { SysFreeString(b_); }
  XmlBstr(const XmlBstr&) = delete;
  XmlBstr& operator=(const XmlBstr&) = delete;
  operator BSTR() const { return b_; }

 private:
  BSTR b_;
};

// The UTF-8 text of a BSTR handed out, which it frees.
inline std::string TakeText(BSTR text) {
  std::string utf8 = Utf16ToUtf8(std::u16string_view(text ? text : u"", SysStringLen(text)));
  SysFreeString(text);
  return utf8;
}

inline ole::HeldRef<IXMLDOMDocument> NewDomDocument(REFCLSID clsid = CLSID_DOMDocument30) {
  IXMLDOMDocument* document = nullptr;
  EXPECT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                                   reinterpret_cast<void**>(&document)));
  return ole::HeldRef<IXMLDOMDocument>(document);
}

inline std::string XmlOf(IXMLDOMNode* node) {
  BSTR xml = nullptr;
  EXPECT_EQ(S_OK, node->get_xml(&xml));
  return TakeText(xml);
}

inline std::string TextOf(IXMLDOMNode* node) {
  BSTR text = nullptr;
  EXPECT_EQ(S_OK, node->get_text(&text));
  return TakeText(text);
}

inline std::string NameOf(IXMLDOMNode* node) {
  BSTR name = nullptr;
  EXPECT_EQ(S_OK, node->get_nodeName(&name));
  return TakeText(name);
}

// Loads `xml` into the document: S_OK or S_FALSE as loadXML answers.
inline HRESULT LoadText(IXMLDOMDocument* document, const std::string& xml) {
  VARIANT_BOOL ok = VARIANT_FALSE;
  const HRESULT hr = document->loadXML(XmlBstr(xml), &ok);
  EXPECT_EQ(hr == S_OK ? VARIANT_TRUE : VARIANT_FALSE, ok);
  return hr;
}

// The nodes `pattern` selects from `node`, each as "name=text", joined by "|"; "FAIL" when the
// selection fails.
inline std::string Selected(IXMLDOMNode* node, const std::string& pattern) {
  IXMLDOMNodeList* list = nullptr;
  if (FAILED(node->selectNodes(XmlBstr(pattern), &list))) return "FAIL";
  ole::HeldRef<IXMLDOMNodeList> held(list);
  LONG length = 0;
  EXPECT_EQ(S_OK, list->get_length(&length));
  std::string text;
  for (LONG i = 0; i < length; ++i) {
    IXMLDOMNode* item = nullptr;
    EXPECT_EQ(S_OK, list->get_item(i, &item));
    ole::HeldRef<IXMLDOMNode> heldItem(item);
    if (i) text += "|";
    text += NameOf(item) + "=" + TextOf(item);
  }
  return text;
}

inline std::string StreamBytes(IStream* stream) {
  LARGE_INTEGER start{0};
  EXPECT_EQ(S_OK, stream->Seek(start, STREAM_SEEK_SET, nullptr));
  std::string bytes;
  char chunk[4096];
  ULONG read = 0;
  while (SUCCEEDED(stream->Read(chunk, sizeof chunk, &read)) && read > 0) bytes.append(chunk, read);
  return bytes;
}

inline ole::HeldRef<IStream> StreamHolding(const std::string& bytes) {
  ole::HeldRef<IStream> stream(CreateMemoryStream());
  ULONG written = 0;
  EXPECT_EQ(S_OK, stream->Write(bytes.data(), ULONG(bytes.size()), &written));
  LARGE_INTEGER start{0};
  EXPECT_EQ(S_OK, stream->Seek(start, STREAM_SEEK_SET, nullptr));
  return stream;
}
