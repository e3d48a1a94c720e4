// PgSchemaLocks: the schema locks of one PostgreSQL workspace (its IClassSchemaLocks), on the holds
// of common/schema_lock_table.h, whose lock every other workspace sees is a session-level advisory
// lock of the workspace's connection: shared while the workspace holds the name shared, exclusive
// under its exclusive lock, taken with the try forms so that a conflict answers kSchemaLockConflict
// at once and never waits. Other connections, in this process or another, meet the same lock; a
// lock ends when its last hold goes, and with the session when the connection closes (also when
// its process dies). A transaction's end does not touch it.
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
#include <string_view>

#include "common/schema_lock_table.h"
#include "ole/types.h"

class PgConnection;
struct IEnumSchemaLockInfo;

// The first key of the provider's advisory locks ("KES" and 1).
inline constexpr int32_t kPgSchemaLockSpace = 0x4B455301;

class PgSchemaLocks {
 public:
  explicit PgSchemaLocks(PgConnection& connection) noexcept : connection_(connection) {}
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

  // The second key of `name`'s advisory lock (see above). E_INVALIDARG as above. Throws std::bad_alloc.
  static HRESULT KeyOf(const PgConnection& connection, std::u16string_view name, int32_t* key);

 private:
  // `name` qualified, as the holds are kept under. S_OK; E_INVALIDARG.
  HRESULT Qualified(std::u16string_view name, std::u16string* qualified) const;
  SchemaLockOpener Opener();

  PgConnection& connection_;
  SchemaLockTable holds_;
};
