// StoredAttributedRelationshipClass.
#include "common/stored_attributed_relationship_class.h"

#include <vector>

#include "classes/class_id_hand_out.h"
#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "com/out_of_memory_guard.h"
#include "com/typed_array.h"
#include "datasets/dataset_array_enumerator.h"
#include "dictionary/dataset_removal.h"
#include "dictionary/object_class_records.h"
#include "editing/edit_session_delta.h"
#include "common/stored_object_class.h"
#include "common/stored_relationship_classes.h"
#include "interfaces/filters.h"
#include "interfaces/provider.h"
#include "interfaces/tables.h"
#include "interfaces/selections.h"
#include "schema/fields_by_name.h"
#include "schema/sql_text.h"
#include "ole/error_info.h"
#include "ole/hand_out.h"
#include "wendle/hand_out.h"
#include "wendle/variant.h"
#include "workspace/exclusive_schema_lock.h"

namespace {

// A new nullable field `name` of the type and length of the field `keyName` of `table` (an
// object-ID field gives an integer one), appended to `fields`. S_OK; E_FAIL; the field's failure.
HRESULT AddForeignKeyField(IFieldListEdit* fields, IRowTable* table, BSTR keyName, BSTR name) {
  LONG position = -1;
  InterfacePtr<IFieldList> tableFields;
  InterfacePtr<IFieldDefinition> key;
  LONG type = -1;
  LONG length = 0;
  // A null table, an unknown field name or a field that cannot be read ends in E_FAIL before a
  // field is made, so `fields` stays as it was.
  if (!table || FAILED(table->FindField(keyName, &position)) || position < 0 ||
      FAILED(table->Fields(tableFields.Reset())) || FAILED(tableFields->FieldAt(position, key.Reset())) || !key ||
      FAILED(key->Type(&type)) || FAILED(key->Length(&length)))
    return E_FAIL;
  InterfacePtr<IFieldDefinitionEdit> field;
  HRESULT hr = field.CreateInstance(CLSID_Field, nullptr, CLSCTX_INPROC_SERVER);
  if (SUCCEEDED(hr)) hr = field->SetName(name);
  // The new column holds object IDs of the other table and does not number its own rows; OBJECTID
  // does that in the relationship table. An object-ID key therefore becomes an integer, while a
  // string key stays a string.
  if (SUCCEEDED(hr)) hr = field->SetType(type == kFieldTypeOID ? kFieldTypeInteger : type);
  // The length is handed on only for a string key, and only when it is positive. For other types
  // the new field keeps the length it already has.
  if (SUCCEEDED(hr) && length > 0 && type == kFieldTypeString) hr = field->SetLength(length);
  // CreateRowDirect inserts a row before its keys are known, so the key columns have to accept a
  // row that has no value for them yet.
  if (SUCCEEDED(hr)) hr = field->SetIsNullable(VARIANT_TRUE);
  return FAILED(hr) ? hr : fields->AddField(field.Get());
}

// A new object set holding `row` alone, for the set deletions. S_OK; E_POINTER; the set's failure.
HRESULT SetOfOne(IStoredRow* row, InterfacePtr<IObjectSet>& set) {
  if (!row) return E_POINTER;
  HRESULT hr = set.CreateInstance(CLSID_ObjectSet, nullptr, CLSCTX_INPROC_SERVER);
  return FAILED(hr) ? hr : set->Add(row);
}

// The lock on the class's table through the workspace's `locks`, on the name the class has at each
// change: a rename moves the lock to the new name (RenameCachedDataset) before it is given back.
struct CurrentNameLock {
  // Both members are borrowed, so an instance must not outlive the lock interface or the BString
  // it was made from. Because `name` is a reference, a call builds its NameSchemaLock on the text
  // the name holds at that moment.
  IClassSchemaLocks* locks;
  const BString& name;
  void NoteChange() const noexcept { NameSchemaLock{locks, name}.NoteChange(); }
  HRESULT Change(LONG mode) const { return NameSchemaLock{locks, name}.Change(mode); }
  HRESULT List(IEnumSchemaLockInfo** list) const { return NameSchemaLock{locks, name}.List(list); }
};

}  // namespace

// Builds the field list in the order OBJECTID, origin key, destination key and has the workspace
// create the table from it. A step runs only while `hr` is a success, so the first failure is the
// one returned. The new table's interface is released here; the caller learns only whether the
// creation succeeded.
HRESULT StoredAttributedRelationshipClass::CreateRelationshipTable(IWorkspace* workspace, BSTR name,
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
  // A missing interface sets `hr` only when nothing failed earlier, so it cannot hide the real
  // cause.
  if (SUCCEEDED(hr) && !list) hr = E_NOINTERFACE;
  auto tables = InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(workspace);
  if (SUCCEEDED(hr) && !tables) hr = E_NOINTERFACE;
  InterfacePtr<IRowTable> table;
  return FAILED(hr) ? hr : tables->CreateTable(name, list.Get(), nullptr, nullptr, nullptr, table.Reset());
}

StoredAttributedRelationshipClass::StoredAttributedRelationshipClass(IRowTable* table, BSTR name) noexcept
    : tableReference_(table), name_(name) {}

// Undoes what the class registered with its workspace: its place in the cache of relationship
// classes and its shared lock. Both go by name_, so name_ has to be the current name up to the
// end.
StoredAttributedRelationshipClass::~StoredAttributedRelationshipClass() {
  InterfacePtr<IWorkspace> workspace;
  Workspace(workspace.Reset());
  auto cache = InterfacePtr<IWorkspaceObjectCache>::ConstructQuery(workspace);
  InterfacePtr<IUnknown> cached;
  // The entry is removed only when it is this very object. Another object may be cached under the
  // same name by now, and that one has to stay.
  if (cache && cache->FindCachedRelationshipClass(name_, cached.Reset()) == S_OK &&
      cached.EqualIdentity(Identity()))
    cache->RemoveCachedRelationshipClass(name_);
  auto locks = InterfacePtr<IClassSchemaLocks>::ConstructQuery(workspace);
  // Only a lock that HoldTableLock really obtained is given back; otherwise a lock this object
  // never held would be released.
  if (holdsTableLock_ && locks) locks->ReleaseSchemaLock(name_);
}

// Gives null when the workspace cannot be reached or offers no schema locks. Code that calls
// through the pointer in this class tests it first.
InterfacePtr<IClassSchemaLocks> StoredAttributedRelationshipClass::SchemaLocks() noexcept {
  InterfacePtr<IWorkspace> workspace;
  return SUCCEEDED(Workspace(workspace.Reset())) ? InterfacePtr<IClassSchemaLocks>::ConstructQuery(workspace)
                                                 : InterfacePtr<IClassSchemaLocks>();
}

// Failing to get the shared lock is no error for the class: the flag stays false, and the
// destructor and RenameCachedDataset then leave the lock alone. The error information is cleared
// so that a later caller does not read it as the reason for some other failure.
void StoredAttributedRelationshipClass::HoldTableLock() noexcept {
  const auto locks = SchemaLocks();
  holdsTableLock_ = locks && SUCCEEDED(locks->AcquireSchemaLock(name_, kSchemaLockShared));
  if (!holdsTableLock_) SetErrorInfo(0, nullptr);
}

HRESULT StoredAttributedRelationshipClass::Delete() {
  // The local pointer keeps the lock interface alive during the call, since NameSchemaLock is
  // given the bare pointer. The same holds in Rename.
  const auto locks = SchemaLocks();
  return DeleteUnderExclusiveSchemaLock(NameSchemaLock(locks.Get(), name_), name_,
                                        [this] { return RelationshipClassBase::Delete(); });
}

HRESULT StoredAttributedRelationshipClass::Rename(BSTR newName) {
  const auto locks = SchemaLocks();
  // A NameSchemaLock made once, as in Delete, would not do here: name_ can change inside the call,
  // and the lock has to be changed back under the name it then has. CurrentNameLock reads name_
  // again at each use.
  return RenameUnderExclusiveSchemaLock(CurrentNameLock{locks.Get(), name_}, name_,
                                        [&] { return RelationshipClassBase::Rename(newName); });
}

HRESULT StoredAttributedRelationshipClass::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = FindAttributedClassInterface(iid);
  // FindAttributedClassInterface is asked first, and the tests from here on run only while no
  // interface has been found. The casts matter: with several base interfaces each has its own
  // address inside the object, and a pointer to the wrong one would call through the wrong method
  // table.
  if (!*out && iid == IID_IObjectClassSchema) *out = static_cast<IObjectClassSchema*>(this);
  if (!*out && iid == IID_IClassRowWriter) *out = static_cast<IClassRowWriter*>(this);
  if (!*out && iid == IID_IClassRowIO) *out = static_cast<IClassRowIO*>(this);
  if (!*out && iid == IID_IEditSessionSink) *out = static_cast<IEditSessionSink*>(this);
  if (!*out && iid == IID_IEditSessionAbandon) *out = static_cast<IEditSessionAbandon*>(this);
  if (!*out && iid == IID_IEditSessionSave) *out = static_cast<IEditSessionSave*>(this);
  if (!*out) return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

// When the count grows, the hold on the workspace is looked at again only while it is weak;
// Release does so whenever references remain. SessionReferences goes along with the count so that
// the edit session's own reference can be told from those of outside users.
ULONG StoredAttributedRelationshipClass::AddRef() {
  const LONG count = ++references_;
  if (WorkspaceHeldWeakly()) HoldWorkspaceAsNeeded(count, SessionReferences());
  return ULONG(count);
}

// The count is set back to 1 before the deletion because of the reference the destructor takes on
// this object. From 1 it goes to 2 and back to 1; from 0 it would come back to 0 and start a
// second deletion. `count` is a local, so it can still be returned when the object is gone.
ULONG StoredAttributedRelationshipClass::Release() {
  const LONG count = --references_;
  if (count > 0) HoldWorkspaceAsNeeded(count, SessionReferences());
  if (count == 0) {
    references_ = 1;  // the destructor's look-up in the cache takes and drops a reference
    delete this;
  }
  return ULONG(count);
}

// An open session holds one reference to the class, which was handed to it in StartEditing.
// Without a session there is none to allow for.
LONG StoredAttributedRelationshipClass::SessionReferences() const noexcept { return editSession_ ? 1 : 0; }

// Looks at the hold on the workspace again with an unchanged reference count, for changes that
// pass through neither AddRef nor Release.
void StoredAttributedRelationshipClass::ListHoldsChanged() noexcept {
  HoldWorkspaceAsNeeded(references_, SessionReferences());
}

// The session's delta class, when there is one, is switched together with the storage. If it kept
// a strong hold by itself, the workspace would stay alive although this class had let go.
void StoredAttributedRelationshipClass::HoldWorkspace(bool strongly) noexcept {
  HoldStorageWorkspace(strongly);
  if (StoredObjectClass* delta = StoredObjectClass::DeltaClassOf(editSession_.Get()))
    delta->HoldStoredWorkspace(strongly);
}

// IDataset, IDeletableDataset and the name.

HRESULT StoredAttributedRelationshipClass::Name(BSTR* name) { return HandOutText(static_cast<BSTR>(name_), name); }
HRESULT StoredAttributedRelationshipClass::Category(BSTR* category) {
  return HandOutText(kRelationshipClassCategory, category);
}
HRESULT StoredAttributedRelationshipClass::Workspace(IWorkspace** workspace) {
  if (!workspace) return E_POINTER;
  *workspace = nullptr;
  // The class keeps no workspace pointer of its own here but asks its storage table. On failure
  // the caller's pointer is null unless the table wrote to it, and the destructor goes on without
  // looking at the result.
  auto dataset = InterfacePtr<IDataset>::ConstructQuery(Storage());
  return dataset ? dataset->Workspace(workspace) : E_NOINTERFACE;
}

// Deletes the class records first and the table after them, and marks the class invalid only when
// nothing failed. A failure on the way leaves valid_ as it was, so the deletion can be tried
// again.
HRESULT StoredAttributedRelationshipClass::DropDataset() {
  InterfacePtr<IWorkspace> workspace;
  auto cache = SUCCEEDED(Workspace(workspace.Reset())) ? InterfacePtr<IWorkspaceObjectCache>::ConstructQuery(workspace)
                                                       : InterfacePtr<IWorkspaceObjectCache>();
  if (!cache) return E_FAIL;
  // A table already gone (its creation rolled back) leaves nothing to drop. The table was made as a
  // registered class (CreateRelationshipTable): its class records go with it.
  HRESULT hr = StorageExists();
  // Only S_OK means that the table is there. Another success code skips both deletions, still
  // clears valid_ and is returned as S_OK, while a failure of the test itself goes to the caller.
  if (hr == S_OK) {
    LONG tableClassId = -1;
    hr = PurgeObjectClass(workspace.Get(), name_, &tableClassId, false);
    if (SUCCEEDED(hr)) hr = cache->DropClassTable(name_);
  }
  if (SUCCEEDED(hr)) valid_ = false;
  return FAILED(hr) ? hr : S_OK;
}

HRESULT StoredAttributedRelationshipClass::DiscardCachedRows() { return S_OK; }

// Renames in three steps: the storage, the class record, then the workspace's own entry. When a
// step fails, the finished ones are undone in reverse order with the names swapped. The results of
// the undoing are not looked at; the caller gets the failure that started it.
HRESULT StoredAttributedRelationshipClass::RenameCachedDataset(BSTR oldName, BSTR newName) {
  HRESULT hr = RenameStorage(oldName, newName);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = RenameTableRecord(oldName, newName))) {
    RenameStorage(newName, oldName);
    return hr;
  }
  if (FAILED(hr = RenameInWorkspace(oldName, newName))) {
    // The record is found by name, so taking it back looks for newName, the name the record was
    // given a moment ago.
    RenameTableRecord(newName, oldName);
    RenameStorage(newName, oldName);
    return hr;
  }
  // The lock on the table's name moves with it.
  const auto locks = SchemaLocks();
  // Only a lock that is held has to move. This comes last, when no step is left that could send
  // the table back to its old name.
  if (holdsTableLock_ && locks) locks->NotifyRename(oldName, newName);
  return hr;
}

HRESULT StoredAttributedRelationshipClass::RenameTableRecord(BSTR oldName, BSTR newName) {
  InterfacePtr<IWorkspace> workspace;
  HRESULT hr = Workspace(workspace.Reset());
  auto rules = InterfacePtr<ISqlNameRules>::ConstructQuery(workspace);
  if (SUCCEEDED(hr) && !rules) hr = E_NOINTERFACE;
  LONG classId = -1;
  if (SUCCEEDED(hr)) hr = FindObjectClassID(workspace.Get(), oldName, &classId, nullptr);
  // A table without a class record has nothing to rename, and that counts as success. Only a
  // failed look-up stops the caller's rename.
  if (hr != S_OK) return FAILED(hr) ? hr : S_OK;
  BString database, owner, table;
  // The record is given the table part alone. The database and owner parts are split off and not
  // used further.
  if (FAILED(hr = rules->SplitQualifiedName(newName, &database, &owner, &table))) return hr;
  return RenameObjectClassRecord(workspace.Get(), table, classId);
}

// Copying the text can run out of memory, and the guard turns that into a failure code. During
// Rename a CurrentNameLock refers to name_, so from here on it works on the new name.
HRESULT StoredAttributedRelationshipClass::SetName(BSTR name) {
  return GuardOutOfMemory(IID_IDataset, [&] {
    name_ = BString(name);
    return S_OK;
  });
}

HRESULT StoredAttributedRelationshipClass::SetRelationshipRowClass(CLSID rowClass) {
  rowClass_ = rowClass;
  return S_OK;
}

HRESULT StoredAttributedRelationshipClass::BeforeVersionCheck() { return S_OK; }

HRESULT StoredAttributedRelationshipClass::AfterVersionCheck(VARIANT_BOOL) { return S_OK; }

// IRowTable.

HRESULT StoredAttributedRelationshipClass::FindField(BSTR name, LONG* position) {
  return Storage()->FindField(name, position);
}
HRESULT StoredAttributedRelationshipClass::Fields(IFieldList** fields) { return Storage()->Fields(fields); }
HRESULT StoredAttributedRelationshipClass::Indexes(IIndexList** indexes) { return Storage()->Indexes(indexes); }
HRESULT StoredAttributedRelationshipClass::AddField(IFieldDefinition* field) {
  // The change is noted before the table is touched, so one that fails halfway has been noted as
  // well. DeleteField, AddIndex and DeleteIndex keep the same order.
  NoteSchemaChange();
  return Storage()->AddField(field);
}
HRESULT StoredAttributedRelationshipClass::DeleteField(IFieldDefinition* field) {
  NoteSchemaChange();
  return Storage()->DeleteField(field);
}
HRESULT StoredAttributedRelationshipClass::AddIndex(IIndexDefinition* index) {
  NoteSchemaChange();
  return Storage()->AddIndex(index);
}
HRESULT StoredAttributedRelationshipClass::DeleteIndex(IIndexDefinition* index) {
  NoteSchemaChange();
  return Storage()->DeleteIndex(index);
}

// ---- What a rolled-back transaction takes back.

void StoredAttributedRelationshipClass::ReadStoredFormAgain(BSTR renamedFrom, BSTR name) noexcept {
  // Takes the table's definition from the database again and, if a rename was taken back, moves
  // the lock as well. The method returns nothing, so it cannot report a failure; it falls back on
  // what the class already had.
  std::shared_ptr<const TableDefinition> definition;
  if (SUCCEEDED(ReadStoredTable(name, &definition))) TakeStoredTableDefinition(std::move(definition));
  SetErrorInfo(0, nullptr);  // a table that cannot be read keeps the definition the class had
  // A null renamedFrom means that there is no name to move the lock from. The lock interface is
  // fetched only when there is such a name and a lock is held.
  const auto locks = renamedFrom && holdsTableLock_ ? SchemaLocks() : InterfacePtr<IClassSchemaLocks>();
  if (locks) locks->NotifyRename(renamedFrom, name);  // its answer is not looked at
}
HRESULT StoredAttributedRelationshipClass::HasOID(VARIANT_BOOL* has) { return Storage()->HasOID(has); }
HRESULT StoredAttributedRelationshipClass::OIDFieldName(BSTR* name) { return Storage()->OIDFieldName(name); }
HRESULT StoredAttributedRelationshipClass::ClassID(IUID** classId) { return HandOutClassId(rowClass_, classId); }
HRESULT StoredAttributedRelationshipClass::ExtensionClassID(IUID** classId) {
  return Storage()->ExtensionClassID(classId);
}
HRESULT StoredAttributedRelationshipClass::Extension(IUnknown** extension) { return Storage()->Extension(extension); }
HRESULT StoredAttributedRelationshipClass::ExtensionProperties(IPropertyCollection** properties) {
  return Storage()->ExtensionProperties(properties);
}

// Looks the ID up by the current name at each call and keeps no copy. A look-up that ends with a
// success code other than S_OK is still reported as S_OK, so a caller has to look at the ID as
// well as at the result. The dataset ID is asked for but not used.
HRESULT StoredAttributedRelationshipClass::ObjectClassID(LONG* classId) {
  if (!classId) return E_POINTER;
  *classId = -1;
  InterfacePtr<IWorkspace> workspace;
  BString name;
  HRESULT hr = Workspace(workspace.Reset());
  if (SUCCEEDED(hr)) hr = Name(&name);
  LONG datasetId = -1;
  if (SUCCEEDED(hr)) hr = FindObjectClassID(workspace.Get(), name, classId, &datasetId);
  return FAILED(hr) ? hr : S_OK;
}

HRESULT StoredAttributedRelationshipClass::RelationshipClasses(LONG, IRelationshipClassEnumerator** enumerator) {
  return DatasetArrayEnumerator::Create(nullptr, nullptr, enumerator);
}

HRESULT StoredAttributedRelationshipClass::AliasName(BSTR* name) { return Name(name); }

// In a session the row is made by the edited view; outside one, CreateRowDirect makes it in the
// stored table, provided writing is allowed. Either way the row is marked as new before it is
// handed out, and `*row` stays null unless every step succeeded.
HRESULT StoredAttributedRelationshipClass::CreateRow(IStoredRow** row) {
  if (!row) return E_POINTER;
  *row = nullptr;
  auto view = EditedView();
  if (!view) return WhenWritable([&] { return CreateRowDirect(row); });
  InterfacePtr<IStoredRow> made;
  HRESULT hr = view->CreateRow(made.Reset());
  auto setup = InterfacePtr<IRowSetup>::ConstructQuery(made);
  if (SUCCEEDED(hr) && !setup) hr = E_NOINTERFACE;
  if (SUCCEEDED(hr)) hr = setup->SetNewRow(VARIANT_TRUE);
  if (SUCCEEDED(hr)) *row = made.Detach();
  return hr;
}

HRESULT StoredAttributedRelationshipClass::CreateRowDirect(IStoredRow** row) {
  if (!row) return E_POINTER;
  *row = nullptr;
  return GuardOutOfMemory(IID_IRowTable, [&]() -> HRESULT {
    // One empty value for each stored field: the row is inserted without content to get its object
    // ID, and the caller fills it and stores it later.
    const std::vector<Variant> defaults(StoredFieldCount());
    LONG oid = -1;
    HRESULT hr = InsertStoredCells(defaults, &oid, IID_IRowTable);
    InterfacePtr<IStoredRow> made;
    // The row object is read back through the storage table under the new ID, so it is of the same
    // kind as one from GetRow.
    if (SUCCEEDED(hr)) hr = Storage()->GetRow(oid, made.Reset());
    auto setup = InterfacePtr<IRowSetup>::ConstructQuery(made);
    if (SUCCEEDED(hr) && !setup) hr = E_NOINTERFACE;
    if (SUCCEEDED(hr)) hr = setup->SetNewRow(VARIANT_TRUE);
    if (FAILED(hr)) {
      // An ID of zero or more shows that the insertion took place. The row is then removed again,
      // because the caller gets no object through which to reach it. The first failure is
      // returned, whatever this deletion answers.
      if (oid >= 0) DeleteStoredRows(std::span(&oid, 1), IID_IRowTable);
      return hr;
    }
    *row = made.Detach();
    return S_OK;
  });
}

HRESULT StoredAttributedRelationshipClass::GetRow(LONG oid, IStoredRow** row) {
  auto view = EditedView();
  return view ? view->GetRow(oid, row) : Storage()->GetRow(oid, row);
}
HRESULT StoredAttributedRelationshipClass::GetRows(VARIANT oids, VARIANT_BOOL recycling, IRowCursor** cursor) {
  // In a session the rows are found by a search over the edited view, so that unsaved changes
  // show. Otherwise the storage table looks them up itself.
  return editSession_ ? EditedRowsById(oids, recycling, cursor) : Storage()->GetRows(oids, recycling, cursor);
}
HRESULT StoredAttributedRelationshipClass::CreateRowBuffer(IRowValues** buffer) {
  return CreateStoredRowBuffer(buffer);
}
// Outside a session the storage table does the whole update. In a session the rows are changed one
// by one through an update cursor of the edited view, so the changes become edits of the session
// and do not go straight into the stored table.
HRESULT StoredAttributedRelationshipClass::UpdateSearchedRows(IRowFilter* filter, IRowValues* buffer) {
  if (!editSession_) return WhenWritable([&] { return Storage()->UpdateSearchedRows(filter, buffer); });
  if (!buffer) return E_POINTER;
  InterfacePtr<IRowCursor> cursor;
  const HRESULT hr = Update(filter, VARIANT_TRUE, cursor.Reset());
  if (FAILED(hr)) return hr;
  return GuardOutOfMemory(IID_IRowTable, [&] { return WriteToEachRow(cursor.Get(), buffer, IID_IRowTable); });
}
HRESULT StoredAttributedRelationshipClass::DeleteSearchedRows(IRowFilter* filter) {
  if (!editSession_) return WhenWritable([&] { return Storage()->DeleteSearchedRows(filter); });
  InterfacePtr<IRowCursor> cursor;
  // A recycling cursor is enough, because a row is deleted before the next one is read and none is
  // kept.
  HRESULT hr = Update(filter, VARIANT_TRUE, cursor.Reset());
  InterfacePtr<IStoredRow> row;
  while (SUCCEEDED(hr) && (hr = cursor->NextRow(row.Reset())) == S_OK && row) hr = cursor->DeleteRow();
  // The end of the rows arrives as a success code other than S_OK, which callers should not see;
  // only a failure is passed on.
  return FAILED(hr) ? hr : S_OK;
}
HRESULT StoredAttributedRelationshipClass::RowCount(IRowFilter* filter, LONG* count) {
  if (!count) return E_POINTER;
  *count = 0;
  if (!editSession_) return Storage()->RowCount(filter, count);
  // The edited view keeps no count: its rows are counted as a search finds them.
  InterfacePtr<IRowCursor> cursor;
  HRESULT hr = Search(filter, VARIANT_TRUE, cursor.Reset());
  InterfacePtr<IStoredRow> row;
  while (SUCCEEDED(hr) && (hr = cursor->NextRow(row.Reset())) == S_OK && row) ++*count;
  // A count broken off by a failure is not handed out: if the cursor fails after seven rows, the
  // caller gets 0 and the failure, not 7.
  if (FAILED(hr)) *count = 0;
  return FAILED(hr) ? hr : S_OK;
}
HRESULT StoredAttributedRelationshipClass::Search(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) {
  auto view = EditedView();
  return view ? view->Search(filter, recycling, cursor) : Storage()->Search(filter, recycling, cursor);
}
HRESULT StoredAttributedRelationshipClass::Update(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) {
  // The pointer is cleared here because WhenWritable can refuse the call before the storage table
  // has seen it. Insert does the same.
  if (!cursor) return E_POINTER;
  *cursor = nullptr;
  auto view = EditedView();
  return view ? view->Update(filter, recycling, cursor)
              : WhenWritable([&] { return Storage()->Update(filter, recycling, cursor); });
}
HRESULT StoredAttributedRelationshipClass::Insert(VARIANT_BOOL useBuffering, IRowCursor** cursor) {
  if (!cursor) return E_POINTER;
  *cursor = nullptr;
  auto view = EditedView();
  return view ? view->Insert(useBuffering, cursor)
              : WhenWritable([&] { return Storage()->Insert(useBuffering, cursor); });
}
HRESULT StoredAttributedRelationshipClass::Select(IRowFilter* filter, LONG selectionType, LONG option,
                                                  IWorkspace* workspace, IObjectIdSelection** selection) {
  if (!selection) return E_POINTER;
  *selection = nullptr;
  InterfacePtr<IObjectIdSelection> made;
  InterfacePtr<ISelectionSetControl> setup;
  // The selection is given this class and not its storage table, so it works through the class's
  // own methods and with them on the edited view. Failures of the three steps are reported alike
  // as E_FAIL, and the half-made selection is released.
  if (FAILED(made.CreateInstance(CLSID_Selection, nullptr, CLSCTX_INPROC_SERVER)) || FAILED(setup.QueryFrom(made)) ||
      FAILED(setup->InitFromFilter(static_cast<IRowTable*>(this), filter, selectionType, option, workspace)))
    return E_FAIL;
  *selection = made.Detach();
  return S_OK;
}

// Writes and deletions.

template <class Each>
HRESULT StoredAttributedRelationshipClass::ForEachRow(IObjectSet* rows, Each&& each) {
  if (!rows) return E_POINTER;
  // The set keeps its own reading position, so it is sent back to the start first. Without this a
  // set that had been read before would give only its remaining members, or none.
  if (FAILED(rows->Reset())) return E_FAIL;
  InterfacePtr<IUnknown> member;
  HRESULT hr;
  while ((hr = rows->Next(member.Reset())) == S_OK && member) {
    auto row = InterfacePtr<IStoredRow>::ConstructQuery(member);
    // A member that is not a stored row is passed over without an error. The first failure from
    // `each` ends the walk and is returned, so the rows after it are not visited.
    if (row && FAILED(hr = each(row.Get()))) return hr;
  }
  return FAILED(hr) ? hr : S_OK;
}

// With a session the deletion goes to the session's set operations, and without one to
// DeleteRowsDirect. The row objects are marked deleted in a second walk, after the transaction has
// succeeded, so a failed deletion does not leave rows that claim to be gone.
HRESULT StoredAttributedRelationshipClass::DeleteRows(IObjectSet* rows) {
  auto sets = InterfacePtr<IClassSetOperations>::ConstructQuery(editSession_.Get());
  if (!sets) return WhenWritable([&] { return DeleteRowsDirect(rows); });
  if (HRESULT hr = InOneTransaction([&] { return sets->NotifiedDeleteSet(rows); }); FAILED(hr)) return hr;
  return ForEachRow(rows, [](IStoredRow* row) {
    if (auto storage = InterfacePtr<IRowStorage>::ConstructQuery(row)) storage->MarkDeleted();
    return S_OK;
  });
}

HRESULT StoredAttributedRelationshipClass::DeleteRowsDirect(IObjectSet* rows) {
  return GuardOutOfMemory(IID_IClassSetOperations, [&]() -> HRESULT {
    // IDs and row storages are gathered before anything is deleted. A row that cannot give its ID,
    // or a lack of memory for the lists, then stops the call while the table is still untouched.
    std::vector<LONG> ids;
    std::vector<InterfacePtr<IRowStorage>> storages;
    HRESULT hr = ForEachRow(rows, [&](IStoredRow* row) -> HRESULT {
      LONG oid = -1;
      if (HRESULT read = row->OID(&oid); FAILED(read)) return read;
      ids.push_back(oid);
      storages.push_back(InterfacePtr<IRowStorage>::ConstructQuery(row));
      return S_OK;
    });
    if (SUCCEEDED(hr)) hr = InOneTransaction([&] { return DeleteStoredRows(ids, IID_IClassSetOperations); });
    if (FAILED(hr)) return hr;
    // An entry is null when its row does not offer IRowStorage. Such a row is deleted from the
    // table like the others but cannot be marked.
    for (const auto& storage : storages)
      if (storage) storage->MarkDeleted();
    return S_OK;
  });
}

HRESULT StoredAttributedRelationshipClass::InSessionUnit(const std::function<HRESULT()>& write) {
  return editSession_.InUnit(write);
}

HRESULT StoredAttributedRelationshipClass::DeleteObjectsOneByOne(IObjectSet* objects) { return DeleteRows(objects); }
HRESULT StoredAttributedRelationshipClass::DeleteSetWithParts(IObjectSet* objects) { return DeleteRows(objects); }
HRESULT StoredAttributedRelationshipClass::MoveSet(IObjectSet*, IImportedGeometry*) { return E_NOTIMPL; }
HRESULT StoredAttributedRelationshipClass::RotateSet(IObjectSet*, IPointCoords*, double) { return E_NOTIMPL; }
HRESULT StoredAttributedRelationshipClass::StoreSetWithMessages(IObjectSet* objects) { return WriteSet(objects); }
HRESULT StoredAttributedRelationshipClass::NotifiedStoreRow(IStoredRow* row) { return WriteRow(row); }
HRESULT StoredAttributedRelationshipClass::NotifiedStoreSet(IObjectSet* rows) { return WriteSet(rows); }
HRESULT StoredAttributedRelationshipClass::NotifiedDeleteRow(IStoredRow* row) { return WriteDeleteRow(row); }
HRESULT StoredAttributedRelationshipClass::NotifiedDeleteSet(IObjectSet* rows) { return DeleteRows(rows); }
// The comma expression clears the caller's pointer before E_NOTIMPL is returned, so no stale
// cursor is left behind; a null pointer gives E_POINTER.
HRESULT StoredAttributedRelationshipClass::NotifiedUpdateCursor(IRowFilter*, VARIANT_BOOL, IRowCursor** cursor) {
  return cursor ? (*cursor = nullptr, E_NOTIMPL) : E_POINTER;
}
HRESULT StoredAttributedRelationshipClass::NotifiedInsertCursor(VARIANT_BOOL, IRowCursor** cursor) {
  return cursor ? (*cursor = nullptr, E_NOTIMPL) : E_POINTER;
}

HRESULT StoredAttributedRelationshipClass::WriteRow(IStoredRow* row) {
  if (!row) return E_POINTER;
  // The interface comes from the session's object and not from this class. NotifiedStoreRow of
  // this class calls WriteRow, so asking itself here would go round without end. The pointer is
  // null without a session, and the row is then written directly.
  auto sets = InterfacePtr<IClassSetOperations>::ConstructQuery(editSession_.Get());
  return sets ? sets->NotifiedStoreRow(row) : WhenWritable([&] { return WriteRowDirect(row); });
}

HRESULT StoredAttributedRelationshipClass::WriteRowDirect(IStoredRow* row) {
  if (!row) return E_POINTER;
  return GuardOutOfMemory(IID_IClassRowWriter, [&]() -> HRESULT {
    LONG oid = -1;
    BString oidField;
    LONG oidPosition = -1;
    InterfacePtr<IFieldList> fields;
    if (HRESULT hr = row->OID(&oid); FAILED(hr)) return hr;
    // The fields are read from the table as it is now, which gives the positions that the stored
    // cells are written by.
    if (FAILED(OIDFieldName(&oidField)) || FAILED(FindField(oidField, &oidPosition)) || FAILED(Fields(fields.Reset())))
      return E_FAIL;
    // The row may have been made before a field of the table was added or deleted: its values go by
    // their fields' names.
    std::vector<Variant> cells;
    std::vector<LONG> columns;
    const HRESULT hr = FieldsByName().Read(row, nullptr, fields.Get(), IID_IClassRowWriter, &cells, &columns);
    if (FAILED(hr)) return hr;
    // The object ID says which row to update and must not be written as a value. With columns 0,
    // 1, 2 and the ID at 0, the columns 1 and 2 remain. `cells` is passed on uncut.
    std::erase(columns, oidPosition);
    return UpdateStoredCells(oid, columns, cells, IID_IClassRowWriter);
  });
}

// One transaction spans the set on both roads, so a failing row does not leave the rows before it
// stored. In a session the rows go through WriteRow one at a time; otherwise StoreSetDirect opens
// the transaction itself.
HRESULT StoredAttributedRelationshipClass::WriteSet(IObjectSet* rows) {
  if (InterfacePtr<IClassSetOperations>::ConstructQuery(editSession_.Get()))
    return InOneTransaction([&] { return ForEachRow(rows, [this](IStoredRow* row) { return WriteRow(row); }); });
  return WhenWritable([&] { return StoreSetDirect(rows); });
}

// Wraps the row in a set of its own, so that single rows and sets are deleted and marked by the
// same code. A null row ends in E_POINTER from SetOfOne.
HRESULT StoredAttributedRelationshipClass::WriteDeleteRow(IStoredRow* row) {
  InterfacePtr<IObjectSet> set;
  const HRESULT hr = SetOfOne(row, set);
  return FAILED(hr) ? hr : DeleteRows(set.Get());
}

HRESULT StoredAttributedRelationshipClass::WriteDeleteSet(IObjectSet* rows) { return DeleteRows(rows); }
HRESULT StoredAttributedRelationshipClass::WriteUpdateCursor(IRowFilter* filter, VARIANT_BOOL recycling,
                                                             IRowCursor** cursor) {
  return Update(filter, recycling, cursor);
}
HRESULT StoredAttributedRelationshipClass::WriteInsertCursor(VARIANT_BOOL useBuffering, IRowCursor** cursor) {
  return Insert(useBuffering, cursor);
}

// IClassRowIO: the stored table's roads.

HRESULT StoredAttributedRelationshipClass::DerivedClassReference(IUnknown** reference) {
  // The caller gets a reference of its own: the temporary pointer takes one and Detach hands it
  // over, while derivedReference_ keeps the class's. The result is null when no reference was set.
  if (!reference) return E_POINTER;
  *reference = InterfacePtr<IUnknown>(derivedReference_).Detach();
  return S_OK;
}
HRESULT StoredAttributedRelationshipClass::SetDerivedClassReference(IUnknown* reference) {
  derivedReference_.Assign(reference);
  return S_OK;
}
// From here to StorageInsert the calls go to the stored table whether or not a session is open,
// and without the WhenWritable test. They therefore do not show the edited view, unlike GetRow,
// Search and the other IRowTable methods.
HRESULT StoredAttributedRelationshipClass::GetRowDirect(LONG oid, IStoredRow** row) {
  return Storage()->GetRow(oid, row);
}
HRESULT StoredAttributedRelationshipClass::StoreRowDirect(IStoredRow* row) { return WriteRowDirect(row); }
HRESULT StoredAttributedRelationshipClass::StoreSetDirect(IObjectSet* rows) {
  return InOneTransaction([&] { return ForEachRow(rows, [this](IStoredRow* row) { return WriteRowDirect(row); }); });
}
// Uses the same set of one as WriteDeleteRow but goes on to DeleteRowsDirect, which does not ask
// for a session.
HRESULT StoredAttributedRelationshipClass::DeleteRowDirect(IStoredRow* row) {
  InterfacePtr<IObjectSet> set;
  const HRESULT hr = SetOfOne(row, set);
  return FAILED(hr) ? hr : DeleteRowsDirect(set.Get());
}
HRESULT StoredAttributedRelationshipClass::DeleteSetDirect(IObjectSet* rows) { return DeleteRowsDirect(rows); }
HRESULT StoredAttributedRelationshipClass::UpdateSearchedRowsDirect(IRowFilter* filter, IRowValues* buffer) {
  return Storage()->UpdateSearchedRows(filter, buffer);
}
HRESULT StoredAttributedRelationshipClass::DeleteSearchedRowsDirect(IRowFilter* filter) {
  return Storage()->DeleteSearchedRows(filter);
}
HRESULT StoredAttributedRelationshipClass::StorageRowCount(IRowFilter* filter, LONG* count) {
  return Storage()->RowCount(filter, count);
}
HRESULT StoredAttributedRelationshipClass::StorageSearch(IRowFilter* filter, VARIANT_BOOL recycling,
                                                         IRowCursor** cursor) {
  // When the derived reference is a query definition, the search runs through it. With no
  // reference, or one of another kind, the storage table is searched plainly.
  if (auto definition = InterfacePtr<IQueryDefinition>::ConstructQuery(derivedReference_))
    return SearchStorageThrough(definition.Get(), filter, recycling, cursor);
  return Storage()->Search(filter, recycling, cursor);
}
HRESULT StoredAttributedRelationshipClass::StorageUpdate(IRowFilter* filter, VARIANT_BOOL recycling,
                                                         IRowCursor** cursor) {
  return Storage()->Update(filter, recycling, cursor);
}
HRESULT StoredAttributedRelationshipClass::StorageInsert(VARIANT_BOOL useBuffering, IRowCursor** cursor) {
  return Storage()->Insert(useBuffering, cursor);
}

// IEditSessionSink: the class's edit session.

InterfacePtr<IRowTable> StoredAttributedRelationshipClass::EditedView() const noexcept {
  // Null without a session. The callers choose by this between the edited view and the stored
  // table, so a new reading or writing method has to ask here first or it will miss unsaved edits.
  return InterfacePtr<IRowTable>::ConstructQuery(editSession_.Get());
}

HRESULT StoredAttributedRelationshipClass::EditedRowsById(VARIANT oids, VARIANT_BOOL recycling, IRowCursor** cursor) {
  if (!cursor) return E_POINTER;
  *cursor = nullptr;
  // Only an array of 32-bit integers is taken, because the data is read as LONG values below.
  // Another element type would be read with the wrong size.
  if (FAILED(TypedArray::CheckType(oids, VT_I4))) return E_INVALIDARG;
  return GuardOutOfMemory(IID_IRowTable, [&]() -> HRESULT {
    TypedArray array(oids);
    // The IDs are copied, from the first element up to Data() + Count(), so that access to the
    // caller's array can end before the filter is built and the search runs.
    const std::vector<LONG> ids(static_cast<const LONG*>(array.Data()),
                                static_cast<const LONG*>(array.Data()) + array.Count());
    array.Unaccess();
    InterfacePtr<IRowFilter> filter;
    const HRESULT hr = IdListFilter(ids, filter.Reset());
    // The rows are chosen by a where clause, so they come in the order of the search and not in
    // that of the list. An ID given twice yields its row once, and an unknown ID yields nothing.
    return FAILED(hr) ? hr : Search(filter.Get(), recycling, cursor);
  });
}

// Makes a filter whose where clause picks the given object IDs. The field name is quoted by the
// rules that SqlNameQuoter finds for this dataset. Building the text allocates memory with no
// guard here, so a caller has to bring one, as EditedRowsById does. `*filter` is written only on
// success.
HRESULT StoredAttributedRelationshipClass::IdListFilter(std::span<const LONG> ids, IRowFilter** filter) {
  BString oidField;
  InterfacePtr<IRowFilter> made;
  HRESULT hr = OIDFieldName(&oidField);
  if (SUCCEEDED(hr)) hr = made.CreateInstance(CLSID_QueryFilter, nullptr, CLSCTX_INPROC_SERVER);
  if (SUCCEEDED(hr))
    hr = made->SetWhereClause(BString(
        ObjectIdListClause(SqlNameQuoter::ForDataset(Identity()).Identifier(TextOf(oidField).View()), ids, false)));
  if (SUCCEEDED(hr)) *filter = made.Detach();
  return hr;
}

HRESULT StoredAttributedRelationshipClass::IsBeingEdited(VARIANT_BOOL* edited) {
  return HandOutFlag(bool(editSession_), edited);
}

HRESULT StoredAttributedRelationshipClass::StartEditing(VARIANT_BOOL withUndoRedo) {
  // Starting twice is harmless: the running session goes on, and the second call's wish for undo
  // and redo is not looked at.
  if (editSession_) return S_OK;
  InterfacePtr<IWorkspace> workspace;
  const HRESULT hr = FAILED(Workspace(workspace.Reset()))
                         ? E_FAIL
                         : editSession_.Start(workspace.Get(), static_cast<IRowTable*>(this), withUndoRedo);
  // Out of a session its workspace may be running (a restart after a failed stop): writes wait.
  leftOut_ = FAILED(hr);
  return hr;
}

// A write is refused only when three things hold: the last start failed, this class has no
// session, and its workspace is being edited. After a failed start, writes are thus refused while
// the workspace's session runs and allowed once it has ended, although leftOut_ is still set. A
// workspace that cannot be reached does not block the write.
HRESULT StoredAttributedRelationshipClass::RefuseWriteOutsideSession() noexcept {
  if (!leftOut_ || editSession_) return S_OK;
  InterfacePtr<IWorkspace> workspace;
  if (FAILED(Workspace(workspace.Reset())) || !WorkspaceIsBeingEdited(workspace.Get())) return S_OK;
  return ReportError(kEditSessionRequired, &IID_IObjectClassSchema, name_);
}

HRESULT StoredAttributedRelationshipClass::StopEditing(VARIANT_BOOL save) { return editSession_.Stop(save); }

// The workspace is being freed: nobody is left to retry the discard, and a kept session would hold
// the class. What the discard could not remove stays in the file, as after a crash.
HRESULT StoredAttributedRelationshipClass::AbandonEditing() {
  // The result of the discard is kept so that the caller still learns of a failure; the session is
  // released in either case.
  const HRESULT hr = editSession_.Stop(VARIANT_FALSE);
  editSession_.Release();
  return hr;
}
HRESULT StoredAttributedRelationshipClass::WriteSavedEdits() { return editSession_.WriteSaved(); }

// S_FALSE tells the caller that there was no session to end, as opposed to S_OK for one that has
// been ended.
HRESULT StoredAttributedRelationshipClass::EndSavedSession() {
  if (!editSession_) return S_FALSE;
  editSession_.EndSaved();
  return S_OK;
}

// Nothing is written here. The answer only says whether the class has a session: S_OK with one,
// S_FALSE without.
HRESULT StoredAttributedRelationshipClass::FlushEdits() { return editSession_ ? S_OK : S_FALSE; }
HRESULT StoredAttributedRelationshipClass::FlushEditsInOperation() { return FlushEdits(); }
// The operation and history calls from here on go straight to editSession_. This class does not
// test for an open session first, so editSession_ decides how a call without one is answered.
HRESULT StoredAttributedRelationshipClass::StartEditOperation() { return editSession_.BeginOperation(); }
HRESULT StoredAttributedRelationshipClass::StopEditOperation() { return editSession_.CompleteOperation(); }
HRESULT StoredAttributedRelationshipClass::AbortEditOperation() { return editSession_.CancelOperation(); }
HRESULT StoredAttributedRelationshipClass::HasUndos(VARIANT_BOOL* has) { return editSession_.HasUndos(has); }
HRESULT StoredAttributedRelationshipClass::HasRedos(VARIANT_BOOL* has) { return editSession_.HasRedos(has); }
HRESULT StoredAttributedRelationshipClass::Undo() { return editSession_.Undo(); }
HRESULT StoredAttributedRelationshipClass::Redo() { return editSession_.Redo(); }
HRESULT StoredAttributedRelationshipClass::DisableUndoRedo() { return editSession_.SuspendHistory(); }
HRESULT StoredAttributedRelationshipClass::EnableUndoRedo() { return editSession_.ResumeHistory(); }
