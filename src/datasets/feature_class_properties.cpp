/*
 * Bodies for the three recorded values: gets and the text put go through shared helpers, while
 * Save and Load chain their stream steps, each running only if the one before succeeded.
 */
#include "datasets/feature_class_properties.h"

#include "datasets/dataset_moniker_base.h"
#include "wendle/hand_out.h"
#include "wendle/persistence.h"

HRESULT FeatureClassProperties::GeometryType(LONG* type) const noexcept { return HandOutValue(geometryType_, type); }

HRESULT FeatureClassProperties::FeatureType(LONG* type) const noexcept { return HandOutValue(featureType_, type); }

HRESULT FeatureClassProperties::ShapeFieldName(BSTR* name) const noexcept { return HandOutText(shapeFieldName_, name); }

HRESULT FeatureClassProperties::SetShapeFieldName(BSTR name) noexcept {
  return StoreNameText(shapeFieldName_, name, IID_IFeatureClassMoniker);
}

// Writes no tag or version of its own, so the order of these steps is the format and Load must
// match it.
HRESULT FeatureClassProperties::Save(IStream* stream) const {
  HRESULT hr = shapeFieldName_.Write(stream);
  if (SUCCEEDED(hr)) hr = WriteValue(stream, geometryType_);
  return FAILED(hr) ? hr : WriteValue(stream, featureType_);
}

HRESULT FeatureClassProperties::Load(IStream* stream) {
  HRESULT hr = shapeFieldName_.Read(stream);
  // After a failed name read the stream position is unknown, so the numbers are left unread and
  // keep their earlier values.
  if (SUCCEEDED(hr)) hr = ReadValue(stream, &geometryType_);
  return FAILED(hr) ? hr : ReadValue(stream, &featureType_);
}
