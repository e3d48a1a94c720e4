// The provider's scratch workspace (SelectionWorkspaceProvider, made by class ID): where the query
// tables keep the selections made without a workspace of the caller's and the rows they number
// themselves.
#pragma once

#include "interfaces/workspace.h"

// The scratch workspace with a new reference in *workspace (null first). S_OK; the failure of making
// the provider or of its Workspace.
HRESULT OpenScratchWorkspace(IWorkspace** workspace);

// `workspace` when given (a new reference in *store), else the scratch workspace: the store of a
// selection of a query table. S_OK; OpenScratchWorkspace's failure (*store null).
HRESULT SelectionStore(IWorkspace* workspace, IWorkspace** store);
