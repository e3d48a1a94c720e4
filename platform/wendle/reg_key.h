// CRegKey: an open registry key that closes itself, with the typed value reads and writes the
// library's settings code uses; GetRegInt and GetRegString read one setting of the current user
// with a default. All of them go through the registry stand-in (registry/registry.h) and answer its
// Windows error codes (LONG, ERROR_SUCCESS on success). A CRegKey is used by one thread at a time;
// the functions may be called from any thread.
#pragma once

#include <string>

#include "registry/registry.h"

class CRegKey {
 public:
  CRegKey() noexcept = default;
  // Closes the key.
  ~CRegKey();
  CRegKey(const CRegKey&) = delete;
  CRegKey& operator=(const CRegKey&) = delete;

  // Opens the existing key `subKey` below `root`. On success the key held before is closed; on
  // failure it is kept. ERROR_FILE_NOT_FOUND when the key does not exist; the registry's codes.
  LONG Open(HKEY root, LPCWSTR subKey, REGSAM access = KEY_READ | KEY_WRITE);
  // Opens `subKey` below `root`, creating the missing keys; *disposition (when given) tells whether
  // it was new. Class, options, access and security are passed to RegCreateKeyExW. Replaces the key
  // held before as Open does.
  LONG Create(HKEY root, LPCWSTR subKey, LPWSTR keyClass = nullptr, DWORD options = REG_OPTION_NON_VOLATILE,
              REGSAM access = KEY_READ | KEY_WRITE, void* security = nullptr, DWORD* disposition = nullptr);
  // Closes the key held (nothing when none). ERROR_SUCCESS or the registry's code.
  LONG Close() noexcept;
  // The key held; null when none.
  operator HKEY() const noexcept { return key_; }  // NOLINT: passed to the registry functions

  // The raw value `name` (null: the default value) as RegQueryValueExW reads it: *type, and `data`
  // of *bytes bytes (in: the buffer's size; out: the value's). ERROR_MORE_DATA for a longer value,
  // ERROR_FILE_NOT_FOUND for a missing one.
  LONG QueryValue(LPCWSTR name, DWORD* type, void* data, ULONG* bytes) const;
  // The REG_DWORD value `name`. ERROR_BADKEY for a value of another type; `value` unchanged on failure.
  LONG QueryDWORDValue(LPCWSTR name, DWORD& value) const;
  // The REG_SZ (or REG_EXPAND_SZ) value `name` into `value` of *units units (in), NUL-terminated;
  // *units (out) counts the units written with the terminator. With `value` null only *units is
  // answered (the units needed). ERROR_MORE_DATA with *units the units needed when it does not fit;
  // ERROR_BADKEY for a value of another type; ERROR_INVALID_PARAMETER for null `units`.
  LONG QueryStringValue(LPCWSTR name, LPWSTR value, ULONG* units) const;
  // Sets the value `name` as REG_DWORD, or as text of `type` (REG_SZ or REG_EXPAND_SZ) with its
  // terminator. ERROR_INVALID_PARAMETER for a null text or another type.
  LONG SetDWORDValue(LPCWSTR name, DWORD value) const;
  LONG SetStringValue(LPCWSTR name, LPCWSTR value, DWORD type = REG_SZ) const;
  // Deletes the value `name`; ERROR_FILE_NOT_FOUND when absent.
  LONG DeleteValue(LPCWSTR name) const;

 private:
  // Takes over `key` after a successful open or create, closing the key held before.
  void Replace(HKEY key) noexcept;

  HKEY key_ = nullptr;
};

// The REG_DWORD value `name` of HKEY_CURRENT_USER\`key`, read as a signed number (0xFFFFFFFF is -1);
// `fallback` when the key or value is missing or the value is not a DWORD.
int32_t GetRegInt(LPCWSTR key, LPCWSTR name, int32_t fallback);
// The text value `name` of HKEY_CURRENT_USER\`key` (up to its first NUL); `fallback` when the key or
// value is missing or the value is not text; a null fallback stands for the empty text. Throws
// std::bad_alloc when memory runs out.
std::u16string GetRegString(LPCWSTR key, LPCWSTR name, LPCWSTR fallback);
