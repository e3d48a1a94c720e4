#include "sqlite/sqlite_feature_dataset.h"

#include <new>
#include <string>
#include <unordered_set>

#include "com/class_ids.h"
#include "com/method_bodies.h"
#include "com/out_of_memory_guard.h"
#include "dictionary/dictionary_transaction.h"
#include "dictionary/feature_dataset_records.h"
#include "interfaces/names.h"
#include "ole/error_info.h"
#include "common/system_table_fields.h"
#include "common/dataset_full_name.h"
#include "sqlite/spatial_reference_store.h"
#include "sqlite/sqlite_errors.h"
#include "sqlite/sqlite_table.h"
#include "sqlite/sqlite_workspace.h"
#include "sqlite/table_catalog.h"
#include "system/text.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"

namespace {

constexpr const char16_t* kFeatureDatasetCategory = u"Feature Dataset";
// A count no Release brings to 0 while the last one runs: members released then may pass their
// references through the dataset.
constexpr LONG kDestroyingCount = 1 << 20;

// Refuses a name no dataset may take (kTableNameInvalid) or one a feature dataset or table has
// (kTableExists), both reported. S_OK when free; the failure of a look-up.
HRESULT CheckNewDatasetName(SqliteWorkspace* workspace, BSTR name) {
  const std::u16string text = WideTextOf(name);
  if (text.empty() || IsPlainTableName(text))
    return ReportFailure(kTableNameInvalid, IID_IWorkspaceTableAccess, text);
  LONG id = -1;
  HRESULT hr = FindFeatureDatasetID(static_cast<IWorkspace*>(workspace), name, &id);
  if (FAILED(hr)) return hr;
  if (hr == S_FALSE) hr = TableCatalog::TableExists(workspace->Database(), text, IID_IWorkspaceTableAccess);
  if (FAILED(hr)) return hr;
  return hr == S_OK ? ReportFailure(kTableExists, IID_IWorkspaceTableAccess, text) : S_OK;
}

// Inserts the GDB_FeatureDataset row of `name` with `srid` (NULL for -1). S_OK with its ID.
HRESULT InsertDatasetRow(SqliteDatabase& database, const std::u16string& name, LONG srid, LONG* id) {
  SqlStatement insert;
  HRESULT hr = database.Prepare(u"INSERT INTO GDB_FeatureDataset (Name, SRID) VALUES (?1, ?2)", &insert,
                                IID_IWorkspaceTableAccess);
  if (FAILED(hr)) return hr;
  insert.BindText(1, name);
  if (srid < 0)
    insert.BindNull(2);
  else
    insert.BindInt(2, srid);
  if (FAILED(hr = database.Run(insert, IID_IWorkspaceTableAccess))) return hr;
  *id = LONG(sqlite3_last_insert_rowid(database.Handle()));
  return S_OK;
}

}  // namespace

SqliteFeatureDataset::SqliteFeatureDataset(SqliteWorkspace* workspace) noexcept : sqliteWorkspace_(workspace) {
  SetDatasetWorkspace(static_cast<IWorkspaceTableAccess*>(workspace));
  SetTracking(true);  // the workspace's catalog caches datasets by name
}

SqliteFeatureDataset::~SqliteFeatureDataset() = default;

HRESULT SqliteFeatureDataset::Open(SqliteWorkspace* workspace, BSTR name, IFeatureDataset** dataset) {
  *dataset = nullptr;
  InterfacePtr<IUnknown> cached;
  if (workspace->FindCachedFeatureDataset(name, cached.Reset()) == S_OK && cached)
    return cached->QueryInterface(IID_IFeatureDataset, reinterpret_cast<void**>(dataset));
  auto* made = new (std::nothrow) SqliteFeatureDataset(workspace);
  if (!made) return ReportFailure(E_OUTOFMEMORY, IID_IWorkspaceTableAccess, {});
  InterfacePtr<IFeatureDataset> held;
  held.Attach(made);
  HRESULT hr = made->InitializeDataset(name, nullptr);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = workspace->AddCachedFeatureDataset(name, held.Get()))) return hr;
  if (FAILED(hr = workspace->JoinEditSession(held.Get()))) return hr;
  *dataset = held.Detach();
  return S_OK;
}

HRESULT SqliteFeatureDataset::Create(SqliteWorkspace* workspace, BSTR name, ISpatialReference* reference,
                                     LONG* datasetId) {
  return GuardOutOfMemory(IID_IWorkspaceTableAccess, [&] {
    HRESULT hr = CheckNewDatasetName(workspace, name);
    if (FAILED(hr)) return hr;
    DictionaryTransaction transaction;
    if (FAILED(hr = transaction.Begin(static_cast<IWorkspace*>(workspace)))) return hr;
    SqliteDatabase& database = workspace->Database();
    Savepoint savepoint(database);  // undoes the work inside a caller's transaction too
    if (FAILED(hr = savepoint.Begin(IID_IWorkspaceTableAccess))) return hr;
    LONG srid = -1;
    LONG id = -1;
    if (reference &&
        FAILED(hr = SpatialReferenceStore::WriteDatasetReference(database, reference, &srid, IID_IWorkspaceTableAccess)))
      return hr;
    if (FAILED(hr = InsertDatasetRow(database, WideTextOf(name), srid, &id))) return hr;
    if (FAILED(hr = savepoint.Release(IID_IWorkspaceTableAccess)) || FAILED(hr = transaction.Commit())) return hr;
    if (datasetId) *datasetId = id;
    return S_OK;
  });
}

// Identity

HRESULT SqliteFeatureDataset::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = FindDatasetInterface(iid);
  if (!*out) return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

ULONG SqliteFeatureDataset::AddRef() {
  const LONG count = ++references_;
  if (WorkspaceHeldWeakly()) HoldWorkspaceAsNeeded(count);
  return ULONG(count);
}

ULONG SqliteFeatureDataset::Release() {
  LONG count = --references_;
  if (HeldByMembersOwnRowsOnly(count)) {
    ++references_;  // the step's own: the rows let go of their classes
    LetMembersGoOfOwnRows();
    count = --references_;
  }
  if (count != 0) {
    HoldWorkspaceAsNeeded(count);
    return ULONG(count);
  }
  references_ = kDestroyingCount;
  const BString key(name_);
  InterfacePtr<IUnknown> cached;
  if (sqliteWorkspace_->FindCachedFeatureDataset(key, cached.Reset()) == S_OK &&
      cached.Get() == static_cast<IFeatureDataset*>(this))
    sqliteWorkspace_->RemoveCachedFeatureDataset(key);
  cached = nullptr;
  ReleaseMembers();
  delete this;
  return 0;
}

// The provider's operations

HRESULT SqliteFeatureDataset::OpenDatasetStep() {
  InterfacePtr<ISpatialReference> reference;
  const HRESULT hr =
      SpatialReferenceStore::ReadDatasetReference(sqliteWorkspace_->Database(), srid_, IID_IFeatureDataset, &reference);
  if (FAILED(hr)) return hr;
  spatialReference_ = reference;
  return S_OK;
}

HRESULT SqliteFeatureDataset::StoreSpatialReference(ISpatialReference* reference, LONG* srid) {
  if (!reference || !srid) return E_POINTER;
  SqliteDatabase& database = sqliteWorkspace_->Database();
  Savepoint savepoint(database);  // the reference and the record's SRID change together
  LONG stored = -1;
  HRESULT hr = savepoint.Begin(IID_IFeatureDataset);
  if (SUCCEEDED(hr)) hr = SpatialReferenceStore::WriteDatasetReference(database, reference, &stored, IID_IFeatureDataset);
  if (SUCCEEDED(hr)) hr = SetFeatureDatasetSRID(static_cast<IWorkspace*>(sqliteWorkspace_), datasetId_, stored);
  if (SUCCEEDED(hr)) hr = savepoint.Release(IID_IFeatureDataset);
  if (SUCCEEDED(hr)) *srid = stored;
  return hr;
}

HRESULT SqliteFeatureDataset::PrepareFieldsForGeometryType(IFieldListEdit*, BSTR, LONG) { return S_OK; }

HRESULT SqliteFeatureDataset::DatasetExtent(IImportedShape** envelope) {
  if (!envelope) return E_POINTER;
  *envelope = nullptr;
  return GuardOutOfMemory(IID_IFeatureDataset, [&]() -> HRESULT {
    WKSEnvelope extent{};
    extent.SetEmpty();
    SqliteDatabase& database = sqliteWorkspace_->Database();
    std::unordered_set<std::u16string> stored;  // one read of the schema spares a look-up per missing table
    HRESULT hr = TableCatalog::StoredNameKeys(database, IID_IFeatureDataset, &stored);
    if (FAILED(hr)) return hr;
    for (const String& name : classNames_) {
      if (!stored.contains(FoldUpper(name.View()))) continue;
      std::shared_ptr<const TableDefinition> table;
      hr = TableCatalog::StoredTable(database, name.View(), IID_IFeatureDataset, &table);
      if (hr == kTableNotFound) {
        SetErrorInfo(0, nullptr);
        continue;
      }
      WKSEnvelope bounds{};
      if (FAILED(hr) || FAILED(hr = SqliteTable::StoredExtentOf(database, *table, &bounds))) return hr;
      if (!bounds.IsEmpty()) extent.Union(bounds);
    }
    InterfacePtr<IImportedShape> made;
    hr = made.CreateInstance(CLSID_EnvelopeGeometry, nullptr, CLSCTX_INPROC_SERVER);
    if (SUCCEEDED(hr)) hr = extent.IsEmpty() ? made->SetEmpty() : made->PutWKSEnvelope(extent);
    if (SUCCEEDED(hr)) *envelope = made.Detach();
    return hr;
  });
}

HRESULT SqliteFeatureDataset::ProviderDatasetOperation() { return ReturnNotImplemented(); }

HRESULT SqliteFeatureDataset::GetRecordedSpatialReference(ISpatialReference** reference) {
  if (!reference) return E_POINTER;
  *reference = nullptr;
  InterfacePtr<ISpatialReference> recorded;
  const HRESULT hr =
      SpatialReferenceStore::ReadDatasetReference(sqliteWorkspace_->Database(), srid_, IID_IFeatureDataset, &recorded);
  if (FAILED(hr)) return hr;
  *reference = recorded.Detach();
  return S_OK;
}

HRESULT SqliteFeatureDataset::NewQueryDefinition(IQueryDefinition** query) {
  return sqliteWorkspace_->CreateQueryDefinition(query);
}

HRESULT SqliteFeatureDataset::EvaluateQueryDefinition(IQueryDefinition* query, VARIANT_BOOL recycling,
                                                      IRowCursor** cursor) {
  if (!query) return E_POINTER;
  return query->EvaluateRecycling(recycling, cursor);
}

HRESULT SqliteFeatureDataset::OpenClassFromCachedEntry(IUnknown* entry, LONG, IObjectClassSchema** objectClass) {
  if (!entry || !objectClass) return E_POINTER;
  *objectClass = nullptr;
  return entry->QueryInterface(IID_IObjectClassSchema, reinterpret_cast<void**>(objectClass));
}

HRESULT SqliteFeatureDataset::OpenClassFromDescription(BSTR, IUnknown* description, IObjectClassSchema** objectClass) {
  if (!description || !objectClass) return E_POINTER;
  *objectClass = nullptr;
  if (SUCCEEDED(description->QueryInterface(IID_IObjectClassSchema, reinterpret_cast<void**>(objectClass))))
    return S_OK;
  auto name = InterfacePtr<INameMoniker>::ConstructQuery(description);
  if (!name) return E_INVALIDARG;
  InterfacePtr<IUnknown> opened;
  const HRESULT hr = name->Open(opened.Reset());
  if (FAILED(hr)) return hr;
  return opened->QueryInterface(IID_IObjectClassSchema, reinterpret_cast<void**>(objectClass));
}

HRESULT SqliteFeatureDataset::OpenClassByName(BSTR name, LONG, IObjectClassSchema** objectClass) {
  return sqliteWorkspace_->OpenNamedClass(name, SqliteWorkspace::ClassRoute::kDirect, objectClass);
}

// IDataset, the provider's part

HRESULT SqliteFeatureDataset::FullName(INameMoniker** name) {
  return DatasetFullName(static_cast<IFeatureDataset*>(this), CLSID_FeatureDatasetName, name);
}
HRESULT SqliteFeatureDataset::BrowseName(BSTR* name) { return HandOutText(name_, name); }
HRESULT SqliteFeatureDataset::SetBrowseName(BSTR name) { return ReturnNotImplemented(name); }
HRESULT SqliteFeatureDataset::Category(BSTR* category) { return HandOutText(kFeatureDatasetCategory, category); }
HRESULT SqliteFeatureDataset::CanCopy(VARIANT_BOOL* can) { return HandOutFlag(false, can); }
HRESULT SqliteFeatureDataset::Copy(BSTR name, IWorkspace* target, IDataset** copy) {
  return ReturnNotImplemented(name, target, copy);
}
HRESULT SqliteFeatureDataset::CanDelete(VARIANT_BOOL* can) { return HandOutFlag(true, can); }
HRESULT SqliteFeatureDataset::CanRename(VARIANT_BOOL* can) { return HandOutFlag(true, can); }
