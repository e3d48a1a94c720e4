// Generating a replica: a new, not yet stored Replica built from a description, a name mapping and a
// few properties, with one ReplicaDataset per input name of the mapping and the service object the
// workspace's provider keeps for it. The caller registers it afterwards (IWorkspaceReplicas). An
// exported function of GDBReplicationUtil; no state, no error information. The caller's thread.
#pragma once

#include "interfaces/replication.h"
#include "interfaces/workspace.h"

namespace GDBReplicationUtil {

// A new replica into *replica: version `version` (the name when null), role `type`, date `date`,
// description `description`, name `name` when neither null nor empty. A parent-side type (2, 8)
// takes its owner from `workspace`'s connected user; any other type from `childWorkspace`'s and gets
// `workspace`'s full name as its connection. Its datasets follow the mapping's input names in
// GetInputOutputNames' order, each filled from the dataset opened from its name
// (FillParentReplicaDatasetRecord, or FillChildReplicaDatasetRecord with the output name), replica
// ID unset. Its service object is `workspace`'s IWorkspaceReplicaService::ServiceObject (with the
// datasets, the type, 2 and the description; its answer is not tested). S_OK; E_POINTER for a null
// out-pointer; E_NOINTERFACE for a workspace without IWorkspaceReplicaService (or, child-side, a
// first workspace without a workspace name); the first failure of splitting the mapping, opening a
// name or filling a record (nothing handed out then).
LONG GenerateReplica(IWorkspace* workspace, IReplicaDescription* description, IEnumNameMapping* mappings, OLECHAR* name,
                     DATE date, IWorkspace* childWorkspace, OLECHAR* version, vornReplicaType type, IReplica** replica);

}  // namespace GDBReplicationUtil
