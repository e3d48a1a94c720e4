// TellTransactionEnded: what a provider's workspace calls once its transaction has ended (committed
// or rolled back), so that each dataset it holds open keeps, or takes back, a schema change made
// inside that transaction (interfaces/schema_transactions.h). Plain code; the workspace's thread.
#pragma once

class WorkspaceBase;

// Every open object class, feature dataset and relationship class of `workspace` is told that its
// transaction ended (ISchemaTransactionEnd, where it answers). What they answer is not looked at,
// and the caller's pending error information is kept, so the transaction's own answer stands.
void TellTransactionEnded(const WorkspaceBase& workspace, bool committed) noexcept;
