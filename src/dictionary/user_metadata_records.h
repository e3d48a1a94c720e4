// The rows of GDB_UserMetadata: each dataset may carry one metadata document, a row keyed by the
// parts of its qualified name (compared ignoring case) and its dataset type, the document in Xml as
// the bytes its IPersistStreamInit Save writes. Rows of dataset type 2 are keyed by the type alone:
// reading, writing and deleting address them whatever the name, renaming and copying within a
// workspace leave them alone. Stateless free functions on the dictionary frame (dictionary_frame.h):
// the workspace first, system-table names qualified by the provider, name parts as SQL text literals
// upper-cased with FoldUpper. They raise no error information; failures of the provider not named
// below are passed on. The caller's thread.
#pragma once

#include "interfaces/properties.h"
#include "interfaces/provider.h"
#include "interfaces/workspace.h"

// The document of the dataset `name` of type `datasetType` into *document: a new XmlPropertySet
// (made by class ID through the class table) loaded from the first matching row's Xml, or
// initialised empty (InitNew) when no row matches. The load's or InitNew's answer; E_POINTER for a
// null name or out-pointer (*document null first); E_NOINTERFACE for a workspace lacking
// ISqlNameRules, ISystemTableNaming or IWorkspaceTableAccess; E_FAIL when the upper-case function
// has no name, when XmlPropertySet cannot be made, or when the stored Xml is no object with IStream
// (*document then holds the new, unloaded document); the failure of making or evaluating the query
// or of IPropertyCollection on the document.
HRESULT ReadUserMetadata(IWorkspace* workspace, BSTR name, LONG datasetType, IPropertyCollection** document);

// Replaces the row of `name` and `datasetType` with one holding `document` as it saves itself (its
// dirty flag cleared): the old row deleted (DeleteUserMetadataRecord, its answer ignored), the new
// one inserted with the name parts as split (the database and owner parts only when present, the
// table part as given) inside a transaction when the workspace has one (only a transaction this call
// started is committed, or aborted on a failure after it began). Without transactions a failed
// insert leaves the dataset without a row. S_OK (or the commit's answer); E_NOINTERFACE as
// ReadUserMetadata's; E_FAIL for a null document, one lacking IPersistStreamInit, when no stream can
// be made or the transaction cannot start; kFieldNotFound when the table lacks a written column;
// the failure of saving, of rewinding the stream, of splitting the name, of opening the table, the
// row buffer or the cursor, of a put or of the insert.
HRESULT WriteUserMetadata(IWorkspace* workspace, BSTR name, LONG datasetType, IUnknown* document);

// Deletes the row of `name` and `datasetType` (every type-2 row for type 2). The DELETE's answer;
// E_NOINTERFACE for a workspace lacking ISqlNameRules or ISystemTableNaming; E_FAIL when the
// upper-case function has no name; the split's failure.
HRESULT DeleteUserMetadataRecord(IWorkspace* workspace, BSTR name, LONG datasetType);

// Gives the row of `oldName` and `datasetType` the table part of `newName` as its Name; the row is
// selected by every present part of the old name (Name, then DatabaseName and Owner when present)
// and the type, and only Name changes: a row of another owner is not renamed, and a rename between
// owners keeps the stored owner. S_OK without a statement for type 2; else the UPDATE's answer;
// E_NOINTERFACE and E_FAIL as DeleteUserMetadataRecord's; a split's failure.
HRESULT RenameUserMetadataRecord(IWorkspace* workspace, BSTR oldName, LONG datasetType, BSTR newName);

// Copies the row of `name` and `datasetType` to `secondName` within the workspace: any row of the
// second name and the type deleted (DeleteUserMetadataRecord, answer ignored), then a row inserted
// with the second name's parts and the Xml value as read. No transaction. S_OK; S_OK without doing
// anything for type 2; S_FALSE when the first name has no row; E_NOINTERFACE as ReadUserMetadata's;
// E_FAIL when the upper-case function has no name, when a name part or the type cannot be put or
// the insert fails; kFieldNotFound for a missing column; the failure of the query, of reading the
// row, of putting Xml, of opening the table, the row buffer or the cursor.
HRESULT CopyUserMetadataRecord(IWorkspace* workspace, BSTR name, LONG datasetType, BSTR secondName);

// Copies the metadata of the dataset `sourceName` in `source` to the dataset `destinationName` of
// `destination`: the DatasetType and Xml of the last source row matching every present part of the
// source name (ignoring case, any type) replace the destination's row of that name and type (deleted
// first with DeleteUserMetadataRecord), the destination name qualified by the destination
// (QualifyDatasetName) and split. The delete and the insert run in a transaction of the destination
// when it has one (only one this call started is ended). S_OK, also when the source has no row
// (nothing written); E_POINTER for a null workspace; E_INVALIDARG for a null name; E_NOINTERFACE for
// a source lacking IWorkspaceTableAccess, ISystemTableNaming or ISqlNameRules, or a destination
// lacking ISystemTableNaming, ISqlNameRules or IWorkspaceTableAccess; E_FAIL when the source's
// upper-case function has no name or the destination's transaction cannot start; kFieldNotFound for
// a missing column; else the first failure of the provider (querying, reading, qualifying, deleting,
// opening, putting, inserting, flushing; the commit's).
HRESULT CopyUserMetadataToWorkspace(IWorkspace* source, IWorkspace* destination, BSTR sourceName,
                                    BSTR destinationName);

// Aborts the transaction of `transactions` when `started` says the caller started it. E_POINTER for
// null `transactions`; S_FALSE when not started; else AbortTransaction's answer.
HRESULT CallOptionalHook(IWorkspaceTransactions* transactions, bool started);
