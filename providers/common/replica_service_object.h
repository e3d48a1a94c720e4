// ReplicaServiceObject: the service object the providers' workspaces hand a generated replica
// (IWorkspaceReplicaService::ServiceObject). Neither provider needs anything of its own to serve a
// replica, so the object only keeps what the replica was generated with: the datasets enumerator,
// the replica type, the mode and the description (references held), which IReplicaServiceArguments
// answers. Not copyable; one thread.
#pragma once

#include "com/interface_ptr.h"
#include "com/object_base.h"

// The arguments a replica service object was made with. Objects handed out carry a new
// reference (null when none was given). All S_OK; E_POINTER for a null out-pointer.
KES_INTERFACE(IReplicaServiceArguments, "2f3fe59c-ffc6-4d6f-82a0-c0af03779b4c");
struct IReplicaServiceArguments : IUnknown {
  virtual HRESULT Datasets(IUnknown** datasets) = 0;
  virtual HRESULT ReplicaType(LONG* type) = 0;
  virtual HRESULT Mode(LONG* mode) = 0;
  virtual HRESULT Description(IUnknown** description) = 0;
};

// The kind of WorkspaceBase::CollectReplicaDatasets that lists every dataset recorded for a
// replica, unfiltered: what IWorkspaceReplicaService::ReplicaDatasets answers.
inline constexpr LONG kAllReplicaDatasets = 3;

class ReplicaServiceObject final : public ComObject<IReplicaServiceArguments> {
 public:
  // A new object keeping the four arguments, as IUnknown into *service (null first). S_OK;
  // E_POINTER; E_OUTOFMEMORY (reported against IWorkspaceReplicaService).
  static HRESULT Make(IUnknown* datasets, LONG replicaType, LONG mode, IUnknown* description, IUnknown** service);

  ReplicaServiceObject(IUnknown* datasets, LONG replicaType, LONG mode, IUnknown* description) noexcept;

  HRESULT Datasets(IUnknown** datasets) override;
  HRESULT ReplicaType(LONG* type) override;
  HRESULT Mode(LONG* mode) override;
  HRESULT Description(IUnknown** description) override;

 private:
  InterfacePtr<IUnknown> datasets_;
  LONG replicaType_;
  LONG mode_;
  InterfacePtr<IUnknown> description_;
};
