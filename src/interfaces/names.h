// The name objects' interface and the list of them: INameMoniker is answered by every name object
// (a persisted reference to a workspace or dataset that can open it again); IEnumNameMoniker walks
// a list of names and INameMonikerList fills and thins it (NamesEnumerator of src/schema answers
// both; the replica description fills one with the names of its datasets). Then the parts of the
// name objects of datasets and workspaces that the workspace base reads and sets (IDatasetMoniker,
// IWorkspaceName, IWorkspaceNameSetup, IFeatureClassMoniker, IClassTopologyMoniker); their classes
// come with the feature datasets. Interface pointers handed out carry a new reference; texts are
// new BSTRs the caller frees. Used by one thread at a time. Declarations only.
#pragma once

#include "interfaces/workspace.h"
#include "ole/unknown.h"

KES_INTERFACE(INameMoniker, "6798a886-e15f-4719-96db-97935f1eb4db");
struct INameMoniker : IUnknown {
  // A free text kept with the name and persisted, never interpreted. Put: E_POINTER for null.
  virtual HRESULT PutMonikerText(BSTR text) = 0;
  virtual HRESULT MonikerText(BSTR* text) = 0;
  // Opens the named workspace or dataset; *object is null first. S_OK; E_POINTER; the failure.
  virtual HRESULT Open(IUnknown** object) = 0;
};

KES_INTERFACE(IEnumNameMoniker, "c04fa737-98dc-496d-960f-0bb3719b7c55");
struct IEnumNameMoniker : IUnknown {
  // *name is null first; S_OK with the next name, S_FALSE at the end. E_POINTER.
  virtual HRESULT Next(INameMoniker** name) = 0;
  // The next Next answers the first name. S_OK.
  virtual HRESULT Reset() = 0;
};

KES_INTERFACE(INameMonikerList, "70885c54-7fad-43d9-a25d-97d3187afffb");
struct INameMonikerList : IUnknown {
  // Appends `name` (a reference is taken). S_OK; E_INVALIDARG for null.
  virtual HRESULT Add(INameMoniker* name) = 0;
  // Takes `name` (this very pointer) out of the list. S_OK; S_FALSE when absent; E_INVALIDARG.
  virtual HRESULT Remove(INameMoniker* name) = 0;
  // Takes out the name the last Next answered. S_OK; S_FALSE when there is none.
  virtual HRESULT RemoveCurrent() = 0;
};

struct IDatasetMonikerEnumerator;  // a walk over dataset name objects

// The name object of a dataset (every name object but a workspace's): its qualified name, dataset
// type code (kDatasetType...), category text, the name of the workspace (or feature dataset) that
// holds it, and the names of the datasets it contains. Gets answer E_POINTER for a null
// out-pointer.
KES_INTERFACE(IDatasetMoniker, "c9c5a7f4-4c48-40fc-a121-f100dc1a2197");
struct IDatasetMoniker : IUnknown {
  virtual HRESULT Name(BSTR* name) = 0;
  virtual HRESULT SetName(BSTR name) = 0;
  virtual HRESULT Type(LONG* type) = 0;
  virtual HRESULT Category(BSTR* category) = 0;
  virtual HRESULT SetCategory(BSTR category) = 0;
  // The name of the container (null when none is held, still S_OK).
  virtual HRESULT WorkspaceName(IWorkspaceName** name) = 0;
  virtual HRESULT SetWorkspaceName(IWorkspaceName* name) = 0;
  // The names of the datasets this one contains (null for datasets that contain none).
  virtual HRESULT MemberNames(IDatasetMonikerEnumerator** names) = 0;
};

// The name object of a workspace: its path, the factory that opens it (and its ProgID), category
// text, connection properties (handed out as copies), the workspace type and a flag of the factory.
// Gets answer E_POINTER for a null out-pointer.
KES_INTERFACE(IWorkspaceName, "bfa2ff3e-7e09-40c5-b147-88752dc064ca");
struct IWorkspaceName : IUnknown {
  virtual HRESULT PathName(BSTR* path) = 0;
  virtual HRESULT SetPathName(BSTR path) = 0;
  virtual HRESULT FactoryProgID(BSTR* progId) = 0;
  virtual HRESULT SetFactoryProgID(BSTR progId) = 0;
  virtual HRESULT Category(BSTR* category) = 0;
  virtual HRESULT SetCategory(BSTR category) = 0;
  virtual HRESULT WorkspaceFactory(IWorkspaceProviderFactory** factory) = 0;
  virtual HRESULT SetConnectionProperties(IPropertyCollection* properties) = 0;
  virtual HRESULT ConnectionProperties(IPropertyCollection** properties) = 0;
  virtual HRESULT WorkspaceType(LONG* type) = 0;
  virtual HRESULT FactoryFlag(VARIANT* value) = 0;
};

// Setting a workspace name up in one call: the path, the connection properties and the factory
// are held as given (no copy). S_OK; E_FAIL without a factory or when its workspace type cannot be
// read. Then two flags of what the name leaves out when persisted.
KES_INTERFACE(IWorkspaceNameSetup, "afa2f386-aee7-4322-ab37-33ab310e905b");
struct IWorkspaceNameSetup : IUnknown {
  virtual HRESULT InitializeName(BSTR path, IPropertyCollection* properties, IWorkspaceProviderFactory* factory) = 0;
  virtual HRESULT OmitCredentials(VARIANT_BOOL omit) = 0;
  virtual HRESULT OmitVersion(VARIANT_BOOL omit) = 0;
};

// The feature-class part of a feature class's name object: geometry type, containing feature
// dataset's name, feature type (1 simple; 7 to 10 the network feature types) and shape field.
KES_INTERFACE(IFeatureClassMoniker, "65de61b9-f3ed-42a0-a5da-a05c404cbf3d");
struct IFeatureClassMoniker : IUnknown {
  virtual HRESULT GeometryType(LONG* type) = 0;
  virtual HRESULT SetGeometryType(LONG type) = 0;
  virtual HRESULT FeatureDatasetName(IDatasetMoniker** name) = 0;
  virtual HRESULT SetFeatureDatasetName(IDatasetMoniker* name) = 0;
  virtual HRESULT FeatureType(LONG* type) = 0;
  virtual HRESULT SetFeatureType(LONG type) = 0;
  virtual HRESULT ShapeFieldName(BSTR* name) = 0;
  virtual HRESULT SetShapeFieldName(BSTR name) = 0;
};
using IFeatureClassNameInfo = IFeatureClassMoniker;

// The topology a feature class belongs to, on its name object: the topology's name, null when the
// class belongs to none.
KES_INTERFACE(IClassTopologyMoniker, "becb5a88-dfd0-43c7-90a3-effff2a88630");
struct IClassTopologyMoniker : IUnknown {
  virtual HRESULT OwningTopologyName(INameMoniker** name) = 0;
  virtual HRESULT SetOwningTopologyName(INameMoniker* name) = 0;
};
using IFeatureClassTopologyName = IClassTopologyMoniker;

// The geometric-network part of a geometric network's name object: the name of the feature dataset
// that holds the network (null when none, still S_OK; E_POINTER for a null out-pointer), and its
// change (null clears it and the workspace name).
KES_INTERFACE(IGeometricNetworkMoniker, "c4ef93e9-132c-4a7e-8892-3618721087f5");
struct IGeometricNetworkMoniker : IUnknown {
  virtual HRESULT FeatureDatasetName(IDatasetMoniker** name) = 0;
  virtual HRESULT SetFeatureDatasetName(IDatasetMoniker* name) = 0;
};

// The relationship-class part of a relationship class's name object: the feature dataset that holds
// it (null when none), its cardinality (3 many to many), notification, composite and attributed
// flags. Gets answer E_POINTER for a null out-pointer; puts store any value.
KES_INTERFACE(IRelationshipClassMoniker, "baf2b47c-a94b-41a4-a444-4f7e234ac40a");
struct IRelationshipClassMoniker : IUnknown {
  virtual HRESULT FeatureDatasetName(IDatasetMoniker** name) = 0;
  virtual HRESULT SetFeatureDatasetName(IDatasetMoniker* name) = 0;
  virtual HRESULT Cardinality(LONG* cardinality) = 0;
  virtual HRESULT SetCardinality(LONG cardinality) = 0;
  virtual HRESULT Notification(LONG* notification) = 0;
  virtual HRESULT SetNotification(LONG notification) = 0;
  virtual HRESULT IsComposite(VARIANT_BOOL* composite) = 0;
  virtual HRESULT SetIsComposite(VARIANT_BOOL composite) = 0;
  virtual HRESULT IsAttributed(VARIANT_BOOL* attributed) = 0;
  virtual HRESULT SetIsAttributed(VARIANT_BOOL attributed) = 0;
};
