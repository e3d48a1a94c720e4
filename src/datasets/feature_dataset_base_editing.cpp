// FeatureDatasetBase: the dataset's part in an edit session (each step forwarded to its opened
// members: classes, networks, topologies) and the edit-context object handed to its classes.
#include <algorithm>
#include <new>
#include <utility>
#include <vector>

#include "com/error_codes.h"
#include "com/error_manager.h"
#include "com/kept_error_info.h"
#include "datasets/feature_dataset_base.h"
#include "ole/hand_out.h"
#include "wendle/duplicable.h"

// ---- Participants ----

LONG FeatureDatasetBase::EditParticipantCount() const noexcept {
  // Positions run classes first, then networks, then topologies. Slots whose member isn't opened
  // are counted too, so a loop over the count must expect null from EditParticipantAt.
  return classObjects_.count + networkObjects_.count + topologyEntries_.count;
}

// Turns a position into a member by taking off the length of each list it has passed. With 3
// classes, 2 networks and 1 topology, position 4 becomes 1, the second network, and position 5
// becomes 2, then 0, the topology. The pointer comes back without an added reference. Null means
// an unopened slot, a deleted member or a position past the end; a negative position must be ruled
// out by the caller.
IUnknown* FeatureDatasetBase::EditParticipantAt(LONG position) const noexcept {
  IUnknown* member = nullptr;
  if (position < classObjects_.count) {
    member = classObjects_[position];
  } else if ((position -= classObjects_.count) < networkObjects_.count) {
    member = networkObjects_[position];
  } else if ((position -= networkObjects_.count) < topologyEntries_.count) {
    member = topologyEntries_[position]->topology;
  }
  return member && !IsDeletedDataset(member) ? member : nullptr;
}

// Runs one step on the members from position `first` on and stops at the first failure, so the
// members before it have already taken the step. A success code other than S_OK from a member is
// not passed on. `anyFailureIsFail` replaces the member's own code with E_FAIL.
HRESULT FeatureDatasetBase::ForwardEditStep(LONG first, EditStep step, VARIANT_BOOL argument, bool anyFailureIsFail) {
  for (LONG i = first; i < EditParticipantCount(); ++i) {
    IUnknown* member = EditParticipantAt(i);
    if (!member) continue;
    auto sink = InterfacePtr<IEditSessionSink>::ConstructQuery(member);
    if (!sink) return E_FAIL;
    if (const HRESULT hr = step(sink.Get(), argument); FAILED(hr)) return anyFailureIsFail ? E_FAIL : hr;
  }
  return S_OK;
}

// S_FALSE tells the caller that no session is running and no member was asked. The operation
// methods rely on telling it from S_OK.
HRESULT FeatureDatasetBase::ForwardWithinSession(EditStep step, VARIANT_BOOL argument, bool anyFailureIsFail) {
  return beingEdited_ ? ForwardEditStep(0, step, argument, anyFailureIsFail) : S_FALSE;
}

// Brings one member to the state the others are in: the same undo mode the session started with
// and, if an operation is open, an operation of its own. Without a session there is nothing to
// join, which counts as success.
HRESULT FeatureDatasetBase::JoinEditSession(IUnknown* member) {
  if (!beingEdited_) return S_OK;
  auto sink = InterfacePtr<IEditSessionSink>::ConstructQuery(member);
  if (!sink || FAILED(sink->StartEditing(undoRedo_))) return E_FAIL;
  if (editOperationOpen_ && FAILED(sink->StartEditOperation())) {
    LeaveEditSession(member);  // edited outside the operation the others are in, it would miss its undo
    return E_FAIL;
  }
  return S_OK;
}

// `count` is the position of the member that would not stop, so those before it are started again.
// It goes on past a failure to bring back as many as it can. beingEdited_ must still be set here,
// or JoinEditSession would return S_OK without starting anything.
HRESULT FeatureDatasetBase::RejoinStoppedMembers(LONG count) noexcept {
  HRESULT result = S_OK;
  for (LONG i = 0; i < count; ++i)
    if (IUnknown* member = EditParticipantAt(i); member && FAILED(JoinEditSession(member))) result = E_FAIL;
  return result;
}

// Undoes a failed start. Members that were in a session before the start are passed over, since
// this start did not put them there.
void FeatureDatasetBase::StopStartedMembers() noexcept {
  for (LONG i = 0; i < EditParticipantCount(); ++i) {
    IUnknown* member = EditParticipantAt(i);
    if (!InSessionBeforeStart(member)) LeaveEditSession(member);
  }
}

// Compares plain pointers, which works because StartMemberClasses notes the same pointers
// EditParticipantAt returns. StartEditing empties the list before and after a start, so the answer
// has meaning only while one is under way.
bool FeatureDatasetBase::InSessionBeforeStart(IUnknown* member) const noexcept {
  return member && std::find(membersInSessionBefore_.begin(), membersInSessionBefore_.end(), member) !=
                       membersInSessionBefore_.end();
}

namespace {

void MarkLeftOut(IUnknown* member) noexcept {
  if (auto setup = InterfacePtr<IClassOverrideSetup>::ConstructQuery(member))
    setup->SetEditSessionStatus(kEditSessionRequired);
}

}  // namespace

void LeaveEditSession(IUnknown* member) noexcept {
  auto sink = InterfacePtr<IEditSessionSink>::ConstructQuery(member);
  VARIANT_BOOL editing = VARIANT_FALSE;
  // VARIANT_FALSE ends the member's session without saving.
  if (sink && SUCCEEDED(sink->IsBeingEdited(&editing)) && editing) sink->StopEditing(VARIANT_FALSE);
  MarkLeftOut(member);
  // A feature dataset's classes leave with it. It opened them all when its editing started, so
  // asking for them opens nothing.
  auto container = InterfacePtr<IObjectClassContainer>::ConstructQuery(member);
  auto byIndex = InterfacePtr<IObjectClassByIndex>::ConstructQuery(member);
  LONG classes = 0;
  // A dataset that was not being edited may have unopened classes, and asking for them here could
  // open them, so only one that was editing has its classes marked.
  if (!editing || !container || !byIndex || FAILED(container->ObjectClassCount(&classes))) return;
  for (LONG i = 0; i < classes; ++i) {
    InterfacePtr<IObjectClassSchema> memberClass;
    if (SUCCEEDED(byIndex->ObjectClassAt(i, memberClass.Reset()))) MarkLeftOut(memberClass.Get());
  }
}

// ---- Starting and refusing ----

namespace {

// Adds `member` to `members`; false without memory.
bool NoteMember(std::vector<IUnknown*>& members, IUnknown* member) noexcept {
  // The exception is caught here because the function is noexcept: one that got out would end the
  // process. The list takes no reference on the member.
  try {
    members.push_back(member);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Whether every opened, not deleted member in `members` answers that it is being edited.
template <class Member>
HRESULT AllEditing(const BaseArray<Member*>& members, VARIANT_BOOL* editing) {
  if (!editing) return E_POINTER;
  *editing = VARIANT_TRUE;
  // With no members the answer stays VARIANT_TRUE, so a dataset without networks passes the
  // network check in StartMembers.
  for (Member* member : members) {
    if (!member || FeatureDatasetBase::IsDeletedDataset(member)) continue;
    auto sink = InterfacePtr<IEditSessionSink>::ConstructQuery(member);
    VARIANT_BOOL flag = VARIANT_FALSE;
    if (!sink || FAILED(sink->IsBeingEdited(&flag))) return E_FAIL;
    // One member that is not editing settles the answer, so the rest are not asked.
    if (!flag) {
      *editing = VARIANT_FALSE;
      return S_OK;
    }
  }
  return S_OK;
}

// The status a class that declined its start gives the others: its own code when it is a failure.
bool DeclinedWithCode(IUnknown* member, HRESULT* code) {
  auto info = InterfacePtr<IClassOverrideInfo>::ConstructQuery(member);
  VARIANT_BOOL editing = VARIANT_TRUE;
  LONG status = 0;
  // A failing HRESULT has its top bit set and is negative as a LONG: E_FAIL, 0x80004005, reads as
  // -2147467259 and is taken, while 0 or 1 is not. When this returns false, `*code` keeps the
  // value the caller gave it.
  if (!info || FAILED(info->EditSessionInfo(&editing, &status)) || editing || status >= 0) return false;
  *code = status;
  return true;
}

}  // namespace

HRESULT FeatureDatasetBase::AllClassesEditing(VARIANT_BOOL* editing) { return AllEditing(classObjects_, editing); }
HRESULT FeatureDatasetBase::AllNetworksEditing(VARIANT_BOOL* editing) { return AllEditing(networkObjects_, editing); }

// Gives the classes one shared reason for the refusal and takes them out of editing. `code` is the
// fallback when no class has a failure code of its own, or when `useClassCodes` is false.
HRESULT FeatureDatasetBase::RecordEditRefusal(bool useClassCodes, HRESULT code) {
  // This search must finish before the next loop, which overwrites the statuses it reads.
  for (LONG i = 0; useClassCodes && i < classObjects_.count; ++i) {
    IUnknown* member = EditParticipantAt(i);
    if (member && DeclinedWithCode(member, &code)) break;
  }
  for (LONG i = 0; i < classObjects_.count; ++i) {
    IUnknown* member = EditParticipantAt(i);
    // A class that was already in a session keeps both its session and its status.
    if (!member || InSessionBeforeStart(member)) continue;
    if (auto setup = InterfacePtr<IClassOverrideSetup>::ConstructQuery(member)) setup->SetEditSessionStatus(code);
    if (auto sink = InterfacePtr<IEditSessionSink>::ConstructQuery(member)) sink->StopEditing(VARIANT_FALSE);
  }
  return S_OK;
}

HRESULT FeatureDatasetBase::StopNetworkEditing() {
  for (IGeometricNetworkAccess* network : networkObjects_) {
    if (!network || IsDeletedDataset(network)) continue;
    if (auto sink = InterfacePtr<IEditSessionSink>::ConstructQuery(network)) sink->StopEditing(VARIANT_FALSE);
  }
  return S_OK;
}

// Opens and starts the classes in order. S_OK means all of them are editing, S_FALSE that the
// start was refused and the refusal recorded, and a failure code that StartEditing has to undo
// what was started.
HRESULT FeatureDatasetBase::StartMemberClasses(VARIANT_BOOL withUndoRedo) {
  for (LONG i = 0; i < classObjects_.count; ++i) {
    HRESULT hr = OpenClassEntry(i, false);  // a table takes part too
    if (hr == S_OK) hr = BindOpenedClass(i);
    if (FAILED(hr)) return hr;
    IUnknown* member = EditParticipantAt(i);
    if (!member) continue;
    auto sink = InterfacePtr<IEditSessionSink>::ConstructQuery(member);
    VARIANT_BOOL editing = VARIANT_FALSE;
    if (!sink || FAILED(sink->IsBeingEdited(&editing))) return E_FAIL;
    if (editing) {  // in the workspace's session on its own: it stays there whatever the start ends in
      if (!NoteMember(membersInSessionBefore_, member)) return E_OUTOFMEMORY;
      continue;
    }
    // A class can decline by returning success and staying out of editing, so its state is asked
    // again after the call.
    if (FAILED(sink->StartEditing(withUndoRedo)) || FAILED(sink->IsBeingEdited(&editing))) return E_FAIL;
    if (!editing) {
      RecordEditRefusal(true, kFeatureDatasetClassNotEditable);
      return S_FALSE;
    }
  }
  VARIANT_BOOL editing = VARIANT_FALSE;
  // Asks all classes once more after the last start, so one that no longer answers yes turns the
  // start into a refusal.
  if (FAILED(AllClassesEditing(&editing))) return E_FAIL;
  if (editing) return S_OK;
  RecordEditRefusal(true, kFeatureDatasetNotEditable);
  return S_FALSE;
}

// ---- IEditSessionSink ----

HRESULT FeatureDatasetBase::IsBeingEdited(VARIANT_BOOL* edited) { return HandOutFlag(beingEdited_, edited); }

// A second start during a session succeeds and changes nothing, even with another undo mode. A
// refused start also returns S_OK, so a caller must ask IsBeingEdited to learn whether the session
// began.
HRESULT FeatureDatasetBase::StartEditing(VARIANT_BOOL withUndoRedo) {
  if (beingEdited_) return S_OK;
  if (!CanEditDataset()) return E_FAIL;
  membersInSessionBefore_.clear();
  const HRESULT hr = StartMembers(withUndoRedo);
  // A member left editing by a failed start would write its edits outside any session.
  if (FAILED(hr)) StopStartedMembers();
  membersInSessionBefore_.clear();
  return hr;
}

HRESULT FeatureDatasetBase::StartMembers(VARIANT_BOOL withUndoRedo) {
  HRESULT hr = StartMemberClasses(withUndoRedo);
  if (hr != S_OK) return FAILED(hr) ? hr : S_OK;  // a refused session is no failure: the flag stays clear
  const auto start = [](IEditSessionSink* sink, VARIANT_BOOL undoRedo) { return sink->StartEditing(undoRedo); };
  // The classes were started above, so this begins at the first network: with 3 classes, at
  // position 3.
  if (FAILED(ForwardEditStep(classObjects_.count, start, withUndoRedo, true))) return E_FAIL;
  VARIANT_BOOL editing = VARIANT_FALSE;
  if (FAILED(AllNetworksEditing(&editing))) return E_FAIL;
  if (!editing) {
    RecordEditRefusal(false, kFeatureDatasetNotEditable);
    StopNetworkEditing();
    return S_OK;
  }
  // Kept for JoinEditSession, which starts later members in the same mode. Both fields are set
  // only once the checks above have passed.
  undoRedo_ = withUndoRedo;
  beingEdited_ = true;
  return S_OK;
}

// Saving takes a path of its own through SaveMembers; the loop here stops members without saving.
HRESULT FeatureDatasetBase::StopEditing(VARIANT_BOOL save) {
  if (!beingEdited_) return S_FALSE;
  if (!CanEditDataset()) return E_FAIL;
  if (save) return SaveMembers();
  for (LONG i = 0; i < EditParticipantCount(); ++i) {
    IUnknown* member = EditParticipantAt(i);
    if (!member) continue;
    auto sink = InterfacePtr<IEditSessionSink>::ConstructQuery(member);
    // If the member at position 2 fails, those at 0 and 1 have already stopped and are the ones to
    // start again.
    if (sink && SUCCEEDED(sink->StopEditing(VARIANT_FALSE))) continue;
    // The dataset stays edited, and so does every member: one left stopped would write its next
    // edits straight to its table.
    if (FAILED(RejoinStoppedMembers(i)))
      return ReportError(E_FAIL, &IID_IEditSessionSink,
                         u"a member of the feature dataset could not stop editing, and one that had stopped could "
                         u"not start again: it is no longer edited");
    return E_FAIL;
  }
  // Cleared only after the last member has stopped, because rejoining needs the flag still set.
  beingEdited_ = false;
  editOperationOpen_ = false;  // the members' operations ended with their sessions
  return S_OK;
}

HRESULT FeatureDatasetBase::SaveMembers() {
  // What the members hold in memory goes into their sessions first, outside the save's transaction:
  // it stays in the session when the save fails.
  if (FAILED(FlushEdits())) return E_FAIL;
  // Every member's edits reach the tables in one transaction, or none does and the members stay in
  // the session with their edits and undo.
  if (FAILED(RunInDatasetTransaction([&] { return RunAllOrNothing([&] { return WriteSavedEdits(); }); })))
    return E_FAIL;
  return EndSavedSession();  // committed: what is left only lets go of the sessions
}

// Unlike StopEditing, this does not ask CanEditDataset and does not turn back: each member is told
// to let go, the flags are cleared whatever happens, and the first failure is returned.
HRESULT FeatureDatasetBase::AbandonEditing() {
  if (!beingEdited_) return S_FALSE;
  HRESULT failure = S_OK;
  for (LONG i = 0; i < EditParticipantCount(); ++i) {
    IUnknown* member = EditParticipantAt(i);
    if (!member) continue;
    HRESULT hr = E_FAIL;
    if (auto abandon = InterfacePtr<IEditSessionAbandon>::ConstructQuery(member)) {
      hr = abandon->AbandonEditing();
    } else if (auto sink = InterfacePtr<IEditSessionSink>::ConstructQuery(member)) {
      // A member without IEditSessionAbandon is stopped without saving instead. One with neither
      // interface counts as a failure through the initial E_FAIL.
      hr = sink->StopEditing(VARIANT_FALSE);
    }
    if (FAILED(hr) && SUCCEEDED(failure)) failure = hr;
  }
  beingEdited_ = false;
  editOperationOpen_ = false;
  return failure;
}

// Runs inside the transaction SaveMembers opens; a member's failure is returned so that the whole
// write is rolled back. The session flags stay as they are, since the session goes on after a
// rollback.
HRESULT FeatureDatasetBase::WriteSavedEdits() {
  if (!beingEdited_) return S_FALSE;
  if (!CanEditDataset()) return E_FAIL;
  for (LONG i = 0; i < EditParticipantCount(); ++i) {
    IUnknown* member = EditParticipantAt(i);
    if (!member) continue;
    auto save = InterfacePtr<IEditSessionSave>::ConstructQuery(member);
    if (!save) return E_FAIL;
    if (const HRESULT hr = save->WriteSavedEdits(); FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT FeatureDatasetBase::EndSavedSession() {
  if (!beingEdited_) return S_FALSE;
  for (LONG i = 0; i < EditParticipantCount(); ++i) {
    // The members' results are not looked at: the edits are already committed, so no failure here
    // can call the save back.
    if (auto save = InterfacePtr<IEditSessionSave>::ConstructQuery(EditParticipantAt(i))) save->EndSavedSession();
  }
  beingEdited_ = false;
  editOperationOpen_ = false;  // the members' operations ended with their sessions
  return S_OK;
}

HRESULT FeatureDatasetBase::EditMemberCount(LONG* count) { return HandOutValue(EditParticipantCount(), count); }

// Lets a caller walk positions from 0 to the count. An unopened or deleted member gives S_FALSE
// and null, which is a gap and not the end. A returned member carries a reference the caller must
// release.
HRESULT FeatureDatasetBase::EditMemberAt(LONG position, IUnknown** member) {
  if (!member) return E_POINTER;
  *member = nullptr;
  if (position < 0 || position >= EditParticipantCount()) return E_INVALIDARG;
  *member = EditParticipantAt(position);
  if (!*member) return S_FALSE;
  (*member)->AddRef();
  return S_OK;
}

// Reports any member's failure as E_FAIL, whereas FlushEditsInOperation passes the member's own
// code on.
HRESULT FeatureDatasetBase::FlushEdits() {
  if (!beingEdited_) return S_FALSE;
  if (!CanEditDataset()) return E_FAIL;
  return ForwardEditStep(0, [](IEditSessionSink* sink, VARIANT_BOOL) { return sink->FlushEdits(); }, VARIANT_FALSE,
                         true);
}

HRESULT FeatureDatasetBase::StartEditOperation() {
  const HRESULT hr = ForwardWithinSession(
      [](IEditSessionSink* sink, VARIANT_BOOL) { return sink->StartEditOperation(); }, VARIANT_FALSE, false);
  // Set only when every member took the step; S_FALSE, meaning no session, must not set it.
  // JoinEditSession reads the flag to decide whether a new member needs an open operation.
  if (hr == S_OK) editOperationOpen_ = true;
  return hr;
}

HRESULT FeatureDatasetBase::FlushEditsInOperation() {
  return ForwardWithinSession([](IEditSessionSink* sink, VARIANT_BOOL) { return sink->FlushEditsInOperation(); },
                              VARIANT_FALSE, false);
}

HRESULT FeatureDatasetBase::StopEditOperation() {
  const HRESULT hr = ForwardWithinSession(
      [](IEditSessionSink* sink, VARIANT_BOOL) { return sink->StopEditOperation(); }, VARIANT_FALSE, false);
  // After a failure the flag stays set, so a member that joins later still gets an operation.
  if (hr == S_OK) editOperationOpen_ = false;
  return hr;
}

HRESULT FeatureDatasetBase::AbortEditOperation() {
  const HRESULT hr = ForwardWithinSession(
      [](IEditSessionSink* sink, VARIANT_BOOL) { return sink->AbortEditOperation(); }, VARIANT_FALSE, false);
  if (hr == S_OK) editOperationOpen_ = false;
  return hr;
}

// Answers yes without asking the members, even outside a session, where Undo itself returns
// S_FALSE.
HRESULT FeatureDatasetBase::HasUndos(VARIANT_BOOL* has) { return HandOutFlag(true, has); }

HRESULT FeatureDatasetBase::Undo() { return UndoOrRedoMembers(false); }

HRESULT FeatureDatasetBase::HasRedos(VARIANT_BOOL* has) { return HandOutFlag(true, has); }

HRESULT FeatureDatasetBase::Redo() { return UndoOrRedoMembers(true); }

// Works in two phases: the members first write their rows inside the transaction, then all are
// told whether it was committed. A failure in the second phase after a commit is returned, but the
// rows stay written.
HRESULT FeatureDatasetBase::UndoOrRedoMembers(bool redo) {
  if (!beingEdited_) return S_FALSE;
  // Every member's rows are written back in one transaction, or none is.
  const HRESULT written =
      RunInDatasetTransaction([&] { return RunAllOrNothing([&] { return WriteMembersUndoOrRedo(redo); }); });
  if (SUCCEEDED(written)) return EndMembersUndoOrRedo(true);  // committed: every member takes its step
  // Rolled back: every member forgets what it prepared; the failing member's report stands.
  KeptErrorInfo report;
  EndMembersUndoOrRedo(false);
  return written;
}

HRESULT FeatureDatasetBase::WriteMembersUndoOrRedo(bool redo) {
  for (LONG i = 0; i < EditParticipantCount(); ++i) {
    IUnknown* member = EditParticipantAt(i);
    if (!member) continue;
    auto undo = InterfacePtr<IEditSessionUndo>::ConstructQuery(member);
    // A member that cannot take part fails the whole step, which keeps the members from ending up
    // at different points of their undo history.
    if (!undo) return E_FAIL;
    if (const HRESULT hr = undo->WriteUndoOrRedo(redo ? VARIANT_TRUE : VARIANT_FALSE); FAILED(hr)) return hr;
  }
  return S_OK;
}

// Tells every member, including those whose write was never reached: if the third of five fails to
// write, all five hear that the step was not committed. A failure does not end the loop, and the
// first one is returned.
HRESULT FeatureDatasetBase::EndMembersUndoOrRedo(bool committed) noexcept {
  HRESULT result = S_OK;
  for (LONG i = 0; i < EditParticipantCount(); ++i) {
    auto undo = InterfacePtr<IEditSessionUndo>::ConstructQuery(EditParticipantAt(i));
    const HRESULT hr = undo ? undo->EndUndoOrRedo(committed ? VARIANT_TRUE : VARIANT_FALSE) : S_OK;
    if (FAILED(hr) && SUCCEEDED(result)) result = hr;
  }
  return result;
}

HRESULT FeatureDatasetBase::DisableUndoRedo() {
  return ForwardWithinSession([](IEditSessionSink* sink, VARIANT_BOOL) { return sink->DisableUndoRedo(); },
                              VARIANT_FALSE, false);
}

HRESULT FeatureDatasetBase::EnableUndoRedo() {
  return ForwardWithinSession([](IEditSessionSink* sink, VARIANT_BOOL) { return sink->EnableUndoRedo(); },
                              VARIANT_FALSE, false);
}

// ---- IEditContextLink ----

HRESULT FeatureDatasetBase::AttachEditContext(IUnknown* context) {
  // With contextFlag_ set, the dataset keeps a duplicate for itself; the classes below are handed
  // the caller's own object either way.
  if (contextFlag_) {
    auto source = InterfacePtr<IDuplicable>::ConstructQuery(context);
    if (!source) return E_NOINTERFACE;
    InterfacePtr<IUnknown> copy;
    if (HRESULT hr = source->Duplicate(copy.Reset()); FAILED(hr)) return hr;
    // Replaced only after the duplicate was made, so a failure above leaves the earlier object in
    // place.
    contextObject_ = std::move(copy);
  }
  // Stopping at the class count keeps networks and topologies out. A class without
  // IEditContextLink is passed over, but a failing one ends the loop.
  for (LONG i = 0; i < classObjects_.count; ++i) {
    auto link = InterfacePtr<IEditContextLink>::ConstructQuery(EditParticipantAt(i));
    if (link && FAILED(link->AttachEditContext(context))) return E_FAIL;
  }
  return S_OK;
}

HRESULT FeatureDatasetBase::WithdrawEditContext() {
  // Cleared before the classes are asked, so it holds even when one of them fails; a later attach
  // then goes to the classes without the dataset keeping a duplicate.
  contextFlag_ = false;
  for (LONG i = 0; i < classObjects_.count; ++i) {
    auto link = InterfacePtr<IEditContextLink>::ConstructQuery(EditParticipantAt(i));
    if (link && FAILED(link->WithdrawEditContext())) return E_FAIL;
  }
  return S_OK;
}
