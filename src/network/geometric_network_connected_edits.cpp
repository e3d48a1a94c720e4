// GeometricNetwork: the connected edits of a move. An editing client that moves network features
// asks the network which other shapes change with them. The network traces the move, keeps the
// trace in its move-trace cache for the move itself, and answers an EditedFeatureSet of edit items
// (geometry/edit_feedback.h), each holding the client's move geometry:
//   FeatureGeometryPair  an edge, or one element of a complex edge, that moves as it is;
//   GeometryEditHelper   an edge or element stretched at its moving end, with the point that stays
//                        (with the reshape setting set, only the end segment at the moving end);
//   ShapeMoveItem        a custom complex junction that moves whole.
//
// GetConnectedEdits (geometric_network_connected_edits.cpp), which a network feature's "apply an
// edit object" (IFeatureShapeEdits::RemoveFromObjectSet of NetworkFeatureCore) calls with itself,
// the client's set and the move geometry, adds the feature to the set, traces the move, keeps the
// trace in the cache for the move itself and hands out an EditedFeatureSet (as IEditFeedback) of
// edit items holding the move geometry. The edge records are taken class by class (one
// GetFeaturesByOids per class; move_trace_grouping.h's ForEachRecordFeature, which the move uses
// for its junction records): a rigid record gives a FeatureGeometryPair of the edge's shape, or of
// the complex edge's element; a reshape record a GeometryEditHelper of the shape or element with
// its end that stays as anchor, or, with the reshape setting set, of the one segment at the moving
// end with that segment's vertex on the fixed side; a custom complex junction's records one
// ShapeMoveItem of its shape. A move geometry not in an edge's spatial reference is refused
// (0x80041203) and nothing is handed out on a failure; a null out-pointer, feature or set answers
// E_POINTER and a move geometry that is no geometry E_INVALIDARG, before anything is traced. Only
// custom complex junctions with edge records get an item: a one-point complex junction that follows
// a move moves with it but is not listed.
#include <algorithm>
#include <new>
#include <vector>

#include "com/error_codes.h"
#include "com/error_manager.h"
#include "geometry/curves.h"
#include "geometry/edit_feedback.h"
#include "geometry/segments.h"
#include "interfaces/network_features.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "logicalnet/logical_network.h"
#include "logicalnet/logical_network_elements.h"
#include "network/geometric_network.h"
#include "network/move_trace_grouping.h"
#include "network/network_feature_helpers.h"
#include "wendle/object_set.h"

namespace geometric_network_connected_edits_local {

constexpr LONG kEdgeElement = 2;

// A new edit item of class `clsid` holding `geometry` and the move geometry, with `anchor` (when
// given) as the point that stays, added to `collection`. The failure of a step.
HRESULT AddEditItem(REFCLSID clsid, IImportedGeometry* geometry, IImportedGeometry* move, IPointCoords* anchor,
                    IObjectSet* collection) {
  InterfacePtr<IEditItem> item;
  HRESULT hr = item.CreateInstance(clsid, nullptr, CLSCTX_ALL);
  if (SUCCEEDED(hr)) hr = item->Setup(geometry, move);
  if (SUCCEEDED(hr) && anchor) {
    InterfacePtr<IEditAnchor> anchored;
    hr = anchored.QueryFrom(item.Get());
    if (SUCCEEDED(hr)) hr = anchored->SetAnchor(anchor);
  }
  return FAILED(hr) ? hr : collection->Add(item.Get());
}

// The shape of the feature (live, not a copy): E_FAIL when it has none.
HRESULT LiveShape(IFeatureRow* feature, InterfacePtr<IImportedGeometry>* shape) {
  const HRESULT hr = feature->Shape(shape->Reset());
  if (FAILED(hr)) return hr;
  return *shape ? S_OK : E_FAIL;
}

// What one edge feature's items are made from.
struct EdgeEdit {
  ILogicalNetwork* elements = nullptr;
  ILogicalNetworkTopology* topology = nullptr;
  IEdgeFeatureAccess* edge = nullptr;
  IImportedGeometry* shape = nullptr;  // the feature's live shape
  bool simple = false;                 // a simple edge (else a complex edge)
  bool endSegments = false;            // the reshape setting
  IImportedGeometry* move = nullptr;
  IObjectSet* collection = nullptr;
};

// The geometry of the feature's edge element `eid` (found by its sub ID).
HRESULT ElementGeometry(const EdgeEdit& edit, LONG eid, InterfacePtr<IImportedGeometry>* geometry) {
  LONG classId = 0, oid = -1, subId = 0;
  const HRESULT hr = edit.elements->ElementOwner(eid, kEdgeElement, &classId, &oid, &subId);
  return FAILED(hr) ? hr : edit.edge->ElementShapeBySubId(subId, geometry->Reset());
}

// Whether a reshape record of a complex-edge element keeps the element's from end in place: its
// fixed junction is the element's from junction. 0x80040507 (reported against IStoredRow) when the
// element's ends cannot be read.
HRESULT ElementFromEndFixed(const EdgeEdit& edit, const MoveTraceEdgeRecord& record, bool* fromEndFixed) {
  LONG from = 0, to = 0;
  if (FAILED(edit.topology->EdgeEnds(record.eid, &from, &to)) || from <= 0 || to <= 0)
    return ReportError(kInconsistentElements, &IID_IStoredRow, nullptr);
  *fromEndFixed = record.fixedJunction == from;
  return S_OK;
}

// The part of `curve` a stretch at its moving end changes, and the point that stays: the whole
// curve and its fixed end point; with `endSegment`, a new curve of the one segment at the moving
// end (the last when the from end is fixed, else the first) and that segment's vertex on the fixed
// side. The copy keeps the curve's spatial reference and awareness.
HRESULT StretchedPart(IImportedGeometry* curve, bool fromEndFixed, bool endSegment,
                      InterfacePtr<IImportedGeometry>* part, InterfacePtr<IPointCoords>* anchor) {
  HRESULT hr = S_OK;
  if (!endSegment) {
    *part = InterfacePtr<IImportedGeometry>(curve);
  } else {
    auto segments = InterfacePtr<ISegmentSequence>::ConstructQuery(curve);
    if (!segments) return E_NOINTERFACE;
    int32_t count = 0;
    InterfacePtr<ISegmentSequence> segment;
    if (FAILED(hr = segments->SegmentCount(&count)) ||
        FAILED(hr = segments->CopySegments(fromEndFixed ? count - 1 : 0, 1, segment.Reset())))
      return hr;
    if (FAILED(hr = part->QueryFrom(segment.Get()))) return hr;
  }
  auto ends = InterfacePtr<ICurveShape>::ConstructQuery(part->Get());
  if (!ends) return E_NOINTERFACE;
  return fromEndFixed ? ends->FromPoint(anchor->Reset()) : ends->ToPoint(anchor->Reset());
}

// The item of one edge record: a rigid pair of the whole shape (or of the complex edge's element),
// or a stretch of the shape (or element) at the end that moves.
HRESULT AddEdgeRecordItem(const EdgeEdit& edit, const MoveTraceEdgeRecord& record) {
  InterfacePtr<IImportedGeometry> geometry(edit.shape);
  HRESULT hr = S_OK;
  if (!edit.simple && !(record.rigid && record.wholeFeature) && FAILED(hr = ElementGeometry(edit, record.eid, &geometry)))
    return hr;
  if (record.rigid) return AddEditItem(CLSID_FeatureGeometryPair, geometry.Get(), edit.move, nullptr, edit.collection);
  bool fromEndFixed = record.fromEndFixed;
  if (!edit.simple && FAILED(hr = ElementFromEndFixed(edit, record, &fromEndFixed))) return hr;
  InterfacePtr<IImportedGeometry> part;
  InterfacePtr<IPointCoords> anchor;
  if (FAILED(hr = StretchedPart(geometry.Get(), fromEndFixed, edit.endSegments, &part, &anchor))) return hr;
  return AddEditItem(CLSID_GeometryEditHelper, part.Get(), edit.move, anchor.Get(), edit.collection);
}

}  // namespace geometric_network_connected_edits_local

namespace connected_edits_local = geometric_network_connected_edits_local;

HRESULT GeometricNetwork::GetConnectedEdits(IFeatureRow* feature, IObjectSet* features, IUnknown* moveGeometry,
                                            IUnknown** edits) {
  InvalidateMoveTrace();
  if (!edits) return E_POINTER;
  *edits = nullptr;
  if (!feature || !features) return E_POINTER;
  auto move = InterfacePtr<IImportedGeometry>::ConstructQuery(moveGeometry);
  if (!move) return E_INVALIDARG;
  try {
    InterfacePtr<IObjectSet> collection;
    HRESULT hr = collection.CreateInstance(CLSID_EditedFeatureSet, nullptr, CLSCTX_ALL);
    if (SUCCEEDED(hr)) hr = features->Add(feature);
    MoveTrace trace;
    MoveTraceKey key;
    if (SUCCEEDED(hr)) hr = TraceMovedFeatures(features, feature, &trace, &key);
    if (SUCCEEDED(hr)) hr = StoreMoveTrace(key, trace);
    if (SUCCEEDED(hr)) hr = AddConnectedEditItems(trace.edges, move.Get(), collection.Get());
    if (FAILED(hr)) return hr;
    InterfacePtr<IEditFeedback> feedback;
    if (FAILED(hr = feedback.QueryFrom(collection.Get()))) return hr;
    *edits = feedback.Detach();
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT GeometricNetwork::AddConnectedEditItems(std::vector<MoveTraceEdgeRecord>& edges, IImportedGeometry* move,
                                                IObjectSet* collection) {
  return move_trace_grouping::ForEachRecordFeature(*this, edges, [&](LONG classId, IFeatureRow* owner) {
    if (InterfacePtr<IEdgeFeatureAccess>::ConstructQuery(owner))
      return EditEdgeFeature(owner, classId, edges, move, collection);
    return EditComplexJunction(owner, classId, edges, move, collection);
  });
}

HRESULT GeometricNetwork::EditEdgeFeature(IFeatureRow* edge, LONG classId, std::vector<MoveTraceEdgeRecord>& edges,
                                          IImportedGeometry* move, IObjectSet* collection) {
  LONG oid = -1;
  InterfacePtr<IImportedGeometry> shape;
  HRESULT hr = edge->OID(&oid);
  if (SUCCEEDED(hr)) hr = connected_edits_local::LiveShape(edge, &shape);
  if (FAILED(hr)) return hr;
  auto support = InterfacePtr<IFeatureSupport>::ConstructQuery(edge);
  auto access = InterfacePtr<IEdgeFeatureAccess>::ConstructQuery(edge);
  auto elements = InterfacePtr<ILogicalNetwork>::ConstructQuery(logicalNetwork.Get());
  auto topology = InterfacePtr<ILogicalNetworkTopology>::ConstructQuery(logicalNetwork.Get());
  if (!support || !access || !elements || !topology) return E_NOINTERFACE;
  if (FAILED(hr = network_feature_helpers::CheckSpatialReference(support.Get(), move, IID_IFeatureShapeEdits)))
    return hr;
  connected_edits_local::EdgeEdit edit;
  edit.elements = elements.Get();
  edit.topology = topology.Get();
  edit.edge = access.Get();
  edit.shape = shape.Get();
  edit.simple = static_cast<bool>(InterfacePtr<ISimpleEdgeAccess>::ConstructQuery(edge));
  edit.endSegments = reshapeOption != VARIANT_FALSE;
  edit.move = move;
  edit.collection = collection;
  // The feature's records in list order, each used once.
  for (auto& record : edges) {
    if (record.classId != classId || record.oid != oid) continue;
    record.oid = -1;
    if (FAILED(hr = connected_edits_local::AddEdgeRecordItem(edit, record))) return hr;
  }
  return S_OK;
}

HRESULT GeometricNetwork::EditComplexJunction(IFeatureRow* junction, LONG classId,
                                              std::vector<MoveTraceEdgeRecord>& edges, IImportedGeometry* move,
                                              IObjectSet* collection) {
  auto support = InterfacePtr<IFeatureSupport>::ConstructQuery(junction);
  if (!support) return E_NOINTERFACE;
  VARIANT_BOOL matches = VARIANT_FALSE;
  HRESULT hr = support->ShapeSpatialReferenceMatches(&matches);
  if (FAILED(hr)) return hr;
  if (!matches) return ReportError(kSpatialReferencesMismatch, &IID_IFeatureShapeEdits, nullptr);
  LONG oid = -1;
  InterfacePtr<IImportedGeometry> shape;
  if (FAILED(hr = junction->OID(&oid)) || FAILED(hr = connected_edits_local::LiveShape(junction, &shape))) return hr;
  for (auto& record : edges)
    if (record.classId == classId && record.oid == oid) record.oid = -1;
  return connected_edits_local::AddEditItem(CLSID_ShapeMoveItem, shape.Get(), move, nullptr, collection);
}
