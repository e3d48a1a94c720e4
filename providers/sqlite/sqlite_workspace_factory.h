// SqliteWorkspaceFactory: the SQLite provider's workspace factory, creatable by its class ID
// (CLSID_SqliteWorkspaceFactory) or ProgID ("Kestrum.SqliteWorkspaceFactory") through the class
// table, in which the provider's module entry (sqlite_module.cpp) registers it when it loads. It opens a geodatabase file from
// its path or from connection properties ("DATABASE": the path) as a SqliteWorkspace, creates new
// geodatabase files, and answers the workspace type 1 (a local geodatabase in a file). It keeps the
// workspaces it has open in a WorkspaceCache (src/datasets) keyed by the file's absolute path: while
// one of its workspaces of a file lives, opening that file again (by any path naming it) hands out
// that workspace; each workspace leaves the cache when its last reference goes, and the next open
// makes a fresh one. Another factory object opens a workspace of its own. Each thread uses its own
// factory object (its workspaces belong to that thread).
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
  // The geodatabase file at `path`: the workspace of that file this factory has open, else a new
  // one. kDatabaseNotFound, E_ACCESSDENIED (a read-only file), kWorkspaceWrongType (not a SQLite
  // database, or not a geodatabase), kReleaseInvalid; the file is not changed by a failed open;
  // E_OUTOFMEMORY (reported) when the cache cannot be made or take the workspace. *workspace is
  // null on failure.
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

  // IWorkspaceFactoryConnectionString. The text is "NAME=value" per property joined by ";" in the
  // set's order; a value holding ";" or a double quote, or starting or ending with a space, is
  // enclosed in double quotes with its quotes doubled. Only text values can be written.
  // ToConnectionString: *text null first; E_POINTER; an empty text for null properties;
  // E_INVALIDARG for a value that is not text or a name holding "=" or ";". FromConnectionString: a
  // new PropertySet; E_POINTER; E_INVALIDARG for a part without "=", an empty name or an unclosed
  // quote. Failures are reported.
  HRESULT ToConnectionString(IPropertyCollection* properties, BSTR* text) override;
  HRESULT FromConnectionString(BSTR text, IPropertyCollection** properties) override;

  const OLECHAR* ErrorSource() const noexcept override { return kProviderErrorSource; }

 private:
  // OpenFromFile's work for the path as given.
  HRESULT OpenPath(const std::u16string& path, IWorkspace** workspace);
  // The open workspace of the file at `absolutePath` into *workspace: S_OK; S_FALSE (null) when none
  // is open; the cache's failure (reported).
  HRESULT FindOpenWorkspace(const std::u16string& absolutePath, IWorkspace** workspace);

  InterfacePtr<IWorkspaceCache> openWorkspaces_;  // made by the first open
};
