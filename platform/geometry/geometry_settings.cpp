// GeometrySettings (geometry_settings.h): views on the library's process-wide settings.
#include "geometry/geometry_settings.h"

#include <atomic>
#include <cmath>

#include "geometry/shape_geometry.h"
#include "ole/hand_out.h"
#include "ole/platform_object.h"

namespace geometry {

namespace geometry_settings_detail {

// The default tolerance every GeometrySettings object reads and writes.
std::atomic<double> defaultTolerance{0.0};

}  // namespace geometry_settings_detail

class GeometrySettingsObject final
    : public PlatformObject<GeometrySettingsObject, IGeometrySettings, IShapeFactory> {
 public:
  HRESULT DefaultTolerance(double* tolerance) override {
    return HandOutValue(geometry_settings_detail::defaultTolerance.load(), tolerance);
  }
  HRESULT SetDefaultTolerance(double tolerance) override {
    if (!std::isfinite(tolerance) || tolerance < 0) return E_INVALIDARG;
    geometry_settings_detail::defaultTolerance.store(tolerance);
    return S_OK;
  }
  HRESULT CreateEmpty(int32_t typeWord, IImportedGeometry** geometry) override {
    return ShapeGeometry::CreateEmpty(typeWord, geometry);
  }

 private:
  friend PlatformObject<GeometrySettingsObject, IGeometrySettings, IShapeFactory>;
  GeometrySettingsObject() = default;
  ~GeometrySettingsObject() override = default;
};

// The creation function that geometry_classes.cpp enters in the class table.
IUnknown* MakeGeometrySettings() { return static_cast<IGeometrySettings*>(GeometrySettingsObject::Create()); }

}  // namespace geometry
