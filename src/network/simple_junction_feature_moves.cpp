// SimpleJunctionFeature: a junction that moves (its element re-placed, the edge features at it
// following), a changed junction stored with everything it moved, and a junction disconnected from
// its edges onto a new orphan junction.
//
// A stored junction whose shape changed re-places its element at the new point when it is stored (a
// junction met there merges as on adding), each other edge feature at it follows
// (IEdgeFeatureAccess::FollowJunctionMove, once per feature), and the network stores what moved
// through a transform group in store mode. The junction's row observer, when it has one, is handed
// to each following edge first (a null one is not handed on). Disconnect gives the junction's edges
// to a new orphan junction at its place (a simple edge has only its end on this junction replaced).
// The ancillary role lives in the field the logical network names for the class ("AncillaryRole"
// when it names none). A network feature's IRowAuxiliary::SetShapeObserver makes the observer its
// network's change observer first.
#include <algorithm>
#include <utility>
#include <vector>

#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "geometry/affine_transformation.h"
#include "geometry/geometry.h"
#include "geometry/spatial_reference.h"
#include "geometry/transform.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "logicalnet/logical_network.h"
#include "logicalnet/logical_network_elements.h"
#include "network/junction_edges.h"
#include "network/simple_junction_feature.h"
#include "wendle/duplicable.h"
#include "wendle/object_set.h"

namespace simple_junction_moves_detail {

constexpr LONG kJunctionElement = 1;
constexpr LONG kEdgeElement = 2;

// The (object ID, class ID) of each edge element of `edges`.
HRESULT EdgeOwners(ILogicalNetwork* elements, const std::vector<LONG>& edges,
                   std::vector<std::pair<LONG, LONG>>* owners) {
  for (LONG edge : edges) {
    LONG classId = 0, oid = 0, subId = 0;
    const HRESULT hr = elements->ElementOwner(edge, kEdgeElement, &classId, &oid, &subId);
    if (FAILED(hr)) return hr;
    owners->emplace_back(oid, classId);
  }
  return S_OK;
}

// The feature `pair` (object ID, class ID) of one of the network's member classes.
HRESULT MemberFeature(IGeometricNetworkAccess* network, std::pair<LONG, LONG> pair, IFeatureRow** feature) {
  auto container = InterfacePtr<IClassContainer>::ConstructQuery(network);
  if (!container) return E_NOINTERFACE;
  InterfacePtr<IGeometryClass> featureClass;
  const HRESULT hr = container->ClassByID(pair.second, featureClass.Reset());
  return FAILED(hr) ? hr : featureClass->GetFeature(pair.first, feature);
}

}  // namespace simple_junction_moves_detail

namespace junction_moves = simple_junction_moves_detail;

HRESULT SimpleJunctionFeature::MoveWithConnectedEdges(IUnknown* referenceFeature, IUnknown* transformation,
                                                      IObjectSet* moved, IUnknown* group) {
  return MoveJunction(referenceFeature, transformation, moved, group, false);
}

HRESULT SimpleJunctionFeature::MoveJunction(IUnknown* referenceFeature, IUnknown* transformation, IObjectSet* moved,
                                            IUnknown* group, bool junctionOnly) {
  auto change = Inner<IShapeChangeInfo>();
  if (!change) return E_NOINTERFACE;
  InterfacePtr<IImportedGeometry> baseline;
  HRESULT hr = change->GetBaselineShape(baseline.Reset());
  if (FAILED(hr)) return hr;
  if (!baseline) return E_FAIL;
  LONG classId = 0, oid = -1, eid = 0;
  InterfacePtr<IGeometricNetworkAccess> network;
  InterfacePtr<IUnknown> logical;
  hr = FeatureClassId(&classId);
  if (SUCCEEDED(hr)) hr = OID(&oid);
  if (SUCCEEDED(hr)) hr = GeometricNetwork(network.Reset());
  if (SUCCEEDED(hr)) hr = JunctionElementId(&logical, &eid);
  if (FAILED(hr)) return hr;
  if (eid < 1) return ReportError(kNetworkFeatureNoElement, &IID_INetworkFeatureAccess, nullptr);
  auto elements = InterfacePtr<ILogicalNetwork>::ConstructQuery(logical.Get());
  auto topology = InterfacePtr<ILogicalNetworkTopology>::ConstructQuery(logical.Get());
  if (!elements || !topology) return E_NOINTERFACE;
  VARIANT_BOOL exists = VARIANT_FALSE;
  hr = elements->ElementExists(eid, junction_moves::kJunctionElement, &exists);
  if (FAILED(hr)) return hr;
  if (!exists) return ReportError(kInconsistentElements, &IID_INetworkFeatureAccess, nullptr);
  std::vector<LONG> edges;
  std::vector<std::pair<LONG, LONG>> owners;
  std::pair<LONG, LONG> reference{oid, classId};
  hr = JunctionEdgesOf(topology.Get(), eid, IID_INetworkFeatureAccess, &edges);
  if (SUCCEEDED(hr) && !transformation) hr = ReferencePair(referenceFeature, &reference);
  if (SUCCEEDED(hr)) hr = junction_moves::EdgeOwners(elements.Get(), edges, &owners);
  InterfacePtr<IImportedGeometry> placed;
  if (SUCCEEDED(hr)) hr = PlaceMovedShape(transformation, &placed);
  if (FAILED(hr)) return hr;
  auto self = static_cast<ISimpleJunctionAccess*>(this);
  if (transformation || InterfacePtr<ISimpleJunctionAccess>::ConstructQuery(referenceFeature)) {
    hr = network->ConnectJunction(self, eid, placed.Get(), junctionOnly ? VARIANT_TRUE : VARIANT_FALSE);
    if (FAILED(hr) || junctionOnly) return hr;
  } else {
    hr = network->ConnectJunction(self, eid, placed.Get(), VARIANT_TRUE);
    if (FAILED(hr)) return hr;
  }
  std::vector<std::pair<LONG, LONG>> followed;
  for (const auto& owner : owners) {
    if (owner == reference || std::find(followed.begin(), followed.end(), owner) != followed.end()) continue;
    followed.push_back(owner);
    hr = MakeEdgeFollow(network.Get(), owner, baseline.Get(), placed.Get(), moved, group);
    if (FAILED(hr)) return hr;
  }
  auto transformGroup = InterfacePtr<ITransformGroupAccess>::ConstructQuery(group);
  if (!transformGroup) return E_NOINTERFACE;
  return transformGroup->Add(classId, oid, static_cast<IFeatureRow*>(this));
}

HRESULT SimpleJunctionFeature::ReferencePair(IUnknown* referenceFeature, std::pair<LONG, LONG>* pair) {
  *pair = {-1, -1};
  auto row = InterfacePtr<IFeatureRow>::ConstructQuery(referenceFeature);
  if (!row) return S_OK;
  InterfacePtr<IObjectClassSchema> schema;
  HRESULT hr = row->OID(&pair->first);
  if (SUCCEEDED(hr)) hr = row->Class(schema.Reset());
  auto featureClass = InterfacePtr<IGeometryClass>::ConstructQuery(schema.Get());
  if (SUCCEEDED(hr) && !featureClass) hr = E_NOINTERFACE;
  return FAILED(hr) ? hr : featureClass->ObjectClassID(&pair->second);
}

HRESULT SimpleJunctionFeature::PlaceMovedShape(IUnknown* transformation, InterfacePtr<IImportedGeometry>* shape) {
  InterfacePtr<IImportedGeometry> current;
  HRESULT hr = Shape(current.Reset());
  if (FAILED(hr)) return hr;
  if (!transformation) {
    *shape = current;
    return S_OK;
  }
  auto affine = InterfacePtr<IAffineTransformation>::ConstructQuery(transformation);
  if (!affine || !current) return E_INVALIDARG;
  InterfacePtr<IImportedGeometry> point;
  hr = point.CreateInstance(CLSID_PointGeometry, nullptr, CLSCTX_ALL);
  InterfacePtr<ISpatialReference> reference;
  if (SUCCEEDED(hr)) hr = current->SpatialReference(reference.Reset());
  if (SUCCEEDED(hr)) hr = point->SetSpatialReference(reference.Get());
  auto copy = InterfacePtr<IDuplicable>::ConstructQuery(point.Get());
  auto transform = InterfacePtr<IShapeTransform>::ConstructQuery(point.Get());
  if (SUCCEEDED(hr) && (!copy || !transform)) hr = E_NOINTERFACE;
  if (SUCCEEDED(hr)) hr = copy->CopyFrom(current.Get());
  if (SUCCEEDED(hr)) hr = transform->Transform(kTransformForward, affine.Get());
  if (SUCCEEDED(hr)) hr = SetShape(point.Get());
  if (FAILED(hr)) return hr;
  *shape = point;
  return S_OK;
}

// The junction's auxiliary object (when its row has one) goes to the edge first, then the edge
// reshapes itself to the junction's new point.
HRESULT SimpleJunctionFeature::MakeEdgeFollow(IGeometricNetworkAccess* network, std::pair<LONG, LONG> pair,
                                              IImportedGeometry* oldPoint, IImportedGeometry* newPoint,
                                              IObjectSet* moved, IUnknown* group) {
  InterfacePtr<IFeatureRow> edge;
  HRESULT hr = junction_moves::MemberFeature(network, pair, edge.Reset());
  if (FAILED(hr)) return hr;
  InterfacePtr<IUnknown> auxiliary;
  if (auto own = InterfacePtr<IRowAuxiliary>::ConstructQuery(static_cast<IFeatureRow*>(this));
      own && SUCCEEDED(own->GetShapeObserver(auxiliary.Reset())) && auxiliary) {
    auto edgeAuxiliary = InterfacePtr<IRowAuxiliary>::ConstructQuery(edge.Get());
    if (!edgeAuxiliary) return E_NOINTERFACE;
    hr = edgeAuxiliary->SetShapeObserver(auxiliary.Get());
    if (FAILED(hr)) return hr;
  }
  auto follower = InterfacePtr<IEdgeFeatureAccess>::ConstructQuery(edge.Get());
  if (!follower) return E_NOINTERFACE;
  return follower->FollowJunctionMove(static_cast<IJunctionFeatureAccess*>(this), oldPoint, newPoint, moved, group);
}

// A changed shape moves the junction's element and its edges; the features moved are stored
// through the network's transform group in store mode.
HRESULT SimpleJunctionFeature::StoreChangedShape() {
  auto change = Inner<IShapeChangeInfo>();
  VARIANT_BOOL changed = VARIANT_FALSE;
  if (!change || FAILED(change->ShapeChanged(&changed))) changed = VARIANT_FALSE;
  if (!changed) return StoreExistingRow();
  InterfacePtr<IUnknown> group;
  HRESULT hr = group.CreateInstance(CLSID_TransformGroup, nullptr, CLSCTX_ALL);
  if (SUCCEEDED(hr)) hr = MoveJunction(static_cast<IFeatureRow*>(this), nullptr, nullptr, group.Get(), false);
  InterfacePtr<IGeometricNetworkAccess> network;
  if (SUCCEEDED(hr)) hr = GeometricNetwork(network.Reset());
  if (FAILED(hr)) return hr;
  auto maintenance = InterfacePtr<INetworkMaintenance>::ConstructQuery(network.Get());
  return maintenance ? maintenance->ProcessTransformGroup(group.Get(), 4, nullptr) : E_NOINTERFACE;
}

// ---- Disconnect.

HRESULT SimpleJunctionFeature::Disconnect() {
  HRESULT hr = CheckDisconnect();
  InterfacePtr<IGeometricNetworkAccess> network;
  InterfacePtr<IUnknown> logical;
  LONG junction = 0;
  if (SUCCEEDED(hr)) hr = GeometricNetwork(network.Reset());
  if (SUCCEEDED(hr)) hr = JunctionElementId(&logical, &junction);
  if (FAILED(hr)) return hr;
  auto elements = InterfacePtr<ILogicalNetwork>::ConstructQuery(logical.Get());
  auto topology = InterfacePtr<ILogicalNetworkTopology>::ConstructQuery(logical.Get());
  if (!elements || !topology) return E_NOINTERFACE;
  std::vector<LONG> edges;
  hr = JunctionEdgesOf(topology.Get(), junction, IID_INetworkFeatureAccess, &edges);
  if (FAILED(hr) || edges.empty()) return hr;
  InterfacePtr<IImportedGeometry> place;
  LONG orphan = -1;
  hr = ShapeCopy(place.Reset());
  if (SUCCEEDED(hr)) hr = network->CreateOrphanJunction(place.Get(), &orphan, nullptr);
  std::vector<std::pair<LONG, LONG>> owners;
  if (SUCCEEDED(hr)) hr = junction_moves::EdgeOwners(elements.Get(), edges, &owners);
  if (FAILED(hr)) return hr;
  for (size_t k = 0; k < edges.size(); ++k) {
    if (std::find(owners.begin(), owners.begin() + k, owners[k]) != owners.begin() + k) continue;
    InterfacePtr<IFeatureRow> edge;
    LONG from = 0, to = 0;
    hr = junction_moves::MemberFeature(network.Get(), owners[k], edge.Reset());
    if (SUCCEEDED(hr)) hr = topology->EdgeEnds(edges[k], &from, &to);
    if (FAILED(hr)) return hr;
    if (from == to) return ReportError(kConnectedEdgeInvalid, &IID_INetworkFeatureAccess, nullptr);
    auto maintenance = InterfacePtr<IEdgeElementMaintenance>::ConstructQuery(edge.Get());
    if (!maintenance) return E_NOINTERFACE;
    const bool atFrom = from == junction;
    hr = InterfacePtr<IComplexEdgeAccess>::ConstructQuery(edge.Get())
             ? maintenance->ReplaceEdgeEnd(edges[k], junction, orphan)
             : maintenance->ReplaceEdgeElement(edges[k], from, to, atFrom ? VARIANT_TRUE : VARIANT_FALSE,
                                               atFrom ? VARIANT_FALSE : VARIANT_TRUE, atFrom ? orphan : -1,
                                               atFrom ? -1 : orphan);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}
