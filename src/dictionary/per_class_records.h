// The per-class rows of the system tables when a class goes or its schema changes: its GDB_Subtypes,
// GDB_DefaultValues and GDB_FieldInfo rows deleted by class ID, the model names of every class, the
// uniqueness of a field's model name within its class, and the relationship classes a class takes
// part in (from the workspace's relationship-class cache when it is loaded). Stateless free functions
// on the dictionary frame (dictionary_frame.h): the workspace first, system-table names qualified
// by the provider, text values as SQL text literals. Lists are the caller's containers, appended to.
// They raise no error information; failures of the provider not named below are passed on. The
// caller's thread.
#pragma once

#include "com/base_array.h"
#include "interfaces/workspace.h"
#include "wendle/string.h"
#include "wendle/string_array.h"

// The two ends of a relationship class, by object-class ID.
struct RelationshipClassEnds {
  LONG originClassId;
  LONG destinationClassId;
};

// The three deletes of a class's rows by ClassID (deleting the rows of a class that has none
// succeeds). The DELETE's answer; E_NOINTERFACE for a workspace lacking ISqlNameRules or
// ISystemTableNaming. DeleteFieldInfoRecords answers S_OK for any success.
HRESULT DeleteSubtypeRecords(IWorkspace* workspace, LONG classId);
HRESULT DeleteDefaultValueRecords(IWorkspace* workspace, LONG classId);
HRESULT DeleteFieldInfoRecords(IWorkspace* workspace, LONG classId);

// Every GDB_ObjectClasses row, in the order the query answers them: *names emptied first, then each
// class's qualified name appended to it, its ModelName to *modelNames (the empty text when not text)
// and its ID to *ids (StoredInteger). S_OK, also when the walk ends on a failing step (what was
// read stays); S_FALSE when the query cannot be evaluated (nothing appended); E_POINTER for a null
// list; E_NOINTERFACE for a workspace lacking IWorkspaceTableAccess, ISqlNameRules or
// ISystemTableNaming; kFieldNotFound for a missing column; the failure of making the query, of a
// read or of building a name (the entries before it stay). An ID list over caller storage that is
// full throws the array's misuse exception.
HRESULT ListObjectClassModelNames(IWorkspace* workspace, StringArray* names, StringArray* modelNames,
                                  BaseArray<LONG>* ids);

// Whether a field of class `classId` other than `fieldName` (names compared ignoring case) has the
// model name `modelName` (compared exactly, the empty text too). S_OK when none has; S_FALSE when one
// has; E_NOINTERFACE for a workspace lacking ISqlNameRules, ISystemTableNaming or
// IWorkspaceTableAccess; E_FAIL when the upper-case function has no name or the query cannot be
// made; the failure of evaluating the query or of its first step.
HRESULT FindOtherFieldWithModelName(IWorkspace* workspace, LONG classId, const String& fieldName,
                                    const String& modelName);

// The relationship classes whose origin or destination is class `classId` (one relating the class to
// itself once): each one's qualified name appended to *names and its ends to *ends. From the
// workspace's relationship-class cache (kind 4) when it is loaded, without SQL; else a search of
// GDB_RelClasses. S_OK, also when the walk ends on a failing step (what was read stays); S_FALSE
// when the search fails; E_POINTER for a null list; the failure of the cache's enumeration or of a
// record's reads; E_NOINTERFACE for a workspace lacking ISqlNameRules, ISystemTableNaming or
// IWorkspaceTableAccess (SQL road); kFieldNotFound for a missing column; the failure of opening the
// table, of a read, of building a name or of converting a class ID to a 32-bit integer. An ends
// list over caller storage that is full throws the array's misuse exception.
HRESULT ListRelationshipClassesOfClass(IWorkspace* workspace, LONG classId, StringArray* names,
                                       BaseArray<RelationshipClassEnds>* ends);
