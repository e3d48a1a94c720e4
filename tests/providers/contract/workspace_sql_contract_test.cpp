// A caller's statements through IWorkspace::ExecuteSQL, on each provider: they run in the
// workspace's transaction (undone by its abort), a failed one leaves that transaction usable, and
// transaction control is the workspace's own; the INTEGER PRIMARY KEY of a table one makes is the
// table's object ID.
#include "interfaces/provider.h"
#include "interfaces/tables.h"
#include "wendle/variant.h"
#include "test_support/provider_fixture.h"
#include "test_support/sqlite_fixture.h"

namespace {

using sqlite_test::MakeFields;
using sqlite_test::PendingError;
using test_support::ProviderTest;
using WorkspaceSqlContractTest = ProviderTest;

// The answer of opening the table `name`.
HRESULT Opens(const InterfacePtr<IWorkspace>& workspace, const char16_t* name) {
  InterfacePtr<IRowTable> table;
  const HRESULT hr = InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(workspace)->OpenTable(BString(name),
                                                                                               table.Reset());
  SetErrorInfo(0, nullptr);
  return hr;
}

// A table a statement makes with an INTEGER PRIMARY KEY column, as the logical network makes its
// tables: the key is the table's object ID, so rows are read by it.
TEST_P(WorkspaceSqlContractTest, AnIntegerPrimaryKeyIsTheObjectId) {
  ASSERT_EQ(workspace_->ExecuteSQL(BString(u"CREATE TABLE N_1_Props (PROPERTY INTEGER PRIMARY KEY, "
                                           u"VALUE INTEGER NOT NULL, TEXTVALUE TEXT)")),
            S_OK);
  ASSERT_EQ(workspace_->ExecuteSQL(BString(u"INSERT INTO N_1_Props (PROPERTY, VALUE) VALUES (7, 70)")), S_OK);
  InterfacePtr<IRowTable> table;
  ASSERT_EQ(InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(workspace_)->OpenTable(BString(u"N_1_Props"),
                                                                                       table.Reset()),
            S_OK);
  VARIANT_BOOL has = VARIANT_FALSE;
  EXPECT_EQ(table->HasOID(&has), S_OK);
  EXPECT_EQ(has, VARIANT_TRUE);
  InterfacePtr<IStoredRow> row;
  ASSERT_EQ(table->GetRow(7, row.Reset()), S_OK);
  Variant value;
  EXPECT_EQ(row->GetValue(1, &value), S_OK);
  EXPECT_EQ(value.lVal, 70);
}

TEST_P(WorkspaceSqlContractTest, StatementsRunInTheWorkspacesTransaction) {
  auto transactions = InterfacePtr<IWorkspaceTransactions>::ConstructQuery(workspace_);
  EXPECT_EQ(workspace_->ExecuteSQL(BString(u"CREATE TABLE kept (n integer)")), S_OK);
  ASSERT_EQ(transactions->StartTransaction(), S_OK);
  EXPECT_EQ(workspace_->ExecuteSQL(BString(u"CREATE TABLE undone (n integer)")), S_OK);
  EXPECT_EQ(Opens(workspace_, u"undone"), S_OK);
  EXPECT_EQ(transactions->AbortTransaction(), S_OK);
  EXPECT_EQ(Opens(workspace_, u"undone"), kTableNotFound);
  EXPECT_EQ(Opens(workspace_, u"kept"), S_OK);
}

TEST_P(WorkspaceSqlContractTest, AFailedStatementLeavesTheTransactionUsable) {
  auto transactions = InterfacePtr<IWorkspaceTransactions>::ConstructQuery(workspace_);
  ASSERT_EQ(transactions->StartTransaction(), S_OK);
  EXPECT_EQ(workspace_->ExecuteSQL(BString(u"CREATE TABLE first (n integer)")), S_OK);
  EXPECT_EQ(workspace_->ExecuteSQL(BString(u"INSERT INTO missing VALUES (1)")), kInvalidSql);
  SetErrorInfo(0, nullptr);
  EXPECT_EQ(workspace_->ExecuteSQL(BString(u"CREATE TABLE second (n integer)")), S_OK);
  EXPECT_EQ(transactions->CommitTransaction(), S_OK);
  EXPECT_EQ(Opens(workspace_, u"first"), S_OK);
  EXPECT_EQ(Opens(workspace_, u"second"), S_OK);
}

TEST_P(WorkspaceSqlContractTest, TransactionControlIsTheWorkspaces) {
  auto transactions = InterfacePtr<IWorkspaceTransactions>::ConstructQuery(workspace_);
  ASSERT_EQ(transactions->StartTransaction(), S_OK);
  EXPECT_EQ(workspace_->ExecuteSQL(BString(u"CREATE TABLE pending (n integer)")), S_OK);
  for (const char16_t* control : {u"COMMIT", u" /* hidden */ commit", u"END", u"ROLLBACK", u"BEGIN",
                                  u"SAVEPOINT s"}) {
    EXPECT_EQ(workspace_->ExecuteSQL(BString(control)), E_ACCESSDENIED) << Utf16ToUtf8(control);
    SetErrorInfo(0, nullptr);
  }
  VARIANT_BOOL open = VARIANT_FALSE;
  EXPECT_EQ(transactions->IsInTransaction(&open), S_OK);
  EXPECT_EQ(open, VARIANT_TRUE);
  EXPECT_EQ(transactions->AbortTransaction(), S_OK);
  EXPECT_EQ(Opens(workspace_, u"pending"), kTableNotFound);
}

TEST_P(WorkspaceSqlContractTest, AStatementIsRunWholeOrNotAtAll) {
  ASSERT_EQ(workspace_->ExecuteSQL(BString(u"CREATE TABLE kept (n integer)")), S_OK);
  ASSERT_EQ(workspace_->ExecuteSQL(BString(u"INSERT INTO kept VALUES (1)")), S_OK);
  ASSERT_EQ(workspace_->ExecuteSQL(BString(u"INSERT INTO kept VALUES (2)")), S_OK);
  // A NUL inside the statement never cuts it short: the delete of one row is not run as a delete of all.
  for (const std::u16string& statement : {std::u16string(u"DELETE FROM kept") + u'\0' + u" WHERE n = 1",
                                          std::u16string(u"DELETE FROM kept WHERE n = '1") + u'\0' + u"'"}) {
    BString text;
    text.Attach(SysAllocStringLen(statement.data(), UINT(statement.size())));
    EXPECT_TRUE(FAILED(workspace_->ExecuteSQL(text))) << Utf16ToUtf8(statement);
    SetErrorInfo(0, nullptr);
  }
  EXPECT_EQ(workspace_->ExecuteSQL(BString(u"DELETE FROM kept WHERE n = 3")), S_OK);
  InterfacePtr<IRowTable> table;
  ASSERT_EQ(InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(workspace_)->OpenTable(BString(u"kept"), table.Reset()),
            S_OK);
  LONG count = 0;
  EXPECT_EQ(table->RowCount(nullptr, &count), S_OK);
  EXPECT_EQ(count, 2);
}

// A statement or a table name holding an unpaired surrogate is refused whole: read as U+FFFD, it
// would write, make, drop or open what holds U+FFFD instead.
TEST_P(WorkspaceSqlContractTest, StatementsAndNamesWithAnUnpairedSurrogateAreRefusedWhole) {
  const std::u16string lone(1, char16_t(0xD800));
  ASSERT_EQ(workspace_->ExecuteSQL(BString(u"CREATE TABLE marks (id integer primary key, name varchar(20))")), S_OK);
  ASSERT_EQ(workspace_->ExecuteSQL(BString(u"CREATE TABLE \"mark\uFFFD\" (n integer)")), S_OK);
  const std::u16string statements[] = {u"INSERT INTO marks (id, name) VALUES (1, 'a" + lone + u"')",
                                       u"CREATE TABLE \"made" + lone + u"\" (n integer)",
                                       u"DROP TABLE \"mark" + lone + u"\""};
  for (const std::u16string& statement : statements) {
    EXPECT_EQ(workspace_->ExecuteSQL(BString(statement.c_str())), kInvalidSql) << Utf16ToUtf8(statement);
    EXPECT_NE(PendingError(), u"") << Utf16ToUtf8(statement);
  }
  EXPECT_EQ(Opens(workspace_, u"made\uFFFD"), kTableNotFound);
  EXPECT_EQ(Opens(workspace_, u"mark\uFFFD"), S_OK);
  EXPECT_NE(Opens(workspace_, (u"mark" + lone).c_str()), S_OK);
  InterfacePtr<IRowTable> table;
  auto tables = InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(workspace_);
  const auto fields = MakeFields({{u"OBJECTID", kFieldTypeOID}});
  EXPECT_TRUE(FAILED(
      tables->CreateTable(BString((u"made" + lone).c_str()), fields.Get(), nullptr, nullptr, nullptr, table.Reset())));
  EXPECT_EQ(Opens(workspace_, u"made\uFFFD"), kTableNotFound);
  ASSERT_EQ(tables->OpenTable(BString(u"marks"), table.Reset()), S_OK);
  LONG count = -1;
  EXPECT_EQ(table->RowCount(nullptr, &count), S_OK);
  EXPECT_EQ(count, 0);
}

KESTRUM_FOR_EACH_PROVIDER(WorkspaceSqlContractTest);

}  // namespace
