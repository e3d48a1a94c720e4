#include "sqlite/schema_lock_table.h"

#include "com/error_codes.h"
#include "system/text.h"

namespace {

bool IsLockMode(LONG mode) noexcept { return mode == 1 || mode == 2; }

}  // namespace

HRESULT SchemaLockTable::Acquire(std::u16string_view name, LONG mode) {
  if (name.empty() || !IsLockMode(mode)) return E_INVALIDARG;
  Holds& holds = holds_[FoldUpper(name)];
  if (holds.exclusive || (mode == 2 && holds.shared > 0)) return S_FALSE;
  if (mode == 1) {
    ++holds.shared;
  } else {
    holds.exclusive = true;
    holds.exclusiveReplacedShared = false;
  }
  return S_OK;
}

HRESULT SchemaLockTable::Release(std::u16string_view name) {
  if (name.empty()) return E_INVALIDARG;
  const auto found = holds_.find(FoldUpper(name));
  if (found == holds_.end()) return S_FALSE;
  Holds& holds = found->second;
  if (holds.exclusive)
    holds.exclusive = false;
  else
    --holds.shared;
  if (holds.Empty()) holds_.erase(found);
  return S_OK;
}

HRESULT SchemaLockTable::Change(std::u16string_view name, LONG mode) {
  if (name.empty() || !IsLockMode(mode)) return E_INVALIDARG;
  const std::u16string key = FoldUpper(name);
  if (mode == 2) {
    Holds& holds = holds_[key];
    if (holds.exclusive) return S_OK;
    if (holds.shared > 1) return kSchemaLockConflict;
    holds.exclusiveReplacedShared = holds.shared == 1;
    holds.shared = 0;
    holds.exclusive = true;
    return S_OK;
  }
  const auto found = holds_.find(key);
  if (found == holds_.end() || !found->second.exclusive) return S_OK;
  Holds& holds = found->second;
  holds.exclusive = false;
  holds.shared = holds.exclusiveReplacedShared ? 1 : 0;
  if (holds.Empty()) holds_.erase(found);
  return S_OK;
}

HRESULT SchemaLockTable::Rename(std::u16string_view oldName, std::u16string_view newName) {
  const std::u16string oldKey = FoldUpper(oldName);
  const std::u16string newKey = FoldUpper(newName);
  const auto found = holds_.find(oldKey);
  if (found == holds_.end() || oldKey == newKey) return S_OK;
  const Holds moved = found->second;
  Holds& target = holds_[newKey];  // may throw: nothing has moved yet
  holds_.erase(found);
  target.shared += moved.shared;
  target.exclusive = target.exclusive || moved.exclusive;
  target.exclusiveReplacedShared = target.exclusiveReplacedShared || moved.exclusiveReplacedShared;
  return S_OK;
}
