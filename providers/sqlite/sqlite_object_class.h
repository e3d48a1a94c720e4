// SqliteObjectClass: a user table or feature class of a SQLite geodatabase as an object class, on the
// library's ObjectClassBase. The workspace makes one per table (IWorkspaceTableAccess OpenTable,
// OpenFeatureClass, OpenClassByName, CreateTable, CreateFeatureClass, DatasetsOfType) and keeps it in
// its class cache while anyone holds it, so a class opened twice is one object; the open class holds
// a shared schema lock (taken when it is opened, given back when it goes); the GDB_ system
// tables and the provider's catalog stay plain SqliteTables.
//
// The class stores its rows in a SqliteTable it holds (the storage engine: cursors, row buffers,
// counts, indexes), which it binds to itself (SqliteTable::BindClass) so that the table's search and
// update cursors hand out the class's own rows (objects of its instance class); its row buffers
// belong to no table (SqliteTable::CreateClassRowBuffer); the table holds the workspace.
// The class is a feature class when its table has a shape field, whose spatial reference is stored
// with the field (SpatialReferenceStore). It fills the operations ObjectClassBase leaves to the
// provider: its workspace, deletion and rename permissions, dropping and renaming the stored table,
// a new spatial reference for it, its stored extent (from the spatial index), its indexes and row
// buffers, its storage cursors and counts, and query definitions on its workspace. Everything else
// is the base's. After the base's interfaces it answers ITableIdSetSupport as its table does, so
// that selections over it fetch their IDs in one ID-set query as over the plain table, and
// IRelatedRowSource through its table (the reader hands out the class's rows). Not
// copyable; the creator's thread.
//
// How the class behaves:
// Object classes (`SqliteObjectClass`): a user table or feature class opened by `OpenFeatureClass`
// or `OpenClassByName`, `OpenTable` or `DatasetsOfType` (an open class the workspace's class cache
// holds is answered as it is) is made over a `SqliteTable` it holds and binds
// (`SqliteTable::BindClass`, not held back): the table's search and update cursors hand out the
// class's own rows (sqlite_row.h) and every cursor of it holds the class; the
// class's row buffers belong to no table (`CreateClassRowBuffer`: their `Table`, `Store` and
// `Delete` answer E_FAIL), so nothing leads past the class to its storage. The workspace's class
// cache holds classes weakly (WeakObjectCache); a class leaves it in its destructor, so a class and
// its workspace are freed once released (the class holds the workspace through its table). Opening:
// reset, name, kind (feature class with a shape field), fields, object-ID and shape field, the
// shape field's spatial reference, then `LoadObjectClassDefinition` and, with a record,
// `LoadFeatureClassDefinition` (feature classes), `LoadFieldInfo` and `StartClassExtension` (a
// failure fails the open), and `BindSpatialCache`. A table without a `GDB_ObjectClasses` row (made
// by `ExecuteSQL` or in a file without system tables) opens as it is: no class ID, the default
// instance class, no field information. `CreateFeatureClass` makes the table, then (in a file with
// system tables) `InsertObjectClassRecord` (instance class ID given, else Feature's; no dataset),
// `InsertFeatureClassRecord` (feature type, geometry type, shape field; no network or topology) and
// `WriteFieldInfoRecords`, then opens the class, inside a `DictionaryTransaction` and a savepoint:
// any failure (E_FAIL for a record or the open) leaves neither table nor rows, also inside a
// caller's transaction. `OpenClassByName` answers a missing table kTableNotFound without a report
// (the workspace base asks for classes that have only a record). The class's provider operations:
// `Workspace` the table's; `CanDelete`, `CanRename`, `CanEdit` TRUE; `DropDataset` the workspace's
// `DropClassTable`; the schema, row-buffer and storage operations the table's; query definitions on
// the workspace; `RenameStoredTable` (`TableCatalog::RenameTable`: the table, its catalog rows and
// spatial reference, its spatial index made anew and refilled, its `AddIndex` indexes made anew
// under their new names); `ComputeStoredExtent` from the R*Tree (a scan of the shapes for a table
// without one), which a feature class also takes as its extent when it opens (its stores grow it
// from there; the class keeps no stored extent of its own); `ChangeStoredSpatialReference` into the
// catalog. After the base's interfaces the class answers `ITableIdSetSupport` as its table does
// (TRUE), so that selections over a class fetch their IDs in one ID-set query as over the table.
//
// A class's fields (`AddField`, `DeleteField` of `IRowTable` and `IObjectClassSchema`;
// `sqlite_object_class_fields.cpp`): the stored table and the class's dictionary records change in
// one `DictionaryTransaction` and savepoint, so a failure at any step leaves the file and the class
// as they were (also inside a caller's transaction): `AddField` adds the column (the table's
// `AddField`, below), then the field's `GDB_FieldInfo` row when the field needs one
// (`WriteFieldInfoRecord`, only if needed); `DeleteField` deletes the field's validation rules
// (`DeleteFieldRules`), its `GDB_FieldInfo` row (`DeleteFieldInfoRecord`) and `GDB_DefaultValues`
// rows, then drops the column. A table without a `GDB_ObjectClasses` row keeps no records. Then the
// class takes its table's field list (the `Field` objects of the fields it kept, with what its
// field information set on them, stay its own), finds its cached field indexes and its area and
// length fields again (`RefreshFieldIndexes`), merges its field information anew (`LoadFieldInfo`),
// empties its object and spatial caches and fires `OnFieldAdded` or `OnFieldDeleted` with the
// field's name to its `IClassSchemaEvents` sinks (so a relationship query table over it rebuilds
// its joined fields and passes the event on). A write cache is flushed first; in an edit session
// both are refused (0x80040556). `DeleteField` refuses, reported and nothing changed: a name the
// class lacks 0x80040653; the object-ID field, the shape field and a required field (its field
// information included) 0x8004065B; the subtype field 0x8004065C; a network weight's field
// 0x8004065A.
#pragma once

#include <memory>

#include "classes/object_class_base.h"
#include "com/interface_ptr.h"
#include "sqlite/table_catalog.h"
#include "sqlite/unversioned_dataset.h"

class SqliteTable;
class SqliteWorkspace;

class SqliteObjectClass final : public ObjectClassBase,
                                public ITableIdSetSupport,
                                public IRelatedRowSource,
                                public UnversionedDataset {
 public:
  // The class of the table `definition` describes in `workspace`, as `iid` in *objectClass: the
  // open one the workspace's class cache holds, else a new class (reset; named after the table; a
  // feature class with a shape field; its fields, object-ID and shape fields and spatial reference
  // from the definition; its area and length fields by their derived names), loaded from the dictionary and cached. A table without a GDB_ObjectClasses
  // row (made before the system tables, or by ExecuteSQL) opens with what it has: no class ID, the
  // default instance class, no field information. S_OK; E_NOINTERFACE when the class does not
  // answer `iid` (a table asked for as a feature class); E_OUTOFMEMORY (reported); the failure of a
  // loading step (the class is released).
  static HRESULT Open(SqliteWorkspace* workspace, std::shared_ptr<const TableDefinition> definition,
                      const IID& failingInterface, REFIID iid, void** objectClass);

  // Made by Open only; `table` is the stored table, held.
  SqliteObjectClass(IRowTable* table, SqliteTable* storage) noexcept;
  // Leaves the workspace's class cache (when it is the object cached under its name), gives back
  // its schema lock and unbinds its table.
  ~SqliteObjectClass() override;

  // Identity: the base's (ITableIdSetSupport, IRelatedRowSource after the base's list, and for a
  // network class of feature type 7 to 10 IDatasetLifecycle: never versioned, UnversionedDataset).
  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override { return ObjectClassBase::AddRef(); }
  ULONG Release() override { return ObjectClassBase::Release(); }
  // UnversionedDataset: the class's workspace.
  HRESULT WorkspaceOfDataset(IWorkspace** workspace) override { return Workspace(workspace); }
  // ITableIdSetSupport: the stored table's answer (TRUE).
  HRESULT SupportsIdSetFilter(VARIANT_BOOL* supported) override;
  // IRelatedRowSource: the stored table's reader, whose rows are the class's own.
  HRESULT OpenRowReader(BSTR subFields, VARIANT_BOOL recycling, IRelatedRowReader** reader) override;

  // Holds the workspace through `storage` and through the delta table of `session` (may be null)
  // strongly or weakly: a class held by none but its edit session lets go of its workspace
  // (ObjectClassBase::workspaceHeldWeakly), and so does its session's delta table.
  static void HoldWorkspaceOf(SqliteTable& storage, IEditSessionControl* session, bool strongly) noexcept;

  // Test hook, for tests only: the class's own edit session while it is being edited, else null (no
  // reference added).
  IEditSessionControl* EditSessionForTesting() const noexcept { return editSession.Get(); }

  // IDataset, the provider's part: FullName a TableName for a table, a FeatureClassName for a
  // feature class (Name, Category and the workspace's own name; a feature class's geometry type,
  // feature type, shape field and the name of the feature dataset it lies in; the failures of
  // making it); SetBrowseName and Copy E_NOTIMPL; BrowseName the name;
  // Category "Feature Class" or "Table"; Workspace the table's; CanCopy FALSE; CanDelete and
  // CanRename TRUE.
  HRESULT FullName(INameMoniker** name) override;
  HRESULT BrowseName(BSTR* name) override;
  HRESULT SetBrowseName(BSTR name) override;
  HRESULT Category(BSTR* category) override;
  HRESULT Workspace(IWorkspace** workspace) override;
  HRESULT CanCopy(VARIANT_BOOL* can) override;
  HRESULT Copy(BSTR copyName, IWorkspace* target, IDataset** copy) override;
  HRESULT CanDelete(VARIANT_BOOL* can) override;
  HRESULT CanRename(VARIANT_BOOL* can) override;
  // IDeletableDataset::DropDataset: the workspace's DropClassTable of the class's name.
  HRESULT DropDataset() override;
  // IClassCapabilityFlags::CanEdit: TRUE (the file's user may edit every class).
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

  // IRowTable's provider operations: the stored table's; the fields' changes also the class's
  // (sqlite_object_class_fields.cpp). AddField and DeleteField change the stored table and the
  // class's dictionary records in one transaction (a savepoint inside a caller's): AddField the
  // field's column (SqliteTable::AddField), then its GDB_FieldInfo row when it needs one; DeleteField
  // the field's validation rules (DeleteFieldRules), its GDB_FieldInfo and GDB_DefaultValues rows,
  // then its column (SqliteTable::DeleteField). Then the class takes the table's fields (the Field objects
  // of the fields it kept stay its own), finds its cached field indexes and area and length fields
  // again, merges its field information anew, empties its caches, and tells its IClassSchemaEvents
  // sinks (OnFieldAdded, OnFieldDeleted with the field's name). A write cache is flushed first.
  // S_OK; E_POINTER; kNotAllowedWhileEditing in an edit session; DeleteField: kFieldNotFound for a
  // name the class lacks, kRequiredFieldNotDeletable for the object-ID field, the shape field and a
  // required field, kSubtypeFieldNotDeletable, kWeightFieldNotDeletable; the failures of the flush,
  // the transaction, the dictionary and the stored table, which leave the file and the class as
  // they were; all reported against IRowTable. A failure of reading the field information again
  // after the change is answered (reported) with the change made.
  HRESULT Indexes(IIndexList** indexes) override;
  HRESULT AddField(IFieldDefinition* field) override;
  HRESULT DeleteField(IFieldDefinition* field) override;
  HRESULT AddIndex(IIndexDefinition* index) override;
  HRESULT DeleteIndex(IIndexDefinition* index) override;
  // CreateRowBuffer: a buffer of no table (SqliteTable::CreateClassRowBuffer).
  HRESULT CreateRowBuffer(IRowValues** buffer) override;
  // IClassRowIO's storage: the stored table's counts and cursors (rows bound to the class).
  // StorageSearch, while the class's derived-class reference answers IQueryDefinition (an edit
  // session reading its delta rows through the class), reads that definition's table instead
  // (SqliteTable::SearchThrough).
  HRESULT StorageRowCount(IRowFilter* filter, LONG* count) override;
  HRESULT StorageSearch(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) override;
  HRESULT StorageUpdate(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) override;
  HRESULT StorageInsert(VARIANT_BOOL useBuffering, IRowCursor** cursor) override;
  // The batch writes: deletes go straight to the stored table by their object IDs
  // (SqliteTable::DeleteRowsById, failures reported against IRowCursor as the cursor's deletes
  // are), without fetching the rows; updates, and deletes through an edit session's storage, are
  // the base's.
  HRESULT WriteRowsById(IStoredRow** rows, LONG count, bool deleteRows) override;
  // A class of a file without system tables keeps no dictionary records (its schema is the table's).
  bool KeepsDictionaryRecords() const noexcept override { return keepsRecords_; }

  // The main table's provider operations.
  // The stored table's spatial reference (TableCatalog::ChangeSpatialReference). S_OK; E_FAIL for a
  // table without a shape field; the store's failure.
  HRESULT ChangeStoredSpatialReference(ISpatialReference* reference) override;
  // Renames the stored table `oldQualifiedName` (the class's table) to `newName`
  // (TableCatalog::RenameTable), and the class's table with it. S_OK; kTableNotFound for another
  // name; the rename's failure (nothing changed).
  HRESULT RenameStoredTable(BSTR oldQualifiedName, BSTR newName) override;
  // A new envelope of the stored shapes: the bounds of the spatial index, empty without shapes (or
  // without a shape field), in the class's spatial reference. S_OK; E_POINTER; the envelope's or
  // SQLite's failure.
  HRESULT ComputeStoredExtent(IImportedShape** envelope) override;
  // A new query definition on the workspace, and its evaluation (EvaluateRecycling).
  HRESULT CreateQueryDefinition(IQueryDefinition** definition) override;
  HRESULT EvaluateQueryDefinition(IQueryDefinition* definition, VARIANT_BOOL recycling, IRowCursor** cursor) override;

 private:
  // The feature-class part of the class's FeatureClassName `name`. S_OK; the first failure.
  HRESULT DescribeInName(INameMoniker* name);
  // The name of the feature dataset the class lies in, into *datasetName: the dataset's own name
  // when a dataset opened the class, else a FeatureDatasetName of the name its record gives, in the
  // workspace name of `classNameObject`. S_OK; S_FALSE (null) when it lies in none; the failures.
  HRESULT ContainingDatasetName(INameMoniker* classNameObject, IDatasetMoniker** datasetName);
  // The name of the feature dataset the class's record places it in. S_OK; S_FALSE (null) at the
  // root; the look-up's failure.
  HRESULT RecordedDatasetName(BSTR* recorded);
  // Fills the class from the table's definition and loads it from the dictionary.
  HRESULT Load(const TableDefinition& definition);
  // The area (polygons) and length (polygons and polylines) fields: the double fields named as the
  // database derives them from the shape field (FindDerivedShapeField); none for other classes.
  void FindAreaAndLengthFields();
  // A feature class starts with the extent of its stored shapes (ComputeStoredExtent), which its
  // stores then grow; the read's failure.
  HRESULT LoadStoredExtent();
  // The steps of AddField and DeleteField (sqlite_object_class_fields.cpp). PrepareFieldChange:
  // kNotAllowedWhileEditing in an edit session, else the write cache's flush. RefuseUndeletableField:
  // DeleteField's refusals of the class's field at `position`. ChangeStoredFields: `change`
  // (HRESULT(IWorkspace*)) in the workspace's transaction and a savepoint; on failure both are
  // undone and the stored table takes its former definition back. AdoptStoredFields: the class
  // brought in step with its stored table, then the event of `fieldName` (added or deleted).
  HRESULT PrepareFieldChange();
  HRESULT RefuseUndeletableField(LONG position, IFieldDefinition* field);
  template <class Change>
  HRESULT ChangeStoredFields(Change change);
  HRESULT AdoptStoredFields(BSTR fieldName, bool added);
  // The class's identity (the pointer the workspace's class cache holds).
  IUnknown* Identity() noexcept { return static_cast<IDataset*>(this); }

  bool keepsRecords_ = true;  // false in a file without system tables
  // The stored table's hold, and that of the edit session's delta table (ObjectClassBase).
  void HoldWorkspace(bool strongly) noexcept override;

  InterfacePtr<IRowTable> tableReference_;  // keeps storage_ alive
  SqliteTable* storage_;
};
