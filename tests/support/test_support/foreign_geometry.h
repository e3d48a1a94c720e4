// ForeignGeometry: a geometry of another library, for the tests of what refuses one. It answers its
// main interface (every operation E_NOTIMPL, its spatial reference too) and nothing else: no
// relational tests, no coordinates. Made by ForeignGeometry::Create with one reference, the caller's.
#pragma once

#include "geometry/geometry.h"
#include "ole/platform_object.h"

namespace test_support {

class ForeignGeometry : public PlatformObject<ForeignGeometry, IImportedGeometry> {
 public:
  HRESULT GeometryType(int32_t*) override { return E_NOTIMPL; }
  HRESULT Dimension(int32_t*) override { return E_NOTIMPL; }
  HRESULT SpatialReference(ISpatialReference**) override { return E_NOTIMPL; }
  HRESULT SetSpatialReference(ISpatialReference*) override { return E_NOTIMPL; }
  HRESULT IsEmpty(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT SetEmpty() override { return E_NOTIMPL; }
  HRESULT QueryEnvelope(IImportedShape*) override { return E_NOTIMPL; }
  HRESULT Envelope(IImportedShape**) override { return E_NOTIMPL; }
  HRESULT Project(ISpatialReference*) override { return E_NOTIMPL; }
  HRESULT SnapToSpatialReference() override { return E_NOTIMPL; }
  HRESULT QueryWKSEnvelope(WKSEnvelope*) override { return E_NOTIMPL; }
};

}  // namespace test_support
