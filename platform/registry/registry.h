// The registry: two hives of keys and typed values, persisted in one SQLite file.
//
// The file is named by KESTRUM_REGISTRY, else $XDG_CONFIG_HOME/kestrum/registry.db
// (~/.config/kestrum/registry.db). It is created with mode 0600 on first write. Every call is one
// transaction, so nothing written before a crash is lost, and two processes see each other's writes.
// Key names compare ignoring case; the default value has the empty name. A missing key or value, a
// corrupt or unreadable file: a Windows error code, never a crash, and the file is not overwritten.
// Access masks are accepted and ignored.
#pragma once

#include "ole/types.h"

struct RegistryKeyTag;
using HKEY = RegistryKeyTag*;

// The predefined roots. HKEY_CLASSES_ROOT and HKEY_LOCAL_MACHINE are one machine-wide hive here;
// HKEY_CURRENT_USER is the user's hive.
extern const HKEY HKEY_CLASSES_ROOT;
extern const HKEY HKEY_CURRENT_USER;
extern const HKEY HKEY_LOCAL_MACHINE;

// Windows error codes answered by the registry functions.
inline constexpr LONG ERROR_SUCCESS = 0;
inline constexpr LONG ERROR_FILE_NOT_FOUND = 2;
inline constexpr LONG ERROR_ACCESS_DENIED = 5;
inline constexpr LONG ERROR_INVALID_HANDLE = 6;
inline constexpr LONG ERROR_OUTOFMEMORY = 14;
inline constexpr LONG ERROR_INVALID_PARAMETER = 87;
inline constexpr LONG ERROR_MORE_DATA = 234;
inline constexpr LONG ERROR_NO_MORE_ITEMS = 259;
inline constexpr LONG ERROR_BADDB = 1009;
inline constexpr LONG ERROR_BADKEY = 1010;
inline constexpr LONG ERROR_CANTREAD = 1012;
inline constexpr LONG ERROR_CANTWRITE = 1013;
inline constexpr LONG ERROR_KEY_HAS_CHILDREN = 1020;

// Value types.
inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_MULTI_SZ = 7;

// Access masks and options (accepted, not enforced).
using REGSAM = DWORD;
inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;
inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Opens `subKey` below `key`, creating the missing keys on the way. *disposition (when given)
// tells whether it was new. The handle is closed with RegCloseKey.
LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options, REGSAM access,
                     void* security, HKEY* result, DWORD* disposition);
// Opens an existing key; ERROR_FILE_NOT_FOUND when it does not exist. A null or empty subKey
// opens `key` itself again.
LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access, HKEY* result);
LONG RegCloseKey(HKEY key);
// Sets a value; `name` null or empty is the default value. REG_SZ data counts UTF-16 bytes including
// the terminator.
LONG RegSetValueExW(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD bytes);
// Reads a value. With `data` null only *type and *bytes are answered. A buffer smaller than the
// value gives ERROR_MORE_DATA with *bytes the size needed.
LONG RegQueryValueExW(HKEY key, LPCWSTR name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* bytes);
LONG RegDeleteValueW(HKEY key, LPCWSTR name);
// The `index`th subkey name (in name order); *nameUnits in: buffer size in units, out: name length
// without terminator. ERROR_NO_MORE_ITEMS past the last.
LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, DWORD* nameUnits, DWORD* reserved, LPWSTR keyClass,
                   DWORD* classUnits, FILETIME* lastWrite);
// The `index`th value (in name order).
LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR name, DWORD* nameUnits, DWORD* reserved, DWORD* type, BYTE* data,
                   DWORD* bytes);
// Deletes a key with no subkeys and its values; ERROR_ACCESS_DENIED when it still has subkeys,
// ERROR_FILE_NOT_FOUND when absent.
LONG RegDeleteKeyW(HKEY key, LPCWSTR subKey);
