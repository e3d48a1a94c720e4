/*
 * Implements the document object over a libxml2 tree held in a shared DomTree. Input from a
 * string, file or stream becomes bytes for ParseAndAdopt, which records the outcome and has Adopt
 * swap in a new tree_; text that fails to parse leaves an empty tree. The create methods check
 * names and text first, then hand out nodes that the tree keeps in its detached set. Output goes
 * through SerializeDomNode, a copied tree or a libxslt transform. Raw() dereferences tree_, so
 * InitNew has to succeed before a document is used, which CreateEmpty sees to.
 */
#include "xmldom/xmldom_document.h"

#include <libxml/parser.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/documents.h>
#include <libxslt/xsltutils.h>

#include <cstdio>
#include <mutex>
#include <string>

#include "ole/bstr.h"

namespace {

// Borrows the string's buffer: the pointer is good only while `text` lives, and libxml2 reads it
// up to the first zero byte.
const xmlChar* XmlText(const std::string& text) { return reinterpret_cast<const xmlChar*>(text.c_str()); }

// Holds its own copy of the outcome, so a later load on the document does not change an error
// object already handed out.
class DomParseError final : public PlatformObject<DomParseError, IXMLDOMParseError> {
 public:
  explicit DomParseError(DomParseOutcome outcome) : outcome_(std::move(outcome)) {}
  HRESULT get_errorCode(LONG* code) override { return Give(outcome_.code, code); }
  HRESULT get_line(LONG* line) override { return Give(outcome_.line, line); }
  HRESULT get_linepos(LONG* position) override { return Give(outcome_.column, position); }
  HRESULT get_reason(BSTR* reason) override {
    if (!reason) return E_POINTER;
    *reason = DomBstr(outcome_.reason);
    // A null string means out of memory only if there was a reason to copy; an empty reason is
    // S_OK either way.
    return *reason || outcome_.reason.empty() ? S_OK : E_OUTOFMEMORY;
  }

 private:
  static HRESULT Give(LONG value, LONG* out) {
    if (!out) return E_POINTER;
    *out = value;
    return S_OK;
  }
  DomParseOutcome outcome_;
};

// Reads the rest of `stream` into *bytes: S_OK; S_FALSE when it holds more than the parser takes;
// a failing read's code.
HRESULT ReadWholeStream(IStream* stream, std::string* bytes) {
  char chunk[65536];
  for (;;) {
    ULONG read = 0;
    const HRESULT hr = stream->Read(chunk, sizeof chunk, &read);
    if (FAILED(hr)) return hr;
    // Tested before appending, so *bytes never grows past the limit; callers learn of the excess
    // from S_FALSE alone.
    if (bytes->size() + read > kMaxDomDocumentBytes) return S_FALSE;
    bytes->append(chunk, read);
    // A short read ends the stream. One of exactly 65536 bytes takes a second read, which gives 0.
    if (read < sizeof chunk) return S_OK;
  }
}

// A stream may report success yet take fewer bytes; that counts as E_FAIL.
HRESULT WriteWhole(IStream* stream, const std::string& bytes) {
  ULONG written = 0;
  const HRESULT hr = stream->Write(bytes.data(), ULONG(bytes.size()), &written);
  if (FAILED(hr)) return hr;
  return written == bytes.size() ? S_OK : E_FAIL;
}

// Gives a reference the caller must release, or null. VT_UNKNOWN and VT_DISPATCH share the
// variant's pointer storage, so punkVal serves for both.
IStream* StreamOf(const VARIANT& value) {
  if ((value.vt != VT_UNKNOWN && value.vt != VT_DISPATCH) || !value.punkVal) return nullptr;
  IStream* stream = nullptr;
  value.punkVal->QueryInterface(IID_IStream, reinterpret_cast<void**>(&stream));
  return stream;
}

DOMDocument* DocumentOf(const VARIANT& value) {
  if ((value.vt != VT_UNKNOWN && value.vt != VT_DISPATCH) || !value.punkVal) return nullptr;
  IXMLDOMDocument* document = nullptr;
  if (FAILED(value.punkVal->QueryInterface(IID_IXMLDOMDocument, reinterpret_cast<void**>(&document)))) return nullptr;
  // Every IXMLDOMDocument in the process is this class's.
  return static_cast<DOMDocument*>(document);
}

// Stylesheets and the documents they load go through the component's own parser: no network, no DTD
// loading, no entities.
xmlDocPtr SafeStylesheetLoader(const xmlChar* uri, xmlDictPtr, int, void*, xsltLoadType) {
  const char* path = reinterpret_cast<const char*>(uri);
  if (!path || std::string_view(path).find("://") != std::string_view::npos) return nullptr;
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return nullptr;
  std::string bytes;
  char chunk[65536];
  size_t read = 0;
  // Stops once the limit is passed, at most one chunk over it; the parser then turns the text down
  // by its size.
  while ((read = std::fread(chunk, 1, sizeof chunk, file)) > 0 && bytes.size() <= kMaxDomDocumentBytes)
    bytes.append(chunk, read);
  std::fclose(file);
  // Local on purpose of scope: a parse failure in a loaded stylesheet shows only as a null result,
  // not in any document's get_parseError.
  DomParseOutcome outcome;
  return ParseDomBytes(bytes, nullptr, &outcome);
}

void IgnoreStylesheetMessage(void*, const char*, ...) {}

// Forbids writing files, making folders and reaching the network; installs the safe loader.
xsltSecurityPrefsPtr StylesheetSecurity() {
  // The static initializer runs once, even with several threads calling. The loader, error
  // function and default preferences it sets are process-wide in libxslt. Reading files is left
  // unrestricted, so local includes still reach the loader.
  static xsltSecurityPrefsPtr prefs = [] {
    xsltSetLoaderFunc(SafeStylesheetLoader);
    xsltSetGenericErrorFunc(nullptr, IgnoreStylesheetMessage);
    xsltSecurityPrefsPtr p = xsltNewSecurityPrefs();
    if (p) {
      xsltSetSecurityPrefs(p, XSLT_SECPREF_WRITE_FILE, xsltSecurityForbid);
      xsltSetSecurityPrefs(p, XSLT_SECPREF_CREATE_DIRECTORY, xsltSecurityForbid);
      xsltSetSecurityPrefs(p, XSLT_SECPREF_READ_NETWORK, xsltSecurityForbid);
      xsltSetSecurityPrefs(p, XSLT_SECPREF_WRITE_NETWORK, xsltSecurityForbid);
      xsltSetDefaultSecurityPrefs(p);
    }
    return p;
  }();
  return prefs;
}

}  // namespace

DOMDocument* DOMDocument::CreateEmpty() {
  DOMDocument* document = Create();
  if (document && FAILED(document->InitNew())) {
    document->Release();
    return nullptr;
  }
  return document;
}

// The new DomTree is built before tree_ is assigned, so running out of memory leaves the old tree
// in place. Node objects that share the old tree keep it alive after the swap.
HRESULT DOMDocument::Adopt(xmlDocPtr doc) try {
  tree_ = std::make_shared<DomTree>(doc);
  // Starting from the new tree's own count makes IsDirty answer S_FALSE right after the swap.
  savedChanges_ = tree_->changes;
  return S_OK;
} catch (const std::bad_alloc&) {
  xmlFreeDoc(doc);
  return E_OUTOFMEMORY;
}

HRESULT DOMDocument::ParseAndAdopt(std::string_view bytes, const char* encoding) {
  xmlDocPtr doc = ParseDomBytes(bytes, encoding, &outcome_);
  if (doc) return Adopt(doc);
  const HRESULT hr = InitNew();
  return FAILED(hr) ? hr : S_FALSE;
}

HRESULT DOMDocument::appendChild(IXMLDOMNode* newChild, IXMLDOMNode** out) {
  // An empty variant as the reference child makes InsertBefore add at the end.
  VARIANT none;
  VariantInit(&none);
  return domnode::InsertBefore(tree_, Raw(), newChild, none, out);
}

HRESULT DOMDocument::get_documentElement(IXMLDOMElement** root) {
  if (!root) return E_POINTER;
  *root = nullptr;
  xmlNodePtr element = xmlDocGetRootElement(tree_->doc);
  if (!element) return S_FALSE;
  IXMLDOMNode* node = WrapDomNode(tree_, element);
  if (!node) return E_OUTOFMEMORY;
  // The query takes a reference of its own for the caller, so the wrapper's first one is released
  // whether or not it succeeds.
  const HRESULT hr = node->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(root));
  node->Release();
  return hr;
}

namespace {

// Hands out `node`, a new node of `tree` outside the document (kept by the tree until inserted).
HRESULT HandOutNew(const DomTreeRef& tree, xmlNodePtr node, IXMLDOMNode** out) try {
  if (!node) return E_OUTOFMEMORY;
  // Recorded before wrapping: if no wrapper can be made, the tree still holds the node.
  tree->detached.insert(node);
  *out = WrapDomNode(tree, node);
  return *out ? S_OK : E_OUTOFMEMORY;
} catch (const std::bad_alloc&) {
  xmlFreeNode(node);
  return E_OUTOFMEMORY;
}

}  // namespace

HRESULT DOMDocument::createNode(VARIANT type, BSTR name, BSTR namespaceURI, IXMLDOMNode** node) try {
  if (!node) return E_POINTER;
  *node = nullptr;
  // Only the two integer variants are read; others become -1, which matches no kind. A VT_I2 of 1
  // asks for an element, while a VT_BSTR "element" ends in E_INVALIDARG.
  LONG kind = type.vt == VT_I4 ? type.lVal : type.vt == VT_I2 ? type.iVal : -1;
  if (kind == NODE_TEXT) return createTextNode(nullptr, node);
  if (kind == NODE_COMMENT) return createComment(nullptr, node);
  if (kind != NODE_ELEMENT || SysStringLen(namespaceURI) != 0) return E_INVALIDARG;
  const std::string utf8 = DomUtf8(name);
  if (!IsWritableDomName(utf8)) return E_INVALIDARG;
  return HandOutNew(tree_, xmlNewDocNode(tree_->doc, nullptr, XmlText(utf8), nullptr), node);
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

HRESULT DOMDocument::createTextNode(BSTR text, IXMLDOMNode** node) try {
  if (!node) return E_POINTER;
  *node = nullptr;
  if (!IsWritableDomText(DomText(text), XML_TEXT_NODE)) return E_INVALIDARG;
  // The temporary UTF-8 string lives to the end of this expression, and libxml2 copies it into the
  // node.
  return HandOutNew(tree_, xmlNewDocText(tree_->doc, XmlText(DomUtf8(text))), node);
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

HRESULT DOMDocument::createComment(BSTR text, IXMLDOMNode** node) try {
  if (!node) return E_POINTER;
  *node = nullptr;
  if (!IsWritableDomText(DomText(text), XML_COMMENT_NODE)) return E_INVALIDARG;
  return HandOutNew(tree_, xmlNewDocComment(tree_->doc, XmlText(DomUtf8(text))), node);
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

// The target is compared as a whole name: "XML" is refused, "xml" needs declaration data, and
// "xml-stylesheet" passes as an ordinary instruction.
HRESULT DOMDocument::createProcessingInstruction(BSTR target, BSTR data, IXMLDOMNode** node) try {
  if (!node) return E_POINTER;
  *node = nullptr;
  const std::string name = DomUtf8(target);
  if (!IsWritableDomName(name) || !IsWritableDomText(DomText(data), XML_PI_NODE)) return E_INVALIDARG;
  // "xml" makes the declaration, whose data the parser reads; the other cases of it are reserved.
  if (name == "xml" ? !IsDeclarationData(DomText(data)) : xmlStrcasecmp(XmlText(name), XmlText("xml")) == 0)
    return E_INVALIDARG;
  return HandOutNew(tree_, xmlNewDocPI(tree_->doc, XmlText(name), XmlText(DomUtf8(data))), node);
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

HRESULT DOMDocument::get_parseError(IXMLDOMParseError** error) try {
  if (!error) return E_POINTER;
  *error = DomParseError::Create(outcome_);
  return *error ? S_OK : E_OUTOFMEMORY;
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

HRESULT DOMDocument::load(VARIANT source, VARIANT_BOOL* ok) try {
  if (ok) *ok = VARIANT_FALSE;
  std::string bytes;
  if (source.vt == VT_BSTR) {
    std::FILE* file = std::fopen(DomUtf8(source.bstrVal).c_str(), "rb");
    if (!file) {
      // Nothing was parsed, so the current tree stays; only the outcome changes. A file that opens
      // but fails to parse empties the document instead.
      outcome_ = DomParseOutcome{XML_IO_LOAD_ERROR, "The file could not be opened.", 0, 0};
      return S_FALSE;
    }
    char chunk[65536];
    size_t read = 0;
    while ((read = std::fread(chunk, 1, sizeof chunk, file)) > 0 && bytes.size() <= kMaxDomDocumentBytes)
      bytes.append(chunk, read);
    std::fclose(file);
  } else if (IStream* stream = StreamOf(source)) {
    const HRESULT hr = ReadWholeStream(stream, &bytes);
    stream->Release();
    if (FAILED(hr)) return hr;
    // Pads the buffer to one byte over the limit, so that the parser itself refuses it and records
    // the outcome.
    if (hr == S_FALSE) bytes.resize(kMaxDomDocumentBytes + 1);
  } else {
    return E_INVALIDARG;
  }
  const HRESULT hr = ParseAndAdopt(bytes, nullptr);
  if (ok) *ok = hr == S_OK ? VARIANT_TRUE : VARIANT_FALSE;
  return hr;
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

HRESULT DOMDocument::loadXML(BSTR xml, VARIANT_BOOL* ok) try {
  if (ok) *ok = VARIANT_FALSE;
  // The string is now UTF-8, so the encoding is named outright: a declaration in the text saying
  // UTF-16 no longer describes these bytes.
  const HRESULT hr = ParseAndAdopt(DomUtf8(xml), "UTF-8");
  if (ok) *ok = hr == S_OK ? VARIANT_TRUE : VARIANT_FALSE;
  return hr;
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

// Tries the destination as a document, then a stream, then a file path. savedChanges_ is
// untouched, so IsDirty answers as before; only Save with clearDirty resets it.
HRESULT DOMDocument::save(VARIANT destination) try {
  if (DOMDocument* target = DocumentOf(destination)) {
    // A deep copy, so the two documents share no nodes. It is made before the target's tree is
    // replaced, which lets a document be saved into itself.
    xmlDocPtr copy = xmlCopyDoc(tree_->doc, 1);
    const HRESULT hr = copy ? target->Adopt(copy) : E_OUTOFMEMORY;
    // The target's old parse error belonged to a tree it no longer has.
    if (SUCCEEDED(hr)) target->outcome_ = DomParseOutcome{};
    static_cast<IXMLDOMDocument*>(target)->Release();
    return hr;
  }
  const std::string text = SerializeDomNode(Raw());
  if (IStream* stream = StreamOf(destination)) {
    const HRESULT hr = WriteWhole(stream, text);
    stream->Release();
    return hr;
  }
  if (destination.vt != VT_BSTR) return E_INVALIDARG;
  std::FILE* file = std::fopen(DomUtf8(destination.bstrVal).c_str(), "wb");
  if (!file) return E_FAIL;
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // fclose comes first in the test so that the file is closed even after a short write; its own
  // failure counts too, since buffered bytes may be written only then.
  return std::fclose(file) == 0 && written ? S_OK : E_FAIL;
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

HRESULT DOMDocument::transformNodeToObject(IXMLDOMNode* stylesheet, VARIANT output) try {
  IDomNodeAccess* access = nullptr;
  if (!stylesheet || FAILED(stylesheet->QueryInterface(IID_IDomNodeAccess, reinterpret_cast<void**>(&access))))
    return E_INVALIDARG;
  // Holds the tree by a shared reference, so it outlives the release of `access`. Any node of the
  // stylesheet will do: the whole document behind it is used.
  DomTreeRef styleTree = access->Tree();
  access->Release();
  xsltSecurityPrefsPtr security = StylesheetSecurity();
  if (!security) return E_OUTOFMEMORY;
  // Compiling alters the tree and the sheet frees it later, so the caller's stylesheet is copied.
  xmlDocPtr styleCopy = xmlCopyDoc(styleTree->doc, 1);
  if (!styleCopy) return E_OUTOFMEMORY;
  xsltStylesheetPtr sheet = xsltParseStylesheetDoc(styleCopy);  // owns styleCopy from here on
  if (!sheet) {
    xmlFreeDoc(styleCopy);
    return E_FAIL;
  }
  HRESULT hr = E_FAIL;
  xsltTransformContextPtr context = xsltNewTransformContext(sheet, tree_->doc);
  if (context) xsltSetTransformErrorFunc(context, nullptr, IgnoreStylesheetMessage);
  if (context && xsltSetCtxtSecurityPrefs(security, context) == 0) {
    xmlDocPtr result = xsltApplyStylesheetUser(sheet, tree_->doc, nullptr, nullptr, nullptr, context);
    // libxslt can return a partial tree after an error or a terminating message; the state tells,
    // and such a result ends as E_FAIL.
    if (result && context->state == XSLT_STATE_OK) {
      if (DOMDocument* target = DocumentOf(output)) {
        hr = target->Adopt(result);
        // Adopt has taken or freed the result in either case, so it must not be freed again below.
        result = nullptr;
        static_cast<IXMLDOMDocument*>(target)->Release();
      } else if (IStream* stream = StreamOf(output)) {
        xmlChar* text = nullptr;
        int size = 0;
        // Follows the stylesheet's own output settings, unlike save. An empty result leaves `text`
        // null and gives an empty write.
        hr = xsltSaveResultToString(&text, &size, result, sheet) == 0
                 ? WriteWhole(stream, std::string(reinterpret_cast<char*>(text), text ? size_t(size) : 0))
                 : E_FAIL;
        xmlFree(text);
        stream->Release();
      } else {
        hr = E_INVALIDARG;
      }
    }
    if (result) xmlFreeDoc(result);
  }
  // The context refers to the sheet, so it is freed first.
  if (context) xsltFreeTransformContext(context);
  xsltFreeStylesheet(sheet);
  return hr;
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

HRESULT DOMDocument::GetClassID(CLSID* clsid) {
  // Both registered class IDs make this class, but a document reports the version 3.0 one however
  // it was created.
  if (!clsid) return E_POINTER;
  *clsid = CLSID_DOMDocument30;
  return S_OK;
}

HRESULT DOMDocument::IsDirty() { return tree_->changes != savedChanges_ ? S_OK : S_FALSE; }

HRESULT DOMDocument::Load(IStream* stream) try {
  if (!stream) return E_POINTER;
  std::string bytes;
  HRESULT hr = ReadWholeStream(stream, &bytes);
  if (FAILED(hr)) return hr;
  if (hr == S_FALSE) bytes.resize(kMaxDomDocumentBytes + 1);
  hr = ParseAndAdopt(bytes, nullptr);
  // S_FALSE would pass a caller's SUCCEEDED test, so a parse error becomes E_FAIL; the document is
  // empty by then.
  return hr == S_FALSE ? E_FAIL : hr;
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

HRESULT DOMDocument::Save(IStream* stream, BOOL clearDirty) try {
  if (!stream) return E_POINTER;
  const HRESULT hr = WriteWhole(stream, SerializeDomNode(Raw()));
  // Only after a complete write: with the count at 7, savedChanges_ becomes 7 and IsDirty gives
  // S_FALSE until the count moves. A failed write leaves the document dirty.
  if (SUCCEEDED(hr) && clearDirty) savedChanges_ = tree_->changes;
  return hr;
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

HRESULT DOMDocument::GetSizeMax(ULARGE_INTEGER* size) try {
  if (!size) return E_POINTER;
  // Exact rather than an upper bound, at the cost of serializing the whole document; a later edit
  // makes it stale.
  size->QuadPart = SerializeDomNode(Raw()).size();
  return S_OK;
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

// Leaves outcome_ alone. ParseAndAdopt relies on this: it calls here after a failed parse, and
// get_parseError must still give that error.
HRESULT DOMDocument::InitNew() {
  xmlDocPtr doc = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
  if (!doc) return E_OUTOFMEMORY;
  return Adopt(doc);
}
