// The relationship-class records of the system-table dictionary: the rows of GDB_RelClasses that
// define every relationship class of a geodatabase. A class's ID, cardinality or whole record found
// by name, a new class's record inserted, its feature dataset changed, the record renamed and
// deleted, the classes of a feature dataset or of an object class listed, and the names of the
// classes at a relationship class's two ends. Stateless free functions on the dictionary frame
// (dictionary_frame.h): the workspace first, result codes only, no error information raised;
// failures of the provider not named below are passed on. The look-ups by name ask the
// relationship-class row cache (kind 4, IRelClassesTableCache) first and compose SQL only without
// it. Every text put into SQL is a text literal (SqlTextLiteral), every table and column a
// qualified name or a system-table constant. Texts handed out are new BSTRs the caller frees. The
// caller's thread.
//
// Names are matched ignoring case (upper-cased with FoldUpper against the provider's upper-case
// function of the column): Name always (an absent table part compared with the empty text), Owner
// when its part is present, and DatabaseName when both it and the owner part are present.
//
// Codes: Cardinality 1 one to one, 2 one to many, 3 many to many; Notification 1 none, 2 forward,
// 3 backward, 4 both; other values are stored and handed back as given. A class keeps its
// relationships in a table of its own when IsAttributed is true or Cardinality is 3.
#pragma once

#include "com/base_array.h"
#include "interfaces/relationships.h"
#include "interfaces/workspace.h"
#include "ole/hresult.h"
#include "wendle/string.h"
#include "wendle/string_array.h"

// True when a relationship class keeps its relationships in a table of its own: it is attributed
// (any non-zero flag) or its cardinality is many to many. The one test of the dictionary: the key
// fields ask it (relationship_key_fields.h); the own-table-only list composes the same test as SQL.
inline bool HasOwnRelationshipTable(VARIANT_BOOL attributed, LONG cardinality) noexcept {
  return attributed != VARIANT_FALSE || cardinality == kCardinalityManyToMany;
}

// The ID of the class `name`, and its DatasetID into *datasetId when given (-1 for NULL; set to -1
// before the query, not before a cache look-up). *id is written only with S_OK. The row cache
// answers when the workspace has one (no SQL then; a name it does not hold is S_FALSE).
// S_OK; S_FALSE when no row matches or the query cannot be evaluated; E_FAIL when the workspace
// skips look-ups or the skip flag cannot be read, and when the upper-case function, the query, a
// column or a value cannot be had; E_POINTER for a null `id`; E_NOINTERFACE; the failure of the split.
HRESULT FindRelationshipClassID(IWorkspace* workspace, BSTR name, LONG* id, LONG* datasetId);

// The DatasetID of the class `name`: GetDatasetIDByName on GDB_RelClasses.
HRESULT GetRelationshipClassDatasetID(IWorkspace* workspace, BSTR name, LONG* datasetId);

// The Cardinality of the class `name` and whether it is attributed (VARIANT_TRUE when IsAttributed
// is non-zero). The row cache answers when the workspace has one. S_OK; E_FAIL when no row matches
// (or the cache does not hold the name), the query cannot be made or evaluated, a column is missing
// or a value cannot be read; E_POINTER; E_NOINTERFACE; the failure of the split.
HRESULT GetRelationshipClassCardinality(IWorkspace* workspace, BSTR name, LONG* cardinality,
                                        VARIANT_BOOL* isAttributed);

// The record of the class `name`, as the row cache's FindByName hands it out: integers as stored
// (anything but a 32-bit or 16-bit integer reads 0), the labels as text or null, the two flags
// VARIANT_TRUE when non-zero, each key only when it is stored as text (else its out-value is left
// as it was), DatasetID -1 for NULL. The row cache answers when the workspace has one. By SQL the
// values are stored in this order and a column missing from the row answers E_FAIL at once (the
// values before it stay stored). S_OK; E_FAIL when no row matches (or the cache does not hold the
// name) or the query cannot be made or evaluated, or a value cannot be read; E_POINTER for any null
// out-pointer (nothing asked); E_NOINTERFACE; the failure of the split; E_OUTOFMEMORY.
HRESULT ReadRelationshipClassRecord(IWorkspace* workspace, BSTR name, LONG* id, LONG* originClassId, LONG* destClassId,
                                    BSTR* forwardLabel, BSTR* backwardLabel, LONG* cardinality, LONG* notification,
                                    VARIANT_BOOL* isComposite, VARIANT_BOOL* isAttributed, BSTR* originPrimaryKey,
                                    BSTR* destPrimaryKey, BSTR* originForeignKey, BSTR* destForeignKey,
                                    LONG* datasetId);

// Inserts the record of a new class `name` (DatabaseName and Owner only for parts present; the
// labels always, a null label as the empty text; each key only when not null; IsComposite and
// IsAttributed 1 or 0; DatasetID NULL for -1, any other value as given); *newId is its ID.
// S_OK; E_POINTER for a null `newId`; E_NOINTERFACE; kFieldNotFound for a column the table lacks;
// E_FAIL when a value cannot be put; the failure of opening the table, making the buffer or cursor,
// of the split or of the insert. Nothing is inserted on failure.
HRESULT InsertRelationshipClassRecord(IWorkspace* workspace, BSTR name, LONG originClassId, LONG destClassId,
                                      BSTR forwardLabel, BSTR backwardLabel, LONG cardinality, LONG notification,
                                      VARIANT_BOOL isComposite, VARIANT_BOOL isAttributed, BSTR originPrimaryKey,
                                      BSTR destPrimaryKey, BSTR originForeignKey, BSTR destForeignKey, LONG datasetId,
                                      LONG* newId);

// Sets the DatasetID of class `relClassId` (not checked): NULL for -1, else the number.
// E_NOINTERFACE without ISqlNameRules or ISystemTableNaming; else the statement's result.
HRESULT SetRelationshipClassDatasetID(IWorkspace* workspace, LONG relClassId, LONG datasetId);

// Sets the Name of class `relClassId` to `newName` as given. E_UNEXPECTED for a negative ID
// (nothing asked); E_NOINTERFACE; else the statement's result.
HRESULT RenameRelationshipClassRecord(IWorkspace* workspace, BSTR newName, LONG relClassId);

// Deletes the record of class `relClassId`. E_UNEXPECTED for a negative ID (nothing asked);
// E_NOINTERFACE; else the statement's result.
HRESULT DeleteRelationshipClassRecord(IWorkspace* workspace, LONG relClassId);

// Removes everything the dictionary keeps for the class `name`, in this order: its GDB_RelClasses
// record, its relationship rules (DeleteRelationshipRules) and its user metadata of dataset type 11.
// *hasOwnTable is false first and true once the record says the class keeps a table of its own
// (HasOwnRelationshipTable: attributed or many to many), which the caller then drops. No transaction
// of its own: a failing step answers its code at once and the steps before it stay done. S_OK;
// E_FAIL when the record cannot be read (no class of that name included: nothing deleted);
// E_POINTER for a null `hasOwnTable`; the failure of a delete.
HRESULT PurgeRelationshipClass(IWorkspace* workspace, BSTR name, bool* hasOwnTable);

// Appends to *names the qualified name of every class whose DatasetID is `datasetId` (only those
// with a table of their own when `ownTableOnly`), and its ID to *ids when given, in the order the
// query answers them. As ListNamedRows (dictionary_frame.h): S_OK, also for no class.
HRESULT ListRelationshipClassesOfDataset(IWorkspace* workspace, LONG datasetId, StringArray* names,
                                         BaseArray<LONG>* ids, bool ownTableOnly);

// Appends to *names the qualified name of every class whose origin or destination is class
// `classId` (a class relating `classId` to itself once), and its ID to *ids when given. As
// ListNamedRows: S_OK, also for no class.
HRESULT ListRelationshipClassesOfClassByQuery(IWorkspace* workspace, LONG classId, StringArray* names,
                                              BaseArray<LONG>* ids);

// The qualified names of the object classes at the ends of the class `name`, matched exactly: Name
// as given (an absent table part is the empty text), Owner and DatabaseName each as given or IS NULL
// when absent. For every row of the join with GDB_ObjectClasses the class's name goes to
// *originName when it is the origin, else to *destinationName; an output no row names is left as
// it was (a class relating a class to itself sets the origin only). S_OK, also for an unknown name;
// E_POINTER; E_NOINTERFACE; kFieldNotFound for a column the cursor lacks; E_FAIL when a value
// cannot be read; the failure of the split, of making or evaluating the query or of building a name.
HRESULT GetRelationshipClassEndNames(IWorkspace* workspace, BSTR name, String* destinationName, String* originName);
