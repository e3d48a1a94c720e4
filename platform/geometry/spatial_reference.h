// Spatial references of the geometry library: a coordinate system and a precision grid.
// SpatialReference objects are created by class ID (CLSID_SpatialReference), held by reference by
// geometries, geometry definitions and filters, copied and compared through IDuplicable and saved
// with SaveObject (IPersistStream). The coordinate system is given as text that PROJ reads: WKT or
// an authority code such as "EPSG:4326"; an empty text is the unknown system, which projects as the
// identity. The precision grid (ISpatialReferencePrecision) is a false origin and units per map
// unit for X and Y, Z and M; the XY domain spans 2^30 grid steps on each axis from the false origin.
// One object is used by one thread at a time.
//
// How spatial references behave:
// - **Coordinate system.** Text PROJ reads as a coordinate system: WKT, PROJJSON, a PROJ string
//   with `+type=crs`, or an authority code (`EPSG:4326`, `urn:ogc:def:crs:EPSG::4326`). An empty
//   text is the unknown system. `Definition` answers the text as it was set. Two systems are the
//   same when their texts are equal or PROJ finds them equivalent, a geographic system's declared
//   axis order aside.
// - **Precision grid.** XY: false X, false Y and units per map unit; Z and M: origin and units.
//   Until a grid is set its values read 0, 0 and 1 and its has-precision flag is false. The XY
//   domain runs from the false origin over `kSpatialReferenceGridSteps` (2^30) grid steps on each
//   axis, so its upper end is the false origin + 2^30 / units. `SetXYDomainFromExtent` puts the
//   false origin at the extent's lower left corner and the units so that the domain's side is the
//   extent's longer side. `PrecisionSetting` (snap) is true whenever an XY grid is set.
// - **Coordinate frames.** A spatial reference answers `IProjectedFrame` (a projected system),
//   `IGeographicFrame` (a geographic one, 2D or 3D) or `IUndefinedFrame` (no definition; named
//   "Unknown"); a compound system answers as its horizontal part, a geocentric or vertical one
//   answers none. The description is read from PROJ once per definition. `FactoryCode` is the
//   system's EPSG code (its identifier, or one PROJ identifies with full confidence), else 0.
//   Projection, unit, datum and spheroid names come back underscored, with a fixed table for the
//   ones metadata writers look for (`frame_description.cpp`: "Transverse_Mercator",
//   "Lambert_Conformal_Conic", "Albers", "Meter", "Foot", "Foot_US", "Degree",
//   "D_North_American_1983", "GRS_1980", "Clarke_1866", ...); other names have their spaces made
//   underscores (datums prefixed "D_"). Parameters come from the system's conversion by EPSG
//   parameter code (two-point ones by name); angles in degrees, false eastings and northings in the
//   system's linear unit; a getter the projection lacks answers E_FAIL.
//   `CentralMeridian(naturalOriginOnly)`: the longitude of the natural origin, or, when the flag is
//   false, of the false origin; `OriginLatitude1` the latitude of the natural or false origin, `2`
//   of the projection centre, `3` the standard parallel of a polar stereographic projection.
// - **Tolerance.** `XYTolerance` is a stored value in map units, 0 until set; tolerances callers
//   derive from the units are theirs to compute.
// - **Copies.** `ContentEquals` compares the systems (as above), every grid value and flag and the
//   tolerance.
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
