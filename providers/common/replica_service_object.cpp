/*
 * Makes an object that takes four values at construction and gives them back unchanged. Its two
 * object arguments stay referenced for as long as it lives, and a getter that returns one adds a
 * reference for the caller to release.
 */
#include "common/replica_service_object.h"

#include "com/error_manager.h"
#include "interfaces/workspace_replica_service.h"
#include "ole/hand_out.h"

namespace replica_service_detail {
namespace {

// *out = `held` with a new reference (null when none). S_OK; E_POINTER.
HRESULT HandOutHeld(const InterfacePtr<IUnknown>& held, IUnknown** out) {
  if (!out) return E_POINTER;
  *out = held.Get();
  if (*out) (*out)->AddRef();
  return S_OK;
}

}  // namespace
}  // namespace replica_service_detail

using replica_service_detail::HandOutHeld;

HRESULT ReplicaServiceObject::Make(IUnknown* datasets, LONG replicaType, LONG mode, IUnknown* description,
                                         IUnknown** service) {
  if (!service) return E_POINTER;
  *service = nullptr;
  // No AddRef follows: the reference the new object starts with passes to the caller.
  auto* made = NewComObject<ReplicaServiceObject>(datasets, replicaType, mode, description);
  if (!made) return ReportError(E_OUTOFMEMORY, &IID_IWorkspaceReplicaService, nullptr);
  *service = static_cast<IReplicaServiceArguments*>(made);
  return S_OK;
}

// The null outer means the object is not made as part of an aggregate.
ReplicaServiceObject::ReplicaServiceObject(IUnknown* datasets, LONG replicaType, LONG mode,
                                                       IUnknown* description) noexcept
    : ComObjectOn(nullptr), datasets_(datasets), replicaType_(replicaType), mode_(mode), description_(description) {}

// Hands out the same enumerator on each call, not a clone, so its callers share one position.
HRESULT ReplicaServiceObject::Datasets(IUnknown** datasets) { return HandOutHeld(datasets_, datasets); }
HRESULT ReplicaServiceObject::ReplicaType(LONG* type) { return HandOutValue(replicaType_, type); }
HRESULT ReplicaServiceObject::Mode(LONG* mode) { return HandOutValue(mode_, mode); }
HRESULT ReplicaServiceObject::Description(IUnknown** description) {
  return HandOutHeld(description_, description);
}
