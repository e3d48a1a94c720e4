// XmlPropertySet: the identity and creation stamps of a new document.
#include <cstdio>

#include "metadata/xml_property_set.h"
#include "ole/bstr.h"
#include "ole/object_creation.h"
#include "system/text.h"
#include "system/time.h"
#include "wendle/bstring.h"
#include "wendle/uid.h"

namespace {

// Writes `text` by path (kind 0, not a synchronizer write) in `mode`.
HRESULT WriteStamp(IMetadataElements* document, const char16_t* path, const std::u16string& text, LONG mode) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BSTR;
  // The length is passed explicitly, so the BSTR takes exactly the characters of `text`. On
  // failure nothing has been allocated, so the early return has nothing to clear.
  value.bstrVal = SysAllocStringLen(text.data(), UINT(text.size()));
  if (!value.bstrVal) return E_OUTOFMEMORY;
  // The result is held in `hr` rather than returned at once, so the string is freed whether or not
  // the write succeeds.
  const HRESULT hr = document->SetElement(BString(path), value, 0, mode, VARIANT_FALSE);
  VariantClear(&value);
  return hr;
}

// Walks the document's top-level nodes for a processing instruction named "xml", ignoring case,
// and leaves the document unchanged when it finds one. Otherwise it inserts a new declaration
// ahead of the first node, since XML allows nothing before it.
HRESULT EnsureDeclaration(IXMLDOMDocument* document) {
  InterfacePtr<IXMLDOMNode> child;
  HRESULT hr = document->get_firstChild(child.Reset());
  if (FAILED(hr)) return hr;
  while (child) {
    DOMNodeType type = NODE_INVALID;
    if (FAILED(hr = child->get_nodeType(&type))) return hr;
    if (type == NODE_PROCESSING_INSTRUCTION) {
      BSTR name = nullptr;
      if (FAILED(hr = child->get_nodeName(&name))) return hr;
      const bool isDeclaration = CompareNoCase(name ? name : u"", u"xml") == 0;
      SysFreeString(name);
      if (isDeclaration) return S_OK;
    }
    InterfacePtr<IXMLDOMNode> next;
    if (FAILED(hr = child->get_nextSibling(next.Reset()))) return hr;
    child = std::move(next);
  }
  InterfacePtr<IXMLDOMNode> declaration, first;
  if (FAILED(hr = document->createProcessingInstruction(BString(u"xml"), BString(u"version = \"1.0\""),
                                                        declaration.Reset())))
    return hr;
  // The first child is fetched again because the loop above has run `child` down to null. In an
  // empty document `first` stays null, and a null reference node makes insertBefore append.
  if (FAILED(hr = document->get_firstChild(first.Reset()))) return hr;
  VARIANT before;
  VariantInit(&before);
  before.vt = VT_UNKNOWN;
  // This pointer is borrowed without AddRef, so `before` must not be cleared; `first` holds the
  // reference through the call.
  before.punkVal = first.Get();
  return document->insertBefore(declaration.Get(), before, nullptr);
}

}  // namespace

// "YYYYMMDD" and "HHMMSScc" (hundredths of a second) of a local time.
std::u16string MetadataDateText(const SYSTEMTIME& time) {
  char text[16];
  // The remainders cap the fields at 4, 2 and 2 digits, so 8 characters and the terminator fit the
  // buffer. 7 March 2024 gives "20240307".
  std::snprintf(text, sizeof text, "%04u%02u%02u", unsigned(time.wYear) % 10000, unsigned(time.wMonth) % 100,
                unsigned(time.wDay) % 100);
  return Utf8ToUtf16(text);
}

std::u16string MetadataTimeText(const SYSTEMTIME& time) {
  char text[16];
  // The hundredths are a fixed "00", as wMilliseconds is not read: 09:05:07 gives "09050700".
  std::snprintf(text, sizeof text, "%02u%02u%02u00", unsigned(time.wHour) % 100, unsigned(time.wMinute) % 100,
                unsigned(time.wSecond) % 100);
  return Utf8ToUtf16(text);
}

// The steps run in order and stop at the first failure; whatever was written before it stays in
// the document.
HRESULT XmlPropertySet::StampNewDocument() try {
  if (!document_) return E_FAIL;
  HRESULT hr = EnsureDeclaration(document_.Get());
  if (FAILED(hr)) return hr;
  IMetadataElements* self = this;
  // The identity, kept when one exists.
  InterfacePtr<IUID> uid;
  if (FAILED(CoCreateInstance(CLSID_UID, nullptr, CLSCTX_INPROC_SERVER, IID_IUID,
                              reinterpret_cast<void**>(uid.Reset()))) ||
      !uid)
    return E_FAIL;
  VARIANT id;
  VariantInit(&id);
  if (FAILED(hr = uid->Generate()) || FAILED(hr = uid->Value(&id))) return hr;
  hr = self->SetElement(BString(u"Vorn/MetaID"), id, 0, 1, VARIANT_FALSE);
  VariantClear(&id);
  if (FAILED(hr)) return hr;
  // One clock reading serves both stamps, so the date and the time cannot fall on different sides
  // of midnight.
  SYSTEMTIME now{};
  GetLocalTime(&now);
  if (FAILED(hr = WriteStamp(self, u"Vorn/CreaDate", MetadataDateText(now), 0))) return hr;
  if (FAILED(hr = WriteStamp(self, u"Vorn/CreaTime", MetadataTimeText(now), 0))) return hr;
  if (FAILED(hr = WriteStamp(self, u"Vorn/SyncOnce", u"TRUE", 1))) return hr;
  return S_OK;
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}
