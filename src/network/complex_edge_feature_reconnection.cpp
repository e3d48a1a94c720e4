// ComplexEdgeFeature: keeping the edge and the junctions on it together. A reshaped edge carries its
// junctions onto its new shape (interior junctions get a vertex of their own), a redrawn reversed
// edge re-creates its chain the other way, and an edge follows one of its junctions moved by someone
// else (only the stretches touching that junction change).
//
// A new complex edge gets one element, sub ID 0, between the junctions at its end points (orphans
// at free ends). Connect walks the chain twice: first an orphan met at a chain junction's place is
// absorbed by it (or an orphan of the chain by the simple junction found there), then every simple
// junction of the chain is reconnected and stored; then the interior junctions are attached and the
// edge stored. Disconnect replaces every element by one from end to end (sub ID above the base): an
// end only this edge uses stays, an end that merely splits another complex edge stays and that
// edge's two elements there become one, any other end moves onto a new orphan; the junctions
// touched and the edge are stored through a transform group. Stored reshaped, the edge carries its
// junctions: with the same vertex and part count each junction follows its vertex by index (from
// the other end after a flip), else it goes to the new line's nearest vertex, or to its share of
// the length when it lay at an end; an interior junction that moved gets a vertex of the line at
// its new place; two consecutive junctions on one point are refused (0x80040505). A reversed edge
// re-creates each element the other way first. A moved junction reshapes only the stretches of this
// edge's (at most two) elements there. The shape observer is told the old shape and the new one and
// handed to each junction moved.
#include <utility>
#include <vector>

#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "geometry/awareness.h"
#include "geometry/curves.h"
#include "geometry/hit_test.h"
#include "geometry/parts.h"
#include "geometry/points.h"
#include "geometry/segments.h"
#include "geometry/spatial_reference.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "logicalnet/logical_network.h"
#include "logicalnet/logical_network_elements.h"
#include "network/complex_edge_feature.h"
#include "network/network_feature_helpers.h"
#include "wendle/duplicable.h"
#include "wendle/object_set.h"

namespace complex_edge_feature_reconnection_local {

constexpr LONG kJunctionElement = 1;
constexpr LONG kEdgeElement = 2;

// Whether `support` finds `geometry` in its class's spatial reference; 0x80041203 reported with `iid`
// when not.
HRESULT CheckSpatialReference(IFeatureSupport* support, IUnknown* geometry, const IID& iid) {
  auto shape = InterfacePtr<IImportedGeometry>::ConstructQuery(geometry);
  if (!shape) return E_INVALIDARG;
  VARIANT_BOOL matches = VARIANT_FALSE;
  const HRESULT hr = support->SpatialReferenceMatches(shape.Get(), &matches);
  if (FAILED(hr)) return hr;
  return matches ? S_OK : ReportError(kSpatialReferencesMismatch, &iid, nullptr);
}

// A new geometry of class `clsid` holding a copy of `source`, with `source`'s spatial reference.
template <class I>
HRESULT CopyAs(const CLSID& clsid, IUnknown* source, InterfacePtr<I>* copy) {
  InterfacePtr<IDuplicable> target;
  HRESULT hr = target.CreateInstance(clsid, nullptr, CLSCTX_ALL);
  if (FAILED(hr) || FAILED(hr = target->CopyFrom(source))) return hr;
  auto from = InterfacePtr<IImportedGeometry>::ConstructQuery(source);
  auto to = InterfacePtr<IImportedGeometry>::ConstructQuery(target.Get());
  if (from && to) {
    InterfacePtr<ISpatialReference> reference;
    if (FAILED(hr = from->SpatialReference(reference.Reset())) || FAILED(hr = to->SetSpatialReference(reference.Get())))
      return hr;
  }
  return copy->QueryFrom(target.Get());
}

// The feature `oid` of member class `classId` of `network`.
HRESULT OpenMember(IGeometricNetworkAccess* network, LONG classId, LONG oid, InterfacePtr<IFeatureRow>* feature) {
  return network_feature_helpers::OpenMemberFeature(network, classId, oid, feature);
}

// The junction feature owning junction element `eid` and its point for the element's sub ID.
HRESULT JunctionAndPoint(IGeometricNetworkAccess* network, ILogicalNetwork* elements, LONG eid,
                         InterfacePtr<IFeatureRow>* feature, InterfacePtr<IImportedGeometry>* point) {
  LONG classId = 0, oid = -1, subId = 0;
  HRESULT hr = elements->ElementOwner(eid, kJunctionElement, &classId, &oid, &subId);
  if (FAILED(hr) || FAILED(hr = OpenMember(network, classId, oid, feature))) return hr;
  auto junction = InterfacePtr<IJunctionFeatureAccess>::ConstructQuery(feature->Get());
  if (!junction) return E_NOINTERFACE;
  return junction->JunctionGeometry(subId, point->Reset());
}

// The EIDs `list` hands out, from its start.
HRESULT ReadAll(IEnumNetworkEID* list, std::vector<LONG>* eids) {
  return network_feature_helpers::ReadEids(list, eids);
}

// The vertex and part counts of `shape`.
HRESULT Structure(IImportedGeometry* shape, int32_t* vertices, int32_t* parts) {
  auto sequence = InterfacePtr<IPointSequence>::ConstructQuery(shape);
  auto partList = InterfacePtr<IGeometryParts>::ConstructQuery(shape);
  if (!sequence || !partList) return E_NOINTERFACE;
  const HRESULT hr = sequence->PointCount(vertices);
  return FAILED(hr) ? hr : partList->PartCount(parts);
}

HRESULT SegmentCount(IImportedGeometry* shape, int32_t* count) {
  auto segments = InterfacePtr<ISegmentSequence>::ConstructQuery(shape);
  return segments ? segments->SegmentCount(count) : E_NOINTERFACE;
}

// The index of the vertex of `shape` nearest `point`; 0x80004005 without one.
HRESULT NearestVertexIndex(IImportedGeometry* shape, IImportedGeometry* point, int32_t* index) {
  auto hitTest = InterfacePtr<IShapeHitTest>::ConstructQuery(shape);
  auto query = InterfacePtr<IPointCoords>::ConstructQuery(point);
  if (!hitTest || !query) return E_NOINTERFACE;
  VARIANT_BOOL hit = VARIANT_FALSE;
  const HRESULT hr = hitTest->HitTest(query.Get(), -1.0, kHitVertex, nullptr, nullptr, nullptr, index, nullptr, &hit);
  if (FAILED(hr)) return hr;
  return hit ? S_OK : E_FAIL;
}

// Where a junction at `d` lands on the new shape when old and new shape have the same structure: on
// the new shape's vertex of the same index (counted from the other end after a flip).
HRESULT SameStructurePosition(IImportedGeometry* oldShape, IImportedGeometry* newShape, int32_t oldSegments,
                              bool flipped, IImportedGeometry* d, InterfacePtr<IPointCoords>* c) {
  int32_t v = 0;
  HRESULT hr = NearestVertexIndex(oldShape, d, &v);
  if (FAILED(hr)) return hr;
  if (flipped) v = oldSegments - v;
  auto segments = InterfacePtr<ISegmentSequence>::ConstructQuery(newShape);
  if (!segments) return E_NOINTERFACE;
  InterfacePtr<ICurveShape> segment;
  const bool atEnd = v == oldSegments;
  if (FAILED(hr = segments->Segment(atEnd ? v - 1 : v, segment.Reset()))) return hr;
  return atEnd ? segment->ToPoint(c->Reset()) : segment->FromPoint(c->Reset());
}

// Where a junction at `d` lands otherwise: the new shape's vertex nearest it, unless it lay at an end
// of the old shape (or no vertex is found), then the point at its share of the length along the new.
HRESULT ReshapedPosition(IImportedGeometry* oldShape, IImportedGeometry* newShape, bool flipped, IImportedGeometry* d,
                         InterfacePtr<IPointCoords>* c) {
  auto hitTest = InterfacePtr<IShapeHitTest>::ConstructQuery(newShape);
  auto oldCurve = InterfacePtr<ICurveShape>::ConstructQuery(oldShape);
  auto newCurve = InterfacePtr<ICurveShape>::ConstructQuery(newShape);
  auto query = InterfacePtr<IPointCoords>::ConstructQuery(d);
  if (!hitTest || !oldCurve || !newCurve || !query) return E_NOINTERFACE;
  // The working point takes the old shape's spatial reference: coincidence is judged in it.
  HRESULT hr = c->CreateInstance(CLSID_PointGeometry, nullptr, CLSCTX_ALL);
  if (FAILED(hr)) return hr;
  auto working = InterfacePtr<IImportedGeometry>::ConstructQuery(c->Get());
  InterfacePtr<ISpatialReference> reference;
  if (!working) return E_NOINTERFACE;
  if (FAILED(hr = oldShape->SpatialReference(reference.Reset())) || FAILED(hr = working->SetSpatialReference(reference.Get())))
    return hr;
  VARIANT_BOOL hit = VARIANT_FALSE;
  if (FAILED(hr = hitTest->HitTest(query.Get(), -1.0, kHitVertex, c->Get(), nullptr, nullptr, nullptr, nullptr, &hit)))
    return hr;
  InterfacePtr<IPointCoords> nearest;
  double ratio = 0, distanceFrom = 0;
  VARIANT_BOOL right = VARIANT_FALSE;
  if (FAILED(hr = oldCurve->QueryPointAndDistance(kExtendNone, query.Get(), VARIANT_TRUE, nearest.Reset(), &ratio,
                                                  &distanceFrom, &right)))
    return hr;
  if (flipped) ratio = 1.0 - ratio;
  if (hit && ratio != 1.0 && ratio != 0.0) return S_OK;
  return newCurve->QueryPointAlong(kExtendTangents, ratio, VARIANT_TRUE, c->Reset());
}

using network_feature_helpers::InMovedSet;

}  // namespace complex_edge_feature_reconnection_local

namespace reconnection_local = complex_edge_feature_reconnection_local;

// An element of this feature at a moved junction: its EID, sub ID and ends.
struct ComplexEdgeFeature::FollowedElement {
  LONG eid = 0;
  LONG subId = 0;
  LONG fromEid = 0;
  LONG toEid = 0;
};

// A run of the line's segments [first, last) to be replaced by `piece`'s segments.
struct ComplexEdgeFeature::ReplacedRun {
  InterfacePtr<ISegmentSequence> piece;
  int32_t first = 0;
  int32_t last = 0;
};

// ---- Flips.

HRESULT ComplexEdgeFeature::FlippedTest(VARIANT_BOOL* flipped) { return ShapeReversed(flipped); }

HRESULT ComplexEdgeFeature::ReverseChain(IUnknown* group) {
  auto transforms = InterfacePtr<ITransformGroupAccess>::ConstructQuery(group);
  if (!transforms) return E_POINTER;
  InterfacePtr<IGeometricNetworkAccess> network;
  InterfacePtr<IUnknown> logical;
  LONG classId = 0, oid = -1;
  HRESULT hr = GeometricNetwork(network.Reset());
  if (FAILED(hr) || FAILED(hr = network->GetLogicalNetwork(logical.Reset())) || FAILED(hr = FeatureClassId(&classId)) ||
      FAILED(hr = OID(&oid)))
    return hr;
  auto maintenance = InterfacePtr<INetworkMaintenance>::ConstructQuery(network.Get());
  auto topology = InterfacePtr<ILogicalNetworkTopology>::ConstructQuery(logical.Get());
  auto subElements = InterfacePtr<ILogicalNetworkSubElements>::ConstructQuery(logical.Get());
  auto edit = InterfacePtr<ILogicalNetworkEdit>::ConstructQuery(logical.Get());
  if (!maintenance || !topology || !subElements || !edit) return E_NOINTERFACE;
  InterfacePtr<IEnumNetworkEID> edgeList, junctionList;
  std::vector<LONG> edges, junctions;
  if (FAILED(hr = maintenance->ElementsOfFeature(classId, oid, edgeList.Reset(), junctionList.Reset())) ||
      FAILED(hr = reconnection_local::ReadAll(edgeList.Get(), &edges)) ||
      FAILED(hr = reconnection_local::ReadAll(junctionList.Get(), &junctions)))
    return hr;
  if (edges.empty() || junctions.size() != edges.size() + 1) return ReportError(kInconsistentElements, &IID_IStoredRow, nullptr);
  LONG firstFrom = 0, firstTo = 0, base = 0;
  if (FAILED(hr = topology->EdgeEnds(edges.front(), &firstFrom, &firstTo)) ||
      FAILED(hr = subElements->SubIdBase(edges.front(), classId, oid, &base)))
    return hr;
  // Each element was added along the list or against it; it is added again the other way.
  const bool againstList = firstFrom != junctions.front();
  InterfacePtr<INetworkElementDescriptor> descriptor;
  if (FAILED(hr = descriptor.CreateInstance(CLSID_NetworkElementDescriptor, nullptr, CLSCTX_ALL)) ||
      FAILED(hr = descriptor->SetUserClassID(classId)) || FAILED(hr = descriptor->SetUserID(oid)) ||
      FAILED(hr = descriptor->SetElementType(reconnection_local::kEdgeElement)))
    return hr;
  auto ids = InterfacePtr<INetworkElementUserIds>::ConstructQuery(descriptor.Get());
  if (!ids) return E_NOINTERFACE;
  for (size_t i = 0; i < edges.size(); ++i) {
    const LONG j0 = junctions[i], j1 = junctions[i + 1];
    LONG added = 0;
    if (FAILED(hr = edit->DeleteElement(edges[i], reconnection_local::kEdgeElement)) ||
        FAILED(hr = descriptor->SetUserSubID(base + static_cast<LONG>(i) + 1)) ||
        FAILED(hr = edit->AddEdge(ids.Get(), againstList ? j0 : j1, againstList ? j1 : j0, &added)))
      return hr;
  }
  MarkNetworkAttributesPending();
  return transforms->Add(classId, oid, Self().Get());
}

// ---- Junctions following the edge.

HRESULT ComplexEdgeFeature::ReconnectJunctions(IUnknown* group, VARIANT_BOOL flipped) {
  auto transforms = InterfacePtr<ITransformGroupAccess>::ConstructQuery(group);
  auto change = Inner<IShapeChangeInfo>();
  auto support = Inner<IFeatureSupport>();
  if (!transforms) return E_POINTER;
  if (!change || !support) return E_NOINTERFACE;
  InterfacePtr<IImportedGeometry> oldShape, newShape;
  HRESULT hr = change->GetBaselineShape(oldShape.Reset());
  if (SUCCEEDED(hr)) hr = Shape(newShape.Reset());
  if (FAILED(hr)) return hr;
  if (!oldShape || !newShape) return E_FAIL;
  for (IImportedGeometry* shape : {newShape.Get(), oldShape.Get()})
    if (FAILED(hr = reconnection_local::CheckSpatialReference(support.Get(), shape, IID_IFeatureRow))) return hr;
  InterfacePtr<IShapeObserver> observer = ShapeObserver();
  if (observer) observer->ObserveShape(oldShape.Get());

  std::vector<LONG> chain;
  if (FAILED(hr = ReconnectionChain(&chain)) || hr == S_FALSE) return hr;
  InterfacePtr<IGeometricNetworkAccess> network;
  InterfacePtr<IUnknown> logical;
  LONG classId = 0, oid = -1;
  if (FAILED(hr = GeometricNetwork(network.Reset())) || FAILED(hr = network->GetLogicalNetwork(logical.Reset())) ||
      FAILED(hr = FeatureClassId(&classId)) || FAILED(hr = OID(&oid)))
    return hr;
  auto elements = InterfacePtr<ILogicalNetwork>::ConstructQuery(logical.Get());
  if (!elements) return E_NOINTERFACE;

  int32_t oldVertices = 0, oldParts = 0, newVertices = 0, newParts = 0, oldSegments = 0;
  if (FAILED(hr = reconnection_local::Structure(oldShape.Get(), &oldVertices, &oldParts)) ||
      FAILED(hr = reconnection_local::Structure(newShape.Get(), &newVertices, &newParts)))
    return hr;
  const bool sameStructure = oldVertices == newVertices && oldParts == newParts;
  if (sameStructure && FAILED(hr = reconnection_local::SegmentCount(oldShape.Get(), &oldSegments))) return hr;

  InterfacePtr<IImportedGeometry> previous;
  for (size_t k = 0; k < chain.size(); ++k) {
    InterfacePtr<IFeatureRow> junction;
    InterfacePtr<IImportedGeometry> d;
    if (FAILED(hr = reconnection_local::JunctionAndPoint(network.Get(), elements.Get(), chain[k], &junction, &d))) return hr;
    InterfacePtr<IImportedGeometry> junctionShape;
    if (FAILED(hr = junction->Shape(junctionShape.Reset())) ||
        FAILED(hr = reconnection_local::CheckSpatialReference(support.Get(), junctionShape.Get(), IID_IFeatureRow)))
      return hr;
    InterfacePtr<IPointCoords> c;
    hr = sameStructure ? reconnection_local::SameStructurePosition(oldShape.Get(), newShape.Get(), oldSegments,
                                                                   flipped != VARIANT_FALSE, d.Get(), &c)
                       : reconnection_local::ReshapedPosition(oldShape.Get(), newShape.Get(), flipped != VARIANT_FALSE,
                                                              d.Get(), &c);
    if (FAILED(hr)) return hr;
    auto position = InterfacePtr<IImportedGeometry>::ConstructQuery(c.Get());
    if (!position) return E_NOINTERFACE;
    if (k > 0 && PointsCoincide(position.Get(), previous.Get()))
      return ReportError(kZeroLengthEdgeElement, &IID_IFeatureRow, nullptr);
    previous = position;
    if (PointsCoincide(position.Get(), d.Get())) continue;
    if (k != 0 && k + 1 != chain.size()) {
      if (FAILED(hr = AddVertexAt(newShape.Get(), c.Get()))) return hr;
      SetShape(newShape.Get());  // its checks were passed when the shape was put
    }
    if (FAILED(hr = MoveJunctionTo(junction.Get(), c.Get(), observer.Get(), group))) return hr;
  }
  if (observer) observer->ObserveShape(newShape.Get());
  return transforms->Add(classId, oid, Self().Get());
}

// The junctions along the edge for a reconnection; S_FALSE (the list empty) when the edge has no
// element, else the ordering's failure.
HRESULT ComplexEdgeFeature::ReconnectionChain(std::vector<LONG>* chain) {
  chain->clear();
  InterfacePtr<IUnknown> logical;
  LONG classId = 0, oid = -1;
  HRESULT hr = LogicalNetwork(&logical);
  if (FAILED(hr) || FAILED(hr = FeatureClassId(&classId)) || FAILED(hr = OID(&oid))) return hr;
  auto source = InterfacePtr<ILogicalNetworkSubElements>::ConstructQuery(logical.Get());
  auto elements = InterfacePtr<ILogicalNetwork>::ConstructQuery(logical.Get());
  if (!source || !elements) return E_NOINTERFACE;
  InterfacePtr<IEnumNetworkEID> ordered;
  const HRESULT ordering = OrderedJunctionEIDs(source.Get(), classId, oid, ordered.Reset());
  if (SUCCEEDED(ordering)) return reconnection_local::ReadAll(ordered.Get(), chain);
  InterfacePtr<IEnumNetworkEID> edges;
  if (FAILED(hr = elements->FeatureElements(classId, oid, reconnection_local::kEdgeElement, edges.Reset()))) return hr;
  std::vector<LONG> own;
  if (FAILED(hr = reconnection_local::ReadAll(edges.Get(), &own))) return hr;
  return own.empty() ? S_FALSE : ordering;
}

// Puts `junction` at a copy of `c`, handing it the edge's shape observer, and lets it carry its
// other edges along (which adds it to `group`).
HRESULT ComplexEdgeFeature::MoveJunctionTo(IFeatureRow* junction, IPointCoords* c, IShapeObserver* observer,
                                           IUnknown* group) {
  HRESULT hr = S_OK;
  if (observer) {
    auto auxiliary = InterfacePtr<IRowAuxiliary>::ConstructQuery(junction);
    if (!auxiliary) return E_NOINTERFACE;
    if (FAILED(hr = auxiliary->SetShapeObserver(observer))) return hr;
  }
  InterfacePtr<IImportedGeometry> copy;
  if (FAILED(hr = reconnection_local::CopyAs(CLSID_PointGeometry, c, &copy)) || FAILED(hr = junction->SetShape(copy.Get())))
    return hr;
  auto access = InterfacePtr<IJunctionFeatureAccess>::ConstructQuery(junction);
  if (!access) return E_NOINTERFACE;
  InterfacePtr<INetworkFeatureAccess> self;
  if (FAILED(hr = self.QueryFrom(Self().Get()))) return hr;
  return access->MoveWithConnectedEdges(self.Get(), nullptr, nullptr, group);
}

// ---- The edge following one of its junctions.

HRESULT ComplexEdgeFeature::ReshapeAroundJunction(LONG junctionEid, IImportedGeometry* oldPoint,
                                                  IImportedGeometry* newPoint, IObjectSet* moving,
                                                  IImportedGeometry** shape) {
  if (!shape) return E_POINTER;
  *shape = nullptr;
  if (!oldPoint || !newPoint) return E_POINTER;
  auto support = Inner<IFeatureSupport>();
  if (!support) return E_NOINTERFACE;
  InterfacePtr<IImportedGeometry> line;
  HRESULT hr = Shape(line.Reset());
  if (FAILED(hr)) return hr;
  if (!line) return E_FAIL;
  for (IImportedGeometry* geometry : {line.Get(), oldPoint, newPoint})
    if (FAILED(hr = reconnection_local::CheckSpatialReference(support.Get(), geometry, IID_IFeatureRow))) return hr;
  // Vertices are looked up on a copy taken before any change; the changes go to the shape itself.
  InterfacePtr<IImportedGeometry> copy;
  if (FAILED(hr = reconnection_local::CopyAs(CLSID_LineGeometry, line.Get(), &copy))) return hr;

  std::vector<FollowedElement> taken;
  if (FAILED(hr = ElementsAtMovedJunction(junctionEid, newPoint, &taken))) return hr;
  double tolerance = 0;
  if (FAILED(hr = ToleranceAtFromPoint(copy.Get(), &tolerance))) return hr;
  bool refit = true;
  if (FAILED(hr = RefitsAroundJunction(moving, &refit))) return hr;

  std::vector<ReplacedRun> runs;
  for (const FollowedElement& element : taken) {
    ReplacedRun run;
    if (FAILED(hr = ReshapedRun(element, junctionEid, oldPoint, newPoint, copy.Get(), tolerance, refit, &run))) return hr;
    runs.push_back(std::move(run));
  }
  auto segments = InterfacePtr<ISegmentSequence>::ConstructQuery(line.Get());
  if (!segments) return E_NOINTERFACE;
  for (const ReplacedRun& run : runs)
    if (FAILED(hr = segments->ReplaceSegments(run.first, run.last - run.first, run.piece.Get()))) return hr;
  *shape = line.Detach();
  return S_OK;
}

// This feature's elements at junction `junctionEid` (two at most, in the logical network's order),
// each with its far junction, refused when an element has one junction at both ends (0x8004170E) or
// when its far junction lies on `newPoint` (0x80040505).
HRESULT ComplexEdgeFeature::ElementsAtMovedJunction(LONG junctionEid, IImportedGeometry* newPoint,
                                                    std::vector<FollowedElement>* taken) {
  InterfacePtr<IGeometricNetworkAccess> network;
  InterfacePtr<IUnknown> logical;
  LONG classId = 0, oid = -1;
  HRESULT hr = GeometricNetwork(network.Reset());
  if (FAILED(hr) || FAILED(hr = network->GetLogicalNetwork(logical.Reset())) || FAILED(hr = FeatureClassId(&classId)) ||
      FAILED(hr = OID(&oid)))
    return hr;
  auto topology = InterfacePtr<ILogicalNetworkTopology>::ConstructQuery(logical.Get());
  auto elements = InterfacePtr<ILogicalNetwork>::ConstructQuery(logical.Get());
  auto support = Inner<IFeatureSupport>();
  if (!topology || !elements || !support) return E_NOINTERFACE;
  LONG count = 0;
  if (FAILED(hr = topology->JunctionEdgeCount(junctionEid, &count))) return hr;
  std::vector<LONG> edges(count > 0 ? count : 0);
  std::vector<SHORT> unused(edges.size());
  if (count > 0 && FAILED(hr = topology->JunctionEdges(junctionEid, count, edges.data(), unused.data()))) return hr;
  for (LONG edge : edges) {
    if (taken->size() == 2) break;
    LONG ownerClass = 0, ownerId = -1;
    FollowedElement element;
    element.eid = edge;
    if (FAILED(hr = elements->ElementOwner(edge, reconnection_local::kEdgeElement, &ownerClass, &ownerId, &element.subId)))
      return hr;
    if (ownerClass != classId || ownerId != oid) continue;
    if (FAILED(hr = topology->EdgeEnds(edge, &element.fromEid, &element.toEid))) return hr;
    if (element.fromEid == element.toEid) return ReportError(kEdgeSameEndJunctions, &IID_IStoredRow, nullptr);
    taken->push_back(element);
  }
  for (const FollowedElement& element : *taken) {
    const LONG far = element.fromEid == junctionEid ? element.toEid : element.fromEid;
    InterfacePtr<IFeatureRow> farFeature;
    InterfacePtr<IImportedGeometry> farPoint, farShape;
    if (FAILED(hr = reconnection_local::JunctionAndPoint(network.Get(), elements.Get(), far, &farFeature, &farPoint)) ||
        FAILED(hr = farFeature->Shape(farShape.Reset())) ||
        FAILED(hr = reconnection_local::CheckSpatialReference(support.Get(), farShape.Get(), IID_IFeatureRow)))
      return hr;
    if (PointsCoincide(farPoint.Get(), newPoint)) return ReportError(kZeroLengthEdgeElement, &IID_IFeatureRow, nullptr);
  }
  return S_OK;
}

// The network's tolerance at the from point of `line`.
HRESULT ComplexEdgeFeature::ToleranceAtFromPoint(IImportedGeometry* line, double* tolerance) {
  auto curve = InterfacePtr<ICurveShape>::ConstructQuery(line);
  if (!curve) return E_NOINTERFACE;
  InterfacePtr<IPointCoords> from;
  InterfacePtr<IGeometricNetworkAccess> network;
  HRESULT hr = curve->FromPoint(from.Reset());
  if (FAILED(hr) || FAILED(hr = GeometricNetwork(network.Reset()))) return hr;
  auto maintenance = InterfacePtr<INetworkMaintenance>::ConstructQuery(network.Get());
  if (!maintenance) return E_NOINTERFACE;
  return maintenance->ToleranceAtPoint(from.Get(), tolerance);
}

// Whether the stretches are stretched to the moved junction (true) or only their end vertex moves:
// the latter when the network moves end vertices only and this edge is not in `moving`.
HRESULT ComplexEdgeFeature::RefitsAroundJunction(IObjectSet* moving, bool* refit) {
  InterfacePtr<IGeometricNetworkAccess> network;
  VARIANT_BOOL endVerticesOnly = VARIANT_FALSE;
  HRESULT hr = GeometricNetwork(network.Reset());
  if (FAILED(hr) || FAILED(hr = network->ReshapeSetting(&endVerticesOnly))) return hr;
  *refit = true;
  if (!endVerticesOnly) return S_OK;
  bool inSet = false;
  LONG classId = 0, oid = -1;
  if (moving && (FAILED(hr = FeatureClassId(&classId)) || FAILED(hr = OID(&oid)) ||
                 FAILED(hr = reconnection_local::InMovedSet(moving, classId, oid, &inSet))))
    return hr;
  *refit = inSet;
  return S_OK;
}

// The run of the line's vertices that element `element` spans (found on `copy` within `tolerance`)
// and the piece that replaces it, its end at the moved junction put on `newPoint`.
HRESULT ComplexEdgeFeature::ReshapedRun(const FollowedElement& element, LONG junctionEid, IImportedGeometry* oldPoint,
                                        IImportedGeometry* newPoint, IImportedGeometry* copy, double tolerance,
                                        bool refit, ReplacedRun* run) {
  InterfacePtr<IImportedGeometry> before;
  HRESULT hr = ElementGeometryBefore(element.subId, junctionEid, oldPoint, before.Reset());
  if (FAILED(hr)) return hr;
  const bool movedAtTo = element.fromEid != junctionEid;
  auto beforeCurve = InterfacePtr<ICurveShape>::ConstructQuery(before.Get());
  auto hitTest = InterfacePtr<IShapeHitTest>::ConstructQuery(copy);
  auto parts = InterfacePtr<IGeometryParts>::ConstructQuery(before.Get());
  if (!beforeCurve || !hitTest || !parts) return E_NOINTERFACE;
  InterfacePtr<IPointCoords> ends[2];
  if (FAILED(hr = beforeCurve->FromPoint(ends[0].Reset())) || FAILED(hr = beforeCurve->ToPoint(ends[1].Reset()))) return hr;
  int32_t indexes[2] = {0, 0};
  for (int end = 0; end < 2; ++end) {
    VARIANT_BOOL hit = VARIANT_FALSE;
    if (FAILED(hr = hitTest->HitTest(ends[end].Get(), tolerance, kHitVertex, nullptr, nullptr, nullptr, &indexes[end],
                                     nullptr, &hit)))
      return hr;
    if (!hit) return E_FAIL;
  }
  InterfacePtr<IPointCoords> target;
  if (FAILED(hr = reconnection_local::CopyAs(CLSID_PointGeometry, newPoint, &target))) return hr;
  VARIANT_BOOL zAware = VARIANT_FALSE;
  auto awareness = InterfacePtr<IZAwareGeometry>::ConstructQuery(before.Get());
  if (awareness && SUCCEEDED(awareness->ZAware(&zAware)) && zAware) {
    double z = 0;
    if (FAILED(hr = ends[movedAtTo ? 1 : 0]->Z(&z))) return hr;
    target->SetZ(z);
    if (auto targetZ = InterfacePtr<IZAwareGeometry>::ConstructQuery(target.Get())) targetZ->SetZAware(VARIANT_TRUE);
  }
  InterfacePtr<IImportedGeometry> part;
  if (FAILED(hr = parts->Part(0, part.Reset()))) return hr;
  InterfacePtr<IImportedGeometry> piece;
  if (FAILED(hr = ReshapedPiece(part.Get(), movedAtTo, target.Get(), refit, &piece))) return hr;
  if (indexes[0] > indexes[1]) {
    std::swap(indexes[0], indexes[1]);
    auto pieceCurve = InterfacePtr<ICurveShape>::ConstructQuery(piece.Get());
    if (!pieceCurve || FAILED(hr = pieceCurve->ReverseOrientation())) return pieceCurve ? hr : E_NOINTERFACE;
  }
  if (FAILED(hr = parts->RemoveParts(0, 1)) || FAILED(hr = parts->AddPart(piece.Get()))) return hr;
  run->first = indexes[0];
  run->last = indexes[1];
  return run->piece.QueryFrom(before.Get());
}

// A new path: `part` with its moved end (the to end when `movedAtTo`) on `target`, the end vertex
// alone moved, or the whole part stretched when `refit`.
HRESULT ComplexEdgeFeature::ReshapedPiece(IImportedGeometry* part, bool movedAtTo, IPointCoords* target, bool refit,
                                          InterfacePtr<IImportedGeometry>* piece) {
  HRESULT hr = S_OK;
  if (!refit) {
    if (FAILED(hr = reconnection_local::CopyAs(CLSID_ImportedShapeClass, part, piece))) return hr;
    auto vertices = InterfacePtr<IPointSequence>::ConstructQuery(piece->Get());
    if (!vertices) return E_NOINTERFACE;
    int32_t count = 0;
    if (FAILED(hr = vertices->PointCount(&count))) return hr;
    return vertices->UpdatePoint(movedAtTo ? count - 1 : 0, target);
  }
  InterfacePtr<ICurveConstruction> curve;
  if (FAILED(hr = curve.CreateInstance(CLSID_ImportedShapeClass, nullptr, CLSCTX_ALL))) return hr;
  if (FAILED(hr = piece->QueryFrom(curve.Get()))) return hr;
  InterfacePtr<ISpatialReference> reference;
  if (FAILED(hr = part->SpatialReference(reference.Reset())) || FAILED(hr = (*piece)->SetSpatialReference(reference.Get())))
    return hr;
  auto source = InterfacePtr<ISegmentConstruction>::ConstructQuery(part);
  if (!source) return E_NOINTERFACE;
  const VARIANT_BOOL keepFrom = movedAtTo ? VARIANT_TRUE : VARIANT_FALSE;
  const VARIANT_BOOL extend = movedAtTo ? VARIANT_FALSE : VARIANT_TRUE;
  return curve->ConstructStretched(source.Get(), keepFrom, extend, extend, target);
}

HRESULT ComplexEdgeFeature::ElementGeometryBefore(LONG subId, LONG junctionEid, IImportedGeometry* oldPoint,
                                                  IImportedGeometry** geometry) {
  if (!geometry) return E_POINTER;
  *geometry = nullptr;
  InterfacePtr<IGeometricNetworkAccess> network;
  InterfacePtr<IUnknown> logical;
  LONG classId = 0, oid = -1, edgeEid = 0;
  HRESULT hr = GeometricNetwork(network.Reset());
  if (FAILED(hr) || FAILED(hr = network->GetLogicalNetwork(logical.Reset())) || FAILED(hr = FeatureClassId(&classId)) ||
      FAILED(hr = OID(&oid)))
    return hr;
  auto topology = InterfacePtr<ILogicalNetworkTopology>::ConstructQuery(logical.Get());
  auto elements = InterfacePtr<ILogicalNetwork>::ConstructQuery(logical.Get());
  if (!topology || !elements) return E_NOINTERFACE;
  if (FAILED(hr = elements->ElementEID(classId, oid, subId, reconnection_local::kEdgeElement, &edgeEid))) return hr;
  LONG ends[2] = {0, 0};
  if (FAILED(hr = topology->EdgeEnds(edgeEid, &ends[0], &ends[1]))) return hr;
  if (ends[0] == ends[1]) return ReportError(kEdgeSameEndJunctions, &IID_IStoredRow, nullptr);
  InterfacePtr<IImportedGeometry> points[2];
  LONG owners[2][2] = {{0, 0}, {0, 0}};
  for (int end = 0; end < 2; ++end) {
    LONG endSub = 0;
    InterfacePtr<IFeatureRow> feature;
    if (FAILED(hr = elements->ElementOwner(ends[end], reconnection_local::kJunctionElement, &owners[end][0],
                                           &owners[end][1], &endSub)) ||
        FAILED(hr = reconnection_local::JunctionAndPoint(network.Get(), elements.Get(), ends[end], &feature, &points[end])))
      return hr;
    if (ends[end] == junctionEid) points[end].QueryFrom(oldPoint);
  }
  if (owners[0][0] == owners[1][0] && owners[0][1] == owners[1][1]) {
    // One junction feature at both ends (a complex junction): the whole line.
    InterfacePtr<IImportedGeometry> line, copy;
    if (FAILED(hr = Shape(line.Reset())) || FAILED(hr = reconnection_local::CopyAs(CLSID_LineGeometry, line.Get(), &copy)))
      return hr;
    *geometry = copy.Detach();
    return S_OK;
  }
  return ShapeBetweenPoints(points[0].Get(), points[1].Get(), geometry);
}
