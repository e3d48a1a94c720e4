// The GDB_Replicas rows: one row per replica a geodatabase knows (ID, Name without database and
// owner, Owner, Version, ParentID, RepDate, DefQuery the persisted replica description as a blob,
// RepGuid, RepCInfo the connection text of the other side, Role the replica type cut to 16 bits).
// The exported functions of GDBReplicationUtil write, rewrite, delete and read such rows; the
// workspace base calls them when it registers, alters, unregisters and loads replicas, and providers
// call them directly. They keep no state, open no transaction (each is one database operation in
// whatever transaction the caller holds) and record no error information: each answers its HRESULT.
// Every string and interface taken is released on every path; out values are written only on
// success unless said. The caller's thread.
#pragma once

#include "com/interface_ptr.h"
#include "interfaces/replication.h"
#include "interfaces/workspace.h"
#include "ole/unknown.h"
#include "wendle/bstring.h"

// The in-memory form of one GDB_Replicas row, filled before a write. The record owns its texts and
// its description blob (a MemoryBlobStream with the SaveObject form of the description; null
// without a description).
struct ReplicaRecord {
  BString name;
  BString owner;
  BString version;
  LONG parentId = -1;
  DATE date = 0.0;
  InterfacePtr<IUnknown> definition;
  BString guid;
  BString connectionInfo;       // written only when not empty
  LONG role = kReplicaTypeNew;  // its low 16 bits are stored
};

// The name of the user connected to `workspace` (IConnectedUser), which owns the replicas it writes
// and generates; null when the workspace cannot tell.
BString ConnectedUserName(IWorkspace* workspace);

// The description a stored DefQuery value holds, restored only as a ReplicaDescription (its stream
// read from the start) into *description: S_OK, null for NULL; E_FAIL when the value holds no
// stream; the failure of seeking or restoring (E_ACCESSDENIED for a blob naming another class).
HRESULT RestoreStoredReplicaDescription(const VARIANT& stored, IUnknown** description);

namespace GDBReplicationUtil {

// Inserts a row from a Replica: its name split by the workspace's name rules (only the table part
// is stored), its description persisted, its connection as a connection text. `id` (may be null)
// receives the new row's ID. S_OK; E_NOINTERFACE when the replica has no linked workspace or the
// workspace lacks a needed interface; E_FAIL when its linked workspace has gone; kFieldNotFound
// for a missing column (nothing inserted); the failure of SaveObject or of the provider.
LONG WriteReplicaRecord(IReplica* replica, LONG* id);

// Inserts a parent-side row: ParentID -1, Version the name when `version` is null, Owner the
// connected user, no RepGuid and no RepCInfo. `unused` is accepted and not used. Codes as
// WriteReplicaRecord.
LONG WriteParentReplicaRecord(IWorkspace* workspace, IReplicaDescription* description, OLECHAR* name, DATE date,
                              IWorkspace* unused, LONG* id, OLECHAR* version, vornReplicaType type);

// Inserts a child-side row into the child's `workspace`: the parent replica's ID, Version the name
// when `version` is null, Owner the connected user, RepCInfo the connection text of
// `parentWorkspace`'s name, no DefQuery and no RepGuid. Codes as WriteReplicaRecord.
LONG WriteChildReplicaRecord(IWorkspace* workspace, OLECHAR* name, LONG parentId, DATE date,
                             IWorkspace* parentWorkspace, LONG* id, OLECHAR* version, vornReplicaType type);

// Rewrites the row of the replica's ID from its properties; a replica without description or
// connection keeps the stored DefQuery or RepCInfo. S_OK; E_NOINTERFACE; E_FAIL when no row has the
// ID; kFieldNotFound; the failure of SaveObject or of the provider.
LONG AlterReplicaRecord(IWorkspace* workspace, IReplica* replica);

// Deletes the row of ID `id` (no row is no error). S_OK; E_UNEXPECTED for a negative ID, before the
// database is touched; E_NOINTERFACE; the statement's failure.
LONG DeleteReplicaRecord(IWorkspace* workspace, LONG id);

// The first row whose Name is `name`: every non-null out value is filled (texts as new BSTRs, a
// NULL text null; the description restored as a ReplicaDescription, null for a NULL DefQuery; the
// connection as a workspace name, null for a NULL RepCInfo; the type sign-extended from 16 bits).
// S_OK; E_NOINTERFACE; E_FAIL when the query cannot be evaluated, no row matches or DefQuery holds
// no stream; kFieldNotFound for a missing column; the failure of fetching the row or of restoring
// the description (E_ACCESSDENIED for a blob naming another class). Values handed out before a
// failure stay with the caller.
LONG ReadReplicaRecord(IWorkspace* workspace, OLECHAR* name, LONG* id, OLECHAR** owner, OLECHAR** version,
                       LONG* parentId, DATE* date, IUnknown** description, OLECHAR** guid, IUnknown** connection,
                       vornReplicaType* type);

// The row of ID `id`, read as ReadReplicaRecord reads its row, but the description handed out as
// the stored blob stream itself (not restored). S_OK; E_NOINTERFACE; E_FAIL when no row matches;
// kFieldNotFound; the failure of creating or evaluating the query or of fetching the row.
LONG ReadReplicaRecordByID(IWorkspace* workspace, LONG id, OLECHAR** name, OLECHAR** owner, OLECHAR** version,
                           LONG* parentId, DATE* date, IUnknown** description, OLECHAR** guid, IUnknown** connection,
                           vornReplicaType* type);

}  // namespace GDBReplicationUtil
