// Moving datasets out of a feature dataset: the dictionary's part when a feature class or a
// relationship class is taken out of its feature dataset to stand at the root of the workspace
// (its DatasetID recorded as NULL), the test whether the dictionary records a dataset in the
// feature dataset its name object names, and a feature dataset's qualified name by ID. The
// workspace base's MoveToWorkspaceRoot and DeleteDatasetByName call them. Stateless free
// functions; the caller's thread.
#pragma once

#include "interfaces/names.h"
#include "interfaces/workspace.h"

// Takes `dataset` (a feature class, type 5, or a relationship class, type 11) of `workspace` out of
// its feature dataset. Checks, in this order, each ending the call before anything is written: the
// type (E_FAIL when it cannot be read; another type reports kOperationNotSupported), the owner
// (IsOwnedByConnectedUser on the dataset's name: S_FALSE reports kNotOwner, a failure, also of
// reading the name, is answered as it is), the workspace (E_FAIL when it cannot be read; another
// workspace reports kOperationNotSupported), then the schema lock: a dataset answering
// ISchemaLockControl is raised to exclusive (a failure answered) and, when the raise answered S_OK,
// lowered to shared afterwards (a failure of that replaces the move's answer). Reports carry
// IFeatureDatasetCreation's ID.
// The record changes in a transaction when the workspace offers one; only a transaction this call
// started is committed or aborted (inside a caller's, the change joins it). A feature class's
// DatasetID becomes NULL and the open class is marked deleted (E_FAIL when the mark fails: the
// record change stands); a network feature class reports kOperationNotSupported. A relationship
// class is handed an empty feature-dataset name and ID -1 (IRelClassEndpointNotify), which writes
// its record and keeps the object. S_OK, also for a dataset at the root already (nothing written,
// no transaction); E_POINTER for a null dataset; E_NOINTERFACE for a class lacking the interfaces
// of its type; the failure of a step.
HRESULT MoveDatasetToWorkspaceRoot(IWorkspace* workspace, IDataset* dataset);

// Whether the dictionary records the dataset `name` names in the feature dataset the name object
// names (both -1 when none): for a feature class (type 5; IFeatureClassMoniker and
// GetObjectClassDatasetID), a geometric network (7; IGeometricNetworkMoniker and
// GetGeometricNetworkDatasetID) or a relationship class (11; IRelationshipClassMoniker and
// GetRelationshipClassDatasetID); the named feature dataset's ID is FindFeatureDatasetID's. S_OK
// when the two IDs are equal, and for every other type; S_FALSE when they differ, and when the name
// object lacks IDatasetMoniker or the interface of its type, or a read or look-up fails (its error
// information cleared). E_POINTER for a null name object.
HRESULT IsRecordedInFeatureDataset(IWorkspace* workspace, IDatasetMoniker* name);

// The qualified name (BuildQualifiedName of DatabaseName and Owner when they are non-empty texts,
// and Name) of feature dataset `datasetId` into *name, and its SRID into *srid when `srid` is given
// (-1 unless a 32-bit integer is stored). *name is null first. Through the workspace's feature-dataset
// cache (kind 0) when it has one: S_OK, else E_FAIL, no SQL. Else GDB_FeatureDataset by SQL: S_OK;
// E_FAIL when no row has the ID, the query cannot be made or evaluated or a value cannot be read;
// kFieldNotFound when a column is missing; E_NOINTERFACE for a workspace lacking a provider
// interface; the failure of the qualification or of building the name. E_POINTER for a null name
// output. Nothing is reported.
HRESULT GetFeatureDatasetNameByID(IWorkspace* workspace, LONG datasetId, BSTR* name, LONG* srid);
