/*
 * Holds an XML document in a libxml2 tree and serves it through COM node objects that can be read,
 * edited, searched and written back as text. ParseDomBytes checks and parses the bytes and tidies
 * the tree. DomNode and DomNodeList objects share that tree by reference, and most DomNode calls
 * go to the domnode functions, which check their arguments and relink nodes through DomTree::Link
 * and DomTree::Detach. An unlinked node is not freed at once: it waits in the tree's detached set,
 * so objects that still point to it stay usable until the tree itself goes. Selection walks plain
 * paths directly and hands other patterns to one XPath context per tree.
 */
#include "xmldom/xmldom_tree.h"

#include <libxml/parser.h>
#include <libxml/xmlsave.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <algorithm>
#include <vector>

#include "ole/bstr.h"
#include "ole/platform_object.h"
#include "system/text.h"
#include "xmldom/xmldom_pattern.h"

namespace {
// Installed as the context's error handler so that a bad expression is reported through the result
// of the evaluation alone, not printed by libxml2's default handler.
void IgnoreXPathError(void*, xmlErrorPtr) {}
}  // namespace

// The XPath context refers to the document, so it goes before the document does. Nodes still
// linked are freed with the document; those in the detached set belong to no parent and need their
// own xmlFreeNode.
DomTree::~DomTree() {
  if (selection) xmlXPathFreeContext(selection);
  // Detached nodes first: their strings may live in the document's dictionary.
  for (xmlNodePtr node : detached) xmlFreeNode(node);
  xmlFreeDoc(doc);
}

// Created on the first XPath selection and kept until the destructor. Null when memory runs out;
// the next call then tries again. The tree keeps ownership, so callers must not free it.
xmlXPathContextPtr DomTree::SelectionContext() {
  if (!selection) {
    selection = xmlXPathNewContext(doc);
    if (selection) selection->error = IgnoreXPathError;
  }
  return selection;
}

// Takes a node, or an attribute cast to one, out of its tree and makes the tree its owner. Its
// children stay attached to it, so a whole subtree moves as one entry.
void DomTree::Detach(xmlNodePtr node) {
  // A node with none of these links is already free-standing, as a new text node is, and needs no
  // unlinking.
  if (node->parent || node->prev || node->next) xmlUnlinkNode(node);
  detached.insert(node);
  ++changes;
}

// Ownership passes from the detached set to the parent. The links are set by hand because
// xmlAddChild merges a text node into a neighbouring text and frees it, which would leave node
// objects pointing at freed memory. `before` must be null or a sibling-to-be under `parent`, and
// never `child` itself: the child would end up linked to itself.
void DomTree::Link(xmlNodePtr parent, xmlNodePtr child, xmlNodePtr before) {
  if (child->parent || child->prev || child->next) xmlUnlinkNode(child);
  // Must happen whenever a node gets a parent again: left in the set, it would be freed twice,
  // once by the destructor's loop and once with the document.
  detached.erase(child);
  child->parent = parent;
  if (before) {
    // Between p and before, the result is p, child, before. When before was the first child there
    // is no p, and parent->children has to move to the new node instead.
    child->next = before;
    child->prev = before->prev;
    if (before->prev) before->prev->next = child;
    else parent->children = child;
    before->prev = child;
  } else {
    child->prev = parent->last;
    child->next = nullptr;
    if (parent->last) parent->last->next = child;
    else parent->children = child;
    parent->last = child;
  }
  ++changes;
}

BSTR DomBstr(std::string_view utf8) {
  const std::u16string text = Utf8ToUtf16(utf8);
  return SysAllocStringLen(text.data(), UINT(text.size()));
}

// A null BSTR counts as the empty string: SysStringLen gives 0 for it, and the literal supplies a
// valid pointer.
std::u16string_view DomText(BSTR text) { return {text ? text : u"", SysStringLen(text)}; }

std::string DomUtf8(BSTR text) { return Utf16ToUtf8(DomText(text)); }

// True when the UTF-16 text holds only characters XML 1.0 allows. Control characters other than
// tab, line feed and carriage return fail, and so do U+FFFE, U+FFFF and unpaired surrogates.
bool IsDomText(std::u16string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c < 0x20) {
      if (c != u'\t' && c != u'\n' && c != u'\r') return false;
    } else if (c == 0xFFFE || c == 0xFFFF || (c >= 0xDC00 && c <= 0xDFFF)) {
      return false;
    } else if (c >= 0xD800 && c <= 0xDBFF) {
      // A high surrogate needs a low one right after it: D83D DE00 passes and both units are
      // consumed, while D83D at the end or before a letter fails. A low surrogate met on its own
      // was refused above.
      if (i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
      ++i;
    }
  }
  return true;
}

// Whether a node of this type can hold the text and have it read back unchanged. Text nodes need
// valid characters and nothing more; the byte limit and the syntax rules below are for the other
// types.
bool IsWritableDomText(std::u16string_view text, xmlElementType type) {
  if (!IsDomText(text)) return false;
  if (type == XML_TEXT_NODE) return true;
  size_t bytes = 0;
  // The limit is measured in UTF-8, the form libxml2 stores, so a text of n units can take up to
  // 3n bytes.
  if (!Utf8LengthStrict(text, &bytes) || bytes > kMaxDomValueBytes) return false;
  // The parser reads a carriage return in a comment or an instruction as a line feed, and skips the
  // blanks that open an instruction's data.
  if ((type == XML_COMMENT_NODE || type == XML_PI_NODE) && text.find(u'\r') != text.npos) return false;
  // XML forbids "--" inside a comment. A final "-" is refused too, since it would join the closing
  // mark and give "--->".
  if (type == XML_COMMENT_NODE) return text.find(u"--") == text.npos && !text.ends_with(u'-');
  if (type == XML_PI_NODE)
    return text.find(u"?>") == text.npos && !text.starts_with(u' ') && !text.starts_with(u'\t') && !text.starts_with(u'\n');
  return true;
}

// Lets the parser judge the data by placing it in a declaration before a minimal document. The
// data must already be free of "?>", or it could close the declaration early and have markup of
// its own parsed; PutText checks that first.
bool IsDeclarationData(std::u16string_view data) {
  DomParseOutcome outcome;
  xmlDocPtr doc = ParseDomBytes("<?xml " + Utf16ToUtf8(data) + "?><r/>", "UTF-8", &outcome);
  // Null is accepted here after a failed parse. Afterwards the pointer is compared with null and
  // not followed.
  xmlFreeDoc(doc);
  return doc != nullptr;
}

bool IsWritableDomName(const std::string& utf8) {
  // (libxml2's name check prints an error for U+FFFE and U+FFFF: they are turned away first.)
  return !utf8.empty() && utf8.size() <= kMaxDomNameBytes && IsDomText(Utf8ToUtf16(utf8)) &&
         xmlValidateNCName(reinterpret_cast<const xmlChar*>(utf8.c_str()), 0) == 0;
}

namespace {

const char* Chars(const xmlChar* text) { return reinterpret_cast<const char*>(text); }
const xmlChar* XmlChars(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

// Null and the empty string count as blank. Only the four XML blanks qualify, so a no-break space
// is content.
bool IsBlankText(const xmlChar* text) {
  for (; text && *text; ++text)
    if (*text != ' ' && *text != '\t' && *text != '\r' && *text != '\n') return false;
  return true;
}

bool HasChildElement(xmlNodePtr node) {
  for (xmlNodePtr child = node->children; child; child = child->next)
    if (child->type == XML_ELEMENT_NODE) return true;
  return false;
}

// Drops the indentation below `node`: whitespace-only text beside child elements, except under
// xml:space="preserve". The text of an element without child elements is its value, kept as written.
void DropBlankText(xmlNodePtr node) {
  // In "<a> <b/> </a>" both spaces go because a has the child element b; in "<a> </a>" the space
  // is the value of a and stays. Mixed content loses its blank pieces too: in "<a>x<b/> <c/></a>"
  // the space between b and c is dropped.
  const bool formatting = HasChildElement(node) && xmlNodeGetSpacePreserve(node) != 1;
  for (xmlNodePtr child = node->children; child;) {
    // Read before the child may be freed.
    xmlNodePtr next = child->next;
    if (formatting && child->type == XML_TEXT_NODE && IsBlankText(child->content)) {
      xmlUnlinkNode(child);
      xmlFreeNode(child);
    } else if (child->type == XML_ELEMENT_NODE) {
      DropBlankText(child);
    }
    child = next;
  }
}

// True when the bytes open with an XML declaration (after a byte-order mark).
bool OpensWithDeclaration(std::string_view bytes) {
  using namespace std::string_view_literals;
  // The sv suffix matters in the UTF-16 tests below: without it each literal would end at its
  // first zero byte and match far too much.
  if (bytes.starts_with("\xEF\xBB\xBF"sv)) bytes.remove_prefix(3);
  if (bytes.starts_with("<?xml"sv) && bytes.size() > 5) {
    // A blank must follow, so that an instruction such as "<?xml-stylesheet" is not taken for a
    // declaration.
    const char c = bytes[5];
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
  }
  return bytes.starts_with("\xFF\xFE<\0?\0x\0m\0l\0"sv) || bytes.starts_with("\xFE\xFF\0<\0?\0x\0m\0l"sv);
}

// The code units of a document's bytes, 1, 2 or 4 bytes wide as its byte-order mark or its first "<"
// shows, so that a scan for markup reads UTF-16 and UCS-4 as it reads UTF-8.
class CodeUnits {
 public:
  explicit CodeUnits(std::string_view bytes) : bytes_(bytes) {
    using namespace std::string_view_literals;
    // The 4-byte forms have to be tested before the 2-byte ones: FF FE 00 00 also starts with FF
    // FE, and "<" followed by three zeros also starts with "<" and one zero. Bytes that match none
    // of these are read one at a time.
    if (bytes.starts_with("\0\0\xFE\xFF"sv) || bytes.starts_with("\0\0\0<"sv)) width_ = 4, bigEndian_ = true;
    else if (bytes.starts_with("\xFF\xFE\0\0"sv) || bytes.starts_with("<\0\0\0"sv)) width_ = 4;
    else if (bytes.starts_with("\xFE\xFF"sv) || bytes.starts_with("\0<"sv)) width_ = 2, bigEndian_ = true;
    else if (bytes.starts_with("\xFF\xFE"sv) || bytes.starts_with("<\0"sv)) width_ = 2;
  }
  // An incomplete unit at the end is not counted.
  size_t size() const { return bytes_.size() / width_; }
  // The unit at `i`, 0 past the end.
  uint32_t operator[](size_t i) const {
    if (i >= size()) return 0;
    uint32_t unit = 0;
    for (size_t k = 0; k < width_; ++k) {
      // The most significant byte comes first. For the little-endian bytes 3C 00, width 2, k = 0
      // reads 00 and k = 1 reads 3C, giving 0x3C, the same value as "<" in UTF-8.
      const uint32_t byte = static_cast<unsigned char>(bytes_[i * width_ + (bigEndian_ ? k : width_ - 1 - k)]);
      unit = unit << 8 | byte;
    }
    return unit;
  }
  // A comparison that runs past the end meets zeros there and fails, so callers need no bounds
  // check of their own.
  bool Holds(size_t i, std::string_view ascii) const {
    for (size_t k = 0; k < ascii.size(); ++k)
      if ((*this)[i + k] != static_cast<unsigned char>(ascii[k])) return false;
    return true;
  }

 private:
  std::string_view bytes_;
  size_t width_ = 1;
  bool bigEndian_ = false;
};

// The line of the first tag holding more than kMaxDomAttributes attributes (counted by the "="
// outside quoted values), 0 when there is none. Comments, character data sections and instructions
// are skipped. One pass.
LONG LineOfCrowdedTag(std::string_view bytes) {
  const CodeUnits units(bytes);
  const size_t n = units.size();
  LONG line = 1;
  for (size_t i = 0; i < n; ++i) {
    if (units[i] == '\n') ++line;
    if (units[i] != '<') continue;
    // Picks the mark that ends a construct whose content is no markup. An empty string means a tag
    // or another "<!" construct, which is scanned for "=" below.
    std::string_view end = units.Holds(i + 1, "!--") ? "-->" : units.Holds(i + 1, "![CDATA[") ? "]]>" : units[i + 1] == '?' ? "?>" : "";
    if (!end.empty()) {
      // The construct's lines still count, so that the line reported for a later tag is right.
      // Without an end mark the scan runs to the end of the input.
      for (++i; i < n && !units.Holds(i, end); ++i)
        if (units[i] == '\n') ++line;
      // Stops on the last character of the end mark, since the outer loop adds one more: for "-->"
      // that is the ">".
      i += end.size() - 1;
      continue;
    }
    // The line where the tag opens is reported, not the line where the count passes the limit.
    const LONG tagLine = line;
    int equals = 0;
    uint32_t quote = 0;
    for (++i; i < n; ++i) {
      const uint32_t c = units[i];
      if (c == '\n') ++line;
      // Inside a value, "=" and ">" are plain characters, and just the same quote closes it:
      // title="a='b'>c" counts one attribute.
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '=') {
        if (++equals > kMaxDomAttributes) return tagLine;
      } else if (c == '>') {
        break;
      }
    }
  }
  return 0;
}

// Cuts the line feed that libxml2 puts at the end of its messages.
void SetOutcome(DomParseOutcome* outcome, LONG code, std::string reason, LONG line, LONG column) {
  outcome->code = code;
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) reason.pop_back();
  outcome->reason = std::move(reason);
  outcome->line = line;
  outcome->column = column;
}

}  // namespace

// On success the caller owns the returned document and must free it or give it to a DomTree. On
// failure the result is null and *outcome tells why, with line and column 0 where no place in the
// text applies.
xmlDocPtr ParseDomBytes(std::string_view bytes, const char* encoding, DomParseOutcome* outcome) {
  *outcome = DomParseOutcome{};
  if (bytes.size() > kMaxDomDocumentBytes) {
    SetOutcome(outcome, XML_ERR_USER_STOP, "The document is larger than the parser accepts.", 0, 0);
    return nullptr;
  }
  // Before the parse: its check for duplicate attributes takes time quadratic in their number.
  if (const LONG line = LineOfCrowdedTag(bytes)) {
    SetOutcome(outcome, XML_ERR_USER_STOP,
               "An element has more than " + std::to_string(kMaxDomAttributes) + " attributes.", line, 1);
    return nullptr;
  }
  xmlParserCtxtPtr context = xmlNewParserCtxt();
  if (!context) {
    SetOutcome(outcome, XML_ERR_NO_MEMORY, "Out of memory.", 0, 0);
    return nullptr;
  }
  // Without XML_PARSE_NOENT or the DTD loading options, entity references are not replaced and
  // external subsets are not loaded; XML_PARSE_NONET also bars network access. XML_PARSE_HUGE is
  // left out, so the parser's own limits, nesting depth included, stay in force.
  const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  xmlDocPtr doc = xmlCtxtReadMemory(context, bytes.data(), int(bytes.size()), nullptr, encoding, options);
  if (!doc || !context->wellFormed) {
    // The error record belongs to the context, so its text has to be copied into the outcome
    // before the context is freed. int2 holds the column.
    const xmlError* error = xmlCtxtGetLastError(context);
    if (error && error->code != 0)
      SetOutcome(outcome, error->code, error->message ? error->message : "", error->line, error->int2);
    else
      SetOutcome(outcome, XML_ERR_INTERNAL_ERROR, "The document could not be parsed.", 0, 0);
    if (doc) xmlFreeDoc(doc);
    xmlFreeParserCtxt(context);
    return nullptr;
  }
  xmlFreeParserCtxt(context);
  // A document type declaration by itself is accepted. One that declares a general or a parameter
  // entity makes the whole document fail, even when the entity is never used.
  const xmlDtdPtr dtd = doc->intSubset;
  if (dtd && (dtd->entities || dtd->pentities)) {
    xmlFreeDoc(doc);
    SetOutcome(outcome, XML_ERR_ENTITY_PROCESSING, "Entity declarations are not accepted.", 1, 1);
    return nullptr;
  }
  // An xmlDoc starts with the same fields as an xmlNode up to the links and children, so the cast
  // lets the walk begin at the document.
  DropBlankText(reinterpret_cast<xmlNodePtr>(doc));
  // libxml2 keeps the declaration as fields of the document, not as a node. It is rebuilt here as
  // an instruction named "xml" at the front, the form IsDeclaration recognises. The encoding is
  // left out: version="1.0" encoding="UTF-16" standalone="yes" becomes version="1.0"
  // standalone="yes".
  if (OpensWithDeclaration(bytes)) {
    std::string data = "version=\"" + std::string(doc->version ? Chars(doc->version) : "1.0") + "\"";
    // Other values of standalone mean that the document did not state it, and nothing is added.
    if (doc->standalone == 1) data += " standalone=\"yes\"";
    if (doc->standalone == 0) data += " standalone=\"no\"";
    xmlNodePtr declaration = xmlNewDocPI(doc, XmlChars("xml"), XmlChars(data.c_str()));
    if (!declaration) {
      xmlFreeDoc(doc);
      SetOutcome(outcome, XML_ERR_NO_MEMORY, "Out of memory.", 0, 0);
      return nullptr;
    }
    if (doc->children) xmlAddPrevSibling(doc->children, declaration);
    else xmlAddChild(reinterpret_cast<xmlNodePtr>(doc), declaration);
  }
  return doc;
}

// UTF-8 markup of one node with its subtree. A document is written child by child with a line feed
// between them; its declaration is an ordinary child here, so it is written like the rest. Throws
// std::bad_alloc, which GetXml turns into E_OUTOFMEMORY.
std::string SerializeDomNode(xmlNodePtr node) {
  std::string text;
  if (node->type == XML_DOCUMENT_NODE) {
    for (xmlNodePtr child = node->children; child; child = child->next) {
      if (!text.empty()) text += '\n';
      text += SerializeDomNode(child);
    }
    return text;
  }
  xmlBufferPtr buffer = xmlBufferCreate();
  if (!buffer) throw std::bad_alloc();
  xmlSaveCtxtPtr save = xmlSaveToBuffer(buffer, "UTF-8", XML_SAVE_NO_DECL);
  if (save) {
    xmlSaveTree(save, node);
    // Closing flushes the output into the buffer, so it must come before the buffer is read.
    xmlSaveClose(save);
  }
  text.assign(Chars(xmlBufferContent(buffer)), size_t(xmlBufferLength(buffer)));
  xmlBufferFree(buffer);
  return text;
}

namespace {

// A node object: one libxml2 node of a tree it keeps alive. Answers IXMLDOMElement only for
// element nodes.
class DomNode final
    : public PlatformObject<DomNode, IXMLDOMElement, Via<IXMLDOMNode, IXMLDOMElement>, IDomNodeAccess> {
 public:
  // The tree reference keeps node_ valid after the node is removed from the document, since Detach
  // hands it to the tree and does not free it.
  DomNode(DomTreeRef tree, xmlNodePtr node) : tree_(std::move(tree)), node_(node) {}

  HRESULT get_nodeName(BSTR* name) override { return domnode::Name(node_, name); }
  HRESULT get_nodeType(DOMNodeType* type) override { return domnode::Type(node_, type); }
  HRESULT get_parentNode(IXMLDOMNode** parent) override { return domnode::Parent(tree_, node_, parent); }
  HRESULT get_childNodes(IXMLDOMNodeList** children) override { return domnode::Children(tree_, node_, children); }
  HRESULT get_firstChild(IXMLDOMNode** child) override { return domnode::FirstChild(tree_, node_, child); }
  HRESULT get_nextSibling(IXMLDOMNode** sibling) override { return domnode::NextSibling(tree_, node_, sibling); }
  HRESULT insertBefore(IXMLDOMNode* newChild, VARIANT ref, IXMLDOMNode** out) override {
    return domnode::InsertBefore(tree_, node_, newChild, ref, out);
  }
  HRESULT removeChild(IXMLDOMNode* child, IXMLDOMNode** out) override {
    return domnode::RemoveChild(tree_, node_, child, out);
  }
  HRESULT appendChild(IXMLDOMNode* newChild, IXMLDOMNode** out) override {
    // An empty variant as the reference means "no reference node", which InsertBefore takes as the
    // end of the child list.
    VARIANT none;
    VariantInit(&none);
    return domnode::InsertBefore(tree_, node_, newChild, none, out);
  }
  HRESULT hasChildNodes(VARIANT_BOOL* has) override { return domnode::HasChildren(node_, has); }
  HRESULT get_text(BSTR* text) override { return domnode::GetText(node_, text); }
  HRESULT put_text(BSTR text) override { return domnode::PutText(tree_, node_, text); }
  HRESULT get_xml(BSTR* xml) override { return domnode::GetXml(node_, xml); }
  HRESULT selectNodes(BSTR pattern, IXMLDOMNodeList** result) override {
    return domnode::Select(tree_, node_, pattern, result);
  }

  HRESULT getAttribute(BSTR name, VARIANT* value) override;
  HRESULT setAttribute(BSTR name, VARIANT value) override;
  HRESULT removeAttribute(BSTR name) override;
  HRESULT normalize() override;

  xmlNodePtr RawNode() noexcept override { return node_; }
  const DomTreeRef& Tree() noexcept override { return tree_; }

 protected:
  // Refusing the element interface on other nodes also protects FindAttribute and AttributeCount:
  // they read node_->properties, a field that has meaning for elements alone.
  void* FindInterface(REFIID iid) noexcept override {
    if (iid == IID_IXMLDOMElement && node_->type != XML_ELEMENT_NODE) return nullptr;
    return PlatformObject::FindInterface(iid);
  }

 private:
  xmlAttrPtr FindAttribute(const std::string& qualifiedName) const;
  int AttributeCount() const;

  DomTreeRef tree_;
  xmlNodePtr node_;
};

class DomNodeList final : public PlatformObject<DomNodeList, IXMLDOMNodeList> {
 public:
  // The list is a snapshot: nodes added later do not appear, and a node removed later stays in it,
  // kept by the tree.
  DomNodeList(DomTreeRef tree, std::vector<xmlNodePtr> nodes) : tree_(std::move(tree)), nodes_(std::move(nodes)) {}

  HRESULT get_item(LONG index, IXMLDOMNode** node) override {
    if (!node) return E_POINTER;
    *node = nullptr;
    // An index outside the list is no error: the caller gets S_FALSE and a null node. The sign is
    // tested before the cast, which would turn -1 into a huge index.
    if (index < 0 || size_t(index) >= nodes_.size()) return S_FALSE;
    *node = WrapDomNode(tree_, nodes_[size_t(index)]);
    return *node ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT get_length(LONG* length) override {
    if (!length) return E_POINTER;
    *length = LONG(nodes_.size());
    return S_OK;
  }

 private:
  DomTreeRef tree_;
  std::vector<xmlNodePtr> nodes_;
};

// Shared ending of the calls that return one node: S_FALSE with null when there is none, so a
// caller can tell the end of a list from a failure. `out` must not be null.
HRESULT HandOutNode(const DomTreeRef& tree, xmlNodePtr node, IXMLDOMNode** out) {
  *out = nullptr;
  if (!node) return S_FALSE;
  *out = WrapDomNode(tree, node);
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT HandOutText(std::string_view utf8, BSTR* out) {
  *out = DomBstr(utf8);
  // A null BSTR stands for an empty string, so null is a failure only when there was text to copy.
  return *out || utf8.empty() ? S_OK : E_OUTOFMEMORY;
}

std::string QualifiedName(const xmlChar* prefix, const xmlChar* name) {
  std::string text = prefix ? std::string(Chars(prefix)) + ":" : std::string();
  return text + Chars(name);
}

// The element levels from `node` up to the top of its tree, `node` included when it is an element.
int LevelsAbove(xmlNodePtr node) {
  int levels = 0;
  for (; node; node = node->parent)
    if (node->type == XML_ELEMENT_NODE) ++levels;
  return levels;
}

// The element levels of the subtree `top` (0 when it is no element), walked without recursion.
int SubtreeLevels(xmlNodePtr top) {
  // For <a><b><c/></b><d/></a>: b makes level 2 and c level 3; climbing back to b gives 2, d is
  // visited at 2, and the climb from d ends at a, returning 3.
  if (top->type != XML_ELEMENT_NODE) return 0;
  int deepest = 1, level = 1;
  for (xmlNodePtr node = top;;) {
    if (xmlNodePtr child = xmlFirstElementChild(node)) {
      node = child;
      deepest = std::max(deepest, ++level);
      continue;
    }
    // Climbs until a sibling is left to visit. The test against `top` comes first, so the walk
    // never moves on to the siblings of `top`.
    while (node != top && !xmlNextElementSibling(node)) {
      node = node->parent;
      --level;
    }
    if (node == top) return deepest;
    node = xmlNextElementSibling(node);
  }
}

bool IsDeclaration(xmlNodePtr node) { return node->type == XML_PI_NODE && xmlStrEqual(node->name, XmlChars("xml")); }

// Whether `child`, linked into `parent` before `before` (null: at the end), stands where the parser
// reads it: no text directly under a document; a declaration only as the first child of a document,
// and only one; nothing before a document's declaration.
bool StandsWhereParsed(xmlNodePtr parent, xmlNodePtr child, xmlNodePtr before) {
  // Under an element or a fragment any node passes but a declaration.
  if (parent->type != XML_DOCUMENT_NODE) return !IsDeclaration(child);
  if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) return false;
  xmlNodePtr first = parent->children == child ? child->next : parent->children;  // the first but child
  // Other nodes may go anywhere but in front of the declaration. With children [declaration,
  // root], a comment before root or at the end passes, and one before the declaration fails.
  if (!IsDeclaration(child)) return !(first && IsDeclaration(first) && before == first);
  for (xmlNodePtr other = parent->children; other; other = other->next)
    if (other != child && IsDeclaration(other)) return false;
  // A declaration must become the first child. In an empty document `first` and `before` are both
  // null, so appending it passes.
  return before == first;
}

// The node behind an interface pointer of this component, of `tree`; null otherwise.
xmlNodePtr NodeOfTree(const DomTreeRef& tree, IUnknown* object) {
  // The private interface IID_IDomNodeAccess tells this component's nodes from foreign objects,
  // and the tree comparison turns away nodes of another document, which must not be linked into
  // this one.
  if (!object) return nullptr;
  IDomNodeAccess* access = nullptr;
  if (FAILED(object->QueryInterface(IID_IDomNodeAccess, reinterpret_cast<void**>(&access)))) return nullptr;
  xmlNodePtr node = access->Tree() == tree ? access->RawNode() : nullptr;
  // The raw pointer outlives this release because the tree, not the node object, owns the node.
  access->Release();
  return node;
}

}  // namespace

IXMLDOMNode* WrapDomNode(const DomTreeRef& tree, xmlNodePtr node) {
  return static_cast<IXMLDOMNode*>(DomNode::Create(tree, node));
}

// Compares names as written, prefix included, not by namespace address: "p:a" and "q:a" differ
// even when both prefixes mean the same namespace. Namespace declarations are kept apart by
// libxml2 and are not found here.
xmlAttrPtr DomNode::FindAttribute(const std::string& qualifiedName) const {
  for (xmlAttrPtr attribute = node_->properties; attribute; attribute = attribute->next)
    if (QualifiedName(attribute->ns ? attribute->ns->prefix : nullptr, attribute->name) == qualifiedName)
      return attribute;
  return nullptr;
}

int DomNode::AttributeCount() const {
  int count = 0;
  for (xmlAttrPtr attribute = node_->properties; attribute; attribute = attribute->next) ++count;
  return count;
}

HRESULT DomNode::getAttribute(BSTR name, VARIANT* value) try {
  if (!value) return E_POINTER;
  VariantInit(value);
  // Set before the lookup, so a missing attribute gives VT_NULL with S_FALSE. The type becomes
  // VT_BSTR after the string exists, so a failed allocation never leaves a variant that claims to
  // hold one.
  value->vt = VT_NULL;
  xmlAttrPtr attribute = FindAttribute(DomUtf8(name));
  if (!attribute) return S_FALSE;
  xmlChar* text = xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(attribute));
  value->bstrVal = DomBstr(text ? Chars(text) : "");
  xmlFree(text);
  if (!value->bstrVal) return E_OUTOFMEMORY;
  value->vt = VT_BSTR;
  return S_OK;
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

HRESULT DomNode::setAttribute(BSTR name, VARIANT value) try {
  const std::string qualified = DomUtf8(name);
  if (qualified.empty() || qualified.size() > kMaxDomNameBytes || !IsDomText(DomText(name)) ||
      xmlValidateQName(XmlChars(qualified.c_str()), 0) != 0)
    return E_INVALIDARG;
  const size_t colon = qualified.find(':');
  const std::string prefix = colon == std::string::npos ? std::string() : qualified.substr(0, colon);
  // Namespace declarations are not attributes in libxml2's tree, so they cannot be set this way.
  if (qualified == "xmlns" || prefix == "xmlns") return E_INVALIDARG;
  xmlNsPtr ns = nullptr;
  if (!prefix.empty()) {
    // The prefix must be declared on this element or above it: "p:size" needs a namespace bound to
    // p here, and is then stored as that namespace with the local name "size".
    ns = xmlSearchNs(tree_->doc, node_, XmlChars(prefix.c_str()));
    if (!ns) return E_INVALIDARG;
  }
  VARIANT text;
  VariantInit(&text);
  // Numbers and other convertible values are accepted: the integer 5 is stored as "5".
  if (FAILED(VariantChangeType(&text, &value, 0, VT_BSTR))) return E_FAIL;
  const bool writable =
      IsWritableDomText(DomText(text.bstrVal), XML_ATTRIBUTE_NODE);
  // Copied before VariantClear frees the string.
  const std::string utf8 = DomUtf8(text.bstrVal);
  VariantClear(&text);
  // The limit applies to new names alone, so an element that is already full can still have its
  // existing attributes changed.
  if (!writable || (!FindAttribute(qualified) && AttributeCount() >= kMaxDomAttributes)) return E_INVALIDARG;
  const std::string local = colon == std::string::npos ? qualified : qualified.substr(colon + 1);
  if (!xmlSetNsProp(node_, ns, XmlChars(local.c_str()), XmlChars(utf8.c_str()))) return E_OUTOFMEMORY;
  ++tree_->changes;
  return S_OK;
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

HRESULT DomNode::removeAttribute(BSTR name) try {
  // Removing an attribute that does not exist also succeeds. The removed one stays in the detached
  // set for objects that a selection may have handed out for it.
  if (xmlAttrPtr attribute = FindAttribute(DomUtf8(name))) tree_->Detach(reinterpret_cast<xmlNodePtr>(attribute));
  return S_OK;
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

namespace {

// Joins each run of neighbouring text nodes into its first node and drops empty ones: "a", "", "b"
// become one node "ab". A character data section or any other node ends the run. Goes through all
// descendants.
void NormalizeBelow(DomTree& tree, xmlNodePtr node) {
  for (xmlNodePtr child = node->children; child;) {
    xmlNodePtr next = child->next;
    if (child->type == XML_TEXT_NODE) {
      while (next && next->type == XML_TEXT_NODE) {
        xmlNodeAddContent(child, next->content);
        xmlNodePtr merged = next;
        // Has to move on before Detach, which clears the merged node's links.
        next = next->next;
        tree.Detach(merged);
      }
      if (!child->content || !*child->content) tree.Detach(child);
    } else if (child->type == XML_ELEMENT_NODE) {
      NormalizeBelow(tree, child);
    }
    child = next;
  }
}

}  // namespace

HRESULT DomNode::normalize() try {
  NormalizeBelow(*tree_, node_);
  return S_OK;
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

namespace domnode {

HRESULT Name(xmlNodePtr node, BSTR* name) try {
  if (!name) return E_POINTER;
  switch (node->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE:
      // Attributes can be read through xmlNode here because xmlAttr has the same layout up to and
      // including ns.
      return HandOutText(QualifiedName(node->ns ? node->ns->prefix : nullptr, node->name), name);
    case XML_TEXT_NODE: return HandOutText("#text", name);
    case XML_CDATA_SECTION_NODE: return HandOutText("#cdata-section", name);
    case XML_COMMENT_NODE: return HandOutText("#comment", name);
    case XML_DOCUMENT_NODE: return HandOutText("#document", name);
    case XML_DOCUMENT_FRAG_NODE: return HandOutText("#document-fragment", name);
    // For an instruction this is its target.
    default: return HandOutText(node->name ? Chars(node->name) : "", name);
  }
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

HRESULT Type(xmlNodePtr node, DOMNodeType* type) {
  if (!type) return E_POINTER;
  switch (node->type) {
    // libxml2 numbers its DTD node 14 while the DOM number for a document type is 10, so it needs
    // a case of its own. The types listed next have the same number in both.
    case XML_DTD_NODE: *type = NODE_DOCUMENT_TYPE; break;
    case XML_ELEMENT_NODE: case XML_ATTRIBUTE_NODE: case XML_TEXT_NODE: case XML_CDATA_SECTION_NODE:
    case XML_ENTITY_REF_NODE: case XML_ENTITY_NODE: case XML_PI_NODE: case XML_COMMENT_NODE:
    case XML_DOCUMENT_NODE: case XML_DOCUMENT_FRAG_NODE: case XML_NOTATION_NODE:
      *type = DOMNodeType(node->type);
      break;
    default: *type = NODE_INVALID;
  }
  return S_OK;
}

HRESULT Parent(const DomTreeRef& tree, xmlNodePtr node, IXMLDOMNode** parent) {
  if (!parent) return E_POINTER;
  return HandOutNode(tree, node->type == XML_DOCUMENT_NODE ? nullptr : node->parent, parent);
}

HRESULT Children(const DomTreeRef& tree, xmlNodePtr node, IXMLDOMNodeList** children) try {
  if (!children) return E_POINTER;
  *children = nullptr;
  std::vector<xmlNodePtr> nodes;
  for (xmlNodePtr child = node->children; child; child = child->next) nodes.push_back(child);
  *children = DomNodeList::Create(tree, std::move(nodes));
  return *children ? S_OK : E_OUTOFMEMORY;
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

HRESULT FirstChild(const DomTreeRef& tree, xmlNodePtr node, IXMLDOMNode** child) {
  if (!child) return E_POINTER;
  return HandOutNode(tree, node->children, child);
}

HRESULT NextSibling(const DomTreeRef& tree, xmlNodePtr node, IXMLDOMNode** sibling) {
  if (!sibling) return E_POINTER;
  return HandOutNode(tree, node->type == XML_DOCUMENT_NODE ? nullptr : node->next, sibling);
}

// Checks come before any relinking, so a refused call leaves the tree as it was. A child that
// already has a parent is moved.
HRESULT InsertBefore(const DomTreeRef& tree, xmlNodePtr node, IXMLDOMNode* newChild, const VARIANT& ref,
                     IXMLDOMNode** out) try {
  if (out) *out = nullptr;
  if (!newChild) return E_INVALIDARG;
  xmlNodePtr child = NodeOfTree(tree, newChild);
  if (!child || child->type == XML_DOCUMENT_NODE || child->type == XML_ATTRIBUTE_NODE) return E_INVALIDARG;
  xmlNodePtr before = nullptr;
  // A variant holding a null interface pointer counts as no reference, and the child goes to the
  // end.
  if ((ref.vt == VT_UNKNOWN || ref.vt == VT_DISPATCH) && ref.punkVal) {
    before = NodeOfTree(tree, ref.punkVal);
    if (!before || before->parent != node) return E_INVALIDARG;
  } else if (ref.vt != VT_EMPTY && ref.vt != VT_NULL && ref.vt != VT_UNKNOWN && ref.vt != VT_DISPATCH) {
    return E_INVALIDARG;
  }
  if (node->type != XML_ELEMENT_NODE && node->type != XML_DOCUMENT_NODE && node->type != XML_DOCUMENT_FRAG_NODE)
    return E_FAIL;
  // Starts at `node` itself, so a node can be put neither into itself nor below one of its own
  // descendants; either would make a cycle.
  for (xmlNodePtr up = node; up; up = up->parent)
    if (up == child) return E_FAIL;
  // Counts the depth the tree would reach: a parent at level 3 and a child with 2 levels of its
  // own give 5. The bound matters to recursive walks such as NormalizeBelow and SerializeDomNode's
  // save.
  if (child->type == XML_ELEMENT_NODE && LevelsAbove(node) + SubtreeLevels(child) > kMaxDomDepth) return E_INVALIDARG;
  if (!StandsWhereParsed(node, child, before)) return E_INVALIDARG;
  // A document has one root element; moving the present root among its siblings is still allowed.
  if (node->type == XML_DOCUMENT_NODE && child->type == XML_ELEMENT_NODE) {
    for (xmlNodePtr other = node->children; other; other = other->next)
      if (other->type == XML_ELEMENT_NODE && other != child) return E_FAIL;
  }
  // The node is where it was asked to be. Link must not see this case, as it would make the node
  // its own neighbour.
  if (before == child) return out ? HandOutNode(tree, child, out) : S_OK;
  tree->Link(node, child, before);
  return out ? HandOutNode(tree, child, out) : S_OK;
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

HRESULT RemoveChild(const DomTreeRef& tree, xmlNodePtr node, IXMLDOMNode* child, IXMLDOMNode** out) try {
  if (out) *out = nullptr;
  xmlNodePtr raw = NodeOfTree(tree, child);
  // An attribute has its element as parent as well, so the parent test alone would let it through.
  if (!raw || raw->parent != node || raw->type == XML_ATTRIBUTE_NODE) return E_INVALIDARG;
  tree->Detach(raw);
  // The removed subtree stays with the tree and can be inserted again, which takes it back out of
  // the detached set.
  return out ? HandOutNode(tree, raw, out) : S_OK;
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

HRESULT HasChildren(xmlNodePtr node, VARIANT_BOOL* has) {
  if (!has) return E_POINTER;
  *has = node->children ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT GetText(xmlNodePtr node, BSTR* text) try {
  if (!text) return E_POINTER;
  // The text of all descendants joined in document order for an element; the string is a copy that
  // has to be released with xmlFree.
  xmlChar* content = xmlNodeGetContent(node);
  const HRESULT hr = HandOutText(content ? Chars(content) : "", text);
  xmlFree(content);
  return hr;
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

HRESULT PutText(const DomTreeRef& tree, xmlNodePtr node, BSTR text) try {
  const std::u16string_view view = DomText(text);
  switch (node->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE: {
      if (!IsWritableDomText(view, node->type == XML_ATTRIBUTE_NODE ? XML_ATTRIBUTE_NODE : XML_TEXT_NODE))
        return E_INVALIDARG;
      const std::string utf8 = DomUtf8(text);
      // Made before the old children are detached, so running out of memory leaves the old content
      // in place. xmlNewDocText takes the string literally: "a&b" needs no escaping. Empty text
      // leaves the node without children.
      xmlNodePtr replacement = nullptr;
      if (!utf8.empty()) {
        replacement = xmlNewDocText(tree->doc, XmlChars(utf8.c_str()));
        if (!replacement) return E_OUTOFMEMORY;
      }
      while (node->children) tree->Detach(node->children);
      if (replacement) tree->Link(node, replacement, nullptr);
      ++tree->changes;
      return S_OK;
    }
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE: {
      // The order matters: the first test refuses "?>" in an instruction, which IsDeclarationData
      // relies on. A section follows the rules of text, plus a ban on the "]]>" that would end it.
      if (!IsWritableDomText(view, node->type == XML_CDATA_SECTION_NODE ? XML_TEXT_NODE : node->type) ||
          (node->type == XML_CDATA_SECTION_NODE && view.find(u"]]>") != view.npos) ||
          (IsDeclaration(node) && !IsDeclarationData(view)))
        return E_INVALIDARG;
      xmlNodeSetContent(node, XmlChars(DomUtf8(text).c_str()));
      ++tree->changes;
      return S_OK;
    }
    default: return E_FAIL;
  }
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

HRESULT GetXml(xmlNodePtr node, BSTR* xml) try {
  if (!xml) return E_POINTER;
  return HandOutText(SerializeDomNode(node), xml);
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

namespace {

bool IsSimpleNameChar(unsigned char c, bool first) {
  // Bytes from 0x80 up are parts of non-ASCII characters in UTF-8 and are passed on whole. A colon
  // is not accepted, which sends prefixed names to XPath.
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80) return true;
  return !first && ((c >= '0' && c <= '9') || c == '-' || c == '.');
}

// Selects a plain path ("a/b[2]/c": names without prefix, each with an optional index counted from
// 0) by walking the children, as XPath would select it; false for any other pattern.
bool SelectPlainPath(xmlNodePtr from, std::string_view pattern, std::vector<xmlNodePtr>* found) {
  struct Step {
    std::string name;
    long index = -1;
  };
  std::vector<Step> steps;
  size_t i = 0;
  // The bound includes the end of the pattern so that "a/" and the empty pattern enter the loop
  // once more, find no name and return false.
  while (i <= pattern.size()) {
    Step step;
    const size_t start = i;
    while (i < pattern.size() && IsSimpleNameChar(static_cast<unsigned char>(pattern[i]), i == start)) ++i;
    if (i == start) return false;
    step.name.assign(pattern.substr(start, i - start));
    if (i < pattern.size() && pattern[i] == '[') {
      // At most nine digits are read, which keeps the index within a 32-bit long. With a tenth
      // digit the next character is not "]", and the pattern is left to XPath.
      size_t digits = ++i;
      long index = 0;
      while (i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9' && i - digits < 9) index = index * 10 + (pattern[i++] - '0');
      if (i == digits || i >= pattern.size() || pattern[i] != ']') return false;
      step.index = index;
      ++i;
    }
    steps.push_back(std::move(step));
    if (i == pattern.size()) break;
    if (pattern[i] != '/') return false;
    ++i;
  }
  // Holds the nodes matched so far; each step replaces them with their matching children. The
  // nodes stay distinct and in document order because the parents are.
  std::vector<xmlNodePtr> current{from}, next;
  for (const Step& step : steps) {
    next.clear();
    for (xmlNodePtr parent : current) {
      // Counted anew for each parent: "a/b[0]" selects the first b of every a, not the first b
      // overall.
      long seen = 0;
      for (xmlNodePtr child = parent->children; child; child = child->next) {
        // A name without a prefix matches elements in no namespace, as in XPath 1.0, so an element
        // under a default namespace is passed over.
        if (child->type != XML_ELEMENT_NODE || child->ns || !xmlStrEqual(child->name, XmlChars(step.name.c_str())))
          continue;
        if (step.index < 0) {
          // The count before this match is compared, so index 2 takes the third matching child.
          next.push_back(child);
        } else if (seen++ == step.index) {
          next.push_back(child);
          break;
        }
      }
    }
    current.swap(next);
  }
  *found = std::move(current);
  return true;
}

}  // namespace

HRESULT Select(const DomTreeRef& tree, xmlNodePtr node, BSTR pattern, IXMLDOMNodeList** result) try {
  if (!result) return E_POINTER;
  *result = nullptr;
  const std::string text = DomUtf8(pattern);
  std::string xpath;
  // Runs for plain paths too, so the limits and the bracket checks apply whichever way the pattern
  // is then evaluated.
  switch (TranslatePattern(text, &xpath)) {
    case PatternTranslation::kDone: break;
    case PatternTranslation::kMalformed: return E_FAIL;
    default: return E_INVALIDARG;
  }
  if (xpath.empty()) return E_FAIL;
  std::vector<xmlNodePtr> plain;
  if (node->type == XML_ELEMENT_NODE || node->type == XML_DOCUMENT_NODE) {
    if (SelectPlainPath(node, text, &plain)) {
      *result = DomNodeList::Create(tree, std::move(plain));
      return *result ? S_OK : E_OUTOFMEMORY;
    }
  }
  xmlXPathContextPtr context = tree->SelectionContext();
  if (!context) return E_OUTOFMEMORY;
  context->node = node;
  // The context is reused and its operation count carries over, so both are set before each
  // evaluation. Otherwise earlier selections would use up the budget of this one.
  context->opLimit = kDomSelectionBudget;
  context->opCount = 0;
  xmlXPathObjectPtr found = xmlXPathEvalExpression(XmlChars(xpath.c_str()), context);
  // Cleared so that the kept context does not hold on to a node between selections.
  context->node = nullptr;
  if (!found || found->type != XPATH_NODESET) {
    xmlXPathFreeObject(found);
    // Tells a used-up budget, E_ABORT, from a bad expression or one with another kind of result,
    // such as count(a), which gives a number.
    return context->opCount >= context->opLimit ? E_ABORT : E_FAIL;
  }
  std::vector<xmlNodePtr> nodes;
  if (found->nodesetval)
    for (int i = 0; i < found->nodesetval->nodeNr; ++i) {
      xmlNodePtr n = found->nodesetval->nodeTab[i];
      // Namespace entries are copies owned by the node set and freed with it, not nodes of the
      // tree, so they cannot be wrapped.
      if (n->type != XML_NAMESPACE_DECL) nodes.push_back(n);
    }
  // Frees the result set but not the tree nodes it listed, so the collected pointers remain valid.
  xmlXPathFreeObject(found);
  *result = DomNodeList::Create(tree, std::move(nodes));
  return *result ? S_OK : E_OUTOFMEMORY;
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

}  // namespace domnode
