#include "datasets/feature_query_name.h"

#include "com/class_ids.h"
#include "com/error_codes.h"
#include "wendle/hand_out.h"

ComObjectBase* CreateFeatureQueryName(IUnknown* outer) { return CreateComObject<FeatureQueryName>(outer); }

FeatureQueryName::FeatureQueryName(IUnknown* outer) noexcept : ComObjectOn(outer, kDatasetTypeFeatureClass) {}

HRESULT FeatureQueryName::GetClassID(CLSID* clsid) { return HandOutValue(CLSID_FeatureQueryName, clsid); }

HRESULT FeatureQueryName::GeometryType(LONG* type) { return properties_.GeometryType(type); }

HRESULT FeatureQueryName::SetGeometryType(LONG type) {
  properties_.SetGeometryType(type);
  return S_OK;
}

HRESULT FeatureQueryName::FeatureDatasetName(IDatasetMoniker**) { return kOperationNotSupported; }

HRESULT FeatureQueryName::SetFeatureDatasetName(IDatasetMoniker*) { return kOperationNotSupported; }

HRESULT FeatureQueryName::FeatureType(LONG* type) { return properties_.FeatureType(type); }

HRESULT FeatureQueryName::SetFeatureType(LONG type) {
  properties_.SetFeatureType(type);
  return S_OK;
}

HRESULT FeatureQueryName::ShapeFieldName(BSTR* name) { return properties_.ShapeFieldName(name); }

HRESULT FeatureQueryName::SetShapeFieldName(BSTR name) { return properties_.SetShapeFieldName(name); }

HRESULT FeatureQueryName::SaveContainer(IStream* stream) const {
  const HRESULT hr = TableQueryName::SaveContainer(stream);
  return FAILED(hr) ? hr : properties_.Save(stream);
}

HRESULT FeatureQueryName::LoadContainer(IStream* stream, SHORT version) {
  const HRESULT hr = TableQueryName::LoadContainer(stream, version);
  return FAILED(hr) ? hr : properties_.Load(stream);
}
