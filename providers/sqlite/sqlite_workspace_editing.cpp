// SqliteWorkspace: the workspace's edit session (IWorkspaceEditing, IEditOperationState). Each step
// reaches the participants open at that moment through IEditSessionSink: the open feature datasets,
// which forward it to their members, and the open object and relationship classes outside them;
// each class keeps its own edit session (src/editing). An edit operation runs in a savepoint of the
// connection, which an abort rolls back once the participants cancelled. While the session is open
// the connection writes through the write-ahead log (SqliteDatabase::BeginSessionJournal).
#include <set>
#include <vector>

#include "com/error_codes.h"
#include "com/out_of_memory_guard.h"
#include "editing/edit_session_delta.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "ole/hand_out.h"
#include "sqlite/sqlite_workspace.h"

namespace sqlite_workspace_editing {

// The identity (IUnknown) of `object`, for comparing objects; null when it answers none.
IUnknown* IdentityOf(IUnknown* object) noexcept {
  IUnknown* identity = nullptr;
  if (!object || FAILED(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)))) return nullptr;
  identity->Release();  // the caller holds `object`, which keeps its identity alive
  return identity;
}

bool IsBeingEdited(IEditSessionSink* sink) noexcept {
  VARIANT_BOOL editing = VARIANT_FALSE;
  return SUCCEEDED(sink->IsBeingEdited(&editing)) && editing != VARIANT_FALSE;
}

// Adds the identities of the member classes of `dataset` to `members`. Only a dataset being edited
// is asked: it opened every member when its editing started, so asking opens nothing.
void AddMemberClasses(IUnknown* dataset, std::set<IUnknown*>& members) {
  auto count = InterfacePtr<IObjectClassContainer>::ConstructQuery(dataset);
  auto byIndex = InterfacePtr<IObjectClassByIndex>::ConstructQuery(dataset);
  LONG classes = 0;
  if (!count || !byIndex || FAILED(count->ObjectClassCount(&classes))) return;
  for (LONG i = 0; i < classes; ++i) {
    InterfacePtr<IObjectClassSchema> member;
    if (SUCCEEDED(byIndex->ObjectClassAt(i, member.Reset())) && member) members.insert(IdentityOf(member.Get()));
  }
}

// Whether `object` is an edit session's delta table: a scratch table that never joins a session.
bool IsDeltaTable(IUnknown* object) noexcept {
  auto table = InterfacePtr<IRowTable>::ConstructQuery(object);
  return table && HasDeltaLayout(table.Get());
}

}  // namespace sqlite_workspace_editing

std::vector<InterfacePtr<IEditSessionSink>> SqliteWorkspace::EditParticipants() {
  std::vector<InterfacePtr<IEditSessionSink>> participants;
  std::set<IUnknown*> members;  // classes a feature dataset being edited drives
  for (const InterfacePtr<IUnknown>& dataset : CachedObjects(CachedKind::kFeatureDatasets)) {
    auto sink = InterfacePtr<IEditSessionSink>::ConstructQuery(dataset);
    if (!sink) continue;
    if (sqlite_workspace_editing::IsBeingEdited(sink.Get()))
      sqlite_workspace_editing::AddMemberClasses(dataset.Get(), members);
    participants.push_back(std::move(sink));
  }
  for (CachedKind kind : {CachedKind::kClasses, CachedKind::kRelationshipClasses}) {
    for (const InterfacePtr<IUnknown>& member : CachedObjects(kind)) {
      if (members.count(sqlite_workspace_editing::IdentityOf(member.Get())) ||
          sqlite_workspace_editing::IsDeltaTable(member.Get()))
        continue;
      if (auto sink = InterfacePtr<IEditSessionSink>::ConstructQuery(member)) participants.push_back(std::move(sink));
    }
  }
  return participants;
}

void SqliteWorkspace::StopParticipants(const std::vector<InterfacePtr<IEditSessionSink>>& participants) noexcept {
  for (const InterfacePtr<IEditSessionSink>& participant : participants) participant->StopEditing(VARIANT_FALSE);
}

HRESULT SqliteWorkspace::RestartParticipants(const std::vector<InterfacePtr<IEditSessionSink>>& participants,
                                             size_t count) noexcept {
  HRESULT result = S_OK;
  for (size_t i = 0; i < count; ++i)
    if (const HRESULT hr = participants[i]->StartEditing(undoRedo_); FAILED(hr) && SUCCEEDED(result)) result = hr;
  return result;
}

void SqliteWorkspace::AbandonEditSession() noexcept {
  if (inEditOperation_) AbortEditOperation();
  GuardOutOfMemory(IID_IWorkspaceEditing, [&] {
    // Every participant is asked, whatever another answered: none can be asked again.
    for (const InterfacePtr<IEditSessionSink>& participant : EditParticipants()) {
      if (auto abandon = InterfacePtr<IEditSessionAbandon>::ConstructQuery(participant)) {
        abandon->AbandonEditing();
      } else {
        participant->StopEditing(VARIANT_FALSE);
      }
    }
    return S_OK;
  });
  beingEdited_ = false;
  database_->EndSessionJournal(IID_IWorkspaceEditing);
}

HRESULT SqliteWorkspace::IsBeingEdited(VARIANT_BOOL* edited) { return HandOutFlag(beingEdited_, edited); }
HRESULT SqliteWorkspace::IsInEditOperation(VARIANT_BOOL* open) { return HandOutFlag(inEditOperation_, open); }

HRESULT SqliteWorkspace::StartEditing(VARIANT_BOOL withUndoRedo) {
  if (beingEdited_) return ReportFailure(kNotAllowedWhileEditing, IID_IWorkspaceEditing, {});
  return GuardOutOfMemory(IID_IWorkspaceEditing, [&] {
    // Datasets come first and start their members; a member met again as a class is already
    // editing, and starting it again changes nothing.
    const std::vector<InterfacePtr<IEditSessionSink>> participants = EditParticipants();
    std::vector<InterfacePtr<IEditSessionSink>> started;
    started.reserve(participants.size());
    if (const HRESULT hr = database_->BeginSessionJournal(IID_IWorkspaceEditing); FAILED(hr)) return hr;
    for (const InterfacePtr<IEditSessionSink>& participant : participants) {
      if (const HRESULT hr = participant->StartEditing(withUndoRedo); FAILED(hr)) {
        StopParticipants(started);
        database_->EndSessionJournal(IID_IWorkspaceEditing);
        return ReportFailure(hr, IID_IWorkspaceEditing, u"a dataset of the workspace could not start editing");
      }
      started.push_back(participant);
    }
    undoRedo_ = withUndoRedo;
    beingEdited_ = true;
    return S_OK;
  });
}

HRESULT SqliteWorkspace::StopEditing(VARIANT_BOOL save) {
  if (!beingEdited_) return ReportFailure(kWorkspaceNotBeingEdited, IID_IWorkspaceEditing, {});
  if (inEditOperation_) {
    const HRESULT hr = save ? StopEditOperation() : AbortEditOperation();
    if (FAILED(hr)) return hr;
  }
  // The save commits with the connection's own sync level: what it promised is on disk.
  if (const HRESULT hr = database_->SyncSessionCommits(IID_IWorkspaceEditing); FAILED(hr)) return hr;
  return GuardOutOfMemory(IID_IWorkspaceEditing, [&] {
    const std::vector<InterfacePtr<IEditSessionSink>> participants = EditParticipants();
    for (size_t i = 0; i < participants.size(); ++i) {
      if (const HRESULT hr = participants[i]->StopEditing(save); FAILED(hr)) {
        // The workspace stays edited, and so does every participant: one left stopped would write
        // its next edits straight to its table. One that cannot start again is left out whole (a
        // failed start keeps nothing), and the report says so.
        if (FAILED(RestartParticipants(participants, i)))
          return ReportFailure(hr, IID_IWorkspaceEditing,
                               u"a dataset of the workspace could not stop editing, and one that had stopped could not "
                               u"start again: it is no longer edited");
        return ReportFailure(hr, IID_IWorkspaceEditing, u"a dataset of the workspace could not stop editing");
      }
    }
    beingEdited_ = false;
    // The sync level was put back before the save: all that is left cannot fail.
    database_->EndSessionJournal(IID_IWorkspaceEditing);
    return S_OK;
  });
}

HRESULT SqliteWorkspace::StartEditOperation() {
  if (!beingEdited_) return ReportFailure(kWorkspaceNotBeingEdited, IID_IWorkspaceEditing, {});
  if (inEditOperation_) return ReportFailure(E_UNEXPECTED, IID_IWorkspaceEditing, u"an edit operation is open");
  return GuardOutOfMemory(IID_IWorkspaceEditing, [&] {
    const std::vector<InterfacePtr<IEditSessionSink>> participants = EditParticipants();
    if (HRESULT hr = database_->BeginEditOperation(IID_IWorkspaceEditing); FAILED(hr)) return hr;
    inEditOperation_ = true;
    for (size_t i = 0; i < participants.size(); ++i) {
      const HRESULT hr = participants[i]->StartEditOperation();
      if (SUCCEEDED(hr)) continue;
      for (size_t j = 0; j < i; ++j) participants[j]->AbortEditOperation();
      database_->EndEditOperation(false, IID_IWorkspaceEditing);
      inEditOperation_ = false;
      return ReportFailure(hr, IID_IWorkspaceEditing, u"a dataset of the workspace could not start the operation");
    }
    return S_OK;
  });
}

HRESULT SqliteWorkspace::StopEditOperation() {
  if (!beingEdited_) return ReportFailure(kWorkspaceNotBeingEdited, IID_IWorkspaceEditing, {});
  if (!inEditOperation_) return ReportFailure(kEditOperationRequired, IID_IWorkspaceEditing, {});
  return GuardOutOfMemory(IID_IWorkspaceEditing, [&] {
    const std::vector<InterfacePtr<IEditSessionSink>> participants = EditParticipants();
    // Rows a class only queued (stored or deleted rows kept until its next read) are written first,
    // inside the operation's savepoint and undo level.
    for (const InterfacePtr<IEditSessionSink>& participant : participants) {
      if (const HRESULT hr = participant->FlushEditsInOperation(); FAILED(hr))
        return ReportFailure(hr, IID_IWorkspaceEditing, u"a dataset of the workspace could not write its edits");
    }
    for (const InterfacePtr<IEditSessionSink>& participant : participants) {
      if (const HRESULT hr = participant->StopEditOperation(); FAILED(hr))
        return ReportFailure(hr, IID_IWorkspaceEditing, u"a dataset of the workspace could not stop the operation");
    }
    if (HRESULT hr = database_->EndEditOperation(true, IID_IWorkspaceEditing); FAILED(hr)) return hr;
    inEditOperation_ = false;
    return S_OK;
  });
}

HRESULT SqliteWorkspace::AbortEditOperation() {
  if (!beingEdited_) return ReportFailure(kWorkspaceNotBeingEdited, IID_IWorkspaceEditing, {});
  if (!inEditOperation_) return ReportFailure(kEditOperationRequired, IID_IWorkspaceEditing, {});
  return GuardOutOfMemory(IID_IWorkspaceEditing, [&] {
    // Every participant cancels, whatever another answered: the roll-back below undoes the writes of
    // all of them.
    HRESULT failure = S_OK;
    for (const InterfacePtr<IEditSessionSink>& participant : EditParticipants()) {
      if (const HRESULT hr = participant->AbortEditOperation(); FAILED(hr) && SUCCEEDED(failure)) failure = hr;
    }
    const HRESULT rolledBack = database_->EndEditOperation(false, IID_IWorkspaceEditing);
    inEditOperation_ = false;
    if (FAILED(rolledBack)) return rolledBack;
    return FAILED(failure) ? ReportFailure(failure, IID_IWorkspaceEditing,
                                           u"a dataset of the workspace could not abort the operation")
                           : S_OK;
  });
}

HRESULT SqliteWorkspace::JoinEditSession(IUnknown* opened) {
  if (!beingEdited_ || !opened || sqlite_workspace_editing::IsDeltaTable(opened)) return S_OK;
  auto sink = InterfacePtr<IEditSessionSink>::ConstructQuery(opened);
  if (!sink || sqlite_workspace_editing::IsBeingEdited(sink.Get())) return S_OK;
  if (FAILED(sink->StartEditing(undoRedo_))) return E_FAIL;
  if (inEditOperation_ && FAILED(sink->StartEditOperation())) {
    sink->StopEditing(VARIANT_FALSE);  // edited outside the operation the others are in, it would miss its undo
    return E_FAIL;
  }
  return S_OK;
}
