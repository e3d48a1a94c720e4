// PgWorkspace's users: who administers the geodatabase (pg_workspace.h says what it answers).
#include "com/out_of_memory_guard.h"
#include "postgres/pg_workspace.h"
#include "wendle/hand_out.h"

// Tells whether the connected role administers the geodatabase, by asking the server if it
// belongs, directly or through other roles, to the role owning the dictionary schema.
HRESULT PgWorkspace::IsGeodatabaseAdministrator(VARIANT_BOOL* administrator) {
  if (!administrator) return E_POINTER;
  *administrator = VARIANT_FALSE;
  return GuardOutOfMemory(IID_IWorkspace, [&] {
    const PgValue schema[] = {PgValue::Text(connection_->DictionarySchema())};
    PgResult member;
    const HRESULT hr = connection_->Execute(
        u"SELECT pg_has_role(nspowner, 'MEMBER') FROM pg_catalog.pg_namespace WHERE nspname = $1", schema,
        IID_IWorkspace, &member);
    if (FAILED(hr)) return hr;
    // No row means no such schema and answers false; PostgreSQL writes a true boolean as the text
    // t.
    return HandOutFlag(member.Rows() == 1 && member.Text(0, 0) == u"t", administrator);
  });
}
