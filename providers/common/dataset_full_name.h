// DatasetFullName: the name object a dataset of the provider hands out as its full name (IDataset
// FullName): a new object of the name class given (TableName for tables and object classes,
// FeatureDatasetName for feature datasets) holding the dataset's name and category and, as its
// container, the name object of the dataset's workspace. Stateless; the caller's thread.
#pragma once

#include "interfaces/names.h"

// The new name of `dataset` (of class `nameClass`, answering IDatasetMoniker) in *name as its
// INameMoniker; *name null first. S_OK; E_POINTER for a null `name`; E_NOINTERFACE when the
// workspace or its name lacks the interface needed; the failure of reading the dataset, its
// workspace or its workspace's name, or of creating or filling the name; E_OUTOFMEMORY (reported
// against IDataset).
HRESULT DatasetFullName(IDataset* dataset, const CLSID& nameClass, INameMoniker** name);
