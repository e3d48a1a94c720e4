// The schema value objects' interfaces: field definitions and field lists (the schema of a table,
// cursor, row or query result), index definitions and index lists, and the geometry definition of
// a geometry column. The creatable classes Field, Fields, Index, Indexes and GeometryDef (src/schema)
// answer them; every subsystem creates, fills, reads, copies (IDuplicable, wendle/duplicable.h) and
// compares them. Rows and cursors also read and write a field list's cell map in place
// (IFieldListLayout). Declarations only; each object lives in its creator's apartment.
//
// Conventions of every operation here: getters answer E_POINTER for a null out-pointer; BSTRs handed
// out are new and freed by the caller; interface pointers handed out carry a new reference. Booleans
// are VARIANT_BOOL, and setters store true only for VARIANT_TRUE (-1).
#pragma once

#include "ole/unknown.h"
#include "ole/variant.h"

struct IAttributeDomain;   // interfaces/domains.h
struct ISpatialReference;  // the geometry library's spatial reference
struct ISqlNameRules;      // interfaces/provider.h
struct IGeometryDefinition;
struct IIndexEnumerator;

// Field type codes (IFieldDefinition::Type). Any other code is stored unchanged and maps to VT_NULL.
inline constexpr LONG kFieldTypeSmallInteger = 0;
inline constexpr LONG kFieldTypeInteger = 1;
inline constexpr LONG kFieldTypeSingle = 2;
inline constexpr LONG kFieldTypeDouble = 3;
inline constexpr LONG kFieldTypeString = 4;
inline constexpr LONG kFieldTypeDate = 5;
inline constexpr LONG kFieldTypeOID = 6;
inline constexpr LONG kFieldTypeGeometry = 7;
inline constexpr LONG kFieldTypeBlob = 8;

// Named failure codes of fields and field lists (com/error_codes.h): kFieldNotEditable, "Field is not
// editable." (a row refusing a value for a field that is not editable); kFieldNotNullable, "The
// field is not nullable." (an object-ID field made nullable); kMultipleOidFields, "The Fields
// collection contained multiple OID fields."

// Reading a field definition.
KES_INTERFACE(IFieldDefinition, "3c1cbf3b-6985-4ab3-b1bf-cd870d08d895");
struct IFieldDefinition : IUnknown {
  virtual HRESULT Name(BSTR* name) = 0;
  // The alias when one was set, else the name.
  virtual HRESULT AliasName(BSTR* alias) = 0;
  // The field type code (kFieldType...).
  virtual HRESULT Type(LONG* type) = 0;
  // The attribute domain; S_FALSE and null when the field has none.
  virtual HRESULT Domain(IAttributeDomain** domain) = 0;
  // A copy of the default value; S_FALSE and VT_NULL when none was set. *value is overwritten, not freed.
  virtual HRESULT DefaultValue(VARIANT* value) = 0;
  // The maximum length of a string value (4 for an object-ID field).
  virtual HRESULT Length(LONG* length) = 0;
  virtual HRESULT Precision(LONG* precision) = 0;
  virtual HRESULT Scale(LONG* scale) = 0;
  virtual HRESULT IsNullable(VARIANT_BOOL* nullable) = 0;
  // The geometry definition of a geometry field; null (and S_OK) for any other type.
  virtual HRESULT GeometryDefinition(IGeometryDefinition** definition) = 0;
  // The VARIANT type of the field type (FieldTypeToVariantType), widened to 32 bits.
  virtual HRESULT VarType(LONG* varType) = 0;
  // The editing flags kept in GDB_FieldInfo.
  virtual HRESULT IsSubtypeFixed(VARIANT_BOOL* fixed) = 0;
  virtual HRESULT IsRequired(VARIANT_BOOL* required) = 0;
  virtual HRESULT IsEditable(VARIANT_BOOL* editable) = 0;
  // Whether `value` fits the field: a VT_I4 outside -32768..32767 on a small-integer field, or a
  // VT_BSTR longer than the field's length, gives VARIANT_FALSE and S_FALSE; anything else passes.
  virtual HRESULT CheckValue(VARIANT value, VARIANT_BOOL* valid) = 0;
};

// IFieldDefinition with the name of the field this one was copied from.
KES_INTERFACE(IFieldDefinition2, "78b35a6c-6e4b-457e-ac2c-5c1ff5397c85");
struct IFieldDefinition2 : IFieldDefinition {
  // The source name when one is set, else the name.
  virtual HRESULT SourceName(BSTR* name) = 0;
};

// Changing a field definition.
KES_INTERFACE(IFieldDefinitionEdit, "9f37b2ed-7050-44bd-aa35-d54c3cf100c5");
struct IFieldDefinitionEdit : IFieldDefinition {
  // Stores the name and empties the source name. E_INVALIDARG for null.
  virtual HRESULT SetName(BSTR name) = 0;
  // Stores the alias; an empty text removes it. E_INVALIDARG for null.
  virtual HRESULT SetAliasName(BSTR alias) = 0;
  // Holds `domain` (null: none) in place of the present one.
  virtual HRESULT SetDomain(IAttributeDomain* domain) = 0;
  // Stores a copy of `value` as the default value; no test against the type.
  virtual HRESULT SetDefaultValue(VARIANT value) = 0;
  // Stores the type. An object-ID type makes the field required, not nullable, not editable, scale
  // 0 and length 4, and fails with kFieldNotNullable (type kept) when the field was explicitly made
  // nullable; small integer, integer and string set scale 0.
  virtual HRESULT SetType(LONG type) = 0;
  virtual HRESULT SetLength(LONG length) = 0;
  virtual HRESULT SetPrecision(LONG precision) = 0;
  virtual HRESULT SetScale(LONG scale) = 0;
  // kFieldNotNullable for a non-zero value on an object-ID field.
  virtual HRESULT SetIsNullable(VARIANT_BOOL nullable) = 0;
  // Holds `definition`. E_FAIL unless the type is geometry.
  virtual HRESULT SetGeometryDefinition(IGeometryDefinition* definition) = 0;
  // E_FAIL for VARIANT_FALSE on a geometry field.
  virtual HRESULT SetIsSubtypeFixed(VARIANT_BOOL fixed) = 0;
  virtual HRESULT SetIsRequired(VARIANT_BOOL required) = 0;
  // One way: a field that is not editable answers S_FALSE and stays so (see IFieldSetup::ForceEditable).
  virtual HRESULT SetIsEditable(VARIANT_BOOL editable) = 0;
};

// The model name of a field, an object class or a class name object.
KES_INTERFACE(IModelName, "4badbe1c-2fdd-46ab-9316-54edf7d3ac93");
struct IModelName : IUnknown {
  // The model name when it is not empty, else the name.
  virtual HRESULT ModelName(BSTR* name) = 0;
  // Stores the text (an empty one too). E_INVALIDARG for null.
  virtual HRESULT SetModelName(BSTR name) = 0;
};
using IAliasText = IModelName;

// The library's own settings of a field: copying, comparing and flags without their public rules.
KES_INTERFACE(IFieldSetup, "afefd24c-e64d-471b-a40c-02ed0f98893f");
struct IFieldSetup : IUnknown {
  // Makes the field `target` (any interface of a field) equal to this one through its setters.
  // S_OK; E_FAIL when the target answers no IFieldDefinitionEdit.
  virtual HRESULT CopyTo(IUnknown* target) = 0;
  // Compares this field with `other` (names, source name, alias, model name, default value, type,
  // sizes, nullability, geometry definitions). S_OK and VARIANT_TRUE when equal, else S_FALSE.
  virtual HRESULT IsEqualTo(IFieldDefinition* other, VARIANT_BOOL* equal) = 0;
  virtual HRESULT HasAliasName(VARIANT_BOOL* has) = 0;
  virtual HRESULT HasModelName(VARIANT_BOOL* has) = 0;
  virtual HRESULT HasDefaultValue(VARIANT_BOOL* has) = 0;
  // Sets or clears the mark that nullability was set explicitly.
  virtual HRESULT SetNullableExplicit(VARIANT_BOOL set) = 0;
  // Stores the editable flag without the one-way rule of SetIsEditable.
  virtual HRESULT ForceEditable(VARIANT_BOOL editable) = 0;
  // E_INVALIDARG for null.
  virtual HRESULT SetSourceName(BSTR name) = 0;
};
using IFieldStateFlags = IFieldSetup;
using IFieldExtraFlags = IFieldSetup;
using IFieldFlags = IFieldSetup;

// Reading a field list. Positions count from 0.
KES_INTERFACE(IFieldList, "ffefe646-2830-4b8b-9a1f-fbc32e013264");
struct IFieldList : IUnknown {
  virtual HRESULT FieldCount(LONG* count) = 0;
  // *field is null first; E_INVALIDARG outside 0..count-1; E_FAIL for an empty position.
  virtual HRESULT FieldAt(LONG position, IFieldDefinition** field) = 0;
  // The first position whose name equals `name` ignoring case, else -1; S_OK either way.
  // E_POINTER for a null name or out-pointer.
  virtual HRESULT FindField(BSTR name, LONG* position) = 0;
  // As FindField, on the alias names.
  virtual HRESULT FindFieldByAliasName(BSTR alias, LONG* position) = 0;
  // As FindField on the column parts of the names, both split by `parser` (a null parser: FindField).
  virtual HRESULT FindFieldByColumnName(ISqlNameRules* parser, BSTR name, LONG* position) = 0;
};

// A second ID of the IFieldList table.
KES_INTERFACE(IFieldList2, "2d89e0ea-867f-49f3-b2fc-270f01e1432a");
struct IFieldList2 : IFieldList {};
using IFieldsQualifiedLookup = IFieldList2;
using IQualifiedFieldLookup = IFieldList2;

// Building a field list.
KES_INTERFACE(IFieldListEdit, "3d9fcf1c-5e4c-4456-8409-f8165f50369e");
struct IFieldListEdit : IUnknown {
  virtual HRESULT FieldCount(LONG* count) = 0;
  virtual HRESULT FieldAt(LONG position, IFieldDefinition** field) = 0;
  virtual HRESULT FindField(BSTR name, LONG* position) = 0;
  virtual HRESULT FindFieldByAliasName(BSTR alias, LONG* position) = 0;
  // The list becomes `count` empty positions (cell map -1, value types 0); the fields are released.
  virtual HRESULT SetFieldCount(LONG count) = 0;
  // Puts `field` at `position` (its cell-map entry stays). E_POINTER; E_FAIL outside 0..count-1;
  // kMultipleOidFields for an object-ID field when another position holds one.
  virtual HRESULT SetField(LONG position, IFieldDefinition* field) = 0;
  // Appends `field`; the cell map becomes 0..count-1. E_POINTER; kMultipleOidFields when the list
  // already holds an object-ID field.
  virtual HRESULT AddField(IFieldDefinition* field) = 0;
  // Removes the position holding this very pointer; the cell map becomes 0..count-1. E_POINTER;
  // E_FAIL when the pointer is not in the list.
  virtual HRESULT DeleteField(IFieldDefinition* field) = 0;
  virtual HRESULT DeleteAllFields() = 0;
};

// The cell map of a field list: one int32 per position giving the value cell of that field in the
// rows and buffers bound to the list (-1: no cell), and one int32 per position holding the field's
// VARIANT type in its low 16 bits. Both arrays belong to the list; callers read and write them in
// place and must not keep them across a change of the list. Null while the list has no positions.
KES_INTERFACE(IFieldListLayout, "c8dba43c-f06c-4f19-9d73-62a6f4673e5c");
struct IFieldListLayout : IUnknown {
  virtual HRESULT FieldIndexMap(LONG** map) = 0;
  virtual HRESULT FieldValueTypes(LONG** types) = 0;
};
using IFieldCellLayout = IFieldListLayout;
using IFieldPresenceMap = IFieldListLayout;

// Reading an index definition.
KES_INTERFACE(IIndexDefinition, "af7e3ef9-8584-485e-b37e-4192b2b9363b");
struct IIndexDefinition : IUnknown {
  // The explicit name, else "VXT_" and the field names joined by "_". E_FAIL (null) when the index
  // has neither a name nor a field list.
  virtual HRESULT Name(BSTR* name) = 0;
  virtual HRESULT IsUnique(VARIANT_BOOL* unique) = 0;
  virtual HRESULT IsAscending(VARIANT_BOOL* ascending) = 0;
  // The indexed fields (held, not copied); null and S_OK when there are none.
  virtual HRESULT IndexFields(IFieldList** fields) = 0;
};

// Changing an index definition.
KES_INTERFACE(IIndexDefinitionEdit, "8075699b-9dfa-4d16-af23-fca1d3f9234a");
struct IIndexDefinitionEdit : IIndexDefinition {
  // Stores the explicit name (an empty one too). E_INVALIDARG for null.
  virtual HRESULT SetName(BSTR name) = 0;
  virtual HRESULT SetIsUnique(VARIANT_BOOL unique) = 0;
  virtual HRESULT SetIsAscending(VARIANT_BOOL ascending) = 0;
  // Holds `fields` (null: none); later changes to the list show in the index.
  virtual HRESULT SetIndexFields(IFieldList* fields) = 0;
};

// Reading an index list. Positions count from 0.
KES_INTERFACE(IIndexList, "04bc00a1-945a-4e6d-8a9d-0edfbfd423fb");
struct IIndexList : IUnknown {
  virtual HRESULT IndexCount(LONG* count) = 0;
  // *index is null first; E_FAIL outside 0..count-1 or for an empty position.
  virtual HRESULT IndexAt(LONG position, IIndexDefinition** index) = 0;
  // The first position whose name equals `name` ignoring case; E_FAIL and -1 when none does.
  virtual HRESULT FindIndex(BSTR name, LONG* position) = 0;
  // A snapshot enumerator of the indexes whose fields include `fieldName` (ignoring case), from the
  // last position to the first. S_OK also when none does.
  virtual HRESULT IndexesOnField(BSTR fieldName, IIndexEnumerator** indexes) = 0;
};

// Building an index list. Names are not checked for duplicates.
KES_INTERFACE(IIndexListEdit, "bc375500-d9de-49a1-8ddb-9d590c498be0");
struct IIndexListEdit : IIndexList {
  // The list becomes `count` empty positions; the indexes are released.
  virtual HRESULT SetIndexCount(LONG count) = 0;
  // E_POINTER for null; E_FAIL outside 0..count-1.
  virtual HRESULT SetIndex(LONG position, IIndexDefinition* index) = 0;
  // E_POINTER for null.
  virtual HRESULT AddIndex(IIndexDefinition* index) = 0;
  // Removes the position holding this very pointer; E_FAIL when it is not in the list.
  virtual HRESULT DeleteIndex(IIndexDefinition* index) = 0;
  virtual HRESULT DeleteAllIndexes() = 0;
};

// Walking index definitions.
KES_INTERFACE(IIndexEnumerator, "fcb0bb0d-ae59-41ac-b1a8-f04a5e381237");
struct IIndexEnumerator : IUnknown {
  // The next definition and S_OK; null and S_FALSE past the end. E_POINTER.
  virtual HRESULT Next(IIndexDefinition** index) = 0;
  virtual HRESULT Reset() = 0;
};

// Reading the geometry definition of a geometry column.
KES_INTERFACE(IGeometryDefinition, "2520a2f5-fdfc-4e68-9f13-2b5d078e9cb2");
struct IGeometryDefinition : IUnknown {
  // A non-negative count kept for clients.
  virtual HRESULT CountHint(LONG* count) = 0;
  // The geometry library's type code.
  virtual HRESULT GeometryType(LONG* type) = 0;
  // The spatial-index grid size at `index`. E_INVALIDARG outside 0..GridCount-1.
  virtual HRESULT GridSize(LONG index, double* size) = 0;
  virtual HRESULT GridCount(LONG* count) = 0;
  // The spatial reference. E_POINTER also when there is none (*reference untouched then).
  virtual HRESULT SpatialReference(ISpatialReference** reference) = 0;
  // The flags as stored (not normalised to VARIANT_TRUE).
  virtual HRESULT HasZ(VARIANT_BOOL* hasZ) = 0;
  virtual HRESULT HasM(VARIANT_BOOL* hasM) = 0;
};

// Changing a geometry definition.
KES_INTERFACE(IGeometryDefinitionEdit, "76ce04b0-1517-4f00-a460-5d2692408e6d");
struct IGeometryDefinitionEdit : IGeometryDefinition {
  // Values below 1 are stored as 0.
  virtual HRESULT SetCountHint(LONG count) = 0;
  virtual HRESULT SetGeometryType(LONG type) = 0;
  // E_INVALIDARG outside 0..GridCount-1.
  virtual HRESULT SetGridSize(LONG index, double size) = 0;
  // Drops the sizes and makes room for `count` new ones (none below 1). E_OUTOFMEMORY (count 0).
  virtual HRESULT SetGridCount(LONG count) = 0;
  // Holds `reference` (null: none), shared, not copied.
  virtual HRESULT SetSpatialReference(ISpatialReference* reference) = 0;
  // Stored unchanged.
  virtual HRESULT SetHasZ(VARIANT_BOOL hasZ) = 0;
  virtual HRESULT SetHasM(VARIANT_BOOL hasM) = 0;
};
