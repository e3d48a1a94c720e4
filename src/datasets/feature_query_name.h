// FeatureQueryName: the creatable name object of a query that yields features (type code 5, stream
// version 2): a TableQueryName that also records the feature-class properties of the features (shape
// field, geometry type, feature type) through IFeatureClassMoniker. It lies in no feature dataset: the
// feature-dataset operations are not supported. Used by one thread at a time.
//
// Stream: TableQueryName's (version 2 or 1), then shape-field name (String::Write) | geometry type
// int32 | feature type int32, read whatever the version.
#pragma once

#include "datasets/feature_class_properties.h"
#include "datasets/table_query_name.h"

ComObjectBase* CreateFeatureQueryName(IUnknown* outer);

class FeatureQueryName final : public FeatureClassPropertiesOn<ComObjectOn<TableQueryName, IFeatureClassMoniker>> {
 public:
  explicit FeatureQueryName(IUnknown* outer) noexcept;

  // This class's ID. S_OK; E_POINTER.
  HRESULT GetClassID(CLSID* clsid) override;

  // IFeatureClassMoniker's feature-dataset operations (the others are FeatureClassPropertiesOn's):
  // 0x80040203 (kOperationNotSupported, not reported), *name untouched.
  HRESULT FeatureDatasetName(IDatasetMoniker** name) override;
  HRESULT SetFeatureDatasetName(IDatasetMoniker* name) override;

 protected:
  HRESULT SaveContainer(IStream* stream) const override;
  HRESULT LoadContainer(IStream* stream, SHORT version) override;
};
