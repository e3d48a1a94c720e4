// FeatureDatasetBase: construction, initialisation, release and destruction, the transaction
// bracket and the small operations. The other parts' operations are in their own files.
#include "datasets/feature_dataset_base.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "com/error_manager.h"
#include "com/out_of_memory_guard.h"
#include "dictionary/dictionary_frame.h"
#include "dictionary/dictionary_transaction.h"
#include "dictionary/feature_dataset_records.h"
#include "dictionary/identifier_checks.h"
#include "interfaces/schema_transactions.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"
#include "workspace/system_table_schema.h"

namespace {

// Ends `dataset`'s hold on `member`: detaches it (IOwnerDatasetLink, when answered) and gives back
// the dataset's one reference. A member with an owner passes its AddRef and Release to the owner, so
// the interface asked for the detach is given back before it, while the member still has that
// owner; the dataset's own reference keeps the member alive until the last step. A member another
// dataset owns (a class moved out of it, opened again here) stays attached to that owner, which
// took this dataset's reference and takes its release.
void DetachAndRelease(IUnknown* member, IUnknown* dataset) noexcept {
  if (!member) return;
  IOwnerDatasetLink* link = nullptr;
  if (SUCCEEDED(member->QueryInterface(IID_IOwnerDatasetLink, reinterpret_cast<void**>(&link))) && link) {
    IUnknown* owner = nullptr;
    const bool ownedHere = SUCCEEDED(link->OwnerDataset(&owner)) && com_detail::Identity(owner) == dataset;
    if (owner) owner->Release();
    link->Release();
    if (ownedHere) link->SetOwnerDataset(nullptr);
  }
  member->Release();
}

template <class I>
void DetachAndReleaseAll(BaseArray<I*>& members, IUnknown* dataset) noexcept {
  for (I* member : members) DetachAndRelease(member, dataset);
  members.Reset();
}

// Frees an entry of a topology list, its topology already let go of or handed on.
void FreeTopologyEntry(TopologyEntry* entry) noexcept {
  if (entry->trustedArea) entry->trustedArea->Release();
  SysFreeString(entry->configurationKeyword);
  delete entry;
}

// The refresh of one opened, not deleted member: E_FAIL without IDeletableDataset.
HRESULT RefreshMember(IUnknown* member) noexcept {
  if (FeatureDatasetBase::IsDeletedDataset(member)) return S_OK;
  auto deletable = InterfacePtr<IDeletableDataset>::ConstructQuery(member);
  if (!deletable) return E_FAIL;
  return deletable->DiscardCachedRows();
}

// After a rollback, `dataset` (may be null) reads its record again (ISchemaTransactionEnd); its
// answer is not looked at.
void ReadRecordAgain(IUnknown* dataset) noexcept {
  if (auto end = InterfacePtr<ISchemaTransactionEnd>::ConstructQuery(dataset)) end->TransactionEnded(VARIANT_FALSE);
}

}  // namespace

FeatureDatasetBase::FeatureDatasetBase() = default;

FeatureDatasetBase::~FeatureDatasetBase() {
  contextObject_ = nullptr;
  spatialReference_ = nullptr;
  workspace_ = nullptr;
}

void* FeatureDatasetBase::FindDatasetInterface(REFIID iid) noexcept {
  if (iid == IID_IUnknown || iid == IID_IDataset || iid == IID_IFeatureDataset)
    return static_cast<IFeatureDataset*>(this);
  if (iid == IID_ISpatialExtentSource) return static_cast<ISpatialExtentSource*>(this);
  if (iid == IID_ISpatialReferenceChange) return static_cast<ISpatialReferenceChange*>(this);
  if (iid == IID_IDeletableDataset) return static_cast<IDeletableDataset*>(this);
  if (iid == IID_IClassCapabilityFlags) return static_cast<IClassCapabilityFlags*>(this);
  if (iid == IID_IEditSessionSink) return static_cast<IEditSessionSink*>(this);  // also IEditSessionSinkCompat
  if (iid == IID_IEditSessionAbandon) return static_cast<IEditSessionAbandon*>(this);
  if (iid == IID_IEditSessionSave) return static_cast<IEditSessionSave*>(this);
  if (iid == IID_IEditSessionMembers) return static_cast<IEditSessionMembers*>(this);
  if (iid == IID_IFeatureDatasetCreation) return static_cast<IFeatureDatasetCreation*>(this);
  if (iid == IID_IObjectClassContainer) return static_cast<IObjectClassContainer*>(this);
  if (iid == IID_IObjectClassByIndex) return static_cast<IObjectClassByIndex*>(this);
  if (iid == IID_IClassContainer) return static_cast<IClassContainer*>(this);
  if (iid == IID_IUnfilteredClassLookup) return static_cast<IUnfilteredClassLookup*>(this);
  if (iid == IID_IDatasetRelationshipClasses) return static_cast<IDatasetRelationshipClasses*>(this);
  if (iid == IID_IDatasetGeometricNetworks) return static_cast<IDatasetGeometricNetworks*>(this);
  if (iid == IID_IMetadataHolder) return static_cast<IMetadataHolder*>(this);
  if (iid == IID_IDatasetCopyCheck) return static_cast<IDatasetCopyCheck*>(this);
  if (iid == IID_ISchemaLockControl) return static_cast<ISchemaLockControl*>(this);
  if (iid == IID_IEditContextLink) return static_cast<IEditContextLink*>(this);
  if (iid == IID_IDatasetMemberUpkeep) return static_cast<IDatasetMemberUpkeep*>(this);
  if (iid == IID_IDatasetNameQuery) return static_cast<IDatasetNameQuery*>(this);
  if (iid == IID_IDatasetInfoSource) return static_cast<IDatasetInfoSource*>(this);
  if (iid == IID_IDatasetTopologies) return static_cast<IDatasetTopologies*>(this);
  if (iid == IID_ITopologyEntryUpdate) return static_cast<ITopologyEntryUpdate*>(this);
  if (iid == IID_ISpatialCacheFill) return static_cast<ISpatialCacheFill*>(this);
  if (iid == IID_ISchemaTransactionEnd) return static_cast<ISchemaTransactionEnd*>(this);
  return nullptr;
}

// ---- Initialisation and release ----

HRESULT FeatureDatasetBase::InitializeDataset(BSTR qualifiedName, IUnknown* description) {
  return GuardOutOfMemory(IID_IFeatureDataset, [&] {
    name_ = TextOf(qualifiedName);
    if (description) return InitializeStandAlone(AddClassFromInfo(description));
    return InitializeFromRecords();
  });
}

HRESULT FeatureDatasetBase::InitializeFromRecords() {
  auto workspace = InterfacePtr<IWorkspace>::ConstructQuery(workspace_);
  const BString name(name_);
  const HRESULT found = FindFeatureDatasetIDAndSRID(workspace.Get(), name, &datasetId_, &srid_);
  if (found != S_OK) {
    if (!UsesSystemTables()) return InitializeStandAlone(AddOwnNamedClass());
    const OLECHAR* cause = found == S_FALSE ? u"no feature dataset is recorded as " : u"no feature dataset is found as ";
    const String detail = cause + name_;
    return ReportUnlessReported(E_FAIL, &IID_IFeatureDataset, detail.c_str());
  }
  HRESULT hr = OpenDatasetStep();
  if (SUCCEEDED(hr)) hr = LoadMemberClasses(name_, datasetId_);
  if (SUCCEEDED(hr)) hr = LoadNetworkList();
  if (SUCCEEDED(hr)) hr = LoadTopologies();
  if (SUCCEEDED(hr)) hr = ApplyExtentToSpatialReference(spatialReference_.Get());
  if (FAILED(hr)) return hr;
  return ChangeMemberSchemaLocks(kSchemaLockShared, false);
}

HRESULT FeatureDatasetBase::InitializeStandAlone(HRESULT added) {
  if (FAILED(added)) return added;
  standAlone_ = true;
  return ChangeMemberSchemaLocks(kSchemaLockShared, false);
}

HRESULT FeatureDatasetBase::ReleaseMembers() noexcept {
  ReleaseMemberSchemaLocks();
  IUnknown* self = com_detail::Identity(static_cast<IFeatureDataset*>(this));
  walkingOwnRows_ = true;  // the members go now: their rows are not counted again
  memberOwnRows_.clear();
  DetachAndReleaseAll(classObjects_, self);
  DetachAndReleaseAll(networkObjects_, self);
  networkIds_.Reset();
  for (TopologyEntry* entry : topologyEntries_) {
    DetachAndRelease(entry->topology, self);
    FreeTopologyEntry(entry);
  }
  topologyEntries_.Reset();
  return S_OK;
}

HRESULT FeatureDatasetBase::ReadMembersAgain() {
  struct Opened {
    LONG id;
    String name;
    IObjectClassSchema* member;  // the list's reference
  };
  std::vector<Opened> opened;
  for (LONG i = 0; i < classObjects_.count; ++i)
    if (classObjects_[i]) opened.push_back({classIds_[i], classNames_[i], classObjects_[i]});
  memberOwnRows_.clear();
  classObjects_.Reset();
  classIds_.Reset();
  classNames_.RemoveAll();
  const HRESULT hr = LoadMemberClasses(name_, datasetId_);
  for (LONG i = 0; i < classIds_.count; ++i) {
    const auto kept = std::find_if(opened.begin(), opened.end(), [&](const Opened& entry) { return entry.id == classIds_[i]; });
    if (kept == opened.end()) continue;
    classObjects_[i] = kept->member;
    opened.erase(kept);
  }
  // A member no longer recorded that the dataset owns (made in the rolled-back transaction, marked
  // deleted) stays listed, skipped as deleted, since its holders' references are the dataset's;
  // any other is let go of.
  IUnknown* self = com_detail::Identity(static_cast<IFeatureDataset*>(this));
  for (const Opened& entry : opened) {
    IUnknown* owner = nullptr;
    auto link = InterfacePtr<IOwnerDatasetLink>::ConstructQuery(entry.member);
    const bool owned = link && SUCCEEDED(link->OwnerDataset(&owner)) && owner && com_detail::Identity(owner) == self;
    if (owner) owner->Release();
    link = nullptr;
    if (!owned) {
      entry.member->Release();
      continue;
    }
    classNames_.Add(entry.name);
    classIds_.Add(entry.id);
    classObjects_.Add(entry.member);
  }
  return hr;
}

HRESULT FeatureDatasetBase::ReadCompositesAgain() {
  // The lists as they were, and each opened network and topology by ID.
  StringArray heldNetworkNames;
  BaseArray<LONG> heldNetworkIds(16);
  BaseArray<IGeometricNetworkAccess*> heldNetworks(16);
  for (LONG i = 0; i < networkIds_.count; ++i) {
    heldNetworkNames.Add(networkNames_[i]);
    heldNetworkIds.Add(networkIds_[i]);
    heldNetworks.Add(networkObjects_[i]);
  }
  std::vector<std::pair<TopologyEntry*, String>> heldTopologies;
  for (LONG i = 0; i < topologyEntries_.count; ++i) heldTopologies.emplace_back(topologyEntries_[i], topologyNames_[i]);
  // Listed again from the records; a failed read keeps the lists as they were.
  networkNames_.RemoveAll();
  networkIds_.Reset();
  networkObjects_.Reset();
  topologyEntries_.Reset();
  topologyNames_.RemoveAll();
  const bool topologiesWereLoaded = std::exchange(topologiesLoaded_, false);
  HRESULT hr = LoadNetworkList();
  if (SUCCEEDED(hr) && topologiesWereLoaded) hr = LoadTopologies();
  if (FAILED(hr)) {
    networkNames_.RemoveAll();
    networkIds_.Reset();
    networkObjects_.Reset();
    for (LONG i = 0; i < heldNetworkIds.count; ++i) {
      networkNames_.Add(heldNetworkNames[i]);
      networkIds_.Add(heldNetworkIds[i]);
      networkObjects_.Add(heldNetworks[i]);
    }
    for (TopologyEntry* entry : topologyEntries_) FreeTopologyEntry(entry);
    topologyEntries_.Reset();
    topologyNames_.RemoveAll();
    for (const auto& [entry, name] : heldTopologies) {
      topologyEntries_.Add(entry);
      topologyNames_.Add(name);
    }
    topologiesLoaded_ = topologiesWereLoaded;
    return hr;
  }
  // An opened one takes the recorded entry of its ID; one no longer recorded stays listed after them,
  // as its holders' references are the dataset's (it marks itself deleted and the look-ups skip it).
  // An ID taken back may be given again, so only the recorded entries are searched.
  const LONG recordedNetworks = networkIds_.count;
  for (LONG i = 0; i < heldNetworkIds.count; ++i) {
    if (!heldNetworks[i]) continue;
    const auto end = networkIds_.begin() + recordedNetworks;
    const auto at = std::find(networkIds_.begin(), end, heldNetworkIds[i]);
    if (at != end) {
      networkObjects_[LONG(at - networkIds_.begin())] = heldNetworks[i];
      continue;
    }
    networkNames_.Add(heldNetworkNames[i]);
    networkIds_.Add(heldNetworkIds[i]);
    networkObjects_.Add(heldNetworks[i]);
  }
  const LONG recordedTopologies = topologyEntries_.count;
  for (const auto& [entry, name] : heldTopologies) {
    if (entry->topology) {
      const auto end = topologyEntries_.begin() + recordedTopologies;
      const auto at = std::find_if(topologyEntries_.begin(), end,
                                   [&](const TopologyEntry* listed) { return listed->topologyId == entry->topologyId; });
      if (at == end) {
        topologyEntries_.Add(entry);
        topologyNames_.Add(name);
        continue;
      }
      (*at)->topology = std::exchange(entry->topology, nullptr);
    }
    FreeTopologyEntry(entry);
  }
  // Each opened one reads its own record again.
  for (IGeometricNetworkAccess* network : networkObjects_) ReadRecordAgain(network);
  for (TopologyEntry* entry : topologyEntries_) ReadRecordAgain(entry->topology);
  return S_OK;
}

IClassOwnRows* FeatureDatasetBase::OwnRowsOfMember(LONG index) noexcept {
  IObjectClassSchema* member = classObjects_[index];
  if (!member) return nullptr;
  if (size_t(index) < memberOwnRows_.size() && memberOwnRows_[size_t(index)].first == member)
    return memberOwnRows_[size_t(index)].second;
  IClassOwnRows* ownRows = nullptr;
  if (SUCCEEDED(member->QueryInterface(IID_IClassOwnRows, reinterpret_cast<void**>(&ownRows))) && ownRows) {
    IUnknown* owner = nullptr;
    auto link = InterfacePtr<IOwnerDatasetLink>::ConstructQuery(member);
    const bool owned = link && SUCCEEDED(link->OwnerDataset(&owner)) && owner &&
                       com_detail::Identity(owner) == com_detail::Identity(static_cast<IFeatureDataset*>(this));
    if (owner) owner->Release();
    ownRows->Release();  // the member lives while its entry holds it
    if (!owned) ownRows = nullptr;
  }
  try {
    if (memberOwnRows_.size() <= size_t(index)) memberOwnRows_.resize(size_t(index) + 1);
    memberOwnRows_[size_t(index)] = {member, ownRows};
  } catch (...) {  // out of memory: asked again next time
  }
  return ownRows;
}

bool FeatureDatasetBase::HeldByMembersOwnRowsOnly(LONG count) noexcept {
  if (walkingOwnRows_ || count <= 0) return false;
  walkingOwnRows_ = true;  // the look-ups' own references come and go without this step
  LONG bound = 0;
  for (LONG i = 0; i < classObjects_.count; ++i)
    if (IClassOwnRows* rows = OwnRowsOfMember(i)) {
      bound += rows->OwnRowBound();
      count -= rows->SessionReferences();  // the members' edit sessions are no callers either
    }
  LONG references = 0;
  if (count >= 0 && count <= bound)
    for (LONG i = 0; i < classObjects_.count; ++i)
      if (IClassOwnRows* rows = OwnRowsOfMember(i)) references += rows->OwnRowReferences();
  walkingOwnRows_ = false;
  return count >= 0 && count <= bound && count == references;
}

void FeatureDatasetBase::HoldWorkspaceAsNeeded(LONG count) noexcept {
  if (walkingOwnRows_) return;
  bool weakly = false;
  if (count > 0 && count <= classObjects_.count) {
    walkingOwnRows_ = true;  // the look-ups' own references come and go without this step
    LONG sessions = 0;
    for (LONG i = 0; i < classObjects_.count; ++i)
      if (IClassOwnRows* rows = OwnRowsOfMember(i)) sessions += rows->SessionReferences();
    walkingOwnRows_ = false;
    weakly = count == sessions;
  }
  if (weakly == workspaceHeldWeakly_) return;
  workspaceHeldWeakly_ = weakly;
  walkingOwnRows_ = true;  // the look-ups' own references come and go without this step
  const auto holdThrough = [weakly](IUnknown* owned) {
    if (auto hold = InterfacePtr<IWorkspaceHold>::ConstructQuery(owned)) hold->HoldWorkspaceWeakly(weakly);
  };
  for (LONG i = 0; i < classObjects_.count; ++i)
    if (OwnRowsOfMember(i)) holdThrough(classObjects_[i]);
  for (IGeometricNetworkAccess* network : networkObjects_)
    if (network) holdThrough(network);  // each network holds its logical network, which holds the workspace
  walkingOwnRows_ = false;
  if (weakly) {
    weakWorkspace_ = workspace_.Get();
    workspace_.Release();
  } else {
    workspace_ = InterfacePtr<IWorkspaceTableAccess>(weakWorkspace_);
    weakWorkspace_ = nullptr;
  }
}

void FeatureDatasetBase::LetMembersGoOfOwnRows() noexcept {
  walkingOwnRows_ = true;
  for (LONG i = 0; i < classObjects_.count; ++i)
    if (IClassOwnRows* rows = OwnRowsOfMember(i)) rows->LetGoOfOwnRows();
  walkingOwnRows_ = false;
}

void FeatureDatasetBase::ReleaseMemberSchemaLocks() noexcept {
  auto locks = InterfacePtr<IWorkspaceSchemaLocks>::ConstructQuery(workspace_);
  if (!locks) return;
  const auto release = [&](const String& name) {
    BSTR text = name.MakeBSTR();
    if (text) locks->ReleaseSchemaLock(text);
    SysFreeString(text);
  };
  for (auto name = classNames_.rbegin(); name != classNames_.rend(); ++name) release(*name);
  if (HoldsOwnNameLock()) release(name_);
}

// A recorded dataset holds the lock of its own qualified name, besides its members': an empty
// dataset has no member lock that would keep another workspace from deleting or renaming it under
// its holder. The name is its own in the lock table, as a dataset and a class never share a name in
// one geodatabase. A stand-alone dataset is named after its one class and holds that class's lock
// alone, and a dataset without a record (no ID) has no name to lock.
bool FeatureDatasetBase::HoldsOwnNameLock() const noexcept { return !standAlone_ && datasetId_ > 0; }

DatasetSchemaLock FeatureDatasetBase::OwnSchemaLock() {
  std::vector<BString> members;
  members.reserve(size_t(classNames_.Count()));
  for (const String& member : classNames_) members.emplace_back(member);
  return {this, InterfacePtr<IClassSchemaLocks>::ConstructQuery(workspace_), BString(name_), HoldsOwnNameLock(),
          std::move(members), {}};
}

HRESULT FeatureDatasetBase::DatasetIDValue(LONG* id) const noexcept { return HandOutValue(datasetId_, id); }

bool FeatureDatasetBase::IsDeletedDataset(IUnknown* member) noexcept {
  if (!member) return true;
  auto deletable = InterfacePtr<IDeletableDataset>::ConstructQuery(member);
  VARIANT_BOOL deleted = VARIANT_FALSE;
  return deletable && SUCCEEDED(deletable->IsDeleted(&deleted)) && deleted != VARIANT_FALSE;
}

HRESULT FeatureDatasetBase::MarkDatasetDeleted(IUnknown* member) noexcept {
  if (IsDeletedDataset(member)) return S_OK;
  auto deletable = InterfacePtr<IDeletableDataset>::ConstructQuery(member);
  return deletable ? deletable->MarkDeleted() : E_NOINTERFACE;
}

bool FeatureDatasetBase::IsDatasetOwnedByConnectedUser() {
  auto workspace = InterfacePtr<IWorkspace>::ConstructQuery(workspace_);
  return IsOwnedByConnectedUser(workspace.Get(), name_) == S_OK;
}

HRESULT FeatureDatasetBase::HandTextToComponent(IUnknown* object, const OLECHAR* text, LONG value) noexcept {
  if (!object) return E_POINTER;
  auto holder = InterfacePtr<ITextComponentHolder>::ConstructQuery(object);
  if (!holder) return E_NOINTERFACE;
  InterfacePtr<ITextValueComponent> component;
  const HRESULT hr = holder->Component(component.Reset());
  if (FAILED(hr)) return hr;
  if (!component) return S_FALSE;
  return GuardOutOfMemory(IID_IFeatureDataset, [&] {
    component->SetTextAndValue(BString(text), value);  // the component's answer is its own affair
    return S_OK;
  });
}

// ---- The transaction bracket ----

HRESULT FeatureDatasetBase::RunAllOrNothing(const std::function<HRESULT()>& steps) { return steps(); }

HRESULT FeatureDatasetBase::BeginDatasetTransaction(bool* started) noexcept {
  return BeginDictionaryTransaction(workspace_.Get(), started);
}

HRESULT FeatureDatasetBase::CommitDatasetTransaction(bool started) noexcept {
  return CommitDictionaryTransaction(workspace_.Get(), started);
}

HRESULT FeatureDatasetBase::AbortDatasetTransaction(bool started) noexcept {
  return AbortDictionaryTransaction(workspace_.Get(), started);
}

// ---- ISpatialExtentSource ----

HRESULT FeatureDatasetBase::SpatialReference(ISpatialReference** reference) {
  if (!reference) return E_POINTER;
  *reference = nullptr;
  if (spatialReference_) {
    *reference = InterfacePtr<ISpatialReference>(spatialReference_).Detach();
    return S_OK;
  }
  if (classObjects_.count == 0) return S_OK;
  const HRESULT opened = OpenClassAt(0);
  if (FAILED(opened)) return opened;
  if (!classObjects_[0]) return E_FAIL;  // an opening that succeeded without a class
  auto source = InterfacePtr<ISpatialExtentSource>::ConstructQuery(classObjects_[0]);
  if (!source) return E_NOINTERFACE;
  return source->SpatialReference(reference);
}

HRESULT FeatureDatasetBase::Extent(IImportedShape** extent) {
  if (!extent) return E_POINTER;
  *extent = nullptr;
  InterfacePtr<IImportedShape> envelope;
  const HRESULT hr = DatasetExtent(envelope.Reset());
  if (FAILED(hr)) return hr;
  if (!envelope) return E_FAIL;  // a provider that succeeded without an envelope
  envelope->SetSpatialReference(spatialReference_.Get());
  *extent = envelope.Detach();
  return S_OK;
}

// ---- Small operations ----

HRESULT FeatureDatasetBase::CanChangeSpatialReference(VARIANT_BOOL* can) { return HandOutFlag(true, can); }

HRESULT FeatureDatasetBase::DropDataset() { return S_OK; }

HRESULT FeatureDatasetBase::IsDeleted(VARIANT_BOOL* deleted) { return HandOutFlag(!valid_, deleted); }

HRESULT FeatureDatasetBase::DiscardCachedRows() {
  for (IObjectClassSchema* member : classObjects_) {
    if (const HRESULT hr = RefreshMember(member); FAILED(hr)) return hr;
  }
  for (IGeometricNetworkAccess* member : networkObjects_) {
    if (const HRESULT hr = RefreshMember(member); FAILED(hr)) return hr;
  }
  for (TopologyEntry* entry : topologyEntries_) {
    if (const HRESULT hr = RefreshMember(entry->topology); FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT FeatureDatasetBase::DatasetID(LONG* id) { return HandOutValue(datasetId_, id); }

HRESULT FeatureDatasetBase::CanEdit(VARIANT_BOOL* can) { return HandOutFlag(CanEditDataset(), can); }
HRESULT FeatureDatasetBase::SupportsEditing(VARIANT_BOOL* supports) { return HandOutFlag(true, supports); }
HRESULT FeatureDatasetBase::SupportsEditingEx(VARIANT_BOOL* supports) { return HandOutFlag(true, supports); }

HRESULT FeatureDatasetBase::Name(BSTR* name) { return HandOutText(name_, name); }

HRESULT FeatureDatasetBase::Type(LONG* type) { return HandOutValue(kDatasetTypeFeatureDataset, type); }

HRESULT FeatureDatasetBase::Workspace(IWorkspace** workspace) {
  if (!workspace) return E_POINTER;
  *workspace = nullptr;
  if (!workspace_) return E_NOINTERFACE;
  return workspace_->QueryInterface(IID_IWorkspace, reinterpret_cast<void**>(workspace));
}

HRESULT FeatureDatasetBase::PropertySet(IPropertyCollection** properties) {
  if (!properties) return E_POINTER;
  *properties = nullptr;
  return E_FAIL;
}
