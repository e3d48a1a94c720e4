// Topology edit notices: the class's ITopologyEditListener sinks, then its topology, hear of a row
// before (phase 0) and after (phase 1) it is written.
#include "classes/object_class_base.h"
#include "interfaces/events.h"
#include "wendle/object_set.h"

namespace {

// `sinks` (the answer of the class's sinks) when it is a failure or the class has no topology listener;
// else the topology's answer to `tell`.
template <class Tell>
HRESULT ThenTopology(HRESULT sinks, IUnknown* topology, Tell tell) noexcept {
  if (FAILED(sinks)) return sinks;
  auto listener = InterfacePtr<ITopologyEditListener>::ConstructQuery(topology);
  return listener ? tell(listener.Get()) : sinks;
}

// Notifies every member of `set` (null for one that is no stored row) through `notify`, stopping at
// the first failure. E_FAIL when the set cannot be reset.
template <class Notify>
HRESULT NotifyMembers(IObjectSet* set, Notify notify) noexcept {
  if (!set || FAILED(set->Reset())) return E_FAIL;
  InterfacePtr<IUnknown> member;
  while (set->Next(member.Reset()) == S_OK) {
    const HRESULT hr = notify(InterfacePtr<IStoredRow>::ConstructQuery(member).Get());
    if (FAILED(hr)) return hr;
  }
  return FAILED(set->Reset()) ? E_FAIL : S_OK;
}

}  // namespace

HRESULT ObjectClassBase::NotifyTopologyCreated(LONG phase, IStoredRow* row) {
  auto tell = [&](ITopologyEditListener* listener) { return listener->OnObjectCreated(phase, row); };
  return ThenTopology(FireToSinks<ITopologyEditListener>(SinkFailures::kEndFiring, tell), topology, tell);
}

HRESULT ObjectClassBase::NotifyTopologyDeleted(LONG phase, IStoredRow* row) {
  auto tell = [&](ITopologyEditListener* listener) { return listener->OnObjectDeleted(phase, row); };
  return ThenTopology(FireToSinks<ITopologyEditListener>(SinkFailures::kEndFiring, tell), topology, tell);
}

HRESULT ObjectClassBase::NotifyTopologyChanged(LONG phase, IStoredRow* row) {
  auto tell = [&](ITopologyEditListener* listener) { return listener->OnObjectChanged(phase, row); };
  return ThenTopology(FireToSinks<ITopologyEditListener>(SinkFailures::kEndFiring, tell), topology, tell);
}

HRESULT ObjectClassBase::NotifyTopologyDeletedSet(LONG phase, IObjectSet* set) {
  return NotifyMembers(set, [&](IStoredRow* row) { return NotifyTopologyDeleted(phase, row); });
}

HRESULT ObjectClassBase::NotifyTopologyChangedSet(LONG phase, IObjectSet* set) {
  return NotifyMembers(set, [&](IStoredRow* row) { return NotifyTopologyChanged(phase, row); });
}
