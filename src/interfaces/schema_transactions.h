// What a workspace learns of the schema changes of its open transaction, and what the end of a
// rolled-back one tells the datasets the workspace holds. A dataset keeps its name and definition in
// memory; a schema change made inside a transaction changes them before the transaction's starter
// decides. The change tells the workspace first (ISchemaChangeRoster); when such a transaction is
// rolled back, the workspace has every dataset it held since read its stored definition again
// (ISchemaTransactionEnd). Declarations only.
#pragma once

#include "ole/unknown.h"

KES_INTERFACE(ISchemaTransactionEnd, "80f164d2-cf33-4f24-89cb-2c6d9ff87ac8");
struct ISchemaTransactionEnd : IUnknown {
  // The workspace's transaction, which made a schema change, ended. Rolled back: the dataset reads
  // what is stored of it again, in place (name, fields, domains, defaults, subtypes, rules, members,
  // relationship classes, spatial reference, its place in the caches, its schema lock). Either end:
  // a dataset whose record went marks itself deleted and leaves the caches (after a commit also the
  // lists of other datasets); after a commit one marked deleted whose record stayed (moved) reads it
  // again. S_OK; the failure of reading the stored definition again (reported).
  virtual HRESULT TransactionEnded(VARIANT_BOOL committed) = 0;
};

KES_INTERFACE(ISchemaChangeRoster, "741e4806-a3e9-4bb0-b261-a24451157122");
struct ISchemaChangeRoster : IUnknown {
  // A schema change is about to be made or is being made. Inside an open transaction the workspace
  // notes it and holds every dataset it has open until the transaction ends (one that the change
  // deletes too), so that a rollback has each read again. S_OK; S_FALSE outside a transaction.
  virtual HRESULT NoteSchemaChange() = 0;
};
