// The qualified-name look-ups of the system-table dictionary: a dataset's stored spelling, its row
// ID and its feature dataset's ID, found by qualified name or by ID in any system table whose rows
// name datasets by DatabaseName, Owner and Name (GDB_FeatureDataset, GDB_ObjectClasses,
// GDB_RelClasses, ...), and the connected user of a workspace. Stateless free functions built on
// the dictionary frame (dictionary_frame.h): the stored-name look-ups ask the workspace's
// system-table caches first (ISystemTableAccess, optional) and compose SQL only without an answer
// there. On a workspace whose dictionary has an owner (a server's), a name is qualified before it
// is matched and a record kept without owner is the dictionary owner's, in the matches and in the
// names read (QualifiedStatementNames::SplitForLookup, BuildRecordName); a file's names are
// matched as given. They raise no error information; failures of the provider not named below are passed on.
// Texts handed out are new BSTRs the caller frees. The caller's thread.
#pragma once

#include "interfaces/provider.h"
#include "interfaces/workspace.h"

// The text of the connection property "USER". *user is null first. S_OK; E_POINTER for a null
// argument; kPropertyNotFound when the properties or the property cannot be had or the value is
// not a non-empty text.
HRESULT GetConnectionUserProperty(IWorkspace* workspace, BSTR* user);

// The qualified name `name` spelled as the row of `systemTable` that matches it ignoring case
// stores it. *stored is null first. Asks ISystemTableAccess::FindCachedDatasetName first (its S_OK
// or failure answered); else the name is normalised (QualifyDatasetName), split, and matched on
// DatabaseName, Owner (compared with the empty text when absent) and Name when the database part is
// present, on Owner and Name when the owner part is, else on Name; the columns are the given ones,
// null for DatabaseName, Owner and Name. S_OK with BuildRecordName of the row's parts; S_FALSE
// with a copy of `name` when no row matches or the query cannot be evaluated; E_POINTER for a null
// workspace, table or out-pointer; E_NOINTERFACE without ISqlNameRules or ISystemTableNaming;
// E_FAIL without the upper-case function or when the next-row call fails; the failure of the
// normalisation or of creating the query.
HRESULT LookupStoredQualifiedName(IWorkspaceTableAccess* workspace, BSTR systemTable, BSTR databaseColumn,
                                  BSTR ownerColumn, BSTR nameColumn, BSTR name, BSTR* stored);
// LookupStoredQualifiedName with the columns DatabaseName, Owner and Name.
HRESULT GetStoredQualifiedName(IWorkspaceTableAccess* workspace, BSTR systemTable, BSTR name, BSTR* stored);

// The qualified name of the row of `systemTable` whose ID is `id`. *name is null first. S_FALSE at
// once for -1, and when the workspace skips look-ups or no row has the ID; else
// ISystemTableAccess::FindCachedDatasetNameByID first (its S_OK or failure answered). S_OK;
// E_POINTER for a null out-pointer; E_NOINTERFACE for a workspace lacking a provider interface;
// E_FAIL when the skip flag, the query or a value cannot be had; kFieldNotFound when DatabaseName,
// Owner or Name is missing from the cursor.
HRESULT GetQualifiedNameByID(IWorkspace* workspace, BSTR systemTable, LONG id, BSTR* name);

// The ID of the row of `systemTable` whose name matches `name` ignoring case: on Name alone when
// the owner part is absent (the database part then ignored), else on Name and Owner, and on
// DatabaseName too when the database part is present. The name is split as given, not normalised,
// but where the dictionary has an owner (SplitForLookup).
// *id is written only with S_OK, as the stored integer. S_FALSE when the workspace skips look-ups
// or no row matches; E_POINTER for a null out-pointer; E_NOINTERFACE; the failure of the split;
// E_FAIL for anything else that fails.
HRESULT FindIDByQualifiedName(IWorkspace* workspace, BSTR systemTable, BSTR name, LONG* id);

// The DatasetID of the row of `systemTable` whose name matches `name` exactly, on the parts that
// FindIDByQualifiedName compares. *datasetId is written only with S_OK: the stored ID, -1 for NULL
// (a class outside any feature dataset). S_FALSE when the workspace skips look-ups, no row matches
// or the query cannot be evaluated; E_POINTER; E_NOINTERFACE; the failure of the split; E_FAIL when
// the skip flag, the query, the column or the value cannot be had.
HRESULT GetDatasetIDByName(IWorkspace* workspace, BSTR systemTable, BSTR name, LONG* datasetId);
