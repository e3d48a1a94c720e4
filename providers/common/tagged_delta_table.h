// An edit session's delta table as the providers name it: the session's name for it, "_" and the
// tag of the workspace's connection (PostgreSQL: its server process ID; SQLite: the process ID and a
// serial of the process's workspaces), so that sessions of two connections on one table keep their
// edits apart. A delta table left under another tag by a connection that ended (a program that
// crashed in a session) is dropped by the next session prepared on its table. Stateless.
#pragma once

#include <functional>
#include <span>
#include <string>

#include "ole/hresult.h"

struct IWorkspace;

// Makes the delta table `own` (the session's name under the connection's tag) of `workspace`
// through `create`, once it dropped `ended` (the same base's delta tables under the tags of
// connections that ended, as the provider tells them) and a table left under `own` (this
// connection's earlier session, which could not drop it). Each is dropped only when it is laid out
// as a delta table and no workspace holds it (RemoveLeftDeltaTable: the drop takes the table's
// schema lock exclusively, which an open session's delta table refuses); an ended one that stays
// is left as it is. The workspace holds `own` shared (IClassSchemaLocks) from before `create` makes
// it until `create` ends, so that no other connection's clean-up finds the new table unheld.
// kTableExists (reported) when a table stays under `own`; the lock's refusal; else `create`'s answer.
// Throws std::bad_alloc.
HRESULT CreateTaggedDeltaTable(IWorkspace* workspace, const std::u16string& own, std::span<const std::u16string> ended,
                               const std::function<HRESULT()>& create);
