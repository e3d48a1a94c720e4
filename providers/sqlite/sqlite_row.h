// SqliteRow: a row of a plain table of the SQLite provider (system tables, and the storage of an
// object class, whose own rows are objects of its instance class), a row buffer for its insert
// cursors, or a read-only row of a query definition. Tables and cursors make them (NextRow, GetRow,
// CreateRow, CreateRowBuffer); callers read and write values by field position and store or delete
// the row through its table. A row answers IRowValues, IStoredRow and IRowDirectValues, and
// IObjectRow and IFeatureRow when its fields include a shape field. It owns a copy of every value it carries (one cell per field;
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
struct ShapeFactoryCache;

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
                                         Via<IRowValues, IFeatureRow>, IRowDirectValues> {
 public:
  // What a new row holds: a buffer nothing (VT_EMPTY), a new row the fields' default values (else
  // VT_NULL), a stored row what Load reads.
  enum class Kind { Buffer, NewRow, Stored };

  // A new row of `layout` with one reference, owned by `table` (null: a read-only row, or a buffer
  // of no table). Null when memory runs out.
  static SqliteRow* New(std::shared_ptr<const RowLayout> layout, SqliteTable* table, Kind kind);
  // Frees what New allocated (the deleting destructor's).
  static void operator delete(void* block) noexcept { ::operator delete(block); }

  // Takes the current row of `statement`: the rowid from column 0, each carried field from its
  // column in `columns` (by position). The values stay in the statement until they are read or
  // Materialize copies them, so the cursor must call Materialize before it moves while anyone else
  // holds the row; `statement`, `columns` and `shapes` must live until then. Shapes are read
  // through `shapes` (RefillFieldValue), so that the geometry a reader of many rows released is
  // imported anew in place.
  void Load(sqlite3_stmt* statement, const std::vector<int>& columns, ShapeFactoryCache& shapes);
  // Copies every value still in the statement into the row; one that cannot be read is left
  // VT_EMPTY. S_OK; the first value's failure (not reported).
  HRESULT Materialize();
  // The values by field position (VT_EMPTY where not carried or not set), for the table's writes.
  std::span<const Variant> Cells() const noexcept { return {CellData(), cellCount_}; }
  const RowLayout& Layout() const noexcept { return *layout_; }
  // Writes the row into its table (Store, and update cursors): inserts a row not stored yet (its
  // object ID is known from then on), else writes the values put or set directly since it was read
  // or last written; clears every mark. S_OK; kRowDeleted; E_FAIL for a row of no table; the
  // table's failure (reported against IStoredRow).
  HRESULT WriteToTable();
  // Deletes the stored row from its table (kRowDeleted after). S_OK; kRowDeleted; E_FAIL for a row
  // of no table or one not stored; the table's failure.
  HRESULT DeleteFromTable();

  // IRowValues.
  HRESULT GetValue(LONG position, VARIANT* value) override;
  HRESULT PutValue(LONG position, VARIANT value) override;
  HRESULT Fields(IFieldList** fields) override;
  // IStoredRow: Table the owning table; Store WriteToTable; Delete DeleteFromTable.
  HRESULT HasOID(VARIANT_BOOL* has) override;
  HRESULT OID(LONG* oid) override;
  HRESULT Table(IRowTable** table) override;
  HRESULT Store() override;
  HRESULT Delete() override;
  // IObjectRow, answered with IFeatureRow only: a plain table is no object class (E_FAIL, reported).
  HRESULT Class(IObjectClassSchema** objectClass) override;
  // IFeatureRow, on the shape field. FeatureType: 1 (simple features).
  HRESULT ShapeCopy(IImportedGeometry** shape) override;
  HRESULT Shape(IImportedGeometry** shape) override;
  HRESULT SetShape(IImportedGeometry* shape) override;
  HRESULT Extent(IImportedShape** extent) override;
  HRESULT FeatureType(LONG* type) override;

  // IRowDirectValues, which rows and row buffers answer for the writes of an object class over the
  // table. SetValueDirect: the value, converted as PutValue converts it, without the editable check;
  // WriteToTable writes it as a put value; the object-ID cell is set but never written. E_FAIL for a
  // field the row does not carry. SetObjectID: the object-ID cell, and for a row not stored yet its
  // object ID (OID and HasOID answer it from then on; an insert cursor's InsertWithPresetId inserts
  // under it); E_FAIL without an object-ID field.
  HRESULT SetValueDirect(LONG position, VARIANT value) override;
  HRESULT SetObjectID(LONG oid) override;

  const OLECHAR* ErrorSource() const noexcept override { return kProviderErrorSource; }

 protected:
  // IObjectRow and IFeatureRow only for rows with a shape field.
  void* FindInterface(REFIID iid) noexcept override;

 private:
  // Checks a position for GetValue and PutValue: kRowDeleted, E_FAIL outside the fields.
  HRESULT CheckPosition(LONG position, const IID& failingInterface) const {
    return !deleted_ && position >= 0 && size_t(position) < cellCount_ ? S_OK : PositionFailure(failingInterface);
  }
  // CheckPosition's failure, reported.
  HRESULT PositionFailure(const IID& failingInterface) const;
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
  // The change and pending marks by field position, each 1 or 0: a change mark for a value put or
  // set directly since the row was read or written (what WriteToTable writes), a pending mark for a
  // value still in the statement.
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
  sqlite3_stmt* source_ = nullptr;  // not held: the cursor's statement
  ShapeFactoryCache* shapes_ = nullptr;  // not held: the cursor's, while source_ is set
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
  bool idPreset_ = false;  // not stored, its object ID given by SetObjectID or a query's object-ID column
};
