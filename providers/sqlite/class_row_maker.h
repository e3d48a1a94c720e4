// ClassRowMaker: makes the rows a cursor of an object class's stored table hands out: objects of the
// class's instance class (Row, Object, Feature or a registered custom class), created by class ID,
// whose cells (one CoTaskMemAlloc block of one ValueCell per field) are filled from the cursor's
// statement and handed over through a MemoryBlobStream (IRowSetup::BindRow with the class and the
// cursor's field list; fields the search did not fetch have no cell), the shape field bound for
// features (IRowShapeBinding). Fetched values carry no change marks and no baselines. One per cursor,
// made when the cursor opens; it holds the class, the instance class's factory and the factory of
// the shapes' geometry class, and reuses one stream for every row. Used by one thread at a time.
#pragma once

#include <sqlite3.h>

#include <memory>
#include <vector>

#include "com/interface_ptr.h"
#include "interfaces/rows.h"
#include "sqlite/shape_blob.h"
#include "sqlite/sqlite_row.h"
#include "wendle/memory_blob_stream.h"

class ClassRowMaker {
 public:
  ClassRowMaker(const ClassRowMaker&) = delete;
  ClassRowMaker& operator=(const ClassRowMaker&) = delete;

  // A maker of rows of `objectClass` (held) carrying the fields of `layout`: reads the class's
  // instance class ID (IRowTable::ClassID) and looks up its factory once (a class without one fails
  // at each row, as its creation by class ID does). S_OK; the class's or the stream's failure;
  // E_OUTOFMEMORY. Nothing is reported.
  static HRESULT Make(IRowTable* objectClass, std::shared_ptr<const RowLayout> layout,
                      std::unique_ptr<ClassRowMaker>* maker);

  // A new row of the instance class holding the current row of `statement` (the rowid aside, each
  // carried field from its column in `columns`, by position), as IStoredRow in `row`. S_OK; the
  // creation's, a value's or the binding's failure (nothing made).
  HRESULT NewRow(sqlite3_stmt* statement, const std::vector<int>& columns, InterfacePtr<IStoredRow>& row);
  // Refills `row`, which this maker made and nobody else holds, in place from the current row of
  // `statement`: its cell values are released and read anew, its marks and baselines dropped, its
  // shape field bound again. S_OK; the failure of a step.
  HRESULT Refill(IStoredRow* row, sqlite3_stmt* statement, const std::vector<int>& columns);

  // The values of `row` (any row answering IValueChangeInfo, else every carried value) that changed
  // since it was fetched, for the table's UpdateCells: their positions and a cell per field
  // (VT_EMPTY elsewhere); the object-ID field is never among them. S_OK; the row's failure.
  static HRESULT ChangedValues(IStoredRow* row, const RowLayout& layout, std::vector<LONG>* positions,
                               std::vector<Variant>* cells);
  // After a write of `row` into its table: its values count as stored (baselines and change marks
  // dropped). S_OK.
  static HRESULT MarkStored(IStoredRow* row);

 private:
  ClassRowMaker() = default;
  // Reads the carried values of the current row of `statement` into `cells` (VT_EMPTY before). S_OK;
  // the first value's failure.
  HRESULT ReadCells(ValueCell* cells, sqlite3_stmt* statement, const std::vector<int>& columns);
  // A new object of the instance class answering IRowSetup. The creation's answer.
  HRESULT CreateRow(InterfacePtr<IRowSetup>& setup);
  // Binds `setup`'s row to the class, the layout's fields and the cells the stream carries (null:
  // the row's own), then its shape field. S_OK; the failure of a step.
  HRESULT Bind(IRowSetup* setup, IMemoryBlobStream* cells);

  InterfacePtr<IRowTable> objectClass_;
  std::shared_ptr<const RowLayout> layout_;
  CLSID instanceClass_{};
  InterfacePtr<IClassFactory> rowFactory_;  // the instance class's; null when it has none
  ShapeFactoryCache shapes_;
  InterfacePtr<IMemoryBlobStream> carrier_;  // lends each new row's block to BindRow
};
