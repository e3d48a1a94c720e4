// The replica objects' interfaces: a replica (IReplica, IReplicaSetup, IReplicaContext), one dataset
// of a replica (IReplicaDataset, IReplicaDatasetSetup) and walks over them, and the replica
// description that says what a replica holds (IReplicaDescription and its dataset, filter and
// object-list interfaces). The classes Replica, ReplicaDataset and ReplicaDescription of src/editing
// answer them; the workspace base, the replica-record functions and replica generation call them.
// Methods answer their HRESULT directly and record no error information. Getters answer E_POINTER
// for a null out-pointer; texts handed out are new BSTRs (a null text stays null), interfaces carry a
// new reference (a null one stays null). One thread. Declarations only.
#pragma once

#include "ole/unknown.h"

struct IWorkspace;          // interfaces/workspace.h
struct IWorkspaceName;      // interfaces/names.h
struct INameMoniker;        // interfaces/names.h
struct IEnumNameMoniker;    // interfaces/names.h
struct IImportedGeometry;   // geometry/geometry.h
struct IObjectIdSelection;  // interfaces/selections.h
struct IReplicaDescription;
struct IEnumReplicaDataset;
struct IEnumNameMapping;

// The replica type and dataset type codes as the replication functions take them.
using vornReplicaType = LONG;
using vornDatasetType = LONG;

// Replica types: the parent-side types have no parent replica; a new replica has type 4 and the type
// 15 is refused.
inline constexpr LONG kReplicaTypeParent = 2;
inline constexpr LONG kReplicaTypeParentSecond = 8;
inline constexpr LONG kReplicaTypeNew = 4;
inline constexpr LONG kReplicaTypeRefused = 15;
inline constexpr bool IsParentReplicaType(LONG type) {
  return type == kReplicaTypeParent || type == kReplicaTypeParentSecond;
}

// A replica's read side: one GDB_Replicas row and the live objects behind it.
KES_INTERFACE(IReplica, "8c449eee-047f-4a03-98f8-1aeff001a2ac");
struct IReplica : IUnknown {
  virtual HRESULT GetID(LONG* id) = 0;  // -1 while not stored
  virtual HRESULT GetName(BSTR* name) = 0;
  virtual HRESULT GetOwner(BSTR* owner) = 0;
  virtual HRESULT GetVersion(BSTR* version) = 0;
  virtual HRESULT GetParentID(LONG* id) = 0;  // -1 for none
  virtual HRESULT GetReplicaDate(DATE* date) = 0;
  virtual HRESULT GetReplicaGuid(BSTR* guid) = 0;
  virtual HRESULT GetDescription(IReplicaDescription** description) = 0;
  // The workspace name of the other side.
  virtual HRESULT GetConnection(IWorkspaceName** name) = 0;
  virtual HRESULT GetRole(LONG* type) = 0;
  virtual HRESULT GetServiceObject(IUnknown** object) = 0;
  // The datasets the workspace selected for the replica (its description's unflagged entries).
  virtual HRESULT GetSelectedDatasets(IEnumReplicaDataset** datasets) = 0;
};

// A replica's write side. Setters answer S_OK unless said; texts are copied; interfaces are held
// with a reference (the old one released).
KES_INTERFACE(IReplicaSetup, "bb46bd35-0a41-4bfd-a22d-028a2de4193f");
struct IReplicaSetup : IUnknown {
  // Only while the ID is -1; else 0x80040203 and the ID stays.
  virtual HRESULT SetID(LONG id) = 0;
  virtual HRESULT SetName(BSTR name) = 0;
  virtual HRESULT SetOwner(BSTR owner) = 0;
  virtual HRESULT SetVersion(BSTR version) = 0;
  // E_INVALIDARG for a value other than -1 while the role is a parent-side type (nothing changes).
  virtual HRESULT SetParentID(LONG id) = 0;
  virtual HRESULT SetReplicaDate(DATE date) = 0;
  virtual HRESULT SetReplicaGuid(BSTR guid) = 0;
  virtual HRESULT SetDescription(IReplicaDescription* description) = 0;
  virtual HRESULT SetConnection(IWorkspaceName* name) = 0;
  // E_INVALIDARG for 15 (the role stays).
  virtual HRESULT SetRole(LONG type) = 0;
  virtual HRESULT SetServiceObject(IUnknown* object) = 0;
  // Every property of `other` but its ID, then its workspace (kept without a reference) and its
  // datasets. E_POINTER for null; E_NOINTERFACE when `other` has no IReplicaContext; a getter's
  // failure (nothing changes then).
  virtual HRESULT CopyFrom(IReplica* other) = 0;
  virtual HRESULT SetSelectedDatasets(IEnumReplicaDataset* datasets) = 0;
};

// The link of a replica with the workspace that holds its record; used by the workspace and by
// replica generation.
KES_INTERFACE(IReplicaContext, "c89ed803-4733-4f64-aa27-b3c9c9ed5fb2");
struct IReplicaContext : IUnknown {
  // A weak link (IWeakLink, what the workspace's replica store passes) is kept as it is;
  // any other object, a workspace, is kept with a reference. Null unlinks.
  virtual HRESULT SetWorkspace(IUnknown* workspace) = 0;
  // The workspace's IWorkspace; null (S_OK) when none is linked; E_FAIL with null when the
  // workspace of a weak link has gone.
  virtual HRESULT GetWorkspace(IWorkspace** workspace) = 0;
  // Stores the ID whatever it was.
  virtual HRESULT AssignID(LONG id) = 0;
  // All datasets of the replica.
  virtual HRESULT SetDatasets(IEnumReplicaDataset* datasets) = 0;
  virtual HRESULT GetDatasets(IEnumReplicaDataset** datasets) = 0;
};
using IReplicaWorkspaceLink = IReplicaContext;

// One dataset of a replica (a GDB_ReplicaDatasets row): its qualified name, dataset type
// (kDatasetType...), ID in its system table, owner and database in the parent geodatabase, replica.
KES_INTERFACE(IReplicaDataset, "6b12f03e-6f9b-4b00-88a2-30021462b038");
struct IReplicaDataset : IUnknown {
  virtual HRESULT GetName(BSTR* name) = 0;
  virtual HRESULT GetDatasetType(LONG* type) = 0;
  virtual HRESULT GetDatasetID(LONG* id) = 0;
  virtual HRESULT GetParentOwner(BSTR* owner) = 0;
  virtual HRESULT GetParentDB(BSTR* database) = 0;
  virtual HRESULT GetReplicaID(LONG* id) = 0;
};

// The setters of a replica dataset, in the getters' order; each stores any value. S_OK.
KES_INTERFACE(IReplicaDatasetSetup, "d5f88c15-0d42-4df6-856f-a6b18265a04f");
struct IReplicaDatasetSetup : IUnknown {
  virtual HRESULT SetName(BSTR name) = 0;
  virtual HRESULT SetDatasetType(LONG type) = 0;
  virtual HRESULT SetDatasetID(LONG id) = 0;
  virtual HRESULT SetParentOwner(BSTR owner) = 0;
  virtual HRESULT SetParentDB(BSTR database) = 0;
  virtual HRESULT SetReplicaID(LONG id) = 0;
};

// A walk over replica datasets. Next: *dataset null first; S_OK with the next one, S_FALSE at the
// end; E_POINTER. Reset: back to the first; S_OK.
KES_INTERFACE(IEnumReplicaDataset, "644ba87b-455e-4e0c-a38e-f5f1676fbcb5");
struct IEnumReplicaDataset : IUnknown {
  virtual HRESULT Next(IReplicaDataset** dataset) = 0;
  virtual HRESULT Reset() = 0;
};

// What a replica holds: the dataset names asked for and one entry per dataset that follows from them.
// Indexed operations answer E_INVALIDARG for an index outside 0 .. count - 1 (nothing changes), then
// E_POINTER for a null out-pointer.
KES_INTERFACE(IReplicaDescription, "d3817120-549c-4b5a-b365-4b6e9e70b7d2");
struct IReplicaDescription : IUnknown {
  // Fills the entries from the names asked for in the workspace named `workspaceName`.
  virtual HRESULT Init(IEnumNameMoniker* names, INameMoniker* workspaceName, VARIANT_BOOL allowExisting,
                       LONG buildMode) = 0;
  virtual HRESULT GetInputNames(IEnumNameMoniker** names) = 0;
  virtual HRESULT GetDatasetCount(LONG* count) = 0;
  virtual HRESULT GetDatasetName(LONG index, INameMoniker** name) = 0;
  // An excluded entry is left out of the persisted form.
  virtual HRESULT SetDatasetExcluded(LONG index, VARIANT_BOOL excluded) = 0;
  virtual HRESULT GetDatasetExcluded(LONG index, VARIANT_BOOL* excluded) = 0;
  // E_NOTIMPL for 1 (nothing changes). A new description holds 2.
  virtual HRESULT SetKindCode(LONG code) = 0;
  virtual HRESULT GetKindCode(LONG* code) = 0;
  // The entry of a dataset name (same text ignoring case, same dataset type): S_OK and its index;
  // S_FALSE and -1 when none, or for a null name or one without IDatasetMoniker.
  virtual HRESULT FindDataset(INameMoniker* name, LONG* index) = 0;
  virtual HRESULT AddDatasetNames(IEnumNameMoniker* names) = 0;
  // The flag that splits the entries into two groups for the workspace's dataset walks.
  virtual HRESULT SetDatasetFlag(LONG index, VARIANT_BOOL flag) = 0;
  virtual HRESULT GetDatasetFlag(LONG index, VARIANT_BOOL* flag) = 0;
};

// The description's settings and its look-ups by dataset ID and by name.
KES_INTERFACE(IReplicaDescriptionDatasets, "94491c42-481c-43c7-af54-d28dc4b034df");
struct IReplicaDescriptionDatasets : IUnknown {
  virtual HRESULT GetExpandedNames(IUnknown** names) = 0;
  virtual HRESULT SetOption1(VARIANT_BOOL option) = 0;
  virtual HRESULT GetOption1(VARIANT_BOOL* option) = 0;
  virtual HRESULT SetDatasetID(LONG index, LONG id) = 0;
  virtual HRESULT GetDatasetID(LONG index, LONG* id) = 0;
  // The first entry with that dataset ID and dataset type: S_OK and its index; S_FALSE and -1.
  virtual HRESULT FindDatasetByID(LONG id, LONG datasetType, LONG* index) = 0;
  // The first entry of that dataset type whose name equals `name` ignoring case: as FindDatasetByID.
  virtual HRESULT FindDatasetByName(BSTR name, LONG datasetType, LONG* index) = 0;
  virtual HRESULT GetAllowExisting(VARIANT_BOOL* allow) = 0;
  virtual HRESULT GetWorkspaceName(INameMoniker** name) = 0;
  virtual HRESULT SetOption2(VARIANT_BOOL option) = 0;
  virtual HRESULT GetOption2(VARIANT_BOOL* option) = 0;
};
using IReplicaDatasetIndex = IReplicaDescriptionDatasets;

// The filter geometry and each entry's row filter: getters.
KES_INTERFACE(IReplicaDatasetFilter, "54961fbd-2c04-4e17-b3a5-89324d84844a");
struct IReplicaDatasetFilter : IUnknown {
  virtual HRESULT GetFilterGeometry(IImportedGeometry** geometry) = 0;
  virtual HRESULT GetGeometryRelation(LONG* relation) = 0;
  virtual HRESULT GetRowFlag(LONG index, VARIANT_BOOL* flag) = 0;
  virtual HRESULT GetUseSelection(LONG index, VARIANT_BOOL* use) = 0;
  virtual HRESULT GetUseWhereClause(LONG index, VARIANT_BOOL* use) = 0;
  // The entry's selection, built from the IDs read from a stream on first use: S_OK (null when the
  // entry has none); S_FALSE with null when the IDs read were none; the failure of opening the
  // dataset or of selecting (the entry keeps no selection).
  virtual HRESULT GetSelection(LONG index, IObjectIdSelection** selection) = 0;
  virtual HRESULT GetWhereClause(LONG index, BSTR* whereClause) = 0;
  // 2: the row filter is persisted; 0: it is not.
  virtual HRESULT GetRowFilterMode(LONG index, LONG* mode) = 0;
};

// The setters beside IReplicaDatasetFilter's getters, in their order.
KES_INTERFACE(IReplicaDatasetFilterSetup, "cd74422c-94d4-4ddf-afe8-9c77dd6c0606");
struct IReplicaDatasetFilterSetup : IUnknown {
  virtual HRESULT SetFilterGeometry(IImportedGeometry* geometry) = 0;
  virtual HRESULT SetGeometryRelation(LONG relation) = 0;
  virtual HRESULT SetRowFlag(LONG index, VARIANT_BOOL flag) = 0;
  virtual HRESULT SetUseSelection(LONG index, VARIANT_BOOL use) = 0;
  virtual HRESULT SetUseWhereClause(LONG index, VARIANT_BOOL use) = 0;
  virtual HRESULT SetSelection(LONG index, IObjectIdSelection* selection) = 0;
  virtual HRESULT SetWhereClause(LONG index, BSTR whereClause) = 0;
  virtual HRESULT SetRowFilterMode(LONG index, LONG mode) = 0;
};

// The key of an object of a description's object list: tells whether it equals another key.
KES_INTERFACE(IReplicaObjectKey, "93278f5c-d156-42c7-ac0b-5f7dee06ac96");
struct IReplicaObjectKey : IUnknown {
  virtual HRESULT IsEqual(IReplicaObjectKey* other, VARIANT_BOOL* equal) = 0;
};

// An object that can join a description's object list: it answers its key (and persists itself
// through IPersistStream).
KES_INTERFACE(IReplicaKeyedObject, "e9d28bbd-19f3-43a7-9b34-571afabb7019");
struct IReplicaKeyedObject : IUnknown {
  virtual HRESULT GetKey(IReplicaObjectKey** key) = 0;
};

// The description's keyed list of further objects.
KES_INTERFACE(IReplicaDescriptionObjects, "29c1e5d4-8d4c-4948-a1a8-3f13701337f7");
struct IReplicaDescriptionObjects : IUnknown {
  // The first object whose key equals `key`: S_OK and its index; S_FALSE and -1. E_POINTER.
  virtual HRESULT FindObject(IReplicaObjectKey* key, LONG* index) = 0;
  virtual HRESULT GetObjectCount(LONG* count) = 0;
  // E_POINTER; E_FAIL for an index outside the list.
  virtual HRESULT GetObject(LONG index, IUnknown** object) = 0;
  // Appends `object` (IReplicaKeyedObject): S_OK; S_FALSE when an object of an equal key is listed;
  // E_POINTER for null; E_NOINTERFACE when the object has no key.
  virtual HRESULT AddObject(IUnknown* object) = 0;
  // Takes out the first object of an equal key: S_OK; S_FALSE when none.
  virtual HRESULT RemoveObject(IReplicaObjectKey* key) = 0;
};

// One item of a name mapping that a replication or data-transfer client supplies: a source dataset's
// name object, the name its copy takes, and the mappings of its members. Only operations 1, 3 and 7
// are called; the others are the client's.
KES_INTERFACE(INameMapping, "f4744e03-3e0a-405b-b403-a3f8c5e82b5f");
struct INameMapping : IUnknown {
  // The source name object (an INameMoniker when it names a dataset).
  virtual HRESULT GetSourceName(IUnknown** name) = 0;
  virtual HRESULT MappingOperation2() = 0;
  // The target name text.
  virtual HRESULT GetTargetName(BSTR* name) = 0;
  virtual HRESULT MappingOperation4() = 0;
  virtual HRESULT MappingOperation5() = 0;
  virtual HRESULT MappingOperation6() = 0;
  // The mappings of the item's members; null when it has none.
  virtual HRESULT GetChildMappings(IEnumNameMapping** children) = 0;
};

// A walk over name mappings. Next: S_OK with the next item, S_FALSE at the end. Reset: S_OK.
KES_INTERFACE(IEnumNameMapping, "5ead1221-a7a0-4f6d-94af-18649ac0e6e1");
struct IEnumNameMapping : IUnknown {
  virtual HRESULT Next(INameMapping** mapping) = 0;
  virtual HRESULT Reset() = 0;
};
