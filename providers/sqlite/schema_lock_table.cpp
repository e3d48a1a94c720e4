/*
 * Counts one workspace's holds per folded class name and backs them with one lock file per name,
 * which is where other workspaces can refuse a request. Acquire and Change find or make the entry,
 * lock its file through LockFile where the kind of lock must change, and only then record the
 * hold. Release and a change back to shared weaken the file lock through EndExclusive. Entries
 * left without holds are erased, which closes their file, and List relies on this: it takes an
 * entry's presence to mean that something is held.
 */
#include "sqlite/schema_lock_table.h"

#include "classes/schema_lock_file_path.h"
#include "com/error_codes.h"
#include "datasets/schema_lock_info_enum.h"
#include "sqlite/schema_lock_file.h"
#include "system/text.h"

namespace {

bool IsLockMode(LONG mode) noexcept { return mode == 1 || mode == 2; }

}  // namespace

HRESULT SchemaLockTable::LockFile(std::u16string_view workspacePath, std::u16string_view name, Holds& holds,
                                  bool exclusive) {
  if (!holds.file) {
    std::u16string path;
    // No file path means success without a file, so the caller records the hold in memory only.
    if (workspacePath.empty() || FAILED(SchemaLockFilePath(workspacePath, name, &path))) return S_OK;
    auto file = std::make_unique<FileLock>();
    const HRESULT hr = FileLockAnswer(file->Open(path));
    if (hr != S_OK) return FAILED(hr) ? hr : E_FAIL;
    holds.file = std::move(file);
  }
  const HRESULT hr = FileLockAnswer(holds.file->Lock(exclusive));
  // The file stays open while holds remain, since closing it would also end the shared lock that
  // backs them.
  if (hr != S_OK && holds.Empty()) holds.file.reset();
  return hr == S_FALSE ? kSchemaLockConflict : hr;
}

void SchemaLockTable::EraseWhenEmpty(std::map<std::u16string, Holds>::iterator found) {
  if (found->second.Empty()) holds_.erase(found);  // closing the file ends its lock
}

void SchemaLockTable::Holds::EndExclusive() noexcept {
  // Both flags are cleared first so that Empty() below looks at the shared count alone; with none
  // left, the caller's erase closes the file instead.
  exclusive = exclusiveHold = false;
  if (file && !Empty()) file->Lock(false);  // a shared lock in place of one's own exclusive lock
}

HRESULT SchemaLockTable::Acquire(std::u16string_view workspacePath, std::u16string_view name, LONG mode) {
  if (name.empty() || !IsLockMode(mode)) return E_INVALIDARG;
  const auto found = holds_.try_emplace(FoldUpper(name)).first;
  Holds& holds = found->second;
  if (!holds.exclusive && mode == 2) {
    const HRESULT hr = LockFile(workspacePath, name, holds, true);
    if (hr == S_OK) {
      holds.exclusive = holds.exclusiveHold = true;
      return S_OK;
    }
    // A conflict is not final here: the other workspace may hold the class only shared, so the
    // request goes on as a shared one, and just a refusal of that is reported.
    if (hr != kSchemaLockConflict) {
      EraseWhenEmpty(found);
      return hr;
    }
  }
  if (!holds.exclusive && holds.shared == 0) {  // the first hold locks the file shared
    const HRESULT hr = LockFile(workspacePath, name, holds, false);
    if (FAILED(hr)) {
      EraseWhenEmpty(found);
      return hr;
    }
  }
  // Also reached by an exclusive request when this workspace is already exclusive; it counts as
  // one more shared hold and needs no file call.
  ++holds.shared;
  return S_FALSE;
}

HRESULT SchemaLockTable::Release(std::u16string_view name) {
  if (name.empty()) return E_INVALIDARG;
  const auto found = holds_.find(FoldUpper(name));
  if (found == holds_.end()) return S_FALSE;
  Holds& holds = found->second;
  // An entry with no shared holds can only be exclusive, so a raise made over nothing ends here
  // too. With an acquired exclusive lock beside 2 shared holds, the first Release leaves 2 shared,
  // the second 1, and the third erases the entry.
  if (holds.exclusiveHold || holds.shared == 0) {
    holds.EndExclusive();
  } else if (--holds.shared == 0) {
    holds.exclusive = false;  // a raise ends with the holds it was made over
  }
  EraseWhenEmpty(found);
  return S_OK;
}

HRESULT SchemaLockTable::Change(std::u16string_view workspacePath, std::u16string_view name, LONG mode) {
  if (name.empty() || !IsLockMode(mode)) return E_INVALIDARG;
  const std::u16string key = FoldUpper(name);
  if (mode == 2) {
    const auto found = holds_.try_emplace(key).first;
    Holds& holds = found->second;
    if (holds.exclusive) return S_OK;
    const HRESULT hr = LockFile(workspacePath, name, holds, true);
    if (FAILED(hr)) {
      EraseWhenEmpty(found);
      return hr;
    }
    // exclusiveHold stays false, which marks this as a raise: changing back to shared then adds no
    // hold.
    holds.exclusive = true;
    return S_OK;
  }
  const auto found = holds_.find(key);
  if (found == holds_.end() || !found->second.exclusive) return S_OK;
  Holds& holds = found->second;
  // Must precede EndExclusive, which clears exclusiveHold and relocks the file by what remains. An
  // acquired lock beside 2 shared holds ends as 3 shared; a raise over 2 ends as 2, and a raise
  // over none leaves an empty entry to erase.
  if (holds.exclusiveHold) ++holds.shared;
  holds.EndExclusive();
  if (holds.Empty()) {
    holds_.erase(found);
    return S_OK;
  }
  return S_FALSE;
}

HRESULT SchemaLockTable::Rename(std::u16string_view workspacePath, std::u16string_view oldName,
                                std::u16string_view newName) {
  const std::u16string oldKey = FoldUpper(oldName);
  const std::u16string newKey = FoldUpper(newName);
  const auto found = holds_.find(oldKey);
  // Names that differ only in case fold to the same key, so nothing has to move.
  if (found == holds_.end() || oldKey == newKey) return S_OK;
  const auto [target, made] = holds_.try_emplace(newKey);  // may throw: nothing has moved yet
  // The old file's lock lives on in this local until the function returns, so it still stands
  // while the new name's file is being locked.
  Holds moved = std::move(found->second);
  holds_.erase(found);
  Holds& held = target->second;
  held.shared += moved.shared;
  held.exclusive = held.exclusive || moved.exclusive;
  held.exclusiveHold = held.exclusiveHold || moved.exclusiveHold;
  if (made) {
    Holds fresh;
    fresh.shared = held.shared;  // not empty, so a refused lock keeps nothing open
    if (LockFile(workspacePath, newName, fresh, held.exclusive) == S_OK)
      held.file = std::move(fresh.file);
    else
      held.file = std::move(moved.file);
  } else if (held.exclusive && held.file) {
    held.file->Lock(true);
  }
  return S_OK;
}

HRESULT SchemaLockTable::List(std::u16string_view workspacePath, std::u16string_view name,
                              IEnumSchemaLockInfo** locks) const {
  if (!locks) return E_POINTER;
  *locks = nullptr;
  const auto found = holds_.find(FoldUpper(name));
  if (found == holds_.end()) return S_FALSE;
  SchemaLockInfoEnumRef list = SchemaLockInfoEnum::Create();
  if (!list) return E_OUTOFMEMORY;
  const Holds& holds = found->second;
  const String lockedName(name.data(), LONG(name.size())), path(workspacePath.data(), LONG(workspacePath.size()));
  // Shared holds do not show beside an exclusive lock: 3 shared holds give three entries of type
  // 1, but the same 3 under an exclusive lock give a single entry of type 2.
  const LONG entries = holds.exclusive ? 1 : holds.shared;
  for (LONG i = 0; i < entries; ++i) {
    const HRESULT hr = list->Add(holds.exclusive ? 2 : 1, lockedName, path);
    if (FAILED(hr)) return hr;
  }
  return SchemaLockInfoEnum::HandOut(list, locks);
}
