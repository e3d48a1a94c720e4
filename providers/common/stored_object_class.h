// StoredObjectClass: what the providers' object classes share, on the library's ObjectClassBase: a
// user table or feature class of a geodatabase over a stored table the class holds (the provider's
// table object: cursors, row buffers, counts, indexes), which the provider binds to the class so
// that the table's cursors hand out the class's own rows (common/class_row_maker.h). The provider
// derives its class from it (SqliteObjectClass, PgObjectClass) and fills what is about its database:
// the stored table's definition and extent, its row buffers and searches, the transaction of a
// field change, the stored spatial reference and rename.
//
// Opening (Open, then the provider's own steps): the open class of that name the workspace's class
// cache holds is answered as it is; else a new class is reset, named after the table, a feature
// class with a shape field (its fields, object-ID and shape field, the shape field's spatial
// reference from the definition), loaded from the dictionary (`LoadObjectClassDefinition`, for a
// feature class `LoadFeatureClassDefinition`, `LoadFieldInfo`, `StartClassExtension`; a table
// without a `GDB_ObjectClasses` row opens as it is: no class ID, the default instance class, no
// field information), its area and length fields found, its extent the stored one, its spatial
// cache bound; then it enters the workspace's class cache (weakly: it leaves it in its destructor,
// LeaveWorkspace) and takes a shared schema lock (none while another workspace holds the class
// exclusively). `CreateClassRecords` writes the dictionary records of a new class (CreateTable and
// CreateFeatureClass of the workspaces), and `RunDictionaryChange` runs a class's creation or field
// change in the workspace's transaction and a savepoint, so that a failure leaves neither table
// nor records, also inside a caller's transaction.
//
// The class's provider operations: `Workspace` the stored table's; `CanDelete`, `CanRename`,
// `CanEdit` TRUE; `DropDataset` the workspace's `DropClassTable`; counts, update and insert
// cursors, indexes the stored table's; query definitions on the workspace; `ComputeStoredExtent`
// from the provider's StoredExtent. After the base's interfaces it answers `ITableIdSetSupport` as
// its table does, and `IDatasetLifecycle` (never versioned) for network classes of feature type 7
// to 10. A class's fields (`AddField`, `DeleteField`; stored_object_class_fields.cpp): the stored
// table and the class's dictionary records change in one transaction (ChangeStoredFields), then
// the class takes its table's fields anew. Not copyable; the creator's thread.
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "classes/object_class_base.h"
#include "com/interface_ptr.h"
#include "common/report_failure.h"
#include "common/stored_field.h"
#include "common/unversioned_dataset.h"
#include "dictionary/dictionary_transaction.h"
#include "interfaces/schema_transactions.h"
#include "wendle/wks.h"

// The feature type of the feature classes CreateTable registers and of the query tables: simple
// features.
inline constexpr LONG kSimpleFeatureType = 1;

class StoredObjectClass : public ObjectClassBase,
                          public ITableIdSetSupport,
                          public UnversionedDataset,
                          public ISchemaTransactionEnd {
 public:
  // The open class named `name` the cache `workspace` holds, as `iid` in *objectClass: S_OK; S_FALSE
  // (null) when it holds none; E_NOINTERFACE when the class does not answer `iid`.
  static HRESULT FindOpen(IWorkspace* workspace, const std::u16string& name, REFIID iid, void** objectClass);

  // Identity: the base's (ITableIdSetSupport after the base's list; IDatasetLifecycle for a
  // network class of feature type 7 to 10: never versioned, UnversionedDataset).
  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override { return ObjectClassBase::AddRef(); }
  ULONG Release() override { return ObjectClassBase::Release(); }
  // UnversionedDataset: the class's workspace.
  HRESULT WorkspaceOfDataset(IWorkspace** workspace) override { return Workspace(workspace); }
  // ITableIdSetSupport: the stored table's answer.
  HRESULT SupportsIdSetFilter(VARIANT_BOOL* supported) override;

  // IDataset, the provider's part: FullName a TableName for a table, a FeatureClassName for a
  // feature class (Name, Category and the workspace's own name; a feature class's geometry type,
  // feature type, shape field and the name of the feature dataset it lies in; the failures of
  // making it); SetBrowseName and Copy E_NOTIMPL; BrowseName the name; Category "Feature Class" or
  // "Table"; Workspace the stored table's; CanCopy FALSE; CanDelete and CanRename TRUE.
  HRESULT FullName(INameMoniker** name) override;
  HRESULT BrowseName(BSTR* name) override;
  HRESULT SetBrowseName(BSTR name) override;
  HRESULT Category(BSTR* category) override;
  HRESULT Workspace(IWorkspace** workspace) override;
  HRESULT CanCopy(VARIANT_BOOL* can) override;
  HRESULT Copy(BSTR copyName, IWorkspace* target, IDataset** copy) override;
  HRESULT CanDelete(VARIANT_BOOL* can) override;
  HRESULT CanRename(VARIANT_BOOL* can) override;
  // IDataset::Delete: the class's schema lock is made exclusive first, so that a class another
  // workspace holds open (its shared lock, in this process or another) is refused with
  // kSchemaLockConflict, reported, before anything of it is touched; then ObjectClassBase::Delete.
  // A failed delete leaves the lock shared again.
  HRESULT Delete() override;
  // IDataset::Rename: as Delete, under the class's schema lock made exclusive (refused with
  // kSchemaLockConflict, reported, while another workspace holds the class); ObjectClassBase::Rename
  // moves the lock to the new name, where it goes back to shared.
  HRESULT Rename(BSTR newName) override;
  // IDeletableDataset::DropDataset: the workspace's DropClassTable of the class's name; the class
  // then leaves the class cache, so that the name may be taken again at once.
  HRESULT DropDataset() override;
  // IClassCapabilityFlags::CanEdit: TRUE.
  HRESULT CanEdit(VARIANT_BOOL* can) override;
  // IGeometryClass::FeatureDataset: the owning dataset; for a feature class opened through the
  // workspace, which no dataset owns, the feature dataset its record names, opened through the
  // workspace (null at the root). S_OK; the failures of the look-up and the open.
  HRESULT FeatureDataset(IUnknown** dataset) override;
  // The reserved provider slots: E_NOTIMPL.
  HRESULT ReservedUpkeep() override;
  HRESULT ReservedObjectCache() override;
  HRESULT ReservedMaintenance() override;
  HRESULT ReservedProviderOperation() override;

  // IRowTable's provider operations: the stored table's. AddField and DeleteField
  // (stored_object_class_fields.cpp) change the stored table and the class's dictionary records in
  // one transaction (ChangeStoredFields): AddField the field's column, then its GDB_FieldInfo row
  // when it needs one; DeleteField the field's validation rules, its GDB_FieldInfo and
  // GDB_DefaultValues rows, then its column. Then the class takes the table's fields (the Field
  // objects of the fields it kept stay its own), finds its cached field indexes and area and length
  // fields again, merges its field information anew, empties its caches, and tells its
  // IClassSchemaEvents sinks (OnFieldAdded, OnFieldDeleted with the field's name). A write cache is
  // flushed first. S_OK; E_POINTER; kNotAllowedWhileEditing in an edit session; DeleteField:
  // kFieldNotFound for a name the class lacks, kRequiredFieldNotDeletable for the object-ID field,
  // the shape field and a required field, kSubtypeFieldNotDeletable, kWeightFieldNotDeletable; the
  // failures of the flush, the transaction, the dictionary and the stored table, which leave the
  // database and the class as they were; all reported against IRowTable. A failure of reading the
  // field information again after the change is answered (reported) with the change made.
  HRESULT Indexes(IIndexList** indexes) override;
  HRESULT AddField(IFieldDefinition* field) override;
  HRESULT DeleteField(IFieldDefinition* field) override;
  HRESULT AddIndex(IIndexDefinition* index) override;
  HRESULT DeleteIndex(IIndexDefinition* index) override;
  // IClassRowIO's storage: the stored table's counts and cursors (rows bound to the class).
  HRESULT StorageRowCount(IRowFilter* filter, LONG* count) override;
  HRESULT StorageUpdate(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) override;
  HRESULT StorageInsert(VARIANT_BOOL useBuffering, IRowCursor** cursor) override;
  // A class of a database without system tables keeps no dictionary records.
  bool KeepsDictionaryRecords() const noexcept override { return keepsRecords_; }

  // ISchemaTransactionEnd (stored_object_class_transactions.cpp): after a rollback the class reads
  // itself again in place (ReadStoredDefinitionAgain); after a commit it follows what is stored
  // (FollowCommit). S_OK; the failure of reading the class again, reported against IDataset.
  HRESULT TransactionEnded(VARIANT_BOOL committed) override;

  // A new envelope of the stored shapes (StoredExtent), empty without shapes (or without a shape
  // field), in the class's spatial reference. S_OK; E_POINTER; the envelope's or the database's
  // failure.
  HRESULT ComputeStoredExtent(IImportedShape** envelope) override;
  // A new query definition on the workspace, and its evaluation (EvaluateRecycling).
  HRESULT CreateQueryDefinition(IQueryDefinition** definition) override;
  HRESULT EvaluateQueryDefinition(IQueryDefinition* definition, VARIANT_BOOL recycling, IRowCursor** cursor) override;

  // The stored class holding the delta table of `session` (an EditSession; may be null), or null.
  static StoredObjectClass* DeltaClassOf(IEditSessionControl* session) noexcept;
  // The provider's hold of the workspace through the stored table, strong (as made) or weak.
  virtual void HoldStoredWorkspace(bool strongly) noexcept = 0;

  // Writes the dictionary records of the new class `name` made of `fields` (its stored table
  // `made`) in `workspace`: its GDB_ObjectClasses row (the instance class ID given, else Feature's
  // for a feature class and Object's for a table; no dataset), for a feature class its
  // GDB_FeatureClasses row (`featureType`, the geometry type of the shape field `shapeFieldName`,
  // the table's shape field when that is empty; no network or topology), and the GDB_FieldInfo rows
  // of `fields`. S_OK; E_FAIL when a record cannot be written.
  static HRESULT CreateClassRecords(IWorkspace* workspace, BSTR name, IFieldList* fields, IUID* instanceClassId,
                                    IUID* extensionClassId, LONG featureType, BSTR shapeFieldName,
                                    const TableDefinition& made);

  // What a workspace's CreateTable or CreateFeatureClass asks for (CreateClassRecords' arguments);
  // `keepsRecords` false for a database without system tables (no records are written).
  struct NewClass {
    BSTR name;
    IFieldList* fields;
    IUID* instanceClassId;
    IUID* extensionClassId;
    LONG featureType;
    BSTR shapeFieldName;
    bool keepsRecords;
  };
  // The road of a new class, all or nothing (RunDictionaryChange with the provider's `Savepoint`
  // over `database`): `makeTable` (HRESULT(std::shared_ptr<const TableDefinition>*)) makes the
  // stored table, CreateClassRecords writes its records, `open` (HRESULT(std::shared_ptr<const
  // TableDefinition>, IUnknown**)) opens its class; then the class is handed out as `iid` and the
  // workspace's extensions are told (their failures dropped). S_OK; the failures of the
  // transaction and the table; E_FAIL when a record or the class cannot be made.
  template <class Savepoint, class Database, class MakeTable, class OpenClass>
  static HRESULT CreateClass(IWorkspace* workspace, Database& database, const NewClass& request,
                             MakeTable makeTable, OpenClass open, REFIID iid, void** objectClass) {
    InterfacePtr<IUnknown> made;
    InterfacePtr<IUnknown> handedOut;  // `made` as `iid`, handed out once the change is kept
    const HRESULT hr = RunDictionaryChange<Savepoint>(workspace, database, IID_IWorkspaceTableAccess, [&] {
      std::shared_ptr<const TableDefinition> definition;
      const HRESULT step = makeTable(&definition);
      if (FAILED(step)) return step;
      if (request.keepsRecords &&
          FAILED(CreateClassRecords(workspace, request.name, request.fields, request.instanceClassId,
                                    request.extensionClassId, request.featureType, request.shapeFieldName,
                                    *definition)))
        return E_FAIL;
      if (FAILED(open(std::move(definition), made.Reset())) ||
          FAILED(made->QueryInterface(iid, reinterpret_cast<void**>(handedOut.Reset()))))
        return E_FAIL;
      return S_OK;
    });
    if (FAILED(hr)) return hr;
    NotifyCreated(workspace, made.Get());
    *objectClass = handedOut.Detach();
    return S_OK;
  }

  // Runs `change` (HRESULT(IWorkspace*)) in the workspace's transaction (DictionaryTransaction, so
  // that dictionary steps that bracket their own work join it) and, inside it, a savepoint of the
  // provider (`Savepoint`, made of `database`: Begin, Release, rolled back unreleased), which undoes
  // the change inside a caller's transaction too. Reported against `failingInterface`. S_OK; the
  // first failure (nothing kept).
  template <class Savepoint, class Database, class Change>
  static HRESULT RunDictionaryChange(IWorkspace* workspace, Database& database, const IID& failingInterface,
                                     Change change) {
    DictionaryTransaction transaction;
    HRESULT hr = transaction.Begin(workspace);
    if (FAILED(hr)) return hr;
    {
      Savepoint savepoint(database);
      hr = savepoint.Begin(failingInterface);
      if (SUCCEEDED(hr)) hr = change();
      if (SUCCEEDED(hr)) hr = savepoint.Release(failingInterface);
    }
    if (SUCCEEDED(hr)) hr = transaction.Commit();
    if (FAILED(hr)) transaction.Abort();
    return hr;
  }

 protected:
  // A new class of type `Class` (made of the stored table `table` and its provider object
  // `storage`), reset and loaded (LoadAndCache over `workspace`, `definition`, `keepsRecords`), held
  // by *held and, not held again, in *made. S_OK; E_OUTOFMEMORY (reported against
  // `failingInterface`); the failure of a loading step (*held releases the class).
  template <class Class, class Storage>
  static HRESULT MakeLoaded(IWorkspace* workspace, IRowTable* table, Storage* storage,
                            const TableDefinition& definition, bool keepsRecords, const IID& failingInterface,
                            InterfacePtr<IUnknown>* held, Class** made) {
    Class* object = NewComObject<Class>(table, storage);
    if (!object || FAILED(object->ResetClassState())) {
      if (object) object->Release();
      return ReportFailure(E_OUTOFMEMORY, failingInterface, {});
    }
    held->Attach(object->Identity());
    *made = object;
    return object->LoadAndCache(workspace, definition, keepsRecords);
  }

  // Tells the extensions of `workspace` of the new class `made`; a failing one's report is dropped,
  // so that no later error carries it (the class is made whatever they answer).
  static void NotifyCreated(IWorkspace* workspace, IUnknown* made) noexcept;

  // `table` is the stored table, held.
  explicit StoredObjectClass(IRowTable* table) noexcept : tableReference_(table) {}
  ~StoredObjectClass() override = default;

  // After the provider made the class and reset it (ResetClassState): fills it from `definition`
  // and loads it from the dictionary (above), `keepsRecords` false for a database without system
  // tables; then the class enters the class cache of `workspace` and takes its shared schema lock.
  // S_OK; the failure of a step.
  HRESULT LoadAndCache(IWorkspace* workspace, const TableDefinition& definition, bool keepsRecords);
  // The destructor's first step in the provider's class: the class leaves the workspace's class
  // cache (when it is the object cached under its name) and gives back its schema lock.
  void LeaveWorkspace() noexcept;

  // The provider's parts: the stored table's definition now; the bounds of its stored shapes (empty
  // without any); `change` run in the provider's transaction for a change of the stored table's
  // fields (RunDictionaryChange), the stored table taking its former definition back on failure.
  virtual const TableDefinition& StoredDefinition() const noexcept = 0;
  // The definition of the stored table `name` as the database holds it now, new (the provider's
  // catalog read; kTableNotFound for none), and a definition put in the stored table's place.
  virtual HRESULT ReadStoredTable(BSTR name, std::shared_ptr<const TableDefinition>* definition) = 0;
  virtual void TakeStoredTableDefinition(std::shared_ptr<const TableDefinition> definition) noexcept = 0;
  virtual HRESULT StoredExtent(WKSEnvelope* bounds) = 0;
  virtual HRESULT ChangeStoredFields(const std::function<HRESULT(IWorkspace*)>& change) = 0;

  // The class's hold (ObjectClassBase): the stored table's, and that of the delta table of its edit
  // session, so that a class held by none but its session lets go of its workspace, and so does
  // the delta table.
  void HoldWorkspace(bool strongly) noexcept override;

  // The stored table.
  IRowTable* Storage() const noexcept { return tableReference_.Get(); }
  // The class's identity (the pointer the workspace's class cache holds).
  IUnknown* Identity() noexcept { return static_cast<IDataset*>(this); }

 private:
  // Fills the class from the table's definition and loads it from the dictionary.
  HRESULT Load(const TableDefinition& definition);
  // The area (polygons) and length (polygons and polylines) fields: the double fields named as the
  // database derives them from the shape field (FindDerivedShapeField); none for other classes.
  void FindAreaAndLengthFields();
  // A feature class starts with the extent of its stored shapes (ComputeStoredExtent), which its
  // stores then grow; the read's failure.
  HRESULT LoadStoredExtent();
  // The feature-class part of the class's FeatureClassName `name`. S_OK; the first failure.
  HRESULT DescribeInName(INameMoniker* name);
  // The name of the feature dataset the class lies in, into *datasetName: the dataset's own name
  // when a dataset opened the class, else a FeatureDatasetName of the name its record gives, in the
  // workspace name of `classNameObject`. S_OK; S_FALSE (null) when it lies in none; the failures.
  HRESULT ContainingDatasetName(INameMoniker* classNameObject, IDatasetMoniker** datasetName);
  // The name of the feature dataset the class's record places it in. S_OK; S_FALSE (null) at the
  // root; the look-up's failure.
  HRESULT RecordedDatasetName(BSTR* recorded);
  // The steps of AddField and DeleteField (stored_object_class_fields.cpp). PrepareFieldChange:
  // kNotAllowedWhileEditing in an edit session, else the write cache's flush. RefuseUndeletableField:
  // DeleteField's refusals of the class's field at `position`. AdoptStoredFields: the class brought
  // in step with its stored table, then the event of `fieldName` (added or deleted).
  HRESULT PrepareFieldChange();
  HRESULT RefuseUndeletableField(LONG position, IFieldDefinition* field);
  HRESULT AdoptStoredFields(BSTR fieldName, bool added);

  // What a rollback reads again (stored_object_class_transactions.cpp): the name the class's record
  // gives by its ID (a class without a record keeps its own), the stored table under it, and the
  // class's definition loaded from them anew (Load), in place: the name taken back where it differs
  // (TakeBackName), what was read of the dictionary let go of first (relationship classes, subtypes,
  // defaults, field information, rules, the extension), the class valid again and in the class
  // cache, holding its shared schema lock. A class whose record or table the rollback took away is
  // marked deleted, leaves the cache and gives back its lock (LeaveRolledBack). S_OK; the failure of
  // a read.
  HRESULT ReadStoredDefinitionAgain();
  void LeaveRolledBack() noexcept;
  // What a commit changes of the class: one whose record the transaction deleted (by name, with its
  // dataset) leaves as deleted (LeaveRolledBack); one marked deleted whose record is still there (a
  // move marks the class it moves) reads it again (ReadStoredDefinitionAgain); else nothing. S_OK;
  // the failure of a read.
  HRESULT FollowCommit();
  // The in-memory steps of a rename from `current` back to `stored`: the owner's entry, the cache,
  // the schema lock, the relationship classes' end names, the name and the workspace's notice.
  void TakeBackName(BSTR current, BSTR stored) noexcept;

  bool keepsRecords_ = true;  // false in a database without system tables
  InterfacePtr<IRowTable> tableReference_;
};
