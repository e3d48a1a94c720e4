// XmlPropertySet: writing the document, or its transformation by a stylesheet, to a file.
#include <cstdio>
#include <string>

#include "metadata/xml_property_set.h"
#include "ole/bstr.h"
#include "system/text.h"
#include "wendle/bstring.h"
#include "wendle/persistence.h"

namespace {

// The bytes of a memory stream from its start.
HRESULT StreamBytes(IStream* stream, std::string* bytes) {
  // Whoever filled the stream left its position behind the last byte written, so reading has to
  // start with a seek.
  HRESULT hr = stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr);
  char chunk[65536];
  ULONG read = 0;
  while (SUCCEEDED(hr) && SUCCEEDED(hr = stream->Read(chunk, sizeof chunk, &read)) && read > 0) bytes->append(chunk, read);
  // Read may answer S_FALSE at the end of the data; every success code becomes S_OK here.
  return FAILED(hr) ? hr : S_OK;
}

// Low byte first: U+20AC becomes AC 20. A character outside the basic plane goes out as its two
// surrogate units, four bytes.
void AppendUtf16le(std::u16string_view text, std::string* bytes) {
  for (char16_t unit : text) {
    bytes->push_back(char(unit & 0xFF));
    bytes->push_back(char(unit >> 8));
  }
}

// The single-byte text of UTF-16LE bytes: every unit from 1 to 0xFF becomes its byte (Latin-1);
// every other unit is dropped.
std::string ToSingleBytes(const std::string& utf16le) {
  std::string out;
  // The bytes 41 00 AC 20 E9 00 give 41 E9, since 0x20AC does not fit one byte. The bound i + 1
  // leaves out an odd last byte.
  for (size_t i = 0; i + 1 < utf16le.size(); i += 2) {
    const unsigned unit = unsigned(static_cast<unsigned char>(utf16le[i])) |
                          unsigned(static_cast<unsigned char>(utf16le[i + 1])) << 8;
    if (unit != 0 && unit < 0x100) out.push_back(char(unit));
  }
  return out;
}

// `path` with its extension (after the last "." of the last component) replaced by ".htm".
std::u16string WithHtmExtension(std::u16string path) {
  const size_t slash = path.find_last_of(u"/\\");
  const size_t dot = path.rfind(u'.');
  // A dot before the last separator belongs to a folder: "report.xml" becomes "report.htm", but
  // "a.b/c" becomes "a.b/c.htm".
  if (dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash)) path.resize(dot);
  return path + u".htm";
}

}  // namespace

// Collects all output in memory and opens the file last, so a failing stylesheet or save leaves an
// existing file as it was. *filePath is read and, for a root named "html", also replaced, so it
// must be null or a BSTR that this method may free.
HRESULT XmlPropertySet::WriteToFile(BSTR stylesheetPath, BSTR header, VARIANT_BOOL toAnsi, BSTR* filePath) try {
  if (!filePath) return E_POINTER;
  if (!document_ || !documentPersist_) return E_FAIL;
  InterfacePtr<IStream> stream;
  stream.Attach(CreateMemoryStream());
  if (!stream) return E_FAIL;
  std::string text;  // UTF-16LE: the header, then the document's or the transform's text
  AppendUtf16le(std::u16string_view(header ? header : u"", SysStringLen(header)), &text);
  const bool html = CompareNoCase(rootName_, u"html") == 0;
  HRESULT hr = S_OK;
  if (SysStringLen(stylesheetPath) != 0 && !html) {
    InterfacePtr<IXMLDOMDocument> sheet;
    if (FAILED(hr = CoCreateInstance(CLSID_DOMDocument30, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                     IID_IXMLDOMDocument, reinterpret_cast<void**>(sheet.Reset()))))
      return hr;
    // With asynchronous loading off, load returns only when the whole stylesheet is there for the
    // transformation.
    if (FAILED(hr = sheet->put_async(VARIANT_FALSE))) return hr;
    VARIANT source;
    VariantInit(&source);
    source.vt = VT_BSTR;
    // The variant only borrows the caller's string, so it must not be cleared here; the same holds
    // for the stream pointer in `output` below.
    source.bstrVal = stylesheetPath;
    VARIANT_BOOL loaded = VARIANT_FALSE;
    if (FAILED(hr = sheet->load(source, &loaded))) return hr;
    // A stylesheet that does not parse makes load answer S_FALSE, which passes the FAILED test
    // above, so the parse error is asked for separately.
    if (FAILED(hr = ReportParseError(sheet.Get()))) return hr;
    auto sheetNode = InterfacePtr<IXMLDOMNode>::ConstructQuery(sheet);
    if (!sheetNode) return E_FAIL;
    VARIANT output;
    VariantInit(&output);
    output.vt = VT_UNKNOWN;
    output.punkVal = stream.Get();
    if (FAILED(hr = document_->transformNodeToObject(sheetNode.Get(), output))) return hr;
  } else {
    if (html) {
      const std::u16string renamed = WithHtmExtension(std::u16string(*filePath ? *filePath : u"", SysStringLen(*filePath)));
      BSTR replacement = SysAllocStringLen(renamed.data(), UINT(renamed.size()));
      if (!replacement) return E_OUTOFMEMORY;
      // The old string is freed only once its replacement exists, so running out of memory leaves
      // the caller's path intact.
      SysFreeString(*filePath);
      *filePath = replacement;
    }
    if (FAILED(hr = Save(stream.Get(), TRUE))) return hr;
  }
  std::string utf8;
  if (FAILED(hr = StreamBytes(stream.Get(), &utf8))) return hr;
  AppendUtf16le(Utf8ToUtf16(utf8), &text);
  // The header is already in `text`, so the conversion covers it together with the document.
  if (toAnsi != VARIANT_FALSE) text = ToSingleBytes(text);

  const std::string path = Utf16ToUtf8(std::u16string_view(*filePath ? *filePath : u"", SysStringLen(*filePath)));
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return E_FAIL;
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // fclose stands first so that the file is closed even after a short write, and because buffered
  // data may fail to reach the disk only at closing.
  return std::fclose(file) == 0 && written ? S_OK : E_FAIL;
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}
