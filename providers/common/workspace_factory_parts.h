// The parts of a workspace factory that do not depend on its database: the answers of its class ID
// and flags, and its entry in the workspace-factory category, which its module makes on load.
#pragma once

#include "interfaces/workspace.h"
#include "ole/guid.h"

// A new UID object holding `classId` into *uid. S_OK; E_POINTER; the failure, reported against
// IWorkspaceProviderFactory (*uid null).
HRESULT HandOutFactoryClassId(const CLSID& classId, IUID** uid);
// VARIANT_FALSE (VT_BOOL) into *value: the answer of every flag. S_OK; E_POINTER.
HRESULT HandOutFactoryFlag(VARIANT* value);
// Lists the factory `classId` in CATID_WorkspaceFactories unless it is listed; a registry that
// cannot be read or written leaves it unlisted (workspace names then load without a factory).
void EnterWorkspaceFactoryCategory(const CLSID& classId);
