// Moving datasets out of a feature dataset: the dictionary's part when a feature class or a
// relationship class is taken out of its feature dataset to stand at the root of the workspace
// (its DatasetID recorded as NULL), and the test whether the dictionary records a dataset in the
// feature dataset its name object names. The workspace base's MoveToWorkspaceRoot and
// DeleteDatasetByName call them. Stateless free functions; the caller's thread.
#pragma once

#include "interfaces/names.h"
#include "interfaces/workspace.h"

// Takes `dataset` out of its feature dataset. E_NOTIMPL for now: the move comes with the object
// classes it needs (nothing is read or changed).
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
