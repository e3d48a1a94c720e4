// NetworkFeatureCore: the steps the simple and the complex edge share (their user IDs, shape observer
// and transform group, the shape rules, the split at a point, the test for a reversed shape).
#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "geometry/curves.h"
#include "geometry/hit_test.h"
#include "geometry/parts.h"
#include "geometry/points.h"
#include "geometry/spatial_reference.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "network/network_feature_helpers.h"
#include "network/network_feature_core.h"

namespace network_feature_core_edges_local {

// Holds the checks an edge's geometry goes through before it is stored, split or compared.
// SetEdgeShape tests a new polyline and hands it to the inner row only when no rule refuses it.
// SplitEdge finds the splitter's place on the edge's own line and leaves the cutting to the
// geometric network. ShapeReversed compares the end points of the current and the baseline shape.
// Refused shapes are reported against IFeatureRow through ShapeRefused, while SplitEdge reports
// against IFeatureShapeEdits.
HRESULT ShapeRefused(HRESULT code) { return ReportError(code, &IID_IFeatureRow, nullptr); }

}  // namespace network_feature_core_edges_local

namespace core_edges_local = network_feature_core_edges_local;

// The class ID is written before the OID is asked for, so a failure can leave the identity half
// filled; use it only after success, as AddToGroup does.
HRESULT NetworkFeatureCore::OwnIdentity(Identity* identity) {
  const HRESULT hr = FeatureClassId(&identity->classId);
  return FAILED(hr) ? hr : OID(&identity->oid);
}

// Gives an empty pointer alike for a row without IRowAuxiliary, a failed call and a row that has
// no observer, so the caller must test the result before using it.
InterfacePtr<IShapeObserver> NetworkFeatureCore::ShapeObserver() {
  InterfacePtr<IShapeObserver> observer;
  auto auxiliary = Inner<IRowAuxiliary>();
  InterfacePtr<IUnknown> held;
  if (auxiliary && SUCCEEDED(auxiliary->GetShapeObserver(held.Reset())) && held) observer.QueryFrom(held.Get());
  return observer;
}

HRESULT NetworkFeatureCore::AddToGroup(IUnknown* group) {
  auto transforms = InterfacePtr<ITransformGroupAccess>::ConstructQuery(group);
  if (!transforms) return E_NOINTERFACE;
  Identity own;
  const HRESULT hr = OwnIdentity(&own);
  return FAILED(hr) ? hr : transforms->Add(own.classId, own.oid, Self().Get());
}

// The row is written in the last step, so a refused shape leaves it as it was. The caller passes
// the code to report for a shape of several parts; the other refusals have fixed codes.
HRESULT NetworkFeatureCore::SetEdgeShape(IImportedGeometry* shape, HRESULT multipartCode) {
  auto support = Inner<IFeatureSupport>();
  if (!support) return E_NOINTERFACE;
  VARIANT_BOOL matches = VARIANT_FALSE;
  HRESULT hr = support->SpatialReferenceMatches(shape, &matches);
  if (FAILED(hr)) return hr;
  if (!matches) return core_edges_local::ShapeRefused(kSpatialReferencesMismatch);
  auto polyline = InterfacePtr<IPolylineShape>::ConstructQuery(shape);
  auto curve = InterfacePtr<ICurveShape>::ConstructQuery(shape);
  auto parts = InterfacePtr<IGeometryParts>::ConstructQuery(shape);
  if (!polyline || !curve || !parts) return core_edges_local::ShapeRefused(kFeatureShapeInvalid);
  double length = 0;
  if (FAILED(hr = curve->Length(&length))) return hr;
  // The comparison is exact: a line of length 0.001 passes here, and only one of exactly 0 is
  // refused.
  if (length == 0.0) return core_edges_local::ShapeRefused(kZeroLengthPolyline);
  VARIANT_BOOL closed = VARIANT_FALSE;
  if (FAILED(hr = curve->IsClosed(&closed))) return hr;
  if (closed) return core_edges_local::ShapeRefused(kClosedPolylineInNetwork);
  int32_t count = 0;
  if (FAILED(hr = parts->PartCount(&count))) return hr;
  if (count > 1) return core_edges_local::ShapeRefused(multipartCode);
  return InnerRow()->SetShape(shape);
}

// On failure before the network is called, *pieces stays null. The edge's stored shape is checked
// against its class's spatial reference first, because the point found on it is what the network
// receives.
HRESULT NetworkFeatureCore::SplitEdge(IImportedGeometry* splitter, SplitterCheck check, IObjectSet** pieces) {
  if (!pieces) return E_POINTER;
  *pieces = nullptr;
  auto support = Inner<IFeatureSupport>();
  if (!support) return E_NOINTERFACE;
  VARIANT_BOOL matches = VARIANT_FALSE;
  HRESULT hr = support->ShapeSpatialReferenceMatches(&matches);
  if (FAILED(hr)) return hr;
  if (!matches) return ReportError(kSpatialReferencesMismatch, &IID_IFeatureShapeEdits, nullptr);
  auto query = InterfacePtr<IPointCoords>::ConstructQuery(splitter);
  // The check argument decides only when a splitter that is not a point is turned away. With
  // BeforeConform that happens here; otherwise conforming and the network lookup run first, and a
  // failure of theirs is returned instead of the point error.
  if (check == SplitterCheck::BeforeConform && !query)
    return ReportError(kSplitNeedsPointSplitter, &IID_IFeatureShapeEdits, nullptr);
  if (FAILED(hr = support->ConformGeometry(splitter))) return hr;
  InterfacePtr<IGeometricNetworkAccess> network;
  if (FAILED(hr = GeometricNetwork(network.Reset()))) return hr;
  if (!query) return ReportError(kSplitNeedsPointSplitter, &IID_IFeatureShapeEdits, nullptr);

  InterfacePtr<IImportedGeometry> shape;
  if (FAILED(hr = Shape(shape.Reset()))) return hr;
  auto hitTest = InterfacePtr<IShapeHitTest>::ConstructQuery(shape.Get());
  auto curve = InterfacePtr<ICurveShape>::ConstructQuery(shape.Get());
  if (!hitTest || !curve) return E_NOINTERFACE;
  InterfacePtr<IPointCoords> atLine;
  InterfacePtr<ISpatialReference> reference;
  if (FAILED(hr = atLine.CreateInstance(CLSID_PointGeometry, nullptr, CLSCTX_ALL)) ||
      FAILED(hr = shape->SpatialReference(reference.Reset())))
    return hr;
  auto atLineGeometry = InterfacePtr<IImportedGeometry>::ConstructQuery(atLine.Get());
  if (!atLineGeometry) return E_NOINTERFACE;
  // The new point takes the edge shape's spatial reference before the hit test fills it, so that
  // its coordinates carry the reference of the line they lie on.
  if (FAILED(hr = atLineGeometry->SetSpatialReference(reference.Get()))) return hr;
  VARIANT_BOOL hit = VARIANT_FALSE;
  // Writes the place on the line into atLine. The end test and the split below work with that
  // point and not with the splitter, which may lie beside the line.
  hr = hitTest->HitTest(query.Get(), -1.0, kHitBoundary, atLine.Get(), nullptr, nullptr, nullptr, nullptr, &hit);
  if (FAILED(hr)) return hr;
  InterfacePtr<IPointCoords> ends[2];
  if (FAILED(hr = curve->FromPoint(ends[0].Reset())) || FAILED(hr = curve->ToPoint(ends[1].Reset()))) return hr;
  for (const auto& end : ends) {
    // Starts at 1 so that only Compare can produce the 0 that means equal. A split at an end would
    // leave a piece without length: on a line from (0, 0) to (10, 0), a point at (10, 0) is
    // refused and one at (4, 0) goes on to the network.
    int32_t order = 1;
    if (FAILED(hr = end->Compare(atLine.Get(), &order))) return hr;
    if (order == 0) return ReportError(kSplitZeroLengthPolyline, &IID_IFeatureShapeEdits, nullptr);
  }
  return network->SplitEdgeAtPoint(Self().Get(), atLineGeometry.Get(), pieces);
}

HRESULT NetworkFeatureCore::ShapeReversed(VARIANT_BOOL* reversed) {
  if (!reversed) return E_POINTER;
  *reversed = VARIANT_FALSE;
  auto change = Inner<IShapeChangeInfo>();
  auto support = Inner<IFeatureSupport>();
  if (!change || !support) return E_NOINTERFACE;
  InterfacePtr<IImportedGeometry> current, baseline;
  HRESULT hr = Shape(current.Reset());
  if (SUCCEEDED(hr)) hr = change->GetBaselineShape(baseline.Reset());
  if (FAILED(hr)) return hr;
  if (!baseline || !current) return E_FAIL;
  // Both shapes must match the class's spatial reference, since the end points are compared as
  // bare coordinates below.
  for (IImportedGeometry* shape : {current.Get(), baseline.Get()})
    if (FAILED(hr = network_feature_helpers::CheckSpatialReference(support.Get(), shape, IID_IStoredRow))) return hr;
  auto now = InterfacePtr<IPointSequence>::ConstructQuery(current.Get());
  auto before = InterfacePtr<IPointSequence>::ConstructQuery(baseline.Get());
  if (!now || !before) return E_NOINTERFACE;
  int32_t nowCount = 0, beforeCount = 0;
  if (FAILED(hr = now->PointCount(&nowCount)) || FAILED(hr = before->PointCount(&beforeCount))) return hr;
  // A shape without vertices has no ends to compare, so the answer is "not reversed" and no error.
  if (nowCount < 1 || beforeCount < 1) return S_OK;
  InterfacePtr<IImportedGeometry> nowFirst, nowLast, beforeFirst, beforeLast;
  if (FAILED(hr = network_feature_helpers::Vertex(now.Get(), 0, &nowFirst)) ||
      FAILED(hr = network_feature_helpers::Vertex(now.Get(), nowCount - 1, &nowLast)) ||
      FAILED(hr = network_feature_helpers::Vertex(before.Get(), 0, &beforeFirst)) ||
      FAILED(hr = network_feature_helpers::Vertex(before.Get(), beforeCount - 1, &beforeLast)))
    return hr;
  // The ends are compared crosswise and within a tolerance; inner vertices play no part. A
  // baseline from (0, 0) to (10, 0) and a current shape from (10, 0) to (0, 0) count as reversed
  // even if the path between was edited.
  if (PointsCoincide(nowFirst.Get(), beforeLast.Get()) && PointsCoincide(nowLast.Get(), beforeFirst.Get()))
    *reversed = VARIANT_TRUE;
  return S_OK;
}
