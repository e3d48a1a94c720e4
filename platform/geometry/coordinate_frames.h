// What a spatial reference tells of its coordinate system: its kind, names, units, datum, spheroid
// and projection parameters. A SpatialReference answers exactly one of IProjectedFrame,
// IGeographicFrame or IUndefinedFrame (the unknown system), by the system PROJ reads from its
// definition; another kind of system (geocentric, vertical) answers none. A compound system answers
// as its horizontal part. Metadata writers read these; nothing here changes a spatial reference.
//
// Names of projections, units, datums and spheroids come back in the underscored form
// ("Transverse_Mercator", "Foot_US", "D_North_American_1983", "GRS_1980"), other names as PROJ gives
// them. Angles are in degrees; false eastings and northings in the system's linear unit. The part
// objects (IFrameItem, IFrameDatum, IFrameSpheroid, a projected system's geographic base) are
// snapshots made for the caller: they hold no reference to the spatial reference.
#pragma once

#include "ole/unknown.h"

// A named part of a coordinate system: its projection, or one of its units.
KES_INTERFACE(IFrameItem, "c78dece1-91b0-4e4c-8e40-1967a22b1786");
struct IFrameItem : IUnknown {
  // The part's name, a new BSTR. S_OK; E_POINTER; E_OUTOFMEMORY.
  virtual HRESULT Name(BSTR* name) = 0;
};

// The spheroid of a datum.
KES_INTERFACE(IFrameSpheroid, "91d534df-2024-4904-8b41-acc9c209cee2");
struct IFrameSpheroid : IUnknown {
  virtual HRESULT Name(BSTR* name) = 0;
  // The semi-major axis in metres. S_OK; E_POINTER.
  virtual HRESULT SemiMajorAxis(double* axis) = 0;
  // The flattening, 0 for a sphere. S_OK; E_POINTER.
  virtual HRESULT Flattening(double* flattening) = 0;
};

// The horizontal datum of a geographic system.
KES_INTERFACE(IFrameDatum, "aac1782e-fe1d-42c8-8170-d55e5a558b1a");
struct IFrameDatum : IUnknown {
  virtual HRESULT Name(BSTR* name) = 0;
  // A new spheroid object. S_OK; E_POINTER; E_OUTOFMEMORY (*spheroid null).
  virtual HRESULT Spheroid(IFrameSpheroid** spheroid) = 0;
};

// A geographic coordinate system (longitude and latitude).
KES_INTERFACE(IGeographicFrame, "e521beb8-dd7f-45b2-9d7d-35b72d4d20f3");
struct IGeographicFrame : IUnknown {
  virtual HRESULT Name(BSTR* name) = 0;
  // The EPSG code of the system, 0 when it has none. S_OK; E_POINTER.
  virtual HRESULT FactoryCode(LONG* code) = 0;
  // New part objects. S_OK; E_POINTER; E_OUTOFMEMORY (*out null).
  virtual HRESULT AngularUnit(IFrameItem** unit) = 0;
  virtual HRESULT Datum(IFrameDatum** datum) = 0;
};

// A projected coordinate system. Each parameter getter answers S_OK with the value, E_FAIL (value
// untouched) when the system's projection has no such parameter, E_POINTER for a null out-pointer.
KES_INTERFACE(IProjectedFrame, "a1ea6e3d-0833-486b-b472-6e9af7e9fd92");
struct IProjectedFrame : IUnknown {
  virtual HRESULT Name(BSTR* name) = 0;
  // The EPSG code of the system, 0 when it has none. S_OK; E_POINTER.
  virtual HRESULT FactoryCode(LONG* code) = 0;
  // New objects for the geographic system beneath, the projection and the linear unit. S_OK;
  // E_POINTER; E_OUTOFMEMORY (*out null).
  virtual HRESULT GeographicBase(IGeographicFrame** base) = 0;
  virtual HRESULT Projection(IFrameItem** projection) = 0;
  virtual HRESULT LinearUnit(IFrameItem** unit) = 0;
  // The longitude of the natural origin; when `naturalOriginOnly` is false, also that of the false
  // origin (conic projections).
  virtual HRESULT CentralMeridian(VARIANT_BOOL naturalOriginOnly, double* value) = 0;
  // The longitude of origin (polar stereographic) and of the projection centre (oblique ones).
  virtual HRESULT LongitudeOfOrigin(double* value) = 0;
  virtual HRESULT LongitudeOfCenter(double* value) = 0;
  // Latitudes of origin: 1 the natural or false origin, 2 the projection centre, 3 the standard
  // parallel of a polar stereographic projection.
  virtual HRESULT OriginLatitude1(double* value) = 0;
  virtual HRESULT OriginLatitude2(double* value) = 0;
  virtual HRESULT OriginLatitude3(double* value) = 0;
  virtual HRESULT StandardParallel1(double* value) = 0;
  virtual HRESULT StandardParallel2(double* value) = 0;
  // At the natural origin, the false origin or the projection centre.
  virtual HRESULT FalseEasting(double* value) = 0;
  virtual HRESULT FalseNorthing(double* value) = 0;
  // At the natural origin or on the initial line.
  virtual HRESULT ScaleFactor(double* value) = 0;
  // The azimuth of the initial line (oblique projections).
  virtual HRESULT Azimuth(double* value) = 0;
  // The two points of a two-point projection.
  virtual HRESULT Point1Latitude(double* value) = 0;
  virtual HRESULT Point1Longitude(double* value) = 0;
  virtual HRESULT Point2Latitude(double* value) = 0;
  virtual HRESULT Point2Longitude(double* value) = 0;
};

// The unknown coordinate system (a spatial reference without a definition).
KES_INTERFACE(IUndefinedFrame, "0facf493-5ff7-4334-8220-8a9e19a9ed6f");
struct IUndefinedFrame : IUnknown {
  // "Unknown". S_OK; E_POINTER; E_OUTOFMEMORY.
  virtual HRESULT Name(BSTR* name) = 0;
};
