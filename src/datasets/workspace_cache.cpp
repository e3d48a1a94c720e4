/*
 * Keeps borrowed workspace pointers in the order they were added. Removal compares COM identities
 * without calling an entry, while a lookup calls the entries themselves, and such a call can
 * shorten the list underway.
 */
#include "datasets/workspace_cache.h"

#include <new>

#include "com/interface_ptr.h"

HRESULT WorkspaceCache::Add(IUnknown* workspace) {
  auto connection = InterfacePtr<IWorkspaceConnection>::ConstructQuery(workspace);
  if (!connection) return E_FAIL;
  try {
    entries_.push_back({connection.Get(), com_detail::Identity(workspace)});
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT WorkspaceCache::Remove(IUnknown* workspace) {
  IUnknown* identity = com_detail::Identity(workspace);
  if (!identity) return E_FAIL;
  for (auto entry = entries_.begin(); entry != entries_.end(); ++entry) {
    if (entry->identity != identity) continue;
    entries_.erase(entry);
    return S_OK;
  }
  return E_FAIL;
}

ptrdiff_t WorkspaceCache::MatchingEntry(const VARIANT& key) {
  ptrdiff_t found = -1;
  // Walking down and overwriting `found` leaves the lowest match: with matches at 2 and 0 it is 2,
  // then 0. The walk also survives a shrinking list: if the call at position 4 cuts five entries
  // to three, 3 is skipped and 2 is asked next.
  for (auto at = ptrdiff_t(entries_.size()) - 1; at >= 0; --at) {
    if (size_t(at) >= entries_.size()) continue;  // a match call let a workspace go
    VARIANT_BOOL matches = VARIANT_FALSE;
    if (FAILED(entries_[size_t(at)].connection->MatchesKey(key, &matches))) return -1;
    if (matches == VARIANT_TRUE) found = at;
  }
  // Entries may have gone since `found` was set, and Find indexes with it.
  return found < ptrdiff_t(entries_.size()) ? found : -1;
}

HRESULT WorkspaceCache::Find(VARIANT key, IWorkspace** workspace) {
  if (!workspace) return E_POINTER;
  *workspace = nullptr;
  const ptrdiff_t found = MatchingEntry(key);
  if (found < 0) return S_FALSE;
  return entries_[size_t(found)].connection->QueryInterface(IID_IWorkspace, reinterpret_cast<void**>(workspace));
}

ComObjectBase* CreateWorkspaceCache(IUnknown* outer) { return CreateComObject<WorkspaceCache>(outer); }
