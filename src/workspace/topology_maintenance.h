// Topology system-table maintenance: what the workspace removes when a topology is deleted. A
// topology of ID n owns five tables "T_n_<suffix>" (its dirty areas, dirty objects and three error
// tables) and its rows of GDB_Topologies, GDB_TopoClasses, GDB_TopoRules and GDB_ValidRules (its
// topology rules, RuleType 6, ClassID n); its member classes name it in GDB_FeatureClasses.GraphID.
// WorkspaceBase's members of the same names call these free functions with itself, and its
// DeleteTopology runs DropTopologyTables, then DeleteTopologyRecords, in one transaction. They reach
// the database only through the workspace's provider interfaces, compose their statements on the
// dictionary frame (system tables qualified, bare columns, names only as text literals; the tables'
// names go only to the provider's qualification and drop), raise no error information and release
// every cursor before they return (and before any drop). Stateless; the caller's thread.
#pragma once

#include <vector>

#include "interfaces/workspace.h"
#include "wendle/string.h"

// The table "T_<id>_<suffix>" of the topology of ID `id` (the ID in decimal, -1 included),
// unqualified. Throws std::bad_alloc.
String TopologyTableName(LONG id, const OLECHAR* suffix);

// Appends to *names the five tables of the topology of ID `id`: "T_<id>_DirtyAreas",
// "T_<id>_DirtyObjects", "T_<id>_PolyErrors", "T_<id>_LineErrors", "T_<id>_PointErrors", in this
// order, unqualified. The one list of a topology's tables: the topology workspace extension names
// them, DropTopologyTables drops them. Throws std::bad_alloc.
void AppendTopologyTableNames(LONG id, std::vector<String>* names);

// The ID of the topology `name` into *id (-1 first): GDB_Topologies rows whose Name matches the
// table part ignoring case (the provider's upper-case function of the column against the part
// upper-cased), and DatabaseName and Owner when those parts are present and not empty (an absent
// part is not compared). S_OK with the one row's ID (a 32-bit integer as it is, any other value
// converted); S_FALSE when no row matches; E_FAIL when two or more match (no ID handed out) or the
// upper-case function cannot be had; E_POINTER for a null `id`; E_NOINTERFACE for a workspace lacking
// IWorkspaceTableAccess, ISqlNameRules or ISystemTableNaming; the failure of the split, of making or
// evaluating the query, of a next row, of reading or converting the ID; E_OUTOFMEMORY.
HRESULT LookupTopologyIDByName(IWorkspace* workspace, BSTR name, LONG* id);

// Drops the five tables of the topology `name` (the names made with -1 when no topology has it):
// each qualified (ISystemTableNaming::QualifyDatasetName), its class records purged
// (PurgeObjectClass, its answer passed over) and the table dropped (IWorkspaceObjectCache::
// DropClassTable, a missing table passed over). S_OK; E_NOINTERFACE for a workspace lacking
// ISystemTableNaming or IWorkspaceObjectCache; LookupTopologyIDByName's failure (nothing dropped);
// the failure of a qualification, and kObjectLocked when a drop is refused because a cursor of the
// workspace is part-way through its rows (the tables before it stay dropped).
HRESULT DropTopologyTables(IWorkspace* workspace, BSTR name);

// Removes the records of the topology `name`: its member classes' GraphID set to NULL, its rules
// (DeleteTopologyRules), its GDB_Topologies row and its GDB_TopoClasses rows; every step runs
// whatever the ones before gave. S_OK; LookupTopologyIDByName's S_FALSE or failure (nothing
// changed); else the code of the last step that failed (E_NOINTERFACE for a workspace lacking
// ISqlNameRules or ISystemTableNaming among them).
HRESULT DeleteTopologyRecords(IWorkspace* workspace, BSTR name);

// Deletes the topology rules of topology `topologyId`: their GDB_TopoRules rows, then their
// GDB_ValidRules rows (ListRuleIDsOfClass with RuleType 6). S_OK, with no statement when it has no
// rule; E_NOINTERFACE; the failure of the list (nothing deleted) or of the first delete (the second
// not run); else the second delete's answer.
HRESULT DeleteTopologyRules(IWorkspace* workspace, LONG topologyId);
