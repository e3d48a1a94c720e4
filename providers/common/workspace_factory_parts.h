// The parts of a workspace factory that do not depend on its database: the answers of its class ID
// and flags, its connection strings, and its entry in the workspace-factory category, which its
// module makes on load.
#pragma once

#include "interfaces/properties.h"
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
// IWorkspaceFactoryConnectionString's answers. The text is "NAME=value" per property joined by ";"
// in the set's order; a value holding ";" or a double quote, or starting or ending with a space, is
// enclosed in double quotes with its quotes doubled. Only text values can be written.
// WriteConnectionString: *text null first; E_POINTER; an empty text for null properties;
// E_INVALIDARG for a value that is not text or a name holding "=" or ";". ReadConnectionString: a
// new PropertySet; E_POINTER; E_INVALIDARG for a part without "=", an empty name or an unclosed
// quote. Failures are reported against IWorkspaceFactoryConnectionString.
HRESULT WriteConnectionString(IPropertyCollection* properties, BSTR* text);
HRESULT ReadConnectionString(BSTR text, IPropertyCollection** properties);
