// XmlPropertySet: persistence, new documents, parse errors and copies.
#include <cstdio>
#include <string>

#include "com/class_ids.h"
#include "com/error_manager.h"
#include "com/module.h"
#include "metadata/xml_property_set.h"
#include "ole/bstr.h"
#include "ole/error_info.h"
#include "ole/object_creation.h"
#include "system/language.h"
#include "system/text.h"
#include "wendle/bstring.h"
#include "wendle/string.h"

namespace {

// The code of a document that could not be parsed (error table: "The XML being loaded could not be
// parsed.").
constexpr HRESULT kXmlNotParsed = HRESULT(0x80041901);
constexpr UINT kXmlErrorOnLineText = 257;
constexpr UINT kPositionText = 258;
// The document type of new metadata documents, named in a comment (it is never loaded).
constexpr char16_t kMetadataDoctypeComment[] =
    u"<!DOCTYPE metadata SYSTEM \"https://kestrum.dev/dtd/metadata.dtd\">";

// Loading must be synchronous, because Load and LoadFromText read the parse error right after the
// load call. With validation and external resolution off, a DTD named by the document is neither
// fetched nor applied. The first setter that fails ends the sequence.
HRESULT SetDomLoadOptions(IXMLDOMDocument* document) {
  HRESULT hr = document->put_async(VARIANT_FALSE);
  if (SUCCEEDED(hr)) hr = document->put_validateOnParse(VARIANT_FALSE);
  if (SUCCEEDED(hr)) hr = document->put_resolveExternals(VARIANT_FALSE);
  return hr;
}

// A new DOM document: the version 3.0 class, else the version-independent one.
InterfacePtr<IXMLDOMDocument> MakeDomDocument() {
  // A class that cannot be created, or whose object lacks IXMLDOMDocument, is passed over and the
  // next is tried.
  for (const CLSID* clsid : {&CLSID_DOMDocument30, &CLSID_DOMDocument}) {
    InterfacePtr<IUnknown> unknown;
    if (FAILED(CoCreateInstance(*clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IUnknown,
                                reinterpret_cast<void**>(unknown.Reset()))) ||
        !unknown)
      continue;
    // The class context also admits a local server, whose object may have to be put in the running
    // state before it answers for further interfaces. The result is not examined; the query below
    // decides.
    OleRun(unknown.Get());
    auto document = InterfacePtr<IXMLDOMDocument>::ConstructQuery(unknown.Get());
    if (document) return document;
  }
  return {};
}

// A new DOM document with the load options set, which a load or a new document fills before it
// replaces the current one. E_FAIL when none can be made.
HRESULT FreshDocument(InterfacePtr<IXMLDOMDocument>* fresh) {
  *fresh = MakeDomDocument();
  return *fresh ? SetDomLoadOptions(fresh->Get()) : E_FAIL;
}

// The name of the document's root element; E_FAIL without one.
HRESULT RootNameOf(IXMLDOMDocument* document, std::u16string* rootName) {
  InterfacePtr<IXMLDOMElement> root;
  HRESULT hr = document->get_documentElement(root.Reset());
  if (FAILED(hr)) return hr;
  // A document without a root element answers with a success code and a null pointer, so the
  // FAILED test alone would let it through.
  if (!root) return E_FAIL;
  BSTR name = nullptr;
  if (FAILED(hr = root->get_nodeName(&name))) return hr;
  rootName->assign(name ? name : u"", SysStringLen(name));
  SysFreeString(name);
  return S_OK;
}

}  // namespace

// Makes a finished document the current one. document_, documentPersist_ and documentNode_ are
// three interfaces of one object and have to change together, so both queries are made before the
// first member is assigned; when either fails, the previous document stays in place.
HRESULT XmlPropertySet::Install(const InterfacePtr<IXMLDOMDocument>& fresh, std::u16string rootName) {
  auto persist = InterfacePtr<IPersistStreamInit>::ConstructQuery(fresh.Get());
  auto node = InterfacePtr<IXMLDOMNode>::ConstructQuery(fresh.Get());
  if (!persist || !node) return E_NOINTERFACE;
  document_ = fresh;
  documentPersist_ = std::move(persist);
  documentNode_ = std::move(node);
  rootName_ = std::move(rootName);
  return S_OK;
}

// Turns the parser's verdict into an HRESULT: S_OK when its error code is 0, kXmlNotParsed when
// not, or the failure of a call made on the way. For a parse error it also leaves an error object
// for the calling thread.
HRESULT XmlPropertySet::ReportParseError(IXMLDOMDocument* document) const {
  InterfacePtr<IXMLDOMParseError> error;
  HRESULT hr = document->get_parseError(error.Reset());
  if (FAILED(hr)) return hr;
  if (!error) return E_FAIL;
  LONG code = 0, line = 0, position = 0;
  if (FAILED(hr = error->get_errorCode(&code))) return hr;
  if (code == 0) return S_OK;
  BSTR reasonText = nullptr;
  if (FAILED(hr = error->get_reason(&reasonText))) return hr;
  const String reason(reasonText ? reasonText : u"", LONG(SysStringLen(reasonText)));
  SysFreeString(reasonText);
  if (FAILED(hr = error->get_line(&line)) || FAILED(hr = error->get_linepos(&position))) return hr;
  String description;
  description.Format(u"%s %d, %s %d.\n%s", String(kXmlErrorOnLineText, GetResourceModule()), line,
                     String(kPositionText, GetResourceModule()), position, reason);
  InterfacePtr<ICreateErrorInfo> create;
  if (FAILED(hr = CreateErrorInfo(create.Reset()))) return hr;
  create->SetGUID(IID_IPersistStreamInit);
  create->SetSource(ErrorSource());
  create->SetDescription(description.c_str());
  create->SetHelpFile(HelpFile());
  auto info = InterfacePtr<IErrorInfo>::ConstructQuery(create.Get());
  // SetErrorInfo takes its own reference, so the local pointers may go. Without IErrorInfo the
  // caller still gets kXmlNotParsed, only without the description.
  if (info) SetErrorInfo(0, info.Get());
  return kXmlNotParsed;
}

// Builds the whole tree in a separate document and installs it last, so a failure on the way
// leaves the current document untouched. The order of the appendChild calls is the order in the
// text: declaration, optional comment, root element.
HRESULT XmlPropertySet::NewDocument(const std::u16string& rootName, bool withDeclarationComment) {
  InterfacePtr<IXMLDOMDocument> document;
  HRESULT hr = FreshDocument(&document);
  if (FAILED(hr)) return hr;
  InterfacePtr<IXMLDOMNode> declaration, comment, rootNode;
  hr = document->createProcessingInstruction(BString(u"xml"), BString(u"version = \"1.0\""),
                                                      declaration.Reset());
  if (FAILED(hr) || FAILED(hr = document->appendChild(declaration.Get(), nullptr))) return hr;
  if (withDeclarationComment) {
    if (FAILED(hr = document->createComment(BString(kMetadataDoctypeComment), comment.Reset())) ||
        FAILED(hr = document->appendChild(comment.Get(), nullptr)))
      return hr;
  }
  VARIANT type;
  VariantInit(&type);
  type.vt = VT_I4;
  type.lVal = NODE_ELEMENT;
  if (FAILED(hr = document->createNode(type, BString(rootName.c_str()), nullptr, rootNode.Reset()))) return hr;
  auto root = InterfacePtr<IXMLDOMElement>::ConstructQuery(rootNode.Get());
  OLECHAR language[256] = {};
  // The user's language as an ISO 639 code, such as en, becomes the xml:lang of the root. A return
  // of 0 means that no name was written.
  if (!root || GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SISO639LANGNAME, language, 256) == 0) return E_FAIL;
  VARIANT lang;
  VariantInit(&lang);
  lang.vt = VT_BSTR;
  lang.bstrVal = SysAllocString(language);
  if (!lang.bstrVal) return E_OUTOFMEMORY;
  hr = root->setAttribute(BString(u"xml:lang"), lang);
  // setAttribute keeps its own copy of the value, so the BSTR is freed here whether or not the
  // call succeeded.
  VariantClear(&lang);
  if (FAILED(hr) || FAILED(hr = document->appendChild(rootNode.Get(), nullptr))) return hr;
  return Install(document, rootName);
}

HRESULT XmlPropertySet::GetClassID(CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_XmlPropertySet;
  return S_OK;
}

HRESULT XmlPropertySet::IsDirty() { return documentPersist_ ? documentPersist_->IsDirty() : E_FAIL; }

HRESULT XmlPropertySet::GetSizeMax(ULARGE_INTEGER* size) {
  return documentPersist_ ? documentPersist_->GetSizeMax(size) : E_FAIL;
}

HRESULT XmlPropertySet::Load(IStream* stream) try {
  if (!stream) return E_POINTER;
  InterfacePtr<IXMLDOMDocument> fresh;
  HRESULT hr = FreshDocument(&fresh);
  if (FAILED(hr)) return hr;
  auto persist = InterfacePtr<IPersistStreamInit>::ConstructQuery(fresh.Get());
  if (!persist) return E_NOINTERFACE;
  persist->Load(stream);  // the parse error decides
  if (FAILED(hr = ReportParseError(fresh.Get()))) return hr;
  std::u16string rootName;
  if (FAILED(hr = RootNameOf(fresh.Get(), &rootName))) return hr;
  // The stream is kept only after the text has parsed and a root name was found, so a rejected
  // stream does not replace the earlier one.
  loadStream_.Assign(stream);
  return Install(fresh, std::move(rootName));
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

HRESULT XmlPropertySet::Save(IStream* stream, BOOL clearDirty) {
  if (!documentPersist_) return E_FAIL;
  if (!stream) return E_POINTER;
  // The target is emptied and written from its start.
  stream->SetSize(ULARGE_INTEGER{0});
  // SetSize does not move the seek pointer; without the seek, a stream positioned at byte 500
  // would be written from there on and begin with a gap.
  stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr);
  return documentPersist_->Save(stream, clearDirty);
}

HRESULT XmlPropertySet::InitNew() try {
  const HRESULT hr = NewDocument(u"metadata", true);
  if (FAILED(hr)) return hr;
  isNew_ = true;
  return StampNewDocument();
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

// Unlike InitNew, this leaves out the doctype comment and the stamping. A null name is passed on
// as an empty one.
HRESULT XmlPropertySet::CreateDocument(BSTR rootName) try {
  const HRESULT hr = NewDocument(std::u16string(rootName ? rootName : u"", SysStringLen(rootName)), false);
  if (hr == E_INVALIDARG)
    return ReportError(hr, &IID_IMetadataElementsEx,
                       Utf8ToUtf16("the root name is no XML name of at most " + std::to_string(kMaxDomNameBytes) +
                                   " bytes")
                           .c_str());
  if (FAILED(hr)) return hr;
  isNew_ = true;
  return S_OK;
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

HRESULT XmlPropertySet::LoadFromText(BSTR text) try {
  InterfacePtr<IXMLDOMDocument> fresh;
  HRESULT hr = FreshDocument(&fresh);
  if (FAILED(hr)) return hr;
  VARIANT_BOOL loaded = VARIANT_FALSE;
  fresh->loadXML(text, &loaded);  // the parse error decides
  if (FAILED(hr = ReportParseError(fresh.Get()))) return hr;
  // A second test, for a load that is refused although the parser recorded no error code.
  if (loaded != VARIANT_TRUE) return kXmlNotParsed;
  std::u16string rootName;
  if (FAILED(hr = RootNameOf(fresh.Get(), &rootName))) return hr;
  return Install(fresh, std::move(rootName));
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

// An empty path yields the whole document, a single slash the root element, and any other path the
// one node it selects. When nothing fits, the result is S_FALSE with *xml null.
HRESULT XmlPropertySet::GetNodeXml(BSTR path, BSTR* xml) try {
  if (!xml) return E_POINTER;
  *xml = nullptr;
  if (!document_ || !documentNode_) return S_FALSE;
  HRESULT hr = RemoveMatches(u"//comment()", false);
  if (FAILED(hr)) return hr;
  const std::u16string_view text(path ? path : u"", SysStringLen(path));
  InterfacePtr<IXMLDOMNode> node;
  if (text.empty()) {
    node = documentNode_;
  } else if (text == u"/") {
    InterfacePtr<IXMLDOMElement> root;
    if (FAILED(hr = document_->get_documentElement(root.Reset())) || !root) return S_FALSE;
    node.QueryFrom(root.Get());
  } else {
    InterfacePtr<IXMLDOMNodeList> list;
    LONG n = 0;
    // The path must be unambiguous: no match, two matches and a failed selection all end in
    // S_FALSE.
    if (FAILED(Select(Expression(path, true), &list, &n)) || n != 1) return S_FALSE;
    if (FAILED(hr = list->get_item(0, node.Reset()))) return hr;
  }
  if (!node) return S_FALSE;
  return node->get_xml(xml);
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

HRESULT XmlPropertySet::Duplicate(IUnknown** copy) try {
  if (!copy) return E_POINTER;
  *copy = nullptr;
  if (!document_) return E_FAIL;
  XmlPropertySet* made = NewComObject<XmlPropertySet>(nullptr);
  if (!made) return E_OUTOFMEMORY;
  made->document_ = MakeDomDocument();
  HRESULT hr = made->document_ ? S_OK : E_FAIL;
  if (SUCCEEDED(hr)) {
    VARIANT target;
    VariantInit(&target);
    target.vt = VT_UNKNOWN;
    // save accepts another DOM object as its target and fills it with the tree. The VARIANT only
    // borrows the pointer, with no AddRef, so it must not be cleared.
    target.punkVal = made->document_.Get();
    hr = document_->save(target);
  }
  if (SUCCEEDED(hr)) {
    made->documentPersist_.QueryFrom(made->document_.Get());
    made->documentNode_.QueryFrom(made->document_.Get());
    made->rootName_ = rootName_;
    made->isNew_ = isNew_;
    made->syncMarking_ = syncMarking_;
    *copy = static_cast<IDuplicable*>(made);
    return S_OK;
  }
  // *copy is still null here, so the unfinished object is discarded without a caller having seen
  // it.
  made->Destroy();
  return hr;
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

HRESULT XmlPropertySet::CopyFrom(IUnknown* other) { return other ? E_NOTIMPL : E_POINTER; }

HRESULT XmlPropertySet::ContentEquals(IUnknown*, VARIANT_BOOL* equal) {
  if (equal) *equal = VARIANT_FALSE;
  return E_NOTIMPL;
}

HRESULT XmlPropertySet::SameInstance(IUnknown* other, VARIANT_BOOL* same) {
  if (!same) return E_POINTER;
  *same = VARIANT_FALSE;
  if (!other) return S_FALSE;
  InterfacePtr<IUnknown> identity;
  // COM identity is decided by the IUnknown pointer alone, since other interfaces of one object
  // may have different addresses. For an aggregated object that query yields the outer object's
  // IUnknown, hence the comparison with OuterUnknown.
  if (FAILED(other->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(identity.Reset())))) return S_FALSE;
  if (identity.Get() != OuterUnknown()) return S_FALSE;
  *same = VARIANT_TRUE;
  return S_OK;
}

ComObjectBase* CreateXmlPropertySet(IUnknown* outer) { return CreateComObject<XmlPropertySet>(outer); }
