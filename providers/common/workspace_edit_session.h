// WorkspaceEditSession: the edit session of a provider's workspace, what its IWorkspaceEditing and
// IEditOperationState answer, one per workspace. Each step reaches the participants open at that
// moment through IEditSessionSink (the workspace's weak caches, WorkspaceBase::CachedObjects), each
// once: every open feature dataset, which forwards it to its members (IEditSessionMembers: its
// classes, topology tables included, networks and topologies), then the open object and
// relationship classes that no feature dataset being edited drives; delta tables never take part.
// Each class keeps its own edit session (src/editing). An edit operation runs in a savepoint of the connection
// (EditSessionStorage), which an abort rolls back once the participants cancelled; while the session
// is open the connection may write through a journal of its own.
//
// Out of order each step is refused, reported, and changes nothing: kNotAllowedWhileEditing for
// starting twice, kWorkspaceNotBeingEdited for anything else while not edited, E_UNEXPECTED for a
// nested operation, kEditOperationRequired for ending an operation none opened.
// - StartEditing: S_OK; a participant's failure (reported), the participants started so far
//   stopped without saving.
// - StopEditing: ends an open operation first (stopped when saving, else aborted). Saving writes
//   what the participants hold in memory into the session (FlushEdits), then saves every
//   participant in one transaction (IEditSessionSave's two steps, SaveParticipants): all the edits
//   reach the database at once or none does; a failure is reported and leaves the workspace and
//   every participant edited as they were (edits, undo, indexes), so that the caller can mend the
//   cause and save again, or discard. Discarding stops every participant in turn; a participant's
//   failure is reported and the workspace stays edited, the participants already stopped editing
//   again (one that cannot start again is named in the report and left out, its classes refusing
//   writes while the workspace is edited, since the session could not take them back), so that it
//   can be stopped again.
// - StartEditOperation opens the savepoint, then starts the participants' operations (a failure
//   aborts those started and rolls the savepoint back). StopEditOperation writes what the
//   participants queued, stops their operations and releases the savepoint (a failure leaves the
//   operation open, to be aborted). AbortEditOperation aborts every participant's operation, then
//   rolls the savepoint back: nothing the operation wrote stays; the first failure is reported
//   after the roll-back.
// - Join: a dataset or class the workspace has just opened joins an open session.
// - Abandon: the session ended unsaved as the workspace is freed.
// Used by the workspace's thread.
#pragma once

#include <vector>

#include "com/interface_ptr.h"
#include "common/edit_session_storage.h"
#include "interfaces/editing.h"
#include "workspace/workspace_base.h"

class WorkspaceEditSession {
 public:
  // The session of `workspace`, whose connection is `storage`; neither held (the workspace owns
  // both).
  WorkspaceEditSession(WorkspaceBase& workspace, EditSessionStorage& storage) noexcept
      : workspace_(workspace), storage_(storage) {}
  WorkspaceEditSession(const WorkspaceEditSession&) = delete;
  WorkspaceEditSession& operator=(const WorkspaceEditSession&) = delete;

  // IWorkspaceEditing and IEditOperationState (see above).
  HRESULT IsBeingEdited(VARIANT_BOOL* edited) const;
  HRESULT IsInEditOperation(VARIANT_BOOL* open) const;
  HRESULT StartEditing(VARIANT_BOOL withUndoRedo);
  HRESULT StopEditing(VARIANT_BOOL save);
  HRESULT StartEditOperation();
  HRESULT StopEditOperation();
  HRESULT AbortEditOperation();

  // `opened` (a feature dataset, object class or relationship class the workspace has just opened)
  // joins the session when one is open and it answers IEditSessionSink, is no delta table and is
  // not being edited yet: its editing starts, and its edit operation when one is open. S_OK; E_FAIL
  // when either step fails, reported naming `opened` (when the operation does not open, `opened`
  // leaves the session: LeaveEditSession), so that the open fails: nothing is handed out that
  // would write past the session.
  HRESULT Join(IUnknown* opened);
  // Ends an open session unsaved as the workspace is freed: an open operation aborted, then every
  // participant discards and lets go of its session (IEditSessionAbandon, else StopEditing(FALSE)),
  // failures ignored since nothing can retry them; the workspace is no longer edited.
  void Abandon() noexcept;

  // IUndoDepthSource's answer: the geodatabase setting "UndoRedoSize" when it reads as a positive
  // number, else its default (30). S_OK; E_POINTER.
  static HRESULT UndoDepth(LONG* depth);

 private:
  // The participants of the session now, each once: DatasetParticipants, then ClassParticipants.
  // Throws std::bad_alloc.
  std::vector<InterfacePtr<IEditSessionSink>> Participants() const;
  // Every open feature dataset. Throws std::bad_alloc.
  std::vector<InterfacePtr<IEditSessionSink>> DatasetParticipants() const;
  // The open object and relationship classes that no feature dataset being edited drives
  // (IEditSessionMembers), delta tables left out. Throws std::bad_alloc.
  std::vector<InterfacePtr<IEditSessionSink>> ClassParticipants() const;
  // Starts `participants` in turn, each added to `started` once it has. S_OK; the first failure.
  // Throws std::bad_alloc before starting any.
  static HRESULT StartInTurn(const std::vector<InterfacePtr<IEditSessionSink>>& participants,
                             VARIANT_BOOL withUndoRedo, std::vector<InterfacePtr<IEditSessionSink>>& started);
  // Stops the editing of `participants` without saving, their failures ignored: the way back from a
  // start that failed.
  static void StopParticipants(const std::vector<InterfacePtr<IEditSessionSink>>& participants) noexcept;
  // Stops every participant in turn, saving or not (`save`), as the discard does; a failure answers
  // StopFailed's report.
  HRESULT StopInTurn(const std::vector<InterfacePtr<IEditSessionSink>>& participants, VARIANT_BOOL save);
  // The way back from a stop or save that failed with `failure`: the first `stopped` of
  // `participants`, which stopped, start again (RestartParticipants); the report, naming one that
  // could not start again. Answers `failure`.
  HRESULT StopFailed(HRESULT failure, const std::vector<InterfacePtr<IEditSessionSink>>& participants,
                     size_t stopped) noexcept;
  // Saves every participant's edits in one transaction: each participant's FlushEdits first, outside
  // it; then, inside the savepoint of an edit operation, each participant's WriteSavedEdits
  // (IEditSessionSave; one without it stops with its save there); the commit; then each
  // EndSavedSession. S_OK; the first failure, reported, the transaction rolled back and every
  // participant left as it was (one without IEditSessionSave started again, StopFailed).
  HRESULT SaveParticipants(const std::vector<InterfacePtr<IEditSessionSink>>& participants);
  // Each participant's FlushEdits. S_OK; the first failure, reported.
  HRESULT FlushParticipants(const std::vector<InterfacePtr<IEditSessionSink>>& participants);
  // Starts again the first `count` of `participants`, which stopped before another failed to, each
  // whatever another answered: the way back from a stop that failed. S_OK; the first failure (that
  // participant is not edited: a failed start keeps nothing).
  HRESULT RestartParticipants(const std::vector<InterfacePtr<IEditSessionSink>>& participants,
                              size_t count) noexcept;

  WorkspaceBase& workspace_;
  EditSessionStorage& storage_;
  bool beingEdited_ = false;
  bool inEditOperation_ = false;
  VARIANT_BOOL undoRedo_ = VARIANT_FALSE;  // StartEditing's, for the participants that join later
};
