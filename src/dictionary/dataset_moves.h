// Moving datasets out of a feature dataset: the dictionary's part when a feature class or a
// relationship class is taken out of its feature dataset to stand at the root of the workspace
// (its DatasetID recorded as NULL). The workspace base's MoveToWorkspaceRoot calls it. Stateless
// free function; the caller's thread.
#pragma once

#include "interfaces/workspace.h"

// Takes `dataset` out of its feature dataset. E_NOTIMPL for now: the move comes with the object
// classes it needs (nothing is read or changed).
HRESULT MoveDatasetToWorkspaceRoot(IWorkspace* workspace, IDataset* dataset);
