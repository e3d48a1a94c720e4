// The workspace factory: making a geodatabase in a new database with the system tables the SQLite
// provider makes, opening it, and keeping the password out of everything it hands out. What it
// answers as the SQLite provider's does is in tests/providers/contract.
#include "postgres/pg_workspace_factory.h"

#include <cctype>
#include <map>

#include "ole/safearray.h"
#include "postgres/pg_workspace.h"
#include "workspace/system_table_schema.h"
#include "test_support/pg_server.h"
#include "test_support/sqlite_fixture.h"

namespace {

using sqlite_test::As;
using sqlite_test::PendingError;
using sqlite_test::Take;
using test_support::ScratchPgDatabase;

using Columns = std::map<std::string, std::vector<std::string>>;  // table -> its columns in order

class PgWorkspaceFactoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch_.server().Available());
    ASSERT_EQ(factory_.CreateInstance(CLSID_PgWorkspaceFactory, nullptr, CLSCTX_INPROC_SERVER), S_OK);
  }
  // The connection properties of the test server, naming `database`.
  InterfacePtr<IPropertyCollection> Properties(const std::string& database, const char16_t* password = nullptr) {
    auto properties = sqlite_test::Create<IPropertyCollection>(CLSID_PropertySet);
    const auto& server = scratch_.server();
    properties->SetProperty(BString(u"HOST"), Variant(Utf8ToUtf16(server.host).c_str()));
    properties->SetProperty(BString(u"PORT"), Variant(LONG(std::stol(server.port))));
    properties->SetProperty(BString(u"USER"), Variant(Utf8ToUtf16(server.user).c_str()));
    properties->SetProperty(BString(u"DATABASE"), Variant(Utf8ToUtf16(database).c_str()));
    if (password) properties->SetProperty(BString(u"PASSWORD"), Variant(password));
    return properties;
  }
  HRESULT CreateScratch() {
    return factory_->Create(BString(u""), BString(Utf8ToUtf16(scratch_.name()).c_str()),
                            Properties(scratch_.server().database).Get(), nullptr);
  }
  // The GDB_ tables of the scratch database, made in the connected role's own schema, with their columns.
  Columns PgColumns() {
    auto connection = scratch_.server().Connect(scratch_.name());
    std::unique_ptr<PGresult, void (*)(PGresult*)> rows(
        PQexec(connection.get(),
               "SELECT table_name, column_name FROM information_schema.columns WHERE table_schema = current_user "
               "AND table_name LIKE 'gdb\\_%' ORDER BY table_name, ordinal_position"),
        PQclear);
    Columns columns;
    for (int row = 0; row < PQntuples(rows.get()); ++row)
      columns[PQgetvalue(rows.get(), row, 0)].push_back(PQgetvalue(rows.get(), row, 1));
    return columns;
  }

  ScratchPgDatabase scratch_{ScratchPgDatabase::Make::kNameOnly};
  InterfacePtr<IWorkspaceProviderFactory> factory_;
};

// The GDB_ tables of a new SQLite geodatabase with their columns, compared ignoring case.
Columns SqliteColumns() {
  TempFolder folder;
  EXPECT_EQ(test_support::CreateGeodatabase(test_support::NewSqliteFactory().Get(), folder.path(), "g.gdb"), S_OK);
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2((folder.path() + "/g.gdb").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT m.name, p.name FROM sqlite_master m, pragma_table_info(m.name) p "
                     "WHERE m.type = 'table' AND m.name LIKE 'GDB\\_%' ESCAPE '\\' ORDER BY m.name, p.cid",
                     -1, &statement, nullptr);
  // Folded to lower case, as PostgreSQL's catalog holds the provider's names (the schema's are ASCII).
  const auto folded = [&](int column) {
    std::string name = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    return name;
  };
  Columns columns;
  while (sqlite3_step(statement) == SQLITE_ROW) columns[folded(0)].push_back(folded(1));
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return columns;
}

TEST_F(PgWorkspaceFactoryTest, AServerGeodatabaseHasNoFile) {
  InterfacePtr<IWorkspace> workspace;
  EXPECT_EQ(factory_->OpenFromFile(BString(u"/tmp/x"), 0, workspace.Reset()), E_NOTIMPL);
  EXPECT_FALSE(workspace);
  InterfacePtr<IPropertyCollection> properties;
  EXPECT_EQ(factory_->ReadConnectionProperties(BString(u"/tmp/x"), properties.Reset()), E_NOTIMPL);
  EXPECT_FALSE(properties);
}

TEST_F(PgWorkspaceFactoryTest, ANewGeodatabaseHasTheSystemTablesOfTheSqliteProvider) {
  ASSERT_EQ(CreateScratch(), S_OK) << Utf16ToUtf8(PendingError());
  const Columns expected = SqliteColumns();
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(PgColumns(), expected);
  auto connection = scratch_.server().Connect(scratch_.name());
  std::unique_ptr<PGresult, void (*)(PGresult*)> release(
      PQexec(connection.get(), "SELECT Major, Minor, Bugfix FROM GDB_Release"), PQclear);  // bare names find them
  ASSERT_EQ(PQntuples(release.get()), 1);
  EXPECT_EQ(std::to_string(kCurrentGeodatabaseRelease.major), PQgetvalue(release.get(), 0, 0));
  EXPECT_EQ(std::to_string(kCurrentGeodatabaseRelease.minor), PQgetvalue(release.get(), 0, 1));
}

TEST_F(PgWorkspaceFactoryTest, CreateRefusesWhatItCannotMakeAndChangesNothing) {
  ASSERT_EQ(CreateScratch(), S_OK);
  ASSERT_TRUE(scratch_.server().Run("CREATE TABLE \"" + scratch_.name() + "\" (n integer)"));  // in the run's database
  EXPECT_EQ(CreateScratch(), kWorkspaceExists);
  EXPECT_NE(PendingError().find(u"already exists"), std::u16string::npos);
  EXPECT_FALSE(PgColumns().empty());  // the existing geodatabase is untouched
  const std::u16string tooLong(64, u'a');
  EXPECT_EQ(factory_->Create(nullptr, BString(tooLong.c_str()), Properties(scratch_.server().database).Get(), nullptr),
            E_INVALIDARG);
  EXPECT_EQ(factory_->Create(nullptr, BString(u""), Properties(scratch_.server().database).Get(), nullptr),
            E_INVALIDARG);
  ASSERT_TRUE(scratch_.server().Run("DROP TABLE \"" + scratch_.name() + "\""));
}

TEST_F(PgWorkspaceFactoryTest, OpenHandsOutAServerWorkspaceWhosePropertiesHoldNoPassword) {
  ASSERT_EQ(CreateScratch(), S_OK);
  InterfacePtr<IWorkspace> workspace;
  ASSERT_EQ(factory_->Open(Properties(scratch_.name(), u"pw-Secret-2").Get(), 0, workspace.Reset()), S_OK)
      << Utf16ToUtf8(PendingError());
  LONG type = 0;
  EXPECT_EQ(workspace->WorkspaceType(&type), S_OK);
  EXPECT_EQ(type, kRemoteDatabaseWorkspace);
  BSTR text = nullptr;
  EXPECT_EQ(As<IDataset>(workspace)->Name(&text), S_OK);
  EXPECT_EQ(Take(text), Utf8ToUtf16(scratch_.name()));
  InterfacePtr<IPropertyCollection> properties;
  ASSERT_EQ(workspace->ConnectionProperties(properties.Reset()), S_OK);
  Variant names, values;
  ASSERT_EQ(properties->GetAllProperties(&names, &values), S_OK);
  LONG upper = -1;
  SafeArrayGetUBound(names.parray, 1, &upper);
  std::vector<std::u16string> held;
  for (LONG i = 0; i <= upper; ++i) {
    BSTR* name = nullptr;
    SafeArrayPtrOfIndex(names.parray, &i, reinterpret_cast<void**>(&name));
    held.emplace_back(*name);
  }
  EXPECT_EQ(held, (std::vector<std::u16string>{u"HOST", u"PORT", u"DATABASE", u"USER"}));
  InterfacePtr<IWorkspaceProviderFactory> opener;
  EXPECT_EQ(workspace->WorkspaceFactory(opener.Reset()), S_OK);
  EXPECT_TRUE(opener.EqualIdentity(factory_));
  // The kept properties open the geodatabase again: the live workspace. An open giving a password
  // is the server's to check, so it connects anew rather than being handed a workspace logged in before.
  InterfacePtr<IWorkspace> again, checked;
  EXPECT_EQ(factory_->Open(properties.Get(), 0, again.Reset()), S_OK);
  EXPECT_TRUE(again.EqualIdentity(workspace));
  ASSERT_EQ(factory_->Open(Properties(scratch_.name(), u"pw-Secret-2").Get(), 0, checked.Reset()), S_OK);
  EXPECT_FALSE(checked.EqualIdentity(workspace));
}

// A connection property holding NUL or an unpaired surrogate is refused, never cut at the NUL nor
// sent with U+FFFD: the text would reach another server, database or role.
TEST_F(PgWorkspaceFactoryTest, AConnectionPropertyHoldingNulOrAnUnpairedSurrogateIsRefused) {
  ASSERT_EQ(CreateScratch(), S_OK);
  const auto& server = scratch_.server();
  const struct {
    const char16_t* property;
    std::string value;
  } cases[] = {{u"DATABASE", scratch_.name()}, {u"HOST", server.host}, {u"PORT", server.port}, {u"USER", server.user}};
  for (const auto& c : cases) {
    for (const std::u16string& tail : {std::u16string(u"\0x", 2), std::u16string(1, char16_t(0xDC00))}) {
      SCOPED_TRACE(Utf16ToUtf8(c.property) + " " + std::to_string(int(tail[0])));
      auto properties = Properties(scratch_.name());
      const std::u16string held = Utf8ToUtf16(c.value) + tail;
      Variant value;
      value.vt = VT_BSTR;
      value.bstrVal = SysAllocStringLen(held.data(), UINT(held.size()));
      ASSERT_EQ(properties->SetProperty(BString(c.property), value), S_OK);
      InterfacePtr<IWorkspace> workspace;
      EXPECT_EQ(factory_->Open(properties.Get(), 0, workspace.Reset()), E_INVALIDARG);
      EXPECT_FALSE(workspace);
      EXPECT_NE(PendingError().find(c.property), std::u16string::npos);
      EXPECT_EQ(factory_->Create(nullptr, BString(u"kestrum_never_made"), properties.Get(), nullptr), E_INVALIDARG);
      SetErrorInfo(0, nullptr);
    }
  }
}

// Properties naming the database alone reach the server through libpq's environment (PGHOST, PGPORT,
// PGUSER): a second open finds the workspace the first made, since the key is of what an open asks,
// libpq's defaults in for what it leaves out, not of what libpq reached (here the second of the
// environment's two socket folders, the first having no server).
TEST_F(PgWorkspaceFactoryTest, AServerReachedThroughTheEnvironmentAloneIsFoundAgain) {
  ASSERT_EQ(CreateScratch(), S_OK);
  const auto& server = scratch_.server();
  struct Kept {
    const char* name;
    std::string value;
    bool set;
  } kept[] = {{"PGHOST", {}, false}, {"PGPORT", {}, false}, {"PGUSER", {}, false}};
  for (Kept& k : kept)
    if (const char* value = std::getenv(k.name)) k.value = value, k.set = true;
  ::setenv("PGHOST", (server.host + "/missing," + server.host).c_str(), 1);
  ::setenv("PGPORT", server.port.c_str(), 1);
  ::setenv("PGUSER", server.user.c_str(), 1);
  auto alone = sqlite_test::Create<IPropertyCollection>(CLSID_PropertySet);
  alone->SetProperty(BString(u"DATABASE"), Variant(Utf8ToUtf16(scratch_.name()).c_str()));
  InterfacePtr<IWorkspace> first, again;
  EXPECT_EQ(factory_->Open(alone.Get(), 0, first.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(factory_->Open(alone.Get(), 0, again.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  for (const Kept& k : kept) k.set ? ::setenv(k.name, k.value.c_str(), 1) : ::unsetenv(k.name);
  ASSERT_TRUE(first);
  EXPECT_TRUE(again.EqualIdentity(first));
  Variant key;
  ASSERT_EQ(As<IWorkspaceConnection>(first)->ConnectionKey(&key), S_OK);
  EXPECT_NE(std::u16string(key.bstrVal).find(Utf8ToUtf16(server.host)), std::u16string::npos) << "libpq's host";
}

// A workspace whose server ended its session (a restart) is never handed out again: an open of the
// same properties, through any factory, connects anew while the dead one is still held; every call
// on the dead one answers that it is not connected.
TEST_F(PgWorkspaceFactoryTest, AWorkspaceThatLostItsServerIsNotHandedOutAgain) {
  test_support::OwnPgServer own;
  const auto& server = own.server();
  ASSERT_TRUE(server.Available());
  auto properties = sqlite_test::Create<IPropertyCollection>(CLSID_PropertySet);
  properties->SetProperty(BString(u"HOST"), Variant(Utf8ToUtf16(server.host).c_str()));
  properties->SetProperty(BString(u"PORT"), Variant(Utf8ToUtf16(server.port).c_str()));
  properties->SetProperty(BString(u"USER"), Variant(Utf8ToUtf16(server.user).c_str()));
  properties->SetProperty(BString(u"DATABASE"), Variant(Utf8ToUtf16(server.database).c_str()));
  ASSERT_EQ(factory_->Create(nullptr, BString(u"recovering"), properties.Get(), nullptr), S_OK)
      << Utf16ToUtf8(PendingError());
  properties->SetProperty(BString(u"DATABASE"), Variant(u"recovering"));
  InterfacePtr<IWorkspace> lost;
  ASSERT_EQ(factory_->Open(properties.Get(), 0, lost.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  InterfacePtr<IRowTable> held;
  ASSERT_EQ(As<IWorkspaceTableAccess>(lost)->OpenTable(BString(u"GDB_Release"), held.Reset()), S_OK);

  ASSERT_TRUE(own.Restart());
  InterfacePtr<IWorkspace> again, throughAnother;
  ASSERT_EQ(factory_->Open(properties.Get(), 0, again.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_FALSE(again.EqualIdentity(lost));
  auto another = sqlite_test::Create<IWorkspaceProviderFactory>(CLSID_PgWorkspaceFactory);
  ASSERT_EQ(another->Open(properties.Get(), 0, throughAnother.Reset()), S_OK);
  EXPECT_TRUE(throughAnother.EqualIdentity(again)) << "the live workspace is shared";
  EXPECT_EQ(again->ExecuteSQL(BString(u"UPDATE GDB_Release SET Bugfix = 1")), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(As<IWorkspaceEditing>(again)->StartEditing(VARIANT_FALSE), S_OK);
  EXPECT_EQ(As<IWorkspaceEditing>(again)->StopEditing(VARIANT_FALSE), S_OK);

  SetErrorInfo(0, nullptr);
  EXPECT_EQ(As<IWorkspaceEditing>(lost)->StartEditing(VARIANT_FALSE), kWorkspaceNotConnected);
  EXPECT_NE(PendingError().find(u"lost"), std::u16string::npos) << Utf16ToUtf8(PendingError());
  SetErrorInfo(0, nullptr);
  EXPECT_EQ(lost->ExecuteSQL(BString(u"UPDATE GDB_Release SET Bugfix = 2")), kWorkspaceNotConnected);
  EXPECT_FALSE(PendingError().empty());
  SetErrorInfo(0, nullptr);
  LONG rows = -1;
  EXPECT_EQ(held->RowCount(nullptr, &rows), kWorkspaceNotConnected);
  SetErrorInfo(0, nullptr);
}

TEST_F(PgWorkspaceFactoryTest, OpenRefusesWhatIsNoGeodatabase) {
  InterfacePtr<IWorkspace> workspace;
  auto properties = Properties(scratch_.server().database, u"pw-Secret-3");  // a database, but no geodatabase
  EXPECT_EQ(factory_->Open(properties.Get(), 0, workspace.Reset()), kWorkspaceWrongType);
  EXPECT_FALSE(workspace);
  properties = Properties(scratch_.name(), u"pw-Secret-3");  // no such database yet
  EXPECT_EQ(factory_->Open(properties.Get(), 0, workspace.Reset()), kDatabaseNotFound);
  EXPECT_EQ(PendingError().find(u"pw-Secret-3"), std::u16string::npos);
  properties->RemoveProperty(BString(u"DATABASE"));
  EXPECT_EQ(factory_->Open(properties.Get(), 0, workspace.Reset()), E_INVALIDARG);
}

}  // namespace
