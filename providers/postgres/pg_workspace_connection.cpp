// PgWorkspace's IWorkspaceConnection (pg_workspace.h): the key by which the factory finds the
// workspace open on the thread again (pg_workspace_factory.h), the connection's server, port,
// database and role.
#include "common/report_failure.h"
#include "common/workspace_factory_parts.h"
#include "postgres/pg_workspace.h"

HRESULT PgWorkspace::ConnectionKey(VARIANT* key) { return HandOutConnectionKey(connection_->Key(), key); }

HRESULT PgWorkspace::Reserved2() { return ReturnNotImplemented(); }
HRESULT PgWorkspace::Reserved3() { return ReturnNotImplemented(); }
HRESULT PgWorkspace::Reserved4() { return ReturnNotImplemented(); }
HRESULT PgWorkspace::Reserved6() { return ReturnNotImplemented(); }
HRESULT PgWorkspace::Reserved7() { return ReturnNotImplemented(); }

HRESULT PgWorkspace::MatchesKey(VARIANT key, VARIANT_BOOL* matches) {
  // A workspace whose server ended its session matches no key: an open connects anew.
  return AnswerKeyMatch(key, matches,
                        [&](const std::u16string& text) { return text == connection_->Key() && connection_->Connected(); });
}

HRESULT PgWorkspace::SetPath(BSTR) {
  return ReportFailure(E_NOTIMPL, IID_IWorkspaceConnection, u"a server geodatabase has no file");
}
