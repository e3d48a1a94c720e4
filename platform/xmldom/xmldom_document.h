// DOMDocument: the document class of the XML document object model (xmldom.h), created by class ID
// through the class table (RegisterXmlDomClasses). It is the document node of its current tree and
// persists through IPersistStreamInit as UTF-8 text, nothing indented. Each load or InitNew gives it
// a new tree; node objects of the old tree keep theirs. One thread at a time.
#pragma once

#include "ole/platform_object.h"
#include "xmldom/xmldom.h"
#include "xmldom/xmldom_tree.h"

class DOMDocument final
    : public PlatformObject<DOMDocument, IXMLDOMDocument, Via<IXMLDOMNode, IXMLDOMDocument>, IPersistStreamInit,
                            Via<IPersist, IPersistStreamInit>, IDomNodeAccess> {
 public:
  // A document with an empty tree; null when memory runs out.
  static DOMDocument* CreateEmpty();

  // IXMLDOMNode.
  HRESULT get_nodeName(BSTR* name) override { return domnode::Name(Raw(), name); }
  HRESULT get_nodeType(DOMNodeType* type) override { return domnode::Type(Raw(), type); }
  HRESULT get_parentNode(IXMLDOMNode** parent) override { return domnode::Parent(tree_, Raw(), parent); }
  HRESULT get_childNodes(IXMLDOMNodeList** children) override { return domnode::Children(tree_, Raw(), children); }
  HRESULT get_firstChild(IXMLDOMNode** child) override { return domnode::FirstChild(tree_, Raw(), child); }
  HRESULT get_nextSibling(IXMLDOMNode** sibling) override { return domnode::NextSibling(tree_, Raw(), sibling); }
  HRESULT insertBefore(IXMLDOMNode* newChild, VARIANT ref, IXMLDOMNode** out) override {
    return domnode::InsertBefore(tree_, Raw(), newChild, ref, out);
  }
  HRESULT removeChild(IXMLDOMNode* child, IXMLDOMNode** out) override {
    return domnode::RemoveChild(tree_, Raw(), child, out);
  }
  HRESULT appendChild(IXMLDOMNode* newChild, IXMLDOMNode** out) override;
  HRESULT hasChildNodes(VARIANT_BOOL* has) override { return domnode::HasChildren(Raw(), has); }
  HRESULT get_text(BSTR* text) override { return domnode::GetText(Raw(), text); }
  HRESULT put_text(BSTR text) override { return domnode::PutText(tree_, Raw(), text); }
  HRESULT get_xml(BSTR* xml) override { return domnode::GetXml(Raw(), xml); }
  HRESULT selectNodes(BSTR pattern, IXMLDOMNodeList** result) override {
    return domnode::Select(tree_, Raw(), pattern, result);
  }

  // IXMLDOMDocument.
  HRESULT get_documentElement(IXMLDOMElement** root) override;
  HRESULT createNode(VARIANT type, BSTR name, BSTR namespaceURI, IXMLDOMNode** node) override;
  HRESULT createTextNode(BSTR text, IXMLDOMNode** node) override;
  HRESULT createComment(BSTR text, IXMLDOMNode** node) override;
  HRESULT createProcessingInstruction(BSTR target, BSTR data, IXMLDOMNode** node) override;
  HRESULT get_parseError(IXMLDOMParseError** error) override;
  HRESULT put_async(VARIANT_BOOL) override { return S_OK; }
  HRESULT put_validateOnParse(VARIANT_BOOL) override { return S_OK; }
  HRESULT put_resolveExternals(VARIANT_BOOL) override { return S_OK; }
  HRESULT load(VARIANT source, VARIANT_BOOL* ok) override;
  HRESULT loadXML(BSTR xml, VARIANT_BOOL* ok) override;
  HRESULT save(VARIANT destination) override;
  HRESULT transformNodeToObject(IXMLDOMNode* stylesheet, VARIANT output) override;

  // IPersistStreamInit. Load answers E_FAIL on a parse error (get_parseError tells which); Save
  // writes from the stream's position (E_FAIL on a short write); GetSizeMax gives the size Save
  // would write; IsDirty S_OK after a change since the last load, InitNew or clearing Save.
  HRESULT GetClassID(CLSID* clsid) override;
  HRESULT IsDirty() override;
  HRESULT Load(IStream* stream) override;
  HRESULT Save(IStream* stream, BOOL clearDirty) override;
  HRESULT GetSizeMax(ULARGE_INTEGER* size) override;
  HRESULT InitNew() override;

  // IDomNodeAccess.
  xmlNodePtr RawNode() noexcept override { return Raw(); }
  const DomTreeRef& Tree() noexcept override { return tree_; }

 private:
  xmlNodePtr Raw() const noexcept { return reinterpret_cast<xmlNodePtr>(tree_->doc); }
  // Replaces the tree by `doc` (taken over); E_OUTOFMEMORY (doc freed, tree kept).
  HRESULT Adopt(xmlDocPtr doc);
  // Parses and adopts, recording the outcome: S_OK, or S_FALSE with an empty tree.
  HRESULT ParseAndAdopt(std::string_view bytes, const char* encoding);

  DomTreeRef tree_;
  DomParseOutcome outcome_;
  uint64_t savedChanges_ = 0;
};
