/*
 * Counts one workspace's holds per case-folded name and mirrors them in a single lock on the
 * name's handle. Acquire and Change ask the handle first, through LockHandle, and record a hold
 * only once it has agreed. Giving holds up works the other way: the counts change first, then the
 * handle is locked shared again or the entry is erased, which destroys the handle and ends its
 * lock. AddTo and List read the counts alone.
 */
#include "common/schema_lock_table.h"

#include "com/error_codes.h"
#include "common/report_failure.h"
#include "datasets/schema_lock_info_enum.h"
#include "ole/error_info.h"
#include "system/text.h"

namespace {

bool IsLockMode(LONG mode) noexcept { return mode == 1 || mode == 2; }

}  // namespace

HRESULT SchemaLockTable::LockHandle(const SchemaLockOpener& open, std::u16string_view name, Holds& holds,
                                    bool exclusive) {
  if (!holds.handle) {
    const HRESULT hr = open(name, &holds.handle);
    // An opener may succeed with no handle; the S_OK then lets the caller count a hold that exists
    // in memory only.
    if (FAILED(hr) || !holds.handle) return hr;
  }
  const HRESULT hr = holds.handle->Lock(exclusive);
  // With other holds left the handle must stay, because it still carries their shared lock.
  if (hr != S_OK && holds.Empty()) holds.handle.reset();
  return hr;
}

void SchemaLockTable::EraseWhenEmpty(std::map<std::u16string, Holds>::iterator found) {
  if (found->second.Empty()) holds_.erase(found);  // the handle's end ends its lock
}

void SchemaLockTable::Holds::EndExclusive() noexcept {
  // The flags go first so that Empty() judges by the shared count alone: with 2 shared holds the
  // handle returns to shared, with 0 it is left for the caller to erase.
  exclusive = exclusiveHold = false;
  if (handle && !Empty()) handle->Lock(false);  // a shared lock in place of one's own exclusive lock
}

HRESULT SchemaLockTable::Acquire(const SchemaLockOpener& open, std::u16string_view name, LONG mode) {
  if (name.empty() || !IsLockMode(mode)) return E_INVALIDARG;
  const auto found = holds_.try_emplace(FoldUpper(name)).first;
  Holds& holds = found->second;
  // When this workspace is already exclusive, even a request for mode 2 skips both lock steps and
  // is counted as one more shared hold.
  if (!holds.exclusive && mode == 2) {
    const HRESULT hr = LockHandle(open, name, holds, true);
    if (hr == S_OK) {
      holds.exclusive = holds.exclusiveHold = true;
      return S_OK;
    }
    // A conflict is not final: the request goes on to try for a shared hold.
    if (hr != kSchemaLockConflict) {
      EraseWhenEmpty(found);
      return hr;
    }
  }
  if (!holds.exclusive && holds.shared == 0) {  // the first hold locks the handle shared
    const HRESULT hr = LockHandle(open, name, holds, false);
    if (FAILED(hr)) {
      EraseWhenEmpty(found);
      return hr;
    }
    // The holder that refused the exclusive lock may have let go between the two requests (another
    // workspace's lock ends with its connection): then the exclusive lock is had after all, rather
    // than a shared hold answered as kept shared by a holder that is gone.
    if (mode == 2) {
      const HRESULT again = holds.handle->Lock(true);
      if (again == S_OK) {
        holds.exclusive = holds.exclusiveHold = true;
        return S_OK;
      }
      // The call still succeeds with a shared hold, so the failed retry's error information must
      // not reach the caller.
      if (FAILED(again) && again != kSchemaLockConflict) SetErrorInfo(0, nullptr);  // the hold stays shared
    }
  }
  ++holds.shared;
  return S_FALSE;
}

HRESULT SchemaLockTable::Release(std::u16string_view name) {
  if (name.empty()) return E_INVALIDARG;
  const auto found = holds_.find(FoldUpper(name));
  if (found == holds_.end()) return S_FALSE;
  Holds& holds = found->second;
  // An acquired exclusive lock goes before the shared holds: with 2 shared holds beside it, the
  // first Release ends it and the next two end the shared ones. A raise over 2 shared holds
  // instead lasts until the second Release. A count of 0 here means a raise made over no holds.
  if (holds.exclusiveHold || holds.shared == 0) {
    holds.EndExclusive();
  } else if (--holds.shared == 0) {
    holds.exclusive = false;  // a raise ends with the holds it was made over
  }
  EraseWhenEmpty(found);
  return S_OK;
}

HRESULT SchemaLockTable::Change(const SchemaLockOpener& open, std::u16string_view name, LONG mode) {
  if (name.empty() || !IsLockMode(mode)) return E_INVALIDARG;
  const std::u16string key = FoldUpper(name);
  if (mode == 2) {
    const auto found = holds_.try_emplace(key).first;
    Holds& holds = found->second;
    if (holds.exclusive) return S_OK;
    const HRESULT hr = LockHandle(open, name, holds, true);
    if (FAILED(hr)) {
      EraseWhenEmpty(found);
      return hr == kSchemaLockConflict ? ReportFailure(hr, IID_IClassSchemaLocks, name) : hr;
    }
    // exclusiveHold stays false, which marks this as a raise that a later change to shared can
    // undo without adding a hold.
    holds.exclusive = true;
    return S_OK;
  }
  const auto found = holds_.find(key);
  if (found == holds_.end() || !found->second.exclusive) return S_OK;
  Holds& holds = found->second;
  // Must come before EndExclusive, which clears exclusiveHold and relocks the handle only if holds
  // remain. An acquired lock over 0 shared holds ends with 1 and S_FALSE; a raise over 0 ends with
  // none and S_OK.
  if (holds.exclusiveHold) ++holds.shared;
  holds.EndExclusive();
  if (holds.Empty()) {
    holds_.erase(found);
    return S_OK;
  }
  return S_FALSE;
}

HRESULT SchemaLockTable::Rename(const SchemaLockOpener& open, std::u16string_view oldName,
                                std::u16string_view newName) {
  const std::u16string oldKey = FoldUpper(oldName);
  const std::u16string newKey = FoldUpper(newName);
  const auto found = holds_.find(oldKey);
  if (found == holds_.end() || oldKey == newKey) return S_OK;
  const auto [target, made] = holds_.try_emplace(newKey);  // may throw: nothing has moved yet
  Holds moved = std::move(found->second);
  holds_.erase(found);
  Holds& held = target->second;
  held.shared += moved.shared;
  held.exclusive = held.exclusive || moved.exclusive;
  held.exclusiveHold = held.exclusiveHold || moved.exclusiveHold;
  // A new entry gets the new name's lock while `moved` still holds the old one, so the class is
  // not left unlocked between them. An entry that was already there keeps its own handle, and the
  // old name's handle ends with `moved`.
  if (made) {
    Holds fresh;
    fresh.shared = held.shared;  // not empty, so a refused lock keeps nothing open
    if (LockHandle(open, newName, fresh, held.exclusive) == S_OK)
      held.handle = std::move(fresh.handle);
    else
      held.handle = std::move(moved.handle);
  } else if (held.exclusive && held.handle) {
    held.handle->Lock(true);
  }
  return S_OK;
}

HRESULT SchemaLockTable::AddTo(std::u16string_view name, std::u16string_view listedName, std::u16string_view holder,
                               SchemaLockInfoEnum& list) const {
  const auto found = holds_.find(FoldUpper(name));
  if (found == holds_.end()) return S_FALSE;
  const Holds& holds = found->second;
  const String lockedName(listedName.data(), LONG(listedName.size())), holderText(holder.data(), LONG(holder.size()));
  // An exclusive lock hides the shared holds under it: 3 shared holds and a raise list as one
  // entry, not four.
  const LONG entries = holds.exclusive ? 1 : holds.shared;
  for (LONG i = 0; i < entries; ++i) {
    const HRESULT hr = list.Add(holds.exclusive ? 2 : 1, lockedName, holderText);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT SchemaLockTable::List(std::u16string_view name, std::u16string_view holder, IEnumSchemaLockInfo** locks) const {
  if (!locks) return E_POINTER;
  *locks = nullptr;
  // Without this check AddTo's S_FALSE would pass the FAILED test below and an empty list would be
  // handed out.
  if (!holds_.contains(FoldUpper(name))) return S_FALSE;
  SchemaLockInfoEnumRef list = SchemaLockInfoEnum::Create();
  if (!list) return E_OUTOFMEMORY;
  const HRESULT hr = AddTo(name, name, holder, *list);
  return FAILED(hr) ? hr : SchemaLockInfoEnum::HandOut(list, locks);
}
