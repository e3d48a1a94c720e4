// What the end of a workspace transaction tells the datasets the workspace holds open. A dataset
// keeps its name and definition in memory; a schema change made inside a transaction it did not
// start changes them before the transaction's starter decides. The workspace tells each open
// dataset when a transaction ends, so that a dataset changed in a transaction that was rolled back
// takes back its stored name and definition. Declarations only.
#pragma once

#include "ole/unknown.h"

KES_INTERFACE(ISchemaTransactionEnd, "80f164d2-cf33-4f24-89cb-2c6d9ff87ac8");
struct ISchemaTransactionEnd : IUnknown {
  // The workspace's transaction ended: its changes kept (`committed`) or rolled back. A dataset
  // that changed its definition in it keeps the change, or takes back what is stored (its name,
  // fields, indexes, rules, ...); any other dataset does nothing. S_OK; on a rollback the failure of
  // reading the stored definition again (reported).
  virtual HRESULT TransactionEnded(VARIANT_BOOL committed) = 0;
};
