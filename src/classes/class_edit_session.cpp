/*
 * Passes a class's editing steps on to one edit session object, held in session_ from a successful
 * Start until the session is let go of. Two-step saves, two-step undos and units each go through a
 * further interface, queried from that object on the call. Stop keeps the session when ending it
 * fails, while EndSaved drops it whatever happens. With no session most steps answer S_FALSE, but
 * InUnit still runs its write.
 */
#include "classes/class_edit_session.h"

#include "com/class_ids.h"
#include "interfaces/tables.h"
#include "ole/hand_out.h"
#include "ole/object_creation.h"

HRESULT NewClassEditSession(IWorkspace* workspace, InterfacePtr<IEditSessionControl>& session) noexcept {
  VARIANT_BOOL skipsLookups = VARIANT_FALSE;
  // The flag counts only when the call succeeds, so a null workspace or a failed call selects the
  // ordinary session.
  const bool peer = workspace && SUCCEEDED(workspace->SkipsDictionaryLookups(&skipsLookups)) && skipsLookups;
  // In-process only: the class table serves every context in-process, and an edit session in
  // another process could not share the class's rows.
  InterfacePtr<IUnknown> made;
  // The tests run in this order because OleRun needs the made object, and the control interface is
  // queried only once the object runs.
  if (FAILED(made.CreateInstance(peer ? CLSID_EditSessionPeer : CLSID_EditSession, nullptr, CLSCTX_INPROC_SERVER)) ||
      !made || FAILED(OleRun(made.Get())) || FAILED(session.QueryFrom(made)) || !session) {
    // A failure before QueryFrom leaves whatever the caller's pointer held, so it is emptied here
    // for every failure alike.
    session.Release();
    return E_FAIL;
  }
  return S_OK;
}

bool WorkspaceIsBeingEdited(IWorkspace* workspace) noexcept {
  auto editing = InterfacePtr<IWorkspaceEditing>::ConstructQuery(workspace);
  VARIANT_BOOL edited = VARIANT_FALSE;
  return editing && SUCCEEDED(editing->IsBeingEdited(&edited)) && edited;
}

HRESULT ClassEditSession::Start(IWorkspace* workspace, IRowTable* table, VARIANT_BOOL withUndoRedo) noexcept {
  InterfacePtr<IEditSessionControl> session;
  if (FAILED(NewClassEditSession(workspace, session))) return E_FAIL;
  if (const HRESULT hr = session->BindTable(table); FAILED(hr)) return hr;
  if (const HRESULT hr = session->BeginSession(withUndoRedo); FAILED(hr)) return hr;
  // Set last, so that the other steps never reach a session that is made but not yet bound and
  // begun.
  session_ = std::move(session);
  return S_OK;
}

HRESULT ClassEditSession::Stop(VARIANT_BOOL save) noexcept {
  if (!session_) return S_FALSE;
  const HRESULT hr = session_->EndSession(save);
  // Any success code lets go of the session, S_FALSE included.
  if (SUCCEEDED(hr)) session_.Release();
  return hr;
}

HRESULT ClassEditSession::WriteSaved() noexcept {
  if (!session_) return S_FALSE;
  auto save = InterfacePtr<IEditSessionSave>::ConstructQuery(session_);
  return save ? save->WriteSavedEdits() : E_NOINTERFACE;
}

void ClassEditSession::EndSaved() noexcept {
  if (auto save = InterfacePtr<IEditSessionSave>::ConstructQuery(session_)) save->EndSavedSession();
  session_.Release();
}

HRESULT ClassEditSession::WriteUndoOrRedo(bool redo) noexcept {
  if (!session_) return S_FALSE;
  auto undo = InterfacePtr<IEditSessionUndo>::ConstructQuery(session_);
  return undo ? undo->WriteUndoOrRedo(redo ? VARIANT_TRUE : VARIANT_FALSE) : E_NOINTERFACE;
}

HRESULT ClassEditSession::EndUndoOrRedo(bool committed) noexcept {
  if (!session_) return S_FALSE;
  auto undo = InterfacePtr<IEditSessionUndo>::ConstructQuery(session_);
  return undo ? undo->EndUndoOrRedo(committed ? VARIANT_TRUE : VARIANT_FALSE) : E_NOINTERFACE;
}

HRESULT ClassEditSession::InUnit(const std::function<HRESULT()>& write) noexcept {
  auto unit = InterfacePtr<IEditSessionUnit>::ConstructQuery(session_);
  // An empty session_ yields no unit either, so the write runs without a separate test for it.
  if (!unit) return write();
  if (HRESULT hr = unit->BeginUnit(); FAILED(hr)) return hr;
  const HRESULT hr = write();
  // Every unit that was opened is closed, also after a failed write. EndUnit's answer is dropped
  // so that the caller gets the write's own. The write must not throw, as an exception leaving
  // this noexcept method ends the process.
  unit->EndUnit(SUCCEEDED(hr) ? VARIANT_TRUE : VARIANT_FALSE);
  return hr;
}

// S_FALSE is a success code: a caller testing with FAILED carries on when the class has no
// session, and only a comparison with S_OK shows that the step was taken.
HRESULT ClassEditSession::BeginOperation() noexcept { return session_ ? session_->BeginOperation() : S_FALSE; }
HRESULT ClassEditSession::CompleteOperation() noexcept { return session_ ? session_->CompleteOperation() : S_FALSE; }
HRESULT ClassEditSession::CancelOperation() noexcept { return session_ ? session_->CancelOperation() : S_FALSE; }

HRESULT ClassEditSession::HasUndos(VARIANT_BOOL* has) noexcept {
  if (!has) return E_POINTER;
  return session_ ? session_->CanUndoLevel(has) : HandOutFlag(false, has);
}

HRESULT ClassEditSession::HasRedos(VARIANT_BOOL* has) noexcept {
  if (!has) return E_POINTER;
  return session_ ? session_->CanRedoLevel(has) : HandOutFlag(false, has);
}

HRESULT ClassEditSession::Undo() noexcept { return session_ ? session_->UndoLevel() : S_FALSE; }
HRESULT ClassEditSession::Redo() noexcept { return session_ ? session_->RedoLevel() : S_FALSE; }
HRESULT ClassEditSession::SuspendHistory() noexcept { return session_ ? session_->SuspendHistory() : S_FALSE; }
HRESULT ClassEditSession::ResumeHistory() noexcept { return session_ ? session_->ResumeHistory() : S_FALSE; }
