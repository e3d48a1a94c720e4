// SimpleEdgeFeature: the edge element's lifecycle. Creating it between the junctions at the end
// points (orphan junctions for free ends), connecting (orphans at the ends merged with the simple
// junctions there), disconnecting, detaching and replacing ends (the element re-created with its sub
// ID raised by one), and the element lists the logical network asks for.
#include <vector>

#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "geometry/curves.h"
#include "geometry/points.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/enumerators.h"
#include "logicalnet/logical_network.h"
#include "logicalnet/logical_network_elements.h"
#include "network/network_feature_helpers.h"
#include "network/simple_edge_feature.h"

namespace simple_edge_feature_elements_local {

// ElementOwner and DeleteElement take an EID together with its element type, so a junction's EID
// must go with 1 and an edge's EID with 2.
constexpr LONG kJunctionElement = 1;
constexpr LONG kEdgeElement = 2;

using network_feature_helpers::EndPoints;
using network_feature_helpers::OrphanClassId;
using network_feature_helpers::StoreExisting;

// A new element description of (classId, userId, subId), typed when `type` is not 0.
HRESULT Describe(LONG classId, LONG userId, LONG subId, LONG type, InterfacePtr<INetworkElementUserIds>* ids) {
  InterfacePtr<INetworkElementDescriptor> descriptor;
  HRESULT hr = descriptor.CreateInstance(CLSID_NetworkElementDescriptor, nullptr, CLSCTX_ALL);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = descriptor->SetUserClassID(classId)) || FAILED(hr = descriptor->SetUserID(userId)) ||
      FAILED(hr = descriptor->SetUserSubID(subId)))
    return hr;
  // Type 0 leaves the descriptor's element type unset. DetachElementEnds and the untyped form of
  // RecreateElement describe their element this way, while CreateElements passes kEdgeElement.
  if (type != 0 && FAILED(hr = descriptor->SetElementType(type))) return hr;
  return ids->QueryFrom(descriptor.Get());
}

// A new list of `eids` of element type `type`, handed out as IEnumNetworkEID.
HRESULT HandOutList(LONG type, std::initializer_list<LONG> eids, IEnumNetworkEID** out) {
  InterfacePtr<INetworkEIDListBuilder> list;
  HRESULT hr = list.CreateInstance(CLSID_NetworkEIDList, nullptr, CLSCTX_ALL);
  if (SUCCEEDED(hr)) hr = list->SetElementType(type);
  // After the first failure the remaining EIDs are skipped and that failure is returned. The list
  // is filled in argument order, which OrderedJunctionEIDs relies on to hand out the from end
  // before the to end.
  for (LONG eid : eids)
    if (SUCCEEDED(hr)) hr = list->Add(eid);
  if (FAILED(hr)) return hr;
  return list->QueryInterface(IID_IEnumNetworkEID, reinterpret_cast<void**>(out));
}

// The junction at `point` when FindEndJunctions found none (*eid below 1): a new orphan junction,
// its element into *eid and its feature into *junction.
HRESULT EndOrOrphan(IGeometricNetworkAccess* network, IImportedGeometry* point, LONG* eid,
                    InterfacePtr<IFeatureRow>* junction) {
  // An EID of 1 or more means an existing junction was found, and both it and its feature are
  // kept. With *eid still 0 the end is free and an orphan is made at the point.
  if (*eid >= 1) return S_OK;
  InterfacePtr<ISimpleJunctionAccess> made;
  const HRESULT hr = network->CreateOrphanJunction(point, eid, made.Reset());
  if (SUCCEEDED(hr)) *junction = InterfacePtr<IFeatureRow>::ConstructQuery(made.Get());
  return hr;
}

}  // namespace simple_edge_feature_elements_local

namespace elements_local = simple_edge_feature_elements_local;

// ---- Creating the edge element.

HRESULT SimpleEdgeFeature::CreateElements(IEnumNetworkEID** eids) {
  if (!eids) return E_POINTER;
  *eids = nullptr;
  InterfacePtr<IImportedGeometry> shape;
  HRESULT hr = Shape(shape.Reset());
  // A failing Shape call and a null shape are reported alike, so the code that Shape returned does
  // not reach the caller.
  if (FAILED(hr) || !shape) return ReportError(kFeatureWithoutGeometry, &IID_IFeatureRow, nullptr);
  VARIANT_BOOL empty = VARIANT_FALSE;
  if (FAILED(hr = shape->IsEmpty(&empty))) return hr;
  if (empty) return ReportError(kFeatureEmptyGeometry, &IID_IFeatureRow, nullptr);
  InterfacePtr<IImportedGeometry> from, to;
  if (FAILED(hr = elements_local::EndPoints(shape.Get(), &from, &to))) return hr;

  InterfacePtr<IGeometricNetworkAccess> network;
  InterfacePtr<IUnknown> logical;
  Identity own;
  if (FAILED(hr = GeometricNetwork(network.Reset())) || FAILED(hr = network->GetLogicalNetwork(logical.Reset())) ||
      FAILED(hr = OwnIdentity(&own)))
    return hr;
  LONG fromEid = 0, toEid = 0;
  InterfacePtr<IFeatureRow> ends[2];
  // Both EIDs start at 0, so an end where no junction is found stays below 1 and EndOrOrphan
  // recognises it as free.
  hr = FindEndJunctions(network.Get(), logical.Get(), from.Get(), to.Get(), &fromEid, &toEid, &ends[0], &ends[1]);
  if (FAILED(hr)) return hr;
  // AddEdge needs the EIDs of both end junctions, so orphans for free ends must exist before the
  // edge element is added.
  if (FAILED(hr = elements_local::EndOrOrphan(network.Get(), from.Get(), &fromEid, &ends[0])) ||
      FAILED(hr = elements_local::EndOrOrphan(network.Get(), to.Get(), &toEid, &ends[1])))
    return hr;
  // Passed on after the orphan step, so that each EID and feature is the final one for its end,
  // found or newly made.
  HoldEndJunction(fromEid, ends[0].Get());
  HoldEndJunction(toEid, ends[1].Get());

  InterfacePtr<INetworkElementUserIds> ids;
  // The first element of the feature gets sub ID 0. Each re-creation counts on from the sub ID it
  // reads from the old element, giving 1, 2 and so on.
  hr = elements_local::Describe(own.classId, own.oid, 0, elements_local::kEdgeElement, &ids);
  if (FAILED(hr)) return hr;
  auto edit = InterfacePtr<ILogicalNetworkEdit>::ConstructQuery(logical.Get());
  if (!edit) return E_NOINTERFACE;
  LONG edgeEid = 0;
  if (FAILED(hr = edit->AddEdge(ids.Get(), fromEid, toEid, &edgeEid))) return hr;
  MarkNetworkAttributesPending();
  return elements_local::HandOutList(elements_local::kEdgeElement, {edgeEid}, eids);
}

// ---- Re-creating the element.

HRESULT SimpleEdgeFeature::RecreateElement(IUnknown* logical, LONG edgeEid, LONG fromEid, LONG toEid, bool typed) {
  // Both interfaces are obtained before anything is deleted, so a logical network lacking one of
  // them leaves the element as it was.
  auto elements = InterfacePtr<ILogicalNetwork>::ConstructQuery(logical);
  auto edit = InterfacePtr<ILogicalNetworkEdit>::ConstructQuery(logical);
  if (!elements || !edit) return E_NOINTERFACE;
  LONG classId = 0, userId = 0, subId = 0;
  // The owner has to be read while the element still exists, because the new element takes over
  // its class ID and user ID and derives its sub ID from the old one.
  HRESULT hr = elements->ElementOwner(edgeEid, elements_local::kEdgeElement, &classId, &userId, &subId);
  if (SUCCEEDED(hr)) hr = edit->DeleteElement(edgeEid, elements_local::kEdgeElement);
  if (FAILED(hr)) return hr;
  InterfacePtr<INetworkElementUserIds> ids;
  // An element owned by (12, 340, 2) comes back as (12, 340, 3), so the old and the new element of
  // one feature differ in their user IDs.
  hr = elements_local::Describe(classId, userId, subId + 1, typed ? elements_local::kEdgeElement : 0, &ids);
  if (FAILED(hr)) return hr;
  LONG added = 0;
  // The new element's EID is not handed back. After this call the old edgeEid is stale, and a
  // caller that needs the element again must ask the logical network for it.
  if (FAILED(hr = edit->AddEdge(ids.Get(), fromEid, toEid, &added))) return hr;
  MarkNetworkAttributesPending();
  return S_OK;
}

// Deletes the element, gives each detached end a new orphan junction at the shape's end point, and
// adds the element again between the resulting ends. An end that is not detached keeps the EID
// passed in: with ends 5 and 9, detachTo alone set and a new orphan 14, the edge is added between
// 5 and 14. With neither flag set, the element is still re-created between its old junctions with
// a raised sub ID.
HRESULT SimpleEdgeFeature::DetachElementEnds(LONG edgeEid, LONG fromEid, LONG toEid, VARIANT_BOOL detachFrom,
                                             VARIANT_BOOL detachTo) {
  InterfacePtr<IGeometricNetworkAccess> network;
  InterfacePtr<IUnknown> logical;
  HRESULT hr = GeometricNetwork(network.Reset());
  if (SUCCEEDED(hr)) hr = network->GetLogicalNetwork(logical.Reset());
  if (FAILED(hr)) return hr;
  auto elements = InterfacePtr<ILogicalNetwork>::ConstructQuery(logical.Get());
  if (!elements) return E_NOINTERFACE;
  // The old owner is read before the element goes; the new element is added once the new ends exist.
  LONG classId = 0, userId = 0, subId = 0;
  hr = elements->ElementOwner(edgeEid, elements_local::kEdgeElement, &classId, &userId, &subId);
  if (FAILED(hr)) return hr;
  auto edit = InterfacePtr<ILogicalNetworkEdit>::ConstructQuery(logical.Get());
  if (!edit) return E_NOINTERFACE;
  if (FAILED(hr = edit->DeleteElement(edgeEid, elements_local::kEdgeElement))) return hr;
  InterfacePtr<IImportedGeometry> shape, fromPoint, toPoint;
  // The orphans are placed at the end points of the feature's current shape, not at the locations
  // of the junctions being left.
  if (FAILED(hr = Shape(shape.Reset()))) return hr;
  if (FAILED(hr = elements_local::EndPoints(shape.Get(), &fromPoint, &toPoint))) return hr;
  LONG ends[2] = {fromEid, toEid};
  const bool detach[2] = {detachFrom != VARIANT_FALSE, detachTo != VARIANT_FALSE};
  IImportedGeometry* points[2] = {fromPoint.Get(), toPoint.Get()};
  for (int end = 0; end < 2; ++end) {
    if (!detach[end]) continue;
    LONG leftClassId = 0, leftOid = -1, leftSub = 0;
    InterfacePtr<IFeatureRow> left;
    // The junction being left must be looked up here, because CreateOrphanJunction below
    // overwrites ends[end] with the new orphan's EID.
    if (FAILED(hr = elements->ElementOwner(ends[end], elements_local::kJunctionElement, &leftClassId, &leftOid, &leftSub)) ||
        FAILED(hr = network_feature_helpers::OpenMemberFeature(network.Get(), leftClassId, leftOid, &left)))
      return hr;
    // The new EID is all that is needed to add the edge, so the orphan's feature is not asked for.
    if (FAILED(hr = network->CreateOrphanJunction(points[end], &ends[end], nullptr))) return hr;
    // The junction left behind is stored as well, at a point where this edge's element has already
    // been deleted from the logical network.
    if (FAILED(hr = elements_local::StoreExisting(left.Get()))) return hr;
  }
  InterfacePtr<INetworkElementUserIds> ids;
  if (FAILED(hr = elements_local::Describe(classId, userId, subId + 1, 0, &ids))) return hr;
  LONG added = 0;
  if (FAILED(hr = edit->AddEdge(ids.Get(), ends[0], ends[1], &added))) return hr;
  MarkNetworkAttributesPending();
  // The row is stored last, once the element exists again between its final ends.
  return StoreExistingRow();
}

// Unlike DetachElementEnds, this makes no orphans: the caller supplies the new junctions. With
// ends 5 and 9, replaceTo alone set and newToEid 12, the edge runs from 5 to 12 and newFromEid is
// ignored.
HRESULT SimpleEdgeFeature::ReplaceEdgeElement(LONG edgeEid, LONG fromEid, LONG toEid, VARIANT_BOOL replaceFrom,
                                              VARIANT_BOOL replaceTo, LONG newFromEid, LONG newToEid) {
  InterfacePtr<IUnknown> logical;
  HRESULT hr = LogicalNetwork(&logical);
  if (FAILED(hr)) return hr;
  hr = RecreateElement(logical.Get(), edgeEid, replaceFrom ? newFromEid : fromEid, replaceTo ? newToEid : toEid, false);
  return FAILED(hr) ? hr : StoreExistingRow();
}

// ---- Connecting.

HRESULT SimpleEdgeFeature::Connect() {
  // A refusal from CheckConnect returns here, before any junction is merged or the edge is stored.
  HRESULT hr = CheckConnect();
  if (FAILED(hr)) return hr;
  // Both ends are merged before either is reconnected. Merging can replace the junction at an end,
  // so ReconnectEnd reads its end again instead of reusing what this pass found.
  for (bool fromEnd : {true, false})
    if (FAILED(hr = MergeAtEnd(fromEnd))) return hr;
  for (bool fromEnd : {true, false})
    if (FAILED(hr = ReconnectEnd(fromEnd))) return hr;
  return StoreExistingRow();
}

// The junction at one end, its element, its feature and its location.
struct SimpleEdgeFeature::EndJunctionAt {
  LONG eid = 0;
  LONG classId = 0;
  LONG oid = -1;
  InterfacePtr<IFeatureRow> feature;
  InterfacePtr<IImportedGeometry> location;
};

// Goes from the end's EID to the owning class and object, from there to the opened feature, and
// from the feature to the location. Any step that fails ends the read, so the fields of `end` can
// be relied on only after success.
HRESULT SimpleEdgeFeature::ReadEndJunction(IGeometricNetworkAccess* network, bool fromEnd, EndJunctionAt* end) {
  HRESULT hr = fromEnd ? FromEndEID(&end->eid) : ToEndEID(&end->eid);
  if (FAILED(hr)) return hr;
  InterfacePtr<IUnknown> logical;
  if (FAILED(hr = network->GetLogicalNetwork(logical.Reset()))) return hr;
  auto elements = InterfacePtr<ILogicalNetwork>::ConstructQuery(logical.Get());
  if (!elements) return E_NOINTERFACE;
  LONG subId = 0;
  if (FAILED(hr = elements->ElementOwner(end->eid, elements_local::kJunctionElement, &end->classId, &end->oid, &subId)))
    return hr;
  if (FAILED(hr = network_feature_helpers::OpenMemberFeature(network, end->classId, end->oid, &end->feature))) return hr;
  auto junction = InterfacePtr<IJunctionFeatureAccess>::ConstructQuery(end->feature.Get());
  if (!junction) return E_NOINTERFACE;
  // The sub ID read with the owner goes along, so the location asked for belongs to this junction
  // element and not just to the feature in general.
  return junction->JunctionGeometry(subId, end->location.Reset());
}

// Compares each feature found at the end's location with the end's own junction. A found orphan is
// absorbed into the end's junction; otherwise, if the end's junction is itself an orphan, it is
// absorbed into the found one. When neither is an orphan, both stay as they are.
HRESULT SimpleEdgeFeature::MergeAtEnd(bool fromEnd) {
  InterfacePtr<IGeometricNetworkAccess> network;
  HRESULT hr = GeometricNetwork(network.Reset());
  if (FAILED(hr)) return hr;
  EndJunctionAt end;
  if (FAILED(hr = ReadEndJunction(network.Get(), fromEnd, &end))) return hr;
  InterfacePtr<IFeatureEnumerator> found;
  if (FAILED(hr = network->FindNetworkFeaturesAt(end.location.Get(), 7, found.Reset()))) return hr;
  InterfacePtr<IFeatureRow> other;
  while ((hr = found->Next(other.Reset())) == S_OK && other) {
    LONG classId = 0, oid = -1, orphanClassId = 0;
    if (FAILED(hr = network_feature_helpers::FeatureIds(other.Get(), &classId, &oid))) return hr;
    // The search runs at the junction's own location, so it can return that junction too. Without
    // this test an orphan end would be absorbed into itself.
    if (classId == end.classId && oid == end.oid) continue;
    if (FAILED(hr = elements_local::OrphanClassId(network.Get(), &orphanClassId))) return hr;
    // This case is tested first, so when both junctions are orphans the one at the edge's end
    // survives and the found one goes.
    if (classId == orphanClassId) {
      // An orphan at the end's junction goes into it.
      auto keeper = InterfacePtr<ISimpleJunctionAccess>::ConstructQuery(end.feature.Get());
      if (!keeper) return E_NOINTERFACE;
      if (FAILED(hr = network->AbsorbJunction(keeper.Get(), end.eid, other.Get()))) return hr;
      if (FAILED(hr = elements_local::StoreExisting(end.feature.Get()))) return hr;
    } else if (end.classId == orphanClassId) {
      // The end's orphan goes into the junction found there.
      auto keeper = InterfacePtr<ISimpleJunctionAccess>::ConstructQuery(other.Get());
      if (!keeper) return E_NOINTERFACE;
      LONG keeperEid = 0;
      // The surviving junction here is not the one at the edge's end, so its EID has to be asked
      // for; in the case above end.eid already is the keeper's.
      if (FAILED(hr = keeper->JunctionEID(&keeperEid))) return hr;
      if (FAILED(hr = network->AbsorbJunction(keeper.Get(), keeperEid, end.feature.Get()))) return hr;
      if (FAILED(hr = elements_local::StoreExisting(other.Get()))) return hr;
    }
  }
  // The loop normally ends with the enumerator's S_FALSE, which becomes S_OK here. A failing Next
  // is passed on.
  return FAILED(hr) ? hr : S_OK;
}

// The end's EID comes from the logical network again, so a junction that took over the end during
// the merge pass is the one connected and stored. The edge row itself is left to Connect, which
// stores it after both ends.
HRESULT SimpleEdgeFeature::ReconnectEnd(bool fromEnd) {
  InterfacePtr<IGeometricNetworkAccess> network;
  HRESULT hr = GeometricNetwork(network.Reset());
  if (FAILED(hr)) return hr;
  EndJunctionAt end;
  if (FAILED(hr = ReadEndJunction(network.Get(), fromEnd, &end))) return hr;
  auto junction = InterfacePtr<ISimpleJunctionAccess>::ConstructQuery(end.feature.Get());
  if (!junction) return E_NOINTERFACE;
  if (FAILED(hr = network->ConnectJunction(junction.Get(), end.eid, end.location.Get(), VARIANT_TRUE))) return hr;
  return elements_local::StoreExisting(end.feature.Get());
}

// ---- Disconnecting.

HRESULT SimpleEdgeFeature::Disconnect() {
  HRESULT hr = CheckDisconnect();
  if (FAILED(hr)) return hr;
  InterfacePtr<IUnknown> logical;
  LONG edgeEid = 0;
  hr = FirstEdgeElement(&logical, &edgeEid);
  if (FAILED(hr)) return hr;
  // A feature without an edge element answers S_FALSE, which the FAILED test above lets through,
  // so it is turned into a failure here.
  if (hr != S_OK) return E_FAIL;
  auto edit = InterfacePtr<ILogicalNetworkEdit>::ConstructQuery(logical.Get());
  if (!edit) return E_NOINTERFACE;
  LONG fromEid = 0, toEid = 0;
  if (FAILED(hr = edit->EdgeJunctions(edgeEid, &fromEid, &toEid))) return hr;
  VARIANT_BOOL detachFrom = VARIANT_FALSE, detachTo = VARIANT_FALSE;
  // Both decisions are made before DetachElementEnds deletes the element, because ShouldDetachEnd
  // counts the edges at the junction and expects this edge among them. After the deletion, a
  // junction used by this edge alone would count 0 and be detached instead of kept.
  if (FAILED(hr = ShouldDetachEnd(logical.Get(), fromEid, &detachFrom))) return hr;
  if (FAILED(hr = ShouldDetachEnd(logical.Get(), toEid, &detachTo))) return hr;
  return DetachElementEnds(edgeEid, fromEid, toEid, detachFrom, detachTo);
}

// An end carrying only this edge stays; an end shared with other features is detached, except where
// a complex edge passes through the junction (two of its elements there): the complex edge detaches
// itself instead and this end stays.
HRESULT SimpleEdgeFeature::ShouldDetachEnd(IUnknown* logical, LONG junctionEid, VARIANT_BOOL* detach) {
  *detach = VARIANT_TRUE;
  auto topology = InterfacePtr<ILogicalNetworkTopology>::ConstructQuery(logical);
  auto elements = InterfacePtr<ILogicalNetwork>::ConstructQuery(logical);
  if (!topology || !elements) return E_NOINTERFACE;
  LONG count = 0;
  HRESULT hr = topology->JunctionEdgeCount(junctionEid, &count);
  if (FAILED(hr)) return hr;
  // The single edge at the junction is taken to be this one, so nothing else depends on the
  // junction and the edge can keep it.
  if (count == 1) {
    *detach = VARIANT_FALSE;
    return S_OK;
  }
  if (count <= 0) return S_OK;
  // JunctionEdges fills both arrays with `count` entries; the second is required by the call but
  // not read.
  std::vector<LONG> edges(count);
  std::vector<SHORT> unused(count);
  if (FAILED(hr = topology->JunctionEdges(junctionEid, count, edges.data(), unused.data()))) return hr;
  Identity own;
  if (FAILED(hr = OwnIdentity(&own))) return hr;
  bool ownSeen = false;
  LONG otherClassId = 0, otherOid = -1;
  bool otherSeen = false;
  // With elements own, A, A at the junction, the first A is remembered and the second matches it.
  // If A is a complex edge, A is detached and this end stays. With own, A, B nothing matches, the
  // loop runs out and this end is detached.
  for (LONG edge : edges) {
    LONG classId = 0, oid = 0, subId = 0;
    if (FAILED(hr = elements->ElementOwner(edge, elements_local::kEdgeElement, &classId, &oid, &subId))) return hr;
    if (classId == own.classId && oid == own.oid) {
      if (ownSeen) return S_OK;  // both ends of this edge meet here
      ownSeen = true;
      continue;
    }
    if (!otherSeen) {
      otherSeen = true;
      otherClassId = classId;
      otherOid = oid;
      continue;
    }
    if (classId != otherClassId || oid != otherOid) continue;
    // A second element of the same other feature: a complex edge passing through detaches there.
    InterfacePtr<IGeometricNetworkAccess> network;
    InterfacePtr<IFeatureRow> other;
    if (FAILED(hr = GeometricNetwork(network.Reset()))) return hr;
    if (FAILED(hr = network_feature_helpers::OpenMemberFeature(network.Get(), classId, oid, &other))) return hr;
    // Two elements of a feature that is not a complex edge do not count as passing through, so
    // *detach keeps its initial VARIANT_TRUE.
    if (!InterfacePtr<IComplexEdgeAccess>::ConstructQuery(other.Get())) return S_OK;
    *detach = VARIANT_FALSE;
    auto guard = InterfacePtr<INetworkFeatureGuard>::ConstructQuery(other.Get());
    auto edgeAccess = InterfacePtr<IEdgeFeatureAccess>::ConstructQuery(other.Get());
    if (!guard || !edgeAccess) return E_NOINTERFACE;
    // The complex edge must agree before it is changed. A refusal fails the whole Disconnect while
    // this edge's own element is still in place.
    if (FAILED(hr = guard->CheckEdgeUse())) return hr;
    // The complex edge's result becomes this method's result, so if it cannot detach itself,
    // Disconnect stops before re-creating this edge's element.
    return edgeAccess->DetachAtJunction(edge, junctionEid);
  }
  return S_OK;
}

// ---- Element lists.

HRESULT SimpleEdgeFeature::EdgeElementsFor(ILogicalNetworkSubElements* source, LONG userClassId, LONG userId,
                                           IEnumNetworkEID** eids) {
  if (!eids) return E_POINTER;
  *eids = nullptr;
  if (!source) return E_POINTER;
  LONG unused = 0;
  InterfacePtr<IEnumNetworkEID> ordered;
  HRESULT hr = source->OrderedEdges(userClassId, userId, ordered.Reset(), &unused);
  // kNoChainOrder alone leads to the fallback below. Any other result, success or failure, goes
  // back unchanged together with whatever list the source supplied.
  if (hr != kNoChainOrder) {
    *eids = ordered.Detach();
    return hr;
  }
  LONG edgeEid = 0;
  if (FAILED(hr = OwnEdgeOf(source, userClassId, userId, &edgeEid))) return hr;
  return elements_local::HandOutList(elements_local::kEdgeElement, {edgeEid}, eids);
}

// Works like EdgeElementsFor, but the fallback needs one step more: it finds the feature's edge
// element first and then asks for the junctions at its two ends.
HRESULT SimpleEdgeFeature::OrderedJunctionEIDs(ILogicalNetworkSubElements* source, LONG userClassId, LONG userId,
                                               IEnumNetworkEID** eids) {
  if (!eids) return E_POINTER;
  *eids = nullptr;
  if (!source) return E_POINTER;
  LONG unused = 0;
  InterfacePtr<IEnumNetworkEID> ordered;
  HRESULT hr = source->OrderedJunctions(userClassId, userId, ordered.Reset(), &unused);
  if (hr != kNoChainOrder) {
    *eids = ordered.Detach();
    return hr;
  }
  LONG edgeEid = 0;
  if (FAILED(hr = OwnEdgeOf(source, userClassId, userId, &edgeEid))) return hr;
  // The topology is queried from `source` itself, so the ends are read from the same logical
  // network that listed the edge.
  auto topology = InterfacePtr<ILogicalNetworkTopology>::ConstructQuery(source);
  if (!topology) return E_NOINTERFACE;
  LONG fromEid = 0, toEid = 0;
  if (FAILED(hr = topology->EdgeEnds(edgeEid, &fromEid, &toEid))) return hr;
  // The from end must come first, as callers are promised that order; both entries are typed as
  // junction elements, not edges.
  return elements_local::HandOutList(elements_local::kJunctionElement, {fromEid, toEid}, eids);
}

// The first edge element of (userClassId, userId) as `source` lists it (0 when none).
HRESULT SimpleEdgeFeature::OwnEdgeOf(ILogicalNetworkSubElements* source, LONG userClassId, LONG userId, LONG* edgeEid) {
  *edgeEid = 0;
  InterfacePtr<IGeometricNetworkAccess> network;
  HRESULT hr = GeometricNetwork(network.Reset());
  if (FAILED(hr)) return hr;
  auto elements = InterfacePtr<ILogicalNetwork>::ConstructQuery(source);
  if (!elements) return E_NOINTERFACE;
  InterfacePtr<IEnumNetworkEID> list;
  // The IDs are the caller's, not this row's own, so the list belongs to the user feature that was
  // asked about.
  if (FAILED(hr = elements->FeatureElements(userClassId, userId, elements_local::kEdgeElement, list.Reset()))) return hr;
  // Rewinding makes the Next below return the first element of the list, wherever the enumerator
  // stood when it was handed out.
  if (FAILED(hr = list->Reset())) return hr;
  list->Next(edgeEid);  // whatever it answers: no element leaves 0
  return S_OK;
}
