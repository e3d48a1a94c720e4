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

// A workspace name that also converts its connection properties to and from a connection string
// through its factory (the operations of IWorkspaceName first, on the same table). Get: *text null
// first; E_FAIL without a factory offering IWorkspaceFactoryConnectionString; else the factory's
// answer for the held properties (null when none are held). Put: E_POINTER for null; E_FAIL as
// above; the held properties are dropped and the factory's answer for `text` becomes them.
KES_INTERFACE(IWorkspaceConnectionString, "3af1a891-5820-42b6-bece-928e620fd905");
struct IWorkspaceConnectionString : IWorkspaceName {
  virtual HRESULT ConnectionString(BSTR* text) = 0;
  virtual HRESULT SetConnectionString(BSTR text) = 0;
};
using IWorkspaceNameConnection = IWorkspaceConnectionString;

// The action a factory may offer for a workspace name. Act: E_UNEXPECTED without a factory,
// 0x80040203 when the factory offers no IWorkspaceFactoryNameAction, else its answer. CanAct:
// VARIANT_TRUE when it offers it; S_OK; E_POINTER.
KES_INTERFACE(IWorkspaceNameAction, "af409756-9bc2-4d0d-ab59-b42ede17b900");
struct IWorkspaceNameAction : IUnknown {
  virtual HRESULT Act() = 0;
  virtual HRESULT CanAct(VARIANT_BOOL* can) = 0;
};

// Points a workspace name at a replacement workspace: when the name equals the old workspace's
// name object, it takes the new one's connection properties. S_OK (also when unequal: nothing
// changes); E_POINTER for a null argument; the failures of reaching the old workspace's name.
KES_INTERFACE(IWorkspaceRetarget, "c2545c90-8990-4e2c-b96e-792b4c9bf5f7");
struct IWorkspaceRetarget : IUnknown {
  virtual HRESULT Retarget(IDataset* oldWorkspace, IDataset* newWorkspace) = 0;
};

struct IQueryDefinition;  // interfaces/tables.h

// The query of a query name: its own copy of a query definition, and how the query table forms its
// row IDs: from the key field or fields (PrimaryKey, a comma list) or by numbering its rows itself
// (GenerateIDs). Gets answer E_POINTER for a null out-pointer. SetQueryDefinition holds a copy made
// through the definition's IDuplicable (none when it cannot be copied; null clears); always S_OK.
KES_INTERFACE(IQueryNameDefinition, "1d73ea37-5619-4eef-a26f-bfe06f23439e");
struct IQueryNameDefinition : IUnknown {
  virtual HRESULT QueryDefinition(IQueryDefinition** query) = 0;
  virtual HRESULT SetQueryDefinition(IQueryDefinition* query) = 0;
  virtual HRESULT SetGenerateIDs(VARIANT_BOOL generate) = 0;
  virtual HRESULT GenerateIDs(VARIANT_BOOL* generate) = 0;
  virtual HRESULT SetPrimaryKey(BSTR fields) = 0;
  virtual HRESULT PrimaryKey(BSTR* fields) = 0;
};

// The same table under a second interface ID, which query names answer too.
KES_INTERFACE(IQueryNameDefinition2, "fabc01f3-ece2-4b49-a342-e61acc318b10");
struct IQueryNameDefinition2 : IQueryNameDefinition {};

// A provider factory's connection strings: properties written as a text and read back.
KES_INTERFACE(IWorkspaceFactoryConnectionString, "94585e4a-82aa-42c4-8eab-077a7e00c47b");
struct IWorkspaceFactoryConnectionString : IUnknown {
  virtual HRESULT ToConnectionString(IPropertyCollection* properties, BSTR* text) = 0;
  virtual HRESULT FromConnectionString(BSTR text, IPropertyCollection** properties) = 0;
};

// An action a provider factory offers for a workspace name (optional).
KES_INTERFACE(IWorkspaceFactoryNameAction, "30dd04d1-c877-45dc-8fc7-1768343ad9f4");
struct IWorkspaceFactoryNameAction : IUnknown {
  virtual HRESULT ActOnName(IWorkspaceName* name) = 0;
};

// The connection of an opened workspace: the key that tells it apart from other workspaces,
// the test of a key (VARIANT_TRUE when it names this workspace) and the path a name opened by
// connection properties hands it. The reserved slots keep the places of operations no caller uses.
KES_INTERFACE(IWorkspaceConnection, "ae736848-a135-4157-bacb-81ad9ffecd66");
struct IWorkspaceConnection : IUnknown {
  virtual HRESULT ConnectionKey(VARIANT* key) = 0;
  virtual HRESULT Reserved2() = 0;
  virtual HRESULT Reserved3() = 0;
  virtual HRESULT Reserved4() = 0;
  virtual HRESULT MatchesKey(VARIANT key, VARIANT_BOOL* matches) = 0;
  virtual HRESULT Reserved6() = 0;
  virtual HRESULT Reserved7() = 0;
  virtual HRESULT SetPath(BSTR path) = 0;
};

// Name services some workspaces offer for the names of their datasets; the values are the
// workspace's own and are passed through unchanged.
KES_INTERFACE(IWorkspaceNameServices, "a1e64c44-fc5b-423f-a096-fc693732b30f");
struct IWorkspaceNameServices : IUnknown {
  virtual HRESULT ApplyNameValues(IDatasetMoniker* name, VARIANT first, VARIANT second, VARIANT third) = 0;
  virtual HRESULT ApplyNamePair(IDatasetMoniker* name, VARIANT first, VARIANT second) = 0;
  virtual HRESULT NameValue(IDatasetMoniker* name, VARIANT* value) = 0;
};

// The same services on a dataset name: each operation opens the name's workspace and calls the
// IWorkspaceNameServices operation beside it, the name first; answered only by names whose workspace
// offered IWorkspaceNameServices at the first request for this interface.
KES_INTERFACE(IDatasetNameServices, "5c3c6b82-10d8-4df9-b1cc-fe03ab001f95");
struct IDatasetNameServices : IUnknown {
  virtual HRESULT NameValue(VARIANT* value) = 0;                                    // its NameValue
  virtual HRESULT ApplyNameValues(VARIANT first, VARIANT second, VARIANT third) = 0;  // its ApplyNameValues
  virtual HRESULT ApplyNamePair(VARIANT first, VARIANT second) = 0;                 // its ApplyNamePair
};

// Marks a name of a table or feature class; no operations.
KES_INTERFACE(IClassNameMarker, "aabc4ce7-ef3d-4cbe-9e6d-1146f9b0a402");
struct IClassNameMarker : IUnknown {};

// The object-class ID of the named class, looked up once through its workspace and then cached.
// S_OK (-1 for a class the dictionary does not know); E_POINTER; E_FAIL without a workspace name;
// the failure of opening the workspace or of the look-up (nothing cached then).
KES_INTERFACE(IObjectClassIDQuery, "7b61826d-6d5c-4310-9eea-c476fe9cfb28");
struct IObjectClassIDQuery : IUnknown {
  virtual HRESULT ObjectClassID(LONG* id) = 0;
};

// Sets the cached object-class ID of a class name. S_OK; E_INVALIDARG below -1 (nothing changes).
KES_INTERFACE(IObjectClassIDAssign, "fc40e63e-02f9-4ebe-9733-12adafa412c1");
struct IObjectClassIDAssign : IUnknown {
  virtual HRESULT SetObjectClassID(LONG id) = 0;
};

// Five values a catalog enumerator attaches to a class name: three by index (0 to 2; other
// indexes are ignored by the put and read as 0), a fourth and a fifth. All S_OK; the getters do not
// test their out-pointer. Answered only while the name's workspace skips its system tables.
KES_INTERFACE(ICatalogClassInfo, "85c3dcc5-422b-4198-9a97-3e6b94aef162");
struct ICatalogClassInfo : IUnknown {
  virtual HRESULT SetValueAt(LONG index, LONG value) = 0;
  virtual HRESULT ValueAt(LONG index, LONG* value) = 0;
  virtual HRESULT SetFourthValue(LONG value) = 0;
  virtual HRESULT FourthValue(LONG* value) = 0;
  virtual HRESULT SetFifthValue(LONG value) = 0;
  virtual HRESULT FifthValue(LONG* value) = 0;
};

// A walk over dataset name objects (the member names of a feature dataset, the datasets of a
// workspace as names), with the protocol of interfaces/enumerators.h.
KES_INTERFACE(IDatasetMonikerEnumerator, "628f1732-e32c-493e-ae6a-2d58ba6691ef");
struct IDatasetMonikerEnumerator : IUnknown {
  virtual HRESULT Next(IDatasetMoniker** name) = 0;
  virtual HRESULT Reset() = 0;
};

// The names of a feature dataset's members, on its name object: each operation asks the name's
// workspace for one list of names (*names null first; E_POINTER), passing the operation's number
// (1 to 4) to IWorkspaceObjectCache::EnumFeatureDatasetMembers. The lists are the provider's: the
// operations are named after the members a provider is expected to list (the third is a list the
// dataset's MemberNames does not use). S_OK; E_FAIL without a workspace name or when the workspace
// keeps no member lists; the failure of opening the workspace or of its list.
KES_INTERFACE(IFeatureDatasetNameContents, "6534dcff-2ee0-48d5-be21-71e148ee6ca0");
struct IFeatureDatasetNameContents : IUnknown {
  virtual HRESULT FeatureClassNames(IDatasetMonikerEnumerator** names) = 0;
  virtual HRESULT NetworkNames(IDatasetMonikerEnumerator** names) = 0;
  virtual HRESULT OtherMemberNames(IDatasetMonikerEnumerator** names) = 0;
  virtual HRESULT RelationshipClassNames(IDatasetMonikerEnumerator** names) = 0;
};

// The same with the topologies' names: S_OK and null when the workspace lists no topologies.
KES_INTERFACE(IFeatureDatasetNameContentsEx, "c083a941-56c9-4602-a3f8-538a4ec3c2fe");
struct IFeatureDatasetNameContentsEx : IFeatureDatasetNameContents {
  virtual HRESULT TopologyNames(IDatasetMonikerEnumerator** names) = 0;
};

// Two settings of a feature dataset's name that the name enumerators use: the category given to
// its members' names and the listing flag (VARIANT_TRUE: a catalog enumerator lists only this
// name). Gets: E_POINTER for a null out-pointer. The flag is set only by exactly VARIANT_TRUE.
KES_INTERFACE(IFeatureDatasetNameInfo, "b734eba0-08f1-4991-abba-2a20a942efe1");
struct IFeatureDatasetNameInfo : IUnknown {
  virtual HRESULT MemberCategory(BSTR* category) = 0;
  virtual HRESULT SetMemberCategory(BSTR category) = 0;
  virtual HRESULT ListsItself(VARIANT_BOOL* lists) = 0;
  virtual HRESULT SetListsItself(VARIANT_BOOL lists) = 0;
};

// The names of the topologies in a feature dataset, which some workspaces list (the feature
// dataset given by its name object).
KES_INTERFACE(IWorkspaceTopologyNames, "db3b6ca9-2ff2-4a88-966d-a0e6a64d4855");
struct IWorkspaceTopologyNames : IUnknown {
  virtual HRESULT TopologyNames(IDatasetMoniker* featureDatasetName, IDatasetMonikerEnumerator** names) = 0;
};

// A list of open workspaces found again by a key (a provider's factory hands out the workspace it
// has open instead of opening a second one). Entries hold no reference: each workspace leaves the
// list (Remove) before it goes. Add: E_FAIL for null or an object without IWorkspaceConnection;
// the same workspace may be listed twice. Remove: takes out the entry of that very workspace (COM
// identity); E_FAIL for null or a workspace not listed. Find: *workspace null first; the entry
// added first among those whose IWorkspaceConnection::MatchesKey answers exactly VARIANT_TRUE, as
// IWorkspace (the query's answer); S_FALSE when none matches (or a matching call fails); E_POINTER.
KES_INTERFACE(IWorkspaceCache, "d3757672-32bf-4c9a-93eb-d6679dcf7e90");
struct IWorkspaceCache : IUnknown {
  virtual HRESULT Add(IUnknown* workspace) = 0;
  virtual HRESULT Remove(IUnknown* workspace) = 0;
  virtual HRESULT Find(VARIANT key, IWorkspace** workspace) = 0;
};

// The topology part of a topology's name object: the feature-class names of the topology's own
// tables (its dirty areas, and its errors by geometry type 1 point, 3 polyline, 4 polygon), made anew
// on each request in the name's workspace; and the name of the feature dataset that holds the
// topology (null when none, still S_OK), whose change also changes the name's workspace name (null
// clears both). Out-pointers: E_POINTER for null.
KES_INTERFACE(ITopologyMoniker, "5d05c1ea-6985-4d3b-953b-1646fa223b08");
struct ITopologyMoniker : IUnknown {
  virtual HRESULT DirtyAreaClassName(INameMoniker** name) = 0;
  virtual HRESULT ErrorClassName(LONG geometryType, INameMoniker** name) = 0;
  virtual HRESULT FeatureDatasetName(IDatasetMoniker** name) = 0;
  virtual HRESULT SetFeatureDatasetName(IDatasetMoniker* name) = 0;
};

// The GDB_Topologies ID a topology's name carries (-1 until set; any value is taken).
KES_INTERFACE(ITopologyIDHolder, "19557a28-e041-4b36-a4ba-db724df50010");
struct ITopologyIDHolder : IUnknown {
  virtual HRESULT SetTopologyID(LONG id) = 0;
  virtual HRESULT TopologyID(LONG* id) = 0;
};

// Answered by names that can follow their data to another workspace: the name is pointed at
// `newWorkspace` when it refers to `oldWorkspace` (S_OK), else left alone (S_FALSE).
KES_INTERFACE(INameRepoint, "bc8c5811-ee15-427b-b823-9cd3e808440e");
struct INameRepoint : IUnknown {
  virtual HRESULT Repoint(IWorkspace* oldWorkspace, IWorkspace* newWorkspace) = 0;
};
