// ReplicaWorkspaceLink: the weak link of a workspace's replicas to the workspace (IWorkspaceWeakLink).
// The workspace's replica store makes one when it is bound, hands it to every replica it caches
// (IReplicaContext::SetWorkspace) and clears it when it is unbound, which the workspace does before
// it goes; a replica that outlives the workspace then answers E_FAIL for it. Holds no reference to
// the workspace. Not copyable. One thread.
#pragma once

#include "com/object_base.h"
#include "interfaces/replication.h"

class ReplicaWorkspaceLink final : public ComObject<IWorkspaceWeakLink> {
 public:
  // A link to `workspace` (not referenced); made with NewComObject.
  explicit ReplicaWorkspaceLink(IUnknown* workspace) : ComObjectOn(nullptr), workspace_(workspace) {}

  // IWorkspaceWeakLink (interfaces/replication.h).
  HRESULT LinkedWorkspace(IWorkspace** workspace) override;

  // From now on the link answers E_FAIL.
  void Clear() noexcept { workspace_ = nullptr; }

  ReplicaWorkspaceLink(const ReplicaWorkspaceLink&) = delete;
  ReplicaWorkspaceLink& operator=(const ReplicaWorkspaceLink&) = delete;

 private:
  IUnknown* workspace_;  // not referenced: the store clears the link before the workspace goes
};
