// ComplexEdgeFeature: its elements as a whole. Creating the first element between the junctions at
// the end points (orphan junctions for free ends), connecting (the edge's junctions merged with the
// simple junctions found at their places, then reconnected, then the interior junctions attached),
// and disconnecting (every element replaced by one from end to end, shared ends moved onto new
// orphan junctions).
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
#include "network/complex_edge_feature.h"
#include "network/network_feature_helpers.h"

namespace complex_edge_feature_maintenance_local {

// The EID lookups in these methods take the element type beside the EID. A junction EID goes with
// kJunctionElement and an edge EID with kEdgeElement.
constexpr LONG kJunctionElement = 1;
constexpr LONG kEdgeElement = 2;
// The feature type MergeAt searches for, so complex junctions at the same place are not asked for
// as merge partners.
constexpr LONG kSimpleJunctionType = 7;
// The mode Disconnect passes to ProcessTransformGroup when it hands over the collected features.
constexpr LONG kStoreMode = 4;

using network_feature_helpers::EndPoints;

// A new typed edge description of (classId, userId, subId).
HRESULT DescribeEdge(LONG classId, LONG userId, LONG subId, InterfacePtr<INetworkElementUserIds>* ids) {
  // The element type is fixed to an edge, so the three IDs are the caller's whole choice.
  // CreateElements passes subId 0 for the first element, and Disconnect passes one above the base
  // it read from the old elements.
  InterfacePtr<INetworkElementDescriptor> descriptor;
  HRESULT hr = descriptor.CreateInstance(CLSID_NetworkElementDescriptor, nullptr, CLSCTX_ALL);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = descriptor->SetUserClassID(classId)) || FAILED(hr = descriptor->SetUserID(userId)) ||
      FAILED(hr = descriptor->SetUserSubID(subId)) || FAILED(hr = descriptor->SetElementType(kEdgeElement)))
    return hr;
  return ids->QueryFrom(descriptor.Get());
}

using network_feature_helpers::StoreExisting;

// The user IDs of `feature`.
HRESULT IdsOf(IFeatureRow* feature, LONG* classId, LONG* oid) {
  return network_feature_helpers::FeatureIds(feature, classId, oid);
}

// The feature `oid` of member class `classId` of `network`.
HRESULT OpenMember(IGeometricNetworkAccess* network, LONG classId, LONG oid, InterfacePtr<IFeatureRow>* feature) {
  return network_feature_helpers::OpenMemberFeature(network, classId, oid, feature);
}

using network_feature_helpers::OrphanClassId;

// The EIDs `list` hands out, from its start.
HRESULT ReadAll(IEnumNetworkEID* list, std::vector<LONG>* eids) {
  return network_feature_helpers::ReadEids(list, eids);
}

// A junction of the chain as read afresh: its element, owner, feature and point.
struct ChainJunction {
  LONG eid = 0;
  LONG classId = 0;
  LONG oid = -1;
  InterfacePtr<IFeatureRow> feature;
  InterfacePtr<IImportedGeometry> point;
};

// Resolves an EID in two steps: the logical network names the owning class, row and sub ID, then
// the row is opened and asked for the geometry of that sub ID. The sub ID is used up here and not
// kept in the struct, because the later passes work with the EID and the feature.
HRESULT ReadChainJunction(IGeometricNetworkAccess* network, ILogicalNetwork* elements, LONG eid, ChainJunction* junction) {
  junction->eid = eid;
  LONG subId = 0;
  HRESULT hr = elements->ElementOwner(eid, kJunctionElement, &junction->classId, &junction->oid, &subId);
  if (FAILED(hr) || FAILED(hr = OpenMember(network, junction->classId, junction->oid, &junction->feature))) return hr;
  auto access = InterfacePtr<IJunctionFeatureAccess>::ConstructQuery(junction->feature.Get());
  if (!access) return E_NOINTERFACE;
  return access->JunctionGeometry(subId, junction->point.Reset());
}

// The first pass of Connect at one junction of the chain: an orphan found at its place goes into it;
// an orphan of the chain goes into the simple junction found at its place.
HRESULT MergeAt(IGeometricNetworkAccess* network, const ChainJunction& junction) {
  // The search is by place, not by connectivity, so it can return junctions the chain does not yet
  // know as well as the chain's own junction.
  InterfacePtr<IFeatureEnumerator> found;
  HRESULT hr = network->FindNetworkFeaturesAt(junction.point.Get(), kSimpleJunctionType, found.Reset());
  if (FAILED(hr)) return hr;
  LONG orphanClassId = 0;
  if (FAILED(hr = OrphanClassId(network, &orphanClassId))) return hr;
  InterfacePtr<IFeatureRow> other;
  // Next's result stays in hr when the loop ends. The return after the loop can therefore tell a
  // failed enumeration from one that simply ran out, which becomes S_OK.
  while ((hr = found->Next(other.Reset())) == S_OK && other) {
    LONG classId = 0, oid = -1;
    if (FAILED(hr = IdsOf(other.Get(), &classId, &oid))) return hr;
    // The chain's own junction lies at its own point and can turn up in the search. Without this
    // test an orphan junction would be absorbed into itself.
    if (classId == junction.classId && oid == junction.oid) continue;
    // The found feature's class is tested first, so when both junctions are orphans the chain's
    // one survives and its EID stays valid. When neither is an orphan, neither branch runs and
    // both junctions stay as they are.
    if (classId == orphanClassId) {
      // The survivor must offer ISimpleJunctionAccess. A chain junction without it that meets an
      // orphan ends Connect with E_NOINTERFACE.
      auto keeper = InterfacePtr<ISimpleJunctionAccess>::ConstructQuery(junction.feature.Get());
      if (!keeper) return E_NOINTERFACE;
      if (FAILED(hr = network->AbsorbJunction(keeper.Get(), junction.eid, other.Get()))) return hr;
      if (FAILED(hr = StoreExisting(junction.feature.Get()))) return hr;
    } else if (junction.classId == orphanClassId) {
      auto keeper = InterfacePtr<ISimpleJunctionAccess>::ConstructQuery(other.Get());
      if (!keeper) return E_NOINTERFACE;
      // Here the survivor is the found junction, so its EID has to be asked from it; junction.eid
      // belongs to the orphan being absorbed.
      LONG keeperEid = 0;
      if (FAILED(hr = keeper->JunctionEID(&keeperEid))) return hr;
      if (FAILED(hr = network->AbsorbJunction(keeper.Get(), keeperEid, junction.feature.Get()))) return hr;
      if (FAILED(hr = StoreExisting(other.Get()))) return hr;
    }
  }
  return FAILED(hr) ? hr : S_OK;
}

// The second pass of Connect at one junction: a simple junction is connected at its point and
// stored; a complex junction is left as it is.
HRESULT ReconnectAt(IGeometricNetworkAccess* network, const ChainJunction& junction) {
  // A missing ISimpleJunctionAccess is how a complex junction is recognised here, so it counts as
  // success and not as an error.
  auto simple = InterfacePtr<ISimpleJunctionAccess>::ConstructQuery(junction.feature.Get());
  if (!simple) return S_OK;
  const HRESULT hr = network->ConnectJunction(simple.Get(), junction.eid, junction.point.Get(), VARIANT_TRUE);
  return FAILED(hr) ? hr : StoreExisting(junction.feature.Get());
}

}  // namespace complex_edge_feature_maintenance_local

namespace maintenance_local = complex_edge_feature_maintenance_local;

// ---- Creating the first element.

HRESULT ComplexEdgeFeature::CreateElements(IEnumNetworkEID** eids) {
  // Builds the feature's first edge element in dependency order: check the shape, find or make a
  // junction at both ends, add the edge between them, then hand back a list holding its EID.
  // AddEdge takes junction EIDs, so both ends must exist before it is called.
  if (!eids) return E_POINTER;
  *eids = nullptr;
  InterfacePtr<IImportedGeometry> shape;
  HRESULT hr = Shape(shape.Reset());
  if (FAILED(hr)) return hr;
  // A missing shape and an empty one are reported with different error codes, so the two tests
  // must stay separate. The null test also has to come first, since IsEmpty is called on the
  // shape.
  if (!shape) return ReportError(kFeatureWithoutGeometry, &IID_IFeatureRow, nullptr);
  VARIANT_BOOL empty = VARIANT_FALSE;
  if (FAILED(hr = shape->IsEmpty(&empty))) return hr;
  if (empty) return ReportError(kFeatureEmptyGeometry, &IID_IFeatureRow, nullptr);

  InterfacePtr<IGeometricNetworkAccess> network;
  InterfacePtr<IUnknown> logical;
  if (FAILED(hr = GeometricNetwork(network.Reset())) || FAILED(hr = network->GetLogicalNetwork(logical.Reset())))
    return hr;
  InterfacePtr<IImportedGeometry> from, to;
  if (FAILED(hr = maintenance_local::EndPoints(shape.Get(), &from, &to))) return hr;
  // An EID below 1 after FindEndJunctions means that no junction was found at that end. With
  // fromEid 0 and toEid 57, one orphan is created at the from point and junction 57 is used as it
  // is.
  LONG fromEid = 0, toEid = 0;
  if (FAILED(hr = FindEndJunctions(network.Get(), logical.Get(), from.Get(), to.Get(), &fromEid, &toEid))) return hr;
  if (fromEid < 1 && FAILED(hr = network->CreateOrphanJunction(from.Get(), &fromEid, nullptr))) return hr;
  if (toEid < 1 && FAILED(hr = network->CreateOrphanJunction(to.Get(), &toEid, nullptr))) return hr;

  LONG classId = 0, oid = -1;
  if (FAILED(hr = FeatureClassId(&classId)) || FAILED(hr = OID(&oid))) return hr;
  InterfacePtr<INetworkElementUserIds> ids;
  if (FAILED(hr = maintenance_local::DescribeEdge(classId, oid, 0, &ids))) return hr;
  auto edit = InterfacePtr<ILogicalNetworkEdit>::ConstructQuery(logical.Get());
  if (!edit) return E_NOINTERFACE;
  LONG edgeEid = 0;
  if (FAILED(hr = edit->AddEdge(ids.Get(), fromEid, toEid, &edgeEid))) return hr;
  // Called once the element exists, here as in Disconnect, because a newly added edge element
  // still needs its network attributes.
  MarkNetworkAttributesPending();

  InterfacePtr<INetworkEIDListBuilder> list;
  if (FAILED(hr = list.CreateInstance(CLSID_NetworkEIDList, nullptr, CLSCTX_ALL)) ||
      FAILED(hr = list->SetElementType(maintenance_local::kEdgeElement)) || FAILED(hr = list->Add(edgeEid)))
    return hr;
  // The query takes a reference for the caller, so the list outlives the local builder pointer.
  list->QueryInterface(IID_IEnumNetworkEID, reinterpret_cast<void**>(eids));
  return S_OK;
}

// ---- Connecting.

HRESULT ComplexEdgeFeature::Connect() {
  // Runs two full passes over the chain, merging first and reconnecting second, and attaches the
  // interior junctions after that. The order matters because reconnecting uses the EIDs and points
  // of the junctions that survived the merge. For a chain of three junctions whose count does not
  // change, this makes six calls of ReadChainJunction. The first failure stops the work, and
  // earlier merges are not undone here.
  InterfacePtr<IGeometricNetworkAccess> network;
  HRESULT hr = GeometricNetwork(network.Reset());
  if (FAILED(hr)) return hr;
  // The first pass may replace junctions of the chain, so the second reads the chain again.
  for (const bool merging : {true, false}) {
    std::vector<LONG> chain;
    InterfacePtr<IUnknown> logical;
    if (FAILED(hr = ChainJunctionEids(&logical, &chain))) return hr;
    auto elements = InterfacePtr<ILogicalNetwork>::ConstructQuery(logical.Get());
    if (!elements) return E_NOINTERFACE;
    for (LONG eid : chain) {
      maintenance_local::ChainJunction junction;
      // Junctions are opened one at a time, just before they are handled, so each step works on
      // the feature that owns the EID at that moment.
      if (FAILED(hr = maintenance_local::ReadChainJunction(network.Get(), elements.Get(), eid, &junction))) return hr;
      hr = merging ? maintenance_local::MergeAt(network.Get(), junction)
                   : maintenance_local::ReconnectAt(network.Get(), junction);
      if (FAILED(hr)) return hr;
    }
  }
  if (FAILED(hr = AttachInteriorJunctions())) return hr;
  // The edge's own row is stored last, after its junctions have been merged, reconnected and
  // attached.
  return StoreExistingRow();
}

// Returns the logical network along with the EIDs, so the caller looks the EIDs up in the same
// network they came from. The EIDs come in the order OrderedJunctionEIDs gives, which is stored or
// computed from the line.
HRESULT ComplexEdgeFeature::ChainJunctionEids(InterfacePtr<IUnknown>* logical, std::vector<LONG>* chain) {
  LONG classId = 0, oid = -1;
  HRESULT hr = LogicalNetwork(logical);
  if (FAILED(hr) || FAILED(hr = FeatureClassId(&classId)) || FAILED(hr = OID(&oid))) return hr;
  auto source = InterfacePtr<ILogicalNetworkSubElements>::ConstructQuery(logical->Get());
  if (!source) return E_NOINTERFACE;
  InterfacePtr<IEnumNetworkEID> ordered;
  if (FAILED(hr = OrderedJunctionEIDs(source.Get(), classId, oid, ordered.Reset()))) return hr;
  return maintenance_local::ReadAll(ordered.Get(), chain);
}

// ---- Disconnecting.

HRESULT ComplexEdgeFeature::Disconnect() {
  // The check comes before anything is changed, so a refused disconnect leaves the network as it
  // was.
  HRESULT hr = CheckDisconnect();
  if (FAILED(hr)) return hr;
  InterfacePtr<IGeometricNetworkAccess> network;
  InterfacePtr<IUnknown> logical;
  LONG classId = 0, oid = -1;
  if (FAILED(hr = GeometricNetwork(network.Reset())) || FAILED(hr = network->GetLogicalNetwork(logical.Reset())) ||
      FAILED(hr = FeatureClassId(&classId)) || FAILED(hr = OID(&oid)))
    return hr;
  auto elements = InterfacePtr<ILogicalNetwork>::ConstructQuery(logical.Get());
  auto edit = InterfacePtr<ILogicalNetworkEdit>::ConstructQuery(logical.Get());
  auto subElements = InterfacePtr<ILogicalNetworkSubElements>::ConstructQuery(logical.Get());
  if (!elements || !edit || !subElements) return E_NOINTERFACE;

  // Index 0 is the from end and index 1 the to end, in ends, detach and points alike. Both EIDs
  // are read now because finding them needs the edge elements that are deleted further down.
  LONG ends[2] = {0, 0};
  if (FAILED(hr = FromEndEID(&ends[0])) || FAILED(hr = ToEndEID(&ends[1]))) return hr;
  // The chain is replaced by a single edge from end to end, which cannot be built when both ends
  // are the same junction.
  if (ends[0] == ends[1]) return ReportError(kEdgeSameEndJunctions, &IID_INetworkFeatureAccess, nullptr);

  InterfacePtr<IUnknown> group;
  if (FAILED(hr = group.CreateInstance(CLSID_TransformGroup, nullptr, CLSCTX_ALL))) return hr;
  auto transforms = InterfacePtr<ITransformGroupAccess>::ConstructQuery(group.Get());
  if (!transforms) return E_NOINTERFACE;
  VARIANT_BOOL detach[2] = {VARIANT_TRUE, VARIANT_TRUE};
  // Both ends are judged while this edge's elements are still in place, because EndJunctionKeep
  // counts them among the edges at the junction. The call can also change another edge, so it is
  // more than a query.
  for (int end = 0; end < 2; ++end)
    if (FAILED(hr = EndJunctionKeep(logical.Get(), ends[end], &detach[end]))) return hr;

  InterfacePtr<IEnumNetworkEID> list;
  std::vector<LONG> edges;
  if (FAILED(hr = elements->FeatureElements(classId, oid, maintenance_local::kEdgeElement, list.Reset())) ||
      FAILED(hr = maintenance_local::ReadAll(list.Get(), &edges)))
    return hr;
  // The sub ID base is read through the first element, so an empty list cannot go on.
  if (edges.empty()) return E_FAIL;
  // Has to be read before the deletion, since the lookup goes through an element that is about to
  // disappear. The replacement edge is then described with base + 1; a base of 4 gives sub ID 5.
  LONG base = 0;
  if (FAILED(hr = subElements->SubIdBase(edges.front(), classId, oid, &base))) return hr;
  if (FAILED(hr = DeleteElementsIntoGroup(network.Get(), logical.Get(), edges, transforms.Get()))) return hr;

  InterfacePtr<IImportedGeometry> shape, points[2];
  if (FAILED(hr = Shape(shape.Reset())) || FAILED(hr = maintenance_local::EndPoints(shape.Get(), &points[0], &points[1])))
    return hr;
  // A shared end gets a new orphan at the line's end point, and its EID overwrites the old one in
  // ends. An end that is kept retains its EID, so AddEdge below needs no case distinction.
  for (int end = 0; end < 2; ++end)
    if (detach[end] && FAILED(hr = network->CreateOrphanJunction(points[end].Get(), &ends[end], nullptr))) return hr;
  InterfacePtr<INetworkElementUserIds> ids;
  LONG added = 0;
  if (FAILED(hr = maintenance_local::DescribeEdge(classId, oid, base + 1, &ids)) ||
      FAILED(hr = edit->AddEdge(ids.Get(), ends[0], ends[1], &added)))
    return hr;
  MarkNetworkAttributesPending();
  // This feature joins the junctions already collected by DeleteElementsIntoGroup, so that one
  // ProcessTransformGroup call handles the edge together with its former neighbours.
  if (FAILED(hr = transforms->Add(classId, oid, Self().Get()))) return hr;
  auto maintenance = InterfacePtr<INetworkMaintenance>::ConstructQuery(network.Get());
  if (!maintenance) return E_NOINTERFACE;
  return maintenance->ProcessTransformGroup(group.Get(), maintenance_local::kStoreMode, nullptr);
}

// Collects the junction features at both ends of the given edges into the group and deletes the
// edges one by one. The junctions must be read before the deletion, because EdgeJunctions needs
// the edge. A junction between two of the edges is passed to the group twice: for edges J1-J2 and
// J2-J3 the calls are J1, J2, J2, J3.
HRESULT ComplexEdgeFeature::DeleteElementsIntoGroup(IGeometricNetworkAccess* network, IUnknown* logical,
                                                    const std::vector<LONG>& edges, ITransformGroupAccess* group) {
  auto elements = InterfacePtr<ILogicalNetwork>::ConstructQuery(logical);
  auto edit = InterfacePtr<ILogicalNetworkEdit>::ConstructQuery(logical);
  if (!elements || !edit) return E_NOINTERFACE;
  for (LONG edge : edges) {
    LONG ends[2] = {0, 0};
    HRESULT hr = edit->EdgeJunctions(edge, &ends[0], &ends[1]);
    if (FAILED(hr)) return hr;
    for (LONG end : ends) {
      LONG classId = 0, oid = -1, subId = 0;
      InterfacePtr<IFeatureRow> junction;
      if (FAILED(hr = elements->ElementOwner(end, maintenance_local::kJunctionElement, &classId, &oid, &subId)) ||
          FAILED(hr = maintenance_local::OpenMember(network, classId, oid, &junction)) ||
          FAILED(hr = group->Add(classId, oid, junction.Get())))
        return hr;
    }
    if (FAILED(hr = edit->DeleteElement(edge, maintenance_local::kEdgeElement))) return hr;
  }
  return S_OK;
}

// A junction carrying only this edge stays the edge's; any other count other than three is left
// behind. At three edges the junction stays only when it merely splits another complex edge (two
// elements of that one edge): that edge's two elements there become one.
HRESULT ComplexEdgeFeature::EndJunctionKeep(IUnknown* logical, LONG junctionEid, VARIANT_BOOL* detach) {
  // The out value says whether the end must move to a new orphan: true means leave the junction
  // behind, false means keep it. It starts as true, so the plain S_OK returns below mean detach.
  if (!detach) return E_POINTER;
  *detach = VARIANT_TRUE;
  auto topology = InterfacePtr<ILogicalNetworkTopology>::ConstructQuery(logical);
  auto elements = InterfacePtr<ILogicalNetwork>::ConstructQuery(logical);
  if (!topology || !elements) return E_NOINTERFACE;
  LONG classIdOwn = 0, oidOwn = -1;
  HRESULT hr = FeatureClassId(&classIdOwn);
  if (FAILED(hr) || FAILED(hr = OID(&oidOwn))) return hr;
  LONG count = 0;
  if (FAILED(hr = topology->JunctionEdgeCount(junctionEid, &count))) return hr;
  if (count == 1) {
    *detach = VARIANT_FALSE;
    return S_OK;
  }
  if (count != 3) return S_OK;
  // JunctionEdges fills caller-supplied arrays, so both are sized to the count just read, which is
  // three at this point.
  std::vector<LONG> edges(count);
  std::vector<SHORT> unused(count);
  if (FAILED(hr = topology->JunctionEdges(junctionEid, count, edges.data(), unused.data()))) return hr;
  // Sorts the three edges by owner. Owners own, B, B keep the junction, provided B is a complex
  // edge; own, B, C run through the loop and detach; a second element of this edge detaches at
  // once.
  bool ownSeen = false, otherSeen = false;
  LONG otherClassId = 0, otherOid = -1;
  for (LONG edge : edges) {
    LONG classId = 0, oid = -1, subId = 0;
    if (FAILED(hr = elements->ElementOwner(edge, maintenance_local::kEdgeElement, &classId, &oid, &subId))) return hr;
    if (classId == classIdOwn && oid == oidOwn) {
      if (ownSeen) return S_OK;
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
    InterfacePtr<IGeometricNetworkAccess> network;
    InterfacePtr<IFeatureRow> other;
    if (FAILED(hr = GeometricNetwork(network.Reset())) ||
        FAILED(hr = maintenance_local::OpenMember(network.Get(), classId, oid, &other)))
      return hr;
    // Two elements of one feature are not enough: if that feature is no complex edge, its elements
    // cannot be joined here and the junction is left behind.
    if (!InterfacePtr<IComplexEdgeAccess>::ConstructQuery(other.Get())) return S_OK;
    *detach = VARIANT_FALSE;
    auto guard = InterfacePtr<INetworkFeatureGuard>::ConstructQuery(other.Get());
    auto edgeAccess = InterfacePtr<IEdgeFeatureAccess>::ConstructQuery(other.Get());
    if (!guard || !edgeAccess) return E_NOINTERFACE;
    // The other edge is about to be changed, so its own guard is asked first. A refusal fails the
    // whole Disconnect, which has not yet deleted its elements.
    if (FAILED(hr = guard->CheckEdgeUse())) return hr;
    return edgeAccess->DetachAtJunction(edge, junctionEid);
  }
  return S_OK;
}
