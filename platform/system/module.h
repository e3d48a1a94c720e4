// Modules: the entry hook of a shared library, handles of loaded images, and string-table resources.
//
// An HMODULE names either an image (the program or a shared object, found by an address inside it;
// one stable handle per image for the life of the process) or a resource module: a string-table data
// file loaded by LoadLibraryW from a full path. No code is ever loaded here and no search path is used.
// A library attaches its compiled-in string table to its own image handle with RegisterModuleStrings;
// LoadStringW then reads either kind the same way. Handles are checked: an unknown or freed handle
// gets the failure answer, never a crash. Thread-safe.
//
// Resource data file (UTF-8, "\n" line ends, at most 4 MiB):
//   KESTRUM STRINGS 1
//   <id><TAB><text>
//   ...
// <id> is decimal 0 to 65535 without leading zeros, each at most once; in <text> "\t", "\n" and "\\"
// stand for tab, line feed and backslash, and no other backslash or control character may appear.
// Every line ends with "\n". Anything else makes the whole file malformed and the load fail.
#pragma once

#include <cstddef>
#include <cstdlib>

#include "ole/types.h"

inline constexpr DWORD DLL_PROCESS_DETACH = 0;
inline constexpr DWORD DLL_PROCESS_ATTACH = 1;

// KES_DLL_ENTRY(fn), written once at namespace scope in a shared library, has
// `BOOL fn(HINSTANCE, DWORD reason, void* reserved)` called with DLL_PROCESS_ATTACH while the library
// loads (a constructor in link order among the static initialisers: what fn uses must already be built,
// so keep such state in function-local statics), and with DLL_PROCESS_DETACH when it unloads or the
// process exits, before the destructors of everything that was constructed before the attach returned.
// HINSTANCE is the library's own image handle. The answer of fn is ignored.
#define KES_DLL_ENTRY(fn)                                                                  \
  namespace {                                                                              \
  void KesDllDetach() {                                                                    \
    (fn)(GetModuleHandleFromAddress(reinterpret_cast<const void*>(&KesDllDetach)),         \
         DLL_PROCESS_DETACH, nullptr);                                                     \
  }                                                                                        \
  __attribute__((constructor)) void KesDllAttach() {                                       \
    (fn)(GetModuleHandleFromAddress(reinterpret_cast<const void*>(&KesDllAttach)),         \
         DLL_PROCESS_ATTACH, nullptr);                                                     \
    /* The C library runs a shared object's atexit handlers when it is unloaded. */        \
    std::atexit(&KesDllDetach);                                                            \
  }                                                                                        \
  }

// The handle of the image (program or shared object) that contains `address`; null when none does.
HMODULE GetModuleHandleFromAddress(const void* address);

// Writes the full path of the module's file (the program's for a null handle) into `buffer` of
// `units` UTF-16 units, NUL-terminated, and answers its length. When it does not fit, the path is
// truncated to units - 1 units plus NUL and the answer is `units`: callers treat a full buffer as a
// failure. 0 for an unknown handle, a null buffer or 0 units.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD units);

// Loads the resource data file at the absolute path `fullPath` and answers its handle; null for a
// relative or bare name, a missing, unreadable, over-large or malformed file. Loading the same file
// again answers the same handle and counts one more load.
HMODULE LoadLibraryW(LPCWSTR fullPath);

// Undoes one LoadLibraryW; the last one frees the module. FALSE for any other handle (images included).
BOOL FreeLibrary(HMODULE module);

// With units > 0: copies string `id` of the module into `buffer`, truncated to units - 1 units and
// NUL-terminated, and answers the units copied. With units == 0: writes a read-only pointer to the
// text (valid until the module is freed or its table replaced) into `buffer`, which must have room for
// a pointer, and answers the text's full length. 0 for a missing id, an empty text, an unknown handle,
// a null buffer or negative units (an empty text is written when units > 0).
int LoadStringW(HMODULE module, UINT id, LPWSTR buffer, int units);

// One entry of a compiled-in string table.
struct ModuleString {
  UINT id;
  const char16_t* text;
};

// Attaches a copy of `table` to the image `module`, replacing any earlier table (a null table with
// count 0 removes it; do that at detach). FALSE, with the earlier table kept, for a handle that is no
// image, a null text or an id listed twice.
BOOL RegisterModuleStrings(HMODULE module, const ModuleString* table, size_t count);
