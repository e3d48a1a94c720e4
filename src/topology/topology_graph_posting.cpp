// Filled later with posting the graph's edits to the features; until then they answer E_NOTIMPL.
#include "topology/topology_graph.h"

HRESULT TopologyGraph::Post(IImportedShape** changedExtent) {
  if (changedExtent) *changedExtent = nullptr;
  return E_NOTIMPL;
}
HRESULT TopologyGraph::GetParentGeometry(IGeometryClass*, LONG, IImportedGeometry** shape) {
  if (shape) *shape = nullptr;
  return E_NOTIMPL;
}
