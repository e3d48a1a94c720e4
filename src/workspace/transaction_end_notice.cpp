// NoteSchemaChange and TellTransactionEnded, and the workspace base's roster of the datasets a
// transaction's schema change holds (ISchemaChangeRoster).
#include "workspace/transaction_end_notice.h"

#include <algorithm>
#include <new>

#include "com/kept_error_info.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/provider.h"
#include "interfaces/schema_transactions.h"
#include "workspace/workspace_base.h"

namespace {

// Whether a lock on `dataset` is exclusive (its ISchemaLockControl's list).
bool LockedExclusively(IUnknown* dataset) {
  auto control = InterfacePtr<ISchemaLockControl>::ConstructQuery(dataset);
  InterfacePtr<IEnumSchemaLockInfo> locks;
  if (!control || control->CurrentSchemaLocks(locks.Reset()) != S_OK || !locks) return false;
  InterfacePtr<ISchemaLockInfo> lock;
  LONG type = 0;
  while (locks->Next(lock.Reset()) == S_OK && lock)
    if (SUCCEEDED(lock->LockType(&type)) && type == kSchemaLockExclusive) return true;
  return false;
}

}  // namespace

void NoteSchemaChange(IUnknown* workspace) noexcept {
  if (auto roster = InterfacePtr<ISchemaChangeRoster>::ConstructQuery(workspace)) roster->NoteSchemaChange();
}

HRESULT WorkspaceBase::NoteSchemaChange() {
  VARIANT_BOOL open = VARIANT_FALSE;
  if (FAILED(IsInTransaction(&open)) || !open) return S_FALSE;
  schemaChanged_ = true;
  const KeptErrorInfo kept;
  try {
    for (const auto kind : {CachedKind::kRelationshipClasses, CachedKind::kClasses, CachedKind::kFeatureDatasets})
      for (InterfacePtr<IUnknown>& object : CachedObjects(kind)) {
        const auto held = std::find_if(schemaRoster_.begin(), schemaRoster_.end(),
                                       [&](const RosterEntry& entry) { return entry.object.Get() == object.Get(); });
        if (held != schemaRoster_.end()) continue;
        const bool exclusive = LockedExclusively(object.Get());
        schemaRoster_.push_back({kind, std::move(object), exclusive});
      }
  } catch (const std::bad_alloc&) {
    // Held as far as there was room: a dataset left out that the change deletes keeps what the
    // change left of it.
  }
  return S_OK;
}

std::vector<WorkspaceBase::RosterEntry> WorkspaceBase::TakeSchemaChangeRoster(bool* changed) noexcept {
  *changed = std::exchange(schemaChanged_, false);
  return std::exchange(schemaRoster_, {});
}

void WorkspaceBase::ForgetCachedSchema() noexcept {
  domainStore_.Forget();
  for (LONG kind = 0; kind < LONG(std::size(systemTableCaches_)); ++kind)
    if (systemTableCaches_[kind] && FAILED(CreateSystemTableCache(kind))) DropSystemTableCache(kind);
  if (replicaStore_) RefreshReplicas();
  ForgetStoredSchema();
}

void TellTransactionEnded(WorkspaceBase& workspace, bool committed) noexcept {
  const KeptErrorInfo kept;
  bool changed = false;
  auto held = workspace.TakeSchemaChangeRoster(&changed);
  if (!changed) return;
  try {
    if (!committed) workspace.ForgetCachedSchema();
    for (const auto kind : {WorkspaceBase::CachedKind::kRelationshipClasses, WorkspaceBase::CachedKind::kClasses,
                            WorkspaceBase::CachedKind::kFeatureDatasets}) {
      std::vector<InterfacePtr<IUnknown>> told;
      for (const WorkspaceBase::RosterEntry& entry : held)
        if (entry.kind == kind) told.push_back(entry.object);
      for (InterfacePtr<IUnknown>& object : workspace.CachedObjects(kind))
        if (std::none_of(told.begin(), told.end(), [&](const auto& other) { return other.Get() == object.Get(); }))
          told.push_back(std::move(object));
      for (const InterfacePtr<IUnknown>& dataset : told)
        if (auto end = InterfacePtr<ISchemaTransactionEnd>::ConstructQuery(dataset))
          end->TransactionEnded(committed ? VARIANT_TRUE : VARIANT_FALSE);
    }
    if (committed) return;
    // A dataset reads its lock back as shared; one its holder had made exclusive before the
    // transaction's first schema change is exclusive again.
    for (const WorkspaceBase::RosterEntry& entry : held)
      if (entry.exclusive)
        if (auto control = InterfacePtr<ISchemaLockControl>::ConstructQuery(entry.object))
          control->ChangeSchemaLock(kSchemaLockExclusive);
  } catch (const std::bad_alloc&) {
    // No room to gather them: the datasets keep what they hold until they are opened anew.
  }
}
