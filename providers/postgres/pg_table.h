// PgTable: a table of a PostgreSQL geodatabase as its definition gives it (PgTableCatalog): the
// GDB_ system tables, tables the workspace made (CreateTable) and tables made outside the provider.
// It holds its workspace, whose connection it reaches; its rows and cursors hold it. It answers
// IRowTable (its fields, the object-ID field, no class or extension; rows by ID, row buffers,
// searches, update and insert cursors, row counts, updates and deletes by filter), IDataset (its
// name, type 5 with a shape field and 10 without, the workspace, Delete: the table dropped) and
// ITableIdSetSupport (TRUE: searches, counts and writes by filter honour a filter's ID set). A
// caller's where clause runs bounded (PgRowSearch::RunBounded); a write of several rows is all or
// nothing; a shape written writes its envelope beside it (kPgShapeBoxColumn). Fields are added and
// deleted, indexes made, listed and dropped and the table renamed (pg_table_schema.cpp);
// selections answer E_NOTIMPL. Used by one thread at a time.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "com/interface_ptr.h"
#include "com/method_bodies.h"
#include "com/object_base.h"
#include "common/row_layout.h"
#include "common/stored_field.h"
#include "interfaces/tables.h"
#include "interfaces/workspace.h"
#include "postgres/pg_connection.h"
#include "postgres/pg_errors.h"
#include "wendle/wks.h"

class PgRowSearch;
class PgWorkspace;

class PgTable final : public ComObject<IRowTable, IDataset, ITableIdSetSupport> {
 public:
  explicit PgTable(IUnknown* outer) noexcept : ComObjectOn(outer) {}

  // A new table object over `definition` in `workspace`, as IRowTable in *table. S_OK;
  // E_OUTOFMEMORY (reported).
  static HRESULT Open(PgWorkspace* workspace, std::shared_ptr<const TableDefinition> definition,
                      const IID& failingInterface, IRowTable** table);

  // IRowTable
  HRESULT FindField(BSTR name, LONG* position) override;
  HRESULT Fields(IFieldList** fields) override;
  HRESULT HasOID(VARIANT_BOOL* has) override;
  HRESULT OIDFieldName(BSTR* name) override;
  // Null: a plain table has no class or extension.
  HRESULT ClassID(IUID** classId) override;
  HRESULT ExtensionClassID(IUID** classId) override;
  HRESULT Extension(IUnknown** extension) override;
  HRESULT ExtensionProperties(IPropertyCollection** properties) override;
  // A new index list (common/table_indexes.h): the spatial index of a table with a shape field, then
  // the indexes AddIndex made, read each call (PgIndexCatalog). S_OK; E_POINTER; the failure.
  HRESULT Indexes(IIndexList** indexes) override;
  // AddField (PgTableCatalog::AddField) and DeleteField (PgTableCatalog::DropField, by the
  // definition's name): the table's definition replaced by the one read again; rows and cursors made
  // before keep the former one, and their writes are refused once the field count differs. E_POINTER;
  // the change's failure, the table unchanged.
  HRESULT AddField(IFieldDefinition* field) override;
  HRESULT DeleteField(IFieldDefinition* field) override;
  // AddIndex: PgIndexCatalog::AddIndex of the definition read against the table's fields (an index
  // on the shape field alone is the spatial index the table has: S_OK). DeleteIndex: the index
  // AddIndex made under the definition's name (ignoring case; its fields not read) dropped;
  // kIndexNotFound for another name (the spatial index goes only with the table), nothing changed.
  // E_POINTER; the failures, reported.
  HRESULT AddIndex(IIndexDefinition* index) override;
  HRESULT DeleteIndex(IIndexDefinition* index) override;
  HRESULT CreateRow(IStoredRow** row) override;
  // kRowNotFound when no row has the ID.
  HRESULT GetRow(LONG oid, IStoredRow** row) override;
  // `oids`: VT_ARRAY|VT_I4 (by reference too), E_INVALIDARG otherwise; the rows in that order, IDs
  // without a row passed over.
  HRESULT GetRows(VARIANT oids, VARIANT_BOOL recycling, IRowCursor** cursor) override;
  HRESULT CreateRowBuffer(IRowValues** buffer) override;
  // One UPDATE of the selected rows: every value of `buffer` that is not VT_EMPTY, the object ID and
  // fields not editable aside.
  HRESULT UpdateSearchedRows(IRowFilter* filter, IRowValues* buffer) override;
  // One DELETE of the selected rows.
  HRESULT DeleteSearchedRows(IRowFilter* filter) override;
  HRESULT RowCount(IRowFilter* filter, LONG* count) override;
  HRESULT Search(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) override;
  HRESULT Update(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) override;
  HRESULT Insert(VARIANT_BOOL useBuffering, IRowCursor** cursor) override;
  HRESULT Select(IRowFilter* a, LONG b, LONG c, IWorkspace* d, IObjectIdSelection** e) override {
    return ReturnNotImplemented(a, b, c, d, e);
  }

  // IDataset
  HRESULT Name(BSTR* name) override;
  HRESULT Type(LONG* type) override;
  HRESULT Workspace(IWorkspace** workspace) override;
  HRESULT CanDelete(VARIANT_BOOL* can) override;
  // Drops the table and its catalog rows (PgTableCatalog::DropTable); kUnderlyingDatabaseError and
  // the like, reported, when the server refuses. The object answers as before, over a table that is
  // gone.
  HRESULT Delete() override;
  HRESULT FullName(INameMoniker** a) override { return ReturnNotImplemented(a); }
  HRESULT BrowseName(BSTR* a) override { return ReturnNotImplemented(a); }
  HRESULT SetBrowseName(BSTR a) override { return ReturnNotImplemented(a); }
  HRESULT Category(BSTR* a) override { return ReturnNotImplemented(a); }
  HRESULT Subsets(IEnumDataset** a) override { return ReturnNotImplemented(a); }
  HRESULT PropertySet(IPropertyCollection** a) override { return ReturnNotImplemented(a); }
  HRESULT CanCopy(VARIANT_BOOL* a) override { return ReturnNotImplemented(a); }
  HRESULT Copy(BSTR a, IWorkspace* b, IDataset** c) override { return ReturnNotImplemented(a, b, c); }
  HRESULT CanRename(VARIANT_BOOL* a) override { return ReturnNotImplemented(a); }
  // Rename: E_NOTIMPL, reported (a plain table is renamed by no caller; a class renames its own).
  HRESULT Rename(BSTR newName) override;

  // ITableIdSetSupport: TRUE.
  HRESULT SupportsIdSetFilter(VARIANT_BOOL* supported) override;

  const OLECHAR* ErrorSource() const noexcept override { return kPostgresErrorSource; }

  PgConnection& Connection() const noexcept;
  // The table as statements name it (PgSqlTableName: a qualified name reaches its schema).
  std::u16string SqlName() const;
  const std::shared_ptr<const TableDefinition>& Definition() const noexcept { return definition_; }
  // The table's definition replaced by `changed` (a field added or deleted, or a definition a
  // rolled-back transaction left stored): the layout made for the former one is dropped.
  void TakeDefinition(std::shared_ptr<const TableDefinition> changed) noexcept;

  // A row to insert: a value per field position, none for the column's default.
  using PendingRow = std::vector<std::optional<PgValue>>;
  // `cells` (by field position; VT_EMPTY the column's default) converted and checked as a row
  // checks what is put into it, the object ID left to the table. S_OK; the failure, reported.
  HRESULT PendingRowOf(std::span<const Variant> cells, const IID& failingInterface, PendingRow* row) const;
  // The writes of rows and cursors, each one statement. InsertRows: one INSERT of `rows`, their
  // object IDs into *ids when given, through `prepared` when given (a buffering cursor's). InsertCells: one row, its new object ID into *oid (-1 without an
  // object-ID field). UpdateCells: the values at `positions`. DeleteRowById: kRowNotFound when no
  // row has the ID. S_OK; kNoOidField for a table without object IDs; the failure, reported.
  HRESULT InsertRows(std::span<const PendingRow> rows, const IID& failingInterface, std::vector<LONG>* ids,
                     PgPreparedStatement* prepared = nullptr);
  // The INSERT of `rows` InsertRows runs: their bound cells as parameters in order, the others
  // DEFAULT, the object IDs returned when `returning`.
  std::u16string InsertStatement(std::span<const PendingRow> rows, bool returning) const;
  HRESULT InsertCells(std::span<const Variant> cells, LONG* oid, const IID& failingInterface);
  HRESULT UpdateCells(LONG oid, const std::vector<LONG>& positions, std::span<const Variant> cells,
                      const IID& failingInterface);
  HRESULT DeleteRowById(LONG oid, const IID& failingInterface);
  // The shape field whose envelopes the table keeps beside it (kPgShapeBoxColumn); -1 for none.
  LONG BoxedShapeField() const noexcept;
  // Object IDs taken from the object-ID column's identity sequence (never given out again) appended
  // to *ids: `count`, fewer when the sequence has fewer left up to 2147483647. S_OK; kNoOidField;
  // kUnderlyingDatabaseError when it has none left (nothing taken) or gives one outside
  // 1..2147483647 (*ids as it was); the server's failure; reported against `failingInterface`.
  HRESULT NewIds(size_t count, std::vector<LONG>* ids, const IID& failingInterface);

  // The object class stored in this table (PgObjectClass binds itself; null when none): the
  // table's search and update cursors then hand out the class's own rows (ClassRowMaker) and every
  // cursor holds the class (Holder); the table's own rows and buffers stay plain rows.
  IRowTable* BoundClass() const noexcept { return boundClass_; }
  void BindClass(IRowTable* objectClass) noexcept { boundClass_ = objectClass; }
  IRowTable* Holder() noexcept { return boundClass_ ? boundClass_ : static_cast<IRowTable*>(this); }
  // Holds the workspace strongly (as made) or weakly: the class the table stores lets go of its
  // workspace while none but its edit session holds it (ObjectClassBase::workspaceHeldWeakly).
  void HoldWorkspace(bool strongly) noexcept;
  // A row buffer of all fields that belongs to no table (its Table, Store and Delete answer
  // E_FAIL): the class's buffers, which insert cursors take. S_OK; E_OUTOFMEMORY (reported).
  HRESULT CreateClassRowBuffer(IRowValues** buffer);
  // A search of the rows of the one table of `definition` (an edit session's delta table, whose
  // columns carry this table's fields) that its where clause selects, handed out as this table's
  // rows (the bound class's). S_OK; E_POINTER; ReadThrough's and Search's failures.
  HRESULT SearchThrough(IQueryDefinition* definition, IRowFilter* filter, IRowCursor** cursor);
  // The bounds of the stored shapes' envelopes (from kPgShapeBoxColumn, rounded outward by
  // PgIndexBox near zero; a shape reaching beyond its range read itself), empty without any or
  // without a shape field: of this table, or of the table `definition` describes on `connection`.
  // S_OK; the server's failure, reported against `failingInterface` (IRowTable for the table's own).
  HRESULT StoredExtent(WKSEnvelope* extent);
  static HRESULT StoredExtentOf(PgConnection& connection, const TableDefinition& definition,
                                const IID& failingInterface, WKSEnvelope* extent);
  // The stored table renamed to `newName` (PgTableCatalog::RenameTable) and its definition replaced
  // by the one read again; rows and cursors made before keep the former one. The rename's failure,
  // the table unchanged.
  HRESULT RenameStored(std::u16string_view newName);
  // The shape field's spatial reference stored as `reference` (PgTableCatalog::ChangeSpatialReference,
  // reported against `failingInterface`); the workspace forgets the definitions it keeps.
  HRESULT ChangeSpatialReference(ISpatialReference* reference, const IID& failingInterface);

 private:
  // The layout of new rows and buffers (all fields), made on first use.
  HRESULT FullLayout(std::shared_ptr<const RowLayout>* layout);
  // A new row of all fields, handed out as `iid`; `owned` false for a row of no table.
  HRESULT NewRow(bool buffer, REFIID iid, void** row, bool owned = true);
  // A search or update cursor for `filter`, recycling its rows or not, reading the rows `source`
  // (may be null) selects (ReadThrough).
  HRESULT OpenCursor(IRowFilter* filter, bool update, bool recycling, IRowCursor** cursor,
                     IQueryDefinition* source = nullptr);
  // `search` reads from the one table of `definition` the rows its where clause selects
  // (PgRowSearch::ReadFrom). S_OK; the definition's, the table's or the translation's failure,
  // reported.
  HRESULT ReadThrough(IQueryDefinition* definition, PgRowSearch* search);
  // `value` for the field at `position`, converted and checked as a row checks what is put into it,
  // as the parameter of its column. S_OK; the failure, reported.
  HRESULT BoundValue(LONG position, const VARIANT& value, const IID& failingInterface, PgValue* bound) const;
  // Appends to `set` " SET <column> = <parameter>" (", ..." after the first) for the field at
  // `position`, and `value` to `values` as that parameter.
  void AppendAssignment(LONG position, PgValue value, std::u16string* set, std::vector<PgValue>* values) const;
  // kFieldGeneralError (reported) when `count` cells are not one per field of the table.
  HRESULT CheckCellCount(size_t count, const IID& failingInterface) const;
  // The object-ID column, quoted; kNoOidField (reported) without one.
  HRESULT OidColumn(const IID& failingInterface, std::u16string* column) const;
  // The table's definition changed or the table went: its workspace forgets the definitions it
  // keeps (PgWorkspace::ForgetTableDefinitions).
  void NoteSchemaChange() const noexcept;

  InterfacePtr<IWorkspace> workspace_;  // keeps provider_ alive, but while HoldWorkspace lets go
  PgWorkspace* provider_ = nullptr;
  std::shared_ptr<const TableDefinition> definition_;
  std::shared_ptr<const RowLayout> fullLayout_;
  IRowTable* boundClass_ = nullptr;  // BindClass; not held
};
