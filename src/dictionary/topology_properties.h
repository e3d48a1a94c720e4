// The one reader and writer of a topology's Properties blob (GDB_Topologies.Properties): the five
// topology settings kept as a PropertySet saved through its own IPersistStream into a
// MemoryBlobStream. The entries, in the order the writer sets them (dictionary_constants.h):
// "Cluster tolerance" (VT_R8), "Max error count" (VT_I4), "Nothing trusted" (VT_BOOL), "Trusted area"
// (VT_UNKNOWN, a polygon; only when there is one) and "Configuration keyword" (VT_BSTR). The
// workspace's topology cache and the topology datasets call them. Stateless; they raise no error
// information. Any thread that may use the objects passed in.
//
// A stored blob is untrusted input: it is loaded only by the library's own PropertySet, whose Load
// creates no object of a class outside its allow-list (schema/persisted_classes.h), and a trusted
// area is handed out only when it is a polygon.
#pragma once

#include "geometry/parts.h"
#include "ole/variant.h"
#include "wendle/memory_blob_stream.h"

// Reads the settings from `properties`, the Properties value of a GDB_Topologies row. *trustedArea
// is set to null first; every other output may be null (not wanted), and is written only when its
// entry has been read. A value that holds no MemoryBlobStream (NULL, empty, a null `properties`)
// holds no settings: S_OK with nothing else written. Otherwise the blob is loaded from its start
// and the three required entries are read in order, each converted (VariantChangeType) to double,
// 32-bit integer and VARIANT_BOOL: the first missing entry (E_FAIL) or failed conversion is
// answered, the outputs read before it kept. Then *trustedArea receives the "Trusted area" object
// when it is a polygon (IPolygonShape), and *keyword a new copy of the "Configuration keyword" when
// it is a non-empty text (else it is left as the caller set it; the stored form cannot tell a null
// keyword from an empty one). S_OK; E_POINTER for a null `trustedArea`; the failure of the load
// (E_ACCESSDENIED for an object of a class outside the allow-list); E_OUTOFMEMORY, with *trustedArea
// null and *keyword untouched.
HRESULT ReadTopologyProperties(const VARIANT* properties, IPolygonShape** trustedArea, VARIANT_BOOL* nothingTrusted,
                               double* clusterTolerance, LONG* maxErrorCount, BSTR* keyword);

// Writes the settings into a new blob, positioned at its start, handed out in *blob: "Nothing
// trusted" is VARIANT_TRUE for any non-zero flag, "Trusted area" is set only for a non-null
// `trustedArea`, and a null `keyword` is stored as an empty text. S_OK; E_POINTER for a null
// `blob`; E_OUTOFMEMORY; the failure of setting an entry or of the save (an object that cannot save
// itself). *blob is null on failure.
HRESULT WriteTopologyProperties(IUnknown* trustedArea, double clusterTolerance, LONG maxErrorCount,
                                VARIANT_BOOL nothingTrusted, const OLECHAR* keyword, IMemoryBlobStream** blob);
