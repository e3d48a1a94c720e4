// The allocation guards of the relationship classes (com/out_of_memory_guard.h): a body run so that
// running out of memory answers E_OUTOFMEMORY, reported against the interface whose operation it
// serves. Stateless; the caller's thread.
#pragma once

#include <utility>

#include "com/out_of_memory_guard.h"
#include "interfaces/relationships.h"

// For the operations of IRelationshipClassAccess and the key clauses they build.
template <class Body>
HRESULT GuardedAccess(Body&& body) noexcept {
  return GuardOutOfMemory(IID_IRelationshipClassAccess, std::forward<Body>(body));
}

// For the version checks (IVersionCheckSupport).
template <class Body>
HRESULT GuardedVersionCheck(Body&& body) noexcept {
  return GuardOutOfMemory(IID_IVersionCheckSupport, std::forward<Body>(body));
}

// For the related-objects cursor (IRelatedObjectCollector).
template <class Body>
HRESULT GuardedCollection(Body&& body) noexcept {
  return GuardOutOfMemory(IID_IRelatedObjectCollector, std::forward<Body>(body));
}
