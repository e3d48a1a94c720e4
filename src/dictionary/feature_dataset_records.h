// The rows of GDB_Extensions (the workspace extensions registered in a geodatabase) and of
// GDB_FeatureDataset (one row per feature dataset: found by name, alone or with its
// spatial-reference ID, counted and given by spatial reference, deleted), and the step that brings a class a feature dataset has just created into the
// edit state of its workspace. Stateless free functions on the dictionary frame
// (dictionary_frame.h): the workspace first, system-table names qualified by the provider, text
// values as SQL text literals (SqlTextLiteral). They raise no error information; failures of the
// provider not named below are passed on. The caller's thread.
#pragma once

#include "interfaces/editing.h"
#include "interfaces/workspace.h"
#include "wendle/uid.h"

// Adds a GDB_Extensions row: `name` in Name, the braced text of `classId` in CLSID, through an
// unbuffered insert cursor. S_OK with the new row's object ID in *id; E_POINTER for a null
// out-pointer; E_NOINTERFACE for a workspace lacking ISqlNameRules, ISystemTableNaming or
// IWorkspaceTableAccess; kFieldNotFound when Name or CLSID is missing (nothing inserted); E_FAIL when
// a value cannot be put or the class ID cannot be read (null); the failure of qualifying or opening
// the table, of the row buffer, the cursor or the insert.
HRESULT InsertExtensionRecord(IWorkspace* workspace, BSTR name, IUID* classId, LONG* id);

// Deletes every GDB_Extensions row whose CLSID is the braced text of `classId` (none is no error).
// The DELETE's result; E_FAIL for a class ID that cannot be read (null); E_NOINTERFACE for a workspace lacking
// ISqlNameRules or ISystemTableNaming.
HRESULT DeleteExtensionRecord(IWorkspace* workspace, IUID* classId);

// The ID of the feature dataset `name`: through the workspace's feature-dataset cache (kind 0) when
// it has one, which alone answers (no SQL; S_FALSE for a name it does not hold); else
// FindIDByQualifiedName on GDB_FeatureDataset (ignoring case), whose answers it gives. *id is
// written only with S_OK. S_FALSE not found; E_POINTER for a null out-pointer.
HRESULT FindFeatureDatasetID(IWorkspace* workspace, BSTR name, LONG* id);

// The ID and spatial-reference ID of the feature dataset `name`. Through the workspace's
// feature-dataset cache (kind 0) when it has one, whose answer is given unchanged: S_OK, E_FAIL for a
// name it does not hold. Else GDB_FeatureDataset by SQL, every part matched (Name, Owner,
// DatabaseName; an absent part, the table part too, only by a NULL column), compared as the dialect
// says (DialectMatch: through its upper-case function, else exactly). S_OK with *id (StoredInteger)
// and *srid (-1 unless VT_I4) of the one row; S_FALSE when no row matches (outputs untouched);
// E_FAIL when several do (outputs those of the last row read) or the dialect's match cannot be had;
// E_POINTER for a null out-pointer; E_NOINTERFACE; kFieldNotFound; the failure of the split, of
// making or evaluating the query, of a next row or of a read.
HRESULT FindFeatureDatasetIDAndSRID(IWorkspace* workspace, BSTR name, LONG* id, LONG* srid);

// Deletes the GDB_FeatureDataset row `datasetId`. The DELETE's result; E_UNEXPECTED for a negative
// ID before anything else (nothing changed); E_NOINTERFACE for a workspace lacking ISqlNameRules or
// ISystemTableNaming.
HRESULT DeleteFeatureDatasetRecord(IWorkspace* workspace, LONG datasetId);

// The number of feature datasets whose SRID is `srid` into *count (0 first). S_OK; E_POINTER for a
// null out-pointer; E_NOINTERFACE for a workspace lacking a provider interface; E_FAIL when the
// query cannot be made or evaluated; the failure of qualifying the table.
HRESULT CountFeatureDatasetsUsingSRID(IWorkspace* workspace, LONG srid, LONG* count);

// Sets the SRID of the GDB_FeatureDataset row `datasetId` (any ID: one that no row has changes
// nothing). The UPDATE's result; E_NOINTERFACE for a workspace lacking ISqlNameRules or
// ISystemTableNaming.
HRESULT SetFeatureDatasetSRID(IWorkspace* workspace, LONG datasetId, LONG srid);

// Brings `newClass`, just created in a feature dataset of the workspace whose editing interface is
// `editing`, into the workspace's edit state: when the workspace is being edited (VARIANT_TRUE
// only) the class starts editing (with undo and redo), and when it also answers IEditOperationState
// with an open edit operation the class starts an edit operation (a failing IsBeingEdited or
// IsInEditOperation reads as "no"). S_OK, also for a null `editing`
// and a workspace not being edited (nothing done); S_FALSE for a class without IEditSessionSink;
// the class's failure to start editing or its edit operation.
HRESULT ApplyDatasetFlagsToNewClass(IWorkspaceEditing* editing, IUnknown* newClass);
