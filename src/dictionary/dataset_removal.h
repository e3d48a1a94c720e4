// The removal of a class's or a geometric network's dictionary records. A class is purged by name:
// its user metadata (dataset type 5), GDB_ObjectClasses and GDB_FeatureClasses rows, subtypes,
// default values, attribute rules and field information. A geometric network N (GDB_GeomNetworks ID
// g) goes in two steps: first its tables are dropped (its junction class "N_Junctions" with its
// records, "N_BUILDERR", and the tables of its logical network, the GDB_Networks row of the same
// name with ID n), then its records are purged: its members become simple features again
// (FeatureType 1, no GeomNetworkID, the CLSID of Feature), its connectivity rules (GDB_ValidRules
// ClassID g) and its GDB_GeomNetworks row go, and so do the GDB_Networks row and the GDB_NetClasses,
// GDB_NetWeights and GDB_NetWeightAsocs rows of n. The drop needs what the purge removes, so it runs
// first. Stateless free functions on the dictionary frame (dictionary_frame.h): the workspace
// first, system-table names qualified by the provider, bare columns. They raise no error
// information; they release every cursor they open before they drop a table. The caller's thread.
#pragma once

#include "interfaces/workspace.h"
#include "interfaces/workspace_services.h"

// Removes every dictionary record of the class `name` (FindObjectClassID): its GDB_UserMetadata row
// of dataset type 5, then its rows of GDB_ObjectClasses, GDB_FeatureClasses, GDB_Subtypes,
// GDB_DefaultValues, its attribute rules and its GDB_FieldInfo rows, in that order, stopping at the
// first failure. The deletes run in a transaction of the workspace (DictionaryTransaction): one
// this call started is committed, or aborted on a failure; a caller's is neither. *classId is the
// class's ID (-1 first and when not found). With `refuseNetworkMembers`, a class whose
// GDB_FeatureClasses row names a geometric network is refused. S_OK purged; S_FALSE, nothing
// deleted, when no class has the name (or the workspace skips look-ups);
// kFeatureClassInGeometricNetwork (reported), nothing deleted; E_POINTER for a null *classId pointer;
// FindObjectClassID's failures; E_NOINTERFACE; E_FAIL when a transaction cannot start; the
// failure of the network test's search, of a delete or of the commit.
HRESULT PurgeObjectClass(IWorkspace* workspace, BSTR name, LONG* classId, bool refuseNetworkMembers);

// Drops the tables of the geometric network `name` (IWorkspaceObjectCache::DropClassTable, each
// name qualified by ISystemTableNaming::QualifyDatasetName): "<name>_Junctions" when the dictionary
// holds it as a network member (its records purged first, PurgeObjectClass without the refusal),
// "<name>_BUILDERR", the ten tables of its logical network and the weight tables of that network
// (ListLogicalNetworkTables, ListLogicalNetworkWeightTables; the names of -1 when no logical
// network has the name). A drop, a purge, a qualification of a listed name or the weight listing
// that fails is passed over (a table never built is no reason to stop; the error information it
// left is cleared), but not a drop refused because a cursor of the workspace is part-way through its
// rows (DropClassTablePassingOverFailure). S_OK; E_NOINTERFACE for a workspace lacking
// ISystemTableNaming or IWorkspaceObjectCache (nothing dropped); the failure of qualifying the two
// fixed names, of IsClassInGeometricNetwork or of FindLogicalNetworkID, and kObjectLocked for a
// refused drop (what was dropped before stays dropped, the later tables are not tried).
HRESULT DropGeometricNetworkTables(IWorkspace* workspace, BSTR name);

// Removes the records of the geometric network `name` after its tables were dropped, in this order:
// its members' GDB_FeatureClasses rows get FeatureType 1 and a NULL GeomNetworkID, their
// GDB_ObjectClasses rows the CLSID of Feature (when it has members), its connectivity rules go
// (DeleteConnectivityRulesOfNetwork), then its GDB_GeomNetworks row; when a logical network has the
// name, its GDB_Networks row and its GDB_NetClasses, GDB_NetWeights and GDB_NetWeightAsocs rows.
// Every statement runs even when one before it failed; the first failure is the answer. They run in
// a transaction of the workspace (DictionaryTransaction): one this call started is committed, or
// aborted when anything failed; a caller's is neither committed nor aborted. S_OK; S_FALSE, nothing
// changed, when no geometric network has the name; FindGeometricNetworkID's failures;
// E_NOINTERFACE; the failure of the member query (nothing changed); E_FAIL when a transaction
// cannot start; the first failure of a statement, of FindLogicalNetworkID (the logical network's
// rows then untouched) or of the commit.
HRESULT PurgeGeometricNetwork(IWorkspace* workspace, BSTR name);

// Deletes the connectivity rules of the geometric network `networkId`: the GDB_JnConnRules rows of
// its junction rules (GDB_ValidRules RuleType 3, ClassID the network), the GDB_EdgeConnRules rows of
// its edge rules (RuleType 2), then the GDB_ValidRules rows of both. No transaction of its own.
// S_OK, with no statement when it has no rule; E_NOINTERFACE for a workspace lacking ISqlNameRules,
// ISystemTableNaming or IWorkspaceTableAccess; the failure of listing the rule IDs (nothing
// deleted); the failure of a delete (the later deletes not run).
HRESULT DeleteConnectivityRulesOfNetwork(IWorkspace* workspace, LONG networkId);

// Drops the table `qualified` where a failed drop is no reason to stop (a table never made, or made
// under another name): S_OK, also when DropClassTable fails (its error information cleared); but
// kObjectLocked, as the provider reported it, when the drop is refused because a cursor of the
// workspace is part-way through its rows, so that the caller stops before the records and the
// tables fall out of step.
HRESULT DropClassTablePassingOverFailure(IWorkspaceObjectCache* schema, BSTR qualified) noexcept;

// Runs "DELETE FROM table WHERE column = id" on the qualified `systemTable` with the bare `column`:
// ExecuteOnSystemTable's answer.
HRESULT DeleteRowsOfKey(IWorkspace* workspace, BSTR systemTable, BSTR column, LONG id) noexcept;
