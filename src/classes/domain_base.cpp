/*
 * Holds the state that the attribute domain kinds share and carries a domain's schema lock over to
 * the classes that use it. The getters and setters work on plain members, and copying and
 * comparing reach the other domain through its interfaces. ChangeSchemaLock is the one entry to
 * locking: from shared it runs the owner check, lists the classes by the domain's name and locks
 * them one by one; from exclusive it unlocks the kept ones. schemaLock_ and lockedClasses_ must
 * change together, since a later request is chosen by the first and works through the second.
 */
#include "classes/domain_base.h"

#include "classes/walk_object_set.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "com/interface_ptr.h"
#include "com/method_bodies.h"
#include "com/out_of_memory_guard.h"
#include "dictionary/dictionary_constants.h"
#include "dictionary/domain_usage.h"
#include "interfaces/workspace.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"
#include "wendle/variant.h"

// The cases must stay the same as those of DomainValuesEqual, or a type accepted here would get
// E_INVALIDARG there. The whole type word is compared, so an array or by-reference type such as
// VT_BYREF | VT_I4 is refused although VT_I4 is accepted.
bool IsDomainValueType(VARTYPE vt) noexcept {
  switch (vt) {
    case VT_EMPTY: case VT_NULL: case VT_I2: case VT_BOOL: case VT_I4: case VT_ERROR: case VT_DISPATCH:
    case VT_UNKNOWN: case VT_R4: case VT_R8: case VT_DATE: case VT_CY: case VT_BSTR: case VT_DECIMAL:
    case VT_UI1:
      return true;
    default:
      return false;
  }
}

namespace {

HRESULT ReportDomainError(HRESULT code) { return ReportError(code, &IID_IDomainErrorSource, nullptr); }

}  // namespace

DomainBase::~DomainBase() {
  // UnlockClasses stops at the first class that refuses, and its result is dropped as a destructor
  // cannot answer it. ReleaseAll then gives up the references still kept, so a refusal leaks none.
  UnlockClasses();
  ReleaseAll(lockedClasses_);
}

// IAttributeDomain, the common part.

HRESULT DomainBase::DomainID(LONG* id) { return HandOutValue(domainId_, id); }
HRESULT DomainBase::SetDomainID(LONG id) {
  domainId_ = id;
  return S_OK;
}
HRESULT DomainBase::Description(BSTR* description) { return HandOutText(description_, description); }
HRESULT DomainBase::SetDescription(BSTR description) {
  // Storing a text can run out of memory, unlike storing a policy or an ID, so the text setters
  // work inside the guard.
  return GuardOutOfMemory(IID_IAttributeDomain, [&] {
    description_ = TextOf(description);
    return S_OK;
  });
}
HRESULT DomainBase::MergePolicy(LONG* policy) { return HandOutValue(mergePolicy_, policy); }
HRESULT DomainBase::SetMergePolicy(LONG policy) {
  mergePolicy_ = policy;
  return S_OK;
}
HRESULT DomainBase::SplitPolicy(LONG* policy) { return HandOutValue(splitPolicy_, policy); }
HRESULT DomainBase::SetSplitPolicy(LONG policy) {
  splitPolicy_ = policy;
  return S_OK;
}
HRESULT DomainBase::Name(BSTR* name) { return HandOutText(name_, name); }
HRESULT DomainBase::SetName(BSTR name) {
  return GuardOutOfMemory(IID_IAttributeDomain, [&] {
    name_ = TextOf(name);
    return S_OK;
  });
}
HRESULT DomainBase::Owner(BSTR* owner) { return HandOutText(owner_, owner); }
HRESULT DomainBase::SetOwner(BSTR owner) {
  return GuardOutOfMemory(IID_IAttributeDomain, [&] {
    owner_ = TextOf(owner);
    return S_OK;
  });
}

// IDomainInternal, the common part.

HRESULT DomainBase::BindWorkspace(IWorkspace* workspace) {
  // The pointer replaced is not released, which matches the missing AddRef. Holding a reference
  // here would make a cycle, because the workspace owns its domains.
  workspace_ = workspace;
  return S_OK;
}

HRESULT DomainBase::BoundWorkspace(IWorkspace** workspace) {
  if (!workspace) return E_POINTER;
  *workspace = workspace_;
  // The output is already null at this point. S_FALSE passes a SUCCEEDED test, so a caller has to
  // look at the code or the pointer before using the workspace.
  if (!workspace_) return S_FALSE;
  workspace_->AddRef();
  return S_OK;
}

HRESULT DomainBase::CopyCommonTo(IAttributeDomain* target) const {
  if (!target) return E_POINTER;
  return GuardOutOfMemory(IID_IDomainInternal, [&]() -> HRESULT {
    auto internal = InterfacePtr<IDomainInternal>::ConstructQuery(target);
    if (!internal) return E_NOINTERFACE;
    HRESULT hr;
    // The chain stops at the first failure and undoes nothing: if SetName fails, the target is
    // already unbound and has the new policies, but keeps its old name, description and owner. The
    // BString temporaries live until the whole condition is evaluated, so each setter gets a valid
    // text.
    if (FAILED(hr = internal->BindWorkspace(nullptr)) || FAILED(hr = target->SetMergePolicy(mergePolicy_)) ||
        FAILED(hr = target->SetSplitPolicy(splitPolicy_)) || FAILED(hr = target->SetName(BString(name_))) ||
        FAILED(hr = target->SetDescription(BString(description_))) || FAILED(hr = target->SetOwner(BString(owner_))))
      return hr;
    return S_OK;
  });
}

// Tests neither pointer; BeginContentsEqual does so before calling. With equal policies and
// descriptions, the names "Roads" and "ROADS" count as the same.
HRESULT DomainBase::CommonEquals(IAttributeDomain* other, bool* equal) const {
  *equal = false;
  return GuardOutOfMemory(IID_IDomainInternal, [&]() -> HRESULT {
    LONG merge = 0, split = 0;
    BString name, description;
    HRESULT hr;
    if (FAILED(hr = other->MergePolicy(&merge)) || FAILED(hr = other->SplitPolicy(&split)) ||
        FAILED(hr = other->Name(&name)) || FAILED(hr = other->Description(&description)))
      return hr;
    *equal = merge == mergePolicy_ && split == splitPolicy_ && name_.CompareNoCase(WideTextOf(name)) == 0 &&
             description_.CompareNoCase(WideTextOf(description)) == 0;
    return S_OK;
  });
}

HRESULT DomainBase::TakeDomainFrom(IUnknown* source) noexcept {
  auto internal = InterfacePtr<IDomainInternal>::ConstructQuery(source);
  if (!internal) return E_NOINTERFACE;
  return internal->CopyTo(this);
}

HRESULT DomainBase::CompareDomainWith(IUnknown* other, VARIANT_BOOL* equal) noexcept {
  auto domain = InterfacePtr<IAttributeDomain>::ConstructQuery(other);
  if (!domain) return E_NOINTERFACE;
  return ContentsEqual(domain.Get(), equal);
}

// ISchemaLockControl.

HRESULT DomainBase::ChangeSchemaLock(LONG lockType) {
  // A value other than 1 or 2 acts as a switch: 3 while shared locks and stores 2, and a second 3
  // still differs from 2 and therefore unlocks.
  if (lockType == schemaLock_) return S_OK;
  return schemaLock_ == 1 ? LockExclusively() : UnlockClasses();
}

HRESULT DomainBase::CurrentSchemaLocks(IEnumSchemaLockInfo** locks) { return ReturnNotImplemented(locks); }

// Calls through workspace_ without a test, so LockExclusively must have found it non-null first.
HRESULT DomainBase::CheckLockOwner() const {
  InterfacePtr<IPropertyCollection> properties;
  const HRESULT hr = workspace_->ConnectionProperties(properties.Reset());
  if (FAILED(hr)) return hr;
  if (!properties) return kPropertyNotFound;
  Variant user;
  // Clearing leaves VT_EMPTY, so a failed read of any kind takes the same path as an empty value
  // and only a domain without an owner passes.
  if (FAILED(properties->GetProperty(kUserProperty, &user))) user.Clear();  // no "USER" property
  bool owned;
  switch (user.vt) {
    case VT_EMPTY: case VT_NULL: owned = owner_.Length() == 0; break;
    // SysStringLen gives 0 for a null BSTR too, so null and empty texts are treated alike. A user
    // "gis" passes for the owner "GIS" but not for an empty owner.
    case VT_BSTR: owned = SysStringLen(user.bstrVal) == 0 ? owner_.Length() == 0
                                                          : owner_.CompareNoCase(WideTextOf(user.bstrVal)) == 0;
      break;
    default: return kPropertyNotFound;
  }
  return owned ? S_OK : ReportDomainError(kDomainLockNotOwner);
}

HRESULT DomainBase::LockExclusively() {
  if (!workspace_) return ReportDomainError(kClientDomainNotLockable);
  return GuardOutOfMemory(IID_IDomainErrorSource, [&]() -> HRESULT {
    HRESULT hr = CheckLockOwner();
    if (FAILED(hr)) return hr;
    InterfacePtr<IObjectSet> classes;
    hr = ListClassesUsingDomain(workspace_, BString(name_), classes.Reset());
    if (FAILED(hr)) return hr;
    // Another success code than S_OK skips the walk, and the domain then becomes exclusive with no
    // class kept.
    if (hr == S_OK && FAILED(hr = WalkObjectSet(classes.Get(), [&](IUnknown* member) { return LockClass(member); }))) {
      // schemaLock_ is still 1 here. Suppose two classes were locked, the third refused and the
      // first now fails to unlock: left at 1, a later request for 1 would return at once in
      // ChangeSchemaLock and both classes would stay locked. Storing 2 makes that request reach
      // UnlockClasses.
      const HRESULT unlocked = UnlockClasses();
      if (FAILED(unlocked)) {
        schemaLock_ = 2;  // the classes still locked stay kept, so that a shared request tries again
        return unlocked;
      }
      return hr;
    }
    schemaLock_ = 2;
    return S_OK;
  });
}

HRESULT DomainBase::LockClass(IUnknown* member) noexcept {
  // Growing the array is the step that can throw, so it comes before the lock: a class is never
  // locked without a place to remember it. The exception is caught here because the method is
  // noexcept.
  try {
    lockedClasses_.Add(nullptr);  // the class's place, taken before it is locked
  } catch (char*) {
    return E_OUTOFMEMORY;
  }
  auto lock = InterfacePtr<ISchemaLockControl>::ConstructQuery(member);
  const HRESULT hr = lock ? lock->ChangeSchemaLock(2) : E_NOINTERFACE;
  if (FAILED(hr)) {
    // The null place must go before returning, since UnlockClasses calls through each entry
    // without a null test.
    lockedClasses_.RemoveAt();
    return hr;
  }
  // Detach hands the query's reference to the array; UnlockClasses or the destructor releases it.
  lockedClasses_[lockedClasses_.count - 1] = lock.Detach();
  return S_OK;
}

HRESULT DomainBase::UnlockClasses() noexcept {
  // An entry leaves the array only after its class has taken the shared lock. With three classes
  // kept and the second refusing, the first is released, the other two stay, and schemaLock_ keeps
  // its value, so a repeated call resumes at the second.
  while (lockedClasses_.count > 0) {
    ISchemaLockControl* lock = lockedClasses_[0];
    const HRESULT hr = lock->ChangeSchemaLock(1);
    if (FAILED(hr)) return hr;
    lockedClasses_.RemoveAt(1, 0);
    lock->Release();
  }
  schemaLock_ = 1;
  return S_OK;
}
