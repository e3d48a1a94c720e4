// Field and Fields: the definition of one column and the ordered list of column definitions that is
// the schema of a table, cursor, row or query result. Both are creatable (CLSID_Field,
// CLSID_Fields) and built by every subsystem: object classes fill them from the system tables,
// cursors and rows read a list's cell map in place (IFieldListLayout), the dictionary writes the
// editing flags back. A Field owns its domain and geometry definition references; a Fields list owns
// one reference per field it holds. Neither is persisted; IPersist only reports the class ID that
// IDuplicable compares. Objects live in their creator's apartment and take no locks.
#pragma once

#include <vector>

#include "com/interface_ptr.h"
#include "interfaces/fields.h"
#include "ole/stream.h"
#include "wendle/duplicable_value.h"
#include "wendle/string.h"
#include "wendle/variant.h"

class Field final
    : public DuplicableValue<ComObject<IFieldDefinitionEdit, Via<IFieldDefinition, IFieldDefinitionEdit>,
                                       IFieldDefinition2, IModelName, IDuplicable, IPersist, IFieldSetup>> {
 public:
  // A new field: type integer, nullable, editable, not required, not subtype fixed, no default value.
  explicit Field(IUnknown* outer);

  // IFieldDefinition, IFieldDefinition2 (see interfaces/fields.h).
  HRESULT Name(BSTR* name) override;
  HRESULT AliasName(BSTR* alias) override;
  HRESULT Type(LONG* type) override;
  HRESULT Domain(IAttributeDomain** domain) override;
  HRESULT DefaultValue(VARIANT* value) override;
  HRESULT Length(LONG* length) override;
  HRESULT Precision(LONG* precision) override;
  HRESULT Scale(LONG* scale) override;
  HRESULT IsNullable(VARIANT_BOOL* nullable) override;
  HRESULT GeometryDefinition(IGeometryDefinition** definition) override;
  HRESULT VarType(LONG* varType) override;
  HRESULT IsSubtypeFixed(VARIANT_BOOL* fixed) override;
  HRESULT IsRequired(VARIANT_BOOL* required) override;
  HRESULT IsEditable(VARIANT_BOOL* editable) override;
  HRESULT CheckValue(VARIANT value, VARIANT_BOOL* valid) override;
  HRESULT SourceName(BSTR* name) override;

  // IFieldDefinitionEdit. Failures of SetType and SetIsNullable (kFieldNotNullable) are reported
  // through ReportError; the others are returned without error information.
  HRESULT SetName(BSTR name) override;
  HRESULT SetAliasName(BSTR alias) override;
  HRESULT SetDomain(IAttributeDomain* domain) override;
  HRESULT SetDefaultValue(VARIANT value) override;
  HRESULT SetType(LONG type) override;
  HRESULT SetLength(LONG length) override;
  HRESULT SetPrecision(LONG precision) override;
  HRESULT SetScale(LONG scale) override;
  HRESULT SetIsNullable(VARIANT_BOOL nullable) override;
  HRESULT SetGeometryDefinition(IGeometryDefinition* definition) override;
  HRESULT SetIsSubtypeFixed(VARIANT_BOOL fixed) override;
  HRESULT SetIsRequired(VARIANT_BOOL required) override;
  HRESULT SetIsEditable(VARIANT_BOOL editable) override;

  // IModelName.
  HRESULT ModelName(BSTR* name) override;
  HRESULT SetModelName(BSTR name) override;

  // IFieldSetup. CopyTo shares the domain and duplicates the geometry definition; IsEqualTo
  // compares this field's stored source name with the other's SourceName, so a field whose source
  // name is empty differs from its own copy while the copy equals it; model names compare as stored
  // (an empty one differs from one equal to the name, which the getter answers for both). Domains
  // and the editing flags are not compared; a default value of a type the comparison does not know
  // gives E_INVALIDARG.
  HRESULT CopyTo(IUnknown* target) override;
  HRESULT IsEqualTo(IFieldDefinition* other, VARIANT_BOOL* equal) override;
  HRESULT HasAliasName(VARIANT_BOOL* has) override;
  HRESULT HasModelName(VARIANT_BOOL* has) override;
  HRESULT HasDefaultValue(VARIANT_BOOL* has) override;
  HRESULT SetNullableExplicit(VARIANT_BOOL set) override;
  HRESULT ForceEditable(VARIANT_BOOL editable) override;
  HRESULT SetSourceName(BSTR name) override;

  // IDuplicable and IPersist (CLSID_Field) are DuplicableValue's.
  // IDuplicable: a copy is made by CopyTo, a comparison by IsEqualTo.

 private:
  // DuplicableValue's hooks.
  const CLSID& DuplicableClassId() const noexcept override;
  HRESULT TakeContentFrom(IUnknown* source) noexcept override;
  HRESULT CompareContentWith(IUnknown* other, VARIANT_BOOL* equal) noexcept override;
  // The steps of CopyTo and IsEqualTo; see there.
  HRESULT CopyInto(IFieldDefinitionEdit& target);
  HRESULT CompareWith(IFieldDefinition& other);

  String name_;
  String aliasName_;
  String modelName_;
  String sourceName_;  // the name of the field this one was last copied from
  Variant defaultValue_;
  bool hasDefaultValue_ = false;
  InterfacePtr<IAttributeDomain> domain_;
  LONG type_ = kFieldTypeInteger;
  LONG length_ = 0;
  LONG precision_ = 0;
  LONG scale_ = 0;
  bool isNullable_ = true;
  bool nullableExplicit_ = false;
  bool hasAliasName_ = false;
  bool hasModelName_ = false;
  bool isSubtypeFixed_ = false;
  bool isRequired_ = false;
  bool isEditable_ = true;
  InterfacePtr<IGeometryDefinition> geometryDefinition_;
};

class Fields final : public DuplicableValue<ComObject<IFieldList2, Via<IFieldList, IFieldList2>, IFieldListEdit,
                                                      IFieldListLayout, IDuplicable, IPersist>> {
 public:
  // A new, empty list.
  explicit Fields(IUnknown* outer) noexcept : DuplicableValue(outer) {}

  // IFieldList, IFieldList2, IFieldListEdit (see interfaces/fields.h). The look-ups skip empty
  // positions. kMultipleOidFields is reported through ReportError.
  HRESULT FieldCount(LONG* count) override;
  HRESULT FieldAt(LONG position, IFieldDefinition** field) override;
  HRESULT FindField(BSTR name, LONG* position) override;
  HRESULT FindFieldByAliasName(BSTR alias, LONG* position) override;
  HRESULT FindFieldByColumnName(ISqlNameRules* parser, BSTR name, LONG* position) override;
  HRESULT SetFieldCount(LONG count) override;
  HRESULT SetField(LONG position, IFieldDefinition* field) override;
  HRESULT AddField(IFieldDefinition* field) override;
  HRESULT DeleteField(IFieldDefinition* field) override;
  HRESULT DeleteAllFields() override;

  // IFieldListLayout: the list's own arrays, null while it has no positions.
  HRESULT FieldIndexMap(LONG** map) override;
  HRESULT FieldValueTypes(LONG** types) override;

  // IDuplicable and IPersist (CLSID_Fields) are DuplicableValue's.
  // IDuplicable: a copy holds duplicates of the fields (never the same objects) and the same cell
  // map; two lists are equal when their fields, cell maps and value types agree position by position.

 private:
  // DuplicableValue's hooks.
  const CLSID& DuplicableClassId() const noexcept override;
  HRESULT TakeContentFrom(IUnknown* source) noexcept override;
  HRESULT CompareContentWith(IUnknown* other, VARIANT_BOOL* equal) noexcept override;
  using FieldRef = InterfacePtr<IFieldDefinition>;

  // The first position (from 0) whose field's text read by `getter` satisfies `matches`; -1 if none.
  template <class Getter, class Matches>
  LONG FindPosition(Getter getter, Matches matches);
  // The position of the first object-ID field, -1 when there is none.
  LONG FirstOidPosition();
  // Rebuilds the cell map as 0..count-1 and the value types from the fields.
  void RebuildLayout();
  HRESULT CompareWith(IFieldList& other, VARIANT_BOOL* equal);

  std::vector<FieldRef> entries_;   // one per position; null for an empty position
  std::vector<LONG> indexMap_;      // the cell of each position's value; -1: none
  std::vector<LONG> valueTypes_;    // the VARIANT type of each position's field (low 16 bits)
};

// Copies the list `source` into the list `target` (any interface of a Fields list): emptied, then one
// duplicate of each field at the same position with the source's cell-map entry. S_OK; E_FAIL when
// the target answers no IFieldListEdit or a field of the source cannot be read.
HRESULT CopyFieldList(IFieldList& source, IUnknown* target);

// The object map's creation functions: a new Field / Fields with one reference; null when memory runs out.
ComObjectBase* CreateField(IUnknown* outer);
ComObjectBase* CreateFields(IUnknown* outer);
