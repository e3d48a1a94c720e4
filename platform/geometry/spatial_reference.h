// Spatial references of the geometry library: a coordinate system and a precision grid.
// SpatialReference objects are created by class ID (CLSID_SpatialReference), held by reference by
// geometries, geometry definitions and filters, copied and compared through IDuplicable and saved
// with SaveObject (IPersistStream). The coordinate system is given as text that PROJ reads: WKT or
// an authority code such as "EPSG:4326"; an empty text is the unknown system, which projects as the
// identity. The precision grid (ISpatialReferencePrecision) is a false origin and units per map
// unit for X and Y, Z and M; the XY domain spans 2^30 grid steps on each axis from the false origin.
// One object is used by one thread at a time.
#pragma once

#include "ole/unknown.h"
#include "wendle/wks.h"

KES_CLSID(SpatialReference, "9edc3f78-d1bb-4b4e-816e-a9429e272dc4");

// Grid steps of the XY domain on each axis.
inline constexpr double kSpatialReferenceGridSteps = 1073741824.0;

KES_INTERFACE(ISpatialReference, "f7b69cf7-8c45-4a14-9218-f3d7ae44e3eb");
struct ISpatialReference : IUnknown {
  // The coordinate-system text as it was set (empty for the unknown system), a new BSTR. S_OK;
  // E_POINTER; E_OUTOFMEMORY (*text null).
  virtual HRESULT Definition(BSTR* text) = 0;
  // Sets the coordinate system from WKT or an authority code; empty or null makes it unknown.
  // S_OK; E_INVALIDARG when the text names no coordinate system PROJ knows (unchanged).
  virtual HRESULT SetDefinition(BSTR text) = 0;
  // VARIANT_TRUE when a coordinate system is set. S_OK; E_POINTER.
  virtual HRESULT IsDefined(VARIANT_BOOL* defined) = 0;
  // VARIANT_TRUE when `other` has the same coordinate system (equivalent definitions count, precision
  // does not; two unknown systems are the same). S_OK; E_POINTER for a null argument; E_FAIL when
  // the other's definition cannot be read.
  virtual HRESULT IsSameSystem(ISpatialReference* other, VARIANT_BOOL* same) = 0;
  // The XY tolerance in map units (0 until set). S_OK; E_POINTER.
  virtual HRESULT XYTolerance(double* tolerance) = 0;
  // S_OK; E_INVALIDARG for a negative or non-finite value (unchanged).
  virtual HRESULT SetXYTolerance(double tolerance) = 0;
};

KES_INTERFACE(ISpatialReferencePrecision, "63ef4b4d-5960-4a73-b016-015ec8051e2a");
struct ISpatialReferencePrecision : IUnknown {
  // VARIANT_TRUE once the XY (Z, M) grid was set. S_OK; E_POINTER.
  virtual HRESULT HasXYPrecision(VARIANT_BOOL* has) = 0;
  virtual HRESULT HasZPrecision(VARIANT_BOOL* has) = 0;
  virtual HRESULT HasMPrecision(VARIANT_BOOL* has) = 0;
  // The XY false origin and units per map unit; 0, 0 and 1 until set. S_OK; E_POINTER when any
  // out-pointer is null (nothing written).
  virtual HRESULT XYOriginAndUnits(double* falseX, double* falseY, double* units) = 0;
  // Sets the XY grid. S_OK; E_INVALIDARG for a value that is not finite or units not above 0.
  virtual HRESULT SetXYOriginAndUnits(double falseX, double falseY, double units) = 0;
  // The Z (M) origin and units; 0 and 1 until set. Codes as for XY.
  virtual HRESULT ZOriginAndUnits(double* origin, double* units) = 0;
  virtual HRESULT SetZOriginAndUnits(double origin, double units) = 0;
  virtual HRESULT MOriginAndUnits(double* origin, double* units) = 0;
  virtual HRESULT SetMOriginAndUnits(double origin, double units) = 0;
  // The XY domain: from the false origin to false origin + kSpatialReferenceGridSteps / units.
  // S_OK; E_POINTER when any out-pointer is null (nothing written).
  virtual HRESULT XYDomain(double* xMin, double* xMax, double* yMin, double* yMax) = 0;
  // Sets the XY grid so that its domain starts at the extent's lower left corner and covers the
  // extent. S_OK; E_INVALIDARG for an empty extent, one of no width and no height, or one that is
  // not finite (unchanged).
  virtual HRESULT SetXYDomainFromExtent(WKSEnvelope extent) = 0;
  // VARIANT_TRUE when geometries are to be snapped to the grid: whenever an XY grid is set.
  // S_OK; E_POINTER.
  virtual HRESULT PrecisionSetting(VARIANT_BOOL* snap) = 0;
};
// Other names callers use for the same interface.
using ISpatialRefGrid = ISpatialReferencePrecision;
using ICoordinateFrame = ISpatialReferencePrecision;

// The measure setting of a spatial reference: whether M-aware geometries stored in it have their
// missing M values completed (IMeasureCompletion, awareness.h).
KES_INTERFACE(IMSpatialReference, "bcfc7f51-b175-40a2-8c40-42271beb7ca9");
struct IMSpatialReference : IUnknown {
  // VARIANT_TRUE once a measure setting was given (SetMeasureSetting). S_OK; E_POINTER.
  virtual HRESULT HasMeasureSetting(VARIANT_BOOL* has) = 0;
  // The measure setting: VARIANT_TRUE when M values are to be completed; false until set. S_OK;
  // E_POINTER.
  virtual HRESULT MeasureSetting(VARIANT_BOOL* complete) = 0;
  // Gives the measure setting. S_OK.
  virtual HRESULT SetMeasureSetting(VARIANT_BOOL complete) = 0;
};
