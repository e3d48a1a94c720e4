// The spatial reference of a shape field as the providers' catalogs keep it: the bytes SaveObject
// writes, read back by LoadObject allowing the geometry library's SpatialReference only. Stateless.
#pragma once

#include <string_view>

#include "com/interface_ptr.h"
#include "geometry/spatial_reference.h"
#include "wendle/memory_blob_stream.h"

// `reference` as SaveObject writes it, in a new memory stream. S_OK; the save's failure;
// E_OUTOFMEMORY; E_NOINTERFACE.
HRESULT SavedReference(ISpatialReference* reference, InterfacePtr<IMemoryBlobStream>* saved);
// The spatial reference `bytes` hold as SaveObject writes it, into *loaded: S_OK; S_FALSE (empty)
// when they hold none (only the geometry library's SpatialReference is read: LoadObject's
// allow-list); E_OUTOFMEMORY.
HRESULT LoadStoredReference(std::string_view bytes, InterfacePtr<ISpatialReference>* loaded);
