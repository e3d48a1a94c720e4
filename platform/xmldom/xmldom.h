// The XML document object model: a document (IXMLDOMDocument, with IPersistStreamInit) and the
// nodes, node lists and parse errors it hands out. A client creates a document by class ID
// (CLSID_DOMDocument30 or CLSID_DOMDocument, one class), loads or builds a tree through it, and
// reaches the tree through node objects. DOMDocument (xmldom_document.h) implements it over libxml2.
// Declarations only.
//
// Lifetime: every node object keeps its tree alive. A node removed from the tree, and every node
// of a tree that a later load replaced, stays valid until its last reference goes; nodes of two
// different trees never join (E_INVALIDARG). One document and its nodes are used by one thread.
//
// Node selection (selectNodes) takes the pattern language of the document's version 3.0: steps
// separated by "/", "*", "//", index predicates [n] counted from 0, [@name], [@name = "v"],
// [. = "v"], `or` and comment().
//
// Round trip: a tree holds only what the parser reads back, so whatever a document saves loads
// again. Writes beyond the bounds below, and characters XML cannot hold (control characters but
// tab, line feed and carriage return; U+FFFE, U+FFFF; unpaired surrogates), are refused with
// E_INVALIDARG and change nothing; a document beyond them does not load.
#pragma once

#include <cstddef>
#include <string_view>

#include "ole/stream.h"
#include "ole/unknown.h"
#include "ole/variant.h"

// Element levels (the root element is level 1).
inline constexpr int kMaxDomDepth = 256;
// Bytes (UTF-8) of an element, attribute or processing-instruction name.
inline constexpr size_t kMaxDomNameBytes = 50000;
// Bytes (UTF-8) of an attribute value, a comment or an instruction's data.
inline constexpr size_t kMaxDomValueBytes = 8u << 20;
// Attributes of one element: the parser's check for duplicates takes time quadratic in them.
inline constexpr int kMaxDomAttributes = 100;
// A selection pattern's bytes (UTF-8) and its nesting of brackets and parentheses; the XPath
// operations one evaluation may take (up to a second of work; selecting every element takes about
// one per element and node, an attribute test over every element about 17 per element, so
// documents of 100,000 elements are selected from whole).
inline constexpr size_t kMaxDomPatternBytes = 65536;
inline constexpr int kMaxDomPatternNesting = 32;
inline constexpr unsigned long kDomSelectionBudget = 2'000'000;

// True when `text` holds only characters an XML document can hold (see Round trip). Pure.
bool IsDomText(std::u16string_view text);

// The node types, with the standard numbers.
enum DOMNodeType : LONG {
  NODE_INVALID = 0,
  NODE_ELEMENT = 1,
  NODE_ATTRIBUTE = 2,
  NODE_TEXT = 3,
  NODE_CDATA_SECTION = 4,
  NODE_ENTITY_REFERENCE = 5,
  NODE_ENTITY = 6,
  NODE_PROCESSING_INSTRUCTION = 7,
  NODE_COMMENT = 8,
  NODE_DOCUMENT = 9,
  NODE_DOCUMENT_TYPE = 10,
  NODE_DOCUMENT_FRAGMENT = 11,
  NODE_NOTATION = 12,
};

struct IXMLDOMNodeList;

// A node of a tree. Every out-pointer null gives E_POINTER. Strings handed out are new BSTRs.
KES_INTERFACE(IXMLDOMNode, "ece417d1-bdd5-4c41-b42e-dc6d7d9ad7dc");
struct IXMLDOMNode : IUnknown {
  // The element's qualified name, a processing instruction's target, "#text", "#comment",
  // "#cdata-section", "#document". S_OK.
  virtual HRESULT get_nodeName(BSTR* name) = 0;
  virtual HRESULT get_nodeType(DOMNodeType* type) = 0;
  // S_OK with the parent, or S_FALSE with null for a document or a removed node.
  virtual HRESULT get_parentNode(IXMLDOMNode** parent) = 0;
  // The children as a list taken now (later changes do not show in it). S_OK.
  virtual HRESULT get_childNodes(IXMLDOMNodeList** children) = 0;
  // S_OK with the node, or S_FALSE with null when there is none.
  virtual HRESULT get_firstChild(IXMLDOMNode** child) = 0;
  virtual HRESULT get_nextSibling(IXMLDOMNode** sibling) = 0;
  // Puts newChild before refChild (a child of this node given as VT_UNKNOWN or VT_DISPATCH), or at
  // the end when refChild is empty or null; a node that has a parent is moved. E_INVALIDARG for a
  // node of another tree, a reference that is not a child, a document or attribute as newChild, or
  // an element that would end deeper than kMaxDomDepth; E_FAIL for a node that would become its own
  // descendant, or a second element under a document. `out` (optional) receives newChild. Nothing changes on failure.
  virtual HRESULT insertBefore(IXMLDOMNode* newChild, VARIANT refChild, IXMLDOMNode** out) = 0;
  // Removes `child` (a child of this node, else E_INVALIDARG); it stays usable. `out` optional.
  virtual HRESULT removeChild(IXMLDOMNode* child, IXMLDOMNode** out) = 0;
  // insertBefore with an empty reference.
  virtual HRESULT appendChild(IXMLDOMNode* newChild, IXMLDOMNode** out) = 0;
  // VARIANT_TRUE when the node has children. S_OK.
  virtual HRESULT hasChildNodes(VARIANT_BOOL* has) = 0;
  // The text of the node and its descendants, joined, untrimmed. S_OK.
  virtual HRESULT get_text(BSTR* text) = 0;
  // Element, attribute or document: replaces all content by one text node (nothing for an empty
  // text); text, comment, processing instruction: replaces its text. E_FAIL for other nodes;
  // E_INVALIDARG for a text the parser could not read back there (see Round trip).
  virtual HRESULT put_text(BSTR text) = 0;
  // The XML text of the node and its descendants, UTF-8 escaping rules, nothing indented. S_OK.
  virtual HRESULT get_xml(BSTR* xml) = 0;
  // The nodes `pattern` selects from this node, in document order. E_FAIL for a pattern that does
  // not parse or selects no nodes (a number, say); E_INVALIDARG for one longer than
  // kMaxDomPatternBytes or nested deeper than kMaxDomPatternNesting; E_ABORT when the evaluation
  // takes more than kDomSelectionBudget operations. Nothing is printed.
  virtual HRESULT selectNodes(BSTR pattern, IXMLDOMNodeList** result) = 0;
};

// An element's attribute operations; only element nodes answer it.
KES_INTERFACE(IXMLDOMElement, "e98894d8-418c-475b-bc4b-37b19de3ad11");
struct IXMLDOMElement : IXMLDOMNode {
  // S_OK with the attribute's text (VT_BSTR), or S_FALSE with VT_NULL when the element has no
  // attribute of that qualified name.
  virtual HRESULT getAttribute(BSTR name, VARIANT* value) = 0;
  // Sets the attribute to the value's text (converted as VariantChangeType does). "xml:lang" and the
  // like take the XML namespace; E_INVALIDARG for a name that is not an XML name, an "xmlns"
  // declaration, a prefix without a namespace in scope, a new attribute beyond kMaxDomAttributes or a
  // value the parser could not read back; E_FAIL for a value without text form.
  virtual HRESULT setAttribute(BSTR name, VARIANT value) = 0;
  // Removes the attribute; S_OK also when it is absent.
  virtual HRESULT removeAttribute(BSTR name) = 0;
  // Joins adjacent text nodes and drops empty ones below the element. S_OK.
  virtual HRESULT normalize() = 0;
};

// A list of nodes taken at one moment.
KES_INTERFACE(IXMLDOMNodeList, "bc49283c-459a-4c12-8868-f84b24fe2ba8");
struct IXMLDOMNodeList : IUnknown {
  // S_OK with the node at `index` (from 0), or S_FALSE with null past either end.
  virtual HRESULT get_item(LONG index, IXMLDOMNode** node) = 0;
  virtual HRESULT get_length(LONG* length) = 0;
};

// The outcome of the document's last load: code 0 when it succeeded.
KES_INTERFACE(IXMLDOMParseError, "d5f800db-d5bf-4ae3-b285-5c98b2fd8510");
struct IXMLDOMParseError : IUnknown {
  virtual HRESULT get_errorCode(LONG* code) = 0;
  virtual HRESULT get_reason(BSTR* reason) = 0;
  virtual HRESULT get_line(LONG* line) = 0;
  virtual HRESULT get_linepos(LONG* position) = 0;
};

// The document, itself the tree's document node. A new document holds an empty tree.
KES_INTERFACE(IXMLDOMDocument, "935505a9-bd84-44cf-855b-a4def11f66f5");
struct IXMLDOMDocument : IXMLDOMNode {
  // S_OK with the root element, or S_FALSE with null.
  virtual HRESULT get_documentElement(IXMLDOMElement** root) = 0;
  // A new node of this document, not yet in the tree: `type` (VT_I4 or VT_I2) NODE_ELEMENT with an
  // XML name without prefix and an empty namespace, NODE_TEXT or NODE_COMMENT (name ignored).
  // E_INVALIDARG for other types, names or namespaces. These creations, like put_text, refuse texts
  // the parser could not read back (E_INVALIDARG): a comment holding "--" or ending in "-", an
  // instruction's data holding "?>".
  virtual HRESULT createNode(VARIANT type, BSTR name, BSTR namespaceURI, IXMLDOMNode** node) = 0;
  virtual HRESULT createTextNode(BSTR text, IXMLDOMNode** node) = 0;
  virtual HRESULT createComment(BSTR text, IXMLDOMNode** node) = 0;
  // `target` must be an XML name; "xml" makes the document's declaration, with data the parser reads
  // as one ("XML" and the other cases are reserved: E_INVALIDARG). A declaration goes only first
  // under a document, once, and no text goes directly under a document (insertBefore:
  // E_INVALIDARG).
  virtual HRESULT createProcessingInstruction(BSTR target, BSTR data, IXMLDOMNode** node) = 0;
  // The outcome of the last load (code 0 after a success or before any load).
  virtual HRESULT get_parseError(IXMLDOMParseError** error) = 0;
  // Kept and answered; loading is always synchronous, never validates and never resolves external
  // resources (no network, no external DTD, no entity substitution) whatever they say.
  virtual HRESULT put_async(VARIANT_BOOL value) = 0;
  virtual HRESULT put_validateOnParse(VARIANT_BOOL value) = 0;
  virtual HRESULT put_resolveExternals(VARIANT_BOOL value) = 0;
  // Loads from a file path (VT_BSTR) or a stream (VT_UNKNOWN/VT_DISPATCH with IStream): S_OK with
  // VARIANT_TRUE, or S_FALSE with VARIANT_FALSE and the parse error filled (the tree is then
  // empty). E_INVALIDARG for another source. `ok` optional.
  virtual HRESULT load(VARIANT source, VARIANT_BOOL* ok) = 0;
  // Parses `xml` as its UTF-8 form whatever its declaration names; answers as load.
  virtual HRESULT loadXML(BSTR xml, VARIANT_BOOL* ok) = 0;
  // Writes the document into another document (a copy of the tree), a stream, or a file path
  // (UTF-8). E_INVALIDARG for another destination; a failing write's code.
  virtual HRESULT save(VARIANT destination) = 0;
  // Transforms this document with the stylesheet document `stylesheet` into `output` (a stream or a
  // document). The stylesheet may not write files, make folders or reach the network (E_FAIL).
  virtual HRESULT transformNodeToObject(IXMLDOMNode* stylesheet, VARIANT output) = 0;
};

// The document class, under the class IDs of both versions; RegisterXmlDomClasses
// (xmldom_classes.h) enters them in the class table.
KES_CLSID(DOMDocument30, "135861ad-1022-4f0d-b555-d1c2809f0738");
KES_CLSID(DOMDocument, "76bddcdf-b55a-4e18-a8ae-2e99435e498c");
