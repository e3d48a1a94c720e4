// GeometricNetwork: the features one edit touched, moved, rotated or stored class by class through
// their classes' set operations (ProcessTransformGroup).
//
// ProcessTransformGroup takes the group's classes one at a time (NextGroup, then RemoveKey) and
// hands each class's set to its IClassSetOperations: mode 1 MoveSet with a two-point line from (0,
// 0) to the description's translation, mode 3 RotateSet with its angle and origin, mode 4 each
// feature's SyncNetworkAttributes then StoreSetWithMessages; other modes pass the class over, and
// mode 2 answers E_FAIL once the first class is open. The classes' set operations message and write
// the features as they stand: the features of a move are moved before they join the group.
#include "com/class_ids.h"
#include "geometry/affine_transformation.h"
#include "geometry/curves.h"
#include "geometry/geometry.h"
#include "geometry/points.h"
#include "geometry/spatial_reference.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/network.h"
#include "network/geometric_network.h"
#include "wendle/object_set.h"

namespace geometric_network_transform_group_local {

constexpr LONG kMove = 1;
constexpr LONG kRefused = 2;
constexpr LONG kRotate = 3;
constexpr LONG kStore = 4;

HRESULT NewPoint(double x, double y, ISpatialReference* reference, InterfacePtr<IPointCoords>* point) {
  HRESULT hr = point->CreateInstance(CLSID_PointGeometry, nullptr, CLSCTX_ALL);
  if (SUCCEEDED(hr)) hr = (*point)->PutCoords(x, y);
  auto geometry = InterfacePtr<IImportedGeometry>::ConstructQuery(point->Get());
  if (SUCCEEDED(hr) && geometry && reference) hr = geometry->SetSpatialReference(reference);
  return hr;
}

}  // namespace geometric_network_transform_group_local

namespace transform_group_local = geometric_network_transform_group_local;

HRESULT GeometricNetwork::ProcessTransformGroup(IUnknown* group, LONG mode, IUnknown* description) {
  if (!group) return E_POINTER;
  auto access = InterfacePtr<ITransformGroupAccess>::ConstructQuery(group);
  if (!access) return E_NOINTERFACE;
  for (;;) {
    LONG classId = 0;
    InterfacePtr<IObjectSet> features;
    HRESULT hr = access->NextGroup(&classId, features.Reset());
    if (FAILED(hr)) return hr;
    if (hr == S_FALSE || !features) return S_OK;
    InterfacePtr<IGeometryClass> featureClass;
    hr = features->Reset();
    if (SUCCEEDED(hr)) hr = ClassByID(classId, featureClass.Reset());
    if (FAILED(hr)) return hr;
    auto operations = InterfacePtr<IClassSetOperations>::ConstructQuery(featureClass.Get());
    if (!operations) return E_NOINTERFACE;
    switch (mode) {
      case transform_group_local::kMove: hr = MoveClassSet(operations.Get(), features.Get(), description); break;
      case transform_group_local::kRefused: return E_FAIL;
      case transform_group_local::kRotate: hr = RotateClassSet(operations.Get(), features.Get(), description); break;
      case transform_group_local::kStore: hr = StoreClassSet(operations.Get(), features.Get()); break;
      default: break;
    }
    if (SUCCEEDED(hr)) hr = access->RemoveKey(classId);
    if (FAILED(hr)) return hr;
  }
}

// The move is a two-point line from (0, 0) to the description's translation, in its spatial
// reference.
HRESULT GeometricNetwork::MoveClassSet(IClassSetOperations* operations, IObjectSet* features, IUnknown* description) {
  auto transformation = InterfacePtr<IAffineTransformation>::ConstructQuery(description);
  if (!transformation) return E_NOINTERFACE;
  InterfacePtr<ISpatialReference> reference;
  double dx = 0, dy = 0;
  HRESULT hr = transformation->SpatialReference(reference.Reset());
  if (SUCCEEDED(hr)) hr = transformation->Translation(&dx, &dy);
  InterfacePtr<ITwoPointTransformation> line;
  if (SUCCEEDED(hr)) hr = line.CreateInstance(CLSID_ExternalSingletonClass, nullptr, CLSCTX_ALL);
  if (FAILED(hr)) return hr;
  auto lineGeometry = InterfacePtr<IImportedGeometry>::ConstructQuery(line.Get());
  if (!lineGeometry) return E_NOINTERFACE;
  if (reference) hr = lineGeometry->SetSpatialReference(reference.Get());
  InterfacePtr<IPointCoords> from, to;
  if (SUCCEEDED(hr)) hr = transform_group_local::NewPoint(0, 0, reference.Get(), &from);
  if (SUCCEEDED(hr)) hr = transform_group_local::NewPoint(dx, dy, reference.Get(), &to);
  if (SUCCEEDED(hr)) hr = line->ConstructFromPoints(from.Get(), to.Get());
  return FAILED(hr) ? hr : operations->MoveSet(features, lineGeometry.Get());
}

HRESULT GeometricNetwork::RotateClassSet(IClassSetOperations* operations, IObjectSet* features,
                                         IUnknown* description) {
  auto transformation = InterfacePtr<IAffineTransformation>::ConstructQuery(description);
  if (!transformation) return E_NOINTERFACE;
  double angle = 0;
  InterfacePtr<IPointCoords> origin;
  HRESULT hr = transformation->Angle(&angle);
  if (SUCCEEDED(hr)) hr = transformation->Origin(origin.Reset());
  return FAILED(hr) ? hr : operations->RotateSet(features, origin.Get(), angle);
}

// Each feature's network attributes are pushed, then the set is stored through the class.
HRESULT GeometricNetwork::StoreClassSet(IClassSetOperations* operations, IObjectSet* features) {
  InterfacePtr<IUnknown> member;
  HRESULT hr;
  while ((hr = features->Next(member.Reset())) == S_OK && member) {
    auto sync = InterfacePtr<INetworkAttributeSync>::ConstructQuery(member.Get());
    if (!sync) return E_NOINTERFACE;
    hr = sync->SyncNetworkAttributes();
    if (FAILED(hr)) return hr;
  }
  if (FAILED(hr)) return hr;
  hr = features->Reset();
  return FAILED(hr) ? hr : operations->StoreSetWithMessages(features);
}
