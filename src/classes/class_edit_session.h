// ClassEditSession: a class's own edit session, from the class's StartEditing to its StopEditing,
// and the IEditSessionSink steps that go to it unchanged. ObjectClassBase and the SQLite provider's
// attributed relationship class each hold one and keep their own state (caches, held-back rows)
// around its calls. Made by NewClassEditSession (EditSession, or EditSessionPeer for a workspace
// that skips dictionary look-ups); empty while the class is not edited. Not copied; one thread.
#pragma once

#include <functional>
#include <utility>

#include "com/interface_ptr.h"
#include "interfaces/editing.h"
#include "interfaces/workspace.h"

struct IRowTable;

// A new edit session for a class of `workspace`, run, as IEditSessionControl: EditSessionPeer when
// the workspace skips dictionary look-ups, else EditSession (also when the workspace is null or
// cannot be asked). Made in-process only. S_OK; E_FAIL when none can be had (`session` empty).
HRESULT NewClassEditSession(IWorkspace* workspace, InterfacePtr<IEditSessionControl>& session) noexcept;

// Whether `workspace` answers that it is being edited: a class out of its session (its start
// failed) refuses writes then, which would reach its table past the session's discard. False for a
// null workspace or one that cannot tell (a class of no workspace is in no session).
bool WorkspaceIsBeingEdited(IWorkspace* workspace) noexcept;

class ClassEditSession {
 public:
  ClassEditSession() = default;
  ClassEditSession(const ClassEditSession&) = delete;
  ClassEditSession& operator=(const ClassEditSession&) = delete;

  explicit operator bool() const noexcept { return bool(session_); }
  // The session (no reference added), or null.
  IEditSessionControl* Get() const noexcept { return session_.Get(); }

  // Makes a session for a class of `workspace`, binds `table` to it and begins it, with undo and
  // redo when `withUndoRedo`. S_OK, the session kept; E_FAIL when none can be made; the failure of
  // the bind or the begin. A failure keeps nothing.
  HRESULT Start(IWorkspace* workspace, IRowTable* table, VARIANT_BOOL withUndoRedo) noexcept;
  // Ends the session, saving or discarding its edits (EndSession), and answers its answer: let go
  // of when it succeeds, kept when it fails, so that the class stays edited. S_FALSE without one.
  HRESULT Stop(VARIANT_BOOL save) noexcept;
  // A save in two steps (IEditSessionSave, for a workspace saving every session in one
  // transaction): WriteSaved writes the session's edits and keeps it, answering its answer;
  // EndSaved then ends it and lets go of it. S_FALSE without a session; WriteSaved E_NOINTERFACE for
  // a session that cannot save in two steps.
  HRESULT WriteSaved() noexcept;
  void EndSaved() noexcept;
  // An undo or redo in two steps (IEditSessionUndo, for a feature dataset undoing every member in
  // one transaction): the session's WriteUndoOrRedo and EndUndoOrRedo, and their answers. S_FALSE
  // without a session; E_NOINTERFACE for a session that cannot undo in two steps.
  HRESULT WriteUndoOrRedo(bool redo) noexcept;
  HRESULT EndUndoOrRedo(bool committed) noexcept;
  // Runs `write`, whose rows the workspace writes in a savepoint, as a unit of the session
  // (IEditSessionUnit): what the session records of its writes is kept when it succeeds and
  // forgotten when it fails. `write`'s answer (E_OUTOFMEMORY when the unit cannot open); without a
  // session, or one without units, `write` runs alone.
  HRESULT InUnit(const std::function<HRESULT()>& write) noexcept;
  // Lets go of the session without ending it.
  void Release() noexcept { session_.Release(); }

  // The session's answer to the step; S_FALSE without a session (HasUndos and HasRedos: FALSE and
  // S_OK; E_POINTER first).
  HRESULT BeginOperation() noexcept;
  HRESULT CompleteOperation() noexcept;
  HRESULT CancelOperation() noexcept;
  HRESULT HasUndos(VARIANT_BOOL* has) noexcept;
  HRESULT HasRedos(VARIANT_BOOL* has) noexcept;
  HRESULT Undo() noexcept;
  HRESULT Redo() noexcept;
  HRESULT SuspendHistory() noexcept;
  HRESULT ResumeHistory() noexcept;

 private:
  InterfacePtr<IEditSessionControl> session_;
};
