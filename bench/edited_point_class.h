// The writes the edit-session benchmarks make to the point feature class of PointFeatureClass, each
// through any IRowTable: the class itself (inside a workspace's edit session these reach the class's
// edit session and its delta table) or the provider's plain table under it (the baseline). Each
// answers the rows it wrote, -1 when a step failed.
#pragma once

#include <string_view>

#include "bench_objects.h"
#include "com/interface_ptr.h"
#include "geometry/points.h"
#include "interfaces/filters.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "ole/bstr.h"
#include "wendle/bstring.h"
#include "wendle/variant.h"

// Sets NAME to `name` in every row of `table` that `where` selects, through one update cursor.
inline int RenameRows(IRowTable* table, const char16_t* where, std::u16string_view name) {
  auto filter = Make<IRowFilter>(CLSID_QueryFilter);
  InterfacePtr<IRowCursor> cursor;
  if (!filter || FAILED(filter->SetWhereClause(BString(where))) ||
      FAILED(table->Update(filter.Get(), VARIANT_FALSE, cursor.Reset())) || !cursor)
    return -1;
  int renamed = 0;
  InterfacePtr<IStoredRow> row;
  while (renamed >= 0 && cursor->NextRow(row.Reset()) == S_OK) {
    const bool ok = SUCCEEDED(row->PutValue(1, Variant(name))) && SUCCEEDED(cursor->UpdateRow(row.Get()));
    renamed = ok ? renamed + 1 : -1;
  }
  return renamed;
}

// Inserts `count` points named `name` into `table` through one buffered insert cursor, flushed.
inline int InsertPoints(IRowTable* table, int count, std::u16string_view name) {
  InterfacePtr<IRowCursor> cursor;
  InterfacePtr<IRowValues> buffer;
  if (FAILED(table->Insert(VARIANT_TRUE, cursor.Reset())) || !cursor ||
      FAILED(table->CreateRowBuffer(buffer.Reset())) || !buffer)
    return -1;
  int inserted = 0;
  for (int i = 0; i < count && inserted >= 0; ++i) {
    auto point = Make<IPointCoords>(CLSID_PointGeometry);
    const bool ok = point && SUCCEEDED(point->PutCoords(i % 1000, i / 1000)) &&
                    SUCCEEDED(buffer->PutValue(1, Variant(name))) &&
                    SUCCEEDED(buffer->PutValue(2, Variant(static_cast<IUnknown*>(point.Get())))) &&
                    SUCCEEDED(cursor->InsertRow(buffer.Get(), nullptr));
    inserted = ok ? inserted + 1 : -1;
  }
  return inserted >= 0 && SUCCEEDED(cursor->Flush()) ? inserted : -1;
}

// The rows of `table`'s full recycling search, and among them those whose NAME is `name` (in
// *named).
inline int CountRows(IRowTable* table, std::u16string_view name, int* named) {
  InterfacePtr<IRowCursor> cursor;
  if (FAILED(table->Search(nullptr, VARIANT_TRUE, cursor.Reset())) || !cursor) return -1;
  int seen = 0;
  *named = 0;
  InterfacePtr<IStoredRow> row;
  while (cursor->NextRow(row.Reset()) == S_OK) {
    Variant value;
    row->GetValue(1, &value);
    if (value.vt == VT_BSTR && std::u16string_view(value.bstrVal, SysStringLen(value.bstrVal)) == name) ++*named;
    ++seen;
  }
  return seen;
}
