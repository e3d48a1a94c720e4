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
