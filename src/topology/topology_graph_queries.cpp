// Filled later with the graph's queries, hit tests and selection; until then they answer E_NOTIMPL.
#include "topology/topology_graph.h"

HRESULT TopologyGraph::GetGraphExtent(IImportedShape**) { return E_NOTIMPL; }
HRESULT TopologyGraph::GetCacheExtent(IImportedShape**) { return E_NOTIMPL; }
HRESULT TopologyGraph::HitTest(LONG, IPointCoords*, double, IPointCoords*, LONG, IGraphElement**, VARIANT_BOOL*) {
  return E_NOTIMPL;
}
HRESULT TopologyGraph::HitTestAll(LONG, IPointCoords*, double, IGraphHitEnumerator**, VARIANT_BOOL*) {
  return E_NOTIMPL;
}
HRESULT TopologyGraph::GetSelectionCount(LONG, LONG*) { return E_NOTIMPL; }
HRESULT TopologyGraph::SelectElement(LONG, IGraphElement*, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT TopologyGraph::GetSelectedNodes(IGraphNodeEnumerator**) { return E_NOTIMPL; }
HRESULT TopologyGraph::GetSelectedEdges(IGraphEdgeEnumerator**) { return E_NOTIMPL; }
HRESULT TopologyGraph::GetSelectionExtent(LONG, VARIANT_BOOL, IImportedShape**) { return E_NOTIMPL; }
HRESULT TopologyGraph::IsPosting(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT TopologyGraph::GetParents(IGraphParentEnumerator**) { return E_NOTIMPL; }
HRESULT TopologyGraph::SetParentEditable(IGeometryClass*, LONG, VARIANT_BOOL, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT TopologyGraph::SelectByShape(LONG, LONG, IImportedGeometry*) { return E_NOTIMPL; }
HRESULT TopologyGraph::GetParentNodes(IGeometryClass*, LONG, IGraphNodeEnumerator**) { return E_NOTIMPL; }
HRESULT TopologyGraph::GetParentEdges(IGeometryClass*, LONG, IGraphEdgeEnumerator**) { return E_NOTIMPL; }
HRESULT TopologyGraph::GetEdges(IGraphEdgeEnumerator**) { return E_NOTIMPL; }
HRESULT TopologyGraph::GetNodes(IGraphNodeEnumerator**) { return E_NOTIMPL; }
HRESULT TopologyGraph::Contains(IUnknown*, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT TopologyGraph::HitTestSelection(LONG, IPointCoords*, double, IPointCoords*, LONG, IGraphElement**,
                                        VARIANT_BOOL*) {
  return E_NOTIMPL;
}
HRESULT TopologyGraph::FindNearest(bool, LONG, IPointCoords*, double, IPointCoords*, IGraphElement** element,
                                   VARIANT_BOOL* found) {
  if (element) *element = nullptr;
  if (found) *found = 0;
  return E_NOTIMPL;
}
void TopologyGraph::ProjectQuery(InterfacePtr<IPointCoords>&, double*) {}
void TopologyGraph::AddToSelection(IGraphElement*, VARIANT_BOOL* changed) {
  if (changed) *changed = 0;
}
void TopologyGraph::RemoveFromSelection(IGraphElement*, VARIANT_BOOL* changed) {
  if (changed) *changed = 0;
}
