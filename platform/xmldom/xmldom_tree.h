// The tree behind a document and its node objects (internal to platform/xmldom). A DomTree owns one
// libxml2 document and every node that was taken out of it (removed, or created and not yet
// inserted); it is shared by the document object and every node object of it, and freed with the
// last of them, so a node object never outlives the memory it points into. Nodes are never freed
// while the tree lives: a removed or replaced node stays valid for whoever holds it.
#pragma once

#include <libxml/tree.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>

#include "xmldom/xmldom.h"

struct DomTree {
  explicit DomTree(xmlDocPtr document) noexcept : doc(document) {}
  ~DomTree();
  DomTree(const DomTree&) = delete;
  DomTree& operator=(const DomTree&) = delete;

  // Takes `node` (and its descendants) out of wherever it is, keeping it for later reuse.
  void Detach(xmlNodePtr node);
  // Links `child` (of this tree, detached or not) into `parent` before `before` (null: at the end),
  // without joining text nodes, so every node object stays on its own node.
  void Link(xmlNodePtr parent, xmlNodePtr child, xmlNodePtr before);

  // The selection context of this tree, made on first use and kept: making one registers every
  // XPath function anew.
  struct _xmlXPathContext* SelectionContext();

  xmlDocPtr doc;
  struct _xmlXPathContext* selection = nullptr;
  std::unordered_set<xmlNodePtr> detached;  // roots of the subtrees outside the document
  uint64_t changes = 0;                      // counts changes, for IsDirty
};
using DomTreeRef = std::shared_ptr<DomTree>;

// Reaches the libxml2 node and the tree behind a node object of this component.
KES_INTERFACE(IDomNodeAccess, "9d7c474d-8c7e-438c-b5b3-b3bc9d11dd80");
struct IDomNodeAccess : IUnknown {
  virtual xmlNodePtr RawNode() noexcept = 0;
  virtual const DomTreeRef& Tree() noexcept = 0;
};

// The outcome of a parse: code 0 for success, else libxml2's code with its reason and place.
struct DomParseOutcome {
  LONG code = 0;
  std::string reason;
  LONG line = 0;
  LONG column = 0;
};

// The largest document the component parses, in bytes.
inline constexpr size_t kMaxDomDocumentBytes = 64u << 20;

// True when the parser reads `text` back as the content of a node of `type` (XML_TEXT_NODE,
// XML_ATTRIBUTE_NODE for a value, XML_COMMENT_NODE, XML_PI_NODE for an instruction's data):
// IsDomText, and for the last three at most kMaxDomValueBytes; a comment or an instruction's data
// without a carriage return, a comment without "--" and not ending in "-", an instruction's data
// without "?>" and not opening with a blank.
bool IsWritableDomText(std::u16string_view text, xmlElementType type);
// True when `utf8` may name an element or instruction: an XML name without ":" of at most
// kMaxDomNameBytes.
bool IsWritableDomName(const std::string& utf8);
// True when `data` makes the data of a declaration (the "xml" instruction) the parser reads.
bool IsDeclarationData(std::u16string_view data);

// Parses `bytes` (as `encoding` when not null, else as they declare) without network, DTD loading
// or entity substitution; a document declaring entities, or holding an element of more than
// kMaxDomAttributes attributes (found by a scan before the parse), is refused. Whitespace-only text is
// dropped; a leading declaration becomes an "xml" processing instruction, the first child. Null
// with *outcome filled on failure. Nothing is printed.
xmlDocPtr ParseDomBytes(std::string_view bytes, const char* encoding, DomParseOutcome* outcome);

// The node's XML text, UTF-8, nothing indented; a document's top-level nodes one per line.
std::string SerializeDomNode(xmlNodePtr node);

// A new node object (count 1) for `node` of `tree`; null when memory runs out.
IXMLDOMNode* WrapDomNode(const DomTreeRef& tree, xmlNodePtr node);

// The IXMLDOMNode operations, shared by the document object and the node objects.
namespace domnode {
HRESULT Name(xmlNodePtr node, BSTR* name);
HRESULT Type(xmlNodePtr node, DOMNodeType* type);
HRESULT Parent(const DomTreeRef& tree, xmlNodePtr node, IXMLDOMNode** parent);
HRESULT Children(const DomTreeRef& tree, xmlNodePtr node, IXMLDOMNodeList** children);
HRESULT FirstChild(const DomTreeRef& tree, xmlNodePtr node, IXMLDOMNode** child);
HRESULT NextSibling(const DomTreeRef& tree, xmlNodePtr node, IXMLDOMNode** sibling);
HRESULT InsertBefore(const DomTreeRef& tree, xmlNodePtr node, IXMLDOMNode* newChild, const VARIANT& ref,
                     IXMLDOMNode** out);
HRESULT RemoveChild(const DomTreeRef& tree, xmlNodePtr node, IXMLDOMNode* child, IXMLDOMNode** out);
HRESULT HasChildren(xmlNodePtr node, VARIANT_BOOL* has);
HRESULT GetText(xmlNodePtr node, BSTR* text);
HRESULT PutText(const DomTreeRef& tree, xmlNodePtr node, BSTR text);
HRESULT GetXml(xmlNodePtr node, BSTR* xml);
HRESULT Select(const DomTreeRef& tree, xmlNodePtr node, BSTR pattern, IXMLDOMNodeList** result);
}  // namespace domnode

// A BSTR of UTF-8 text; null when memory runs out.
BSTR DomBstr(std::string_view utf8);
// The text of a BSTR (null reads as empty).
std::u16string_view DomText(BSTR text);
// The UTF-8 form of a BSTR (null reads as empty).
std::string DomUtf8(BSTR text);
