// The topology records of the system-table dictionary: the rows of GDB_Topologies, one per topology
// of a geodatabase. A topology's ID and feature dataset found by name, the topologies of a feature
// dataset listed, a topology moved into or out of a feature dataset. (Its Properties blob is read and
// written by topology_properties.h; its member classes are listed by member_class_names.h.)
// Stateless free functions on the dictionary frame (dictionary_frame.h): the workspace first,
// result codes only, no error information raised; failures of the provider not named below are
// passed on. The look-up by name asks the topology row cache (kind 7, ITopologiesTableCache) first
// and composes SQL only without it. Every text put into SQL is a text literal (SqlTextLiteral), every
// table a qualified name, every column a system-table constant. The caller's thread.
#pragma once

#include "com/base_array.h"
#include "dictionary/dictionary_frame.h"
#include "interfaces/workspace.h"
#include "wendle/string_array.h"

// The ID of the topology `name` into *id and, when `datasetId` is given, its DatasetID (-1 for
// NULL). Both are -1 first. With the workspace's topology cache loaded the cache alone answers (no
// SQL): S_OK when it finds the name, S_FALSE for every other answer. Else one query of
// GDB_Topologies selecting ID (and DatasetID when asked) where the name parts match ignoring case,
// as the cache matches them (the provider's upper-case function of the column against the part
// upper-cased with FoldUpper): Name always (an absent table part compared with the empty text),
// Owner and DatabaseName each equal to its part, or NULL when the part is absent. S_OK with the
// first row's values (ID as a stored integer, DatasetID -1 unless it is a 32-bit integer); S_FALSE
// when no row matches; E_POINTER for a null `id`; E_NOINTERFACE for a workspace lacking
// ISqlNameRules, ISystemTableNaming or IWorkspaceTableAccess; E_FAIL when the upper-case function,
// a column, the next row or a value cannot be had; the failure of the split or of making or
// evaluating the query; E_OUTOFMEMORY.
HRESULT FindTopologyID(IWorkspace* workspace, BSTR name, LONG* id, LONG* datasetId);

// The frame of a look-up of a topology by name: GDB_Topologies opened on *query, `name` split into
// *parts and the provider's upper-case function into *upperFunction. S_OK; E_NOINTERFACE for a
// workspace lacking ISqlNameRules, ISystemTableNaming or IWorkspaceTableAccess; the failure of the
// qualification or of the split; E_FAIL without the upper-case function. Throws std::bad_alloc.
HRESULT OpenTopologyNameQuery(IWorkspace* workspace, BSTR name, SystemTableQuery* query, QualifiedNameParts* parts,
                              String* upperFunction);

// Appends to *names the qualified name of every topology whose DatasetID is `datasetId` (none for
// -1: a topology outside any feature dataset holds NULL), and its ID to *ids when given, in the
// order the query answers them; what the arrays held is kept. ListNamedRowsOfDataset over
// GDB_Topologies: S_OK, also for no topology; E_POINTER for null names; E_NOINTERFACE;
// kFieldNotFound; the failure of the query, of a next row, a read or of converting an ID (the
// entries before it stay appended); E_OUTOFMEMORY.
HRESULT ListTopologiesOfDataset(IWorkspace* workspace, LONG datasetId, StringArray* names, BaseArray<LONG>* ids);

// Sets the DatasetID of topology `topologyId`: NULL for -1, else the number (0 included). No row
// with the ID is no error. E_NOINTERFACE for a workspace lacking ISqlNameRules or
// ISystemTableNaming; else the statement's result.
HRESULT SetTopologyDatasetID(IWorkspace* workspace, LONG topologyId, LONG datasetId);
