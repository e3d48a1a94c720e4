// IImportedGeometry: the main interface of every geometry of the geometry library (points,
// multipoints, polylines, polygons, envelopes), with the class IDs of the shape classes and the
// type and dimension codes it answers. Geometries are created by class ID through the class table
// (WendleCreateInstance), hold their spatial reference by reference, and are used by one thread at
// a time. Besides this interface every geometry answers IShapeRelations (relations.h),
// IShapeBuffer (shape_buffer.h), IDuplicable (wendle/duplicable.h) and IPersistStream; points
// answer IPointCoords, the others IPointSequence (points.h); polylines and polygons IGeometryParts
// (parts.h); envelopes IImportedShape (envelope.h).
#pragma once

#include "ole/unknown.h"
#include "wendle/wks.h"

struct ISpatialReference;
struct IImportedShape;

// Geometry type codes (IImportedGeometry::GeometryType).
inline constexpr int32_t kGeometryNull = 0;
inline constexpr int32_t kGeometryPoint = 1;
inline constexpr int32_t kGeometryMultipoint = 2;
inline constexpr int32_t kGeometryPolyline = 3;
inline constexpr int32_t kGeometryPolygon = 4;
inline constexpr int32_t kGeometryEnvelope = 5;
// The straight two-point line ExternalSingletonClass (curves.h).
inline constexpr int32_t kGeometrySegment = 13;
// A circular-arc segment: ExternalSingletonClass holding an arc (curves.h).
inline constexpr int32_t kGeometryCircularArc = 14;
// The path ImportedShapeClass (segments.h): one connected run of vertices.
inline constexpr int32_t kGeometryPath = 6;
// The ring RingGeometry (segments.h): one closed run of vertices, the part a polygon is made of.
inline constexpr int32_t kGeometryRing = 11;

// Dimension codes (IImportedGeometry::Dimension): points 0-D, lines 1-D, areas 2-D.
inline constexpr int32_t kDimension0 = 1;
inline constexpr int32_t kDimension1 = 2;
inline constexpr int32_t kDimension2 = 4;

// A coordinate lies outside the XY domain of the spatial reference (snapping). The geometry is
// unchanged. This code belongs to the geometry library and is in no table of the library's errors.
inline constexpr HRESULT GEOMETRY_E_OUTOFDOMAIN = ole_detail::Code(0x80040238);

KES_CLSID(PointGeometry, "30e0eb40-5c06-4bb7-b483-504563bb6fb9");
KES_CLSID(MultipointGeometry, "3d1199d4-1d55-4ff2-8b2d-b1e5d1e192c3");
KES_CLSID(LineGeometry, "bbbe4747-fa9f-4033-af30-025ed96ce897");
KES_CLSID(PolygonGeometry, "75991c9f-41ba-4b36-a811-aede87a93300");

KES_INTERFACE(IImportedGeometry, "016a2989-26f9-4dd8-a828-5098142e64bf");
struct IImportedGeometry : IUnknown {
  // The type code (kGeometryPoint ... kGeometryEnvelope). S_OK; E_POINTER.
  virtual HRESULT GeometryType(int32_t* type) = 0;
  // The dimension code: kDimension0 for points and multipoints, kDimension1 for polylines,
  // kDimension2 for polygons and envelopes. S_OK; E_POINTER.
  virtual HRESULT Dimension(int32_t* dimension) = 0;
  // The spatial reference held (a new reference), or null when there is none. S_OK; E_POINTER.
  virtual HRESULT SpatialReference(ISpatialReference** reference) = 0;
  // Holds `reference` (may be null) in place of the present one; coordinates do not change. S_OK.
  virtual HRESULT SetSpatialReference(ISpatialReference* reference) = 0;
  // VARIANT_TRUE when the geometry has no coordinates. S_OK; E_POINTER.
  virtual HRESULT IsEmpty(VARIANT_BOOL* empty) = 0;
  // Drops every coordinate; the spatial reference and the Z and M awareness stay. S_OK.
  virtual HRESULT SetEmpty() = 0;
  // Makes `target` this geometry's envelope (empty for an empty geometry) with this geometry's
  // spatial reference. S_OK; E_POINTER for null; the target's failure.
  virtual HRESULT QueryEnvelope(IImportedShape* target) = 0;
  // A new EnvelopeGeometry as QueryEnvelope fills it. S_OK; E_POINTER; E_OUTOFMEMORY; the class
  // table's failure. *envelope is null on failure.
  virtual HRESULT Envelope(IImportedShape** envelope) = 0;
  // Projects the coordinates in place into the coordinate system of `target` and then holds
  // `target`. When this geometry has no spatial reference, or either system is unknown, or both are
  // the same system, the coordinates stay as they are. S_OK; E_POINTER for null; E_FAIL when no
  // transformation joins the systems or a coordinate cannot be projected; E_OUTOFMEMORY; the
  // failure of reading a definition. Coordinates and spatial reference are unchanged on failure.
  virtual HRESULT Project(ISpatialReference* target) = 0;
  // Rounds the X and Y coordinates to the XY grid of the spatial reference; nothing happens without
  // a spatial reference or without XY precision. S_OK; GEOMETRY_E_OUTOFDOMAIN when a coordinate
  // lies outside the XY domain (geometry unchanged).
  virtual HRESULT SnapToSpatialReference() = 0;
  // The envelope as a record; an empty geometry gives the empty record (WKSEnvelope::SetEmpty).
  // S_OK; E_POINTER.
  virtual HRESULT QueryWKSEnvelope(WKSEnvelope* envelope) = 0;
};
// Other names callers use for the same interface.
using IGeometrySpatialRef = IImportedGeometry;
using IGeometryExtent = IImportedGeometry;
