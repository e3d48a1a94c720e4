// Object creation by class ID: the process-wide class table, CoCreateInstance, CoGetClassObject,
// OleRun, and the ProgID <-> CLSID conversions.
//
// Every module fills the class table when it loads (the library from its object map, the stand-ins
// and providers from theirs) with CoRegisterClassObject, and empties it with CoRevokeClassObject
// when it unloads. Creation reaches only the classes in the table: a class ID that the registry
// names but that no loaded module registered answers REGDB_E_CLASSNOTREG, and no code is ever
// loaded on the registry's word. Everything is in-process; a context is served when it contains
// CLSCTX_INPROC_SERVER, CLSCTX_INPROC_HANDLER or CLSCTX_LOCAL_SERVER. The table is guarded by a
// mutex, so any thread may register, revoke and create; factories are called outside the lock.
#pragma once

#include "ole/unknown.h"

// Class contexts.
inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
inline constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
inline constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
inline constexpr DWORD CLSCTX_ALL =
    CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;
// The context the library creates its objects with: in-process server, in-process handler or
// local server (7), all served in-process here.
inline constexpr DWORD CLSCTX_SERVER_CONTEXTS = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER;

// Registration flags of CoRegisterClassObject; the Windows ones are accepted and ignored: every
// factory serves any number of requests.
inline constexpr DWORD REGCLS_SINGLEUSE = 0;
inline constexpr DWORD REGCLS_MULTIPLEUSE = 1;
inline constexpr DWORD REGCLS_MULTI_SEPARATE = 2;
// A flag of our own: the registration shadows the one already serving its class ID (if any) for
// its lifetime: creation reaches the shadowing factory until it is revoked, then the shadowed one
// serves again. Shadows stack; revoking a shadowed registration takes it out from under the others.
// Test doubles of the library's own classes register with it.
inline constexpr DWORD KES_REGCLS_SHADOW = 0x10000;

// Codes of the class table (Windows values).
inline constexpr HRESULT CO_E_OBJISREG = ole_detail::Code(0x800401FB);
inline constexpr HRESULT CO_E_OBJNOTREG = ole_detail::Code(0x800401FC);

// Adds `factory` (normally an IClassFactory) to the class table under `clsid`; the table holds one
// reference until CoRevokeClassObject. `context` is accepted and ignored: every class is served
// in-process; of `flags` only KES_REGCLS_SHADOW counts.
// S_OK and *cookie (never 0); E_POINTER for a null cookie pointer, E_INVALIDARG for a null factory,
// CO_E_OBJISREG when `clsid` is already registered and `flags` lacks KES_REGCLS_SHADOW (the first
// registration stays); E_OUTOFMEMORY.
// *cookie is written only on success.
HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* factory, DWORD context, DWORD flags, DWORD* cookie);
// Removes a registration and releases the table's reference; its ProgIDs go with it. The
// registration it shadowed, if any, serves again (with its own ProgIDs).
// S_OK, or CO_E_OBJNOTREG for a cookie that is not (or no longer) registered.
HRESULT CoRevokeClassObject(DWORD cookie);

// The registered factory of `clsid`, asked for `iid` (normally IClassFactory). `serverInfo` is for
// remote servers, which do not exist here: pass null (it is ignored).
// S_OK with a new reference; REGDB_E_CLASSNOTREG when the class is not in the table;
// CLASS_E_CLASSNOTAVAILABLE when `context` has none of the in-process and local bits;
// E_POINTER for a null out-pointer; the factory's QueryInterface answer otherwise.
// *out is null on every failure.
HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* serverInfo, REFIID iid, void** out);
// A new object of `clsid` answering `iid`, made by its factory's IClassFactory::CreateInstance;
// `outer` is passed through (refusing aggregation is the factory's decision).
// The answers of CoGetClassObject, then the factory's. *out is null on every failure.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** out);

// Puts an object into its running state: every object here is in-process and already running.
// S_OK; E_INVALIDARG for null.
HRESULT OleRun(IUnknown* object);

// The class ID of a ProgID, or of the braced class-ID text itself. Text starting with "{" is parsed
// as a GUID. Otherwise the registry is asked (HKEY_CLASSES_ROOT\<progId>\CLSID, default value),
// then the ProgIDs recorded in the class table (compared ignoring case).
// S_OK; CO_E_CLASSSTRING for malformed braced text or an unknown ProgID; E_POINTER for a null
// text or out-pointer. *clsid is written only on success.
HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid);
// The ProgID of a class: the registry's HKEY_CLASSES_ROOT\CLSID\{clsid}\ProgID default value,
// else the ProgID recorded in the class table. The text is CoTaskMemAlloc'd; the caller frees it
// with CoTaskMemFree. S_OK; REGDB_E_CLASSNOTREG when neither knows one; E_POINTER for a null
// out-pointer; E_OUTOFMEMORY. *progId is null on failure.
HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* progId);

namespace ole {
// Records the ProgIDs of a class registered in the class table, so that a process whose registry
// holds no registration still converts between them: `progId` is what ProgIDFromCLSID answers,
// `versionIndependentProgId` (may be null) is found by CLSIDFromProgID as well. A later call
// replaces both. S_OK; REGDB_E_CLASSNOTREG when `clsid` is not registered; E_INVALIDARG for a null
// or empty `progId` or a ProgID holding a backslash; E_OUTOFMEMORY.
HRESULT SetClassProgID(REFCLSID clsid, LPCOLESTR progId, LPCOLESTR versionIndependentProgId = nullptr);
}  // namespace ole
