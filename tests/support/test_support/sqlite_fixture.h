// The fixture of the tests that store data: a fresh temporary folder holding a new geodatabase made
// and opened through the SQLite provider's factory (test_support/geodatabase.h), plus small helpers
// that build field lists, write and read rows and read the error information a failure left. The
// test program links kes_sqlite and GoogleTest.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "dictionary/feature_dataset_records.h"
#include "geometry/envelope.h"
#include "geometry/points.h"
#include "geometry/shape_buffer.h"
#include "geometry/spatial_reference.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/fields.h"
#include "interfaces/filters.h"
#include "interfaces/provider.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "interfaces/workspace.h"
#include "ole/bstr.h"
#include "ole/error_info.h"
#include "ole/safearray.h"
#include "schema/sql_text.h"
#include "sqlite/sqlite_workspace.h"
#include "system/text.h"
#include "test_support/geodatabase.h"
#include "test_support/shape_buffers.h"
#include "test_support/temp_folder.h"
#include "wendle/bstring.h"
#include "wendle/duplicable.h"
#include "wendle/variant.h"

namespace sqlite_test {

inline std::u16string Wide(const std::string& text) { return Utf8ToUtf16(text); }

// The text of a BSTR, which is freed; "<null>" for null.
inline std::u16string Take(BSTR text) {
  std::u16string result = text ? std::u16string(text, SysStringLen(text)) : u"<null>";
  SysFreeString(text);
  return result;
}

// The description of the thread's pending error information (which is cleared); empty for none.
inline std::u16string PendingError() {
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) != S_OK || !info) return {};
  BSTR text = nullptr;
  info->GetDescription(&text);
  info->Release();
  return Take(text);
}

template <class I>
InterfacePtr<I> Create(REFCLSID classId) {
  InterfacePtr<I> object;
  EXPECT_EQ(object.CreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER), S_OK);
  return object;
}

template <class I, class Source>
InterfacePtr<I> As(const Source& source) {
  auto result = InterfacePtr<I>::ConstructQuery(source);
  EXPECT_TRUE(result);
  return result;
}

// One field of a new table.
struct FieldSpec {
  const char16_t* name;
  LONG type = kFieldTypeInteger;
  LONG length = 0;
  bool nullable = true;
  const char16_t* alias = nullptr;
  LONG geometryType = kGeometryPoint;
  ISpatialReference* reference = nullptr;  // a shape field's, when not null
};

inline InterfacePtr<IFieldList> MakeFields(std::initializer_list<FieldSpec> specs) {
  auto list = Create<IFieldListEdit>(CLSID_Fields);
  for (const FieldSpec& spec : specs) {
    auto field = Create<IFieldDefinitionEdit>(CLSID_Field);
    EXPECT_EQ(field->SetName(BString(spec.name)), S_OK);
    EXPECT_EQ(field->SetType(spec.type), S_OK);
    if (spec.length) {
      EXPECT_EQ(field->SetLength(spec.length), S_OK);
    }
    if (spec.type != kFieldTypeOID) {
      EXPECT_EQ(field->SetIsNullable(spec.nullable ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
    }
    if (spec.alias) {
      EXPECT_EQ(field->SetAliasName(BString(spec.alias)), S_OK);
    }
    if (spec.type == kFieldTypeGeometry) {
      auto geometry = Create<IGeometryDefinitionEdit>(CLSID_GeometryDef);
      EXPECT_EQ(geometry->SetGeometryType(spec.geometryType), S_OK);
      if (spec.reference) {
        EXPECT_EQ(geometry->SetSpatialReference(spec.reference), S_OK);
      }
      EXPECT_EQ(field->SetGeometryDefinition(geometry.Get()), S_OK);
    }
    EXPECT_EQ(list->AddField(field.Get()), S_OK);
  }
  return As<IFieldList>(list);
}

// An object ID and a shape field "SHAPE" of `geometryType`: the fields of a plain feature class.
inline InterfacePtr<IFieldList> ShapeFields(LONG geometryType) {
  return MakeFields({{u"OBJECTID", kFieldTypeOID},
                     {.name = u"SHAPE", .type = kFieldTypeGeometry, .geometryType = geometryType}});
}

// ShapeFields whose shape field keeps the spatial index grid sizes `sizes`.
inline InterfacePtr<IFieldList> ShapeFieldsWithGrids(LONG geometryType, const std::vector<double>& sizes) {
  auto fields = ShapeFields(geometryType);
  InterfacePtr<IFieldDefinition> shape;
  InterfacePtr<IGeometryDefinition> definition;
  EXPECT_EQ(fields->FieldAt(1, shape.Reset()), S_OK);
  EXPECT_EQ(shape->GeometryDefinition(definition.Reset()), S_OK);
  EXPECT_EQ(As<IGeometryDefinitionEdit>(definition)->SetGridCount(LONG(sizes.size())), S_OK);
  for (size_t i = 0; i < sizes.size(); ++i)
    EXPECT_EQ(As<IGeometryDefinitionEdit>(definition)->SetGridSize(LONG(i), sizes[i]), S_OK);
  return fields;
}

// A spatial reference of the coordinate system `system` with an XY grid of `units` per unit from
// (-1000, -1000).
inline InterfacePtr<ISpatialReference> SpatialReferenceOf(const char16_t* system, double units) {
  auto reference = Create<ISpatialReference>(CLSID_SpatialReference);
  EXPECT_EQ(reference->SetDefinition(BString(system)), S_OK);
  EXPECT_EQ(As<ISpatialReferencePrecision>(reference)->SetXYOriginAndUnits(-1000, -1000, units), S_OK);
  return reference;
}

inline InterfacePtr<IImportedGeometry> Point(double x, double y) {
  auto point = Create<IPointCoords>(CLSID_PointGeometry);
  EXPECT_EQ(point->PutCoords(x, y), S_OK);
  return As<IImportedGeometry>(point);
}

// Expects the shape of the feature row `row` to be a point at (x, y) in `reference`.
inline void ExpectPointIn(IStoredRow* row, ISpatialReference* reference, double x, double y) {
  InterfacePtr<IImportedGeometry> shape;
  ASSERT_EQ(As<IFeatureRow>(row)->ShapeCopy(shape.Reset()), S_OK);
  InterfacePtr<ISpatialReference> kept;
  ASSERT_EQ(shape->SpatialReference(kept.Reset()), S_OK);
  ASSERT_TRUE(kept);
  VARIANT_BOOL equal = VARIANT_FALSE;
  EXPECT_EQ(As<IDuplicable>(kept)->ContentEquals(reference, &equal), S_OK);
  EXPECT_EQ(equal, VARIANT_TRUE);
  double readX = 0, readY = 0;
  ASSERT_EQ(As<IPointCoords>(shape)->QueryCoords(&readX, &readY), S_OK);
  EXPECT_NEAR(readX, x, 1e-6);
  EXPECT_NEAR(readY, y, 1e-6);
}

inline InterfacePtr<IImportedGeometry> Box(double xMin, double yMin, double xMax, double yMax) {
  auto box = Create<IImportedShape>(CLSID_EnvelopeGeometry);
  EXPECT_EQ(box->PutCoords(xMin, yMin, xMax, yMax), S_OK);
  return As<IImportedGeometry>(box);
}

// A polyline or polygon (`type`) of `parts` (rings closed by the caller) whose segments starting at
// the `arcs` vertices are circular arcs, made through its shape buffer as a feature class stores it.
inline InterfacePtr<IImportedGeometry> ArcShape(int32_t type,
                                                const std::vector<std::vector<std::pair<double, double>>>& parts,
                                                const std::vector<geometry::ShapeArc>& arcs) {
  geometry::Shape shape(type);
  for (const auto& part : parts) {
    shape.parts.push_back(int32_t(shape.points.size()));
    for (const auto& [x, y] : part) shape.points.push_back(geometry::MakeVertex(x, y));
  }
  shape.arcs = arcs;
  const std::vector<uint8_t> buffer = test_support::ShapeBufferOf(shape);
  auto made = Create<IImportedGeometry>(type == kGeometryPolygon ? CLSID_PolygonGeometry : CLSID_LineGeometry);
  EXPECT_EQ(As<IShapeBuffer>(made)->Import(buffer.data(), int32_t(buffer.size())), S_OK);
  return made;
}

inline InterfacePtr<IImportedGeometry> ArcPolygon(const std::vector<std::vector<std::pair<double, double>>>& rings,
                                                  const std::vector<geometry::ShapeArc>& arcs) {
  return ArcShape(kGeometryPolygon, rings, arcs);
}

inline InterfacePtr<IRowFilter> Filter(const char16_t* where, const char16_t* subFields = u"*") {
  auto filter = Create<IRowFilter>(CLSID_QueryFilter);
  EXPECT_EQ(filter->SetWhereClause(BString(where)), S_OK);
  EXPECT_EQ(filter->SetSubFields(BString(subFields)), S_OK);
  return filter;
}

// The names of `table`'s fields, in order.
// The name `table` answers as an IDataset (empty when it answers none).
inline std::u16string DatasetNameOf(IRowTable* table) {
  BSTR name = nullptr;
  auto dataset = As<IDataset>(table);
  return dataset && SUCCEEDED(dataset->Name(&name)) ? Take(name) : std::u16string();
}

inline std::vector<std::u16string> FieldNames(IRowTable* table) {
  InterfacePtr<IFieldList> fields;
  EXPECT_EQ(table->Fields(fields.Reset()), S_OK);
  LONG count = 0;
  if (fields) fields->FieldCount(&count);
  std::vector<std::u16string> names;
  for (LONG i = 0; i < count; ++i) {
    InterfacePtr<IFieldDefinition> field;
    EXPECT_EQ(fields->FieldAt(i, field.Reset()), S_OK);
    BString name;
    if (field) field->Name(&name);
    names.emplace_back(name);
  }
  return names;
}

// The grid sizes of `definition`.
inline std::vector<double> GridSizesOf(IGeometryDefinition* definition) {
  LONG count = 0;
  EXPECT_EQ(definition->GridCount(&count), S_OK);
  std::vector<double> sizes(size_t(std::max<LONG>(count, 0)));
  for (LONG i = 0; i < count; ++i) EXPECT_EQ(definition->GridSize(i, &sizes[size_t(i)]), S_OK);
  return sizes;
}

// The geometry definition of the shape field of `featureClass`.
inline InterfacePtr<IGeometryDefinition> ShapeDefinitionOf(IGeometryClass* featureClass) {
  InterfacePtr<IFieldList> fields;
  InterfacePtr<IFieldDefinition> shape;
  InterfacePtr<IGeometryDefinition> definition;
  LONG position = -1;
  BString shapeName;
  EXPECT_EQ(featureClass->ShapeFieldName(&shapeName), S_OK);
  EXPECT_EQ(featureClass->Fields(fields.Reset()), S_OK);
  EXPECT_EQ(fields->FindField(shapeName, &position), S_OK);
  EXPECT_EQ(fields->FieldAt(position, shape.Reset()), S_OK);
  EXPECT_EQ(shape->GeometryDefinition(definition.Reset()), S_OK);
  return definition;
}

// The grid sizes of the shape field of `featureClass`; none without a definition.
inline std::vector<double> ShapeGridOf(IGeometryClass* featureClass) {
  const auto definition = ShapeDefinitionOf(featureClass);
  return definition ? GridSizesOf(definition.Get()) : std::vector<double>{};
}

// A value read from a row.
// A spatial filter of `geometry` with the relation code `relation` and the where clause `where`.
inline InterfacePtr<IRowFilter> Spatial(IImportedGeometry* geometry, LONG relation, const char16_t* where = u"") {
  auto filter = Create<ISpatialRowFilter>(CLSID_SpatialFilter);
  EXPECT_EQ(filter->SetGeometry(geometry), S_OK);
  EXPECT_EQ(filter->SetSpatialRelation(relation), S_OK);
  EXPECT_EQ(filter->SetWhereClause(BString(where)), S_OK);
  return As<IRowFilter>(filter);
}

// A new field for AddField or a field list: nullable unless `nullable` is false, with `defaultValue`
// when it is not VT_EMPTY, a point shape field's geometry definition for kFieldTypeGeometry.
inline InterfacePtr<IFieldDefinition> NewField(const char16_t* name, LONG type, bool nullable = true,
                                               const Variant& defaultValue = Variant(), LONG length = 0) {
  auto field = Create<IFieldDefinitionEdit>(CLSID_Field);
  EXPECT_EQ(field->SetName(BString(name)), S_OK);
  EXPECT_EQ(field->SetType(type), S_OK);
  if (length) {
    EXPECT_EQ(field->SetLength(length), S_OK);
  }
  if (type != kFieldTypeOID) {
    EXPECT_EQ(field->SetIsNullable(nullable ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
  }
  if (defaultValue.vt != VT_EMPTY) {
    EXPECT_EQ(field->SetDefaultValue(defaultValue), S_OK);
  }
  if (type == kFieldTypeGeometry) {
    auto geometry = Create<IGeometryDefinitionEdit>(CLSID_GeometryDef);
    EXPECT_EQ(geometry->SetGeometryType(kGeometryPoint), S_OK);
    EXPECT_EQ(field->SetGeometryDefinition(geometry.Get()), S_OK);
  }
  return As<IFieldDefinition>(field);
}

// `value` as a VARIANT of type `vt` (VT_I2, VT_R4, VT_DATE, ...), as fields of such types read
// back; VT_NULL a null.
inline Variant ValueAs(VARTYPE vt, double value = 0) {
  Variant typed;
  if (vt == VT_NULL) {
    typed.vt = VT_NULL;
    return typed;
  }
  const Variant number(value);
  EXPECT_EQ(VariantChangeType(&typed, &number, 0, vt), S_OK);
  return typed;
}

// An index definition named `name` (null: the definition's own name) on the fields `keys`.
inline InterfacePtr<IIndexDefinition> IndexOn(const char16_t* name, std::initializer_list<FieldSpec> keys,
                                              bool unique = false) {
  auto index = Create<IIndexDefinitionEdit>(CLSID_Index);
  if (name) {
    EXPECT_EQ(index->SetName(BString(name)), S_OK);
  }
  EXPECT_EQ(index->SetIndexFields(MakeFields(keys).Get()), S_OK);
  EXPECT_EQ(index->SetIsUnique(unique ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
  return As<IIndexDefinition>(index);
}

inline std::u16string IndexNameOf(IIndexDefinition* index) {
  BSTR name = nullptr;
  EXPECT_EQ(index->Name(&name), S_OK);
  return Take(name);
}

// The indexes of `table` as Indexes lists them, one line each: name, "unique" or "plain", and the
// names of the key fields; "error" when the list cannot be read.
inline std::vector<std::string> IndexLines(IRowTable* table) {
  InterfacePtr<IIndexList> list;
  LONG count = 0;
  if (table->Indexes(list.Reset()) != S_OK || list->IndexCount(&count) != S_OK) return {"error"};
  std::vector<std::string> lines;
  for (LONG i = 0; i < count; ++i) {
    InterfacePtr<IIndexDefinition> index;
    InterfacePtr<IFieldList> keys;
    VARIANT_BOOL unique = VARIANT_FALSE;
    LONG keyCount = 0;
    EXPECT_EQ(list->IndexAt(i, index.Reset()), S_OK);
    EXPECT_EQ(index->IsUnique(&unique), S_OK);
    EXPECT_EQ(index->IndexFields(keys.Reset()), S_OK);
    EXPECT_EQ(keys->FieldCount(&keyCount), S_OK);
    std::string line = Utf16ToUtf8(IndexNameOf(index.Get())) + (unique ? " unique" : " plain");
    for (LONG k = 0; k < keyCount; ++k) {
      InterfacePtr<IFieldDefinition> key;
      BSTR keyName = nullptr;
      EXPECT_EQ(keys->FieldAt(k, key.Reset()), S_OK);
      key->Name(&keyName);
      line += " " + Utf16ToUtf8(Take(keyName));
    }
    lines.push_back(line);
  }
  return lines;
}

// A blob value holding `bytes`, as callers put one (VT_ARRAY | VT_UI1).
inline Variant BlobValue(std::string_view bytes) {
  Variant value;
  value.vt = VT_ARRAY | VT_UI1;
  value.parray = SafeArrayCreateVector(VT_UI1, 0, ULONG(bytes.size()));
  for (LONG i = 0; i < LONG(bytes.size()); ++i)
    SafeArrayPutElement(value.parray, &i, const_cast<char*>(&bytes[size_t(i)]));
  return value;
}

inline Variant ValueOf(IRowValues* row, LONG position) {
  Variant value;
  EXPECT_EQ(row->GetValue(position, &value), S_OK);
  return value;
}

// The position of `name` in `row`'s own fields; -1 for none.
inline LONG PositionIn(IRowValues* row, const char16_t* name) {
  InterfacePtr<IFieldList> fields;
  LONG position = -1;
  EXPECT_EQ(row->Fields(fields.Reset()), S_OK);
  if (fields) {
    EXPECT_EQ(fields->FindField(BString(name), &position), S_OK);
  }
  return position;
}

// The values of `row` as texts joined by "|" ("<null>" for one without a text).
inline std::u16string RowText(IRowValues* row) {
  InterfacePtr<IFieldList> fields;
  EXPECT_EQ(row->Fields(fields.Reset()), S_OK);
  LONG count = 0;
  fields->FieldCount(&count);
  std::u16string text;
  for (LONG i = 0; i < count; ++i) {
    Variant value = ValueOf(row, i), shown;
    if (VariantChangeType(&shown, &value, 0, VT_BSTR) != S_OK) shown = Variant(u"<null>");
    text += (i ? u"|" : u"") + std::u16string(shown.bstrVal);
  }
  return text;
}

// RowText of every row left in `cursor`, which ends with S_FALSE.
inline std::vector<std::u16string> RowTexts(IRowCursor* cursor) {
  std::vector<std::u16string> rows;
  InterfacePtr<IStoredRow> row;
  HRESULT hr = S_OK;
  while ((hr = cursor->NextRow(row.Reset())) == S_OK) rows.push_back(RowText(row.Get()));
  EXPECT_EQ(hr, S_FALSE);
  return rows;
}

// Inserts one row through an insert cursor, putting `values` at positions 0, 1, ... (VT_EMPTY
// values are left out); answers the new object ID.
inline LONG Insert(IRowTable* table, std::initializer_list<Variant> values) {
  InterfacePtr<IRowValues> buffer;
  InterfacePtr<IRowCursor> cursor;
  EXPECT_EQ(table->CreateRowBuffer(buffer.Reset()), S_OK);
  EXPECT_EQ(table->Insert(VARIANT_FALSE, cursor.Reset()), S_OK);
  LONG position = 0;
  for (const Variant& value : values) {
    if (value.vt != VT_EMPTY) {
      EXPECT_EQ(buffer->PutValue(position, value), S_OK) << Utf16ToUtf8(PendingError());
    }
    ++position;
  }
  Variant id;
  EXPECT_EQ(cursor->InsertRow(buffer.Get(), &id), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(id.vt, VT_I4);
  return id.lVal;
}

// The values at `position` of the rows `filter` selects, in cursor order.
inline std::vector<Variant> Column(IRowTable* table, IRowFilter* filter, LONG position) {
  std::vector<Variant> values;
  InterfacePtr<IRowCursor> cursor;
  EXPECT_EQ(table->Search(filter, VARIANT_FALSE, cursor.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  if (!cursor) return values;
  InterfacePtr<IStoredRow> row;
  HRESULT hr;
  while ((hr = cursor->NextRow(row.Reset())) == S_OK) values.push_back(ValueOf(row.Get(), position));
  EXPECT_EQ(hr, S_FALSE);
  return values;
}

// The "ID|text" of the rows `filter` selects (null: all), the text the value at position 1 (empty
// for a value of another type), sorted: a text table's rows as a search hands them out.
inline std::vector<std::string> IdsAndNames(IRowTable* table, IRowFilter* filter = nullptr,
                                            VARIANT_BOOL recycling = VARIANT_TRUE) {
  std::vector<std::string> rows;
  InterfacePtr<IRowCursor> cursor;
  EXPECT_EQ(table->Search(filter, recycling, cursor.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  InterfacePtr<IStoredRow> next;
  while (cursor && cursor->NextRow(next.Reset()) == S_OK) {
    LONG id = -1;
    EXPECT_EQ(next->OID(&id), S_OK);
    const Variant name = ValueOf(next.Get(), 1);
    rows.push_back(std::to_string(id) + "|" + (name.vt == VT_BSTR ? Utf16ToUtf8(name.bstrVal) : std::string()));
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

// The object IDs of the rows `filter` selects, in cursor order.
inline std::vector<LONG> Ids(IRowTable* table, IRowFilter* filter) {
  std::vector<LONG> ids;
  InterfacePtr<IRowCursor> cursor;
  EXPECT_EQ(table->Search(filter, VARIANT_TRUE, cursor.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  if (!cursor) return ids;
  InterfacePtr<IStoredRow> row;
  while (cursor->NextRow(row.Reset()) == S_OK) {
    LONG id = -1;
    EXPECT_EQ(row->OID(&id), S_OK);
    ids.push_back(id);
  }
  return ids;
}

// The geodatabase file opened as another program opens it: a plain SQLite connection that registers
// no function or collation. Closed on destruction; not copyable.
class PlainConnection {
 public:
  explicit PlainConnection(const std::u16string& path) {
    EXPECT_EQ(sqlite3_open_v2(Utf16ToUtf8(path).c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  }
  ~PlainConnection() { sqlite3_close(db_); }
  PlainConnection(const PlainConnection&) = delete;
  PlainConnection& operator=(const PlainConnection&) = delete;

  // The rows of the statements of `sql`, run in turn, each row its columns' texts joined by "|"
  // ("NULL" for null); one entry "error: <message>" when a statement cannot be compiled or run (the
  // ones after it are not run).
  std::vector<std::string> Rows(const std::string& sql) {
    std::vector<std::string> rows;
    for (const char* next = sql.c_str(); *next;) {
      sqlite3_stmt* statement = nullptr;
      int rc = sqlite3_prepare_v2(db_, next, -1, &statement, &next);
      if (rc == SQLITE_OK && !statement) break;  // only blanks or comments were left
      while (rc == SQLITE_OK && (rc = sqlite3_step(statement)) == SQLITE_ROW) {
        std::string row;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
          const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
          row += (i ? "|" : "") + std::string(text ? text : "NULL");
        }
        rows.push_back(row);
        rc = SQLITE_OK;
      }
      const std::string failure = rc == SQLITE_DONE ? std::string() : "error: " + std::string(sqlite3_errmsg(db_));
      sqlite3_finalize(statement);
      if (!failure.empty()) return {failure};
    }
    return rows;
  }

 private:
  sqlite3* db_ = nullptr;
};

// The name of the delta table an edit session made for the table `base` of the file at `path` (its
// name ends with its connection's tag); "DELTA_<base>" when the file holds none.
inline std::string DeltaTableIn(const std::u16string& path, const std::string& base) {
  const std::vector<std::string> names = PlainConnection(path).Rows(
      "SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE 'DELTA\\_" + base + "\\_%' ESCAPE '\\'");
  return names.size() == 1 && names[0].rfind("error: ", 0) != 0 ? names[0] : "DELTA_" + base;
}

class SqliteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetErrorInfo(0, nullptr);  // each test starts without an earlier test's pending error
    ASSERT_FALSE(folder_.path().empty());
    factory_ = test_support::NewSqliteFactory();
    ASSERT_TRUE(factory_);
    ASSERT_EQ(test_support::CreateGeodatabase(factory_.Get(), folder_.path(), "test.geodatabase"), S_OK);
    workspace_ = Open(path_);
    ASSERT_TRUE(workspace_);
  }

  // The geodatabase file at `path` opened through the factory; empty on failure.
  InterfacePtr<IWorkspace> Open(const std::u16string& path) {
    InterfacePtr<IWorkspace> workspace;
    EXPECT_EQ(factory_->OpenFromFile(BString(path.c_str()), 0, workspace.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    return workspace;
  }

  // The geodatabase file at `path` opened as a workspace of its own (test_support::
  // OpenSeparateWorkspace): a second connection, apart from the workspace every open of the file
  // hands out while it lives; empty on failure.
  static InterfacePtr<IWorkspace> OpenApart(const std::u16string& path) {
    InterfacePtr<IWorkspace> workspace;
    EXPECT_EQ(test_support::OpenSeparateWorkspace(path, workspace.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    return workspace;
  }

  // Releases the workspace and opens the file again.
  void Reopen() {
    workspace_ = nullptr;
    workspace_ = Open(path_);
  }

  InterfacePtr<IRowTable> CreateTable(const char16_t* name, const InterfacePtr<IFieldList>& fields) {
    InterfacePtr<IRowTable> table;
    EXPECT_EQ(Access()->CreateTable(BString(name), fields.Get(), nullptr, nullptr, nullptr, table.Reset()), S_OK)
        << Utf16ToUtf8(PendingError());
    return table;
  }

  // A stored table the dictionary does not record, for tests that write its records themselves:
  // CreateTable, then the GDB_FieldInfo, GDB_FeatureClasses and GDB_ObjectClasses rows it wrote are
  // deleted (after the class it made is released, so that none keeps what it loaded) and the table
  // is opened anew.
  InterfacePtr<IRowTable> CreateTableWithoutRecords(const char16_t* name, const InterfacePtr<IFieldList>& fields) {
    CreateTable(name, fields);
    const std::u16string classIds =
        u"(SELECT ID FROM GDB_ObjectClasses WHERE Name = " + std::u16string(SqlTextLiteral(name).View()) + u")";
    for (const std::u16string& sql : {u"DELETE FROM GDB_FieldInfo WHERE ClassID IN " + classIds,
                                      u"DELETE FROM GDB_FeatureClasses WHERE ObjectClassID IN " + classIds,
                                      u"DELETE FROM GDB_ObjectClasses WHERE ID IN " + classIds})
      EXPECT_EQ(Execute(sql.c_str()), S_OK) << Utf16ToUtf8(PendingError());
    return OpenTable(name);
  }

  // The stored table `name` as the provider's plain table, not bound to its class: the storage of a
  // test's own class (SqliteWorkspace::OpenStoredTableForTesting).
  InterfacePtr<IRowTable> StoredTable(const char16_t* name) {
    InterfacePtr<IRowTable> table;
    EXPECT_EQ(dynamic_cast<SqliteWorkspace&>(*workspace_.Get()).OpenStoredTableForTesting(BString(name), table.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    return table;
  }

  // CreateTable, answering the new table as the provider's plain table (StoredTable): for tests of
  // the plain table's own behaviour.
  InterfacePtr<IRowTable> CreatePlainTable(const char16_t* name, const InterfacePtr<IFieldList>& fields) {
    CreateTable(name, fields);
    return StoredTable(name);
  }

  InterfacePtr<IRowTable> OpenTable(const char16_t* name) {
    InterfacePtr<IRowTable> table;
    EXPECT_EQ(Access()->OpenTable(BString(name), table.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    return table;
  }

  InterfacePtr<IWorkspaceTableAccess> Access() { return As<IWorkspaceTableAccess>(workspace_); }

  // A new query definition of the workspace with the three texts.
  InterfacePtr<IQueryDefinition> Query(const char16_t* tables, const char16_t* subFields, const char16_t* where) {
    InterfacePtr<IQueryDefinition> query;
    EXPECT_EQ(Access()->CreateQueryDefinition(query.Reset()), S_OK);
    EXPECT_EQ(query->SetTables(BString(tables)), S_OK);
    EXPECT_EQ(query->SetSubFields(BString(subFields)), S_OK);
    EXPECT_EQ(query->SetWhereClause(BString(where)), S_OK);
    return query;
  }

  // A new feature dataset `name` recorded through the provider (its GDB_FeatureDataset row, and
  // `reference` kept under its SRID when not null); answers the row's ID.
  LONG CreateFeatureDataset(const char16_t* name, ISpatialReference* reference = nullptr) {
    auto& workspace = dynamic_cast<SqliteWorkspace&>(*workspace_.Get());
    EXPECT_EQ(workspace.CreateFeatureDataset(BString(name), reference, nullptr), S_OK) << Utf16ToUtf8(PendingError());
    LONG id = -1;
    EXPECT_EQ(FindFeatureDatasetID(workspace_.Get(), BString(name), &id), S_OK);
    return id;
  }

  // The feature dataset `name` opened through the workspace (IWorkspaceTableAccess), initialised to
  // the end; empty on failure.
  InterfacePtr<IFeatureDataset> OpenDataset(const char16_t* name) {
    InterfacePtr<IFeatureDataset> dataset;
    EXPECT_EQ(Access()->OpenFeatureDataset(BString(name), dataset.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    return dataset;
  }

  // A new object class `name` made of `fields` (CreateTable) whose record places it in the feature
  // dataset `datasetId`.
  void CreateClassInDataset(LONG datasetId, const char16_t* name, const InterfacePtr<IFieldList>& fields) {
    CreateTable(name, fields);
    const std::u16string sql = u"UPDATE GDB_ObjectClasses SET DatasetID = " + Wide(std::to_string(datasetId)) +
                               u" WHERE Name = " + std::u16string(SqlTextLiteral(name).View());
    EXPECT_EQ(Execute(sql.c_str()), S_OK) << Utf16ToUtf8(PendingError());
  }

  HRESULT Execute(const char16_t* sql) { return workspace_->ExecuteSQL(BString(sql)); }

  TempFolder folder_;
  std::u16string path_ = Wide(folder_.path()) + u"/test.geodatabase";
  InterfacePtr<IWorkspaceProviderFactory> factory_;
  InterfacePtr<IWorkspace> workspace_;
};

}  // namespace sqlite_test
