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
    // The length is passed explicitly, in UTF-16 units, so a null character inside the text does
    // not cut it short.
    b_ = SysAllocStringLen(text.data(), UINT(text.size()));
  }
  ~XmlBstr() { SysFreeString(b_); }
  // A copy would free the same string a second time.
  XmlBstr(const XmlBstr&) = delete;
  XmlBstr& operator=(const XmlBstr&) = delete;
  // Lends the string without giving it away: a temporary passed as an argument lives until the end
  // of the full expression, and the callee must not free it.
  operator BSTR() const { return b_; }

 private:
  BSTR b_;
};

// The UTF-8 text of a BSTR handed out, which it frees.
inline std::string TakeText(BSTR text) {
  // A null BSTR counts as empty text, since SysStringLen answers 0 for it. Taking the length from
  // the BSTR keeps null characters inside the text.
  std::string utf8 = Utf16ToUtf8(std::u16string_view(text ? text : u"", SysStringLen(text)));
  SysFreeString(text);
  return utf8;
}

// Uses EXPECT because ASSERT cannot return from a function with a result. If creation fails, the
// returned reference is empty, and the caller has to test it before use.
inline ole::HeldRef<IXMLDOMDocument> NewDomDocument(REFCLSID clsid = CLSID_DOMDocument30) {
  IXMLDOMDocument* document = nullptr;
  EXPECT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                                   reinterpret_cast<void**>(&document)));
  return ole::HeldRef<IXMLDOMDocument>(document);
}

// Takes any node; a document gives its whole text, declaration included. If the call fails, the
// string stays null, the failure is recorded and the result is empty.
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
  // The flag must agree with the HRESULT. It starts as false, so a successful load that forgets to
  // set it is caught; LoadStream starts from true and catches the opposite slip.
  EXPECT_EQ(hr == S_OK ? VARIANT_TRUE : VARIANT_FALSE, ok);
  return hr;
}

// The nodes `pattern` selects from `node`, each as "name=text", joined by "|"; "FAIL" when the
// selection fails.
inline std::string Selected(IXMLDOMNode* node, const std::string& pattern) {
  IXMLDOMNodeList* list = nullptr;
  // Only a failure code counts as "FAIL"; an empty selection goes on and gives an empty string.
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
    // Two p elements give "p=a|p=b". The text includes that of descendants, so a q around <p>d</p>
    // reads "q=d".
    text += NameOf(item) + "=" + TextOf(item);
  }
  return text;
}

// Rewinds first, so the position left by a writer does not matter, then reads in blocks until a
// read fails or yields no bytes. The stream is left at its end.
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
  // Writing leaves the position behind the last byte; without this step a loader would find
  // nothing to read.
  EXPECT_EQ(S_OK, stream->Seek(start, STREAM_SEEK_SET, nullptr));
  return stream;
}

// A new element of `document`, not yet in its tree; its creation answers `expected`.
inline ole::HeldRef<IXMLDOMNode> MakeElement(IXMLDOMDocument* document, const std::string& name,
                                             HRESULT expected = S_OK) {
  VARIANT type;
  VariantInit(&type);
  type.vt = VT_I4;
  type.lVal = NODE_ELEMENT;
  IXMLDOMNode* node = nullptr;
  // The name is cut to 20 bytes in the message because some callers pass very long names. On a
  // refusal the returned reference is empty.
  EXPECT_EQ(expected, document->createNode(type, XmlBstr(name), nullptr, &node)) << name.substr(0, 20);
  return ole::HeldRef<IXMLDOMNode>(node);
}

// A node that is no element gives an empty reference and no test failure, so callers must know
// what they pass before they use the result.
inline ole::HeldRef<IXMLDOMElement> AsElement(IXMLDOMNode* node) {
  IXMLDOMElement* element = nullptr;
  node->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(&element));
  return ole::HeldRef<IXMLDOMElement>(element);
}

inline ole::HeldRef<IXMLDOMNode> FirstSelected(IXMLDOMNode* from, const std::string& pattern) {
  IXMLDOMNodeList* list = nullptr;
  EXPECT_EQ(S_OK, from->selectNodes(XmlBstr(pattern), &list));
  ole::HeldRef<IXMLDOMNodeList> held(list);
  IXMLDOMNode* node = nullptr;
  // The node comes with its own reference and outlives the list. If the selection failed there is
  // no list, and the result is empty.
  if (list) list->get_item(0, &node);
  return ole::HeldRef<IXMLDOMNode>(node);
}

// A code of 0 means that the last load succeeded; the line counts from 1.
struct ParseError {
  LONG code = 0, line = 0, column = 0;
  std::string reason;
};

inline ParseError ParseErrorOf(IXMLDOMDocument* document) {
  IXMLDOMParseError* error = nullptr;
  // An error object is expected after a good load as well, so it is the code that tells success
  // from failure.
  EXPECT_EQ(S_OK, document->get_parseError(&error));
  ole::HeldRef<IXMLDOMParseError> held(error);
  ParseError out;
  BSTR reason = nullptr;
  error->get_errorCode(&out.code);
  error->get_line(&out.line);
  error->get_linepos(&out.column);
  error->get_reason(&reason);
  out.reason = TakeText(reason);
  return out;
}

// Loads the bytes of `stream` through load(): S_OK or S_FALSE as it answers.
inline HRESULT LoadStream(IXMLDOMDocument* document, IStream* stream) {
  VARIANT source;
  VariantInit(&source);
  source.vt = VT_UNKNOWN;
  source.punkVal = stream;
  VARIANT_BOOL ok = VARIANT_TRUE;
  const HRESULT hr = document->load(source, &ok);
  EXPECT_EQ(hr == S_OK ? VARIANT_TRUE : VARIANT_FALSE, ok);
  return hr;
}
