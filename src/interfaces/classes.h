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
struct IWorkspace;           // interfaces/workspace.h
struct IObjectIdSelection;   // interfaces/selections.h
struct ISpatialReference;    // geometry/spatial_reference.h
struct IImportedShape;       // geometry/envelope.h
struct IUID;                 // wendle/uid.h
struct IAttributeDomain;     // interfaces/domains.h
struct IRelationshipClassEnumerator;  // interfaces/enumerators.h
struct IRelationshipClassAccess;      // interfaces/relationships.h
struct ISubtypeCodeEnumerator;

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
  // The relationship classes in which the class takes `role` (1 any, 2 origin, 3 destination).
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
  // The geometric network of a network feature class, or null.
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
  virtual HRESULT Search(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) = 0;
};

// The spatial reference and extent of a feature class.
KES_INTERFACE(ISpatialExtentSource, "2ac21132-8de0-41d1-b7b4-7d80cb1c784f");
struct ISpatialExtentSource : IUnknown {
  // The class's spatial reference, or null when it has none. S_OK; E_POINTER.
  virtual HRESULT SpatialReference(ISpatialReference** reference) = 0;
  // The class's extent as a new envelope. S_OK; E_POINTER.
  virtual HRESULT Extent(IImportedShape** extent) = 0;
};

// The class's own row input and output, beneath its public table operations. The slots before the
// cursors belong to the object-class base and are reserved here until it is built.
KES_INTERFACE(IClassRowIO, "0d16029f-5a9f-497f-b42d-6a54652c8dec");
struct IClassRowIO : IUnknown {
  // A reference kept for the derived class (null when none); replaces it.
  virtual HRESULT DerivedClassReference(IUnknown** reference) = 0;
  virtual HRESULT SetDerivedClassReference(IUnknown* reference) = 0;
  virtual HRESULT ReservedRowIO3() = 0;
  virtual HRESULT ReservedRowIO4() = 0;
  virtual HRESULT ReservedRowIO5() = 0;
  virtual HRESULT ReservedRowIO6() = 0;
  virtual HRESULT ReservedRowIO7() = 0;
  virtual HRESULT ReservedRowIO8() = 0;
  virtual HRESULT ReservedRowIO9() = 0;
  virtual HRESULT ReservedRowIO10() = 0;
  // The class's own row count, search, update cursor and insert cursor, as IRowTable's (without the
  // flush of held-back rows that the public operations do first).
  virtual HRESULT RowCount(IRowFilter* filter, LONG* count) = 0;
  virtual HRESULT Search(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) = 0;
  virtual HRESULT Update(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) = 0;
  virtual HRESULT Insert(VARIANT_BOOL useBuffering, IRowCursor** cursor) = 0;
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
};
