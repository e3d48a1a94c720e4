// The envelope column's boxes (PgIndexBox) under a real GiST index, for envelopes of every size: the
// index's area arithmetic refuses no insert, and a window's box selects every envelope the window
// meets.
#include "postgres/pg_column_value.h"

#include <set>
#include <vector>

#include "test_support/any_magnitude.h"
#include "test_support/pg_server.h"
#include "test_support/sqlite_fixture.h"

namespace {

using sqlite_test::PendingError;
using test_support::ScratchPgDatabase;

TEST(PgColumnValueTest, IndexBoxesOfEverySizeAreStoredAndSelectedByEveryWindowMeetingThem) {
  ScratchPgDatabase scratch;
  ASSERT_TRUE(scratch.server().Available());
  std::unique_ptr<PgConnection> connection;
  ASSERT_EQ(PgConnection::Connect({scratch.server().host, scratch.server().port, scratch.name(),
                                   scratch.server().user, {}},
                                  IID_IWorkspace, &connection),
            S_OK)
      << Utf16ToUtf8(PendingError());
  ASSERT_EQ(connection->Execute(u"CREATE TABLE t (id integer, b box)", IID_IWorkspace), S_OK);
  ASSERT_EQ(connection->Execute(u"CREATE INDEX ON t USING gist (b)", IID_IWorkspace), S_OK);
  // Each row on its own, as a row written one by one is: every one goes through the index's choice
  // of page, and the later ones through its page splits.
  std::mt19937_64 random(20250302);
  std::vector<WKSEnvelope> envelopes;
  for (int id = 0; id < 1500; ++id) {
    envelopes.push_back(test_support::AnyEnvelope(random));
    const PgValue values[] = {PgValue::Integer(id), PgValue::Utf8(PgBoxText(envelopes.back()))};
    ASSERT_EQ(connection->Execute(u"INSERT INTO t VALUES ($1, $2::box)", values, IID_IWorkspace), S_OK)
        << "envelope " << id << ": " << Utf16ToUtf8(PendingError());
  }
  // The windows go through the index.
  ASSERT_EQ(connection->Execute(u"SET enable_seqscan = off", IID_IWorkspace), S_OK);
  for (int i = 0; i < 300; ++i) {
    const WKSEnvelope window = test_support::AnyEnvelope(random);
    const PgValue box[] = {PgValue::Utf8(PgBoxText(window))};
    PgResult rows;
    ASSERT_EQ(connection->Execute(u"SELECT id FROM t WHERE b && $1::box", box, IID_IWorkspace, &rows), S_OK)
        << Utf16ToUtf8(PendingError());
    std::set<int64_t> selected;
    for (int row = 0; row < rows.Rows(); ++row) selected.insert(rows.Integer(row, 0));
    for (int id = 0; id < int(envelopes.size()); ++id)
      ASSERT_TRUE(!envelopes[size_t(id)].Intersects(window) || selected.count(id)) << "window " << i << ", " << id;
  }
}

}  // namespace
