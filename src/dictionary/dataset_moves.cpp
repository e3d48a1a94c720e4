#include "dictionary/dataset_moves.h"

#include "com/method_bodies.h"

HRESULT MoveDatasetToWorkspaceRoot(IWorkspace* workspace, IDataset* dataset) {
  return ReturnNotImplemented(workspace, dataset);
}
