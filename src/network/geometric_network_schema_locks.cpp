// The network's schema lock, taken as a whole over its logical network and every member class, and
// the optional extension object, which is its logical network's.
//
// A network's schema lock is taken as a whole: the logical network's (when it answers
// ISchemaLockControl), then, on a shared request, the held lock object's (HoldLockOf; the drop of
// the tables does not set it, see Deletion) made shared and let go, then each member class's
// through ISchemaLockImpl::ChangeLock in member order. An exclusive request a class refuses
// (another workspace on the file holds it) puts the classes it raised back to shared, last first,
// then the logical network when it raised it, and answers the refusal; a lock exclusive before the
// request stays exclusive. Success answers S_OK. The listing joins the logical network's locks and
// each member's, and stops quietly at the first member that lists none or fails; without the
// logical network's lock interface it is refused (0x80040203).
// IOptionalDatasetExtension is the logical network's, S_FALSE when it does not answer it.
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "datasets/schema_lock_info_enum.h"
#include "interfaces/provider.h"
#include "network/geometric_network.h"
#include "workspace/exclusive_schema_lock.h"

namespace network_schema_locks {

// Member class `index` of `members` as ISchemaLockImpl (null when it does not answer it).
HRESULT MemberLockAt(IClassContainer* members, LONG index, InterfacePtr<ISchemaLockImpl>* lock) {
  InterfacePtr<IGeometryClass> member;
  const HRESULT hr = members->ClassAt(index, member.Reset());
  if (FAILED(hr)) return hr;
  *lock = InterfacePtr<ISchemaLockImpl>::ConstructQuery(member);
  return S_OK;
}

}  // namespace network_schema_locks

namespace nsl = network_schema_locks;

// ---- IOptionalDatasetExtension ----

HRESULT GeometricNetwork::SetExtension(IUnknown* extension) {
  auto inner = InterfacePtr<IOptionalDatasetExtension>::ConstructQuery(logicalNetwork);
  return inner ? inner->SetExtension(extension) : S_FALSE;
}

HRESULT GeometricNetwork::Extension(IUnknown** extension) {
  if (!extension) return E_POINTER;
  *extension = nullptr;
  auto inner = InterfacePtr<IOptionalDatasetExtension>::ConstructQuery(logicalNetwork);
  return inner ? inner->Extension(extension) : S_FALSE;
}

// ---- ISchemaLockControl ----

void GeometricNetwork::HoldLockOf(IUnknown* object) { lockFollowingClass = InterfacePtr<IUnknown>(object); }

HRESULT GeometricNetwork::ChangeSchemaLock(LONG lockType) {
  auto logical = InterfacePtr<ISchemaLockControl>::ConstructQuery(logicalNetwork);
  // A lock exclusive before an exclusive request is its caller's: a refusal leaves it so.
  const bool logicalWasExclusive =
      lockType == kSchemaLockExclusive && logical && IsExclusiveAlready(ControlSchemaLock{logical.Get()});
  HRESULT hr = logical ? logical->ChangeSchemaLock(lockType) : S_OK;
  if (FAILED(hr)) return hr;
  if (lockType == kSchemaLockShared && lockFollowingClass) {
    // The held object gives its lock back as the network does, and is let go either way.
    auto held = InterfacePtr<ISchemaLockImpl>::ConstructQuery(lockFollowingClass);
    lockFollowingClass = nullptr;
    if (held && FAILED(hr = held->ChangeLock(kSchemaLockShared))) return hr;
  }
  return ChangeMemberSchemaLocks(lockType, logicalWasExclusive ? nullptr : logical.Get());
}

// Every member class that has a lock of its own follows; an exclusive request that one of them
// refuses is undone: the classes it raised go back to shared (last raised first), then the logical
// network `raisedLogical` (null when the request did not raise it). A class exclusive before the
// request (its caller's own raise, IsExclusiveAlready) is no class the request raised, and stays so.
HRESULT GeometricNetwork::ChangeMemberSchemaLocks(LONG lockType, ISchemaLockControl* raisedLogical) {
  IClassContainer* members = this;
  LONG count = 0;
  HRESULT hr = members->ClassCount(&count);
  std::vector<InterfacePtr<ISchemaLockImpl>> changed;
  for (LONG index = 0; SUCCEEDED(hr) && index < count; ++index) {
    InterfacePtr<ISchemaLockImpl> lock;
    if (FAILED(hr = nsl::MemberLockAt(members, index, &lock)) || !lock) continue;
    const auto control = InterfacePtr<ISchemaLockControl>::ConstructQuery(lock);
    const bool raises = lockType == kSchemaLockExclusive && !IsExclusiveAlready(ControlSchemaLock{control.Get()});
    if (SUCCEEDED(hr = lock->ChangeLock(lockType)) && raises) changed.push_back(std::move(lock));
  }
  if (SUCCEEDED(hr)) return S_OK;
  if (lockType == kSchemaLockExclusive) {
    for (auto undone = changed.rbegin(); undone != changed.rend(); ++undone) (*undone)->ChangeLock(kSchemaLockShared);
    if (raisedLogical) raisedLogical->ChangeSchemaLock(kSchemaLockShared);
  }
  return hr;
}

HRESULT GeometricNetwork::CurrentSchemaLocks(IEnumSchemaLockInfo** locks) {
  if (!locks) return E_POINTER;
  *locks = nullptr;
  SchemaLockInfoEnumRef list = SchemaLockInfoEnum::Create();
  if (!list) return E_OUTOFMEMORY;
  auto logical = InterfacePtr<ISchemaLockControl>::ConstructQuery(logicalNetwork);
  if (!logical) return ReportError(kOperationNotSupported, &IID_ISchemaLockControl, nullptr);
  InterfacePtr<IEnumSchemaLockInfo> own;
  HRESULT hr = S_OK;
  if (logical->CurrentSchemaLocks(own.Reset()) == S_OK && own && FAILED(hr = list->AppendSchemaLockInfos(own.Get())))
    return hr;
  // The listing stops quietly at the first class that lists nothing or fails.
  IClassContainer* members = this;
  LONG count = 0;
  if (FAILED(members->ClassCount(&count))) count = 0;
  for (LONG index = 0; index < count; ++index) {
    InterfacePtr<IGeometryClass> member;
    if (FAILED(members->ClassAt(index, member.Reset()))) break;
    auto control = InterfacePtr<ISchemaLockControl>::ConstructQuery(member);
    if (!control || control->CurrentSchemaLocks(own.Reset()) != S_OK || !own) break;
    if (FAILED(hr = list->AppendSchemaLockInfos(own.Get()))) return hr;
  }
  return SchemaLockInfoEnum::HandOut(list, locks);
}
