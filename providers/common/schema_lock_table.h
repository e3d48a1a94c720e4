// SchemaLockTable: the schema locks one workspace (one connection) holds on its classes, kept in
// memory by class name (compared ignoring case, platform/system's FoldUpper), and each name's lock
// that other workspaces see, in this process or another: a SchemaLockHandle the provider opens for
// the name (SQLite: the class's lock file beside the geodatabase file; PostgreSQL: an advisory lock
// of the connection's session). The holders of one workspace are counted (any number of shared
// holds, and the workspace's exclusive lock, acquired or raised over them) but compete only with
// other workspaces: one connection's objects all act for the same user. The handle is locked shared
// while only shared holds exist and exclusively under the exclusive lock; it goes, ending its lock,
// when the last hold goes and when the table ends (the workspace closes). Owned by the provider's
// workspace (its IClassSchemaLocks); not copyable; the workspace's thread.
//
// How the locks behave:
// Every open class holds one shared lock (the object class takes it when it is opened or created,
// refused only while another workspace holds the class exclusively, and gives it back when it goes);
// a feature dataset holds one on each member name besides. `Acquire` answers S_OK with an exclusive
// lock of its own, S_FALSE for a shared hold (asked for, beside this workspace's exclusive lock, or
// an exclusive request kept shared by another workspace's shared hold) and 0x80040216 while another
// workspace holds it exclusively; `Change` to exclusive raises this workspace's holds, however many,
// unless another workspace holds the class (0x80040216); back to shared, the raise gives way to the
// holds it was made over (an acquired exclusive lock becomes one more shared hold), so a change made
// around a class nobody holds leaves nothing behind; `Release` gives up an acquired exclusive lock,
// else one shared hold, a raise ending with the last of them (S_FALSE when none); `Rename` moves the
// holds to the new name. `AddTo` lists this workspace's holds on a name: one entry per hold, one of
// type 2 while the lock is exclusive or type 1 for each shared hold.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "ole/types.h"

struct IEnumSchemaLockInfo;
class SchemaLockInfoEnum;

// The lock other workspaces see on one name. Its end gives the lock up.
class SchemaLockHandle {
 public:
  virtual ~SchemaLockHandle() = default;
  // Locks shared or exclusive without waiting; a held lock changes kind in place, and stays as it
  // was when the change is refused. S_OK; kSchemaLockConflict while another workspace's lock
  // prevents it; the failure.
  virtual HRESULT Lock(bool exclusive) = 0;
};

// Opens the handle of the name given (not locked yet) into the pointer. S_OK; S_OK with null when
// the name's locks stay in memory only; the failure.
using SchemaLockOpener = std::function<HRESULT(std::u16string_view name, std::unique_ptr<SchemaLockHandle>*)>;

class SchemaLockTable {
 public:
  SchemaLockTable() = default;
  SchemaLockTable(const SchemaLockTable&) = delete;
  SchemaLockTable& operator=(const SchemaLockTable&) = delete;

  // Takes a hold of `mode` (1 shared, 2 exclusive) on `name`, opening its handle through `open`
  // when it has none. S_OK: the exclusive lock is had (a hold of its own, beside any shared holds
  // of this workspace). S_FALSE: a shared hold is had (asked for; added beside this workspace's
  // exclusive lock; or an exclusive request kept shared because another workspace holds the class
  // shared). kSchemaLockConflict (nothing taken) while another workspace holds it exclusively.
  // E_INVALIDARG for an empty name or another mode; the handle's failure. Throws std::bad_alloc
  // (nothing taken).
  HRESULT Acquire(const SchemaLockOpener& open, std::u16string_view name, LONG mode);
  // Gives up a hold on `name`: the exclusive lock when it was acquired as a hold, else one shared
  // hold; a raise over the shared holds ends with the last of them. S_OK; S_FALSE when none is held;
  // E_INVALIDARG for an empty name.
  HRESULT Release(std::u16string_view name);
  // Changes the lock on `name` to `mode`. To exclusive: S_OK when it is exclusive already or no other
  // workspace holds the class (this workspace's shared holds are raised, or the lock is taken for a
  // class nobody held); kSchemaLockConflict while another workspace holds it, nothing changed. To
  // shared: an exclusive lock acquired as a hold becomes one more shared hold, a raise gives way to
  // the shared holds it was made over: S_FALSE while holds remain; a raise made over none goes,
  // leaving nothing (so a raise made around a change of a class nobody holds leaves nothing behind):
  // S_OK; S_OK also when nothing is exclusive. E_INVALIDARG for an empty name or another mode,
  // nothing changed. Throws std::bad_alloc (nothing changed).
  HRESULT Change(const SchemaLockOpener& open, std::u16string_view name, LONG mode);
  // The holds on `oldName` move to `newName` (added to any held there), and their lock to the new
  // name's handle when it can be had (else the old handle stays locked). S_OK. Throws std::bad_alloc.
  HRESULT Rename(const SchemaLockOpener& open, std::u16string_view oldName, std::u16string_view newName);
  // Appends the holds on `name` to `list`: one entry per hold, the exclusive lock as type 2 or each
  // shared hold as type 1, each with `listedName` and `holder` as its texts. S_OK; S_FALSE when no
  // hold exists (nothing added); E_OUTOFMEMORY.
  HRESULT AddTo(std::u16string_view name, std::u16string_view listedName, std::u16string_view holder,
                SchemaLockInfoEnum& list) const;
  // The holds on `name` as a new list (datasets/schema_lock_info_enum.h) in *locks, as AddTo makes
  // it. S_OK; S_FALSE with *locks null when no hold exists; E_POINTER; E_OUTOFMEMORY (*locks null).
  HRESULT List(std::u16string_view name, std::u16string_view holder, IEnumSchemaLockInfo** locks) const;

 private:
  struct Holds {
    LONG shared = 0;
    bool exclusive = false;      // the workspace's lock is exclusive (the handle locked so)
    bool exclusiveHold = false;  // ... acquired as a hold of its own, not raised over the shared holds
    std::unique_ptr<SchemaLockHandle> handle;  // open while any hold exists (when the name has one)

    bool Empty() const noexcept { return shared == 0 && !exclusive; }
    // The exclusive lock ends; the handle is locked shared again while holds remain.
    void EndExclusive() noexcept;
  };

  // Locks the entry's handle in the given kind, opening it first when needed. S_OK (also for a name
  // without a handle); kSchemaLockConflict when another workspace's lock prevents it; the open's
  // failure. A handle opened here and not locked goes again.
  static HRESULT LockHandle(const SchemaLockOpener& open, std::u16string_view name, Holds& holds, bool exclusive);
  void EraseWhenEmpty(std::map<std::u16string, Holds>::iterator found);

  std::map<std::u16string, Holds> holds_;  // keyed by the upper-cased name
};
