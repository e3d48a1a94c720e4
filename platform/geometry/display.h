// The display objects a feature draws itself with: a drawing target and the symbols given to it.
// No display library is built here; these declarations let callers hand their shapes to whatever
// target they are given (tests use a recording double). The target answers IDrawingTarget and
// IGeometryDrawing; a symbol is any object, and answering IMarkerSymbol makes it a marker symbol.
// They live beside the geometry library rather than in a display folder of their own.
#pragma once

#include "geometry/geometry.h"

KES_INTERFACE(IDrawingTarget, "e0df5086-5ddd-44d6-bf60-8624f3bd4eb5");
struct IDrawingTarget : IUnknown {
  // Draws with `symbol` from now on.
  virtual HRESULT SetSymbol(IUnknown* symbol) = 0;
  // Draws a point, a polyline, a polygon.
  virtual HRESULT DrawPoint(IImportedGeometry* point) = 0;
  virtual HRESULT DrawPolyline(IImportedGeometry* polyline) = 0;
  virtual HRESULT DrawPolygon(IImportedGeometry* polygon) = 0;
};

// The target's general drawing interface, for geometries of any other type.
KES_INTERFACE(IGeometryDrawing, "7bdc924d-8136-445f-9088-6b933dca9456");
struct IGeometryDrawing : IUnknown {
  virtual HRESULT DrawGeometry(IImportedGeometry* geometry) = 0;
};

// Answered by marker symbols (asking for it is the marker test); its operations are the display
// library's and nothing here calls them.
KES_INTERFACE(IMarkerSymbol, "654f3bf2-c9b6-4aea-8102-f5c33baec440");
struct IMarkerSymbol : IUnknown {};
