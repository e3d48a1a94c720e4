/*
 * Turns stored field records into library field objects and back, checks fields that are to be
 * added or deleted, and writes grid sizes as text. Reading a list passes each field through
 * ReadStoredField and then CheckNewField against those before it; building passes each through
 * BuildField unless an earlier definition can be reused. The call chains carry one HRESULT and
 * skip the remaining steps after the first failure. The functions share no state beyond the
 * records and tables passed in.
 */
#include "common/stored_field.h"

#include <cstdio>
#include <cstdlib>

#include "com/class_ids.h"
#include "com/error_codes.h"
#include "common/report_failure.h"
#include "schema/field_variant_type.h"
#include "system/text.h"
#include "wendle/bstring.h"

// *out is filled only by the last step, so a failure on the way drops the half-built field and
// hands nothing out.
HRESULT BuildField(const StoredField& stored, InterfacePtr<IFieldDefinition>* out) {
  InterfacePtr<IFieldDefinitionEdit> field;
  HRESULT hr = field.CreateInstance(CLSID_Field, nullptr, CLSCTX_INPROC_SERVER);
  if (SUCCEEDED(hr)) hr = field->SetName(BString(stored.name.c_str()));
  // A negative type is built as a double field; the record itself keeps its value.
  if (SUCCEEDED(hr)) hr = field->SetType(stored.type < 0 ? kFieldTypeDouble : stored.type);
  if (SUCCEEDED(hr) && stored.aliasName) hr = field->SetAliasName(BString(stored.aliasName->c_str()));
  if (SUCCEEDED(hr) && stored.modelName) {
    auto model = InterfacePtr<IModelName>::ConstructQuery(field);
    hr = model ? model->SetModelName(BString(stored.modelName->c_str())) : E_NOINTERFACE;
  }
  if (SUCCEEDED(hr)) hr = field->SetLength(stored.length);
  if (SUCCEEDED(hr)) hr = field->SetPrecision(stored.precision);
  if (SUCCEEDED(hr)) hr = field->SetScale(stored.scale);
  // For an object-ID field the stored nullable, required and editable flags are not applied, so it
  // keeps those of the new object.
  if (SUCCEEDED(hr) && stored.type != kFieldTypeOID) {
    hr = field->SetIsNullable(stored.nullable ? VARIANT_TRUE : VARIANT_FALSE);
    if (SUCCEEDED(hr)) hr = field->SetIsRequired(stored.required ? VARIANT_TRUE : VARIANT_FALSE);
    if (SUCCEEDED(hr) && !stored.editable) hr = field->SetIsEditable(VARIANT_FALSE);
  }
  // VT_EMPTY means no default was recorded. VT_NULL is a value of its own and is passed on.
  if (SUCCEEDED(hr) && stored.defaultValue.vt != VT_EMPTY) hr = field->SetDefaultValue(stored.defaultValue);
  if (SUCCEEDED(hr) && stored.type == kFieldTypeGeometry) {
    InterfacePtr<IGeometryDefinitionEdit> geometry;
    hr = geometry.CreateInstance(CLSID_GeometryDef, nullptr, CLSCTX_INPROC_SERVER);
    if (SUCCEEDED(hr)) hr = geometry->SetGeometryType(stored.geometryType);
    if (SUCCEEDED(hr)) hr = geometry->SetHasZ(stored.hasZ ? VARIANT_TRUE : VARIANT_FALSE);
    if (SUCCEEDED(hr)) hr = geometry->SetHasM(stored.hasM ? VARIANT_TRUE : VARIANT_FALSE);
    if (SUCCEEDED(hr) && stored.spatialReference) hr = geometry->SetSpatialReference(stored.spatialReference.Get());
    // The count is set before the sizes so that each index lies within it: sizes 10 and 100 give
    // count 2, then index 0 takes 10 and index 1 takes 100.
    if (SUCCEEDED(hr) && !stored.gridSizes.empty()) hr = geometry->SetGridCount(LONG(stored.gridSizes.size()));
    for (size_t g = 0; SUCCEEDED(hr) && g < stored.gridSizes.size(); ++g)
      hr = geometry->SetGridSize(LONG(g), stored.gridSizes[g]);
    if (SUCCEEDED(hr)) hr = field->SetGeometryDefinition(geometry.Get());
  }
  if (SUCCEEDED(hr)) hr = out->QueryFrom(field);
  return hr;
}

// Fields already in `previous` keep their definition object and the others are built, in the order
// of `fields`. Only the name decides, compared exactly with its letter case, so other differences
// in a record of the same name do not reach the list.
HRESULT BuildFieldListKeeping(const std::vector<StoredField>& fields, const TableDefinition& previous,
                              InterfacePtr<IFieldList>* list) {
  InterfacePtr<IFieldListEdit> edit;
  HRESULT hr = edit.CreateInstance(CLSID_Fields, nullptr, CLSCTX_INPROC_SERVER);
  for (size_t i = 0; SUCCEEDED(hr) && i < fields.size(); ++i) {
    InterfacePtr<IFieldDefinition> field;
    // The index j serves both the records and the field list, so the two must run in parallel.
    // With OBJECTID and NAME in `previous` and AGE new, the first two are fetched and AGE falls
    // through to BuildField. Without a field list everything is built.
    for (size_t j = 0; j < previous.fields.size() && !field && previous.fieldList; ++j)
      if (previous.fields[j].name == fields[i].name && FAILED(hr = previous.fieldList->FieldAt(LONG(j), field.Reset())))
        return hr;
    if (!field) hr = BuildField(fields[i], &field);
    if (SUCCEEDED(hr)) hr = edit->AddField(field.Get());
  }
  if (SUCCEEDED(hr)) hr = list->QueryFrom(edit);
  return hr;
}

HRESULT BuildFieldList(const std::vector<StoredField>& fields, InterfacePtr<IFieldList>* list) {
  return BuildFieldListKeeping(fields, TableDefinition{}, list);
}

namespace {

// Goes by the length and not by a terminator, so a NUL inside a name survives for CheckNewField to
// refuse.
std::u16string TextOf(const BString& text) { return std::u16string(static_cast<BSTR>(text), text.Length()); }

}  // namespace

// Must run again whenever the field's type changes. VT_NULL stands when the conversion writes
// nothing.
void DeriveVarType(StoredField& field) {
  VARTYPE type = VT_NULL;
  FieldTypeToVariantType(field.type, &type);
  field.varType = type;
}

// The name and the basic properties must be readable; alias, model name and geometry definition
// are optional, and a failure there leaves the record's own values. `stored` should come in fresh,
// since grid sizes are appended to it.
HRESULT ReadStoredField(IFieldDefinition* field, StoredField* stored) {
  BString text;
  VARIANT_BOOL flag = VARIANT_FALSE;
  HRESULT hr = field->Name(&text);
  if (FAILED(hr)) return hr;
  stored->name = TextOf(text);
  auto setup = InterfacePtr<IFieldSetup>::ConstructQuery(field);
  // The alias is kept only when the field says it has one, so that BuildField later sets no alias
  // that was never given.
  if (setup && SUCCEEDED(setup->HasAliasName(&flag)) && flag == VARIANT_TRUE && SUCCEEDED(field->AliasName(&text)))
    stored->aliasName = TextOf(text);
  auto model = InterfacePtr<IModelName>::ConstructQuery(field);
  if (setup && model && SUCCEEDED(setup->HasModelName(&flag)) && flag == VARIANT_TRUE &&
      SUCCEEDED(model->ModelName(&text)))
    stored->modelName = TextOf(text);
  if (SUCCEEDED(hr)) hr = field->Type(&stored->type);
  if (SUCCEEDED(hr)) hr = field->Length(&stored->length);
  if (SUCCEEDED(hr)) hr = field->Precision(&stored->precision);
  if (SUCCEEDED(hr)) hr = field->Scale(&stored->scale);
  // The comma puts the copy of the flag under the same condition as the call. After a failed call
  // the copied flag means nothing, and the function returns the failure below.
  if (SUCCEEDED(hr)) hr = field->IsNullable(&flag), stored->nullable = flag == VARIANT_TRUE;
  if (SUCCEEDED(hr)) hr = field->IsRequired(&flag), stored->required = flag == VARIANT_TRUE;
  if (SUCCEEDED(hr)) hr = field->IsEditable(&flag), stored->editable = flag == VARIANT_TRUE;
  if (SUCCEEDED(hr)) {
    Variant value;
    hr = field->DefaultValue(&value);
    // A success code other than S_OK counts as no default, and the record's value stays as it was.
    if (hr == S_OK) stored->defaultValue = std::move(value);
  }
  if (FAILED(hr)) return hr;
  // An object ID is never null, whatever the field object answered.
  if (stored->type == kFieldTypeOID) stored->nullable = false;
  InterfacePtr<IGeometryDefinition> geometry;
  if (stored->type == kFieldTypeGeometry && SUCCEEDED(field->GeometryDefinition(geometry.Reset())) && geometry) {
    LONG type = 0;
    VARIANT_BOOL hasZ = VARIANT_FALSE, hasM = VARIANT_FALSE;
    // These results are not checked; the initial 0 and VARIANT_FALSE stand in for a property that
    // cannot be read.
    geometry->GeometryType(&type);
    geometry->HasZ(&hasZ);
    geometry->HasM(&hasM);
    stored->geometryType = type;
    stored->hasZ = hasZ == VARIANT_TRUE;
    stored->hasM = hasM == VARIANT_TRUE;
    geometry->SpatialReference(stored->spatialReference.Reset());
    LONG grids = 0;
    double size = 0;
    // Stops at the first size that cannot be read and keeps the ones before it.
    if (SUCCEEDED(geometry->GridCount(&grids)))
      for (LONG g = 0; g < grids && SUCCEEDED(geometry->GridSize(g, &size)); ++g) stored->gridSizes.push_back(size);
  }
  DeriveVarType(*stored);
  return S_OK;
}

HRESULT CheckNewField(const StoredField& field, std::span<const StoredField> others, const IID& failingInterface) {
  // BuildField passes the name on as a terminated string, so an embedded NUL would silently cut it
  // short.
  if (field.name.empty() || field.name.find(u'\0') != std::u16string::npos)
    return ReportFailure(kFieldNameInvalid, failingInterface, field.name);
  // Relies on the type constants being ordered: a value outside the span from small integer to
  // blob is refused.
  if (field.type < kFieldTypeSmallInteger || field.type > kFieldTypeBlob)
    return ReportFailure(kFieldTypeInvalid, failingInterface, field.name);
  // Names clash regardless of letter case: "Name" is refused beside "NAME".
  for (const StoredField& other : others)
    if (CompareNoCase(other.name, field.name) == 0) return ReportFailure(kFieldExists, failingInterface, field.name);
  return S_OK;
}

// On failure the vector may hold fields only partly read, so it is usable only after S_OK.
HRESULT ReadStoredFields(IFieldList* fields, const IID& failingInterface, std::vector<StoredField>* stored) {
  if (!fields) return ReportFailure(E_POINTER, failingInterface, u"no field list");
  LONG count = 0;
  HRESULT hr = fields->FieldCount(&count);
  if (FAILED(hr)) return ReportFailure(hr, failingInterface, {});
  if (count <= 0) return ReportFailure(E_INVALIDARG, failingInterface, u"a table needs at least one field");
  // Sized once up front, so the element pointers and the span taken in the loop stay valid.
  stored->resize(size_t(count));
  for (LONG i = 0; i < count; ++i) {
    InterfacePtr<IFieldDefinition> field;
    hr = fields->FieldAt(i, field.Reset());
    if (SUCCEEDED(hr)) hr = ReadStoredField(field.Get(), &(*stored)[size_t(i)]);
    if (FAILED(hr)) return ReportFailure(hr, failingInterface, u"a field of the list cannot be read");
    // Each field is checked against those before it, which covers every pair once: field 2 is
    // compared with 0 and 1. CheckNewField has already reported its failure, so it is returned as
    // it is.
    hr = CheckNewField((*stored)[size_t(i)], std::span(*stored).first(size_t(i)), failingInterface);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT CheckAddedField(const StoredField& added, const TableDefinition& table, const IID& failingInterface) {
  const HRESULT hr = CheckNewField(added, table.fields, failingInterface);
  if (FAILED(hr)) return hr;
  // A key column or a shape field with its spatial index comes with the table, never later.
  if (added.type == kFieldTypeOID)
    return ReportFailure(table.oidField >= 0 ? kMultipleOidFields : kFieldTypeInvalid, failingInterface, added.name);
  // As for the object ID, the code tells two refusals apart: the table already has such a field,
  // or it has none and cannot gain one.
  if (added.type == kFieldTypeGeometry)
    return ReportFailure(table.shapeField >= 0 ? kMultipleGeometryFields : kFieldTypeInvalid, failingInterface,
                         added.name);
  // Rows already stored would have no value for the new column, and a null default does not help a
  // column that refuses nulls.
  if (!added.nullable && (added.defaultValue.vt == VT_EMPTY || added.defaultValue.vt == VT_NULL))
    return ReportFailure(kFieldNotNullable, failingInterface,
                         added.name + u" is added to stored rows: it needs a default value");
  return S_OK;
}

// *position is also set when the field is found but may not be deleted, so callers must go by the
// result and not by the position.
HRESULT FindDeletableField(const TableDefinition& table, std::u16string_view name, const IID& failingInterface,
                           LONG* position) {
  *position = -1;
  for (size_t i = 0; i < table.fields.size() && *position < 0; ++i)
    if (CompareNoCase(table.fields[i].name, name) == 0) *position = LONG(i);
  if (*position < 0) return ReportFailure(kFieldNotFound, failingInterface, name);
  const StoredField& field = table.fields[size_t(*position)];
  // The table marks a missing object-ID or shape field with a negative index; *position is at
  // least 0 here, so it cannot match one by accident.
  if (*position == table.oidField || *position == table.shapeField || field.required)
    return ReportFailure(kRequiredFieldNotDeletable, failingInterface,
                         field.name + (*position == table.oidField     ? u" (the object-ID field)"
                                       : *position == table.shapeField ? u" (the shape field)"
                                                                       : u""));
  return S_OK;
}

std::u16string GridSizesText(const std::vector<double>& sizes) {
  std::string text;
  char number[32];
  for (const double size : sizes) {
    // Seventeen significant digits bring a double back exactly; the longest such number takes 24
    // characters, so the buffer is large enough.
    std::snprintf(number, sizeof number, "%.17g", size);
    text += (text.empty() ? "" : " ") + std::string(number);
  }
  return Utf8ToUtf16(text);
}

// strtod skips the blanks before a number and leaves `end` behind it, where the next round starts.
std::vector<double> GridSizesOfText(const std::u16string& text) {
  std::vector<double> sizes;
  const std::string utf8 = Utf16ToUtf8(text);
  const char* at = utf8.c_str();
  for (char* end = nullptr;; at = end) {
    const double size = std::strtod(at, &end);
    // No progress means the text is used up or is not a number. The negated test also stops at
    // NaN, and a zero or negative size ends the list: "10 0 5" gives only 10.
    if (end == at || !(size > 0)) break;
    sizes.push_back(size);
  }
  return sizes;
}
