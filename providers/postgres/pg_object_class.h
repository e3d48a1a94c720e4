// PgObjectClass: a user table or feature class of a PostgreSQL geodatabase as an object class, on
// the providers' StoredObjectClass (common/stored_object_class.h: the open sequence, the class
// cache, the dictionary records, field changes, the IDataset answers). The workspace makes one per
// user table (OpenTable, OpenFeatureClass, OpenClassByName, CreateTable, CreateFeatureClass,
// DatasetsOfType) and keeps it in its class cache while anyone holds it; the GDB_ system tables stay
// plain PgTables.
//
// The class stores its rows in a PgTable it holds, which it binds to itself (PgTable::BindClass,
// not held back): the table's search and update cursors hand out the class's own rows and hold the
// class; its row buffers belong to no table (PgTable::CreateClassRowBuffer). The table holds the
// workspace, strongly but while none but its edit session holds the class. After opening, the
// class joins the workspace's edit session (PgWorkspace::JoinEditSession). What it fills for
// PostgreSQL: the stored extent from the shapes' envelope column
// (PgTable::StoredExtent), field changes in a PgSavepoint inside the workspace's transaction (the
// stored table's AddField and DeleteField), the stored spatial reference
// (PgTableCatalog::ChangeSpatialReference), the stored table's rename (PgTable::RenameStored). Not
// copyable; the creator's thread.
#pragma once

#include <memory>

#include "common/stored_object_class.h"

class PgTable;
class PgWorkspace;

class PgObjectClass final : public StoredObjectClass {
 public:
  // The class of the table `definition` describes in `workspace`, as `iid` in *objectClass: the
  // open one the workspace's class cache holds, else a new class (StoredObjectClass::LoadAndCache).
  // S_OK; E_NOINTERFACE when the class does not answer `iid` (a table asked for as a feature
  // class); E_OUTOFMEMORY (reported); the failure of a loading step (the class is released).
  static HRESULT Open(PgWorkspace* workspace, std::shared_ptr<const TableDefinition> definition,
                      const IID& failingInterface, REFIID iid, void** objectClass);

  // Made by Open only; `table` is the stored table, held.
  PgObjectClass(IRowTable* table, PgTable* storage) noexcept;
  // Leaves the workspace's class cache, gives back its schema lock and unbinds its table.
  ~PgObjectClass() override;

  // CreateRowBuffer: a buffer of no table. StorageSearch: the stored table's search; while the
  // class's derived-class reference answers IQueryDefinition (an edit session reading its delta rows
  // through the class), that definition's rows instead (PgTable::SearchThrough).
  HRESULT CreateRowBuffer(IRowValues** buffer) override;
  HRESULT StorageSearch(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) override;
  // The stored table's spatial reference (PgTableCatalog::ChangeSpatialReference). S_OK; E_FAIL
  // for a table without a shape field or made outside the provider; the server's failure.
  HRESULT ChangeStoredSpatialReference(ISpatialReference* reference) override;
  // The stored table renamed to `newName` (the table it holds is the one of `oldQualifiedName`).
  // PgTable::RenameStored's answers.
  HRESULT RenameStoredTable(BSTR oldQualifiedName, BSTR newName) override;

 private:
  const TableDefinition& StoredDefinition() const noexcept override;
  HRESULT ReadStoredTable(BSTR name, std::shared_ptr<const TableDefinition>* definition) override;
  void TakeStoredTableDefinition(std::shared_ptr<const TableDefinition> definition) noexcept override;
  HRESULT StoredExtent(WKSEnvelope* bounds) override;
  HRESULT ChangeStoredFields(const std::function<HRESULT(IWorkspace*)>& change) override;
  // The stored table's hold (PgTable::HoldWorkspace).
  void HoldStoredWorkspace(bool strongly) noexcept override;

  PgTable* storage_;  // the stored table (StoredObjectClass holds it)
};
