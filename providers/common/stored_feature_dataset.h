// StoredFeatureDataset: what the providers' feature datasets share, on the library's
// FeatureDatasetBase: one GDB_FeatureDataset row whose SRID names a spatial reference the provider
// keeps. The workspace makes one per dataset (OpenCached) and keeps it in its feature-dataset cache
// while anyone holds it, so a dataset opened twice is one object; it holds the workspace.
//
// It answers the base's interfaces with one reference count, and fills the provider operations
// that are not about a database: the open step and the recorded reference (ReadReference under
// the row's SRID), the change of the reference (StoreReferenceIn), the extent (an envelope of
// MembersExtent), no field preparation (both providers store every geometry type as it is), the
// shape length kept by the classes, query definitions on the workspace, the openings of a cached
// or described class and IDataset's provider part. A provider derives its dataset from it and
// fills ReadReference, MembersExtent, StoreSpatialReference and OpenClassByName. Not copyable; the
// creator's thread.
#pragma once

#include <string>

#include "com/error_codes.h"
#include "com/kept_error_info.h"
#include "com/out_of_memory_guard.h"
#include "common/report_failure.h"
#include "common/stored_object_class.h"
#include "datasets/feature_dataset_base.h"
#include "ole/hand_out.h"

class StoredFeatureDataset : public FeatureDatasetBase {
 public:
  // Identity: one reference count; the base's table (FindDatasetInterface). A Release that leaves
  // the dataset held by none but its members' own rows lets those rows go first
  // (LetMembersGoOfOwnRows); one that leaves it held by none but its members' edit sessions lets go
  // of the workspace until the next AddRef (HoldWorkspaceAsNeeded). The last Release leaves the
  // workspace's cache, releases the members (ReleaseMembers) and deletes the dataset.
  HRESULT QueryInterface(REFIID iid, void** out) final;
  ULONG AddRef() final;
  ULONG Release() final;

  // The provider's operations both providers answer alike.
  // Reads the spatial reference kept under the record's SRID (none for an SRID without one). S_OK;
  // ReadReference's failure.
  HRESULT OpenDatasetStep() final;
  // S_OK: the providers' tables take every geometry type as it is.
  HRESULT PrepareFieldsForGeometryType(IFieldListEdit* fields, BSTR shapeFieldName, LONG geometryType) final;
  // True: a class writes each stored shape's length into its SHAPE_Length field.
  bool KeepsShapeLengthField() const noexcept final { return true; }
  // A new envelope of MembersExtent (empty without shapes). S_OK; E_POINTER; the provider's failure.
  HRESULT DatasetExtent(IImportedShape** envelope) final;
  HRESULT ProviderDatasetOperation() final;  // E_NOTIMPL
  // The reference kept under the dataset's SRID, a new object; S_OK with null when none is.
  HRESULT GetRecordedSpatialReference(ISpatialReference** reference) final;
  // The workspace's CreateQueryDefinition, and EvaluateRecycling of `query`.
  HRESULT NewQueryDefinition(IQueryDefinition** query) final;
  HRESULT EvaluateQueryDefinition(IQueryDefinition* query, VARIANT_BOOL recycling, IRowCursor** cursor) final;
  // The class `entry` is (an entry of IOpenClassLookup: the open class itself). E_POINTER.
  HRESULT OpenClassFromCachedEntry(IUnknown* entry, LONG flag, IObjectClassSchema** objectClass) final;
  // The class `description` is (IObjectClassSchema) or names (a name object, opened). E_POINTER;
  // E_INVALIDARG for any other object; the opening's failure.
  HRESULT OpenClassFromDescription(BSTR name, IUnknown* description, IObjectClassSchema** objectClass) final;

  // IDataset, the provider's part: FullName a FeatureDatasetName over the workspace's name
  // (DatasetFullName); BrowseName the name; SetBrowseName and Copy E_NOTIMPL; Category "Feature
  // Dataset"; CanCopy FALSE; CanDelete and CanRename TRUE (the connected user owns what it makes).
  HRESULT FullName(INameMoniker** name) final;
  HRESULT BrowseName(BSTR* name) final;
  HRESULT SetBrowseName(BSTR name) final;
  HRESULT Category(BSTR* category) final;
  HRESULT CanCopy(VARIANT_BOOL* can) final;
  HRESULT Copy(BSTR name, IWorkspace* target, IDataset** copy) final;
  HRESULT CanDelete(VARIANT_BOOL* can) final;
  HRESULT CanRename(VARIANT_BOOL* can) final;

  // `opened`, what opening the feature dataset `name` just made (CreateRecords) answered: a failure
  // no step reported is reported as the dataset made but not opened, naming it. Answers `opened`.
  static HRESULT ReportOpenOfMade(HRESULT opened, BSTR name);

 protected:
  // `workspace` is the dataset's (held by the base); `cache` its object cache (the same object).
  StoredFeatureDataset(IWorkspaceTableAccess* workspace, IWorkspaceObjectCache* cache) noexcept;
  ~StoredFeatureDataset() override;

  // The feature dataset `name` of the workspace `cache` belongs to: the open one the cache holds,
  // else a new dataset `make` makes (StoredFeatureDataset*(), null when memory runs out)
  // initialised from its records (InitializeDataset), cached and passed to `join`
  // (HRESULT(IFeatureDataset*): the workspace's edit session). S_OK; E_OUTOFMEMORY (reported); the
  // failure of a step (the new dataset released, its report kept; E_FAIL for a name without a
  // GDB_FeatureDataset row).
  template <class Make, class Join>
  static HRESULT OpenCached(IWorkspaceObjectCache* cache, BSTR name, Make make, Join join, IFeatureDataset** dataset) {
    *dataset = nullptr;
    InterfacePtr<IUnknown> cached;
    if (cache->FindCachedFeatureDataset(name, cached.Reset()) == S_OK && cached)
      return cached->QueryInterface(IID_IFeatureDataset, reinterpret_cast<void**>(dataset));
    StoredFeatureDataset* made = make();
    if (!made) return ReportFailure(E_OUTOFMEMORY, IID_IWorkspaceTableAccess, {});
    InterfacePtr<IFeatureDataset> held;
    held.Attach(made);
    HRESULT hr = made->InitializeDataset(name, nullptr);
    if (SUCCEEDED(hr)) hr = cache->AddCachedFeatureDataset(name, held.Get());
    if (SUCCEEDED(hr)) hr = join(held.Get());
    if (FAILED(hr)) {
      KeptErrorInfo report;  // letting go of the members that were opened may report on its own
      held = nullptr;
      return hr;
    }
    *dataset = held.Detach();
    return S_OK;
  }

  // Records a new feature dataset `name` of `workspace`, all or nothing in the workspace's
  // transaction and the provider's savepoint (StoredObjectClass::RunDictionaryChange over
  // `database`): with a `reference`, `writeReference` (HRESULT(ISpatialReference*, LONG* srid))
  // keeps it under a new SRID; `insertRow` (HRESULT(const std::u16string& name, LONG srid, LONG*
  // id), -1 for no SRID) writes the GDB_FeatureDataset row. Refused first: kTableNameInvalid
  // (reported) for an empty name or a system table's; kTableExists (reported) when a feature
  // dataset (FindFeatureDatasetID) or, by `tableExists` (HRESULT(const std::u16string&): S_OK,
  // S_FALSE), a table has the name. S_OK; the first failure.
  template <class Savepoint, class Database, class TableExists, class WriteReference, class InsertRow>
  static HRESULT CreateRecords(IWorkspace* workspace, Database& database, BSTR name, ISpatialReference* reference,
                               TableExists tableExists, WriteReference writeReference, InsertRow insertRow) {
    return GuardOutOfMemory(IID_IWorkspaceTableAccess, [&] {
      const std::u16string text = WideTextOf(name);
      HRESULT hr = CheckNewDatasetName(workspace, name);
      if (hr == S_FALSE) hr = tableExists(text);
      if (hr == S_OK) return ReportFailure(kTableExists, IID_IWorkspaceTableAccess, text);
      if (FAILED(hr)) return hr;
      return StoredObjectClass::RunDictionaryChange<Savepoint>(workspace, database, IID_IWorkspaceTableAccess, [&] {
        LONG srid = -1;
        LONG id = -1;
        const HRESULT step = reference ? writeReference(reference, &srid) : S_OK;
        return FAILED(step) ? step : insertRow(text, srid, &id);
      });
    });
  }

  // `steps` (HRESULT()) in a provider's `Savepoint` over `database`, so that a failure undoes what
  // they wrote, also inside a caller's transaction (RunAllOrNothing, StoreReferenceIn). S_OK; the
  // failure of the savepoint or of the steps.
  template <class Savepoint, class Database, class Steps>
  static HRESULT InSavepoint(Database& database, Steps steps) {
    Savepoint savepoint(database);
    HRESULT hr = savepoint.Begin(IID_IFeatureDataset);
    if (SUCCEEDED(hr)) hr = steps();
    return FAILED(hr) ? hr : savepoint.Release(IID_IFeatureDataset);
  }

  // StoreSpatialReference's work for a provider's `Savepoint` over `database`: `writeReference`
  // (as CreateRecords') keeps `reference` under a new SRID, which becomes the SRID of the dataset's
  // row, both or neither, inside the transaction the caller runs (its abort undoes the new SRID
  // too). S_OK with the SRID in *srid; E_POINTER for a null reference or out-pointer; the failure of
  // a write (*srid untouched). The held SRID and reference are the caller's to change.
  template <class Savepoint, class Database, class WriteReference>
  HRESULT StoreReferenceIn(Database& database, ISpatialReference* reference, LONG* srid,
                           WriteReference writeReference) {
    if (!reference || !srid) return E_POINTER;
    LONG stored = -1;
    const HRESULT hr = InSavepoint<Savepoint>(database, [&] {
      const HRESULT step = writeReference(reference, &stored);
      return FAILED(step) ? step : RecordSrid(stored);
    });
    if (SUCCEEDED(hr)) *srid = stored;
    return hr;
  }

  // The provider's: the spatial reference kept under `srid`, a new object (null when none is).
  // S_OK or S_FALSE; the store's failure, reported against IFeatureDataset.
  virtual HRESULT ReadReference(LONG srid, InterfacePtr<ISpatialReference>* reference) = 0;
  // The provider's: the envelope of the stored shapes of the member classes (classNames_; names
  // whose table is gone count as empty) into `extent` (empty first). S_OK; the failure.
  virtual HRESULT MembersExtent(WKSEnvelope* extent) = 0;

 private:
  // S_FALSE when `name` is free of feature datasets; kTableNameInvalid (reported) for an empty name
  // or a system table's; S_OK when a feature dataset has it; the look-up's failure.
  static HRESULT CheckNewDatasetName(IWorkspace* workspace, BSTR name);
  // The dataset's row takes `srid` (SetFeatureDatasetSRID).
  HRESULT RecordSrid(LONG srid);

  IWorkspaceObjectCache* cache_;  // kept alive by the base's held workspace
  LONG references_ = 1;
};
