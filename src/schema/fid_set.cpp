#include "schema/fid_set.h"

#include <cstdint>
#include <vector>

#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "wendle/duplicable_helpers.h"
#include "com/out_of_memory_guard.h"

namespace {

constexpr int32_t kNodesPerBlock = 32;

// The list keeps each ID in its node's value word (the compact layout), so a comparison reads one
// node rather than a node and a separate cell. The word holds the ID's 32 bits under a tag bit that
// keeps it from ever being null, which the list's iterators read as the end.
static_assert(sizeof(void*) == 8, "an ID and its tag share one 64-bit word");
constexpr uintptr_t kIdTag = uintptr_t(1) << 32;

void* WordOf(LONG id) { return reinterpret_cast<void*>(kIdTag | uint32_t(id)); }
LONG IdOf(const void* word) { return LONG(uint32_t(reinterpret_cast<uintptr_t>(word))); }

// The IDs of any ID set, walked from its Reset to the S_FALSE of its Next. A failing call ends the
// walk with its code.
HRESULT ReadAllIds(IObjectIdSet* set, std::vector<LONG>& ids) {
  HRESULT hr = set->Reset();
  if (FAILED(hr)) return hr;
  LONG id = 0;
  while ((hr = set->Next(&id)) == S_OK) ids.push_back(id);
  return FAILED(hr) ? hr : S_OK;
}

}  // namespace

FIDSet::FIDSet(IUnknown* outer) noexcept
    : ComObjectOn(outer), ids_(CompareIds, 0, kNodesPerBlock, true, 1) {
  cursor_.Init(&ids_, IdSkipList::kEnd);
}

ComObjectBase* CreateFIDSet(IUnknown* outer) { return CreateComObject<FIDSet>(outer); }

// `key` points at the ID searched for; `value` is a node's value word.
int FIDSet::CompareIds(const void* key, const void* value, IdSkipList::Iterator*) {
  const LONG a = *static_cast<const LONG*>(key);
  const LONG b = IdOf(value);
  return a < b ? -1 : a > b ? 1 : 0;
}

bool FIDSet::CursorOnMember() const {
  return !enumerationFinished_ && !cursorDetached_ && cursor_.Current() != ids_.End();
}

HRESULT FIDSet::Add(LONG id) {
  return GuardOutOfMemory(IID_IObjectIdSet, [&] {
    uint8_t found = 0;
    ids_.Find(&id, &found);
    if (found) return S_FALSE;
    // Taking a node may allocate a block (and throw); the fingers of the search stay put.
    ids_.SetPendingValue(WordOf(id));
    ids_.Insert(false);
    return S_OK;
  });
}

HRESULT FIDSet::Remove(LONG id) {
  if (ids_.Count() == 0) return S_FALSE;
  const bool cursorHere = CursorOnMember() && lastReturned_ == id;
  if (!ids_.Remove(&id)) return S_FALSE;
  // The node goes to the free list, so the cursor must not step from it any more.
  if (cursorHere) cursorDetached_ = true;
  return S_OK;
}

HRESULT FIDSet::Find(LONG id, VARIANT_BOOL* found) {
  if (!found) return E_POINTER;
  uint8_t present = 0;
  if (ids_.Count() > 0) ids_.Find(&id, &present);
  *found = present ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

void* FIDSet::StepPastRemoved() {
  cursorDetached_ = false;
  uint8_t found = 0;
  ids_.Find(&lastReturned_, &found);
  void* value = cursor_.Seek(IdSkipList::kSearchPosition);  // the first member not below it
  return found ? cursor_.Next() : value;                    // the ID was added again: skip it
}

HRESULT FIDSet::Next(LONG* id) {
  if (!id) return E_POINTER;
  if (enumerationFinished_) return S_FALSE;
  // The cursor stands on the header only between Reset and the first step.
  void* value = cursorDetached_                      ? StepPastRemoved()
                : cursor_.Current() == ids_.End() ? (ids_.First(), cursor_.Seek(IdSkipList::kSearchPosition))
                                                  : cursor_.Next();
  if (!value) {
    enumerationFinished_ = -1;
    *id = 0;
    return S_FALSE;
  }
  *id = lastReturned_ = IdOf(value);
  return S_OK;
}

HRESULT FIDSet::Reset() {
  enumerationFinished_ = 0;
  cursorDetached_ = false;
  cursor_.Init(&ids_, IdSkipList::kEnd);
  return S_OK;
}

HRESULT FIDSet::Count(LONG* count) {
  if (!count) return E_POINTER;
  *count = ids_.Count();
  return S_OK;
}

HRESULT FIDSet::RemoveAll() {
  if (CursorOnMember()) cursorDetached_ = true;
  ids_.Clear();
  return S_OK;
}

HRESULT FIDSet::Duplicate(IUnknown** copy) {
  if (!copy) return E_POINTER;
  *copy = nullptr;
  FIDSet* created = NewComObject<FIDSet>(nullptr);
  if (!created) return ReportError(E_OUTOFMEMORY, &IID_IDuplicable, nullptr);
  InterfacePtr<IDuplicable> held;
  held.Attach(static_cast<IDuplicable*>(created));
  const HRESULT hr = created->CopyFrom(static_cast<IDuplicable*>(this));
  if (FAILED(hr)) return hr;
  *copy = held.Detach();
  return hr;
}

HRESULT FIDSet::CopyFrom(IUnknown* source) {
  if (!source) return E_POINTER;
  auto set = InterfacePtr<IObjectIdSet>::ConstructQuery(source);
  if (!set) return E_INVALIDARG;
  return GuardOutOfMemory(IID_IDuplicable, [&] {
    // Read everything first: a failing source leaves this set as it was, and a set copied from
    // itself keeps its IDs.
    std::vector<LONG> ids;
    HRESULT hr = ReadAllIds(set.Get(), ids);
    if (FAILED(hr)) return hr;
    RemoveAll();
    for (LONG id : ids)
      if (FAILED(hr = Add(id))) return hr;
    return S_OK;
  });
}

HRESULT FIDSet::ContentEquals(IUnknown* other, VARIANT_BOOL* equal) {
  if (!other || !equal) return E_POINTER;
  *equal = VARIANT_FALSE;
  auto set = InterfacePtr<IObjectIdSet>::ConstructQuery(other);
  if (!set) return S_OK;
  LONG otherCount = 0;
  HRESULT hr = set->Count(&otherCount);
  if (FAILED(hr)) return hr;
  if (otherCount != ids_.Count()) return S_OK;
  Reset();
  LONG id = 0;
  while (Next(&id) == S_OK) {
    VARIANT_BOOL found = VARIANT_FALSE;
    if (FAILED(hr = set->Find(id, &found))) return hr;
    if (found != VARIANT_TRUE) return S_OK;
  }
  *equal = VARIANT_TRUE;
  return S_OK;
}

HRESULT FIDSet::SameInstance(IUnknown* other, VARIANT_BOOL* same) {
  if (!other) return E_POINTER;
  return SameInstanceAnswer(this, other, same);
}

HRESULT FIDSet::GetOwnClassId(GUID* classId) const noexcept {
  if (!classId) return E_POINTER;
  *classId = CLSID_FIDSet;
  return S_OK;
}
