// The feature classes of a dataset that holds classes (a feature dataset, a network, a topology),
// by position, ID or name, counted and enumerated (IClassContainer); and the deletion side of a
// dataset (IDeletableDataset). Class pointers handed out are new references; getters answer
// E_POINTER for a null out-pointer. Declarations only.
#pragma once

#include "interfaces/workspace.h"
#include "ole/unknown.h"

struct IGeometryClass;       // interfaces/classes.h
struct IEnumDatasetClasses;  // interfaces/enumerators.h
struct IFieldListEdit;       // interfaces/fields.h

KES_INTERFACE(IClassContainer, "a86a248a-afa3-4083-8017-a40e696a3b1a");
struct IClassContainer : IUnknown {
  // The class at `index` (from 0); E_INVALIDARG out of range.
  virtual HRESULT ClassAt(LONG index, IGeometryClass** featureClass) = 0;
  // The member class with object-class ID `classId`, or named `name`; E_INVALIDARG when none is.
  virtual HRESULT ClassByID(LONG classId, IGeometryClass** featureClass) = 0;
  virtual HRESULT ClassByName(BSTR name, IGeometryClass** featureClass) = 0;
  virtual HRESULT ClassCount(LONG* count) = 0;
  virtual HRESULT Classes(IEnumDatasetClasses** classes) = 0;
};

// The deletion side of a dataset (classes, relationship classes, networks, topologies): its
// dictionary records and stored data removed in two steps, and the deleted mark that every holder
// of the dataset reads (enumerators skip deleted members). Callers use the names; other pieces
// number the operations otherwise.
KES_INTERFACE(IDeletableDataset, "efecdb2e-3817-4da6-ac7b-b22065f6d815");
struct IDeletableDataset : IUnknown {
  // Deletes the dataset's dictionary records.
  virtual HRESULT DeleteClassRecords() = 0;
  // Drops the dataset's stored data (its table).
  virtual HRESULT DropDataset() = 0;
  // VARIANT_TRUE once the dataset is deleted. S_OK; E_POINTER.
  virtual HRESULT IsDeleted(VARIANT_BOOL* deleted) = 0;
  // Drops the rows and values the dataset keeps in memory.
  virtual HRESULT DiscardCachedRows() = 0;
  // The dataset's ID (an object class's object-class ID). S_OK; E_POINTER.
  virtual HRESULT DatasetID(LONG* id) = 0;
  // Marks the dataset deleted without touching its records.
  virtual HRESULT MarkDeleted() = 0;
};

// The version registration of a dataset. StateObject hands out the object the dataset's state lives in
// (it may answer IWorkspace); IsRegisteredAsVersioned and IsVersioned answer the registration;
// RegisterAsVersioned changes it (a database that cannot be versioned refuses VARIANT_TRUE with
// 0x80041971). Also called IDatasetLifecycleEx (the same table).
KES_INTERFACE(IDatasetLifecycle, "f25234f8-e9fe-4082-be33-661ea97bf2c7");
struct IDatasetLifecycle : IUnknown {
  virtual HRESULT StateObject(IUnknown** state) = 0;
  virtual HRESULT IsRegisteredAsVersioned(VARIANT_BOOL* registered) = 0;
  virtual HRESULT RegisterAsVersioned(VARIANT_BOOL registered) = 0;
  virtual HRESULT IsVersioned(VARIANT_BOOL* versioned) = 0;
};
using IDatasetLifecycleEx = IDatasetLifecycle;

// An optional extension object a dataset keeps for its users: SetExtension keeps the object given
// (null forgets it), Extension hands it out (S_FALSE and null when none is kept).
KES_INTERFACE(IOptionalDatasetExtension, "0ab9776e-9303-404f-ba6a-d8a2a64f3632");
struct IOptionalDatasetExtension : IUnknown {
  virtual HRESULT SetExtension(IUnknown* extension) = 0;
  virtual HRESULT Extension(IUnknown** extension) = 0;
};

struct ITopologyDataset;  // comes with the topology dataset

// Whether a feature dataset holds a geometric network: *present non-zero when it does. S_OK;
// E_POINTER for a null out-pointer.
KES_INTERFACE(IDatasetNetworks, "df8cd4ae-4fe4-4dd9-bfbc-c1cade54bd5e");
struct IDatasetNetworks : IUnknown {
  virtual HRESULT QueryNetworkPresence(LONG* present) = 0;
};

// The topologies of a feature dataset: by position among those not deleted, by name or ID, and their
// number (the dataset's GDB_Topologies rows; non-zero when it holds a topology). Topologies handed
// out are new references. The operations that make topologies and read tolerances follow these four
// and come with the feature dataset.
KES_INTERFACE(IDatasetTopologies, "080930a9-a7a3-42a8-a2b0-02926ec5ef6a");
struct IDatasetTopologies : IUnknown {
  virtual HRESULT GetTopologyByIndex(LONG index, ITopologyDataset** topology) = 0;
  virtual HRESULT GetTopologyByName(BSTR name, ITopologyDataset** topology) = 0;
  virtual HRESULT GetTopologyByID(LONG id, ITopologyDataset** topology) = 0;
  // The workspace base's QueryTopologyPresence.
  virtual HRESULT CountTopologies(LONG* count) = 0;
  // A new topology in the dataset with `clusterTolerance` (kept within the two bounds below).
  virtual HRESULT CreateTopologyInDataset(BSTR name, double clusterTolerance, LONG maxErrorCount,
                                          BSTR configurationKeyword, ITopologyDataset** topology) = 0;
  // The smallest and largest cluster tolerance of the dataset's topologies. The minimum takes two
  // consecutive slots of the table; the second answers the same as the first.
  virtual HRESULT GetMinimumClusterTolerance(double* tolerance) = 0;
  virtual HRESULT GetMinimumClusterToleranceAgain(double* tolerance) = 0;
  virtual HRESULT GetMaximumClusterTolerance(double* tolerance) = 0;
};

// A feature dataset's main interface: the operations of IDataset, then the creation of a feature
// class in the dataset. The feature datasets answer it on their IDataset table; a class hands its
// owning dataset out as it (IGeometryClass::FeatureDataset). Also called IDatasetOpener.
KES_INTERFACE(IFeatureDataset, "ac87cb26-412b-4372-a553-bba247cf6cfe");
struct IFeatureDataset : IDataset {
  // A new feature class `name` with `fields` in the dataset; the class IDs may be null (defaults).
  virtual HRESULT CreateFeatureClassInDataset(BSTR name, IFieldListEdit* fields, const GUID* instanceClassId,
                                              const GUID* extensionClassId, LONG featureType, BSTR shapeFieldName,
                                              BSTR configurationKeyword, IGeometryClass** featureClass) = 0;
};
using IDatasetOpener = IFeatureDataset;

// The intake of a feature dataset: a dataset of the same workspace taken into it. Failures of moving
// datasets into or out of a feature dataset are reported with this interface's ID.
KES_INTERFACE(IFeatureDatasetCreation, "23dd3496-461f-4ea4-b935-4e136bea26fb");
struct IFeatureDatasetCreation : IUnknown {
  virtual HRESULT AddDatasetToFeatureDataset(IDataset* dataset) = 0;
};

// What a feature dataset hears when one of its classes is renamed.
KES_INTERFACE(IFeatureDatasetRenameSink, "3f6a2d8e-91b4-4c1f-8a27-5d0c6e9b4f13");
struct IFeatureDatasetRenameSink : IUnknown {
  // The member class `oldName` is now `newName` (qualified names).
  virtual HRESULT ClassRenamed(BSTR oldName, BSTR newName) = 0;
};

struct ITextValueComponent;

// A provider's object holding a component that takes a text with a 32-bit value: what
// FeatureDatasetBase::HandTextToComponent hands a text to. The library calls only Component.
KES_INTERFACE(ITextComponentHolder, "b56d0736-90cb-4d03-bd5e-6191bbd39567");
struct ITextComponentHolder : IUnknown {
  // VARIANT_TRUE when the object holds a component. S_OK; E_POINTER.
  virtual HRESULT HasComponent(VARIANT_BOOL* has) = 0;
  // The held component (a new reference; null, with S_FALSE, when there is none). E_POINTER.
  virtual HRESULT Component(ITextValueComponent** component) = 0;
};

// The component of an ITextComponentHolder: a text and a 32-bit value, set together.
KES_INTERFACE(ITextValueComponent, "fd4b29c8-be9b-409e-8b01-622497fe73ca");
struct ITextValueComponent : IUnknown {
  // The text (a new BSTR) and the value held. S_OK; E_POINTER.
  virtual HRESULT Text(BSTR* text) = 0;
  virtual HRESULT Value(LONG* value) = 0;
  // Takes a copy of `text` (the caller keeps and frees its BSTR) with `value`.
  virtual HRESULT SetTextAndValue(BSTR text, LONG value) = 0;
};

// One schema lock as a client reads it: its type (the providers' lock modes, 1 shared and 2
// exclusive) and two texts whose meaning the provider that listed it gives (the SQLite provider:
// the class name and the geodatabase file). Every getter answers E_POINTER for a null out-pointer;
// the texts are new BSTRs owned by the caller.
KES_INTERFACE(ISchemaLockInfo, "9a42ee68-f7b2-4b99-9194-09f4b6bf8d54");
struct ISchemaLockInfo : IUnknown {
  virtual HRESULT LockType(LONG* lockType) = 0;
  virtual HRESULT FirstText(BSTR* text) = 0;
  virtual HRESULT SecondText(BSTR* text) = 0;
};

// The schema locks of a dataset, class or workspace name: a snapshot handed out entry by entry, each
// as a new ISchemaLockInfo (the protocol of interfaces/enumerators.h).
KES_INTERFACE(IEnumSchemaLockInfo, "abf86c5d-5a89-4047-a434-3bfc31e561c2");
struct IEnumSchemaLockInfo : IUnknown {
  virtual HRESULT Next(ISchemaLockInfo** info) = 0;
  virtual HRESULT Reset() = 0;
};

struct ISpatialReference;  // geometry/spatial_reference.h

// The detached description of a feature dataset (datasets/feature_dataset_info.h): its ID, spatial
// reference with its SRID, name, and the IDs and names of its member classes and networks, by
// position from 0. Out-pointers are required (E_POINTER); texts are new BSTRs owned by the caller.
KES_INTERFACE(IFeatureDatasetInfo, "dc693c80-6f07-4554-b94f-18039b5f2757");
struct IFeatureDatasetInfo : IUnknown {
  virtual HRESULT DatasetID(LONG* id) = 0;
  // S_OK with the held reference (one reference for the caller) and its SRID; S_FALSE with SRID -1
  // and null when none is held.
  virtual HRESULT SpatialReference(LONG* srid, ISpatialReference** reference) = 0;
  virtual HRESULT Name(BSTR* name) = 0;
  virtual HRESULT ClassCount(LONG* count) = 0;
  // DISP_E_BADINDEX outside 0 .. count - 1, with *id 0 and *name null.
  virtual HRESULT ClassAt(LONG index, LONG* id, BSTR* name) = 0;
  virtual HRESULT NetworkCount(LONG* count) = 0;
  virtual HRESULT NetworkAt(LONG index, LONG* id, BSTR* name) = 0;
};

// The filling side of IFeatureDatasetInfo: scalars overwrite, classes and networks append.
KES_INTERFACE(IFeatureDatasetInfoSetup, "73d34b06-ca07-4f4f-a830-1b48811bf69a");
struct IFeatureDatasetInfoSetup : IUnknown {
  virtual HRESULT SetDatasetID(LONG id) = 0;
  // Holds a copy of `reference` (made through its IDuplicable) with `srid`. S_OK; S_FALSE for null
  // (nothing held, SRID -1). A reference that cannot be copied is dropped: S_OK, nothing held.
  virtual HRESULT SetSpatialReference(LONG srid, IUnknown* reference) = 0;
  virtual HRESULT SetName(BSTR name) = 0;
  // E_INVALIDARG for an ID below 0 or a null name (nothing added).
  virtual HRESULT AddClass(LONG id, BSTR name) = 0;
  virtual HRESULT AddNetwork(LONG id, BSTR name) = 0;
};

struct IObjectClassSchema;            // interfaces/classes.h
struct IEnumObjectClass;              // interfaces/enumerators.h
struct IRelationshipClassEnumerator;  // interfaces/enumerators.h
struct IGeometricNetworkAccess;       // interfaces/network.h
struct IClassSnapshotRead;            // interfaces/class_snapshot.h
struct IImportedGeometry;             // geometry/geometry.h

// The interfaces below are a feature dataset's (datasets/feature_dataset_base.h answers them all).
// Out-pointers are required (E_POINTER) and set to null first; objects handed out are new
// references.

// Whether the dataset's spatial reference may change (always VARIANT_TRUE for a feature dataset),
// and the change itself, which the member classes follow.
KES_INTERFACE(ISpatialReferenceChange, "0045b93d-b38e-4892-8bd1-fbd9f0ad1a8e");
struct ISpatialReferenceChange : IUnknown {
  virtual HRESULT CanChangeSpatialReference(VARIANT_BOOL* can) = 0;
  virtual HRESULT ChangeDatasetSpatialReference(ISpatialReference* reference) = 0;
};

// The object classes (tables too) of a feature dataset, skipping deleted members.
KES_INTERFACE(IObjectClassContainer, "b57dac66-1601-41c1-b9e8-6127d5a08eb1");
struct IObjectClassContainer : IUnknown {
  // The first member with object-class ID `classId`; E_FAIL when none.
  virtual HRESULT ObjectClassByID(LONG classId, IObjectClassSchema** objectClass) = 0;
  // The member named `name` (qualified, compared ignoring case).
  virtual HRESULT ObjectClassByName(BSTR name, IObjectClassSchema** objectClass) = 0;
  // The members not deleted, topology tables included.
  virtual HRESULT ObjectClassCount(LONG* count) = 0;
  // A new enumerator of the dataset's object classes.
  virtual HRESULT NewObjectClassEnumerator(IEnumObjectClass** classes) = 0;
};

// The object classes of a feature dataset by position (deleted members and topology tables skipped).
KES_INTERFACE(IObjectClassByIndex, "137cd778-8989-4394-bbbd-257a1c9923b6");
struct IObjectClassByIndex : IUnknown {
  // E_INVALIDARG out of range.
  virtual HRESULT ObjectClassAt(LONG position, IObjectClassSchema** objectClass) = 0;
};

// The feature classes of a feature dataset by name or ID, topology tables included.
KES_INTERFACE(IUnfilteredClassLookup, "367ad31a-0c99-4b11-90a4-2d25995f51f6");
struct IUnfilteredClassLookup : IUnknown {
  virtual HRESULT UnfilteredClassByName(BSTR name, IGeometryClass** featureClass) = 0;
  virtual HRESULT UnfilteredClassByID(LONG classId, IGeometryClass** featureClass) = 0;
};

// The relationship classes of a feature dataset: listed, created in it (the settings are the
// workspace's relationship-class creation's, passed through unchanged) and taken into it.
KES_INTERFACE(IDatasetRelationshipClasses, "76cb0ea5-44b8-489b-80f2-ae9cfd3b3912");
struct IDatasetRelationshipClasses : IUnknown {
  virtual HRESULT GetRelationshipClasses(IRelationshipClassEnumerator** relationshipClasses) = 0;
  virtual HRESULT CreateRelationshipClassInDataset(BSTR name, IUnknown* origin, IUnknown* destination,
                                                   IPropertyCollection* settings, IUnknown** relationshipClass) = 0;
  virtual HRESULT AddRelationshipClassToDataset(IUnknown* relationshipClass) = 0;
};

// The geometric networks of a feature dataset: counted, found, created; three operations passed on
// to the workspace's IWorkspaceNetworkSupport (E_FAIL when the workspace lacks it).
KES_INTERFACE(IDatasetGeometricNetworks, "f81d2752-a8ae-401a-b983-6b726d8c6060");
struct IDatasetGeometricNetworks : IUnknown {
  virtual HRESULT NetworkCount(LONG* count) = 0;
  // The index-th network not deleted; E_INVALIDARG out of range.
  virtual HRESULT NetworkByIndex(LONG index, IGeometricNetworkAccess** network) = 0;
  virtual HRESULT NetworkByName(BSTR name, IGeometricNetworkAccess** network) = 0;
  // CreateNetworkInDataset with an empty text setting and 0 for the last setting.
  virtual HRESULT CreateNetworkInDatasetShort(BSTR name, LONG networkType, LONG setting,
                                              IGeometricNetworkAccess** network) = 0;
  virtual HRESULT ForwardNetworkOperationA(VARIANT a1) = 0;
  virtual HRESULT ForwardNetworkOperationB(VARIANT a1, VARIANT a2) = 0;
  virtual HRESULT ForwardNetworkOperationC(VARIANT a1, VARIANT a2) = 0;
  // A new geometric network (type 0 street, 1 utility) with its three logical-network settings.
  virtual HRESULT CreateNetworkInDataset(BSTR name, LONG networkType, LONG setting1, BSTR setting2, LONG setting3,
                                         IGeometricNetworkAccess** network) = 0;
};

// The upkeep of a feature dataset's member list: a member class renamed, and the members whose
// spatial reference differs from the dataset's (their names joined by ", ", and their number).
KES_INTERFACE(IDatasetMemberUpkeep, "bafe8d25-c506-43f0-a84c-a1dabe66922e");
struct IDatasetMemberUpkeep : IUnknown {
  virtual HRESULT RenameMemberClassEntry(BSTR oldName, BSTR newName) = 0;
  virtual HRESULT CheckMemberSpatialReferences(BSTR* names, LONG* count) = 0;
};

// A feature dataset described: its detached information, and the snapshot of an open member class
// (S_FALSE when no open member of that name gives one).
KES_INTERFACE(IDatasetInfoSource, "6546f482-da73-4a66-8e9d-f2af632f7bde");
struct IDatasetInfoSource : IUnknown {
  virtual HRESULT CreateDatasetInfo(IFeatureDatasetInfo** info) = 0;
  virtual HRESULT GetMemberClassSnapshot(BSTR className, IClassSnapshotRead** snapshot) = 0;
};

// What an open topology tells its feature dataset about itself, by topology ID (0x80041965 for an
// ID the dataset does not list), and a topology renamed.
KES_INTERFACE(ITopologyEntryUpdate, "ab388725-33c0-46d7-b9a1-496ab428b426");
struct ITopologyEntryUpdate : IUnknown {
  virtual HRESULT SetTopologyEntryTolerance(LONG topologyId, double tolerance) = 0;
  virtual HRESULT SetTopologyEntryMaxErrors(LONG topologyId, LONG maxErrors) = 0;
  virtual HRESULT SetTopologyEntryTrustedArea(LONG topologyId, IImportedGeometry* trustedArea) = 0;
  virtual HRESULT RenameTopologyEntry(BSTR oldName, BSTR newName) = 0;
};

struct IObjectSet;  // wendle/object_set.h

// A work list of objects filed under (key, value) pairs: the features one edit touches, keyed by
// their class ID with their object ID as value. Entries are never moved; a removed one keeps its
// place with the key -1 and lets go of its object. Add: a pair already listed (removed ones
// included) only counts once more, the object not stored; otherwise a new entry holds the object
// (null allowed). S_OK. Remove: marks the first entry of the pair removed whatever its count; E_FAIL
// when none. RemoveKey: marks every entry of the key; S_OK. Next: the live entry at or after the
// cursor (which then moves past it) as key, value and use count; S_FALSE (zeros) when none; E_POINTER for
// any null out. Reset: cursor to the start. NextGroup: the key of the first live entry and a new
// object set (CLSID_ObjectSet) of the objects of that key whose rows are not deleted (IRowSetup);
// the cursor ends after the last entry; S_FALSE (0 and null) when nothing is live; E_POINTER; the
// set's failure. Nothing is removed by NextGroup: the caller removes the key before the next group.
KES_INTERFACE(ITransformGroupAccess, "a3b4425f-3ca4-4753-a501-4b5ffdabac9e");
struct ITransformGroupAccess : IUnknown {
  virtual HRESULT Add(LONG key, LONG value, IUnknown* object) = 0;
  virtual HRESULT Remove(LONG key, LONG value) = 0;
  virtual HRESULT RemoveKey(LONG key) = 0;
  virtual HRESULT Next(LONG* key, LONG* value, LONG* useCount) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT NextGroup(LONG* key, IObjectSet** objects) = 0;
};
using ITransformGroup = ITransformGroupAccess;
