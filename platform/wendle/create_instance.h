// WendleCreateInstance: the core library's object creation. It reaches the same class table as
// CoCreateInstance (ole/object_creation.h), so a class is found whichever route a caller takes;
// only classes linked into the process can be made. Any thread may call it.
#pragma once

#include "ole/unknown.h"

// A new object of `clsid` aggregated in `outer` (or none), answering `iid`, in the class context
// `context`. S_OK with a counted reference in *out; the codes of CoCreateInstance
// (REGDB_E_CLASSNOTREG for a class not in the table, CLASS_E_CLASSNOTAVAILABLE for a context with
// no in-process or local bit, CLASS_E_NOAGGREGATION, E_NOINTERFACE, ...); E_POINTER for a null
// out-pointer. *out is null on every failure.
HRESULT WendleCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** out);
