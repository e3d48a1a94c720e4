// PgSchemaLocks: the schema locks of one PostgreSQL workspace (its IClassSchemaLocks), on the holds
// of common/schema_lock_table.h, whose lock every other workspace sees is a session-level advisory
// lock of the workspace's connection: shared while the workspace holds the name shared, exclusive
// under its exclusive lock, taken with the try forms so that a conflict answers kSchemaLockConflict
// at once and never waits. Other connections, in this process or another, meet the same lock; a
// lock ends when its last hold goes, and with the session when the connection closes (also when
// its process dies). A transaction's end does not touch it.
//
// A lock let go while a failed statement has spoilt the connection's transaction, which then refuses
// the unlock, is given up once the transaction ends (SendPendingUnlocks: at the workspace's commit
// or abort, and before each operation here), so that it never outlives its holder's release.
//
// A lock is taken (or raised to exclusive) only where the connected role has rights: on a table of
// the name that it may read (exclusively: one it owns, or any when it administers the geodatabase,
// a member of the dictionary schema's owner); on a name without a table in a schema it owns or
// administers (its datasets that are no tables, a table it is about to make); on another role's
// feature dataset, shared. Any other name is refused as the class's own route refuses it, reported
// against IClassSchemaLocks: kTableNotFound (no such table), E_ACCESSDENIED (one it may not read),
// kNotOwner (exclusively, one it does not own).
//
// Names are qualified first (pg_qualified_name.h), so "Parcels" and "kestrum.parcels" are one name.
// The advisory key is two integers: kPgSchemaLockSpace, the provider's own, and a stable hash
// (32-bit FNV-1a) of the table as stored (schema, folded table name), the same in every process. Two
// names whose hashes meet keep each other out as one name would (a conflict too many, never one too
// few). Advisory locks belong to their database: geodatabases on one server never meet.
//
// List: this workspace's holds (common/schema_lock_table.h), the connected role as each entry's
// second text, then one entry per other session holding the name (pg_locks), type 2 exclusive or 1
// shared, that session's role as the second text; the first text names the table as the workspace
// names its datasets (the table part alone for the connected user's own, else the qualified name).
// Owned by PgWorkspace; not copyable; the workspace's thread. The connection must outlive it.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "common/schema_lock_table.h"
#include "ole/types.h"

class PgConnection;
struct IEnumSchemaLockInfo;

// The first key of the provider's advisory locks ("KES" and 1).
inline constexpr int32_t kPgSchemaLockSpace = 0x4B455301;

// An advisory unlock the connection refused, to be sent again.
struct PgPendingUnlock {
  int32_t key;
  bool exclusive;
};

class PgSchemaLocks {
 public:
  // Whether `name` (as the workspace names its datasets) is a recorded feature dataset: the
  // workspace's dictionary look-up, which reports nothing.
  using DatasetLookup = std::function<bool(std::u16string_view name)>;

  PgSchemaLocks(PgConnection& connection, DatasetLookup isFeatureDataset) noexcept
      : connection_(connection), isFeatureDataset_(std::move(isFeatureDataset)) {}
  PgSchemaLocks(const PgSchemaLocks&) = delete;
  PgSchemaLocks& operator=(const PgSchemaLocks&) = delete;

  // As SchemaLockTable's (common/schema_lock_table.h), on the qualified name; E_INVALIDARG for a
  // name of no table part or of more than three parts; the server's failure, reported against
  // IClassSchemaLocks. Throw std::bad_alloc.
  HRESULT Acquire(std::u16string_view name, LONG mode);
  HRESULT Change(std::u16string_view name, LONG mode);
  HRESULT Release(std::u16string_view name);
  HRESULT Rename(std::u16string_view oldName, std::u16string_view newName);
  // The holders of `name` as a new list in *locks (see above). S_OK; S_FALSE with *locks null when
  // nobody holds it; E_POINTER; E_INVALIDARG; E_OUTOFMEMORY; the server's failure, reported.
  HRESULT List(std::u16string_view name, IEnumSchemaLockInfo** locks);
  // This workspace's holds on `name` alone, as List lists them, as a new list in *locks. S_OK;
  // S_FALSE with *locks null when it holds none; E_POINTER; E_INVALIDARG; E_OUTOFMEMORY.
  HRESULT ListOwn(std::u16string_view name, IEnumSchemaLockInfo** locks);

  // Sends the unlocks the connection refused (see above), in order, reporting nothing; those still
  // refused wait for the next call.
  void SendPendingUnlocks() noexcept;

  // The second key of `name`'s advisory lock (see above). E_INVALIDARG as above. Throws std::bad_alloc.
  static HRESULT KeyOf(const PgConnection& connection, std::u16string_view name, int32_t* key);

 private:
  // `name` qualified, as the holds are kept under. S_OK; E_INVALIDARG.
  HRESULT Qualified(std::u16string_view name, std::u16string* qualified) const;
  SchemaLockOpener Opener();
  // Whether the connected role may lock `name` (`exclusive`ly) (see above). S_OK; kTableNotFound,
  // E_ACCESSDENIED or kNotOwner, reported; E_INVALIDARG; the server's failure, reported.
  HRESULT Permit(std::u16string_view name, bool exclusive);

  PgConnection& connection_;
  DatasetLookup isFeatureDataset_;
  std::vector<PgPendingUnlock> pendingUnlocks_;  // declared before holds_, whose handles add to it as they go
  SchemaLockTable holds_;
};
