// Server cursors: rows read a batch at a time with the cursor on the server while rows remain;
// several open at once with writes between their steps; outside a transaction holding nothing back
// from other statements or past their end; kept past the commit of the transaction
// they began in, refused cleanly past its rollback; closed when read whole or released, also in a
// transaction a failure spoilt or one that took the cursor away.
#include "postgres/pg_server_cursor.h"

#include <algorithm>
#include <string>
#include <vector>

#include "com/error_codes.h"
#include "test_support/pg_server.h"
#include "test_support/sqlite_fixture.h"

namespace {

using sqlite_test::PendingError;
using test_support::ScratchPgDatabase;

constexpr int kBatch = PgServerCursor::kBatchRows;
constexpr int kFirstBatch = PgServerCursor::kFirstBatchRows;

class PgServerCursorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetErrorInfo(0, nullptr);
    ASSERT_TRUE(scratch_.server().Available());
    settings_ = {scratch_.server().host, scratch_.server().port, scratch_.name(), scratch_.server().user, {}};
    ASSERT_EQ(PgConnection::Connect(settings_, IID_IWorkspace, &connection_), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(connection_->Execute(u"CREATE TABLE t AS SELECT n FROM generate_series(1, 2500) AS n", IID_IWorkspace),
              S_OK);
  }

  // Starts reading t's rows from `from` on, in order.
  void OpenFrom(PgServerCursor& cursor, int from) {
    const PgValue values[] = {PgValue::Integer(from)};
    ASSERT_EQ(cursor.Open(*connection_, u"SELECT n FROM t WHERE n >= $1 ORDER BY n", values, IID_IWorkspace), S_OK)
        << Utf16ToUtf8(PendingError());
  }

  // The next `count` numbers the cursor reads (fewer at its end).
  static std::vector<int> Read(PgServerCursor& cursor, int count) {
    std::vector<int> read;
    const PgResult* batch = nullptr;
    int row = 0;
    while (int(read.size()) < count) {
      const HRESULT hr = cursor.Next(IID_IWorkspace, &batch, &row);
      EXPECT_TRUE(SUCCEEDED(hr)) << Utf16ToUtf8(PendingError());
      if (hr != S_OK) break;
      read.push_back(int(batch->Integer(row, 0)));
    }
    return read;
  }

  static std::vector<int> Numbers(int first, int last) {
    std::vector<int> numbers;
    for (int n = first; n <= last; ++n) numbers.push_back(n);
    return numbers;
  }

  // Reads t's rows from `from` on, in order, by a statement kept prepared (OpenReused): the numbers read.
  std::vector<int> ReadReused(int from, bool callerText = false, const std::u16string& condition = u"") {
    PgServerCursor cursor;
    const PgValue values[] = {PgValue::Integer(from)};
    EXPECT_EQ(cursor.OpenReused(*connection_, u"SELECT n FROM t WHERE n >= $1" + condition + u" ORDER BY n", values,
                                callerText, IID_IWorkspace),
              S_OK)
        << Utf16ToUtf8(PendingError());
    return Read(cursor, 3000);
  }

  // The statements prepared on the connection's session.
  int64_t PreparedStatements() {
    PgResult counted;
    EXPECT_EQ(connection_->Execute(u"SELECT count(*) FROM pg_prepared_statements", IID_IWorkspace, &counted), S_OK);
    return counted.Integer(0, 0);
  }

  // The cursors open on the connection's session.
  int64_t OpenCursors() {
    PgResult counted;
    EXPECT_EQ(connection_->Execute(u"SELECT count(*) FROM pg_cursors WHERE name <> ''", IID_IWorkspace, &counted), S_OK);
    return counted.Integer(0, 0);
  }

  ScratchPgDatabase scratch_;
  PgConnectionSettings settings_;
  std::unique_ptr<PgConnection> connection_;
};

TEST_F(PgServerCursorTest, RowsComeABatchAtATimeAndTheCursorClosesAfterTheLast) {
  PgServerCursor cursor;
  OpenFrom(cursor, 1);
  EXPECT_EQ(OpenCursors(), 1);  // the rest waits on the server
  EXPECT_EQ(Read(cursor, 3000), Numbers(1, 2500));
  EXPECT_EQ(OpenCursors(), 0);
  const PgResult* batch = nullptr;
  int row = 0;
  EXPECT_EQ(cursor.Next(IID_IWorkspace, &batch, &row), S_FALSE);

  // Rows that fit a batch, a full one too, leave nothing on the server once the first is read; one
  // row more keeps the cursor for the rest.
  for (const int rows : {kBatch - 1, kBatch, kBatch + 1}) {
    SCOPED_TRACE(rows);
    PgServerCursor small;
    OpenFrom(small, 2501 - rows);
    EXPECT_EQ(OpenCursors(), rows > kBatch ? 1 : 0);
    EXPECT_EQ(Read(small, rows + 1), Numbers(2501 - rows, 2500));
    EXPECT_EQ(OpenCursors(), 0);
  }
}

// The batches after the first come in binary when every column's type allows, and the first too
// when asked: each cell reads alike through every accessor as the same row read as text (a
// floating-point number's text aside), NULLs and types the provider does not make among them; a
// column of another type (numeric) keeps the batches text, the first one also when binary was
// asked for (the select runs again). Outside a transaction and in one, behind another cursor that
// holds the connection's read-ahead, and rows read whole in one statement (OpenWhole) alike.
TEST_F(PgServerCursorTest, BatchesReadInBinaryReadEachCellAsItsTextReads) {
  ASSERT_EQ(connection_->Execute(
                u"CREATE TABLE kinds AS SELECT n, (n % 65535 - 32767)::int2 AS s, (n::int8 * 1000003 - 1500000000)::int4 AS i, "
                u"(n::int8 * -4000000007) AS l, (n / 7.0)::real AS r, (n * 1.1e300 / 3 - 1e303)::float8 AS d, "
                u"('t\u00e9' || n) AS t, ('v' || n)::varchar(10) AS v, ('c' || n % 10)::char(4) AS c, "
                u"decode(lpad(to_hex(n), 8, '0'), 'hex') AS b, (n / 3.0)::numeric(20, 10) AS m "
                u"FROM generate_series(1, 2500) AS n",
                IID_IWorkspace),
            S_OK)
      << Utf16ToUtf8(PendingError());
  ASSERT_EQ(connection_->Execute(u"UPDATE kinds SET s = NULL, i = NULL, l = NULL, r = NULL, d = NULL, t = NULL, "
                                 u"v = NULL, c = NULL, b = NULL WHERE n % 7 = 0",
                                 IID_IWorkspace),
            S_OK);
  const struct {
    const char16_t* columns;
    bool binaryFirst;  // the first batch asked for in binary
    bool readable;     // every column reads in binary
  } kCases[] = {
      {u"n, s, i, l, r, d, t, v, c, b", false, true},
      {u"n, s, i, l, r, d, t, v, c, b", true, true},
      {u"n, s, i, l, r, d, t, v, c, b, m", false, false},
      {u"n, s, i, l, r, d, t, v, c, b, m", true, false},
  };
  enum class Road { Cursor, CursorInTransaction, BehindAnother, Whole };
  for (const auto& [columns, binaryFirst, readable] : kCases) {
    for (const Road road : {Road::Cursor, Road::CursorInTransaction, Road::BehindAnother, Road::Whole}) {
      const bool inTransaction = road == Road::CursorInTransaction;
      SCOPED_TRACE(Utf16ToUtf8(columns) + (binaryFirst ? " binary first" : "") + " road " +
                   std::to_string(int(road)));
      if (inTransaction) {
        ASSERT_EQ(connection_->StartTransaction(IID_IWorkspace), S_OK);
      }
      const std::u16string select = u"SELECT " + std::u16string(columns) + u" FROM kinds ORDER BY n";
      PgResult text;
      ASSERT_EQ(connection_->Execute(select, IID_IWorkspace, &text), S_OK);
      auto other = std::make_unique<PgServerCursor>();
      if (road == Road::BehindAnother) {
        ASSERT_EQ(other->Open(*connection_, select, {}, IID_IWorkspace), S_OK);
      }
      PgServerCursor cursor;
      ASSERT_EQ(road == Road::Whole ? cursor.OpenWhole(*connection_, select, {}, IID_IWorkspace, binaryFirst)
                                    : cursor.Open(*connection_, select, {}, IID_IWorkspace, binaryFirst),
                S_OK)
          << Utf16ToUtf8(PendingError());
      const PgResult* batch = nullptr;
      int at = 0, row = 0;
      std::vector<uint8_t> scratch, textScratch;
      for (; cursor.Next(IID_IWorkspace, &batch, &at) == S_OK; ++row) {
        // n, an integer, reads as its text in a batch read as text only.
        if (row == 0) {
          EXPECT_EQ(batch->HoldsText(0), !(readable && binaryFirst));
        }
        if (row == kFirstBatch && road != Road::Whole) {
          EXPECT_EQ(batch->HoldsText(0), !readable);
        }
        for (int column = 0; column < text.Columns(); ++column) {
          SCOPED_TRACE(row * 100 + column);
          ASSERT_EQ(batch->IsNull(at, column), text.IsNull(row, column));
          if (text.IsNull(row, column)) continue;
          // Each accessor on the columns it reads: numbers, integers, bytea.
          const unsigned type = text.ColumnType(column);
          const bool integer = type == 20 || type == 21 || type == 23, number = integer || type == 700 || type == 701;
          if (!number || integer) {  // a float's notation aside
            EXPECT_EQ(batch->Text(at, column), text.Text(row, column));
          }
          if (integer) {
            EXPECT_EQ(batch->Integer(at, column), text.Integer(row, column));
          }
          if (number) {
            EXPECT_EQ(batch->Double(at, column), text.Double(row, column));
          }
          if (type != 17) continue;
          const std::span<const uint8_t> read = batch->Bytes(at, column, &scratch),
                                         expected = text.Bytes(row, column, &textScratch);
          EXPECT_TRUE(std::equal(read.begin(), read.end(), expected.begin(), expected.end()));
        }
      }
      EXPECT_EQ(row, 2500) << Utf16ToUtf8(PendingError());
      other.reset();
      EXPECT_EQ(OpenCursors(), 0);  // also the one declared first when binary was asked for in vain
      if (inTransaction) {
        ASSERT_EQ(connection_->CommitTransaction(IID_IWorkspace), S_OK);
      }
    }
  }
}

TEST_F(PgServerCursorTest, CursorsInterleaveWithWritesBetweenTheirSteps) {
  for (const bool inTransaction : {false, true}) {
    SCOPED_TRACE(inTransaction ? "in a transaction" : "outside one");
    if (inTransaction) {
      ASSERT_EQ(connection_->StartTransaction(IID_IWorkspace), S_OK);
    }
    PgServerCursor first, second;
    OpenFrom(first, 1);
    std::vector<int> read = Read(first, kBatch + 5);
    OpenFrom(second, 2001);
    ASSERT_EQ(connection_->Execute(u"DELETE FROM t WHERE n > 2000", IID_IWorkspace), S_OK);
    EXPECT_EQ(Read(second, 600), Numbers(2001, 2500));  // the rows as they stood when it began
    const std::vector<int> rest = Read(first, 3000);
    read.insert(read.end(), rest.begin(), rest.end());
    EXPECT_EQ(read, Numbers(1, 2500));
    ASSERT_EQ(connection_->Execute(u"INSERT INTO t SELECT generate_series(2001, 2500)", IID_IWorkspace), S_OK);
    if (inTransaction) {
      ASSERT_EQ(connection_->CommitTransaction(IID_IWorkspace), S_OK);
    }
    EXPECT_EQ(OpenCursors(), 0);
  }
}

// Outside a transaction a cursor reads in a transaction of its own while it alone uses the
// connection; nothing of it may outlast the cursor's end, nor hold back another statement's commit
// or the workspace's transaction. Another session sees what stays held: a lock on t blocks its
// ALTER TABLE past its lock timeout.
TEST_F(PgServerCursorTest, OutsideATransactionACursorHoldsNothingBackFromOtherStatementsOrPastItsEnd) {
  std::unique_ptr<PgConnection> other;
  ASSERT_EQ(PgConnection::Connect(settings_, IID_IWorkspace, &other), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(other->Execute(u"SET lock_timeout = '2s'", IID_IWorkspace), S_OK);
  const auto othersSee = [&](const char16_t* sql) {
    PgResult counted;
    EXPECT_EQ(other->Execute(sql, IID_IWorkspace, &counted), S_OK) << Utf16ToUtf8(PendingError());
    return counted.Rows() ? counted.Integer(0, 0) : -1;
  };
  const auto tIsFree = [&] {
    SetErrorInfo(0, nullptr);
    const HRESULT hr = other->Execute(u"ALTER TABLE t ALTER COLUMN n SET NOT NULL", IID_IWorkspace);
    EXPECT_TRUE(SUCCEEDED(hr) || !PendingError().empty());
    return SUCCEEDED(hr);
  };
  enum class Then { ReadToItsEnd, Released, Write, WorkspaceTransaction };
  for (const Then then : {Then::ReadToItsEnd, Then::Released, Then::Write, Then::WorkspaceTransaction}) {
    SCOPED_TRACE(int(then));
    auto cursor = std::make_unique<PgServerCursor>();
    OpenFrom(*cursor, 1);
    std::vector<int> read = Read(*cursor, 5);
    switch (then) {
      case Then::ReadToItsEnd:
        break;
      case Then::Released:
        cursor.reset();
        EXPECT_TRUE(tIsFree());
        continue;
      case Then::Write:  // committed at once: the other session sees it while the cursor reads on
        ASSERT_EQ(connection_->Execute(u"INSERT INTO t VALUES (0)", IID_IWorkspace), S_OK);
        EXPECT_EQ(othersSee(u"SELECT count(*) FROM t WHERE n = 0"), 1);
        ASSERT_EQ(connection_->Execute(u"DELETE FROM t WHERE n = 0", IID_IWorkspace), S_OK);
        break;
      case Then::WorkspaceTransaction:
        ASSERT_EQ(connection_->StartTransaction(IID_IWorkspace), S_OK);
        EXPECT_TRUE(connection_->InTransaction());
        ASSERT_EQ(connection_->Execute(u"INSERT INTO t VALUES (0)", IID_IWorkspace), S_OK);
        EXPECT_EQ(othersSee(u"SELECT count(*) FROM t WHERE n = 0"), 0);
        ASSERT_EQ(connection_->AbortTransaction(IID_IWorkspace), S_OK);
        break;
    }
    const std::vector<int> rest = Read(*cursor, 3000);
    read.insert(read.end(), rest.begin(), rest.end());
    EXPECT_EQ(read, Numbers(1, 2500));
    EXPECT_TRUE(tIsFree());
    EXPECT_EQ(OpenCursors(), 0);
  }
}

TEST_F(PgServerCursorTest, ACursorGoesOnPastItsTransactionsCommitAndFailsCleanlyPastItsRollback) {
  ASSERT_EQ(connection_->StartTransaction(IID_IWorkspace), S_OK);
  PgServerCursor committed, rolledBack;
  OpenFrom(committed, 1);
  EXPECT_EQ(Read(committed, 10), Numbers(1, 10));
  ASSERT_EQ(connection_->CommitTransaction(IID_IWorkspace), S_OK);
  EXPECT_EQ(Read(committed, 3000), Numbers(11, 2500));

  ASSERT_EQ(connection_->StartTransaction(IID_IWorkspace), S_OK);
  OpenFrom(rolledBack, 1);
  ASSERT_EQ(connection_->AbortTransaction(IID_IWorkspace), S_OK);
  EXPECT_EQ(Read(rolledBack, kFirstBatch), Numbers(1, kFirstBatch));  // the batch read already
  ASSERT_EQ(connection_->StartTransaction(IID_IWorkspace), S_OK);  // a later transaction stays usable
  const PgResult* batch = nullptr;
  int row = 0;
  EXPECT_EQ(rolledBack.Next(IID_IWorkspace, &batch, &row), kCursorInvalidState);
  EXPECT_NE(PendingError().find(u"rolled back"), std::u16string::npos);
  EXPECT_EQ(connection_->Execute(u"DELETE FROM t WHERE n = 1", IID_IWorkspace), S_OK);
  EXPECT_EQ(connection_->CommitTransaction(IID_IWorkspace), S_OK);
}

TEST_F(PgServerCursorTest, AReleasedCursorClosesWithoutReportingOrSpoilingATransaction) {
  {
    PgServerCursor released;
    OpenFrom(released, 1);
    EXPECT_EQ(Read(released, 5), Numbers(1, 5));
  }
  EXPECT_EQ(OpenCursors(), 0);
  EXPECT_EQ(connection_->Execute(u"DROP TABLE t", IID_IWorkspace), S_OK);  // no query holds it
  ASSERT_EQ(connection_->Execute(u"CREATE TABLE t AS SELECT n FROM generate_series(1, 2500) AS n", IID_IWorkspace),
            S_OK);

  // Released in a transaction after the one it began in rolled back: the close fails unseen.
  ASSERT_EQ(connection_->StartTransaction(IID_IWorkspace), S_OK);
  auto gone = std::make_unique<PgServerCursor>();
  OpenFrom(*gone, 1);
  ASSERT_EQ(connection_->AbortTransaction(IID_IWorkspace), S_OK);
  ASSERT_EQ(connection_->StartTransaction(IID_IWorkspace), S_OK);
  SetErrorInfo(0, nullptr);
  gone.reset();
  EXPECT_TRUE(PendingError().empty());
  EXPECT_EQ(connection_->Execute(u"DELETE FROM t WHERE n = 1", IID_IWorkspace), S_OK);
  EXPECT_EQ(connection_->CommitTransaction(IID_IWorkspace), S_OK);

  // Released in a transaction a failed statement spoilt: the rollback takes the cursor.
  ASSERT_EQ(connection_->StartTransaction(IID_IWorkspace), S_OK);
  auto spoilt = std::make_unique<PgServerCursor>();
  OpenFrom(*spoilt, 1);
  EXPECT_EQ(connection_->Execute(u"SELECT * FROM missing", IID_IWorkspace), kInvalidSql);
  spoilt.reset();
  EXPECT_EQ(connection_->AbortTransaction(IID_IWorkspace), S_OK);
  EXPECT_EQ(OpenCursors(), 0);
}

// A search read whole ends its own transaction without waiting for the answer: the next search goes
// to the server behind that rollback, failing or not, and every other statement finds the
// connection idle.
TEST_F(PgServerCursorTest, SearchesReadWholeFollowOneAnotherAndOtherStatements) {
  for (int round = 0; round < 2; ++round) {
    PgServerCursor first;
    OpenFrom(first, 2001);
    EXPECT_FALSE(connection_->TransactionBlockOpen());
    PgServerCursor refused;
    EXPECT_EQ(refused.Open(*connection_, u"SELECT * FROM missing", {}, IID_IWorkspace), kInvalidSql);
    PgServerCursor second, third;
    OpenFrom(second, 2401);
    OpenFrom(third, 2451);
    EXPECT_EQ(Read(first, 600), Numbers(2001, 2500));
    EXPECT_EQ(Read(second, 200), Numbers(2401, 2500));
    EXPECT_EQ(Read(third, 100), Numbers(2451, 2500));
    if (round == 0) {
      EXPECT_EQ(connection_->StartTransaction(IID_IWorkspace), S_OK);  // behind the last rollback
      EXPECT_EQ(connection_->CommitTransaction(IID_IWorkspace), S_OK);
    }
  }
  EXPECT_EQ(OpenCursors(), 0);
  EXPECT_FALSE(connection_->TransactionBlockOpen());
}

TEST_F(PgServerCursorTest, AFailingSearchReportsAndLeavesNothingOpen) {
  for (const bool inTransaction : {true, false}) {
    SCOPED_TRACE(inTransaction ? "in a transaction" : "outside one");
    if (inTransaction) {
      ASSERT_EQ(connection_->StartTransaction(IID_IWorkspace), S_OK);
    }
    PgServerCursor failing;
    EXPECT_EQ(failing.Open(*connection_, u"SELECT n / (n - 1500) FROM t", {}, IID_IWorkspace), S_OK);
    std::vector<int> read = Read(failing, kFirstBatch);
    EXPECT_EQ(read.size(), size_t(kFirstBatch));
    const PgResult* batch = nullptr;
    int row = 0;
    EXPECT_EQ(failing.Next(IID_IWorkspace, &batch, &row), kUnderlyingDatabaseError);  // division by zero
    EXPECT_NE(PendingError().find(u"division by zero"), std::u16string::npos);
    EXPECT_EQ(connection_->Execute(u"DELETE FROM t WHERE n = 1", IID_IWorkspace), S_OK);  // still usable
    if (inTransaction) {
      EXPECT_EQ(connection_->CommitTransaction(IID_IWorkspace), S_OK);
    }
    EXPECT_EQ(OpenCursors(), 0);
    EXPECT_FALSE(connection_->TransactionBlockOpen());
    ASSERT_EQ(connection_->Execute(u"INSERT INTO t VALUES (1)", IID_IWorkspace), S_OK);
  }

  PgServerCursor refused;
  EXPECT_EQ(refused.Open(*connection_, u"SELECT * FROM missing", {}, IID_IWorkspace), kInvalidSql);
  EXPECT_EQ(OpenCursors(), 0);
  EXPECT_FALSE(connection_->TransactionBlockOpen());
}

// A search kept prepared reads its rows whole when they fit a batch, with no cursor made; past a
// batch (from one row more on) it reads them from a cursor, from the first row on; alike bounded or
// not, in a transaction or outside one.
TEST_F(PgServerCursorTest, AReusedSearchReadsWholeWhenItsRowsFitABatchElseFromACursor) {
  for (const bool inTransaction : {false, true}) {
    for (const bool callerText : {false, true}) {
      SCOPED_TRACE(std::string(inTransaction ? "in a transaction" : "outside one") + (callerText ? ", bounded" : ""));
      if (inTransaction) {
        ASSERT_EQ(connection_->StartTransaction(IID_IWorkspace), S_OK);
      }
      for (const int from : {2600, 2500, 1501, 1500, 1000, 1}) {
        PgServerCursor cursor;
        const PgValue values[] = {PgValue::Integer(from)};
        ASSERT_EQ(cursor.OpenReused(*connection_, u"SELECT n FROM t WHERE n >= $1 ORDER BY n", values, callerText,
                                    IID_IWorkspace),
                  S_OK)
            << Utf16ToUtf8(PendingError());
        EXPECT_EQ(OpenCursors(), from > 2500 - kBatch ? 0 : 1) << from;
        EXPECT_EQ(Read(cursor, 3000), Numbers(from, 2500));
        EXPECT_EQ(OpenCursors(), 0);
      }
      if (inTransaction) {
        EXPECT_EQ(connection_->CommitTransaction(IID_IWorkspace), S_OK);
      }
      EXPECT_FALSE(connection_->TransactionBlockOpen());
    }
  }
  EXPECT_EQ(PreparedStatements(), 1);  // one text, prepared once
}

// A statement kept prepared that went stale, its column's type changed or the session's statements
// deallocated by a caller, is prepared anew and the search answers; a transaction around it stays usable.
TEST_F(PgServerCursorTest, AReusedSearchAnswersAfterItsStatementWentStale) {
  const std::u16string changes[] = {u"ALTER TABLE t ALTER COLUMN n TYPE double precision", u"DEALLOCATE ALL",
                                    u"ALTER TABLE t ALTER COLUMN n TYPE integer"};
  for (const bool inTransaction : {false, true}) {
    for (const std::u16string& change : changes) {
      SCOPED_TRACE(Utf16ToUtf8(change) + (inTransaction ? " in a transaction" : ""));
      EXPECT_EQ(ReadReused(2401), Numbers(2401, 2500));
      ASSERT_EQ(connection_->Execute(change, IID_IWorkspace), S_OK);
      if (inTransaction) {
        ASSERT_EQ(connection_->StartTransaction(IID_IWorkspace), S_OK);
      }
      EXPECT_EQ(ReadReused(2401), Numbers(2401, 2500));
      if (inTransaction) {
        EXPECT_EQ(connection_->Execute(u"DELETE FROM t WHERE n = 1", IID_IWorkspace), S_OK);
        EXPECT_EQ(connection_->CommitTransaction(IID_IWorkspace), S_OK) << Utf16ToUtf8(PendingError());
        ASSERT_EQ(connection_->Execute(u"INSERT INTO t VALUES (1)", IID_IWorkspace), S_OK);
      }
      EXPECT_FALSE(connection_->TransactionBlockOpen());
    }
  }
  EXPECT_EQ(PreparedStatements(), 1);  // the stale ones deallocated
}

// The latest texts stay prepared, no more: the oldest is deallocated, and prepared again when run again.
TEST_F(PgServerCursorTest, ReusedSearchesKeepTheLatestTextsPreparedAndNoMore) {
  const int texts = int(PgConnection::kReusedStatements) + 5;
  for (int round = 0; round < 2; ++round) {
    for (int k = 0; k < texts; ++k) {
      const std::u16string condition = u" AND n <> " + Utf8ToUtf16(std::to_string(2500 - k));
      std::vector<int> expected = Numbers(2400, 2500);
      expected.erase(std::find(expected.begin(), expected.end(), 2500 - k));
      EXPECT_EQ(ReadReused(2400, false, condition), expected) << k;
    }
    EXPECT_EQ(PreparedStatements(), int64_t(PgConnection::kReusedStatements));
  }
}

}  // namespace
