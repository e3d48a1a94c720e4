// A schema lock raised to exclusive around a step that deletes, renames or re-records what it names,
// and given back as shared afterwards: another workspace's shared hold refuses the raise
// (kSchemaLockConflict, reported by the lock service), so nothing another workspace has open is
// changed under it. A lock its caller had made exclusive before is left exclusive: the caller gives
// back its own raise. Every such step raises and gives back through these functions. A lock is a
// value of ControlSchemaLock (an object's own lock), NameSchemaLock (a name's lock through the
// workspace) or DatasetSchemaLock (a feature dataset's), whose Change answers as
// ISchemaLockControl::ChangeSchemaLock and whose List lists its current locks. Stateless; the
// caller's thread; the caller keeps the lock's owner alive.
//
// A raise first notes a schema change with the lock's workspace (NoteSchemaChange), so that inside a
// transaction the workspace takes the locks of what it holds as their holders left them, not as the
// raise makes them: a rollback gives each back as it was before the transaction's calls.
#pragma once

#include <vector>

#include "com/error_codes.h"
#include "com/error_manager.h"
#include "com/interface_ptr.h"
#include "com/kept_error_info.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/provider.h"
#include "interfaces/workspace.h"
#include "ole/error_info.h"
#include "wendle/bstring.h"
#include "workspace/transaction_end_notice.h"

// What a raise failing for a reason other than another workspace's hold does to the step.
enum class RaiseFailure {
  kStops,       // the failure is answered; the step does not run
  kPassedOver,  // its error information cleared, the step runs unlocked, as in a workspace without locks
};

// The locks the workspace of `locks` holds itself on `name`: its IOwnSchemaLocks listing where it
// answers one (a server's listing shows other sessions' locks too), else its SchemaLocks.
inline HRESULT ListOwnSchemaLocks(IClassSchemaLocks* locks, BSTR name, IEnumSchemaLockInfo** list) {
  if (auto own = InterfacePtr<IOwnSchemaLocks>::ConstructQuery(locks)) return own->OwnSchemaLocks(name, list);
  return locks->SchemaLocks(name, list);
}

// Notes a schema change with the workspace of the dataset `control` (none for null or a dataset
// without one). The caller's error information is kept.
inline void NoteSchemaChangeOfDataset(ISchemaLockControl* control) noexcept {
  const KeptErrorInfo kept;
  auto dataset = InterfacePtr<IDataset>::ConstructQuery(control);
  InterfacePtr<IWorkspace> workspace;
  if (dataset && SUCCEEDED(dataset->Workspace(workspace.Reset()))) NoteSchemaChange(workspace.Get());
}

// The lock of the object `control` (null: none, every change answers S_FALSE, nothing is listed).
// An object class, which locks its name through its workspace, lists its own workspace's locks on
// that name (ListOwnSchemaLocks); any other object its CurrentSchemaLocks.
struct ControlSchemaLock {
  ISchemaLockControl* control;
  void NoteChange() const noexcept { NoteSchemaChangeOfDataset(control); }
  HRESULT Change(LONG mode) const { return control ? control->ChangeSchemaLock(mode) : S_FALSE; }
  HRESULT List(IEnumSchemaLockInfo** locks) const {
    if (!control) return S_FALSE;
    auto dataset = InterfacePtr<IDataset>::ConstructQuery(control);
    InterfacePtr<IWorkspace> workspace;
    BString name;
    if (InterfacePtr<IObjectClassSchema>::ConstructQuery(control) && dataset &&
        SUCCEEDED(dataset->Workspace(workspace.Reset())) && SUCCEEDED(dataset->Name(&name)) && name)
      if (auto workspaceLocks = InterfacePtr<IClassSchemaLocks>::ConstructQuery(workspace))
        return ListOwnSchemaLocks(workspaceLocks.Get(), name, locks);
    return control->CurrentSchemaLocks(locks);
  }
};

// The lock of `name` through the workspace's `locks` (null: a workspace without schema locks, every
// change answers S_FALSE, nothing is listed); listed by the workspace's own locks (ListOwnSchemaLocks).
struct NameSchemaLock {
  IClassSchemaLocks* locks;
  BSTR name;
  void NoteChange() const noexcept { NoteSchemaChange(locks); }
  HRESULT Change(LONG mode) const { return locks ? locks->ChangeSchemaLock(name, mode) : S_FALSE; }
  HRESULT List(IEnumSchemaLockInfo** list) const { return locks ? ListOwnSchemaLocks(locks, name, list) : S_FALSE; }
};

// The lock of a feature dataset: raised through the dataset `control` (its own name's lock and its
// members'), and given back name by name through the workspace's `locks`, so that only the names the
// raise changed (not exclusive already, IsExclusiveAlready) go back to shared: a member its caller
// locked exclusively by itself stays so. `name` is the dataset's own name, whose lock it holds when
// `ownName` (a step renaming the dataset sets the new one), `members` its member classes' names.
// Listed by its own name's lock when it holds one (else through `control`), since the dataset's own
// listing names only its members' locks, none for an empty dataset. Without `locks` every change
// goes through `control`. Owns its references; kept where it was made while raised.
struct DatasetSchemaLock {
  ISchemaLockControl* control;
  InterfacePtr<IClassSchemaLocks> locks;
  BString name;
  bool ownName;
  std::vector<BString> members;
  mutable std::vector<const BString*> changed;  // the names the last raise changes
  void NoteChange() const noexcept { NoteSchemaChangeOfDataset(control); }
  inline HRESULT Change(LONG mode) const;
  HRESULT List(IEnumSchemaLockInfo** list) const {
    return locks && ownName ? ListOwnSchemaLocks(locks.Get(), name, list) : control->CurrentSchemaLocks(list);
  }
};

// True when `lock` lists one lock at least and every one is exclusive, that is when it is exclusive
// already. The change to exclusive answers S_OK either way, and callers rely on that answer; the
// listing tells a raise made now from one made before without changing what the lock service
// answers. Only the caller's own workspace's locks are listed (ListOwnSchemaLocks), so another
// session's exclusive lock, which lets go before the raise, never passes for the caller's; a
// listing that fails or mixes modes (a dataset whose members are locked apart) counts as not
// exclusive, and the lock is given back. The listing's error information is dropped.
template <class Lock>
bool IsExclusiveAlready(const Lock& lock) noexcept {
  const KeptErrorInfo kept;
  InterfacePtr<IEnumSchemaLockInfo> list;
  if (lock.List(list.Reset()) != S_OK || !list) return false;
  bool listed = false;
  InterfacePtr<ISchemaLockInfo> info;
  while (list->Next(info.Reset()) == S_OK && info) {
    LONG type = 0;
    if (FAILED(info->LockType(&type)) || type != kSchemaLockExclusive) return false;
    listed = true;
  }
  return listed;
}

// A raise notes the names it changes before it runs. Any other change goes through the dataset when
// the raise changed every name (its members taken in since included), else to those names alone (the
// first failure answered).
HRESULT DatasetSchemaLock::Change(LONG mode) const {
  if (!locks) return control->ChangeSchemaLock(mode);
  if (mode == kSchemaLockExclusive) {
    changed.clear();
    if (ownName && !IsExclusiveAlready(NameSchemaLock{locks.Get(), name})) changed.push_back(&name);
    for (const BString& member : members)
      if (!IsExclusiveAlready(NameSchemaLock{locks.Get(), member})) changed.push_back(&member);
    return control->ChangeSchemaLock(mode);
  }
  if (changed.size() == members.size() + (ownName ? 1 : 0)) return control->ChangeSchemaLock(mode);
  HRESULT answer = S_OK;
  for (const BString* each : changed) {
    const HRESULT hr = locks->ChangeSchemaLock(*each, mode);
    if (FAILED(hr) && SUCCEEDED(answer)) answer = hr;
  }
  return answer;
}

// Raises the lock to exclusive, a schema change noted first. S_OK: raised, to be given back
// (GiveBackShared). S_FALSE: nothing raised, the lock is exclusive already (its raiser gives it
// back), is not kept (the change's S_FALSE) or, under kPassedOver, could not be had for a reason
// other than another workspace's hold.
// Else the change's failure, nothing raised: kSchemaLockConflict while another workspace holds the
// lock, and under kStops any other.
template <class Lock>
HRESULT RaiseSchemaLock(const Lock& lock, RaiseFailure failure) {
  lock.NoteChange();
  const bool already = IsExclusiveAlready(lock);
  const HRESULT hr = lock.Change(kSchemaLockExclusive);
  if (hr == S_OK && already) return S_FALSE;
  if (SUCCEEDED(hr) || hr == kSchemaLockConflict || failure == RaiseFailure::kStops) return hr;
  SetErrorInfo(0, nullptr);
  return S_FALSE;
}

// Gives a raised lock back as shared. Its answer and error information are dropped: the step's own
// answer stands alone, and a step that went through is not answered as failed.
template <class Lock>
void GiveBackShared(const Lock& lock) noexcept {
  const KeptErrorInfo kept;
  lock.Change(kSchemaLockShared);
}

namespace exclusive_schema_lock_detail {

// Gives a raised lock back as shared when it goes (a step's throw included), unless kept.
template <class Lock>
class SharedOnExit {
 public:
  SharedOnExit(const Lock& lock, bool raised) noexcept : lock_(lock), raised_(raised) {}
  ~SharedOnExit() {
    if (raised_) GiveBackShared(lock_);
  }
  SharedOnExit(const SharedOnExit&) = delete;
  SharedOnExit& operator=(const SharedOnExit&) = delete;
  void Keep() noexcept { raised_ = false; }

 private:
  const Lock& lock_;
  bool raised_;
};

}  // namespace exclusive_schema_lock_detail

// Runs `steps` under the lock raised (RaiseSchemaLock with `failure`), then gives a raised lock back
// as shared. The raise's failure (nothing run), else the steps' answer.
template <class Lock, class Steps>
HRESULT WhileSchemaLockExclusive(const Lock& lock, RaiseFailure failure, Steps steps) {
  const HRESULT raised = RaiseSchemaLock(lock, failure);
  if (FAILED(raised)) return raised;
  const exclusive_schema_lock_detail::SharedOnExit<Lock> shared(lock, raised == S_OK);
  return steps();
}

namespace exclusive_schema_lock_detail {

// `steps` under `lock` raised, only another workspace's hold stopping them (kSchemaLockConflict,
// reported again against IDataset with the dataset's `name`); a raised lock goes back to shared
// after the steps, unless they succeed and `keepWhenDone`.
template <class Lock, class Steps>
HRESULT UnderDatasetLock(const Lock& lock, const OLECHAR* name, bool keepWhenDone, Steps steps) {
  const HRESULT raised = RaiseSchemaLock(lock, RaiseFailure::kPassedOver);
  if (FAILED(raised)) return ReportError(raised, &IID_IDataset, name && *name ? name : nullptr);
  SharedOnExit<Lock> shared(lock, raised == S_OK);
  const HRESULT hr = steps();
  if (SUCCEEDED(hr) && keepWhenDone) shared.Keep();
  return hr;
}

}  // namespace exclusive_schema_lock_detail

// An open dataset's deletion of itself, `steps`, under its lock: only another workspace's hold stops
// it (kSchemaLockConflict, reported again against IDataset with the dataset's `name`); the lock goes
// back to shared after the steps' failure alone, as a deleted dataset keeps it exclusive until it
// goes. The refusal, else the steps' answer.
template <class Lock, class Steps>
HRESULT DeleteUnderExclusiveSchemaLock(const Lock& lock, const OLECHAR* name, Steps steps) {
  return exclusive_schema_lock_detail::UnderDatasetLock(lock, name, true, steps);
}

// An open dataset's rename of itself, `steps`, under its lock, refused as a deletion is; the lock
// (moved to the new name by the steps) goes back to shared after them. The refusal, else the steps'
// answer.
template <class Lock, class Steps>
HRESULT RenameUnderExclusiveSchemaLock(const Lock& lock, const OLECHAR* name, Steps steps) {
  return exclusive_schema_lock_detail::UnderDatasetLock(lock, name, false, steps);
}
