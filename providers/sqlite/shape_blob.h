// Shapes as the provider stores them: the geometry library's shape buffer (geometry/shape_buffer.h)
// in a BLOB column. Rows and cursors turn a column's bytes into a geometry object and back; the
// spatial index reads a stored shape's envelope straight from the buffer's fixed header. Stateless.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "geometry/geometry.h"
#include "wendle/wks.h"

// The envelope of the shape in `size` bytes at `bytes`, read from the buffer's header (a point's
// coordinates, else its bounding box). False for the null shape, an empty shape, a shape type this
// library does not know and a buffer too short for its header.
bool ShapeBlobEnvelope(const void* bytes, size_t size, WKSEnvelope* envelope);
// A new geometry holding the shape in the buffer, made by class ID for the buffer's shape type; the
// null shape gives an empty geometry of `geometryType` (kGeometry...). S_OK; E_POINTER; E_INVALIDARG
// for a malformed buffer, or for the null shape when `geometryType` names no shape class; the
// geometry library's failure. *geometry is null on failure.
HRESULT GeometryFromShapeBlob(const void* bytes, size_t size, int32_t geometryType, IImportedGeometry** geometry);
// The shape buffer of `geometry` (any interface of a geometry of the geometry library). S_OK;
// E_INVALIDARG for an object that is not one; E_OUTOFMEMORY; the library's failure.
HRESULT ShapeBlobOf(IUnknown* geometry, std::vector<uint8_t>* bytes);
