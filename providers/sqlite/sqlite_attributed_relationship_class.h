// SqliteAttributedRelationshipClass: an attributed or many-to-many relationship class of a SQLite
// geodatabase on the providers' StoredAttributedRelationshipClass
// (common/stored_attributed_relationship_class.h: the class is its own relationship table, its
// rows, writes, deletions and edit session). It holds the stored table (SqliteTable) and binds it to
// itself, so that the table's search and update cursors hand out the class's rows. What it fills for
// SQLite: the stored table's cell writes and row buffers, the edit session's delta rows read through
// a query definition (SqliteTable::SearchThrough), the table's rename and existence, and the table's
// hold of the workspace (SqliteTable::HoldWorkspace). Not copyable; the creator's thread.
#pragma once

#include "common/stored_attributed_relationship_class.h"

class SqliteTable;
class SqliteWorkspace;

class SqliteAttributedRelationshipClass final : public StoredAttributedRelationshipClass {
 public:
  // A new class `name` of `workspace` over the table `name`, its definition loaded, in
  // *relationshipClass (the workspace's OpenRelationshipClass keeps it in its cache). S_OK; the
  // table's failure (kTableNotFound); E_FAIL when the definition cannot be loaded; E_OUTOFMEMORY.
  static HRESULT Open(SqliteWorkspace* workspace, BSTR name, IRelationshipClassAccess** relationshipClass);

  SqliteAttributedRelationshipClass(IRowTable* table, SqliteTable* storage, BSTR name) noexcept;
  // Unbinds its table, then leaves the workspace's relationship-class cache.
  ~SqliteAttributedRelationshipClass() override;

 private:
  size_t StoredFieldCount() const noexcept override;
  HRESULT InsertStoredCells(std::span<const Variant> cells, LONG* oid, const IID& failingInterface) override;
  HRESULT UpdateStoredCells(LONG oid, const std::vector<LONG>& positions, std::span<const Variant> cells,
                            const IID& failingInterface) override;
  HRESULT DeleteStoredRows(std::span<const LONG> ids, const IID& failingInterface) override;
  HRESULT CreateStoredRowBuffer(IRowValues** buffer) override;
  HRESULT SearchStorageThrough(IQueryDefinition* definition, IRowFilter* filter, VARIANT_BOOL recycling,
                               IRowCursor** cursor) override;
  HRESULT RenameStorage(BSTR oldName, BSTR newName) override;
  HRESULT StorageExists() override;
  HRESULT ReadStoredTable(BSTR name, std::shared_ptr<const TableDefinition>* definition) override;
  void TakeStoredTableDefinition(std::shared_ptr<const TableDefinition> definition) noexcept override;
  void HoldStorageWorkspace(bool strongly) noexcept override;

  SqliteTable* storage_;  // the stored table (the base holds it)
};
