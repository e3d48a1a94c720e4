// The searches of GeometricNetwork for its network features by area: the features of one feature
// type meeting an extent grown by the snap tolerance, the orphan junctions meeting a geometry, each
// optionally only within a distance of a proximity geometry; and the edge elements of one feature,
// in the logical network's chain order or, when it keeps none, the feature's own.
#include "com/array_enumerator.h"
#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "geometry/envelope.h"
#include "geometry/proximity.h"
#include "interfaces/classes.h"
#include "interfaces/enumerators.h"
#include "interfaces/filters.h"
#include "interfaces/network_features.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "logicalnet/logical_network_elements.h"
#include "network/geometric_network.h"
#include "wendle/bstring.h"

namespace geometric_network_feature_queries_local {

// Puts an envelope's corners back as they were when it was made, whatever way the caller leaves.
class EnvelopeRestorer {
 public:
  explicit EnvelopeRestorer(IImportedShape* envelope) : envelope_(envelope) {
    envelope->XMin(&xMin_);
    envelope->YMin(&yMin_);
    envelope->XMax(&xMax_);
    envelope->YMax(&yMax_);
  }
  ~EnvelopeRestorer() { envelope_->PutCoords(xMin_, yMin_, xMax_, yMax_); }
  EnvelopeRestorer(const EnvelopeRestorer&) = delete;
  EnvelopeRestorer& operator=(const EnvelopeRestorer&) = delete;

 private:
  IImportedShape* envelope_;
  double xMin_ = 0, yMin_ = 0, xMax_ = 0, yMax_ = 0;
};

// A new spatial filter of relation 1 (intersects) on `geometry`.
HRESULT NewIntersectsFilter(IImportedGeometry* geometry, InterfacePtr<ISpatialRowFilter>& filter) {
  HRESULT hr = filter.CreateInstance(CLSID_SpatialFilter, nullptr, CLSCTX_INPROC_SERVER);
  if (SUCCEEDED(hr)) hr = filter->SetSpatialRelation(1);
  if (SUCCEEDED(hr)) hr = filter->SetGeometry(geometry);
  return hr;
}

// Whether `feature` is taken: S_OK taken, S_FALSE skipped (no shape, an empty shape, or farther
// than `maximumDistance` from `proximity`), 0x80041203 (reported) for a shape outside its class's
// spatial reference; a failure to read the shape or to measure the distance is answered as it is.
HRESULT TakeFeature(IFeatureRow* feature, IImportedGeometry* proximity, double maximumDistance) {
  if (auto support = InterfacePtr<IFeatureSupport>::ConstructQuery(feature)) {
    VARIANT_BOOL matches = VARIANT_TRUE;
    const HRESULT hr = support->ShapeSpatialReferenceMatches(&matches);
    if (FAILED(hr)) return hr;
    if (!matches) return ReportError(kSpatialReferencesMismatch, &IID_IGeometricNetworkAccess, nullptr);
  }
  InterfacePtr<IImportedGeometry> shape;
  VARIANT_BOOL empty = VARIANT_TRUE;
  HRESULT hr = feature->Shape(shape.Reset());
  if (FAILED(hr)) return hr;
  if (!shape) return S_FALSE;
  if (FAILED(hr = shape->IsEmpty(&empty))) return hr;
  if (empty) return S_FALSE;
  if (!proximity) return S_OK;
  auto distances = InterfacePtr<IShapeProximity>::ConstructQuery(shape);
  if (!distances) return E_NOINTERFACE;
  double distance = 0;
  if (FAILED(hr = distances->DistanceTo(proximity, &distance))) return hr;
  return distance <= maximumDistance ? S_OK : S_FALSE;
}

// The features of `featureClass` that `filter` finds and TakeFeature takes, appended to `features`
// with one reference each; the first failure is returned.
HRESULT CollectClassFeatures(IGeometryClass* featureClass, ISpatialRowFilter* filter, IImportedGeometry* proximity,
                             double maximumDistance, BaseArray<IFeatureRow*>& features) {
  BString shapeField;
  InterfacePtr<IFeatureRowCursor> cursor;
  HRESULT hr = featureClass->ShapeFieldName(&shapeField);
  if (SUCCEEDED(hr)) hr = filter->SetGeometryField(shapeField);
  if (SUCCEEDED(hr)) hr = featureClass->SearchFeatures(filter, VARIANT_FALSE, cursor.Reset());
  if (FAILED(hr)) return hr;
  InterfacePtr<IFeatureRow> feature;
  while ((hr = cursor->NextFeature(feature.Reset())) == S_OK && feature) {
    if (FAILED(hr = TakeFeature(feature.Get(), proximity, maximumDistance))) return hr;
    if (hr == S_FALSE) continue;
    try {
      features.Add(feature.Get());
    } catch (char*) {
      return E_OUTOFMEMORY;
    }
    feature.Detach();
  }
  return FAILED(hr) ? hr : S_OK;
}

// Searches every class of `classes` with `filter` and hands out the taken features, in class order
// and within a class in search order.
HRESULT HandOutClassFeatures(const BaseArray<IGeometryClass*>& classes, IImportedGeometry* searched,
                             IImportedGeometry* proximity, double maximumDistance, IFeatureEnumerator** out) {
  BaseArray<IFeatureRow*> features;
  InterfacePtr<ISpatialRowFilter> filter;
  HRESULT hr = classes.count ? NewIntersectsFilter(searched, filter) : S_OK;
  for (int32_t i = 0; SUCCEEDED(hr) && i < classes.count; ++i)
    hr = CollectClassFeatures(classes[i], filter.Get(), proximity, maximumDistance, features);
  if (SUCCEEDED(hr)) hr = ArrayEnumerator<IFeatureEnumerator>::Create(nullptr, features, true, out);
  ReleaseAll(features);
  return hr;
}

}  // namespace geometric_network_feature_queries_local

namespace feature_local = geometric_network_feature_queries_local;

HRESULT GeometricNetwork::FeaturesInExtent(IImportedShape* extent, IImportedGeometry* proximity,
                                           double maximumDistance, LONG featureType, IFeatureEnumerator** features) {
  if (!features) return E_POINTER;
  *features = nullptr;
  if (!extent) return E_POINTER;
  double tolerance = 0;
  HRESULT hr = SnapTolerance(&tolerance);
  if (FAILED(hr)) return hr;
  feature_local::EnvelopeRestorer restorer(extent);
  if (FAILED(hr = extent->Expand(tolerance, tolerance, VARIANT_FALSE))) return hr;
  if (featureType < 7 || featureType > 10) return E_INVALIDARG;
  BaseArray<IGeometryClass*> classes;
  hr = CollectClassesOfType(featureType, classes);
  if (SUCCEEDED(hr)) hr = feature_local::HandOutClassFeatures(classes, extent, proximity, maximumDistance, features);
  ReleaseAll(classes);
  return hr;
}

HRESULT GeometricNetwork::OrphanJunctionsNear(IImportedGeometry* geometry, IImportedGeometry* proximity,
                                              double maximumDistance, IFeatureEnumerator** features) {
  if (!features) return E_POINTER;
  *features = nullptr;
  if (!geometry) return E_POINTER;
  InterfacePtr<IGeometryClass> orphans;
  HRESULT hr = GetOrphanJunctionClass(orphans.Reset());
  if (FAILED(hr)) return hr;
  if (!orphans) return E_FAIL;
  BaseArray<IGeometryClass*> classes;
  try {
    classes.Add(orphans.Get());
  } catch (char*) {
    return E_OUTOFMEMORY;
  }
  return feature_local::HandOutClassFeatures(classes, geometry, proximity, maximumDistance, features);
}

HRESULT GeometricNetwork::EdgeElementsOfFeature(ILogicalNetworkSubElements* subElements, IUnknown* feature,
                                                LONG userClassId, LONG userId, IEnumNetworkEID** edges) {
  if (!edges) return E_POINTER;
  *edges = nullptr;
  if (!subElements) return E_POINTER;
  LONG unused = 0;
  HRESULT hr = subElements->OrderedEdges(userClassId, userId, edges, &unused);
  if (hr != kNoChainOrder) return hr;
  if (*edges) (*edges)->Release();
  *edges = nullptr;
  // The logical network keeps no order for this feature: the feature lists its edges itself.
  InterfacePtr<IUnknown> owner(feature);
  if (!owner) {
    InterfacePtr<IGeometryClass> owningClass;
    InterfacePtr<IFeatureRow> row;
    if (FAILED(hr = ClassByID(userClassId, owningClass.Reset())) ||
        FAILED(hr = owningClass->GetFeature(userId, row.Reset())))
      return hr;
    owner = InterfacePtr<IUnknown>(row.Get());
  }
  auto maintenance = InterfacePtr<IEdgeElementMaintenance>::ConstructQuery(owner);
  if (!maintenance) return E_NOINTERFACE;
  return maintenance->EdgeElementsFor(subElements, userClassId, userId, edges);
}
