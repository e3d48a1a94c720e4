// SqliteRow: a row of a table of the SQLite provider, a row buffer for its insert cursors, or a
// read-only row of a query definition. Tables and cursors make them (NextRow, GetRow, CreateRow,
// CreateRowBuffer); callers read and write values by field position and store or delete the row
// through its table. A row answers IRowValues and IStoredRow, and IObjectRow and IFeatureRow when
// its fields include a shape field. It owns a copy of every value it carries (one cell per field;
// the fields a search did not fetch have none and read as VT_EMPTY) and holds its table; a row a
// cursor just read leaves its values in the cursor's statement until they are read or the cursor
// moves on. A recycling cursor refills one row in place for each NextRow. Used by one thread at a
// time.
#pragma once

#include <cstdint>
#include <cstddef>
#include <memory>
#include <new>
#include <span>
#include <vector>

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "sqlite/sqlite_errors.h"
#include "sqlite/table_catalog.h"

class SqliteTable;

// What the rows of one cursor share: the fields' definitions, which fields the rows carry, and the
// field list they hand out (the table's own when they carry every field; else a list of the same
// fields whose cell map gives -1 for a field not carried).
struct RowLayout {
  std::shared_ptr<const TableDefinition> table;
  std::vector<bool> carried;
  InterfacePtr<IFieldList> fields;

  // The layout of `table`'s rows carrying the fields `carried` marks (empty: all). S_OK; the field
  // list's failure (not reported).
  static HRESULT Make(std::shared_ptr<const TableDefinition> table, std::vector<bool> carried,
                      std::shared_ptr<const RowLayout>* layout);
};

class SqliteRow final : public ComObject<IFeatureRow, Via<IObjectRow, IFeatureRow>, Via<IStoredRow, IFeatureRow>,
                                         Via<IRowValues, IFeatureRow>, IRowSetup, IRowDirectValues, IValueChangeInfo,
                                         IBaselineValueControl, IFieldChangeMarks, IRowEventHooks, IRowStorage> {
 public:
  // What a new row holds: a buffer nothing (VT_EMPTY), a new row the fields' default values (else
  // VT_NULL), a stored row what Load reads.
  enum class Kind { Buffer, NewRow, Stored };

  // A new row of `layout` with one reference, owned by `table` (null: a read-only row). Null when
  // memory runs out.
  static SqliteRow* New(std::shared_ptr<const RowLayout> layout, SqliteTable* table, Kind kind);
  // Frees what New allocated (the deleting destructor's).
  static void operator delete(void* block) noexcept { ::operator delete(block); }

  // Takes the current row of `statement`: the rowid from column 0, each carried field from its
  // column in `columns` (by position). The values stay in the statement until they are read or
  // Materialize copies them, so the cursor must call Materialize before it moves while anyone else
  // holds the row; `statement` and `columns` must live until then. Clears the change marks.
  void Load(sqlite3_stmt* statement, const std::vector<int>& columns);
  // Copies every value still in the statement into the row; one that cannot be read is left
  // VT_EMPTY. S_OK; the first value's failure (not reported).
  HRESULT Materialize();
  // The values by field position (VT_EMPTY where not carried or not set), for the table's writes.
  std::span<const Variant> Cells() const noexcept { return {CellData(), cellCount_}; }
  const RowLayout& Layout() const noexcept { return *layout_; }
  // Writes the row into its table itself, whatever class the table is bound to, for update cursors
  // (the storage a class writes its rows through): inserts a row not stored yet (its object ID is
  // known from then on), else writes its changed values; clears every mark. S_OK; kRowDeleted; E_FAIL
  // for a row of a query; the table's failure (reported against IStoredRow).
  HRESULT WriteToTable();
  // Deletes the stored row from its table itself (kRowDeleted after). S_OK; kRowDeleted; E_FAIL for a
  // row of a query or one not stored; the table's failure.
  HRESULT DeleteFromTable();

  // IRowValues.
  HRESULT GetValue(LONG position, VARIANT* value) override;
  HRESULT PutValue(LONG position, VARIANT value) override;
  HRESULT Fields(IFieldList** fields) override;
  // IStoredRow. A stored row of a table bound to an object class stores and deletes itself through
  // the class: Store runs StoreNewRow when the row is marked new (SetNewRow), else StoreExistingRow;
  // Delete runs DeleteRow. Any other row writes its table itself (WriteToTable, DeleteFromTable).
  HRESULT HasOID(VARIANT_BOOL* has) override;
  HRESULT OID(LONG* oid) override;
  HRESULT Table(IRowTable** table) override;
  HRESULT Store() override;
  HRESULT Delete() override;
  // A row of a table bound to an object class (SqliteTable::BindClass) holds the class: Table
  // answers the class, Class the class as IObjectClassSchema, FeatureType the class's feature type,
  // and the row answers IObjectRow also without a shape field.
  // IObjectRow: the class; E_FAIL for a row of a table no class stores.
  HRESULT Class(IObjectClassSchema** objectClass) override;
  // IFeatureRow, on the shape field. FeatureType answers the class's feature type, else 1 (simple
  // features).
  HRESULT ShapeCopy(IImportedGeometry** shape) override;
  HRESULT Shape(IImportedGeometry** shape) override;
  HRESULT SetShape(IImportedGeometry* shape) override;
  HRESULT Extent(IImportedShape** extent) override;
  HRESULT FeatureType(LONG* type) override;

  // What an object class calls on the rows it writes. A row keeps no copies of the values it was
  // fetched with: a value counts as changed while its change mark or its direct mark is set, and
  // Store writes exactly the values so marked. The row's cells are its own block, so it takes no
  // cell array from outside.
  //
  // IRowSetup: GetBoundFields the row's field list (E_FAIL for a null out); IsDeleted; SetNewRow the
  // new-row flag. BindRow, ReleaseCellValues and AttachCells: E_NOTIMPL.
  HRESULT BindRow(IRowTable* table, LONG oidFieldIndex, IMemoryBlobStream* cellSource, IFieldList* fields) override;
  HRESULT ReleaseCellValues() override;
  HRESULT GetBoundFields(IFieldList** fields) override;
  HRESULT AttachCells(IMemoryBlobStream* blob) override;
  HRESULT IsDeleted(VARIANT_BOOL* deleted) override;
  HRESULT SetNewRow(VARIANT_BOOL newRow) override;
  // IRowDirectValues. SetValueDirect: the value, converted as PutValue converts it, without a change
  // mark (nor the editable check): it is marked direct, so that Store writes it; the object-ID cell
  // is set unmarked. E_FAIL for a field the row does not carry. SetObjectID: the object-ID cell, and
  // for a row not stored yet its object ID (OID and HasOID answer it from then on); E_FAIL without
  // an object-ID field.
  HRESULT SetValueDirect(LONG position, VARIANT value) override;
  HRESULT SetObjectID(LONG oid) override;
  // IValueChangeInfo: ValueChanged while the value's direct mark is set, or its change mark since the
  // last ResetRow (what Store writes); GetBaselineValue VT_EMPTY (no baseline is kept).
  HRESULT ValueChanged(LONG position, VARIANT_BOOL* changed) override;
  HRESULT GetBaselineValue(LONG position, VARIANT* value) override;
  // IBaselineValueControl: dropping a baseline takes the value as stored: its direct mark is cleared
  // (a change mark stays). Keeping one does nothing.
  HRESULT KeepBaselineValue(LONG position, VARIANT_BOOL keep) override;
  HRESULT KeepAllBaselineValues(VARIANT_BOOL keep) override;
  // IFieldChangeMarks: the change marks PutValue sets (1) and a store into the table clears (ResetRow
  // keeps them); a mark set to non-zero reads 1. ClearChangeMarks leaves the direct marks.
  HRESULT SetChangeMark(LONG position, LONG mark) override;
  HRESULT GetChangeMark(LONG position, LONG* mark) override;
  HRESULT ClearChangeMarks() override;
  // IRowEventHooks: nothing to do (S_OK).
  HRESULT OnChanged() override;
  HRESULT OnDelete() override;
  HRESULT OnReservedHook3() override;
  HRESULT OnCreated() override;
  HRESULT OnReservedHook5() override;
  // IRowStorage: IsNewRow TRUE for a row marked new (SetNewRow) or not stored yet; MarkDeleted sets
  // the deleted flag (reads and writes answer kRowDeleted from then on). ResetRow, after a store:
  // clears the new-row flag, drops every baseline (direct marks go; changed values count as stored,
  // so ValueChanged answers FALSE) and keeps the change marks, which a class's write cache writes
  // from when it flushes. S_OK.
  //
  // The stores: the row asks itself (its controlling unknown) for IRowEventHooks (else
  // kRowHooksNotFound, reported, nothing done); StoreNewRow clears the new-row flag; registers with
  // the class (IClassRowNotify; a refusal ends the store); calls the creation or change hook; tells
  // the class (NotifyRowCreated, NotifyRowChanged; StoreExistingRowNotify fires FireObjectMoved with
  // `offset`, the Ex form FireObjectRotated); WriteThroughClass; ResetRow; unregisters (an existing
  // row's store only when it registered the row: a store inside a store of the same row leaves that
  // to the outer one). Each step runs only when the ones before succeeded; the answer is the first
  // failure, else ResetRow's. A failed store leaves the row's marks, so a second Store writes again.
  // WriteThroughClass: the class's IClassRowWriter::WriteRow and its answer (which may be the class's
  // kEditSessionRequired); E_FAIL when the row's table is no class (a plain table's row).
  // DeleteThroughClass: E_FAIL for a row without table or deleted already; the class's
  // WriteDeleteRow, whose failure is E_FAIL (the row stays); then MarkDeleted, S_OK (also when the
  // table is no class). DeleteRow: E_FAIL when the table is no class, else DeleteThroughClass (the
  // class's deletion of object sets comes later).
  // BeginObjectMessaging, EndObjectMessaging: E_NOTIMPL.
  HRESULT IsNewRow(VARIANT_BOOL* newRow) override;
  HRESULT ResetRow() override;
  HRESULT StoreNewRow() override;
  HRESULT StoreExistingRow() override;
  HRESULT StoreExistingRowNotify(IImportedGeometry* offset) override;
  HRESULT StoreExistingRowNotifyEx(IPointCoords* origin, double angle) override;
  HRESULT DeleteRow() override;
  HRESULT WriteThroughClass() override;
  HRESULT DeleteThroughClass() override;
  HRESULT BeginObjectMessaging(IObjectSet* objects, VARIANT_BOOL* taken) override;
  HRESULT EndObjectMessaging() override;
  HRESULT MarkDeleted() override;

  const OLECHAR* ErrorSource() const noexcept override { return kProviderErrorSource; }

 protected:
  // IObjectRow and IFeatureRow only for rows with a shape field (IObjectRow also for a class's rows).
  void* FindInterface(REFIID iid) noexcept override;

 private:
  // Whether Store and Delete go through the class: a stored row of a table bound to one.
  bool StoresThroughClass() const noexcept { return boundClass_ && stored_; }
  // The store steps the four stores share (see IRowStorage); `notify(IClassRowNotify*, IStoredRow*)`
  // tells the class after the hook (the IClassRowNotify is null when the class does not answer it).
  template <class Notify>
  HRESULT StoreThroughClass(bool newRow, Notify&& notify);
  // The class the row's table is, as `I`; empty for a plain table's row.
  template <class I>
  InterfacePtr<I> ClassAs() const {
    return InterfacePtr<I>::ConstructQuery(boundClass_);
  }
  // The row as its controlling unknown hands it out (the row itself when nothing aggregates it).
  InterfacePtr<IStoredRow> ControllingRow();
  // Whether Store writes the cell with marks `marks`: a value set directly, or changed (a change mark)
  // since the last ResetRow.
  static bool MarkedForWrite(uint8_t marks) noexcept {
    return (marks & kDirectMark) || ((marks & kEditedMark) && !(marks & kResetMark));
  }
  // Checks a position for GetValue and PutValue: kRowDeleted, E_FAIL outside the fields.
  HRESULT CheckPosition(LONG position, const IID& failingInterface) const {
    return !deleted_ && position >= 0 && size_t(position) < cellCount_ ? S_OK : PositionFailure(failingInterface);
  }
  // CheckPosition's failure, reported.
  HRESULT PositionFailure(const IID& failingInterface) const;
  // E_FAIL, reported, outside the fields (a deleted row's marks stay readable).
  HRESULT CheckMarkPosition(LONG position, const IID& failingInterface) const;
  // `value` as the field at `position` keeps it, into *converted.
  HRESULT Converted(LONG position, const VARIANT& value, Variant* converted) const;

  // A row and its values are one allocation, which only New makes: the object, then its cells (one
  // Variant per field position), then a change mark per cell, then a pending mark per cell. So a
  // row kept in memory, as a spatial cache keeps thousands, costs one block, not one per array.
  struct CellCount {
    size_t count;
  };
  static void* operator new(size_t size, CellCount cells);
  static void operator delete(void* block, CellCount) noexcept { ::operator delete(block); }
  // A row of `cells` cells, all VT_EMPTY and unmarked.
  explicit SqliteRow(CellCount cells) noexcept;
  ~SqliteRow() override;

  Variant* CellData() noexcept {
    return std::launder(reinterpret_cast<Variant*>(reinterpret_cast<std::byte*>(this) + sizeof(SqliteRow)));
  }
  const Variant* CellData() const noexcept { return const_cast<SqliteRow*>(this)->CellData(); }
  std::span<Variant> MutableCells() noexcept { return {CellData(), cellCount_}; }
  // The change and pending marks by field position: 0 clear; a change mark holds kEditedMark (a
  // value put through PutValue or marked through SetChangeMark), kDirectMark (a value set through
  // SetValueDirect) and kResetMark (an edited value handed to the class: ResetRow counts it as
  // stored while its change mark stays); a pending mark is 1 or 0.
  static constexpr uint8_t kEditedMark = 1;
  static constexpr uint8_t kDirectMark = 2;
  static constexpr uint8_t kResetMark = 4;
  uint8_t* Changed() noexcept { return reinterpret_cast<uint8_t*>(CellData() + cellCount_); }
  uint8_t* Pending() noexcept { return Changed() + cellCount_; }

  // The table holding the row (null for a read-only row); tableReference_ holds it.
  SqliteTable* Owner() const noexcept;
  // Reads the value at `position` (pending in the statement) into *value.
  HRESULT ReadPending(LONG position, VARIANT* value) const;
  // The cell at `position`, to be written: Load clears the cells only after one was. Writing the
  // shape cell forgets the shape Shape handed out.
  Variant& CellToWrite(size_t position) noexcept {
    cellsWritten_ = true;
    if (LONG(position) == layout_->table->shapeField) shape_ = nullptr;
    return CellData()[position];
  }

  std::shared_ptr<const RowLayout> layout_;
  InterfacePtr<IRowTable> tableReference_;  // the owning SqliteTable, held (empty for a query's row)
  InterfacePtr<IRowTable> boundClass_;      // the table's class, held (empty when none)
  sqlite3_stmt* source_ = nullptr;  // not held: the cursor's statement
  // Not held: the shape cell's object as IImportedGeometry once Shape asked for it, kept while the
  // cell holds the object (every write of the cell and Load forget it), so that a shape asked for
  // again is handed out without a look-up.
  IImportedGeometry* shape_ = nullptr;
  const std::vector<int>* columns_ = nullptr;
  LONG oid_ = -1;
  uint32_t cellCount_;
  bool cellsWritten_ = false;  // some cell may hold a value (else all are VT_EMPTY)
  bool anyChanged_ = false;    // some change mark is set
  bool stored_ = false;
  bool deleted_ = false;
  bool newRow_ = false;    // marked new by SetNewRow
  bool idPreset_ = false;  // not stored, its object ID given by SetObjectID
};
