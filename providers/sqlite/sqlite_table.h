// SqliteTable: a table of a SQLite geodatabase, opened or created by its workspace
// (IWorkspaceTableAccess). It answers IRowTable (rows by ID, row buffers, searches, update and
// insert cursors, row counts, indexes), IDataset (name, type, workspace, deletion) and
// ITableIdSetSupport (TRUE: searches, updates and counts honour a filter's ID set) and
// IRelatedRowSource (rows by object ID through a reader). Its rows and
// cursors hold the table, and the table holds its workspace, so the file stays open while any of
// them lives. The table's definition (TableCatalog) is read once, when it opens. Used by one thread
// at a time.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/tables.h"
#include "interfaces/workspace.h"
#include "sqlite/sql_statement.h"
#include "sqlite/sqlite_errors.h"
#include "sqlite/sqlite_row.h"
#include "sqlite/table_catalog.h"
#include "wendle/wks.h"

class SqliteDatabase;
class SqliteWorkspace;

class SqliteTable final : public ComObject<IRowTable, IDataset, ITableIdSetSupport, IRelatedRowSource> {
 public:
  explicit SqliteTable(IUnknown* outer) noexcept : ComObjectOn(outer) {}

  // A new table object over `definition` in `workspace`, as IRowTable in *table. S_OK;
  // E_OUTOFMEMORY (reported).
  static HRESULT Open(SqliteWorkspace* workspace, std::shared_ptr<const TableDefinition> definition,
                      const IID& failingInterface, IRowTable** table);

  const std::shared_ptr<const TableDefinition>& Definition() const noexcept { return definition_; }
  // The object class whose stored table this is (SqliteObjectClass), or null. Not held: the class
  // holds the table and unbinds it before it goes. The table's search and update cursors hand out
  // the class's own rows (ClassRowMaker) and every cursor holds the class (Holder); the table's own
  // rows and buffers know nothing of it.
  IRowTable* BoundClass() const noexcept { return boundClass_; }
  void BindClass(IRowTable* objectClass) noexcept { boundClass_ = objectClass; }
  // Holds the workspace strongly (as made) or weakly: the class the table stores lets go of its
  // workspace while none but its edit session holds it (ObjectClassBase::workspaceHeldWeakly).
  void HoldWorkspace(bool strongly) noexcept;
  // What a cursor of the table holds to keep it alive: the bound class, else the table.
  IRowTable* Holder() noexcept { return boundClass_ ? boundClass_ : static_cast<IRowTable*>(this); }
  SqliteDatabase& Database() const noexcept;

  // The writes of rows and insert cursors, each one statement (its triggers keep the spatial index
  // in step). Insert: `cells` by field position, VT_EMPTY taking the field's default value;
  // *oid receives the new rowid, as AUTOINCREMENT would give it but never below 1;
  // kUnderlyingDatabaseError, nothing written, when it would pass 2147483647. Update: the values at `positions`. Delete: kRowNotFound when no
  // row has the ID. S_OK; the failure, reported against `failingInterface`.
  HRESULT InsertCells(std::span<const Variant> cells, LONG* oid, const IID& failingInterface);
  // Insert under the object ID `oid` (a table with an object-ID field): the next ID the table gives
  // out stays above every ID it holds or held. kRowOidExists when a row has the ID.
  HRESULT InsertCellsWithId(std::span<const Variant> cells, LONG oid, const IID& failingInterface);
  // The next object ID taken without writing a row (an edit session's created row, written at its
  // save through InsertCellsWithId): kept in the table's AUTOINCREMENT sequence, so that neither a
  // later insert nor another connection gets it. kNoOidField for a table without object IDs;
  // kUnderlyingDatabaseError when the next ID would pass 2147483647 (the sequence unchanged).
  HRESULT ReserveOid(LONG* oid, const IID& failingInterface);
  // InsertBatch's statement: `rows` rows of every field in field order (the object ID included), the
  // parameter after them the LIMIT on how many of them are written. S_OK; the failure, reported.
  HRESULT PrepareInsertBatch(int rows, SqlStatement* statement, const IID& failingInterface);
  // Binds `cells` (as InsertCells takes them) to the parameters after the first `first` of
  // `statement`, `*oid` to the object-ID field's when given (that field is passed over otherwise).
  // S_OK; kFieldGeneralError for a count of cells that is not the table's; kFieldNotNullable for
  // no value (nor default) of a required field; a value's failure; reported.
  HRESULT BindCells(SqlStatement& statement, int first, std::span<const Variant> cells, const LONG* oid,
                    const IID& failingInterface);
  HRESULT UpdateCells(LONG oid, const std::vector<LONG>& positions, std::span<const Variant> cells,
                      const IID& failingInterface);
  HRESULT DeleteRowById(LONG oid, const IID& failingInterface);
  // Deletes the rows with the IDs `ids` (IDs without a row are passed over): each whole batch of
  // kDeleteBatch IDs through one statement of bound IDs, prepared once; the rest one by one. S_OK;
  // the failure, reported against `failingInterface` (the rows before it stay deleted).
  HRESULT DeleteRowsById(std::span<const LONG> ids, const IID& failingInterface);
  static constexpr size_t kDeleteBatch = 500;

  // For the class that stores its rows here. Rename: the table `oldName` names (this one, matched
  // ignoring case) becomes `newName` (TableCatalog::RenameTable) and the table follows it. S_OK;
  // kTableNotFound for another name; the rename's failure (nothing changed). StoredExtent: the
  // envelope of the stored shapes, from the spatial index (its bounds rounded outward to floats; a
  // shape reaching the end of the float range read itself), else by reading every shape; empty
  // without shapes or a shape field. S_OK; SQLite's failure. Both report against IDataset.
  HRESULT Rename(BSTR oldName, BSTR newName);
  HRESULT StoredExtent(WKSEnvelope* extent);
  // A row buffer of the table's fields that belongs to no table, for the class that stores its rows
  // here: it carries values into insert cursors and updates, while its Table, Store and Delete answer
  // E_FAIL, so that it leads nobody past the class to its storage. S_OK; E_POINTER; E_OUTOFMEMORY
  // (reported).
  HRESULT CreateClassRowBuffer(IRowValues** buffer);
  // StoredExtent of the table `table` of `database`, without opening it.
  static HRESULT StoredExtentOf(SqliteDatabase& database, const TableDefinition& table, WKSEnvelope* extent);
  // A search cursor over the rows of the table the query definition `definition` reads (one table
  // name, Tables), handed out as this table's rows (rows of the bound class): each field of this
  // table read from the column of the same name there, the object ID from the column named like
  // this table's object-ID field, the definition's where clause ANDed with the filter's and its
  // sub-fields (when they name fields) narrowing the filter's. An edit session reads its delta
  // table so. S_OK; E_POINTER; kTableNotFound; RowSearch::PlanFrom's failures; all reported against
  // IRowTable (*cursor null).
  HRESULT SearchThrough(IQueryDefinition* definition, IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor);

  // The table's definition replaced by `definition` (a change of its fields or name made or undone):
  // the statements and the row layout made for the former one are dropped. Rows and cursors made
  // before keep the former definition; their writes are refused once the field count differs.
  void TakeDefinition(std::shared_ptr<const TableDefinition> definition) noexcept;

  // IRowTable. Not filled yet (E_NOTIMPL): Select.
  // ClassID, ExtensionClassID, Extension and ExtensionProperties answer null (S_OK).
  HRESULT FindField(BSTR name, LONG* position) override;
  HRESULT Fields(IFieldList** fields) override;
  // A new index list (CLSID_Indexes): first the spatial index of a table with a shape field, a plain
  // index on the shape field named as its R*Tree, then the indexes AddIndex made, read from the file
  // each call (TableCatalog::ReadIndexes). Each a new Index with its name, uniqueness and key fields
  // (the table's own Field objects, in key order). The object-ID key is not listed. S_OK; E_POINTER;
  // SQLite's or the class table's failure (*indexes null).
  HRESULT Indexes(IIndexList** indexes) override;
  // AddField: the field added to the stored table (TableCatalog::AddField) and the table's definition
  // with it; its failures, the table unchanged. DeleteField: the field of the definition's name
  // dropped (TableCatalog::DropField); E_POINTER; the name's and the drop's failures, the table
  // unchanged. Both report against IRowTable.
  HRESULT AddField(IFieldDefinition* field) override;
  HRESULT DeleteField(IFieldDefinition* field) override;
  // CREATE INDEX on the index's fields (unique when it says so). An index on the shape field alone
  // is the spatial index the table has already (S_OK). kIndexExists; kFieldNotFound.
  HRESULT AddIndex(IIndexDefinition* index) override;
  // DROP INDEX of the index AddIndex made under the definition's name (matched ignoring case; the
  // definition's fields are not read), so that Indexes no longer lists it. S_OK; E_POINTER;
  // kIndexNotFound when the table has no such index (also for one on the shape field alone, which
  // AddIndex does not make, and for the spatial index, which goes only with the table), nothing
  // changed; SQLite's failure.
  HRESULT DeleteIndex(IIndexDefinition* index) override;
  HRESULT HasOID(VARIANT_BOOL* has) override;
  HRESULT OIDFieldName(BSTR* name) override;
  HRESULT ClassID(IUID** classId) override;
  HRESULT ExtensionClassID(IUID** classId) override;
  HRESULT Extension(IUnknown** extension) override;
  HRESULT ExtensionProperties(IPropertyCollection** properties) override;
  HRESULT CreateRow(IStoredRow** row) override;
  // kRowNotFound when no row has the ID.
  HRESULT GetRow(LONG oid, IStoredRow** row) override;
  // `oids`: VT_ARRAY|VT_I4 (by reference too), E_INVALIDARG otherwise; IDs without a row are passed over.
  HRESULT GetRows(VARIANT oids, VARIANT_BOOL recycling, IRowCursor** cursor) override;
  HRESULT CreateRowBuffer(IRowValues** buffer) override;
  // Every value of `buffer` that is not VT_EMPTY, object ID aside, goes into each selected row.
  HRESULT UpdateSearchedRows(IRowFilter* filter, IRowValues* buffer) override;
  HRESULT DeleteSearchedRows(IRowFilter* filter) override;
  HRESULT RowCount(IRowFilter* filter, LONG* count) override;
  HRESULT Search(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) override;
  HRESULT Update(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) override;
  HRESULT Insert(VARIANT_BOOL useBuffering, IRowCursor** cursor) override;
  HRESULT Select(IRowFilter* filter, LONG selectionType, LONG option, IWorkspace* workspace,
                 IObjectIdSelection** selection) override;

  // IDataset: the table's name; type 5 with a shape field, else 10; category "Feature Class" or
  // "Table"; its workspace; Delete drops the table (its objects fail from then on). Not filled
  // (E_NOTIMPL): FullName, SetBrowseName, Subsets, Copy; Rename E_NOTIMPL, reported.
  HRESULT Name(BSTR* name) override;
  HRESULT FullName(INameMoniker** name) override;
  HRESULT BrowseName(BSTR* name) override;
  HRESULT SetBrowseName(BSTR name) override;
  HRESULT Type(LONG* type) override;
  HRESULT Category(BSTR* category) override;
  HRESULT Subsets(IEnumDataset** subsets) override;
  HRESULT Workspace(IWorkspace** workspace) override;
  HRESULT PropertySet(IPropertyCollection** properties) override;
  HRESULT CanCopy(VARIANT_BOOL* can) override;
  HRESULT Copy(BSTR copyName, IWorkspace* target, IDataset** copy) override;
  HRESULT CanDelete(VARIANT_BOOL* can) override;
  HRESULT Delete() override;
  HRESULT CanRename(VARIANT_BOOL* can) override;
  HRESULT Rename(BSTR name) override;

  // ITableIdSetSupport: TRUE.
  HRESULT SupportsIdSetFilter(VARIANT_BOOL* supported) override;
  // IRelatedRowSource: a SqliteRowReader over the table (sqlite_row_reader.h).
  HRESULT OpenRowReader(BSTR subFields, VARIANT_BOOL recycling, IRelatedRowReader** reader) override;

  const OLECHAR* ErrorSource() const noexcept override { return kProviderErrorSource; }

 private:
  // Deletes the rows with the IDs `ids` through `statement` ("rowid IN" one parameter per ID),
  // prepared on first use. S_OK; SQLite's failure, reported.
  HRESULT DeleteRows(SqlStatement& statement, std::span<const LONG> ids, const IID& failingInterface);
  // A search or update cursor for `filter`.
  HRESULT OpenCursor(IRowFilter* filter, bool update, bool recycling, const IID& failingInterface, IRowCursor** cursor);
  // The layout of new rows and buffers (all fields), made on first use.
  HRESULT FullLayout(std::shared_ptr<const RowLayout>* layout);
  // A new row of all fields, handed out as `iid`, owned by the table when `owned`.
  HRESULT NewRow(SqliteRow::Kind kind, bool owned, REFIID iid, void** row);
  // The quoted names of the fields in field order, the object-ID field's only `withOid`; *count
  // receives how many.
  std::u16string InsertColumns(bool withOid, int* count) const;
  // InsertCells' work through `statement` (PrepareInsert on first use), whose first parameter takes
  // `*presetOid` when given. The refusal of an ID past the top writes nothing.
  HRESULT InsertInto(SqlStatement& statement, std::span<const Variant> cells, const LONG* presetOid, LONG* oid,
                     const IID& failingInterface);
  // The INSERT of one row into *statement: its object ID a parameter `withOid`, else the next one
  // (NextOidSql), the row left unwritten when that is past 2147483647. S_OK; the failure, reported.
  HRESULT PrepareInsert(bool withOid, SqlStatement* statement, const IID& failingInterface);
  // The SQL expression of the next object ID, as AUTOINCREMENT reckons it but never below 1: one past
  // both the table's greatest row ID and its sequence (read as an integer, as SQLite reads it), the
  // table's name bound to the parameter `nameParameter`. It may be past 2147483647: the writes using
  // it refuse that.
  std::u16string NextOidSql(int nameParameter) const;
  // kFieldGeneralError (reported) when `count` cells are not one per field of the definition: a row
  // or buffer made before the table's fields changed.
  HRESULT CheckCellCount(size_t count, const IID& failingInterface) const;

  InterfacePtr<IWorkspace> workspaceReference_;  // keeps workspace_ alive
  IRowTable* boundClass_ = nullptr;              // BindClass; not held
  SqliteWorkspace* workspace_ = nullptr;
  std::shared_ptr<const TableDefinition> definition_;
  std::shared_ptr<const RowLayout> fullLayout_;
  SqlStatement insert_;  // prepared on first use
  SqlStatement insertWithId_;
  SqlStatement seedSequence_;      // ReserveOid's, prepared on first use
  SqlStatement takeFromSequence_;
  SqlStatement delete_;
  SqlStatement deleteBatch_;  // of kDeleteBatch IDs
  SqlStatement update_;
  std::vector<LONG> updatePositions_;  // the fields update_ sets
};
