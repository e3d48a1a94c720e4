// While the owning feature dataset is linked (IOwnerDatasetLink, set at the end of a successful
// open), every AddRef and Release of a composite dataset goes to the feature dataset: a client
// holding the network keeps its feature dataset alive. The feature dataset holds the network's own
// reference and unlinks before it releases it.

#include "network/composite_dataset_helper.h"

#include "com/array_enumerator.h"
#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "com/module.h"
#include "com/out_of_memory_guard.h"
#include "dictionary/dictionary_frame.h"
#include "dictionary/identifier_checks.h"
#include "geometry/envelope.h"
#include "interfaces/enumerators.h"
#include "interfaces/metadata.h"
#include "interfaces/names.h"
#include "interfaces/provider.h"
#include "interfaces/versions.h"
#include "logicalnet/logical_network.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"
#include "wendle/string.h"
#include "wendle/variant.h"

namespace composite_dataset_detail {

// The module strings of the category text.
constexpr UINT kGeometricNetworkString = 282;
// Category puts one of the two workspace strings first and one of the two dataset strings second,
// so these texts have to read well when joined by a space.
constexpr UINT kServerWorkspaceString = 283;
constexpr UINT kLocalWorkspaceString = 284;
constexpr UINT kTopologyString = 340;

// Clears *out and answers `code`: the unfilled operations that hand out nothing.
template <class T>
HRESULT NothingHandedOut(T** out, HRESULT code) noexcept {
  // A null `out` is tolerated here and the caller still gets `code`, whereas the filled operations
  // answer E_POINTER for it.
  if (out) *out = nullptr;
  return code;
}

// The change-state questions of InChangeStates012/345: the kinds in order, up to the first TRUE.
bool InChangeStates(LONG classId, LONG objectId, LONG side, const ElementCollection& items, const LONG (&kinds)[3]) {
  // The position found in classIds indexes items as well, because the two arrays run side by side.
  // A class with a null build item is treated like one the collection lacks.
  const LONG position = items.Find(classId);
  if (position < 0 || !items.items[position]) return false;
  for (LONG kind : kinds) {
    VARIANT_BOOL has = VARIANT_FALSE;
    // A failed question counts as a no and the next kind is still asked. With kinds {1, 0, 2} and
    // an object in state 0, kind 1 answers FALSE, kind 0 answers TRUE, and kind 2 is not asked.
    if (SUCCEEDED(items.items[position]->HasChangeState(objectId, side, kind, &has)) && has) return true;
  }
  return false;
}

}  // namespace composite_dataset_detail

namespace cdd = composite_dataset_detail;

// No owner is linked yet, so references are counted through the controlling unknown until
// SetOwnerDataset is called. `outer` is also kept in outerObject without a reference.
CompositeDatasetHelper::CompositeDatasetHelper(LONG type, IUnknown* outer) noexcept
    : ComObjectBase(outer), outerObject(outer), datasetType(type) {}

CompositeDatasetHelper::~CompositeDatasetHelper() = default;

// Other holders may keep the link object beyond the dataset, so it is cleared before this
// reference to it is dropped. Releasing it without clearing would leave them a link to a destroyed
// dataset.
void CompositeDatasetHelper::FinalRelease() noexcept {
  if (!weakLink) return;
  weakLink->Clear();
  weakLink->Release();
  weakLink = nullptr;
}

HRESULT CompositeDatasetHelper::WeakLink(IWeakLink** link) {
  if (!link) return E_POINTER;
  // The first request makes the link and the field keeps that reference; later requests share the
  // same object. The cast to IDataset picks one of the many interface bases, and the leading :: is
  // needed because this method's name hides the type's.
  if (!weakLink && !(weakLink = NewComObject<::WeakLink>(static_cast<IDataset*>(this)))) {
    *link = nullptr;
    return E_OUTOFMEMORY;
  }
  *link = weakLink;
  // This reference is the caller's, separate from the one the field keeps until FinalRelease.
  weakLink->AddRef();
  return S_OK;
}

// ---- IUnknown ----

HRESULT CompositeDatasetHelper::QueryInterface(REFIID iid, void** out) {
  // FindInterface hands over a bare pointer, and the AddRef below supplies the caller's reference.
  // While an owner is linked, that reference is counted on the feature dataset.
  if (!out) return E_POINTER;
  *out = FindInterface(iid);
  if (!*out) return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

// Just one of the two counts moves per call. While linked, the returned number is the feature
// dataset's count and says nothing about how many clients hold this object.
ULONG CompositeDatasetHelper::AddRef() {
  if (ownerDataset) return ownerDataset->AddRef();
  return OuterUnknown()->AddRef();
}

ULONG CompositeDatasetHelper::Release() {
  if (ownerDataset) return ownerDataset->Release();
  return OuterUnknown()->Release();
}

// ---- IOwnerDatasetLink ----

HRESULT CompositeDatasetHelper::SetOwnerDataset(IUnknown* owner) {
  // The switch takes effect with the very next AddRef or Release. A reference taken before linking
  // was counted on the object itself; released after linking, it would lower the owner's count,
  // which it never raised. Temporary references therefore have to be taken and released on the
  // same side of this call.
  ownerDataset = owner;
  return S_OK;
}

HRESULT CompositeDatasetHelper::OwnerDataset(IUnknown** owner) {
  if (!owner) return E_POINTER;
  *owner = ownerDataset;
  if (ownerDataset) ownerDataset->AddRef();
  return S_OK;
}

// ---- IDataset ----

HRESULT CompositeDatasetHelper::Name(BSTR* out) {
  // Building the name allocates and may throw std::bad_alloc, so it runs inside the guard, which
  // keeps the exception from crossing the interface boundary.
  return GuardOutOfMemory(IID_IDataset, [&] { return HandOutText(NameInDatasetForm(), out); });
}

HRESULT CompositeDatasetHelper::BrowseName(BSTR* out) { return Name(out); }

String CompositeDatasetHelper::NameInDatasetForm() {
  auto dataset = InterfacePtr<IDataset>::ConstructQuery(ownerDataset);
  InterfacePtr<IWorkspace> workspace;
  BString datasetName;
  // Each obstacle falls back to the stored name instead of an error: no owner, no workspace, no
  // owner name, or a name that cannot be split. Name therefore still works on an unlinked dataset.
  if (!dataset || FAILED(dataset->Workspace(workspace.Reset())) || FAILED(dataset->Name(&datasetName))) return name;
  QualifiedNameParts parts, mine;
  if (FAILED(QualifiedNameParts::Split(workspace.Get(), datasetName, &parts)) ||
      FAILED(QualifiedNameParts::Split(workspace.Get(), BString(name), &mine)))
    return name;
  // Suppose the workspace splits gis.Net into owner gis and table Net. In a feature dataset named
  // Streets the result is Net; in one named gis.Streets it is gis.Net, whole. An absent table part
  // also gives the whole stored name.
  return parts.TablePartAlone() && QualifiedNameParts::IsPresent(mine.table) ? TextOf(mine.table) : name;
}

HRESULT CompositeDatasetHelper::SetBrowseName(BSTR text) {
  return GuardOutOfMemory(IID_IDataset, [&] {
    // This replaces the name in memory and writes nothing to the workspace. The metadata and
    // dataset queries below look the dataset up by this field, so they use the new text from here
    // on.
    name = TextOf(text);
    return S_OK;
  });
}

HRESULT CompositeDatasetHelper::FullName(INameMoniker** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return GuardOutOfMemory(IID_IDataset, [&] { return MakeFullName(out); });
}

// The name object is filled completely before the caller sees it: a failure at any step returns
// early, `made` releases the half-filled object, and *out keeps the null that FullName put there.
HRESULT CompositeDatasetHelper::MakeFullName(INameMoniker** out) {
  const bool network = datasetType == kDatasetTypeGeometricNetwork;
  InterfacePtr<IDatasetMoniker> made;
  HRESULT hr = made.CreateInstance(network ? CLSID_GeometricNetworkName : CLSID_TopologyName, nullptr,
                                   CLSCTX_INPROC_SERVER);
  if (FAILED(hr)) return hr;
  BString category;
  if (FAILED(hr = made->SetName(BString(name)))) return hr;
  // Category needs the workspace, which comes from the owner, so an unlinked dataset already fails
  // here. Whatever Category answered, the caller gets E_FAIL.
  if (FAILED(Category(&category))) return E_FAIL;
  if (FAILED(hr = made->SetCategory(category))) return hr;
  InterfacePtr<IWorkspace> workspace;
  InterfacePtr<INameMoniker> workspaceName;
  if (FAILED(hr = DatasetWorkspace(workspace.Reset()))) return hr;
  auto workspaceDataset = InterfacePtr<IDataset>::ConstructQuery(workspace);
  if (!workspaceDataset) return E_NOINTERFACE;
  if (FAILED(hr = workspaceDataset->FullName(workspaceName.Reset()))) return hr;
  auto workspaceMoniker = InterfacePtr<IWorkspaceName>::ConstructQuery(workspaceName);
  if (FAILED(hr = made->SetWorkspaceName(workspaceMoniker.Get()))) return hr;
  auto owner = InterfacePtr<IDataset>::ConstructQuery(ownerDataset);
  InterfacePtr<INameMoniker> ownerName;
  if (!owner) return E_FAIL;
  if (FAILED(hr = owner->FullName(ownerName.Reset()))) return hr;
  auto ownerMoniker = InterfacePtr<IDatasetMoniker>::ConstructQuery(ownerName);
  if (network) {
    auto networkName = InterfacePtr<IGeometricNetworkMoniker>::ConstructQuery(made);
    if (!networkName) return E_NOINTERFACE;
    if (FAILED(hr = networkName->SetFeatureDatasetName(ownerMoniker.Get()))) return hr;
  } else {
    auto topologyName = InterfacePtr<ITopologyMoniker>::ConstructQuery(made);
    if (!topologyName) return E_NOINTERFACE;
    if (FAILED(hr = topologyName->SetFeatureDatasetName(ownerMoniker.Get()))) return hr;
    // The ID is an extra: a name object without ITopologyIDHolder is accepted as it is, but one
    // that has the interface and refuses the ID fails the call.
    auto topologyId = InterfacePtr<ITopologyIDHolder>::ConstructQuery(made);
    if (topologyId && FAILED(hr = topologyId->SetTopologyID(datasetId))) return hr;
  }
  // The query takes the caller's reference; `made` gives up its own on return.
  return made->QueryInterface(IID_INameMoniker, reinterpret_cast<void**>(out));
}

HRESULT CompositeDatasetHelper::Category(BSTR* out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  InterfacePtr<IWorkspace> workspace;
  const HRESULT hr = DatasetWorkspace(workspace.Reset());
  if (FAILED(hr)) return hr;
  // The workspace counts as a server one exactly when it answers IServerWorkspace; no type code is
  // compared.
  const bool server = static_cast<bool>(InterfacePtr<IServerWorkspace>::ConstructQuery(workspace));
  return GuardOutOfMemory(IID_IDataset, [&] {
    String kind, dataset;
    // For a geometric network in a server workspace, string 283 is loaded into `kind` and string
    // 282 into `dataset`, and the result is the first, a space, then the second.
    kind.LoadStringW(server ? cdd::kServerWorkspaceString : cdd::kLocalWorkspaceString, GetResourceModule());
    dataset.LoadStringW(datasetType == kDatasetTypeGeometricNetwork ? cdd::kGeometricNetworkString
                                                                    : cdd::kTopologyString,
                        GetResourceModule());
    kind += u" ";
    kind += dataset;
    return HandOutText(kind, out);
  });
}

HRESULT CompositeDatasetHelper::Subsets(IEnumDataset** out) { return cdd::NothingHandedOut(out, E_NOTIMPL); }

HRESULT CompositeDatasetHelper::Workspace(IWorkspace** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // The workspace is asked of the owner each time and not cached. Unlinking therefore also takes
  // it away from FullName, Category, the metadata calls and the dataset queries, which all reach
  // it through this method.
  auto owner = InterfacePtr<IDataset>::ConstructQuery(ownerDataset);
  if (!owner) return E_FAIL;
  return owner->Workspace(out);
}

HRESULT CompositeDatasetHelper::PropertySet(IPropertyCollection** out) {
  return cdd::NothingHandedOut(out, E_NOTIMPL);
}

HRESULT CompositeDatasetHelper::CanCopy(VARIANT_BOOL* out) { return HandOutFlag(false, out); }

HRESULT CompositeDatasetHelper::Copy(BSTR, IWorkspace*, IDataset** out) {
  return cdd::NothingHandedOut(out, E_NOTIMPL);
}

HRESULT CompositeDatasetHelper::CanRename(VARIANT_BOOL* out) { return HandOutFlag(false, out); }

// ---- IDeletableDataset ----

HRESULT CompositeDatasetHelper::IsDeleted(VARIANT_BOOL* out) { return HandOutValue(deleted, out); }
HRESULT CompositeDatasetHelper::DatasetID(LONG* out) { return HandOutValue(datasetId, out); }

// ---- ISpatialExtentSource ----

HRESULT CompositeDatasetHelper::SpatialReference(ISpatialReference** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  auto owner = InterfacePtr<ISpatialExtentSource>::ConstructQuery(ownerDataset);
  if (!owner) return E_FAIL;
  return owner->SpatialReference(out);
}

HRESULT CompositeDatasetHelper::Extent(IImportedShape** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  InterfacePtr<IImportedShape> envelope;
  HRESULT hr = envelope.CreateInstance(CLSID_EnvelopeGeometry, nullptr, CLSCTX_INPROC_SERVER);
  if (FAILED(hr)) return hr;
  auto owner = InterfacePtr<IClassContainer>::ConstructQuery(ownerDataset);
  // Members are fetched from the owner directly, not through this object's ClassByID, so no ended
  // transaction is followed and an unopenable class is skipped without a report. An unlinked
  // dataset skips the loop and hands out the new, empty envelope with S_OK.
  for (LONG i = 0; owner && i < memberClassIds.count; ++i) {
    InterfacePtr<IGeometryClass> member;
    if (FAILED(owner->ClassByID(memberClassIds[i], member.Reset())) || !member) continue;
    auto source = InterfacePtr<ISpatialExtentSource>::ConstructQuery(member);
    InterfacePtr<IImportedShape> classExtent;
    if (!source || FAILED(source->Extent(classExtent.Reset())) || !classExtent) continue;
    envelope->Union(classExtent.Get());
  }
  *out = envelope.Detach();
  return S_OK;
}

// ---- IClassContainer ----

HRESULT CompositeDatasetHelper::ClassAt(LONG index, IGeometryClass** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // This has to come before the range check: the owner may read its members again here, which can
  // change both the count and the ID at `index`.
  if (const HRESULT hr = FollowCallersTransactionEnd(); FAILED(hr)) return hr;
  // With three members, 0 to 2 are valid and 3 answers E_INVALIDARG.
  if (index < 0 || index >= memberClassIds.count) return E_INVALIDARG;
  return MemberClass(memberClassIds[index], out);
}

HRESULT CompositeDatasetHelper::ClassByID(LONG classId, IGeometryClass** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (const HRESULT hr = FollowCallersTransactionEnd(); FAILED(hr)) return hr;
  // The class source may know many classes that do not belong to this dataset, so the ID is
  // checked against the member list before the source is asked.
  bool member = false;
  for (LONG id : memberClassIds) member = member || id == classId;
  if (!member) return E_INVALIDARG;
  return MemberClass(classId, out);
}

HRESULT CompositeDatasetHelper::MemberClass(LONG classId, IGeometryClass** out) {
  auto source = InterfacePtr<IClassContainer>::ConstructQuery(classSource);
  // A member ID of damaged stored rows may name no class of the dataset: the report names the ID.
  const HRESULT hr = source ? source->ClassByID(classId, out) : E_FAIL;
  // Only a failure needs the text below. A missing class source arrives here as E_FAIL and is
  // reported in the same way.
  if (SUCCEEDED(hr)) return hr;
  String detail;
  detail.Format(u"the member class %d of the dataset cannot be opened", classId);
  return ReportUnlessReported(hr, &IID_IClassContainer, detail.c_str());
}

HRESULT CompositeDatasetHelper::ClassByName(BSTR className, IGeometryClass** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (const HRESULT hr = FollowCallersTransactionEnd(); FAILED(hr)) return hr;
  auto source = InterfacePtr<IClassContainer>::ConstructQuery(classSource);
  if (!source) return E_FAIL;
  InterfacePtr<IGeometryClass> found;
  // The source searches by name among all its classes, so a hit proves nothing about membership.
  // The ID of the class found is compared with the member list below, and a class from outside is
  // released by `found` and answered with E_INVALIDARG.
  const HRESULT hr = source->ClassByName(className, found.Reset());
  if (FAILED(hr)) return hr;
  LONG classId = -1;
  if (!found || FAILED(found->ObjectClassID(&classId))) return E_INVALIDARG;
  for (LONG id : memberClassIds) {
    if (id != classId) continue;
    *out = found.Detach();
    return S_OK;
  }
  return E_INVALIDARG;
}

HRESULT CompositeDatasetHelper::ClassCount(LONG* out) {
  // The member list may be read again here, so the count is taken afterwards.
  if (const HRESULT hr = FollowCallersTransactionEnd(); FAILED(hr)) return hr;
  return HandOutValue(LONG(memberClassIds.count), out);
}

HRESULT CompositeDatasetHelper::Classes(IEnumDatasetClasses** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (const HRESULT hr = FollowCallersTransactionEnd(); FAILED(hr)) return hr;
  return GuardOutOfMemory(IID_IClassContainer, [&] {
    BaseArray<IGeometryClass*> classes;
    // The collection may fail halfway with some classes already added. ReleaseAll therefore runs
    // after success and failure alike and drops the array's references.
    HRESULT hr = CollectMemberClasses(classes);
    if (SUCCEEDED(hr)) hr = ArrayEnumerator<IEnumDatasetClasses>::Create(nullptr, classes, true, out);
    ReleaseAll(classes);
    return hr;
  });
}

// ---- IDatasetLifecycle ----

HRESULT CompositeDatasetHelper::StateObject(IUnknown** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  auto source = InterfacePtr<IDatasetLifecycle>::ConstructQuery(classSource);
  if (!source) return kOperationNotSupported;
  return source->StateObject(out);
}

// ---- IMetadataHolder, IDatasetCopyCheck, IDatasetNameQuery ----

HRESULT CompositeDatasetHelper::GetMetadata(IPropertyCollection** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  InterfacePtr<IWorkspace> workspace;
  if (FAILED(DatasetWorkspace(workspace.Reset()))) return E_FAIL;
  auto store = InterfacePtr<IMetadataStore>::ConstructQuery(workspace);
  if (!store) return S_OK;
  // The store is asked by dataset type and the whole stored name, not the shortened form that Name
  // may hand out. PutMetadata uses the same pair, so both reach the same entry.
  return store->GetMetadata(datasetType, BString(name), out);
}

HRESULT CompositeDatasetHelper::PutMetadata(IPropertyCollection* document) {
  if (!document) return E_POINTER;
  InterfacePtr<IWorkspace> workspace;
  if (FAILED(DatasetWorkspace(workspace.Reset()))) return E_FAIL;
  auto store = InterfacePtr<IMetadataStore>::ConstructQuery(workspace);
  if (!store) return E_NOINTERFACE;
  return store->PutMetadata(datasetType, BString(name), document);
}

HRESULT CompositeDatasetHelper::CanCopyDataset(VARIANT_BOOL* can) {
  if (!can) return E_POINTER;
  *can = VARIANT_TRUE;
  InterfacePtr<IWorkspace> workspace;
  if (FAILED(DatasetWorkspace(workspace.Reset()))) return E_FAIL;
  auto check = InterfacePtr<IWorkspaceDatasetCheck>::ConstructQuery(workspace);
  if (!check) return S_OK;
  return check->Check(datasetType, BString(name), can);
}

HRESULT CompositeDatasetHelper::DatasetNameObject(IUnknown** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  InterfacePtr<IWorkspace> workspace;
  if (FAILED(DatasetWorkspace(workspace.Reset()))) return E_FAIL;
  auto query = InterfacePtr<IWorkspaceDatasetQuery>::ConstructQuery(workspace);
  if (!query) return S_OK;
  return query->Query(datasetType, BString(name), out);
}

// ---- Helpers of the owners ----

HRESULT CompositeDatasetHelper::DatasetWorkspace(IWorkspace** workspace) {
  // The call is virtual, so an owner class that overrides Workspace also decides what the helpers
  // here work on.
  return static_cast<IDataset*>(this)->Workspace(workspace);
}

// Going through ClassCount and ClassAt makes owner overrides and the following of ended
// transactions apply. The count is read once; if the list shrinks during the loop, ClassAt answers
// E_INVALIDARG and the collection ends with that. Classes added before a failure stay in the array
// for the caller to release.
HRESULT CompositeDatasetHelper::CollectMemberClasses(BaseArray<IGeometryClass*>& classes) {
  IClassContainer* self = this;
  LONG count = 0;
  HRESULT hr = self->ClassCount(&count);
  if (FAILED(hr)) return hr;
  for (LONG i = 0; i < count; ++i) {
    IGeometryClass* member = nullptr;
    if (FAILED(hr = self->ClassAt(i, &member))) return hr;
    classes.Add(member);  // its reference is the array's
  }
  return S_OK;
}

HRESULT CompositeDatasetHelper::RunOnMemberClasses(VARIANT_BOOL value) {
  auto source = InterfacePtr<IClassContainer>::ConstructQuery(classSource);
  // The class source is asked directly, so the list is used as it stands, without following an
  // ended transaction. Without a class source nothing is done and the answer is S_OK.
  for (LONG i = 0; source && i < memberClassIds.count; ++i) {
    InterfacePtr<IGeometryClass> member;
    if (FAILED(source->ClassByID(memberClassIds[i], member.Reset())) || !member) continue;
    auto versioning = InterfacePtr<IDatasetLifecycle>::ConstructQuery(member);
    if (!versioning) return ReportError(kCannotRegisterAsVersioned, &IID_IDatasetLifecycle, nullptr);
    const HRESULT hr = versioning->RegisterAsVersioned(value);
    // Nothing is undone here. If the second of three members fails, the first keeps its new
    // registration and the third is not asked, so a caller that needs all or nothing has to
    // provide the transaction.
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT CompositeDatasetHelper::AllMemberClassesAgree(VARIANT_BOOL* agree) {
  if (!agree) return E_POINTER;
  *agree = VARIANT_FALSE;
  auto source = InterfacePtr<IClassContainer>::ConstructQuery(classSource);
  for (LONG i = 0; source && i < memberClassIds.count; ++i) {
    InterfacePtr<IGeometryClass> member;
    if (FAILED(source->ClassByID(memberClassIds[i], member.Reset())) || !member) continue;
    auto versioning = InterfacePtr<IDatasetLifecycle>::ConstructQuery(member);
    if (!versioning) return ReportError(kCannotRegisterAsVersioned, &IID_IDatasetLifecycle, nullptr);
    const HRESULT hr = versioning->IsRegisteredAsVersioned(agree);
    if (FAILED(hr)) return hr;
    // The first FALSE settles the answer. For members answering TRUE, FALSE, TRUE the third is not
    // asked. When the loop runs to its end, *agree holds the last member's TRUE, or the initial
    // FALSE if no member could be fetched.
    if (!*agree) return S_OK;
  }
  return S_OK;
}

bool CompositeDatasetHelper::IsMemberClassOfKind(LONG classId, LONG subtype, LONG kindA, LONG kindB) {
  InterfacePtr<IGeometryClass> member;
  // ClassByID checks membership, so a class outside the dataset gives false here even if its
  // feature type would fit.
  if (FAILED(static_cast<IClassContainer*>(this)->ClassByID(classId, member.Reset())) || !member) return false;
  LONG featureType = 0;
  if (FAILED(member->FeatureType(&featureType)) || (featureType != kindA && featureType != kindB)) return false;
  auto subtypes = InterfacePtr<IClassSubtypes>::ConstructQuery(member);
  // A class that offers no subtypes, or says it has none, accepts any subtype number once its
  // feature type fits.
  if (!subtypes) return true;
  VARIANT_BOOL hasSubtypes = VARIANT_FALSE;
  // If HasSubtype itself fails, nothing is concluded from it and the name lookup below decides.
  if (SUCCEEDED(subtypes->HasSubtype(&hasSubtypes)) && !hasSubtypes) return true;
  BString subtypeName;
  // The lookup serves only as a test of existence: it succeeds for a known subtype, and the name
  // is discarded.
  return SUCCEEDED(subtypes->SubtypeName(subtype, &subtypeName));
}

HRESULT CompositeDatasetHelper::CanModifyNetworkDataset(VARIANT_BOOL* can) {
  if (!can) return E_POINTER;
  *can = VARIANT_FALSE;
  InterfacePtr<IWorkspace> workspace;
  const HRESULT hr = DatasetWorkspace(workspace.Reset());
  // A workspace that cannot be reached is returned as a failure, with *can already FALSE. Doubt
  // about ownership, by contrast, gives S_OK with FALSE.
  if (FAILED(hr)) return hr;
  // Any answer but "owned" (a failure included) leaves the dataset unmodifiable.
  if (IsOwnedByConnectedUser(workspace.Get(), name) == S_OK) *can = VARIANT_TRUE;
  return S_OK;
}

HRESULT CompositeDatasetHelper::VersionNewMemberClass(IUnknown* featureClass) {
  if (!InterfacePtr<IDatasetLifecycle>::ConstructQuery(classSource)) return S_FALSE;
  VARIANT_BOOL all = VARIANT_FALSE;
  // The owner's own answer is asked, before the new class is touched. Where it rests on
  // AllMemberClassesAgree, a class already in memberClassIds would be asked too, and its own FALSE
  // would keep it from being registered. Call this before adding the class to the list.
  HRESULT hr = static_cast<IDatasetLifecycle*>(this)->IsRegisteredAsVersioned(&all);
  if (FAILED(hr)) return hr;
  if (!all) return S_FALSE;
  auto versioning = InterfacePtr<IDatasetLifecycle>::ConstructQuery(featureClass);
  if (!versioning) return ReportError(kCannotRegisterAsVersioned, &IID_IDatasetLifecycle, nullptr);
  return versioning->RegisterAsVersioned(VARIANT_TRUE);
}

HRESULT CompositeDatasetHelper::RegisterClassWithLogicalNetwork(IUnknown* featureClass, IUnknown* logicalNetwork) {
  auto schemaClass = InterfacePtr<IObjectClassSchema>::ConstructQuery(featureClass);
  auto batch = InterfacePtr<ILogicalNetworkSchemaBatch>::ConstructQuery(logicalNetwork);
  auto schema = InterfacePtr<ILogicalNetworkSchemaEdit>::ConstructQuery(logicalNetwork);
  // All three interfaces are checked before Begin, so an unsuitable argument cannot open a batch.
  if (!schemaClass || !batch || !schema) return E_NOINTERFACE;
  LONG classId = -1;
  HRESULT hr = schemaClass->ObjectClassID(&classId);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = batch->Begin())) return hr;
  InterfacePtr<IUnknown> registered;  // released unused
  hr = schema->RegisterUserClass(classId, registered.Reset());
  // The batch is finished on every exit, so that a failed registration leaves no batch open.
  const HRESULT ended = batch->End();
  // The registration's failure takes precedence over the batch's, since it came first. If the
  // registration succeeded, a failure to finish the batch is still returned.
  return FAILED(hr) ? hr : ended;
}

HRESULT CompositeDatasetHelper::WriteDefaultDatasetMetadata(IMetadataSyncAgent* synchronizer,
                                                            ISyncItemWriter* helper, IPropertyCollection* document) {
  if (!synchronizer || !helper || !document) return E_POINTER;
  // The environment items go first; if they fail, none of the dataset items are written.
  const HRESULT hr = helper->WriteEnvironmentItems(document);
  return FAILED(hr) ? hr : WriteDefaultDatasetItems(synchronizer, helper, document);
}

HRESULT CompositeDatasetHelper::WriteDefaultDatasetItems(IMetadataSyncAgent* synchronizer, ISyncItemWriter* helper,
                                                         IPropertyCollection* document) {
  return GuardOutOfMemory(IID_IMetadataHolder, [&]() -> HRESULT {
    HRESULT hr = S_OK;
    auto elements = InterfacePtr<IMetadataElements>::ConstructQuery(document);
    BString nativeForm;
    InterfacePtr<IUnknown> nameObject;
    // DatasetNameObject can succeed with null, when the workspace has no dataset query. The native
    // form then stays unset, and its item is still sent to the synchronizer below.
    if (SUCCEEDED(static_cast<IDatasetNameQuery*>(this)->DatasetNameObject(nameObject.Reset())))
      if (auto info = InterfacePtr<IDatasetQueryInfo>::ConstructQuery(nameObject)) info->NativeForm(&nativeForm);
    // The three items' answers do not decide the outcome.
    synchronizer->SynchronizeItem(elements.Get(), BString(u"DatasetName"), Variant(name.View()));
    synchronizer->SynchronizeItem(elements.Get(), BString(u"GeoForm"), Variant(u"vector digital data"));
    synchronizer->SynchronizeItem(elements.Get(), BString(u"NativeForm"), Variant(static_cast<BSTR>(nativeForm)));
    // Only the geometry items can fail this method. A feature dataset without
    // ISpatialExtentSource, or no linked one, skips them and the result stays S_OK.
    if (auto extent = InterfacePtr<ISpatialExtentSource>::ConstructQuery(ownerDataset))
      if (FAILED(hr = helper->WriteGeometryItems(extent.Get(), document))) return hr;
    return S_OK;
  });
}

bool CompositeDatasetHelper::InChangeStates012(LONG classId, LONG objectId, LONG side, const ElementCollection& items) {
  return cdd::InChangeStates(classId, objectId, side, items, {1, 0, 2});
}

bool CompositeDatasetHelper::InChangeStates345(LONG classId, LONG objectId, LONG side, const ElementCollection& items) {
  return cdd::InChangeStates(classId, objectId, side, items, {3, 4, 5});
}
