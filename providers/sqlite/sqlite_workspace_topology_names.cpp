// SqliteWorkspace: the topology names of a feature dataset (IWorkspaceTopologyNames), read from
// GDB_Topologies by the library's TopologyEnumerator.
#include "datasets/topology_enumerator.h"
#include "sqlite/sqlite_workspace.h"

HRESULT SqliteWorkspace::TopologyNames(IDatasetMoniker* featureDatasetName, IDatasetMonikerEnumerator** names) {
  return TopologyEnumerator::CreateNames(featureDatasetName, String(u"Topology"), names);
}
