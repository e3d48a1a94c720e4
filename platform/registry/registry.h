// The registry: two hives of keys and typed values, persisted in one SQLite file.
//
// The file is named by KESTRUM_REGISTRY, else $XDG_CONFIG_HOME/kestrum/registry.db
// (~/.config/kestrum/registry.db), read when the first call opens it. The file (mode 0600) and its
// missing folders (mode 0700) are created on first use. Every call is one transaction, so nothing
// written before a crash is lost, and two processes see each other's writes. Key and value names
// compare ignoring case and keep the case they were created with; the default value has the empty
// name. A missing key or value, a bad handle, a corrupt or unreadable file: a Windows error code,
// never a crash, and the file is not overwritten. Access masks and options are accepted and ignored.
// Handles are opaque: RegCloseKey releases them, and a closed or unknown handle answers
// ERROR_INVALID_HANDLE. Every function may be called from any thread; calls are serialised.
#pragma once

#include "ole/types.h"

struct RegistryKeyTag;
using HKEY = RegistryKeyTag*;

// The predefined roots. HKEY_CLASSES_ROOT and HKEY_LOCAL_MACHINE are one machine-wide hive here;
// HKEY_CURRENT_USER is the user's hive. They need no closing and cannot be deleted.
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
inline constexpr LONG ERROR_KEY_DELETED = 1018;
inline constexpr LONG ERROR_KEY_HAS_CHILDREN = 1020;

// Value types. Other type numbers are stored and answered as they are given.
inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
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

// The longest key name (one path component) and value name, in UTF-16 units.
inline constexpr DWORD REGISTRY_MAX_NAME_UNITS = 16383;

// Common to every function below: a null, closed or unknown `key` answers ERROR_INVALID_HANDLE;
// a key deleted while its handle was open answers ERROR_KEY_DELETED; a store that cannot be used
// answers ERROR_BADDB (corrupt or foreign file), ERROR_CANTREAD or ERROR_CANTWRITE. Paths are
// key names separated by '\'; an empty component, a name longer than REGISTRY_MAX_NAME_UNITS or
// text that is not well-formed UTF-16 answers ERROR_INVALID_PARAMETER. Out-parameters are written
// only on success unless a function says otherwise.

// Opens `subKey` below `key`, creating the missing keys on the way (all or none). A null or empty
// subKey opens `key` itself again. *disposition (when given) tells whether the last key was new.
// *result (required) is the new handle, closed with RegCloseKey; it is null on failure.
LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options, REGSAM access,
                     void* security, HKEY* result, DWORD* disposition);
// Opens an existing key; ERROR_FILE_NOT_FOUND when it does not exist. A null or empty subKey
// opens `key` itself again. *result (required) is null on failure.
LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access, HKEY* result);
// Releases a handle. The predefined roots answer ERROR_SUCCESS and stay usable.
LONG RegCloseKey(HKEY key);
// Sets a value; `name` null or empty is the default value. REG_SZ data counts UTF-16 bytes including
// the terminator ("Apartment" is 20 bytes). REG_SZ, REG_EXPAND_SZ and REG_MULTI_SZ data must be
// whole UTF-16 units and are stored with their terminator(s) added when missing; REG_DWORD data
// must be 4 bytes; otherwise ERROR_INVALID_PARAMETER. Null `data` with `bytes` > 0 likewise.
LONG RegSetValueExW(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD bytes);
// Reads a value; ERROR_FILE_NOT_FOUND when absent. `reserved` must be null. With `data` null only
// *type and *bytes are answered. A buffer smaller than the value gives ERROR_MORE_DATA with *type
// and *bytes (the size needed) written and the buffer untouched. `data` requires `bytes`.
LONG RegQueryValueExW(HKEY key, LPCWSTR name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* bytes);
// Deletes a value; ERROR_FILE_NOT_FOUND when absent.
LONG RegDeleteValueW(HKEY key, LPCWSTR name);
// The `index`th subkey name (in the order of the names ignoring case). *nameUnits in: buffer size
// in units; out: the name length without terminator, or on ERROR_MORE_DATA the buffer size needed
// including the terminator. ERROR_NO_MORE_ITEMS past the last. Keys carry no class: *keyClass,
// when given, is empty. *lastWrite, when given, is when the key was created or its values changed.
LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, DWORD* nameUnits, DWORD* reserved, LPWSTR keyClass,
                   DWORD* classUnits, FILETIME* lastWrite);
// The `index`th value (in the order of the names ignoring case): its name as RegEnumKeyExW, its
// type and its data as RegQueryValueExW. When the name or the data does not fit, ERROR_MORE_DATA
// with *nameUnits and *bytes giving the sizes needed; what fits is written.
LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR name, DWORD* nameUnits, DWORD* reserved, DWORD* type, BYTE* data,
                   DWORD* bytes);
// Deletes a key with no subkeys and its values; an empty subKey deletes `key` itself.
// ERROR_ACCESS_DENIED when it still has subkeys or is a hive root, ERROR_FILE_NOT_FOUND when
// absent, ERROR_INVALID_PARAMETER for a null subKey. Open handles of the deleted key go stale.
LONG RegDeleteKeyW(HKEY key, LPCWSTR subKey);
