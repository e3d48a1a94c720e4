// The workspace extensions: classes, usually of other modules, that attach behaviour to every
// workspace of a geodatabase (private datasets, data-dictionary tables of their own, reactions to
// dataset changes). The workspace base (src/workspace) finds them, wraps each in a WorkspaceHelper
// (src/datasets) and hosts them (IWorkspaceExtensionsHost, workspace_services.h); an extension
// reaches its workspace through the helper, which holds no reference to it. Texts handed out are
// new BSTRs the caller frees, interface pointers new references. One thread at a time.
// Declarations only.
#pragma once

#include "interfaces/workspace.h"
#include "ole/enumerators.h"
#include "ole/unknown.h"

struct IWorkspaceHelper;

// What an extension tells about itself; the interface the workspace creates it for.
KES_INTERFACE(IWorkspaceExtensionInfo, "b9f4f6af-ee19-442b-91e6-021320c463c2");
struct IWorkspaceExtensionInfo : IUnknown {
  // The extension's name, used in every message about it.
  virtual HRESULT ExtensionName(BSTR* name) = 0;
  // A new class-identifier object holding the extension's class ID.
  virtual HRESULT ExtensionClassIdentifier(IUID** classId) = 0;
  // The names of the extension's private datasets of dataset type `datasetType` (may be null).
  virtual HRESULT PrivateDatasetNames(LONG datasetType, IEnumBSTR** names) = 0;
  // The names of the extension's data-dictionary tables (may be null).
  virtual HRESULT DataDictionaryTableNames(IEnumBSTR** names) = 0;
};

// The extension's life: initialised once with its site, the helper's IWorkspaceHelper, whose
// Workspace answers the workspace; shut down once before the workspace goes.
KES_INTERFACE(IWorkspaceExtensionControl, "9837b87f-be27-4168-9e4c-8eeca84785eb");
struct IWorkspaceExtensionControl : IUnknown {
  virtual HRESULT InitializeExtension(IWorkspaceHelper* site) = 0;
  virtual HRESULT ShutdownExtension() = 0;
};
using IWorkspaceExtensionSetup = IWorkspaceExtensionControl;

// The extension's side of a WorkspaceHelper.
KES_INTERFACE(IWorkspaceHelper, "d1587ebc-8f10-4803-877a-caef690ab927");
struct IWorkspaceHelper : IUnknown {
  // The workspace the helper serves (a new reference); null before the helper is initialised and
  // after it is shut down. S_OK; E_POINTER.
  virtual HRESULT Workspace(IWorkspace** workspace) = 0;
};

// The workspace's side of a WorkspaceHelper: pairing it with a workspace and one extension.
KES_INTERFACE(IWorkspaceHelperSetup, "7637db4c-5744-4231-9894-dced70204cc3");
struct IWorkspaceHelperSetup : IUnknown {
  // Initialises `extension` with this helper as its site and keeps it; `workspace` is kept without
  // a reference.
  virtual HRESULT InitializeHelper(IWorkspace* workspace, IUnknown* extension) = 0;
  // The kept extension (a new reference; null when none).
  virtual HRESULT HelperExtension(IUnknown** extension) = 0;
  // Shuts the extension down and lets go of it and of the workspace.
  virtual HRESULT ShutdownHelper() = 0;
};
using IWorkspaceHelperLink = IWorkspaceHelperSetup;

// Optional: an extension told of the datasets created, renamed and deleted in its workspace (the
// arguments of IWorkspaceDatasetEvents passed on unchanged).
KES_INTERFACE(IExtensionDatasetEvents, "621c29e4-8455-46bd-a598-55477f826ebb");
struct IExtensionDatasetEvents : IUnknown {
  virtual HRESULT DatasetCreated(IDataset* dataset) = 0;
  virtual HRESULT DatasetRenamed(IDataset* dataset, BSTR oldName, BSTR newName) = 0;
  virtual HRESULT DatasetDeleted(IDataset* dataset) = 0;
};

// The table names the topologies of a workspace own. An extension answering it has private
// feature classes (IWorkspaceExtensionInfo::PrivateDatasetNames of type 5): the workspace asks
// only such extensions for them.
KES_INTERFACE(ITopologyTableNames, "454dcea2-ac8c-4dd2-a4ae-d4e9573c498b");
struct ITopologyTableNames : IUnknown {
  // The names of the tables of the topology of ID `topologyId`.
  virtual HRESULT TopologyTableNames(LONG topologyId, IEnumBSTR** names) = 0;
};
using IExtensionPrivateDatasets = ITopologyTableNames;
