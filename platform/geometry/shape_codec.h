// The shape-buffer codec: a Shape to the flat shape buffer of IShapeBuffer (shape_buffer.h) and back.
// Internal to platform/geometry; README.md gives the layout. Decoding treats the bytes as hostile:
// every count and offset is checked against the size before anything is read or allocated, so a
// buffer can ask for no more memory than its own size backs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "geometry/shape.h"

namespace geometry {

// The geometry type (kGeometryPoint ... kGeometryPolygon) and awareness a shape buffer's type word
// announces, bits above its low byte aside. False for the null shape and unknown codes.
bool ShapeTypeOfWord(int32_t word, int32_t* type, bool* zAware, bool* mAware);

// The bytes EncodeShape writes for `shape`.
uint64_t EncodedSize(const Shape& shape);
// Writes the shape buffer of `shape` into `out`, which has room for EncodedSize(shape) bytes.
void EncodeShape(const Shape& shape, uint8_t* out);
// Reads the shape buffer of `size` bytes at `buffer` into *shape, whose type becomes the buffer's
// (kGeometryNull for the null shape): ReadShapeLayout, then FillShape. S_OK; ReadShapeLayout's
// failures; E_OUTOFMEMORY. *shape is unchanged on failure.
HRESULT DecodeShape(const uint8_t* buffer, size_t size, Shape* shape);

// What a shape buffer holds: the shape's type (kGeometryNull for the null shape), its awareness and
// its counts (a point counts 1; 0 stands for an empty shape of `type` without reading the bytes).
struct ShapeLayout {
  int32_t type;
  bool zAware;
  bool mAware;
  int32_t parts;
  int32_t points;
  int32_t arcs;  // records of the curve section
  bool curves;   // the type word has kShapeHasCurves: a curve section follows the X/Y values
};
// Reads and checks the shape buffer of `size` bytes at `buffer` without allocating: the type word,
// the counts against the size, the part starts, every X and Y and the curve section, so that
// FillShape cannot fail on it. S_OK; E_INVALIDARG for a malformed buffer or an unknown type.
HRESULT ReadShapeLayout(const uint8_t* buffer, size_t size, ShapeLayout* layout);
// Makes *shape the shape of the buffer that ReadShapeLayout read as `layout`, in the storage *shape
// has: nothing is allocated while its capacity suffices. Throws std::bad_alloc, *shape's content
// unchanged.
void FillShape(const uint8_t* buffer, const ShapeLayout& layout, Shape* shape);

}  // namespace geometry
