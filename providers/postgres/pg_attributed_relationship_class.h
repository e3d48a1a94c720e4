// PgAttributedRelationshipClass: an attributed or many-to-many relationship class of a PostgreSQL
// geodatabase on the providers' StoredAttributedRelationshipClass
// (common/stored_attributed_relationship_class.h: the class is its own relationship table, its
// rows, writes, deletions and edit session). It holds the stored table (PgTable) and binds it to
// itself, so that the table's search and update cursors hand out the class's rows. What it fills
// for PostgreSQL: the stored table's cell writes and row buffers, the deletion of rows by ID (one
// DELETE of an ID list), the edit session's delta rows read through a query definition
// (PgTable::SearchThrough), the table's existence (PgTableCatalog::ReadTable) and its hold of the
// workspace (PgTable::HoldWorkspace) and its rename with its catalog rows (PgTable::RenameStored).
// Not copyable; the creator's thread.
#pragma once

#include "common/stored_attributed_relationship_class.h"

class PgTable;
class PgWorkspace;

class PgAttributedRelationshipClass final : public StoredAttributedRelationshipClass {
 public:
  // A new class `name` of `workspace` over the table `name`, its definition loaded, in
  // *relationshipClass (the workspace's OpenRelationshipClass keeps it in its cache). S_OK; the
  // table's failure (kTableNotFound); E_FAIL when the definition cannot be loaded; E_OUTOFMEMORY.
  static HRESULT Open(PgWorkspace* workspace, BSTR name, IRelationshipClassAccess** relationshipClass);

  PgAttributedRelationshipClass(IRowTable* table, PgTable* storage, BSTR name) noexcept;
  // Unbinds its table, then leaves the workspace's relationship-class cache.
  ~PgAttributedRelationshipClass() override;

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

  PgTable* storage_;  // the stored table (the base holds it)
};
