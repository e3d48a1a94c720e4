// The small exported helpers of GDBReplicationUtil that replication code uses around
// synchronisation: the names of the versions a replica synchronises through, the names of a
// topology's dirty-area and error tables, the local time as an OLE date, and StringIHashClass, a
// string-keyed table of interface pointers that holds a reference to each value, with ReleaseHash
// that empties such a table. None touches a database or raises error information. Texts handed out
// are new BSTRs the caller frees. Stateless apart from the table objects; any thread.
//
// Choices of the replication helpers (C++ functions; no error information):
// - Connection texts carry no credentials: "USER" and "PASSWORD" are left out in any letter case,
//   and the name keeps its own properties (credentials included) whatever happens. A text's factory
//   ProgID is taken only when its class is registered in `CATID_WorkspaceFactories`
//   (`IsWorkspaceFactoryClass`, src/datasets); else, or without "ProgID=", E_INVALIDARG. The
//   failures of setting the ProgID and the connection string are returned, and a failed load of
//   persisted properties is returned before the name is touched.
// - `StringIHashClass` copies deeply: each copy owns its entries, every value with its own
//   reference. Out-pointers are checked (E_POINTER; `GetCurrentVariantTime` false;
//   `MakeReplicationSyncVersionName` does nothing). A null or empty replica name gives "SYNC_<id>".
// - The name expander that replica descriptions use is platform/nameexpander, created by
//   `CLSID_DatasetNameExpander` (interfaces/name_expansion.h).
#pragma once

#include "com/string_hash.h"
#include "interfaces/replication.h"
#include "ole/unknown.h"

// A geometry type code (1 point, 2 multipoint, 3 polyline, 4 polygon).
using tagvornGeometryType = LONG;

namespace GDBReplicationUtil {

// The version a replica synchronises through: "<NAME>_SYNC_<id>" with the name upper-cased, or
// "SYNC_<id>" for a null or empty name; the type changes nothing. S_OK; E_POINTER for a null `out`;
// E_OUTOFMEMORY (*out null).
LONG GetReplicaSyncVersionName(OLECHAR* name, LONG id, vornReplicaType type, BSTR* out);

// "SYNC_SEND_<id>" when sending, else "SYNC_RECEIVE_<id>", into *out (null when memory runs out).
// A null `out` is left alone.
void MakeReplicationSyncVersionName(LONG id, bool sending, BSTR* out);

// "T_<topologyId>_DirtyAreas" (a negative ID with its sign). S_OK; E_POINTER; E_OUTOFMEMORY.
LONG GetDirtyAreasName(LONG topologyId, BSTR* out);

// The error table of a topology for errors of `geometryType`: 2 "T_<id>_PointErrors", 3
// "T_<id>_LineErrors", 4 "T_<id>_PolyErrors". S_OK; E_INVALIDARG for another type (*out null);
// E_POINTER; E_OUTOFMEMORY.
LONG GetTopologyErrorName(tagvornGeometryType geometryType, LONG topologyId, BSTR* out);

// The local time of the system clock in whole seconds as an OLE date; false (and *date unchanged)
// for a null `date` or when the conversion fails.
bool GetCurrentVariantTime(double* date);

// Releases every non-null value of `hash` (bucket by bucket, each chain from its head), then frees
// every entry; the buckets stay, empty, and the table can be filled again.
void ReleaseHash(StringHash<IUnknown*>& hash);

// A StringHash of 17 buckets whose values are interface pointers holding one reference each: the
// caller AddRefs what it stores (as with any StringHash owner); the table releases them when it is
// emptied (ReleaseHash) or goes. Copying makes a table of its own: every entry copied and each
// value given a new reference, so two tables never share a bucket table. A copy that runs out of
// memory throws the StringHash exhaustion exception; the target then holds the entries copied so
// far, each with its reference.
class StringIHashClass : public StringHash<IUnknown*> {
 public:
  StringIHashClass() : StringHash<IUnknown*>(17) {}
  StringIHashClass(const StringIHashClass& other);
  StringIHashClass& operator=(const StringIHashClass& other);
  ~StringIHashClass();

 private:
  // Adds every entry of `other`, each value with a new reference.
  void CopyEntriesOf(const StringIHashClass& other);
};

}  // namespace GDBReplicationUtil
