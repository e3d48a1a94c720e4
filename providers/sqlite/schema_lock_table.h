// SchemaLockTable: the schema locks one SQLite workspace holds on its classes, kept in memory by
// class name (compared ignoring case, platform/system's FoldUpper). A file has one user, so the
// holders that compete are the users of one workspace: each shared hold is counted, and an exclusive
// lock is had only while at most one shared hold exists. Owned by SqliteWorkspace (its
// IClassSchemaLocks); not copyable; the workspace's thread.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "ole/types.h"

class SchemaLockTable {
 public:
  SchemaLockTable() = default;
  SchemaLockTable(const SchemaLockTable&) = delete;
  SchemaLockTable& operator=(const SchemaLockTable&) = delete;

  // Takes a hold of `mode` (1 shared, 2 exclusive) on `name`: S_OK; S_FALSE when another hold
  // prevents it (any hold for an exclusive one, an exclusive one for a shared one); E_INVALIDARG for
  // an empty name or another mode. Throws std::bad_alloc (nothing taken).
  HRESULT Acquire(std::u16string_view name, LONG mode);
  // Gives up a hold on `name`: the exclusive one when held, else one shared hold. S_OK; S_FALSE when
  // none is held; E_INVALIDARG for an empty name.
  HRESULT Release(std::u16string_view name);
  // Changes the lock on `name` to `mode`. To exclusive: S_OK when it is exclusive already or at most
  // one shared hold exists (which it replaces); kSchemaLockConflict (0x80040216) while several do.
  // To shared: the exclusive lock gives way to what it replaced (the one shared hold, or none); S_OK
  // also when nothing is exclusive. E_INVALIDARG for an empty name or another mode, nothing changed.
  // Throws std::bad_alloc (nothing changed).
  HRESULT Change(std::u16string_view name, LONG mode);
  // The holds on `oldName` move to `newName` (added to any held there). S_OK. Throws std::bad_alloc.
  HRESULT Rename(std::u16string_view oldName, std::u16string_view newName);

 private:
  struct Holds {
    LONG shared = 0;
    bool exclusive = false;
    bool exclusiveReplacedShared = false;  // the exclusive lock came from the one shared hold

    bool Empty() const noexcept { return shared == 0 && !exclusive; }
  };

  std::map<std::u16string, Holds> holds_;  // keyed by the upper-cased name
};
