// How a replica remembers the workspace on its other side without a user name or a password: the
// exported GDBReplicationUtil functions that turn a workspace name into a connection-information
// text (the name's connection string computed without "USER" and "PASSWORD", then ";ProgID=" and
// the factory's ProgID), turn such a text back into a new WorkspaceName, and open a workspace name
// with connection properties persisted in a stream. GDB_Replicas keeps the text in RepCInfo. The
// names' factories do the connection strings (IWorkspaceConnectionString). A factory ProgID read
// from a text is taken only when its class is a registered workspace factory. None raises error
// information. Texts handed out are new BSTRs, objects new references. The caller's thread.
#pragma once

#include "interfaces/names.h"
#include "interfaces/workspace.h"

namespace GDBReplicationUtil {

// The connection-information text of `name` into *text (null first). The properties named "USER"
// and "PASSWORD" in any letter case are left out of the connection string; the name then holds a
// copy of its properties as they were before the call, credentials included, whatever happens after
// they were read. S_OK; E_POINTER for a null `text`; E_INVALIDARG for a null `name`; E_FAIL for an
// empty connection string; the failures of reading, copying or setting the properties and of the
// connection string. A name without a factory gives an empty ProgID.
LONG GetConnectionInfo(IWorkspaceName* name, BSTR* text);

// A new WorkspaceName from a connection-information text into *name (null first): "ProgID=" is found
// without regard to case; the text before it (its ";" included) becomes the name's connection
// string, the text after it without trailing white space the factory ProgID. S_OK; E_POINTER;
// E_INVALIDARG for a text without "ProgID=" or whose ProgID names no class registered in
// CATID_WorkspaceFactories; the failures of creating the name, of setting its ProgID and of setting
// its connection string (nothing handed out then).
LONG GetWorkspaceFromConnectionString(OLECHAR* text, IWorkspaceName** name);

// Opens `name` with the connection properties persisted in `properties` (an object answering
// IStream, at the start of a saved PropertySet) into *workspace (null first); the name's own
// properties are set back afterwards. S_OK; E_POINTER for a null `workspace`; E_INVALIDARG for a
// null `name` or a `properties` without IStream; the failures of loading the properties, of reading
// the name's properties, of opening the name, of the query for IWorkspace and of setting the
// properties back (nothing handed out then).
LONG OpenWorkspaceFromConnectionInfo(IWorkspaceName* name, IUnknown* properties, IWorkspace** workspace);

}  // namespace GDBReplicationUtil
