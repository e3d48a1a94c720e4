// The network features' shared small steps (network_feature_helpers.h).
#include "network/network_feature_helpers.h"

#include <cmath>

#include "com/error_codes.h"
#include "com/error_manager.h"
#include "geometry/curves.h"
#include "geometry/points.h"
#include "geometry/spatial_reference.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "logicalnet/logical_network.h"
#include "wendle/object_set.h"

namespace network_feature_helpers {

// Collects small lookups on network members and points that return an HRESULT and hand their
// answer back through pointers. FeatureIds supplies the class ID and OID pair by which InMovedSet
// recognises a feature, and OpenMemberFeature goes the other way, from such a pair to the feature.
// The geometry steps deliver ends and vertices as IImportedGeometry, the form the spatial
// reference check takes. Pointer arguments are used without a null test, so callers must pass
// valid ones.
HRESULT ReadEids(IEnumNetworkEID* list, std::vector<LONG>* eids) {
  eids->clear();
  HRESULT hr = list->Reset();
  if (FAILED(hr)) return hr;
  LONG eid = 0;
  while ((hr = list->Next(&eid)) == S_OK) eids->push_back(eid);
  return FAILED(hr) ? hr : S_OK;
}

HRESULT OpenMemberFeature(IGeometricNetworkAccess* network, LONG classId, LONG oid, InterfacePtr<IFeatureRow>* feature) {
  auto container = InterfacePtr<IClassContainer>::ConstructQuery(network);
  if (!container) return E_NOINTERFACE;
  InterfacePtr<IGeometryClass> featureClass;
  const HRESULT hr = container->ClassByID(classId, featureClass.Reset());
  return FAILED(hr) ? hr : featureClass->GetFeature(oid, feature->Reset());
}

// The class ID comes from the feature's class and the OID from the feature itself. If only the OID
// fails, *classId is already written.
HRESULT FeatureIds(IFeatureRow* feature, LONG* classId, LONG* oid) {
  InterfacePtr<IObjectClassSchema> schema;
  HRESULT hr = feature->Class(schema.Reset());
  if (FAILED(hr)) return hr;
  auto owner = InterfacePtr<IGeometryClass>::ConstructQuery(schema.Get());
  if (!owner) return E_NOINTERFACE;
  hr = owner->ObjectClassID(classId);
  return FAILED(hr) ? hr : feature->OID(oid);
}

HRESULT OrphanClassId(IGeometricNetworkAccess* network, LONG* classId) {
  InterfacePtr<IGeometryClass> orphans;
  const HRESULT hr = network->GetOrphanJunctionClass(orphans.Reset());
  return FAILED(hr) ? hr : orphans->ObjectClassID(classId);
}

HRESULT StoreExisting(IUnknown* row) {
  auto storage = InterfacePtr<IRowStorage>::ConstructQuery(row);
  return storage ? storage->StoreExistingRow() : E_NOINTERFACE;
}

// Resets the set and walks it with the set's own cursor, so a caller that is itself stepping
// through the same set would lose its place. Each call searches from the start.
HRESULT InMovedSet(IObjectSet* moved, LONG classId, LONG oid, bool* found) {
  *found = false;
  HRESULT hr = moved->Reset();
  if (FAILED(hr)) return hr;
  InterfacePtr<IUnknown> member;
  while ((hr = moved->Next(member.Reset())) == S_OK && member) {
    auto row = InterfacePtr<IFeatureRow>::ConstructQuery(member.Get());
    // Members that are not feature rows have no ID pair to compare and are passed over, but a
    // feature whose IDs cannot be read ends the search with its error.
    if (!row) continue;
    LONG memberClassId = 0, memberOid = -1;
    if (FAILED(hr = FeatureIds(row.Get(), &memberClassId, &memberOid))) return hr;
    if (memberClassId == classId && memberOid == oid) {
      *found = true;
      return S_OK;
    }
  }
  return FAILED(hr) ? hr : S_OK;
}

// Both ends are fetched before either output is touched, so a failing curve leaves *from and *to
// as they were.
HRESULT EndPoints(IImportedGeometry* shape, InterfacePtr<IImportedGeometry>* from, InterfacePtr<IImportedGeometry>* to) {
  auto curve = InterfacePtr<ICurveShape>::ConstructQuery(shape);
  if (!curve) return E_NOINTERFACE;
  InterfacePtr<IPointCoords> first, last;
  HRESULT hr = curve->FromPoint(first.Reset());
  if (SUCCEEDED(hr)) hr = curve->ToPoint(last.Reset());
  if (FAILED(hr)) return hr;
  if (FAILED(hr = from->QueryFrom(first.Get())) || FAILED(hr = to->QueryFrom(last.Get()))) return hr;
  return S_OK;
}

HRESULT Vertex(IPointSequence* sequence, int32_t index, InterfacePtr<IImportedGeometry>* vertex) {
  InterfacePtr<IPointCoords> point;
  const HRESULT hr = sequence->Point(index, point.Reset());
  return FAILED(hr) ? hr : vertex->QueryFrom(point.Get());
}

HRESULT CheckSpatialReference(IFeatureSupport* support, IImportedGeometry* geometry, const IID& iid) {
  VARIANT_BOOL matches = VARIANT_FALSE;
  const HRESULT hr = support->SpatialReferenceMatches(geometry, &matches);
  if (FAILED(hr)) return hr;
  return matches ? S_OK : ReportError(kSpatialReferencesMismatch, &iid, nullptr);
}

// S_FALSE means the question could not be decided, because the first point has no usable spatial
// reference or precision; *coincide is then false. Callers should compare with S_OK, as SUCCEEDED
// accepts both. Only the first point's reference is read, so the two points must share one.
HRESULT PointsCoincide(IPointCoords* first, IPointCoords* second, bool* coincide) {
  *coincide = false;
  auto geometry = InterfacePtr<IImportedGeometry>::ConstructQuery(first);
  InterfacePtr<ISpatialReference> reference;
  if (!geometry || FAILED(geometry->SpatialReference(reference.Reset())) || !reference) return S_FALSE;
  auto precision = InterfacePtr<ISpatialReferencePrecision>::ConstructQuery(reference.Get());
  double falseX = 0, falseY = 0, units = 0;
  // Written as a negated comparison so that a NaN is turned away together with zero and negative
  // units.
  if (!precision || FAILED(precision->XYOriginAndUnits(&falseX, &falseY, &units)) || !(units > 0)) return S_FALSE;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  HRESULT hr = first->QueryCoords(&x1, &y1);
  if (SUCCEEDED(hr)) hr = second->QueryCoords(&x2, &y2);
  if (FAILED(hr)) return hr;
  const double tolerance = NetworkTolerance(units);
  *coincide = std::abs(x1 - x2) < tolerance && std::abs(y1 - y2) < tolerance;
  return S_OK;
}

}  // namespace network_feature_helpers
