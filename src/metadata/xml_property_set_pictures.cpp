// XmlPropertySet::ExportPictures: every embedded picture and image becomes a file and an img
// element pointing at it, so that the document can be shown as a web page.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "metadata/xml_attachments.h"
#include "metadata/xml_property_set.h"
#include "ole/bstr.h"
#include "ole/safearray.h"
#include "system/text.h"
#include "wendle/bstring.h"
#include "wendle/file_system_path.h"

namespace {

// An extension taken from a document: a dot and 1 to 16 ASCII letters or digits, else ".bmp".
std::u16string SafeExtension(const std::u16string& extension) {
  // The dot counts, hence 2 to 17 characters. Letters and digits alone keep path separators and
  // further dots out of the file name: .jpeg passes, .a/b becomes .bmp.
  if (extension.size() < 2 || extension.size() > 17 || extension[0] != u'.') return u".bmp";
  for (size_t i = 1; i < extension.size(); ++i) {
    const char16_t c = extension[i];
    if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))) return u".bmp";
  }
  return extension;
}

// Writes `bytes` to a new file: the template's folder and base name with a counter and the
// extension, the first name not taken from *counter on (the counter of that extension, left past the
// name taken, so that an export of many pictures tries each name once); without a template a new
// file in the private folder.
HRESULT WritePictureFile(const std::u16string& fileTemplate, const std::u16string& extension, std::string_view bytes,
                         unsigned* counter, std::u16string* target) {
  if (fileTemplate.empty()) {
    std::u16string folder;
    if (FAILED(AttachmentFolder(&folder))) return E_FAIL;
    std::string pattern = Utf16ToUtf8(folder) + "tmpXXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0) return E_FAIL;
    close(fd);
    *target = Utf8ToUtf16(pattern);
    // mkstemp has already created the file under its unique name, so this write must accept an
    // existing file, while the numbered names below are tried as new ones.
    return WriteAttachmentFile(*target, bytes, false);
  }
  const FileSystemPath path(fileTemplate);
  // With the counter at 0, base name pic and extension .png, pic0.png is tried first. If it is
  // taken, pic1.png is written and the counter is left at 2 for the next picture. The last number
  // tried is 99999.
  for (; *counter < 100000; ++*counter) {
    *target = path.Folder() + path.BaseName() + Utf8ToUtf16(std::to_string(*counter)) + extension;
    const HRESULT hr = WriteAttachmentFile(*target, bytes, true);
    // S_FALSE means a name already taken; success and real errors both end the search.
    if (hr != S_FALSE) {
      ++*counter;
      return hr;
    }
  }
  return E_FAIL;
}

}  // namespace

// Works picture by picture on the current document: decode, write the file, replace the element.
// Nothing is undone when a later picture fails, so earlier ones are then already img elements,
// while fileList stays empty.
HRESULT XmlPropertySet::ExportPictures(BSTR fileTemplate, VARIANT* fileList) try {
  if (!fileList) return E_POINTER;
  VariantInit(fileList);
  if (!document_) return E_FAIL;
  InterfacePtr<IXMLDOMNodeList> list;
  LONG n = 0;
  HRESULT hr = Select(u"//*[@VornPropertyType = \"Image\" or @VornPropertyType = \"Picture\"]", &list, &n);
  if (FAILED(hr)) return hr;
  if (n == 0) return S_FALSE;
  const std::u16string templateText(fileTemplate ? fileTemplate : u"", SysStringLen(fileTemplate));
  std::vector<std::u16string> targets;
  std::map<std::u16string, unsigned> counters;  // by extension
  for (LONG i = 0; i < n; ++i) {
    InterfacePtr<IXMLDOMNode> node;
    if (FAILED(hr = list->get_item(i, node.Reset())) || !node) return FAILED(hr) ? hr : E_FAIL;
    auto element = InterfacePtr<IXMLDOMElement>::ConstructQuery(node);
    if (!element) return E_FAIL;
    BSTR name = nullptr, text = nullptr;
    if (FAILED(hr = node->get_nodeName(&name))) return hr;
    const std::u16string elementName(name ? name : u"", SysStringLen(name));
    SysFreeString(name);
    VARIANT original;
    VariantInit(&original);
    if (FAILED(hr = element->getAttribute(BString(u"OriginalFileName"), &original))) return hr;
    // A missing attribute does not fail the call but yields a VARIANT of another type, and the
    // picture then counts as having no original name.
    const bool hasOriginal = original.vt == VT_BSTR;
    const std::u16string originalName =
        hasOriginal ? std::u16string(original.bstrVal ? original.bstrVal : u"", SysStringLen(original.bstrVal))
                    : std::u16string();
    VariantClear(&original);
    if (FAILED(hr = node->get_text(&text))) return hr;
    const std::string bytes = DecodeBase64Text(std::u16string_view(text ? text : u"", SysStringLen(text)));
    SysFreeString(text);

    // Only the extension of the original name reaches the file name; the full name survives as an
    // attribute of the img element.
    const std::u16string extension = hasOriginal ? SafeExtension(FileSystemPath(originalName).Extension()) : u".bmp";
    std::u16string target;
    // A new extension starts at 0, so .png and .gif files are numbered independently.
    if (FAILED(hr = WritePictureFile(templateText, extension, bytes, &counters[extension], &target))) return hr;
    std::error_code error;
    const std::u16string absolute = Utf8ToUtf16(std::filesystem::absolute(Utf16ToUtf8(target), error).string());

    InterfacePtr<IXMLDOMNode> parent, imgNode;
    // The parent has to be fetched first, since a removed node no longer has one.
    if (FAILED(hr = node->get_parentNode(parent.Reset())) || !parent) return FAILED(hr) ? hr : E_FAIL;
    if (FAILED(hr = parent->removeChild(node.Get(), nullptr))) return hr;
    VARIANT type;
    VariantInit(&type);
    type.vt = VT_I4;
    type.lVal = NODE_ELEMENT;
    if (FAILED(hr = document_->createNode(type, BString(u"img"), nullptr, imgNode.Reset()))) return hr;
    auto img = InterfacePtr<IXMLDOMElement>::ConstructQuery(imgNode);
    if (!img) return E_FAIL;
    if (hasOriginal && FAILED(hr = SetTextAttribute(img.Get(), u"OriginalFileName", originalName))) return hr;
    if (FAILED(hr = SetTextAttribute(img.Get(), u"OriginalName", elementName))) return hr;
    if (FAILED(hr = SetTextAttribute(img.Get(), u"src", u"file://" + absolute))) return hr;
    // The img becomes the last child of the parent, whatever the old place was: children a,
    // picture, b end as a, b, img.
    if (FAILED(hr = parent->appendChild(imgNode.Get(), nullptr))) return hr;
    targets.push_back(target);
  }
  SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, ULONG(targets.size()));
  if (!array) return E_OUTOFMEMORY;
  for (LONG i = 0; i < LONG(targets.size()); ++i) {
    VARIANT path;
    VariantInit(&path);
    path.vt = VT_BSTR;
    path.bstrVal = SysAllocStringLen(targets[size_t(i)].data(), UINT(targets[size_t(i)].size()));
    // SafeArrayPutElement stores a copy of the VARIANT with its string, so the local one is
    // cleared on success and failure alike.
    hr = path.bstrVal ? SafeArrayPutElement(array, &i, &path) : E_OUTOFMEMORY;
    VariantClear(&path);
    if (FAILED(hr)) {
      SafeArrayDestroy(array);
      return hr;
    }
  }
  // Set only when the array is complete; from here the caller owns it and frees it by clearing the
  // VARIANT.
  fileList->vt = VT_ARRAY | VT_VARIANT;
  fileList->parray = array;
  return S_OK;
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}
