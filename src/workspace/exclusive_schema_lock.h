// A schema lock raised to exclusive around a step that deletes, renames or re-records what it names,
// and given back as shared afterwards: another workspace's shared hold refuses the raise
// (kSchemaLockConflict, reported by the lock service), so nothing another workspace has open is
// changed under it. Every such step raises and gives back through these functions. A lock is a
// `change(mode)` callable answering as ISchemaLockControl::ChangeSchemaLock: an object's own lock
// (ControlSchemaLock) or a name's lock through the workspace (NameSchemaLock). Stateless; the
// caller's thread; the callables hold no references (the caller keeps the lock's owner alive).
#pragma once

#include "com/error_codes.h"
#include "com/error_manager.h"
#include "com/kept_error_info.h"
#include "interfaces/classes.h"
#include "interfaces/provider.h"
#include "interfaces/workspace.h"
#include "ole/error_info.h"

// What a raise failing for a reason other than another workspace's hold does to the step.
enum class RaiseFailure {
  kStops,       // the failure is answered; the step does not run
  kPassedOver,  // its error information cleared, the step runs unlocked, as in a workspace without locks
};

// The lock of the object `control` (null: none, every change answers S_FALSE).
inline auto ControlSchemaLock(ISchemaLockControl* control) noexcept {
  return [control](LONG mode) { return control ? control->ChangeSchemaLock(mode) : S_FALSE; };
}

// The lock of `name` through the workspace's `locks` (null: a workspace without schema locks, every
// change answers S_FALSE).
inline auto NameSchemaLock(IClassSchemaLocks* locks, BSTR name) noexcept {
  return [locks, name](LONG mode) { return locks ? locks->ChangeSchemaLock(name, mode) : S_FALSE; };
}

// Raises the lock to exclusive. S_OK: raised, to be given back (GiveBackShared). S_FALSE: nothing
// raised, the lock is not kept (the change's S_FALSE) or, under kPassedOver, could not be had for a
// reason other than another workspace's hold. Else the change's failure, nothing raised:
// kSchemaLockConflict while another workspace holds the lock, and under kStops any other.
template <class Change>
HRESULT RaiseSchemaLock(const Change& change, RaiseFailure failure) {
  const HRESULT hr = change(kSchemaLockExclusive);
  if (SUCCEEDED(hr) || hr == kSchemaLockConflict || failure == RaiseFailure::kStops) return hr;
  SetErrorInfo(0, nullptr);
  return S_FALSE;
}

// Gives a raised lock back as shared. Its answer and error information are dropped: the step's own
// answer stands alone, and a step that went through is not answered as failed.
template <class Change>
void GiveBackShared(const Change& change) noexcept {
  const KeptErrorInfo kept;
  change(kSchemaLockShared);
}

namespace exclusive_schema_lock_detail {

// Gives a raised lock back as shared when it goes (a step's throw included), unless kept.
template <class Change>
class SharedOnExit {
 public:
  SharedOnExit(const Change& change, bool raised) noexcept : change_(change), raised_(raised) {}
  ~SharedOnExit() {
    if (raised_) GiveBackShared(change_);
  }
  SharedOnExit(const SharedOnExit&) = delete;
  SharedOnExit& operator=(const SharedOnExit&) = delete;
  void Keep() noexcept { raised_ = false; }

 private:
  const Change& change_;
  bool raised_;
};

}  // namespace exclusive_schema_lock_detail

// Runs `steps` under the lock raised (RaiseSchemaLock with `failure`), then gives a raised lock back
// as shared. The raise's failure (nothing run), else the steps' answer.
template <class Change, class Steps>
HRESULT WhileSchemaLockExclusive(const Change& change, RaiseFailure failure, Steps steps) {
  const HRESULT raised = RaiseSchemaLock(change, failure);
  if (FAILED(raised)) return raised;
  const exclusive_schema_lock_detail::SharedOnExit<Change> shared(change, raised == S_OK);
  return steps();
}

// An open dataset's deletion of itself, `steps`, under its lock: only another workspace's hold stops
// it (kSchemaLockConflict, reported again against IDataset with the dataset's `name`); the lock goes
// back to shared after the steps' failure alone, as a deleted dataset keeps it exclusive until it
// goes. The refusal, else the steps' answer.
template <class Change, class Steps>
HRESULT DeleteUnderExclusiveSchemaLock(const Change& change, const OLECHAR* name, Steps steps) {
  const HRESULT raised = RaiseSchemaLock(change, RaiseFailure::kPassedOver);
  if (FAILED(raised)) return ReportError(raised, &IID_IDataset, name && *name ? name : nullptr);
  exclusive_schema_lock_detail::SharedOnExit<Change> shared(change, raised == S_OK);
  const HRESULT hr = steps();
  if (SUCCEEDED(hr)) shared.Keep();
  return hr;
}
