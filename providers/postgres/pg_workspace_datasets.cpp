#include "com/out_of_memory_guard.h"
#include "common/stored_catalog_names.h"
#include "dictionary/object_class_records.h"
#include "dictionary/qualified_name_lookups.h"
#include "ole/error_info.h"
#include "postgres/pg_feature_dataset.h"
#include "postgres/pg_workspace.h"
#include "wendle/bstring.h"
#include "workspace/system_table_schema.h"

HRESULT PgWorkspace::OpenFeatureDataset(BSTR name, IFeatureDataset** dataset) {
  if (!dataset) return E_POINTER;
  *dataset = nullptr;
  // A name qualified with the connection's own owner opens the dataset recorded by its table part:
  // the dataset is opened (and cached) under the name its record gives. A name the look-up cannot
  // take (more than three parts) is opened as given, which answers it.
  BString stored;
  const HRESULT hr = GetStoredQualifiedName(this, BString(GDB_FeatureDataset::kTable), name, &stored);
  if (hr == E_OUTOFMEMORY) return hr;
  if (FAILED(hr)) SetErrorInfo(0, nullptr);
  return PgFeatureDataset::Open(this, FAILED(hr) ? name : BSTR(stored), dataset);
}

HRESULT PgWorkspace::CreateFeatureDataset(BSTR name, ISpatialReference* reference, IFeatureDataset** dataset) {
  if (dataset) *dataset = nullptr;
  const HRESULT hr = PgFeatureDataset::Create(this, name, reference);
  return FAILED(hr) || !dataset ? hr : StoredFeatureDataset::ReportOpenOfMade(OpenFeatureDataset(name, dataset), name);
}

HRESULT PgWorkspace::EnumFeatureDatasetMembers(LONG contentsOp, IDatasetMoniker* featureDatasetName,
                                               IDatasetMonikerEnumerator** members) {
  return StoredCatalogNames::FeatureDatasetMembers(contentsOp, featureDatasetName, members);
}

HRESULT PgWorkspace::CheckOutsideFeatureDatasets(const std::u16string& name) {
  LONG classId = -1;
  LONG datasetId = -1;
  const HRESULT hr = FindObjectClassID(static_cast<IWorkspace*>(this), BString(name.c_str()), &classId, &datasetId);
  if (FAILED(hr)) return hr;
  return datasetId > 0 ? S_FALSE : S_OK;
}
