// ShapeBufferOf: the shape buffer of a geometry library Shape (arcs included), for storing shapes
// built vertex by vertex, as a feature class or the topology engine receives them.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/shape_codec.h"

namespace test_support {

inline std::vector<uint8_t> ShapeBufferOf(const geometry::Shape& shape) {
  std::vector<uint8_t> buffer(size_t(geometry::EncodedSize(shape)));
  geometry::EncodeShape(shape, buffer.data());
  return buffer;
}

}  // namespace test_support
