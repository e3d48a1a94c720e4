/*
 * Counts the references to an open feature dataset, takes it apart when the last one goes, and
 * answers the dataset calls that need no database of their own. Opening and the recorded reference
 * both go through the provider's ReadReference under srid_, and the extent goes through its
 * MembersExtent. Release is the delicate part: the members' rows let go first, then the cache
 * entry goes, then the members, then the object. The checks for a new name serve CreateRecords
 * before any record is written.
 */
#include "common/stored_feature_dataset.h"

#include "com/class_ids.h"
#include "com/error_manager.h"
#include "com/method_bodies.h"
#include "common/dataset_full_name.h"
#include "common/system_table_fields.h"
#include "dictionary/feature_dataset_records.h"
#include "interfaces/names.h"
#include "wendle/hand_out.h"

namespace {

constexpr const char16_t* kFeatureDatasetCategory = u"Feature Dataset";
// A count no Release brings to 0 while the last one runs: members released then may pass their
// references through the dataset.
constexpr LONG kDestroyingCount = 1 << 20;

}  // namespace

// `cache` is kept as a plain pointer without a reference, so it must not be used once the base has
// let go of the workspace for good.
StoredFeatureDataset::StoredFeatureDataset(IWorkspaceTableAccess* workspace, IWorkspaceObjectCache* cache) noexcept
    : cache_(cache) {
  SetDatasetWorkspace(workspace);
  SetTracking(true);  // the workspace's catalog caches datasets by name
}

StoredFeatureDataset::~StoredFeatureDataset() = default;

// S_FALSE is the answer that lets creation go on: CreateRecords asks its table check only then,
// and turns S_OK into kTableExists.
HRESULT StoredFeatureDataset::CheckNewDatasetName(IWorkspace* workspace, BSTR name) {
  const std::u16string text = WideTextOf(name);
  if (text.empty() || IsPlainTableName(text))
    return ReportFailure(kTableNameInvalid, IID_IWorkspaceTableAccess, text);
  LONG id = -1;
  const HRESULT hr = FindFeatureDatasetID(workspace, name, &id);
  if (FAILED(hr)) return hr;
  return hr == S_OK ? S_OK : S_FALSE;
}

// The workspace is reached by querying the cache pointer, as both are faces of one object. Only
// the stored row changes here; srid_ keeps its old value.
HRESULT StoredFeatureDataset::RecordSrid(LONG srid) {
  auto workspace = InterfacePtr<IWorkspace>::ConstructQuery(cache_);
  return workspace ? SetFeatureDatasetSRID(workspace.Get(), datasetId_, srid) : E_NOINTERFACE;
}

// Identity

HRESULT StoredFeatureDataset::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = FindDatasetInterface(iid);
  if (!*out) return E_NOINTERFACE;
  // FindDatasetInterface gives a bare pointer, so the caller's reference is counted here, on the
  // one count all interfaces share.
  AddRef();
  return S_OK;
}

ULONG StoredFeatureDataset::AddRef() {
  const LONG count = ++references_;
  // A workspace let go of by an earlier Release is taken again before the new holder can call into
  // it.
  if (WorkspaceHeldWeakly()) HoldWorkspaceAsNeeded(count);
  return ULONG(count);
}

ULONG StoredFeatureDataset::Release() {
  LONG count = --references_;
  if (HeldByMembersOwnRowsOnly(count)) {
    // Without this extra reference a nested Release from the rows could reach 0 and delete the
    // dataset under this call. If two references remain and both are the rows', 2 becomes 3, their
    // releases leave 1, and the decrement below gives 0, so the teardown runs here and once.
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
  // The entry is removed only if it is this very object. A dataset that OpenCached drops before
  // caching it has no entry, and another object under the same name must stay.
  if (cache_->FindCachedFeatureDataset(key, cached.Reset()) == S_OK &&
      cached.Get() == static_cast<IFeatureDataset*>(this))
    cache_->RemoveCachedFeatureDataset(key);
  // The look-up's reference is given back while the count is still high; after the delete it would
  // call Release on freed memory.
  cached = nullptr;
  // The members go while the object is whole: inside the base destructors the provider's overrides
  // could no longer be called.
  ReleaseMembers();
  delete this;
  return 0;
}

// The provider's operations

HRESULT StoredFeatureDataset::ReportOpenOfMade(HRESULT opened, BSTR name) {
  if (SUCCEEDED(opened)) return opened;
  const std::u16string detail = u"the feature dataset made cannot be opened: " + WideTextOf(name);
  return ReportUnlessReported(opened, &IID_IWorkspaceTableAccess, detail.c_str());
}

HRESULT StoredFeatureDataset::OpenDatasetStep() {
  InterfacePtr<ISpatialReference> reference;
  // Read into a local, so a failure leaves spatialReference_ as it was. An S_FALSE from
  // ReadReference ends as S_OK.
  const HRESULT hr = ReadReference(srid_, &reference);
  if (FAILED(hr)) return hr;
  spatialReference_ = reference;
  return S_OK;
}

HRESULT StoredFeatureDataset::PrepareFieldsForGeometryType(IFieldListEdit*, BSTR, LONG) { return S_OK; }

HRESULT StoredFeatureDataset::DatasetExtent(IImportedShape** envelope) {
  if (!envelope) return E_POINTER;
  *envelope = nullptr;
  return GuardOutOfMemory(IID_IFeatureDataset, [&]() -> HRESULT {
    WKSEnvelope extent{};
    // Zeros would be a real point at the origin and would stretch the extent to it, so the
    // envelope is marked empty explicitly.
    extent.SetEmpty();
    HRESULT hr = MembersExtent(&extent);
    if (FAILED(hr)) return hr;
    InterfacePtr<IImportedShape> made;
    hr = made.CreateInstance(CLSID_EnvelopeGeometry, nullptr, CLSCTX_INPROC_SERVER);
    if (SUCCEEDED(hr)) hr = extent.IsEmpty() ? made->SetEmpty() : made->PutWKSEnvelope(extent);
    if (SUCCEEDED(hr)) *envelope = made.Detach();
    return hr;
  });
}

HRESULT StoredFeatureDataset::ProviderDatasetOperation() { return ReturnNotImplemented(); }

// Reads the store anew at each call and leaves spatialReference_ alone, so the caller gets an
// object apart from the one in use.
HRESULT StoredFeatureDataset::GetRecordedSpatialReference(ISpatialReference** reference) {
  if (!reference) return E_POINTER;
  *reference = nullptr;
  InterfacePtr<ISpatialReference> recorded;
  const HRESULT hr = ReadReference(srid_, &recorded);
  if (FAILED(hr)) return hr;
  *reference = recorded.Detach();
  return S_OK;
}

HRESULT StoredFeatureDataset::NewQueryDefinition(IQueryDefinition** query) {
  return workspace_->CreateQueryDefinition(query);
}

HRESULT StoredFeatureDataset::EvaluateQueryDefinition(IQueryDefinition* query, VARIANT_BOOL recycling,
                                                      IRowCursor** cursor) {
  if (!query) return E_POINTER;
  return query->EvaluateRecycling(recycling, cursor);
}

HRESULT StoredFeatureDataset::OpenClassFromCachedEntry(IUnknown* entry, LONG, IObjectClassSchema** objectClass) {
  if (!entry || !objectClass) return E_POINTER;
  *objectClass = nullptr;
  return entry->QueryInterface(IID_IObjectClassSchema, reinterpret_cast<void**>(objectClass));
}

HRESULT StoredFeatureDataset::OpenClassFromDescription(BSTR, IUnknown* description, IObjectClassSchema** objectClass) {
  if (!description || !objectClass) return E_POINTER;
  *objectClass = nullptr;
  // An object that is itself a class is taken as it is; only one that is not is tried as a name
  // and opened.
  if (SUCCEEDED(description->QueryInterface(IID_IObjectClassSchema, reinterpret_cast<void**>(objectClass))))
    return S_OK;
  auto name = InterfacePtr<INameMoniker>::ConstructQuery(description);
  if (!name) return E_INVALIDARG;
  InterfacePtr<IUnknown> opened;
  const HRESULT hr = name->Open(opened.Reset());
  if (FAILED(hr)) return hr;
  // A name may open something other than a class; the query then fails and its code is the answer.
  return opened->QueryInterface(IID_IObjectClassSchema, reinterpret_cast<void**>(objectClass));
}

// IDataset, the provider's part

HRESULT StoredFeatureDataset::FullName(INameMoniker** name) {
  return DatasetFullName(static_cast<IFeatureDataset*>(this), CLSID_FeatureDatasetName, name);
}
HRESULT StoredFeatureDataset::BrowseName(BSTR* name) { return HandOutText(name_, name); }
HRESULT StoredFeatureDataset::SetBrowseName(BSTR name) { return ReturnNotImplemented(name); }
HRESULT StoredFeatureDataset::Category(BSTR* category) { return HandOutText(kFeatureDatasetCategory, category); }
HRESULT StoredFeatureDataset::CanCopy(VARIANT_BOOL* can) { return HandOutFlag(false, can); }
HRESULT StoredFeatureDataset::Copy(BSTR name, IWorkspace* target, IDataset** copy) {
  return ReturnNotImplemented(name, target, copy);
}
HRESULT StoredFeatureDataset::CanDelete(VARIANT_BOOL* can) { return HandOutFlag(true, can); }
HRESULT StoredFeatureDataset::CanRename(VARIANT_BOOL* can) { return HandOutFlag(true, can); }
