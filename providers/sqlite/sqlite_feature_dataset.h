// SqliteFeatureDataset: a feature dataset of a SQLite geodatabase (one GDB_FeatureDataset row), on the
// library's FeatureDatasetBase. The workspace makes one per dataset (IWorkspaceTableAccess
// OpenFeatureDataset) and keeps it in its feature-dataset cache while anyone holds it, so a dataset
// opened twice is one object; it holds the workspace. Its spatial reference is the one kept under
// its SRID (SpatialReferenceStore's dataset references), read by the open step.
//
// It answers the base's 22 interfaces (and IEditSessionSinkCompat, the same table as
// IEditSessionSink) with one reference count, and fills the provider's operations: the open step,
// StoreSpatialReference (a new SRID, made its record's), PrepareFieldsForGeometryType (nothing to prepare), the extent
// (the stored shapes of its member feature classes, read from their spatial indexes without opening
// a class), the recorded spatial reference, query definitions on the workspace, and the three class
// openings (through the workspace). Not copyable; the creator's thread.
#pragma once

#include "datasets/feature_dataset_base.h"

class SqliteWorkspace;

class SqliteFeatureDataset final : public FeatureDatasetBase {
 public:
  // The feature dataset `name` of `workspace` (IFeatureDataset): the open one the workspace's
  // feature-dataset cache holds, else a new dataset initialised from its records (InitializeDataset)
  // and cached. S_OK; E_OUTOFMEMORY (reported); InitializeDataset's failure (E_FAIL for a name
  // without a GDB_FeatureDataset row; the dataset is released).
  static HRESULT Open(SqliteWorkspace* workspace, BSTR name, IFeatureDataset** dataset);

  // Records a new feature dataset `name` of `workspace`: its GDB_FeatureDataset row and, with a
  // `reference`, the reference under a new SRID (the row's SRID; NULL without one), in one
  // transaction (joining a caller's). S_OK with the new row's ID in *datasetId (may be null);
  // kTableNameInvalid (reported) for an empty name or a system table's (GDB_, KES_); kTableExists
  // (reported) when a feature dataset or a table has the name (ignoring case); the failure of a
  // write or of the transaction (nothing recorded).
  static HRESULT Create(SqliteWorkspace* workspace, BSTR name, ISpatialReference* reference, LONG* datasetId);

  // Identity: one reference count; the base's table (FindDatasetInterface). A Release that leaves
  // the dataset held by none but its members' own rows lets those rows go first
  // (LetMembersGoOfOwnRows); one that leaves it held by none but its members' edit sessions lets
  // go of the workspace until the next AddRef (HoldWorkspaceAsNeeded). The last Release leaves the
  // workspace's cache, releases the members (ReleaseMembers) and deletes the dataset.
  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // The provider's operations.
  // Reads the spatial reference kept under the record's SRID (none for an SRID without one). S_OK;
  // the store's failure.
  HRESULT OpenDatasetStep() override;
  // Keeps `reference` under a new SRID and makes it the SRID of the dataset's GDB_FeatureDataset row,
  // both or neither, inside the transaction the caller runs (the base's change of the spatial
  // reference: its abort undoes the new SRID too). S_OK with the SRID in *srid; E_POINTER for a null
  // reference or out-pointer; the failure of a write (*srid untouched). The held SRID and reference
  // are the caller's to change.
  HRESULT StoreSpatialReference(ISpatialReference* reference, LONG* srid) override;
  // S_OK: a SQLite table takes every geometry type as it is.
  HRESULT PrepareFieldsForGeometryType(IFieldListEdit* fields, BSTR shapeFieldName, LONG geometryType) override;
  // True: a class writes each stored shape's length into its SHAPE_Length field.
  bool KeepsShapeLengthField() const noexcept override { return true; }
  // A new envelope of the stored shapes of the member classes (empty without shapes). S_OK;
  // E_POINTER; SQLite's failure. Names whose table is gone count as empty.
  HRESULT DatasetExtent(IImportedShape** envelope) override;
  HRESULT ProviderDatasetOperation() override;  // E_NOTIMPL
  // The reference kept under the dataset's SRID, a new object; S_OK with null when none is.
  HRESULT GetRecordedSpatialReference(ISpatialReference** reference) override;
  // The workspace's CreateQueryDefinition, and EvaluateRecycling of `query`.
  HRESULT NewQueryDefinition(IQueryDefinition** query) override;
  HRESULT EvaluateQueryDefinition(IQueryDefinition* query, VARIANT_BOOL recycling, IRowCursor** cursor) override;
  // The class `entry` is (an entry of IOpenClassLookup: the open class itself). E_POINTER.
  HRESULT OpenClassFromCachedEntry(IUnknown* entry, LONG flag, IObjectClassSchema** objectClass) override;
  // The class `description` is (IObjectClassSchema) or names (a name object, opened). E_POINTER;
  // E_INVALIDARG for any other object; the opening's failure.
  HRESULT OpenClassFromDescription(BSTR name, IUnknown* description, IObjectClassSchema** objectClass) override;
  // The workspace's OpenClassByName, the class opened directly (never routed back through this dataset).
  HRESULT OpenClassByName(BSTR name, LONG flag, IObjectClassSchema** objectClass) override;

  // IDataset, the provider's part: FullName a FeatureDatasetName over the workspace's name
  // (DatasetFullName); BrowseName the name; SetBrowseName and Copy E_NOTIMPL; Category "Feature Dataset"; CanCopy
  // FALSE; CanDelete and CanRename TRUE (the file's user owns every dataset).
  HRESULT FullName(INameMoniker** name) override;
  HRESULT BrowseName(BSTR* name) override;
  HRESULT SetBrowseName(BSTR name) override;
  HRESULT Category(BSTR* category) override;
  HRESULT CanCopy(VARIANT_BOOL* can) override;
  HRESULT Copy(BSTR name, IWorkspace* target, IDataset** copy) override;
  HRESULT CanDelete(VARIANT_BOOL* can) override;
  HRESULT CanRename(VARIANT_BOOL* can) override;

 private:
  explicit SqliteFeatureDataset(SqliteWorkspace* workspace) noexcept;
  ~SqliteFeatureDataset() override;

  SqliteWorkspace* sqliteWorkspace_;  // kept alive by the base's held workspace
  LONG references_ = 1;
};
