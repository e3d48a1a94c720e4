// The per-subtype field defaults of object classes as GDB_DefaultValues keeps them: one row per
// class, field and subtype (ClassID, FieldName, Subtype, DefaultString for text fields,
// DefaultNumber for numeric and date fields). The deletes remove the rows of one field, for one
// subtype or for all; the copy carries every default of a class to another class, possibly in
// another workspace. Stateless free functions; they raise no error information. The caller's
// thread.
#pragma once

#include "interfaces/workspace.h"

// Deletes the rows of class `classId` and subtype `subtype` whose FieldName equals `fieldName`
// ignoring case (the name an SQL text literal, upper-cased with FoldUpper). The statement's result
// (ExecuteSQL); E_NOINTERFACE for a null workspace or one lacking ISqlNameRules, ISystemTableNaming
// or IWorkspaceTableAccess; the failure of qualifying the table; E_FAIL without the dialect's
// upper-case function; E_OUTOFMEMORY.
HRESULT DeleteDefaultValueRecord(IWorkspace* workspace, LONG classId, BSTR fieldName, LONG subtype);

// As DeleteDefaultValueRecord, for the field's rows of every subtype of the class.
HRESULT DeleteFieldDefaultValueRecords(IWorkspace* workspace, LONG classId, BSTR fieldName);

// Copies every row of class `sourceClassId` in `source` to `destination` as a row of class
// `destinationClassId`: FieldName, Subtype, DefaultString and DefaultNumber as stored (NULL stays
// NULL). The destination is opened only when the first source row arrives; the rows go through one
// buffered insert cursor, flushed at the end. No transaction: the rows inserted before a failure are
// written when the cursor is released. S_OK (the flush's result) when rows were copied; S_FALSE
// when the class has none; E_NOINTERFACE for a workspace lacking ISystemTableNaming or
// IWorkspaceTableAccess; kFieldNotFound for a missing column; else the first failure of the
// provider (qualifying, opening, searching, reading, writing); E_OUTOFMEMORY.
HRESULT CopyDefaultValues(IWorkspace* source, IWorkspace* destination, LONG sourceClassId, LONG destinationClassId);
