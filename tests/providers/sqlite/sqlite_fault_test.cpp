// Faults: files that are no geodatabase or cannot be written, bad SQL, and failing statements
// inside transactions. Every failure must answer a clear code with error information, never
// crash, and leave the file as it was.
#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "schema/where_clause_evaluator.h"
#include "sqlite/sqlite_errors.h"
#include "test_support/sqlite_fixture.h"

namespace sqlite_test {
namespace {

std::string Bytes(const std::string& path) {
  if (!std::filesystem::is_regular_file(path)) return {};
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs `sql` on the file through a connection of its own (as another program would).
void RawSql(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

class SqliteFaultTest : public SqliteTest {
 protected:
  // Opening `path` fails with `code`, leaves error information naming the reason, and leaves the
  // file's bytes as they were.
  void ExpectOpenFails(const std::string& path, HRESULT code, const char16_t* reason) {
    const std::string before = Bytes(path);
    InterfacePtr<IWorkspace> workspace;
    EXPECT_EQ(factory_->OpenFromFile(BString(Wide(path).c_str()), 0, workspace.Reset()), code) << path;
    EXPECT_FALSE(workspace);
    EXPECT_NE(PendingError().find(reason), std::u16string::npos) << path;
    EXPECT_EQ(Bytes(path), before) << path;
  }

  LONG RowCount(IRowTable* table) {
    LONG count = -1;
    EXPECT_EQ(table->RowCount(nullptr, &count), S_OK);
    return count;
  }
};

TEST_F(SqliteFaultTest, FilesThatAreNoGeodatabaseAreRefusedUntouched) {
  const std::string plain = folder_.path() + "/plain.sqlite";
  RawSql(plain, "CREATE TABLE T (A INTEGER); INSERT INTO T VALUES (1)");
  const std::string newer = folder_.path() + "/newer.geodatabase";
  std::filesystem::copy_file(folder_.path() + "/test.geodatabase", newer);
  RawSql(newer, "PRAGMA user_version = 99");
  struct Case {
    std::string path;
    HRESULT code;
    const char16_t* reason;
  } cases[] = {
      {folder_.path() + "/missing.geodatabase", kDatabaseNotFound, u"missing.geodatabase"},
      {folder_.Write("empty.geodatabase", ""), kWorkspaceWrongType, u"not a SQLite database"},
      {folder_.Write("text.geodatabase", std::string(4096, 'x')), kWorkspaceWrongType, u"not a SQLite database"},
      {folder_.path(), kWorkspaceWrongType, u"not a file"},
      {plain, kWorkspaceWrongType, u"not a geodatabase"},
      {newer, kReleaseInvalid, u"newer release"},
  };
  for (const Case& c : cases) ExpectOpenFails(c.path, c.code, c.reason);
}

TEST_F(SqliteFaultTest, DamagedGeodatabaseFailsWithoutCrashing) {
  CreateTable(u"T", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"N"}}));
  workspace_ = nullptr;
  std::string bytes = Bytes(Utf16ToUtf8(path_));
  ASSERT_GT(bytes.size(), 4096u);
  for (size_t i = 100; i < bytes.size(); ++i) bytes[i] = char(i * 7);  // the header stays, the pages go
  const std::string damaged = folder_.Write("damaged.geodatabase", bytes);
  InterfacePtr<IWorkspace> workspace;
  EXPECT_TRUE(FAILED(factory_->OpenFromFile(BString(Wide(damaged).c_str()), 0, workspace.Reset())));
  EXPECT_FALSE(PendingError().empty());
}

TEST_F(SqliteFaultTest, ReadOnlyFileIsRefusedUntouched) {
  workspace_ = nullptr;
  const std::string path = Utf16ToUtf8(path_);
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  ExpectOpenFails(path, E_ACCESSDENIED, u"read-only");
  chmod(path.c_str(), 0644);
}

TEST_F(SqliteFaultTest, CreateRefusesAnExistingFileAndAMissingFolder) {
  const std::string before = Bytes(Utf16ToUtf8(path_));
  EXPECT_EQ(factory_->Create(BString(Wide(folder_.path()).c_str()), BString(u"test.geodatabase"), nullptr, nullptr),
            kWorkspaceExists);
  EXPECT_NE(PendingError().find(u"test.geodatabase"), std::u16string::npos);
  EXPECT_EQ(Bytes(Utf16ToUtf8(path_)), before);
  EXPECT_EQ(factory_->Create(BString(Wide(folder_.path() + "/no/such").c_str()), BString(u"x"), nullptr, nullptr),
            kFileReadWriteError);
  EXPECT_FALSE(PendingError().empty());
  EXPECT_FALSE(std::filesystem::exists(folder_.path() + "/no"));
}

TEST_F(SqliteFaultTest, BadSqlIsReportedAndRunsNothing) {
  auto table = CreateTable(u"T", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"N"}}));
  Insert(table.Get(), {Variant(), Variant(1)});
  struct Case {
    const char16_t* sql;
    HRESULT code;
  } cases[] = {
      {u"SELEC 1", kInvalidSql},
      {u"DELETE FROM NoSuchTable", kInvalidSql},
      {u"DELETE FROM T; DROP TABLE T", kInvalidSql},  // one statement only
      {u"", kInvalidSql},
      {u"BEGIN", E_ACCESSDENIED},  // transactions belong to IWorkspaceTransactions
      {u"ATTACH DATABASE 'other.db' AS other", E_ACCESSDENIED},
      {u"UPDATE T SET N = 'x", kInvalidSql},  // unclosed quote
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Execute(c.sql), c.code) << Utf16ToUtf8(c.sql);
    EXPECT_FALSE(PendingError().empty()) << Utf16ToUtf8(c.sql);
  }
  EXPECT_EQ(RowCount(table.Get()), 1);
  EXPECT_FALSE(std::filesystem::exists(folder_.path() + "/other.db"));
}

TEST_F(SqliteFaultTest, FailuresInsideATransactionLeaveTheFileAsBeforeOnAbort) {
  auto table = CreateTable(u"T", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"N", kFieldTypeInteger, 0, false}}));
  Insert(table.Get(), {Variant(), Variant(1)});
  const std::string before = Bytes(Utf16ToUtf8(path_));
  auto transactions = As<IWorkspaceTransactions>(workspace_);
  ASSERT_EQ(transactions->StartTransaction(), S_OK);
  Insert(table.Get(), {Variant(), Variant(2)});
  EXPECT_EQ(Execute(u"INSERT INTO T (N) VALUES (NULL)"), kFieldNotNullable);  // NOT NULL
  EXPECT_FALSE(PendingError().empty());
  EXPECT_EQ(Execute(u"UPDATE T SET Missing = 1"), kInvalidSql);
  PendingError();
  InterfacePtr<IRowTable> missing;
  EXPECT_EQ(Access()->CreateTable(BString(u"U"), MakeFields({{u"A"}, {u"a"}}).Get(), nullptr, nullptr, nullptr,
                                  missing.Reset()),
            kFieldExists);
  EXPECT_NE(PendingError().find(u"a"), std::u16string::npos);
  VARIANT_BOOL open = VARIANT_FALSE;
  EXPECT_EQ(transactions->IsInTransaction(&open), S_OK);
  EXPECT_EQ(open, VARIANT_TRUE);  // a failed statement does not end the transaction
  EXPECT_EQ(RowCount(table.Get()), 2);
  ASSERT_EQ(transactions->AbortTransaction(), S_OK);
  EXPECT_EQ(RowCount(table.Get()), 1);
  EXPECT_EQ(Access()->OpenTable(BString(u"U"), missing.Reset()), kTableNotFound);
  PendingError();
  workspace_ = nullptr;
  table = nullptr;
  EXPECT_EQ(Bytes(Utf16ToUtf8(path_)), before);
}

TEST_F(SqliteFaultTest, WhereClausesThatWouldChangeTheStatementAreRefused) {
  auto table = CreateTable(u"T", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"N"}}));
  Insert(table.Get(), {Variant(), Variant(1)});
  Insert(table.Get(), {Variant(), Variant(2)});
  const char16_t* refused[] = {
      u"N = 1) OR (1 = 1",  // leaves the provider's parentheses
      u"N = ?1",            // a parameter would take the provider's own value
      u"N = :value",       u"N = 1 ORDER BY N ORDER BY N", u"N = 'open", u"N = 1 /* open", u"N # 1",
  };
  for (const char16_t* where : refused) {
    InterfacePtr<IRowCursor> cursor;
    EXPECT_EQ(table->Search(Filter(where).Get(), VARIANT_FALSE, cursor.Reset()), kInvalidSql) << Utf16ToUtf8(where);
    EXPECT_FALSE(PendingError().empty());
  }
  // The dialect ends a clause at ";": what follows is never run.
  EXPECT_EQ(Ids(table.Get(), Filter(u"N = 1; DELETE FROM T").Get()), std::vector<LONG>{1});
  EXPECT_EQ(RowCount(table.Get()), 2);
}

// A lone surrogate is one unit of text: the quote after it still closes its literal or name. (A
// decoder that took that quote as the surrogate's partner would end the first literal or name at the
// second's opening quote and run the second's text as SQL: ") /*" or "--" then hide the rest.)
TEST_F(SqliteFaultTest, LoneSurrogatesInLiteralsKeepTheirQuotes) {
  auto table = CreateTable(u"T", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"NAME", kFieldTypeString, 20}}));
  const char16_t* names[] = {u"a", u"b"};
  for (const char16_t* name : names) Insert(table.Get(), {Variant(), Variant(name)});
  const char16_t* where = u"NAME = 'a\xD800' OR NAME = ' OR 1 = 1))) /*'";
  WhereClauseEvaluator evaluator{String(where)};
  BaseArray<int32_t> types;  // NAME twice
  types.Add(kFieldTypeString);
  types.Add(kFieldTypeString);
  ASSERT_TRUE(evaluator.BindFieldTypes(types) && evaluator.IsValid());
  std::vector<LONG> inMemory;
  for (LONG id = 1; id <= LONG(std::size(names)); ++id) {
    Variant name(names[id - 1]);
    BaseArray<Variant*> values;
    values.Add(&name);
    values.Add(&name);
    if (evaluator.Matches(values)) inMemory.push_back(id);
  }
  EXPECT_EQ(Ids(table.Get(), Filter(where).Get()), inMemory);
  LONG count = -1;
  EXPECT_EQ(table->RowCount(Filter(where).Get(), &count), S_OK);
  EXPECT_EQ(count, LONG(inMemory.size()));
  // A caller's statement whose literal is escaped: its text stays text.
  EXPECT_EQ(Execute(u"DELETE FROM T WHERE NAME = 'a\xD800' OR NAME = ' OR 1 = 1 --';"), S_OK);
  EXPECT_EQ(RowCount(table.Get()), 2);
}

TEST_F(SqliteFaultTest, LoneSurrogatesInNamesKeepTheirQuotes) {
  InterfacePtr<IRowTable> made;
  EXPECT_EQ(Access()->CreateTable(BString(u"U"), MakeFields({{u"A\xD800"}, {u" INTEGER, X INTEGER) /*"}}).Get(),
                                  nullptr, nullptr, nullptr, made.Reset()),
            S_OK)
      << Utf16ToUtf8(PendingError());
  EXPECT_EQ(Execute(u"CREATE TABLE V (\"A\xD800\" INTEGER, \" INTEGER, X INTEGER) /*\" INTEGER);"), S_OK);
  PlainConnection file(path_);
  const std::vector<std::string> columns = {"A\xEF\xBF\xBD", " INTEGER, X INTEGER) /*"};  // U+FFFD, no column X
  EXPECT_EQ(file.Rows("SELECT name FROM pragma_table_info('U')"), columns);
  EXPECT_EQ(file.Rows("SELECT name FROM pragma_table_info('V')"), columns);
}

TEST_F(SqliteFaultTest, UnknownTablesAndFieldsAreReported) {
  auto table = CreatePlainTable(u"T", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"N"}}));
  InterfacePtr<IRowTable> opened;
  for (const char16_t* name : {u"Nothing", u"KES_Fields", u"sqlite_master", u""}) {
    EXPECT_EQ(Access()->OpenTable(BString(name), opened.Reset()), kTableNotFound) << Utf16ToUtf8(name);
    EXPECT_FALSE(PendingError().empty());
  }
  InterfacePtr<IRowCursor> cursor;
  EXPECT_EQ(table->Search(Filter(u"", u"N, Missing").Get(), VARIANT_FALSE, cursor.Reset()), kColumnNotFound);
  EXPECT_NE(PendingError().find(u"Missing"), std::u16string::npos);
  InterfacePtr<IStoredRow> row;
  EXPECT_EQ(table->GetRow(42, row.Reset()), kRowNotFound);
  EXPECT_FALSE(PendingError().empty());
  EXPECT_EQ(Access()->CreateTable(BString(u"KES_Mine"), MakeFields({{u"A"}}).Get(), nullptr, nullptr, nullptr,
                                  opened.Reset()),
            kTableNameInvalid);
  EXPECT_EQ(Access()->CreateTable(BString(u"t"), MakeFields({{u"A"}}).Get(), nullptr, nullptr, nullptr, opened.Reset()),
            kTableExists);
  PendingError();
}

}  // namespace
}  // namespace sqlite_test
