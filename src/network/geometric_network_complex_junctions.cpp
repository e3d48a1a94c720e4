// GeometricNetwork: a complex junction connected at its connection points: orphan junctions there
// absorbed or folded into it, simple edges through them split, complex edges through them given the
// point's junction element mid-span.
//
// When a complex junction is added, the network looks for orphan junctions in the envelope of its
// connection points grown by the point tolerance at the first point; at each point, in order, the
// first orphan near it gives its edges to that point's element and is deleted (one absorbed is not
// used again). ConnectComplexJunctionEdges splits the simple edges passing through a connection
// point (at the first point near each) and gives complex edges passing through one the point's
// element mid-span (the same step as a new junction's, ConnectComplexEdgeMidSpan);
// ReattachComplexJunction folds the orphan junctions near a point into the complex junction,
// leaving other junctions alone. A connection point that is no point is refused (0x8004050A); a
// junction without connection points is left as it is (S_OK).
#include <vector>

#include "com/error_codes.h"
#include "com/error_manager.h"
#include "geometry/envelope.h"
#include "geometry/points.h"
#include "geometry/proximity.h"
#include "interfaces/classes.h"
#include "interfaces/enumerators.h"
#include "interfaces/network_features.h"
#include "network/geometric_network.h"
#include "wendle/object_set.h"

// The connection points of one complex junction in index order, their envelope grown by the
// tolerance, and the tolerance (the network's point tolerance at the first one).
struct GeometricNetwork::ConnectionPoints {
  std::vector<InterfacePtr<IImportedGeometry>> points;
  InterfacePtr<IImportedShape> envelope;
  double tolerance = 0;
};

namespace geometric_network_complex_junctions_local {

// The element of the complex junction at `point` (0: none).
HRESULT ElementAt(IComplexJunctionAccess* junction, IImportedGeometry* point, LONG* element) {
  *element = 0;
  const HRESULT hr = junction->JunctionAtPoint(point, element);
  if (FAILED(hr)) return hr;
  return *element == 0 ? E_FAIL : S_OK;
}

}  // namespace geometric_network_complex_junctions_local

namespace complex_junctions_local = geometric_network_complex_junctions_local;

HRESULT GeometricNetwork::CollectConnectionPoints(IUnknown* complexJunction, ConnectionPoints* points) {
  auto custom = InterfacePtr<ICustomConnectionPoints>::ConstructQuery(complexJunction);
  if (!custom) return E_NOINTERFACE;
  LONG count = 0;
  HRESULT hr = custom->ConnectionPointCount(&count);
  if (FAILED(hr)) return hr;
  std::vector<IPointCoords*> coords;
  for (LONG i = 0; i < count; ++i) {
    InterfacePtr<IUnknown> connection;
    hr = custom->ConnectionPoint(i, connection.Reset());
    if (FAILED(hr)) return hr;
    auto point = InterfacePtr<IJunctionConnectionPoint>::ConstructQuery(connection.Get());
    if (!point) return E_NOINTERFACE;
    InterfacePtr<IImportedGeometry> geometry;
    hr = point->ConnectionPointGeometry(geometry.Reset());
    if (FAILED(hr)) return hr;
    auto place = InterfacePtr<IPointCoords>::ConstructQuery(geometry.Get());
    if (!place) return ReportError(kConnectionPointNotPoint, &IID_IGeometricNetworkAccess, nullptr);
    coords.push_back(place.Get());
    points->points.push_back(geometry);
  }
  // Without a connection point there is no place to take the tolerance at: nothing to connect.
  if (points->points.empty()) return S_OK;
  hr = ToleranceAtPoint(points->points.front().Get(), &points->tolerance);
  if (SUCCEEDED(hr)) hr = points->envelope.CreateInstance(CLSID_EnvelopeGeometry, nullptr, CLSCTX_INPROC_SERVER);
  if (SUCCEEDED(hr)) hr = points->envelope->SetFromPoints(static_cast<LONG>(coords.size()), coords.data());
  // Grown by the tolerance, so that a search of the envelope meets what lies near a point.
  if (SUCCEEDED(hr)) hr = points->envelope->Expand(points->tolerance, points->tolerance, VARIANT_FALSE);
  InterfacePtr<ISpatialReference> reference;
  if (SUCCEEDED(hr)) hr = points->points.front()->SpatialReference(reference.Reset());
  if (SUCCEEDED(hr)) hr = points->envelope->SetSpatialReference(reference.Get());
  return hr;
}

bool GeometricNetwork::IsNearPoint(IFeatureRow* feature, IImportedGeometry* point, double tolerance) {
  InterfacePtr<IImportedGeometry> shape;
  if (FAILED(feature->Shape(shape.Reset())) || !shape) return false;
  auto proximity = InterfacePtr<IShapeProximity>::ConstructQuery(shape.Get());
  double distance = 0;
  return proximity && SUCCEEDED(proximity->DistanceTo(point, &distance)) && distance <= tolerance;
}

LONG GeometricNetwork::FirstConnectionPointNear(IFeatureRow* feature, const ConnectionPoints& points) {
  for (size_t i = 0; i < points.points.size(); ++i) {
    if (IsNearPoint(feature, points.points[i].Get(), points.tolerance)) return static_cast<LONG>(i);
  }
  return -1;
}

HRESULT GeometricNetwork::ConnectComplexJunction(IUnknown* complexJunction) {
  if (!complexJunction) return E_POINTER;
  auto junction = InterfacePtr<IComplexJunctionAccess>::ConstructQuery(complexJunction);
  if (!junction) return E_NOINTERFACE;
  ConnectionPoints points;
  HRESULT hr = CollectConnectionPoints(complexJunction, &points);
  if (FAILED(hr) || points.points.empty()) return hr;
  auto area = InterfacePtr<IImportedGeometry>::ConstructQuery(points.envelope.Get());
  InterfacePtr<IFeatureEnumerator> found;
  hr = OrphanJunctionsNear(area.Get(), nullptr, 0, found.Reset());
  if (FAILED(hr)) return hr;
  std::vector<InterfacePtr<IFeatureRow>> orphans;
  InterfacePtr<IFeatureRow> orphan;
  while ((hr = found->Next(orphan.Reset())) == S_OK && orphan) orphans.push_back(orphan);
  if (FAILED(hr)) return hr;
  // At each connection point the first orphan near it is absorbed; one absorbed is gone for the
  // points after it.
  std::vector<bool> absorbed(orphans.size(), false);
  for (size_t i = 0; i < points.points.size(); ++i) {
    for (size_t o = 0; o < orphans.size(); ++o) {
      if (absorbed[o] || !IsNearPoint(orphans[o].Get(), points.points[i].Get(), points.tolerance)) continue;
      LONG element = 0;
      hr = complex_junctions_local::ElementAt(junction.Get(), points.points[i].Get(), &element);
      if (SUCCEEDED(hr)) hr = AbsorbJunction(nullptr, element, orphans[o].Get());
      if (FAILED(hr)) return hr;
      absorbed[o] = true;
      break;
    }
  }
  return S_OK;
}

HRESULT GeometricNetwork::ConnectEdgesAtPoints(IComplexJunctionAccess* junction, const ConnectionPoints& points,
                                               LONG featureType) {
  InterfacePtr<IFeatureEnumerator> edges;
  HRESULT hr = FeaturesInExtent(points.envelope.Get(), nullptr, points.tolerance, featureType, edges.Reset());
  if (FAILED(hr)) return hr;
  InterfacePtr<IFeatureRow> edge;
  while ((hr = edges->Next(edge.Reset())) == S_OK && edge) {
    const LONG k = FirstConnectionPointNear(edge.Get(), points);
    if (k < 0) continue;
    LONG element = 0;
    if (FAILED(hr = complex_junctions_local::ElementAt(junction, points.points[k].Get(), &element)) ||
        FAILED(hr = ConnectEdgeAtPoint(edge.Get(), featureType, element, points.points[k].Get())))
      return hr;
  }
  return FAILED(hr) ? hr : S_OK;
}

HRESULT GeometricNetwork::ConnectEdgeAtPoint(IFeatureRow* edge, LONG featureType, LONG element,
                                             IImportedGeometry* point) {
  if (featureType == kFeatureTypeComplexEdge) {
    bool atEnd = false;
    return ConnectComplexEdgeMidSpan(edge, element, point, &atEnd);
  }
  auto access = InterfacePtr<IEdgeFeatureAccess>::ConstructQuery(edge);
  if (!access) return E_NOINTERFACE;
  bool connected = false;
  HRESULT hr = IsJunctionOnEdge(element, access.Get(), &connected);
  if (FAILED(hr) || connected) return hr;
  InterfacePtr<IObjectSet> halves;
  return SplitEdgeAtJunction(element, point, access.Get(), halves.Reset());
}

HRESULT GeometricNetwork::ConnectComplexJunctionEdges(IUnknown* complexJunction) {
  if (!complexJunction) return E_POINTER;
  auto junction = InterfacePtr<IComplexJunctionAccess>::ConstructQuery(complexJunction);
  if (!junction) return E_NOINTERFACE;
  ConnectionPoints points;
  HRESULT hr = CollectConnectionPoints(complexJunction, &points);
  if (FAILED(hr) || points.points.empty()) return hr;
  hr = ConnectEdgesAtPoints(junction.Get(), points, kFeatureTypeSimpleEdge);
  return FAILED(hr) ? hr : ConnectEdgesAtPoints(junction.Get(), points, kFeatureTypeComplexEdge);
}

HRESULT GeometricNetwork::ReattachComplexJunction(IUnknown* complexJunction) {
  if (!complexJunction) return E_POINTER;
  auto junction = InterfacePtr<IComplexJunctionAccess>::ConstructQuery(complexJunction);
  if (!junction) return E_NOINTERFACE;
  ConnectionPoints points;
  HRESULT hr = CollectConnectionPoints(complexJunction, &points);
  if (FAILED(hr) || points.points.empty()) return hr;
  InterfacePtr<IGeometryClass> orphanClass;
  hr = GetOrphanJunctionClass(orphanClass.Reset());
  if (FAILED(hr)) return hr;
  auto orphanIdentity = InterfacePtr<IUnknown>::ConstructQuery(orphanClass.Get());
  InterfacePtr<IFeatureEnumerator> junctions;
  hr = FeaturesInExtent(points.envelope.Get(), nullptr, points.tolerance, 7, junctions.Reset());
  if (FAILED(hr)) return hr;
  InterfacePtr<IFeatureRow> simple;
  while ((hr = junctions->Next(simple.Reset())) == S_OK && simple) {
    if (FirstConnectionPointNear(simple.Get(), points) < 0) continue;
    InterfacePtr<IObjectClassSchema> owner;
    if (FAILED(hr = simple->Class(owner.Reset()))) return hr;
    if (InterfacePtr<IUnknown>::ConstructQuery(owner.Get()).Get() != orphanIdentity.Get()) continue;
    auto access = InterfacePtr<ISimpleJunctionAccess>::ConstructQuery(simple.Get());
    if (!access) return E_NOINTERFACE;
    LONG element = 0;
    if (FAILED(hr = access->JunctionEID(&element)) ||
        FAILED(hr = FoldOrphanIntoComplexJunction(junction.Get(), simple.Get(), element)))
      return hr;
  }
  return FAILED(hr) ? hr : S_OK;
}
