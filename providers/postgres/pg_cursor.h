// PgCursor: a forward cursor of the PostgreSQL provider. Tables make search, update and insert
// cursors (PgTable::Search, Update, Insert, GetRows); callers step through rows, write back or
// delete the current row of an update cursor, and insert row buffers through an insert cursor.
// Each kind answers kCursorWrongMode for the operations of the others. A reading cursor reads its
// search's rows a batch at a time (PgServerCursor) and hands out a new row for each NextRow; a
// recycling one refills the row it handed out last instead, once nobody but the cursor holds it
// (a row still held elsewhere is never refilled); so does one that hands out new rows, for a
// class's row nobody can tell from a new one (ClassRowMaker::CanRefillAsNew), which spares making
// and freeing a row object per record; its release closes the server's cursor. An insert cursor
// takes any row as a buffer (by its fields' names); a buffering one takes its rows' object IDs from the
// table's identity sequence at once, in blocks growing to kIdBlockRows, and writes its rows in
// batches at Flush, when the batch is full and at its release (whose failure is lost: call Flush to
// learn it). A batch is full at kCopyBatchRows rows where the table takes binary COPY
// (PgCopyWriter), else at kBatchRows, or sooner at kBatchBytes of values; once it holds kBatchRows
// rows and COPY takes them, its rows stream into an open COPY as they come, which the full batch
// ends (a batch whose stream another statement took back goes by one COPY then), else by multi-row
// INSERTs of up to kBatchRows rows (a full one prepared once: PgPreparedStatement). Each batch is
// written all or nothing. It answers IFeatureRowCursor too when its
// rows have a shape field. It holds its table, or the object class bound to it (PgTable::BindClass),
// whose own rows its search and update cursors then hand out (ClassRowMaker). Used by one thread
// at a time.
//
// A buffering cursor's rows belong to the transaction they were given in (PgHeldRows): the start of
// the workspace's transaction or of an edit operation writes those held from before it, its commit
// writes its own first, and its roll-back drops them, so that Flush and the release write none.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "common/class_row_maker.h"
#include "common/row_layout.h"
#include "common/spatial_test.h"
#include "interfaces/tables.h"
#include "postgres/pg_connection.h"
#include "postgres/pg_copy_writer.h"
#include "interfaces/editing.h"
#include "postgres/pg_errors.h"
#include "postgres/pg_row.h"
#include "postgres/pg_server_cursor.h"
#include "postgres/pg_table.h"
#include "schema/fields_by_name.h"
#include "schema/feature_cursor_ops.h"

class PgCursor final
    : public FeatureCursorOps<PgCursor, ComObject<IRowCursor, IFeatureRowCursor, ICursorNotifyControl, IObjectIdReservation>> {
 public:
  enum class Kind { Search, Update, Insert };
  static constexpr size_t kBatchRows = 500;
  static constexpr size_t kCopyBatchRows = 10000;
  static constexpr size_t kBatchBytes = size_t(16) << 20;
  static constexpr size_t kIdBlockRows = 16384;

  explicit PgCursor(IUnknown* outer) noexcept : FeatureCursorOps(outer) {}
  ~PgCursor() override;

  // The rows a reading cursor hands out: those of `cursor` that pass `test` (null: all), whose shape
  // is in column `testColumn`; the rows carry their shapes projected into `shapeOutput` (null: as
  // stored).
  struct Source {
    std::unique_ptr<PgServerCursor> cursor;
    std::shared_ptr<const SpatialTest> test;
    int testColumn = -1;
    InterfacePtr<ISpatialReference> shapeOutput;
  };
  // A search or update cursor over `rows` (column 0 the object ID; `columns` the column of each
  // field, -1 for none) with rows of `layout`; `table` null for a query's search, whose rows belong
  // to no table; `recycling` as above. `owner` (a query's workspace), when given, is held as long as
  // the cursor, so that the connection it reads through stays open. S_OK; E_OUTOFMEMORY (reported).
  static HRESULT OpenReader(Kind kind, PgTable* table, Source rows, std::vector<int> columns,
                            std::shared_ptr<const RowLayout> layout, const IID& failingInterface, IRowCursor** cursor,
                            bool recycling = false, IUnknown* owner = nullptr);
  // An insert cursor into `table`.
  static HRESULT OpenInserter(PgTable* table, bool buffering, std::shared_ptr<const RowLayout> layout,
                              const IID& failingInterface, IRowCursor** cursor);

  // IRowCursor.
  HRESULT FindField(BSTR name, LONG* position) override;
  HRESULT Fields(IFieldList** fields) override;
  HRESULT NextRow(IStoredRow** row) override;
  // Writes `row`, which must be the current row, into the table (E_FAIL for another row).
  HRESULT UpdateRow(IStoredRow* row) override;
  // Deletes the current row from the table (E_FAIL without one).
  HRESULT DeleteRow() override;
  // The buffer's values, each to the column of its field's name (VT_EMPTY: the column's default,
  // NULL; a value whose field the table no longer has is refused, kFieldNotFound), as a new row;
  // its object ID into *newId (VT_I4) when the table has one. The values are checked as a row
  // checks what is put into it, so that a buffered row fails here rather than at Flush.
  HRESULT InsertRow(IRowValues* buffer, VARIANT* newId) override;
  HRESULT Flush() override;

  // ICursorNotifyControl. InsertWithPresetId: an insert cursor's InsertRow under the object ID in
  // the buffer's object-ID cell (written at once; a buffering cursor's pending rows first).
  // kNoOidField for a table without object IDs; E_FAIL (reported) when the cell holds no ID.
  // StartClassNotifications: S_OK, nothing to prepare.
  HRESULT InsertWithPresetId(IRowValues* buffer) override;
  HRESULT StartClassNotifications() override { return S_OK; }
  // IObjectIdReservation (an insert cursor): one ID from the table's identity sequence.
  HRESULT ReserveObjectId(LONG* id) override;

  const OLECHAR* ErrorSource() const noexcept override { return kPostgresErrorSource; }

 private:
  friend FeatureCursorOps;
  // IFeatureRowCursor (FeatureCursorOps, over the operations above) only over rows with a shape field.
  bool HasShapeField() const noexcept { return layout_ && layout_->table->shapeField >= 0; }
  HRESULT WrongMode() const;
  // The buffer's values, one per field of the table as it is now, into *cells: a row of the table
  // made for its definition now lends its cells where they are; any other buffer's (one made before a
  // field was added or deleted, whatever the cursor's age; another table's; a caller's own) are read
  // by its own fields' names into *read (fieldsByName_), which *cells then shows. S_OK; the
  // failure, reported.
  HRESULT ReadCells(IRowValues* buffer, std::vector<Variant>* read, std::span<const Variant>* cells);
  // The next row of rows_ that passes its test: S_OK with *batch and *row naming it; S_FALSE at the
  // end; the failure.
  HRESULT NextPassing(const PgResult** batch, int* row);
  // Whether the pending rows make a full batch, as the class comment says, into *full. S_OK; the
  // failure to learn whether the table takes COPY, reported.
  HRESULT BatchFull(bool* full);
  // `row`, under object ID `oid`, into the batch: streamed when the batch streams (PgCopyWriter),
  // the batch written when it is full. S_OK; the failure of the batch, reported.
  HRESULT Buffer(PgTable::PendingRow row, LONG oid);
  // A row of spare_ for the next pending row to be made in (an empty one when none is left).
  PgTable::PendingRow SpareRow() noexcept;
  // Drops the pending rows unwritten (a stream of them taken back), their cells' storage kept in spare_.
  void DropPending() noexcept;
  // The pending rows, made for pendingDefinition_, laid out by the table's definition now (a field
  // added or deleted since), which pendingDefinition_ becomes: each cell by its field's name, an
  // added field's left to its default. Rows made after the change then join them as they are.
  void FollowDefinition();
  // FieldPositionsByName with the names as the server keeps them.
  static std::vector<size_t> PositionsByName(const TableDefinition& made, const TableDefinition& now);
  // `rows` by INSERTs of up to kBatchRows rows each, all or nothing. S_OK; the failure, reported.
  HRESULT InsertBatch(std::span<const PgTable::PendingRow> rows);
  // The next object ID of a buffering cursor, from the block taken from the sequence.
  HRESULT NextId(LONG* id);
  // The cursor lets go of its current row.
  void ReleaseCurrentRow();
  // Whether the cursor may refill its current row: nobody else holds it, and the cursor recycles or
  // the row is a class's row as good as new.
  bool CanReuseCurrentRow();
  // The current row holding the record at (batch_, at_): `reuse`d, or made anew.
  HRESULT LoadCurrentRow(bool reuse);

  Kind kind_ = Kind::Search;
  bool recycling_ = false;
  InterfacePtr<IRowTable> tableReference_;  // keeps table_ alive
  InterfacePtr<IUnknown> ownerReference_;   // a query's workspace, kept until rows_ is gone
  PgTable* table_ = nullptr;
  std::shared_ptr<const RowLayout> layout_;
  Source rows_;
  std::vector<int> columns_;
  bool ended_ = false;
  InterfacePtr<IStoredRow> current_;
  PgRow* currentRow_ = nullptr;  // current_'s object
  bool buffering_ = false;
  std::vector<PgTable::PendingRow> pending_;  // rows of a buffering cursor not written yet
  size_t pendingBytes_ = 0;                   // the bytes of their values
  // The rows of the batch written last, emptied: their cells' storage is reused by the next batch.
  std::vector<PgTable::PendingRow> spare_;
  std::shared_ptr<const TableDefinition> pendingDefinition_;  // the table's definition they were made for
  std::unique_ptr<PgPreparedStatement> insert_;  // a buffering cursor's INSERT of a full batch
  std::unique_ptr<PgCopyWriter> copy_;           // its COPY of a batch of kBatchRows rows or more
  std::vector<LONG> ids_;                     // object IDs taken for the next buffered rows, in order
  size_t nextId_ = 0;
  size_t idBlock_ = 1;                        // how many IDs the next look-up takes
  std::unique_ptr<ClassRowMaker> classRows_;  // over a class's stored table: its rows' maker
  FieldsByName fieldsByName_;                 // where the values of buffers and changed rows go
  ShapeFactoryCache shapes_;                  // a plain row's shapes
  // The current row's record: row at_ of batch_ (null once the cursor lets go of the row).
  const PgResult* batch_ = nullptr;
  int at_ = 0;

  // The current row's record as the class's rows read it (ReadPgFieldValue).
  class CurrentRecord final : public StoredRecord {
   public:
    explicit CurrentRecord(const PgCursor& cursor) noexcept : cursor_(cursor) {}
    HRESULT ReadField(LONG position, const StoredField& field, VARIANT* value, ShapeFactoryCache& shapes) override;

   private:
    const PgCursor& cursor_;
  };
  CurrentRecord record_{*this};

  // A buffering cursor's pending rows as its connection's transactions write and drop them.
  class HeldRows final : public PgHeldRows {
   public:
    explicit HeldRows(PgCursor& cursor) noexcept : cursor_(cursor) {}
    HRESULT WriteHeld() override { return cursor_.Flush(); }
    void DropHeld() noexcept override { cursor_.DropPending(); }

   private:
    PgCursor& cursor_;
  };
  HeldRows heldRows_{*this};
};
