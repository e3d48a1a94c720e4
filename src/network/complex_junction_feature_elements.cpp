// ComplexJunctionFeature: its elements in the logical network (creation, look-ups, enabled state and
// weights, connecting, disconnecting, comparison).
//
// A complex junction is one feature with a junction element per connection point (sub IDs 0 .. n-1)
// joined by internal edges (sub IDs 0, 1, ... in creation order): Chain 0-1, 1-2, ...; Ring the
// chain and n-1 back to 0 (one point: a loop on itself); Star each point to a hub junction (sub ID
// n, never listed among the feature's new elements); Complete every pair i < j in order. The
// connection points are a client's: a custom complex junction aggregates ComplexJunctionFeature,
// answers ICustomConnectionPoints (each point an IJunctionConnectionPoint whose third operation
// gives its point geometry) and sets JunctionElementCount and InternalTopology before the feature
// is first stored. The forwarded operations (ICustomConnectionPoints, ApplyRotation, CustomLookup,
// ICustomJunctionHook) answer 0x8004100E when the controlling object answers the interface with the
// feature's own table (no custom object). CreateElements refuses a count below 1 before any element
// and a topology outside 0..3 after the junctions (they stay, as the logical network keeps them).
// ExternalEdgeCount is the number of edges at the point's element less one (pinned as written: with
// several internal edges there it counts some of them). A move (MoveWithConnectedEdges) copies the
// connection points before and after the transformation (the shape put through the controlling
// object, a rotation handed to the custom object), re-attaches the junction through the network,
// and lets each edge of another feature follow once per connection point; without a transformation
// the reference feature's edges stay and a missing reference is refused (E_POINTER). A failed step
// returns at once (the before and after lists never fall out of step). A changed complex junction
// is stored through a transform group in store mode.
#include <algorithm>
#include <array>
#include <set>
#include <utility>
#include <vector>

#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "geometry/geometry.h"
#include "geometry/proximity.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "logicalnet/logical_network.h"
#include "network/complex_junction_feature.h"
#include "network/network_feature_helpers.h"

namespace complex_junction_elements_local {

// Element types as the logical network's calls take them. A look-up by sub ID needs the type
// beside it, because sub ID 0 names both the first junction and the first internal edge of the
// same feature.
constexpr LONG kJunctionElement = 1;
constexpr LONG kEdgeElement = 2;
// internalTopology_ is compared with these numbers and a client sets it, so they must not be
// renumbered.
enum Topology : LONG { kChain = 0, kRing = 1, kStar = 2, kComplete = 3 };

using JunctionKey = std::array<LONG, 3>;
using EdgeKey = std::array<LONG, 9>;

// The key is class ID, object ID and sub ID, in that order. Two versions are read in two logical
// networks, so their elements are matched by owner and not by EID.
HRESULT JunctionKeyOf(ILogicalNetwork* elements, LONG eid, JunctionKey* key) {
  return elements->ElementOwner(eid, kJunctionElement, &(*key)[0], &(*key)[1], &(*key)[2]);
}

// Nine numbers: the edge's own class, object and sub ID, then the same three for its from junction
// and for its to junction. Edge 1 of a chain owned by object 12 of class 7 gives 7,12,1, 7,12,1,
// 7,12,2. The direction is part of the key, so an edge with its ends swapped is a different one.
HRESULT EdgeKeyOf(IUnknown* logical, LONG eid, EdgeKey* key) {
  auto elements = InterfacePtr<ILogicalNetwork>::ConstructQuery(logical);
  auto topology = InterfacePtr<ILogicalNetworkTopology>::ConstructQuery(logical);
  if (!elements || !topology) return E_NOINTERFACE;
  HRESULT hr = elements->ElementOwner(eid, kEdgeElement, &(*key)[0], &(*key)[1], &(*key)[2]);
  LONG from = 0, to = 0;
  if (SUCCEEDED(hr)) hr = topology->EdgeEnds(eid, &from, &to);
  if (SUCCEEDED(hr)) hr = elements->ElementOwner(from, kJunctionElement, &(*key)[3], &(*key)[4], &(*key)[5]);
  if (SUCCEEDED(hr)) hr = elements->ElementOwner(to, kJunctionElement, &(*key)[6], &(*key)[7], &(*key)[8]);
  return hr;
}

// Whether the element lists of two versions hold the same keys (`keyOf` read in each side's network).
template <class Key, class KeyOf>
HRESULT SameKeys(IUnknown* ownLogical, const std::vector<LONG>& own, IUnknown* otherLogical,
                 const std::vector<LONG>& other, KeyOf keyOf, bool* same) {
  *same = false;
  // The second loop looks in one direction only, so the sizes must agree first. With the keys
  // distinct within each list, equal sizes and every key of `other` found in `own` make the two
  // sets equal, whatever their order.
  if (own.size() != other.size()) return S_OK;
  std::set<Key> keys;
  for (LONG eid : own) {
    Key key{};
    const HRESULT hr = keyOf(ownLogical, eid, &key);
    if (FAILED(hr)) return hr;
    keys.insert(key);
  }
  for (LONG eid : other) {
    Key key{};
    const HRESULT hr = keyOf(otherLogical, eid, &key);
    if (FAILED(hr)) return hr;
    // A difference is an answer and not a failure: `*same` is still false and the result is S_OK.
    if (!keys.count(key)) return S_OK;
  }
  *same = true;
  return S_OK;
}

}  // namespace complex_junction_elements_local

namespace cj_local = complex_junction_elements_local;

// ---- Helpers.

HRESULT ComplexJunctionFeature::OwnerIds(LONG* classId, LONG* oid, InterfacePtr<IUnknown>* logical) {
  // Callers that already hold a logical network pass null for `logical`, and the feature's own
  // network is then not asked for.
  HRESULT hr = FeatureClassId(classId);
  if (SUCCEEDED(hr)) hr = OID(oid);
  if (SUCCEEDED(hr) && logical) hr = LogicalNetwork(logical);
  return hr;
}

// Collects the EIDs of one type that the logical network lists for the owner. The list is emptied
// first, so a caller may reuse a vector, and a feature without elements gives an empty list with
// S_OK. A failure part way leaves the EIDs read so far in the list.
HRESULT ComplexJunctionFeature::ElementsOf(IUnknown* logical, LONG classId, LONG oid, LONG type,
                                           std::vector<LONG>* eids) {
  eids->clear();
  auto elements = InterfacePtr<ILogicalNetwork>::ConstructQuery(logical);
  if (!elements) return E_NOINTERFACE;
  InterfacePtr<IEnumNetworkEID> list;
  HRESULT hr = elements->FeatureElements(classId, oid, type, list.Reset());
  if (FAILED(hr)) return hr;
  // A successful call without an enumerator counts as no elements.
  if (!list) return S_OK;
  hr = list->Reset();
  if (FAILED(hr)) return hr;
  for (;;) {
    LONG eid = 0;
    hr = list->Next(&eid);
    if (FAILED(hr)) return hr;
    // Either sign ends the list: S_FALSE, or an EID that is not positive. The test comes before
    // push_back, so such a value does not get into the list.
    if (hr == S_FALSE || eid <= 0) return S_OK;
    eids->push_back(eid);
  }
}

// Lists the edges at the junction whoever owns them, this feature's internal edges included.
// Callers that want other features' edges must filter by owner.
HRESULT ComplexJunctionFeature::EdgesAtJunction(IUnknown* logical, LONG junction, std::vector<LONG>* edges) {
  edges->clear();
  auto topology = InterfacePtr<ILogicalNetworkTopology>::ConstructQuery(logical);
  if (!topology) return E_NOINTERFACE;
  LONG count = 0;
  HRESULT hr = topology->JunctionEdgeCount(junction, &count);
  // A junction without edges leaves here with a success code and an empty list. The sizes below
  // therefore come from a positive count.
  if (FAILED(hr) || count <= 0) return hr;
  edges->assign(count, 0);
  // JunctionEdges fills two arrays of `count` entries, so the second one needs its room too,
  // although its contents are dropped here.
  std::vector<SHORT> ends(count);
  return topology->JunctionEdges(junction, count, edges->data(), ends.data());
}

// Finds the internal edge by walking the feature's edge elements and comparing sub IDs. No match
// gives S_OK with `*eid` 0, so a caller must test the EID as well as the result. `logical` must
// not be null: the network is handed back because the EID is to be used in that same network.
HRESULT ComplexJunctionFeature::InternalEdgeBySubId(LONG subId, InterfacePtr<IUnknown>* logical, LONG* eid) {
  *eid = 0;
  LONG classId = 0, oid = -1;
  HRESULT hr = OwnerIds(&classId, &oid, logical);
  if (FAILED(hr)) return hr;
  std::vector<LONG> edges;
  hr = ElementsOf(logical->Get(), classId, oid, cj_local::kEdgeElement, &edges);
  if (FAILED(hr)) return hr;
  auto elements = InterfacePtr<ILogicalNetwork>::ConstructQuery(logical->Get());
  if (!elements) return E_NOINTERFACE;
  for (LONG edge : edges) {
    LONG owner = 0, user = 0, sub = 0;
    hr = elements->ElementOwner(edge, cj_local::kEdgeElement, &owner, &user, &sub);
    if (FAILED(hr)) return hr;
    if (sub == subId) {
      *eid = edge;
      return S_OK;
    }
  }
  return S_OK;
}

HRESULT ComplexJunctionFeature::MemberFeature(IGeometricNetworkAccess* network, LONG classId, LONG oid,
                                              InterfacePtr<IFeatureRow>* feature) {
  return network_feature_helpers::OpenMemberFeature(network, classId, oid, feature);
}

// ---- Creating the elements.

bool ComplexJunctionFeature::InternalEdges(const std::vector<LONG>& junctions, LONG n,
                                           std::vector<std::pair<LONG, LONG>>* edges) const {
  // The order in which the pairs are appended is the order in which CreateElements numbers the
  // edges, so changing a loop here changes the sub IDs by which EdgeEnabled and IsEqual know them.
  // `junctions` holds EIDs indexed by sub ID.
  switch (internalTopology_) {
    case cj_local::kChain:
      // One connection point gives no edge at all; three give 0-1 and 1-2.
      for (LONG e = 0; e + 1 < n; ++e) edges->emplace_back(junctions[e], junctions[e + 1]);
      return true;
    case cj_local::kRing:
      // Two connection points give 0-1 here and 1-0 from the closing edge below, so the same two
      // junctions are joined by two edges with sub IDs 0 and 1.
      for (LONG e = 0; e + 1 < n; ++e) edges->emplace_back(junctions[e], junctions[e + 1]);
      edges->emplace_back(junctions[n - 1], junctions[0]);  // one connection point: a loop
      return true;
    case cj_local::kStar:
      // Reads one entry past the connection points, so for a star `junctions` must hold n + 1
      // EIDs, the hub last.
      for (LONG e = 0; e < n; ++e) edges->emplace_back(junctions[e], junctions[n]);
      return true;
    case cj_local::kComplete:
      // Four connection points give 0-1, 0-2, 0-3, 1-2, 1-3, 2-3 with sub IDs 0 to 5, so the edge
      // 1-3 has sub ID 4.
      for (LONG i = 0; i < n; ++i)
        for (LONG j = i + 1; j < n; ++j) edges->emplace_back(junctions[i], junctions[j]);
      return true;
    default: return false;
  }
}

// Checks the shape and the count, adds all junctions, then the edges, which need the junctions'
// EIDs as their ends. The enumerator handed out lists the junctions of the connection points first
// and the internal edges after them. `*eids` stays null on each failure before the final query.
HRESULT ComplexJunctionFeature::CreateElements(IEnumNetworkEID** eids) {
  if (!eids) return E_POINTER;
  *eids = nullptr;
  InterfacePtr<IImportedGeometry> shape;
  HRESULT hr = Shape(shape.Reset());
  // A failed read and a missing shape end in the same error; an empty shape has its own below.
  if (FAILED(hr) || !shape) return ReportError(kFeatureWithoutGeometry, &IID_IFeatureRow, nullptr);
  VARIANT_BOOL empty = VARIANT_FALSE;
  hr = shape->IsEmpty(&empty);
  if (FAILED(hr)) return hr;
  if (empty) return ReportError(kFeatureEmptyGeometry, &IID_IFeatureRow, nullptr);
  const LONG n = junctionElementCount_;
  // Tested before anything is written to the network. The ring's closing edge reads junctions[n -
  // 1], which needs at least one connection point.
  if (n < 1) return E_FAIL;
  LONG classId = 0, oid = -1;
  InterfacePtr<IUnknown> logical;
  hr = OwnerIds(&classId, &oid, &logical);
  if (FAILED(hr)) return hr;
  auto edit = InterfacePtr<ILogicalNetworkEdit>::ConstructQuery(logical.Get());
  InterfacePtr<INetworkElementDescriptor> descriptor;
  hr = descriptor.CreateInstance(CLSID_NetworkElementDescriptor, nullptr, CLSCTX_ALL);
  if (FAILED(hr)) return hr;
  // The same descriptor seen through a second interface: what the setters below put into
  // `descriptor` is what AddJunction and AddEdge receive through `ids`. One object serves all
  // elements, so the sub ID must be set before each call.
  auto ids = InterfacePtr<INetworkElementUserIds>::ConstructQuery(descriptor.Get());
  if (!edit || !ids) return E_NOINTERFACE;
  descriptor->SetUserClassID(classId);
  descriptor->SetUserID(oid);
  descriptor->SetElementType(cj_local::kJunctionElement);
  // A star with three connection points makes four junctions: 0 to 2 for the points and 3 for the
  // hub, with the edges 0-3, 1-3 and 2-3.
  const LONG junctionCount = internalTopology_ == cj_local::kStar ? n + 1 : n;
  std::vector<LONG> junctions(junctionCount, 0);
  for (LONG j = 0; j < junctionCount; ++j) {
    descriptor->SetUserSubID(j);
    hr = edit->AddJunction(ids.Get(), &junctions[j]);
    if (FAILED(hr)) return hr;
  }
  std::vector<std::pair<LONG, LONG>> pairs;
  if (!InternalEdges(junctions, n, &pairs)) return E_FAIL;
  // The class and object ID set above stay in the descriptor; only the type changes, and the sub
  // IDs start again at 0.
  descriptor->SetElementType(cj_local::kEdgeElement);
  std::vector<LONG> edges(pairs.size(), 0);
  for (size_t e = 0; e < pairs.size(); ++e) {
    descriptor->SetUserSubID(static_cast<LONG>(e));
    // Any failure to add an edge comes out as E_FAIL, while a failed AddJunction passes its own
    // code on. Elements added before the failure are not removed here.
    if (FAILED(edit->AddEdge(ids.Get(), pairs[e].first, pairs[e].second, &edges[e]))) return E_FAIL;
  }
  // Reached only when every junction and edge has been added.
  MarkNetworkAttributesPending();
  InterfacePtr<INetworkEIDListBuilder> list;
  hr = list.CreateInstance(CLSID_NetworkEIDList, nullptr, CLSCTX_ALL);
  // The bound is n and not junctionCount, which is what keeps a star's hub out of the list.
  for (LONG j = 0; SUCCEEDED(hr) && j < n; ++j) hr = list->Add(junctions[j]);
  for (size_t e = 0; SUCCEEDED(hr) && e < edges.size(); ++e) hr = list->Add(edges[e]);
  if (FAILED(hr)) return hr;
  // The query takes a reference of its own for the caller, who must release it; the one held by
  // `list` ends with this method.
  return list->QueryInterface(IID_IEnumNetworkEID, reinterpret_cast<void**>(eids));
}

// ---- Counts and look-ups.

HRESULT ComplexJunctionFeature::NetworkJunctionCount(LONG* count) {
  // Counts by owner in the logical network, so a star's hub is included: three connection points
  // answer 4.
  if (!count) return E_POINTER;
  LONG classId = 0, oid = -1;
  InterfacePtr<IUnknown> logical;
  HRESULT hr = OwnerIds(&classId, &oid, &logical);
  if (FAILED(hr)) return hr;
  auto elements = InterfacePtr<ILogicalNetwork>::ConstructQuery(logical.Get());
  if (!elements) return E_NOINTERFACE;
  return elements->FeatureElementCount(classId, oid, cj_local::kJunctionElement, count);
}

HRESULT ComplexJunctionFeature::CountEdges(LONG* count) {
  // Counts the edge elements this feature owns, which are its internal edges. Edges of other
  // features that end at its junctions belong to those features and are not counted: a ring of
  // four connection points answers 4 however many edges meet it.
  if (!count) return E_POINTER;
  LONG classId = 0, oid = -1;
  InterfacePtr<IUnknown> logical;
  HRESULT hr = OwnerIds(&classId, &oid, &logical);
  if (FAILED(hr)) return hr;
  auto elements = InterfacePtr<ILogicalNetwork>::ConstructQuery(logical.Get());
  if (!elements) return E_NOINTERFACE;
  return elements->FeatureElementCount(classId, oid, cj_local::kEdgeElement, count);
}

// Refuses every point without reading it: the EID becomes -1 and the result is E_FAIL.
HRESULT ComplexJunctionFeature::EdgeAtPoint(IImportedGeometry*, LONG* eid) {
  if (!eid) return E_POINTER;
  *eid = -1;
  return E_FAIL;
}

// Measures the distance from `point` to each connection point in index order and answers the
// junction of the first one within the network's tolerance. When two are within it, the lower
// index wins, not the nearer one. If none is, the result is E_FAIL with `*eid` 0.
HRESULT ComplexJunctionFeature::JunctionAtPoint(IImportedGeometry* point, LONG* eid) {
  if (!eid) return E_POINTER;
  *eid = 0;
  auto support = Inner<IFeatureSupport>();
  if (!support) return E_NOINTERFACE;
  VARIANT_BOOL matches = VARIANT_FALSE;
  HRESULT hr = support->SpatialReferenceMatches(point, &matches);
  if (FAILED(hr)) return hr;
  // The distance below is a plain number, which means something only when both points share a
  // spatial reference. So the argument is tested here and each connection point before it is
  // measured.
  if (!matches) return ReportError(kSpatialReferencesMismatch, &IID_IComplexJunctionAccess, nullptr);
  LONG count = 0;
  hr = ConnectionPointCount(&count);
  if (FAILED(hr)) return hr;
  InterfacePtr<IGeometricNetworkAccess> network;
  hr = GeometricNetwork(network.Reset());
  if (FAILED(hr)) return hr;
  auto maintenance = InterfacePtr<INetworkMaintenance>::ConstructQuery(network.Get());
  auto proximity = InterfacePtr<IShapeProximity>::ConstructQuery(point);
  if (!maintenance || !proximity) return E_NOINTERFACE;
  double tolerance = 0;
  // Asked once, at the given point, and then used for all connection points.
  hr = maintenance->ToleranceAtPoint(point, &tolerance);
  if (FAILED(hr)) return hr;
  for (LONG i = 0; i < count; ++i) {
    InterfacePtr<IImportedGeometry> place;
    hr = ConnectionPointShape(i, &place);
    if (FAILED(hr)) return hr;
    hr = support->SpatialReferenceMatches(place.Get(), &matches);
    if (FAILED(hr)) return hr;
    if (!matches) return ReportError(kSpatialReferencesMismatch, &IID_IFeatureRow, nullptr);
    double distance = 0;
    hr = proximity->DistanceTo(place.Get(), &distance);
    if (FAILED(hr)) return hr;
    // A distance equal to the tolerance still counts as a hit.
    if (distance > tolerance) continue;
    LONG classId = 0, oid = -1;
    InterfacePtr<IUnknown> logical;
    hr = OwnerIds(&classId, &oid, &logical);
    if (FAILED(hr)) return hr;
    auto elements = InterfacePtr<ILogicalNetwork>::ConstructQuery(logical.Get());
    if (!elements) return E_NOINTERFACE;
    // The index of the connection point is the sub ID its junction was created with, so `i` goes
    // straight into the look-up.
    return elements->ElementEID(classId, oid, i, cj_local::kJunctionElement, eid);
  }
  return E_FAIL;
}

// Goes by place and not by sub ID: the connection point's geometry is handed to JunctionAtPoint,
// so its spatial reference checks, its tolerance and its first match in index order apply here
// too.
HRESULT ComplexJunctionFeature::ConnectionPointJunction(LONG index, LONG* junction) {
  InterfacePtr<IImportedGeometry> place;
  const HRESULT hr = ConnectionPointShape(index, &place);
  return FAILED(hr) ? hr : JunctionAtPoint(place.Get(), junction);
}

// At the end of a chain, with one internal edge and two edges of other features, the junction has
// three edges and the answer is 2. `*count` is -1 after any failure past the null check.
HRESULT ComplexJunctionFeature::ExternalEdgeCount(LONG index, LONG* count) {
  if (!count) return E_POINTER;
  *count = -1;
  LONG points = 0;
  HRESULT hr = ConnectionPointCount(&points);
  if (FAILED(hr)) return hr;
  if (index < 0 || index >= points) return E_INVALIDARG;
  LONG junction = 0;
  hr = ConnectionPointJunction(index, &junction);
  if (FAILED(hr)) return hr;
  InterfacePtr<IUnknown> logical;
  hr = LogicalNetwork(&logical);
  auto topology = InterfacePtr<ILogicalNetworkTopology>::ConstructQuery(logical.Get());
  if (FAILED(hr) || !topology) return FAILED(hr) ? hr : E_NOINTERFACE;
  LONG edges = 0;
  hr = topology->JunctionEdgeCount(junction, &edges);
  if (FAILED(hr)) return hr;
  // Every edge at the junction but one counts: the connection point's own internal edge.
  *count = edges - 1;
  return S_OK;
}

// `edgeIndex` numbers only the edges of other features, in the order the network lists them at the
// junction. With the list own, A, own, B, index 0 gives A and index 1 gives B.
HRESULT ComplexJunctionFeature::ExternalEdge(LONG index, LONG edgeIndex, IEdgeFeatureAccess** edge) {
  if (index < 0 || index >= junctionElementCount_) return E_INVALIDARG;
  if (!edge) return E_POINTER;
  *edge = nullptr;
  LONG points = 0;
  HRESULT hr = ConnectionPointCount(&points);
  if (FAILED(hr)) return hr;
  // The index has to fit both the stored element count, tested first, and the number of connection
  // points the feature reports.
  if (index >= points || edgeIndex < 0) return E_INVALIDARG;
  LONG junction = 0;
  hr = ConnectionPointJunction(index, &junction);
  if (FAILED(hr)) return hr;
  LONG classId = 0, oid = -1;
  InterfacePtr<IUnknown> logical;
  hr = OwnerIds(&classId, &oid, &logical);
  if (FAILED(hr)) return hr;
  std::vector<LONG> edges;
  hr = EdgesAtJunction(logical.Get(), junction, &edges);
  if (FAILED(hr)) return hr;
  // A first refusal only: the list still holds the internal edges, so an index that passes here
  // can run out of foreign edges and reach the E_INVALIDARG after the loop.
  if (edgeIndex >= static_cast<LONG>(edges.size())) return E_INVALIDARG;
  auto elements = InterfacePtr<ILogicalNetwork>::ConstructQuery(logical.Get());
  LONG seen = 0;
  for (LONG eid : edges) {
    LONG owner = 0, user = 0, sub = 0;
    hr = elements->ElementOwner(eid, cj_local::kEdgeElement, &owner, &user, &sub);
    if (FAILED(hr)) return hr;
    if (owner == classId && user == oid) continue;
    // `seen` goes up for every foreign edge, also the one that matches, so it holds the number of
    // foreign edges met before this one at the time of the comparison.
    if (seen++ != edgeIndex) continue;
    InterfacePtr<IGeometricNetworkAccess> network;
    InterfacePtr<IFeatureRow> feature;
    hr = GeometricNetwork(network.Reset());
    if (SUCCEEDED(hr)) hr = MemberFeature(network.Get(), owner, user, &feature);
    if (FAILED(hr)) return hr;
    // The caller gets its own reference to the edge feature and must release it.
    return feature->QueryInterface(IID_IEdgeFeatureAccess, reinterpret_cast<void**>(edge));
  }
  return E_INVALIDARG;
}

// ---- Enabled state and weights.

HRESULT ComplexJunctionFeature::InternalEdgeAttributes(LONG subId, InterfacePtr<INetworkElementAttributes>* attributes,
                                                       LONG* eid) {
  // Turns the "not found" answer of InternalEdgeBySubId, an EID of 0, into E_FAIL, so that reading
  // and writing the state of an edge both refuse an unknown sub ID.
  InterfacePtr<IUnknown> logical;
  const HRESULT hr = InternalEdgeBySubId(subId, &logical, eid);
  if (FAILED(hr)) return hr;
  if (*eid == 0) return E_FAIL;
  *attributes = InterfacePtr<INetworkElementAttributes>::ConstructQuery(logical.Get());
  return *attributes ? S_OK : E_NOINTERFACE;
}

// The network keeps a disabled flag and this method speaks of enabled, so the value is turned
// round. `*enabled` is left untouched on failure.
HRESULT ComplexJunctionFeature::EdgeEnabled(LONG subId, VARIANT_BOOL* enabled) {
  if (!enabled) return E_POINTER;
  InterfacePtr<INetworkElementAttributes> attributes;
  LONG eid = 0;
  HRESULT hr = InternalEdgeAttributes(subId, &attributes, &eid);
  if (FAILED(hr)) return hr;
  VARIANT_BOOL disabled = VARIANT_FALSE;
  hr = attributes->GetDisabled(eid, cj_local::kEdgeElement, &disabled);
  if (FAILED(hr)) return hr;
  *enabled = disabled ? VARIANT_FALSE : VARIANT_TRUE;
  return S_OK;
}

// Changes one internal edge in the logical network and leaves the row's enabled field alone. After
// one edge is disabled this way, Enabled answers false for the whole feature.
HRESULT ComplexJunctionFeature::SetEdgeEnabled(LONG subId, VARIANT_BOOL enabled) {
  InterfacePtr<INetworkElementAttributes> attributes;
  LONG eid = 0;
  const HRESULT hr = InternalEdgeAttributes(subId, &attributes, &eid);
  if (FAILED(hr)) return hr;
  return attributes->SetDisabled(eid, cj_local::kEdgeElement, enabled ? VARIANT_FALSE : VARIANT_TRUE);
}

// Calls `visit` for each junction and then each edge the feature owns. Only S_OK lets the walk go
// on: a failure or S_FALSE stops it and is returned as it is, so a visitor can end early without
// an error. A feature without elements gives S_OK.
HRESULT ComplexJunctionFeature::VisitOwnElements(
    const std::function<HRESULT(INetworkElementAttributes*, LONG, LONG)>& visit) {
  LONG classId = 0, oid = -1;
  InterfacePtr<IUnknown> logical;
  HRESULT hr = OwnerIds(&classId, &oid, &logical);
  if (FAILED(hr)) return hr;
  auto attributes = InterfacePtr<INetworkElementAttributes>::ConstructQuery(logical.Get());
  if (!attributes) return E_NOINTERFACE;
  for (LONG type : {cj_local::kJunctionElement, cj_local::kEdgeElement}) {
    std::vector<LONG> eids;
    if (FAILED(hr = ElementsOf(logical.Get(), classId, oid, type, &eids))) return hr;
    for (LONG eid : eids)
      if ((hr = visit(attributes.Get(), eid, type)) != S_OK) return hr;
  }
  return S_OK;
}

// The feature is enabled only when none of its elements is disabled. The first disabled one
// answers S_FALSE, which ends the walk. Without elements the answer is true.
HRESULT ComplexJunctionFeature::Enabled(VARIANT_BOOL* enabled) {
  if (!enabled) return E_POINTER;
  *enabled = VARIANT_TRUE;
  const HRESULT hr = VisitOwnElements([](INetworkElementAttributes* attributes, LONG eid, LONG type) {
    VARIANT_BOOL disabled = VARIANT_FALSE;
    const HRESULT read = attributes->GetDisabled(eid, type, &disabled);
    return FAILED(read) ? read : disabled ? S_FALSE : S_OK;
  });
  if (hr == S_FALSE) *enabled = VARIANT_FALSE;
  return FAILED(hr) ? hr : S_OK;
}

// Elements first, row field second: the field is written only when each element has taken the new
// state. A failure part way leaves the elements already visited changed.
HRESULT ComplexJunctionFeature::SetEnabled(VARIANT_BOOL enabled) {
  const VARIANT_BOOL disabled = enabled ? VARIANT_FALSE : VARIANT_TRUE;
  const HRESULT hr = VisitOwnElements([disabled](INetworkElementAttributes* attributes, LONG eid, LONG type) {
    const HRESULT written = attributes->SetDisabled(eid, type, disabled);
    // Every success code becomes S_OK, since an S_FALSE from SetDisabled would otherwise stop the
    // walk early and still look like success.
    return FAILED(written) ? written : S_OK;
  });
  return FAILED(hr) ? hr : WriteEnabledField(enabled);
}

// Works in the logical network the caller passes, not the feature's own, which is why OwnerIds
// gets a null here and VisitOwnElements is not used. The flag is already "disabled" and goes
// through without being turned round.
HRESULT ComplexJunctionFeature::ApplyDisabledState(IUnknown* logicalNetwork, VARIANT_BOOL disabled) {
  LONG classId = 0, oid = -1;
  HRESULT hr = OwnerIds(&classId, &oid, nullptr);
  if (FAILED(hr)) return hr;
  auto attributes = InterfacePtr<INetworkElementAttributes>::ConstructQuery(logicalNetwork);
  if (!attributes) return E_NOINTERFACE;
  std::vector<LONG> junctions;
  hr = ElementsOf(logicalNetwork, classId, oid, cj_local::kJunctionElement, &junctions);
  if (FAILED(hr)) return hr;
  // A feature with no junction in this network is reported as an error before any flag is written,
  // where SetEnabled would pass over it silently.
  if (junctions.empty()) return ReportError(kNetworkFeatureNoElement, &IID_IRowValues, nullptr);
  for (LONG type : {cj_local::kJunctionElement, cj_local::kEdgeElement}) {
    std::vector<LONG> eids;
    hr = ElementsOf(logicalNetwork, classId, oid, type, &eids);
    for (size_t i = 0; SUCCEEDED(hr) && i < eids.size(); ++i) hr = attributes->SetDisabled(eids[i], type, disabled);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// Gives every edge and junction of the feature the same value for one weight. The class ID comes
// from the caller and only the object ID from the row; the last argument is not used.
HRESULT ComplexJunctionFeature::ApplyWeightValue(IUnknown* logicalNetwork, LONG userClassId, LONG weightId,
                                                 VARIANT value, bool) {
  LONG oid = -1;
  HRESULT hr = OID(&oid);
  if (FAILED(hr)) return hr;
  auto attributes = InterfacePtr<INetworkElementAttributes>::ConstructQuery(logicalNetwork);
  if (!attributes) return E_NOINTERFACE;
  // Converted once, before the loops, so all elements get the same value.
  const VARIANT weight = WeightValueOrZero(value);
  for (LONG type : {cj_local::kEdgeElement, cj_local::kJunctionElement}) {
    std::vector<LONG> eids;
    hr = ElementsOf(logicalNetwork, userClassId, oid, type, &eids);
    for (size_t i = 0; SUCCEEDED(hr) && i < eids.size(); ++i) {
      hr = attributes->SetWeightValue(eids[i], type, weightId, weight);
    }
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// ---- Connecting and disconnecting.

HRESULT ComplexJunctionFeature::Connect() {
  // The check comes before the network is touched; the attaching itself is left to the network's
  // maintenance interface, which receives this feature as a complex junction.
  HRESULT hr = CheckConnect();
  if (FAILED(hr)) return hr;
  InterfacePtr<IGeometricNetworkAccess> network;
  hr = GeometricNetwork(network.Reset());
  if (FAILED(hr)) return hr;
  auto maintenance = InterfacePtr<INetworkMaintenance>::ConstructQuery(network.Get());
  if (!maintenance) return E_NOINTERFACE;
  return maintenance->ConnectComplexJunction(static_cast<IComplexJunctionAccess*>(this));
}

// Makes the edges of other features let go at each of this feature's junctions in turn. The
// feature's own junctions and internal edges are not removed here.
HRESULT ComplexJunctionFeature::Disconnect() {
  HRESULT hr = CheckDisconnect();
  if (FAILED(hr)) return hr;
  InterfacePtr<IGeometricNetworkAccess> network;
  hr = GeometricNetwork(network.Reset());
  if (FAILED(hr)) return hr;
  LONG classId = 0, oid = -1;
  InterfacePtr<IUnknown> logical;
  hr = OwnerIds(&classId, &oid, &logical);
  if (FAILED(hr)) return hr;
  std::vector<LONG> junctions;
  hr = ElementsOf(logical.Get(), classId, oid, cj_local::kJunctionElement, &junctions);
  for (size_t k = 0; SUCCEEDED(hr) && k < junctions.size(); ++k)
    hr = DisconnectAtJunction(network.Get(), logical.Get(), classId, oid, junctions[k]);
  return FAILED(hr) ? hr : S_OK;
}

// Each edge of another feature at `junction` lets go of it: an edge ending there has that end moved
// onto a new orphan (DetachElementEnds); a complex edge passing through has its two elements there
// joined at a new orphan of the same place (once), its ends staying where they are.
HRESULT ComplexJunctionFeature::DisconnectAtJunction(IGeometricNetworkAccess* network, IUnknown* logical, LONG classId,
                                                     LONG oid, LONG junction) {
  auto elements = InterfacePtr<ILogicalNetwork>::ConstructQuery(logical);
  if (!elements) return E_NOINTERFACE;
  std::vector<LONG> edges;
  // The list is taken once, while the loop below changes the network, so an EID in it may be out
  // of date by its turn.
  HRESULT hr = EdgesAtJunction(logical, junction, &edges);
  if (FAILED(hr)) return hr;
  std::vector<std::pair<LONG, LONG>> passingThrough;
  for (LONG edge : edges) {
    // A complex edge joined at an orphan made its elements here anew: the second one is gone.
    VARIANT_BOOL exists = VARIANT_FALSE;
    hr = elements->ElementExists(edge, cj_local::kEdgeElement, &exists);
    if (FAILED(hr)) return hr;
    if (!exists) continue;
    LONG owner = 0, user = 0, sub = 0;
    hr = elements->ElementOwner(edge, cj_local::kEdgeElement, &owner, &user, &sub);
    if (FAILED(hr)) return hr;
    // Two kinds of edge are passed over: the feature's own internal edges, which stay joined to
    // the junction, and edges of a complex edge already joined at an orphan on this visit.
    if ((owner == classId && user == oid) ||
        std::find(passingThrough.begin(), passingThrough.end(), std::make_pair(owner, user)) != passingThrough.end())
      continue;
    InterfacePtr<IFeatureRow> feature;
    hr = MemberFeature(network, owner, user, &feature);
    if (FAILED(hr)) return hr;
    auto access = InterfacePtr<IEdgeFeatureAccess>::ConstructQuery(feature.Get());
    if (!access) return E_NOINTERFACE;
    LONG from = 0, to = 0;
    hr = access->FromEndEID(&from);
    if (SUCCEEDED(hr)) hr = access->ToEndEID(&to);
    if (FAILED(hr)) return hr;
    // The query serves as a type test. All three conditions are needed: a complex edge that ends
    // at this junction is detached like a simple one.
    if (from != junction && to != junction && InterfacePtr<IComplexEdgeAccess>::ConstructQuery(feature.Get())) {
      passingThrough.emplace_back(owner, user);
      hr = JoinAtNewOrphan(network, logical, feature.Get(), edge, junction);
    } else {
      // Exactly one of the two flags is true. With ends 41 and 57 and the junction 57 they are
      // false and true, so the to end is let go; with the junction 41 it is the from end.
      hr = access->DetachElementEnds(edge, from, to, from == junction ? VARIANT_TRUE : VARIANT_FALSE,
                                     from != junction ? VARIANT_TRUE : VARIANT_FALSE);
    }
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// Puts the orphan where the connection point is: the junction's sub ID is read back from the
// network and used as the index of the point geometry. The edge feature then exchanges the
// junction for the orphan. If any step before fails, the edge is not touched.
HRESULT ComplexJunctionFeature::JoinAtNewOrphan(IGeometricNetworkAccess* network, IUnknown* logical,
                                                IFeatureRow* edgeFeature, LONG edge, LONG junction) {
  auto elements = InterfacePtr<ILogicalNetwork>::ConstructQuery(logical);
  auto maintenance = InterfacePtr<IEdgeElementMaintenance>::ConstructQuery(edgeFeature);
  if (!elements || !maintenance) return E_NOINTERFACE;
  LONG owner = 0, user = 0, index = 0;
  HRESULT hr = elements->ElementOwner(junction, cj_local::kJunctionElement, &owner, &user, &index);
  InterfacePtr<IImportedGeometry> place;
  if (SUCCEEDED(hr)) hr = JunctionGeometry(index, place.Reset());
  LONG orphan = -1;
  if (SUCCEEDED(hr)) hr = network->CreateOrphanJunction(place.Get(), &orphan, nullptr);
  return FAILED(hr) ? hr : maintenance->ReplaceEdgeEnd(edge, junction, orphan);
}

// ---- Comparison.

HRESULT ComplexJunctionFeature::IsEqual(IUnknown* other, VARIANT_BOOL* equal) {
  // Compares in three steps, each only if the one before found no difference: the row's values,
  // the junctions, then the internal edges. The value comparison writes its own answer into
  // `*equal`, which is set back to false afterwards so that every early return below means "not
  // equal".
  if (!equal) return E_POINTER;
  *equal = VARIANT_FALSE;
  if (!other) return E_FAIL;
  auto values = Inner<IRowComparison>();
  if (!values) return E_NOINTERFACE;
  HRESULT hr = values->IsEqual(other, equal);
  if (FAILED(hr) || !*equal) return hr;
  *equal = VARIANT_FALSE;
  auto otherJunction = InterfacePtr<IComplexJunctionAccess>::ConstructQuery(other);
  auto otherFeature = InterfacePtr<INetworkFeatureAccess>::ConstructQuery(other);
  auto otherRow = InterfacePtr<IFeatureRow>::ConstructQuery(other);
  // Reached only when the row values are equal. An object that is no complex junction feature is
  // then an error and not just unequal.
  if (!otherJunction || !otherFeature || !otherRow) {
    return ReportError(kIncompatibleTypes, &IID_IRowComparison, nullptr);
  }
  LONG classId = 0, oid = -1, otherOid = -1;
  InterfacePtr<IUnknown> logical;
  hr = OwnerIds(&classId, &oid, &logical);
  if (SUCCEEDED(hr)) hr = otherRow->OID(&otherOid);
  InterfacePtr<IGeometricNetworkAccess> otherNetwork;
  if (SUCCEEDED(hr)) hr = otherFeature->GeometricNetwork(otherNetwork.Reset());
  InterfacePtr<IUnknown> otherLogical;
  if (SUCCEEDED(hr)) hr = otherNetwork->GetLogicalNetwork(otherLogical.Reset());
  if (FAILED(hr)) return hr;
  std::vector<LONG> own, theirs;
  hr = ElementsOf(logical.Get(), classId, oid, cj_local::kJunctionElement, &own);
  // Each side is read in its own logical network and with its own object ID, but both with this
  // feature's class ID.
  if (SUCCEEDED(hr)) hr = ElementsOf(otherLogical.Get(), classId, otherOid, cj_local::kJunctionElement, &theirs);
  if (FAILED(hr)) return hr;
  // SameKeys hands its key function a plain IUnknown, so the network interface is queried here for
  // each element.
  auto junctionKey = [](IUnknown* network, LONG eid, cj_local::JunctionKey* key) {
    auto elements = InterfacePtr<ILogicalNetwork>::ConstructQuery(network);
    return elements ? cj_local::JunctionKeyOf(elements.Get(), eid, key) : E_NOINTERFACE;
  };
  bool same = false;
  hr = cj_local::SameKeys<cj_local::JunctionKey>(logical.Get(), own, otherLogical.Get(), theirs, junctionKey, &same);
  if (FAILED(hr) || !same) return hr;
  hr = ElementsOf(logical.Get(), classId, oid, cj_local::kEdgeElement, &own);
  if (SUCCEEDED(hr)) hr = ElementsOf(otherLogical.Get(), classId, otherOid, cj_local::kEdgeElement, &theirs);
  if (FAILED(hr)) return hr;
  // The ends in the key tell topologies apart that have the same sub IDs. A chain of four points
  // and a star of three both have junctions 0 to 3 and edges 0 to 2, but edge 0 joins 0-1 in the
  // chain and 0-3 in the star.
  hr = cj_local::SameKeys<cj_local::EdgeKey>(logical.Get(), own, otherLogical.Get(), theirs, cj_local::EdgeKeyOf,
                                             &same);
  if (FAILED(hr) || !same) return hr;
  *equal = VARIANT_TRUE;
  return S_OK;
}
