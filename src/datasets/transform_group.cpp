/*
 * Keeps a list of counted (key, value) entries with their objects, to be walked singly or fetched
 * group by group. Removal marks an entry instead of erasing it, so the cursor stays valid when a
 * caller removes during a walk. Next and NextGroup share that cursor: NextGroup starts from the
 * front and leaves it at the end, so Next needs a Reset afterwards. NextGroup removes nothing, so
 * the same group returns until RemoveKey is called.
 */
#include "datasets/transform_group.h"

#include <new>

#include "interfaces/rows.h"
#include "wendle/object_set.h"

// A repeated pair keeps its first object: adding (5, 7) with a, then with b, leaves one entry with
// a and a use count of 2. The key must not be -1, which marks removed entries.
HRESULT TransformGroup::Add(LONG key, LONG value, IUnknown* object) {
  for (Entry& entry : entries_) {
    if (entry.key != key || entry.value != value) continue;
    ++entry.useCount;
    return S_OK;
  }
  try {
    entries_.push_back({key, value, 1, InterfacePtr<IUnknown>(object)});
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

void TransformGroup::MarkRemoved(Entry& entry) noexcept {
  // The key goes first, because letting go of the object may run its destructor, and the entry
  // already counts as removed by then.
  entry.key = kRemovedKey;
  entry.object.Release();
}

// The use count plays no part: a pair added three times is gone after one call.
HRESULT TransformGroup::Remove(LONG key, LONG value) {
  for (Entry& entry : entries_) {
    if (entry.key != key || entry.value != value) continue;
    MarkRemoved(entry);
    return S_OK;
  }
  return E_FAIL;
}

HRESULT TransformGroup::RemoveKey(LONG key) {
  for (Entry& entry : entries_)
    if (entry.key == key) MarkRemoved(entry);
  // Also the answer when no entry had the key, unlike Remove.
  return S_OK;
}

bool TransformGroup::SkipRemoved() noexcept {
  while (cursor_ < entries_.size() && entries_[cursor_].key == kRemovedKey) ++cursor_;
  return cursor_ < entries_.size();
}

HRESULT TransformGroup::Next(LONG* key, LONG* value, LONG* useCount) {
  if (!key || !value || !useCount) return E_POINTER;
  *key = *value = *useCount = 0;
  if (!SkipRemoved()) return S_FALSE;
  // The cursor moves past the entry: a caller that removes nothing still reaches the end.
  const Entry& entry = entries_[cursor_++];
  *key = entry.key;
  *value = entry.value;
  *useCount = entry.useCount;
  return S_OK;
}

HRESULT TransformGroup::Reset() {
  cursor_ = 0;
  return S_OK;
}

bool TransformGroup::IsLiveRow(IUnknown* object) noexcept {
  auto row = InterfacePtr<IRowSetup>::ConstructQuery(object);
  // Starts as deleted, so a row that reports success without setting the flag is left out.
  VARIANT_BOOL deleted = VARIANT_TRUE;
  return row && SUCCEEDED(row->IsDeleted(&deleted)) && deleted == VARIANT_FALSE;
}

HRESULT TransformGroup::NextGroup(LONG* key, IObjectSet** objects) {
  if (!key || !objects) return E_POINTER;
  *key = 0;
  *objects = nullptr;
  cursor_ = 0;
  if (!SkipRemoved()) return S_FALSE;
  const LONG groupKey = entries_[cursor_].key;
  InterfacePtr<IObjectSet> set;
  HRESULT hr = set.CreateInstance(CLSID_ObjectSet, nullptr, CLSCTX_INPROC_SERVER);
  // Everything before the cursor is removed, so no member is missed. With keys -1, 5, 7, 5 the
  // group is 5 and takes the second and fourth entries.
  for (; SUCCEEDED(hr) && cursor_ < entries_.size(); ++cursor_) {
    if (entries_[cursor_].key != groupKey) continue;
    const InterfacePtr<IUnknown> object = entries_[cursor_].object;  // held across the calls below
    if (IsLiveRow(object.Get())) hr = set->Add(object.Get());
  }
  if (FAILED(hr)) return hr;
  cursor_ = entries_.size();
  *key = groupKey;
  *objects = set.Detach();
  // The set may be empty, when none of the group's objects is a live row.
  return S_OK;
}

ComObjectBase* CreateTransformGroup(IUnknown* outer) { return CreateComObject<TransformGroup>(outer); }
