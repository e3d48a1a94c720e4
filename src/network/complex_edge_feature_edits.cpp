// ComplexEdgeFeature: the chain's edits the network calls (ends detached and replaced, junctions
// inserted mid-span and attached, moved junctions followed).
//
// DetachElementEnds puts each detached end's new orphan on the end of the line where that junction
// lies (so an element stored against the line keeps its place): a one-element edge's element is
// made again between the kept ends and the orphans (sub ID base + 1); a longer chain moves the
// element of this edge at each detached junction onto its orphan (re-attaching; 0x80040507 when no
// edge at the junction is this feature's) and stores the junction it left; orphans are made before
// the element they replace is deleted. InsertJunctionAtPoint refuses a junction the logical network
// does not have (E_INVALIDARG, nothing changed), then gives the line a vertex at the point (a copy
// of the point takes the line's Z; the caller's point is left as it is) and makes the element under
// it again as two joined at the junction, in its direction (base + 1, base + 2); the edge is marked
// pending, not stored: the network's mid-span connection (ConnectComplexEdgeMidSpan) stores it.
// AttachInteriorJunctions inserts, at each interior vertex, the first simple junction there
// (orphans included) unless the chain already passes it; one without an element is passed over, so
// a second call changes nothing. FollowJunctionMove (the moved junction's element: a simple
// junction's own or pending one, a complex junction's at the new point) reshapes only the stretches
// of the elements at that junction, shows the shape observer the old and the new shape, puts the
// shape and adds the edge to the group. MovedJunctionEid (moved_junction_eid.h) is shared with the
// simple edge.
#include <vector>

#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "geometry/awareness.h"
#include "geometry/curves.h"
#include "geometry/points.h"
#include "geometry/segments.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/enumerators.h"
#include "logicalnet/logical_network.h"
#include "logicalnet/logical_network_elements.h"
#include "network/complex_edge_feature.h"
#include "network/junction_edges.h"
#include "network/moved_junction_eid.h"
#include "network/network_feature_helpers.h"
#include "ole/error_info.h"
#include "wendle/duplicable.h"

namespace complex_edge_feature_edits_local {

constexpr LONG kJunctionElement = 1;
constexpr LONG kEdgeElement = 2;
constexpr LONG kSimpleJunctionType = 7;

// A description of an edge element of feature (classId, userId) with `subId`.
HRESULT DescribeEdge(LONG classId, LONG userId, LONG subId, InterfacePtr<INetworkElementUserIds>* ids) {
  InterfacePtr<INetworkElementDescriptor> descriptor;
  HRESULT hr = descriptor.CreateInstance(CLSID_NetworkElementDescriptor, nullptr, CLSCTX_ALL);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = descriptor->SetUserID(userId)) || FAILED(hr = descriptor->SetUserSubID(subId)) ||
      FAILED(hr = descriptor->SetUserClassID(classId)) || FAILED(hr = descriptor->SetElementType(kEdgeElement)))
    return hr;
  return ids->QueryFrom(descriptor.Get());
}

// The logical network's interfaces an edit uses, with the edge element's owner and sub-ID base.
struct EditContext {
  InterfacePtr<IUnknown> logical;
  InterfacePtr<ILogicalNetwork> elements;
  InterfacePtr<ILogicalNetworkEdit> edit;
  InterfacePtr<ILogicalNetworkSubElements> subElements;
  LONG classId = 0;
  LONG userId = 0;
  LONG base = 0;
};

HRESULT OpenEditContext(IUnknown* logical, LONG edgeEid, EditContext* context) {
  context->logical.QueryFrom(logical);
  context->elements.QueryFrom(logical);
  context->edit.QueryFrom(logical);
  context->subElements.QueryFrom(logical);
  if (!context->elements || !context->edit || !context->subElements) return E_NOINTERFACE;
  LONG subId = 0;
  HRESULT hr = context->elements->ElementOwner(edgeEid, kEdgeElement, &context->classId, &context->userId, &subId);
  if (FAILED(hr)) return hr;
  return context->subElements->SubIdBase(edgeEid, context->classId, context->userId, &context->base);
}

// Adds an edge element of the context's feature with sub ID base + `step` from `fromEid` to `toEid`.
HRESULT AddEdge(const EditContext& context, LONG step, LONG fromEid, LONG toEid) {
  InterfacePtr<INetworkElementUserIds> ids;
  HRESULT hr = DescribeEdge(context.classId, context.userId, context.base + step, &ids);
  LONG added = 0;
  return FAILED(hr) ? hr : context.edit->AddEdge(ids.Get(), fromEid, toEid, &added);
}

// The outer junctions of an ordered chain, whatever the direction of each element: a junction that
// two neighbouring elements share is struck out, and what is left at either end is the chain's end.
HRESULT ChainEnds(ILogicalNetworkEdit* edit, const std::vector<LONG>& chain, LONG* start, LONG* end) {
  if (chain.empty()) return E_FAIL;
  const size_t n = chain.size();
  std::vector<LONG> list(n + 1, 0);
  for (size_t i = 0; i < n; ++i) {
    LONG a = 0, b = 0;
    const HRESULT hr = edit->EdgeJunctions(chain[i], &a, &b);
    if (FAILED(hr)) return hr;
    if (i == 0) {
      list[0] = a;
      list[1] = b;
      continue;
    }
    for (LONG value : {a, b}) {
      if (value == list[i]) list[i] = -list[i];
      else if (value == list[i - 1]) list[i - 1] = -list[i - 1];
      else list[i + 1] = value;
    }
  }
  if (n == 1) {
    *start = list[0];
    *end = list[1];
    return S_OK;
  }
  *start = list[0] > 0 ? list[0] : list[1];
  *end = list[n] > 0 ? list[n] : list[n - 1];
  return S_OK;
}

}  // namespace complex_edge_feature_edits_local

namespace edits_local = complex_edge_feature_edits_local;

// ---- Ends detached onto new orphan junctions.

HRESULT ComplexEdgeFeature::DetachElementEnds(LONG edgeEid, LONG fromEid, LONG toEid, VARIANT_BOOL detachFrom,
                                              VARIANT_BOOL detachTo) {
  HRESULT hr = CheckOwnShapeReference(IID_IEdgeFeatureAccess);
  InterfacePtr<IUnknown> logical;
  edits_local::EditContext context;
  InterfacePtr<IImportedGeometry> line;
  if (SUCCEEDED(hr)) hr = LogicalNetwork(&logical);
  if (SUCCEEDED(hr)) hr = edits_local::OpenEditContext(logical.Get(), edgeEid, &context);
  if (SUCCEEDED(hr)) hr = Shape(line.Reset());
  if (FAILED(hr)) return hr;
  if (!line) return E_FAIL;
  LONG count = 0;
  if (FAILED(hr = CountEdges(&count))) return hr;
  LONG ends[2] = {fromEid, toEid};
  const bool detach[2] = {detachFrom != VARIANT_FALSE, detachTo != VARIANT_FALSE};
  // Each detached end's orphan goes on the end of the line where that junction lies, whichever way
  // the element runs.
  InterfacePtr<IImportedGeometry> points[2];
  for (int end = 0; end < 2; ++end)
    if (detach[end] && FAILED(hr = LineEndAtJunction(logical.Get(), line.Get(), ends[end], &points[end]))) return hr;

  if (count != 1) {
    // The elements at the detached chain ends are moved onto orphans; the junctions they leave are
    // stored.
    for (int end = 0; end < 2; ++end) {
      if (!detach[end]) continue;
      if (FAILED(hr = ReattachAtPoint(context.classId, context.userId, ends[end], points[end].Get())) ||
          FAILED(hr = StoreJunctionFeature(logical.Get(), ends[end], false)))
        return hr;
    }
    return StoreExistingRow();
  }
  // The one element is made again between the kept ends and the new orphans (made first, so that a
  // failure leaves the element).
  LONG from = 0, to = 0;
  InterfacePtr<IGeometricNetworkAccess> network;
  if (FAILED(hr = context.edit->EdgeJunctions(edgeEid, &from, &to)) || FAILED(hr = GeometricNetwork(network.Reset())))
    return hr;
  for (int end = 0; end < 2; ++end)
    if (detach[end] && FAILED(hr = network->CreateOrphanJunction(points[end].Get(), &ends[end], nullptr))) return hr;
  if (FAILED(hr = context.edit->DeleteElement(edgeEid, edits_local::kEdgeElement)) ||
      FAILED(hr = edits_local::AddEdge(context, 1, ends[0], ends[1])))
    return hr;
  MarkNetworkAttributesPending();
  return StoreExistingRow();
}

HRESULT ComplexEdgeFeature::LineEndAtJunction(IUnknown* logical, IImportedGeometry* line, LONG junctionEid,
                                              InterfacePtr<IImportedGeometry>* end) {
  auto curve = InterfacePtr<ICurveShape>::ConstructQuery(line);
  if (!curve) return E_NOINTERFACE;
  InterfacePtr<IImportedGeometry> junctionPoint;
  double along = 0;
  HRESULT hr = JunctionPointOf(logical, junctionEid, junctionPoint.Reset());
  if (SUCCEEDED(hr)) hr = PositionAlong(line, junctionPoint.Get(), kExtendNone, &along);
  InterfacePtr<IPointCoords> point;
  if (SUCCEEDED(hr)) hr = along < 0.5 ? curve->FromPoint(point.Reset()) : curve->ToPoint(point.Reset());
  return FAILED(hr) ? hr : end->QueryFrom(point.Get());
}

HRESULT ComplexEdgeFeature::ReattachAtPoint(LONG classId, LONG oid, LONG junctionEid, IImportedGeometry* point) {
  InterfacePtr<IGeometricNetworkAccess> network;
  InterfacePtr<IUnknown> logical;
  HRESULT hr = GeometricNetwork(network.Reset());
  if (SUCCEEDED(hr)) hr = network->GetLogicalNetwork(logical.Reset());
  if (FAILED(hr)) return hr;
  auto elements = InterfacePtr<ILogicalNetwork>::ConstructQuery(logical.Get());
  auto edit = InterfacePtr<ILogicalNetworkEdit>::ConstructQuery(logical.Get());
  if (!elements || !edit) return E_NOINTERFACE;
  std::vector<LONG> edges;
  if (FAILED(hr = JunctionEdgesOf(edit.Get(), junctionEid, IID_IEdgeFeatureAccess, &edges))) return hr;
  LONG element = 0;
  for (LONG edge : edges) {
    LONG ownerClass = 0, ownerId = -1, subId = 0;
    if (FAILED(hr = elements->ElementOwner(edge, edits_local::kEdgeElement, &ownerClass, &ownerId, &subId))) return hr;
    if (ownerClass == classId && ownerId == oid) {
      element = edge;
      break;
    }
  }
  // No element of this feature at the junction: nothing the feature could move.
  if (element == 0) return ReportError(kInconsistentElements, &IID_IEdgeFeatureAccess, nullptr);
  LONG from = 0, to = 0, orphan = 0;
  edits_local::EditContext context;
  if (FAILED(hr = edit->EdgeJunctions(element, &from, &to)) ||
      FAILED(hr = edits_local::OpenEditContext(logical.Get(), element, &context)) ||
      FAILED(hr = network->CreateOrphanJunction(point, &orphan, nullptr)) ||
      FAILED(hr = edit->DeleteElement(element, edits_local::kEdgeElement)))
    return hr;
  MarkNetworkAttributesPending();
  const bool atFrom = from == junctionEid;
  return edits_local::AddEdge(context, 1, atFrom ? orphan : from, atFrom ? to : orphan);
}

HRESULT ComplexEdgeFeature::StoreJunctionFeature(IUnknown* logical, LONG junctionEid, bool markPending) {
  InterfacePtr<IJunctionFeatureAccess> junction;
  HRESULT hr = JunctionFeatureOf(logical, junctionEid, junction.Reset());
  if (FAILED(hr)) return hr;
  auto sync = InterfacePtr<INetworkAttributeSync>::ConstructQuery(junction.Get());
  auto row = InterfacePtr<IRowStorage>::ConstructQuery(junction.Get());
  if (!sync || !row) return E_NOINTERFACE;
  if (markPending) sync->MarkNetworkAttributesPending();
  return row->StoreExistingRow();
}

// ---- Ends and interior junctions replaced.

HRESULT ComplexEdgeFeature::ReplaceEdgeElement(LONG edgeEid, LONG fromEid, LONG toEid, VARIANT_BOOL replaceFrom,
                                               VARIANT_BOOL replaceTo, LONG newFromEid, LONG newToEid) {
  InterfacePtr<IUnknown> logical;
  HRESULT hr = LogicalNetwork(&logical);
  edits_local::EditContext context;
  if (SUCCEEDED(hr)) hr = edits_local::OpenEditContext(logical.Get(), edgeEid, &context);
  if (SUCCEEDED(hr)) hr = context.edit->DeleteElement(edgeEid, edits_local::kEdgeElement);
  if (SUCCEEDED(hr))
    hr = edits_local::AddEdge(context, 1, replaceFrom ? newFromEid : fromEid, replaceTo ? newToEid : toEid);
  if (FAILED(hr)) return hr;
  MarkNetworkAttributesPending();
  return StoreExistingRow();
}

HRESULT ComplexEdgeFeature::DetachAtJunction(LONG edgeEid, LONG junctionEid) {
  return ReplaceEdgeEnd(edgeEid, junctionEid, -1);
}

HRESULT ComplexEdgeFeature::ReplaceEdgeEnd(LONG edgeEid, LONG junctionEid, LONG newJunctionEid) {
  InterfacePtr<IUnknown> logical;
  HRESULT hr = LogicalNetwork(&logical);
  edits_local::EditContext context;
  if (SUCCEEDED(hr)) hr = edits_local::OpenEditContext(logical.Get(), edgeEid, &context);
  if (FAILED(hr)) return hr;
  InterfacePtr<IEnumNetworkEID> ordered;
  std::vector<LONG> chain;
  if (FAILED(hr = EdgeElementsFor(context.subElements.Get(), context.classId, context.userId, ordered.Reset())))
    return hr;
  LONG eid = 0;
  while ((hr = ordered->Next(&eid)) == S_OK) chain.push_back(eid);
  if (FAILED(hr)) return hr;
  LONG start = 0, end = 0;
  if (FAILED(hr = edits_local::ChainEnds(context.edit.Get(), chain, &start, &end))) return hr;

  // At a chain end: the end element re-created on the replacement, or detached onto an orphan. The
  // element handed on is the end element itself, whichever element of the feature the caller named.
  auto replaceAtEnd = [&](LONG element, bool atFrom) {
    LONG f = 0, t = 0;
    HRESULT result = context.edit->EdgeJunctions(element, &f, &t);
    if (FAILED(result)) return result;
    const VARIANT_BOOL fromFlag = atFrom ? VARIANT_TRUE : VARIANT_FALSE;
    const VARIANT_BOOL toFlag = atFrom ? VARIANT_FALSE : VARIANT_TRUE;
    if (newJunctionEid == -1) return DetachElementEnds(element, f, t, fromFlag, toFlag);
    return ReplaceEdgeElement(element, f, t, fromFlag, toFlag, atFrom ? newJunctionEid : -1,
                              atFrom ? -1 : newJunctionEid);
  };
  LONG f1 = 0, t1 = 0, fL = 0, tL = 0;
  if (FAILED(hr = context.edit->EdgeJunctions(chain.front(), &f1, &t1)) ||
      FAILED(hr = context.edit->EdgeJunctions(chain.back(), &fL, &tL)))
    return hr;
  if (junctionEid == start) return replaceAtEnd(chain.front(), start == f1);
  if (junctionEid == end) return replaceAtEnd(chain.back(), end != tL);

  // An interior junction: the two elements meeting there become one, or two joined at the
  // replacement.
  size_t at = chain.size();
  LONG other = 0;
  for (size_t i = 0; i < chain.size() && at == chain.size(); ++i) {
    LONG f = 0, t = 0;
    if (FAILED(hr = context.edit->EdgeJunctions(chain[i], &f, &t))) return hr;
    if (t == junctionEid) other = f, at = i;
    else if (f == junctionEid) other = t, at = i;
  }
  if (at + 1 >= chain.size()) return ReportError(kInconsistentElements, &IID_IEdgeElementMaintenance, nullptr);
  LONG f = 0, t = 0;
  if (FAILED(hr = context.edit->EdgeJunctions(chain[at + 1], &f, &t))) return hr;
  const LONG far = f == junctionEid ? t : f;
  if (FAILED(hr = context.edit->DeleteElement(chain[at], edits_local::kEdgeElement)) ||
      FAILED(hr = context.edit->DeleteElement(chain[at + 1], edits_local::kEdgeElement)))
    return hr;
  if (newJunctionEid == -1) {
    if (FAILED(hr = edits_local::AddEdge(context, 1, other, far)) ||
        FAILED(hr = StoreJunctionFeature(logical.Get(), junctionEid, true)))
      return hr;
  } else if (FAILED(hr = edits_local::AddEdge(context, 1, other, newJunctionEid)) ||
             FAILED(hr = edits_local::AddEdge(context, 2, newJunctionEid, far))) {
    return hr;
  }
  MarkNetworkAttributesPending();
  return StoreExistingRow();
}

// ---- Junctions inserted and attached.

HRESULT ComplexEdgeFeature::InsertJunctionAtPoint(IImportedGeometry* point, LONG junctionEid) {
  if (!point) return E_POINTER;
  HRESULT hr = CheckOwnShapeReference(IID_IComplexEdgeAccess);
  if (SUCCEEDED(hr)) hr = CheckReference(point, IID_IComplexEdgeAccess);
  if (FAILED(hr)) return hr;
  auto duplicable = InterfacePtr<IDuplicable>::ConstructQuery(point);
  if (!duplicable || !InterfacePtr<IPointCoords>::ConstructQuery(point)) return E_INVALIDARG;
  // A junction the logical network does not have could not join the two new elements: refused
  // before anything changes.
  InterfacePtr<IUnknown> logical;
  if (FAILED(hr = LogicalNetwork(&logical))) return hr;
  auto elements = InterfacePtr<ILogicalNetwork>::ConstructQuery(logical.Get());
  VARIANT_BOOL exists = VARIANT_FALSE;
  if (!elements) return E_NOINTERFACE;
  if (FAILED(hr = elements->ElementExists(junctionEid, edits_local::kJunctionElement, &exists))) return hr;
  if (!exists) return E_INVALIDARG;
  // The line gets a vertex at the point; the caller's point is left as it is (a copy takes the Z).
  InterfacePtr<IImportedGeometry> line;
  InterfacePtr<IUnknown> copy;
  InterfacePtr<IPointCoords> vertex;
  if (FAILED(hr = Shape(line.Reset()))) return hr;
  if (!line) return E_FAIL;
  if (FAILED(hr = duplicable->Duplicate(copy.Reset())) || FAILED(hr = vertex.QueryFrom(copy.Get())) ||
      FAILED(hr = AddVertexAt(line.Get(), vertex.Get())) || FAILED(hr = SetShape(line.Get())))
    return hr;

  // The element under the point is made again as two, joined at the junction.
  LONG element = 0, from = 0, to = 0;
  edits_local::EditContext context;
  if (FAILED(hr = EdgeAtPoint(point, &element)) || FAILED(hr = edits_local::OpenEditContext(logical.Get(), element, &context)) ||
      FAILED(hr = context.edit->EdgeJunctions(element, &from, &to)) ||
      FAILED(hr = context.edit->DeleteElement(element, edits_local::kEdgeElement)) ||
      FAILED(hr = edits_local::AddEdge(context, 1, from, junctionEid)) ||
      FAILED(hr = edits_local::AddEdge(context, 2, junctionEid, to)))
    return hr;
  MarkNetworkAttributesPending();
  return S_OK;
}

HRESULT ComplexEdgeFeature::AddVertexAt(IImportedGeometry* line, IPointCoords* c) {
  auto polyline = InterfacePtr<IPolylineShape>::ConstructQuery(line);
  if (!polyline) return E_NOINTERFACE;
  HRESULT hr = polyline->Simplify();
  if (FAILED(hr)) return hr;
  VARIANT_BOOL zAware = VARIANT_FALSE;
  auto awareness = InterfacePtr<IZAwareGeometry>::ConstructQuery(line);
  if (awareness && SUCCEEDED(awareness->ZAware(&zAware)) && zAware) {
    auto curve = InterfacePtr<ICurveShape>::ConstructQuery(line);
    InterfacePtr<IPointCoords> nearest;
    double along = 0, from = 0, z = 0;
    VARIANT_BOOL right = VARIANT_FALSE;
    if (curve && SUCCEEDED(curve->QueryPointAndDistance(kExtendNone, c, VARIANT_TRUE, nearest.Reset(), &along, &from,
                                                        &right)) &&
        SUCCEEDED(nearest->Z(&z))) {
      c->SetZ(z);
      if (auto pointZ = InterfacePtr<IZAwareGeometry>::ConstructQuery(c)) pointZ->SetZAware(VARIANT_TRUE);
    }
  }
  VARIANT_BOOL split = VARIANT_FALSE;
  int32_t part = -1, segment = -1;
  return polyline->SplitAtPoint(c, VARIANT_FALSE, VARIANT_FALSE, &split, &part, &segment);
}

HRESULT ComplexEdgeFeature::AttachInteriorJunctions() {
  HRESULT hr = CheckOwnShapeReference(IID_IComplexEdgeAccess);
  InterfacePtr<IImportedGeometry> line;
  Identity own;
  InterfacePtr<IGeometricNetworkAccess> network;
  InterfacePtr<IUnknown> logical;
  if (SUCCEEDED(hr)) hr = Shape(line.Reset());
  if (SUCCEEDED(hr)) hr = OwnIdentity(&own);
  if (SUCCEEDED(hr)) hr = GeometricNetwork(network.Reset());
  if (SUCCEEDED(hr)) hr = network->GetLogicalNetwork(logical.Reset());
  if (FAILED(hr)) return hr;
  auto segments = InterfacePtr<ISegmentSequence>::ConstructQuery(line.Get());
  if (!segments) return E_NOINTERFACE;
  int32_t count = 0;
  if (FAILED(hr = segments->SegmentCount(&count))) return hr;
  // Each interior vertex: the from point of segment i. A vertex added on the way lands on a junction
  // already attached, so the count read first covers the line.
  for (int32_t i = 1; i < count; ++i) {
    InterfacePtr<ICurveShape> segment;
    InterfacePtr<IPointCoords> from;
    InterfacePtr<IImportedGeometry> vertex;
    if (FAILED(hr = segments->Segment(i, segment.Reset())) || FAILED(hr = segment->FromPoint(from.Reset())) ||
        FAILED(hr = vertex.QueryFrom(from.Get())) ||
        FAILED(hr = AttachJunctionAtVertex(network.Get(), logical.Get(), own, vertex.Get())))
      return hr;
  }
  return S_OK;
}

HRESULT ComplexEdgeFeature::AttachJunctionAtVertex(IGeometricNetworkAccess* network, IUnknown* logical,
                                                   const Identity& own, IImportedGeometry* vertex) {
  auto elements = InterfacePtr<ILogicalNetwork>::ConstructQuery(logical);
  auto topology = InterfacePtr<ILogicalNetworkTopology>::ConstructQuery(logical);
  if (!elements || !topology) return E_NOINTERFACE;
  InterfacePtr<IFeatureEnumerator> found;
  InterfacePtr<IFeatureRow> first;
  HRESULT hr = network->FindNetworkFeaturesAt(vertex, edits_local::kSimpleJunctionType, found.Reset());
  if (SUCCEEDED(hr)) hr = found->Next(first.Reset());
  if (FAILED(hr) || hr == S_FALSE || !first) return FAILED(hr) ? hr : S_OK;
  auto junction = InterfacePtr<ISimpleJunctionAccess>::ConstructQuery(first.Get());
  if (!junction) return E_NOINTERFACE;
  LONG junctionEid = 0;
  if (FAILED(hr = junction->JunctionEID(&junctionEid))) return hr;
  // A junction without an element has nothing to join the chain with.
  if (junctionEid < 1) return S_OK;
  std::vector<LONG> edges;
  if (FAILED(hr = JunctionEdgesOf(topology.Get(), junctionEid, IID_IComplexEdgeAccess, &edges))) return hr;
  for (LONG edge : edges) {
    LONG ownerClass = 0, ownerId = -1, subId = 0;
    if (FAILED(hr = elements->ElementOwner(edge, edits_local::kEdgeElement, &ownerClass, &ownerId, &subId))) return hr;
    if (ownerClass == own.classId && ownerId == own.oid) return S_OK;
  }
  if (FAILED(hr = InsertJunctionAtPoint(vertex, junctionEid))) return hr;
  // The junction's own store is not this edit's concern: its answer is not looked at.
  if (auto storage = InterfacePtr<IRowStorage>::ConstructQuery(first.Get())) storage->StoreExistingRow();
  MarkNetworkAttributesPending();
  return S_OK;
}

HRESULT ComplexEdgeFeature::AttachInteriorJunctionsAndStore() {
  const HRESULT hr = AttachInteriorJunctions();
  return FAILED(hr) ? hr : StoreExistingRow();
}

// ---- A moved junction followed.

HRESULT ComplexEdgeFeature::FollowJunctionMove(IJunctionFeatureAccess* junction, IImportedGeometry* oldPoint,
                                               IImportedGeometry* newPoint, IObjectSet* moved, IUnknown* group) {
  auto change = Inner<IShapeChangeInfo>();
  if (!change) return E_NOINTERFACE;
  InterfacePtr<IImportedGeometry> baseline;
  HRESULT hr = change->GetBaselineShape(baseline.Reset());
  if (FAILED(hr)) return hr;
  InterfacePtr<IShapeObserver> observer = ShapeObserver();
  if (observer && baseline) observer->ObserveShape(baseline.Get());
  if (!junction) return E_FAIL;
  LONG junctionEid = 0;
  InterfacePtr<IImportedGeometry> shape;
  if (FAILED(hr = MovedJunctionEid(junction, newPoint, &junctionEid))) return hr;
  hr = ReshapeAroundJunction(junctionEid, oldPoint, newPoint, moved, shape.Reset());
  if (hr == kZeroLengthEdgeElement && moved) {
    // An edge of the moved set moves whole (its former shape transformed once every junction has
    // moved): meeting a far junction still to move on the way is no collapse, and no reshape.
    bool movesWhole = false;
    LONG classId = 0, oid = -1;
    if (SUCCEEDED(FeatureClassId(&classId)) && SUCCEEDED(OID(&oid)) &&
        SUCCEEDED(network_feature_helpers::InMovedSet(moved, classId, oid, &movesWhole)) && movesWhole) {
      SetErrorInfo(0, nullptr);
      return group ? AddToGroup(group) : S_OK;
    }
  }
  if (FAILED(hr)) return hr;
  if (observer) observer->ObserveShape(shape.Get());
  if (FAILED(hr = SetShape(shape.Get()))) return hr;
  return group ? AddToGroup(group) : S_OK;
}
