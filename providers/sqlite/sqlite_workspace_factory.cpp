#include "sqlite/sqlite_workspace_factory.h"

#include <unistd.h>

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

// A value written in a connection string: quoted when it holds ";" or a quote, or has an outer space.
std::u16string ConnectionValue(std::u16string_view value) {
  const bool quoted = value.find_first_of(u";\"") != std::u16string_view::npos ||
                      (!value.empty() && (value.front() == u' ' || value.back() == u' '));
  if (!quoted) return std::u16string(value);
  std::u16string text = u"\"";
  for (char16_t unit : value) {
    text += unit;
    if (unit == u'"') text += u'"';
  }
  return text + u"\"";
}

// The (name, value) pairs of a connection string, or false when it is malformed.
bool ParseConnectionString(std::u16string_view text, std::vector<std::pair<std::u16string, std::u16string>>& pairs) {
  size_t at = 0;
  while (at < text.size()) {
    const size_t equals = text.find(u'=', at);
    const size_t end = text.find(u';', at);
    if (end != std::u16string_view::npos && (equals == std::u16string_view::npos || end < equals)) {
      if (end != at) return false;  // a part without "="; empty parts (";;") are skipped
      ++at;
      continue;
    }
    if (equals == std::u16string_view::npos || equals == at) return false;
    std::u16string name(text.substr(at, equals - at));
    std::u16string value;
    at = equals + 1;
    if (at < text.size() && text[at] == u'"') {
      for (++at;; ++at) {
        if (at >= text.size()) return false;
        if (text[at] == u'"') {
          if (at + 1 < text.size() && text[at + 1] == u'"') {
            value += u'"';
            ++at;
            continue;
          }
          ++at;
          break;
        }
        value += text[at];
      }
      if (at < text.size() && text[at] != u';') return false;
    } else {
      const size_t stop = std::min(text.find(u';', at), text.size());
      value = std::u16string(text.substr(at, stop - at));
      at = stop;
    }
    if (at < text.size()) ++at;
    pairs.emplace_back(std::move(name), std::move(value));
  }
  return true;
}

// The workspaces open on the calling thread (see the header): made by the thread's first open and
// held until the thread ends; each listed workspace holds it too, so it outlives the thread while one
// of them does. `process` tells a forked child, which inherits the parent's list but must not use
// the parent's connections, to start a list of its own.
struct OpenWorkspacesOfThread {
  pid_t process = 0;
  InterfacePtr<IWorkspaceCache> cache;
};
thread_local OpenWorkspacesOfThread openWorkspacesOfThread;

// The calling thread's cache of open workspaces into *cache (not a new reference): S_OK; the failure
// of making it.
HRESULT ThreadWorkspaceCache(IWorkspaceCache** cache) {
  OpenWorkspacesOfThread& open = openWorkspacesOfThread;
  const pid_t process = ::getpid();
  if (!open.cache || open.process != process) {
    InterfacePtr<IWorkspaceCache> made;
    const HRESULT hr = made.CreateInstance(CLSID_WorkspaceCache, nullptr, CLSCTX_INPROC_SERVER);
    if (FAILED(hr)) return hr;
    // In a forked child this releases the child's copy of the parent's cache: only that copy's count
    // changes, and the parent's workspaces are never reached.
    open.cache = std::move(made);
    open.process = process;
  }
  *cache = open.cache.Get();
  return S_OK;
}

}  // namespace

HRESULT SqliteWorkspaceFactory::OpenPath(const std::u16string& path, bool shared, IWorkspace** workspace) {
  const std::u16string absolutePath = SqliteDatabase::AbsolutePath(path);
  IWorkspaceCache* openWorkspaces = nullptr;
  if (shared) {
    HRESULT hr = ThreadWorkspaceCache(&openWorkspaces);
    // The key is matched by each listed workspace (IWorkspaceConnection::MatchesKey), which compares
    // canonical paths: every spelling of the file finds it.
    if (SUCCEEDED(hr)) hr = openWorkspaces->Find(Variant(std::u16string_view(absolutePath)), workspace);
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
    return FAILED(hr) && hr != E_POINTER ? ReportFailure(hr, IID_IWorkspaceProviderFactory, {}) : hr;
  });
}

HRESULT SqliteWorkspaceFactory::Flag(SHORT, VARIANT* value) { return HandOutFactoryFlag(value); }

HRESULT SqliteWorkspaceFactory::WorkspaceType(LONG* type) { return HandOutValue(kLocalGeodatabase, type); }

namespace {

// Whether the creation properties ask for a file without system tables: a property
// "SYSTEM_TABLES" whose value reads as false ("FALSE", "0", 0, VARIANT_FALSE).
bool WithoutSystemTables(IPropertyCollection* properties) {
  if (!properties) return false;
  Variant value;
  if (FAILED(properties->GetProperty(BString(u"SYSTEM_TABLES"), &value)) || value.vt == VT_EMPTY) {
    SetErrorInfo(0, nullptr);
    return false;
  }
  Variant asBool;
  if (value.vt == VT_BSTR && std::u16string_view(value.bstrVal, SysStringLen(value.bstrVal)) == u"FALSE") return true;
  return SUCCEEDED(VariantChangeType(&asBool, &value, 0, VT_BOOL)) && asBool.boolVal == VARIANT_FALSE;
}

}  // namespace

HRESULT SqliteWorkspaceFactory::Create(BSTR folder, BSTR name, IPropertyCollection* properties,
                                       IWorkspaceName** workspaceName) {
  if (workspaceName) *workspaceName = nullptr;
  return GuardOutOfMemory(IID_IWorkspaceProviderFactory, [&] {
    const std::u16string file = WideTextOf(name);
    if (file.empty() || file.find(u'/') != std::u16string::npos)
      return ReportFailure(E_INVALIDARG, IID_IWorkspaceProviderFactory, u"not a file name: " + file);
    std::u16string path = WideTextOf(folder);
    if (!path.empty() && path.back() != u'/') path += u'/';
    std::unique_ptr<SqliteDatabase> database;
    SystemTableLayout layout;
    layout.systemTables = !WithoutSystemTables(properties);
    return SqliteDatabase::Create(path + file, layout, IID_IWorkspaceProviderFactory, &database);
  });
}

HRESULT SqliteWorkspaceFactory::ToConnectionString(IPropertyCollection* properties, BSTR* text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  return GuardOutOfMemory(IID_IWorkspaceFactoryConnectionString, [&] {
    std::u16string written;
    Variant names, values;
    if (properties) {
      HRESULT hr = properties->GetAllProperties(&names, &values);
      if (FAILED(hr)) return ReportFailure(hr, IID_IWorkspaceFactoryConnectionString, {});
    }
    LONG upper = -1;
    if (names.vt == (VT_ARRAY | VT_BSTR)) SafeArrayGetUBound(names.parray, 1, &upper);
    for (LONG index = 0; index <= upper; ++index) {
      BSTR* name = nullptr;
      VARIANT* value = nullptr;
      SafeArrayPtrOfIndex(names.parray, &index, reinterpret_cast<void**>(&name));
      SafeArrayPtrOfIndex(values.parray, &index, reinterpret_cast<void**>(&value));
      const std::u16string nameText = WideTextOf(*name);
      if (value->vt != VT_BSTR || nameText.empty() || nameText.find_first_of(u"=;") != std::u16string::npos)
        return ReportFailure(E_INVALIDARG, IID_IWorkspaceFactoryConnectionString,
                             u"the property cannot be written in a connection string: " + nameText);
      written += (index ? u";" : u"") + nameText + u"=" + ConnectionValue(WideTextOf(value->bstrVal));
    }
    return HandOutText(written, text);
  });
}

HRESULT SqliteWorkspaceFactory::FromConnectionString(BSTR text, IPropertyCollection** properties) {
  if (!properties) return E_POINTER;
  *properties = nullptr;
  return GuardOutOfMemory(IID_IWorkspaceFactoryConnectionString, [&] {
    std::vector<std::pair<std::u16string, std::u16string>> pairs;
    if (!ParseConnectionString(WideTextOf(text), pairs))
      return ReportFailure(E_INVALIDARG, IID_IWorkspaceFactoryConnectionString,
                           u"not a connection string: " + WideTextOf(text));
    InterfacePtr<IPropertyCollection> made;
    HRESULT hr = made.CreateInstance(CLSID_PropertySet, nullptr, CLSCTX_INPROC_SERVER);
    for (const auto& [name, value] : pairs)
      if (SUCCEEDED(hr)) hr = made->SetProperty(BString(name.c_str()), Variant(value.c_str()));
    if (FAILED(hr)) return ReportFailure(hr, IID_IWorkspaceFactoryConnectionString, {});
    *properties = made.Detach();
    return S_OK;
  });
}
