// ListedDatasetsOfType: what a provider's workspace hands out for IWorkspace::DatasetsOfType of the
// datasets its dictionary lists by name (feature datasets, feature classes outside any dataset,
// stand-alone relationship classes): each listed name opened by the workspace itself, so that every
// dataset listed is the listing workspace's own. A name object would open the workspace its name
// leads to, which for a workspace on a connection of its own (or on a server, where each open of a
// name is a new connection) is another. The caller's thread.
#pragma once

#include <vector>

#include "com/interface_ptr.h"
#include "interfaces/workspace.h"

// Appends to *datasets the datasets of `datasetType` that `workspace`'s dictionary lists (4:
// StoredFeatureDatasetNames; 5: StoredCatalogNames' feature classes outside any dataset; 11: the
// stand-alone relationship classes), each opened by `workspace` through IWorkspaceTableAccess; a
// name that cannot be opened is passed over (its error information cleared), as the listings pass
// over what they cannot open. S_OK (nothing for another type); the listing's failure, of a next
// name or of its text; E_OUTOFMEMORY (the datasets before it stay). Throws std::bad_alloc.
HRESULT ListedDatasetsOfType(IWorkspace* workspace, LONG datasetType, std::vector<InterfacePtr<IDataset>>* datasets);
