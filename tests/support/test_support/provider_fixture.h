// One suite, two databases: the GoogleTest fixture parameterised over the workspace providers. Each
// test gets a new geodatabase of the provider it runs for, made and opened through that provider's
// workspace factory by its connection properties: on SQLite a file in a temporary folder, on
// PostgreSQL a database of its own on the test server (test_support/pg_server.h), a copy of one the
// factory made for the program. What the providers answer differently is said once, in
// ProviderTraits. A suite instantiates itself over both with KESTRUM_FOR_EACH_PROVIDER(Suite). The
// fixture's helpers reopen the workspace, count system records, tell whether a table opens, make a
// feature dataset through either provider and run steps in another process. The program links
// kes_sqlite, kes_postgres, libpq and GoogleTest.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <functional>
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
  // datasets changed by their owners only, no unique attribute index made, a topology's tables given
  // grids fitted to the domain, a network repaired without an edit session under an exclusive lock)
  // or of a file (SQLite).
  bool multiUser;
};
inline ProviderTraits TraitsOf(Provider provider) {
  return provider == Provider::kSqlite
             ? ProviderTraits{CLSID_SqliteWorkspaceFactory, u"Kestrum.SqliteWorkspaceFactory", 1, true, true, false,
                              false, false}
             : ProviderTraits{CLSID_PgWorkspaceFactory, u"Kestrum.PostgresWorkspaceFactory", 2, false, false, true,
                              true, true};
}

// A call of a test's table of cases, by the name its trace shows.
struct NamedCall {
  const char* name;
  std::function<HRESULT()> call;
};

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
    EXPECT_EQ(OpenSecondWorkspace(second.Reset()), S_OK) << "the second workspace";
    return second;
  }
  // The open of SecondWorkspace into *second: its answer.
  HRESULT OpenSecondWorkspace(IWorkspace** second) {
    return GetParam() == Provider::kSqlite
               ? OpenSeparateWorkspace(Utf8ToUtf16(folder_.path() + "/test.geodatabase"), second)
               : dynamic_cast<PgWorkspaceFactory&>(*factory_.Get()).OpenSeparately(properties_.Get(), second);
  }

  // The text `steps` answers for a workspace of their own (SecondWorkspace) in a child process, as
  // another program on the geodatabase would work; the child ends without cleaning up, as a crashed
  // program would. Empty, with a test failure, when the child does not end well.
  std::string InAnotherProcess(const std::function<std::string(IWorkspace*)>& steps) {
    int channel[2];
    if (pipe(channel) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
      close(channel[0]);
      const InterfacePtr<IWorkspace> own = SecondWorkspace();
      const std::string answer = own ? steps(own.Get()) : std::string();
      const ssize_t written = write(channel[1], answer.data(), answer.size());
      _exit(own && written == ssize_t(answer.size()) ? 0 : 1);
    }
    close(channel[1]);
    std::string answer;
    char buffer[512];
    for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, size_t(got));
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process";
    return answer;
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

  // Runs `call`, which the database refuses part way: a test failure when it succeeds or reports
  // nothing. With `own`, inside a transaction of the workspace in which `own` wrote first, then
  // committed: the commit goes through where the database undid the refused call alone (SQLite);
  // where a refused statement spoils the transaction (PostgreSQL) it fails, and is aborted, unless
  // the provider ran that statement in a savepoint of its own. Whether `own`'s write committed.
  bool RunRefused(const std::function<HRESULT()>& call, const std::function<void()>& own = nullptr) {
    auto transactions = sqlite_test::As<IWorkspaceTransactions>(workspace_);
    if (own) {
      EXPECT_EQ(transactions->StartTransaction(), S_OK);
      own();
    }
    EXPECT_TRUE(FAILED(call()));
    EXPECT_FALSE(sqlite_test::PendingError().empty());
    if (!own) return false;
    const bool committed = SUCCEEDED(transactions->CommitTransaction());
    if (!traits_.failedWriteSpoilsTransaction) {
      EXPECT_TRUE(committed) << Utf16ToUtf8(sqlite_test::PendingError());
    }
    VARIANT_BOOL open = VARIANT_FALSE;
    if (SUCCEEDED(transactions->IsInTransaction(&open)) && open) {
      EXPECT_EQ(transactions->AbortTransaction(), S_OK);
    }
    SetErrorInfo(0, nullptr);
    return committed;
  }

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

  // Runs statements on the test's geodatabase past the provider, as another program would:
  // `sqlite` through a plain SQLite connection to the file, `postgres` through a libpq connection
  // to the test's database (several statements each, PostgreSQL's names in lower case). A test
  // failure when they fail.
  void RunPastTheProvider(const std::string& sqlite, const std::string& postgres) {
    if (GetParam() == Provider::kSqlite) {
      sqlite_test::PlainConnection plain(Utf8ToUtf16(folder_.path() + "/test.geodatabase"));
      for (const std::string& rows : plain.Rows(sqlite)) ADD_FAILURE() << rows;
      return;
    }
    PgServer server = scratch_->server();
    server.database = scratch_->name();
    EXPECT_TRUE(server.Run(postgres));
  }

  // The first column of the rows `sqlite` or `postgres` selects on the test's geodatabase, read past
  // the provider as RunPastTheProvider runs statements.
  std::vector<std::string> RowsPastTheProvider(const std::string& sqlite, const std::string& postgres) {
    if (GetParam() == Provider::kSqlite)
      return sqlite_test::PlainConnection(Utf8ToUtf16(folder_.path() + "/test.geodatabase")).Rows(sqlite);
    return FirstColumn(scratch_->server().Connect(scratch_->name()).get(), postgres);
  }

  // The names of the tables the test's geodatabase holds that start with `prefix` (letter case
  // ignored), as the database keeps them (PostgreSQL: folded to lower case, in the connected role's
  // schema), sorted: read past the provider, as another program would.
  std::vector<std::string> StoredTablesStartingWith(std::string prefix) {
    std::vector<std::string> names;
    if (GetParam() == Provider::kSqlite) {
      names = sqlite_test::PlainConnection(Utf8ToUtf16(folder_.path() + "/test.geodatabase"))
                  .Rows("SELECT name FROM sqlite_master WHERE type = 'table'");
    } else {
      const auto connection = scratch_->server().Connect(scratch_->name());
      names = FirstColumn(connection.get(),
                          "SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                          "WHERE n.nspname = current_schema() AND c.relkind = 'r'");
    }
    const auto lower = [](std::string text) {
      std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
      return text;
    };
    prefix = lower(prefix);
    std::erase_if(names, [&](const std::string& name) { return lower(name).rfind(prefix, 0) != 0; });
    std::sort(names.begin(), names.end());
    return names;
  }

  // The number of connections the server holds to the test's database (0 on SQLite, which has no
  // server): a program's connection ends on the server a moment after the program.
  int ServerConnections() {
    if (GetParam() == Provider::kSqlite) return 0;
    const auto connection = scratch_->server().Connect(scratch_->name());
    const std::vector<std::string> count = FirstColumn(
        connection.get(), "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database()");
    return count.empty() ? -1 : std::stoi(count[0]);
  }

  // The names of the datasets of `type` the workspace (or `workspace`) lists, sorted; each must
  // answer `answers`.
  std::vector<std::u16string> DatasetNames(LONG type, REFIID answers = IID_IDataset) {
    return DatasetNamesOf(workspace_, type, answers);
  }
  static std::vector<std::u16string> DatasetNamesOf(const InterfacePtr<IWorkspace>& workspace, LONG type,
                                                    REFIID answers = IID_IDataset) {
    InterfacePtr<IEnumDataset> datasets;
    EXPECT_EQ(workspace->DatasetsOfType(type, datasets.Reset()), S_OK) << Utf16ToUtf8(sqlite_test::PendingError());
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
