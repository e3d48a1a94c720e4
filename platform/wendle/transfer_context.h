// ITransferContext and ITransferredDataset: what a tool that copies datasets between two
// geodatabases hands to the code that copies their records. The context maps the IDs of source
// datasets to the datasets copied from them; each mapped dataset is an entry that tells its copy's
// ID. The transfer tool (another module) implements both; the system-table dictionary calls them
// while it copies records that name other datasets by ID. Only the operations callers use are
// declared; reserved slots keep the later operations in their places. Declarations only; the
// caller's thread.
//
// Aliases: IDatasetMapping (the context's look-up by ID) and IDatasetMappingEntry (the entry's
// target ID).
#pragma once

#include "ole/unknown.h"

// The datasets a transfer has copied, by their source IDs.
KES_INTERFACE(ITransferContext, "c8d91c6b-0c33-487b-8496-22ffa9c3d562");
struct ITransferContext : IUnknown {
  // The entry of the source dataset `sourceId` of dataset type `datasetType` (5: a feature class)
  // into *entry (it answers ITransferredDataset): S_OK; S_FALSE with a null entry when the transfer
  // did not copy that dataset; E_POINTER for a null out-pointer.
  virtual HRESULT FindByID(LONG sourceId, LONG datasetType, IUnknown** entry) = 0;
};
using IDatasetMapping = ITransferContext;

// One dataset a transfer copied.
KES_INTERFACE(ITransferredDataset, "6e6ef701-a577-4dc0-bb6c-4922847bcbf6");
struct ITransferredDataset : IUnknown {
  // A slot kept free in the table.
  virtual HRESULT ReservedTransferred1() = 0;
  // The ID of the copy in the target geodatabase. S_OK; E_POINTER.
  virtual HRESULT TargetID(LONG* id) = 0;
};
using IDatasetMappingEntry = ITransferredDataset;
