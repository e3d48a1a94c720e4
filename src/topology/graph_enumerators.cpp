// Filled later with the graph's enumerators; until then every factory answers E_NOTIMPL.
#include "topology/graph_enumerators.h"

namespace graph_enumerators_stub {
template <class I>
HRESULT NotYet(I** out) noexcept {
  if (out) *out = nullptr;
  return E_NOTIMPL;
}
}  // namespace graph_enumerators_stub

using graph_enumerators_stub::NotYet;

HRESULT NewEnumNodeEdges(TopologyNode*, bool, INodeEdgeEnumerator** out) noexcept { return NotYet(out); }
HRESULT NewEnumParentsOfSelection(TopologyGraph*, IGraphParentEnumerator** out) noexcept { return NotYet(out); }
HRESULT NewEnumParentsOfEdge(TopologyEdge*, IGraphParentEnumerator** out) noexcept { return NotYet(out); }
HRESULT NewEnumParentsOfNode(TopologyNode*, IGraphParentEnumerator** out) noexcept { return NotYet(out); }
HRESULT NewEnumParentsOfSide(TopologyEdge*, const ParentList*, bool, IGraphParentEnumerator** out) noexcept {
  return NotYet(out);
}
HRESULT NewEnumEdgeSelection(TopologyGraph*, IGraphEdgeEnumerator** out) noexcept { return NotYet(out); }
HRESULT NewEnumNodeSelection(TopologyGraph*, IGraphNodeEnumerator** out) noexcept { return NotYet(out); }
HRESULT NewEnumEdgeList(TopologyEdge* const*, int32_t, IGraphEdgeEnumerator** out) noexcept { return NotYet(out); }
HRESULT NewEnumNodeList(TopologyNode* const*, int32_t, IGraphNodeEnumerator** out) noexcept { return NotYet(out); }
