// RelationshipClassBase: the data model, the interface table, the access getters, the end classes,
// the dataset answers and the look-ups of the base.
#include "relationships/relationship_class_base.h"

#include <new>

#include "com/class_ids.h"
#include "interfaces/names.h"
#include "interfaces/provider.h"
#include "interfaces/workspace_services.h"
#include "ole/interface_list.h"
#include "wendle/hand_out.h"

namespace {

// A copy of a held text for the caller; null stays null. S_OK; E_POINTER; E_OUTOFMEMORY.
HRESULT HandOutHeldText(const BString& held, BSTR* out) noexcept {
  // A held empty text that is not null comes back as an allocated empty BSTR, so the caller can
  // tell it from null. The length is passed explicitly, so embedded null characters survive the
  // copy. The caller owns the result.
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!static_cast<BSTR>(held)) return S_OK;
  *out = SysAllocStringLen(held, held.Length());
  return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

RelationshipClassBase::~RelationshipClassBase() {
  ReleaseAll(rules_);
  originClass_ = destClass_ = nullptr;  // not counted
}

// Hands out the pointer without adding a reference; that is left to the caller. Each cast matters
// because the interface bases lie at different offsets in the object, so a plain `this` would
// carry the wrong vtable. IID_IUnknown gets the IDataset face every time, because COM identity
// needs one constant IUnknown pointer per object.
void* RelationshipClassBase::FindRelationshipClassInterface(REFIID iid) noexcept {
  if (iid == IID_IUnknown || iid == IID_IDataset) return static_cast<IDataset*>(this);
  if (iid == IID_IDeletableDataset) return static_cast<IDeletableDataset*>(this);
  if (iid == IID_IRelationshipClassAccess) return static_cast<IRelationshipClassAccess*>(this);
  if (iid == IID_IRelClassEndpointNotify) return static_cast<IRelationshipLookup*>(this);
  if (iid == IID_IRelationshipKeyIndexes) return static_cast<IRelationshipKeyIndexes*>(this);
  if (iid == IID_IVersionCheckSupport) return static_cast<IVersionCheckSupport*>(this);
  if (iid == IID_IMetadataHolder) return static_cast<IMetadataHolder*>(this);
  if (iid == IID_IDatasetCopyCheck) return static_cast<IDatasetCopyCheck*>(this);
  if (iid == IID_IDatasetNameQuery) return static_cast<IDatasetNameQuery*>(this);
  if (iid == IID_IRelationshipClassSchemaEdit) return static_cast<IRelationshipClassSchemaEdit*>(this);
  if (iid == IID_IRelationshipListHold) return static_cast<IRelationshipListHold*>(this);
  if (iid == IID_ISchemaTransactionEnd) return static_cast<ISchemaTransactionEnd*>(this);
  return nullptr;
}

// The workspace's hold.

void RelationshipClassBase::HoldWorkspace(bool) noexcept {}
// Does nothing at this level. ListHoldWeakly calls it with the new count already in
// weakListHolds_.
void RelationshipClassBase::ListHoldsChanged() noexcept {}

// Calls must pair up: each true adds one hold and each false takes one away, with no floor at
// zero.
void RelationshipClassBase::ListHoldWeakly(bool weakly) {
  weakListHolds_ += weakly ? 1 : -1;
  ListHoldsChanged();
}

// The workspace is held weakly when the weak list holds and the session's references account for
// the whole reference count. With count 3, weakListHolds_ 2 and sessionReferences 1 the sums match
// and HoldWorkspace(false) is called; one more outside reference makes count 4 and brings
// HoldWorkspace(true). A count of 0 is not treated as weak, even when the sum is 0 too.
void RelationshipClassBase::HoldWorkspaceAsNeeded(LONG count, LONG sessionReferences) noexcept {
  const bool weakly = count > 0 && count == weakListHolds_ + sessionReferences;
  // HoldWorkspace is called only when the answer flips, so repeated calls with the same outcome do
  // not hold or let go twice.
  if (weakly == workspaceHeldWeakly_) return;
  // Stored before the call, so a nested call that reaches the same answer returns at the test
  // above.
  workspaceHeldWeakly_ = weakly;
  HoldWorkspace(!weakly);
}

// Decides where the origin foreign key is looked up: OpenDestClass searches the destination class
// for it only when this is false. A one-to-many class without attributes has no table of its own;
// giving it attributes or making it many-to-many changes that.
bool RelationshipClassBase::HasOwnTable() const noexcept {
  return isAttributed_ != VARIANT_FALSE || cardinality_ == kCardinalityManyToMany;
}

// ---- IRelationshipClassAccess: the getters. ----

HRESULT RelationshipClassBase::OriginPrimaryKey(BSTR* name) { return HandOutHeldText(originPrimaryKey_, name); }
HRESULT RelationshipClassBase::DestPrimaryKey(BSTR* name) { return HandOutHeldText(destPrimaryKey_, name); }
HRESULT RelationshipClassBase::OriginForeignKey(BSTR* name) { return HandOutHeldText(originForeignKey_, name); }
HRESULT RelationshipClassBase::DestForeignKey(BSTR* name) { return HandOutHeldText(destForeignKey_, name); }
HRESULT RelationshipClassBase::RelClassID(LONG* id) { return HandOutValue(id_, id); }
HRESULT RelationshipClassBase::ForwardLabel(BSTR* label) { return HandOutHeldText(forwardLabel_, label); }
HRESULT RelationshipClassBase::BackwardLabel(BSTR* label) { return HandOutHeldText(backwardLabel_, label); }
HRESULT RelationshipClassBase::Cardinality(LONG* cardinality) { return HandOutValue(cardinality_, cardinality); }
HRESULT RelationshipClassBase::Notification(LONG* notification) { return HandOutValue(notification_, notification); }
HRESULT RelationshipClassBase::IsAttributed(VARIANT_BOOL* attributed) {
  return HandOutValue(isAttributed_, attributed);
}
HRESULT RelationshipClassBase::IsComposite(VARIANT_BOOL* composite) { return HandOutValue(isComposite_, composite); }

// ---- The end classes. ----

HRESULT RelationshipClassBase::TableAccess(InterfacePtr<IWorkspaceTableAccess>* access) {
  InterfacePtr<IWorkspace> workspace;
  // A missing workspace and one without the table interface both end as E_FAIL, so callers cannot
  // tell them apart.
  if (FAILED(Workspace(workspace.Reset())) || FAILED(access->QueryFrom(workspace))) return E_FAIL;
  return S_OK;
}

// The cache holds no reference: it is handed out only while the workspace's class cache, which
// drops a class when it goes away, still lists that very class under its name.
bool RelationshipClassBase::IsStillOpen(IWorkspace* workspace, const BString& name, IObjectClassSchema* cached) {
  auto classes = InterfacePtr<IWorkspaceObjectCache>::ConstructQuery(workspace);
  InterfacePtr<IUnknown> listed;
  // Only S_OK counts as found; another success code, or S_OK with a null object, means the class
  // is not listed.
  if (!classes || classes->FindCachedClass(name, listed.Reset()) != S_OK || !listed) return false;
  auto schema = InterfacePtr<IObjectClassSchema>::ConstructQuery(listed);
  // Compares addresses only. `cached` may point to an object already destroyed, so it must not be
  // dereferenced or queried before this test has succeeded.
  return schema.Get() == cached;
}

// Takes this class out of the relationship lists of its two end classes. It works from the
// workspace's cache of open classes and opens nothing: an end class that is not open is passed
// over. Failures are silent.
void RelationshipClassBase::LeaveEndClasses() noexcept {
  InterfacePtr<IWorkspace> workspace;
  if (FAILED(Workspace(workspace.Reset()))) return;
  auto classes = InterfacePtr<IWorkspaceObjectCache>::ConstructQuery(workspace);
  if (!classes) return;
  const auto leave = [&](BSTR name) {
    InterfacePtr<IUnknown> open;
    if (classes->FindCachedClass(name, open.Reset()) != S_OK || !open) return;
    if (auto list = InterfacePtr<IClassRelationshipList>::ConstructQuery(open))
      list->Remove(static_cast<IRelationshipClassAccess*>(this));
  };
  leave(originClassName_);
  leave(destClassName_);
}

// Answers from `cache` while the workspace still lists that class, otherwise opens the table by
// name and looks up its key field. `keyIndex` is the slot of keyIndexes_ to fill: 0 for the origin
// primary key, 1 for the destination primary key.
HRESULT RelationshipClassBase::OpenEndClass(const BString& name, IObjectClassSchema*& cache, const BString& key,
                                            int keyIndex, IObjectClassSchema** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  InterfacePtr<IWorkspace> workspace;
  HRESULT hr = Workspace(workspace.Reset());
  // The cached path leaves keyIndexes_ alone; the slot keeps what the look-up found when the class
  // was opened.
  if (cache && SUCCEEDED(hr) && IsStillOpen(workspace.Get(), name, cache)) {
    (*out = cache)->AddRef();
    return S_OK;
  }
  // Forgotten before any step that can fail, so an early return cannot leave a pointer to a class
  // that has gone.
  cache = nullptr;
  if (FAILED(hr)) return hr;
  auto access = InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(workspace);
  InterfacePtr<IRowTable> table;
  if (!access || FAILED(access->OpenTable(name, table.Reset())) || !table) return E_FAIL;
  if (FAILED(table->QueryInterface(IID_IObjectClassSchema, reinterpret_cast<void**>(out))) || !*out) return E_FAIL;
  // The reference from QueryInterface belongs to the caller; the cache keeps the bare pointer,
  // which is why IsStillOpen has to vouch for it on the next call.
  cache = *out;
  auto fields = InterfacePtr<IClassObjectCache>::ConstructQuery(cache);
  LONG index = -1;
  hr = fields ? fields->FindFieldQualified(key, &index) : E_NOINTERFACE;
  // A failed look-up stores -1, so an index from an earlier opening does not linger.
  keyIndexes_[keyIndex] = SUCCEEDED(hr) ? index : -1;
  return SUCCEEDED(hr) && index != -1 ? S_OK : E_FAIL;
}

HRESULT RelationshipClassBase::OpenOriginClass(IObjectClassSchema** originClass) {
  return OpenEndClass(originClassName_, originClass_, originPrimaryKey_, 0, originClass);
}

HRESULT RelationshipClassBase::OpenDestClass(IObjectClassSchema** destinationClass) {
  HRESULT hr = OpenEndClass(destClassName_, destClass_, destPrimaryKey_, 1, destinationClass);
  // With an own table the foreign key is not sought in the destination class, and slot 2 stays as
  // it was.
  if (FAILED(hr) || HasOwnTable()) return hr;
  LONG index = -1;
  // Looked up on each call, also when the class itself came from the cache.
  hr = (*destinationClass)->FindField(originForeignKey_, &index);
  keyIndexes_[2] = SUCCEEDED(hr) ? index : -1;
  return SUCCEEDED(hr) && index != -1 ? S_OK : E_FAIL;
}

HRESULT RelationshipClassBase::OpenBothClasses() {
  InterfacePtr<IObjectClassSchema> origin, destination;
  // Run for its effect on the caches and key indexes; both references are dropped on return. The
  // destination is not tried when the origin fails.
  if (FAILED(OpenOriginClass(origin.Reset())) || FAILED(OpenDestClass(destination.Reset()))) return E_FAIL;
  return S_OK;
}

HRESULT RelationshipClassBase::OpenContainingDataset(IUnknown** dataset) {
  if (!dataset) return E_POINTER;
  *dataset = nullptr;
  // An ID of -1 means the class lies in no feature dataset: success with a null result.
  if (datasetId_ == -1) return S_OK;
  InterfacePtr<IWorkspaceTableAccess> access;
  if (FAILED(TableAccess(&access))) return E_FAIL;
  IFeatureDataset* opened = nullptr;
  const HRESULT hr = access->OpenFeatureDataset(featureDatasetName_, &opened);
  *dataset = opened;
  return hr;
}

// ---- IDataset ----

HRESULT RelationshipClassBase::FullName(INameMoniker** name) {
  if (!name) return E_POINTER;
  *name = nullptr;
  InterfacePtr<IDatasetMoniker> moniker;
  const HRESULT hr = moniker.CreateInstance(CLSID_RelationshipClassName, nullptr, CLSCTX_INPROC_SERVER);
  if (FAILED(hr)) return hr;
  BString text;
  InterfacePtr<IWorkspaceName> workspaceName;
  auto relationshipName = InterfacePtr<IRelationshipClassMoniker>::ConstructQuery(moniker);
  // The chain stops at the first failure. `text` carries first the name and then the category, so
  // SetName must run before Category refills it.
  const bool filled =
      SUCCEEDED(Name(&text)) && SUCCEEDED(moniker->SetName(text)) && SUCCEEDED(Category(&text)) &&
      SUCCEEDED(moniker->SetCategory(text)) && SUCCEEDED(WorkspaceFullName(&workspaceName)) &&
      SUCCEEDED(moniker->SetWorkspaceName(workspaceName.Get())) && relationshipName &&
      SUCCEEDED(relationshipName->SetIsAttributed(isAttributed_)) &&
      SUCCEEDED(relationshipName->SetIsComposite(isComposite_)) &&
      SUCCEEDED(relationshipName->SetCardinality(cardinality_)) &&
      SUCCEEDED(relationshipName->SetNotification(notification_));
  if (!filled) return E_FAIL;
  return moniker->QueryInterface(IID_INameMoniker, reinterpret_cast<void**>(name)) == S_OK ? S_OK : E_FAIL;
}

HRESULT RelationshipClassBase::WorkspaceFullName(InterfacePtr<IWorkspaceName>* name) {
  InterfacePtr<IWorkspace> workspace;
  InterfacePtr<INameMoniker> fullName;
  if (FAILED(Workspace(workspace.Reset()))) return E_FAIL;
  auto dataset = InterfacePtr<IDataset>::ConstructQuery(workspace);
  // The workspace is asked as a dataset for its own full name, which must then offer
  // IWorkspaceName.
  if (!dataset || FAILED(dataset->FullName(fullName.Reset()))) return E_FAIL;
  return SUCCEEDED(name->QueryFrom(fullName)) ? S_OK : E_FAIL;
}

HRESULT RelationshipClassBase::BrowseName(BSTR* name) {
  if (!name) return E_POINTER;
  // The browse name is the plain name. Failure codes are folded into E_FAIL and success codes into
  // S_OK.
  return FAILED(Name(name)) ? E_FAIL : S_OK;
}
HRESULT RelationshipClassBase::SetBrowseName(BSTR) { return E_FAIL; }
HRESULT RelationshipClassBase::Type(LONG* type) { return HandOutValue(kDatasetTypeRelationshipClass, type); }
HRESULT RelationshipClassBase::Subsets(IEnumDataset** subsets) { return HandOutValue<IEnumDataset*>(nullptr, subsets); }
HRESULT RelationshipClassBase::PropertySet(IPropertyCollection** properties) {
  if (!properties) return E_POINTER;
  *properties = nullptr;
  return E_NOTIMPL;
}
HRESULT RelationshipClassBase::CanCopy(VARIANT_BOOL* can) { return HandOutFlag(false, can); }
HRESULT RelationshipClassBase::Copy(BSTR, IWorkspace*, IDataset** copy) {
  if (!copy) return E_POINTER;
  *copy = nullptr;
  return E_FAIL;
}
HRESULT RelationshipClassBase::CanRename(VARIANT_BOOL* can) { return HandOutFlag(true, can); }

// ---- IDeletableDataset ----

HRESULT RelationshipClassBase::IsDeleted(VARIANT_BOOL* deleted) { return HandOutFlag(!valid_, deleted); }
HRESULT RelationshipClassBase::DatasetID(LONG* id) { return HandOutValue(id_, id); }
HRESULT RelationshipClassBase::MarkDeleted() { return E_NOTIMPL; }

// ---- IRelationshipLookup ----

HRESULT RelationshipClassBase::ForgetOriginClass() {
  // No Release, since the cache holds no reference. The index goes with the pointer; the next
  // OpenOriginClass finds both anew.
  originClass_ = nullptr;
  keyIndexes_[0] = -1;
  return S_OK;
}
HRESULT RelationshipClassBase::ForgetDestinationClass() {
  destClass_ = nullptr;
  keyIndexes_[1] = -1;
  return S_OK;
}
// Copies before touching `held`, so running out of memory leaves the old text in place, and
// passing the held text itself works. A null `text` clears it.
HRESULT RelationshipClassBase::KeepText(BSTR text, BString& held) noexcept {
  BSTR copy = nullptr;
  if (text && !(copy = SysAllocStringLen(text, SysStringLen(text)))) return E_OUTOFMEMORY;
  held.Attach(copy);
  return S_OK;
}
// The cached class pointer stays, but OpenEndClass checks it against the class listed under the
// new name and reopens when they differ.
HRESULT RelationshipClassBase::SetOriginClassName(BSTR name) { return KeepText(name, originClassName_); }
HRESULT RelationshipClassBase::SetDestinationClassName(BSTR name) { return KeepText(name, destClassName_); }

// ---- IRelationshipKeyIndexes ----

HRESULT RelationshipClassBase::KeyFieldIndexes(LONG* originPrimaryKey, LONG* destPrimaryKey, LONG* originForeignKey,
                                               LONG* destForeignKey) {
  // The order matches the slots of keyIndexes_. Null pointers are skipped, so a caller can ask for
  // just some of the indexes. Nothing is opened here: the values are those left by the last
  // opening or Forget call, and -1 stands for a field not found.
  LONG* outs[4] = {originPrimaryKey, destPrimaryKey, originForeignKey, destForeignKey};
  for (int i = 0; i < 4; ++i)
    if (outs[i]) *outs[i] = keyIndexes_[i];
  return S_OK;
}
