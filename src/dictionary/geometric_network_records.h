// The records of geometric networks: a GDB_GeomNetworks row names a geometric network and the
// feature dataset holding it; the GDB_Networks row of the same qualified name is its logical
// network, whose own tables are named after that row's ID n ("N_<n>_<suffix>", and per weight w
// "N_<n>_J<w>" and "N_<n>_E<w>"); a class is a member when its GDB_FeatureClasses row has a
// GeomNetworkID. These functions find networks by name, name the logical network's tables, list and
// move the networks of a feature dataset and tell whether a class is a member. Removing a network
// uses the look-ups and the table names. Stateless free functions built on the dictionary frame
// (dictionary_frame.h); name parts enter SQL only as text literals. They raise no error
// information. The caller's thread.
#pragma once

#include "com/base_array.h"
#include "interfaces/workspace.h"
#include "wendle/string_array.h"

// Appends the ten table names of logical network `networkId` to *names, in this order: N_n_Props,
// N_n_JTopo2, N_n_JTopo, N_n_JStatus, N_n_JDesc, N_n_FloDir, N_n_ETopo, N_n_EStatus, N_n_EDesc,
// N_n_Desc (n in decimal, -1 as "-1"). The workspace is not used. S_OK; E_POINTER for a null list;
// E_OUTOFMEMORY (nothing appended).
HRESULT ListLogicalNetworkTables(IWorkspace* workspace, LONG networkId, StringArray* names);

// ListLogicalNetworkTables for the logical network FindLogicalNetworkID finds for `name`; a name no
// logical network has lists the names of -1. S_OK; E_POINTER for a null list; the look-up's failure
// (nothing appended).
HRESULT ListLogicalNetworkTablesByName(IWorkspace* workspace, BSTR name, StringArray* names);

// Appends the weight tables of logical network `networkId` to *names: for each weight of
// ListNetworkWeightIDs, from its last to its first, "N_n_Jw" and then "N_n_Ew". S_OK (nothing
// appended for a network without weights); E_POINTER for a null list; ListNetworkWeightIDs' failure
// (nothing appended).
HRESULT ListLogicalNetworkWeightTables(IWorkspace* workspace, LONG networkId, StringArray* names);

// The ID of the geometric network `name` (GDB_GeomNetworks), matched ignoring case on Name, then on
// DatabaseName and Owner each when its part is present (the name split as given). *id is -1 first
// and on every answer but S_OK. When `datasetId` is given, the row's DatasetID is written into it
// when it is an integer; a NULL DatasetID leaves the caller's value as it was. S_OK; S_FALSE when no
// row matches; E_FAIL when a second row matches (DatasetID may have been written from the first),
// when the upper-case function cannot be had or a column is missing; E_POINTER for a null *id
// pointer; E_NOINTERFACE; the failure of the split, of making or evaluating the query, of the next
// row, of reading a value or of converting the ID to a 32-bit integer; E_OUTOFMEMORY.
HRESULT FindGeometricNetworkID(IWorkspace* workspace, BSTR name, LONG* id, LONG* datasetId = nullptr);

// The ID of the logical network `name` (GDB_Networks), as FindGeometricNetworkID finds a geometric
// network's.
HRESULT FindLogicalNetworkID(IWorkspace* workspace, BSTR name, LONG* id);

// The DatasetID of the geometric network `name`: GetDatasetIDByName on GDB_GeomNetworks.
HRESULT GetGeometricNetworkDatasetID(IWorkspace* workspace, BSTR name, LONG* datasetId);

// Whether the class `className` belongs to a geometric network: *inNetwork TRUE when the class's
// GDB_FeatureClasses row has a GeomNetworkID (a 16- or 32-bit integer), FALSE first and otherwise
// (also for a name no class has and for a class without a row). S_OK; E_POINTER for a null
// out-pointer; E_NOINTERFACE for a workspace lacking ISqlNameRules, ISystemTableNaming or
// IWorkspaceTableAccess; FindObjectClassID's failure; E_FAIL when the query cannot be made or
// evaluated, or the next row or the value cannot be had; kFieldNotFound when the cursor lacks
// GeomNetworkID; E_OUTOFMEMORY.
HRESULT IsClassInGeometricNetwork(IWorkspace* workspace, BSTR className, VARIANT_BOOL* inNetwork);

// Appends to *names the qualified name of each geometric network whose DatasetID is `datasetId`,
// and its ID to *ids when given, in the order the query answers them: ListNamedRows on
// GDB_GeomNetworks. S_OK, also when there is none; its failures.
HRESULT ListGeometricNetworksOfDataset(IWorkspace* workspace, LONG datasetId, StringArray* names,
                                       BaseArray<LONG>* ids = nullptr);

// Moves the geometric network `networkId` into the feature dataset `datasetId` (-1 alone: into
// none, DatasetID NULL; other values written as they are). S_OK; E_NOINTERFACE; the failure of the
// qualification or of the statement; E_OUTOFMEMORY.
HRESULT SetGeometricNetworkDatasetID(IWorkspace* workspace, LONG networkId, LONG datasetId);
