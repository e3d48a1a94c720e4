// The FGDC entity-and-attribute builders of a table or feature class, "eainfo/detailed[i]": the
// entity's name, type and row count (SyncEntityBrief stops there); one "attr" element per field, with
// the fixed definitions of the object-ID field and the standard shape fields; one "subtype" element
// per subtype listing the fields that have a default value or a domain in it. Elements are matched to
// the schema by position and nothing is deleted, so what a user wrote outside the synchronized
// elements stays.
#include <new>
#include <string_view>

#include "com/interface_ptr.h"
#include "interfaces/classes.h"
#include "interfaces/domains.h"
#include "interfaces/fields.h"
#include "interfaces/tables.h"
#include "metadata/fgdc_builders.h"
#include "metadata/fgdc_entity_section.h"
#include "system/text.h"
#include "wendle/bstring.h"
#include "wendle/variant.h"

namespace fgdc_entities {

using fgdc::CodeText;
using fgdc::EntitySection;

constexpr const OLECHAR* kFieldTypeTexts[] = {u"SmallInteger", u"Integer", u"Single", u"Double", u"String",
                                              u"Date",         u"OID",     u"Geometry", u"Blob"};
constexpr const OLECHAR* kDomainTypeTexts[] = {u"Range", u"Coded Value", u"String"};
constexpr const OLECHAR* kMergePolicyTexts[] = {u"Sum values", u"Area weighted", u"Default value"};
constexpr const OLECHAR* kSplitPolicyTexts[] = {u"Geometry ratio", u"Duplicate", u"Default value"};

// The fixed definition of a field the system maintains: "attrdef" and "attrdomv/udom".
struct FixedDefinition {
  const OLECHAR* definition;
  const OLECHAR* values;
};
constexpr FixedDefinition kObjectIdDefinition{u"Internal feature number.",
                                              u"Sequential unique whole numbers that are automatically generated."};
// The standard shape fields, recognised by name ignoring case whatever their type.
constexpr struct {
  const OLECHAR* fieldName;
  FixedDefinition fixed;
} kShapeFieldDefinitions[] = {
    {u"Shape", {u"Feature geometry.", u"Coordinates defining the features."}},
    {u"Shape_Area",
     {u"Area of feature in internal units squared.", u"Positive real numbers that are automatically generated."}},
    {u"Shape_Length",
     {u"Length of feature in internal units.", u"Positive real numbers that are automatically generated."}},
};

Variant Number(LONG value) { return Variant(int32_t(value)); }

// The class's schema out of the item's value, then the entity's name, its type ("Feature Class" for
// a class answering IGeometryClass, else "Table") and its row count. E_FAIL, nothing written, when
// the value holds no class.
HRESULT WriteEntityType(const EntitySection& entity, const VARIANT& value, InterfacePtr<IRowTable>* schema) {
  InterfacePtr<IUnknown> object;
  if (FAILED(fgdc::ObjectOfValue(value, object.Reset())) || FAILED(schema->QueryFrom(object))) return E_FAIL;
  HRESULT hr = entity.WriteName(object.Get());
  if (FAILED(hr)) return hr;
  auto featureClass = InterfacePtr<IGeometryClass>::ConstructQuery(object);
  hr = entity.Write(Variant(featureClass ? u"Feature Class" : u"Table"), u"enttyp/enttypt");
  LONG count = 0;
  if (SUCCEEDED(hr))
    hr = featureClass ? featureClass->FeatureCount(nullptr, &count) : (*schema)->RowCount(nullptr, &count);
  if (SUCCEEDED(hr)) hr = entity.Write(Number(count), u"enttyp/enttypc");
  return hr;
}

HRESULT WriteFixedDefinition(const EntitySection& entity, LONG k, const FixedDefinition& fixed) {
  HRESULT hr = entity.Write(Variant(fixed.definition), u"attr[%d]/attrdef", k);
  if (SUCCEEDED(hr)) hr = entity.Write(Variant(u"VORN"), u"attr[%d]/attrdefs", k);
  if (SUCCEEDED(hr)) hr = entity.Write(Variant(fixed.values), u"attr[%d]/attrdomv/udom", k);
  return hr;
}

// The "attr" element of field k: its label, alias, type, width, precision and scale, then the fixed
// definitions it meets, in table order (a later one's texts stand).
HRESULT WriteAttribute(const EntitySection& entity, LONG k, IFieldDefinition* field) {
  BString name, alias;
  LONG type = -1, length = 0, precision = 0, scale = 0;
  HRESULT hr = field->Name(&name);
  if (SUCCEEDED(hr)) hr = entity.Write(Variant::FromBSTR(name), u"attr[%d]/attrlabl", k);
  if (SUCCEEDED(hr)) hr = field->AliasName(&alias);
  if (SUCCEEDED(hr)) hr = entity.Write(Variant::FromBSTR(alias), u"attr[%d]/attalias", k);
  if (SUCCEEDED(hr)) hr = field->Type(&type);
  if (SUCCEEDED(hr)) hr = entity.Write(Variant(CodeText(type, 0, kFieldTypeTexts)), u"attr[%d]/attrtype", k);
  if (SUCCEEDED(hr)) hr = field->Length(&length);
  if (SUCCEEDED(hr)) hr = entity.Write(Number(length), u"attr[%d]/attwidth", k);
  if (SUCCEEDED(hr)) hr = field->Precision(&precision);
  if (SUCCEEDED(hr)) hr = entity.Write(Number(precision), u"attr[%d]/atprecis", k);
  if (SUCCEEDED(hr)) hr = field->Scale(&scale);
  if (SUCCEEDED(hr)) hr = entity.Write(Number(scale), u"attr[%d]/attscale", k);
  if (SUCCEEDED(hr) && type == kFieldTypeOID) hr = WriteFixedDefinition(entity, k, kObjectIdDefinition);
  const std::u16string_view fieldName(name ? static_cast<BSTR>(name) : u"", name.Length());
  for (const auto& shape : kShapeFieldDefinitions)
    if (SUCCEEDED(hr) && CompareNoCase(fieldName, shape.fieldName) == 0)
      hr = WriteFixedDefinition(entity, k, shape.fixed);
  return hr;
}

HRESULT WriteAttributes(const EntitySection& entity, IFieldList* fields) {
  LONG count = 0;
  HRESULT hr = fields->FieldCount(&count);
  for (LONG k = 0; SUCCEEDED(hr) && k < count; ++k) {
    InterfacePtr<IFieldDefinition> field;
    hr = fields->FieldAt(k, field.Reset());
    if (SUCCEEDED(hr) && !field) hr = E_FAIL;
    if (SUCCEEDED(hr)) hr = WriteAttribute(entity, k, field.Get());
  }
  return hr;
}

// The "stflddd" elements of entry s of subtype j: the domain's name, description, type, merge and
// split policies, owner and field type.
HRESULT WriteDomain(const EntitySection& entity, LONG j, LONG s, IAttributeDomain* domain) {
  const OLECHAR* const at = u"subtype[%d]/stfield[%d]/stflddd/%s";
  BString name, description, owner;
  LONG type = 0, merge = 0, split = 0, fieldType = -1;
  HRESULT hr = domain->Name(&name);
  if (SUCCEEDED(hr)) hr = entity.Write(Variant::FromBSTR(name), at, j, s, u"domname");
  if (SUCCEEDED(hr)) hr = domain->Description(&description);
  if (SUCCEEDED(hr)) hr = entity.Write(Variant::FromBSTR(description), at, j, s, u"domdesc");
  if (SUCCEEDED(hr)) hr = domain->DomainType(&type);
  if (SUCCEEDED(hr)) hr = entity.Write(Variant(CodeText(type, 1, kDomainTypeTexts)), at, j, s, u"domtype");
  if (SUCCEEDED(hr)) hr = domain->MergePolicy(&merge);
  if (SUCCEEDED(hr)) hr = entity.Write(Variant(CodeText(merge, 1, kMergePolicyTexts)), at, j, s, u"mrgtype");
  if (SUCCEEDED(hr)) hr = domain->SplitPolicy(&split);
  if (SUCCEEDED(hr)) hr = entity.Write(Variant(CodeText(split, 1, kSplitPolicyTexts)), at, j, s, u"splttype");
  if (SUCCEEDED(hr)) hr = domain->Owner(&owner);
  if (SUCCEEDED(hr)) hr = entity.Write(Variant::FromBSTR(owner), at, j, s, u"domowner");
  if (SUCCEEDED(hr)) hr = domain->FieldType(&fieldType);
  if (SUCCEEDED(hr)) hr = entity.Write(Variant(CodeText(fieldType, 0, kFieldTypeTexts)), at, j, s, u"domfldtp");
  return hr;
}

// The entry of one field in subtype j (code `code`) when the subtype gives it a default value or a
// domain; *s counts the entries written so far in the subtype (the last one's number).
HRESULT WriteSubtypeField(const EntitySection& entity, LONG j, LONG code, BSTR fieldName, IClassSubtypes* subtypes,
                          LONG* s) {
  Variant defaultValue;
  HRESULT hr = subtypes->DefaultValue(code, fieldName, &defaultValue);
  if (FAILED(hr)) return hr;
  const Variant label = Variant::FromBSTR(fieldName);
  const bool hasDefault = defaultValue.vt != VT_EMPTY && defaultValue.vt != VT_NULL;
  if (hasDefault) {
    ++*s;
    hr = entity.Write(label, u"subtype[%d]/stfield[%d]/stfldnm", j, *s);
    if (SUCCEEDED(hr)) hr = entity.Write(defaultValue, u"subtype[%d]/stfield[%d]/stflddv", j, *s);
    if (FAILED(hr)) return hr;
  }
  InterfacePtr<IAttributeDomain> domain;
  if (FAILED(hr = subtypes->Domain(code, fieldName, domain.Reset())) || !domain) return hr;
  if (!hasDefault) {
    ++*s;
    if (FAILED(hr = entity.Write(label, u"subtype[%d]/stfield[%d]/stfldnm", j, *s))) return hr;
  }
  return WriteDomain(entity, j, *s, domain.Get());
}

// The "subtype" element j: the subtype's name and code, then its field entries, numbered densely.
HRESULT WriteSubtype(const EntitySection& entity, LONG j, LONG code, BSTR name, IClassSubtypes* subtypes,
                     IFieldList* fields) {
  HRESULT hr = entity.Write(Variant::FromBSTR(name), u"subtype[%d]/stname", j);
  if (SUCCEEDED(hr)) hr = entity.Write(Number(code), u"subtype[%d]/stcode", j);
  LONG count = 0, s = -1;
  if (SUCCEEDED(hr)) hr = fields->FieldCount(&count);
  for (LONG k = 0; SUCCEEDED(hr) && k < count; ++k) {
    InterfacePtr<IFieldDefinition> field;
    BString fieldName;
    hr = fields->FieldAt(k, field.Reset());
    if (SUCCEEDED(hr) && !field) hr = E_FAIL;
    if (SUCCEEDED(hr)) hr = field->Name(&fieldName);
    if (SUCCEEDED(hr)) hr = WriteSubtypeField(entity, j, code, fieldName, subtypes, &s);
  }
  return hr;
}

// Every subtype in the order of the class's enumerator, when the class has subtypes; the walk ends
// at the first step that is not S_OK.
HRESULT WriteSubtypes(const EntitySection& entity, IRowTable* schema, IFieldList* fields) {
  auto subtypes = InterfacePtr<IClassSubtypes>::ConstructQuery(schema);
  if (!subtypes) return S_OK;
  VARIANT_BOOL has = VARIANT_FALSE;
  HRESULT hr = subtypes->HasSubtype(&has);
  if (FAILED(hr) || has == VARIANT_FALSE) return FAILED(hr) ? hr : S_OK;
  InterfacePtr<ISubtypeCodeEnumerator> codes;
  if (FAILED(hr = subtypes->Subtypes(codes.Reset()))) return hr;
  if (!codes) return E_FAIL;
  LONG code = 0;
  BString name;
  for (LONG j = 0; codes->Next(&code, &name) == S_OK; ++j)
    if (FAILED(hr = WriteSubtype(entity, j, code, name, subtypes.Get(), fields))) return hr;
  return S_OK;
}

}  // namespace fgdc_entities

namespace fgdc {

HRESULT SyncEntity(IMetadataElements* document, const VARIANT& value, LONG index) try {
  const EntitySection entity(document, index);
  InterfacePtr<IRowTable> schema;
  HRESULT hr = fgdc_entities::WriteEntityType(entity, value, &schema);
  InterfacePtr<IFieldList> fields;
  if (SUCCEEDED(hr)) hr = schema->Fields(fields.Reset());
  if (SUCCEEDED(hr) && !fields) hr = E_FAIL;
  if (SUCCEEDED(hr)) hr = fgdc_entities::WriteAttributes(entity, fields.Get());
  if (SUCCEEDED(hr)) hr = fgdc_entities::WriteSubtypes(entity, schema.Get(), fields.Get());
  return FAILED(hr) ? hr : S_OK;
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

HRESULT SyncEntityBrief(IMetadataElements* document, const VARIANT& value, LONG index) try {
  const EntitySection entity(document, index);
  InterfacePtr<IRowTable> schema;
  const HRESULT hr = fgdc_entities::WriteEntityType(entity, value, &schema);
  return FAILED(hr) ? hr : S_OK;
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

}  // namespace fgdc
