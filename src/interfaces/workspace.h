// IWorkspace: the workspace interface of a workspace provider (connection properties, SQL execution,
// the workspace's flags). The providers' workspaces answer it (the workspace base declares it for
// its subclasses); the library calls it with a provider's workspace in hand, and answers it itself
// only in test doubles. The SQL naming rules of the same workspace are ISqlNameRules (provider.h).
// Beside it: IDataset, answered by every dataset (the workspace too), IEnumDataset, the walk over a
// snapshot of datasets, and IWorkspaceProviderFactory, the provider's creatable factory that opens
// and creates its workspaces.
// Texts handed out are new BSTRs that the caller frees, interface pointers new references. A
// workspace is used by one thread at a time. Declarations only.
#pragma once

#include "interfaces/properties.h"
#include "ole/unknown.h"

struct IEnumDataset;
struct IWorkspaceProviderFactory;
struct IUID;  // wendle/uid.h

KES_INTERFACE(IWorkspace, "9818deb7-4e36-4471-a9da-3d96d8af31a3");
struct IWorkspace : IUnknown {
  // The connection properties (a copy). S_OK; E_POINTER.
  virtual HRESULT ConnectionProperties(IPropertyCollection** properties) = 0;
  // The factory that opened the workspace, or null.
  virtual HRESULT WorkspaceFactory(IWorkspaceProviderFactory** factory) = 0;
  // The datasets of one dataset type code.
  virtual HRESULT DatasetsOfType(LONG datasetType, IEnumDataset** datasets) = 0;
  // The workspace type: 0 file-system kind, 1 local geodatabase, 2 multi-user server.
  virtual HRESULT WorkspaceType(LONG* type) = 0;
  // The path of the workspace.
  virtual HRESULT PathName(BSTR* path) = 0;
  // VARIANT_TRUE when datasets must belong to the connected user to be changed.
  virtual HRESULT RequiresDatasetOwnership(VARIANT_BOOL* required) = 0;
  // VARIANT_TRUE when the workspace has no system tables (dictionary look-ups are skipped, and no
  // saved-selection tables are kept in it).
  virtual HRESULT SkipsDictionaryLookups(VARIANT_BOOL* skips) = 0;
  virtual HRESULT Reserved8() = 0;
  // Runs one SQL statement. S_OK; the provider's failure, passed on unchanged.
  virtual HRESULT ExecuteSQL(BSTR statement) = 0;
};

struct IWorkspaceName;  // the workspace name objects
struct INameMoniker;    // the dataset name objects

// Dataset type codes (IDataset::Type).
inline constexpr LONG kDatasetTypeWorkspace = 2;
inline constexpr LONG kDatasetTypeFeatureDataset = 4;
inline constexpr LONG kDatasetTypeFeatureClass = 5;
inline constexpr LONG kDatasetTypeGeometricNetwork = 7;
inline constexpr LONG kDatasetTypeTopology = 8;
inline constexpr LONG kDatasetTypeTable = 10;
inline constexpr LONG kDatasetTypeRelationshipClass = 11;
// Not a dataset's type: asks IWorkspace::DatasetsOfType for datasets of every type.
inline constexpr LONG kDatasetTypeAny = 1;

// A dataset: a workspace, a table, a feature class or dataset, a network, a topology. Every
// dataset object answers it; callers read its name, type, category and workspace.
KES_INTERFACE(IDataset, "6379ee7f-0f42-448b-a2e2-96a2d0d16f07");
struct IDataset : IUnknown {
  // The dataset's name.
  virtual HRESULT Name(BSTR* name) = 0;
  // A name object that opens the dataset again.
  virtual HRESULT FullName(INameMoniker** name) = 0;
  virtual HRESULT BrowseName(BSTR* name) = 0;
  virtual HRESULT SetBrowseName(BSTR name) = 0;
  // The dataset type code (kDatasetType...).
  virtual HRESULT Type(LONG* type) = 0;
  // The category text shown for the dataset.
  virtual HRESULT Category(BSTR* category) = 0;
  virtual HRESULT Subsets(IEnumDataset** subsets) = 0;
  // The workspace holding the dataset (for a workspace, itself).
  virtual HRESULT Workspace(IWorkspace** workspace) = 0;
  virtual HRESULT PropertySet(IPropertyCollection** properties) = 0;
  virtual HRESULT CanCopy(VARIANT_BOOL* can) = 0;
  virtual HRESULT Copy(BSTR copyName, IWorkspace* target, IDataset** copy) = 0;
  virtual HRESULT CanDelete(VARIANT_BOOL* can) = 0;
  virtual HRESULT Delete() = 0;
  virtual HRESULT CanRename(VARIANT_BOOL* can) = 0;
  virtual HRESULT Rename(BSTR name) = 0;
};

// A snapshot of datasets (DatasetsOfType, IDataset::Subsets). Next: E_POINTER for a null
// out-pointer; otherwise *dataset is null first, then S_OK with the next dataset and one reference
// for the caller, or S_FALSE at the end. Reset: back to the first dataset; S_OK.
KES_INTERFACE(IEnumDataset, "9ee00044-94cd-4318-9d00-efe51e46fea4");
struct IEnumDataset : IUnknown {
  virtual HRESULT Next(IDataset** dataset) = 0;
  virtual HRESULT Reset() = 0;
};

// A marker without operations: answered only by workspaces of the multi-user server kind.
KES_INTERFACE(IMultiUserWorkspace, "dbf29389-d695-43b7-9406-e1236d91261a");
struct IMultiUserWorkspace : IUnknown {};
using IServerWorkspace = IMultiUserWorkspace;

// A marker a provider's workspace answers when the connected database user owns what the
// dictionary records under that user's name; domain ownership is then the workspace naming's
// IsConnectedUser answer alone. No operations: only its presence counts.
KES_INTERFACE(IConnectedDatabaseMarker, "871b5c7e-4091-4cce-a317-52f9b1e7915d");
struct IConnectedDatabaseMarker : IUnknown {};

// The workspace factory of a provider: opens and creates the provider's workspaces. Created by its
// class ID (or ProgID) through the class table.
KES_INTERFACE(IWorkspaceProviderFactory, "a50f1d99-858c-4ada-bf63-26db80d8b35d");
struct IWorkspaceProviderFactory : IUnknown {
  // Opens the workspace the connection properties name; `window` is 0.
  virtual HRESULT Open(IPropertyCollection* properties, LONG window, IWorkspace** workspace) = 0;
  // Opens the workspace at `path`; `window` is 0.
  virtual HRESULT OpenFromFile(BSTR path, LONG window, IWorkspace** workspace) = 0;
  // The factory's class ID as a UID object.
  virtual HRESULT ClassID(IUID** classId) = 0;
  // The connection properties of the workspace at `path`.
  virtual HRESULT ReadConnectionProperties(BSTR path, IPropertyCollection** properties) = 0;
  // A flag of the factory; `which` is 0.
  virtual HRESULT Flag(SHORT which, VARIANT* value) = 0;
  // The workspace type code of the factory's workspaces (1: a local geodatabase in a file).
  virtual HRESULT WorkspaceType(LONG* type) = 0;
  // Creates a new workspace `name` in the folder `folder`.
  virtual HRESULT Create(BSTR folder, BSTR name, IPropertyCollection* properties, IWorkspaceName** workspaceName) = 0;
};

// Editing options of a workspace. ObjectCursorsInEditSessions: VARIANT_TRUE when the update and
// insert cursors of its classes go through row objects while an edit session runs.
KES_INTERFACE(IWorkspaceEditOptions, "9caa1007-866a-4ecc-bb54-56a45f385410");
struct IWorkspaceEditOptions : IUnknown {
  virtual HRESULT ObjectCursorsInEditSessions(VARIANT_BOOL* objectCursors) = 0;
};

// Where the edit sessions of a workspace's classes keep their delta tables: DeltaWorkspace answers
// the workspace that holds them (a new reference; may be the workspace itself). S_OK; E_POINTER.
KES_INTERFACE(IDeltaWorkspaceSource, "7c943ac4-8b7a-49f1-ac4c-c9e6181bfaa1");
struct IDeltaWorkspaceSource : IUnknown {
  virtual HRESULT DeltaWorkspace(IWorkspace** workspace) = 0;
};

// The number of undo levels the edit sessions of a workspace's classes keep. S_OK; E_POINTER.
KES_INTERFACE(IUndoDepthSource, "d14030d8-981e-4971-8d95-c6f187d97e18");
struct IUndoDepthSource : IUnknown {
  virtual HRESULT UndoDepth(LONG* depth) = 0;
};
