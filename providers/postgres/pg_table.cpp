#include "postgres/pg_table.h"

#include "com/out_of_memory_guard.h"
#include "postgres/pg_qualified_name.h"
#include "postgres/pg_workspace.h"
#include "wendle/hand_out.h"

HRESULT PgTable::Open(PgWorkspace* workspace, std::shared_ptr<const TableDefinition> definition,
                      const IID& failingInterface, IRowTable** table) {
  *table = nullptr;
  PgTable* made = NewComObject<PgTable>(nullptr);
  if (!made) return ReportFailure(E_OUTOFMEMORY, failingInterface, {});
  made->workspace_.Assign(static_cast<IWorkspace*>(workspace));
  made->provider_ = workspace;
  made->definition_ = std::move(definition);
  *table = made;
  return S_OK;
}

// IRowTable

HRESULT PgTable::FindField(BSTR name, LONG* position) {
  if (!position) return E_POINTER;
  return definition_->fieldList->FindField(name, position);
}

HRESULT PgTable::Fields(IFieldList** fields) {
  if (!fields) return E_POINTER;
  *fields = definition_->fieldList.Get();
  (*fields)->AddRef();
  return S_OK;
}

HRESULT PgTable::HasOID(VARIANT_BOOL* has) { return HandOutFlag(definition_->oidField >= 0, has); }

HRESULT PgTable::OIDFieldName(BSTR* name) {
  const LONG oid = definition_->oidField;
  return HandOutText(oid >= 0 ? std::u16string_view(definition_->fields[size_t(oid)].name) : u"", name);
}

HRESULT PgTable::ClassID(IUID** classId) { return HandOutNull(classId); }
HRESULT PgTable::ExtensionClassID(IUID** classId) { return HandOutNull(classId); }
HRESULT PgTable::Extension(IUnknown** extension) { return HandOutNull(extension); }
HRESULT PgTable::ExtensionProperties(IPropertyCollection** properties) { return HandOutNull(properties); }

// IDataset

HRESULT PgTable::Name(BSTR* name) { return HandOutText(std::u16string_view(definition_->name), name); }
HRESULT PgTable::Type(LONG* type) { return HandOutValue(kDatasetTypeTable, type); }

HRESULT PgTable::Workspace(IWorkspace** workspace) {
  if (!workspace) return E_POINTER;
  *workspace = workspace_.Get();
  (*workspace)->AddRef();
  return S_OK;
}

HRESULT PgTable::CanDelete(VARIANT_BOOL* can) { return HandOutFlag(true, can); }

HRESULT PgTable::Delete() {
  return GuardOutOfMemory(IID_IDataset, [&] {
    PgConnection& connection = provider_->Connection();
    return connection.Execute(u"DROP TABLE " + PgSqlTableName(connection, definition_->name), IID_IDataset);
  });
}
