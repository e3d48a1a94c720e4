// The geodatabase release checks of the system-table dictionary: which release of the layout a
// workspace's geodatabase records (GDB_Release, or GDB_ReleaseInfo in older files) and how it
// compares with the releases the library knows (kGeodatabaseReleases, workspace/
// system_table_schema.h: 0.0.2, 1.0.0, 1.1.0, 1.2.0, 1.3.-1, 1.3.0, oldest first). Stateless free
// functions; callers ask them before they write what an older layout lacks. They reach the
// database only through the workspace's provider interfaces, raise error information only for a
// missing release column, and pass the provider's failures on unchanged. The workspace base asks
// IsReleaseAtLeast whether a file has the topology tables. Any thread that may use
// the workspace.
#pragma once

#include "interfaces/workspace.h"

// Reads the release of the first row of the workspace's release table: GDB_Release, or when that
// cannot be opened GDB_ReleaseInfo, except in a workspace of type 2, where the open failure is
// answered; a fall-back that opens GDB_ReleaseInfo leaves no error information pending on the
// thread. The outputs are set to 0 first. S_OK; S_FALSE for a table without rows (the outputs
// stay 0); E_POINTER for a null argument; E_NOINTERFACE when the workspace lacks
// IWorkspaceTableAccess or ISystemTableNaming; kFieldNotFound (reported against IWorkspace with
// the qualified GDB_Release name) when Major, Minor or Bugfix is missing; the failure of an open,
// the search, the row or a value read (the values read before it kept).
HRESULT ReadReleaseRecord(IWorkspace* workspace, LONG* major, LONG* minor, LONG* bugfix);

// The position of the workspace's release in the known releases, -1 for one it does not know (also
// the 0.0.0 of an empty release table). S_OK; E_POINTER; the failures of ReadReleaseRecord, with
// *index left as it was.
HRESULT GetReleaseIndex(IWorkspace* workspace, LONG* index);

// The position 0 to 5 of the release major.minor.bugfix in the known releases, -1 when unknown.
LONG LookupReleaseIndex(LONG major, LONG minor, LONG bugfix) noexcept;

// The release questions set *answer to VARIANT_FALSE first and answer S_OK, E_POINTER for a null
// argument, or the failure of GetReleaseIndex.
// TRUE when the workspace's release is a known one after the first (0.0.2).
HRESULT IsLaterThanFirstRelease(IWorkspace* workspace, VARIANT_BOOL* answer);
// TRUE when the workspace's release is the current one (1.3.0).
HRESULT IsCurrentRelease(IWorkspace* workspace, VARIANT_BOOL* answer);
// TRUE when the workspace's release is major.minor.bugfix or a later one. E_INVALIDARG, before the
// workspace is read, when the given release is not a known one, and E_INVALIDARG when the
// workspace's release is not.
HRESULT IsReleaseAtLeast(IWorkspace* workspace, LONG major, LONG minor, LONG bugfix, VARIANT_BOOL* answer);
