// The connection: values bound whatever they hold, SQLSTATEs as the library's codes with the
// server's message, the workspace's transaction and the savepoints of one operation.
#include "postgres/pg_connection.h"

#include <clocale>

#include "test_support/pg_server.h"
#include "test_support/sqlite_fixture.h"

namespace {

using sqlite_test::PendingError;
using test_support::ScratchPgDatabase;

// Every test starts from a database and a connection of its own, with an empty table t whose four
// columns all take NULL; a test can therefore insert any subset of them and count on exact
// contents.
class PgConnectionTest : public ::testing::Test {
 protected:
  // A failed ASSERT here makes GoogleTest skip the test's body, so no test runs on a null
  // connection_ or without t.
  void SetUp() override {
    ASSERT_TRUE(scratch_.server().Available());
    // The empty braces are the password; the connect timeout that follows it in the settings is
    // left to its default.
    PgConnectionSettings settings{scratch_.server().host, scratch_.server().port, scratch_.name(),
                                  scratch_.server().user, {}};
    ASSERT_EQ(PgConnection::Connect(settings, IID_IWorkspace, &connection_), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(connection_->Execute(u"CREATE TABLE t (n integer, s text, d double precision, b bytea)", IID_IWorkspace),
              S_OK);
  }
  // The rows of t, each as "n|s|d|b-size", NULL as "-".
  std::vector<std::string> Rows() {
    PgResult rows;
    // The order is fixed so that callers can compare whole vectors; PostgreSQL puts a NULL n last.
    EXPECT_EQ(connection_->Execute(u"SELECT n, s, d, b FROM t ORDER BY n", IID_IWorkspace, &rows), S_OK);
    std::vector<std::string> read;
    std::vector<uint8_t> scratch;
    for (int row = 0; row < rows.Rows(); ++row) {
      std::string line;
      // The first three columns are joined as the text they read as, the bytea only as its size,
      // since its bytes may hold zeros or no valid text: the first row of the next test reads
      // "1|...|0.1|5".
      for (int column = 0; column < 3; ++column)
        line += (column ? "|" : "") + (rows.IsNull(row, column) ? "-" : std::string(rows.Utf8(row, column)));
      read.push_back(line + "|" + (rows.IsNull(row, 3) ? "-" : std::to_string(rows.Bytes(row, 3, &scratch).size())));
    }
    return read;
  }
  // Leaves s, d and b NULL, so Insert(2) reads back as "2|-|-|-"; the result is returned rather
  // than checked, for the caller to judge.
  HRESULT Insert(int n) {
    const PgValue values[] = {PgValue::Integer(n)};
    return connection_->Execute(u"INSERT INTO t (n) VALUES ($1)", values, IID_IWorkspace);
  }

  // Declared before connection_ and so destroyed after it: the connection is closed while the
  // scratch database's object still exists.
  ScratchPgDatabase scratch_;
  std::unique_ptr<PgConnection> connection_;
};

TEST_F(PgConnectionTest, ValuesAreBoundWhateverTheyHold) {
  // setlocale answers null and changes nothing where the locale is not installed; the test then
  // runs in the locale it had. The locale belongs to the whole process, so only EXPECTs stand
  // between here and the reset: an ASSERT would return early and leave the comma to later tests.
  const char* previous = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");  // a decimal comma must not reach the server
  // The first byte is zero: a length taken as a C string's would be 0, not the 5 that Rows() must
  // show.
  const uint8_t bytes[] = {0, 1, 0x5c, 0x27, 0xff};
  // The text would end the literal and drop t if it were pasted into the statement; bound as $2,
  // it comes back unchanged, its U+00E9 as the two UTF-8 bytes c3 a9.
  const PgValue values[] = {PgValue::Integer(1), PgValue::Text(u"it's'); DROP TABLE t; --\u00e9"),
                            PgValue::Double(0.1), PgValue::Bytes(bytes)};
  EXPECT_EQ(connection_->Execute(u"INSERT INTO t VALUES ($1, $2, $3, $4)", values, IID_IWorkspace), S_OK);
  const PgValue nulls[] = {PgValue::Integer(2), PgValue::Null(), PgValue::Null(), PgValue::Null()};
  EXPECT_EQ(connection_->Execute(u"INSERT INTO t VALUES ($1, $2, $3, $4)", nulls, IID_IWorkspace), S_OK);
  if (previous) std::setlocale(LC_NUMERIC, "C");
  EXPECT_EQ(Rows(), (std::vector<std::string>{"1|it's'); DROP TABLE t; --\xc3\xa9|0.1|5", "2|-|-|-"}));
  // The bytes read back whichever form the server writes them in; no bytes as none.
  for (const char16_t* form : {u"SET bytea_output = hex", u"SET bytea_output = escape"}) {
    SCOPED_TRACE(Utf16ToUtf8(form));
    // SET lasts for the session, so it also governs the SELECT that follows on the same
    // connection.
    ASSERT_EQ(connection_->Execute(form, IID_IWorkspace), S_OK);
    PgResult read;
    ASSERT_EQ(connection_->Execute(u"SELECT b, d, ''::bytea FROM t WHERE n = 1", IID_IWorkspace, &read), S_OK);
    std::vector<uint8_t> scratch;
    // b is compared before the next Bytes call is given the same scratch, which it may overwrite.
    const std::span<const uint8_t> b = read.Bytes(0, 0, &scratch);
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.end()), std::vector<uint8_t>(std::begin(bytes), std::end(bytes)));
    EXPECT_EQ(read.Double(0, 1), 0.1);
    EXPECT_TRUE(read.Bytes(0, 2, &scratch).empty());
  }
}

TEST_F(PgConnectionTest, FailuresAnswerTheLibrarysCodesWithTheServersMessage) {
  struct Case {
    const char16_t* sql;
    HRESULT code;
    const char16_t* detail;
  };
  // The order matters: nn has to exist before the insert that breaks its NOT NULL. No transaction
  // is open, so a failed statement does not make the server refuse the ones after it.
  const Case cases[] = {
      {u"SELECT * FROM missing", kInvalidSql, u"(SQLSTATE 42P01)"},
      {u"SELEC 1", kInvalidSql, u"(SQLSTATE 42601)"},
      {u"CREATE TABLE nn (n integer NOT NULL)", S_OK, u""},
      {u"INSERT INTO nn VALUES (NULL)", kFieldNotNullable, u"(SQLSTATE 23502)"},
      {u"SELECT 1/0", kUnderlyingDatabaseError, u"division by zero"},
      {u"SELECT 1; SELECT 2", kInvalidSql, u"(SQLSTATE 42601)"},  // one statement per call
  };
  for (const Case& c : cases) {
    EXPECT_EQ(connection_->Execute(c.sql, IID_IWorkspace), c.code) << Utf16ToUtf8(c.sql);
    // An empty detail is found at position 0 of any text, so the successful case passes this check
    // whatever is pending.
    EXPECT_NE(PendingError().find(c.detail), std::u16string::npos) << Utf16ToUtf8(c.sql);
  }
}

TEST_F(PgConnectionTest, TheWorkspacesTransactionIsStartedOnceAndEndedByItsStarter) {
  EXPECT_FALSE(connection_->InTransaction());
  EXPECT_EQ(connection_->CommitTransaction(IID_IWorkspace), E_FAIL);
  EXPECT_EQ(connection_->StartTransaction(IID_IWorkspace), S_OK);
  // S_FALSE is a success code: a caller must compare with S_OK to know that it started the
  // transaction and has to end it. Starts are not counted, so the single abort below ends the
  // transaction despite two calls.
  EXPECT_EQ(connection_->StartTransaction(IID_IWorkspace), S_FALSE);
  EXPECT_TRUE(connection_->InTransaction());
  EXPECT_EQ(Insert(1), S_OK);
  EXPECT_EQ(connection_->AbortTransaction(IID_IWorkspace), S_OK);
  EXPECT_FALSE(connection_->InTransaction());
  EXPECT_TRUE(Rows().empty());
  EXPECT_EQ(connection_->StartTransaction(IID_IWorkspace), S_OK);
  EXPECT_EQ(Insert(2), S_OK);
  EXPECT_EQ(connection_->CommitTransaction(IID_IWorkspace), S_OK);
  EXPECT_EQ(Rows(), std::vector<std::string>{"2|-|-|-"});
}

TEST_F(PgConnectionTest, ACommitAfterAFailedStatementReportsTheRollback) {
  ASSERT_EQ(connection_->StartTransaction(IID_IWorkspace), S_OK);
  EXPECT_EQ(Insert(1), S_OK);
  // From here the server refuses further work in the transaction. It answers the later COMMIT with
  // a rollback and no error, so a commit judged by errors alone would report S_OK although row 1
  // is gone.
  EXPECT_EQ(connection_->Execute(u"SELECT * FROM missing", IID_IWorkspace), kInvalidSql);
  PendingError();  // the caller went on regardless
  EXPECT_EQ(connection_->CommitTransaction(IID_IWorkspace), kUnderlyingDatabaseError);
  const std::u16string report = PendingError();
  EXPECT_NE(report.find(u"rolled back"), std::u16string::npos) << Utf16ToUtf8(report);
  EXPECT_FALSE(connection_->InTransaction());
  EXPECT_TRUE(Rows().empty());
}

TEST_F(PgConnectionTest, SavepointsMakeAnOperationAllOrNothingInsideAndOutsideATransaction) {
  {
    // Leaving the block without Release undoes the work, so row 1 is gone afterwards.
    PgSavepoint outside(*connection_);  // a transaction of its own
    ASSERT_EQ(outside.Begin(IID_IWorkspace), S_OK);
    EXPECT_EQ(Insert(1), S_OK);
  }
  EXPECT_TRUE(Rows().empty());
  ASSERT_EQ(connection_->StartTransaction(IID_IWorkspace), S_OK);
  EXPECT_EQ(Insert(2), S_OK);
  {
    PgSavepoint kept(*connection_);
    ASSERT_EQ(kept.Begin(IID_IWorkspace), S_OK);
    EXPECT_EQ(Insert(3), S_OK);
    {
      PgSavepoint failed(*connection_);  // nested: undone alone, and the transaction goes on
      ASSERT_EQ(failed.Begin(IID_IWorkspace), S_OK);
      EXPECT_EQ(Insert(4), S_OK);
      // The failure blocks the whole server transaction until it is rolled back to a savepoint.
      // The end of this block has to do that, taking row 4 along, before kept can be released with
      // row 3.
      EXPECT_EQ(connection_->Execute(u"SELECT * FROM missing", IID_IWorkspace), kInvalidSql);
    }
    EXPECT_EQ(kept.Release(IID_IWorkspace), S_OK);
  }
  EXPECT_EQ(connection_->CommitTransaction(IID_IWorkspace), S_OK);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"2|-|-|-", "3|-|-|-"}));
  // Outside a transaction again, this time released: row 5 joins 2 and 3, which makes the three
  // rows counted below.
  PgSavepoint alone(*connection_);
  ASSERT_EQ(alone.Begin(IID_IWorkspace), S_OK);
  EXPECT_EQ(Insert(5), S_OK);
  EXPECT_EQ(alone.Release(IID_IWorkspace), S_OK);
  EXPECT_EQ(Rows().size(), 3u);
}

// A failed connection tells what failed: the server's SQLSTATE where it answered, with its code and
// message, no server where none answered; its text never holds the password.
TEST_F(PgConnectionTest, AFailedConnectionSaysWhatFailedAndNamesNoPassword) {
  const auto& server = scratch_.server();
  struct Case {
    PgConnectionSettings settings;
    HRESULT code;
    const char16_t* detail;
  };
  // Each case but the timeout ones spoils one setting of a working connection. To libpq a timeout
  // of 0 means waiting without bound, and "1s" is not a number; both must be refused as arguments.
  // The unanswered address has an empty detail, which matches any text, so only its code is
  // checked.
  const Case cases[] = {
      {{server.host, server.port, "no_such_database", server.user, "pw-Secret-1"}, kDatabaseNotFound,
       u"(SQLSTATE 3D000)"},
      {{server.host, server.port, scratch_.name(), "no_such_role", "pw-Secret-1"}, kInvalidUserOrPassword,
       u"(SQLSTATE 28000)"},
      {{server.host + "/missing", server.port, scratch_.name(), server.user, "pw-Secret-1"}, kServerNotFound,
       u"/missing"},
      // An address no server answers from (none, or unreachable): the attempt ends within its bound.
      {{"10.255.255.1", "5432", scratch_.name(), server.user, "pw-Secret-1", "1"}, kServerNotFound, u""},
      {{server.host, server.port, scratch_.name(), server.user, "pw-Secret-1", "0"}, E_INVALIDARG, u"timeout"},
      {{server.host, server.port, scratch_.name(), server.user, "pw-Secret-1", "1s"}, E_INVALIDARG, u"timeout"},
  };
  for (const Case& c : cases) {
    // The trace leaves the password out and includes the timeout, the only thing that tells the
    // last two cases apart.
    SCOPED_TRACE(c.settings.host + " " + c.settings.user + " " + c.settings.connectTimeout);
    // Clears what an earlier case left, so that the text read below comes from this attempt.
    SetErrorInfo(0, nullptr);
    std::unique_ptr<PgConnection> connection;
    EXPECT_EQ(PgConnection::Connect(c.settings, IID_IWorkspace, &connection), c.code);
    EXPECT_FALSE(connection);
    const std::u16string detail = PendingError();
    EXPECT_NE(detail.find(c.detail), std::u16string::npos) << Utf16ToUtf8(detail);
    EXPECT_EQ(detail.find(u"pw-Secret-1"), std::u16string::npos) << Utf16ToUtf8(detail);
    // LOCATION is the label libpq's verbose error text gives to a position in the server's own
    // source, which is of no use to a caller.
    EXPECT_EQ(detail.find(u"LOCATION"), std::u16string::npos) << Utf16ToUtf8(detail);
  }
}

// A role that logs in with a password: a wrong one and none at all are refused as such.
TEST_F(PgConnectionTest, ARefusedPasswordIsToldFromOtherFailures) {
  const auto& server = scratch_.server();
  std::string role, password;
  ASSERT_TRUE(test_support::PgServer::PasswordRole(&role, &password));
  // libpq falls back on PGPASSWORD when it is given no password, and the case with none could then
  // log in.
  ASSERT_EQ(unsetenv("PGPASSWORD"), 0);
  // The case without a password expects no SQLSTATE: libpq itself ends the attempt when the server
  // asks for a password it does not have. The last case shows that the role can log in, so the
  // refusals are due to the password.
  const struct {
    std::string password;
    HRESULT code;
    const char16_t* detail;
  } cases[] = {{"pw-Wrong-1", kInvalidUserOrPassword, u"(SQLSTATE 28P01)"},
               {"", kInvalidUserOrPassword, u"password"},
               {password, S_OK, u""}};
  for (const auto& c : cases) {
    SetErrorInfo(0, nullptr);
    std::unique_ptr<PgConnection> connection;
    EXPECT_EQ(PgConnection::Connect({server.host, server.port, scratch_.name(), role, c.password}, IID_IWorkspace,
                                    &connection),
              c.code)
        << Utf16ToUtf8(c.detail);
    EXPECT_EQ(bool(connection), c.code == S_OK);
    const std::u16string detail = PendingError();
    EXPECT_NE(detail.find(c.detail), std::u16string::npos) << Utf16ToUtf8(detail);
    EXPECT_EQ(detail.find(u"pw-Wrong-1"), std::u16string::npos) << Utf16ToUtf8(detail);
  }
}

// The statements the connection keeps prepared on the server.
int64_t PreparedStatements(PgConnection& connection) {
  // The view lists the current session's statements only, and this query does not count itself:
  // the test below expects 0 from it.
  PgResult counted;
  EXPECT_EQ(connection.Execute(u"SELECT count(*) FROM pg_prepared_statements", IID_IWorkspace, &counted), S_OK);
  return counted.Integer(0, 0);
}

TEST_F(PgConnectionTest, APreparedStatementRunsOnePreparationUntilItsFormChangesAndGoesWithItsOwner) {
  int written = 0;  // the texts the statement asked for
  // Makes the callback that supplies a statement's text and counts its calls. The inner lambda
  // outlives this call, which is sound because written belongs to the test and sql points to a
  // literal.
  const auto text = [&written](const char16_t* sql) {
    return [&written, sql] {
      ++written;
      return std::u16string(sql);
    };
  };
  {
    PgPreparedStatement statement(*connection_);
    for (int n = 1; n <= 3; ++n) {
      const PgValue values[] = {PgValue::Integer(n)};
      EXPECT_EQ(statement.Execute("n", text(u"INSERT INTO t (n) VALUES ($1)"), values, IID_IWorkspace), S_OK);
    }
    EXPECT_EQ(written, 1);  // the text written once, for the preparation
    EXPECT_EQ(PreparedStatements(*connection_), 1);
    const PgValue texts[] = {PgValue::Text(u"x")};
    EXPECT_EQ(statement.Execute("s", text(u"INSERT INTO t (n, s) VALUES (4, $1)"), texts, IID_IWorkspace), S_OK);
    EXPECT_EQ(written, 2);
    EXPECT_EQ(PreparedStatements(*connection_), 1);  // the former one let go
    SetErrorInfo(0, nullptr);
    // The third text written. The statement of form "s" is let go although the new preparation
    // fails, hence the 0 below; no transaction is open, so the failure does not block the count.
    EXPECT_EQ(statement.Execute("m", text(u"INSERT INTO missing VALUES ($1)"), texts, IID_IWorkspace), kInvalidSql);
    EXPECT_NE(PendingError().find(u"42P01"), std::u16string::npos);
    EXPECT_EQ(PreparedStatements(*connection_), 0);
    EXPECT_EQ(statement.Execute("m", text(u"INSERT INTO t (s) VALUES ($1)"), texts, IID_IWorkspace), S_OK);
    EXPECT_EQ(written, 4);  // a failed preparation keeps nothing: the same form is prepared anew
  }
  {
    // Declared outside the transaction but destroyed while it is open, so its deallocation runs
    // inside it; the S_OK of the commit below shows that this did not spoil the transaction.
    PgPreparedStatement inTransaction(*connection_);
    ASSERT_EQ(connection_->StartTransaction(IID_IWorkspace), S_OK);
    const PgValue values[] = {PgValue::Integer(5)};
    EXPECT_EQ(inTransaction.Execute("n", text(u"INSERT INTO t (n) VALUES ($1)"), values, IID_IWorkspace), S_OK);
  }  // deallocated in the transaction, which goes on
  EXPECT_EQ(PreparedStatements(*connection_), 0);
  EXPECT_EQ(connection_->CommitTransaction(IID_IWorkspace), S_OK);
  // Rows 1 to 3 by form "n", 4 by "s", one with a NULL n by the second "m", and 5 from the
  // transaction.
  EXPECT_EQ(Rows().size(), 6u);
}

}  // namespace
