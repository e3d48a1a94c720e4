// BufferColumns: where the values of a row buffer go in a table as it is now: each to the column of
// its own field's name (the buffer's IRowValues::Fields, names compared ignoring case, as a table's
// are distinct so), whatever the buffer was made for: the table before a field was added or deleted,
// another table, a caller's own buffer. The one way both providers' cursors, rows and writes by
// filter map a buffer's values to columns (a buffer laid out as the table is now may lend its cells
// in place instead, which is what this road would read). It keeps the mapping of the last field
// list and table definition it read by (holding both), so that a cursor reading many buffers of one
// list names each field once. Used by one thread at a time.
#pragma once

#include <memory>
#include <vector>

#include "com/interface_ptr.h"
#include "common/stored_field.h"
#include "interfaces/rows.h"

class BufferColumns {
 public:
  // `buffer`'s values at its field positions `positions` (null: every field) as cells of `table`:
  // *cells one per field of the table, VT_EMPTY where the buffer gives none (the column's default);
  // *columns (when given) the table's positions that took a value, in the order read. A value of a
  // field the table does not have is dropped when it holds nothing (VT_EMPTY, NULL, or its field's
  // default value), else refused. S_OK; kFieldNotFound (naming the field) for such a value; the
  // buffer's failure to answer its fields or values; all reported against `failingInterface`.
  HRESULT Read(IRowValues* buffer, const std::vector<LONG>* positions,
               const std::shared_ptr<const TableDefinition>& table, const IID& failingInterface,
               std::vector<Variant>* cells, std::vector<LONG>* columns = nullptr);

 private:
  // columns_ for `fields` in table_ `table`: kept when both are those of the last read, the table's
  // own list position by position, else by name. S_OK; the list's failure (not reported).
  HRESULT Follow(IFieldList* fields, const std::shared_ptr<const TableDefinition>& table);
  // S_OK when `value` of the buffer's field `position`, which the table lacks, holds nothing; else
  // kFieldNotFound, reported.
  HRESULT CheckDropped(LONG position, const Variant& value, const IID& failingInterface) const;

  InterfacePtr<IFieldList> fields_;
  std::shared_ptr<const TableDefinition> table_;
  std::vector<LONG> columns_;  // for each field of fields_, its position in table_; -1 for none
};

// The object ID a buffer's object-ID `cell` holds, for an insert under it (ICursorNotifyControl::
// InsertWithPresetId), into *oid. S_OK; E_FAIL (reported against ICursorNotifyControl) for a cell
// holding none.
HRESULT PresetObjectId(const Variant& cell, LONG* oid);
