// SqliteRowReader: the reader a table of a SQLite geodatabase hands out through IRelatedRowSource:
// single rows by object ID, each read a keyed look-up through the one statement the database keeps
// compiled for its text, so a join reading its related rows one by one prepares nothing per row.
// The rows are the table's own, or its object class's when the table stores a class's rows (as its
// search cursors hand them out). It holds the table (or that class) and reads the fields chosen
// when it was opened. Used by one thread at a time.
#pragma once

#include <memory>
#include <vector>

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/tables.h"
#include "sqlite/sqlite_row.h"

class SqliteTable;

class SqliteRowReader final : public ComObject<IRelatedRowReader> {
 public:
  explicit SqliteRowReader(IUnknown* outer) noexcept : ComObjectOn(outer) {}

  // A new reader of `table`'s rows carrying the fields `subFields` lists (null, empty or "*": every
  // field; the object ID always). `recycling` is taken and not acted on: each read hands out a row
  // object of its own, so no row outlives the statement that read it. S_OK; E_POINTER; kColumnNotFound for an unknown field, E_OUTOFMEMORY (reported; *reader null).
  static HRESULT Open(SqliteTable* table, BSTR subFields, VARIANT_BOOL recycling, IRelatedRowReader** reader);

  // IRelatedRowReader: S_OK with the row; S_FALSE with null when no row has the ID; E_POINTER;
  // SQLite's failure (reported).
  HRESULT ReadRow(LONG oid, IStoredRow** row) override;

 private:
  InterfacePtr<IRowTable> holder_;  // keeps table_ alive: its object class, else the table
  SqliteTable* table_ = nullptr;
  std::vector<bool> fetched_;
  std::shared_ptr<const RowLayout> layout_;
};
