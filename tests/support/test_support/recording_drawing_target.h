// Test doubles for the display objects of geometry/display.h: a drawing target that records every
// call it gets, in order, as text ("symbol", "point 2 3", "polyline", "polygon", "geometry 5"), and
// a marker symbol and a plain symbol. Nothing is drawn. Create them with Create() (one reference).
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "geometry/display.h"
#include "geometry/points.h"
#include "ole/held_ref.h"
#include "ole/platform_object.h"

namespace test_support {

class RecordingDrawingTarget final : public PlatformObject<RecordingDrawingTarget, IDrawingTarget, IGeometryDrawing> {
 public:
  static ole::HeldRef<RecordingDrawingTarget> Make() { return ole::HeldRef<RecordingDrawingTarget>(Create()); }

  HRESULT SetSymbol(IUnknown* symbol) override {
    symbol_ = ole::Hold(symbol);
    calls.push_back("symbol");
    return S_OK;
  }
  // A point is recorded with its coordinates, rounded to whole numbers.
  HRESULT DrawPoint(IImportedGeometry* point) override {
    double x = NAN, y = NAN;
    IPointCoords* coords = nullptr;
    if (point && SUCCEEDED(point->QueryInterface(IID_IPointCoords, reinterpret_cast<void**>(&coords)))) {
      coords->QueryCoords(&x, &y);
      coords->Release();
    }
    calls.push_back("point " + std::to_string(std::lround(x)) + " " + std::to_string(std::lround(y)));
    return S_OK;
  }
  HRESULT DrawPolyline(IImportedGeometry*) override { return Record("polyline"); }
  HRESULT DrawPolygon(IImportedGeometry*) override { return Record("polygon"); }
  HRESULT DrawGeometry(IImportedGeometry* geometry) override {
    int32_t type = -1;
    if (geometry) geometry->GeometryType(&type);
    return Record("geometry " + std::to_string(type));
  }

  // The symbol last given (null before any).
  IUnknown* symbol() const { return symbol_.get(); }
  std::vector<std::string> calls;

 private:
  friend PlatformObject;
  RecordingDrawingTarget() = default;
  ~RecordingDrawingTarget() override = default;
  HRESULT Record(std::string call) {
    calls.push_back(std::move(call));
    return S_OK;
  }
  ole::HeldRef<IUnknown> symbol_;
};

// A symbol that answers IMarkerSymbol.
class MarkerSymbolDouble final : public PlatformObject<MarkerSymbolDouble, IMarkerSymbol> {
 public:
  static ole::HeldRef<IMarkerSymbol> Make() { return ole::HeldRef<IMarkerSymbol>(Create()); }

 private:
  friend PlatformObject;
  MarkerSymbolDouble() = default;
  ~MarkerSymbolDouble() override = default;
};

}  // namespace test_support
