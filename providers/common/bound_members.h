// The open of a member of a geometric network or a topology through the workspace: such a class is
// handed out by its feature dataset, which binds it to its network or topology, so that every open
// of the member gives the one bound object. Each provider's workspace routes its opens of a user
// class here (kThroughDataset) except the feature dataset's own opens (kDirect). Stateless; the
// caller's thread.
#pragma once

#include "interfaces/datasets.h"
#include "interfaces/workspace.h"

// How a workspace opens a user class: through its feature dataset when it is a bound member, or
// directly (the feature dataset's own opens).
enum class ClassRoute { kThroughDataset, kDirect };

// Whether the class `name` of `workspace` is recorded as a member of a geometric network or a
// topology (its GeomNetworkID or GraphID) in a feature dataset: S_OK with its class ID and the
// dataset's name (a new BSTR); S_FALSE when it is not; the dictionary's failures.
HRESULT FindBoundMember(IWorkspace* workspace, BSTR name, LONG* classId, BSTR* datasetName);

// The member `classId` of `dataset` as `iid`, opened and bound by the dataset. E_NOINTERFACE; the
// failures of the dataset's look-up.
HRESULT OpenBoundMember(IFeatureDataset* dataset, LONG classId, REFIID iid, void** objectClass);
