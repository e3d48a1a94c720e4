// Filled later with the moves of shared elements; until then they answer E_NOTIMPL.
#include "topology/topology_graph.h"

HRESULT TopologyGraph::TransformSelection(LONG, IUnknown*, VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT TopologyGraph::GetTransformFeedback(LONG, IUnknown*, VARIANT_BOOL, IEditFeedback** feedback) {
  if (feedback) *feedback = nullptr;
  return E_NOTIMPL;
}
HRESULT TopologyGraph::MoveNode(IGraphNode*, IPointCoords*, VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT TopologyGraph::GetNodeMoveFeedback(IGraphNode*, VARIANT_BOOL, ISpatialReference*, IEditFeedback** feedback) {
  if (feedback) *feedback = nullptr;
  return E_NOTIMPL;
}
