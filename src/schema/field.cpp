/*
 * Holds the description of a single field and the ordered list of such descriptions. Field stores
 * plain values that its setters adjust to the field type, so SetType has to run before the setters
 * whose values it would overrule. Copying pushes one field's values through another's setters, and
 * comparing reads the other's getters; both reach extra state, such as whether an alias was set,
 * through IFieldSetup. Fields keeps entries_, indexMap_ and valueTypes_ as parallel arrays of
 * equal length, and copies or compares a list position by position.
 */
#include "schema/field.h"

#include <cstring>
#include <utility>

#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "interfaces/domains.h"
#include "interfaces/provider.h"
#include "wendle/hand_out.h"
#include "com/out_of_memory_guard.h"
#include "schema/bstr_view.h"
#include "schema/field_variant_type.h"
#include "system/text.h"
#include "wendle/bstring.h"

namespace {

VARIANT_BOOL AsVariantBool(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

bool SameTextNoCase(BSTR a, BSTR b) { return CompareNoCase(ViewOf(a), ViewOf(b)) == 0; }

// Compares two default values: same VARIANT type and same value. Types without a rule here give
// E_INVALIDARG.
HRESULT SameDefaultValue(const VARIANT& a, const VARIANT& b, bool* equal) {
  *equal = false;
  // With the types equal, the same union member is valid on both sides below. No conversion is
  // tried: a VT_I2 5 and a VT_I4 5 differ.
  if (a.vt != b.vt) return S_OK;
  switch (a.vt) {
    case VT_EMPTY:
    case VT_NULL: *equal = true; break;
    case VT_I2:
    case VT_BOOL: *equal = a.iVal == b.iVal; break;
    case VT_I4:
    case VT_ERROR: *equal = a.lVal == b.lVal; break;
    case VT_R4: *equal = a.fltVal == b.fltVal; break;
    case VT_R8:
    case VT_DATE: *equal = a.dblVal == b.dblVal; break;
    case VT_CY: *equal = a.cyVal.int64 == b.cyVal.int64; break;
    case VT_BSTR: {
      // The length is taken in bytes, so embedded null characters are compared too. A null BSTR
      // has length 0 and equals an empty one, and memcmp is skipped for it.
      const UINT bytes = SysStringByteLen(a.bstrVal);
      *equal = bytes == SysStringByteLen(b.bstrVal) && (bytes == 0 || std::memcmp(a.bstrVal, b.bstrVal, bytes) == 0);
      break;
    }
    case VT_DISPATCH:
    // Compares the stored pointers without asking for IUnknown, so two objects with the same
    // contents differ.
    case VT_UNKNOWN: *equal = a.punkVal == b.punkVal; break;
    // The whole structure is compared, scale included: 1.0 and 1.00 are different defaults here.
    case VT_DECIMAL: *equal = std::memcmp(&a.decVal, &b.decVal, sizeof(DECIMAL)) == 0; break;
    case VT_UI1: *equal = a.bVal == b.bVal; break;
    default: return E_INVALIDARG;
  }
  return S_OK;
}

// The low 16 bits of a field's VarType; 0 when it cannot be read.
LONG ValueTypeOf(IFieldDefinition* field) {
  // A null field stands for an empty list position and gives 0, the same number as VT_EMPTY.
  LONG varType = 0;
  if (!field || FAILED(field->VarType(&varType))) return 0;
  return varType & 0xFFFF;
}

// A null field or a failing Type call counts as "not an object ID", which lets FirstOidPosition
// run over empty positions.
bool IsOidField(IFieldDefinition* field) {
  LONG type = 0;
  return field && SUCCEEDED(field->Type(&type)) && type == kFieldTypeOID;
}

// The column part of `name` split by `parser`; the parser's result.
HRESULT SplitColumnPart(ISqlNameRules& parser, BSTR name, BString& column) {
  BString database, owner, table;
  return parser.SplitColumnName(name, &database, &owner, &table, &column);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Field

Field::Field(IUnknown* outer) : DuplicableValue(outer) { defaultValue_.vt = VT_NULL; }

HRESULT Field::Name(BSTR* name) { return HandOutText(name_, name); }

// Without an alias of its own the field answers its name, so only HasAliasName tells the two cases
// apart.
HRESULT Field::AliasName(BSTR* alias) { return HandOutText(hasAliasName_ ? aliasName_ : name_, alias); }

HRESULT Field::Type(LONG* type) { return HandOutValue(type_, type); }

HRESULT Field::Domain(IAttributeDomain** domain) {
  if (!domain) return E_POINTER;
  *domain = nullptr;
  if (!domain_) return S_FALSE;
  return QueryInterfaceOf(domain_.Get(), domain);
}

HRESULT Field::DefaultValue(VARIANT* value) {
  if (!value) return E_POINTER;
  // VariantInit overwrites without freeing, so the caller must pass a VARIANT that owns nothing. A
  // field without a default answers VT_NULL with S_FALSE, while a stored VT_NULL comes back with
  // S_OK.
  VariantInit(value);
  if (!hasDefaultValue_) {
    value->vt = VT_NULL;
    return S_FALSE;
  }
  return VariantCopy(value, &defaultValue_);
}

HRESULT Field::Length(LONG* length) { return HandOutValue(length_, length); }
HRESULT Field::Precision(LONG* precision) { return HandOutValue(precision_, precision); }
HRESULT Field::Scale(LONG* scale) { return HandOutValue(scale_, scale); }
HRESULT Field::IsNullable(VARIANT_BOOL* nullable) { return HandOutFlag(isNullable_, nullable); }

HRESULT Field::GeometryDefinition(IGeometryDefinition** definition) {
  if (!definition) return E_POINTER;
  *definition = nullptr;
  // A definition stored while the field had the geometry type stays in the member after a type
  // change but is hidden here: the caller gets S_OK with null.
  if (type_ == kFieldTypeGeometry && geometryDefinition_) {
    geometryDefinition_.AddRef();
    *definition = geometryDefinition_.Get();
  }
  return S_OK;
}

HRESULT Field::VarType(LONG* varType) {
  if (!varType) return E_POINTER;
  VARTYPE vt = VT_EMPTY;
  const HRESULT hr = FieldTypeToVariantType(type_, &vt);
  // On a type without a VARIANT counterpart *varType is left untouched, so callers must look at
  // the result first.
  if (SUCCEEDED(hr)) *varType = vt;
  return hr;
}

HRESULT Field::IsSubtypeFixed(VARIANT_BOOL* fixed) { return HandOutFlag(isSubtypeFixed_, fixed); }
HRESULT Field::IsRequired(VARIANT_BOOL* required) { return HandOutFlag(isRequired_, required); }
HRESULT Field::IsEditable(VARIANT_BOOL* editable) { return HandOutFlag(isEditable_, editable); }

// Only two cases can fail, and other combinations pass. A VT_I4 of 40000 does not fit a small
// integer field, while 32767 does.
HRESULT Field::CheckValue(VARIANT value, VARIANT_BOOL* valid) {
  if (!valid) return E_POINTER;
  bool fits = true;
  if (value.vt == VT_I4 && type_ == kFieldTypeSmallInteger) fits = value.lVal >= -32768 && value.lVal <= 32767;
  // Counted in characters, not bytes. Both sides are widened to 64 bits so that a negative length_
  // stays negative and refuses even an empty string, instead of turning into a huge unsigned
  // number.
  if (value.vt == VT_BSTR) fits = int64_t(SysStringLen(value.bstrVal)) <= int64_t(length_);
  *valid = AsVariantBool(fits);
  return fits ? S_OK : S_FALSE;
}

HRESULT Field::SourceName(BSTR* name) { return HandOutText(sourceName_.IsEmpty() ? name_ : sourceName_, name); }

HRESULT Field::SetName(BSTR name) {
  if (!name) return E_INVALIDARG;
  return GuardOutOfMemory(IID_IFieldDefinitionEdit, [&] {
    name_ = TextOf(name);
    // Renaming drops the source name, so SourceName follows the new name until SetSourceName is
    // called again. It is emptied only after the assignment that may run out of memory.
    sourceName_.Empty();
    return S_OK;
  });
}

HRESULT Field::SetAliasName(BSTR alias) {
  if (!alias) return E_INVALIDARG;
  return GuardOutOfMemory(IID_IFieldDefinitionEdit, [&] {
    aliasName_ = TextOf(alias);
    // An empty alias removes the alias: AliasName then answers the name again.
    hasAliasName_ = !aliasName_.IsEmpty();
    return S_OK;
  });
}

HRESULT Field::SetDomain(IAttributeDomain* domain) {
  domain_.Assign(domain);
  return S_OK;
}

HRESULT Field::SetDefaultValue(VARIANT value) {
  // Copied aside first, so that a failed copy leaves the stored value as it was.
  VARIANT copy;
  // VariantCopyInd clears its destination before writing, so the destination must be a valid
  // VARIANT.
  VariantInit(&copy);
  const HRESULT hr = VariantCopyInd(&copy, &value);  // a reference is stored as the value it refers to
  if (FAILED(hr)) return hr;
  // Attach takes over what `copy` owns, which is why `copy` is not cleared afterwards.
  defaultValue_.Attach(copy);
  hasDefaultValue_ = true;
  return S_OK;
}

// Overwrites values set earlier: the small integer, integer and string types reset the scale, and
// an object ID also becomes required, not nullable and not editable with length 4. Values meant to
// survive must be set after the type.
HRESULT Field::SetType(LONG type) {
  type_ = type;
  if (type == kFieldTypeSmallInteger || type == kFieldTypeInteger || type == kFieldTypeString) scale_ = 0;
  if (type != kFieldTypeOID) return S_OK;
  // Only a nullable state marked as explicit conflicts with an object ID; one that nobody asked
  // for is simply switched off below.
  if (nullableExplicit_ && isNullable_) return ReportError(kFieldNotNullable, &IID_IFieldDefinitionEdit, nullptr);
  isRequired_ = true;
  isNullable_ = false;
  isEditable_ = false;
  scale_ = 0;
  length_ = 4;
  return S_OK;
}

HRESULT Field::SetLength(LONG length) {
  length_ = length;
  return S_OK;
}

HRESULT Field::SetPrecision(LONG precision) {
  precision_ = precision;
  return S_OK;
}

HRESULT Field::SetScale(LONG scale) {
  scale_ = scale;
  return S_OK;
}

HRESULT Field::SetIsNullable(VARIANT_BOOL nullable) {
  // Refused before anything changes. Setting VARIANT_FALSE is accepted for an object ID and marks
  // the state as explicit too.
  if (type_ == kFieldTypeOID && nullable != 0) return ReportError(kFieldNotNullable, &IID_IFieldDefinitionEdit, nullptr);
  isNullable_ = IsTrue(nullable);
  nullableExplicit_ = true;
  return S_OK;
}

HRESULT Field::SetGeometryDefinition(IGeometryDefinition* definition) {
  // The type must already be geometry, so SetType(kFieldTypeGeometry) has to come first.
  if (type_ != kFieldTypeGeometry) return E_FAIL;
  geometryDefinition_.Assign(definition);
  return S_OK;
}

HRESULT Field::SetIsSubtypeFixed(VARIANT_BOOL fixed) {
  if (type_ == kFieldTypeGeometry && fixed == 0) return E_FAIL;
  isSubtypeFixed_ = IsTrue(fixed);
  return S_OK;
}

HRESULT Field::SetIsRequired(VARIANT_BOOL required) {
  isRequired_ = IsTrue(required);
  return S_OK;
}

HRESULT Field::SetIsEditable(VARIANT_BOOL editable) {
  // This setter works one way: once the flag is off, even VARIANT_TRUE answers S_FALSE and changes
  // nothing. ForceEditable is the way to turn it on again.
  if (!isEditable_) return S_FALSE;
  isEditable_ = IsTrue(editable);
  return S_OK;
}

HRESULT Field::ModelName(BSTR* name) { return HandOutText(modelName_.IsEmpty() ? name_ : modelName_, name); }

HRESULT Field::SetModelName(BSTR name) {
  if (!name) return E_INVALIDARG;
  return GuardOutOfMemory(IID_IModelName, [&] {
    modelName_ = TextOf(name);
    // Unlike an alias, an empty model name still counts as set: HasModelName answers true while
    // ModelName falls back to the name.
    hasModelName_ = true;
    return S_OK;
  });
}

HRESULT Field::CopyTo(IUnknown* target) {
  InterfacePtr<IFieldDefinitionEdit> edit;
  if (FAILED(edit.QueryFrom(target)) || !edit) return E_FAIL;
  return GuardOutOfMemory(IID_IFieldSetup, [&] { return CopyInto(*edit.Get()); });
}

// Each step goes through the target's own setters; their results are ignored, so a target that
// refuses one value (an object-ID type on an explicitly nullable field) still takes the others.
HRESULT Field::CopyInto(IFieldDefinitionEdit& target) {
  if (!name_.IsEmpty()) target.SetName(BString(name_));
  if (!aliasName_.IsEmpty() || hasAliasName_) target.SetAliasName(BString(aliasName_));
  auto modelName = InterfacePtr<IModelName>::ConstructQuery(&target);
  if (modelName && (!modelName_.IsEmpty() || hasModelName_)) modelName->SetModelName(BString(modelName_));
  auto setup = InterfacePtr<IFieldSetup>::ConstructQuery(&target);
  // Must follow SetName, which empties the target's source name. When this field has none, the
  // target is given the name that SourceName would answer.
  if (setup) setup->SetSourceName(BString(sourceName_.IsEmpty() ? name_ : sourceName_));
  if (hasDefaultValue_) target.SetDefaultValue(defaultValue_);
  if (domain_) target.SetDomain(domain_.Get());
  // The type goes ahead of the length, scale and flags because SetType may overwrite them, and
  // ahead of the geometry definition, which is accepted only for the geometry type.
  target.SetType(type_);
  target.SetLength(length_);
  target.SetPrecision(precision_);
  target.SetScale(scale_);
  target.SetIsRequired(AsVariantBool(isRequired_));
  // SetIsEditable could not turn the flag on again if the target had already lost it, so the flag
  // is forced.
  if (setup) setup->ForceEditable(AsVariantBool(isEditable_));
  target.SetIsSubtypeFixed(AsVariantBool(isSubtypeFixed_));
  target.SetIsNullable(AsVariantBool(isNullable_));
  // SetIsNullable has just marked the target's state as explicit, so this field's own marker must
  // be written after it.
  if (setup) setup->SetNullableExplicit(AsVariantBool(nullableExplicit_));
  // The definition is duplicated rather than shared, so a later change to one field's definition
  // does not reach the other's.
  if (geometryDefinition_) {
    InterfacePtr<IGeometryDefinition> copy;
    if (SUCCEEDED(DuplicateAs(geometryDefinition_.Get(), copy.Reset()))) target.SetGeometryDefinition(copy.Get());
  }
  return S_OK;
}

HRESULT Field::IsEqualTo(IFieldDefinition* other, VARIANT_BOOL* equal) {
  if (!equal) return E_POINTER;
  *equal = VARIANT_FALSE;
  if (!other) return E_POINTER;
  const HRESULT hr = GuardOutOfMemory(IID_IFieldSetup, [&] { return CompareWith(*other); });
  // *equal turns true for S_OK alone. A difference (S_FALSE) and an error both leave
  // VARIANT_FALSE, and the result tells them apart.
  if (hr == S_OK) *equal = VARIANT_TRUE;
  return hr;
}

// S_OK when equal, S_FALSE at the first difference, E_INVALIDARG for default values the comparison
// does not know. A getter of the other field that fails counts as a difference.
HRESULT Field::CompareWith(IFieldDefinition& other) {
  // An object that lacks either interface cannot show its flags and source name, so it is unequal
  // whatever its values are.
  auto otherSetup = InterfacePtr<IFieldSetup>::ConstructQuery(&other);
  auto otherSource = InterfacePtr<IFieldDefinition2>::ConstructQuery(&other);
  if (!otherSetup || !otherSource) return S_FALSE;

  BString text;
  // Names must match exactly here: "Shape" and "SHAPE" make two fields different, although
  // FindField treats them as the same name.
  if (FAILED(other.Name(&text)) || ViewOf(text) != name_.View()) return S_FALSE;
  if (FAILED(otherSource->SourceName(&text)) || ViewOf(text) != sourceName_.View()) return S_FALSE;

  VARIANT_BOOL has = VARIANT_FALSE;
  // The flag is compared before the text because AliasName falls back to the name: a field "A"
  // without an alias and a field "A" with the alias "A" hand out the same text but differ.
  if (FAILED(otherSetup->HasAliasName(&has)) || IsTrue(has) != hasAliasName_) return S_FALSE;
  if (hasAliasName_ && (FAILED(other.AliasName(&text)) || ViewOf(text) != aliasName_.View())) return S_FALSE;

  // The stored texts: the getter answers the name in place of an empty model name, so it cannot
  // tell an empty one from one equal to the name. Only a Field answers IFieldSetup.
  if (FAILED(otherSetup->HasModelName(&has)) || IsTrue(has) != hasModelName_) return S_FALSE;
  if (hasModelName_) {
    const auto* otherField = dynamic_cast<const Field*>(otherSetup.Get());
    if (!otherField || otherField->modelName_.View() != modelName_.View()) return S_FALSE;
  }

  // The flag separates a field without a default from one whose stored default is VT_NULL, as both
  // hand out VT_NULL.
  if (FAILED(otherSetup->HasDefaultValue(&has)) || IsTrue(has) != hasDefaultValue_) return S_FALSE;
  if (hasDefaultValue_) {
    Variant value;
    if (FAILED(other.DefaultValue(&value))) return S_FALSE;
    bool same = false;
    const HRESULT hr = SameDefaultValue(defaultValue_, value, &same);
    if (FAILED(hr)) return hr;
    if (!same) return S_FALSE;
  }

  LONG number = 0;
  if (FAILED(other.Type(&number)) || number != type_) return S_FALSE;
  if (FAILED(other.Length(&number)) || number != length_) return S_FALSE;
  if (FAILED(other.Precision(&number)) || number != precision_) return S_FALSE;
  if (FAILED(other.Scale(&number)) || number != scale_) return S_FALSE;
  // Nullability is the one flag compared besides the "has" flags. The domain and the required,
  // editable and subtype-fixed flags do not make two fields differ.
  VARIANT_BOOL nullable = VARIANT_FALSE;
  if (FAILED(other.IsNullable(&nullable)) || nullable != AsVariantBool(isNullable_)) return S_FALSE;

  // This field's stored definition, whatever its type, against what the other hands out.
  InterfacePtr<IGeometryDefinition> otherDefinition;
  if (FAILED(other.GeometryDefinition(otherDefinition.Reset()))) return S_FALSE;
  return ValuesEqual(geometryDefinition_.Get(), otherDefinition.Get()) ? S_OK : S_FALSE;
}

HRESULT Field::HasAliasName(VARIANT_BOOL* has) { return HandOutFlag(hasAliasName_, has); }
HRESULT Field::HasModelName(VARIANT_BOOL* has) { return HandOutFlag(hasModelName_, has); }
HRESULT Field::HasDefaultValue(VARIANT_BOOL* has) { return HandOutFlag(hasDefaultValue_, has); }

HRESULT Field::SetNullableExplicit(VARIANT_BOOL set) {
  // Changes the marker alone and leaves isNullable_ as it is. The marker decides whether a later
  // SetType to an object ID is refused.
  nullableExplicit_ = IsTrue(set);
  return S_OK;
}

HRESULT Field::ForceEditable(VARIANT_BOOL editable) {
  isEditable_ = IsTrue(editable);
  return S_OK;
}

HRESULT Field::SetSourceName(BSTR name) {
  if (!name) return E_INVALIDARG;
  return GuardOutOfMemory(IID_IFieldSetup, [&] {
    sourceName_ = TextOf(name);
    return S_OK;
  });
}

const CLSID& Field::DuplicableClassId() const noexcept { return CLSID_Field; }

HRESULT Field::TakeContentFrom(IUnknown* source) noexcept {
  auto setup = InterfacePtr<IFieldSetup>::ConstructQuery(source);
  // The direction turns round here: the source is asked to write itself into this field, because
  // its CopyTo can read its stored members directly.
  return setup ? setup->CopyTo(static_cast<IFieldDefinitionEdit*>(this)) : E_FAIL;
}

HRESULT Field::CompareContentWith(IUnknown* other, VARIANT_BOOL* equal) noexcept {
  auto definition = InterfacePtr<IFieldDefinition>::ConstructQuery(other);
  return definition ? IsEqualTo(definition.Get(), equal) : S_FALSE;
}

// ---------------------------------------------------------------------------------------------
// Fields

HRESULT Fields::FieldCount(LONG* count) { return HandOutValue(LONG(entries_.size()), count); }

HRESULT Fields::FieldAt(LONG position, IFieldDefinition** field) {
  if (!field) return E_POINTER;
  *field = nullptr;
  if (position < 0 || size_t(position) >= entries_.size()) return E_INVALIDARG;
  const FieldRef& entry = entries_[size_t(position)];
  // The code for an empty position must stay E_FAIL and differ from the range error above:
  // CopyFieldList and CompareWith take E_FAIL to mean "nothing stored here".
  if (!entry) return E_FAIL;
  entry.Get()->AddRef();
  *field = entry.Get();
  return S_OK;
}

template <class Getter, class Matches>
LONG Fields::FindPosition(Getter getter, Matches matches) {
  // The lowest matching position wins when several fields match. Empty positions and fields whose
  // getter fails are passed over, and -1 means no match.
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (!entries_[i]) continue;
    BString text;
    if (SUCCEEDED(getter(*entries_[i].Get(), &text)) && matches(BSTR(text))) return LONG(i);
  }
  return -1;
}

HRESULT Fields::FindField(BSTR name, LONG* position) {
  // A name that is not found is still S_OK, with *position -1, so callers must test the position
  // and not the result.
  if (!name || !position) return E_POINTER;
  *position = FindPosition([](IFieldDefinition& field, BSTR* text) { return field.Name(text); },
                           [name](BSTR text) { return SameTextNoCase(text, name); });
  return S_OK;
}

HRESULT Fields::FindFieldByAliasName(BSTR alias, LONG* position) {
  // A Field without an alias answers its name, so this search finds it by that name too.
  if (!alias || !position) return E_POINTER;
  *position = FindPosition([](IFieldDefinition& field, BSTR* text) { return field.AliasName(text); },
                           [alias](BSTR text) { return SameTextNoCase(text, alias); });
  return S_OK;
}

HRESULT Fields::FindFieldByColumnName(ISqlNameRules* parser, BSTR name, LONG* position) {
  if (!position) return E_POINTER;
  *position = -1;
  // Without a parser there are no name parts to separate, and the whole name is looked up.
  if (!parser) return FindField(name, position);
  if (!name) return E_POINTER;
  BString column;
  // Both the searched name and each field's name are reduced to their column part before
  // comparing. A searched name that cannot be split ends the call with the parser's error, while
  // such a field name is only skipped.
  const HRESULT hr = SplitColumnPart(*parser, name, column);
  if (FAILED(hr)) return hr;
  *position = FindPosition([](IFieldDefinition& field, BSTR* text) { return field.Name(text); },
                           [&](BSTR fieldName) {
                             BString fieldColumn;
                             return SUCCEEDED(SplitColumnPart(*parser, fieldName, fieldColumn)) &&
                                    SameTextNoCase(fieldColumn, column);
                           });
  return S_OK;
}

HRESULT Fields::SetFieldCount(LONG count) {
  if (count < 0) return E_INVALIDARG;
  return GuardOutOfMemory(IID_IFieldListEdit, [&] {
    // The new arrays are complete before the swaps, so running out of memory leaves the list as it
    // was. Old fields are dropped, not carried over: after SetFieldCount(2) both positions are
    // empty, with map entries -1 and value types 0.
    std::vector<FieldRef> entries(static_cast<size_t>(count));
    std::vector<LONG> indexMap(size_t(count), -1);
    std::vector<LONG> valueTypes(size_t(count), 0);
    entries_.swap(entries);
    indexMap_.swap(indexMap);
    valueTypes_.swap(valueTypes);
    return S_OK;
  });
}

LONG Fields::FirstOidPosition() {
  for (size_t i = 0; i < entries_.size(); ++i)
    if (IsOidField(entries_[i].Get())) return LONG(i);
  return -1;
}

HRESULT Fields::SetField(LONG position, IFieldDefinition* field) {
  if (!field) return E_POINTER;
  if (position < 0 || size_t(position) >= entries_.size()) return E_FAIL;
  if (IsOidField(field)) {
    const LONG oid = FirstOidPosition();
    // Replacing the object ID field in its own place is allowed. With one at position 0, another
    // may be set at 0, but at 2 it gives kMultipleOidFields.
    if (oid != -1 && oid != position) return ReportError(kMultipleOidFields, &IID_IFieldListEdit, nullptr);
  }
  entries_[size_t(position)].Assign(field);
  // The value type is read once, now. If the field's type changes later, the array shows it only
  // after another SetField or a rebuild. The index map is not touched here, so entries left at -1
  // by SetFieldCount stay -1.
  valueTypes_[size_t(position)] = ValueTypeOf(field);
  return S_OK;
}

HRESULT Fields::AddField(IFieldDefinition* field) {
  if (!field) return E_POINTER;
  if (IsOidField(field) && FirstOidPosition() != -1)
    return ReportError(kMultipleOidFields, &IID_IFieldListEdit, nullptr);
  return GuardOutOfMemory(IID_IFieldListEdit, [&] {
    entries_.reserve(entries_.size() + 1);  // the only step that may fail, before anything changes
    indexMap_.reserve(entries_.size() + 1);
    valueTypes_.reserve(entries_.size() + 1);
    entries_.emplace_back(field);
    // Renumbers the whole map, so special entries are lost: a map of 2, 0, 1 becomes 0, 1, 2, 3
    // after adding a fourth field.
    RebuildLayout();
    return S_OK;
  });
}

HRESULT Fields::DeleteField(IFieldDefinition* field) {
  if (!field) return E_POINTER;
  for (size_t i = 0; i < entries_.size(); ++i) {
    // Matches the interface pointer, not the name or contents. If the same field is listed twice,
    // only the first entry goes, and later fields move down one position.
    if (entries_[i].Get() != field) continue;
    entries_.erase(entries_.begin() + std::ptrdiff_t(i));
    RebuildLayout();
    return S_OK;
  }
  return E_FAIL;
}

HRESULT Fields::DeleteAllFields() {
  // Swapping with empty vectors also frees the storage, which clear() would keep, so array
  // pointers handed out earlier become invalid.
  std::vector<FieldRef>().swap(entries_);
  std::vector<LONG>().swap(indexMap_);
  std::vector<LONG>().swap(valueTypes_);
  return S_OK;
}

// The arrays never grow here beyond what the callers reserved, so this does not allocate.
void Fields::RebuildLayout() {
  indexMap_.resize(entries_.size());
  valueTypes_.resize(entries_.size());
  for (size_t i = 0; i < entries_.size(); ++i) {
    indexMap_[i] = LONG(i);
    valueTypes_[i] = ValueTypeOf(entries_[i].Get());
  }
}

HRESULT Fields::FieldIndexMap(LONG** map) {
  // Hands out the list's own array, which the caller must not free. It can be written through, as
  // CopyFieldList does, and must be fetched again after a call that resizes the list. An empty
  // list gives null with S_OK.
  if (!map) return E_POINTER;
  *map = indexMap_.empty() ? nullptr : indexMap_.data();
  return S_OK;
}

HRESULT Fields::FieldValueTypes(LONG** types) {
  if (!types) return E_POINTER;
  *types = valueTypes_.empty() ? nullptr : valueTypes_.data();
  return S_OK;
}

HRESULT CopyFieldList(IFieldList& source, IUnknown* target) {
  auto edit = InterfacePtr<IFieldListEdit>::ConstructQuery(target);
  LONG count = 0;
  if (!edit || FAILED(source.FieldCount(&count))) return E_FAIL;
  // The target is emptied before the source's fields are read, so the two must be different lists.
  // A list of three fields copied onto itself would end as three empty positions. A failure
  // further down leaves the target partly filled.
  edit->DeleteAllFields();
  if (count == 0) return S_OK;
  HRESULT hr = edit->SetFieldCount(count);
  if (FAILED(hr)) return hr;
  LONG* sourceMap = nullptr;
  LONG* targetMap = nullptr;
  if (auto layout = InterfacePtr<IFieldListLayout>::ConstructQuery(&source)) layout->FieldIndexMap(&sourceMap);
  // Fetched after SetFieldCount, which replaces the arrays. SetField does not resize them, so the
  // pointer holds for the whole loop, and the array outlives the interface reference because the
  // list owns it.
  if (auto layout = InterfacePtr<IFieldListLayout>::ConstructQuery(edit)) layout->FieldIndexMap(&targetMap);
  for (LONG i = 0; i < count; ++i) {
    InterfacePtr<IFieldDefinition> field;
    hr = source.FieldAt(i, field.Reset());
    if (hr == E_FAIL) continue;  // an empty position stays empty
    if (FAILED(hr)) return E_FAIL;
    InterfacePtr<IFieldDefinition> copy;
    // Each field is duplicated, so later edits to a field in one list do not show in the other.
    if (FAILED(DuplicateAs(field.Get(), copy.Reset()))) return E_FAIL;
    hr = edit->SetField(i, copy.Get());
    if (FAILED(hr)) return hr;
    // SetField does not fill the map, so it is carried over here. Otherwise the copy would keep -1
    // and CompareWith would report the lists as different.
    if (sourceMap && targetMap) targetMap[i] = sourceMap[i];
  }
  return S_OK;
}

// S_OK when equal, S_FALSE at the first difference.
HRESULT Fields::CompareWith(IFieldList& other, VARIANT_BOOL* equal) {
  LONG count = 0;
  if (FAILED(other.FieldCount(&count)) || size_t(count) != entries_.size()) return EqualityAnswer(false, equal);
  for (LONG i = 0; i < count; ++i) {
    InterfacePtr<IFieldDefinition> theirs;
    const HRESULT hr = other.FieldAt(i, theirs.Reset());
    // E_FAIL marks an empty position in the other list. `theirs` is then null and is compared with
    // the entry here like any other.
    if (FAILED(hr) && hr != E_FAIL) return EqualityAnswer(false, equal);
    if (!ValuesEqual(entries_[size_t(i)].Get(), theirs.Get())) return EqualityAnswer(false, equal);
  }
  // Decided before the layout is read, because an empty list hands out null arrays, which count as
  // a difference below.
  if (count == 0) return EqualityAnswer(true, equal);
  auto layout = InterfacePtr<IFieldListLayout>::ConstructQuery(&other);
  LONG* map = nullptr;
  LONG* types = nullptr;
  if (!layout || FAILED(layout->FieldIndexMap(&map)) || FAILED(layout->FieldValueTypes(&types)) || !map || !types)
    return EqualityAnswer(false, equal);
  const size_t bytes = size_t(count) * sizeof(LONG);
  // Equal fields are not enough: lists with maps 0, 1 and -1, -1 differ. The arrays here have
  // `count` elements because their lengths follow entries_, and the other list must offer as many.
  return EqualityAnswer(std::memcmp(map, indexMap_.data(), bytes) == 0 && std::memcmp(types, valueTypes_.data(), bytes) == 0,
                        equal);
}

const CLSID& Fields::DuplicableClassId() const noexcept { return CLSID_Fields; }

HRESULT Fields::TakeContentFrom(IUnknown* source) noexcept {
  auto list = InterfacePtr<IFieldList>::ConstructQuery(source);
  // The cast picks one of the object's several IUnknown bases, which the plain `this` pointer
  // would leave ambiguous.
  return list ? CopyFieldList(*list.Get(), static_cast<IFieldListEdit*>(this)) : E_FAIL;
}

HRESULT Fields::CompareContentWith(IUnknown* other, VARIANT_BOOL* equal) noexcept {
  auto list = InterfacePtr<IFieldList>::ConstructQuery(other);
  return list ? CompareWith(*list.Get(), equal) : EqualityAnswer(false, equal);
}

ComObjectBase* CreateField(IUnknown* outer) { return CreateComObject<Field>(outer); }
ComObjectBase* CreateFields(IUnknown* outer) { return CreateComObject<Fields>(outer); }
