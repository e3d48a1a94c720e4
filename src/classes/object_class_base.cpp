#include "classes/object_class_base.h"

#include <new>

#include "com/class_ids.h"
#include "com/double_constants.h"
#include "com/method_bodies.h"
#include "dictionary/dictionary_transaction.h"
#include "workspace/transaction_end_notice.h"
#include "interfaces/events.h"

namespace {

// Copies `text` into *out as a new BSTR. S_OK; E_POINTER; E_OUTOFMEMORY.
HRESULT CopyText(const String& text, BSTR* out) noexcept {
  if (!out) return E_POINTER;
  *out = text.MakeBSTR();
  return *out ? S_OK : E_OUTOFMEMORY;
}

// *out = `flag` as a VARIANT_BOOL. S_OK; E_POINTER.
HRESULT AnswerFlag(bool flag, VARIANT_BOOL* out) noexcept {
  if (!out) return E_POINTER;
  *out = flag ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

}  // namespace

// Construction, state and destruction.

ObjectClassBase::ObjectClassBase() : ComObjectOn(nullptr) {
  extent.SetEmpty();
  for (double& range : extentRanges) range = NotANumber;
  for (const IID* outgoing : {&IID_IObjectEventsSink, &IID_IClassSchemaEvents, &IID_IRowStoreEventsSink,
                              &IID_ITopologyEditListener})
    if (FAILED(AddConnectionPoint(*outgoing))) throw std::bad_alloc();
}

ObjectClassBase::~ObjectClassBase() {
  // The rows waiting in the pending lists were written by the last Release, while the derived
  // class's storage was still there (WritePendingRowsOnLastRelease); what the class holds is
  // released here.
  ShutdownClassExtension();
  ClearCacheLevels();
  FreeFieldInfoRecords();
  DiscardPendingRows();
  ReleaseRelationshipClasses();
  FreeSubtypeList();
  FreeDefaultValueList();
}

HRESULT ObjectClassBase::ResetClassState() noexcept {
  refCount = 1;
  ownerDataset = nullptr;
  ReleaseClassReferences();
  areaField.Release();
  lengthField.Release();
  spatialCache.Release();
  spatialCacheHoldings = nullptr;
  extensionHelper.Release();
  extensionProperties.Release();
  extension.Release();
  geometricNetwork = nullptr;
  topologyLink.Release();
  sessionTopology.Release();
  notDeleted = true;
  hasCustomBehaviour = false;
  editsNeedEditSession = false;
  projectForeignShapes = true;
  isAttributedRelationshipTable = false;
  definitionLoadFailed = false;
  cachedMode = false;
  editSessionStatus = 0;
  writeCacheOn = false;
  oidFieldName = String();
  shapeFieldName = String();
  areaFieldIndex = lengthFieldIndex = oidFieldIndex = shapeFieldIndex = -1;
  isFeatureClass = false;
  schemaLocksBypassed = false;
  ancillaryRoleLoaded = enabledFieldLoaded = weightedFieldsBuilt = false;
  instanceClsid = CLSID_Object;
  extensionClsid = CLSID_Object;
  ancillaryRole = -1;
  handlerWriteCount = 0;
  objectClassId = -1;
  subtypeFieldName = String();
  subtypeFieldIndex = -1;
  defaultValuesLoaded = subtypesLoaded = false;
  schemaLockMode = 0;
  geomNetworkId = graphId = -1;
  topologyWeight = -1.0;
  topologyXYRank = topologyZRank = -1;
  topologyEventsOnAnalyze = 0;
  topologyMarker = 0;
  objectIdsUsable = VARIANT_TRUE;
  inMemoryQueryOptionA = inMemoryQueryOptionB = 0;
  validationMode = false;
  extraFieldIndex = -1;
  return PushCacheLevel();
}

void ObjectClassBase::ReleaseClassReferences() noexcept {
  validator.Release();
  derivedClassReference.Release();
  fields.Release();
  editSession.Release();
  storageDelegate.Release();
  rowWriteHandler.Release();
}

// Identity.

HRESULT ObjectClassBase::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  void* table = FindInterface(iid);
  return table ? HandOutInterface(table, out) : E_NOINTERFACE;
}

ULONG ObjectClassBase::AddRef() {
  if (ownerDataset) return ownerDataset->AddRef();
  const LONG count = ++refCount;
  if (workspaceHeldWeakly) HoldWorkspaceAsNeeded(count);
  return static_cast<ULONG>(count);
}

ULONG ObjectClassBase::Release() {
  if (ownerDataset) return ownerDataset->Release();
  LONG count = --refCount;
  // Held by none but its own rows (each holds the class once), or by none while rows wait: the rows
  // are written and let go first, which gives back their references.
  if (HeldByOwnRowsOnly(count)) {
    ++refCount;  // the step's own: the rows let go of the class
    LetGoOfOwnRows();
    count = --refCount;
  }
  if (count == 1) HoldWorkspaceAsNeeded(count);
  if (count == 0) {
    // References taken and given back while the class is destroyed (a derived destructor handing
    // the class to its extension) must not destroy it a second time.
    refCount = kDestroyingCount;
    delete this;
  }
  return static_cast<ULONG>(count);
}

void ObjectClassBase::HoldWorkspaceAsNeeded(LONG count) noexcept {
  HoldWorkspaceWeakly(count == SessionReferences() && count > 0);
}

// The session holds the class once (its base table) from binding until the class lets it go.
LONG ObjectClassBase::SessionReferences() { return cachedMode && editSession ? 1 : 0; }

void ObjectClassBase::HoldWorkspaceWeakly(bool weakly) {
  if (weakly == workspaceHeldWeakly) return;
  workspaceHeldWeakly = weakly;
  // The relationship-class lists' holds go weak before the class's own hold, whose going may take
  // the workspace, the session and this class with it, and strong again after it.
  if (weakly) HoldRelationshipClassesWeakly(true);
  HoldWorkspace(!weakly);
  if (!weakly) HoldRelationshipClassesWeakly(false);
}

void ObjectClassBase::HoldWorkspace(bool) noexcept {}

bool ObjectClassBase::HeldByOwnRowsOnly(LONG count) noexcept {
  if (flushingPendingRows || releasingPendingRows) return false;
  const LONG bound = OwnRowBound();
  if (!HasPendingRows() && bound == 0) return false;
  // Most releases leave the class held by more than all its rows: no need to count them exactly.
  // An edit session's hold is not a caller's either.
  const LONG held = count - SessionReferences();
  return held >= 0 && held <= bound && held == OwnRowReferences();
}

LONG ObjectClassBase::OwnRowBound() {
  if (flushingPendingRows || releasingPendingRows) return kRowsNotCounted;
  const LONG features = spatialCacheHoldings ? spatialCacheHoldings->HeldFeatureCount() : 0;
  const LONG cached = CachedRowCount();
  // A waiting row the object cache holds too is counted with the cache only.
  return LONG(pendingRowsHoldingClass.size()) - (cached ? pendingRowsCached : 0) + features + cached;
}

LONG ObjectClassBase::OwnRowReferences() {
  if (flushingPendingRows || releasingPendingRows) return kRowsNotCounted;
  const LONG features = spatialCacheHoldings ? spatialCacheHoldings->HeldFeatureCount() : 0;
  LONG references = features;
  for (const auto& entry : pendingRowsHoldingClass)
    if (features == 0 || !spatialCacheHoldings->HoldsFeature(entry.first)) ++references;  // not counted yet
  return references + CachedRowsHeldNowhereElse();
}

void ObjectClassBase::LetGoOfOwnRows() {
  if (flushingPendingRows || releasingPendingRows) return;  // an owner dataset asks while the class is at it
  if (HasPendingRows()) WritePendingRowsOnLastRelease();
  // A row let go here may be the last holder of the class: Release must not start this step again.
  releasingPendingRows = true;
  if (spatialCacheHoldings && spatialCacheHoldings->HeldFeatureCount() != 0) spatialCache->Empty();
  // Rows created or fetched and never stored stay cached until a clean-up; none is coming.
  DropUnreferencedCachedRows();
  releasingPendingRows = false;
}

bool ObjectClassBase::InterfaceGateOpen(int gate) const noexcept {
  switch (gate) {
    case kGateFeatureClass:
      return isFeatureClass;
    case kGateNetworkClass:
      return isFeatureClass && featureType >= 7 && featureType <= 10;
    case kGateSimpleFeatureClass:
      return isFeatureClass && featureType == 1;
    case kGateDictionaryRecords:
      return KeepsDictionaryRecords();
    default:
      return false;
  }
}

// The schema-transaction bracket.

HRESULT ObjectClassBase::WorkspaceTransactions(InterfacePtr<IWorkspaceTransactions>& transactions) noexcept {
  InterfacePtr<IWorkspace> workspace;
  if (FAILED(Workspace(workspace.Reset())) || !workspace) return E_FAIL;
  return SUCCEEDED(transactions.QueryFrom(workspace)) ? S_OK : S_FALSE;
}

HRESULT ObjectClassBase::BeginSchemaTransaction(bool* started) noexcept {
  *started = false;
  InterfacePtr<IWorkspaceTransactions> transactions;
  const HRESULT hr = WorkspaceTransactions(transactions);
  if (hr != S_OK) return hr;
  const HRESULT start = transactions->StartTransaction();
  *started = start == S_OK;
  NoteSchemaChange(transactions.Get());
  return start;
}

void ObjectClassBase::BeforeSchemaChange() noexcept {
  InterfacePtr<IWorkspace> workspace;
  if (SUCCEEDED(Workspace(workspace.Reset()))) NoteSchemaChange(workspace.Get());
}

HRESULT ObjectClassBase::AbortSchemaTransaction(bool started) noexcept {
  if (!started) return S_FALSE;
  InterfacePtr<IWorkspaceTransactions> transactions;
  const HRESULT hr = WorkspaceTransactions(transactions);
  return hr == S_OK ? transactions->AbortTransaction() : E_FAIL;
}

HRESULT ObjectClassBase::CommitSchemaTransaction(bool started) noexcept {
  if (!started) return S_FALSE;
  InterfacePtr<IWorkspaceTransactions> transactions;
  const HRESULT hr = WorkspaceTransactions(transactions);
  return hr == S_OK ? transactions->CommitTransaction() : E_FAIL;
}

HRESULT ObjectClassBase::InOneTransaction(const std::function<HRESULT()>& write) noexcept {
  InterfacePtr<IWorkspace> workspace;
  if ((FAILED(Workspace(workspace.Reset())) || !workspace) && !cachedMode) return E_FAIL;
  const HRESULT hr = editSession.InUnit([&] { return WriteAllOrNothing(workspace.Get(), write); });
  if (FAILED(hr) && cachedMode) ResetClassCaches();  // the rows cached meanwhile may hold what went back
  return FAILED(hr) ? hr : S_OK;
}

// The caches.

HRESULT ObjectClassBase::ResetClassCaches() noexcept {
  if (spatialCache) spatialCache->Empty();
  ClearCacheLevels();
  return PushCacheLevel();
}

// The class's own interface operations.

HRESULT ObjectClassBase::Name(BSTR* out) { return CopyText(name, out); }

HRESULT ObjectClassBase::Type(LONG* type) {
  if (!type) return E_POINTER;
  *type = isFeatureClass ? kDatasetTypeFeatureClass : kDatasetTypeTable;
  return S_OK;
}

HRESULT ObjectClassBase::Subsets(IEnumDataset** subsets) {
  if (subsets) *subsets = nullptr;
  return S_OK;
}

HRESULT ObjectClassBase::PropertySet(IPropertyCollection** properties) {
  if (properties) *properties = nullptr;
  return E_NOTIMPL;
}

HRESULT ObjectClassBase::SupportsEditing(VARIANT_BOOL* supports) { return AnswerFlag(SupportsEditSessions(), supports); }
HRESULT ObjectClassBase::SupportsEditingEx(VARIANT_BOOL* supports) {
  return AnswerFlag(SupportsEditSessions(), supports);
}

HRESULT ObjectClassBase::EditSessionInfo(VARIANT_BOOL* inCachedMode, LONG* status) {
  if (!inCachedMode || !status) return E_POINTER;
  *inCachedMode = cachedMode ? VARIANT_TRUE : VARIANT_FALSE;
  *status = editSessionStatus;
  return S_OK;
}

HRESULT ObjectClassBase::SetEditSessionStatus(LONG status) {
  if (editSessionStatus == 0) editSessionStatus = status;
  return S_OK;
}

HRESULT ObjectClassBase::HasNoCustomBehaviour(VARIANT_BOOL* none) { return AnswerFlag(!hasCustomBehaviour, none); }
HRESULT ObjectClassBase::CanWriteOutsideEditSession(VARIANT_BOOL* can) {
  return AnswerFlag(!editsNeedEditSession, can);
}

HRESULT ObjectClassBase::SetOwnerDataset(IUnknown* owner) {
  ownerDataset = owner;
  return S_OK;
}

HRESULT ObjectClassBase::OwnerDataset(IUnknown** owner) {
  if (!owner) return E_POINTER;
  *owner = ownerDataset;
  if (ownerDataset) ownerDataset->AddRef();
  return S_OK;
}

HRESULT ObjectClassBase::SubtypeFieldIndex(LONG* index) {
  if (!index) return E_POINTER;
  *index = subtypeFieldIndex;
  return subtypeFieldIndex == -1 ? S_FALSE : S_OK;
}

HRESULT ObjectClassBase::InterfaceSupportsErrorInfo(REFIID) { return S_OK; }

HRESULT ObjectClassBase::AuxiliaryText(BSTR* text) { return CopyText(auxiliaryText, text); }

// The main table's own operations.

void ObjectClassBase::MainTableHook() noexcept { EmptyMethod(); }
LONG ObjectClassBase::ErrorInfoTearOffHook() noexcept { return ReturnZero(); }
LONG ObjectClassBase::NoEffectHook() noexcept { return ReturnZero(); }

void ObjectClassBase::SetObjectClassId(LONG classId) noexcept { objectClassId = classId; }
void ObjectClassBase::SetFeatureClassId(LONG classId) noexcept { objectClassId = classId; }
void ObjectClassBase::SetShapeType(LONG type) noexcept { shapeType = type; }
void ObjectClassBase::SetFeatureType(LONG type) noexcept { featureType = type; }

HRESULT ObjectClassBase::SetName(BSTR newName) noexcept {
  try {
    name = String(newName ? newName : u"");
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

void ObjectClassBase::SetInstanceClsid(REFCLSID classId) noexcept {
  instanceClsid = classId;
  if (classId == CLSID_AttributedRelationship) isAttributedRelationshipTable = true;
}

HRESULT ObjectClassBase::HandOutInterface(void* table, void** out) noexcept {
  *out = table;
  AddRef();
  return S_OK;
}

bool ObjectClassBase::KeepsDictionaryRecords() const noexcept { return true; }
bool ObjectClassBase::MakesMemorySelections() const noexcept { return true; }
bool ObjectClassBase::AllowsDeleteRenameAndLocks() const noexcept { return true; }
bool ObjectClassBase::SupportsEditSessions() const noexcept { return true; }

void ObjectClassBase::SetDefaultInstanceClsid() noexcept {
  if (isFeatureClass) {
    instanceClsid = CLSID_Feature;
    featureType = 1;
  } else {
    instanceClsid = CLSID_Object;
  }
}

HRESULT ObjectClassBase::RegistrationHook(BSTR, BSTR, BSTR*) noexcept { return S_OK; }
