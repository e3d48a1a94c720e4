// FeatureDatasetBase: the operations still to be filled, each answering E_NOTIMPL. They are grouped
// by the file each moves to when it is written; a group's file takes its functions from here.
#include "com/method_bodies.h"
#include "datasets/feature_dataset_base.h"

// ---- Later issues. ----

// feature_dataset_base_subsets.cpp: the subsets of IDataset.
HRESULT FeatureDatasetBase::Subsets(IEnumDataset** subsets) { return ReturnNotImplemented(subsets); }
