#include "postgres/pg_workspace_factory.h"

#include <memory>
#include <string>

#include "com/class_ids.h"
#include "com/out_of_memory_guard.h"
#include "common/sql_quoting.h"
#include "common/workspace_factory_parts.h"
#include "dictionary/dictionary_constants.h"
#include "ole/error_info.h"
#include "postgres/pg_connection.h"
#include "postgres/pg_feature_dataset.h"
#include "postgres/pg_functions.h"
#include "postgres/pg_sql_translator.h"
#include "postgres/pg_system_tables.h"
#include "postgres/pg_table_catalog.h"
#include "postgres/pg_workspace.h"
#include "system/text.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"
#include "wendle/variant.h"

namespace {

thread_local OpenWorkspacesOfThread openWorkspacesOfThread;  // see the header

// The connection properties, PASSWORD last (never kept); CONNECT_TIMEOUT in seconds.
constexpr const char16_t* kConnectionNames[] = {u"HOST", u"PORT", u"DATABASE", u"USER", u"CONNECT_TIMEOUT", u"PASSWORD"};

// The property `name` of `properties` as UTF-8 into *value (empty when absent). S_OK; E_INVALIDARG
// when it is present but neither text nor a number, or a text holding NUL, which libpq would cut
// there (reaching another server, database or role), or an unpaired surrogate, which UTF-8 cannot
// carry.
HRESULT ReadProperty(IPropertyCollection* properties, const char16_t* name, std::string* value) {
  value->clear();
  Variant read;
  if (FAILED(properties->GetProperty(BString(name), &read)) || read.vt == VT_EMPTY) {
    SetErrorInfo(0, nullptr);
    return S_OK;
  }
  Variant text;
  if (read.vt != VT_BSTR && (read.vt == VT_DISPATCH || read.vt == VT_UNKNOWN ||
                             FAILED(VariantChangeType(&text, &read, 0, VT_BSTR))))
    return E_INVALIDARG;
  const std::u16string held = WideTextOf(read.vt == VT_BSTR ? read.bstrVal : text.bstrVal);
  if (held.find(u'\0') != std::u16string::npos || !Utf16ToUtf8Strict(held, value)) return E_INVALIDARG;
  return S_OK;
}

// The connection settings the properties give (null properties: libpq's defaults), and a copy of
// the properties without the password into *kept (may be null). S_OK; E_INVALIDARG (reported).
HRESULT SettingsOf(IPropertyCollection* properties, PgConnectionSettings* settings, IPropertyCollection** kept) {
  if (!properties) return S_OK;
  std::string* fields[] = {&settings->host,     &settings->port,           &settings->database,
                           &settings->user,     &settings->connectTimeout, &settings->password};
  for (size_t i = 0; i < std::size(kConnectionNames); ++i)
    if (FAILED(ReadProperty(properties, kConnectionNames[i], fields[i])))
      return ReportFailure(E_INVALIDARG, IID_IWorkspaceProviderFactory,
                           std::u16string(u"the connection property is neither text nor a number, or holds NUL: ") +
                               kConnectionNames[i]);
  if (!kept) return S_OK;
  InterfacePtr<IPropertyCollection> copy;
  HRESULT hr = copy.CreateInstance(CLSID_PropertySet, nullptr, CLSCTX_INPROC_SERVER);
  for (size_t i = 0; i + 1 < std::size(kConnectionNames) && SUCCEEDED(hr); ++i)  // all but PASSWORD
    if (!fields[i]->empty())
      hr = copy->SetProperty(BString(kConnectionNames[i]), Variant(Utf8ToUtf16(*fields[i]).c_str()));
  if (FAILED(hr)) return ReportFailure(hr, IID_IWorkspaceProviderFactory, {});
  *kept = copy.Detach();
  return S_OK;
}

// The role `connection` is made as, kept as the USER property when `kept` names none (libpq's
// environment or defaults chose it): what the library reads as the connected user (a new domain's
// owner, a domain's or class's owner checks) is then the role. S_OK; the failure, reported.
HRESULT NameConnectedRole(IPropertyCollection* kept, const PgConnection& connection) {
  Variant user;
  if (SUCCEEDED(kept->GetProperty(kUserProperty, &user)) && user.vt == VT_BSTR && SysStringLen(user.bstrVal))
    return S_OK;
  const HRESULT hr = kept->SetProperty(kUserProperty, Variant(connection.User().c_str()));
  return FAILED(hr) ? ReportFailure(hr, IID_IWorkspaceProviderFactory, {}) : S_OK;
}

// Sets the new database up: the connected role's own schema, which PostgreSQL's default search path
// ("$user", public) reaches first, so that the owner part of every qualified name is the connected
// user; in it the functions the translated SQL calls, the system tables, the release row and the
// provider's catalog; all or nothing.
HRESULT SetUp(const PgConnectionSettings& settings) {
  std::unique_ptr<PgConnection> connection;
  HRESULT hr = PgConnection::Connect(settings, IID_IWorkspaceProviderFactory, &connection);
  if (FAILED(hr)) return hr;
  PgSavepoint transaction(*connection);
  if (FAILED(hr = transaction.Begin(IID_IWorkspaceProviderFactory))) return hr;
  if (FAILED(hr = connection->Execute(u"CREATE SCHEMA IF NOT EXISTS AUTHORIZATION CURRENT_USER",
                                      IID_IWorkspaceProviderFactory)))
    return hr;
  hr = InstallPgFunctions([&](std::string_view statement) {
    return connection->Execute(Utf8ToUtf16(statement), IID_IWorkspaceProviderFactory);
  });
  if (FAILED(hr)) return hr;
  if (FAILED(hr = PgSystemTables::Create(*connection, SystemTableLayout(), IID_IWorkspaceProviderFactory))) return hr;
  if (FAILED(hr = PgTableCatalog::CreateCatalog(*connection, IID_IWorkspaceProviderFactory))) return hr;
  if (FAILED(hr = PgFeatureDataset::CreateCatalog(*connection, IID_IWorkspaceProviderFactory))) return hr;
  return transaction.Release(IID_IWorkspaceProviderFactory);
}

}  // namespace

HRESULT PgWorkspaceFactory::Open(IPropertyCollection* properties, LONG, IWorkspace** workspace) {
  if (!workspace) return E_POINTER;
  *workspace = nullptr;
  return GuardOutOfMemory(IID_IWorkspaceProviderFactory, [&] { return OpenWith(properties, true, workspace); });
}

HRESULT PgWorkspaceFactory::OpenSeparately(IPropertyCollection* properties, IWorkspace** workspace) {
  if (!workspace) return E_POINTER;
  *workspace = nullptr;
  return GuardOutOfMemory(IID_IWorkspaceProviderFactory, [&] { return OpenWith(properties, false, workspace); });
}

HRESULT PgWorkspaceFactory::OpenWith(IPropertyCollection* properties, bool shared, IWorkspace** workspace) {
  PgConnectionSettings settings;
  InterfacePtr<IPropertyCollection> kept;
  HRESULT hr = SettingsOf(properties, &settings, kept.Reset());
  if (FAILED(hr)) return hr;
  if (settings.database.empty())
    return ReportFailure(E_INVALIDARG, IID_IWorkspaceProviderFactory, u"the connection properties name no DATABASE");
  IWorkspaceCache* openWorkspaces = nullptr;
  if (shared) {
    // Each listed workspace matches the key against its own connection's (IWorkspaceConnection). A
    // password given is checked by the server: such an open connects anew (and is listed in turn),
    // so a wrong one never reaches a workspace another open logged in.
    hr = openWorkspacesOfThread.Cache(&openWorkspaces);
    if (SUCCEEDED(hr) && settings.password.empty())
      hr = openWorkspaces->Find(Variant(PgConnection::KeyOf(settings).c_str()), workspace);
    if (FAILED(hr)) return ReportFailure(hr, IID_IWorkspaceProviderFactory, {});
    if (hr == S_OK && *workspace) return S_OK;
  }
  std::unique_ptr<PgConnection> connection;
  if (FAILED(hr = PgConnection::Connect(settings, IID_IWorkspaceProviderFactory, &connection))) return hr;
  std::u16string dictionary;
  if (FAILED(hr = PgSystemTables::Locate(*connection, IID_IWorkspaceProviderFactory, &dictionary))) return hr;
  if (hr == S_FALSE)
    return ReportFailure(kWorkspaceWrongType, IID_IWorkspaceProviderFactory,
                         u"the database holds no geodatabase: " + connection->Database());
  if (FAILED(hr = connection->ReachDictionarySchema(dictionary, IID_IWorkspaceProviderFactory))) return hr;
  if (kept && FAILED(hr = NameConnectedRole(kept.Get(), *connection))) return hr;
  return PgWorkspace::Open(std::move(connection), kept.Get(), this, openWorkspaces, IID_IWorkspaceProviderFactory,
                           workspace);
}

HRESULT PgWorkspaceFactory::OpenFromFile(BSTR, LONG, IWorkspace** workspace) {
  if (workspace) *workspace = nullptr;
  return ReportFailure(E_NOTIMPL, IID_IWorkspaceProviderFactory, u"a server geodatabase has no file");
}

HRESULT PgWorkspaceFactory::ClassID(IUID** classId) {
  return HandOutFactoryClassId(CLSID_PgWorkspaceFactory, classId);
}

HRESULT PgWorkspaceFactory::ReadConnectionProperties(BSTR, IPropertyCollection** properties) {
  if (properties) *properties = nullptr;
  return ReportFailure(E_NOTIMPL, IID_IWorkspaceProviderFactory, u"a server geodatabase has no file");
}

HRESULT PgWorkspaceFactory::Flag(SHORT, VARIANT* value) { return HandOutFactoryFlag(value); }

HRESULT PgWorkspaceFactory::WorkspaceType(LONG* type) { return HandOutValue(kRemoteDatabaseWorkspace, type); }

HRESULT PgWorkspaceFactory::Create(BSTR folder, BSTR name, IPropertyCollection* properties,
                                   IWorkspaceName** workspaceName) {
  if (workspaceName) *workspaceName = nullptr;
  return GuardOutOfMemory(IID_IWorkspaceProviderFactory, [&] {
    const std::u16string database = WideTextOf(name);
    if (!IsKeptPgName(database))
      return ReportFailure(E_INVALIDARG, IID_IWorkspaceProviderFactory, u"not a database name: " + database);
    PgConnectionSettings settings;
    HRESULT hr = SettingsOf(properties, &settings, nullptr);
    if (FAILED(hr)) return hr;
    const std::u16string host = WideTextOf(folder);
    if (host.find(u'\0') != std::u16string::npos)
      return ReportFailure(E_INVALIDARG, IID_IWorkspaceProviderFactory, u"the server's name holds NUL");
    if (settings.host.empty()) settings.host = Utf16ToUtf8(host);
    std::unique_ptr<PgConnection> server;
    if (FAILED(hr = PgConnection::Connect(settings, IID_IWorkspaceProviderFactory, &server))) return hr;
    if (FAILED(hr = server->Execute(u"CREATE DATABASE " + QuoteIdentifier(database), IID_IWorkspaceProviderFactory)))
      return hr;
    PgConnectionSettings made = settings;
    made.database = Utf16ToUtf8(database);
    if (SUCCEEDED(hr = SetUp(made))) return S_OK;
    // The half-made database goes again; the set-up's report stays the one given. A plain DROP first:
    // it waits out an autovacuum worker, where WITH (FORCE) would have to end it, which a role that is
    // no superuser may not; FORCE then for a session the set-up left behind.
    InterfacePtr<IErrorInfo> report;
    GetErrorInfo(0, report.Reset());
    const std::u16string drop = u"DROP DATABASE IF EXISTS " + QuoteIdentifier(database);
    if (FAILED(server->Execute(drop, IID_IWorkspaceProviderFactory)))
      server->Execute(drop + u" WITH (FORCE)", IID_IWorkspaceProviderFactory);
    SetErrorInfo(0, report.Get());
    return hr;
  });
}

HRESULT PgWorkspaceFactory::ToConnectionString(IPropertyCollection* properties, BSTR* text) {
  return WriteConnectionString(properties, text);
}

HRESULT PgWorkspaceFactory::FromConnectionString(BSTR text, IPropertyCollection** properties) {
  return ReadConnectionString(text, properties);
}
