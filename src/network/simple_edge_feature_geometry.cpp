// SimpleEdgeFeature: what an edge does when its shape changes. Stored after a change it re-creates
// its element reversed (a flip) or moves the junctions at its ends onto its new end points (which
// carry their other edges along); a junction moved by someone else drags the edge's end with it;
// and an edge is split at a point by its network.
#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "geometry/awareness.h"
#include "geometry/curves.h"
#include "geometry/parts.h"
#include "geometry/spatial_reference.h"
#include "geometry/points.h"
#include "geometry/segments.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "logicalnet/logical_network.h"
#include "network/moved_junction_eid.h"
#include "network/network_feature_helpers.h"
#include "network/simple_edge_feature.h"
#include "wendle/object_set.h"

namespace simple_edge_feature_geometry_local {

constexpr LONG kJunctionElement = 1;
constexpr LONG kStoreMode = 4;

using network_feature_helpers::CheckSpatialReference;
using network_feature_helpers::InMovedSet;
using network_feature_helpers::Vertex;

// Whether moving the end of a short edge (three vertices at most) from `oldPoint` to `newPoint`
// would put it on the edge's other end.
HRESULT WouldCollapse(IPointSequence* vertices, int32_t count, IImportedGeometry* oldPoint, IImportedGeometry* newPoint,
                      bool* collapses) {
  *collapses = false;
  if (count > 3) return S_OK;
  InterfacePtr<IImportedGeometry> first, opposite;
  HRESULT hr = Vertex(vertices, 0, &first);
  if (FAILED(hr)) return hr;
  const int32_t oppositeIndex = NetworkFeatureCore::PointsCoincide(first.Get(), oldPoint) ? count - 1 : 0;
  if (FAILED(hr = Vertex(vertices, oppositeIndex, &opposite))) return hr;
  *collapses = NetworkFeatureCore::PointsCoincide(newPoint, opposite.Get());
  return S_OK;
}

// Whether the edge (class `classId`, object `oid`) is stretched rather than moved at its end vertex:
// when the network re-fits edges, or when the edge is in the moved set.
HRESULT RefitsWholeEdge(IGeometricNetworkAccess* network, IObjectSet* moved, LONG classId, LONG oid, bool* refit) {
  VARIANT_BOOL endVerticesOnly = VARIANT_FALSE;
  HRESULT hr = network->ReshapeSetting(&endVerticesOnly);
  if (FAILED(hr)) return hr;
  bool movesWithSet = !endVerticesOnly;
  if (moved && FAILED(hr = InMovedSet(moved, classId, oid, &movesWithSet))) return hr;
  *refit = !endVerticesOnly || movesWithSet;
  return S_OK;
}

// The point put at the moving end: a copy of `newPoint` that keeps the Z of the end vertex it
// replaces when the shape has Z (the caller's point is left as it is).
HRESULT EndTarget(IImportedGeometry* shape, IPointSequence* vertices, int32_t endIndex, IImportedGeometry* newPoint,
                  InterfacePtr<IPointCoords>* target) {
  auto newCoords = InterfacePtr<IPointCoords>::ConstructQuery(newPoint);
  if (!newCoords) return E_INVALIDARG;
  HRESULT hr = target->CreateInstance(CLSID_PointGeometry, nullptr, CLSCTX_ALL);
  double x = 0, y = 0;
  if (FAILED(hr) || FAILED(hr = newCoords->QueryCoords(&x, &y)) || FAILED(hr = (*target)->PutCoords(x, y))) return hr;
  VARIANT_BOOL zAware = VARIANT_FALSE;
  auto awareness = InterfacePtr<IZAwareGeometry>::ConstructQuery(shape);
  if (!awareness || FAILED(awareness->ZAware(&zAware)) || !zAware) return S_OK;
  InterfacePtr<IPointCoords> endVertex;
  double z = 0;
  if (FAILED(hr = vertices->Point(endIndex, endVertex.Reset())) || FAILED(hr = endVertex->Z(&z))) return hr;
  (*target)->SetZ(z);
  auto targetZ = InterfacePtr<IZAwareGeometry>::ConstructQuery(target->Get());
  return targetZ ? targetZ->SetZAware(VARIANT_TRUE) : S_OK;
}

// `shape`'s one part stretched so that its from end (`fromEnd`) or its to end lands on `point`.
HRESULT RefitEnd(IImportedGeometry* shape, bool fromEnd, IPointCoords* point) {
  auto parts = InterfacePtr<IGeometryParts>::ConstructQuery(shape);
  if (!parts) return E_NOINTERFACE;
  InterfacePtr<IImportedGeometry> firstPart;
  HRESULT hr = parts->Part(0, firstPart.Reset());
  if (FAILED(hr)) return hr;
  auto source = InterfacePtr<ISegmentConstruction>::ConstructQuery(firstPart.Get());
  if (!source) return E_NOINTERFACE;
  InterfacePtr<ICurveConstruction> curve;
  if (FAILED(hr = curve.CreateInstance(CLSID_ImportedShapeClass, nullptr, CLSCTX_ALL))) return hr;
  auto curveGeometry = InterfacePtr<IImportedGeometry>::ConstructQuery(curve.Get());
  if (!curveGeometry) return E_NOINTERFACE;
  InterfacePtr<ISpatialReference> reference;
  if (FAILED(hr = shape->SpatialReference(reference.Reset())) ||
      FAILED(hr = curveGeometry->SetSpatialReference(reference.Get())))
    return hr;
  const VARIANT_BOOL keepFrom = fromEnd ? VARIANT_FALSE : VARIANT_TRUE;
  const VARIANT_BOOL extend = fromEnd ? VARIANT_TRUE : VARIANT_FALSE;
  if (FAILED(hr = curve->ConstructStretched(source.Get(), keepFrom, extend, extend, point))) return hr;
  if (FAILED(hr = parts->RemoveParts(0, 1))) return hr;
  return parts->AddPart(curveGeometry.Get());
}

}  // namespace simple_edge_feature_geometry_local

namespace geometry_local = simple_edge_feature_geometry_local;

// ---- Storing a changed shape.

HRESULT SimpleEdgeFeature::StoreChangedShape() {
  auto change = Inner<IShapeChangeInfo>();
  VARIANT_BOOL changed = VARIANT_FALSE;
  if (!change || FAILED(change->ShapeChanged(&changed))) changed = VARIANT_FALSE;
  if (!changed) return StoreExistingRow();
  InterfacePtr<IUnknown> group;
  HRESULT hr = group.CreateInstance(CLSID_TransformGroup, nullptr, CLSCTX_ALL);
  if (FAILED(hr)) return hr;
  VARIANT_BOOL reversed = VARIANT_FALSE;
  if (FAILED(hr = ShapeReversed(&reversed))) return hr;
  hr = reversed ? Flip(group.Get()) : FollowEnds(group.Get());
  if (FAILED(hr)) return hr;
  if (hr == S_FALSE) {
    // No element to keep in place: the row alone is written.
    auto storage = Inner<IRowStorage>();
    return storage ? storage->StoreExistingRow() : E_NOINTERFACE;
  }
  InterfacePtr<IGeometricNetworkAccess> network;
  if (FAILED(hr = GeometricNetwork(network.Reset()))) return hr;
  auto maintenance = InterfacePtr<INetworkMaintenance>::ConstructQuery(network.Get());
  if (!maintenance) return E_NOINTERFACE;
  return maintenance->ProcessTransformGroup(group.Get(), geometry_local::kStoreMode, nullptr);
}

HRESULT SimpleEdgeFeature::Flip(IUnknown* group) {
  InterfacePtr<IUnknown> logical;
  LONG edgeEid = 0, fromEid = 0, toEid = 0;
  HRESULT hr = EdgeEnds(&logical, &edgeEid, &fromEid, &toEid);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = AddToGroup(group))) return hr;
  return RecreateElement(logical.Get(), edgeEid, toEid, fromEid, true);
}

HRESULT SimpleEdgeFeature::FollowEnds(IUnknown* group) {
  auto change = Inner<IShapeChangeInfo>();
  if (!change) return E_NOINTERFACE;
  InterfacePtr<IImportedGeometry> baseline, current;
  HRESULT hr = change->GetBaselineShape(baseline.Reset());
  if (SUCCEEDED(hr)) hr = Shape(current.Reset());
  if (FAILED(hr)) return hr;
  InterfacePtr<IShapeObserver> observer = ShapeObserver();
  if (observer && baseline) observer->ObserveShape(baseline.Get());
  auto curve = InterfacePtr<ICurveShape>::ConstructQuery(current.Get());
  if (!curve) return E_NOINTERFACE;
  InterfacePtr<IPointCoords> newEnds[2];
  if (FAILED(hr = curve->FromPoint(newEnds[0].Reset())) || FAILED(hr = curve->ToPoint(newEnds[1].Reset()))) return hr;

  InterfacePtr<IUnknown> logical;
  LONG edgeEid = 0;
  hr = FirstEdgeElement(&logical, &edgeEid);
  if (FAILED(hr) || hr == S_FALSE) return hr;
  auto topology = InterfacePtr<ILogicalNetworkTopology>::ConstructQuery(logical.Get());
  auto elements = InterfacePtr<ILogicalNetwork>::ConstructQuery(logical.Get());
  if (!topology || !elements) return E_NOINTERFACE;
  LONG ends[2] = {0, 0};
  if (FAILED(hr = topology->EdgeEnds(edgeEid, &ends[0], &ends[1]))) return hr;
  if (ends[0] == ends[1]) return ReportError(kEdgeSameEndJunctions, &IID_IStoredRow, nullptr);

  InterfacePtr<IGeometricNetworkAccess> network;
  if (FAILED(hr = GeometricNetwork(network.Reset()))) return hr;
  LONG complexClassId = 0, complexOid = -1;
  for (int end = 0; end < 2; ++end) {
    LONG classId = 0, oid = -1, subId = 0;
    InterfacePtr<IFeatureRow> junction;
    if (FAILED(hr = elements->ElementOwner(ends[end], geometry_local::kJunctionElement, &classId, &oid, &subId)) ||
        FAILED(hr = network_feature_helpers::OpenMemberFeature(network.Get(), classId, oid, &junction)))
      return hr;
    if (InterfacePtr<IComplexJunctionAccess>::ConstructQuery(junction.Get())) {
      if (end == 0) {
        complexClassId = classId;
        complexOid = oid;
      } else if (classId == complexClassId && oid == complexOid) {
        break;  // one complex junction at both ends moves once
      }
    }
    if (observer) {
      auto auxiliary = InterfacePtr<IRowAuxiliary>::ConstructQuery(junction.Get());
      if (!auxiliary) return E_NOINTERFACE;
      if (FAILED(hr = auxiliary->SetShapeObserver(observer.Get()))) return hr;
    }
    InterfacePtr<IImportedGeometry> point;
    if (FAILED(hr = point.QueryFrom(newEnds[end].Get())) || FAILED(hr = junction->SetShape(point.Get()))) return hr;
    auto access = InterfacePtr<IJunctionFeatureAccess>::ConstructQuery(junction.Get());
    if (!access) return E_NOINTERFACE;
    hr = access->MoveWithConnectedEdges(static_cast<INetworkFeatureAccess*>(this), nullptr, nullptr, group);
    if (FAILED(hr)) return hr;
  }
  return AddToGroup(group);
}

// ---- Following a moved junction.

HRESULT SimpleEdgeFeature::FollowJunctionMove(IJunctionFeatureAccess* junction, IImportedGeometry* oldPoint,
                                              IImportedGeometry* newPoint, IObjectSet* moved, IUnknown* group) {
  if (!oldPoint || !newPoint) return E_POINTER;
  auto change = Inner<IShapeChangeInfo>();
  auto support = Inner<IFeatureSupport>();
  if (!change || !support) return E_NOINTERFACE;
  InterfacePtr<IImportedGeometry> baseline, current;
  HRESULT hr = change->GetBaselineShape(baseline.Reset());
  if (SUCCEEDED(hr)) hr = Shape(current.Reset());
  if (FAILED(hr)) return hr;
  if (!junction) return E_FAIL;
  auto junctionSupport = InterfacePtr<IFeatureSupport>::ConstructQuery(junction);
  if (!junctionSupport) return E_NOINTERFACE;
  if (FAILED(hr = geometry_local::CheckSpatialReference(support.Get(), current.Get(), IID_IFeatureRow))) return hr;
  if (baseline && FAILED(hr = geometry_local::CheckSpatialReference(support.Get(), baseline.Get(), IID_IFeatureRow)))
    return hr;
  for (IImportedGeometry* point : {oldPoint, newPoint})
    if (FAILED(hr = geometry_local::CheckSpatialReference(junctionSupport.Get(), point, IID_IFeatureRow))) return hr;
  InterfacePtr<IShapeObserver> observer = ShapeObserver();
  if (observer && baseline) observer->ObserveShape(baseline.Get());

  Identity own;
  if (FAILED(hr = OwnIdentity(&own))) return hr;
  LONG junctionEid = 0, fromEid = 0;
  if (FAILED(hr = MovedJunctionEid(junction, newPoint, &junctionEid))) return hr;
  if (FAILED(hr = FromEndEID(&fromEid))) return hr;
  const bool fromEnd = junctionEid == fromEid;

  InterfacePtr<IImportedGeometry> shape;
  if (FAILED(hr = ShapeCopy(shape.Reset()))) return hr;
  auto vertices = InterfacePtr<IPointSequence>::ConstructQuery(shape.Get());
  if (!vertices) return E_NOINTERFACE;
  int32_t count = 0;
  if (FAILED(hr = vertices->PointCount(&count))) return hr;
  if (count < 2) return E_FAIL;
  const int32_t endIndex = fromEnd ? 0 : count - 1;
  bool collapses = false;
  if (FAILED(hr = geometry_local::WouldCollapse(vertices.Get(), count, oldPoint, newPoint, &collapses))) return hr;
  if (collapses) {
    // An edge of the moved set moves whole (its former shape transformed once every junction has
    // moved): meeting its other end, still to move, on the way is no collapse, and no stretch.
    bool movesWhole = false;
    if (moved && FAILED(hr = geometry_local::InMovedSet(moved, own.classId, own.oid, &movesWhole))) return hr;
    if (!movesWhole) return ReportError(kZeroLengthEdgeElement, &IID_IFeatureRow, nullptr);
    return group ? AddToGroup(group) : S_OK;
  }

  InterfacePtr<IGeometricNetworkAccess> network;
  if (FAILED(hr = GeometricNetwork(network.Reset()))) return hr;
  bool refit = false;
  if (FAILED(hr = geometry_local::RefitsWholeEdge(network.Get(), moved, own.classId, own.oid, &refit))) return hr;
  InterfacePtr<IPointCoords> target;
  if (FAILED(hr = geometry_local::EndTarget(shape.Get(), vertices.Get(), endIndex, newPoint, &target))) return hr;
  hr = refit ? geometry_local::RefitEnd(shape.Get(), fromEnd, target.Get()) : vertices->UpdatePoint(endIndex, target.Get());
  if (FAILED(hr)) return hr;
  if (observer) observer->ObserveShape(shape.Get());
  if (FAILED(hr = SetShape(shape.Get()))) return hr;
  return group ? AddToGroup(group) : S_OK;
}

// ---- Splitting.

HRESULT SimpleEdgeFeature::Split(IImportedGeometry* splitter, IObjectSet** pieces) {
  return SplitEdge(splitter, SplitterCheck::BeforeConform, pieces);
}
