// PgWorkspace's IWorkspaceConnection (pg_workspace.h): the key by which the factory finds the
// workspace open on the thread again (pg_workspace_factory.h), the connection's server, port,
// database and role.
#include "com/out_of_memory_guard.h"
#include "common/report_failure.h"
#include "postgres/pg_workspace.h"
#include "system/text.h"
#include "wendle/hand_out.h"
#include "wendle/variant.h"

HRESULT PgWorkspace::ConnectionKey(VARIANT* key) {
  if (!key) return E_POINTER;
  VariantInit(key);
  return GuardOutOfMemory(IID_IWorkspaceConnection, [&] {
    Variant made(connection_->Key().c_str());
    *key = made.Detach();
    return S_OK;
  });
}

HRESULT PgWorkspace::Reserved2() { return ReturnNotImplemented(); }
HRESULT PgWorkspace::Reserved3() { return ReturnNotImplemented(); }
HRESULT PgWorkspace::Reserved4() { return ReturnNotImplemented(); }
HRESULT PgWorkspace::Reserved6() { return ReturnNotImplemented(); }
HRESULT PgWorkspace::Reserved7() { return ReturnNotImplemented(); }

HRESULT PgWorkspace::MatchesKey(VARIANT key, VARIANT_BOOL* matches) {
  if (!matches) return E_POINTER;
  return GuardOutOfMemory(IID_IWorkspaceConnection, [&] {
    return HandOutFlag(key.vt == VT_BSTR && WideTextOf(key.bstrVal) == connection_->Key(), matches);
  });
}

HRESULT PgWorkspace::SetPath(BSTR) {
  return ReportFailure(E_NOTIMPL, IID_IWorkspaceConnection, u"a server geodatabase has no file");
}
