// SchemaLockTable: the schema locks one SQLite workspace (one connection) holds on its classes, kept
// in memory by class name (compared ignoring case, platform/system's FoldUpper) and in the class's
// lock file beside the geodatabase file (classes/schema_lock_file_path.h, the file a class without
// dictionary records locks itself), so that other workspaces on the file, in this process or
// another, see them. The holders of one workspace are counted (any number of shared holds, and the
// workspace's exclusive lock, acquired or raised over them) but compete only with other workspaces:
// one connection's objects all act for the same user. The file is locked shared while only shared
// holds exist and exclusively under the exclusive lock; it is closed, ending its lock, when the last hold goes and when the table ends (the
// workspace closes). Owned by SqliteWorkspace (its IClassSchemaLocks); not copyable; the workspace's
// thread. `workspacePath` is the geodatabase file's path; an empty one keeps the locks in memory only.
//
// How the locks behave:
// `SchemaLockTable` keeps, per class name ignoring case, a workspace's count of shared holds and
// its exclusive lock (the lock files settle them between workspaces). The holds of one workspace
// never keep each other out: one connection's objects act for one user, so only other workspaces
// compete. Every open class holds one shared lock (`SqliteObjectClass` takes it when it is opened
// or created, refused only while another workspace holds the class exclusively, and gives it back
// when it goes); a feature dataset holds one on each member name besides. `AcquireSchemaLock`
// answers S_OK with an exclusive lock of its own, S_FALSE for a shared hold (asked for, beside this
// workspace's exclusive lock, or an exclusive request kept shared by another workspace's shared
// hold) and 0x80040216 while another workspace holds it exclusively; `ChangeSchemaLock` to
// exclusive raises this workspace's holds, however many, unless another workspace holds the class
// (0x80040216); back to shared, the raise gives way to the holds it was made over (an acquired
// exclusive lock becomes one more shared hold), so a change made around a class nobody holds leaves
// nothing behind; `ReleaseSchemaLock` gives up an acquired exclusive lock, else one shared hold, a
// raise ending with the last of them (S_FALSE when none); `NotifyRename` moves the holds to the new
// name. `SchemaLocks` lists this workspace's holds on a name as a `SchemaLockInfoEnum`
// (src/datasets): one entry per hold, one of type 2 while the lock is exclusive or type 1 for each
// shared hold, the name as asked and the geodatabase file's path as its texts; S_FALSE and no list
// when none is held. Locks of other workspaces on the file are not listed (their lock files say
// only that a lock exists).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "ole/types.h"
#include "system/files.h"

struct IEnumSchemaLockInfo;

class SchemaLockTable {
 public:
  SchemaLockTable() = default;
  SchemaLockTable(const SchemaLockTable&) = delete;
  SchemaLockTable& operator=(const SchemaLockTable&) = delete;

  // The holds of one workspace count as one holder: what they keep out are the other workspaces.
  // Takes a hold of `mode` (1 shared, 2 exclusive) on `name`. S_OK: the exclusive lock is had (a hold
  // of its own, beside any shared holds of this workspace). S_FALSE: a shared hold is had (asked
  // for; added beside this workspace's exclusive lock; or an exclusive request kept shared because
  // another workspace holds the class shared). kSchemaLockConflict (0x80040216, nothing taken) while
  // another workspace holds it exclusively. E_INVALIDARG for an empty name or another mode; a lock
  // file that cannot be opened: E_ACCESSDENIED or E_FAIL. Throws std::bad_alloc (nothing taken).
  HRESULT Acquire(std::u16string_view workspacePath, std::u16string_view name, LONG mode);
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
  HRESULT Change(std::u16string_view workspacePath, std::u16string_view name, LONG mode);
  // The holds on `oldName` move to `newName` (added to any held there), and their file lock to the
  // new name's file when it can be had (else the old file stays locked). S_OK. Throws std::bad_alloc.
  HRESULT Rename(std::u16string_view workspacePath, std::u16string_view oldName, std::u16string_view newName);
  // The holds on `name` as a new list (datasets/schema_lock_info_enum.h) in *locks: one entry per
  // hold, the exclusive lock as type 2 or each shared hold as type 1, each with `name` as given and
  // `workspacePath` as its texts. S_OK; S_FALSE with *locks null when no hold exists; E_POINTER;
  // E_OUTOFMEMORY (*locks null). Throws std::bad_alloc.
  HRESULT List(std::u16string_view workspacePath, std::u16string_view name, IEnumSchemaLockInfo** locks) const;

 private:
  struct Holds {
    LONG shared = 0;
    bool exclusive = false;      // the workspace's lock is exclusive (the file locked so)
    bool exclusiveHold = false;  // ... acquired as a hold of its own, not raised over the shared holds
    std::unique_ptr<FileLock> file;  // open while any hold exists (when the path allows a file)

    bool Empty() const noexcept { return shared == 0 && !exclusive; }
    // The exclusive lock ends; the file is locked shared again while holds remain.
    void EndExclusive() noexcept;
  };

  // Locks the entry's file in the given kind, opening it first when needed. S_OK; kSchemaLockConflict
  // when another workspace's lock prevents it; the open's failure. A file opened here and not
  // locked is closed again.
  static HRESULT LockFile(std::u16string_view workspacePath, std::u16string_view name, Holds& holds,
                          bool exclusive);
  void EraseWhenEmpty(std::map<std::u16string, Holds>::iterator found);

  std::map<std::u16string, Holds> holds_;  // keyed by the upper-cased name
};
