// The shape-buffer codec: a Shape to the flat shape buffer of IShapeBuffer (shape_buffer.h) and back.
// Internal to platform/geometry; README.md gives the layout. Decoding treats the bytes as hostile:
// every count and offset is checked against the size before anything is read or allocated, so a
// buffer can ask for no more memory than its own size backs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "geometry/shape.h"

namespace geometry {

// The bytes EncodeShape writes for `shape`.
uint64_t EncodedSize(const Shape& shape);
// Writes the shape buffer of `shape` into `out`, which has room for EncodedSize(shape) bytes.
void EncodeShape(const Shape& shape, uint8_t* out);
// Reads the shape buffer of `size` bytes at `buffer` into *shape, whose type becomes the buffer's
// (kGeometryNull for the null shape). S_OK; E_INVALIDARG for a malformed buffer or an unknown type;
// E_NOTIMPL for true curves; E_OUTOFMEMORY. *shape is unchanged on failure.
HRESULT DecodeShape(const uint8_t* buffer, size_t size, Shape* shape);

}  // namespace geometry
