// The interfaces a geodatabase workspace answers beside IWorkspace and IDataset: name checks, the
// workspace's object set, dataset change notices, its extensions, dataset maintenance, the weak
// caches of open datasets, its set-up, column-name delimiting, class registration by name, dataset
// deletion, release information and a one-way flag. The workspace base (src/workspace) implements
// most of them for every provider; the operations it leaves to the provider say so. Texts handed
// out are new BSTRs the caller frees, interface pointers new references. A workspace is used by one
// thread at a time. Declarations only.
#pragma once

#include "interfaces/properties.h"
#include "interfaces/workspace.h"
#include "ole/enumerators.h"
#include "ole/unknown.h"

struct IRowSet;                    // a set of rows to walk (Reset, Next)
struct IObjectSet;                 // the object-set helper of the core utility library
struct IDatasetMoniker;            // the dataset name objects
struct IDatasetMonikerEnumerator;  // a walk over dataset name objects

// Whether a dataset name is taken.
KES_INTERFACE(IDatasetNameUsage, "df8f71e6-fc8d-40c5-bc38-0f179e1a92e0");
struct IDatasetNameUsage : IUnknown {
  // VARIANT_TRUE when a dataset of type `datasetType` already has the name `name`.
  virtual HRESULT IsDatasetNameInUse(LONG datasetType, BSTR name, VARIANT_BOOL* inUse) = 0;
};

// Moving a dataset out of its feature dataset.
KES_INTERFACE(IDatasetContainerMove, "84067cbc-0437-4d88-acd9-cf2ae01a435b");
struct IDatasetContainerMove : IUnknown {
  virtual HRESULT MoveToWorkspaceRoot(IDataset* dataset) = 0;
};

// The workspace's open object set.
KES_INTERFACE(IWorkspaceObjectSet, "75b0b766-2de8-4426-96f1-e093f8047423");
struct IWorkspaceObjectSet : IUnknown {
  // Starts an object set filled with the objects of `rows` (may be null); *begun VARIANT_FALSE and
  // S_FALSE when one is open already.
  virtual HRESULT BeginObjectSet(IRowSet* rows, VARIANT_BOOL* begun) = 0;
  virtual HRESULT EndObjectSet() = 0;
  virtual HRESULT GetObjectSet(IObjectSet** set) = 0;
};

// Notices of datasets created, renamed and deleted, passed on to the workspace's extensions.
KES_INTERFACE(IWorkspaceDatasetEvents, "107fea1d-d098-4490-8e0d-76fc0a06fcde");
struct IWorkspaceDatasetEvents : IUnknown {
  virtual HRESULT NotifyDatasetCreated(IDataset* dataset) = 0;
  virtual HRESULT NotifyDatasetRenamed(IDataset* dataset, BSTR oldName, BSTR newName) = 0;
  virtual HRESULT NotifyDatasetDeleted(IDataset* dataset) = 0;
};
using IWorkspaceNewDatasetSink = IWorkspaceDatasetEvents;
using IWorkspaceSchemaNotify = IWorkspaceDatasetEvents;
using IWorkspaceDatasetNotify = IWorkspaceDatasetEvents;
using IDatasetChangeNotify = IWorkspaceDatasetEvents;

// The workspace extensions loaded for the workspace.
KES_INTERFACE(IWorkspaceExtensionsHost, "4624a4c5-40c6-4a5b-af67-4c68835fbdeb");
struct IWorkspaceExtensionsHost : IUnknown {
  // The loaded extension of the class `classId`; S_FALSE with null when none is.
  virtual HRESULT FindExtension(IUID* classId, IUnknown** extension) = 0;
  virtual HRESULT GetExtensionCount(LONG* count) = 0;
  virtual HRESULT GetExtension(LONG index, IUnknown** extension) = 0;
  // Records the extension class `classId` under `name` in the geodatabase and loads it.
  virtual HRESULT RegisterExtension(BSTR name, IUID* classId) = 0;
  virtual HRESULT UnregisterExtension(IUID* classId) = 0;
};

// Deleting datasets by name object, and questions about datasets.
KES_INTERFACE(IWorkspaceDatasetMaintenance, "a35d5e7b-6137-477b-b83b-abba9bdf90b3");
struct IWorkspaceDatasetMaintenance : IUnknown {
  virtual HRESULT DeleteDatasetByName(IDatasetMoniker* name) = 0;
  // A flag about `object` that this library always answers VARIANT_FALSE.
  virtual HRESULT ObjectFlag(IUnknown* object, VARIANT_BOOL* flag) = 0;
  // VARIANT_TRUE when `name` is a registered object class.
  virtual HRESULT IsRegisteredObjectClass(BSTR name, VARIANT_BOOL* registered) = 0;
  // VARIANT_TRUE when the dataset the name object `name` names may be changed.
  virtual HRESULT CanChangeDataset(INameMoniker* name, VARIANT_BOOL* can) = 0;
  virtual HRESULT CanChangeDatasetEx(INameMoniker* name, VARIANT_BOOL* can) = 0;
  // Three slots this library leaves unfilled: E_NOTIMPL.
  virtual HRESULT ReservedMaintenance1() = 0;
  virtual HRESULT ReservedMaintenance2() = 0;
  virtual HRESULT ReservedMaintenance3() = 0;
  // The qualified name of the object class, respectively relationship class, of that ID.
  virtual HRESULT ObjectClassNameForID(LONG id, BSTR* name) = 0;
  virtual HRESULT RelationshipClassNameForID(LONG id, BSTR* name) = 0;
};

// The weak caches of the workspace's open feature datasets, object classes and relationship
// classes, by name; the objects are held without references. Adds answer S_OK when an entry was
// replaced and S_FALSE when one was made; finds and removes S_OK when the name was cached.
KES_INTERFACE(IWorkspaceObjectCache, "7f485e64-d229-46c6-93b3-b63091aaaad0");
struct IWorkspaceObjectCache : IUnknown {
  virtual HRESULT FindCachedFeatureDataset(BSTR name, IUnknown** dataset) = 0;
  virtual HRESULT AddCachedFeatureDataset(BSTR name, IUnknown* dataset) = 0;
  virtual HRESULT RemoveCachedFeatureDataset(BSTR name) = 0;
  virtual HRESULT FindCachedClass(BSTR name, IUnknown** objectClass) = 0;
  virtual HRESULT AddCachedClass(BSTR name, IUnknown* objectClass) = 0;
  virtual HRESULT RemoveCachedClass(BSTR name) = 0;
  virtual HRESULT FindCachedRelationshipClass(BSTR name, IUnknown** relationshipClass) = 0;
  virtual HRESULT AddCachedRelationshipClass(BSTR name, IUnknown* relationshipClass) = 0;
  virtual HRESULT RemoveCachedRelationshipClass(BSTR name) = 0;
  // A fourth cache the library does not keep: null and S_FALSE.
  virtual HRESULT FindCachedOther(BSTR name, IUnknown** object) = 0;
  // The provider's: three operations of its own, the drop of a deleted class's table (qualified
  // name), and the member names of a feature dataset (`contentsOp` 1 to 4 picks which members).
  virtual HRESULT ReservedCache1() = 0;
  virtual HRESULT ReservedCache2() = 0;
  virtual HRESULT ReservedCache3() = 0;
  virtual HRESULT DropClassTable(BSTR qualifiedName) = 0;
  virtual HRESULT EnumFeatureDatasetMembers(LONG contentsOp, IDatasetMoniker* featureDatasetName,
                                            IDatasetMonikerEnumerator** members) = 0;
};
using IWorkspaceSchemaEdit = IWorkspaceObjectCache;
using IWorkspaceDatasetCatalog = IWorkspaceObjectCache;
using IWorkspaceOpenDatasets = IWorkspaceObjectCache;

// The datasets the workspace's extensions keep for themselves.
KES_INTERFACE(IWorkspaceExtensionDatasets, "695db867-8a9c-4072-9724-fe265c973efb");
struct IWorkspaceExtensionDatasets : IUnknown {
  // The provider's own; the library never calls it.
  virtual HRESULT ReservedExtensionDatasets() = 0;
  // The names of the extensions' private classes.
  virtual HRESULT GetExtensionPrivateClassNames(IEnumBSTR** names) = 0;
  // VARIANT_TRUE when `names` holds `name`.
  virtual HRESULT IsTableNameInList(IEnumBSTR* names, BSTR name, VARIANT_BOOL* inList) = 0;
};

// Setting the workspace up: six operations of the provider's own, then the factory and the path.
KES_INTERFACE(IWorkspaceSetup, "5ad6d317-7e94-489f-b262-e13b3b1a3e98");
struct IWorkspaceSetup : IUnknown {
  virtual HRESULT ReservedSetup1() = 0;
  virtual HRESULT ReservedSetup2() = 0;
  virtual HRESULT ReservedSetup3() = 0;
  virtual HRESULT ReservedSetup4() = 0;
  virtual HRESULT ReservedSetup5() = 0;
  virtual HRESULT ReservedSetup6() = 0;
  // Holds `factory` (may be null) in place of the one held before. S_OK.
  virtual HRESULT SetWorkspaceFactory(IWorkspaceProviderFactory* factory) = 0;
  // The path IWorkspace::PathName answers. S_OK.
  virtual HRESULT SetPathName(BSTR path) = 0;
};

// A column name with the dialect's identifier delimiters.
KES_INTERFACE(IColumnNameDelimiting, "a19e28d9-cd5a-48e0-ad1a-3f111e999062");
struct IColumnNameDelimiting : IUnknown {
  virtual HRESULT DelimitColumnName(BSTR column, BSTR* delimited) = 0;
};

// Changing the instance class or class extension of an object class given by name.
KES_INTERFACE(IClassRegistrationByName, "381c4473-831b-4577-954b-5ff7c769c1b2");
struct IClassRegistrationByName : IUnknown {
  virtual HRESULT SetInstanceClassByName(BSTR name, IUID* classId) = 0;
  virtual HRESULT SetClassExtensionByName(BSTR name, IUID* classId, IPropertyCollection* properties) = 0;
};

// Deleting a dataset by qualified name and dataset type code.
KES_INTERFACE(IDatasetDeletion, "551c3173-8b16-4405-bd23-374597e9b6d0");
struct IDatasetDeletion : IUnknown {
  virtual HRESULT DeleteDataset(BSTR name, LONG datasetType) = 0;
};
using IWorkspaceDatasetRemoval = IDatasetDeletion;

// The geodatabase release the workspace's system tables record.
KES_INTERFACE(IGeodatabaseReleaseInfo, "a582c942-145f-414c-9e9b-d64e9a5378a4");
struct IGeodatabaseReleaseInfo : IUnknown {
  // A flag this library always answers VARIANT_FALSE. S_OK; E_POINTER.
  virtual HRESULT ReleaseFlag(VARIANT_BOOL* flag) = 0;
  virtual HRESULT IsCurrentRelease(VARIANT_BOOL* current) = 0;
  virtual HRESULT MajorRelease(LONG* major) = 0;
  virtual HRESULT MinorRelease(LONG* minor) = 0;
  virtual HRESULT BugfixRelease(LONG* bugfix) = 0;
  // Not supported: reports and answers 0x80040203.
  virtual HRESULT UnsupportedOperation() = 0;
};
using IWorkspaceReleaseInfo = IGeodatabaseReleaseInfo;

// A flag that can be set once and never cleared, and its reading.
KES_INTERFACE(IWorkspaceFlagSet, "76046912-efc8-43e3-bdf6-1f89c8c85441");
struct IWorkspaceFlagSet : IUnknown {
  // Sets the flag to VARIANT_TRUE for the life of the workspace. S_OK.
  virtual HRESULT SetWorkspaceFlag() = 0;
};
KES_INTERFACE(IWorkspaceFlagQuery, "d910bc38-aa22-4d15-a4d2-d5bbf0f93591");
struct IWorkspaceFlagQuery : IUnknown {
  // The flag: VARIANT_FALSE until SetWorkspaceFlag. S_OK; E_POINTER.
  virtual HRESULT WorkspaceFlag(VARIANT_BOOL* flag) = 0;
};

// The edit control of a workspace that versions its datasets: CheckVersionRegistrationChange is
// the precondition a composite dataset asks before it changes its version registration (a failure
// stops the change). Workspaces without versions do not answer it.
KES_INTERFACE(IWorkspaceEditControl, "72bd4df0-ce9f-4d7f-abff-cf57af8d1dd9");
struct IWorkspaceEditControl : IUnknown {
  virtual HRESULT CheckVersionRegistrationChange() = 0;
};
