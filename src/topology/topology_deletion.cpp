// The deletion side of a topology that is built so far: the mark a feature dataset puts on the
// caller's topology object when it takes the topology in (clients then open it anew through the
// dataset). Deleting the topology's records and tables comes with its deletion.
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "topology/topology.h"

HRESULT Topology::MarkDeleted() {
  if (deleted) return ReportError(kObjectDeleted, &IID_IDataset, nullptr);
  deleted = VARIANT_TRUE;
  return S_OK;
}
