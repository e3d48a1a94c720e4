// XmlPropertySet: reading values by path, by attribute, and the property-collection view.
#include <string>
#include <vector>

#include "metadata/xml_attachments.h"
#include "metadata/xml_property_set.h"
#include "ole/bstr.h"
#include "ole/safearray.h"
#include "system/text.h"
#include "wendle/bstring.h"

namespace {

// A list of values and (optionally) the paths they came from, made into arrays at the end.
struct ValueList {
  // The list owns these VARIANTs. When a path is given with each Add, `paths` has one entry per
  // value and the two vectors match index by index.
  std::vector<VARIANT> values;
  std::vector<std::u16string> paths;

  ValueList() = default;
  ValueList(const ValueList&) = delete;
  ValueList& operator=(const ValueList&) = delete;
  // Frees whatever was not moved out, which covers the early error returns of the functions that
  // fill a list.
  ~ValueList() {
    for (VARIANT& v : values) VariantClear(&v);
  }
  // Takes `value` over.
  void Add(VARIANT& value, const std::u16string* path) {
    // The VARIANT is copied bit by bit, so the source must be reset afterwards; otherwise the
    // caller and the list would both free the same string or array.
    values.push_back(value);
    VariantInit(&value);
    if (path) paths.push_back(*path);
  }
};

// Overwrites `value` without clearing it, so it must own nothing on entry. The type is set only
// after the allocation succeeds; a failure therefore leaves VT_EMPTY, which can be cleared without
// harm.
HRESULT TextValue(std::u16string_view text, VARIANT* value) {
  VariantInit(value);
  value->bstrVal = SysAllocStringLen(text.data(), UINT(text.size()));
  if (!value->bstrVal) return E_OUTOFMEMORY;
  value->vt = VT_BSTR;
  return S_OK;
}

// A VT_ARRAY|VT_VARIANT of the values (moved out of the list).
HRESULT VariantArray(std::vector<VARIANT>& items, VARIANT* out) {
  // An empty list still gives an array, with zero elements, and not VT_EMPTY.
  SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, ULONG(items.size()));
  if (!array) return E_OUTOFMEMORY;
  VARIANT* data = nullptr;
  SafeArrayAccessData(array, reinterpret_cast<void**>(&data));
  for (size_t i = 0; i < items.size(); ++i) {
    // Ownership moves into the array by a bitwise copy and a reset of the source, so a caller may
    // still clear all of `items` afterwards.
    data[i] = items[i];
    VariantInit(&items[i]);
  }
  SafeArrayUnaccessData(array);
  out->vt = VT_ARRAY | VT_VARIANT;
  out->parray = array;
  return S_OK;
}

HRESULT PathArray(const std::vector<std::u16string>& paths, VARIANT* out) {
  std::vector<VARIANT> items(paths.size());
  for (VARIANT& v : items) VariantInit(&v);
  HRESULT hr = S_OK;
  for (size_t i = 0; i < paths.size() && SUCCEEDED(hr); ++i) hr = TextValue(paths[i], &items[i]);
  if (SUCCEEDED(hr)) hr = VariantArray(items, out);
  // After success the items are already empty and this loop does nothing; after a failure it frees
  // the strings made so far.
  for (VARIANT& v : items) VariantClear(&v);
  return hr;
}

// The outcome of the call comes back through `hr`, which the caller must test before using the
// text: a failed call and an empty name can both give an empty string.
std::u16string NodeName(IXMLDOMNode* node, HRESULT* hr) {
  BSTR name = nullptr;
  *hr = node->get_nodeName(&name);
  std::u16string text(name ? name : u"", SysStringLen(name));
  SysFreeString(name);
  return text;
}

// The attachment kind an element's VornPropertyType names: 0 plain, 1 to 4 the attachments.
HRESULT AttachmentKind(IXMLDOMElement* element, LONG* kind) {
  *kind = 0;
  VARIANT type;
  VariantInit(&type);
  const HRESULT hr = element->getAttribute(BString(u"VornPropertyType"), &type);
  if (FAILED(hr)) return hr;
  // A missing attribute arrives as VT_NULL and means a plain element, so it is not an error.
  if (type.vt == VT_NULL || type.vt == VT_EMPTY) return S_OK;
  if (type.vt != VT_BSTR) {
    VariantClear(&type);
    return E_FAIL;
  }
  // The view points into the BSTR held by `type`, so the comparisons must finish before
  // VariantClear. They are case-sensitive, and a name that matches none of them leaves the kind at
  // 0.
  const std::u16string_view text(type.bstrVal ? type.bstrVal : u"", SysStringLen(type.bstrVal));
  if (text == u"Base64") *kind = 1;
  else if (text == u"Link") *kind = 2;
  else if (text == u"Picture") *kind = 3;
  else if (text == u"Image") *kind = 4;
  VariantClear(&type);
  return S_OK;
}

// The value of a node by its element's attachment kind: its text for plain elements; an empty text
// for links and kinds not known.
HRESULT ConvertNodeValue(IXMLDOMNode* node, LONG kind, bool extractFiles, VARIANT* value) {
  VariantInit(value);
  if (kind == 0) {
    BSTR text = nullptr;
    const HRESULT hr = node->get_text(&text);
    if (FAILED(hr)) return hr;
    // A null text becomes an allocated empty string, so callers find VT_BSTR for every plain node
    // that converts.
    if (!text) return TextValue(u"", value);
    value->vt = VT_BSTR;
    // The string from get_text is handed over, not copied; whoever clears `value` frees it.
    value->bstrVal = text;
    return S_OK;
  }
  // The flag is passed inverted: ReadAttachment gets true when files are not to be extracted.
  return ReadAttachment(node, kind, !extractFiles, value);
}

// Appends the values of `element` (selected node) to the list: its child elements' names (unless
// skipped), its other children converted, or the element itself converted when it has no children.
HRESULT AddElementValues(IXMLDOMNode* node, bool extractFiles, bool skipElementChildren, const std::u16string* path,
                         ValueList* list) {
  auto element = InterfacePtr<IXMLDOMElement>::ConstructQuery(node);
  if (!element) return E_FAIL;
  LONG kind = 0;
  HRESULT hr = AttachmentKind(element.Get(), &kind);
  if (FAILED(hr)) return hr;
  InterfacePtr<IXMLDOMNode> child;
  if (FAILED(hr = node->get_firstChild(child.Reset()))) return hr;
  // A childless element gives one value, converted from the element itself, so it still shows up
  // in the results.
  if (!child) {
    VARIANT value;
    if (FAILED(hr = ConvertNodeValue(node, kind, extractFiles, &value))) return hr;
    list->Add(value, path);
    return S_OK;
  }
  while (child) {
    DOMNodeType type = NODE_INVALID;
    if (FAILED(hr = child->get_nodeType(&type))) return hr;
    VARIANT value;
    VariantInit(&value);
    // A plain `a` holding the text "x" and an element `b` yields "x" and "b", or just "x" when
    // element children are skipped. An element with only element children then adds neither value
    // nor path. Comments and CDATA sections take the other branch and are converted like text.
    if (type == NODE_ELEMENT) {
      if (!skipElementChildren) {
        const std::u16string name = NodeName(child.Get(), &hr);
        if (FAILED(hr) || FAILED(hr = TextValue(name, &value))) return hr;
        list->Add(value, path);
      }
    } else {
      if (FAILED(hr = ConvertNodeValue(child.Get(), kind, extractFiles, &value))) return hr;
      list->Add(value, path);
    }
    InterfacePtr<IXMLDOMNode> next;
    if (FAILED(hr = child->get_nextSibling(next.Reset()))) return hr;
    child = std::move(next);
  }
  return S_OK;
}

// The type must match exactly, so an array passed by reference (VT_BYREF) is refused.
bool IsStringArray(const VARIANT& v) { return v.vt == (VT_ARRAY | VT_BSTR) && v.parray; }

// Counts the first dimension: bounds 0 to 4 give 5. The starting values 0 and -1 make the count 0
// if the bounds cannot be read.
LONG ArrayCount(SAFEARRAY* array) {
  LONG lower = 0, upper = -1;
  SafeArrayGetLBound(array, 1, &lower);
  SafeArrayGetUBound(array, 1, &upper);
  return upper - lower + 1;
}

}  // namespace

// Collects the values of all selected nodes into one flat array, without marking which node each
// came from. `value` is written only on success, so a caller that initialised it sees VT_EMPTY
// with S_FALSE.
HRESULT XmlPropertySet::ReadValues(const std::u16string& expression, bool extractFiles, VARIANT* value) {
  InterfacePtr<IXMLDOMNodeList> list;
  LONG n = 0;
  HRESULT hr = Select(expression, &list, &n);
  // This test must come before the next one, which turns the remaining selection failures into
  // S_FALSE, the same answer as for no match.
  if (IsSelectionBound(hr)) return hr;
  if (FAILED(hr) || n == 0) return S_FALSE;
  ValueList values;
  for (LONG i = 0; i < n; ++i) {
    InterfacePtr<IXMLDOMNode> node;
    // A null node with a success code becomes E_FAIL, so the caller never mistakes an incomplete
    // read for a full one.
    if (FAILED(hr = list->get_item(i, node.Reset())) || !node) return FAILED(hr) ? hr : E_FAIL;
    if (FAILED(hr = AddElementValues(node.Get(), extractFiles, false, nullptr, &values))) return hr;
  }
  return VariantArray(values.values, value);
}

// Recurses to the parent before adding its own name, so the names come out from the top down.
// `path` must be empty at the first call. With a rootName_ of "root", the element root/a/b gives
// "a/b" and the root itself gives an empty path.
HRESULT XmlPropertySet::ElementPathOf(IXMLDOMNode* node, std::u16string* path) const {
  InterfacePtr<IXMLDOMNode> parent;
  HRESULT hr = node->get_parentNode(parent.Reset());
  if (FAILED(hr)) return hr;
  if (parent && FAILED(hr = ElementPathOf(parent.Get(), path))) return hr;
  DOMNodeType type = NODE_INVALID;
  if (FAILED(hr = node->get_nodeType(&type))) return hr;
  if (type != NODE_ELEMENT) return S_OK;  // the document node contributes nothing
  const std::u16string name = NodeName(node, &hr);
  if (FAILED(hr)) return hr;
  if (name != rootName_) {
    if (!path->empty()) *path += u"/";
    *path += name;
  }
  return S_OK;
}

HRESULT XmlPropertySet::EnumerateElements(const std::u16string& expression, bool namesOnly, bool skipElementChildren,
                                          VARIANT* paths, VARIANT* values) {
  if (!paths || !values) return E_POINTER;
  // Both outputs are emptied before the first step that can fail, so the caller can clear them
  // after any later error.
  VariantInit(paths);
  VariantInit(values);
  if (!document_) return E_FAIL;
  InterfacePtr<IXMLDOMNodeList> list;
  LONG n = 0;
  HRESULT hr = Select(expression, &list, &n);
  // Unlike ReadValues, this reports every selection failure to the caller.
  if (FAILED(hr)) return hr;
  if (n == 0) return S_FALSE;
  ValueList found;
  for (LONG i = 0; i < n; ++i) {
    InterfacePtr<IXMLDOMNode> node;
    if (FAILED(hr = list->get_item(i, node.Reset())) || !node) return FAILED(hr) ? hr : E_FAIL;
    std::u16string path;
    if (FAILED(hr = ElementPathOf(node.Get(), &path))) return hr;
    // An empty path means the root element, which is left out along with any text directly in it.
    if (path.empty()) continue;
    // `namesOnly` only turns off file extraction; values are still gathered. An element with three
    // values puts its path in the list three times, which keeps both arrays the same length.
    if (FAILED(hr = AddElementValues(node.Get(), !namesOnly, skipElementChildren, &path, &found))) return hr;
  }
  if (FAILED(hr = PathArray(found.paths, paths))) return hr;
  if (FAILED(hr = VariantArray(found.values, values))) {
    // The path array is already built at this point; clearing it keeps the caller from receiving
    // paths without values.
    VariantClear(paths);
    return hr;
  }
  return S_OK;
}

// A match always comes back as an array, even for a single value. No match gives S_FALSE with
// VT_EMPTY.
HRESULT XmlPropertySet::GetProperty(BSTR name, VARIANT* value) try {
  if (!value) return E_POINTER;
  if (!document_ || !documentNode_) return E_FAIL;
  VariantInit(value);
  return ReadValues(Expression(name, true), true, value);
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

// Entry i of the result answers name i and is itself an array of values, or VT_EMPTY where nothing
// matched, because S_FALSE does not stop the loop. An empty name list gives S_OK and leaves
// `values` empty.
HRESULT XmlPropertySet::GetProperties(VARIANT names, VARIANT* values) try {
  if (!values) return E_POINTER;
  if (!IsStringArray(names)) return E_INVALIDARG;
  VariantInit(values);
  const LONG count = ArrayCount(names.parray);
  if (count <= 0) return S_OK;
  std::vector<VARIANT> entries(static_cast<size_t>(count));
  for (VARIANT& v : entries) VariantInit(&v);
  // Frees the finished entries on each way out, exceptions included. It is declared after
  // `entries`, so it is destroyed while the vector still exists. After VariantArray has moved the
  // entries out, it finds nothing to free.
  struct ClearEntries {
    std::vector<VARIANT>* entries;
    ~ClearEntries() {
      for (VARIANT& v : *entries) VariantClear(&v);
    }
  } clear{&entries};
  BSTR* data = nullptr;
  SafeArrayAccessData(names.parray, reinterpret_cast<void**>(&data));
  HRESULT hr = S_OK;
  // GetProperty turns std::bad_alloc into a result code, so the loop always reaches the unaccess
  // call that unlocks the array.
  for (LONG i = 0; i < count && SUCCEEDED(hr); ++i) hr = GetProperty(data[i], &entries[size_t(i)]);
  SafeArrayUnaccessData(names.parray);
  if (FAILED(hr)) return hr;
  return VariantArray(entries, values);
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

HRESULT XmlPropertySet::GetAllProperties(VARIANT* names, VARIANT* values) try {
  // The expression selects elements at every depth. Child element names are skipped because each
  // child is selected as a node of its own and reports its own values.
  return EnumerateElements(u"//*", false, true, names, values);
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

HRESULT XmlPropertySet::FindByAttribute(BSTR attributeName, BSTR attributeValue, VARIANT_BOOL namesOnly,
                                        VARIANT* paths, VARIANT* values) try {
  if (!paths || !values) return E_POINTER;
  VariantInit(paths);
  VariantInit(values);
  if (!document_) return E_FAIL;
  std::u16string expression;
  const HRESULT hr = AttributeExpression(u"//*", attributeName, attributeValue, &expression);
  if (FAILED(hr)) return hr;
  // Here child element names are kept, so a match that only contains other elements still reports
  // its path, once for each child.
  return EnumerateElements(expression, namesOnly != VARIANT_FALSE, false, paths, values);
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

// Returns a copy of the first value at the path and ignores the others. The result is E_FAIL when
// that value is not a string.
HRESULT XmlPropertySet::GetElementText(BSTR path, BSTR* text) try {
  if (!text) return E_POINTER;
  *text = nullptr;
  VARIANT value;
  VariantInit(&value);
  HRESULT hr = GetProperty(path, &value);
  if (FAILED(hr)) return hr;
  // GetProperty answers S_FALSE for no match, which FAILED does not catch, so the empty type is
  // tested instead.
  if (value.vt == VT_EMPTY) return S_FALSE;
  hr = E_FAIL;
  if (value.vt == (VT_ARRAY | VT_VARIANT) && ArrayCount(value.parray) > 0) {
    VARIANT* data = nullptr;
    SafeArrayAccessData(value.parray, reinterpret_cast<void**>(&data));
    // The text is copied because the array still owns the original, which goes away with
    // VariantClear below.
    if (data[0].vt == VT_BSTR) {
      *text = SysAllocStringLen(data[0].bstrVal, SysStringLen(data[0].bstrVal));
      hr = *text ? S_OK : E_OUTOFMEMORY;
    }
    SafeArrayUnaccessData(value.parray);
  }
  VariantClear(&value);
  return hr;
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

HRESULT XmlPropertySet::PropertyCount(LONG* count) {
  if (!count) return E_POINTER;
  *count = 1;
  return S_OK;
}

HRESULT XmlPropertySet::SetProperty(BSTR name, VARIANT value) { return SetElement(name, value, 0, 0, VARIANT_FALSE); }

// Writes the pairs in order and stops at the first failure; properties already set are not rolled
// back.
HRESULT XmlPropertySet::SetProperties(VARIANT names, VARIANT values) try {
  if (!IsStringArray(names) || values.vt != (VT_ARRAY | VT_VARIANT) || !values.parray) return E_INVALIDARG;
  const LONG count = ArrayCount(names.parray);
  // Lengths are compared only when there are names, so an empty name list succeeds whatever the
  // length of `values`.
  if (count > 0 && ArrayCount(values.parray) != count) return E_INVALIDARG;
  HRESULT hr = S_OK;
  for (LONG i = 0; i < count && SUCCEEDED(hr); ++i) {
    BSTR name = nullptr;
    VARIANT value;
    VariantInit(&value);
    // SafeArrayGetElement hands out copies, so each pass owns its name and value and must free
    // both. When fetching the name fails there is nothing to free yet, and the loop can break
    // straight out.
    if (FAILED(hr = SafeArrayGetElement(names.parray, &i, &name))) break;
    if (SUCCEEDED(hr = SafeArrayGetElement(values.parray, &i, &value))) hr = SetProperty(name, value);
    SysFreeString(name);
    VariantClear(&value);
  }
  // Any other success code from a write, such as S_FALSE, is reported as S_OK.
  return FAILED(hr) ? hr : S_OK;
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

HRESULT XmlPropertySet::PropertiesEqual(IPropertyCollection*, VARIANT_BOOL* equal) {
  if (!equal) return E_POINTER;
  *equal = VARIANT_FALSE;
  return S_OK;
}

HRESULT XmlPropertySet::PropertiesEqualNoCase(IPropertyCollection* other, VARIANT_BOOL* equal) {
  return PropertiesEqual(other, equal);
}

// The name is passed on unchanged as the path to delete, and the result of DeleteElements is
// returned as it is.
HRESULT XmlPropertySet::RemoveProperty(BSTR name) { return DeleteElements(name); }

