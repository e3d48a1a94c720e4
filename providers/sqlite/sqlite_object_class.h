// SqliteObjectClass: a user table or feature class of a SQLite geodatabase as an object class, on
// the providers' StoredObjectClass (common/stored_object_class.h: the open sequence, the class
// cache, the dictionary records, field changes, the IDataset answers). The workspace makes one per
// table (IWorkspaceTableAccess OpenTable, OpenFeatureClass, OpenClassByName, CreateTable,
// CreateFeatureClass, DatasetsOfType) and keeps it in its class cache while anyone holds it; the
// GDB_ system tables and the provider's catalog stay plain SqliteTables.
//
// The class stores its rows in a SqliteTable it holds, which it binds to itself
// (`SqliteTable::BindClass`, not held back) so that the table's search and update cursors hand out
// the class's own rows (common/class_row_maker.h) and every cursor of it holds the class; its row
// buffers belong to no table (`SqliteTable::CreateClassRowBuffer`: their `Table`, `Store` and
// `Delete` answer E_FAIL), so nothing leads past the class to its storage; the table holds the
// workspace. The shape field's spatial reference is stored with the field (SpatialReferenceStore).
// What the SQLite provider adds to the shared class: after opening, the class joins the workspace's
// edit session (`JoinEditSession`); `StorageSearch` reads an edit session's delta rows through the
// class's query definition (`SqliteTable::SearchThrough`); deletes of a batch go straight to the
// table by ID; `RenameStoredTable` (`TableCatalog::RenameTable`: the table, its catalog rows and
// spatial reference, its spatial index made anew and refilled, its `AddIndex` indexes made anew
// under their new names); the stored extent from the R*Tree (a scan of the shapes for a table
// without one); `ChangeStoredSpatialReference` into the catalog; field changes in a SQLite
// savepoint; `IRelatedRowSource` through its table (the reader hands out the class's rows).
// A class of a file without system tables keeps no records. Not copyable; the creator's thread.
#pragma once

#include <memory>

#include "com/interface_ptr.h"
#include "common/stored_object_class.h"
#include "sqlite/table_catalog.h"

class SqliteTable;
class SqliteWorkspace;

class SqliteObjectClass final : public StoredObjectClass, public IRelatedRowSource {
 public:
  // The class of the table `definition` describes in `workspace`, as `iid` in *objectClass: the
  // open one the workspace's class cache holds, else a new class (StoredObjectClass::LoadAndCache),
  // which then joins the workspace's edit session. S_OK; E_NOINTERFACE when the class does not
  // answer `iid` (a table asked for as a feature class); E_OUTOFMEMORY (reported); the failure of
  // a loading step (the class is released).
  static HRESULT Open(SqliteWorkspace* workspace, std::shared_ptr<const TableDefinition> definition,
                      const IID& failingInterface, REFIID iid, void** objectClass);

  // Made by Open only; `table` is the stored table, held.
  SqliteObjectClass(IRowTable* table, SqliteTable* storage) noexcept;
  // Leaves the workspace's class cache (when it is the object cached under its name), gives back
  // its schema lock and unbinds its table.
  ~SqliteObjectClass() override;

  // Identity: the shared class's, then IRelatedRowSource.
  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override { return ObjectClassBase::AddRef(); }
  ULONG Release() override { return ObjectClassBase::Release(); }
  // IRelatedRowSource: the stored table's reader, whose rows are the class's own.
  HRESULT OpenRowReader(BSTR subFields, VARIANT_BOOL recycling, IRelatedRowReader** reader) override;

  // Test hook, for tests only: the class's own edit session while it is being edited, else null (no
  // reference added).
  IEditSessionControl* EditSessionForTesting() const noexcept { return editSession.Get(); }

  // CreateRowBuffer: a buffer of no table (SqliteTable::CreateClassRowBuffer).
  HRESULT CreateRowBuffer(IRowValues** buffer) override;
  // StorageSearch: the stored table's search (rows bound to the class); while the class's
  // derived-class reference answers IQueryDefinition (an edit session reading its delta rows
  // through the class), that definition's table instead (SqliteTable::SearchThrough).
  HRESULT StorageSearch(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) override;
  // The batch writes: deletes go straight to the stored table by their object IDs
  // (SqliteTable::DeleteRowsById, failures reported against IRowCursor as the cursor's deletes
  // are), without fetching the rows; updates, and deletes through an edit session's storage, are
  // the base's.
  HRESULT WriteRowsById(IStoredRow** rows, LONG count, bool deleteRows) override;

  // The stored table's spatial reference (TableCatalog::ChangeSpatialReference). S_OK; E_FAIL for a
  // table without a shape field; the store's failure.
  HRESULT ChangeStoredSpatialReference(ISpatialReference* reference) override;
  // Renames the stored table `oldQualifiedName` (the class's table) to `newName`
  // (TableCatalog::RenameTable), and the class's table with it. S_OK; kTableNotFound for another
  // name; the rename's failure (nothing changed).
  HRESULT RenameStoredTable(BSTR oldQualifiedName, BSTR newName) override;

 private:
  // StoredObjectClass: the table's definition; the bounds of the spatial index; a field change in
  // a SQLite savepoint, the table taking its former definition back on failure.
  const TableDefinition& StoredDefinition() const noexcept override;
  HRESULT ReadStoredTable(BSTR name, std::shared_ptr<const TableDefinition>* definition) override;
  void TakeStoredTableDefinition(std::shared_ptr<const TableDefinition> definition) noexcept override;
  HRESULT StoredExtent(WKSEnvelope* bounds) override;
  HRESULT ChangeStoredFields(const std::function<HRESULT(IWorkspace*)>& change) override;
  // The stored table's hold.
  void HoldStoredWorkspace(bool strongly) noexcept override;

  SqliteTable* storage_;  // the stored table (StoredObjectClass holds it)
};
