// SqliteCursor: a forward cursor of the SQLite provider. Tables make search, update and insert
// cursors (IRowTable::Search, Update, Insert, GetRows) and query definitions make query cursors
// (IQueryDefinition::Evaluate); callers step through rows, write back or delete the current row of
// an update cursor, and insert row buffers through an insert cursor. Each kind answers
// kCursorWrongMode for the operations of the others. With recycling a reading cursor refills one
// row object for every NextRow (a new one when the caller still holds the last); without it each
// row is new. A buffering insert cursor writes its
// rows inside the workspace's write batch (one transaction, unless the workspace has one open),
// which Flush, or the cursor's release, commits; the new object ID is known at once either way.
// Into a table with object IDs it holds its rows back and writes them many to one statement
// (InsertBatch): when a batch is full, at Flush or release, and before any other statement of the
// workspace runs, so every read of the workspace sees them; a batch's failure is answered by the
// InsertRow that filled it or by the next InsertRow or Flush, and none of its rows is written (in a
// transaction, whose commit then fails too).
// It answers IFeatureRowCursor too when its rows have a shape field. It holds its table (and so
// the workspace). Over the stored table of an object class, search and update cursors hand out the
// class's rows (ClassRowMaker: objects of its instance class); other cursors hand out SqliteRows.
// Used by one thread at a time.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/editing.h"
#include "interfaces/tables.h"
#include "schema/feature_cursor_ops.h"
#include "schema/fields_by_name.h"
#include "common/class_row_maker.h"
#include "sqlite/insert_batch.h"
#include "sqlite/row_search.h"
#include "sqlite/sqlite_errors.h"
#include "sqlite/sqlite_row.h"

class SqliteTable;

class SqliteCursor final
    : public FeatureCursorOps<SqliteCursor, ComObject<IRowCursor, IFeatureRowCursor, ICursorNotifyControl, IObjectIdReservation>> {
 public:
  enum class Kind { Search, Update, Insert, Query };

  explicit SqliteCursor(IUnknown* outer) noexcept : FeatureCursorOps(outer) {}
  // Commits the write batch of a buffering insert cursor (its failure is lost: call Flush to learn it).
  ~SqliteCursor() override;

  // A search, update or query cursor over the rows of `search`, started, with rows of `layout`;
  // `table` owns the rows (null for a query). `owner` (a query's workspace), when given, is held as
  // long as the cursor, so that the database it reads stays open. S_OK; E_OUTOFMEMORY (reported).
  static HRESULT OpenReader(Kind kind, SqliteTable* table, std::unique_ptr<RowSearch> search,
                            std::shared_ptr<const RowLayout> layout, bool recycling, const IID& failingInterface,
                            IRowCursor** cursor, IUnknown* owner = nullptr);
  // An insert cursor into `table`.
  static HRESULT OpenInserter(SqliteTable* table, bool buffering, std::shared_ptr<const RowLayout> layout,
                              const IID& failingInterface, IRowCursor** cursor);

  // IRowCursor.
  HRESULT FindField(BSTR name, LONG* position) override;
  HRESULT Fields(IFieldList** fields) override;
  HRESULT NextRow(IStoredRow** row) override;
  // The current row of an update cursor, written into the table itself also for a class's row (the
  // cursor is the storage the class writes through): a class's row writes the values it reports
  // changed (IValueChangeInfo; a shape changed in place too), which then count as stored (baselines
  // and change marks dropped). E_FAIL for another row.
  HRESULT UpdateRow(IStoredRow* row) override;
  // Deletes the current row from the table (a class's row is not marked deleted: the class marks
  // the rows it deletes).
  HRESULT DeleteRow() override;
  // The buffer's values, each to the column of its field's name (VT_EMPTY: the field's default; a
  // value whose field the table no longer has is refused, kFieldNotFound), as a new row.
  HRESULT InsertRow(IRowValues* buffer, VARIANT* newId) override;
  HRESULT Flush() override;

  // ICursorNotifyControl. InsertWithPresetId: an insert cursor's InsertRow under the object ID in
  // the buffer's object-ID cell (SqliteTable::InsertCellsWithId); kNoOidField for a table without
  // one; E_FAIL, reported, for a cell holding no ID; kRowOidExists when a row has the ID.
  // StartClassNotifications: nothing to prepare (S_OK).
  HRESULT InsertWithPresetId(IRowValues* buffer) override;
  HRESULT StartClassNotifications() override;
  // IObjectIdReservation (an insert cursor): SqliteTable::ReserveOid.
  HRESULT ReserveObjectId(LONG* id) override;

  // IFeatureRowCursor: FeatureCursorOps's, over the operations above.

  const OLECHAR* ErrorSource() const noexcept override { return kProviderErrorSource; }

 private:
  friend FeatureCursorOps;
  // IFeatureRowCursor only over rows with a shape field.
  bool HasShapeField() const noexcept { return layout_ && layout_->table->shapeField >= 0; }
  // NextFeature's row: NextRow's, its failures reported against IFeatureRowCursor.
  HRESULT NextFeatureRow(IStoredRow** row) { return Next(IID_IFeatureRowCursor, row); }
  HRESULT WrongMode() const;
  // Lets go of the current row, copying its values into it first when someone else holds it.
  void ReleaseCurrentRow();
  // Whether the current row may be refilled for the next: a recycling cursor's row nobody else
  // holds (and, for a class's row, not deleted).
  bool CanReuseCurrentRow();
  // Next's row of a class's stored table: the current row refilled or a new one.
  HRESULT NextClassRow(bool reuse, const IID& failingInterface);
  // UpdateRow and DeleteRow of a class's row.
  HRESULT UpdateClassRow();
  // The rowid of the search's current row (column 0), which tables without an object ID have too.
  LONG CurrentRowId() const;
  HRESULT DeleteClassRow();
  HRESULT Next(const IID& failingInterface, IStoredRow** row);
  // The buffer's values, one per field of the table as it is now, into *cells: a row of the table
  // made for its definition now lends its cells where they are; any other buffer's are read by its
  // own fields' names into *read (fieldsByName_), which *cells then shows. S_OK; the failure,
  // reported.
  HRESULT ReadCells(IRowValues* buffer, std::vector<Variant>* read, std::span<const Variant>* cells);
  // InsertRow's work once the mode is checked and the buffer read into `cells`; under *presetOid
  // when given.
  HRESULT Insert(std::span<const Variant> cells, VARIANT* newId, const LONG* presetOid = nullptr);

  Kind kind_ = Kind::Search;
  InterfacePtr<IRowTable> tableReference_;  // keeps table_ alive: the table's class when it has one
  InterfacePtr<IUnknown> ownerReference_;   // a query's workspace, kept until search_ is gone
  SqliteTable* table_ = nullptr;
  std::unique_ptr<RowSearch> search_;
  ShapeFactoryCache shapes_;  // what the plain rows read their shapes through
  std::shared_ptr<const RowLayout> layout_;
  bool recycling_ = false;
  bool buffering_ = false;
  InterfacePtr<IStoredRow> current_;
  SqliteRow* currentRow_ = nullptr;  // current_'s object; null for a class's row
  std::unique_ptr<ClassRowMaker> classRows_;  // over a class's stored table: its rows' maker
  std::unique_ptr<InsertBatch> batch_;  // a buffering cursor's rows held back, made by the first InsertRow
  FieldsByName fieldsByName_;           // where the values of buffers and changed rows go

  // The record search_ stands on, as the class's rows read it (RefillFieldValue).
  class CurrentRecord final : public StoredRecord {
   public:
    explicit CurrentRecord(const SqliteCursor& cursor) noexcept : cursor_(cursor) {}
    HRESULT ReadField(LONG position, const StoredField& field, VARIANT* value, ShapeFactoryCache& shapes) override;

   private:
    const SqliteCursor& cursor_;
  };
  CurrentRecord record_{*this};
};
