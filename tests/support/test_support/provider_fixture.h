// One suite, two databases: the GoogleTest fixture parameterised over the workspace providers. Each
// test gets a new geodatabase of the provider it runs for, made and opened through that provider's
// workspace factory by its connection properties: on SQLite a file in a temporary folder, on
// PostgreSQL a database of its own on the test server (test_support/pg_server.h), a copy of one the
// factory made for the program. What the providers answer differently is said once, in
// ProviderTraits. A suite instantiates itself over both with KESTRUM_FOR_EACH_PROVIDER(Suite). The fixture's helpers reopen the workspace, count system
// records, tell whether a table opens and make a feature dataset through either provider. The program links kes_sqlite, kes_postgres, libpq and GoogleTest.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "interfaces/workspace.h"
#include "ole/bstr.h"
#include "ole/error_info.h"
#include "postgres/pg_workspace.h"
#include "postgres/pg_workspace_factory.h"
#include "sqlite/sqlite_workspace.h"
#include "sqlite/sqlite_workspace_factory.h"
#include "system/text.h"
#include "test_support/geodatabase.h"
#include "test_support/pg_server.h"
#include "test_support/sqlite_fixture.h"
#include "test_support/temp_folder.h"
#include "wendle/bstring.h"
#include "wendle/variant.h"

namespace test_support {

enum class Provider { kSqlite, kPostgres };

// What the providers answer differently.
struct ProviderTraits {
  CLSID factory;
  const char16_t* progId;
  LONG workspaceType;  // 1 a local geodatabase in a file, 2 a database on a server
  bool textsHoldNul;   // a text keeps an embedded NUL (PostgreSQL's text holds none: refused)
  // A field name beyond 63 bytes of UTF-8 or starting with kes_ is kept (SQLite) or refused
  // (PostgreSQL keeps no longer name, and kes_ starts the provider's own columns).
  bool keepsLongNames;
  // A write the database refuses inside a transaction (an edit operation's too) leaves the rest of
  // the transaction usable (SQLite rolls back the statement alone) or only to be rolled back
  // (PostgreSQL refuses every later statement of it).
  bool failedWriteSpoilsTransaction;
  // A schema lock list holds the workspace's own holds only (SQLite: other connections' locks are
  // file locks, which tell no holder) or also one entry per other session holding the name
  // (PostgreSQL: from the server's lock table).
  bool listsOtherSessionsLocks;
  // A workspace of a multi-user server (PostgreSQL: IMultiUserWorkspace, IConnectedDatabaseMarker,
  // datasets changed by their owners only, no unique attribute index made) or of a file (SQLite).
  bool multiUser;
};
inline ProviderTraits TraitsOf(Provider provider) {
  return provider == Provider::kSqlite
             ? ProviderTraits{CLSID_SqliteWorkspaceFactory, u"Kestrum.SqliteWorkspaceFactory", 1, true, true, false,
                              false, false}
             : ProviderTraits{CLSID_PgWorkspaceFactory, u"Kestrum.PostgresWorkspaceFactory", 2, false, false, true,
                              true, true};
}

class ProviderTest : public ::testing::TestWithParam<Provider> {
 protected:
  void SetUp() override {
    SetErrorInfo(0, nullptr);
    traits_ = TraitsOf(GetParam());
    ASSERT_EQ(factory_.CreateInstance(traits_.factory, nullptr, CLSCTX_INPROC_SERVER), S_OK);
    ASSERT_EQ(properties_.CreateInstance(CLSID_PropertySet, nullptr, CLSCTX_INPROC_SERVER), S_OK);
    if (GetParam() == Provider::kSqlite) {
      ASSERT_EQ(factory_->Create(BString(Utf8ToUtf16(folder_.path()).c_str()), BString(u"test.geodatabase"), nullptr,
                                 nullptr),
                S_OK);
      Set(u"DATABASE", folder_.path() + "/test.geodatabase");
    } else {
      const PgServer server = PgServer::FromEnvironment();
      ASSERT_TRUE(server.Available());
      Set(u"HOST", server.host);
      Set(u"PORT", server.port);
      Set(u"USER", server.user);
      ASSERT_EQ(PgTemplateGeodatabase(), S_OK) << Utf16ToUtf8(sqlite_test::PendingError());
      scratch_.emplace(ScratchPgDatabase::Make::kDatabase, PgTemplateName());
      Set(u"DATABASE", scratch_->name());
    }
    ASSERT_EQ(factory_->Open(properties_.Get(), 0, workspace_.Reset()), S_OK);
  }

  // The geodatabase each PostgreSQL test's own is a copy of: made once per program through the
  // factory's Create (by the first test to need it; the factory's own tests call Create themselves)
  // and never opened, so nothing a test does reaches another. A copy costs a fraction of making the
  // system tables anew. S_OK, or Create's failure for every test.
  HRESULT PgTemplateGeodatabase() {
    static const HRESULT made =
        factory_->Create(nullptr, BString(Utf8ToUtf16(PgTemplateName()).c_str()), properties_.Get(), nullptr);
    return made;
  }
  static const std::string& PgTemplateName() {
    static const ScratchPgDatabase geodatabase(ScratchPgDatabase::Make::kNameOnly);  // dropped at exit
    return geodatabase.name();
  }

  // Another workspace on the test's geodatabase with a connection of its own, as another program
  // would have it: the SQLite factory's separate open of the file, a second PostgreSQL connection.
  // Empty, with a test failure, when it does not open.
  InterfacePtr<IWorkspace> SecondWorkspace() {
    InterfacePtr<IWorkspace> second;
    const HRESULT hr =
        GetParam() == Provider::kSqlite
            ? OpenSeparateWorkspace(Utf8ToUtf16(folder_.path() + "/test.geodatabase"), second.Reset())
            : factory_->Open(properties_.Get(), 0, second.Reset());
    EXPECT_EQ(hr, S_OK) << "the second workspace";
    return second;
  }

  // A new feature dataset `name` of `workspace` with `reference` (may be null), opened into *made
  // when it is not null: each provider's own CreateFeatureDataset, which no interface carries.
  HRESULT CreateFeatureDataset(IWorkspace* workspace, const char16_t* name, ISpatialReference* reference,
                               InterfacePtr<IFeatureDataset>* made) {
    IFeatureDataset** out = made ? made->Reset() : nullptr;
    return GetParam() == Provider::kSqlite
               ? dynamic_cast<SqliteWorkspace&>(*workspace).CreateFeatureDataset(BString(name), reference, out)
               : dynamic_cast<PgWorkspace&>(*workspace).CreateFeatureDataset(BString(name), reference, out);
  }

  static InterfacePtr<IWorkspaceTableAccess> Tables(const InterfacePtr<IWorkspace>& workspace) {
    return sqlite_test::As<IWorkspaceTableAccess>(workspace);
  }

  // A workspace with a connection of its own, which reads everything from the database anew.
  InterfacePtr<IWorkspace> Reopened() { return SecondWorkspace(); }

  // The number of rows of the system table `table` that `where` selects (-1 when it cannot be read).
  LONG RecordCount(const char16_t* table, const std::u16string& where) {
    InterfacePtr<IRowTable> system;
    EXPECT_EQ(Tables(workspace_)->OpenTable(BString(table), system.Reset()), S_OK);
    LONG count = -1;
    if (system) {
      EXPECT_EQ(system->RowCount(sqlite_test::Filter(where.c_str()).Get(), &count), S_OK)
          << Utf16ToUtf8(sqlite_test::PendingError());
    }
    return count;
  }

  // Whether the workspace opens a table `name` (its failure's report dropped).
  bool TableExists(const char16_t* name) {
    InterfacePtr<IRowTable> table;
    const HRESULT hr = Tables(workspace_)->OpenTable(BString(name), table.Reset());
    SetErrorInfo(0, nullptr);
    return SUCCEEDED(hr);
  }

  // The names of the datasets of `type` the workspace lists, sorted; each must answer `answers`.
  std::vector<std::u16string> DatasetNames(LONG type, REFIID answers = IID_IDataset) {
    InterfacePtr<IEnumDataset> datasets;
    EXPECT_EQ(workspace_->DatasetsOfType(type, datasets.Reset()), S_OK) << Utf16ToUtf8(sqlite_test::PendingError());
    std::vector<std::u16string> names;
    InterfacePtr<IDataset> dataset;
    while (datasets && datasets->Next(dataset.Reset()) == S_OK && dataset) {
      BSTR name = nullptr;
      EXPECT_EQ(dataset->Name(&name), S_OK);
      names.push_back(sqlite_test::Take(name));
      InterfacePtr<IUnknown> face;
      EXPECT_EQ(dataset->QueryInterface(answers, reinterpret_cast<void**>(face.Reset())), S_OK)
          << Utf16ToUtf8(names.back());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  void Set(const char16_t* name, const std::string& value) {
    properties_->SetProperty(BString(name), Variant(Utf8ToUtf16(value).c_str()));
  }

  TempFolder folder_;
  std::optional<ScratchPgDatabase> scratch_;
  ProviderTraits traits_{};
  InterfacePtr<IWorkspaceProviderFactory> factory_;
  InterfacePtr<IPropertyCollection> properties_;  // open the test's geodatabase
  InterfacePtr<IWorkspace> workspace_;
};

inline std::string ProviderName(const ::testing::TestParamInfo<Provider>& info) {
  return info.param == Provider::kSqlite ? "Sqlite" : "Postgres";
}

}  // namespace test_support

#define KESTRUM_FOR_EACH_PROVIDER(Suite)                                                                        \
  INSTANTIATE_TEST_SUITE_P(Providers, Suite,                                                                    \
                           ::testing::Values(test_support::Provider::kSqlite, test_support::Provider::kPostgres), \
                           test_support::ProviderName)
