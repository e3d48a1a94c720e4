/*
 * Lets a route take a new shape only when its vertices pair up with the baseline's, and refuses
 * the change otherwise.
 */
#include "rows/topo_route_feature.h"

#include "geometry/geometry.h"
#include "rows/coverage_support.h"

namespace {

// Coordinates are compared exactly, so 5.0 and 5.0000001 differ; a point that cannot be read
// counts as different.
bool SameXY(IPointCoords* first, IPointCoords* second) {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  return SUCCEEDED(first->QueryCoords(&x1, &y1)) && SUCCEEDED(second->QueryCoords(&x2, &y2)) && x1 == x2 && y1 == y2;
}

}  // namespace

HRESULT TopoRouteFeature::SetShape(IImportedGeometry* shape) {
  InterfacePtr<IShapeChangeInfo> change;
  if (FAILED(change.QueryFrom(InnerRow()))) return Refuse();
  InterfacePtr<IImportedGeometry> baseline;
  change->GetBaselineShape(baseline.Reset());
  if (!PointsPairwise(shape, baseline.Get(), SameXY)) return Refuse();
  return InnerRow()->SetShape(shape);
}

ComObjectBase* CreateTopoRouteFeature(IUnknown* outer) { return NewComObject<TopoRouteFeature>(outer); }
