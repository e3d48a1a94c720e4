// PointFeatureClass: the data of the benchmarks over a feature class of the SQLite provider: a
// scratch geodatabase holding the feature class "Poles" (OBJECTID, NAME text of 20, SHAPE points)
// made by CreateFeatureClass, filled with `rows` points (NAME "even" or "odd", a grid of 1,000 by
// rows / 1,000) through one buffered insert cursor of its plain table (the provider's stored table
// under the class, reached through its test hook). Made once per benchmark program; a failed step
// leaves the class or the table empty, which the benchmark then reports. AddPoints adds more points
// the same way (a benchmark that deletes rows refills the class with it).
#pragma once

#include <string_view>
#include <utility>

#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "geometry/points.h"
#include "interfaces/classes.h"
#include "interfaces/fields.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "interfaces/workspace.h"
#include "sqlite/sqlite_workspace.h"
#include "test_support/geodatabase.h"
#include "wendle/bstring.h"
#include "wendle/variant.h"

struct PointFeatureClass {
  test_support::ScratchGeodatabase geodatabase{"bench.geodatabase"};
  InterfacePtr<IRowTable> objectClass;  // the feature class
  InterfacePtr<IRowTable> table;        // the same stored table as the provider's plain table

  explicit PointFeatureClass(int rows) {
    auto fields = Make<IFieldListEdit>(CLSID_Fields);
    for (const auto& [name, type] : {std::pair{u"OBJECTID", kFieldTypeOID}, std::pair{u"NAME", kFieldTypeString},
                                     std::pair{u"SHAPE", kFieldTypeGeometry}}) {
      auto field = Make<IFieldDefinitionEdit>(CLSID_Field);
      field->SetName(BString(name));
      field->SetType(type);
      if (type == kFieldTypeString) field->SetLength(20);
      if (type == kFieldTypeGeometry) {
        auto geometry = Make<IGeometryDefinitionEdit>(CLSID_GeometryDef);
        geometry->SetGeometryType(kGeometryPoint);
        field->SetGeometryDefinition(InterfacePtr<IGeometryDefinition>::ConstructQuery(geometry).Get());
      }
      fields->AddField(InterfacePtr<IFieldDefinition>::ConstructQuery(field).Get());
    }
    auto access = geodatabase.Access();
    InterfacePtr<IGeometryClass> made;
    access->CreateFeatureClass(BString(u"Poles"), InterfacePtr<IFieldList>::ConstructQuery(fields).Get(), nullptr,
                               nullptr, 1, BString(u"SHAPE"), nullptr, made.Reset());
    objectClass.QueryFrom(made);
    if (auto* workspace = dynamic_cast<SqliteWorkspace*>(geodatabase.workspace.Get()))
      workspace->OpenStoredTableForTesting(BString(u"Poles"), table.Reset());
    AddPoints(rows);
  }

  // Inserts `rows` points into the table through one buffered insert cursor, flushed (a write batch
  // of its own). The rows written; fewer when a step failed.
  int AddPoints(int rows) {
    InterfacePtr<IRowCursor> cursor;
    InterfacePtr<IRowValues> buffer;
    if (!table || FAILED(table->Insert(VARIANT_TRUE, cursor.Reset())) || FAILED(table->CreateRowBuffer(buffer.Reset())))
      return 0;
    int written = 0;
    for (int i = 0; i < rows; ++i) {
      auto point = Make<IPointCoords>(CLSID_PointGeometry);
      point->PutCoords(i % 1000, i / 1000);
      buffer->PutValue(1, Variant(std::u16string_view(i % 2 ? u"odd" : u"even")));
      buffer->PutValue(2, Variant(static_cast<IUnknown*>(point.Get())));
      if (SUCCEEDED(cursor->InsertRow(buffer.Get(), nullptr))) ++written;
    }
    return SUCCEEDED(cursor->Flush()) ? written : 0;
  }

 private:
  template <class I>
  static InterfacePtr<I> Make(REFCLSID classId) {
    InterfacePtr<I> object;
    object.CreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER);
    return object;
  }
};
