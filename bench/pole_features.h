// The point features the insert benchmarks write on each side: feature i's values (a point on a
// grid of 1,000 columns, a name, a kind and a height), its point as a shape buffer for the plain
// side, and kFeatures of them written through a table's buffering insert cursor (OBJECTID, NAME,
// KIND, HEIGHT, SHAPE in that order).
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "bench_objects.h"
#include "com/interface_ptr.h"
#include "geometry/points.h"
#include "geometry/shape_buffer.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "wendle/variant.h"

struct FeatureValues {
  double x, y;
  const char16_t* name;
  int kind;
  double height;
};

inline FeatureValues ValuesOf(int i) {
  return {double(i % 1000), double(i / 1000), i % 2 ? u"odd" : u"even", i % 7, 2.5 + i % 40};
}

// The point shape buffer of (x, y): its type, then the two coordinates.
inline void PointShape(double x, double y, unsigned char (&bytes)[20]) {
  const int32_t type = kShapePoint;
  std::memcpy(bytes, &type, 4);
  std::memcpy(bytes + 4, &x, 8);
  std::memcpy(bytes + 12, &y, 8);
}

// The fields of the features: OBJECTID, NAME, KIND, HEIGHT, SHAPE (points).
inline InterfacePtr<IFieldList> FeatureFieldList() {
  auto fields = Make<IFieldListEdit>(CLSID_Fields);
  for (const auto& [name, type] : {std::pair{u"OBJECTID", kFieldTypeOID}, std::pair{u"NAME", kFieldTypeString},
                                   std::pair{u"KIND", kFieldTypeInteger}, std::pair{u"HEIGHT", kFieldTypeDouble},
                                   std::pair{u"SHAPE", kFieldTypeGeometry}})
    if (fields) fields->AddField(NewField(name, type).Get());
  return InterfacePtr<IFieldList>::ConstructQuery(fields);
}

// Features 0 .. count - 1 through one buffering insert cursor of `table`, flushed; `count`, or -1
// when a step failed.
inline int InsertFeatures(IRowTable* table, int count) {
  InterfacePtr<IRowCursor> cursor;
  InterfacePtr<IRowValues> buffer;
  if (FAILED(table->Insert(VARIANT_TRUE, cursor.Reset())) || FAILED(table->CreateRowBuffer(buffer.Reset())))
    return -1;
  for (int i = 0; i < count; ++i) {
    const FeatureValues values = ValuesOf(i);
    auto point = Make<IPointCoords>(CLSID_PointGeometry);
    if (!point || FAILED(point->PutCoords(values.x, values.y)) ||
        FAILED(buffer->PutValue(1, Variant(std::u16string_view(values.name)))) ||
        FAILED(buffer->PutValue(2, Variant(int32_t(values.kind)))) || FAILED(buffer->PutValue(3, Variant(values.height))) ||
        FAILED(buffer->PutValue(4, Variant(static_cast<IUnknown*>(point.Get())))) ||
        FAILED(cursor->InsertRow(buffer.Get(), nullptr)))
      return -1;
  }
  return SUCCEEDED(cursor->Flush()) ? count : -1;
}
