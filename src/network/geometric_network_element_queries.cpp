// The look-ups of GeometricNetwork between places, features and elements: the network features of
// a type at a point, the edge or junction element at a point (simple features first, then complex
// ones), the geometry of an element by its EID, and a network feature by a reference to its owner.
//
// - Features at a point: the point's envelope grown by the snap tolerance (the geometry settings'
//   default tolerance, or 10000 times the base point tolerance when that is 0) is searched in every
//   member class of the feature type with an intersects filter; a feature is kept when its shape
//   lies within the point tolerance (the larger of 1e-11 * |x + y| and the base point tolerance) of
//   the point. FeaturesInExtent puts the caller's envelope back on every return. Features without a
//   shape or with an empty one are never handed out; a shape outside its class's spatial reference
//   stops the search with 0x80041203, and a shape that cannot be read stops it with that failure.
// - FindJunctionElementAt/FindEdgeElementAt answer the element of the first simple feature found,
//   else ask the first complex feature (IComplexJunctionAccess::JunctionAtPoint,
//   IComplexFeatureEdges::EdgeAtPoint); FindJunctionElementAt then searches the complex junctions
//   as a stored edge's end does (NetworkFeatureCore::FindComplexJunctionElement), which finds a
//   connection point away from its junction's own point. S_FALSE with -1 when none has one. A
//   simple junction whose element the logical network does not know goes on with the complex
//   junctions.
// - GetEdgeElementByEID/GetJunctionElementByEID hand out the element's geometry: the owning edge's
//   ElementShapeBySubId, the owning junction's JunctionGeometry at the element's sub ID; an edge
//   owned by a complex junction (an inner edge) has none and answers E_FAIL.
// - GetNetworkFeatureByRef takes as reference any object answering INetworkElementUserIds (an
//   ElementDescriptor): its user class ID and user ID name the feature.
// - Flow sources and sinks are read from the role field the logical network names for each junction
//   class with a role ("AncillaryRole" when it names none), value 1 sources and 2 sinks.
// - The network features' interfaces that these queries call are declared in
//   src/interfaces/network_features.h.
#include <cmath>

#include "com/error_codes.h"
#include "com/error_manager.h"
#include "geometry/envelope.h"
#include "geometry/spatial_reference.h"
#include "geometry/points.h"
#include "interfaces/classes.h"
#include "interfaces/enumerators.h"
#include "interfaces/network_features.h"
#include "interfaces/rows.h"
#include "logicalnet/logical_network.h"
#include "network/geometric_network.h"
#include "network/network_feature_core.h"

namespace geometric_network_element_queries_local {

// The object-class ID and object ID of `feature`.
HRESULT OwnerOf(IFeatureRow* feature, LONG* classId, LONG* objectId) {
  InterfacePtr<IObjectClassSchema> owningClass;
  HRESULT hr = feature->OID(objectId);
  if (SUCCEEDED(hr)) hr = feature->Class(owningClass.Reset());
  if (SUCCEEDED(hr)) hr = owningClass ? owningClass->ObjectClassID(classId) : E_FAIL;
  return hr;
}

// Reported for a missing or unusable point.
HRESULT InvalidGeometry() { return ReportError(kInvalidGeometry, &IID_IGeometricNetworkAccess, nullptr); }

}  // namespace geometric_network_element_queries_local

namespace element_local = geometric_network_element_queries_local;

HRESULT GeometricNetwork::FindNetworkFeaturesAt(IImportedGeometry* point, LONG featureType,
                                                IFeatureEnumerator** features) {
  if (!features) return E_POINTER;
  *features = nullptr;
  auto coords = InterfacePtr<IPointCoords>::ConstructQuery(point);
  double x = 0, y = 0;
  if (!coords || FAILED(coords->QueryCoords(&x, &y)) || std::isnan(x) || std::isnan(y)) return element_local::InvalidGeometry();
  InterfacePtr<IImportedShape> envelope;
  InterfacePtr<ISpatialReference> reference;
  HRESULT hr = envelope.CreateInstance(CLSID_EnvelopeGeometry, nullptr, CLSCTX_INPROC_SERVER);
  if (SUCCEEDED(hr)) hr = point->SpatialReference(reference.Reset());
  if (SUCCEEDED(hr)) hr = envelope->SetSpatialReference(reference.Get());
  if (SUCCEEDED(hr)) hr = envelope->PutCoords(x, y, x, y);
  if (FAILED(hr)) return hr;
  return FeaturesInExtent(envelope.Get(), point, PointToleranceAt(x, y), featureType, features);
}

HRESULT GeometricNetwork::FirstFeatureAt(IImportedGeometry* point, LONG featureType, IFeatureRow** feature) {
  *feature = nullptr;
  InterfacePtr<IFeatureEnumerator> found;
  const HRESULT hr = FindNetworkFeaturesAt(point, featureType, found.Reset());
  if (FAILED(hr)) return hr;
  return found->Next(feature);
}

HRESULT GeometricNetwork::FindEdgeElementAt(IImportedGeometry* geometry, LONG* eid) {
  if (!eid) return E_POINTER;
  *eid = -1;
  if (!geometry) return element_local::InvalidGeometry();
  auto elements = InterfacePtr<ILogicalNetwork>::ConstructQuery(logicalNetwork);
  if (!elements) return E_FAIL;
  InterfacePtr<IFeatureRow> feature;
  HRESULT hr = FirstFeatureAt(geometry, 8, feature.Reset());
  if (FAILED(hr)) return hr;
  if (feature) {
    LONG classId = 0, objectId = 0, found = 0;
    InterfacePtr<IEnumNetworkEID> edges;
    if (FAILED(hr = element_local::OwnerOf(feature.Get(), &classId, &objectId)) ||
        FAILED(hr = elements->FeatureElements(classId, objectId, 2, edges.Reset())))
      return hr;
    if (edges && edges->Next(&found) == S_OK) {
      *eid = found;
      return S_OK;
    }
  }
  if (FAILED(hr = FirstFeatureAt(geometry, 10, feature.Reset()))) return hr;
  if (auto complex = InterfacePtr<IComplexFeatureEdges>::ConstructQuery(feature)) {
    hr = complex->EdgeAtPoint(geometry, eid);
    if (hr != E_FAIL) return hr;
  }
  *eid = -1;
  return S_FALSE;
}

HRESULT GeometricNetwork::FindJunctionElementAt(IImportedGeometry* geometry, LONG* eid) {
  if (!eid) return E_POINTER;
  *eid = -1;
  if (!geometry) return element_local::InvalidGeometry();
  auto elements = InterfacePtr<ILogicalNetwork>::ConstructQuery(logicalNetwork);
  if (!elements) return E_FAIL;
  InterfacePtr<IFeatureRow> feature;
  HRESULT hr = FirstFeatureAt(geometry, 7, feature.Reset());
  if (FAILED(hr)) return hr;
  LONG classId = 0, objectId = 0, found = 0;
  // A simple junction whose element cannot be read goes on with the complex junctions.
  if (feature && SUCCEEDED(element_local::OwnerOf(feature.Get(), &classId, &objectId)) &&
      SUCCEEDED(elements->ElementEID(classId, objectId, 0, 1, &found)) && found > 0) {
    *eid = found;
    return S_OK;
  }
  if (FAILED(hr = FirstFeatureAt(geometry, 9, feature.Reset()))) return hr;
  if (auto complex = InterfacePtr<IComplexJunctionAccess>::ConstructQuery(feature)) {
    hr = complex->JunctionAtPoint(geometry, eid);
    if (hr != E_FAIL) return hr;
  }
  // A complex junction's connection point away from the junction's own point: found as a stored
  // edge's end finds it.
  LONG atPoint = 0;
  auto* network = static_cast<IGeometricNetworkAccess*>(this);
  if (FAILED(hr = NetworkFeatureCore::FindComplexJunctionElement(network, geometry, &atPoint))) return hr;
  *eid = atPoint > 0 ? atPoint : -1;
  return atPoint > 0 ? S_OK : S_FALSE;
}

HRESULT GeometricNetwork::ElementFeature(LONG eid, LONG elementType, IFeatureRow** feature, LONG* subId) {
  *feature = nullptr;
  auto elements = InterfacePtr<ILogicalNetwork>::ConstructQuery(logicalNetwork);
  if (!elements) return E_FAIL;
  LONG classId = 0, objectId = 0;
  InterfacePtr<IGeometryClass> owningClass;
  HRESULT hr = elements->ElementOwner(eid, elementType, &classId, &objectId, subId);
  if (FAILED(hr)) return hr;
  if (hr == S_FALSE) return E_INVALIDARG;  // no such element
  if (FAILED(hr = ClassByID(classId, owningClass.Reset()))) return hr;
  return owningClass->GetFeature(objectId, feature);
}

HRESULT GeometricNetwork::GetEdgeElementByEID(LONG eid, IUnknown** element) {
  if (!element) return E_POINTER;
  *element = nullptr;
  InterfacePtr<IFeatureRow> feature;
  LONG subId = 0;
  HRESULT hr = ElementFeature(eid, 2, feature.Reset(), &subId);
  if (FAILED(hr)) return hr;
  // A complex junction's inner edges have no element geometry of their own.
  auto edge = InterfacePtr<IEdgeFeatureAccess>::ConstructQuery(feature);
  if (!edge) return E_FAIL;
  InterfacePtr<IImportedGeometry> shape;
  if (FAILED(hr = edge->ElementShapeBySubId(subId, shape.Reset()))) return hr;
  *element = shape.Detach();
  return hr;
}

HRESULT GeometricNetwork::GetJunctionElementByEID(LONG eid, IUnknown** element) {
  if (!element) return E_POINTER;
  *element = nullptr;
  InterfacePtr<IFeatureRow> feature;
  LONG subId = 0;
  HRESULT hr = ElementFeature(eid, 1, feature.Reset(), &subId);
  if (FAILED(hr)) return hr;
  auto junction = InterfacePtr<IJunctionFeatureAccess>::ConstructQuery(feature);
  if (!junction) return E_FAIL;
  InterfacePtr<IImportedGeometry> point;
  if (FAILED(hr = junction->JunctionGeometry(subId, point.Reset()))) return hr;
  *element = point.Detach();
  return hr;
}

HRESULT GeometricNetwork::GetNetworkFeatureByRef(IUnknown* reference, IUnknown** feature) {
  if (!feature) return E_POINTER;
  *feature = nullptr;
  auto owner = InterfacePtr<INetworkElementUserIds>::ConstructQuery(reference);
  if (!owner) return E_INVALIDARG;
  LONG classId = 0, objectId = 0;
  InterfacePtr<IGeometryClass> owningClass;
  InterfacePtr<IFeatureRow> row;
  HRESULT hr = owner->UserClassID(&classId);
  if (SUCCEEDED(hr)) hr = owner->UserID(&objectId);
  if (SUCCEEDED(hr)) hr = ClassByID(classId, owningClass.Reset());
  if (SUCCEEDED(hr)) hr = owningClass->GetFeature(objectId, row.Reset());
  if (FAILED(hr)) return hr;
  return row->QueryInterface(IID_INetworkFeatureAccess, reinterpret_cast<void**>(feature));
}
