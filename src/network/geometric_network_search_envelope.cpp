// GeometricNetwork: the search envelope of two points (INetworkMaintenance::TwoPointGeometry), the
// extent in which an edge looks for the junctions at its ends.
#include "geometry/envelope.h"
#include "geometry/points.h"
#include "geometry/spatial_reference.h"
#include "network/geometric_network.h"

// The smallest envelope holding both points, grown on every side by the point tolerance at `first`,
// in `first`'s spatial reference. E_POINTER; E_INVALIDARG for a geometry that is no point; the
// envelope's failure (*geometry null).
HRESULT GeometricNetwork::TwoPointGeometry(IImportedGeometry* first, IImportedGeometry* second,
                                           IImportedGeometry** geometry) {
  if (!geometry) return E_POINTER;
  *geometry = nullptr;
  if (!first || !second) return E_POINTER;
  auto a = InterfacePtr<IPointCoords>::ConstructQuery(first);
  auto b = InterfacePtr<IPointCoords>::ConstructQuery(second);
  if (!a || !b) return E_INVALIDARG;
  double tolerance = 0;
  HRESULT hr = ToleranceAtPoint(first, &tolerance);
  if (FAILED(hr)) return hr;
  InterfacePtr<IImportedShape> envelope;
  hr = envelope.CreateInstance(CLSID_EnvelopeGeometry, nullptr, CLSCTX_INPROC_SERVER);
  if (FAILED(hr)) return hr;
  IPointCoords* points[] = {a.Get(), b.Get()};
  InterfacePtr<ISpatialReference> reference;
  if (FAILED(hr = envelope->SetFromPoints(2, points)) || FAILED(hr = envelope->Expand(tolerance, tolerance, VARIANT_FALSE)) ||
      FAILED(hr = first->SpatialReference(reference.Reset())) || FAILED(hr = envelope->SetSpatialReference(reference.Get())))
    return hr;
  *geometry = envelope.Detach();
  return S_OK;
}
