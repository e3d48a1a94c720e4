#include "sqlite/sqlite_workspace_factory.h"

#include <memory>
#include <utility>

#include "com/interface_ptr.h"
#include "com/out_of_memory_guard.h"
#include "wendle/hand_out.h"
#include "sqlite/sqlite_database.h"
#include "sqlite/sqlite_workspace.h"
#include "wendle/bstring.h"
#include "wendle/uid.h"
#include "wendle/variant.h"

namespace {

constexpr LONG kLocalGeodatabase = 1;

}  // namespace

HRESULT SqliteWorkspaceFactory::OpenPath(const std::u16string& path, IWorkspace** workspace) {
  std::unique_ptr<SqliteDatabase> database;
  const HRESULT hr = SqliteDatabase::Open(path, IID_IWorkspaceProviderFactory, &database);
  return FAILED(hr) ? hr : SqliteWorkspace::Open(std::move(database), this, IID_IWorkspaceProviderFactory, workspace);
}

HRESULT SqliteWorkspaceFactory::Open(IPropertyCollection* properties, LONG, IWorkspace** workspace) {
  if (!workspace) return E_POINTER;
  *workspace = nullptr;
  return GuardOutOfMemory(IID_IWorkspaceProviderFactory, [&] {
    Variant path;
    if (!properties || FAILED(properties->GetProperty(BString(u"DATABASE"), &path)) || path.vt != VT_BSTR)
      return ReportFailure(E_INVALIDARG, IID_IWorkspaceProviderFactory, u"the connection properties name no DATABASE");
    return OpenPath(WideTextOf(path.bstrVal), workspace);
  });
}

HRESULT SqliteWorkspaceFactory::OpenFromFile(BSTR path, LONG, IWorkspace** workspace) {
  if (!workspace) return E_POINTER;
  *workspace = nullptr;
  return GuardOutOfMemory(IID_IWorkspaceProviderFactory, [&] { return OpenPath(WideTextOf(path), workspace); });
}

HRESULT SqliteWorkspaceFactory::ClassID(IUID** classId) {
  if (!classId) return E_POINTER;
  *classId = nullptr;
  InterfacePtr<IUID> made;
  HRESULT hr = made.CreateInstance(CLSID_UID, nullptr, CLSCTX_INPROC_SERVER);
  if (SUCCEEDED(hr)) hr = made->SetGuid(CLSID_SqliteWorkspaceFactory, 0);
  if (FAILED(hr)) return ReportFailure(hr, IID_IWorkspaceProviderFactory, {});
  *classId = made.Detach();
  return S_OK;
}

HRESULT SqliteWorkspaceFactory::ReadConnectionProperties(BSTR path, IPropertyCollection** properties) {
  return GuardOutOfMemory(IID_IWorkspaceProviderFactory, [&] {
    const HRESULT hr =
        SqliteWorkspace::ConnectionPropertiesOf(SqliteDatabase::AbsolutePath(WideTextOf(path)), properties);
    return FAILED(hr) && hr != E_POINTER ? ReportFailure(hr, IID_IWorkspaceProviderFactory, {}) : hr;
  });
}

HRESULT SqliteWorkspaceFactory::Flag(SHORT, VARIANT* value) {
  if (!value) return E_POINTER;
  VariantInit(value);
  value->vt = VT_BOOL;
  value->boolVal = VARIANT_FALSE;
  return S_OK;
}

HRESULT SqliteWorkspaceFactory::WorkspaceType(LONG* type) { return HandOutValue(kLocalGeodatabase, type); }

HRESULT SqliteWorkspaceFactory::Create(BSTR folder, BSTR name, IPropertyCollection*, IWorkspaceName** workspaceName) {
  if (workspaceName) *workspaceName = nullptr;
  return GuardOutOfMemory(IID_IWorkspaceProviderFactory, [&] {
    const std::u16string file = WideTextOf(name);
    if (file.empty() || file.find(u'/') != std::u16string::npos)
      return ReportFailure(E_INVALIDARG, IID_IWorkspaceProviderFactory, u"not a file name: " + file);
    std::u16string path = WideTextOf(folder);
    if (!path.empty() && path.back() != u'/') path += u'/';
    std::unique_ptr<SqliteDatabase> database;
    return SqliteDatabase::Create(path + file, IID_IWorkspaceProviderFactory, &database);
  });
}
