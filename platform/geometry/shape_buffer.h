// IShapeBuffer: the flat shape buffer of a geometry, written by Export and read back by Import.
// It is how shapes leave the geometry library (the SQLite provider stores them in BLOB columns, the
// topology engine reads them), so the layout is fixed and byte-exact; README.md gives it in full.
// Little-endian throughout: an int32 type word at 0 whose low byte is the shape type (the codes
// below), then for multipoints the bounding box and the point count, for polylines and polygons
// the bounding box, part count (36), point count (40), part starts (44) and the points.
// Import trusts nothing: every count and offset is checked against the size given before anything
// is read or allocated.
#pragma once

#include "geometry/geometry.h"

// Shape type codes (low byte of the type word).
inline constexpr int32_t kShapeNull = 0;
inline constexpr int32_t kShapePoint = 1;
inline constexpr int32_t kShapePolyline = 3;
inline constexpr int32_t kShapePolygon = 5;
inline constexpr int32_t kShapeMultipoint = 8;
inline constexpr int32_t kShapePointZ = 11;
inline constexpr int32_t kShapePolylineZ = 13;
inline constexpr int32_t kShapePolygonZ = 15;
inline constexpr int32_t kShapeMultipointZ = 18;
inline constexpr int32_t kShapePointM = 21;
inline constexpr int32_t kShapePolylineM = 23;
inline constexpr int32_t kShapePolygonM = 25;
inline constexpr int32_t kShapeMultipointM = 28;
// Bit of the type word: a polyline or polygon with a curve section (its circular arcs) after the
// points; README.md gives the records.
inline constexpr uint32_t kShapeHasCurves = 1u << 29;

// Byte offsets of the fixed fields after the type word. A point holds X at 4 and Y at 12.
inline constexpr size_t kShapeBoxAt = 4;  // XMin, YMin, XMax, YMax: multipoints, polylines, polygons
inline constexpr size_t kShapeMultipointCountAt = 36;
inline constexpr size_t kShapeMultipointPointsAt = 40;
inline constexpr size_t kShapePartCountAt = 36;
inline constexpr size_t kShapePointCountAt = 40;
inline constexpr size_t kShapePartStartsAt = 44;

// Export's answer for a buffer that is too small: HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER).
inline constexpr HRESULT GEOMETRY_E_BUFFERTOOSMALL = HRESULT_FROM_WIN32(122);

KES_INTERFACE(IShapeBuffer, "6cf4f929-77ce-47f0-a16e-8a560326d65d");
struct IShapeBuffer : IUnknown {
  // The bytes Export writes. S_OK; E_POINTER; DISP_E_OVERFLOW for a shape beyond 2^31 - 1 bytes.
  virtual HRESULT Size(int32_t* bytes) = 0;
  // Replaces the coordinates (and the Z and M awareness) by the shape in the `size` bytes at
  // `buffer`; the null shape empties the geometry. `size` is the shape's own size: the optional M
  // values of a Z shape are read when the bytes after its Z values hold them. The spatial reference
  // stays. S_OK; E_POINTER for a null buffer; E_INVALIDARG for a negative size, a malformed
  // buffer (a count or part start that does not fit, an X or Y that is infinite or, except for a
  // point, NaN, a malformed curve section) or a shape type this class does not hold;
  // E_OUTOFMEMORY. The geometry is unchanged on failure.
  virtual HRESULT Import(const BYTE* buffer, int32_t size) = 0;
  // Writes the shape into `buffer`, which has room for *size bytes; *size becomes the bytes
  // written. S_OK; GEOMETRY_E_BUFFERTOOSMALL when the room is too small (a null buffer with room
  // 0 asks for the size), with *size set to the bytes needed and nothing written; E_POINTER for a
  // null size, or a null buffer with room enough; DISP_E_OVERFLOW as for Size.
  virtual HRESULT Export(BYTE* buffer, int32_t* size) = 0;
};
