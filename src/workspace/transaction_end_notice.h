// The schema changes of a workspace's transaction and its end: a change notes itself with the
// workspace (NoteSchemaChange) before it touches anything, and the provider's workspace calls
// TellTransactionEnded once its transaction has ended. After a rollback of a transaction that made
// a schema change, the workspace's own caches of the stored schema are forgotten and every dataset
// the workspace held since the change, or holds now, reads what is stored of it again
// (interfaces/schema_transactions.h): one way for every schema change, none keeping a note of what
// it changed. Plain code; the workspace's thread.
#pragma once

#include "ole/unknown.h"

class WorkspaceBase;

// Tells the workspace of which `workspace` is an interface (may be null; one without
// ISchemaChangeRoster is not told) that a schema change is about to be made.
void NoteSchemaChange(IUnknown* workspace) noexcept;

// The end of the workspace's transaction. After a transaction without a schema change the datasets
// held since are let go of. After a commit of one with a schema change, each held or cached
// relationship class, then object class, then feature dataset is told (ISchemaTransactionEnd,
// committed), so that one the transaction deleted or moved follows what is stored, as a fresh
// workspace finds it. After a rollback of one with a schema change, the
// workspace's caches of the stored schema are forgotten (ForgetCachedSchema) and each held or cached
// relationship class, then object class, then feature dataset is told (ISchemaTransactionEnd), so
// that a class opens its relationship classes under their stored names and a dataset finds its
// stored members already read again; each holds its lock as shared again, but for one that was
// exclusive when the transaction's first schema change held it. What they answer is not looked at, and the caller's pending
// error information is kept, so the transaction's own answer stands.
void TellTransactionEnded(WorkspaceBase& workspace, bool committed) noexcept;
