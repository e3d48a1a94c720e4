// RepairFeatureWalk: the features of one network class as a repair pass walks them.
#include "network/repair_feature_walk.h"

#include "com/class_ids.h"
#include "interfaces/filters.h"
#include "wendle/bstring.h"
#include "wendle/string.h"

// Exactly one search is opened per call, and it decides which cursor is filled: features_ with
// positions, rows_ without. Next picks its path by which cursor is set.
HRESULT RepairFeatureWalk::Open(IGeometryClass* featureClass, bool withPositions) {
  BString oidField, shapeField;
  InterfacePtr<IRowFilter> filter;
  HRESULT hr = featureClass->OIDFieldName(&oidField);
  if (SUCCEEDED(hr) && withPositions) hr = featureClass->ShapeFieldName(&shapeField);
  if (SUCCEEDED(hr)) hr = filter.CreateInstance(CLSID_QueryFilter, nullptr, CLSCTX_INPROC_SERVER);
  if (FAILED(hr)) return hr;
  String fields(static_cast<BSTR>(oidField));
  // With an ID field OBJECTID and a shape field SHAPE the list becomes "OBJECTID,SHAPE"; without
  // positions it stays "OBJECTID".
  if (withPositions)
    fields.Format(u"%s,%s", String(static_cast<BSTR>(oidField)), String(static_cast<BSTR>(shapeField)));
  if (FAILED(hr = filter->SetSubFields(BString(fields)))) return hr;
  if (withPositions) return featureClass->SearchFeatures(filter.Get(), VARIANT_TRUE, features_.Reset());
  auto table = InterfacePtr<IRowTable>::ConstructQuery(featureClass);
  if (!table) return E_NOINTERFACE;
  return table->Search(filter.Get(), VARIANT_TRUE, rows_.Reset());
}

HRESULT RepairFeatureWalk::Next(InterfacePtr<IFeatureRow>& feature) {
  feature = nullptr;
  if (features_) {
    const HRESULT hr = features_->NextFeature(feature.Reset());
    // Success codes such as S_FALSE fold into S_OK, so a caller finds the end by the null feature,
    // not by the HRESULT.
    return FAILED(hr) ? hr : S_OK;
  }
  if (!rows_) return E_UNEXPECTED;
  InterfacePtr<IStoredRow> row;
  const HRESULT hr = rows_->NextRow(row.Reset());
  if (FAILED(hr)) return hr;
  if (hr == S_OK && row) {
    feature.QueryFrom(row);
    // A row that is no feature must be an error here, since a null feature with S_OK would read as
    // the end.
    if (!feature) return E_NOINTERFACE;
  }
  return S_OK;
}
