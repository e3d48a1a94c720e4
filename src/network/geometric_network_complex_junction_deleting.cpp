// GeometricNetwork: a custom complex junction leaving the logical network. The edges of other
// features at each of its connection points go to a new orphan junction there; then the feature
// goes with every junction and edge element it owns. The look-up of a connection point's place and
// junction element serves MoveJunctionEdges too.
//
// A custom complex junction in the set goes after the edges and orphans: at each connection point
// whose junction element has an edge of another feature, a new orphan junction at the point takes
// over those edges (MoveJunctionEdges with the point's index; the junction's internal edges stay,
// and the junction is not deleted by the hand-over); then the junction is deleted through its class
// with all its junction elements (a star's hub too) and internal edges. A point with only internal
// edges gets no orphan; a junction that reports no connection points is deleted all the same. A
// connection point that cannot be had answers 0x80041017, one that is no point 0x80041018 (both
// reported with IGeometricNetworkAccess; orphans made before the failure stay). AbsorbJunction
// passes index -1, so a complex junction handed to it is refused with 0x80041017.
#include <vector>

#include "com/error_codes.h"
#include "com/error_manager.h"
#include "geometry/geometry.h"
#include "geometry/points.h"
#include "interfaces/network_features.h"
#include "interfaces/rows.h"
#include "logicalnet/logical_network.h"
#include "logicalnet/logical_network_elements.h"
#include "network/geometric_network.h"
#include "network/junction_edges.h"
#include "wendle/duplicable.h"
#include "wendle/object_set.h"

namespace geometric_network_complex_junction_deleting_local {

constexpr LONG kJunctionElement = 1;
constexpr LONG kEdgeElement = 2;

HRESULT ConnectionPointMissing() {
  return ReportError(kConnectionPointNotFound, &IID_IGeometricNetworkAccess, nullptr);
}

// Appends the elements of `type` that feature (classId, oid) owns to `eids`.
HRESULT AppendFeatureElements(ILogicalNetwork* elements, LONG classId, LONG oid, LONG type, std::vector<LONG>* eids) {
  InterfacePtr<IEnumNetworkEID> list;
  HRESULT hr = elements->FeatureElements(classId, oid, type, list.Reset());
  if (FAILED(hr) || !list) return FAILED(hr) ? hr : S_OK;
  LONG eid = 0;
  hr = list->Reset();
  while (SUCCEEDED(hr) && (hr = list->Next(&eid)) == S_OK) eids->push_back(eid);
  return FAILED(hr) ? hr : S_OK;
}

// A copy of `point`, so that the caller may keep it whatever the custom object does with its own.
HRESULT CopyOf(IImportedGeometry* point, InterfacePtr<IImportedGeometry>* copy) {
  auto duplicable = InterfacePtr<IDuplicable>::ConstructQuery(point);
  if (!duplicable) return E_NOINTERFACE;
  InterfacePtr<IUnknown> made;
  const HRESULT hr = duplicable->Duplicate(made.Reset());
  return FAILED(hr) ? hr : copy->QueryFrom(made.Get());
}

}  // namespace geometric_network_complex_junction_deleting_local

namespace cj_deleting_local = geometric_network_complex_junction_deleting_local;

HRESULT GeometricNetwork::ConnectionPointAt(IUnknown* junction, LONG index, InterfacePtr<IImportedGeometry>* point,
                                            LONG* element) {
  if (element) *element = 0;
  auto custom = InterfacePtr<ICustomConnectionPoints>::ConstructQuery(junction);
  InterfacePtr<IUnknown> connection;
  if (!custom || FAILED(custom->ConnectionPoint(index, connection.Reset())) || !connection)
    return cj_deleting_local::ConnectionPointMissing();
  auto connectionPoint = InterfacePtr<IJunctionConnectionPoint>::ConstructQuery(connection.Get());
  if (!connectionPoint) return cj_deleting_local::ConnectionPointMissing();
  InterfacePtr<IImportedGeometry> geometry;
  HRESULT hr = connectionPoint->ConnectionPointGeometry(geometry.Reset());
  if (FAILED(hr)) return hr;
  if (!InterfacePtr<IPointCoords>::ConstructQuery(geometry.Get()))
    return ReportError(kConnectionPointGeometryNotPoint, &IID_IGeometricNetworkAccess, nullptr);
  if (element) {
    auto access = InterfacePtr<IComplexJunctionAccess>::ConstructQuery(junction);
    if (!access) return E_NOINTERFACE;
    if (FAILED(hr = access->JunctionAtPoint(geometry.Get(), element))) return hr;
  }
  return point ? cj_deleting_local::CopyOf(geometry.Get(), point) : S_OK;
}

HRESULT GeometricNetwork::HasEdgeOfOtherFeature(LONG junction, LONG classId, LONG oid, bool* found) {
  *found = false;
  auto edit = InterfacePtr<ILogicalNetworkEdit>::ConstructQuery(logicalNetwork.Get());
  auto elements = InterfacePtr<ILogicalNetwork>::ConstructQuery(logicalNetwork.Get());
  if (!edit || !elements) return E_FAIL;
  std::vector<LONG> edges;
  HRESULT hr = JunctionEdgesOf(edit.Get(), junction, IID_IGeometricNetworkAccess, &edges);
  if (FAILED(hr)) return hr;
  for (LONG edge : edges) {
    LONG ownerClassId = 0, ownerOid = -1, subId = 0;
    hr = elements->ElementOwner(edge, cj_deleting_local::kEdgeElement, &ownerClassId, &ownerOid, &subId);
    if (FAILED(hr)) return hr;
    if (ownerClassId != classId || ownerOid != oid) {
      *found = true;
      return S_OK;
    }
  }
  return S_OK;
}

// Connection point by connection point, the edges of other features there go to a new orphan (a
// point with no element, or with only the junction's internal edges, has none to give); then the
// feature is deleted through its class, and its elements are listed for the caller to delete.
HRESULT GeometricNetwork::ReplaceComplexJunction(IFeatureRow* junction, std::vector<LONG>* junctionElements,
                                                 std::vector<LONG>* edgeElements) {
  auto custom = InterfacePtr<ICustomConnectionPoints>::ConstructQuery(junction);
  auto elements = InterfacePtr<ILogicalNetwork>::ConstructQuery(logicalNetwork.Get());
  if (!custom || !elements) return E_NOINTERFACE;
  LONG classId = 0, oid = -1, count = 0;
  HRESULT hr = GetFeatureUserIds(junction, &classId, &oid);
  if (SUCCEEDED(hr)) hr = custom->ConnectionPointCount(&count);
  if (FAILED(hr)) return hr;
  for (LONG i = 0; i < count; ++i) {
    LONG element = 0;
    bool shared = false;
    hr = ConnectionPointAt(junction, i, nullptr, &element);
    if (SUCCEEDED(hr) && element > 0) hr = HasEdgeOfOtherFeature(element, classId, oid, &shared);
    if (SUCCEEDED(hr) && shared) hr = ReplaceJunctionByOrphan(junction, i);
    if (FAILED(hr)) return hr;
  }
  InterfacePtr<IObjectSet> alone;
  hr = alone.CreateInstance(CLSID_ObjectSet, nullptr, CLSCTX_ALL);
  if (SUCCEEDED(hr)) hr = alone->Add(junction);
  if (SUCCEEDED(hr)) hr = DeleteFeaturesByClass(alone.Get());
  if (SUCCEEDED(hr))
    hr = cj_deleting_local::AppendFeatureElements(elements.Get(), classId, oid, cj_deleting_local::kJunctionElement,
                                                  junctionElements);
  if (SUCCEEDED(hr))
    hr = cj_deleting_local::AppendFeatureElements(elements.Get(), classId, oid, cj_deleting_local::kEdgeElement,
                                                  edgeElements);
  return hr;
}
