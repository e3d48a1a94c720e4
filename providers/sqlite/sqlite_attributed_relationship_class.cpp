#include "sqlite/sqlite_attributed_relationship_class.h"

#include <vector>

#include "classes/class_id_hand_out.h"
#include "classes/object_class_base.h"
#include "com/class_ids.h"
#include "com/out_of_memory_guard.h"
#include "com/typed_array.h"
#include "editing/edit_session_delta.h"
#include "interfaces/filters.h"
#include "interfaces/tables.h"
#include "interfaces/selections.h"
#include "sqlite/sqlite_object_class.h"
#include "sqlite/sqlite_table.h"
#include "sqlite/sqlite_workspace.h"
#include "sqlite/table_catalog.h"
#include "schema/sql_text.h"
#include "ole/hand_out.h"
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

// A new object set holding `row` alone, for the set deletions. S_OK; E_POINTER; the set's failure.
HRESULT SetOfOne(IStoredRow* row, InterfacePtr<IObjectSet>& set) {
  if (!row) return E_POINTER;
  HRESULT hr = set.CreateInstance(CLSID_ObjectSet, nullptr, CLSCTX_INPROC_SERVER);
  return FAILED(hr) ? hr : set->Add(row);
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
  if (!*out && iid == IID_IClassRowIO) *out = static_cast<IClassRowIO*>(this);
  if (!*out && iid == IID_IEditSessionSink) *out = static_cast<IEditSessionSink*>(this);
  if (!*out && iid == IID_IEditSessionAbandon) *out = static_cast<IEditSessionAbandon*>(this);
  if (!*out) return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

ULONG SqliteAttributedRelationshipClass::AddRef() {
  const LONG count = ++references_;
  if (workspaceHeldWeakly_) HoldWorkspaceAsNeeded(count);
  return ULONG(count);
}

ULONG SqliteAttributedRelationshipClass::Release() {
  const LONG count = --references_;
  if (count == 1) HoldWorkspaceAsNeeded(count);
  if (count == 0) {
    references_ = 1;  // the destructor's look-up in the cache takes and drops a reference
    delete this;
  }
  return ULONG(count);
}

void SqliteAttributedRelationshipClass::HoldWorkspaceAsNeeded(LONG count) noexcept {
  const bool weakly = count == 1 && editSession_;
  if (weakly == workspaceHeldWeakly_) return;
  workspaceHeldWeakly_ = weakly;
  SqliteObjectClass::HoldWorkspaceOf(*storage_, editSession_.Get(), !weakly);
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
  // A table already gone (its creation rolled back) leaves nothing to drop.
  HRESULT hr = TableCatalog::TableExists(storage_->Database(), storage_->Definition()->name, IID_IDeletableDataset);
  if (hr == S_OK) hr = cache->DropClassTable(name_);
  if (SUCCEEDED(hr)) valid_ = false;
  return FAILED(hr) ? hr : S_OK;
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
  auto view = EditedView();
  if (!view) return CreateRowDirect(row);
  InterfacePtr<IStoredRow> made;
  HRESULT hr = view->CreateRow(made.Reset());
  auto setup = InterfacePtr<IRowSetup>::ConstructQuery(made);
  if (SUCCEEDED(hr) && !setup) hr = E_NOINTERFACE;
  if (SUCCEEDED(hr)) hr = setup->SetNewRow(VARIANT_TRUE);
  if (SUCCEEDED(hr)) *row = made.Detach();
  return hr;
}

HRESULT SqliteAttributedRelationshipClass::CreateRowDirect(IStoredRow** row) {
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

HRESULT SqliteAttributedRelationshipClass::GetRow(LONG oid, IStoredRow** row) {
  auto view = EditedView();
  return view ? view->GetRow(oid, row) : storage_->GetRow(oid, row);
}
HRESULT SqliteAttributedRelationshipClass::GetRows(VARIANT oids, VARIANT_BOOL recycling, IRowCursor** cursor) {
  return editSession_ ? EditedRowsById(oids, recycling, cursor) : storage_->GetRows(oids, recycling, cursor);
}
HRESULT SqliteAttributedRelationshipClass::CreateRowBuffer(IRowValues** buffer) {
  return storage_->CreateClassRowBuffer(buffer);
}
HRESULT SqliteAttributedRelationshipClass::UpdateSearchedRows(IRowFilter* filter, IRowValues* buffer) {
  if (!editSession_) return storage_->UpdateSearchedRows(filter, buffer);
  if (!buffer) return E_POINTER;
  InterfacePtr<IRowCursor> cursor;
  InterfacePtr<IFieldList> fields;
  LONG count = 0;
  HRESULT hr = Update(filter, VARIANT_TRUE, cursor.Reset());
  if (SUCCEEDED(hr)) hr = Fields(fields.Reset());
  if (SUCCEEDED(hr)) hr = fields->FieldCount(&count);
  BString oidField;
  LONG oidPosition = -1;
  if (SUCCEEDED(hr) && (FAILED(OIDFieldName(&oidField)) || FAILED(FindField(oidField, &oidPosition)))) hr = E_FAIL;
  InterfacePtr<IStoredRow> row;
  while (SUCCEEDED(hr) && (hr = cursor->NextRow(row.Reset())) == S_OK && row) {
    for (LONG i = 0; i < count && SUCCEEDED(hr); ++i) {
      Variant value;
      if (i != oidPosition && SUCCEEDED(hr = buffer->GetValue(i, &value))) hr = row->PutValue(i, value);
    }
    if (SUCCEEDED(hr)) hr = cursor->UpdateRow(row.Get());
  }
  return FAILED(hr) ? hr : S_OK;
}
HRESULT SqliteAttributedRelationshipClass::DeleteSearchedRows(IRowFilter* filter) {
  if (!editSession_) return storage_->DeleteSearchedRows(filter);
  InterfacePtr<IRowCursor> cursor;
  HRESULT hr = Update(filter, VARIANT_TRUE, cursor.Reset());
  InterfacePtr<IStoredRow> row;
  while (SUCCEEDED(hr) && (hr = cursor->NextRow(row.Reset())) == S_OK && row) hr = cursor->DeleteRow();
  return FAILED(hr) ? hr : S_OK;
}
HRESULT SqliteAttributedRelationshipClass::RowCount(IRowFilter* filter, LONG* count) {
  if (!count) return E_POINTER;
  *count = 0;
  if (!editSession_) return storage_->RowCount(filter, count);
  // The edited view keeps no count: its rows are counted as a search finds them.
  InterfacePtr<IRowCursor> cursor;
  HRESULT hr = Search(filter, VARIANT_TRUE, cursor.Reset());
  InterfacePtr<IStoredRow> row;
  while (SUCCEEDED(hr) && (hr = cursor->NextRow(row.Reset())) == S_OK && row) ++*count;
  if (FAILED(hr)) *count = 0;
  return FAILED(hr) ? hr : S_OK;
}
HRESULT SqliteAttributedRelationshipClass::Search(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) {
  auto view = EditedView();
  return view ? view->Search(filter, recycling, cursor) : storage_->Search(filter, recycling, cursor);
}
HRESULT SqliteAttributedRelationshipClass::Update(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) {
  auto view = EditedView();
  return view ? view->Update(filter, recycling, cursor) : storage_->Update(filter, recycling, cursor);
}
HRESULT SqliteAttributedRelationshipClass::Insert(VARIANT_BOOL useBuffering, IRowCursor** cursor) {
  auto view = EditedView();
  return view ? view->Insert(useBuffering, cursor) : storage_->Insert(useBuffering, cursor);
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
  auto sets = InterfacePtr<IClassSetOperations>::ConstructQuery(editSession_.Get());
  if (!sets) return DeleteRowsDirect(rows);
  if (HRESULT hr = sets->NotifiedDeleteSet(rows); FAILED(hr)) return hr;
  return ForEachRow(rows, [](IStoredRow* row) {
    if (auto storage = InterfacePtr<IRowStorage>::ConstructQuery(row)) storage->MarkDeleted();
    return S_OK;
  });
}

HRESULT SqliteAttributedRelationshipClass::DeleteRowsDirect(IObjectSet* rows) {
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
  auto sets = InterfacePtr<IClassSetOperations>::ConstructQuery(editSession_.Get());
  return sets ? sets->NotifiedStoreRow(row) : WriteRowDirect(row);
}

HRESULT SqliteAttributedRelationshipClass::WriteRowDirect(IStoredRow* row) {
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
  InterfacePtr<IObjectSet> set;
  const HRESULT hr = SetOfOne(row, set);
  return FAILED(hr) ? hr : DeleteRows(set.Get());
}

HRESULT SqliteAttributedRelationshipClass::WriteDeleteSet(IObjectSet* rows) { return DeleteRows(rows); }
HRESULT SqliteAttributedRelationshipClass::WriteUpdateCursor(IRowFilter* filter, VARIANT_BOOL recycling,
                                                             IRowCursor** cursor) {
  return Update(filter, recycling, cursor);
}
HRESULT SqliteAttributedRelationshipClass::WriteInsertCursor(VARIANT_BOOL useBuffering, IRowCursor** cursor) {
  return Insert(useBuffering, cursor);
}

// IClassRowIO: the stored table's roads.

HRESULT SqliteAttributedRelationshipClass::DerivedClassReference(IUnknown** reference) {
  if (!reference) return E_POINTER;
  *reference = InterfacePtr<IUnknown>(derivedReference_).Detach();
  return S_OK;
}
HRESULT SqliteAttributedRelationshipClass::SetDerivedClassReference(IUnknown* reference) {
  derivedReference_.Assign(reference);
  return S_OK;
}
HRESULT SqliteAttributedRelationshipClass::GetRowDirect(LONG oid, IStoredRow** row) {
  return storage_->GetRow(oid, row);
}
HRESULT SqliteAttributedRelationshipClass::StoreRowDirect(IStoredRow* row) { return WriteRowDirect(row); }
HRESULT SqliteAttributedRelationshipClass::StoreSetDirect(IObjectSet* rows) {
  return ForEachRow(rows, [this](IStoredRow* row) { return WriteRowDirect(row); });
}
HRESULT SqliteAttributedRelationshipClass::DeleteRowDirect(IStoredRow* row) {
  InterfacePtr<IObjectSet> set;
  const HRESULT hr = SetOfOne(row, set);
  return FAILED(hr) ? hr : DeleteRowsDirect(set.Get());
}
HRESULT SqliteAttributedRelationshipClass::DeleteSetDirect(IObjectSet* rows) { return DeleteRowsDirect(rows); }
HRESULT SqliteAttributedRelationshipClass::UpdateSearchedRowsDirect(IRowFilter* filter, IRowValues* buffer) {
  return storage_->UpdateSearchedRows(filter, buffer);
}
HRESULT SqliteAttributedRelationshipClass::DeleteSearchedRowsDirect(IRowFilter* filter) {
  return storage_->DeleteSearchedRows(filter);
}
HRESULT SqliteAttributedRelationshipClass::StorageRowCount(IRowFilter* filter, LONG* count) {
  return storage_->RowCount(filter, count);
}
HRESULT SqliteAttributedRelationshipClass::StorageSearch(IRowFilter* filter, VARIANT_BOOL recycling,
                                                         IRowCursor** cursor) {
  if (auto definition = InterfacePtr<IQueryDefinition>::ConstructQuery(derivedReference_))
    return storage_->SearchThrough(definition.Get(), filter, recycling, cursor);
  return storage_->Search(filter, recycling, cursor);
}
HRESULT SqliteAttributedRelationshipClass::StorageUpdate(IRowFilter* filter, VARIANT_BOOL recycling,
                                                         IRowCursor** cursor) {
  return storage_->Update(filter, recycling, cursor);
}
HRESULT SqliteAttributedRelationshipClass::StorageInsert(VARIANT_BOOL useBuffering, IRowCursor** cursor) {
  return storage_->Insert(useBuffering, cursor);
}

// IEditSessionSink: the class's edit session.

InterfacePtr<IRowTable> SqliteAttributedRelationshipClass::EditedView() const noexcept {
  return InterfacePtr<IRowTable>::ConstructQuery(editSession_.Get());
}

HRESULT SqliteAttributedRelationshipClass::EditedRowsById(VARIANT oids, VARIANT_BOOL recycling, IRowCursor** cursor) {
  if (!cursor) return E_POINTER;
  *cursor = nullptr;
  if (FAILED(TypedArray::CheckType(oids, VT_I4))) return E_INVALIDARG;
  return GuardOutOfMemory(IID_IRowTable, [&]() -> HRESULT {
    TypedArray array(oids);
    const std::vector<LONG> ids(static_cast<const LONG*>(array.Data()),
                                static_cast<const LONG*>(array.Data()) + array.Count());
    array.Unaccess();
    BString oidField;
    InterfacePtr<IRowFilter> filter;
    HRESULT hr = OIDFieldName(&oidField);
    if (SUCCEEDED(hr)) hr = filter.CreateInstance(CLSID_QueryFilter, nullptr, CLSCTX_INPROC_SERVER);
    if (SUCCEEDED(hr))
      hr = filter->SetWhereClause(
          BString(ObjectIdListClause(SqlNameQuoter::ForDataset(Identity()).Identifier(TextOf(oidField).View()), ids,
                                     false)));
    return FAILED(hr) ? hr : Search(filter.Get(), recycling, cursor);
  });
}

HRESULT SqliteAttributedRelationshipClass::IsBeingEdited(VARIANT_BOOL* edited) {
  return HandOutFlag(bool(editSession_), edited);
}

HRESULT SqliteAttributedRelationshipClass::StartEditing(VARIANT_BOOL withUndoRedo) {
  if (editSession_) return S_OK;
  InterfacePtr<IWorkspace> workspace;
  if (FAILED(Workspace(workspace.Reset()))) return E_FAIL;
  return editSession_.Start(workspace.Get(), static_cast<IRowTable*>(this), withUndoRedo);
}

HRESULT SqliteAttributedRelationshipClass::StopEditing(VARIANT_BOOL save) { return editSession_.Stop(save); }

// The workspace is being freed: nobody is left to retry the discard, and a kept session would hold
// the class. What the discard could not remove stays in the file, as after a crash.
HRESULT SqliteAttributedRelationshipClass::AbandonEditing() {
  const HRESULT hr = editSession_.Stop(VARIANT_FALSE);
  editSession_.Release();
  return hr;
}
HRESULT SqliteAttributedRelationshipClass::FlushEdits() { return editSession_ ? S_OK : S_FALSE; }
HRESULT SqliteAttributedRelationshipClass::FlushEditsInOperation() { return FlushEdits(); }
HRESULT SqliteAttributedRelationshipClass::StartEditOperation() { return editSession_.BeginOperation(); }
HRESULT SqliteAttributedRelationshipClass::StopEditOperation() { return editSession_.CompleteOperation(); }
HRESULT SqliteAttributedRelationshipClass::AbortEditOperation() { return editSession_.CancelOperation(); }
HRESULT SqliteAttributedRelationshipClass::HasUndos(VARIANT_BOOL* has) { return editSession_.HasUndos(has); }
HRESULT SqliteAttributedRelationshipClass::HasRedos(VARIANT_BOOL* has) { return editSession_.HasRedos(has); }
HRESULT SqliteAttributedRelationshipClass::Undo() { return editSession_.Undo(); }
HRESULT SqliteAttributedRelationshipClass::Redo() { return editSession_.Redo(); }
HRESULT SqliteAttributedRelationshipClass::DisableUndoRedo() { return editSession_.SuspendHistory(); }
HRESULT SqliteAttributedRelationshipClass::EnableUndoRedo() { return editSession_.ResumeHistory(); }
