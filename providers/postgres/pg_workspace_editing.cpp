// PgWorkspace: the workspace's edit session (IWorkspaceEditing, IEditOperationState), the providers'
// shared WorkspaceEditSession over the connection (common/workspace_edit_session.h), and what the
// classes' edit sessions (src/editing) ask of the workspace: the delta tables, kept in the
// workspace itself under names of the connection's own, and the undo depth.
#include <string>

#include "com/error_codes.h"
#include "com/out_of_memory_guard.h"
#include "common/report_failure.h"
#include "editing/edit_session_delta.h"
#include "postgres/pg_object_class.h"
#include "postgres/pg_table_catalog.h"
#include "postgres/pg_workspace.h"
#include "system/text.h"
#include "wendle/bstring.h"

HRESULT PgWorkspace::IsBeingEdited(VARIANT_BOOL* edited) { return editSession_->IsBeingEdited(edited); }
HRESULT PgWorkspace::IsInEditOperation(VARIANT_BOOL* open) { return editSession_->IsInEditOperation(open); }
HRESULT PgWorkspace::StartEditing(VARIANT_BOOL withUndoRedo) { return editSession_->StartEditing(withUndoRedo); }
HRESULT PgWorkspace::StopEditing(VARIANT_BOOL save) { return editSession_->StopEditing(save); }
HRESULT PgWorkspace::StartEditOperation() { return editSession_->StartEditOperation(); }
HRESULT PgWorkspace::StopEditOperation() { return editSession_->StopEditOperation(); }
HRESULT PgWorkspace::AbortEditOperation() { return editSession_->AbortEditOperation(); }
HRESULT PgWorkspace::JoinEditSession(IUnknown* opened) { return editSession_->Join(opened); }

void PgWorkspace::FinalRelease() noexcept {
  // Edited classes none but their sessions held let go of the workspace; ending the session
  // unsaved (as StopEditing(FALSE)) lets them go in turn. Their edits were never saved.
  if (editSession_) editSession_->Abandon();
  WorkspaceBase::FinalRelease();
}

HRESULT PgWorkspace::DeltaWorkspace(IWorkspace** workspace) {
  if (!workspace) return E_POINTER;
  *workspace = static_cast<IWorkspace*>(this);
  (*workspace)->AddRef();
  return S_OK;
}

HRESULT PgWorkspace::UndoDepth(LONG* depth) { return WorkspaceEditSession::UndoDepth(depth); }

std::u16string PgWorkspace::SessionDeltaName(std::u16string_view name) const {
  return std::u16string(name) + u"_" + Utf8ToUtf16(std::to_string(connection_->ServerProcessId()));
}

HRESULT PgWorkspace::CreateDeltaTable(BSTR name, IFieldList* fields, IRowTable** table) {
  return GuardOutOfMemory(IID_IWorkspaceTableAccess, [&] {
    const std::u16string own = SessionDeltaName(WideTextOf(name));
    if (FAILED(RemoveLeftDeltaTable(static_cast<IWorkspace*>(this), String(own.data(), LONG(own.size())))))
      return ReportFailure(kTableExists, IID_IWorkspaceTableAccess, own);
    std::shared_ptr<const TableDefinition> definition;
    const HRESULT hr = PgTableCatalog::CreateTable(*connection_, own, fields, IID_IWorkspaceTableAccess, &definition);
    return FAILED(hr) ? hr
                      : PgObjectClass::Open(this, std::move(definition), IID_IWorkspaceTableAccess,
                                            uuidof<IRowTable>(), reinterpret_cast<void**>(table));
  });
}
