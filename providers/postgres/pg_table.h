// PgTable: a table of a PostgreSQL geodatabase as its definition gives it (PgTableCatalog): the
// GDB_ system tables and tables made outside the provider. It holds its workspace, whose connection
// it reaches. It answers IRowTable (its fields, the object-ID field; no class or extension) and
// IDataset (its name, type table, the workspace, Delete: the table dropped). Rows, cursors, searches,
// indexes and field changes answer E_NOTIMPL until they land. Used by one thread at a time.
#pragma once

#include <memory>

#include "com/interface_ptr.h"
#include "com/method_bodies.h"
#include "com/object_base.h"
#include "common/stored_field.h"
#include "interfaces/tables.h"
#include "interfaces/workspace.h"
#include "postgres/pg_errors.h"

class PgWorkspace;

class PgTable final : public ComObject<IRowTable, IDataset> {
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
  HRESULT Indexes(IIndexList** a) override { return ReturnNotImplemented(a); }
  HRESULT AddField(IFieldDefinition* a) override { return ReturnNotImplemented(a); }
  HRESULT DeleteField(IFieldDefinition* a) override { return ReturnNotImplemented(a); }
  HRESULT AddIndex(IIndexDefinition* a) override { return ReturnNotImplemented(a); }
  HRESULT DeleteIndex(IIndexDefinition* a) override { return ReturnNotImplemented(a); }
  HRESULT CreateRow(IStoredRow** a) override { return ReturnNotImplemented(a); }
  HRESULT GetRow(LONG a, IStoredRow** b) override { return ReturnNotImplemented(a, b); }
  HRESULT GetRows(VARIANT a, VARIANT_BOOL b, IRowCursor** c) override { return ReturnNotImplemented(a, b, c); }
  HRESULT CreateRowBuffer(IRowValues** a) override { return ReturnNotImplemented(a); }
  HRESULT UpdateSearchedRows(IRowFilter* a, IRowValues* b) override { return ReturnNotImplemented(a, b); }
  HRESULT DeleteSearchedRows(IRowFilter* a) override { return ReturnNotImplemented(a); }
  HRESULT RowCount(IRowFilter* a, LONG* b) override { return ReturnNotImplemented(a, b); }
  HRESULT Search(IRowFilter* a, VARIANT_BOOL b, IRowCursor** c) override { return ReturnNotImplemented(a, b, c); }
  HRESULT Update(IRowFilter* a, VARIANT_BOOL b, IRowCursor** c) override { return ReturnNotImplemented(a, b, c); }
  HRESULT Insert(VARIANT_BOOL a, IRowCursor** b) override { return ReturnNotImplemented(a, b); }
  HRESULT Select(IRowFilter* a, LONG b, LONG c, IWorkspace* d, IObjectIdSelection** e) override {
    return ReturnNotImplemented(a, b, c, d, e);
  }

  // IDataset
  HRESULT Name(BSTR* name) override;
  HRESULT Type(LONG* type) override;
  HRESULT Workspace(IWorkspace** workspace) override;
  HRESULT CanDelete(VARIANT_BOOL* can) override;
  // Drops the table (DROP TABLE); kUnderlyingDatabaseError and the like, reported, when the server
  // refuses. The object answers as before, over a table that is gone.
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
  HRESULT Rename(BSTR a) override { return ReturnNotImplemented(a); }

  const OLECHAR* ErrorSource() const noexcept override { return kPostgresErrorSource; }

 private:
  InterfacePtr<IWorkspace> workspace_;
  PgWorkspace* provider_ = nullptr;  // workspace_, as the provider's
  std::shared_ptr<const TableDefinition> definition_;
};
