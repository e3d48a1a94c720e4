// IGeometrySettings: the settings of the geometry library, answered by GeometrySettings objects
// (created by class ID). Every object reads and writes the same process-wide values, so a setting
// made through one is seen through all. Thread-safe. GeometrySettings also answers IShapeFactory,
// the maker of empty geometries for shape-buffer type words.
#pragma once

#include "geometry/geometry.h"
#include "ole/unknown.h"

KES_CLSID(GeometrySettings, "5283e15e-8a67-4195-8efb-171d33e54647");

KES_INTERFACE(IGeometrySettings, "588294b0-3e87-4657-9990-58fd905301a8");
struct IGeometrySettings : IUnknown {
  // The default tolerance in map units: 0 until set, which callers read as "derive one from the
  // spatial reference". S_OK; E_POINTER.
  virtual HRESULT DefaultTolerance(double* tolerance) = 0;
  // Sets the default tolerance. S_OK; E_INVALIDARG for a value that is negative or not finite
  // (unchanged).
  virtual HRESULT SetDefaultTolerance(double tolerance) = 0;
};

KES_INTERFACE(IShapeFactory, "e4446a6b-b217-461e-9d62-dcf8afb88359");
struct IShapeFactory : IUnknown {
  // A new empty geometry for a shape buffer's type word: its low byte's shape type (a point,
  // multipoint, polyline or polygon, Z- and M-aware as the code says; shape_buffer.h); the bits
  // above it are not read. S_OK; E_POINTER; E_INVALIDARG for the null shape or an unknown code;
  // E_OUTOFMEMORY (*geometry null on failure).
  virtual HRESULT CreateEmpty(int32_t typeWord, IImportedGeometry** geometry) = 0;
};
