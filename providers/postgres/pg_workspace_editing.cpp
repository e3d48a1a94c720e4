// PgWorkspace: the workspace's edit session (IWorkspaceEditing, IEditOperationState), the providers'
// shared WorkspaceEditSession over the connection (common/workspace_edit_session.h), and what the
// classes' edit sessions (src/editing) ask of the workspace: the delta tables, kept in the
// workspace itself under names of the connection's own, and the undo depth.
#include <cstdio>
#include <string>
#include <vector>

#include "com/error_codes.h"
#include "com/out_of_memory_guard.h"
#include "common/tagged_delta_table.h"
#include "postgres/pg_connection.h"
#include "postgres/pg_object_class.h"
#include "postgres/pg_qualified_name.h"
#include "postgres/pg_sql_translator.h"
#include "postgres/pg_table_catalog.h"
#include "postgres/pg_workspace.h"
#include "system/text.h"
#include "wendle/bstring.h"
#include "wendle/hash_proc.h"

HRESULT PgWorkspace::IsBeingEdited(VARIANT_BOOL* edited) { return editSession_->IsBeingEdited(edited); }
HRESULT PgWorkspace::IsInEditOperation(VARIANT_BOOL* open) { return editSession_->IsInEditOperation(open); }
HRESULT PgWorkspace::StartEditing(VARIANT_BOOL withUndoRedo) {
  const HRESULT hr = connection_->CheckConnected(IID_IWorkspaceEditing);
  return FAILED(hr) ? hr : editSession_->StartEditing(withUndoRedo);
}
HRESULT PgWorkspace::StopEditing(VARIANT_BOOL save) { return editSession_->StopEditing(save); }
HRESULT PgWorkspace::StartEditOperation() { return editSession_->StartEditOperation(); }
HRESULT PgWorkspace::StopEditOperation() { return editSession_->StopEditOperation(); }
HRESULT PgWorkspace::AbortEditOperation() { return editSession_->AbortEditOperation(); }
HRESULT PgWorkspace::JoinEditSession(IUnknown* opened) { return editSession_->Join(opened); }

void PgWorkspace::FinalRelease() noexcept {
  if (openWorkspaces_) openWorkspaces_->Remove(static_cast<IWorkspace*>(this));  // never found again once going
  // Edited classes none but their sessions held let go of the workspace; ending the session
  // unsaved (as StopEditing(FALSE)) lets them go in turn. Their edits were never saved.
  if (editSession_) editSession_->Abandon();
  ShutdownExtensions();
  WorkspaceBase::FinalRelease();
}

HRESULT PgWorkspace::DeltaWorkspace(IWorkspace** workspace) {
  if (!workspace) return E_POINTER;
  *workspace = static_cast<IWorkspace*>(this);
  (*workspace)->AddRef();
  return S_OK;
}

HRESULT PgWorkspace::UndoDepth(LONG* depth) { return WorkspaceEditSession::UndoDepth(depth); }

namespace {

// The bytes of UTF-8 a delta table's tag takes at most: "_" and a server process ID (a 32-bit
// number).
constexpr size_t kDeltaTagBytes = 11;
// The bytes of "_" and the 8 hex digits of a hash that end a cut delta name.
constexpr size_t kDeltaHashBytes = 9;
// The hashes one delta name tries while the names they give are open delta tables of the workspace.
constexpr unsigned kDeltaNameAttempts = 8;

// The start of `name`'s stored form (UTF-8) that its delta tables' names keep, at a character
// boundary, when the whole leaves no room for a tag; empty when it does.
std::string DeltaNameCut(std::u16string_view name) {
  const std::string utf8 = Utf16ToUtf8(PgStoredName(name));
  if (utf8.size() + kDeltaTagBytes <= kMaxPgNameBytes) return {};
  size_t kept = kMaxPgNameBytes - kDeltaTagBytes - kDeltaHashBytes;
  while (kept > 0 && (static_cast<unsigned char>(utf8[kept]) & 0xC0) == 0x80) --kept;  // a character's first byte
  return utf8.substr(0, kept);
}

}  // namespace

std::u16string PgWorkspace::DeltaNameStem(std::u16string_view name, unsigned attempt) {
  const std::string cut = DeltaNameCut(name);
  if (cut.empty()) return std::u16string(name);
  std::u16string hashed = PgStoredName(name);
  if (attempt > 0) hashed += u"#" + Utf8ToUtf16(std::to_string(attempt));
  char hash[kDeltaHashBytes + 1];
  std::snprintf(hash, sizeof hash, "_%08x", unsigned(HashProc(hashed)));
  return Utf8ToUtf16(cut + hash);
}

HRESULT PgWorkspace::EndedSessionsDeltaTables(std::u16string_view name, std::vector<std::u16string>* ended) {
  // A cut name's delta tables share the cut and end with the hash of any attempt, then the tag.
  const std::string cut = DeltaNameCut(name);
  const PgValue family[] = {
      PgValue::Text(cut.empty() ? PgStoredName(name) + u"_" : Utf8ToUtf16(cut) + u"_"),
      PgValue::Text(cut.empty() ? u"^[1-9][0-9]*$" : u"^[0-9a-f]{8}_[1-9][0-9]*$")};
  PgResult tables;
  const HRESULT hr = connection_->ExecuteOnCurrentActivity(
      u"SELECT c.relname FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
      u"WHERE n.nspname = current_schema() AND c.relkind = 'r' AND left(c.relname, length($1)) = $1 "
      u"AND substr(c.relname, length($1) + 1) ~ $2 AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_stat_activity a "
      u"WHERE a.pid::text = substring(c.relname from '_([1-9][0-9]*)$'))",
      family, IID_IWorkspaceTableAccess, &tables);
  if (FAILED(hr)) return hr;
  for (int row = 0; row < tables.Rows(); ++row) ended->push_back(tables.Text(row, 0));
  return S_OK;
}

HRESULT PgWorkspace::CreateDeltaTable(BSTR name, IFieldList* fields, IRowTable** table) {
  return GuardOutOfMemory(IID_IWorkspaceTableAccess, [&] {
    const std::u16string tag = u"_" + Utf8ToUtf16(std::to_string(connection_->ServerProcessId()));
    std::u16string own = DeltaNameStem(WideTextOf(name), 0) + tag;
    // A cut name whose hash meets that of another table this workspace edits takes the next hash.
    InterfacePtr<IUnknown> open;
    for (unsigned attempt = 1; FindCachedClass(BString(own.c_str()), open.Reset()) == S_OK; ++attempt) {
      if (attempt == kDeltaNameAttempts) return ReportFailure(kTableExists, IID_IWorkspaceTableAccess, own);
      own = DeltaNameStem(WideTextOf(name), attempt) + tag;
    }
    open = nullptr;
    std::vector<std::u16string> ended;
    if (const HRESULT hr = EndedSessionsDeltaTables(WideTextOf(name), &ended); FAILED(hr)) return hr;
    return CreateTaggedDeltaTable(static_cast<IWorkspace*>(this), own, ended, [&] {
      std::shared_ptr<const TableDefinition> definition;
      const HRESULT hr = PgTableCatalog::CreateTable(*connection_, own, fields, IID_IWorkspaceTableAccess, &definition);
      return FAILED(hr) ? hr
                        : PgObjectClass::Open(this, std::move(definition), IID_IWorkspaceTableAccess,
                                              uuidof<IRowTable>(), reinterpret_cast<void**>(table));
    });
  });
}
