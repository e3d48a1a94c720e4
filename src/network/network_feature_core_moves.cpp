// NetworkFeatureCore: a set of features moved or rotated through the feature's geometric network,
// which carries the features connected to them along (IGeometricNetworkAccess::MoveFeatures). The
// core checks the set's shapes (and a rotation's origin) against their classes' spatial references,
// describes the move or the rotation as an IAffineTransformation (ImportedGeometryHelper) and hands
// both to the network; the features of other networks and plain features stay in the set.
//
// The network features' MoveObjectSet and RotateObjectSet (network_feature_core_moves.cpp) check
// the set's shapes (and the origin) against their classes' spatial references (0x80041203, nothing
// moved), describe the move (the line's spatial reference, its first point as origin, the line as
// move) or the rotation (a translation to the origin, the rotation, the translation back, the
// origin) as an ImportedGeometryHelper, and call MoveFeatures with kind 1 or 3; other features stay
// in the set.
#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "geometry/affine_transformation.h"
#include "geometry/curves.h"
#include "geometry/spatial_reference.h"
#include "network/network_feature_core.h"
#include "wendle/object_set.h"

namespace network_feature_core_moves_local {

constexpr LONG kMoveKind = 1;
constexpr LONG kRotateKind = 3;

// A new transformation description holding `reference`.
HRESULT NewDescription(ISpatialReference* reference, InterfacePtr<IAffineTransformation>* description) {
  HRESULT hr = description->CreateInstance(CLSID_ImportedGeometryHelper, nullptr, CLSCTX_ALL);
  return FAILED(hr) ? hr : (*description)->SetSpatialReference(reference);
}

// The move along `line` (from its first to its last point), with its first point as origin.
HRESULT DescribeMove(IImportedGeometry* line, InterfacePtr<IAffineTransformation>* description) {
  auto curve = InterfacePtr<ICurveShape>::ConstructQuery(line);
  if (!curve) return E_INVALIDARG;
  InterfacePtr<ISpatialReference> reference;
  InterfacePtr<IPointCoords> start;
  HRESULT hr = line->SpatialReference(reference.Reset());
  if (SUCCEEDED(hr)) hr = NewDescription(reference.Get(), description);
  if (SUCCEEDED(hr)) hr = curve->FromPoint(start.Reset());
  if (SUCCEEDED(hr)) hr = (*description)->SetOrigin(start.Get());
  return FAILED(hr) ? hr : (*description)->SetMoveGeometry(line);
}

// The rotation by `angle` about `origin`: a translation taking the origin to (0, 0), the rotation,
// the translation back; the origin kept for the readers.
HRESULT DescribeRotation(IPointCoords* origin, double angle, InterfacePtr<IAffineTransformation>* description) {
  auto geometry = InterfacePtr<IImportedGeometry>::ConstructQuery(origin);
  if (!geometry) return E_INVALIDARG;
  InterfacePtr<ISpatialReference> reference;
  double x = 0, y = 0;
  HRESULT hr = geometry->SpatialReference(reference.Reset());
  if (SUCCEEDED(hr)) hr = origin->QueryCoords(&x, &y);
  if (SUCCEEDED(hr)) hr = NewDescription(reference.Get(), description);
  if (SUCCEEDED(hr)) hr = (*description)->Translate(-x, -y);
  if (SUCCEEDED(hr)) hr = (*description)->Rotate(angle);
  if (SUCCEEDED(hr)) hr = (*description)->Translate(x, y);
  return FAILED(hr) ? hr : (*description)->SetOrigin(origin);
}

// Whether every shape of `objects` (and `point`, when given) is in its class's spatial reference:
// S_OK, else 0x80041203 reported against IFeatureShapeEdits.
HRESULT CheckSpatialReferences(IFeatureSupport* support, IObjectSet* objects, IImportedGeometry* point) {
  VARIANT_BOOL match = VARIANT_FALSE;
  HRESULT hr = support->AllShapesMatch(objects, &match);
  if (SUCCEEDED(hr) && match && point) hr = support->SpatialReferenceMatches(point, &match);
  if (FAILED(hr)) return hr;
  return match ? S_OK : ReportError(kSpatialReferencesMismatch, &IID_IFeatureShapeEdits, nullptr);
}

}  // namespace network_feature_core_moves_local

namespace core_moves_local = network_feature_core_moves_local;

HRESULT NetworkFeatureCore::MoveObjectSet(IObjectSet* objects, IImportedGeometry* offset) {
  if (!objects || !offset) return E_POINTER;
  auto support = Inner<IFeatureSupport>();
  if (!support) return E_NOINTERFACE;
  InterfacePtr<IGeometricNetworkAccess> network;
  InterfacePtr<IAffineTransformation> description;
  HRESULT hr = core_moves_local::CheckSpatialReferences(support.Get(), objects, nullptr);
  if (SUCCEEDED(hr)) hr = GeometricNetwork(network.Reset());
  if (SUCCEEDED(hr)) hr = core_moves_local::DescribeMove(offset, &description);
  return FAILED(hr) ? hr : network->MoveFeatures(objects, core_moves_local::kMoveKind, description.Get());
}

HRESULT NetworkFeatureCore::RotateObjectSet(IObjectSet* objects, IPointCoords* origin, double angle) {
  if (!objects || !origin) return E_POINTER;
  auto support = Inner<IFeatureSupport>();
  auto point = InterfacePtr<IImportedGeometry>::ConstructQuery(origin);
  if (!support || !point) return E_NOINTERFACE;
  InterfacePtr<IGeometricNetworkAccess> network;
  InterfacePtr<IAffineTransformation> description;
  HRESULT hr = core_moves_local::CheckSpatialReferences(support.Get(), objects, point.Get());
  if (SUCCEEDED(hr)) hr = GeometricNetwork(network.Reset());
  if (SUCCEEDED(hr)) hr = core_moves_local::DescribeRotation(origin, angle, &description);
  return FAILED(hr) ? hr : network->MoveFeatures(objects, core_moves_local::kRotateKind, description.Get());
}
