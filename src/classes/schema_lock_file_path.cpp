/*
 * Composes the lock file's path by text work alone, without touching the file system. The input is
 * checked first, then the path is split at its last slash, the class name encoded and the parts
 * joined; *path is written only after the final check on the joined name.
 */
#include "classes/schema_lock_file_path.h"

#include <cstdio>

#include "system/text.h"
#include "wendle/hash_proc.h"

namespace {

// A shortened name has 80 + 9 = 89 characters, so it stays within the limit of 96.
constexpr size_t kLongestEncodedName = 96;
constexpr size_t kKeptOfLongName = 80;

bool KeptAsIs(unsigned char byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') || byte == '_' || byte == '-';
}

// The folded class name as one file-name component of ASCII characters.
std::u16string EncodeClassName(std::u16string_view className) {
  // Folding comes before both encoding and hashing, so "Roads" and "ROADS" get the same file.
  const std::u16string folded = FoldUpper(className);
  std::u16string encoded;
  // The unsigned type keeps a byte such as 0xC3 from going negative; it prints as "%C3", which
  // with its NUL fills the four-character buffer.
  for (const unsigned char byte : Utf16ToUtf8(folded)) {
    if (KeptAsIs(byte)) {
      encoded.push_back(char16_t(byte));
      continue;
    }
    char escape[4];
    std::snprintf(escape, sizeof escape, "%%%02X", byte);
    for (const char* c = escape; *c; ++c) encoded.push_back(char16_t(*c));
  }
  if (encoded.size() <= kLongestEncodedName) return encoded;
  char hash[10];
  std::snprintf(hash, sizeof hash, "~%08X", unsigned(HashProc(folded)));
  encoded.resize(kKeptOfLongName);
  for (const char* c = hash; *c; ++c) encoded.push_back(char16_t(*c));
  return encoded;
}

}  // namespace

HRESULT SchemaLockFilePath(std::u16string_view workspacePath, std::u16string_view className, std::u16string* path) {
  if (workspacePath.empty() || className.empty() || workspacePath.find(u'\0') != std::u16string_view::npos ||
      className.find(u'\0') != std::u16string_view::npos)
    return E_INVALIDARG;
  // "/data/a.gdb" splits into "/data/" and "a.gdb"; without a slash the folder stays empty.
  const size_t slash = workspacePath.rfind(u'/');
  const std::u16string folder(slash == std::u16string_view::npos ? u"" : workspacePath.substr(0, slash + 1));
  const std::u16string_view fileName = workspacePath.substr(folder.size());
  std::u16string component(fileName);
  if (!component.empty()) component += u'.';
  component += EncodeClassName(className) + u".lock";
  // The component is one name of the folder: no separator, and neither "." nor "..".
  if (component.find(u'/') != std::u16string::npos || component == u"." || component == u"..") return E_FAIL;
  *path = folder + component;
  return S_OK;
}
