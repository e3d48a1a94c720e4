#include "sqlite/sqlite_attributed_relationship_class.h"

#include <vector>

#include "classes/class_id_hand_out.h"
#include "com/class_ids.h"
#include "com/out_of_memory_guard.h"
#include "interfaces/selections.h"
#include "sqlite/sqlite_table.h"
#include "sqlite/sqlite_workspace.h"
#include "wendle/hand_out.h"
#include "wendle/variant.h"

namespace {

// A new nullable field `name` of the type and length of the field `keyName` of `table` (an
// object-ID field gives an integer one), appended to `fields`. S_OK; E_FAIL; the field's failure.
HRESULT AddForeignKeyField(IFieldListEdit* fields, IRowTable* table, BSTR keyName, BSTR name) {
  LONG position = -1;
  InterfacePtr<IFieldList> tableFields;
  InterfacePtr<IFieldDefinition> key;
  LONG type = -1;
  LONG length = 0;
  if (!table || FAILED(table->FindField(keyName, &position)) || position < 0 ||
      FAILED(table->Fields(tableFields.Reset())) || FAILED(tableFields->FieldAt(position, key.Reset())) || !key ||
      FAILED(key->Type(&type)) || FAILED(key->Length(&length)))
    return E_FAIL;
  InterfacePtr<IFieldDefinitionEdit> field;
  HRESULT hr = field.CreateInstance(CLSID_Field, nullptr, CLSCTX_INPROC_SERVER);
  if (SUCCEEDED(hr)) hr = field->SetName(name);
  if (SUCCEEDED(hr)) hr = field->SetType(type == kFieldTypeOID ? kFieldTypeInteger : type);
  if (SUCCEEDED(hr) && length > 0 && type == kFieldTypeString) hr = field->SetLength(length);
  if (SUCCEEDED(hr)) hr = field->SetIsNullable(VARIANT_TRUE);
  return FAILED(hr) ? hr : fields->AddField(field.Get());
}

}  // namespace

HRESULT SqliteAttributedRelationshipClass::Open(SqliteWorkspace* workspace, BSTR name,
                                                IRelationshipClassAccess** relationshipClass) {
  *relationshipClass = nullptr;
  return GuardOutOfMemory(IID_IWorkspaceTableAccess, [&]() -> HRESULT {
    std::shared_ptr<const TableDefinition> definition;
    HRESULT hr = workspace->ReadNamedTable(name, IID_IWorkspaceTableAccess, &definition);
    InterfacePtr<IRowTable> table;
    if (SUCCEEDED(hr)) hr = SqliteTable::Open(workspace, definition, IID_IWorkspaceTableAccess, table.Reset());
    if (FAILED(hr)) return hr;
    auto* made = new (std::nothrow)
        SqliteAttributedRelationshipClass(table.Get(), static_cast<SqliteTable*>(table.Get()), name);
    if (!made) return E_OUTOFMEMORY;
    InterfacePtr<IRelationshipClassAccess> held;
    held.Attach(made);
    if (FAILED(made->LoadDefinition())) return E_FAIL;
    *relationshipClass = held.Detach();
    return S_OK;
  });
}

HRESULT SqliteAttributedRelationshipClass::CreateRelationshipTable(SqliteWorkspace* workspace, BSTR name,
                                                                   IRowTable* origin, BSTR originPrimaryKey,
                                                                   BSTR originForeignKey, IRowTable* destination,
                                                                   BSTR destPrimaryKey, BSTR destForeignKey) {
  InterfacePtr<IFieldListEdit> fields;
  InterfacePtr<IFieldDefinitionEdit> oid;
  HRESULT hr = fields.CreateInstance(CLSID_Fields, nullptr, CLSCTX_INPROC_SERVER);
  if (SUCCEEDED(hr)) hr = oid.CreateInstance(CLSID_Field, nullptr, CLSCTX_INPROC_SERVER);
  if (SUCCEEDED(hr)) hr = GuardOutOfMemory(IID_IWorkspaceTableAccess, [&] { return oid->SetName(BString(u"OBJECTID")); });
  if (SUCCEEDED(hr)) hr = oid->SetType(kFieldTypeOID);
  if (SUCCEEDED(hr)) hr = fields->AddField(oid.Get());
  if (SUCCEEDED(hr)) hr = AddForeignKeyField(fields.Get(), origin, originPrimaryKey, originForeignKey);
  if (SUCCEEDED(hr)) hr = AddForeignKeyField(fields.Get(), destination, destPrimaryKey, destForeignKey);
  auto list = SUCCEEDED(hr) ? InterfacePtr<IFieldList>::ConstructQuery(fields) : InterfacePtr<IFieldList>();
  if (SUCCEEDED(hr) && !list) hr = E_NOINTERFACE;
  InterfacePtr<IRowTable> table;
  return FAILED(hr) ? hr : workspace->CreateTable(name, list.Get(), nullptr, nullptr, nullptr, table.Reset());
}

SqliteAttributedRelationshipClass::SqliteAttributedRelationshipClass(IRowTable* table, SqliteTable* storage,
                                                                     BSTR name) noexcept
    : tableReference_(table), storage_(storage), name_(name) {
  storage_->BindClass(static_cast<IRowTable*>(this));
}

SqliteAttributedRelationshipClass::~SqliteAttributedRelationshipClass() {
  InterfacePtr<IWorkspace> workspace;
  storage_->Workspace(workspace.Reset());
  auto cache = InterfacePtr<IWorkspaceObjectCache>::ConstructQuery(workspace);
  InterfacePtr<IUnknown> cached;
  if (cache && cache->FindCachedRelationshipClass(name_, cached.Reset()) == S_OK &&
      cached.EqualIdentity(Identity()))
    cache->RemoveCachedRelationshipClass(name_);
  cached = nullptr;
  storage_->BindClass(nullptr);
}

HRESULT SqliteAttributedRelationshipClass::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = FindAttributedClassInterface(iid);
  if (!*out && iid == IID_IClassRowWriter) *out = static_cast<IClassRowWriter*>(this);
  if (!*out) return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

ULONG SqliteAttributedRelationshipClass::Release() {
  const LONG count = --references_;
  if (count == 0) {
    references_ = 1;  // the destructor's look-up in the cache takes and drops a reference
    delete this;
  }
  return ULONG(count);
}

// IDataset, IDeletableDataset and the name.

HRESULT SqliteAttributedRelationshipClass::Name(BSTR* name) { return HandOutText(static_cast<BSTR>(name_), name); }
HRESULT SqliteAttributedRelationshipClass::Category(BSTR* category) {
  return HandOutText(kRelationshipClassCategory, category);
}
HRESULT SqliteAttributedRelationshipClass::Workspace(IWorkspace** workspace) { return storage_->Workspace(workspace); }

HRESULT SqliteAttributedRelationshipClass::DropDataset() {
  InterfacePtr<IWorkspace> workspace;
  auto cache = SUCCEEDED(Workspace(workspace.Reset())) ? InterfacePtr<IWorkspaceObjectCache>::ConstructQuery(workspace)
                                                       : InterfacePtr<IWorkspaceObjectCache>();
  if (!cache) return E_FAIL;
  const HRESULT hr = cache->DropClassTable(name_);
  if (SUCCEEDED(hr)) valid_ = false;
  return hr;
}

HRESULT SqliteAttributedRelationshipClass::DiscardCachedRows() { return S_OK; }

HRESULT SqliteAttributedRelationshipClass::RenameCachedDataset(BSTR oldName, BSTR newName) {
  HRESULT hr = storage_->Rename(oldName, newName);
  if (FAILED(hr)) return hr;
  hr = RenameInWorkspace(oldName, newName);
  if (FAILED(hr)) storage_->Rename(newName, oldName);
  return hr;
}

HRESULT SqliteAttributedRelationshipClass::SetName(BSTR name) {
  return GuardOutOfMemory(IID_IDataset, [&] {
    name_ = BString(name);
    return S_OK;
  });
}

HRESULT SqliteAttributedRelationshipClass::SetRelationshipRowClass(CLSID rowClass) {
  rowClass_ = rowClass;
  return S_OK;
}

HRESULT SqliteAttributedRelationshipClass::BeforeVersionCheck() { return S_OK; }

HRESULT SqliteAttributedRelationshipClass::AfterVersionCheck(VARIANT_BOOL) { return S_OK; }

// IRowTable.

HRESULT SqliteAttributedRelationshipClass::FindField(BSTR name, LONG* position) {
  return storage_->FindField(name, position);
}
HRESULT SqliteAttributedRelationshipClass::Fields(IFieldList** fields) { return storage_->Fields(fields); }
HRESULT SqliteAttributedRelationshipClass::Indexes(IIndexList** indexes) { return storage_->Indexes(indexes); }
HRESULT SqliteAttributedRelationshipClass::AddField(IFieldDefinition* field) { return storage_->AddField(field); }
HRESULT SqliteAttributedRelationshipClass::DeleteField(IFieldDefinition* field) {
  return storage_->DeleteField(field);
}
HRESULT SqliteAttributedRelationshipClass::AddIndex(IIndexDefinition* index) { return storage_->AddIndex(index); }
HRESULT SqliteAttributedRelationshipClass::DeleteIndex(IIndexDefinition* index) {
  return storage_->DeleteIndex(index);
}
HRESULT SqliteAttributedRelationshipClass::HasOID(VARIANT_BOOL* has) { return storage_->HasOID(has); }
HRESULT SqliteAttributedRelationshipClass::OIDFieldName(BSTR* name) { return storage_->OIDFieldName(name); }
HRESULT SqliteAttributedRelationshipClass::ClassID(IUID** classId) { return HandOutClassId(rowClass_, classId); }
HRESULT SqliteAttributedRelationshipClass::ExtensionClassID(IUID** classId) {
  return storage_->ExtensionClassID(classId);
}
HRESULT SqliteAttributedRelationshipClass::Extension(IUnknown** extension) { return storage_->Extension(extension); }
HRESULT SqliteAttributedRelationshipClass::ExtensionProperties(IPropertyCollection** properties) {
  return storage_->ExtensionProperties(properties);
}

HRESULT SqliteAttributedRelationshipClass::CreateRow(IStoredRow** row) {
  if (!row) return E_POINTER;
  *row = nullptr;
  return GuardOutOfMemory(IID_IRowTable, [&]() -> HRESULT {
    const std::vector<Variant> defaults(storage_->Definition()->fields.size());
    LONG oid = -1;
    HRESULT hr = storage_->InsertCells(defaults, &oid, IID_IRowTable);
    InterfacePtr<IStoredRow> made;
    if (SUCCEEDED(hr)) hr = storage_->GetRow(oid, made.Reset());
    auto setup = InterfacePtr<IRowSetup>::ConstructQuery(made);
    if (SUCCEEDED(hr) && !setup) hr = E_NOINTERFACE;
    if (SUCCEEDED(hr)) hr = setup->SetNewRow(VARIANT_TRUE);
    if (FAILED(hr)) {
      if (oid >= 0) storage_->DeleteRowById(oid, IID_IRowTable);
      return hr;
    }
    *row = made.Detach();
    return S_OK;
  });
}

HRESULT SqliteAttributedRelationshipClass::GetRow(LONG oid, IStoredRow** row) { return storage_->GetRow(oid, row); }
HRESULT SqliteAttributedRelationshipClass::GetRows(VARIANT oids, VARIANT_BOOL recycling, IRowCursor** cursor) {
  return storage_->GetRows(oids, recycling, cursor);
}
HRESULT SqliteAttributedRelationshipClass::CreateRowBuffer(IRowValues** buffer) {
  return storage_->CreateClassRowBuffer(buffer);
}
HRESULT SqliteAttributedRelationshipClass::UpdateSearchedRows(IRowFilter* filter, IRowValues* buffer) {
  return storage_->UpdateSearchedRows(filter, buffer);
}
HRESULT SqliteAttributedRelationshipClass::DeleteSearchedRows(IRowFilter* filter) {
  return storage_->DeleteSearchedRows(filter);
}
HRESULT SqliteAttributedRelationshipClass::RowCount(IRowFilter* filter, LONG* count) {
  return storage_->RowCount(filter, count);
}
HRESULT SqliteAttributedRelationshipClass::Search(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) {
  return storage_->Search(filter, recycling, cursor);
}
HRESULT SqliteAttributedRelationshipClass::Update(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) {
  return storage_->Update(filter, recycling, cursor);
}
HRESULT SqliteAttributedRelationshipClass::Insert(VARIANT_BOOL useBuffering, IRowCursor** cursor) {
  return storage_->Insert(useBuffering, cursor);
}
HRESULT SqliteAttributedRelationshipClass::Select(IRowFilter* filter, LONG selectionType, LONG option,
                                                  IWorkspace* workspace, IObjectIdSelection** selection) {
  if (!selection) return E_POINTER;
  *selection = nullptr;
  InterfacePtr<IObjectIdSelection> made;
  InterfacePtr<ISelectionSetControl> setup;
  if (FAILED(made.CreateInstance(CLSID_Selection, nullptr, CLSCTX_INPROC_SERVER)) || FAILED(setup.QueryFrom(made)) ||
      FAILED(setup->InitFromFilter(static_cast<IRowTable*>(this), filter, selectionType, option, workspace)))
    return E_FAIL;
  *selection = made.Detach();
  return S_OK;
}

// Writes and deletions.

template <class Each>
HRESULT SqliteAttributedRelationshipClass::ForEachRow(IObjectSet* rows, Each&& each) {
  if (!rows) return E_POINTER;
  if (FAILED(rows->Reset())) return E_FAIL;
  InterfacePtr<IUnknown> member;
  HRESULT hr;
  while ((hr = rows->Next(member.Reset())) == S_OK && member) {
    auto row = InterfacePtr<IStoredRow>::ConstructQuery(member);
    if (row && FAILED(hr = each(row.Get()))) return hr;
  }
  return FAILED(hr) ? hr : S_OK;
}

HRESULT SqliteAttributedRelationshipClass::DeleteRows(IObjectSet* rows) {
  return GuardOutOfMemory(IID_IClassSetOperations, [&]() -> HRESULT {
    std::vector<LONG> ids;
    std::vector<InterfacePtr<IRowStorage>> storages;
    HRESULT hr = ForEachRow(rows, [&](IStoredRow* row) -> HRESULT {
      LONG oid = -1;
      if (HRESULT read = row->OID(&oid); FAILED(read)) return read;
      ids.push_back(oid);
      storages.push_back(InterfacePtr<IRowStorage>::ConstructQuery(row));
      return S_OK;
    });
    if (SUCCEEDED(hr)) hr = storage_->DeleteRowsById(ids, IID_IClassSetOperations);
    if (FAILED(hr)) return hr;
    for (const auto& storage : storages)
      if (storage) storage->MarkDeleted();
    return S_OK;
  });
}

HRESULT SqliteAttributedRelationshipClass::DeleteObjectsOneByOne(IObjectSet* objects) { return DeleteRows(objects); }
HRESULT SqliteAttributedRelationshipClass::DeleteSetWithParts(IObjectSet* objects) { return DeleteRows(objects); }
HRESULT SqliteAttributedRelationshipClass::MoveSet(IObjectSet*, IImportedGeometry*) { return E_NOTIMPL; }
HRESULT SqliteAttributedRelationshipClass::RotateSet(IObjectSet*, IPointCoords*, double) { return E_NOTIMPL; }
HRESULT SqliteAttributedRelationshipClass::StoreSetWithMessages(IObjectSet* objects) { return WriteSet(objects); }
HRESULT SqliteAttributedRelationshipClass::NotifiedStoreRow(IStoredRow* row) { return WriteRow(row); }
HRESULT SqliteAttributedRelationshipClass::NotifiedStoreSet(IObjectSet* rows) { return WriteSet(rows); }
HRESULT SqliteAttributedRelationshipClass::NotifiedDeleteRow(IStoredRow* row) { return WriteDeleteRow(row); }
HRESULT SqliteAttributedRelationshipClass::NotifiedDeleteSet(IObjectSet* rows) { return DeleteRows(rows); }
HRESULT SqliteAttributedRelationshipClass::NotifiedUpdateCursor(IRowFilter*, VARIANT_BOOL, IRowCursor** cursor) {
  return cursor ? (*cursor = nullptr, E_NOTIMPL) : E_POINTER;
}
HRESULT SqliteAttributedRelationshipClass::NotifiedInsertCursor(VARIANT_BOOL, IRowCursor** cursor) {
  return cursor ? (*cursor = nullptr, E_NOTIMPL) : E_POINTER;
}

HRESULT SqliteAttributedRelationshipClass::WriteRow(IStoredRow* row) {
  if (!row) return E_POINTER;
  return GuardOutOfMemory(IID_IClassRowWriter, [&]() -> HRESULT {
    LONG oid = -1;
    BString oidField;
    LONG oidPosition = -1;
    if (HRESULT hr = row->OID(&oid); FAILED(hr)) return hr;
    if (FAILED(OIDFieldName(&oidField)) || FAILED(FindField(oidField, &oidPosition))) return E_FAIL;
    const size_t count = storage_->Definition()->fields.size();
    std::vector<LONG> positions;
    std::vector<Variant> cells(count);
    for (LONG i = 0; i < LONG(count); ++i) {
      if (i == oidPosition) continue;
      if (HRESULT hr = row->GetValue(i, &cells[size_t(i)]); FAILED(hr)) return hr;
      positions.push_back(i);
    }
    return storage_->UpdateCells(oid, positions, cells, IID_IClassRowWriter);
  });
}

HRESULT SqliteAttributedRelationshipClass::WriteSet(IObjectSet* rows) {
  return ForEachRow(rows, [this](IStoredRow* row) { return WriteRow(row); });
}

HRESULT SqliteAttributedRelationshipClass::WriteDeleteRow(IStoredRow* row) {
  if (!row) return E_POINTER;
  InterfacePtr<IObjectSet> set;
  HRESULT hr = set.CreateInstance(CLSID_ObjectSet, nullptr, CLSCTX_INPROC_SERVER);
  if (SUCCEEDED(hr)) hr = set->Add(row);
  return FAILED(hr) ? hr : DeleteRows(set.Get());
}

HRESULT SqliteAttributedRelationshipClass::WriteDeleteSet(IObjectSet* rows) { return DeleteRows(rows); }
HRESULT SqliteAttributedRelationshipClass::WriteUpdateCursor(IRowFilter* filter, VARIANT_BOOL recycling,
                                                             IRowCursor** cursor) {
  return storage_->Update(filter, recycling, cursor);
}
HRESULT SqliteAttributedRelationshipClass::WriteInsertCursor(VARIANT_BOOL useBuffering, IRowCursor** cursor) {
  return storage_->Insert(useBuffering, cursor);
}
