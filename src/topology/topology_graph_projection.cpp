// TopologyGraph: a query point and a tolerance brought into the graph's spatial reference. The point
// goes through ProjectInput (a projected copy kept as a temporary object); the tolerance, given in
// the point's units, follows through the offset of one tolerance straight up from the point.
#include <cmath>

#include "com/interface_ptr.h"
#include "geometry/geometry.h"
#include "geometry/points.h"
#include "topology/topology_graph.h"

namespace topology_graph_projection_detail {

// The distance that `tolerance` at (x, y) in `from` spans once projected into `to`, measured from
// `projected`, the point (x, y) projected.
HRESULT ProjectTolerance(double x, double y, ISpatialReference* from, ISpatialReference* to, IPointCoords* projected,
                         double* tolerance) {
  auto offset = InterfacePtr<IPointCoords>::ConstructCreate(CLSID_PointGeometry, nullptr, CLSCTX_INPROC_SERVER);
  auto geometry = InterfacePtr<IImportedGeometry>::ConstructQuery(offset);
  if (!geometry) return E_OUTOFMEMORY;
  offset->PutCoords(x, y + *tolerance);
  geometry->SetSpatialReference(from);
  HRESULT hr = geometry->Project(to);
  double ox = 0, oy = 0, px = 0, py = 0;
  if (SUCCEEDED(hr)) hr = offset->QueryCoords(&ox, &oy);
  if (SUCCEEDED(hr)) hr = projected->QueryCoords(&px, &py);
  if (FAILED(hr)) return hr;
  *tolerance = std::hypot(ox - px, oy - py);
  return S_OK;
}

}  // namespace topology_graph_projection_detail

HRESULT TopologyGraph::ProjectPointInput(IPointCoords* point, double* tolerance, IPointCoords** used) {
  if (!point || !tolerance || !used) return E_POINTER;
  *used = nullptr;
  auto geometry = InterfacePtr<IImportedGeometry>::ConstructQuery(point);
  if (!geometry) return E_INVALIDARG;
  InterfacePtr<IImportedGeometry> projected;
  HRESULT hr = ProjectInput(geometry.Get(), projected.Reset());
  if (FAILED(hr)) return hr;
  auto result = InterfacePtr<IPointCoords>::ConstructQuery(projected);
  if (!result) return E_INVALIDARG;
  if (projected.Get() != geometry.Get() && *tolerance > 0.0) {
    double x = 0, y = 0;
    InterfacePtr<ISpatialReference> own;
    geometry->SpatialReference(own.Reset());
    hr = point->QueryCoords(&x, &y);
    double converted = *tolerance;
    if (SUCCEEDED(hr))
      hr = topology_graph_projection_detail::ProjectTolerance(x, y, own.Get(), spatialReference.Get(), result.Get(),
                                                              &converted);
    if (FAILED(hr)) return hr;
    *tolerance = converted;
  }
  *used = result.Detach();
  return S_OK;
}
