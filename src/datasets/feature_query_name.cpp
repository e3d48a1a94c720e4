/*
 * Extends a table query name with feature-class properties, whose persisted form is appended to
 * the base's container part, and refuses both feature-dataset operations.
 */
#include "datasets/feature_query_name.h"

#include "com/class_ids.h"
#include "com/error_codes.h"
#include "wendle/hand_out.h"

ComObjectBase* CreateFeatureQueryName(IUnknown* outer) { return CreateComObject<FeatureQueryName>(outer); }

FeatureQueryName::FeatureQueryName(IUnknown* outer) noexcept : FeatureClassPropertiesOn(outer, kDatasetTypeFeatureClass) {}

HRESULT FeatureQueryName::GetClassID(CLSID* clsid) { return HandOutValue(CLSID_FeatureQueryName, clsid); }

HRESULT FeatureQueryName::FeatureDatasetName(IDatasetMoniker**) { return kOperationNotSupported; }

HRESULT FeatureQueryName::SetFeatureDatasetName(IDatasetMoniker*) { return kOperationNotSupported; }

HRESULT FeatureQueryName::SaveContainer(IStream* stream) const {
  const HRESULT hr = TableQueryName::SaveContainer(stream);
  // The properties follow the base's part directly, and LoadContainer reads in the same order;
  // changing one side alone makes saved names unreadable.
  return FAILED(hr) ? hr : properties_.Save(stream);
}

HRESULT FeatureQueryName::LoadContainer(IStream* stream, SHORT version) {
  const HRESULT hr = TableQueryName::LoadContainer(stream, version);
  // Stops on a base failure because the stream would then not stand at the start of the
  // properties.
  return FAILED(hr) ? hr : properties_.Load(stream);
}
