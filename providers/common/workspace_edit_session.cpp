#include "common/workspace_edit_session.h"

#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "com/error_codes.h"
#include "com/kept_error_info.h"
#include "com/out_of_memory_guard.h"
#include "common/report_failure.h"
#include "datasets/feature_dataset_base.h"
#include "dictionary/geodatabase_settings.h"
#include "editing/edit_session_delta.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "ole/hand_out.h"
#include "wendle/bstring.h"

namespace workspace_edit_session {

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

// Adds the identities of the members `dataset` drives in its edit session (its classes, topology
// tables included) to `members`. Only a dataset being edited is asked: it opened every member when
// its editing started, so asking opens nothing.
void AddEditMembers(IUnknown* dataset, std::set<IUnknown*>& members) {
  auto list = InterfacePtr<IEditSessionMembers>::ConstructQuery(dataset);
  LONG count = 0;
  if (!list || FAILED(list->EditMemberCount(&count))) return;
  for (LONG i = 0; i < count; ++i) {
    InterfacePtr<IUnknown> member;
    if (list->EditMemberAt(i, member.Reset()) == S_OK && member) members.insert(IdentityOf(member.Get()));
  }
}

// Whether `object` is an edit session's delta table: a scratch table that never joins a session.
bool IsDeltaTable(IUnknown* object) noexcept {
  auto table = InterfacePtr<IRowTable>::ConstructQuery(object);
  return table && HasDeltaLayout(table.Get());
}

// Reports that `opened` could not join the session (E_FAIL, naming it): the failure deeper down
// speaks of a step, not of the open the caller made. Answers E_FAIL.
HRESULT ReportNotJoined(IUnknown* opened) noexcept {
  return GuardOutOfMemory(IID_IWorkspaceEditing, [&] {
    BString name;
    auto dataset = InterfacePtr<IDataset>::ConstructQuery(opened);
    if (dataset) dataset->Name(&name);
    return ReportFailure(E_FAIL, IID_IWorkspaceEditing,
                         WideTextOf(name) + u" was opened while the workspace is edited and could not join its edit "
                                            u"session");
  });
}

}  // namespace workspace_edit_session

std::vector<InterfacePtr<IEditSessionSink>> WorkspaceEditSession::Participants() const {
  std::vector<InterfacePtr<IEditSessionSink>> participants = DatasetParticipants();
  std::vector<InterfacePtr<IEditSessionSink>> classes = ClassParticipants();
  participants.insert(participants.end(), std::make_move_iterator(classes.begin()),
                      std::make_move_iterator(classes.end()));
  return participants;
}

std::vector<InterfacePtr<IEditSessionSink>> WorkspaceEditSession::DatasetParticipants() const {
  std::vector<InterfacePtr<IEditSessionSink>> participants;
  for (const InterfacePtr<IUnknown>& dataset : workspace_.CachedObjects(WorkspaceBase::CachedKind::kFeatureDatasets))
    if (auto sink = InterfacePtr<IEditSessionSink>::ConstructQuery(dataset)) participants.push_back(std::move(sink));
  return participants;
}

std::vector<InterfacePtr<IEditSessionSink>> WorkspaceEditSession::ClassParticipants() const {
  std::set<IUnknown*> members;  // what a feature dataset being edited drives
  for (const InterfacePtr<IEditSessionSink>& dataset : DatasetParticipants())
    if (workspace_edit_session::IsBeingEdited(dataset.Get()))
      workspace_edit_session::AddEditMembers(dataset.Get(), members);
  std::vector<InterfacePtr<IEditSessionSink>> participants;
  for (auto kind : {WorkspaceBase::CachedKind::kClasses, WorkspaceBase::CachedKind::kRelationshipClasses}) {
    for (const InterfacePtr<IUnknown>& member : workspace_.CachedObjects(kind)) {
      if (members.count(workspace_edit_session::IdentityOf(member.Get())) ||
          workspace_edit_session::IsDeltaTable(member.Get()))
        continue;
      if (auto sink = InterfacePtr<IEditSessionSink>::ConstructQuery(member)) participants.push_back(std::move(sink));
    }
  }
  return participants;
}

void WorkspaceEditSession::StopParticipants(const std::vector<InterfacePtr<IEditSessionSink>>& participants) noexcept {
  for (const InterfacePtr<IEditSessionSink>& participant : participants) participant->StopEditing(VARIANT_FALSE);
}

HRESULT WorkspaceEditSession::RestartParticipants(const std::vector<InterfacePtr<IEditSessionSink>>& participants,
                                                  size_t count) noexcept {
  HRESULT result = S_OK;
  for (size_t i = 0; i < count; ++i)
    if (const HRESULT hr = participants[i]->StartEditing(undoRedo_); FAILED(hr) && SUCCEEDED(result)) result = hr;
  return result;
}

void WorkspaceEditSession::Abandon() noexcept {
  if (!beingEdited_) return;
  if (inEditOperation_) AbortEditOperation();
  GuardOutOfMemory(IID_IWorkspaceEditing, [&] {
    // Every participant is asked, whatever another answered: none can be asked again.
    for (const InterfacePtr<IEditSessionSink>& participant : Participants()) {
      if (auto abandon = InterfacePtr<IEditSessionAbandon>::ConstructQuery(participant)) {
        abandon->AbandonEditing();
      } else {
        participant->StopEditing(VARIANT_FALSE);
      }
    }
    return S_OK;
  });
  beingEdited_ = false;
  storage_.EndSessionJournal(IID_IWorkspaceEditing);
}

HRESULT WorkspaceEditSession::IsBeingEdited(VARIANT_BOOL* edited) const { return HandOutFlag(beingEdited_, edited); }
HRESULT WorkspaceEditSession::IsInEditOperation(VARIANT_BOOL* open) const {
  return HandOutFlag(inEditOperation_, open);
}

HRESULT WorkspaceEditSession::StartEditing(VARIANT_BOOL withUndoRedo) {
  if (beingEdited_) return ReportFailure(kNotAllowedWhileEditing, IID_IWorkspaceEditing, {});
  return GuardOutOfMemory(IID_IWorkspaceEditing, [&] {
    std::vector<InterfacePtr<IEditSessionSink>> started;
    if (const HRESULT hr = storage_.BeginSessionJournal(IID_IWorkspaceEditing); FAILED(hr)) return hr;
    // Datasets come first and start their members; the classes are listed once they have, so that
    // none a dataset drives is started again on its own.
    HRESULT hr = StartInTurn(DatasetParticipants(), withUndoRedo, started);
    if (SUCCEEDED(hr)) hr = StartInTurn(ClassParticipants(), withUndoRedo, started);
    if (FAILED(hr)) {
      StopParticipants(started);
      storage_.EndSessionJournal(IID_IWorkspaceEditing);
      return ReportFailure(hr, IID_IWorkspaceEditing, u"a dataset of the workspace could not start editing");
    }
    undoRedo_ = withUndoRedo;
    beingEdited_ = true;
    return S_OK;
  });
}

HRESULT WorkspaceEditSession::StartInTurn(const std::vector<InterfacePtr<IEditSessionSink>>& participants,
                                          VARIANT_BOOL withUndoRedo,
                                          std::vector<InterfacePtr<IEditSessionSink>>& started) {
  started.reserve(started.size() + participants.size());  // so that each one started is noted
  for (const InterfacePtr<IEditSessionSink>& participant : participants) {
    if (const HRESULT hr = participant->StartEditing(withUndoRedo); FAILED(hr)) return hr;
    started.push_back(participant);
  }
  return S_OK;
}

HRESULT WorkspaceEditSession::StopEditing(VARIANT_BOOL save) {
  if (!beingEdited_) return ReportFailure(kWorkspaceNotBeingEdited, IID_IWorkspaceEditing, {});
  if (inEditOperation_) {
    const HRESULT hr = save ? StopEditOperation() : AbortEditOperation();
    if (FAILED(hr)) return hr;
  }
  // The save commits with the connection's own sync level: what it promised is on disk.
  if (const HRESULT hr = storage_.SyncSessionCommits(IID_IWorkspaceEditing); FAILED(hr)) return hr;
  return GuardOutOfMemory(IID_IWorkspaceEditing, [&] {
    const std::vector<InterfacePtr<IEditSessionSink>> participants = Participants();
    const HRESULT hr = save ? SaveParticipants(participants) : StopInTurn(participants, save);
    if (FAILED(hr)) return hr;
    beingEdited_ = false;
    // The sync level was put back before the save: all that is left cannot fail.
    storage_.EndSessionJournal(IID_IWorkspaceEditing);
    return S_OK;
  });
}

HRESULT WorkspaceEditSession::StopInTurn(const std::vector<InterfacePtr<IEditSessionSink>>& participants,
                                         VARIANT_BOOL save) {
  for (size_t i = 0; i < participants.size(); ++i) {
    if (const HRESULT hr = participants[i]->StopEditing(save); FAILED(hr)) return StopFailed(hr, participants, i);
  }
  return S_OK;
}

HRESULT WorkspaceEditSession::StopFailed(HRESULT failure,
                                         const std::vector<InterfacePtr<IEditSessionSink>>& participants,
                                         size_t stopped) noexcept {
  // The workspace stays edited, and so does every participant: one left stopped would write its next
  // edits straight to its table. One that cannot start again is left out whole (a failed start keeps
  // nothing), and the report says so.
  HRESULT restarted = S_OK;
  {
    KeptErrorInfo participantsReport;  // the restarts' own reports do not replace it
    restarted = RestartParticipants(participants, stopped);
  }
  if (FAILED(restarted))
    return ReportFailure(failure, IID_IWorkspaceEditing,
                         u"a dataset of the workspace could not stop editing, and one that had stopped could not "
                         u"start again: it is no longer edited");
  // A write the database refuses for want of rights keeps the database's own words, as it does
  // outside a session.
  if (failure == E_ACCESSDENIED) return failure;
  return ReportFailure(failure, IID_IWorkspaceEditing, u"a dataset of the workspace could not stop editing");
}

HRESULT WorkspaceEditSession::SaveParticipants(const std::vector<InterfacePtr<IEditSessionSink>>& participants) {
  // What the participants still hold in memory goes to the session's own storage first, outside the
  // save's transaction: it stays in the session when the save fails.
  if (const HRESULT hr = FlushParticipants(participants); FAILED(hr)) return hr;
  std::vector<InterfacePtr<IEditSessionSave>> twoSteps;
  std::vector<InterfacePtr<IEditSessionSink>> others;  // stopped with their save inside the transaction
  for (const InterfacePtr<IEditSessionSink>& participant : participants) {
    if (auto save = InterfacePtr<IEditSessionSave>::ConstructQuery(participant)) {
      twoSteps.push_back(std::move(save));
    } else {
      others.push_back(participant);
    }
  }
  // One transaction (the savepoint of an edit operation) holds every participant's save: all of them
  // reach the database at once, or none does and the session goes on as it was.
  if (const HRESULT hr = storage_.BeginEditOperation(IID_IWorkspaceEditing); FAILED(hr)) return hr;
  HRESULT hr = S_OK;
  for (const InterfacePtr<IEditSessionSave>& participant : twoSteps)
    if (FAILED(hr = participant->WriteSavedEdits())) break;
  size_t stopped = 0;
  for (; SUCCEEDED(hr) && stopped < others.size(); ++stopped)
    if (FAILED(hr = others[stopped]->StopEditing(VARIANT_TRUE))) break;
  if (SUCCEEDED(hr)) hr = storage_.EndEditOperation(true, IID_IWorkspaceEditing);
  if (FAILED(hr)) {
    {
      KeptErrorInfo participantsReport;  // the roll-back's own report does not replace it
      storage_.EndEditOperation(false, IID_IWorkspaceEditing);
    }
    return StopFailed(hr, others, stopped);
  }
  // Committed: what is left only lets go of the sessions.
  for (const InterfacePtr<IEditSessionSave>& participant : twoSteps) participant->EndSavedSession();
  return S_OK;
}

HRESULT WorkspaceEditSession::FlushParticipants(const std::vector<InterfacePtr<IEditSessionSink>>& participants) {
  for (const InterfacePtr<IEditSessionSink>& participant : participants) {
    if (const HRESULT hr = participant->FlushEdits(); FAILED(hr))
      return ReportFailure(hr, IID_IWorkspaceEditing, u"a dataset of the workspace could not write its edits");
  }
  return S_OK;
}

HRESULT WorkspaceEditSession::StartEditOperation() {
  if (!beingEdited_) return ReportFailure(kWorkspaceNotBeingEdited, IID_IWorkspaceEditing, {});
  if (inEditOperation_) return ReportFailure(E_UNEXPECTED, IID_IWorkspaceEditing, u"an edit operation is open");
  return GuardOutOfMemory(IID_IWorkspaceEditing, [&] {
    const std::vector<InterfacePtr<IEditSessionSink>> participants = Participants();
    if (HRESULT hr = storage_.BeginEditOperation(IID_IWorkspaceEditing); FAILED(hr)) return hr;
    inEditOperation_ = true;
    for (size_t i = 0; i < participants.size(); ++i) {
      const HRESULT hr = participants[i]->StartEditOperation();
      if (SUCCEEDED(hr)) continue;
      for (size_t j = 0; j < i; ++j) participants[j]->AbortEditOperation();
      storage_.EndEditOperation(false, IID_IWorkspaceEditing);
      inEditOperation_ = false;
      return ReportFailure(hr, IID_IWorkspaceEditing, u"a dataset of the workspace could not start the operation");
    }
    return S_OK;
  });
}

HRESULT WorkspaceEditSession::StopEditOperation() {
  if (!beingEdited_) return ReportFailure(kWorkspaceNotBeingEdited, IID_IWorkspaceEditing, {});
  if (!inEditOperation_) return ReportFailure(kEditOperationRequired, IID_IWorkspaceEditing, {});
  return GuardOutOfMemory(IID_IWorkspaceEditing, [&] {
    const std::vector<InterfacePtr<IEditSessionSink>> participants = Participants();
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
    if (HRESULT hr = storage_.EndEditOperation(true, IID_IWorkspaceEditing); FAILED(hr)) return hr;
    inEditOperation_ = false;
    return S_OK;
  });
}

HRESULT WorkspaceEditSession::AbortEditOperation() {
  if (!beingEdited_) return ReportFailure(kWorkspaceNotBeingEdited, IID_IWorkspaceEditing, {});
  if (!inEditOperation_) return ReportFailure(kEditOperationRequired, IID_IWorkspaceEditing, {});
  return GuardOutOfMemory(IID_IWorkspaceEditing, [&] {
    // Every participant cancels, whatever another answered: the roll-back below undoes the writes of
    // all of them.
    HRESULT failure = S_OK;
    for (const InterfacePtr<IEditSessionSink>& participant : Participants()) {
      if (const HRESULT hr = participant->AbortEditOperation(); FAILED(hr) && SUCCEEDED(failure)) failure = hr;
    }
    const HRESULT rolledBack = storage_.EndEditOperation(false, IID_IWorkspaceEditing);
    inEditOperation_ = false;
    if (FAILED(rolledBack)) return rolledBack;
    return FAILED(failure) ? ReportFailure(failure, IID_IWorkspaceEditing,
                                           u"a dataset of the workspace could not abort the operation")
                           : S_OK;
  });
}

HRESULT WorkspaceEditSession::Join(IUnknown* opened) {
  if (!beingEdited_ || !opened || workspace_edit_session::IsDeltaTable(opened)) return S_OK;
  auto sink = InterfacePtr<IEditSessionSink>::ConstructQuery(opened);
  if (!sink || workspace_edit_session::IsBeingEdited(sink.Get())) return S_OK;
  if (FAILED(sink->StartEditing(undoRedo_))) return workspace_edit_session::ReportNotJoined(opened);
  if (inEditOperation_ && FAILED(sink->StartEditOperation())) {
    LeaveEditSession(opened);  // edited outside the operation the others are in, it would miss its undo
    return workspace_edit_session::ReportNotJoined(opened);
  }
  return S_OK;
}

HRESULT WorkspaceEditSession::UndoDepth(LONG* depth) {
  if (!depth) return E_POINTER;
  static constexpr const OLECHAR* kSetting = u"UndoRedoSize";
  *depth = 0;
  for (const GeodatabaseSettingDefault& setting : kGeodatabaseSettingsDefaults)
    if (std::u16string_view(setting.name) == kSetting) *depth = LONG(setting.number);
  VARIANT value;
  VariantInit(&value);
  if (SUCCEEDED(ReadGeodatabaseSetting(kSetting, &value)) && value.vt == VT_I4 && value.lVal > 0) *depth = value.lVal;
  VariantClear(&value);
  return S_OK;
}
