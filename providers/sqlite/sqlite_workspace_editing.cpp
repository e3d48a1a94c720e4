// SqliteWorkspace: the workspace's edit session (IWorkspaceEditing, IEditOperationState), the
// providers' shared WorkspaceEditSession over the connection (common/workspace_edit_session.h): each
// edit operation in a savepoint of the connection, the write-ahead log while the session is open
// (SqliteDatabase::BeginSessionJournal).
#include "sqlite/sqlite_workspace.h"

HRESULT SqliteWorkspace::IsBeingEdited(VARIANT_BOOL* edited) { return editSession_->IsBeingEdited(edited); }
HRESULT SqliteWorkspace::IsInEditOperation(VARIANT_BOOL* open) { return editSession_->IsInEditOperation(open); }
HRESULT SqliteWorkspace::StartEditing(VARIANT_BOOL withUndoRedo) { return editSession_->StartEditing(withUndoRedo); }
HRESULT SqliteWorkspace::StopEditing(VARIANT_BOOL save) { return editSession_->StopEditing(save); }
HRESULT SqliteWorkspace::StartEditOperation() { return editSession_->StartEditOperation(); }
HRESULT SqliteWorkspace::StopEditOperation() { return editSession_->StopEditOperation(); }
HRESULT SqliteWorkspace::AbortEditOperation() { return editSession_->AbortEditOperation(); }
HRESULT SqliteWorkspace::JoinEditSession(IUnknown* opened) { return editSession_->Join(opened); }
