// SqliteWorkspaceFactory: the SQLite provider's workspace factory, creatable by its class ID
// (CLSID_SqliteWorkspaceFactory) or ProgID ("Kestrum.SqliteWorkspaceFactory") through the class
// table, in which the provider's module entry (sqlite_module.cpp) registers it when it loads. It opens a geodatabase file from
// its path or from connection properties ("DATABASE": the path) as a SqliteWorkspace, creates new
// geodatabase files, and answers the workspace type 1 (a local geodatabase in a file).
//
// Open workspaces: the opens of one thread share one WorkspaceCache (src/datasets), whichever factory
// object they go through (a workspace name loaded from a stream makes a factory of its own), keyed
// by the file's path as the workspace matches it (made absolute and canonical, symbolic links
// resolved). While a workspace of a file lives, opening that file again on the thread (by any path
// naming it, or by connection properties naming it) hands out that workspace; a workspace leaves the
// cache when its last reference goes, and the next open makes a fresh one. The cache is one per
// thread, not one per process, because a workspace belongs to the thread that opened it (its
// connection runs without SQLite's mutexes, and nothing of it but reference counts is synchronised):
// another thread opens a workspace of its own, and so does a forked child (a SQLite connection must
// not cross a fork). OpenSeparately opens a second workspace on a file deliberately.
//
// Open workspaces:
// The opens of one thread share one `WorkspaceCache` (common's `OpenWorkspacesOfThread`), whichever
// factory object they go through: a workspace name loaded from a stream makes a factory object of its own, and its Open
// (and so the names of tables, query tables and joins that hold it) hands out the workspace the
// thread has open. The cache is made by the thread's first open and kept until the thread ends; it
// is looked up by the file's absolute path (`IWorkspaceConnection::ConnectionKey`), which each
// listed workspace matches canonically: while a workspace of the file lives, any path naming the
// file (made absolute and canonical, symbolic links resolved, as `MatchesKey` compares) and the
// connection properties naming it hand out that workspace, without checking the file again. A new
// workspace enters the cache once its extensions are loaded (a failed open leaves nothing listed),
// and holds the cache; the cache holds no workspace. When its last reference goes the workspace
// leaves the cache before anything else (`FinalRelease`, then its extensions shut down), so the
// next open makes a fresh workspace and the cache never reaches one that has gone.
//
// One cache per thread, not per process: a workspace belongs to the thread that opened it (its
// connection runs without SQLite's mutexes, and only reference counts are synchronised), so another
// thread opens a workspace of its own. A forked child starts a cache of its own too (the cache
// remembers the process that made it), since a SQLite connection must not be used across a fork. A
// program (or a test) that wants two workspaces on one file, as two programs would have them, opens
// the second with `SqliteWorkspaceFactory::OpenSeparately` (the provider's own operation): a new
// workspace listed nowhere, which no open hands out (its name opens the shared one).
#pragma once

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/names.h"
#include "interfaces/workspace.h"
#include "ole/guid.h"
#include "sqlite/sqlite_errors.h"

KES_CLSID(SqliteWorkspaceFactory, "42e88d2e-5ae8-4682-8a3a-9fbc0f22800a");

class SqliteWorkspaceFactory final : public ComObject<IWorkspaceProviderFactory, IWorkspaceFactoryConnectionString> {
 public:
  explicit SqliteWorkspaceFactory(IUnknown* outer) noexcept : ComObjectOn(outer) {}

  // The geodatabase that "DATABASE" names: E_INVALIDARG when the properties lack a text "DATABASE";
  // then as OpenFromFile. *workspace is null on failure.
  HRESULT Open(IPropertyCollection* properties, LONG window, IWorkspace** workspace) override;
  // The geodatabase file at `path`: the workspace of that file open on this thread, else a new one
  // (listed for the thread's later opens). kDatabaseNotFound, E_ACCESSDENIED (a read-only file),
  // kWorkspaceWrongType (not a SQLite database, or not a geodatabase), kReleaseInvalid; the file is
  // not changed by a failed open; E_OUTOFMEMORY (reported) when the cache cannot be made or take
  // the workspace. *workspace is null on failure.
  HRESULT OpenFromFile(BSTR path, LONG window, IWorkspace** workspace) override;
  // A UID object holding CLSID_SqliteWorkspaceFactory.
  HRESULT ClassID(IUID** classId) override;
  // A PropertySet with "DATABASE" = the absolute path (the file is not opened).
  HRESULT ReadConnectionProperties(BSTR path, IPropertyCollection** properties) override;
  // VARIANT_FALSE (VT_BOOL) for every flag.
  HRESULT Flag(SHORT which, VARIANT* value) override;
  // 1.
  HRESULT WorkspaceType(LONG* type) override;
  // Creates the geodatabase file `name` in the folder `folder` (`properties` may be null), then
  // closes it; open it with OpenFromFile. kWorkspaceExists when the file exists; kFileReadWriteError
  // when it cannot be made. *workspaceName receives null (workspace names come with a later slice).
  HRESULT Create(BSTR folder, BSTR name, IPropertyCollection* properties, IWorkspaceName** workspaceName) override;

  // IWorkspaceFactoryConnectionString: WriteConnectionString and ReadConnectionString
  // (common/workspace_factory_parts.h).
  HRESULT ToConnectionString(IPropertyCollection* properties, BSTR* text) override;
  HRESULT FromConnectionString(BSTR text, IPropertyCollection** properties) override;

  // The provider's own: a new workspace on the geodatabase file at `path`, listed nowhere, so that no
  // open hands it out: a second connection to a file the thread may have open already, for a program
  // that needs two workspaces on one file as two programs would have them (neither sees the other's
  // uncommitted changes; each holds schema locks of its own). Its name (IDataset::FullName)
  // opens the thread's shared workspace of the file, not this one. OpenFromFile's answers, except
  // that it never hands out an open workspace.
  HRESULT OpenSeparately(BSTR path, IWorkspace** workspace);

  const OLECHAR* ErrorSource() const noexcept override { return kProviderErrorSource; }

 private:
  // OpenFromFile's work for the path as given: the thread's open workspace of the file when
  // `shared`, else a new one; a new one is listed for the thread's later opens when `shared`.
  HRESULT OpenPath(const std::u16string& path, bool shared, IWorkspace** workspace);
};
