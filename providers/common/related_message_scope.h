// RelatedMessageScope: the scope of related-object messaging of one workspace, kept in memory from
// its opening to its closing (IRelatedMessageScope, which the provider's workspace answers through
// it).
// The scope holds its own set, a copy of the members the opener handed in, so that the opener's set
// is never changed by the objects later calls add, and the scope still knows a member the opener
// takes out of its set meanwhile. Owned by the workspace; not copyable; the workspace's thread.
#pragma once

#include "com/interface_ptr.h"
#include "interfaces/provider.h"
#include "wendle/object_set.h"

class RelatedMessageScope {
 public:
  RelatedMessageScope() = default;
  RelatedMessageScope(const RelatedMessageScope&) = delete;
  RelatedMessageScope& operator=(const RelatedMessageScope&) = delete;

  // Opens the scope with a new set holding the members of `objects` (walked from the first, left
  // reset), *started VARIANT_TRUE: S_OK. S_FALSE with *started VARIANT_FALSE when a scope is open;
  // E_POINTER for a null argument; the failure of making or filling the set (no scope opened).
  HRESULT Begin(IObjectSet* objects, VARIANT_BOOL* started) noexcept;
  // Closes the scope and lets its set go. S_OK; S_FALSE when none is open.
  HRESULT End() noexcept;
  // The open scope's set with a reference: S_OK; S_FALSE with null when none is open; E_POINTER.
  HRESULT Current(IObjectSet** objects) noexcept;

 private:
  InterfacePtr<IObjectSet> set_;  // null while no scope is open
};
