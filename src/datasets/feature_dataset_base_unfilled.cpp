// FeatureDatasetBase: the operations still to be filled, each answering E_NOTIMPL. They are grouped
// by the file each moves to when it is written; a group's file takes its functions from here.
#include "com/method_bodies.h"
#include "datasets/feature_dataset_base.h"

// ---- Later issues. ----

// feature_dataset_base_subsets.cpp: the subsets of IDataset.
HRESULT FeatureDatasetBase::Subsets(IEnumDataset** subsets) { return ReturnNotImplemented(subsets); }

// feature_dataset_base_intake.cpp: datasets taken into the dataset, geometric networks made in it.
HRESULT FeatureDatasetBase::AddDatasetToFeatureDataset(IDataset* dataset) { return ReturnNotImplemented(dataset); }
HRESULT FeatureDatasetBase::CreateNetworkInDatasetShort(BSTR name, LONG networkType, LONG setting,
                                                        IGeometricNetworkAccess** network) {
  return ReturnNotImplemented(name, networkType, setting, network);
}
HRESULT FeatureDatasetBase::ForwardNetworkOperationA(VARIANT a1) { return ReturnNotImplemented(a1); }
HRESULT FeatureDatasetBase::ForwardNetworkOperationB(VARIANT a1, VARIANT a2) { return ReturnNotImplemented(a1, a2); }
HRESULT FeatureDatasetBase::ForwardNetworkOperationC(VARIANT a1, VARIANT a2) { return ReturnNotImplemented(a1, a2); }
HRESULT FeatureDatasetBase::CreateNetworkInDataset(BSTR name, LONG networkType, LONG setting1, BSTR setting2,
                                                   LONG setting3, IGeometricNetworkAccess** network) {
  return ReturnNotImplemented(name, networkType, setting1, setting2, setting3, network);
}
