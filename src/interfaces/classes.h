// The object-class interfaces that the lower subsystems call on a class: IGeometryClass, the class
// table of feature classes (tables do not answer it, so asking for it tells the two apart);
// IClassSearchImpl, the class's own search beneath its caches; ISpatialExtentSource, the class's
// spatial reference and extent; INameListHolder, a list of names the class keeps as one text; and
// IClassRelationshipList, the relationship classes the class takes part in, by role.
// The object-class base of the library and the classes derived from it answer them; the schema
// values (spatial cache, cursors, selections, sorting) and the dictionary call them with a class in
// hand. Texts handed out are new BSTRs the caller frees, interface pointers new references;
// getters answer E_POINTER for a null out-pointer. A class is used by one thread at a time.
// Declarations only.
#pragma once

#include "ole/unknown.h"
#include "ole/variant.h"

struct IFieldList;           // interfaces/fields.h
struct IFieldDefinition;     // interfaces/fields.h
struct IIndexDefinition;     // interfaces/fields.h
struct IIndexList;           // interfaces/fields.h
struct IPropertyCollection;  // interfaces/properties.h
struct IRowFilter;           // interfaces/filters.h
struct IRowCursor;           // interfaces/tables.h
struct IFeatureRowCursor;    // interfaces/tables.h
struct IFeatureRow;          // interfaces/rows.h
struct IStoredRow;           // interfaces/rows.h
struct IRowTable;            // interfaces/tables.h
struct IObjectRow;           // interfaces/rows.h
struct IRowValues;           // interfaces/rows.h
struct IObjectSet;           // wendle/object_set.h
struct IObjectSetByClass;    // interfaces/idsets.h
struct IImportedGeometry;    // geometry/geometry.h
struct IPointCoords;         // geometry/points.h
struct IValidationRule;      // interfaces/rules.h
struct IRuleEnumerator;      // interfaces/enumerators.h
// The validation-rule enumerators are the rule enumerators (ArrayEnumerator<IRuleEnumerator>).
using IEnumValidationRule = IRuleEnumerator;
struct IEnumSchemaLockInfo;  // the schema-lock enumerators (interfaces/datasets.h)
struct IClassSnapshotRead;   // the class snapshots
struct IWorkspace;           // interfaces/workspace.h
struct IObjectIdSelection;   // interfaces/selections.h
struct ISpatialReference;    // geometry/spatial_reference.h
struct IImportedShape;       // geometry/envelope.h
struct IUID;                 // wendle/uid.h
struct IAttributeDomain;     // interfaces/domains.h
struct IRelationshipClassEnumerator;  // interfaces/enumerators.h
struct IRelationshipClassAccess;      // interfaces/relationships.h

// The role an object class takes in a relationship class, as RelationshipClasses and the class's
// relationship-class list ask for it: any role, origin, destination.
inline constexpr LONG kRelationshipRoleAny = 1;
inline constexpr LONG kRelationshipRoleOrigin = 2;
inline constexpr LONG kRelationshipRoleDestination = 3;

// The class table of an object class. Its first thirteen operations are those of IRowTable
// (interfaces/tables.h) in the same order, answered alike; the class's own operations follow.
KES_INTERFACE(IObjectClassSchema, "c3190f82-9853-49b0-970a-db02675c5357");
struct IObjectClassSchema : IUnknown {
  // As IRowTable.
  virtual HRESULT FindField(BSTR name, LONG* position) = 0;
  virtual HRESULT Fields(IFieldList** fields) = 0;
  virtual HRESULT Indexes(IIndexList** indexes) = 0;
  virtual HRESULT AddField(IFieldDefinition* field) = 0;
  virtual HRESULT DeleteField(IFieldDefinition* field) = 0;
  virtual HRESULT AddIndex(IIndexDefinition* index) = 0;
  virtual HRESULT DeleteIndex(IIndexDefinition* index) = 0;
  virtual HRESULT HasOID(VARIANT_BOOL* has) = 0;
  virtual HRESULT OIDFieldName(BSTR* name) = 0;
  virtual HRESULT ClassID(IUID** classId) = 0;
  virtual HRESULT ExtensionClassID(IUID** classId) = 0;
  virtual HRESULT Extension(IUnknown** extension) = 0;
  virtual HRESULT ExtensionProperties(IPropertyCollection** properties) = 0;
  // The class's ID in the dictionary.
  virtual HRESULT ObjectClassID(LONG* classId) = 0;
  // The relationship classes in which the class takes `role` (kRelationshipRole*).
  virtual HRESULT RelationshipClasses(LONG role, IRelationshipClassEnumerator** enumerator) = 0;
  // The alias name, or the name when the class has none.
  virtual HRESULT AliasName(BSTR* name) = 0;
};
using IObjectClass = IObjectClassSchema;

// The class table of a feature class: the object-class operations, then the feature class's own.
// Tables do not answer it, so asking for it tells the two apart.
KES_INTERFACE(IGeometryClass, "239fe494-adde-46d6-9496-9e07a9b18d60");
struct IGeometryClass : IObjectClassSchema {
  // The geometry type of the shape field; the feature type of the class.
  virtual HRESULT ShapeType(LONG* type) = 0;
  virtual HRESULT FeatureType(LONG* type) = 0;
  // The name of the shape field. S_OK; E_POINTER.
  virtual HRESULT ShapeFieldName(BSTR* name) = 0;
  // The area and length fields; S_FALSE and null when the class has none.
  virtual HRESULT AreaField(IFieldDefinition** field) = 0;
  virtual HRESULT LengthField(IFieldDefinition** field) = 0;
  // The feature dataset holding the class, or null.
  virtual HRESULT FeatureDataset(IUnknown** dataset) = 0;
  // The row operations of IRowTable on features.
  virtual HRESULT CreateFeature(IFeatureRow** feature) = 0;
  virtual HRESULT GetFeature(LONG oid, IFeatureRow** feature) = 0;
  virtual HRESULT GetFeatures(VARIANT oids, VARIANT_BOOL recycling, IFeatureRowCursor** cursor) = 0;
  // The class's ID as a feature class.
  virtual HRESULT FeatureClassID(LONG* classId) = 0;
  virtual HRESULT CreateFeatureBuffer(IUnknown** buffer) = 0;
  virtual HRESULT FeatureCount(IRowFilter* filter, LONG* count) = 0;
  // The class's Search with the same arguments, as a feature cursor. *cursor is null first; the
  // search's failure is returned.
  virtual HRESULT SearchFeatures(IRowFilter* filter, VARIANT_BOOL recycling, IFeatureRowCursor** cursor) = 0;
  virtual HRESULT UpdateFeatures(IRowFilter* filter, VARIANT_BOOL recycling, IFeatureRowCursor** cursor) = 0;
  virtual HRESULT InsertFeatures(VARIANT_BOOL useBuffering, IFeatureRowCursor** cursor) = 0;
  virtual HRESULT Select(IRowFilter* filter, LONG selectionType, LONG option, IWorkspace* workspace,
                         IObjectIdSelection** selection) = 0;
};

// The class table of a network feature class (feature types 7 to 10): IGeometryClass, then the
// network operations. One table with IGeometryClass and IObjectClassSchema; only network feature
// classes answer its ID.
KES_INTERFACE(INetworkFeatureClass, "ec751cc5-c460-4fde-8df1-8ceff4828dc4");
struct INetworkFeatureClass : IGeometryClass {
  // The geometric network of the class, or null.
  virtual HRESULT GeometricNetwork(IUnknown** network) = 0;
  // The weight ID associated with the field at `fieldIndex`: S_OK, or S_FALSE with -1 for none.
  virtual HRESULT WeightIdOfField(LONG fieldIndex, LONG* weightId) = 0;
  virtual HRESULT AncillaryRole(LONG* role) = 0;
};

// The class's own search, beneath its caches: flushes the rows the class holds back, then searches
// the storage.
KES_INTERFACE(IClassSearchImpl, "6e170d18-6a9d-4bff-899c-bf12c526be7e");
struct IClassSearchImpl : IUnknown {
  // A forward cursor over the rows `filter` selects. E_POINTER; the flush's or the search's failure.
  virtual HRESULT SearchStorage(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) = 0;
  // VARIANT_TRUE when the class's spatial cache is filled (FALSE without one).
  virtual HRESULT SpatialCacheFilled(VARIANT_BOOL* filled) = 0;
  // Reads the features of `oids` (VT_ARRAY|VT_I4) into the spatial cache.
  virtual HRESULT LoadFeaturesIntoCache(VARIANT oids) = 0;
};

// The spatial reference and extent of a feature class.
KES_INTERFACE(ISpatialExtentSource, "2ac21132-8de0-41d1-b7b4-7d80cb1c784f");
struct ISpatialExtentSource : IUnknown {
  // The class's spatial reference, or null when it has none. S_OK; E_POINTER.
  virtual HRESULT SpatialReference(ISpatialReference** reference) = 0;
  // The class's extent as a new envelope. S_OK; E_POINTER.
  virtual HRESULT Extent(IImportedShape** extent) = 0;
};

// The class's own row input and output, beneath its public table operations: the reference kept
// for the derived class, the default row paths and the derived class's cursors. Its operations
// carry names of their own, as the class answers IRowTable's same-shaped ones otherwise.
KES_INTERFACE(IClassRowIO, "0d16029f-5a9f-497f-b42d-6a54652c8dec");
struct IClassRowIO : IUnknown {
  // A reference kept for the derived class (null when none); replaces it.
  virtual HRESULT DerivedClassReference(IUnknown** reference) = 0;
  virtual HRESULT SetDerivedClassReference(IUnknown* reference) = 0;
  // The default paths of CreateRow and GetRow.
  virtual HRESULT CreateRowDirect(IStoredRow** row) = 0;
  virtual HRESULT GetRowDirect(LONG oid, IStoredRow** row) = 0;
  // The direct write paths: one row through an update cursor, a set in batches, and their deletes.
  virtual HRESULT StoreRowDirect(IStoredRow* row) = 0;
  virtual HRESULT StoreSetDirect(IObjectSet* rows) = 0;
  virtual HRESULT DeleteRowDirect(IStoredRow* row) = 0;
  virtual HRESULT DeleteSetDirect(IObjectSet* rows) = 0;
  // Writes `buffer` into, or deletes, every row `filter` selects, row by row.
  virtual HRESULT UpdateSearchedRowsDirect(IRowFilter* filter, IRowValues* buffer) = 0;
  virtual HRESULT DeleteSearchedRowsDirect(IRowFilter* filter) = 0;
  // The class's own row count, search, update cursor and insert cursor, as IRowTable's (without the
  // flush of held-back rows that the public operations do first); the derived class's.
  virtual HRESULT StorageRowCount(IRowFilter* filter, LONG* count) = 0;
  virtual HRESULT StorageSearch(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) = 0;
  virtual HRESULT StorageUpdate(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) = 0;
  virtual HRESULT StorageInsert(VARIANT_BOOL useBuffering, IRowCursor** cursor) = 0;
};

// A comma-separated list of names kept by an object class, read and replaced as one text (the
// dictionary's ReplaceNameInList renames one name in it).
KES_INTERFACE(INameListHolder, "df0858cb-773f-4a79-b176-1eef0eabeecb");
struct INameListHolder : IUnknown {
  // The list as a new BSTR.
  virtual HRESULT NameListText(BSTR* text) = 0;
  // Replaces the list by `text`.
  virtual HRESULT SetNameListText(BSTR text) = 0;
};

// The subtypes of a class as pairs of code and name, over a copy taken when it was made: later
// changes of the class do not reach it. Next: E_POINTER when either out-pointer is null; S_OK with
// the next code and a new BSTR of its name; at the end code 0, name null and S_FALSE. Reset: back to
// the first pair, S_OK.
KES_INTERFACE(ISubtypeCodeEnumerator, "c9b6a95e-c0bd-4d78-86a3-1dec06db2836");
struct ISubtypeCodeEnumerator : IUnknown {
  // The next code and a copy of its name: S_OK; at the end code 0, name null and S_FALSE. E_POINTER
  // for a null out-pointer.
  virtual HRESULT Next(LONG* code, BSTR* name) = 0;
  virtual HRESULT Reset() = 0;
};

// The subtypes of a class: its subtype field, the subtypes' codes and names, and the default values
// and domains each subtype gives the class's fields.
KES_INTERFACE(IClassSubtypes, "65844532-0c28-4062-88ab-95210bfde536");
struct IClassSubtypes : IUnknown {
  // VARIANT_TRUE and S_OK when the class has a subtype field, else VARIANT_FALSE and S_FALSE.
  virtual HRESULT HasSubtype(VARIANT_BOOL* has) = 0;
  virtual HRESULT DefaultSubtypeCode(LONG* code) = 0;
  virtual HRESULT SetDefaultSubtypeCode(LONG code) = 0;
  // The default value and the domain of field `fieldName` in subtype `subtype`.
  virtual HRESULT DefaultValue(LONG subtype, BSTR fieldName, VARIANT* value) = 0;
  virtual HRESULT SetDefaultValue(LONG subtype, BSTR fieldName, VARIANT value) = 0;
  virtual HRESULT Domain(LONG subtype, BSTR fieldName, IAttributeDomain** domain) = 0;
  virtual HRESULT SetDomain(LONG subtype, BSTR fieldName, IAttributeDomain* domain) = 0;
  // The subtype field's name: S_OK with a copy (possibly empty), S_FALSE with *name untouched when
  // the class holds none.
  virtual HRESULT SubtypeFieldName(BSTR* name) = 0;
  // Sets the subtype field; a null or empty name clears it.
  virtual HRESULT SetSubtypeFieldName(BSTR name) = 0;
  // The subtype field's position: S_OK, or -1 and S_FALSE when the class has no subtypes.
  virtual HRESULT SubtypeFieldIndex(LONG* index) = 0;
  virtual HRESULT SubtypeName(LONG code, BSTR* name) = 0;
  virtual HRESULT Subtypes(ISubtypeCodeEnumerator** subtypes) = 0;
  virtual HRESULT AddSubtype(LONG code, BSTR name) = 0;
  virtual HRESULT DeleteSubtype(LONG code) = 0;
};

// The persistent schema changes of a class: each one writes the dictionary and the class. Failures
// are reported with this interface's ID.
KES_INTERFACE(IClassSchemaChange, "9d7b4e92-5dc8-44ed-a21c-76a38e5877f7");
struct IClassSchemaChange : IUnknown {
  // Writes the dictionary rows of a class that has none; the two texts go to the class's
  // registration hook. *classId is the new object-class ID.
  virtual HRESULT RegisterClassInDictionary(BSTR firstText, BSTR secondText, LONG* classId) = 0;
  virtual HRESULT AlterInstanceClsid(IUID* classId) = 0;
  virtual HRESULT AlterExtensionClsid(IUID* classId, IPropertyCollection* properties) = 0;
  virtual HRESULT AlterAliasName(BSTR name) = 0;
  virtual HRESULT AlterFieldAliasName(BSTR fieldName, BSTR name) = 0;
  virtual HRESULT AlterModelName(BSTR name) = 0;
  virtual HRESULT AlterFieldModelName(BSTR fieldName, BSTR name) = 0;
  virtual HRESULT AlterFieldDomain(BSTR fieldName, IAttributeDomain* domain) = 0;
  virtual HRESULT AlterFieldDefaultValue(BSTR fieldName, VARIANT value) = 0;
  // Replaces the extension's properties (asked for as IClassSchemaChangeEx).
  virtual HRESULT AlterExtensionProperties(IPropertyCollection* properties) = 0;
};
using IClassSchemaChangeEx = IClassSchemaChange;

// The rest of the object-class base's interfaces (src/classes/object_class_base.h answers them all),
// each in its table order. Operations whose meaning is the providers' (a derived class fills them)
// say so. Slot numbers are never used by callers: they call the operations by name.

// Whether the class may take part in edit sessions. CanEdit is the derived class's (FALSE: the
// connected user may not edit it); the other two answer the same flag of the class.
KES_INTERFACE(IClassCapabilityFlags, "ff0deac9-8382-454e-87bb-765e0151dddd");
struct IClassCapabilityFlags : IUnknown {
  virtual HRESULT CanEdit(VARIANT_BOOL* can) = 0;
  virtual HRESULT SupportsEditing(VARIANT_BOOL* supports) = 0;
  virtual HRESULT SupportsEditingEx(VARIANT_BOOL* supports) = 0;
};

// The class's side of the last edit-session start: whether it is in cached mode and why it declined
// the last start (0 when it did not).
KES_INTERFACE(IClassOverrideInfo, "8386dc14-31c1-4e0d-b2b6-fcf46ef4f851");
struct IClassOverrideInfo : IUnknown {
  virtual HRESULT EditSessionInfo(VARIANT_BOOL* cachedMode, LONG* status) = 0;
};

// Sets the edit-session status word while it is 0.
KES_INTERFACE(IClassOverrideSetup, "a512a144-ae2f-4f58-b3a2-bdf16d1254da");
struct IClassOverrideSetup : IUnknown {
  virtual HRESULT SetEditSessionStatus(LONG status) = 0;
};

// The spatial reference of a feature class's stored table. ReservedUpkeep is the derived class's.
KES_INTERFACE(ISpatialReferenceUpkeep, "a8eb99c5-dae2-4f27-b31a-6b5be91aad15");
struct ISpatialReferenceUpkeep : IUnknown {
  virtual HRESULT ReservedUpkeep() = 0;
  // Gives the class and its stored table a new spatial reference.
  virtual HRESULT AlterSpatialReference(ISpatialReference* reference) = 0;
};

// Whether the class's object IDs are usable: it has an object-ID field and they are not switched off.
KES_INTERFACE(IObjectIdSupport, "929da16d-7b55-4c95-befb-18e86b5fe487");
struct IObjectIdSupport : IUnknown {
  virtual HRESULT HasUsableObjectIds(VARIANT_BOOL* usable) = 0;
};

// The write cache: between Begin and End, written rows wait in the class's pending lists.
KES_INTERFACE(IClassWriteCache, "03ae5d69-6182-42af-bcd7-ee9dbe7401fa");
struct IClassWriteCache : IUnknown {
  virtual HRESULT BeginWriteCache() = 0;
  virtual HRESULT IsWriteCaching(VARIANT_BOOL* caching) = 0;
  virtual HRESULT FlushWriteCache() = 0;
  virtual HRESULT EndWriteCache() = 0;
};

// Rows by object ID, their shapes projected into `outputReference` (null: as stored).
KES_INTERFACE(IRowsById, "fd91174a-64dc-45d7-ab9f-e8143af00f8f");
struct IRowsById : IUnknown {
  virtual HRESULT GetRowProjected(LONG oid, ISpatialReference* outputReference, IStoredRow** row) = 0;
  // `oids` is VT_ARRAY|VT_I4.
  virtual HRESULT GetRowsProjected(VARIANT oids, VARIANT_BOOL recycling, ISpatialReference* outputReference,
                                   IRowCursor** cursor) = 0;
};

// The operations on sets of objects (the first five) and the single-row and set writes wrapped in
// topology notices (the rest).
KES_INTERFACE(IClassSetOperations, "62da50bb-71a2-49df-9adb-56dd2dab610c");
struct IClassSetOperations : IUnknown {
  virtual HRESULT DeleteObjectsOneByOne(IObjectSet* objects) = 0;
  // Deletes the set with its composite parts and relationships.
  virtual HRESULT DeleteSetWithParts(IObjectSet* objects) = 0;
  virtual HRESULT MoveSet(IObjectSet* objects, IImportedGeometry* offset) = 0;
  virtual HRESULT RotateSet(IObjectSet* objects, IPointCoords* origin, double angle) = 0;
  // Stores the set with hooks, events and related-object messages.
  virtual HRESULT StoreSetWithMessages(IObjectSet* objects) = 0;
  virtual HRESULT NotifiedStoreRow(IStoredRow* row) = 0;
  virtual HRESULT NotifiedStoreSet(IObjectSet* rows) = 0;
  virtual HRESULT NotifiedDeleteRow(IStoredRow* row) = 0;
  virtual HRESULT NotifiedDeleteSet(IObjectSet* rows) = 0;
  virtual HRESULT NotifiedUpdateCursor(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) = 0;
  virtual HRESULT NotifiedInsertCursor(VARIANT_BOOL useBuffering, IRowCursor** cursor) = 0;
};

// The class's write entry points.
KES_INTERFACE(IClassRowWriter, "64dca92d-7ce3-4488-84d0-8ba99bd849da");
struct IClassRowWriter : IUnknown {
  virtual HRESULT WriteRow(IStoredRow* row) = 0;
  virtual HRESULT WriteSet(IObjectSet* rows) = 0;
  virtual HRESULT WriteDeleteRow(IStoredRow* row) = 0;
  virtual HRESULT WriteDeleteSet(IObjectSet* rows) = 0;
  virtual HRESULT WriteUpdateCursor(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) = 0;
  virtual HRESULT WriteInsertCursor(VARIANT_BOOL useBuffering, IRowCursor** cursor) = 0;
};

// The class's object cache: levels of row objects by object ID, and field look-ups.
// ReservedObjectCache is the derived class's.
KES_INTERFACE(IClassObjectCache, "8b8b99d3-44c9-484b-81ab-7d99412fe08e");
struct IClassObjectCache : IUnknown {
  virtual HRESULT OpenCacheLevel(IObjectSetByClass** level) = 0;
  virtual HRESULT CloseCacheLevel(IObjectSetByClass* level) = 0;
  virtual HRESULT AddCachedRow(LONG oid, IUnknown* row) = 0;
  virtual HRESULT RemoveCachedRow(LONG oid, IUnknown* row) = 0;
  virtual HRESULT FindCachedRow(LONG oid, IUnknown** row) = 0;
  virtual HRESULT FindCachedRowElsewhere(IObjectSetByClass* skippedLevel, LONG oid, IUnknown** row) = 0;
  virtual HRESULT OidFieldIndex(LONG* index) = 0;
  virtual HRESULT SetOidFieldName(BSTR name) = 0;
  // The field named `name` (qualified names allowed), or by its column name.
  virtual HRESULT FindFieldQualified(BSTR name, LONG* index) = 0;
  virtual HRESULT FindFieldByColumnName(BSTR name, LONG* index) = 0;
  virtual HRESULT ReservedObjectCache() = 0;
};

// The class's events fired on demand. Sets are walked with Reset and Next.
KES_INTERFACE(IClassEventFiring, "dff16cc7-05f5-45ab-9d31-398916dd9f88");
struct IClassEventFiring : IUnknown {
  virtual HRESULT FireObjectChanged(IObjectRow* object) = 0;
  virtual HRESULT FireObjectMoved(IObjectRow* object, IImportedGeometry* offset) = 0;
  virtual HRESULT FireObjectRotated(IObjectRow* object, IPointCoords* origin, double angle) = 0;
  virtual HRESULT FireObjectCreated(IObjectRow* object) = 0;
  virtual HRESULT FireSetChanged(IObjectSet* objects) = 0;
  virtual HRESULT FireSetMoved(IObjectSet* objects, IImportedGeometry* offset) = 0;
  virtual HRESULT FireSetRotated(IObjectSet* objects, IPointCoords* origin, double angle) = 0;
};

// What rows tell their class while they store themselves.
KES_INTERFACE(IClassRowNotify, "16c9771d-cf46-4c15-b2e4-419b0b75b54c");
struct IClassRowNotify : IUnknown {
  virtual HRESULT NotifyRowChanged(IStoredRow* row) = 0;
  virtual HRESULT NotifyRowCreated(IStoredRow* row) = 0;
  // S_FALSE when the row's object ID is being stored already.
  virtual HRESULT RegisterRowBeingStored(IStoredRow* row) = 0;
  virtual HRESULT UnregisterRowBeingStored(IStoredRow* row) = 0;
};

// Whether objects of the class need their class code. Class extensions answer it too.
KES_INTERFACE(IClassBehaviourFlags, "fccd6911-e752-43e3-ae90-3181b73d3873");
struct IClassBehaviourFlags : IUnknown {
  virtual HRESULT HasNoCustomBehaviour(VARIANT_BOOL* none) = 0;
};

// IClassBehaviourFlags's flag and whether rows may be written outside an edit session.
KES_INTERFACE(IClassBehaviourFlagsEx, "a9f104e2-fd7f-46c6-a52c-f4affcfee2a1");
struct IClassBehaviourFlagsEx : IUnknown {
  virtual HRESULT HasNoCustomBehaviour(VARIANT_BOOL* none) = 0;
  virtual HRESULT CanWriteOutsideEditSession(VARIANT_BOOL* can) = 0;
};

// A feature class's features by object ID, their shapes projected into `outputReference`.
KES_INTERFACE(IFeatureFetch, "f71e0a4e-3ae9-4d2b-b70e-530ff9fe6ec1");
struct IFeatureFetch : IUnknown {
  virtual HRESULT GetFeatureProjected(LONG oid, ISpatialReference* outputReference, IFeatureRow** feature) = 0;
  virtual HRESULT GetFeaturesProjected(VARIANT oids, VARIANT_BOOL recycling, ISpatialReference* outputReference,
                                       IFeatureRowCursor** cursor) = 0;
};

// IClassSetOperations's notified writes on features; a single object is passed on as its IStoredRow.
KES_INTERFACE(IFeatureSetOperations, "2d13a046-e24e-4773-80fd-06035d4fa993");
struct IFeatureSetOperations : IUnknown {
  virtual HRESULT StoreFeature(IUnknown* feature) = 0;
  virtual HRESULT StoreFeatureSet(IObjectSet* features) = 0;
  virtual HRESULT DeleteFeature(IUnknown* feature) = 0;
  virtual HRESULT DeleteFeatureSet(IObjectSet* features) = 0;
};

// The upkeep of a feature class: its row class and feature type, extent and spatial reference, and
// its shape-field facts. ReservedMaintenance is the derived class's.
KES_INTERFACE(IClassMaintenance, "25e4ef0c-7aba-4614-b13a-25a0a130907e");
struct IClassMaintenance : IUnknown {
  virtual HRESULT ChangeClsidAndFeatureType(IUID* classId, LONG featureType) = 0;
  virtual HRESULT ReservedMaintenance() = 0;
  virtual HRESULT UnionExtentWithShape(IImportedGeometry* shape) = 0;
  virtual HRESULT AssignSpatialReference(ISpatialReference* reference) = 0;
  virtual HRESULT ShapeFieldIndex(LONG* index) = 0;
  // S_FALSE with -1 when the class has no such field.
  virtual HRESULT AreaFieldIndex(LONG* index) = 0;
  virtual HRESULT LengthFieldIndex(LONG* index) = 0;
  // The shape field's geometry definition's HasZ and HasM.
  virtual HRESULT ShapeHasZ(VARIANT_BOOL* hasZ) = 0;
  virtual HRESULT ShapeHasM(VARIANT_BOOL* hasM) = 0;
};

// Switches a feature class's object IDs off or on (the topology does so on its error classes).
KES_INTERFACE(IObjectIdSwitch, "bc44f5f1-1701-4618-94f1-7af2177580a3");
struct IObjectIdSwitch : IUnknown {
  virtual HRESULT ObjectIdsUsable(VARIANT_BOOL* usable) = 0;
  virtual HRESULT SetObjectIdsUsable(VARIANT_BOOL usable) = 0;
};

// The helper of a feature class's related-object messaging.
KES_INTERFACE(IRelatedObjectHelperLink, "bc017928-2116-478d-9a99-dd626ce1f76b");
struct IRelatedObjectHelperLink : IUnknown {
  // Holds `helper` (null clears), releasing the one held before.
  virtual HRESULT SetRelatedObjectHelper(IUnknown* helper) = 0;
  // E_FAIL when none is held.
  virtual HRESULT RelatedObjectHelper(IUnknown** helper) = 0;
};

// What the related-object messaging helper attached to a feature class collects while a set of the
// class's features is deleted: the shape of each deleted feature (AddDeletedShape). The first two
// operations are the helper's own and are not called by classes.
KES_INTERFACE(IRelatedObjectHelper, "2b52bb76-af61-4f6e-a1c7-015e1a64a85c");
struct IRelatedObjectHelper : IUnknown {
  virtual HRESULT ReservedHelperOp1() = 0;
  virtual HRESULT ReservedHelperOp2() = 0;
  virtual HRESULT AddDeletedShape(IImportedGeometry* shape) = 0;
};

// IClassWriteCache's begin and end, asked for on feature classes.
KES_INTERFACE(IFeatureWriteCache, "07335e03-a1ed-4523-a875-13b2688a83c0");
struct IFeatureWriteCache : IUnknown {
  virtual HRESULT BeginWriteCache() = 0;
  virtual HRESULT EndWriteCache() = 0;
};

// A network feature class's side of its geometric network: weights, roles and fields.
KES_INTERFACE(INetworkClassInfo, "f17189c5-cfe0-4c26-9f93-d04a89127963");
struct INetworkClassInfo : IUnknown {
  virtual HRESULT AddWeightedField(LONG weightId, BSTR fieldName) = 0;
  // Keeps `network` without a reference: the network owns the class. The class answers the
  // network's dataset ID as its GeomNetworkID from then on.
  virtual HRESULT SetGeometricNetwork(IUnknown* network) = 0;
  virtual HRESULT SetAncillaryRole(LONG role) = 0;
  virtual HRESULT BuildWeightedFieldList(LONG* count) = 0;
  virtual HRESULT AncillaryRoleField(LONG* index, BSTR* name) = 0;
  virtual HRESULT EnabledField(LONG* index, BSTR* name) = 0;
  virtual HRESULT WeightedField(LONG position, LONG* fieldIndex, LONG* weightId) = 0;
  virtual HRESULT GeomNetworkID(LONG* id) = 0;
};

// A simple feature class's membership of a topology, as read by clients. Topology hands out the
// topology with a reference (null, S_OK, for a non-member); IsInTopology whether it has one. The four
// settings answer kNotInTopology (reported against this interface) for a non-member, the out value
// written first (-1, or FALSE for EventsOnAnalyze). E_POINTER for a null out-pointer.
KES_INTERFACE(ITopologyMemberClass, "bc9e744a-f1e1-4b4b-ab57-f85b9a009a46");
struct ITopologyMemberClass : IUnknown {
  virtual HRESULT Topology(IUnknown** topology) = 0;
  virtual HRESULT IsInTopology(VARIANT_BOOL* member) = 0;
  virtual HRESULT TopologyWeight(double* weight) = 0;
  virtual HRESULT TopologyXYRank(LONG* rank) = 0;
  virtual HRESULT TopologyZRank(LONG* rank) = 0;
  virtual HRESULT TopologyEventsOnAnalyze(VARIANT_BOOL* events) = 0;
};

// The topology's side of a member class: attaching, settings and the objects it changes. Setters
// answer S_OK unless said; getters E_POINTER for a null out-pointer.
KES_INTERFACE(ITopologyMemberSettings, "c0d802f1-63a6-4142-9cf7-888ee65f953b");
struct ITopologyMemberSettings : IUnknown {
  // Keeps `topology` without a reference, through its weak link (IWeakLinkSource; an object without
  // one its caller keeps alive while linked); null: the class leaves it; its settings stay.
  virtual HRESULT SetTopology(IUnknown* topology) = 0;
  virtual HRESULT GraphID(LONG* id) = 0;
  virtual HRESULT SetGraphID(LONG id) = 0;
  // Weight 1.0 to 10.0, ranks 1 to 63: E_INVALIDARG outside (or NaN), then E_FAIL for a non-member;
  // the setting unchanged on failure.
  virtual HRESULT SetTopologyWeight(double weight) = 0;
  virtual HRESULT SetTopologyXYRank(LONG rank) = 0;
  virtual HRESULT SetTopologyZRank(LONG rank) = 0;
  virtual HRESULT SetTopologyEventsOnAnalyze(VARIANT_BOOL events) = 0;
  virtual HRESULT RaiseTopologyMarker() = 0;
  // Stores the objects the topology's validation changed: with hooks, events and related-object
  // messages when the class is editing and EventsOnAnalyze is set, else by the plain store of a
  // set; that store's answer.
  virtual HRESULT StoreTopologyChangedObjects(IObjectSet* objects) = 0;
  virtual HRESULT InMemoryQueryOptionA(SHORT* option) = 0;
  virtual HRESULT SetInMemoryQueryOptionA(SHORT option) = 0;
  virtual HRESULT InMemoryQueryOptionB(SHORT* option) = 0;
  virtual HRESULT SetInMemoryQueryOptionB(SHORT option) = 0;
};

// The validation mode of a class: a topology's validation switches it on for its member classes
// and its own tables while it runs, and off again when it ends. The class only keeps the flag.
// S_OK.
KES_INTERFACE(IValidationModeSwitch, "d7e3c9bf-cfac-49fa-9fa9-45a6ab6d9526");
struct IValidationModeSwitch : IUnknown {
  virtual HRESULT SetValidationMode(VARIANT_BOOL on) = 0;
};

// Calls relayed to the same operations of the class's topology (its ITopologyForwardTarget,
// interfaces/topology.h); the last three pass the class itself, as IRowTable, between their two
// arguments. S_OK, nothing done, without a topology or when it does not answer the interface; else
// the topology's answer.
KES_INTERFACE(ITopologyMemberForward, "f2744d22-740d-4019-8449-46c1bbd1bf7a");
struct ITopologyMemberForward : IUnknown {
  virtual HRESULT ForwardToTopology1() = 0;
  virtual HRESULT ForwardToTopology2() = 0;
  virtual HRESULT ForwardToTopology3() = 0;
  virtual HRESULT ForwardToTopology4(IStoredRow* row, LONG oid) = 0;
  virtual HRESULT ForwardToTopology5(IImportedGeometry* shape, LONG oid) = 0;
  virtual HRESULT ForwardToTopology6(IStoredRow* row, LONG oid) = 0;
};

// A feature class's spatial cache, refilled for an extent or emptied; S_FALSE without a cache.
KES_INTERFACE(ISpatialCacheLink, "6b121c0e-d896-4416-928b-7b8e03fa3d09");
struct ISpatialCacheLink : IUnknown {
  virtual HRESULT RefillSpatialCache(IImportedShape* extent) = 0;
  virtual HRESULT EmptySpatialCache() = 0;
};

// The spatial caches of a dataset's classes: each opened member feature class's cache (its
// ISpatialCacheLink) refilled for an extent, or emptied. The first failure is answered; S_OK.
KES_INTERFACE(ISpatialCacheFill, "b0391763-77d3-404e-9735-03d8f530c820");
struct ISpatialCacheFill : IUnknown {
  virtual HRESULT FillSpatialCache(IImportedShape* extent) = 0;
  virtual HRESULT EmptySpatialCaches() = 0;
};

// The dataset that owns a class (a feature dataset, a network, a topology), kept without a
// reference: while it is set, the class's reference counting is the owner's.
KES_INTERFACE(IOwnerDatasetLink, "5c8fe0a7-e7e7-4a18-a714-1d1612da9ac2");
struct IOwnerDatasetLink : IUnknown {
  virtual HRESULT SetOwnerDataset(IUnknown* owner) = 0;
  // The owner with a new reference, or null.
  virtual HRESULT OwnerDataset(IUnknown** owner) = 0;
};

// A way to an object that holds no reference to it: the object makes it (IWeakLinkSource) and
// clears it when it goes, so that one who must not keep the object alive (a member class and its
// topology or network) finds it gone instead of reaching freed memory.
KES_INTERFACE(IWeakLink, "126b9385-5134-42fa-b74e-7cd7dc9092e0");
struct IWeakLink : IUnknown {
  // The object with a new reference: S_OK; S_FALSE with null once it has gone; E_POINTER.
  virtual HRESULT Resolve(IUnknown** object) = 0;
};

// The object's weak link, one for its life: E_POINTER; E_OUTOFMEMORY.
KES_INTERFACE(IWeakLinkSource, "6adeb2ae-b2cb-43de-b5c7-969c3427186a");
struct IWeakLinkSource : IUnknown {
  virtual HRESULT WeakLink(IWeakLink** link) = 0;
};

// The references a class's own rows hold on it from inside the class: the rows its write cache holds
// back, the features its spatial cache holds and the rows its object cache keeps, each holding the
// class (their table) while the class holds them. Whoever counts the class's references (the class, or the dataset that owns it)
// asks, so that when nobody else holds the class those rows are written and let go and the class
// can go.
KES_INTERFACE(IClassOwnRows, "5c7e3d1d-e86e-4455-ad3a-f7abf0f5b32c");
struct IClassOwnRows : IUnknown {
  // At least OwnRowReferences, found without counting: 0 when the class holds no rows.
  virtual LONG OwnRowBound() = 0;
  // The number of the class's own rows that hold it, each row counted once; more than any count
  // while the class is writing or letting go of its rows itself.
  virtual LONG OwnRowReferences() = 0;
  // Writes the rows held back (a failure reported through the error information, the rows it could
  // not write left as they were) and lets go of them, of the spatial cache's features and of the
  // cached rows nobody else holds.
  virtual void LetGoOfOwnRows() = 0;
  // The references the class's edit session holds on it: 1 while one is bound, else 0.
  virtual LONG SessionReferences() = 0;
};

// The hold an owned dataset (a member class, a geometric network and through it its logical network)
// keeps on its workspace. A feature dataset held by none but its members' edit sessions has its owned
// datasets hold the workspace weakly, so that the workspace goes once its callers let go and ends the
// sessions unsaved; any other holder of the feature dataset makes the holds strong again first.
KES_INTERFACE(IWorkspaceHold, "1a2150e1-4cfc-409c-bdf5-1fd7d40a8fc7");
struct IWorkspaceHold : IUnknown {
  // Holds the workspace weakly, or strongly again. Asking twice for the same changes nothing.
  virtual void HoldWorkspaceWeakly(bool weakly) = 0;
};

// The hold an end class's relationship-class list keeps on a relationship class. An end class held by
// none but its edit session (which holds its workspace weakly) makes each of its list's holds weak,
// so that a relationship class held by none but such holds (and its own edit session) holds its
// workspace weakly too: the workspace then goes once its callers let go and ends the sessions
// unsaved. The end class makes the holds strong again before anyone else reaches the list, and
// before a weak hold is let go.
KES_INTERFACE(IRelationshipListHold, "4375c7ad-8c8c-4d18-b02b-b96fa4964935");
struct IRelationshipListHold : IUnknown {
  // One hold of an end class's list became weak (`weakly`) or strong again.
  virtual void ListHoldWeakly(bool weakly) = 0;
};

// The validation rules of a class and the validation of its rows. Asked for as IClassValidationEx
// too (AlterRule is the extended table's).
KES_INTERFACE(IClassValidation, "6dc4f262-4bec-4d7c-9c6a-c990c2a128b5");
struct IClassValidation : IUnknown {
  virtual HRESULT Rules(IEnumValidationRule** rules) = 0;
  virtual HRESULT RulesByField(BSTR fieldName, IEnumValidationRule** rules) = 0;
  virtual HRESULT RulesBySubtype(LONG subtype, IEnumValidationRule** rules) = 0;
  virtual HRESULT AddRule(IValidationRule* rule) = 0;
  virtual HRESULT DeleteRule(IValidationRule* rule) = 0;
  virtual HRESULT ValidateSearch(IRowFilter* filter, IWorkspace* selectionContainer, IObjectIdSelection** invalid) = 0;
  virtual HRESULT ValidateSelection(IObjectIdSelection* selection, IWorkspace* selectionContainer,
                                    IObjectIdSelection** invalid) = 0;
  virtual HRESULT ValidateSet(IObjectSet* objects, IObjectSet** invalid) = 0;
  virtual HRESULT AlterRule(IValidationRule* rule) = 0;
};
using IClassValidationEx = IClassValidation;

// The row-level side of validation: rules kept in memory, a class's default-domain rules, and rows
// validated one by one. Rows are passed as their main interface.
KES_INTERFACE(IClassRowValidation, "f2bfd051-1320-48e2-8653-17d2b13f633a");
struct IClassRowValidation : IUnknown {
  virtual HRESULT PutFieldRule(IValidationRule* rule) = 0;
  virtual HRESULT RemoveFieldRule(BSTR fieldName) = 0;
  virtual HRESULT DefaultDomainRules(IEnumValidationRule** rules) = 0;
  virtual HRESULT ReservedCheck(VARIANT first, VARIANT second, VARIANT third, VARIANT_BOOL* result) = 0;
  virtual HRESULT DeleteSubtypeRules(LONG subtype) = 0;
  virtual HRESULT InvalidRules(IUnknown* row, IEnumValidationRule** rules) = 0;
  virtual HRESULT InvalidRulesByField(IUnknown* row, BSTR fieldName, IEnumValidationRule** rules) = 0;
  virtual HRESULT Initialize(IWorkspace* workspace, IRowTable* objectClass, LONG classId) = 0;
  virtual HRESULT ValidateRow(IUnknown* row, BSTR* message, VARIANT_BOOL* valid) = 0;
  virtual HRESULT ValidateField(IUnknown* row, BSTR fieldName, BSTR* message, VARIANT_BOOL* valid) = 0;
};

// The subtype-level defaults beside IClassSubtypes.
KES_INTERFACE(ISubtypeFieldDefaults, "d34d4535-36b8-40d2-9fa1-2cc154bedd5a");
struct ISubtypeFieldDefaults : IUnknown {
  // Makes `domain` (null: none) the field's domain in `subtype`.
  virtual HRESULT StoreDomain(LONG subtype, BSTR fieldName, IAttributeDomain* domain) = 0;
  virtual HRESULT SubtypeCount(LONG* count) = 0;
  virtual HRESULT HighestSubtypeCode(LONG* code, VARIANT_BOOL* zeroInUse) = 0;
};

// A dataset's metadata document (an XmlPropertySet as IPropertyCollection).
KES_INTERFACE(IMetadataHolder, "1756fd50-13bf-4052-b456-0ad2d256a006");
struct IMetadataHolder : IUnknown {
  virtual HRESULT GetMetadata(IPropertyCollection** document) = 0;
  virtual HRESULT PutMetadata(IPropertyCollection* document) = 0;
  // `action` and `interval` are passed on to the synchroniser unchanged.
  virtual HRESULT SynchronizeMetadata(LONG action, LONG interval) = 0;
};

// Whether the dataset may be copied.
KES_INTERFACE(IDatasetCopyCheck, "bd2e9f7e-b10a-46b0-b017-3b871c96930b");
struct IDatasetCopyCheck : IUnknown {
  virtual HRESULT CanCopyDataset(VARIANT_BOOL* can) = 0;
};

// The schema lock of a dataset, as clients change and list it (lock types 1 shared, 2 exclusive).
KES_INTERFACE(ISchemaLockControl, "6610fd06-176e-44a8-a6c1-4fcc514eab7e");
struct ISchemaLockControl : IUnknown {
  virtual HRESULT ChangeSchemaLock(LONG lockType) = 0;
  virtual HRESULT CurrentSchemaLocks(IEnumSchemaLockInfo** locks) = 0;
};

// The class's own schema-lock steps beneath ISchemaLockControl.
KES_INTERFACE(ISchemaLockImpl, "e23cb04e-1a46-41ef-9a61-b5afcc7afadd");
struct ISchemaLockImpl : IUnknown {
  virtual HRESULT AcquireLock(LONG lockType) = 0;
  virtual HRESULT ReleaseLock() = 0;
  virtual HRESULT ChangeLock(LONG lockType) = 0;
  virtual HRESULT LockInfo(IEnumSchemaLockInfo** locks) = 0;
};

// An object about the dataset's name, from its workspace.
KES_INTERFACE(IDatasetNameQuery, "01d0ab30-8fc7-4409-9dff-789e265e3af8");
struct IDatasetNameQuery : IUnknown {
  virtual HRESULT DatasetNameObject(IUnknown** object) = 0;
};

// A snapshot of the class's definition.
KES_INTERFACE(IClassSnapshotSource, "a5a8c791-74d4-4b68-a635-938b57863694");
struct IClassSnapshotSource : IUnknown {
  virtual HRESULT MakeSnapshot(IClassSnapshotRead** snapshot) = 0;
};

// Recomputes the stored extent of a feature class from its data.
KES_INTERFACE(IClassExtentRefresh, "cc5666f7-a77a-4718-b2fe-048d98727195");
struct IClassExtentRefresh : IUnknown {
  virtual HRESULT RefreshStoredExtent() = 0;
};

// A text the class keeps for its derived class; read only.
KES_INTERFACE(IClassAuxiliaryText, "84fbd65d-d79e-4bca-b75c-c0abaecde338");
struct IClassAuxiliaryText : IUnknown {
  virtual HRESULT AuxiliaryText(BSTR* text) = 0;
};

// The three reads the dictionary's MatchesTypeAndMarkerPrefix asks of the object it tests: a type
// code, a companion object (a new reference; null when there is none) and a marker text (a new BSTR
// the caller frees). Whoever hands such an object in implements it; no class of this library does.
KES_INTERFACE(ITypeAndMarkerSource, "51f7a8c5-f266-4968-81c9-b15c929ff3d3");
struct ITypeAndMarkerSource : IUnknown {
  virtual HRESULT TypeCode(LONG* code) = 0;
  virtual HRESULT CompanionObject(IUnknown** companion) = 0;
  virtual HRESULT MarkerText(BSTR* text) = 0;
};

// The relationship classes an object class takes part in, kept in two lists by role: 2 origin (the
// class is the relationship's origin class), 3 destination; role 1 reads both, origin entries first.
// The enumerators of a class's relationship classes by role read a class through Count and Item.
KES_INTERFACE(IClassRelationshipList, "b19a54d0-4f09-4484-a222-6167a86917d3");
struct IClassRelationshipList : IUnknown {
  // Appends `relationshipClass` (a reference taken) to the list of role 2 or 3; another role
  // appends nothing. S_OK; E_INVALIDARG for role 1.
  virtual HRESULT Add(LONG role, IRelationshipClassAccess* relationshipClass) = 0;
  // The length of the list of role 2 or 3, the sum for role 1; another role leaves *count
  // unwritten. S_OK; E_POINTER.
  virtual HRESULT Count(LONG role, LONG* count) = 0;
  // The entry at `index` of the list of `role` (role 1: over the origin list, then the destination
  // list) with a new reference; *relationshipClass is null first. E_FAIL for an index outside the
  // list; another role answers S_OK with null. E_POINTER.
  virtual HRESULT Item(LONG role, LONG index, IRelationshipClassAccess** relationshipClass) = 0;
  // Drops `relationshipClass` (the same object) from both lists, a reference released per entry, and
  // works out what the class's relationship classes ask of its writes again from those left: a
  // deleted class no longer binds it. S_OK, also when neither list holds it; E_POINTER.
  virtual HRESULT Remove(IRelationshipClassAccess* relationshipClass) = 0;
};

// The extra field of an object class: a field its database-specific subclass names (the base names
// none), found again with the other cached field indexes (ObjectClassBase::RefreshFieldIndexes).
KES_INTERFACE(IExtraFieldInfo, "6b4f7c51-3b8f-4348-a858-6f83712c3f6e");
struct IExtraFieldInfo : IUnknown {
  // VARIANT_TRUE when the class has its extra field (its index is not -1). S_OK; E_POINTER.
  virtual HRESULT HasExtraField(VARIANT_BOOL* has) = 0;
  // The extra field's name as a new BSTR (empty when none is named). S_OK; E_POINTER; E_OUTOFMEMORY.
  virtual HRESULT ExtraFieldName(BSTR* name) = 0;
};

// The shape observer a feature class may hold: one object that hears the shapes of the class's
// features as they are set, moved and rotated (the features hand it their shapes through
// IShapeObserver). Answered by feature classes that keep an observer.
KES_INTERFACE(IClassShapeObserverHolder, "c51b7269-9c72-4409-af28-2335489e1d8f");
struct IClassShapeObserverHolder : IUnknown {
  // Holds `observer` (a reference; null drops the present one). S_OK.
  virtual HRESULT SetShapeObserver(IUnknown* observer) = 0;
  // The observer held, with a new reference. S_OK; E_POINTER; E_FAIL with null when none is held.
  virtual HRESULT GetShapeObserver(IUnknown** observer) = 0;
};

// A shape observer (implemented by client components): takes the shapes features hand it.
KES_INTERFACE(IShapeObserver, "bbedb6f5-3b67-4b9e-b17f-bc20e4542cea");
struct IShapeObserver : IUnknown {
  // Sees `shape` (the feature's own geometry, not a copy). The answer is not looked at.
  virtual HRESULT ObserveShape(IImportedGeometry* shape) = 0;
};

// Answered by class extensions (client components) that let a feature class of another shape type
// store points: a feature asks it before it refuses a point shape.
KES_INTERFACE(IPointShapeAcceptance, "7b360fe3-1e97-4c5a-b4ff-afe50f791471");
struct IPointShapeAcceptance : IUnknown {
  // *accepts VARIANT_TRUE when the class takes point shapes. S_OK; E_POINTER.
  virtual HRESULT AcceptsPointShapes(VARIANT_BOOL* accepts) = 0;
};
