// NetworkFeatureCore: the junctions at an edge's end points, and the point test the edges use.
#include <cmath>

#include "geometry/envelope.h"
#include "geometry/geometry.h"
#include "geometry/points.h"
#include "geometry/proximity.h"
#include "geometry/spatial_reference.h"
#include "interfaces/classes.h"
#include "interfaces/enumerators.h"
#include "logicalnet/logical_network.h"
#include "network/network_feature_core.h"
#include "network/network_feature_helpers.h"

namespace network_feature_core_ends_local {

constexpr LONG kJunctionElement = 1;
constexpr LONG kSimpleJunctionType = 7;
constexpr LONG kComplexJunctionType = 9;

// The coordinates of `geometry` when it is a point that is not empty.
bool PointCoordinates(IImportedGeometry* geometry, double* x, double* y) {
  int32_t type = 0;
  VARIANT_BOOL empty = VARIANT_TRUE;
  auto point = InterfacePtr<IPointCoords>::ConstructQuery(geometry);
  return point && SUCCEEDED(geometry->GeometryType(&type)) && type == kGeometryPoint &&
         SUCCEEDED(geometry->IsEmpty(&empty)) && !empty && SUCCEEDED(point->QueryCoords(x, y));
}

// Whether `feature`'s shape lies within `tolerance` of `point`. Two points are measured here (the
// straight distance the geometry library would answer, without building its shapes); any other
// shape by the geometry library.
HRESULT Within(IFeatureRow* feature, IImportedGeometry* point, double tolerance, bool* within) {
  *within = false;
  InterfacePtr<IImportedGeometry> shape;
  HRESULT hr = feature->Shape(shape.Reset());
  if (FAILED(hr)) return hr;
  double distance = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  if (shape && PointCoordinates(shape.Get(), &x1, &y1) && PointCoordinates(point, &x2, &y2)) {
    *within = std::hypot(x1 - x2, y1 - y2) <= tolerance;
    return S_OK;
  }
  auto proximity = InterfacePtr<IShapeProximity>::ConstructQuery(shape.Get());
  if (!proximity) return E_NOINTERFACE;
  hr = proximity->DistanceTo(point, &distance);
  if (FAILED(hr)) return hr;
  *within = distance <= tolerance;
  return S_OK;
}

// The junction element (sub ID 0) of simple junction `feature`.
HRESULT SimpleJunctionElement(IUnknown* logical, IFeatureRow* feature, LONG* eid) {
  InterfacePtr<IObjectClassSchema> schema;
  HRESULT hr = feature->Class(schema.Reset());
  if (FAILED(hr)) return hr;
  auto owner = InterfacePtr<IGeometryClass>::ConstructQuery(schema.Get());
  auto elements = InterfacePtr<ILogicalNetwork>::ConstructQuery(logical);
  if (!owner || !elements) return E_NOINTERFACE;
  LONG classId = 0, oid = -1;
  hr = owner->ObjectClassID(&classId);
  if (SUCCEEDED(hr)) hr = feature->OID(&oid);
  if (FAILED(hr)) return hr;
  return elements->ElementEID(classId, oid, 0, kJunctionElement, eid);
}

// The network features of `featureType` meeting `extent` within `tolerance`.
HRESULT FeaturesNear(INetworkMaintenance* maintenance, IImportedShape* extent, double tolerance, LONG featureType,
                     InterfacePtr<IFeatureEnumerator>* features) {
  return maintenance->FeaturesInExtent(extent, nullptr, tolerance, featureType, features->Reset());
}

// Fills whichever of *fromEid and *toEid is still 0 with the element a complex junction of
// `features` answers for that point; a point that is none of a junction's connection points is
// passed over.
HRESULT ComplexJunctionElements(IFeatureEnumerator* features, IImportedGeometry* from, IImportedGeometry* to,
                                LONG* fromEid, LONG* toEid) {
  HRESULT hr = S_OK;
  InterfacePtr<IFeatureRow> feature;
  while ((*fromEid == 0 || *toEid == 0) && (hr = features->Next(feature.Reset())) == S_OK && feature) {
    auto complex = InterfacePtr<IComplexJunctionAccess>::ConstructQuery(feature.Get());
    if (!complex) continue;
    LONG found = 0;
    if (*fromEid == 0 && SUCCEEDED(complex->JunctionAtPoint(from, &found))) *fromEid = found;
    found = 0;
    if (*toEid == 0 && SUCCEEDED(complex->JunctionAtPoint(to, &found))) *toEid = found;
  }
  return FAILED(hr) ? hr : S_OK;
}

// The search extent of an edge with ends `from` and `to` (TwoPointGeometry) and the tolerance at
// `from`.
HRESULT EndSearch(INetworkMaintenance* maintenance, IImportedGeometry* from, IImportedGeometry* to,
                  InterfacePtr<IImportedShape>* extent, double* tolerance) {
  InterfacePtr<IImportedGeometry> search;
  HRESULT hr = maintenance->TwoPointGeometry(from, to, search.Reset());
  if (FAILED(hr)) return hr;
  *extent = InterfacePtr<IImportedShape>::ConstructQuery(search.Get());
  if (!*extent) return E_NOINTERFACE;
  return maintenance->ToleranceAtPoint(from, tolerance);
}

}  // namespace network_feature_core_ends_local

namespace ends_local = network_feature_core_ends_local;

HRESULT NetworkFeatureCore::FindEndJunctions(IGeometricNetworkAccess* network, IUnknown* logical,
                                             IImportedGeometry* from, IImportedGeometry* to, LONG* fromEid,
                                             LONG* toEid, InterfacePtr<IFeatureRow>* fromJunction,
                                             InterfacePtr<IFeatureRow>* toJunction) {
  *fromEid = 0;
  *toEid = 0;
  auto maintenance = InterfacePtr<INetworkMaintenance>::ConstructQuery(network);
  if (!maintenance) return E_NOINTERFACE;
  InterfacePtr<IImportedShape> extent;
  double tolerance = 0;
  HRESULT hr = ends_local::EndSearch(maintenance.Get(), from, to, &extent, &tolerance);
  if (FAILED(hr)) return hr;

  InterfacePtr<IFeatureEnumerator> features;
  hr = ends_local::FeaturesNear(maintenance.Get(), extent.Get(), tolerance, ends_local::kSimpleJunctionType, &features);
  if (FAILED(hr)) return hr;
  InterfacePtr<IFeatureRow> feature;
  while ((hr = features->Next(feature.Reset())) == S_OK && feature) {
    bool within = false;
    if (*fromEid == 0) {
      if (FAILED(hr = ends_local::Within(feature.Get(), from, tolerance, &within))) return hr;
      if (within) {
        if (FAILED(hr = ends_local::SimpleJunctionElement(logical, feature.Get(), fromEid))) return hr;
        if (fromJunction) *fromJunction = feature;
        continue;  // a junction that gave the from end is not tried at the to end
      }
    }
    if (*toEid == 0) {
      if (FAILED(hr = ends_local::Within(feature.Get(), to, tolerance, &within))) return hr;
      if (!within) continue;
      if (FAILED(hr = ends_local::SimpleJunctionElement(logical, feature.Get(), toEid))) return hr;
      if (toJunction) *toJunction = feature;
    }
  }
  if (FAILED(hr)) return hr;
  if (*fromEid != 0 && *toEid != 0) return S_OK;

  hr = ends_local::FeaturesNear(maintenance.Get(), extent.Get(), tolerance, ends_local::kComplexJunctionType, &features);
  return FAILED(hr) ? hr : ends_local::ComplexJunctionElements(features.Get(), from, to, fromEid, toEid);
}

HRESULT NetworkFeatureCore::FindComplexJunctionElement(IGeometricNetworkAccess* network, IImportedGeometry* point,
                                                       LONG* eid) {
  *eid = 0;
  auto maintenance = InterfacePtr<INetworkMaintenance>::ConstructQuery(network);
  if (!maintenance) return E_NOINTERFACE;
  InterfacePtr<IImportedShape> extent;
  InterfacePtr<IFeatureEnumerator> features;
  double tolerance = 0;
  LONG unused = -1;  // not 0: only the one point is looked for
  HRESULT hr = ends_local::EndSearch(maintenance.Get(), point, point, &extent, &tolerance);
  if (SUCCEEDED(hr))
    hr = ends_local::FeaturesNear(maintenance.Get(), extent.Get(), tolerance, ends_local::kComplexJunctionType,
                                  &features);
  return FAILED(hr) ? hr : ends_local::ComplexJunctionElements(features.Get(), point, point, eid, &unused);
}

void NetworkFeatureCore::HoldEndJunction(LONG eid, IFeatureRow* junction) noexcept {
  if (!holdingEnds_ || !junction) return;
  for (HeldEnd& end : heldEnds_)
    if (!end.feature) {
      end.eid = eid;
      end.feature.Assign(junction);
      return;
    }
}

HRESULT NetworkFeatureCore::HeldEndJunction(LONG eid, IJunctionFeatureAccess** junction) noexcept {
  *junction = nullptr;
  for (const HeldEnd& end : heldEnds_)
    if (end.feature && end.eid == eid)
      return SUCCEEDED(end.feature->QueryInterface(IID_IJunctionFeatureAccess, reinterpret_cast<void**>(junction)))
                 ? S_OK
                 : S_FALSE;
  return S_FALSE;
}

bool NetworkFeatureCore::PointsCoincide(IImportedGeometry* a, IImportedGeometry* b) {
  auto first = InterfacePtr<IPointCoords>::ConstructQuery(a);
  auto second = InterfacePtr<IPointCoords>::ConstructQuery(b);
  bool coincide = false;
  return first && second && network_feature_helpers::PointsCoincide(first.Get(), second.Get(), &coincide) == S_OK &&
         coincide;
}
