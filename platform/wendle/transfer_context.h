// ITransferContext, ITransferredDataset and IIdMap: what a tool that copies datasets between two
// geodatabases hands to the code that copies their records and rows. The context maps the names and
// IDs of source datasets to the datasets copied from them; each mapped dataset is an entry that tells
// its copy's ID and name; an ID map records and answers the new IDs of copied items (the transfer's
// rule IDs, a class's object IDs). The transfer tool (another module) implements them; the
// system-table dictionary and the topology call them while they copy records and rows that name
// other datasets by ID. Only the operations callers use are declared; reserved slots keep the later
// operations in their places. Declarations only; the caller's thread.
//
// Aliases: IDatasetMapping (the context's look-up by ID) and IDatasetMappingEntry (the entry's
// target ID).
#pragma once

#include "ole/unknown.h"

struct IIdMap;

// The datasets a transfer has copied, by their source IDs and names.
KES_INTERFACE(ITransferContext, "c8d91c6b-0c33-487b-8496-22ffa9c3d562");
struct ITransferContext : IUnknown {
  // The entry of the source dataset `sourceId` of dataset type `datasetType` (5: a feature class)
  // into *entry (it answers ITransferredDataset): S_OK; S_FALSE with a null entry when the transfer
  // did not copy that dataset; E_POINTER for a null out-pointer.
  virtual HRESULT FindByID(LONG sourceId, LONG datasetType, IUnknown** entry) = 0;
  virtual HRESULT ReservedContext2() = 0;
  // The same for the source dataset named `sourceName`: S_OK; S_FALSE with a null entry; E_POINTER.
  virtual HRESULT FindByName(BSTR sourceName, LONG datasetType, IUnknown** entry) = 0;
  virtual HRESULT ReservedContext4() = 0;
  virtual HRESULT ReservedContext5() = 0;
  virtual HRESULT ReservedContext6() = 0;
  virtual HRESULT ReservedContext7() = 0;
  virtual HRESULT ReservedContext8() = 0;
  // The transfer's map of topology rule IDs (source rule ID to the copy's), with a new reference.
  // S_OK; E_POINTER.
  virtual HRESULT RuleIdMap(IIdMap** map) = 0;
};
using IDatasetMapping = ITransferContext;

// One dataset a transfer copied.
KES_INTERFACE(ITransferredDataset, "6e6ef701-a577-4dc0-bb6c-4922847bcbf6");
struct ITransferredDataset : IUnknown {
  // A slot kept free in the table.
  virtual HRESULT ReservedTransferred1() = 0;
  // The ID of the copy in the target geodatabase. S_OK; E_POINTER.
  virtual HRESULT TargetID(LONG* id) = 0;
  // The name of the copy in the target geodatabase, a new BSTR. S_OK; E_POINTER.
  virtual HRESULT TargetName(BSTR* name) = 0;
};
using IDatasetMappingEntry = ITransferredDataset;

// Source IDs and the IDs of their copies.
KES_INTERFACE(IIdMap, "5f89435a-d850-4e65-ac90-efd436d428ba");
struct IIdMap : IUnknown {
  // `sourceId` maps to `targetId` from now on (a later record replaces an earlier one). S_OK.
  virtual HRESULT Record(LONG sourceId, LONG targetId) = 0;
  virtual HRESULT ReservedIdMap2() = 0;
  // *targetId the copy of `sourceId`: S_OK when known; S_FALSE (target unchanged) when not;
  // E_POINTER.
  virtual HRESULT Map(LONG sourceId, LONG* targetId) = 0;
};
