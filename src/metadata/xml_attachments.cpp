/*
 * Stores binary values in XML elements as Base64 text and reads them back. WriteAttachment takes
 * the bytes from a file, a stream or a picture and notes the type, and for files the original
 * name, in attributes. ReadAttachment decodes them into a file in a private temporary folder, or
 * into a picture object, as `kind` demands. AttachmentFolder makes that folder once and all later
 * calls share it.
 */
#include "metadata/xml_attachments.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <new>

#include "com/interface_ptr.h"
#include "ole/bstr.h"
#include "ole/picture.h"
#include "system/text.h"
#include "wendle/bstring.h"
#include "wendle/file_system_path.h"
#include "wendle/memory_blob_stream.h"
#include "wendle/persistence.h"
#include "wendle/variant.h"

namespace {

// The position of a character is its 6-bit value; Base64Value is the inverse and must change with
// it.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Has to be a multiple of 4, because the encoder adds four characters at a time and tests for
// equality. A line of 76 characters carries 57 bytes.
constexpr size_t kLineLength = 76;

// The value of a Base64 character: 0 to 63 for the alphabet, 64 for "=", 128 for anything else.
unsigned Base64Value(char16_t c) {
  if (c >= u'A' && c <= u'Z') return c - u'A';
  if (c >= u'a' && c <= u'z') return c - u'a' + 26;
  if (c >= u'0' && c <= u'9') return c - u'0' + 52;
  if (c == u'+') return 62;
  if (c == u'/') return 63;
  if (c == u'=') return 64;
  return 128;
}

// The rest of `stream` from its position.
HRESULT ReadRest(IStream* stream, std::string* bytes) {
  char chunk[65536];
  for (;;) {
    ULONG read = 0;
    const HRESULT hr = stream->Read(chunk, sizeof chunk, &read);
    if (FAILED(hr)) return hr;
    bytes->append(chunk, read);
    // Only an empty read ends the loop, since a stream may return fewer bytes than asked for
    // before its end.
    if (read == 0) return S_OK;
  }
}

// Puts the Base64 text of `bytes` into `element` as its one text node.
HRESULT EncodeIntoElement(IXMLDOMElement* element, std::string_view bytes) {
  const std::u16string text = EncodeBase64Lines(bytes);
  BSTR value = SysAllocStringLen(text.data(), UINT(text.size()));
  if (!value && !text.empty()) return E_OUTOFMEMORY;
  const HRESULT hr = element->put_text(value);
  SysFreeString(value);
  return hr;
}

HRESULT EncodeFileToElement(IXMLDOMElement* element, const std::u16string& path) {
  InterfacePtr<IMemoryBlobStream> blob;
  if (FAILED(blob.CreateInstance(CLSID_MemoryBlobStream, nullptr, CLSCTX_INPROC_SERVER)) || !blob) return E_FAIL;
  if (FAILED(blob->LoadFromFile(path.c_str()))) return E_FAIL;
  void* block = nullptr;
  uint32_t size = 0;
  const HRESULT hr = blob->GetBuffer(&block, &size);
  if (FAILED(hr)) return hr;
  // `block` is not freed here and is used only while `blob` is alive, so the encoding has to
  // finish before this function returns.
  return EncodeIntoElement(element, std::string_view(static_cast<const char*>(block), size));
}

// A null BSTR has length 0 and gives an empty string. Taking the length from the BSTR keeps
// embedded nulls, which ReadAttachment tests for in file names.
std::u16string TextOf(BSTR text) { return std::u16string(text ? text : u"", SysStringLen(text)); }

// "OriginalFileName" of `node` when it is an element: S_OK with the text, S_FALSE when absent,
// E_FAIL for a value that is not text.
HRESULT OriginalName(IXMLDOMNode* node, std::u16string* name) {
  auto element = InterfacePtr<IXMLDOMElement>::ConstructQuery(node);
  if (!element) return S_FALSE;
  VARIANT value;
  VariantInit(&value);
  HRESULT hr = element->getAttribute(BString(u"OriginalFileName"), &value);
  if (FAILED(hr)) return hr;
  // These two types own no memory, so this return needs no VariantClear; the paths below do.
  if (value.vt == VT_NULL || value.vt == VT_EMPTY) return S_FALSE;
  hr = value.vt == VT_BSTR ? S_OK : E_FAIL;
  if (hr == S_OK) *name = TextOf(value.bstrVal);
  VariantClear(&value);
  return hr;
}

// A new empty file with the prefix "tmp" in the private folder.
HRESULT NewTempFile(std::u16string* path) {
  std::u16string folder;
  if (FAILED(AttachmentFolder(&folder))) return E_FAIL;
  std::string pattern = Utf16ToUtf8(folder) + "tmpXXXXXX";
  // Replaces the X's in `pattern` and creates the file in the same step, so the name is taken at
  // once. The empty file stays after close and is overwritten later.
  const int fd = mkstemp(pattern.data());
  if (fd < 0) return E_FAIL;
  close(fd);
  *path = Utf8ToUtf16(pattern);
  return S_OK;
}

}  // namespace

HRESULT SetTextAttribute(IXMLDOMElement* element, const char16_t* name, std::u16string_view text) {
  try {
    return element->setAttribute(BString(name), Variant(text));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

std::u16string EncodeBase64Lines(std::string_view bytes) {
  std::u16string text;
  // Four characters for three bytes, two for each line break and 8 spare for a padded last group:
  // 114 bytes reserve 152 + 4 + 8 = 164 and use 156.
  text.reserve(bytes.size() / 3 * 4 + bytes.size() / 57 * 2 + 8);
  size_t line = 0;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t n = std::min<size_t>(3, bytes.size() - i);
    // Without the cast, a byte from 0x80 up could be sign-extended and index outside the alphabet.
    const unsigned b0 = static_cast<unsigned char>(bytes[i]);
    const unsigned b1 = n > 1 ? static_cast<unsigned char>(bytes[i + 1]) : 0;
    const unsigned b2 = n > 2 ? static_cast<unsigned char>(bytes[i + 2]) : 0;
    // Three bytes are cut into four 6-bit values: "Man" (77, 97, 110) gives 19, 22, 5, 46, which
    // is "TWFu". Missing bytes count as 0 and their characters become "=", so "M" alone gives
    // "TQ==".
    text += char16_t(kAlphabet[b0 >> 2]);
    text += char16_t(kAlphabet[((b0 & 3) << 4) | (b1 >> 4)]);
    text += n < 2 ? u'=' : char16_t(kAlphabet[((b1 & 15) << 2) | (b2 >> 6)]);
    text += n < 3 ? u'=' : char16_t(kAlphabet[b2 & 63]);
    line += 4;
    // A full last line gets its break too: 57 bytes end in "\r\n", 56 do not.
    if (line == kLineLength) {
      text += u"\r\n";
      line = 0;
    }
  }
  return text;
}

std::string DecodeBase64Text(std::u16string_view text) {
  std::string bytes;
  bytes.reserve(text.size() * 3 / 4);
  unsigned group[4];
  size_t filled = 0;
  for (char16_t c : text) {
    const unsigned value = Base64Value(c);
    // Line breaks, blanks and other foreign characters are skipped, while "=" (64) still takes its
    // place in the group.
    if (value > 64) continue;
    group[filled++] = value;
    if (filled < 4) continue;
    filled = 0;
    // The first byte needs both of these values, so a group with padding here yields nothing.
    if (group[0] == 64 || group[1] == 64) continue;
    bytes.push_back(char((group[0] << 2) | ((group[1] >> 4) & 3)));
    if (group[2] != 64) {
      // The mask removes bits that already went into the byte before. For "TWFu": (22 << 4) | 1 =
      // 353, and 353 & 0xFF = 97, the "a".
      bytes.push_back(char(((group[1] << 4) | ((group[2] >> 2) & 15)) & 0xFF));
      if (group[3] != 64) bytes.push_back(char(((group[2] << 6) + group[3]) & 0xFF));
    }
  }
  // A last group of fewer than four characters is dropped: "TWFuTQ" decodes to "Man".
  return bytes;
}

HRESULT AttachmentFolder(std::u16string* folder) {
  static std::mutex guard;
  static std::string made;
  std::lock_guard<std::mutex> lock(guard);
  // `made` is set only after success, so a failed attempt is repeated on the next call. It ends in
  // "/", and callers append file names directly.
  if (made.empty()) {
    std::error_code error;
    std::string pattern = (std::filesystem::temp_directory_path(error) / "kestrum-attachments-XXXXXX").string();
    // `error` is tested first: a failed lookup gives an empty path, and mkdtemp would then make
    // the folder in the working directory.
    if (error || !mkdtemp(pattern.data())) return E_FAIL;  // mkdtemp makes it with mode 0700
    made = pattern + "/";
  }
  *folder = Utf8ToUtf16(made);
  return S_OK;
}

HRESULT WriteAttachmentFile(const std::u16string& path, std::string_view bytes, bool exclusive) {
  // With `exclusive`, an existing file is left alone and reported as S_FALSE; otherwise it is
  // emptied and rewritten. O_NOFOLLOW refuses a symbolic link as the last part of the path.
  const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (exclusive ? O_EXCL : O_TRUNC);
  const int fd = open(Utf16ToUtf8(path).c_str(), flags, 0600);
  if (fd < 0) return exclusive && errno == EEXIST ? S_FALSE : E_FAIL;
  size_t done = 0;
  while (done < bytes.size()) {
    // write may accept only a part of the bytes, so the loop continues from `done`.
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      close(fd);
      return E_FAIL;
    }
    done += size_t(n);
  }
  // Some write errors appear only at close, so its result counts as well.
  return close(fd) == 0 ? S_OK : E_FAIL;
}

// `value` must hold an interface pointer for kind 3, and for other kinds whenever it is not a
// BSTR. The old text is cleared before the data is fetched, so a failure after that leaves the
// element empty, not with outdated content.
HRESULT WriteAttachment(IXMLDOMDocument*, IXMLDOMElement* element, const VARIANT& value, LONG kind) {
  HRESULT hr = S_OK;
  if (kind == 3) {
    if (FAILED(hr = SetTextAttribute(element, u"VornPropertyType", u"Picture"))) return hr;
    auto picture = InterfacePtr<IPicture>::ConstructQuery(value.punkVal);
    if (!picture) return E_INVALIDARG;
    if (FAILED(hr = element->put_text(nullptr))) return hr;
    InterfacePtr<IStream> stream;
    stream.Attach(CreateMemoryStream());
    if (!stream) return E_FAIL;
    LONG size = 0;
    if (FAILED(hr = picture->SaveAsFile(stream.Get(), TRUE, &size))) return hr;
    // SaveAsFile leaves the position at the end, where ReadRest would find nothing.
    if (FAILED(hr = stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr))) return hr;
    std::string bytes;
    if (FAILED(hr = ReadRest(stream.Get(), &bytes))) return hr;
    return EncodeIntoElement(element, bytes);
  }
  if (FAILED(hr = SetTextAttribute(element, u"VornPropertyType", kind == 1 ? u"Base64" : u"Image"))) return hr;
  if (FAILED(hr = element->put_text(nullptr))) return hr;
  if (value.vt == VT_BSTR) {
    const std::u16string path = TextOf(value.bstrVal);
    if (FAILED(hr = SetTextAttribute(element, u"OriginalFileName", FileSystemPath(path).FileName()))) return hr;
    return EncodeFileToElement(element, path);
  }
  // The stream is not rewound: only the bytes from its current position on are stored.
  auto stream = InterfacePtr<IStream>::ConstructQuery(value.punkVal);
  if (!stream) return E_INVALIDARG;
  std::string bytes;
  if (FAILED(hr = ReadRest(stream.Get(), &bytes))) return hr;
  return EncodeIntoElement(element, bytes);
}

HRESULT ReadAttachment(IXMLDOMNode* node, LONG kind, bool namesOnly, VARIANT* value) {
  VariantInit(value);
  HRESULT hr = S_OK;
  if (kind == 1 || kind == 4) {
    InterfacePtr<IXMLDOMNode> parent;
    if (FAILED(hr = node->get_parentNode(parent.Reset()))) return hr;
    std::u16string original;
    hr = parent ? OriginalName(parent.Get(), &original) : S_FALSE;
    // The parent's name takes precedence; the node's own is asked only when the parent has none. A
    // name that is not text ends the call.
    if (hr == S_FALSE) hr = OriginalName(node, &original);
    if (FAILED(hr)) return hr;
    std::u16string target;
    if (hr == S_FALSE) {
      if (FAILED(NewTempFile(&target))) return E_FAIL;
    } else {
      const std::u16string name = FileSystemPath(original).FileName();
      // The name comes from the document. Folder names such as ".." are refused because they name
      // no file in the folder, and an embedded null because open would cut the path there.
      if (name.empty() || name == u"." || name == u".." || name.find(u'\0') != std::u16string::npos) return E_FAIL;
      std::u16string folder;
      if (FAILED(AttachmentFolder(&folder))) return E_FAIL;
      target = folder + name;
    }
    if (!namesOnly) {
      BSTR text = nullptr;
      if (FAILED(hr = node->get_text(&text))) return hr;
      const std::string bytes = DecodeBase64Text(TextOf(text));
      SysFreeString(text);
      // Overwriting has to be allowed: NewTempFile has already created its file, and a second read
      // of a named attachment uses the same path.
      if (FAILED(hr = WriteAttachmentFile(target, bytes, false))) return hr;
    }
    value->bstrVal = SysAllocStringLen(target.data(), UINT(target.size()));
    if (!value->bstrVal) return E_OUTOFMEMORY;
    // Set only after the allocation succeeded; until then `value` is empty and the caller can
    // clear it.
    value->vt = VT_BSTR;
    return S_OK;
  }
  if (kind == 3) {
    BSTR text = nullptr;
    if (FAILED(hr = node->get_text(&text))) return hr;
    const std::string bytes = DecodeBase64Text(TextOf(text));
    SysFreeString(text);
    InterfacePtr<IStream> stream;
    stream.Attach(CreateMemoryStream());
    if (!stream) return E_FAIL;
    ULONG written = 0;
    if (FAILED(hr = stream->Write(bytes.data(), ULONG(bytes.size()), &written))) return hr;
    if (written != bytes.size()) return E_FAIL;
    // The picture is loaded from the current position, which the write has moved to the end.
    if (FAILED(hr = stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr))) return hr;
    IUnknown* picture = nullptr;
    if (FAILED(hr = OleLoadPicture(stream.Get(), 0, TRUE, IID_IUnknown, reinterpret_cast<void**>(&picture)))) return hr;
    value->vt = VT_UNKNOWN;
    // The reference from OleLoadPicture passes to `value`; clearing the variant releases it.
    value->punkVal = picture;
    return S_OK;
  }
  // Kinds other than 1, 3 and 4 give an empty string, whatever the node contains.
  value->bstrVal = SysAllocString(u"");
  if (!value->bstrVal) return E_OUTOFMEMORY;
  value->vt = VT_BSTR;
  return S_OK;
}
