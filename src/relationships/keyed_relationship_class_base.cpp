// KeyedRelationshipClassBase: construction and destruction, the definition, the dataset, the edit
// session flag and the schema locks.
#include "relationships/keyed_relationship_class_base.h"

#include <cstdint>

#include "interfaces/provider.h"
#include "wendle/hand_out.h"

namespace {

constexpr LONG kSharedSchemaLock = 1;

}  // namespace

KeyedRelationshipClassBase::KeyedRelationshipClassBase(IWorkspace* workspace, BSTR name, BSTR category)
    : name_(name), category_(category), workspace_(workspace), workspaceHold_(workspace) {
  // Inside a constructor this virtual call runs this class's LoadDefinition, not a provider's
  // override. It comes before the locks because they are taken by the class names it loads.
  if (FAILED(LoadDefinition())) throw std::int32_t(E_FAIL);
  HRESULT hr = LockClass(originClassName_, kSharedSchemaLock, false);
  if (FAILED(hr)) throw std::int32_t(hr);
  hr = LockClass(destClassName_, kSharedSchemaLock, false);
  if (FAILED(hr)) {
    // No destructor runs for a throwing constructor: the origin lock goes back here (the workspace
    // reference goes with its holder).
    UnlockClass(originClassName_);
    throw std::int32_t(hr);
  }
}

KeyedRelationshipClassBase::~KeyedRelationshipClassBase() {
  VARIANT_BOOL deleted = VARIANT_FALSE;
  // Skipped after DropDataset, which has already taken the name out of the workspace, and also
  // when IsDeleted itself fails.
  if (SUCCEEDED(IsDeleted(&deleted)) && deleted == VARIANT_FALSE) RemoveFromWorkspace(BString(name_));
  UnlockClass(originClassName_);
  UnlockClass(destClassName_);
}

void KeyedRelationshipClassBase::HoldWorkspace(bool strongly) noexcept {
  // workspace_ keeps the address either way. After letting go, someone else must keep the
  // workspace alive for as long as this object uses it, and the destructor still does.
  workspaceHold_ = strongly ? InterfacePtr<IWorkspace>(workspace_) : InterfacePtr<IWorkspace>();
}

HRESULT KeyedRelationshipClassBase::LockClass(const BString& name, LONG mode, bool change) {
  // Queried afresh on each call and dropped on return: a kept lock interface would hold a
  // reference to the workspace even after HoldWorkspace(false).
  auto locks = InterfacePtr<IClassSchemaLocks>::ConstructQuery(workspace_);
  if (!locks) return E_NOINTERFACE;
  return change ? locks->ChangeSchemaLock(name, mode) : locks->AcquireSchemaLock(name, mode);
}

void KeyedRelationshipClassBase::UnlockClass(const BString& name) {
  // The result is dropped because the callers are the destructor and the constructor's failure
  // path, which already has a code to throw.
  if (auto locks = InterfacePtr<IClassSchemaLocks>::ConstructQuery(workspace_)) locks->ReleaseSchemaLock(name);
}

void* KeyedRelationshipClassBase::FindKeyedInterface(REFIID iid) noexcept {
  // The casts matter: each interface is a separate base with its own address inside the object,
  // and a void* made from plain `this` would lose that adjustment.
  if (iid == uuidof<IClassCapabilityFlags>()) return static_cast<IClassCapabilityFlags*>(this);
  if (iid == uuidof<IEditSessionSink>()) return static_cast<IEditSessionSink*>(this);
  if (iid == uuidof<ISchemaLockControl>()) return static_cast<ISchemaLockControl*>(this);
  return FindRelationshipClassInterface(iid);
}

// ---- Virtual operations ----

HRESULT KeyedRelationshipClassBase::RenameCachedDataset(BSTR oldName, BSTR newName) {
  // Leaves name_ as it is; SetName changes that.
  return SUCCEEDED(RenameInWorkspace(oldName, newName)) ? S_OK : E_FAIL;
}

HRESULT KeyedRelationshipClassBase::LoadDefinition() {
  if (FAILED(ReadDefinitionRecord(workspace_, BString(name_)))) return E_FAIL;
  if (FAILED(ReadFeatureDatasetName(workspace_))) return E_FAIL;
  // One foreign key field in a destination row can name only one origin key, so many to many
  // cannot be stored this way. The test needs the record read first.
  if (cardinality_ == kCardinalityManyToMany) return E_FAIL;
  if (FAILED(ReadEndClassNames(workspace_))) return E_FAIL;
  return SUCCEEDED(LoadRules(workspace_)) ? S_OK : E_FAIL;
}

HRESULT KeyedRelationshipClassBase::SetName(BSTR name) {
  // DropDataset and the destructor remove the class from the workspace by this text, so it has to
  // match the name the workspace knows.
  name_ = String(name);
  return S_OK;
}

HRESULT KeyedRelationshipClassBase::BeforeRelationshipDelete(IRelationshipPair*) { return S_OK; }

// ---- IDataset ----

HRESULT KeyedRelationshipClassBase::Name(BSTR* name) { return HandOutText(name_, name); }
HRESULT KeyedRelationshipClassBase::Category(BSTR* category) { return HandOutText(category_, category); }
HRESULT KeyedRelationshipClassBase::Workspace(IWorkspace** workspace) {
  if (!workspace) return E_POINTER;
  *workspace = InterfacePtr<IWorkspace>(workspace_).Detach();
  return S_OK;
}

// ---- IDeletableDataset ----

HRESULT KeyedRelationshipClassBase::DropDataset() {
  if (FAILED(RemoveFromWorkspace(BString(name_)))) return E_FAIL;
  // Cleared only once the removal has succeeded, so a failed drop leaves the class valid and can
  // be tried again.
  valid_ = false;
  return S_OK;
}
HRESULT KeyedRelationshipClassBase::DiscardCachedRows() { return S_OK; }

// ---- IClassCapabilityFlags ----

HRESULT KeyedRelationshipClassBase::CanEdit(VARIANT_BOOL* can) { return HandOutFlag(true, can); }
HRESULT KeyedRelationshipClassBase::SupportsEditing(VARIANT_BOOL* supports) { return HandOutFlag(true, supports); }
HRESULT KeyedRelationshipClassBase::SupportsEditingEx(VARIANT_BOOL* supports) { return HandOutFlag(true, supports); }

// ---- IEditSessionSink ----

HRESULT KeyedRelationshipClassBase::IsBeingEdited(VARIANT_BOOL* edited) { return HandOutFlag(editing_, edited); }
HRESULT KeyedRelationshipClassBase::StartEditing(VARIANT_BOOL) {
  // A flag, not a count: two starts are ended by one StopEditing, and a second stop answers
  // S_FALSE.
  editing_ = true;
  return S_OK;
}
HRESULT KeyedRelationshipClassBase::StopEditing(VARIANT_BOOL) {
  if (!editing_) return S_FALSE;
  editing_ = false;
  return S_OK;
}
// S_FALSE still passes SUCCEEDED, so a caller that must know whether a session is open has to
// compare with S_OK. The same holds for the operations below.
HRESULT KeyedRelationshipClassBase::FlushEdits() { return editing_ ? S_OK : S_FALSE; }
HRESULT KeyedRelationshipClassBase::StartEditOperation() { return editing_ ? S_OK : S_FALSE; }
HRESULT KeyedRelationshipClassBase::FlushEditsInOperation() { return editing_ ? S_OK : S_FALSE; }
HRESULT KeyedRelationshipClassBase::StopEditOperation() { return editing_ ? S_OK : S_FALSE; }
HRESULT KeyedRelationshipClassBase::AbortEditOperation() { return editing_ ? S_OK : S_FALSE; }
HRESULT KeyedRelationshipClassBase::HasUndos(VARIANT_BOOL* has) { return HandOutFlag(editing_, has); }
HRESULT KeyedRelationshipClassBase::Undo() { return editing_ ? S_OK : S_FALSE; }
HRESULT KeyedRelationshipClassBase::HasRedos(VARIANT_BOOL* has) { return HandOutFlag(editing_, has); }
HRESULT KeyedRelationshipClassBase::Redo() { return editing_ ? S_OK : S_FALSE; }
HRESULT KeyedRelationshipClassBase::DisableUndoRedo() { return editing_ ? S_OK : S_FALSE; }
HRESULT KeyedRelationshipClassBase::EnableUndoRedo() { return editing_ ? S_OK : S_FALSE; }

// ---- ISchemaLockControl ----

HRESULT KeyedRelationshipClassBase::ChangeSchemaLock(LONG lockType) {
  const HRESULT hr = LockClass(originClassName_, lockType, true);
  // The destination is tried only when the origin's change succeeded, and its answer is then the
  // result.
  return FAILED(hr) ? hr : LockClass(destClassName_, lockType, true);
}

HRESULT KeyedRelationshipClassBase::CurrentSchemaLocks(IEnumSchemaLockInfo** locks) {
  if (!locks) return E_INVALIDARG;
  *locks = nullptr;
  // A success code with a null enumerator: callers must test the pointer or the exact code before
  // using it.
  return S_FALSE;
}
