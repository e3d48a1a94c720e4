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
//
// Rows as object classes write them:
// Beyond `IRowValues`, `IStoredRow` and their kin, `SqliteRow` answers `IRowSetup`, `IRowDirectValues`, `IValueChangeInfo`,
// `IBaselineValueControl`, `IFieldChangeMarks`, `IRowEventHooks` and `IRowStorage` (one more
// pointer per row each; the row stays one block), and `SqliteCursor` answers
// `ICursorNotifyControl`.
// - A row keeps no copy of the values it was fetched with. Each cell has one mark byte: its change
//   mark (`PutValue`, `SetChangeMark`; read by `GetChangeMark`, cleared by `ClearChangeMarks`) and
//   its direct mark (`SetValueDirect`: no change mark, no editable check). `Store` writes the
//   values carrying either mark; `ValueChanged` answers TRUE while either is set; dropping a
//   baseline (`KeepBaselineValue` FALSE) clears the direct mark, so the value counts as stored;
//   `GetBaselineValue` answers VT_EMPTY; `ResetRow` (see below) drops the direct marks and keeps
//   the change marks, the values counting as stored. So an object class that copies a row's values
//   into a stored copy and drops the baselines of the unchanged ones writes only what the row
//   changed.
// - `SetObjectID` sets the object-ID cell (never written by `Store`); a row not stored yet answers
//   the ID from `OID` and `HasOID` from then on. `SetValueDirect` of the object-ID cell sets it
//   unmarked.
// - `IRowSetup`: `GetBoundFields` is `Fields`; `BindRow`, `AttachCells` and `ReleaseCellValues`
//   answer E_NOTIMPL, as a row's cells are its own block. `SetNewRow` sets the new-row flag that
//   `IsNewRow` answers (also TRUE for a row not stored yet); `MarkDeleted` sets the deleted flag.
// - `IRowEventHooks` answers S_OK; `IRowStorage`'s messaging E_NOTIMPL (stores and deletes: below).
// - `ICursorNotifyControl::InsertWithPresetId` of an insert cursor inserts the buffer under the ID
//   in its object-ID cell (`SqliteTable::InsertCellsWithId`, which names the key column:
//   AUTOINCREMENT then keeps the table's next ID above it, so IDs are still never given out twice).
//   An ID in use is 0x80040956, a cell without an ID E_FAIL, a table without an object-ID field
//   0x80040354; other cursor kinds 0x80041051. `StartClassNotifications` answers S_OK.
//
// Related-object messaging scope: `SqliteWorkspace` answers `IRelatedMessageScope` (alias
// `IWorkspaceMessaging`) through `RelatedMessageScope` (`common/related_message_scope.h`), one scope per
// workspace object, in memory. `BeginScope` opens it with a new set holding the members of the
// caller's set (walked from the first and left reset), so the caller's set is never changed by what
// nested messaging adds, and a member the caller later takes out of its own set (a row's move
// cascade does) stays in the scope; with a scope open it answers S_FALSE and `started` FALSE,
// changing nothing. `CurrentSet` hands out the scope's own set (S_FALSE and null when none is
// open), to which callers add; `EndScope` lets it go (S_FALSE when none is open). Only the opener
// closes it: a scope left open keeps its members (and what they hold) alive until it is closed.
//
// Plain rows (`SqliteRow`: rows of `GDB_` tables and of plain tables, row buffers, query rows) are
// no class's rows: they answer `IRowValues`, `IStoredRow` and `IRowDirectValues` (`IObjectRow` only
// as part of `IFeatureRow`, whose `Class` answers E_FAIL), and write their table themselves
// (`Store` = `WriteToTable`, `Delete` = `DeleteFromTable`), as update cursors do. `Store` writes
// the values put or set directly since the row was read or last written; a value set directly skips
// the editable check, and the object ID set directly (`SetObjectID`) is never written but names the
// row an insert cursor's `InsertWithPresetId` inserts. A class's rows are objects of its instance
// class, which store and delete through the class (src/rows/README.md).
//
// Schema locks across workspaces: `SchemaLockTable` also locks the class's lock file (the path
// `SchemaLockFilePath` gives, the same file a class without dictionary records locks itself),
// shared while shared holds exist and exclusively under the exclusive lock, so two workspaces on
// one file (in one process or two) compete. A class holding a shared lock passes its changes on
// (src/classes/README.md), so the raise of its hold is what locks the file exclusively against the
// other workspaces. `NotifyRename` moves the holds and, when it can, the file lock to the new
// name's file. The files close, ending their locks, with the last hold and when the workspace
// closes.
//
// Dataset services of the workspace:
// - `IWorkspaceMetadataStore` (`WorkspaceMetadataStore`): one store, the geodatabase's
//   `GDB_UserMetadata` through the dictionary's `ReadUserMetadata`/`WriteUserMetadata`, so the
//   dictionary's renames, copies and deletions of a dataset's document act on the same rows. A
//   missing document reads as a new empty one; `PutMetadata` refuses a null document with
//   E_POINTER; the synchronisation notice answers S_OK.
// - `IWorkspaceDatasetCheck` (`DatasetLookup::Check`): TRUE when the dataset exists — type 2 (the
//   workspace) always, any other type when a table or view of that name does (OpenTable's name
//   forms, ignoring case); a missing one is FALSE with S_OK and no error information.
// - `IWorkspaceDatasetQuery` (`DatasetLookup::Query`): a new small object answering
//   `IDatasetQueryInfo`: `DatasetName` the name as given, `NativeForm` "SQLite geodatabase table"
//   (the text a class's metadata synchronisation writes as NativeForm).
//
// Classes as datasets: a class's row-IO object (`DerivedClassReference`) is a list of the names of
// its tables (`INameListHolder`, its one stored table), which a rename of the class renames.
// `DropDataset` takes the class out of the workspace's class cache once its table is dropped, so
// the name can be taken again at once by a new class. A class renamed through `IDataset::Rename`
// moves its table, catalog rows, spatial reference and spatial index (`TableCatalog::RenameTable`),
// its dictionary row and its cache entry; a failing step brings all of them back.
//
// Rows of object classes: search and update cursors over the stored table of an object class (its
// searches, update cursors, `GetRow`/`GetRows`, `CreateRow`/`CreateFeature`, selections and the
// spatial cache, which all read through them) hand out objects of the class's instance class
// (`ClassRowMaker`, `common/class_row_maker.h`: created by the class ID `IRowTable::ClassID` answers, read
// once per cursor; Row, Object, Feature or a registered custom class). Each row's cells are one
// `CoTaskMemAlloc` block of one `ValueCell` per field, read from the statement and lent through one
// `MemoryBlobStream` per cursor to `IRowSetup::BindRow` (the class, its object-ID field, the
// cursor's field list: fields a search did not fetch have no cell), then
// `IRowShapeBinding::BindShapeField` for features; fetched values carry no change marks or
// baselines. A row object's values but the object ID are read when first used, from the cursor's
// statement (`RowObject::DeferCells`, the maker being the source), and a row someone else holds
// reads the rest before the cursor moves on, as a plain row is materialized; so a search that
// reads a name and no shape never reads the shape. A recycling cursor refills its row in place when nobody else holds it and it is not
// deleted (values read anew over the last ones, marks and baselines dropped); its shape is imported
// into the geometry the row holds when nobody else holds that (`ReadShapeIntoCell`), else a new
// geometry is made; either way it holds the class's spatial reference, as every shape read back
// does. A text is read into the text its cell holds, resized (`SysReAllocStringLen`), so a refill
// takes no new block per text. The provider's plain rows (system tables, query classes) read their
// shapes the same way through their cursor's cache when asked for them. `UpdateRow` of such a row
// writes the values it reports changed (`IValueChangeInfo`, a shape changed in place too) under the
// statement's rowid and drops their baselines and marks; `DeleteRow` deletes by the rowid and
// leaves marking the object deleted to the class. Insert cursors take any row as a buffer (by
// `GetValue`); row buffers stay `SqliteRow`s (a class's belong to no table), as do the rows of
// plain tables (`GDB_`, tables opened through `OpenStoredTableForTesting`) and of query
// definitions.
//
// Set deletes of object classes: the class's batch writes with the delete flag
// (`SqliteObjectClass::WriteRowsById`, the road of `DeleteSetWithParts`, `DeleteSetDirect` and a
// row's own `Delete`) do not fetch the rows through an update cursor over "<oid> IN (...)": they
// delete by object ID straight from the stored table (`SqliteTable::DeleteRowsById`: one prepared
// statement of 500 bound IDs per whole batch, the rest one by one; IDs without a row passed over; a
// failure is reported against `IRowCursor` as a cursor's delete is). Through an edit session's
// storage they keep the base's cursor.
//
// Feature datasets: `SqliteWorkspace::CreateFeatureDataset` (the provider's own operation; no
// interface names one) writes the `GDB_FeatureDataset` row (Name; no database or owner part) and,
// with a spatial reference, keeps it in `KES_DatasetSpatialReferences` (SRID, the reference as
// `SaveObject` writes it; made with the first one, SRIDs never given out twice) under the row's
// SRID (NULL without one), all in one transaction that joins a caller's. An empty name or a system
// table's is kTableNameInvalid, a name a feature dataset or table has (ignoring case) kTableExists.
// A change of the dataset's spatial reference (`StoreSpatialReference`) keeps the new one under a
// new SRID and makes that the row's SRID, both in one savepoint inside the base's transaction: a
// dataset opened anew (by another workspace too) reads the new reference, and a change that fails
// leaves the row's SRID as it was (the former reference's entry stays, unused). The workspace
// answers `IOpenClassLookup` from its class cache (class names are one namespace in a file) and
// `EnumFeatureDatasetMembers` with its member lists: contents operation 1 the feature classes of
// the named dataset (`StoredCatalogNames`, each name's category the dataset name's member
// category, "Feature Class" when it has none), 2 its geometric networks (a
// `GeometricNetworkEnumerator` over the given name, empty category), 3 an empty enumerator (the
// kinds of that list are the provider's to choose; this one lists none), 4 the dataset's
// relationship classes (a `RelationshipClassEnumerator` in names mode, category "Relationship
// Class", which also answers `IRelationshipClassEnumerator`, so the dataset's
// `GetRelationshipClasses` opens them). `DatasetsOfType(11)` lists the relationship classes in no
// feature dataset through the same enumerator in dataset mode; a name whose class cannot be opened
// is passed over by the dataset faces.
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
#include "common/plain_feature_row_ops.h"
#include "common/row_layout.h"
#include "sqlite/sqlite_errors.h"
#include "sqlite/table_catalog.h"

class SqliteTable;
struct ShapeFactoryCache;

class SqliteRow final
    : public PlainFeatureRowOps<SqliteRow, ComObject<IFeatureRow, Via<IObjectRow, IFeatureRow>, Via<IStoredRow, IFeatureRow>,
                                                     Via<IRowValues, IFeatureRow>, IRowDirectValues>> {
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
  // Copies every value still in the statement into the row; one that cannot be read stays unread,
  // and each later read of it answers the first value's failure. S_OK; that failure (not reported).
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
  // IObjectRow and IFeatureRow (common/plain_feature_row_ops.h), on the shape field: Shape hands
  // out the geometry the row holds, read from the statement when still pending.
  HRESULT Shape(IImportedGeometry** shape) override;
  LONG ShapeField() const noexcept { return layout_ ? layout_->table->shapeField : -1; }
  bool IsDeleted() const noexcept { return deleted_; }

  // IRowDirectValues, which rows and row buffers answer for the writes of an object class over the
  // table. SetValueDirect: the value, converted as PutValue converts it, without the editable check;
  // WriteToTable writes it as a put value; the object-ID cell is set but never written. E_FAIL for a
  // field the row does not carry. SetObjectID: the object-ID cell, and for a row not stored yet its
  // object ID (OID and HasOID answer it from then on; an insert cursor's InsertWithPresetId inserts
  // under it); E_FAIL without an object-ID field.
  HRESULT SetValueDirect(LONG position, VARIANT value) override;
  HRESULT SetObjectID(LONG oid) override;

  const OLECHAR* ErrorSource() const noexcept override { return kProviderErrorSource; }

 private:
  // Checks a position for GetValue and PutValue: kRowDeleted, E_FAIL outside the fields.
  HRESULT CheckPosition(LONG position, const IID& failingInterface) const {
    return !deleted_ && position >= 0 && size_t(position) < cellCount_ ? S_OK : PositionFailure(failingInterface);
  }
  // CheckPosition's failure, reported.
  HRESULT PositionFailure(const IID& failingInterface) const;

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
  HRESULT unreadFailure_ = S_OK;     // what the values left pending answer once source_ is gone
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
