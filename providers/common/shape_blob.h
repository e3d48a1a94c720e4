// Shapes as the provider stores them: the geometry library's shape buffer (geometry/shape_buffer.h)
// in a BLOB column. Rows and cursors turn a column's bytes into a geometry object and back; the
// spatial index reads a stored shape's envelope straight from the buffer's fixed header. A cursor
// keeps its geometry factories and the shapes' output reference in a ShapeFactoryCache.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "com/interface_ptr.h"
#include "common/stored_field.h"
#include "geometry/awareness.h"
#include "geometry/geometry.h"
#include "geometry/shape_buffer.h"
#include "ole/variant.h"
#include "wendle/wks.h"

// The envelope of the shape in `size` bytes at `bytes`, read from the buffer's header (a point's
// coordinates, else its bounding box). False for the null shape, an empty shape, a shape type this
// library does not know and a buffer too short for its header.
bool ShapeBlobEnvelope(const void* bytes, size_t size, WKSEnvelope* envelope);
// What a reader of many shapes (a cursor's row maker) keeps between shapes: the class factory of the
// geometry class it made last, so that the next shape of that class is made without a look-up in the
// class table, and the geometry it put last into a cell (ReadShapeIntoCell), held, so that the next
// shape can be imported into it in place once nobody else holds it; and the output spatial reference
// its search's filter asks for the shapes of one field (SetShapeOutput). Held by one reader; used by
// one thread at a time.
struct ShapeFactoryCache {
  CLSID classId{};
  InterfacePtr<IClassFactory> factory;  // null until the first shape
  InterfacePtr<IShapeBuffer> lastShape;  // the geometry last put into a cell (of classId); null when none
  IImportedGeometry* lastValue = nullptr;  // the pointer the cell was given (lastShape's, weak)
  IGeometryChangeFlag* lastFlag = nullptr;  // lastShape's changed flag (weak)
  InterfacePtr<ISpatialReference> output;  // given to the shapes of outputField; null: as stored
  std::u16string outputField;
};

// The shapes of `table`'s shape field read through `shapes` from now on come out in `output` (null:
// in the field's stored reference), projected from the stored one when that differs.
void SetShapeOutput(ShapeFactoryCache& shapes, ISpatialReference* output, const TableDefinition& table);

// A new geometry holding the shape in the buffer, made by class ID for the buffer's shape type
// (through `factories`' factory when given, which it keeps); the null shape gives an empty geometry
// of `geometryType` (kGeometry...). S_OK; E_POINTER; E_INVALIDARG for a malformed buffer, or for the
// null shape when `geometryType` names no shape class; the geometry library's failure. *geometry
// is null on failure.
HRESULT GeometryFromShapeBlob(const void* bytes, size_t size, int32_t geometryType, IImportedGeometry** geometry,
                              ShapeFactoryCache* factories = nullptr);
// Reads the shape in the buffer into *cell (VT_EMPTY, or a value the reader put there before) as
// GeometryFromShapeBlob makes it, with its changed flag clear: the geometry `shapes` put into a cell
// last is imported anew in place when nobody else holds it (held only by `shapes` and, when it holds
// it, `cell`) and the buffer's shape is of its class; else the cell's value is released and a new
// geometry made and kept. Either way the geometry holds the spatial reference of `field` (the
// stored field, so that a stored shape comes back in its class's spatial reference; may be null),
// or is projected into the output reference `shapes` holds for the field. S_OK;
// GeometryFromShapeBlob's failures and the projection's (the cell VT_EMPTY).
HRESULT ReadShapeIntoCell(const void* bytes, size_t size, const StoredField& field, VARIANT* cell,
                          ShapeFactoryCache& shapes);
// The shape buffer of `geometry` (any interface of a geometry of the geometry library). S_OK;
// E_INVALIDARG for an object that is not one; E_OUTOFMEMORY; the library's failure.
// A string holds them as well, for a caller that keeps them as one.
HRESULT ShapeBlobOf(IUnknown* geometry, std::vector<uint8_t>* bytes);
HRESULT ShapeBlobOf(IUnknown* geometry, std::string* bytes);
