// SelectionWorkspaceProvider: the provider's scratch workspace (made by class ID,
// CLSID_SelectionWorkspaceProvider): the default workspace of selections and the place where query
// tables copy the rows they number themselves. The process has one scratch geodatabase: a new file
// in a folder of its own below the temporary folder, made and opened by the first Workspace call and
// kept open (one workspace object for every caller, so that what one caller made another sees).
// When the provider module unloads, the workspace is released and the file and its folder are
// removed. Tables made in it stay until their makers delete them. Used by one thread at a time.
#pragma once

#include "com/object_base.h"
#include "interfaces/provider.h"
#include "interfaces/workspace.h"

class SelectionWorkspaceProvider final : public ComObject<ISelectionWorkspaceProvider> {
 public:
  explicit SelectionWorkspaceProvider(IUnknown* outer) noexcept : ComObjectOn(outer) {}

  // *workspace (null first) is the scratch workspace with a new reference. S_OK; E_POINTER;
  // kFileReadWriteError when no temporary folder or file can be made; the failure of creating or
  // opening the geodatabase (reported).
  HRESULT Workspace(IWorkspace** workspace) override;

  // Releases the scratch workspace and removes its file and folder (the module's unload). Nothing
  // when none was made.
  static void RemoveScratchGeodatabase() noexcept;
};
