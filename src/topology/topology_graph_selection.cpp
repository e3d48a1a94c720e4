// TopologyGraph: the selection of nodes and edges: the two primitives every selecting operation uses,
// SelectElement, SelectByShape, GetSelectionCount and SetParentEditable.
//
// Hit tests, queries and selection. Choices:
// - Only the graph's own live elements enter its selection, which holds no references: `SelectElement`
//   answers E_INVALIDARG for an element of another graph, of another class or already purged (left in
//   the list, it would be a dangling pointer once its holder let it go), and S_FALSE without a change
//   for a deleted element that waits for the purge. `Contains` and `SelectElement` tell the graph's
//   elements by their class and their place in its lists (`OwnEdge`, `OwnNode`).
// - The hit tests and `SelectByShape` hold the projected copy of the query point or shape themselves:
//   the purge that follows the projection releases the temporary objects, which would otherwise free
//   the copy in the middle of the search.
// - A negative radius finds nothing, edges included (the geometry library's hit test reads it as "no
//   limit"); a failed hit or relational test counts as a miss. `FindNearest` writes the caller's hit
//   point only for the element chosen. Query points and shapes without a spatial reference are used
//   as they are, in `HitTestAll` too.
// - Hit points, the extents handed out and the selection extent carry the graph's spatial reference.
// - `SelectByShape` and `SelectElement` refuse a method outside 0 to 3 with E_FAIL before anything
//   changes; `SelectByShape` checks the shape's relational interface before it empties the selection,
//   and passes over the elements its envelope does not reach before the exact test.
// - `GetSelectionCount` counts the entries whose element is not deleted, whether a purge is pending
//   or not.
#include "topology/topology_graph.h"

#include <cmath>

#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "com/out_of_memory_guard.h"
#include "geometry/points.h"
#include "geometry/relations.h"
#include "wendle/wks.h"

namespace topology_graph_selection_detail {

// Selection methods of SelectElement and SelectByShape.
constexpr LONG kNewSelection = 0;
constexpr LONG kAddToSelection = 1;
constexpr LONG kRemoveFromSelection = 2;
constexpr LONG kToggleSelection = 3;

bool IsSelectionMethod(LONG method) { return method >= kNewSelection && method <= kToggleSelection; }

// Removes `element` from `selection`, searching from its end.
template <class T>
void RemoveEntry(BaseArray<T*>& selection, const T* element) {
  for (int32_t i = selection.count - 1; i >= 0; --i) {
    if (selection[i] != element) continue;
    selection.RemoveAt(1, i);
    return;
  }
}

// Whether `shape` meets `geometry`; a test that fails counts as not met.
bool Meets(IShapeRelations* shape, IImportedGeometry* geometry) {
  VARIANT_BOOL disjoint = VARIANT_TRUE;
  return geometry && shape->Disjoint(geometry, &disjoint) == S_OK && !disjoint;
}

// Whether any of the node's own parents or of its edges' parents takes part.
bool HasParticipatingParent(const TopologyNode& node) {
  for (const ParentRecord* record : node.parents)
    if (record->TakesPart()) return true;
  for (const NodeEntry& entry : node.entries)
    if (entry.edge->HasParticipatingParent()) return true;
  return false;
}

}  // namespace topology_graph_selection_detail

namespace tgsel = topology_graph_selection_detail;

// ---- The primitives ----

void TopologyGraph::AddToSelection(IGraphElement* element, VARIANT_BOOL* changed) {
  if (changed) *changed = VARIANT_FALSE;
  if (auto* edge = dynamic_cast<TopologyEdge*>(element)) {
    if (edge->IsSelectedEdge()) return;
    edgeSelection.Add(edge);
    edge->state |= TopologyEdge::kSelected;
    for (auto record = edge->parents.rbegin(); record != edge->parents.rend(); ++record) (*record)->takesPart = 1;
  } else if (auto* node = dynamic_cast<TopologyNode*>(element)) {
    if (node->IsSelectedNode()) return;
    nodeSelection.Add(node);
    node->state |= TopologyNode::kSelected;
    for (auto record = node->parents.rbegin(); record != node->parents.rend(); ++record) (*record)->takesPart = 1;
  } else {
    return;
  }
  if (changed) *changed = VARIANT_TRUE;
}

void TopologyGraph::RemoveFromSelection(IGraphElement* element, VARIANT_BOOL* changed) {
  if (changed) *changed = VARIANT_FALSE;
  if (auto* edge = dynamic_cast<TopologyEdge*>(element)) {
    if (!edge->IsSelectedEdge()) return;
    tgsel::RemoveEntry(edgeSelection, edge);
    edge->state &= uint16_t(~TopologyEdge::kSelected);
  } else if (auto* node = dynamic_cast<TopologyNode*>(element)) {
    if (!node->IsSelectedNode()) return;
    tgsel::RemoveEntry(nodeSelection, node);
    node->state &= uint8_t(~TopologyNode::kSelected);
  } else {
    return;
  }
  if (changed) *changed = VARIANT_TRUE;
}

// ---- IGraphCache ----

HRESULT TopologyGraph::SelectElement(LONG method, IGraphElement* element, VARIANT_BOOL* changed) {
  if (!changed || !element) return E_POINTER;
  *changed = VARIANT_FALSE;
  // Only an element of this graph may enter its selection, which holds no references: an element of
  // another graph, or one already purged, would be left behind in the list when it goes.
  TopologyEdge* edge = OwnEdge(element);
  TopologyNode* node = edge ? nullptr : OwnNode(element);
  if (!edge && !node) return ReportError(E_INVALIDARG, &IID_IGraphCache, u"not an element of this graph");
  if (edge && !edge->HasParticipatingParent()) return ReportError(kEdgeWithoutSelectedParents, &IID_IGraphCache, nullptr);
  if (!tgsel::IsSelectionMethod(method)) return ReportError(E_FAIL, &IID_IGraphCache, u"unknown selection method");
  // A deleted element waits for the purge: it is no longer part of the graph's content.
  if (edge ? edge->IsDeletedEdge() : node->IsDeletedNode()) return S_FALSE;
  IGraphElement* own = edge ? static_cast<IGraphElement*>(static_cast<IGraphEdge*>(edge))
                            : static_cast<IGraphElement*>(static_cast<IGraphNode*>(node));
  const HRESULT hr = GuardOutOfMemory(IID_IGraphCache, [&] {
    const bool selected = edge ? edge->IsSelectedEdge() : node->IsSelectedNode();
    if (method == tgsel::kNewSelection) ClearSelection(3);
    if (method == tgsel::kRemoveFromSelection || (method == tgsel::kToggleSelection && selected))
      RemoveFromSelection(own, changed);
    else
      AddToSelection(own, changed);
    return S_OK;
  });
  if (FAILED(hr)) return hr;
  return *changed ? S_OK : S_FALSE;
}

HRESULT TopologyGraph::SelectByShape(LONG kinds, LONG method, IImportedGeometry* shape) {
  if (!shape) return E_POINTER;
  if (!tgsel::IsSelectionMethod(method)) return ReportError(E_FAIL, &IID_IGraphCache, u"unknown selection method");
  return GuardOutOfMemory(IID_IGraphCache, [&] {
    InterfacePtr<IImportedGeometry> used;  // held: a projected copy would go with the purge
    HRESULT hr = ProjectInput(shape, used.Reset());
    if (FAILED(hr)) return hr;
    Purge();
    auto relations = InterfacePtr<IShapeRelations>::ConstructQuery(used);
    if (!relations) return E_INVALIDARG;  // checked before the selection is emptied
    if (method == tgsel::kNewSelection) ClearSelection(kinds);
    // The shape's envelope passes over the elements that lie clear of it without a relational test.
    WKSEnvelope reach{};
    if (FAILED(used->QueryWKSEnvelope(&reach))) reach = {-HUGE_VAL, -HUGE_VAL, HUGE_VAL, HUGE_VAL};
    auto act = [&](IGraphElement* element, bool selected) {
      if (method == tgsel::kRemoveFromSelection || (method == tgsel::kToggleSelection && selected))
        RemoveFromSelection(element, nullptr);
      else
        AddToSelection(element, nullptr);
    };
    if (kinds & 2) {
      for (int32_t i = edges.count - 1; i >= 0; --i) {
        TopologyEdge* edge = edges[i];
        IImportedGeometry* curve = edge->CurveGeometry();
        WKSEnvelope box{};
        if (edge->IsDeletedEdge() || !curve || FAILED(curve->QueryWKSEnvelope(&box)) || !reach.Intersects(box) ||
            !tgsel::Meets(relations.Get(), curve))
          continue;
        act(static_cast<IGraphEdge*>(edge), edge->IsSelectedEdge());
      }
    }
    if (kinds & 1) {
      auto probe = InterfacePtr<IPointCoords>::ConstructCreate(CLSID_PointGeometry, nullptr, CLSCTX_INPROC_SERVER);
      auto probeGeometry = InterfacePtr<IImportedGeometry>::ConstructQuery(probe);
      if (!probeGeometry) return E_OUTOFMEMORY;
      for (int32_t i = nodes.count - 1; i >= 0; --i) {
        TopologyNode* node = nodes[i];
        if (node->IsDeletedNode() || !reach.Intersects(WKSEnvelope{node->x, node->y, node->x, node->y})) continue;
        probe->PutCoords(node->x, node->y);
        if (tgsel::Meets(relations.Get(), probeGeometry.Get())) act(static_cast<IGraphNode*>(node), node->IsSelectedNode());
      }
    }
    return S_OK;
  });
}

HRESULT TopologyGraph::GetSelectionCount(LONG kinds, LONG* count) {
  if (!count) return E_POINTER;
  *count = 0;
  if (kinds & 1)
    for (const TopologyNode* node : nodeSelection)
      if (!node->IsDeletedNode()) ++*count;
  if (kinds & 2)
    for (const TopologyEdge* edge : edgeSelection)
      if (!edge->IsDeletedEdge()) ++*count;
  return S_OK;
}

HRESULT TopologyGraph::SetParentEditable(IGeometryClass* featureClass, LONG objectId, VARIANT_BOOL takesPart,
                                         VARIANT_BOOL* selectionChanged) {
  if (!selectionChanged) return E_POINTER;
  *selectionChanged = VARIANT_FALSE;
  ParentRecord* record = FindParent(reinterpret_cast<uintptr_t>(featureClass), objectId);
  if (!record) return S_FALSE;
  record->takesPart = takesPart;
  for (int32_t i = edgeSelection.count - 1; i >= 0; --i) {
    TopologyEdge* edge = edgeSelection[i];
    if (edge->HasParticipatingParent()) continue;
    edgeSelection.RemoveAt(1, i);
    edge->state &= uint16_t(~TopologyEdge::kSelected);
    *selectionChanged = VARIANT_TRUE;
  }
  for (int32_t i = nodeSelection.count - 1; i >= 0; --i) {
    TopologyNode* node = nodeSelection[i];
    if (tgsel::HasParticipatingParent(*node)) continue;
    nodeSelection.RemoveAt(1, i);
    node->state &= uint8_t(~TopologyNode::kSelected);
    *selectionChanged = VARIANT_TRUE;
  }
  return S_OK;
}
