// The object-class interfaces that the lower subsystems call on a class: IGeometryClass, the class
// table of feature classes (tables do not answer it, so asking for it tells the two apart);
// IClassSearchImpl, the class's own search beneath its caches; ISpatialExtentSource, the class's
// spatial reference and extent; and INameListHolder, a list of names the class keeps as one text.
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

// The class table of a feature class. Its first thirteen operations are those of IRowTable
// (interfaces/tables.h) in the same order, answered alike; the class's own operations follow.
KES_INTERFACE(IGeometryClass, "239fe494-adde-46d6-9496-9e07a9b18d60");
struct IGeometryClass : IUnknown {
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
  // The relationship classes in which the class takes `role` (1 any, 2 origin, 3 destination), as
  // an enumerator.
  virtual HRESULT RelationshipClasses(LONG role, IUnknown** enumerator) = 0;
  // The alias name, or the name when the class has none.
  virtual HRESULT AliasName(BSTR* name) = 0;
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
