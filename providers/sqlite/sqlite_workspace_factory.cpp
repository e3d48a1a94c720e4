/*
 * Turns a path or a set of connection properties into an open SQLite workspace, and makes new
 * geodatabase files. Both kinds of shared open and the separate one end in OpenPath, which makes
 * the path absolute, asks the thread's cache of open workspaces first when sharing, and otherwise
 * opens a database and moves it into a new workspace. The cache pointer travels on to
 * SqliteWorkspace::Open, so one variable decides both whether a workspace is looked up and whether
 * a new one is listed. Work that can run out of memory goes through GuardOutOfMemory.
 */
#include "sqlite/sqlite_workspace_factory.h"

#include <algorithm>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "com/out_of_memory_guard.h"
#include "common/workspace_factory_parts.h"
#include "wendle/hand_out.h"
#include "sqlite/sqlite_database.h"
#include "sqlite/sqlite_workspace.h"
#include "wendle/bstring.h"
#include "wendle/uid.h"
#include "ole/error_info.h"
#include "ole/safearray.h"
#include "sqlite/system_tables.h"
#include "wendle/variant.h"

namespace {

thread_local OpenWorkspacesOfThread openWorkspacesOfThread;  // see the header

}  // namespace

HRESULT SqliteWorkspaceFactory::OpenPath(const std::u16string& path, bool shared, IWorkspace** workspace) {
  const std::u16string absolutePath = SqliteDatabase::AbsolutePath(path);
  // Stays null for a separate open; SqliteWorkspace::Open then gets no cache to list the new
  // workspace in.
  IWorkspaceCache* openWorkspaces = nullptr;
  if (shared) {
    HRESULT hr = openWorkspacesOfThread.Cache(&openWorkspaces);
    // The key is matched by each listed workspace (IWorkspaceConnection::MatchesKey), which compares
    // canonical paths: every spelling of the file finds it.
    if (SUCCEEDED(hr)) hr = openWorkspaces->Find(Variant(std::u16string_view(absolutePath)), workspace);
    // Find has three outcomes here: a failure is reported, S_OK means *workspace already holds the
    // open one, and any other success is a miss that goes on to open the file.
    if (FAILED(hr)) return ReportFailure(hr, IID_IWorkspaceProviderFactory, {});
    if (hr == S_OK) return S_OK;
  }
  std::unique_ptr<SqliteDatabase> database;
  const HRESULT hr = SqliteDatabase::Open(absolutePath, IID_IWorkspaceProviderFactory, &database);
  return FAILED(hr) ? hr
                    : SqliteWorkspace::Open(std::move(database), this, openWorkspaces, IID_IWorkspaceProviderFactory,
                                            workspace);
}

HRESULT SqliteWorkspaceFactory::Open(IPropertyCollection* properties, LONG, IWorkspace** workspace) {
  if (!workspace) return E_POINTER;
  *workspace = nullptr;
  return GuardOutOfMemory(IID_IWorkspaceProviderFactory, [&] {
    Variant path;
    // A missing collection, a missing property and a value that is not text all give the same
    // answer; a number is not converted to text.
    if (!properties || FAILED(properties->GetProperty(BString(u"DATABASE"), &path)) || path.vt != VT_BSTR)
      return ReportFailure(E_INVALIDARG, IID_IWorkspaceProviderFactory, u"the connection properties name no DATABASE");
    return OpenPath(WideTextOf(path.bstrVal), true, workspace);
  });
}

HRESULT SqliteWorkspaceFactory::OpenFromFile(BSTR path, LONG, IWorkspace** workspace) {
  if (!workspace) return E_POINTER;
  *workspace = nullptr;
  return GuardOutOfMemory(IID_IWorkspaceProviderFactory, [&] { return OpenPath(WideTextOf(path), true, workspace); });
}

HRESULT SqliteWorkspaceFactory::OpenSeparately(BSTR path, IWorkspace** workspace) {
  if (!workspace) return E_POINTER;
  *workspace = nullptr;
  return GuardOutOfMemory(IID_IWorkspaceProviderFactory, [&] { return OpenPath(WideTextOf(path), false, workspace); });
}

HRESULT SqliteWorkspaceFactory::ClassID(IUID** classId) {
  return HandOutFactoryClassId(CLSID_SqliteWorkspaceFactory, classId);
}

HRESULT SqliteWorkspaceFactory::ReadConnectionProperties(BSTR path, IPropertyCollection** properties) {
  return GuardOutOfMemory(IID_IWorkspaceProviderFactory, [&] {
    const HRESULT hr =
        SqliteWorkspace::ConnectionPropertiesOf(SqliteDatabase::AbsolutePath(WideTextOf(path)), properties);
    // E_POINTER goes back as it is, without an error description; other failures are reported
    // first.
    return FAILED(hr) && hr != E_POINTER ? ReportFailure(hr, IID_IWorkspaceProviderFactory, {}) : hr;
  });
}

HRESULT SqliteWorkspaceFactory::Flag(SHORT, VARIANT* value) { return HandOutFactoryFlag(value); }

HRESULT SqliteWorkspaceFactory::WorkspaceType(LONG* type) { return HandOutValue(kLocalGeodatabase, type); }

namespace {

// Whether the creation properties ask for a file without system tables: a property
// "SYSTEM_TABLES" whose value reads as false ("FALSE", "0", 0, VARIANT_FALSE).
bool WithoutSystemTables(IPropertyCollection* properties) {
  // No properties means the default, a file with system tables.
  if (!properties) return false;
  Variant value;
  if (FAILED(properties->GetProperty(BString(u"SYSTEM_TABLES"), &value)) || value.vt == VT_EMPTY) {
    // A missing property is a normal case here, so the error information that the failed lookup
    // may have set is cleared; otherwise a successful Create could leave a stale error for its
    // caller.
    SetErrorInfo(0, nullptr);
    return false;
  }
  Variant asBool;
  // Only the exact text "FALSE" is matched here. Other values go through VariantChangeType, where
  // "0" becomes false; a value that does not convert counts as not false, so the system tables are
  // made.
  if (value.vt == VT_BSTR && std::u16string_view(value.bstrVal, SysStringLen(value.bstrVal)) == u"FALSE") return true;
  return SUCCEEDED(VariantChangeType(&asBool, &value, 0, VT_BOOL)) && asBool.boolVal == VARIANT_FALSE;
}

}  // namespace

HRESULT SqliteWorkspaceFactory::Create(BSTR folder, BSTR name, IPropertyCollection* properties,
                                       IWorkspaceName** workspaceName) {
  if (workspaceName) *workspaceName = nullptr;
  return GuardOutOfMemory(IID_IWorkspaceProviderFactory, [&] {
    const std::u16string file = WideTextOf(name);
    // A slash in the name would place the file in some folder other than `folder`.
    if (file.empty() || file.find(u'/') != std::u16string::npos)
      return ReportFailure(E_INVALIDARG, IID_IWorkspaceProviderFactory, u"not a file name: " + file);
    std::u16string path = WideTextOf(folder);
    // Folder "/data" and name "a.db" give "/data/a.db"; an empty folder adds no slash, so the name
    // stays relative instead of landing in the root.
    if (!path.empty() && path.back() != u'/') path += u'/';
    // Owned by this call alone: the new database is closed when the lambda returns, and the caller
    // must open the file afresh.
    std::unique_ptr<SqliteDatabase> database;
    SystemTableLayout layout;
    layout.systemTables = !WithoutSystemTables(properties);
    return SqliteDatabase::Create(path + file, layout, IID_IWorkspaceProviderFactory, &database);
  });
}

HRESULT SqliteWorkspaceFactory::ToConnectionString(IPropertyCollection* properties, BSTR* text) {
  return WriteConnectionString(properties, text);
}

HRESULT SqliteWorkspaceFactory::FromConnectionString(BSTR text, IPropertyCollection** properties) {
  return ReadConnectionString(text, properties);
}
