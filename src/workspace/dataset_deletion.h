// Dataset deletion: how a workspace removes a dataset from its geodatabase, its records in the system
// tables (through the dictionary) and the tables it owns (through the provider's
// IWorkspaceObjectCache::DropClassTable). A feature dataset goes with everything recorded in it: its
// relationship classes, geometric networks, topologies and classes (each list walked from its last
// name to its first), then its own record. WorkspaceBase's members of the same names (and its
// IDatasetDeletion and IWorkspaceDatasetMaintenance) call these free functions with itself; they
// reach everything through the workspace's interfaces, so a test can hand them a stand-in.
//
// Transactions: each deletion starts a transaction of the workspace (the dictionary's
// DictionaryTransaction) and commits it itself; a failing step, or a failing commit, aborts it whole
// and its code is answered, so the geodatabase is as it was. Inside a caller's transaction the
// deletion neither commits nor aborts: what ran before a failing step stays pending there, and the
// caller aborts. Nested deletions (the members of a feature dataset, the relationship classes of a
// class) join the transaction of the outermost one.
//
// Caches: the workspace's object caches lose the entries of the object and relationship classes
// deleted, only once the outermost deletion succeeded (its commit, or its last step inside a
// caller's transaction, whose later abort the caches do not see). The feature-dataset cache is not
// touched; datasets opened before their deletion are not told, but for relationship classes: one
// open in the workspace is marked deleted and leaves its open end classes' relationship lists, as
// its own IDataset::Delete does, so that it binds their writes no longer.
//
// Schema locks: each object class and relationship class is deleted under an exclusive schema lock
// of its name (IClassSchemaLocks::ChangeSchemaLock to 2, back to 1 when the outermost deletion
// ends), so that a class another workspace holds open (its shared lock) is not deleted under it:
// kSchemaLockConflict, reported, fails the step and nothing is deleted. The workspace's own holds
// do not stand in its way; a workspace without schema locks deletes as before.
//
// Table drops: a table that cannot be dropped (never made, made under another name) is passed over,
// but a drop refused because a cursor of the workspace is part-way through its rows is a failing
// step (kObjectLocked): the deletions release every cursor they open before any drop, so only a
// caller's cursor can cause it. Stateless functions; the caller's thread.
#pragma once

#include "interfaces/names.h"
#include "interfaces/workspace.h"

// Deletes the feature dataset `name` with everything recorded in it. S_OK when this call committed;
// S_FALSE inside a caller's transaction (or a workspace without transactions); S_FALSE, before any
// transaction, when no feature dataset has the name; FindFeatureDatasetIDAndSRID's failure (nothing
// done); E_FAIL when a transaction cannot start; else the failure of a listing (a network's or
// topology's kTableNotFound passed over), of a member's deletion, of deleting the record or of the
// commit.
HRESULT DeleteFeatureDataset(IWorkspace* workspace, BSTR name);

// Deletes the object class (table or feature class) `name`: its records (PurgeObjectClass, members of
// a geometric network refused with kFeatureClassInGeometricNetwork), the relationship classes it
// takes part in, and its table, which is dropped even when no class has the name. Answers the removal
// from the class cache: S_OK when the class was cached, S_FALSE when not; else the failing step's or
// the commit's code; E_FAIL when a transaction cannot start; E_NOINTERFACE for a workspace lacking
// IWorkspaceObjectCache.
HRESULT DeleteObjectClass(IWorkspace* workspace, BSTR name);

// Deletes the geometric network `name`: DropGeometricNetworkTables, then PurgeGeometricNetwork.
// S_OK (also for a name no network has); else the failing step's or the commit's code; E_FAIL when a
// transaction cannot start.
HRESULT DeleteGeometricNetwork(IWorkspace* workspace, BSTR name);

// Deletes the topology `name`: DropTopologyTables, then DeleteTopologyRecords (topology_maintenance.h).
// S_OK (also for a name no topology has); else the failing step's or the commit's code; E_FAIL when
// a transaction cannot start.
HRESULT DeleteTopology(IWorkspace* workspace, BSTR name);

// Deletes the relationship class `name`: PurgeRelationshipClass, then its own table when it keeps one
// (attributed or many to many). S_OK; E_FAIL for a name no class has (nothing done) or when a
// transaction cannot start; else the failing step's or the commit's code; E_NOINTERFACE for a
// workspace lacking IWorkspaceObjectCache.
HRESULT DeleteRelationshipClass(IWorkspace* workspace, BSTR name);

// Deletes the dataset `name` of type `datasetType`, the name first spelled as the dictionary keeps
// it (GetStoredQualifiedName on the type's system table; for the table alone, or when that fails,
// ISystemTableNaming::QualifyDatasetName; the name as given when both fail): 4 DeleteFeatureDataset, 5 and 10 DeleteObjectClass, 7 DeleteGeometricNetwork,
// 8 DeleteTopology, 11 DeleteRelationshipClass, 12 the table alone (DropClassTable's answer, no record
// touched). kOperationNotSupported (unreported) for any other type, nothing done; E_NOINTERFACE for a
// workspace lacking IWorkspaceObjectCache.
HRESULT DeleteDataset(IWorkspace* workspace, BSTR name, LONG datasetType);

// Deletes the dataset the name object `name` names. It must be recorded in the feature dataset it
// names (IsRecordedInFeatureDataset; else E_FAIL). The dataset opened through the name
// (INameMoniker::Open) deletes itself (IDataset::Delete): S_OK when that succeeds, E_FAIL when the
// opened object lacks IDataset. Otherwise (the opened object let go of) E_FAIL when `supportsSystemTables` is false; else the
// connected user must own it (IsOwnedByConnectedUser: S_FALSE reports kNotOwner against
// IWorkspaceDatasetMaintenance and answers it; a failure of the check is answered, nothing deleted)
// and DeleteDataset with its name and type answers. E_POINTER for a null name object.
HRESULT DeleteDatasetByName(IWorkspace* workspace, IDatasetMoniker* name, bool supportsSystemTables);
