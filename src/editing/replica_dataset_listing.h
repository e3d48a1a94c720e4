// Listing the datasets of a replica: GDB_ReplicaDatasets joined with the system table of one kind of
// dataset (GDB_ObjectClasses for feature classes and tables, GDB_RelClasses for relationship classes
// with a table of their own, GDB_Topologies), one query each. The listings append a ReplicaDataset
// per kept row to the caller's array (one reference each, the array not emptied first); the
// workspace's enumeration of a replica's datasets uses them. GetParentReplicaDatasetInfo matches the
// object-class and relationship-class rows against the caller's names and reports each matched
// name's name in the parent geodatabase and its dataset type. Stateless; no error information is
// recorded. The caller's thread.
#pragma once

#include "com/base_array.h"
#include "com/string_hash.h"
#include "interfaces/replication.h"
#include "interfaces/workspace.h"
#include "ole/enumerators.h"
#include "wendle/string.h"

namespace GDBReplicationUtil {

// The replica's rows of DatasetType 5 or 10 as ReplicaDatasets named by the class's qualified name
// (its NULL or empty parts absent), in the order the query answers them. S_OK (also for none);
// E_NOINTERFACE for a workspace lacking ISqlNameRules, ISystemTableNaming or IWorkspaceTableAccess;
// the failure of making or evaluating the query or of the next-row call (the datasets appended
// before it stay); E_OUTOFMEMORY.
LONG GetReplicaObjectClasses(IWorkspace* workspace, LONG replicaId, BaseArray<IReplicaDataset*>& datasets);
// The same for the rows of DatasetType 11 whose relationship class is attributed or many-to-many.
LONG GetReplicaRTableClasses(IWorkspace* workspace, LONG replicaId, BaseArray<IReplicaDataset*>& datasets);
// The same for the rows of DatasetType 8 (topologies).
LONG GetReplicaTopologies(IWorkspace* workspace, LONG replicaId, BaseArray<IReplicaDataset*>& datasets);

// For each object-class row (DatasetType 5 or 10), then each relationship-class row as
// GetReplicaRTableClasses keeps them: the first of `names` equal to the class's qualified name
// ignoring case maps, in the caller's form, to the dataset's name in the parent geodatabase
// (ParentDB, ParentOwner, Name) in `parentNames` and to its DatasetType in `types` (replacing an
// entry of the same key). S_OK; E_POINTER for null names; E_NOINTERFACE; the first failing pass's
// code.
LONG GetParentReplicaDatasetInfo(IEnumBSTR* names, IWorkspace* workspace, LONG replicaId,
                                 StringHash<String>& parentNames, StringHash<vornDatasetType>& types);

}  // namespace GDBReplicationUtil
