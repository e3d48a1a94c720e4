#include "common/stored_field.h"

#include "com/class_ids.h"
#include "wendle/bstring.h"

HRESULT BuildField(const StoredField& stored, InterfacePtr<IFieldDefinition>* out) {
  InterfacePtr<IFieldDefinitionEdit> field;
  HRESULT hr = field.CreateInstance(CLSID_Field, nullptr, CLSCTX_INPROC_SERVER);
  if (SUCCEEDED(hr)) hr = field->SetName(BString(stored.name.c_str()));
  if (SUCCEEDED(hr)) hr = field->SetType(stored.type < 0 ? kFieldTypeDouble : stored.type);
  if (SUCCEEDED(hr) && stored.aliasName) hr = field->SetAliasName(BString(stored.aliasName->c_str()));
  if (SUCCEEDED(hr) && stored.modelName) {
    auto model = InterfacePtr<IModelName>::ConstructQuery(field);
    hr = model ? model->SetModelName(BString(stored.modelName->c_str())) : E_NOINTERFACE;
  }
  if (SUCCEEDED(hr)) hr = field->SetLength(stored.length);
  if (SUCCEEDED(hr)) hr = field->SetPrecision(stored.precision);
  if (SUCCEEDED(hr)) hr = field->SetScale(stored.scale);
  if (SUCCEEDED(hr) && stored.type != kFieldTypeOID) {
    hr = field->SetIsNullable(stored.nullable ? VARIANT_TRUE : VARIANT_FALSE);
    if (SUCCEEDED(hr)) hr = field->SetIsRequired(stored.required ? VARIANT_TRUE : VARIANT_FALSE);
    if (SUCCEEDED(hr) && !stored.editable) hr = field->SetIsEditable(VARIANT_FALSE);
  }
  if (SUCCEEDED(hr) && stored.defaultValue.vt != VT_EMPTY) hr = field->SetDefaultValue(stored.defaultValue);
  if (SUCCEEDED(hr) && stored.type == kFieldTypeGeometry) {
    InterfacePtr<IGeometryDefinitionEdit> geometry;
    hr = geometry.CreateInstance(CLSID_GeometryDef, nullptr, CLSCTX_INPROC_SERVER);
    if (SUCCEEDED(hr)) hr = geometry->SetGeometryType(stored.geometryType);
    if (SUCCEEDED(hr)) hr = geometry->SetHasZ(stored.hasZ ? VARIANT_TRUE : VARIANT_FALSE);
    if (SUCCEEDED(hr)) hr = geometry->SetHasM(stored.hasM ? VARIANT_TRUE : VARIANT_FALSE);
    if (SUCCEEDED(hr) && stored.spatialReference) hr = geometry->SetSpatialReference(stored.spatialReference.Get());
    if (SUCCEEDED(hr) && !stored.gridSizes.empty()) hr = geometry->SetGridCount(LONG(stored.gridSizes.size()));
    for (size_t g = 0; SUCCEEDED(hr) && g < stored.gridSizes.size(); ++g)
      hr = geometry->SetGridSize(LONG(g), stored.gridSizes[g]);
    if (SUCCEEDED(hr)) hr = field->SetGeometryDefinition(geometry.Get());
  }
  if (SUCCEEDED(hr)) hr = out->QueryFrom(field);
  return hr;
}

HRESULT BuildFieldList(const std::vector<StoredField>& fields, InterfacePtr<IFieldList>* list) {
  InterfacePtr<IFieldListEdit> edit;
  HRESULT hr = edit.CreateInstance(CLSID_Fields, nullptr, CLSCTX_INPROC_SERVER);
  for (size_t i = 0; SUCCEEDED(hr) && i < fields.size(); ++i) {
    InterfacePtr<IFieldDefinition> field;
    hr = BuildField(fields[i], &field);
    if (SUCCEEDED(hr)) hr = edit->AddField(field.Get());
  }
  if (SUCCEEDED(hr)) hr = list->QueryFrom(edit);
  return hr;
}
