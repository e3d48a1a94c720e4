/*
 * Keeps one registry key open at a time and turns the registry's size-and-buffer calls into UTF-16
 * strings. Reads fill a local string and move it to the caller's after success, and a failed
 * allocation becomes ERROR_OUTOFMEMORY instead of an exception. Subkey and value names share one
 * loop that grows its buffer.
 */
#include "ole/registry_key.h"

#include <algorithm>
#include <new>

namespace ole {

LONG RegistryKey::Open(HKEY root, LPCWSTR path) {
  // The call below overwrites key_, so a handle still held there would leak.
  Close();
  return RegOpenKeyExW(root, path, 0, KEY_READ, &key_);
}

LONG RegistryKey::Create(HKEY root, LPCWSTR path) {
  Close();
  return RegCreateKeyExW(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE, nullptr, &key_,
                         nullptr);
}

void RegistryKey::Close() {
  if (key_) RegCloseKey(key_);
  // Lets a repeated Close, such as the destructor's, do nothing.
  key_ = nullptr;
}

LONG RegistryKey::ReadText(LPCWSTR name, std::u16string& out) const {
  try {
    DWORD type = REG_NONE, bytes = 0;
    LONG rc = RegQueryValueExW(key_, name, nullptr, &type, nullptr, &bytes);
    if (rc != ERROR_SUCCESS) return rc;
    if (type != REG_SZ) return ERROR_BADKEY;
    // The first query gave only type and size. For "ab" with its terminator, 6 bytes lead to a
    // 4-unit buffer; the second query reports 6 bytes again, the resize leaves 3 units and the
    // loop below strips the terminator.
    std::u16string text(bytes / 2 + 1, u'\0');
    DWORD size = DWORD(text.size() * 2);
    rc = RegQueryValueExW(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size);
    if (rc != ERROR_SUCCESS) return rc;
    text.resize(size / 2);
    while (!text.empty() && text.back() == u'\0') text.pop_back();
    out = std::move(text);
    return ERROR_SUCCESS;
  } catch (const std::bad_alloc&) {
    return ERROR_OUTOFMEMORY;
  }
}

LONG RegistryKey::WriteText(LPCWSTR name, std::u16string_view text) const {
  try {
    std::u16string terminated(text);  // REG_SZ data carries its terminator
    // The + 1 counts the terminator that c_str() supplies, so "ab" is written as 6 bytes.
    return RegSetValueExW(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(terminated.c_str()),
                          DWORD((terminated.size() + 1) * 2));
  } catch (const std::bad_alloc&) {
    return ERROR_OUTOFMEMORY;
  }
}

namespace {

// Reads the name of item `index` through `enumerate(buffer, &units)`, growing the buffer as asked.
template <class Enumerate>
LONG ReadName(Enumerate enumerate, std::u16string& out) {
  try {
    std::u16string name(260, u'\0');
    for (;;) {
      DWORD units = DWORD(name.size());
      LONG rc = enumerate(name.data(), &units);
      // Retries only when the reported length does not fit. From 260 units, a report of 300 grows
      // the buffer to 520 and a report of 600 to 601.
      if (rc == ERROR_MORE_DATA && units >= name.size()) {
        name.resize(std::max(size_t(units) + 1, name.size() * 2));
        continue;
      }
      if (rc != ERROR_SUCCESS) return rc;
      name.resize(units);
      out = std::move(name);
      return ERROR_SUCCESS;
    }
  } catch (const std::bad_alloc&) {
    return ERROR_OUTOFMEMORY;
  }
}

}  // namespace

LONG RegistryKey::SubkeyName(DWORD index, std::u16string& out) const {
  return ReadName(
      [&](LPWSTR name, DWORD* units) {
        return RegEnumKeyExW(key_, index, name, units, nullptr, nullptr, nullptr, nullptr);
      },
      out);
}

LONG RegistryKey::ValueName(DWORD index, std::u16string& out) const {
  return ReadName(
      [&](LPWSTR name, DWORD* units) {
        return RegEnumValueW(key_, index, name, units, nullptr, nullptr, nullptr, nullptr);
      },
      out);
}

bool RegistryKey::IsEmpty() const {
  std::u16string name;
  return SubkeyName(0, name) == ERROR_NO_MORE_ITEMS && ValueName(0, name) == ERROR_NO_MORE_ITEMS;
}

std::u16string ReadDefaultText(HKEY root, const std::u16string& path) {
  RegistryKey key;
  std::u16string text;
  // ReadText's result can be ignored because a failure leaves text empty.
  if (key.Open(root, path.c_str()) == ERROR_SUCCESS) key.ReadText(nullptr, text);
  return text;
}

}  // namespace ole
