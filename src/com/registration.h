// Registration: the steps the module's entry points DllRegisterServer and DllUnregisterServer are
// made of (RegisterServerClasses, UnregisterServerClasses). Registration writes, under HKEY_CLASSES_ROOT of the registry, the class-ID key
// and the two ProgID keys of every class of an object map, enters each class in its component
// categories, defines the module's six categories and links the error records' class ID to the
// error lookup service; unregistration removes the classes' keys and their own categories again
// (category definitions and the error-lookup entry stay). Everything is driven by the map's entries;
// the module path comes from ModuleInstance(). No state is kept; calls run on the caller's thread.
//
// Keys are composed in buffers of 260 units (the Windows path limit): a key path, subkey name or
// module path that does not fit is a failure, never a truncated registration.
#pragma once

#include <string>

#include "com/object_map.h"
#include "ole/categories.h"
#include "registry/registry.h"

// The ProgID prefix and the version of every class.
inline constexpr OLECHAR kProgIdPrefix[] = u"vornCore";
inline constexpr LONG kClassVersion = 1;
// Server kinds and the subkeys they are written under.
inline constexpr LONG kInprocServer = 1;   // "InprocServer32"
inline constexpr LONG kInprocHandler = 2;  // "InprocHandler32"
inline constexpr LONG kLocalServer = 4;    // "LocalServer32"
// The longest key path, value text or module path, in units including the terminator.
inline constexpr size_t kRegistryTextUnits = 260;

// "vornCore.<className>" and "vornCore.<className>.1". Throw std::bad_alloc.
std::u16string VersionIndependentProgId(const OLECHAR* className);
std::u16string VersionedProgId(const OLECHAR* className);

// Registers every class of `map`, then (when that succeeded) defines the six categories; writes the
// error-lookup entry in any case. S_OK; SELFREG_E_CLASS when a class's keys could not be written;
// E_FAIL when a class's own category or extended-errors entry could not be written. The classes
// before a failing one stay registered.
HRESULT RegisterServerClasses(const ObjectMap& map);
// Removes the keys and own categories of every class of `map`. S_OK; SELFREG_E_CLASS at the first
// class that is not (fully) registered; E_FAIL when a category removal fails.
HRESULT UnregisterServerClasses(const ObjectMap& map);

// Registers the classes of `map` in order, stopping at the first failure (the answers of
// RegisterServerClasses, without the categories and the error-lookup entry).
HRESULT RegisterObjectMap(const ObjectMap& map);

// RegisterProgIds with the prefix "vornCore", version 1 and LIBID_ObjectLibrary. 1 registered, 0 failed.
BOOL RegisterComClass(const OLECHAR* className, REFCLSID classId, LONG threadingModel, LONG serverKind);
// Removes any registration of the class, then writes its class-ID key, both ProgID keys and its
// "VersionIndependentProgID", "ProgID" and "TypeLib" subkeys, and enters it in CATID_Programmable.
// 1, or 0 at the first step that fails (keys already written stay).
BOOL RegisterProgIds(const OLECHAR* prefix, const OLECHAR* className, LONG version, REFGUID typeLibId,
                     REFCLSID classId, LONG threadingModel, LONG serverKind);
// Writes the class key "CLSID\{id}" (default: the version-independent ProgID), its server subkey with
// the module path and "ThreadingModel" ("Apartment", "Free" or "Both"), and enters the class in
// CATID_DunmarchObjects (defining that category first). 1, or 0 when a step fails, the threading
// model or server kind is unknown, or the module path does not fit.
BOOL RegisterClassIdKey(const OLECHAR* versionIndependentProgId, REFCLSID classId, LONG threadingModel,
                        LONG serverKind);
// UnregisterProgIds with the prefix "vornCore" and version 1. 1 removed, 0 failed.
BOOL UnregisterComClass(const OLECHAR* className, REFCLSID classId);
// Deletes the class key, then the version-independent and the versioned ProgID keys, each with all
// its subkeys. 0 as soon as one is missing or cannot be deleted.
BOOL UnregisterProgIds(const OLECHAR* prefix, const OLECHAR* className, LONG version, REFCLSID classId);
// Deletes "CLSID\{id}" with all its subkeys. 1 or 0.
BOOL DeleteClassIdKey(REFCLSID classId);
// Deletes `parent`\`name` depth first with all its subkeys. 1 deleted; 0 when it cannot be opened or
// a key stays (a subkey name of 260 units or more stops the deletion).
BOOL DeleteKeyTree(HKEY parent, const OLECHAR* name);
// Writes "CLSID\{classId}\ExtendedErrors\{lookupId}" with the default value `name`, else the lookup
// class's ProgID, else "Error Lookup Service". 1 written, 0 failed.
BOOL RegisterExtendedErrors(REFCLSID classId, REFCLSID lookupId, const OLECHAR* name);

// Defines a category with the locale 0x409 and `description` cut to 127 units, through the
// component-categories manager. The manager's creation or RegisterCategories result.
HRESULT CreateComponentCategory(REFCATID categoryId, const OLECHAR* description);
// Records (removes) that the class implements the category. The manager's creation or call result.
HRESULT RegisterImplementedCategory(REFCLSID classId, REFCATID categoryId);
HRESULT UnregisterImplementedCategory(REFCLSID classId, REFCATID categoryId);

// Writes the braced upper-case text of `guid` with its terminator into `buffer` of `units` units and
// answers the characters written (38), or 0 when it does not fit.
int GuidToText(REFGUID guid, LPOLESTR buffer, int units);
