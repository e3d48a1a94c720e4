// Filled later with the splits, reshapes and deletes of edges; until then they answer E_NOTIMPL.
#include "topology/topology_graph.h"

HRESULT TopologyGraph::ReshapeEdge(IGraphEdge*, IImportedGeometry*, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT TopologyGraph::SplitEdgeAtPoint(IGraphEdge*, IPointCoords*, double, IGraphEdge**, IGraphNode**,
                                        IGraphEdge**) {
  return E_NOTIMPL;
}
HRESULT TopologyGraph::SplitEdgeAtDistance(IGraphEdge*, double, VARIANT_BOOL, double, IGraphEdge**, IGraphNode**,
                                           IGraphEdge**) {
  return E_NOTIMPL;
}
HRESULT TopologyGraph::ReplaceEdgeGeometry(IGraphEdge*, IImportedGeometry*) { return E_NOTIMPL; }
HRESULT TopologyGraph::DissolvePseudoNodes() { return E_NOTIMPL; }
HRESULT TopologyGraph::DeleteEdge(IGraphEdge*) { return E_NOTIMPL; }
