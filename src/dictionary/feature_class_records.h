// The rows of GDB_FeatureClasses (one per object class that stores geometry: its feature type, the
// geometry type and column of its shape field, its geometric network and topology): written, read,
// deleted, and their feature type and network membership copied to another geodatabase; the
// feature dataset that holds a member dataset (an object class, a geometric network or a topology,
// whose row names the dataset by DatasetID); and the marker test of an object handed in. Stateless
// free functions on the dictionary frame (dictionary_frame.h): the workspace first, system-table
// names qualified by the provider, name parts as SQL text literals (SqlTextLiteral). They raise no
// error information; failures of the provider not named below are passed on. Texts handed out are
// new BSTRs the caller frees. The caller's thread.
#pragma once

#include "interfaces/classes.h"
#include "interfaces/workspace.h"
#include "wendle/transfer_context.h"

// Adds the GDB_FeatureClasses row of class `classId` through an unbuffered insert cursor:
// `featureType` and `geometryType` as given, the column part of `shapeField` (split by the dialect
// when the workspace answers ISqlNameRules, else the name as given), and the network and topology
// IDs, NULL when negative. S_OK; E_NOINTERFACE for a workspace lacking ISystemTableNaming or
// IWorkspaceTableAccess; kFieldNotFound when the table lacks a column; kFieldNameInvalid for a
// shape field name without a column part; E_FAIL when a network or topology ID cannot be put; the
// failure of qualifying or opening the table, of the row buffer, the cursor or the insert. Nothing
// is written unless the insert succeeds.
HRESULT InsertFeatureClassRecord(IWorkspace* workspace, LONG classId, LONG featureType, LONG geometryType,
                                 BSTR shapeField, LONG geomNetworkId, LONG graphId);

// Deletes the GDB_FeatureClasses row of class `classId` (none is no error). The DELETE's result;
// E_UNEXPECTED for a negative ID before anything else; E_NOINTERFACE for a workspace lacking
// ISqlNameRules, ISystemTableNaming or IWorkspaceTableAccess.
HRESULT DeleteFeatureClassRecord(IWorkspace* workspace, LONG classId);

// The qualified name of the feature dataset that holds the object class `name` into *datasetName.
// With the workspace's object-class (kind 1) and feature-dataset (kind 0) caches loaded they alone
// answer (no SQL): S_FALSE when the class cache does not find the name, else the dataset cache's
// answer by ID. Else GDB_ObjectClasses joined to GDB_FeatureDataset on DatasetID, the name parts
// compared exactly: Name always (an absent table part compared with the empty text), Owner when
// present, DatabaseName when it and the owner part are. *datasetName is written only with S_OK (and
// by the dataset cache). S_FALSE when the workspace skips look-ups, no row matches (a class outside
// any feature dataset) or the query cannot be evaluated; E_POINTER for a null out-pointer; E_FAIL
// when the skip flag, the query or a value cannot be had; E_NOINTERFACE for a workspace lacking a
// provider interface; kFieldNotFound when the cursor lacks a dataset column; the failure of the
// split or of building the name.
HRESULT GetObjectClassFeatureDatasetName(IWorkspace* workspace, BSTR name, BSTR* datasetName);

// GetObjectClassFeatureDatasetName for the geometric network `name` (GDB_GeomNetworks); no cache
// is asked.
HRESULT GetGeometricNetworkFeatureDatasetName(IWorkspace* workspace, BSTR name, BSTR* datasetName);

// GetObjectClassFeatureDatasetName for the topology `name` (GDB_Topologies, caches of kind 7 and
// 0), the parts compared ignoring case (the dialect's upper-case function, E_FAIL without it). A
// failing topology-cache look-up answers its own code; one that does not find the name goes on to
// the dataset cache with no dataset (S_FALSE).
HRESULT GetTopologyFeatureDatasetName(IWorkspace* workspace, BSTR name, BSTR* datasetName);

// The GDB_FeatureClasses row of class `classId`, each output optional (null: not read). Through the
// workspace's feature-class cache (kind 2) when it has one (its S_OK kept, any other answer
// S_FALSE); else a search of the table for the requested columns. FeatureType and GeometryType as
// StoredInteger reads them, ShapeField a new text (null unless the value is text), GeomNetworkID and
// GraphID -1 unless VT_I4, alike on both roads. S_OK; S_FALSE when the class has no row; E_FAIL
// when a second row follows; E_NOINTERFACE; kFieldNotFound; the failure of opening or searching the
// table, of a next row or of a read. The outputs are written only with S_OK.
HRESULT ReadFeatureClassRecord(IWorkspace* workspace, LONG classId, LONG* featureType, LONG* geometryType,
                               BSTR* shapeField, LONG* geomNetworkId, LONG* graphId);

// Gives the class `targetClassId` of `target` the FeatureType that class `sourceClassId` has in
// `source` (each source row's value, converted to a 32-bit integer, written by an UPDATE on the
// target). S_OK, also when the source class has no row (nothing run); E_NOINTERFACE for a target
// lacking ISqlNameRules or ISystemTableNaming (asked before anything else) or a source lacking
// ISystemTableNaming or IWorkspaceTableAccess; kFieldNotFound; the failure of searching the
// source, of a next row, a read or a conversion, or of the statement.
HRESULT CopyFeatureType(IWorkspace* source, IWorkspace* target, LONG sourceClassId, LONG targetClassId);

// Makes the copies in `target` of the member classes of the source network `sourceNetworkId` members
// of the network `targetNetworkId`: each member's class ID mapped through `mapping` (dataset type 5,
// MapDatasetID) before its UPDATE of GeomNetworkID is run; a member the map does not hold is left
// out. S_OK, also for a network without members; E_POINTER for a null map (before anything else);
// the answers of CopyFeatureType; the failure of mapping a member.
HRESULT CopyGeometricNetworkMembership(ITransferContext* mapping, IWorkspace* source, IWorkspace* target,
                                       LONG sourceNetworkId, LONG targetNetworkId);

// Whether `object` carries the marker: a companion object, type code 9 and a text whose first five
// units (all of them when shorter) begin with "FF" and end with "FF", ignoring case ("FF", "FFF",
// "ff-FF" and "FFxFFyy" do; "FFA" and "FAFF" do not). S_OK with VARIANT_TRUE; S_FALSE with
// VARIANT_FALSE otherwise, also when a read fails; E_POINTER for a null object or out-pointer.
HRESULT MatchesTypeAndMarkerPrefix(ITypeAndMarkerSource* object, VARIANT_BOOL* matches);
