// The object-class records of the system-table dictionary: the rows of GDB_ObjectClasses that
// register every table and feature class a geodatabase manages. The classes of a feature dataset
// listed, a class's ID found by name and its name by ID, model names read and searched, a new
// class's record inserted, its instance class, class extension and feature dataset changed, and
// the record renamed and deleted. Stateless free functions on the dictionary frame
// (dictionary_frame.h): the workspace first, result codes only, no error information raised;
// failures of the provider not named below are passed on. The look-ups by name and ID ask the
// object-class row cache (kind 1, IObjectClassesTableCache) first where said, and compose SQL only
// without it. Every text put into SQL is a text literal (SqlTextLiteral), every table a qualified
// system-table name. Texts handed out are new BSTRs the caller frees. The caller's thread.
//
// CLSID and EXTCLSID hold class IDs as text: braced upper-case GUID text from an insert, the text
// the class-identifier object holds (braced text or a ProgID) from the setters. EXTPROPS holds the
// extension's properties as the object element SaveObject writes (wendle/persistence.h) into a
// MemoryBlobStream.
#pragma once

#include "com/base_array.h"
#include "com/error_codes.h"
#include "interfaces/workspace.h"
#include "ole/hresult.h"
#include "wendle/string_array.h"

struct IUID;

// Appends to *names the qualified name of every class whose DatasetID is `datasetId`, and its ID to
// *ids when given, in the order the query answers them. S_OK, also for no class (nothing appended);
// E_POINTER for null names; E_NOINTERFACE; kFieldNotFound for a column the cursor lacks; the failure
// of making or evaluating the query, of a read or of converting an ID to a 32-bit integer (the
// entries before it stay appended).
HRESULT ListObjectClassesOfDataset(IWorkspace* workspace, LONG datasetId, StringArray* names, BaseArray<LONG>* ids);

// The ID of the class `name` (ignoring case: Name always, DatabaseName and Owner each when its part
// is present; the name split as given), and its DatasetID into *datasetId when given (-1 for NULL).
// Both are -1 first. The object-class cache answers when the workspace has one (no SQL then).
// S_OK; S_FALSE when the workspace skips look-ups, no row matches or the query cannot be evaluated;
// E_POINTER for a null *id pointer; E_NOINTERFACE; E_FAIL when the skip flag, the upper-case function,
// the query, a column or a value cannot be had.
HRESULT FindObjectClassID(IWorkspace* workspace, BSTR name, LONG* id, LONG* datasetId);

// The qualified name of class `classId`: the object-class cache's GetNameByID when the workspace
// has the cache (whatever it answers), else GetQualifiedNameByID on GDB_ObjectClasses. *name is null
// first. E_POINTER for a null out-pointer; S_FALSE when the workspace skips look-ups.
HRESULT GetObjectClassNameByID(IWorkspace* workspace, LONG classId, BSTR* name);

// The ModelName of the class `name` matched exactly (GetDatasetIDByName's terms). *modelName is null
// first. S_OK; S_FALSE when the workspace skips look-ups, no row matches or ModelName is NULL;
// E_POINTER; E_NOINTERFACE; the failure of the split; kFieldNotFound without the column; E_FAIL when
// the skip flag, the query or the value cannot be had.
HRESULT GetObjectClassModelName(IWorkspace* workspace, BSTR name, BSTR* modelName);

// Appends to *names the qualified name of every class whose ModelName is `modelName` (exactly), and
// when the connection properties hold "USER", whose Owner is that text exactly (or NULL when the
// user owns the dictionary: QualifiedStatementNames::DictionaryOwner). S_OK, also for no
// match; S_FALSE when the workspace skips look-ups; E_POINTER for null names; E_NOINTERFACE; the
// failure of reading the connection properties; kFieldNotFound for a column the cursor lacks;
// E_FAIL when the skip flag, the query or a value cannot be had.
HRESULT FindObjectClassByModelName(IWorkspace* workspace, BSTR modelName, StringArray* names);

// The DatasetID of the class `name`: GetDatasetIDByName on GDB_ObjectClasses.
HRESULT GetObjectClassDatasetID(IWorkspace* workspace, BSTR name, LONG* datasetId);

// Inserts the record of a new class `name` (DatabaseName and Owner only for parts present) with the
// braced text of `instanceClassId`, of `extensionClassId` when given, the saved `extensionProperties`
// when given, and `datasetId` (NULL when negative); *newId is its ID. S_OK; E_POINTER for null
// `instanceClassId` or `newId`; E_NOINTERFACE; kFieldNotFound for a missing column; E_FAIL when a
// value cannot be put or the properties cannot be saved; the failure of the split, of opening the
// table, making the buffer or cursor, or of the insert. Nothing is inserted on failure.
HRESULT InsertObjectClassRecord(IWorkspace* workspace, BSTR name, IUID* instanceClassId, IUID* extensionClassId,
                                IUnknown* extensionProperties, LONG datasetId, LONG* newId);

// Writes the text `instanceClassId` holds (braced class ID or ProgID) as CLSID of class `classId`
// and sets EXTCLSID and EXTPROPS to NULL. E_FAIL for a null `instanceClassId`;
// kObjectClassInstanceNotCreated, nothing written, when the text names no class or the class cannot
// be created; E_NOINTERFACE; else the statement's result.
HRESULT SetObjectClassCLSID(IWorkspace* workspace, LONG classId, IUID* instanceClassId);
// SetObjectClassCLSID on the class FindObjectClassID finds for `name`: S_OK; S_FALSE (nothing
// changed) when it finds none; the failure of either.
HRESULT SetObjectClassCLSIDByName(IWorkspace* workspace, BSTR name, IUID* instanceClassId);

// Writes the extension of class `classId`: EXTCLSID the text `extensionClassId` holds, EXTPROPS the
// saved `extensionProperties`; both NULL without an extension (a null object or a null GUID), and
// EXTPROPS NULL without properties. S_OK; S_FALSE when no row has the ID; kObjectClassExtensionNotCreated,
// nothing written, when the extension class cannot be created and run; E_INVALIDARG when its value
// is not text; E_NOINTERFACE; kFieldNotFound for a missing column; E_FAIL when a value cannot be put
// or the row cannot be updated; the failure of opening the table or the cursor or of the next row.
HRESULT SetObjectClassExtension(IWorkspace* workspace, LONG classId, IUID* extensionClassId,
                                IUnknown* extensionProperties);
// SetObjectClassExtension on the class FindObjectClassID finds for `name`: S_OK; S_FALSE (nothing
// changed) when it finds none; the failure of either.
HRESULT SetObjectClassExtensionByName(IWorkspace* workspace, BSTR name, IUID* extensionClassId,
                                      IUnknown* extensionProperties);

// Sets the DatasetID of class `classId`: NULL for -1, else the number. E_NOINTERFACE; else the
// statement's result.
HRESULT SetObjectClassDatasetID(IWorkspace* workspace, LONG classId, LONG datasetId);

// Sets the Name of class `classId` to `newName` as given. E_UNEXPECTED for a negative ID (nothing
// asked); E_NOINTERFACE; else the statement's result.
HRESULT RenameObjectClassRecord(IWorkspace* workspace, BSTR newName, LONG classId);

// Deletes the record of class `classId`. E_UNEXPECTED for a negative ID (nothing asked);
// E_NOINTERFACE; else the statement's result.
HRESULT DeleteObjectClassRecord(IWorkspace* workspace, LONG classId);
