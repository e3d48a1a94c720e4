// WorkspaceHelper: the go-between of a workspace and one of its workspace extensions. The workspace
// base creates one by class ID for every extension it loads, initialises it with itself and the
// extension, and shuts it down before the workspace goes (src/workspace: WorkspaceExtensionList).
// The helper holds one reference to the extension and none to the workspace: the extension reaches
// its workspace through the helper's IWorkspaceHelper (its site) without keeping the workspace
// alive, and after the shut-down the helper answers no workspace. An extension that keeps its site
// makes a cycle with the helper that only ShutdownHelper (or a failed initialise) breaks.
// Creatable (CLSID_WorkspaceHelper); one thread at a time; not copyable.
#pragma once

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/workspace_extensions.h"

class WorkspaceHelper final : public ComObject<IWorkspaceHelperSetup, IWorkspaceHelper> {
 public:
  explicit WorkspaceHelper(IUnknown* outer) noexcept : ComObjectOn(outer) {}

  // IWorkspaceHelperSetup.
  // InitializeHelper: E_FAIL when `extension` is null or does not answer IWorkspaceExtensionControl
  // (nothing changes). Otherwise it records `workspace` (no reference) and calls the extension's
  // InitializeExtension with this helper's IWorkspaceHelper. That call's failure is answered and the
  // helper then keeps neither the extension nor the workspace. On success the extension is held in
  // place of the one held before (released without being shut down); S_OK.
  HRESULT InitializeHelper(IWorkspace* workspace, IUnknown* extension) override;
  // HelperExtension: the held extension with a reference added, null when none; S_OK; E_POINTER.
  HRESULT HelperExtension(IUnknown** extension) override;
  // ShutdownHelper: calls the held extension's ShutdownExtension (its answer is not looked at),
  // releases the extension and forgets the workspace. S_OK always, also when nothing is held.
  HRESULT ShutdownHelper() override;

  // IWorkspaceHelper. Workspace: the recorded workspace with a reference added; null (and S_OK)
  // before initialising and after shutting down; E_POINTER.
  HRESULT Workspace(IWorkspace** workspace) override;

 private:
  ~WorkspaceHelper() override = default;  // releases the extension without shutting it down

  IWorkspace* workspace_ = nullptr;  // not held: the workspace owns its helpers
  InterfacePtr<IUnknown> extension_;
};
