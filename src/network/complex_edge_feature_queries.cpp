// ComplexEdgeFeature: the read side of the chain (its order, stored or computed, its ends, the shapes
// of its elements, the element at a point, the enabled state of one element).
#include <algorithm>
#include <vector>

#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "geometry/curves.h"
#include "geometry/hit_test.h"
#include "geometry/points.h"
#include "geometry/proximity.h"
#include "geometry/segments.h"
#include "geometry/spatial_reference.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "logicalnet/logical_network.h"
#include "logicalnet/logical_network_elements.h"
#include "network/complex_edge_feature.h"
#include "network/network_feature_helpers.h"

namespace complex_edge_feature_queries_local {

// EIDs are looked up together with one of these types, and the lists built here are marked with
// them.
constexpr LONG kJunctionElement = 1;
constexpr LONG kEdgeElement = 2;

using network_feature_helpers::ReadEids;

// A new list of `eids` of element type `type`.
HRESULT MakeEidList(LONG type, const std::vector<LONG>& eids, IEnumNetworkEID** list) {
  // An empty vector gives a valid list with no entries rather than an error: the type is still set
  // and only AddMany is skipped. The list comes back with a reference the caller must release.
  InterfacePtr<INetworkEIDListBuilder> builder;
  HRESULT hr = builder.CreateInstance(CLSID_NetworkEIDList, nullptr, CLSCTX_ALL);
  if (SUCCEEDED(hr)) hr = builder->SetElementType(type);
  if (SUCCEEDED(hr) && !eids.empty()) hr = builder->AddMany(static_cast<LONG>(eids.size()), eids.data());
  if (FAILED(hr)) return hr;
  return builder->QueryInterface(IID_IEnumNetworkEID, reinterpret_cast<void**>(list));
}

// The distance between two geometries.
HRESULT DistanceBetween(IImportedGeometry* a, IImportedGeometry* b, double* distance) {
  auto proximity = InterfacePtr<IShapeProximity>::ConstructQuery(a);
  return proximity ? proximity->DistanceTo(b, distance) : E_NOINTERFACE;
}

// The end point (`from`: from point) of `curve` as a geometry.
HRESULT CurveEnd(ICurveShape* curve, bool from, InterfacePtr<IImportedGeometry>* point) {
  InterfacePtr<IPointCoords> coords;
  const HRESULT hr = from ? curve->FromPoint(coords.Reset()) : curve->ToPoint(coords.Reset());
  return FAILED(hr) ? hr : point->QueryFrom(coords.Get());
}

}  // namespace complex_edge_feature_queries_local

namespace queries_local = complex_edge_feature_queries_local;

// ---- Junctions of the chain.

HRESULT ComplexEdgeFeature::JunctionFeatureOf(IUnknown* logical, LONG junctionEid, IJunctionFeatureAccess** junction) {
  *junction = nullptr;
  // Goes from the EID to its owner in the logical network, then through the class container to the
  // row, and last to the row's junction interface. A row that is no junction feature fails in that
  // final query.
  auto elements = InterfacePtr<ILogicalNetwork>::ConstructQuery(logical);
  if (!elements) return E_NOINTERFACE;
  LONG classId = 0, userId = 0, subId = 0;
  HRESULT hr = elements->ElementOwner(junctionEid, queries_local::kJunctionElement, &classId, &userId, &subId);
  if (FAILED(hr)) return hr;
  InterfacePtr<IGeometricNetworkAccess> network;
  if (FAILED(hr = GeometricNetwork(network.Reset()))) return hr;
  auto classes = InterfacePtr<IClassContainer>::ConstructQuery(network.Get());
  if (!classes) return E_NOINTERFACE;
  InterfacePtr<IGeometryClass> featureClass;
  InterfacePtr<IFeatureRow> feature;
  if (FAILED(hr = classes->ClassByID(classId, featureClass.Reset())) ||
      FAILED(hr = featureClass->GetFeature(userId, feature.Reset())))
    return hr;
  return feature->QueryInterface(IID_IJunctionFeatureAccess, reinterpret_cast<void**>(junction));
}

// Looks the owner up itself although JunctionFeatureOf does so again, because it needs the sub ID,
// which that method does not return. The sub ID tells the feature which of its junction elements
// is meant.
HRESULT ComplexEdgeFeature::JunctionPointOf(IUnknown* logical, LONG junctionEid, IImportedGeometry** point) {
  *point = nullptr;
  auto elements = InterfacePtr<ILogicalNetwork>::ConstructQuery(logical);
  if (!elements) return E_NOINTERFACE;
  LONG classId = 0, userId = 0, subId = 0;
  HRESULT hr = elements->ElementOwner(junctionEid, queries_local::kJunctionElement, &classId, &userId, &subId);
  if (FAILED(hr)) return hr;
  InterfacePtr<IJunctionFeatureAccess> junction;
  if (FAILED(hr = JunctionFeatureOf(logical, junctionEid, junction.Reset()))) return hr;
  return junction->JunctionGeometry(subId, point);
}

// Measures where along the line the nearest place to a point lies. The point's distance from the
// line is fetched but dropped, so a point well off the line still gets a position; callers that
// care must check this themselves. VARIANT_TRUE sets the unit of the position and must match the
// flag ShapeBetweenPoints gives to GetSubcurve.
HRESULT ComplexEdgeFeature::PositionAlong(IImportedGeometry* line, IImportedGeometry* point, LONG extension,
                                          double* position) {
  auto curve = InterfacePtr<ICurveShape>::ConstructQuery(line);
  auto query = InterfacePtr<IPointCoords>::ConstructQuery(point);
  if (!curve || !query) return E_NOINTERFACE;
  InterfacePtr<IPointCoords> nearest;
  double fromCurve = 0;
  VARIANT_BOOL right = VARIANT_FALSE;
  return curve->QueryPointAndDistance(extension, query.Get(), VARIANT_TRUE, nearest.Reset(), position, &fromCurve,
                                      &right);
}

// ---- Chain order.

HRESULT ComplexEdgeFeature::EdgeElementsFor(ILogicalNetworkSubElements* source, LONG userClassId, LONG userId,
                                            IEnumNetworkEID** eids) {
  if (!eids) return E_POINTER;
  *eids = nullptr;
  if (!source) return E_POINTER;
  LONG unused = 0;
  const HRESULT hr = source->OrderedEdges(userClassId, userId, eids, &unused);
  // The order kept by the logical network wins. Only kNoChainOrder leads to the computed order;
  // other results, failures included, go straight to the caller.
  if (hr != kNoChainOrder) return hr;
  return ComputeChainOrder(source, userClassId, userId, true, eids);
}

// The junction counterpart of EdgeElementsFor, with the same fallback. The false passed to
// ComputeChainOrder asks for the ranked junctions instead of the elements between them.
HRESULT ComplexEdgeFeature::OrderedJunctionEIDs(ILogicalNetworkSubElements* source, LONG userClassId, LONG userId,
                                                IEnumNetworkEID** eids) {
  if (!eids) return E_POINTER;
  *eids = nullptr;
  if (!source) return E_POINTER;
  LONG unused = 0;
  const HRESULT hr = source->OrderedJunctions(userClassId, userId, eids, &unused);
  if (hr != kNoChainOrder) return hr;
  return ComputeChainOrder(source, userClassId, userId, false, eids);
}

// The junctions of the feature's edge elements ranked by their places along this feature's line
// (junctions at one place in the order first met), then, for edges, the element between each two
// neighbours.
HRESULT ComplexEdgeFeature::ComputeChainOrder(IUnknown* logical, LONG userClassId, LONG userId, bool edges,
                                              IEnumNetworkEID** eids) {
  auto elements = InterfacePtr<ILogicalNetwork>::ConstructQuery(logical);
  auto topology = InterfacePtr<ILogicalNetworkTopology>::ConstructQuery(logical);
  if (!elements || !topology) return E_NOINTERFACE;
  InterfacePtr<IGeometricNetworkAccess> network;
  HRESULT hr = GeometricNetwork(network.Reset());
  if (FAILED(hr)) return hr;
  InterfacePtr<IEnumNetworkEID> list;
  if (FAILED(hr = elements->FeatureElements(userClassId, userId, queries_local::kEdgeElement, list.Reset()))) return hr;
  // Keeps each edge with both its junctions, so the last step can find the edge between two
  // neighbours without going back to the topology.
  struct Element {
    LONG eid, from, to;
  };
  std::vector<Element> edgeList;
  std::vector<LONG> all;
  // A null list counts as no elements. The method then ends with an empty list and success, not
  // with an error.
  if (list && FAILED(hr = queries_local::ReadEids(list.Get(), &all))) return hr;
  for (LONG eid : all) {
    Element element{eid, 0, 0};
    if (FAILED(hr = topology->EdgeEnds(eid, &element.from, &element.to))) return hr;
    edgeList.push_back(element);
  }
  // The working list: each distinct junction, to end before from end, in element order.
  struct Entry {
    LONG eid;
    double position;
  };
  std::vector<Entry> entries;
  // Two consecutive elements share a junction, so without this test it would be ranked twice and
  // the search for the edge between neighbours would compare it with itself.
  auto known = [&entries](LONG eid) {
    return std::any_of(entries.begin(), entries.end(), [eid](const Entry& e) { return e.eid == eid; });
  };
  // For elements J1 to J2 and J2 to J3 the entries become J2, J1, J3. This order matters only for
  // ties, which the stable sort leaves as they are.
  for (const Element& element : edgeList)
    for (LONG junction : {element.to, element.from})
      if (!known(junction)) entries.push_back({junction, 0.0});
  InterfacePtr<IImportedGeometry> line;
  // The line is fetched only when something has to be placed on it. With no entries it stays null,
  // and the loop that uses it does not run.
  if (!entries.empty() && FAILED(hr = Shape(line.Reset()))) return hr;
  for (Entry& entry : entries) {
    InterfacePtr<IImportedGeometry> point;
    if (FAILED(hr = JunctionPointOf(logical, entry.eid, point.Reset())) ||
        FAILED(hr = PositionAlong(line.Get(), point.Get(), kExtendNone, &entry.position)))
      return hr;
  }
  // With positions J2 0.4, J1 0 and J3 1 the order becomes J1, J2, J3. The sort has to be stable
  // so that junctions at one position keep the order in which they were first met.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.position < b.position; });
  std::vector<LONG> result;
  if (!edges) {
    for (const Entry& entry : entries) result.push_back(entry.eid);
    return queries_local::MakeEidList(queries_local::kJunctionElement, result, eids);
  }
  // Writing the test as place + 1 keeps it correct for an empty vector, where size() - 1 would
  // wrap round. Four ranked junctions give three edges.
  for (size_t place = 0; place + 1 < entries.size(); ++place) {
    const LONG a = entries[place].eid, b = entries[place + 1].eid;
    // An edge may be stored in either direction relative to the line, so both pairings of its ends
    // are accepted.
    auto between = std::find_if(edgeList.begin(), edgeList.end(), [a, b](const Element& e) {
      return (e.from == a && e.to == b) || (e.from == b && e.to == a);
    });
    // Neighbours along the line without an edge between them mean that the ranking does not
    // describe a chain, so the method fails instead of returning a list with a gap.
    if (between == edgeList.end()) return E_FAIL;
    result.push_back(between->eid);
  }
  return queries_local::MakeEidList(queries_local::kEdgeElement, result, eids);
}

// ---- Ends.

HRESULT ComplexEdgeFeature::OrderedEdgeChain(InterfacePtr<IUnknown>* logical,
                                             InterfacePtr<ILogicalNetworkTopology>* topology, std::vector<LONG>* chain) {
  // Shared start of EndJunctionPair and EdgeAtPoint: it delivers the ordered edge EIDs together
  // with the network and topology needed to resolve them. An empty chain is turned into E_FAIL, so
  // callers may use front() and back() without a test.
  Identity own;
  HRESULT hr = OwnIdentity(&own);
  if (FAILED(hr) || FAILED(hr = LogicalNetwork(logical))) return hr;
  auto source = InterfacePtr<ILogicalNetworkSubElements>::ConstructQuery(logical->Get());
  *topology = InterfacePtr<ILogicalNetworkTopology>::ConstructQuery(logical->Get());
  if (!source || !*topology) return E_NOINTERFACE;
  InterfacePtr<IEnumNetworkEID> ordered;
  if (FAILED(hr = EdgeElementsFor(source.Get(), own.classId, own.oid, ordered.Reset())) ||
      FAILED(hr = queries_local::ReadEids(ordered.Get(), chain)))
    return hr;
  return chain->empty() ? E_FAIL : S_OK;
}

// Decides which junctions are the line's ends by measuring distances to its two end points. The
// chain order alone is not trusted for this, since the chain may run against the line and a single
// edge may be stored in either direction. The other end methods go through this one, so they agree
// on what from and to mean.
HRESULT ComplexEdgeFeature::EndJunctionPair(LONG* fromEid, LONG* toEid) {
  HRESULT hr = CheckOwnShapeReference(IID_IEdgeFeatureAccess);
  if (FAILED(hr)) return hr;
  InterfacePtr<IUnknown> logical;
  InterfacePtr<ILogicalNetworkTopology> topology;
  std::vector<LONG> chain;
  if (FAILED(hr = OrderedEdgeChain(&logical, &topology, &chain))) return hr;
  InterfacePtr<IImportedGeometry> line, lineFrom, lineTo;
  if (FAILED(hr = Shape(line.Reset()))) return hr;
  auto curve = InterfacePtr<ICurveShape>::ConstructQuery(line.Get());
  if (!curve) return E_NOINTERFACE;
  if (FAILED(hr = queries_local::CurveEnd(curve.Get(), true, &lineFrom)) ||
      FAILED(hr = queries_local::CurveEnd(curve.Get(), false, &lineTo)))
    return hr;
  // The point of junction `eid` (in the class's reference) and its distance from `end`.
  auto distanceFrom = [&](LONG eid, IImportedGeometry* end, double* distance) {
    InterfacePtr<IImportedGeometry> point;
    HRESULT result = JunctionPointOf(logical.Get(), eid, point.Reset());
    if (SUCCEEDED(result)) result = CheckReference(point.Get(), IID_IEdgeFeatureAccess);
    return FAILED(result) ? result : queries_local::DistanceBetween(end, point.Get(), distance);
  };
  LONG firstFrom = 0, firstTo = 0;
  if (FAILED(hr = topology->EdgeEnds(chain.front(), &firstFrom, &firstTo))) return hr;
  double dFrom = 0, dTo = 0;
  // With one element, both its junctions are ends, and the one nearer the line's from point is the
  // from end. Distances 0 and 12 make firstFrom the from end. On equal distances firstTo is taken,
  // because the comparison is strict.
  if (chain.size() == 1) {
    if (FAILED(hr = distanceFrom(firstFrom, lineFrom.Get(), &dFrom)) ||
        FAILED(hr = distanceFrom(firstTo, lineFrom.Get(), &dTo)))
      return hr;
    *fromEid = dFrom < dTo ? firstFrom : firstTo;
    *toEid = dFrom < dTo ? firstTo : firstFrom;
    return S_OK;
  }
  LONG lastFrom = 0, lastTo = 0;
  if (FAILED(hr = topology->EdgeEnds(chain.back(), &lastFrom, &lastTo))) return hr;
  // The first and last elements both compete for the from end. Say the distances from the line's
  // from point are dw 40, db 55, dd 12 and de 0: the first element offers firstFrom at 40, the
  // last offers lastTo at 0, so the chain runs against the line and lastTo becomes the from end.
  double dw = 0, db = 0, dd = 0, de = 0;
  if (FAILED(hr = distanceFrom(firstFrom, lineFrom.Get(), &dw)) || FAILED(hr = distanceFrom(firstTo, lineFrom.Get(), &db)) ||
      FAILED(hr = distanceFrom(lastFrom, lineFrom.Get(), &dd)) || FAILED(hr = distanceFrom(lastTo, lineFrom.Get(), &de)))
    return hr;
  const LONG firstCandidate = db <= dw ? firstTo : firstFrom;
  const double firstDistance = db <= dw ? db : dw;
  const LONG lastCandidate = de <= dd ? lastTo : lastFrom;
  const double lastDistance = de <= dd ? de : dd;
  // Equal distances go to the last element, as the equal cases above go to the to junction.
  const bool fromLast = lastDistance <= firstDistance;
  *fromEid = fromLast ? lastCandidate : firstCandidate;
  // The to end: the other element's end nearer the line's to point.
  const LONG otherFrom = fromLast ? firstFrom : lastFrom;
  // Taking the to end from the element that did not supply the from end keeps both ends from
  // coming out of one element. In the example above these are the first element's junctions, now
  // measured against the line's to point.
  const LONG otherTo = fromLast ? firstTo : lastTo;
  if (FAILED(hr = distanceFrom(otherFrom, lineTo.Get(), &dFrom)) || FAILED(hr = distanceFrom(otherTo, lineTo.Get(), &dTo)))
    return hr;
  *toEid = dFrom < dTo ? otherFrom : otherTo;
  return S_OK;
}

// Returns a list of two junctions, from end first. Both come from one call of EndJunctionPair, so
// the distances are measured once.
HRESULT ComplexEdgeFeature::EndJunctionEIDs(IEnumNetworkEID** eids) {
  if (!eids) return E_POINTER;
  *eids = nullptr;
  LONG fromEid = 0, toEid = 0;
  const HRESULT hr = EndJunctionPair(&fromEid, &toEid);
  return FAILED(hr) ? hr : queries_local::MakeEidList(queries_local::kJunctionElement, {fromEid, toEid}, eids);
}

HRESULT ComplexEdgeFeature::FromEndEID(LONG* eid) {
  if (!eid) return E_POINTER;
  // The pair is worked out together, so the end not asked for is dropped. A caller that needs both
  // saves the second pass by using EndJunctionPair.
  LONG toEid = 0;
  return EndJunctionPair(eid, &toEid);
}

HRESULT ComplexEdgeFeature::ToEndEID(LONG* eid) {
  if (!eid) return E_POINTER;
  LONG fromEid = 0;
  return EndJunctionPair(&fromEid, eid);
}

// A side of 1 means the from end and any other value the to end; ToEndFeature passes 0. The EID is
// written only after the feature has been obtained, so on failure it stays 0 once the pointers
// have passed their test.
HRESULT ComplexEdgeFeature::EndJunction(LONG side, IJunctionFeatureAccess** junction, LONG* eid) {
  if (!junction || !eid) return E_POINTER;
  *junction = nullptr;
  *eid = 0;
  LONG fromEid = 0, toEid = 0;
  InterfacePtr<IUnknown> logical;
  HRESULT hr = EndJunctionPair(&fromEid, &toEid);
  if (SUCCEEDED(hr)) hr = LogicalNetwork(&logical);
  if (FAILED(hr)) return hr;
  const LONG end = side == 1 ? fromEid : toEid;
  if (FAILED(hr = JunctionFeatureOf(logical.Get(), end, junction))) return hr;
  *eid = end;
  return S_OK;
}

HRESULT ComplexEdgeFeature::FromEndFeature(IJunctionFeatureAccess** junction) {
  if (!junction) return E_POINTER;
  LONG eid = 0;
  return EndJunction(1, junction, &eid);
}

HRESULT ComplexEdgeFeature::ToEndFeature(IJunctionFeatureAccess** junction) {
  if (!junction) return E_POINTER;
  LONG eid = 0;
  return EndJunction(0, junction, &eid);
}

// ---- Element shapes.

HRESULT ComplexEdgeFeature::ElementShapeBySubId(LONG subId, IImportedGeometry** geometry) {
  if (!geometry) return E_POINTER;
  *geometry = nullptr;
  Identity own;
  InterfacePtr<ILogicalNetwork> elements;
  HRESULT hr = OwnLogicalNetwork(&own, &elements);
  if (FAILED(hr)) return hr;
  LONG eid = 0;
  // A sub ID has meaning only within this feature, so it is turned into an EID together with the
  // feature's own class and row ID.
  if (FAILED(hr = elements->ElementEID(own.classId, own.oid, subId, queries_local::kEdgeElement, &eid))) return hr;
  return ElementShapeByEID(eid, geometry);
}

// An element has no shape of its own here: it is cut from the feature's line between the points of
// its two junctions. The from junction is passed first, which sets the direction of the result.
HRESULT ComplexEdgeFeature::ElementShapeByEID(LONG edgeEid, IImportedGeometry** shape) {
  if (!shape) return E_POINTER;
  *shape = nullptr;
  InterfacePtr<IUnknown> logical;
  HRESULT hr = LogicalNetwork(&logical);
  if (FAILED(hr)) return hr;
  auto topology = InterfacePtr<ILogicalNetworkTopology>::ConstructQuery(logical.Get());
  if (!topology) return E_NOINTERFACE;
  LONG fromEid = 0, toEid = 0;
  if (FAILED(hr = topology->EdgeEnds(edgeEid, &fromEid, &toEid))) return hr;
  // Equal ends would give the same point twice and leave no stretch of line to cut out.
  if (fromEid == toEid) return ReportError(kEdgeSameEndJunctions, &IID_IStoredRow, nullptr);
  InterfacePtr<IImportedGeometry> p, q;
  if (FAILED(hr = JunctionPointOf(logical.Get(), fromEid, p.Reset())) ||
      FAILED(hr = JunctionPointOf(logical.Get(), toEid, q.Reset())))
    return hr;
  return ExtractElementShape(p.Get(), q.Get(), shape);
}

// Cuts the piece of the line that runs from p to q. It finds the vertex at each point, copies the
// segments between them and turns the copy round if q comes before p. Both points must therefore
// lie on vertices of the line, and the points and the line must pass the reference checks before
// they are compared.
HRESULT ComplexEdgeFeature::ExtractElementShape(IImportedGeometry* p, IImportedGeometry* q, IImportedGeometry** shape) {
  HRESULT hr = CheckOwnShapeReference(IID_IFeatureRow);
  if (SUCCEEDED(hr)) hr = CheckReference(p, IID_IFeatureRow);
  if (SUCCEEDED(hr)) hr = CheckReference(q, IID_IFeatureRow);
  if (FAILED(hr)) return hr;
  InterfacePtr<IImportedGeometry> line;
  InterfacePtr<IGeometricNetworkAccess> network;
  if (FAILED(hr = Shape(line.Reset())) || FAILED(hr = GeometricNetwork(network.Reset()))) return hr;
  auto hitTest = InterfacePtr<IShapeHitTest>::ConstructQuery(line.Get());
  auto segments = InterfacePtr<ISegmentSequence>::ConstructQuery(line.Get());
  auto maintenance = InterfacePtr<INetworkMaintenance>::ConstructQuery(network.Get());
  auto pCoords = InterfacePtr<IPointCoords>::ConstructQuery(p);
  auto qCoords = InterfacePtr<IPointCoords>::ConstructQuery(q);
  if (!hitTest || !segments || !maintenance || !pCoords || !qCoords) return E_NOINTERFACE;
  // The tolerance is taken at p and used for the hit tests of both points.
  double tolerance = 0;
  if (FAILED(hr = maintenance->ToleranceAtPoint(p, &tolerance))) return hr;
  // The vertex index of each point on the line.
  int32_t vertex[2] = {0, 0};
  IPointCoords* points[2] = {pCoords.Get(), qCoords.Get()};
  for (int i = 0; i < 2; ++i) {
    double distance = 0;
    int32_t part = 0;
    VARIANT_BOOL right = VARIANT_FALSE, hit = VARIANT_FALSE;
    // Only vertices are tested. A junction in the middle of a segment is no hit, and the call ends
    // with E_FAIL instead of cutting the segment.
    hr = hitTest->HitTest(points[i], tolerance, kHitVertex, nullptr, &distance, &part, &vertex[i], &right, &hit);
    if (FAILED(hr)) return hr;
    if (hr == S_FALSE || !hit) return E_FAIL;
  }
  int32_t count = 0;
  if (FAILED(hr = segments->SegmentCount(&count))) return hr;
  // A run of n segments has vertices 0 to n, so an index equal to the count is still valid: it is
  // the end of the last segment.
  if (vertex[0] > count || vertex[1] > count) return E_FAIL;
  // CopySegments needs a start and a length that is not negative, so the indices are put in rising
  // order and the turn is remembered. With p at vertex 5 and q at vertex 2, three segments are
  // copied from index 2, and the piece is reversed later so that it still runs from p to q.
  const bool swapped = vertex[0] > vertex[1];
  if (swapped) std::swap(vertex[0], vertex[1]);
  InterfacePtr<ISegmentSequence> copied;
  if (FAILED(hr = segments->CopySegments(vertex[0], vertex[1] - vertex[0], copied.Reset()))) return hr;
  InterfacePtr<ISegmentSequence> piece;
  InterfacePtr<ISpatialReference> reference;
  if (FAILED(hr = piece.CreateInstance(CLSID_LineGeometry, nullptr, CLSCTX_ALL)) ||
      FAILED(hr = line->SpatialReference(reference.Reset())))
    return hr;
  // These are further interfaces of the one new line, so the reference, the segments and the
  // reversal all act on the same object.
  auto pieceGeometry = InterfacePtr<IImportedGeometry>::ConstructQuery(piece.Get());
  auto pieceCurve = InterfacePtr<ICurveShape>::ConstructQuery(piece.Get());
  if (!pieceGeometry || !pieceCurve) return E_NOINTERFACE;
  if (FAILED(hr = pieceGeometry->SetSpatialReference(reference.Get())) || FAILED(hr = piece->AppendSegments(copied.Get())))
    return hr;
  if (swapped && FAILED(hr = pieceCurve->ReverseOrientation())) return hr;
  *shape = pieceGeometry.Detach();
  return S_OK;
}

// Cuts the line between two arbitrary points by their positions, so unlike ExtractElementShape it
// needs no vertices there. The points are first passed to ConformGeometry, because positions can
// be compared with the line only in its own reference.
HRESULT ComplexEdgeFeature::ShapeBetweenPoints(IImportedGeometry* from, IImportedGeometry* to,
                                               IImportedGeometry** shape) {
  if (!shape) return E_POINTER;
  *shape = nullptr;
  HRESULT hr = CheckOwnShapeReference(IID_IComplexEdgeAccess);
  if (FAILED(hr)) return hr;
  auto support = Inner<IFeatureSupport>();
  if (!support) return E_NOINTERFACE;
  if (FAILED(hr = support->ConformGeometry(from)) || FAILED(hr = support->ConformGeometry(to))) return hr;
  InterfacePtr<IImportedGeometry> line;
  if (FAILED(hr = Shape(line.Reset()))) return hr;
  // Both positions are measured with kExtendTangents, while the chain order uses kExtendNone.
  double a = 0, b = 0;
  if (FAILED(hr = PositionAlong(line.Get(), from, kExtendTangents, &a)) ||
      FAILED(hr = PositionAlong(line.Get(), to, kExtendTangents, &b)))
    return hr;
  auto curve = InterfacePtr<ICurveShape>::ConstructQuery(line.Get());
  if (!curve) return E_NOINTERFACE;
  InterfacePtr<ICurveShape> between;
  // The positions are passed in the caller's order and are not sorted. VARIANT_TRUE has to match
  // the flag used in PositionAlong, where a and b were measured.
  if (FAILED(hr = curve->GetSubcurve(a, b, VARIANT_TRUE, between.Reset()))) return hr;
  return between->QueryInterface(IID_IImportedGeometry, reinterpret_cast<void**>(shape));
}

// ---- Counts and the junctions of the chain.

HRESULT ComplexEdgeFeature::ChainJunctionCount(LONG* count) {
  // An open chain of n edges has n + 1 junctions, so three elements give 4. The count follows from
  // the edges alone and no junction is read. With no elements the result is 1, and on a failure
  // after the pointer test it stays -1.
  if (!count) return E_POINTER;
  *count = -1;
  InterfacePtr<IUnknown> logical;
  HRESULT hr = LogicalNetwork(&logical);
  if (FAILED(hr)) return hr;
  InterfacePtr<IEnumNetworkEID> list;
  if (FAILED(hr = OwnEdgeElements(logical.Get(), list.Reset()))) return hr;
  std::vector<LONG> eids;
  if (list && FAILED(hr = queries_local::ReadEids(list.Get(), &eids))) return hr;
  *count = static_cast<LONG>(eids.size()) + 1;
  return S_OK;
}

// Reads the junctions in chain order and opens the one at the zero-based index. The whole order is
// fetched on each call, so a loop over the indices repeats that work.
HRESULT ComplexEdgeFeature::ChainJunctionAt(LONG index, IJunctionFeatureAccess** junction) {
  if (!junction) return E_POINTER;
  Identity own;
  InterfacePtr<ILogicalNetworkSubElements> source;
  HRESULT hr = OwnLogicalNetwork(&own, &source);
  if (FAILED(hr)) return hr;
  InterfacePtr<IEnumNetworkEID> ordered;
  std::vector<LONG> chain;
  if (FAILED(hr = OrderedJunctionEIDs(source.Get(), own.classId, own.oid, ordered.Reset())) ||
      FAILED(hr = queries_local::ReadEids(ordered.Get(), &chain)))
    return hr;
  // Four junctions allow indices 0 to 3. The range is tested before the cast to size_t, which
  // would turn a negative index into a huge one.
  if (index < 0 || index >= static_cast<LONG>(chain.size()))
    return ReportError(kJunctionIndexInvalid, &IID_IComplexEdgeAccess, nullptr);
  *junction = nullptr;
  return JunctionFeatureOf(source.Get(), chain[static_cast<size_t>(index)], junction);
}

// Asks the logical network for the count directly, so no element list is built or read.
HRESULT ComplexEdgeFeature::CountEdges(LONG* count) {
  if (!count) return E_POINTER;
  Identity own;
  InterfacePtr<ILogicalNetwork> elements;
  HRESULT hr = OwnLogicalNetwork(&own, &elements);
  if (FAILED(hr)) return hr;
  return elements->FeatureElementCount(own.classId, own.oid, queries_local::kEdgeElement, count);
}

// ---- The element at a point.

HRESULT ComplexEdgeFeature::EdgeAtPoint(IImportedGeometry* point, LONG* eid) {
  // Finds the element by walking the chain from end to end and comparing the point's position on
  // the line with the position of each element's far junction. The point itself is placed by its
  // nearest position, so it need not lie exactly on the line.
  if (!eid) return E_POINTER;
  HRESULT hr = CheckOwnShapeReference(IID_IComplexFeatureEdges);
  if (SUCCEEDED(hr)) hr = CheckReference(point, IID_IComplexFeatureEdges);
  if (FAILED(hr)) return hr;
  InterfacePtr<IImportedGeometry> line;
  if (FAILED(hr = Shape(line.Reset()))) return hr;
  if (!line) return E_FAIL;
  double at = 0;
  if (FAILED(hr = PositionAlong(line.Get(), point, kExtendNone, &at))) return hr;
  LONG junction = 0;
  if (FAILED(hr = FromEndEID(&junction))) return hr;
  InterfacePtr<IUnknown> logical;
  InterfacePtr<ILogicalNetworkTopology> topology;
  std::vector<LONG> chain;
  if (FAILED(hr = OrderedEdgeChain(&logical, &topology, &chain))) return hr;
  // A single element covers the whole feature, so its EID is the answer without comparing
  // positions.
  if (chain.size() == 1) {
    *eid = chain.front();
    return S_OK;
  }
  LONG from = 0, to = 0;
  if (FAILED(hr = topology->EdgeEnds(chain.front(), &from, &to))) return hr;
  // If the first chain element touches the from end, the chain runs with the line and positions
  // rise during the walk. Otherwise the walk starts at the to end, positions fall, and the
  // comparisons below are reversed.
  const bool forwards = junction == from || junction == to;
  double previous = 0.0;
  if (!forwards) {
    if (FAILED(hr = ToEndEID(&junction))) return hr;
    // The falling walk needs a starting bound above the first far junction, as the rising walk
    // starts from 0. A point with a position above this value would count as already passed.
    previous = 100.0;
  }
  for (LONG element : chain) {
    if (FAILED(hr = topology->EdgeEnds(element, &from, &to))) return hr;
    // The junction reached last is one end of the element, so the other end is where the element
    // leads. This holds whichever way the edge is stored, and it relies on the chain being in
    // order.
    const LONG far = from == junction ? to : from;
    InterfacePtr<IImportedGeometry> farPoint;
    double position = 0;
    if (FAILED(hr = JunctionPointOf(logical.Get(), far, farPoint.Reset())) ||
        FAILED(hr = CheckReference(farPoint.Get(), IID_IComplexFeatureEdges)) ||
        FAILED(hr = PositionAlong(line.Get(), farPoint.Get(), kExtendTangents, &position)))
      return hr;
    // Running backwards with the point at 0.3 and far junctions at 0.6 and then 0.2, the first
    // element fails because 0.3 is below 0.6. The second is taken, as 0.3 lies between 0.6 and
    // 0.2. A point exactly on a shared junction goes to the element met first, since the far end
    // is included.
    const bool passed = forwards ? at < previous : at > previous;
    const bool within = forwards ? at <= position : at >= position;
    if (!passed && within) {
      *eid = element;
      return S_OK;
    }
    previous = position;
    junction = far;
  }
  // Reached when no element spans the position, for example when the point lies beyond the last
  // far junction.
  return E_FAIL;
}

// ---- The enabled state of one element.

HRESULT ComplexEdgeFeature::EdgeEnabled(LONG subId, VARIANT_BOOL* enabled) {
  // The network keeps a disabled flag, so the value is inverted on the way out, and SetEdgeEnabled
  // inverts it on the way in. The two have to stay mirrored.
  if (!enabled) return E_POINTER;
  InterfacePtr<INetworkElementAttributes> attributes;
  LONG eid = 0;
  HRESULT hr = OwnEdgeBySubId(subId, &attributes, &eid);
  if (FAILED(hr)) return hr;
  VARIANT_BOOL disabled = VARIANT_FALSE;
  if (FAILED(hr = attributes->GetDisabled(eid, queries_local::kEdgeElement, &disabled))) return hr;
  *enabled = disabled ? VARIANT_FALSE : VARIANT_TRUE;
  return S_OK;
}

// Changes one element, picked by its sub ID; the feature's other elements keep their state. An
// unknown sub ID fails before anything is written.
HRESULT ComplexEdgeFeature::SetEdgeEnabled(LONG subId, VARIANT_BOOL enabled) {
  InterfacePtr<INetworkElementAttributes> attributes;
  LONG eid = 0;
  const HRESULT hr = OwnEdgeBySubId(subId, &attributes, &eid);
  if (FAILED(hr)) return hr;
  return attributes->SetDisabled(eid, queries_local::kEdgeElement, enabled ? VARIANT_FALSE : VARIANT_TRUE);
}

// Searches this feature's edge elements for the given sub ID and returns the matching EID with the
// attribute interface of the same network. Because the search is limited to the feature's own
// elements, a sub ID can't lead to another feature's edge.
HRESULT ComplexEdgeFeature::OwnEdgeBySubId(LONG subId, InterfacePtr<INetworkElementAttributes>* attributes, LONG* eid) {
  InterfacePtr<IUnknown> logical;
  HRESULT hr = LogicalNetwork(&logical);
  if (FAILED(hr)) return hr;
  auto elements = InterfacePtr<ILogicalNetwork>::ConstructQuery(logical.Get());
  *attributes = InterfacePtr<INetworkElementAttributes>::ConstructQuery(logical.Get());
  if (!elements || !*attributes) return E_NOINTERFACE;
  InterfacePtr<IEnumNetworkEID> list;
  std::vector<LONG> eids;
  if (FAILED(hr = OwnEdgeElements(logical.Get(), list.Reset()))) return hr;
  // A null list is treated as empty, so the search falls through to E_FAIL, the same result as for
  // a sub ID that isn't there.
  if (list && FAILED(hr = queries_local::ReadEids(list.Get(), &eids))) return hr;
  for (LONG candidate : eids) {
    LONG classId = 0, userId = 0, elementSubId = 0;
    if (FAILED(hr = elements->ElementOwner(candidate, queries_local::kEdgeElement, &classId, &userId, &elementSubId)))
      return hr;
    if (elementSubId == subId) {
      *eid = candidate;
      return S_OK;
    }
  }
  return E_FAIL;
}
