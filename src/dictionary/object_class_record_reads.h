// A class's whole record in GDB_ObjectClasses read by ID or by qualified name, its settings copied
// to a class of another (or the same) geodatabase, the class that carries a model name found, and
// whether a class has subtypes (GDB_Subtypes). The providers call these when they open, copy or
// describe a class; object_class_records.h holds the other functions on the same table. Stateless
// free functions on the dictionary frame (dictionary_frame.h): the workspace first, result codes
// only, no error information raised; the provider's failures are passed on. The readers answer
// from the object-class row cache (kind 1) when the workspace has it loaded, with no SQL, and by
// SQL otherwise, with the same outputs. The caller's thread.
//
// The outputs of a record: a text (SubtypeField, AliasName, ModelName, the qualified name) is a new
// BSTR the caller frees, or null when the stored value is NULL or empty; CLSID, EXTCLSID and
// EXTPROPS are the stored values as the provider returns them (VT_NULL included; nothing parsed),
// which the caller clears; DatasetID is the integer, -1 for NULL. The qualified name is rebuilt from
// the row's parts by the dialect (a part that is no non-empty text passed as absent).
#pragma once

#include "interfaces/workspace.h"
#include "ole/hresult.h"
#include "ole/variant.h"
#include "wendle/string.h"

// The outputs a reader is asked for; each may be null (its column then neither fetched nor written).
struct ObjectClassRecordOutputs {
  BSTR* name = nullptr;  // the qualified name: DatabaseName, Owner and Name
  LONG* id = nullptr;
  VARIANT* clsid = nullptr;
  VARIANT* extClsid = nullptr;
  VARIANT* extProps = nullptr;
  BSTR* subtypeField = nullptr;
  BSTR* aliasName = nullptr;
  BSTR* modelName = nullptr;
  LONG* datasetId = nullptr;
};

// Appends to *list the bare columns of the wanted outputs, in this order: DatabaseName, Owner and
// Name (together, for the qualified name), ID, CLSID, EXTCLSID, EXTPROPS, SubtypeField, AliasName,
// ModelName, DatasetID; a comma without a blank before each when the list is not empty. Throws
// std::bad_alloc.
void BuildObjectClassColumnList(String* list, const ObjectClassRecordOutputs& wanted);

// The record of class `classId` into the given outputs (ObjectClassRecordOutputs but the ID). The
// cache answers S_OK or S_FALSE; by SQL "ID = classId" is searched. S_OK; S_FALSE for no such class
// (every output untouched); E_FAIL when a second row follows (the outputs hold the first row's
// values, which the caller frees); E_NOINTERFACE; kFieldNotFound for a column the cursor lacks; the
// failure of qualifying, opening or searching the table, of a read, or of building the name.
HRESULT ReadObjectClassRecordByID(IWorkspace* workspace, LONG classId, BSTR* name, VARIANT* clsid, VARIANT* extClsid,
                                  VARIANT* extProps, BSTR* subtypeField, BSTR* aliasName, BSTR* modelName,
                                  LONG* datasetId);

// The record of the class `name` (the table part ignoring case always, the database and owner
// parts each when present) into the given outputs, its ID as an integer. As ReadObjectClassRecordByID,
// and E_FAIL when the upper-case function cannot be had; the failure of the split.
HRESULT ReadObjectClassRecord(IWorkspace* workspace, BSTR name, LONG* id, VARIANT* clsid, VARIANT* extClsid,
                              VARIANT* extProps, BSTR* subtypeField, BSTR* aliasName, BSTR* modelName,
                              LONG* datasetId);

// Copies the settings of class `sourceId` of `source` to the row of class `targetId` of `target`:
// CLSID always, AliasName, ModelName and SubtypeField when not empty, EXTCLSID and EXTPROPS when not
// NULL (the target's own kept otherwise), written back through an update cursor. S_OK; S_FALSE,
// nothing written, when the source has no such class; the failure of reading the source;
// E_NOINTERFACE for a target lacking ISystemTableNaming or IWorkspaceTableAccess; E_FAIL when the
// target has no such row, when CLSID, AliasName, EXTCLSID or EXTPROPS cannot be put or the row
// cannot be written; the put's failure for ModelName or SubtypeField; kFieldNotFound for a column the
// target lacks; the failure of opening the table, the cursor or the row. Nothing is written on
// failure.
HRESULT CopyObjectClassProperties(IWorkspace* source, IWorkspace* target, LONG sourceId, LONG targetId);

// The ID of the class whose ModelName is `modelName` (exactly) and, when `owner` is not null, whose
// Owner is `owner` (exactly) into *id, -1 first. S_OK; S_FALSE for none; E_FAIL when a second row
// follows (*id holds the first row's ID); E_POINTER for a null `id`; E_NOINTERFACE; the failure of
// opening or searching the table, of reading or converting the ID.
HRESULT FindObjectClassIDByModelName(IWorkspace* workspace, BSTR modelName, LONG* id, BSTR owner);

// Whether GDB_Subtypes holds a row of class `classId` into *hasSubtypes, VARIANT_FALSE first. S_OK;
// E_POINTER for a null out-pointer; E_FAIL without IWorkspaceTableAccess and when the query cannot
// be evaluated; E_NOINTERFACE without ISystemTableNaming; the failure of qualifying the table or of
// making the query.
HRESULT HasSubtypeRecords(IWorkspace* workspace, LONG classId, VARIANT_BOOL* hasSubtypes);
