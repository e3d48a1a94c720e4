// StoredAttributedRelationshipClass: what the providers' attributed and many-to-many relationship
// classes share, on the library's AttributedRelationshipClassBase. Such a class is at the same time
// its relationship table (a user table of the class's own name holding the two foreign-key fields
// and any attributes). The workspace opens it by name (IWorkspaceTableAccess::OpenRelationshipClass,
// stored_relationship_classes.h) and keeps it in its relationship-class cache while anyone holds it,
// so a class opened twice is one object; its table opened by name (OpenTable, OpenClassByName, the
// table's name object) is the class too (OpenRelationshipTable). The provider derives its class from it
// (SqliteAttributedRelationshipClass, PgAttributedRelationshipClass) over its own table object and
// fills what is about its database: the writes of stored cells by object ID, the class's row
// buffers, a search through the edit session's delta query, the table's rename and existence, and
// how the stored table holds its workspace.
//
// The class holds the stored table and the provider binds the table to it, so that the table's
// search and update cursors hand out the class's rows: AttributedRelationship objects made by class
// ID (SetRelationshipRowClass) and bound to the class, which answers their key positions
// (IRelationshipKeyIndexes), their stores (IClassRowWriter: every value but the object ID written
// to the row's stored record) and their deletions (IClassSetOperations: the rows' records deleted
// by object ID, the rows marked deleted). The rest of IRowTable is the stored table's. IDataset: the
// name, category "Relationship Class" and the workspace are the class's; the rest is the base's.
//
// How the attributed classes behave:
// - `CreateRow` adds a record whose fields take their defaults (the foreign keys NULL) and hands
//   out its row as a new row; the row's first store writes its values (`IClassRowWriter::WriteRow`:
//   every value but the object ID), which the row refuses while a foreign key is NULL or EMPTY.
//   `RelateObjects` deletes the record again when the store is refused, so a refused relationship
//   leaves no row.
// - Deletions (`IClassSetOperations`, `IClassRowWriter`) delete the records of the set's rows by
//   object ID and mark the rows deleted; moves, rotations and the notified cursors answer E_NOTIMPL.
// - A rename takes the relationship table along (`RenameCachedDataset` renames it before the stored
//   definition, and back when a later step of the rename fails), so the class opens again under its
//   new name.
// - While the workspace is edited the class takes part as any class does (IEditSessionSink): it
//   keeps an edit session bound to itself (made as an object class keeps one, `ClassEditSession`):
//   rows created, fetched, searched, stored and deleted, the cursors, `UpdateSearchedRows` and
//   `DeleteSearchedRows` go through the session's edited view, so relationship rows are undone,
//   redone, discarded and saved with the change log (dataset type 11) like any class's rows. The
//   session reaches the stored table through the class's `IClassRowIO` (`StorageSearch` reads the
//   delta rows through the query definition the session sets as the derived-class reference).
//   Without an open session nothing changes: the writes go to the table. A class whose start
//   failed (a restart after a failed stop, a join) is left out of the session its workspace runs:
//   while the workspace is edited it refuses its writes (new rows, stores, deletions, the
//   searched-rows writes and the cursors) with kEditSessionRequired, as an object class left out
//   does, since the session's discard could not take them back; its next start that succeeds
//   ends that.
// Not copyable; the creator's thread.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "classes/class_edit_session.h"
#include "com/interface_ptr.h"
#include "common/stored_field.h"
#include "interfaces/classes.h"
#include "interfaces/editing.h"
#include "interfaces/provider.h"
#include "relationships/attributed_relationship_class_base.h"
#include "wendle/bstring.h"
#include "wendle/variant.h"

class StoredAttributedRelationshipClass : public AttributedRelationshipClassBase,
                                          public IObjectClassSchema,
                                          public IClassRowWriter,
                                          public IClassRowIO,
                                          public IEditSessionSink,
                                          public IEditSessionAbandon,
                                          public IEditSessionSave {
 public:
  // Creates the relationship table `name` of a new attributed or many-to-many class in `workspace`
  // (the workspace's CreateTable: a table with its class record): an object-ID field OBJECTID, then
  // `originForeignKey` and `destForeignKey`, each nullable and of the type and length of the
  // primary key it holds (`originPrimaryKey` of `origin`, `destPrimaryKey` of `destination`; an
  // object-ID key gives an integer field). Run in the caller's transaction: CreateRelationshipClass
  // makes the table with the class's record. S_OK; E_FAIL when a primary key is missing or its
  // field cannot be read; the failure of making a field or of CreateTable.
  static HRESULT CreateRelationshipTable(IWorkspace* workspace, BSTR name, IRowTable* origin, BSTR originPrimaryKey,
                                         BSTR originForeignKey, IRowTable* destination, BSTR destPrimaryKey,
                                         BSTR destForeignKey);

  HRESULT QueryInterface(REFIID iid, void** out) override;
  // AddRef and Release: the class's own count. Held by none but its edit session and its end
  // classes' weak list holds, the class holds its workspace weakly, as an object class does
  // (RelationshipClassBase::HoldWorkspaceAsNeeded).
  ULONG AddRef() override;
  ULONG Release() override;

  // IDataset's provider part.
  HRESULT Name(BSTR* name) override;
  // IDataset::Delete: the lock on the class's table is made exclusive first, so that a class another
  // workspace holds open is refused with kSchemaLockConflict, reported, before anything of it is
  // touched; then RelationshipClassBase::Delete (the lock back to shared when that fails).
  HRESULT Delete() override;
  // IDataset::Rename: as Delete, under the lock on the class's table made exclusive (refused with
  // kSchemaLockConflict, reported, while another workspace holds the class, nothing renamed); then
  // RelationshipClassBase::Rename, and the lock, moved to the new name, back to shared.
  HRESULT Rename(BSTR newName) override;
  HRESULT Category(BSTR* category) override;
  HRESULT Workspace(IWorkspace** workspace) override;
  // IDeletableDataset 2 and 4: DropDataset drops the relationship table (the workspace's
  // DropClassTable; S_OK when the table is already gone, its creation rolled back) and marks the
  // class deleted; DiscardCachedRows S_OK (nothing is cached).
  HRESULT DropDataset() override;
  HRESULT DiscardCachedRows() override;
  // The relationship table, which carries the class's name, is renamed with it (RenameStorage), its
  // own class record with it (RenameTableRecord), and the workspace's cache follows
  // (RenameInWorkspace); called again with the names swapped, it undoes them. A failure leaves all
  // as they were. SetName keeps the name.
  HRESULT RenameCachedDataset(BSTR oldName, BSTR newName) override;
  HRESULT SetName(BSTR name) override;
  HRESULT SetRelationshipRowClass(CLSID rowClass) override;
  // The providers keep no versions: nothing to prepare or finish around the version checks. S_OK.
  HRESULT BeforeVersionCheck() override;
  HRESULT AfterVersionCheck(VARIANT_BOOL versionFlag) override;

  // IRowTable: ClassID is the row class; CreateRow as above; CreateRowBuffer a buffer of no table
  // (the provider's); Select a selection (CLSID_Selection) over this class, whose searches hand out
  // the class's rows (E_FAIL when it cannot be set up); in an edit session UpdateSearchedRows writes
  // the buffer into each row of the class's update cursor by name (WriteToEachRow); the rest the
  // stored table's.
  HRESULT FindField(BSTR name, LONG* position) override;
  HRESULT Fields(IFieldList** fields) override;
  HRESULT Indexes(IIndexList** indexes) override;
  HRESULT AddField(IFieldDefinition* field) override;
  HRESULT DeleteField(IFieldDefinition* field) override;
  HRESULT AddIndex(IIndexDefinition* index) override;
  HRESULT DeleteIndex(IIndexDefinition* index) override;
  HRESULT HasOID(VARIANT_BOOL* has) override;
  HRESULT OIDFieldName(BSTR* name) override;
  HRESULT ClassID(IUID** classId) override;
  HRESULT ExtensionClassID(IUID** classId) override;
  HRESULT Extension(IUnknown** extension) override;
  HRESULT ExtensionProperties(IPropertyCollection** properties) override;
  HRESULT CreateRow(IStoredRow** row) override;
  HRESULT GetRow(LONG oid, IStoredRow** row) override;
  HRESULT GetRows(VARIANT oids, VARIANT_BOOL recycling, IRowCursor** cursor) override;
  HRESULT CreateRowBuffer(IRowValues** buffer) override;
  HRESULT UpdateSearchedRows(IRowFilter* filter, IRowValues* buffer) override;
  HRESULT DeleteSearchedRows(IRowFilter* filter) override;
  HRESULT RowCount(IRowFilter* filter, LONG* count) override;
  HRESULT Search(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) override;
  HRESULT Update(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) override;
  HRESULT Insert(VARIANT_BOOL useBuffering, IRowCursor** cursor) override;
  HRESULT Select(IRowFilter* filter, LONG selectionType, LONG option, IWorkspace* workspace,
                 IObjectIdSelection** selection) override;
  // IObjectClassSchema: the class is its table's object class too, so that the table opened as an
  // object class (the workspace's OpenClassByName) is the class, with its one edit session. The
  // operations shared with IRowTable are those above; ObjectClassID the table's GDB_ObjectClasses
  // ID (-1 when it has none); RelationshipClasses an empty enumerator (the table takes part in none);
  // AliasName the name. S_OK; E_POINTER; the look-up's failure.
  HRESULT ObjectClassID(LONG* classId) override;
  HRESULT RelationshipClasses(LONG role, IRelationshipClassEnumerator** enumerator) override;
  HRESULT AliasName(BSTR* name) override;

  // IClassSetOperations: the deletions delete the records of the set's stored rows by object ID
  // and mark the rows deleted (S_OK; E_POINTER; the first failure, no record deleted);
  // NotifiedStoreRow and NotifiedStoreSet write the rows as WriteRow does; the moves, rotations
  // and cursors E_NOTIMPL.
  HRESULT DeleteObjectsOneByOne(IObjectSet* objects) override;
  HRESULT DeleteSetWithParts(IObjectSet* objects) override;
  HRESULT MoveSet(IObjectSet* objects, IImportedGeometry* offset) override;
  HRESULT RotateSet(IObjectSet* objects, IPointCoords* origin, double angle) override;
  HRESULT StoreSetWithMessages(IObjectSet* objects) override;
  HRESULT NotifiedStoreRow(IStoredRow* row) override;
  HRESULT NotifiedStoreSet(IObjectSet* rows) override;
  HRESULT NotifiedDeleteRow(IStoredRow* row) override;
  HRESULT NotifiedDeleteSet(IObjectSet* rows) override;
  HRESULT NotifiedUpdateCursor(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) override;
  HRESULT NotifiedInsertCursor(VARIANT_BOOL useBuffering, IRowCursor** cursor) override;

  // IClassRowIO: the stored table's roads, which the edit session takes. StorageSearch reads through
  // the derived-class reference when that is a query definition (the session's delta rows);
  // CreateRowDirect, the stores and the deletions are the class's own outside a session; a set's
  // store and deletion run InOneTransaction, so that a set refused part way leaves every row; so do
  // they through the session while edited, a unit of the class's session (InSessionUnit).
  HRESULT DerivedClassReference(IUnknown** reference) override;
  HRESULT SetDerivedClassReference(IUnknown* reference) override;
  HRESULT CreateRowDirect(IStoredRow** row) override;
  HRESULT GetRowDirect(LONG oid, IStoredRow** row) override;
  HRESULT StoreRowDirect(IStoredRow* row) override;
  HRESULT StoreSetDirect(IObjectSet* rows) override;
  HRESULT DeleteRowDirect(IStoredRow* row) override;
  HRESULT DeleteSetDirect(IObjectSet* rows) override;
  HRESULT UpdateSearchedRowsDirect(IRowFilter* filter, IRowValues* buffer) override;
  HRESULT DeleteSearchedRowsDirect(IRowFilter* filter) override;
  HRESULT StorageRowCount(IRowFilter* filter, LONG* count) override;
  HRESULT StorageSearch(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) override;
  HRESULT StorageUpdate(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) override;
  HRESULT StorageInsert(VARIANT_BOOL useBuffering, IRowCursor** cursor) override;

  // IEditSessionSink: each step goes to the class's edit session (ClassEditSession; S_FALSE while not
  // edited); StartEditing makes and binds it (S_OK at once while edited; a failure leaves the class
  // out of the session, RefuseWriteOutsideSession), StopEditing ends it. Nothing is held back, so
  // the flushes answer S_OK.
  HRESULT IsBeingEdited(VARIANT_BOOL* edited) override;
  HRESULT StartEditing(VARIANT_BOOL withUndoRedo) override;
  HRESULT StopEditing(VARIANT_BOOL save) override;
  // IEditSessionAbandon. AbandonEditing: StopEditing(FALSE); the session let go of even when it fails.
  HRESULT AbandonEditing() override;
  // IEditSessionSave: the session's two-step save (ClassEditSession::WriteSaved, EndSaved).
  HRESULT WriteSavedEdits() override;
  HRESULT EndSavedSession() override;
  HRESULT FlushEdits() override;
  HRESULT StartEditOperation() override;
  HRESULT FlushEditsInOperation() override;
  HRESULT StopEditOperation() override;
  HRESULT AbortEditOperation() override;
  HRESULT HasUndos(VARIANT_BOOL* has) override;
  HRESULT Undo() override;
  HRESULT HasRedos(VARIANT_BOOL* has) override;
  HRESULT Redo() override;
  HRESULT DisableUndoRedo() override;
  HRESULT EnableUndoRedo() override;

  // IClassRowWriter: WriteRow writes every value of the row but its object ID to its record, each
  // to the field of its own field's name (FieldsByName: a row made before a field of the table was
  // added or deleted); WriteSet each row of the set (outside a session all or nothing,
  // StoreSetDirect); the deletions as DeleteSetWithParts; the
  // cursors the stored table's. S_OK; E_POINTER; kFieldNotFound (FieldsByName::CheckDropped); the
  // row's or the table's failure.
  HRESULT WriteRow(IStoredRow* row) override;
  HRESULT WriteSet(IObjectSet* rows) override;
  HRESULT WriteDeleteRow(IStoredRow* row) override;
  HRESULT WriteDeleteSet(IObjectSet* rows) override;
  HRESULT WriteUpdateCursor(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) override;
  HRESULT WriteInsertCursor(VARIANT_BOOL useBuffering, IRowCursor** cursor) override;

 protected:
  // `table` is the stored table, held; `name` the class's (and its table's) name.
  StoredAttributedRelationshipClass(IRowTable* table, BSTR name) noexcept;
  // Leaves the workspace's relationship-class cache (when it is the object cached under its name).
  ~StoredAttributedRelationshipClass() override;
  // The writes of InOneTransaction as a unit of the class's edit session (ClassEditSession::InUnit).
  HRESULT InSessionUnit(const std::function<HRESULT()>& write) override;

  // A new class made by `make` (Class*() noexcept, the class holding one reference), its definition
  // loaded, in *relationshipClass. S_OK; E_OUTOFMEMORY; E_FAIL when the definition cannot be loaded
  // (the class released).
  template <class Make>
  static HRESULT MakeLoaded(Make make, IRelationshipClassAccess** relationshipClass) {
    auto* made = make();
    if (!made) return E_OUTOFMEMORY;
    InterfacePtr<IRelationshipClassAccess> held;
    held.Attach(made);
    if (FAILED(made->LoadDefinition())) return E_FAIL;
    made->HoldTableLock();
    *relationshipClass = held.Detach();
    return S_OK;
  }

  // The provider's parts over its stored table. The number of its fields. InsertStoredCells: a
  // record of `cells` (by field position; VT_EMPTY the field's default), its object ID into *oid.
  // UpdateStoredCells: the values at `positions` of the record `oid`. DeleteStoredRows: the records
  // of `ids`. CreateStoredRowBuffer: a buffer of every field that belongs to no table.
  // SearchStorageThrough: the stored rows `filter` selects read through `definition` (the edit
  // session's delta query). RenameStorage: the table renamed from `oldName` to `newName`.
  // StorageExists: S_OK while the table is there, S_FALSE when it is gone. HoldStorageWorkspace:
  // whether the stored table holds the workspace strongly.
  // Failures reported against `failingInterface` where one is given.
  virtual size_t StoredFieldCount() const noexcept = 0;
  virtual HRESULT InsertStoredCells(std::span<const Variant> cells, LONG* oid, const IID& failingInterface) = 0;
  virtual HRESULT UpdateStoredCells(LONG oid, const std::vector<LONG>& positions, std::span<const Variant> cells,
                                    const IID& failingInterface) = 0;
  virtual HRESULT DeleteStoredRows(std::span<const LONG> ids, const IID& failingInterface) = 0;
  virtual HRESULT CreateStoredRowBuffer(IRowValues** buffer) = 0;
  virtual HRESULT SearchStorageThrough(IQueryDefinition* definition, IRowFilter* filter, VARIANT_BOOL recycling,
                                       IRowCursor** cursor) = 0;
  virtual HRESULT RenameStorage(BSTR oldName, BSTR newName) = 0;
  virtual HRESULT StorageExists() = 0;
  virtual void HoldStorageWorkspace(bool strongly) noexcept = 0;
  // The definition of the stored table `name` as the database holds it now, new (the provider's
  // catalog read), and a definition put in the stored table's place.
  virtual HRESULT ReadStoredTable(BSTR name, std::shared_ptr<const TableDefinition>* definition) = 0;
  virtual void TakeStoredTableDefinition(std::shared_ptr<const TableDefinition> definition) noexcept = 0;

  // What a rollback reads again of the class (RelationshipClassBase::TransactionEnded): the stored
  // table's definition under `name`, and the lock on the table's name moved back with a rename.
  void ReadStoredFormAgain(BSTR renamedFrom, BSTR name) noexcept override;

  // The stored table.
  IRowTable* Storage() const noexcept { return tableReference_.Get(); }
  // An open class holds a shared schema lock on its table's name, as an object class does, so that
  // another workspace neither deletes nor changes the table under it; refused while another
  // workspace holds the name exclusively, the class opens without one. Given up by the destructor.
  void HoldTableLock() noexcept;
  // A new filter of the rows whose object IDs are `ids` (an ID list where clause). S_OK; the
  // filter's failure. Throws std::bad_alloc.
  HRESULT IdListFilter(std::span<const LONG> ids, IRowFilter** filter);

 private:
  IUnknown* Identity() noexcept { return static_cast<IDataset*>(this); }
  // The relationship table's own GDB_ObjectClasses record (CreateRelationshipTable made the table a
  // class) found under `oldName` and named as the table part of `newName`. S_OK, also for a table
  // without a record; the failure of the look-up, the split or the write.
  HRESULT RenameTableRecord(BSTR oldName, BSTR newName);
  // The workspace's schema locks; null when it has none.
  InterfacePtr<IClassSchemaLocks> SchemaLocks() noexcept;
  // Calls `each` with every stored row of `rows` (other members passed over). S_OK; the first failure.
  template <class Each>
  HRESULT ForEachRow(IObjectSet* rows, Each&& each);
  HRESULT DeleteRows(IObjectSet* rows);
  HRESULT DeleteRowsDirect(IObjectSet* rows);
  HRESULT WriteRowDirect(IStoredRow* row);
  // The edited view of the table while the workspace is edited; null otherwise.
  InterfacePtr<IRowTable> EditedView() const noexcept;
  // The rows of `oids` through the edited view: one search by an object-ID list.
  HRESULT EditedRowsById(VARIANT oids, VARIANT_BOOL recycling, IRowCursor** cursor);
  // The hold of the workspace (RelationshipClassBase::HoldWorkspaceAsNeeded) through the stored
  // table and through the session's delta table; the session holds the class once while bound.
  void HoldWorkspace(bool strongly) noexcept override;
  void ListHoldsChanged() noexcept override;
  LONG SessionReferences() const noexcept;
  // S_OK when the class may write past a session now: it is not left out (its last start did not
  // fail), or its workspace is not being edited. Else kEditSessionRequired, reported against
  // IObjectClassSchema with the class's name, as an object class's refusal.
  HRESULT RefuseWriteOutsideSession() noexcept;
  // `write` (HRESULT()) once RefuseWriteOutsideSession lets it through, else the refusal.
  template <class Write>
  HRESULT WhenWritable(Write write) {
    const HRESULT hr = RefuseWriteOutsideSession();
    return FAILED(hr) ? hr : write();
  }

  LONG references_ = 1;
  InterfacePtr<IRowTable> tableReference_;
  BString name_;
  CLSID rowClass_{};
  InterfacePtr<IUnknown> derivedReference_;  // IClassRowIO's; a query definition while the session reads deltas
  ClassEditSession editSession_;             // while the workspace is edited
  bool holdsTableLock_ = false;
  bool leftOut_ = false;  // the last start failed: out of the session the workspace may run
};
