// XmlPropertySet: element paths, the creation of missing elements, writes, counts and deletes.
#include <string>
#include <vector>

#include "com/error_manager.h"
#include "metadata/xml_attachments.h"
#include "metadata/xml_property_set.h"
#include "ole/bstr.h"
#include "ole/safearray.h"
#include "system/text.h"
#include "wendle/bstring.h"
#include "wendle/variant.h"
#include "xmldom/xmldom_pattern.h"

namespace {

constexpr char16_t kSyncAttribute[] = u"Sync";
// Temporary text of the elements mode 3 adds. It lets SelectForWrite tell them from older elements
// at the same path, and is cleared there before the write goes on.
constexpr char16_t kNewMarker[] = u"__NEW__";

// A null BSTR reads as empty text. The length comes from the BSTR itself, so embedded null
// characters are kept.
std::u16string_view TextOfBstr(BSTR text) { return {text ? text : u"", SysStringLen(text)}; }

// Splits `path` at its first "/" outside brackets and quoted literals.
void SplitFirstStep(std::u16string_view path, std::u16string_view* head, std::u16string_view* rest) {
  // Splitting a[b/c="x/y"]/d gives the head a[b/c="x/y"] and the rest d. Quotes are tested before
  // brackets, so a bracket inside a literal does not change the depth.
  int depth = 0;
  char16_t quote = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    const char16_t c = path[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == u'"' || c == u'\'') {
      quote = c;
    } else if (c == u'[') {
      ++depth;
    } else if (c == u']') {
      --depth;
    } else if (c == u'/' && depth == 0) {
      *head = path.substr(0, i);
      *rest = path.substr(i + 1);
      return;
    }
  }
  *head = path;
  *rest = {};
}

InterfacePtr<IXMLDOMElement> AsElement(IXMLDOMNode* node) {
  return InterfacePtr<IXMLDOMElement>::ConstructQuery(node);
}

// Raises the error information along with the code; callers return the result as their own answer.
HRESULT Refuse(const std::string& detail) {
  return ReportError(E_INVALIDARG, &IID_IMetadataElements, Utf8ToUtf16(detail).c_str());
}

// True when `node` is the root element: an element whose parent is the document.
HRESULT IsRootElement(IXMLDOMNode* node, bool* root) {
  *root = false;
  DOMNodeType type = NODE_INVALID;
  InterfacePtr<IXMLDOMNode> parent;
  HRESULT hr = node->get_nodeType(&type);
  // A node that is no element, or one without a parent, is not the root: *root stays false and the
  // answer is a success code.
  if (FAILED(hr) || type != NODE_ELEMENT || FAILED(hr = node->get_parentNode(parent.Reset())) || !parent) return hr;
  if (FAILED(hr = parent->get_nodeType(&type))) return hr;
  *root = type == NODE_DOCUMENT;
  return S_OK;
}

// A value the document can hold as an attribute's.
bool IsAttributeValue(std::u16string_view value) {
  // The bound counts UTF-8 bytes, not UTF-16 units: "é" is one unit but two bytes.
  size_t bytes = 0;
  return IsDomText(value) && Utf8LengthStrict(value, &bytes) && bytes <= kMaxDomValueBytes;
}

}  // namespace

bool IsSelectionBound(HRESULT hr) { return hr == E_INVALIDARG || hr == E_ABORT; }

std::u16string XmlPropertySet::Expression(BSTR path, bool absoluteAllowed) const {
  const std::u16string_view text = TextOfBstr(path);
  if (absoluteAllowed && text.starts_with(u'/')) return std::u16string(text);
  // With the root "metadata", the path "Vorn/ModDate" becomes "metadata/Vorn/ModDate". The root's
  // name has to lead because Select starts at the document node, one level above the root element.
  return rootName_ + u"/" + std::u16string(text);
}

HRESULT XmlPropertySet::Select(const std::u16string& expression, InterfacePtr<IXMLDOMNodeList>* list,
                               LONG* count) const {
  return SelectFrom(documentNode_.Get(), expression, list, count);
}

HRESULT XmlPropertySet::SelectFrom(IXMLDOMNode* from, const std::u16string& pattern,
                                   InterfacePtr<IXMLDOMNodeList>* list, LONG* count) {
  *count = 0;
  // The node is null until a first document is installed.
  if (!from) return E_FAIL;
  HRESULT hr = from->selectNodes(BString(pattern.c_str()), list->Reset());
  // E_INVALIDARG and E_ABORT are taken as the selection's bounds and get error information; other
  // failures pass through without any.
  if (hr == E_INVALIDARG)
    return Refuse("the path is longer than " + std::to_string(kMaxDomPatternBytes) + " bytes or nests brackets deeper than " +
                  std::to_string(kMaxDomPatternNesting));
  if (hr == E_ABORT)
    return ReportError(E_ABORT, &IID_IMetadataElements,
                       Utf8ToUtf16("the path takes more than " + std::to_string(kDomSelectionBudget) +
                                   " operations to evaluate")
                           .c_str());
  if (FAILED(hr)) return hr;
  if (!*list) return E_FAIL;
  return (*list)->get_length(count);
}

// Works level by level: `parents` holds the elements reached so far, and each of them gets its own
// run of the next step. With two "a" elements and no "b", the path "m/a/b" therefore makes a "b"
// under both. `made` records the new elements in order of creation for the way back after a
// failure.
HRESULT XmlPropertySet::CreatePath(std::u16string_view path, bool alwaysAdd) {
  // The steps, at most as many as the document has levels: each step makes a level.
  std::vector<std::u16string_view> steps;
  for (std::u16string_view rest = path; !rest.empty();) {
    std::u16string_view head;
    // `rest` is passed by value, so it can be overwritten by the same call. A "/" at the end of
    // the path adds no step, because the empty rest ends the loop.
    SplitFirstStep(rest, &head, &rest);
    steps.push_back(head);
    if (steps.size() > size_t(kMaxDomDepth))
      return Refuse("the path has more than " + std::to_string(kMaxDomDepth) + " steps");
  }
  // Step by step over every element the leading steps reach; what a failed step leaves goes again.
  std::vector<InterfacePtr<IXMLDOMNode>> parents{documentNode_}, next, made;
  HRESULT hr = S_OK;
  for (size_t i = 0; i < steps.size() && SUCCEEDED(hr); ++i) {
    const bool last = i + 1 == steps.size();
    next.clear();
    for (size_t p = 0; p < parents.size() && SUCCEEDED(hr); ++p)
      hr = CreateStep(parents[p].Get(), steps[i], alwaysAdd && last, last ? nullptr : &next, &made);
    parents.swap(next);
  }
  if (FAILED(hr)) {
    // Backwards, so that an element goes before the parent made for it. Failures to remove are
    // ignored, and hr keeps the cause.
    for (auto element = made.rbegin(); element != made.rend(); ++element) {
      InterfacePtr<IXMLDOMNode> parent;
      if (SUCCEEDED((*element)->get_parentNode(parent.Reset())) && parent) parent->removeChild(element->Get(), nullptr);
    }
  }
  return hr;
}

HRESULT XmlPropertySet::CreateStep(IXMLDOMNode* parent, std::u16string_view step, bool addAlways,
                                   std::vector<InterfacePtr<IXMLDOMNode>>* next,
                                   std::vector<InterfacePtr<IXMLDOMNode>>* made) {
  InterfacePtr<IXMLDOMNodeList> list;
  LONG n = 0;
  // The whole step, predicate included, is matched under this one parent only.
  HRESULT hr = SelectFrom(parent, std::u16string(step), &list, &n);
  if (FAILED(hr)) return hr;
  InterfacePtr<IXMLDOMNode> element;
  if (n == 0 || addAlways) {
    // Only the name before the first "[" is used: the step "a[2]" makes a plain "a" appended as
    // the last child, whatever the predicate asks for.
    const std::u16string name(step.substr(0, step.find(u'[')));
    VARIANT type;
    VariantInit(&type);
    type.vt = VT_I4;
    type.lVal = NODE_ELEMENT;
    hr = document_->createNode(type, BString(name.c_str()), nullptr, element.Reset());
    if (hr == E_INVALIDARG)
      return Refuse("a step of the path names no element: an XML name of at most " + std::to_string(kMaxDomNameBytes) +
                    " bytes");
    if (FAILED(hr)) return hr;
    if (!element) return E_FAIL;
    // The marker is set before the element joins the document, so a failure here leaves the tree
    // untouched.
    if (addAlways && FAILED(hr = element->put_text(BString(kNewMarker)))) return hr;
    if (FAILED(hr = parent->appendChild(element.Get(), nullptr))) return hr;
    // Recorded only once attached, since CreatePath undoes its work by removing these elements
    // from their parents.
    made->push_back(element);
  }
  if (!next) return S_OK;
  // addAlways comes only with the last step, where `next` is null, so the next step starts either
  // from the existing matches or from the one new element.
  for (LONG i = 0; i < n; ++i) {
    InterfacePtr<IXMLDOMNode> node;
    if (FAILED(hr = list->get_item(i, node.Reset()))) return hr;
    if (node) next->push_back(std::move(node));
  }
  if (element) next->push_back(std::move(element));
  return S_OK;
}

// For kind 0 the value must already be a BSTR, which SetElement ensures by converting it. Kind 2
// sets an attribute and leaves the element's text as it is; kinds outside 0 to 4 write nothing and
// succeed.
HRESULT XmlPropertySet::WriteNode(IXMLDOMNode* node, const VARIANT& value, LONG kind) {
  switch (kind) {
    case 0: return node->put_text(value.bstrVal);
    case 2: {
      InterfacePtr<IXMLDOMElement> element = AsElement(node);
      if (!element) return E_FAIL;
      return SetTextAttribute(element.Get(), u"VornPropertyType", u"Link");
    }
    case 1:
    case 3:
    case 4: {
      InterfacePtr<IXMLDOMElement> element = AsElement(node);
      if (!element) return E_FAIL;
      return WriteAttachment(document_.Get(), element.Get(), value, kind);
    }
    default: return S_OK;
  }
}

HRESULT XmlPropertySet::SelectForWrite(BSTR path, LONG mode, bool markNew, InterfacePtr<IXMLDOMNodeList>* list,
                                       LONG* count) {
  const std::u16string expression = Expression(path, false);
  HRESULT hr = Select(expression, list, count);
  if (FAILED(hr)) return hr;
  // S_FALSE is a success code, so callers have to compare with S_OK; a FAILED test would let them
  // go on to write.
  if ((mode == 1 && *count > 0) || (mode == 2 && *count == 0)) return S_FALSE;
  if (*count > 0 && mode != 3) return S_OK;
  if (FAILED(hr = CreatePath(expression, mode == 3))) return hr;
  // In mode 3 the path may select older elements too, so a predicate on the marker text narrows it
  // to the new ones. In the other modes creation happens only when nothing was selected, so the
  // plain path is enough.
  const std::u16string reselect =
      mode == 3 ? expression + u"[. = " + Utf8ToUtf16(QuotePatternLiteral(Utf16ToUtf8(kNewMarker))) + u"]"
                : expression;
  if (FAILED(hr = Select(reselect, list, count))) return hr;
  // A created element need not satisfy the path's predicate. With a single "a" present, "a[3]"
  // adds a second one at index 1, and the path still selects nothing.
  if (*count == 0) return E_FAIL;
  for (LONG i = 0; i < *count; ++i) {
    InterfacePtr<IXMLDOMNode> node;
    if (FAILED(hr = (*list)->get_item(i, node.Reset())) || !node) return FAILED(hr) ? hr : E_FAIL;
    // Takes the marker away; left in place, it would make a later mode 3 write at this path select
    // these elements again.
    if (FAILED(hr = node->put_text(nullptr))) return hr;
    if (!markNew) continue;
    InterfacePtr<IXMLDOMElement> element = AsElement(node.Get());
    if (!element) return E_FAIL;
    // Without this mark, SetElement would skip the element just created whenever sync marking is
    // off, and the synchroniser's value would be lost.
    if (FAILED(hr = SetTextAttribute(element.Get(), kSyncAttribute, u"TRUE"))) return hr;
  }
  return S_OK;
}

// Checks the value completely before SelectForWrite, because that call may already create
// elements; a value of the wrong type or with forbidden characters thus leaves the document alone.
// After that, the "Sync" attribute decides node by node whether a synchroniser may write, while a
// user's write goes through regardless.
HRESULT XmlPropertySet::SetElement(BSTR path, VARIANT value, LONG kind, LONG mode,
                                   VARIANT_BOOL synchronizerWrite) try {
  if (!document_) return E_FAIL;
  // 1. The value by kind; kind 0 writes text.
  Variant text;
  const VARIANT* written = &value;
  switch (kind) {
    case 0:
      if (value.vt != VT_BSTR) {
        // Other types are written as their text: the integer 5 becomes "5". A value without a text
        // form, such as an array, is refused.
        if (FAILED(VariantChangeType(&text, &value, 0, VT_BSTR)) || text.vt != VT_BSTR) return E_INVALIDARG;
        written = &text;
      }
      break;
    case 1:
      if (value.vt != VT_BSTR) return E_INVALIDARG;
      break;
    case 3:
      if (value.vt != VT_UNKNOWN && value.vt != VT_DISPATCH) return E_INVALIDARG;
      break;
    case 4:
      if (value.vt != VT_BSTR && value.vt != VT_UNKNOWN && value.vt != VT_DISPATCH) return E_INVALIDARG;
      break;
    default: break;
  }
  if (kind == 0 && !IsDomText(TextOfBstr(written->bstrVal)))
    return Refuse("the value holds a character an XML document cannot hold");
  // 2.-4. Select, decide by mode, create.
  InterfacePtr<IXMLDOMNodeList> list;
  LONG n = 0;
  HRESULT hr = SelectForWrite(path, mode, synchronizerWrite != VARIANT_FALSE, &list, &n);
  // Also hands S_FALSE to the caller when the mode leaves nothing to write.
  if (hr != S_OK) return hr;

  // 5. Write every selected node the sync marks allow.
  for (LONG i = 0; i < n; ++i) {
    InterfacePtr<IXMLDOMNode> node;
    if (FAILED(hr = list->get_item(i, node.Reset())) || !node) return FAILED(hr) ? hr : E_FAIL;
    InterfacePtr<IXMLDOMElement> element = AsElement(node.Get());
    if (!element) return E_FAIL;
    if (synchronizerWrite) {
      // With marking on, a synchroniser's write claims every selected element. With marking off,
      // it reaches only elements that still carry the mark, so what a user has written since
      // stays.
      if (syncMarking_) {
        if (FAILED(hr = SetTextAttribute(element.Get(), kSyncAttribute, u"TRUE"))) return hr;
      } else {
        VARIANT mark;
        VariantInit(&mark);
        if (FAILED(hr = element->getAttribute(BString(kSyncAttribute), &mark))) return hr;
        // Only the exact text "TRUE" counts; a missing attribute or other spelling leaves the
        // element unmarked.
        const bool marked = mark.vt == VT_BSTR && TextOfBstr(mark.bstrVal) == u"TRUE";
        VariantClear(&mark);
        // Skipping is no failure: the call can answer S_OK without having written any element.
        if (!marked) continue;
      }
    } else if (FAILED(hr = element->removeAttribute(BString(kSyncAttribute)))) {
      return hr;
    }
    if (FAILED(hr = WriteNode(node.Get(), *written, kind))) return hr;
  }
  return S_OK;
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

HRESULT XmlPropertySet::SetElementAttribute(BSTR path, BSTR attributeName, VARIANT value, LONG mode) try {
  if (!document_) return E_FAIL;
  Variant text;
  const VARIANT* written = &value;
  // If the conversion fails, the original value is kept and the element's setAttribute decides
  // about it.
  if (value.vt != VT_BSTR && SUCCEEDED(VariantChangeType(&text, &value, 0, VT_BSTR))) written = &text;
  const std::u16string_view name = TextOfBstr(attributeName);
  if (!IsPatternName(Utf16ToUtf8(name)) || name.size() > kMaxDomNameBytes)
    return Refuse("the attribute name is no XML name of at most " + std::to_string(kMaxDomNameBytes) + " bytes");
  if (written->vt == VT_BSTR && !IsAttributeValue(TextOfBstr(written->bstrVal)))
    return Refuse("the value holds a character an XML document cannot hold, or more than " +
                  std::to_string(kMaxDomValueBytes) + " bytes");
  InterfacePtr<IXMLDOMNodeList> list;
  LONG n = 0;
  // No "Sync" mark is set on new elements here, and marks on existing ones are neither checked nor
  // removed, unlike in SetElement.
  HRESULT hr = SelectForWrite(path, mode, false, &list, &n);
  if (hr != S_OK) return hr;
  for (LONG i = 0; i < n; ++i) {
    InterfacePtr<IXMLDOMNode> node;
    if (FAILED(hr = list->get_item(i, node.Reset())) || !node) return FAILED(hr) ? hr : E_FAIL;
    InterfacePtr<IXMLDOMElement> element = AsElement(node.Get());
    if (!element) return E_FAIL;
    if (FAILED(hr = element->setAttribute(attributeName, *written))) return hr;
  }
  return S_OK;
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

// Counts more than the matches: a childless match counts one, and any other match counts its
// children up to and including the first element child.
HRESULT XmlPropertySet::CountElements(BSTR path, LONG* count) try {
  if (!count) return E_POINTER;
  *count = 0;
  if (!document_) return E_FAIL;
  InterfacePtr<IXMLDOMNodeList> list;
  LONG n = 0;
  HRESULT hr = Select(Expression(path, true), &list, &n);
  if (FAILED(hr)) return hr;
  if (n == 0) return S_FALSE;
  // Summed apart from *count, so that a failure midway leaves the caller with 0.
  LONG total = 0;
  for (LONG i = 0; i < n; ++i) {
    InterfacePtr<IXMLDOMNode> node;
    if (FAILED(hr = list->get_item(i, node.Reset())) || !node) return FAILED(hr) ? hr : E_FAIL;
    InterfacePtr<IXMLDOMNode> child;
    if (FAILED(hr = node->get_firstChild(child.Reset()))) return hr;
    if (!child) {
      ++total;
      continue;
    }
    // For <a>x<b/><c/></a> the text and <b/> are counted, then the loop stops: the total is 2 and
    // <c/> is not reached.
    while (child) {
      ++total;
      DOMNodeType type = NODE_INVALID;
      if (FAILED(hr = child->get_nodeType(&type))) return hr;
      if (type == NODE_ELEMENT) break;
      InterfacePtr<IXMLDOMNode> next;
      if (FAILED(hr = child->get_nextSibling(next.Reset()))) return hr;
      child = std::move(next);
    }
  }
  *count = total;
  return S_OK;
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

// Runs over the matches twice: the first pass only looks for the root element among what would be
// removed, and the second removes. Merging them would let a refusal come after some elements had
// already gone.
HRESULT XmlPropertySet::RemoveMatches(const std::u16string& expression, bool removeParent) {
  InterfacePtr<IXMLDOMNodeList> list;
  LONG n = 0;
  HRESULT hr = Select(expression, &list, &n);
  if (FAILED(hr)) return hr;
  if (n == 0) return S_FALSE;
  // The root stays, or the document would save as text that loads no more: checked before any
  // removal, so that a refusal changes nothing.
  for (LONG i = 0; i < n; ++i) {
    InterfacePtr<IXMLDOMNode> node, parent;
    if (FAILED(hr = list->get_item(i, node.Reset())) || !node) return FAILED(hr) ? hr : E_FAIL;
    if (removeParent && (FAILED(hr = node->get_parentNode(parent.Reset())) || !parent)) {
      if (FAILED(hr)) return hr;
      continue;
    }
    bool root = false;
    // The test is on the element that would actually go. With removeParent, a match directly below
    // the root therefore refuses the whole call, even if other matches could be removed.
    if (FAILED(hr = IsRootElement(removeParent ? parent.Get() : node.Get(), &root))) return hr;
    if (root) return Refuse("the root element cannot be removed");
  }
  for (LONG i = 0; i < n; ++i) {
    InterfacePtr<IXMLDOMNode> node, parent;
    if (FAILED(hr = list->get_item(i, node.Reset())) || !node) return FAILED(hr) ? hr : E_FAIL;
    if (FAILED(hr = node->get_parentNode(parent.Reset()))) return hr;
    if (!parent) continue;  // already removed with an earlier match's parent
    if (removeParent) {
      InterfacePtr<IXMLDOMNode> grandparent;
      if (FAILED(hr = parent->get_parentNode(grandparent.Reset()))) return hr;
      // When two matches share a parent, the first takes that parent out of the tree. The second
      // still has its parent but finds no grandparent, and is passed over.
      if (grandparent && FAILED(hr = grandparent->removeChild(parent.Get(), nullptr))) return hr;
    } else if (FAILED(hr = parent->removeChild(node.Get(), nullptr))) {
      return hr;
    }
  }
  return S_OK;
}

HRESULT XmlPropertySet::AttributeExpression(std::u16string prefix, BSTR name, BSTR value,
                                            std::u16string* expression) const {
  const std::string nameText = Utf16ToUtf8(TextOfBstr(name));
  // The name goes into the expression unquoted, so it has to be a plain name; brackets or quotes
  // in it would change what is selected. The value is quoted as a literal instead.
  if (!IsPatternName(nameText)) return E_INVALIDARG;
  *expression = std::move(prefix) + u"[@" + Utf8ToUtf16(nameText);
  if (SysStringLen(value) != 0)
    *expression += u" = " + Utf8ToUtf16(QuotePatternLiteral(Utf16ToUtf8(TextOfBstr(value))));
  *expression += u"]";
  return S_OK;
}

HRESULT XmlPropertySet::DeleteElements(BSTR path) try {
  if (!document_) return E_FAIL;
  // Always relative to the root element, and S_FALSE when nothing matches.
  return RemoveMatches(Expression(path, false), false);
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

HRESULT XmlPropertySet::DeleteByAttribute(BSTR attributeName, BSTR attributeValue, VARIANT_BOOL deleteParent) try {
  if (!document_) return E_FAIL;
  std::u16string expression;
  const HRESULT hr = AttributeExpression(u"//*", attributeName, attributeValue, &expression);
  return FAILED(hr) ? hr : RemoveMatches(expression, deleteParent != VARIANT_FALSE);
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

HRESULT XmlPropertySet::DeleteWithAttribute(BSTR path, BSTR attributeName, BSTR attributeValue,
                                            VARIANT_BOOL deleteParent) try {
  if (!document_) return E_FAIL;
  std::u16string expression;
  // The predicate attaches to the last step: with the root "metadata", the path "a/b" and the name
  // "x" give "metadata/a/b[@x]", so only the "b" elements are tested.
  const HRESULT hr = AttributeExpression(Expression(path, false), attributeName, attributeValue, &expression);
  return FAILED(hr) ? hr : RemoveMatches(expression, deleteParent != VARIANT_FALSE);
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

HRESULT XmlPropertySet::GetAttributeValues(BSTR path, BSTR attributeName, VARIANT* values) try {
  if (!values) return E_POINTER;
  // Set to empty first, so that the caller gets a valid variant on every later return.
  VariantInit(values);
  if (!document_) return E_FAIL;
  InterfacePtr<IXMLDOMNodeList> list;
  LONG n = 0;
  HRESULT hr = Select(Expression(path, true), &list, &n);
  if (IsSelectionBound(hr)) return hr;
  // A path that cannot be evaluated counts as nothing found, except for the bounds returned above.
  if (FAILED(hr) || n == 0) return S_FALSE;
  // One entry per selected element, in selection order, so indexes match the selection even where
  // an element lacks the attribute.
  SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, ULONG(n));
  if (!array) return E_OUTOFMEMORY;
  for (LONG i = 0; i < n && SUCCEEDED(hr); ++i) {
    InterfacePtr<IXMLDOMNode> node;
    if (FAILED(hr = list->get_item(i, node.Reset()))) break;
    InterfacePtr<IXMLDOMElement> element = node ? AsElement(node.Get()) : InterfacePtr<IXMLDOMElement>();
    if (!element) {
      hr = E_FAIL;
      break;
    }
    VARIANT attribute;
    VariantInit(&attribute);
    if (FAILED(hr = element->getAttribute(attributeName, &attribute))) break;
    hr = SafeArrayPutElement(array, &i, &attribute);
    // SafeArrayPutElement stores a copy, so the local variant still has to be released.
    VariantClear(&attribute);
  }
  if (FAILED(hr)) {
    // Destroying the array also releases the values already stored in it.
    SafeArrayDestroy(array);
    return hr;
  }
  values->vt = VT_ARRAY | VT_VARIANT;
  values->parray = array;
  return S_OK;
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

HRESULT XmlPropertySet::WasCreatedNew(VARIANT_BOOL* isNew) {
  if (!isNew) return E_POINTER;
  *isNew = isNew_ ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT XmlPropertySet::SetSyncMarking(VARIANT_BOOL marking) {
  // Only VARIANT_TRUE (-1) switches marking on; any other value, even 1, switches it off.
  // SetElement reads the flag on synchroniser writes.
  syncMarking_ = marking == VARIANT_TRUE;
  return S_OK;
}

HRESULT XmlPropertySet::GetSyncMarking(VARIANT_BOOL* marking) {
  if (!marking) return E_POINTER;
  *marking = syncMarking_ ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}
