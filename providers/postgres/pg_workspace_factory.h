// PgWorkspaceFactory: the PostgreSQL provider's workspace factory, creatable by its class ID
// (CLSID_PgWorkspaceFactory) or ProgID ("Kestrum.PostgresWorkspaceFactory") through the class table,
// in which the provider's module entry (postgres_module.cpp) registers it when it loads. It connects
// to a geodatabase in a PostgreSQL database as a PgWorkspace, makes new geodatabases (a new database
// with the GDB_ system tables), and answers the workspace type 2 (a database on a server).
//
// Connection properties, all text (PORT may be a number): HOST (a socket folder, starting with "/",
// or a host name), PORT, DATABASE, USER, PASSWORD, CONNECT_TIMEOUT (whole seconds a connection
// attempt may take, 10 when left out). Any but DATABASE may be left out: libpq's environment
// (PGHOST, PGPORT, PGUSER, PGPASSWORD) and password file give them. The password is
// used to connect and forgotten: the workspace keeps the other properties only, and no failure's
// text holds it.
//
// Open workspaces: the opens of one thread share one WorkspaceCache (common's OpenWorkspacesOfThread),
// whichever factory object they go through, keyed by the server, port, database and role the
// properties reach (PgConnection::KeyOf, libpq's defaults for those left out; the password is no
// part of it): while a workspace of them lives and its server has not ended its session (a
// restart: such a workspace answers kWorkspaceNotConnected from then on), opening them again on
// the thread (a name object's open, a listing's) hands out that workspace instead of a new
// connection, unless they give a password, which only the server checks: such an open connects
// anew. A workspace leaves the
// cache as its last reference goes. Another thread, and a forked child, open workspaces of their
// own; OpenSeparately opens a second connection deliberately, as another program would have it.
#pragma once

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/names.h"
#include "interfaces/workspace.h"
#include "ole/guid.h"
#include "postgres/pg_errors.h"

KES_CLSID(PgWorkspaceFactory, "f4e2ae93-70b5-412b-9dac-320c9bf1df2d");

class PgWorkspaceFactory final : public ComObject<IWorkspaceProviderFactory, IWorkspaceFactoryConnectionString> {
 public:
  explicit PgWorkspaceFactory(IUnknown* outer) noexcept : ComObjectOn(outer) {}

  // The geodatabase the properties name (the thread's open workspace of them, see above):
  // E_INVALIDARG when they name no text DATABASE or hold a property that is not text (PORT: text or
  // a number) or a text holding NUL; the connection's failure (PgConnection::Connect); kWorkspaceWrongType for a database
  // without a geodatabase's release table. *workspace is null on failure; failures are reported.
  HRESULT Open(IPropertyCollection* properties, LONG window, IWorkspace** workspace) override;
  // A workspace over a connection of its own, listed nowhere, which no open hands out (its name opens
  // the shared one): as Open otherwise. The provider's own operation.
  HRESULT OpenSeparately(IPropertyCollection* properties, IWorkspace** workspace);
  // E_NOTIMPL: a geodatabase on a server has no file.
  HRESULT OpenFromFile(BSTR path, LONG window, IWorkspace** workspace) override;
  // A UID object holding CLSID_PgWorkspaceFactory.
  HRESULT ClassID(IUID** classId) override;
  // E_NOTIMPL: a geodatabase on a server has no file.
  HRESULT ReadConnectionProperties(BSTR path, IPropertyCollection** properties) override;
  // VARIANT_FALSE (VT_BOOL) for every flag.
  HRESULT Flag(SHORT which, VARIANT* value) override;
  // 2.
  HRESULT WorkspaceType(LONG* type) override;
  // Makes the database `name` (at most 63 bytes of UTF-8, PostgreSQL's limit, else E_INVALIDARG)
  // on the server the properties name (connecting to their DATABASE, or libpq's default, to make
  // it; `folder`, when not empty, is the HOST when they give none; Open's E_INVALIDARG, and for a
  // `folder` holding NUL), with the system tables of the
  // current release, then closes it; open it with Open. kWorkspaceExists when the database exists;
  // the server's failure otherwise, and a database half set up is dropped again. *workspaceName
  // receives null.
  HRESULT Create(BSTR folder, BSTR name, IPropertyCollection* properties, IWorkspaceName** workspaceName) override;

  // IWorkspaceFactoryConnectionString: WriteConnectionString and ReadConnectionString
  // (common/workspace_factory_parts.h); the properties a workspace keeps hold no password.
  HRESULT ToConnectionString(IPropertyCollection* properties, BSTR* text) override;
  HRESULT FromConnectionString(BSTR text, IPropertyCollection** properties) override;

  const OLECHAR* ErrorSource() const noexcept override { return kPostgresErrorSource; }

 private:
  // Open's work: the thread's open workspace of the properties' key when `shared` and one lives,
  // else a new one (listed for the thread's later opens when `shared`).
  HRESULT OpenWith(IPropertyCollection* properties, bool shared, IWorkspace** workspace);
};
