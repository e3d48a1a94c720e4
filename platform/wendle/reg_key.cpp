/*
 * Wraps a registry key handle that is closed on destruction and replaced only after a new key has
 * opened. Typed reads ask for type and size first, then fetch the data, so a wrong type is refused
 * before the caller's variable or buffer is written. The two free functions open a key under the
 * current user for one read and turn a failure at either step into the caller's default.
 */
#include "wendle/reg_key.h"

#include <algorithm>

namespace {

bool IsText(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ; }

}  // namespace

CRegKey::~CRegKey() { Close(); }

void CRegKey::Replace(HKEY key) noexcept {
  Close();
  key_ = key;
}

LONG CRegKey::Open(HKEY root, LPCWSTR subKey, REGSAM access) {
  // The new handle goes into a local first, so a failed open leaves key_ and the key it holds
  // untouched.
  HKEY key = nullptr;
  LONG rc = RegOpenKeyExW(root, subKey, 0, access, &key);
  if (rc == ERROR_SUCCESS) Replace(key);
  return rc;
}

LONG CRegKey::Create(HKEY root, LPCWSTR subKey, LPWSTR keyClass, DWORD options, REGSAM access, void* security,
                     DWORD* disposition) {
  HKEY key = nullptr;
  LONG rc = RegCreateKeyExW(root, subKey, 0, keyClass, options, access, security, &key, disposition);
  if (rc == ERROR_SUCCESS) Replace(key);
  return rc;
}

LONG CRegKey::Close() noexcept {
  if (!key_) return ERROR_SUCCESS;
  LONG rc = RegCloseKey(key_);
  key_ = nullptr;
  return rc;
}

LONG CRegKey::QueryValue(LPCWSTR name, DWORD* type, void* data, ULONG* bytes) const {
  return RegQueryValueExW(key_, name, nullptr, type, static_cast<BYTE*>(data), bytes);
}

LONG CRegKey::QueryDWORDValue(LPCWSTR name, DWORD& value) const {
  DWORD type = REG_NONE, bytes = 0;
  LONG rc = QueryValue(name, &type, nullptr, &bytes);
  if (rc != ERROR_SUCCESS) return rc;
  if (type != REG_DWORD || bytes != sizeof(DWORD)) return ERROR_BADKEY;
  // Reads into a local because the second query can still fail, and `value` must then keep its old
  // content.
  DWORD read = 0;
  rc = QueryValue(name, &type, &read, &bytes);
  if (rc == ERROR_SUCCESS) value = read;
  return rc;
}

LONG CRegKey::QueryStringValue(LPCWSTR name, LPWSTR value, ULONG* units) const {
  if (!units) return ERROR_INVALID_PARAMETER;
  DWORD type = REG_NONE, bytes = 0;
  LONG rc = QueryValue(name, &type, nullptr, &bytes);
  if (rc != ERROR_SUCCESS) return rc;
  if (!IsText(type)) return ERROR_BADKEY;
  // Stored text holds its terminator; room for one is needed in any case.
  ULONG needed = std::max<ULONG>(bytes / sizeof(OLECHAR), 1);
  if (!value || *units < needed) {
    *units = needed;
    return value ? ERROR_MORE_DATA : ERROR_SUCCESS;
  }
  // The caller's full capacity is offered, not the size just measured, so a value that grew
  // between the two queries may still fit.
  bytes = *units * sizeof(OLECHAR);
  rc = QueryValue(name, &type, value, &bytes);
  if (rc == ERROR_MORE_DATA) *units = bytes / sizeof(OLECHAR);
  if (rc != ERROR_SUCCESS) return rc;
  // The type is tested again because the value may have been replaced since the first query.
  if (!IsText(type)) return ERROR_BADKEY;
  *units = std::max<ULONG>(bytes / sizeof(OLECHAR), 1);
  value[*units - 1] = 0;  // the terminator, whatever the stored bytes end with
  return ERROR_SUCCESS;
}

LONG CRegKey::SetDWORDValue(LPCWSTR name, DWORD value) const {
  return RegSetValueExW(key_, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

LONG CRegKey::SetStringValue(LPCWSTR name, LPCWSTR value, DWORD type) const {
  if (!value || !IsText(type)) return ERROR_INVALID_PARAMETER;
  size_t units = 0;
  while (value[units]) ++units;
  // The size is in bytes and includes the terminator: "ab" is stored as (2 + 1) * 2 = 6 bytes.
  DWORD bytes = DWORD((units + 1) * sizeof(OLECHAR));
  return RegSetValueExW(key_, name, 0, type, reinterpret_cast<const BYTE*>(value), bytes);
}

LONG CRegKey::DeleteValue(LPCWSTR name) const { return RegDeleteValueW(key_, name); }

int32_t GetRegInt(LPCWSTR key, LPCWSTR name, int32_t fallback) {
  CRegKey reg;
  DWORD value = 0;
  if (reg.Open(HKEY_CURRENT_USER, key, KEY_READ) != ERROR_SUCCESS) return fallback;
  if (reg.QueryDWORDValue(name, value) != ERROR_SUCCESS) return fallback;
  return int32_t(value);
}

std::u16string GetRegString(LPCWSTR key, LPCWSTR name, LPCWSTR fallback) {
  std::u16string result = fallback ? fallback : u"";
  CRegKey reg;
  ULONG units = 0;
  if (reg.Open(HKEY_CURRENT_USER, key, KEY_READ) != ERROR_SUCCESS) return result;
  if (reg.QueryStringValue(name, nullptr, &units) != ERROR_SUCCESS) return result;
  std::u16string text(units, u'\0');
  if (reg.QueryStringValue(name, text.data(), &units) != ERROR_SUCCESS) return result;
  // `units` counts the terminator, so "ab" arrives as 3 units and is cut to 2 here.
  text.resize(std::char_traits<char16_t>::length(text.c_str()));
  return text;
}
