// WorkspaceCache: the open workspaces of a provider's factory, found again by their connection key
// (IWorkspaceConnection), so that a second open of one database hands out the workspace already
// open. The entries are weak: the cache holds no reference, so a cached workspace still goes away
// when its users let go of it, and it leaves the cache first (the provider's workspaces call Remove
// with themselves when their last reference goes). The cache calls an entry only to match a key
// and to ask it for IWorkspace, so a workspace that has left is never called. Removal goes by the
// workspace's identity, never by its key: a going workspace takes out its own entry, not that of
// another workspace answering the same key. Creatable (CLSID_WorkspaceCache); one thread at a time.
#pragma once

#include <cstddef>
#include <vector>

#include "com/object_base.h"
#include "interfaces/names.h"

class WorkspaceCache final : public ComObject<IWorkspaceCache> {
 public:
  explicit WorkspaceCache(IUnknown* outer) noexcept : ComObjectOn(outer) {}

  // Add: appends the workspace (no reference kept). S_OK; E_FAIL for null or an object without
  // IWorkspaceConnection; E_OUTOFMEMORY (nothing added).
  HRESULT Add(IUnknown* workspace) override;
  // Remove: takes out the first entry that is `workspace` (COM identity), the later entries moving
  // up; no entry is called. S_OK; E_FAIL for null or a workspace that is not listed (nothing changes).
  HRESULT Remove(IUnknown* workspace) override;
  // Find: asks every entry, last to first, whether it matches `key`; the first added of those
  // answering exactly VARIANT_TRUE is queried for IWorkspace into *workspace and that query's answer
  // returned. A failing match ends the search with nothing found. S_FALSE (null) when nothing is
  // found; E_POINTER.
  HRESULT Find(VARIANT key, IWorkspace** workspace) override;

 private:
  struct Entry {
    IWorkspaceConnection* connection;  // not held: the workspace removes itself before it goes
    IUnknown* identity;                // the workspace's IUnknown, compared only, never called
  };

  // The position of the entry Find answers for `key`, or -1.
  ptrdiff_t MatchingEntry(const VARIANT& key);

  std::vector<Entry> entries_;
};
