// The test server's scratch databases: each test's own, gone when the test lets go of it.
#include "test_support/pg_server.h"

#include <gtest/gtest.h>

namespace {

using test_support::PgServer;
using test_support::ScratchPgDatabase;

// Whether the server has a database of that name.
bool DatabaseExists(const PgServer& server, const std::string& name) {
  auto connection = server.Connect();
  const char* values[] = {name.c_str()};
  std::unique_ptr<PGresult, void (*)(PGresult*)> result(
      PQexecParams(connection.get(), "SELECT 1 FROM pg_database WHERE datname = $1", 1, nullptr, values, nullptr,
                   nullptr, 0),
      PQclear);
  EXPECT_EQ(PQresultStatus(result.get()), PGRES_TUPLES_OK) << PQerrorMessage(connection.get());
  return PQntuples(result.get()) == 1;
}

TEST(PgServerTest, ScratchDatabasesAreOwnAndDroppedEvenWhileConnected) {
  std::string first;
  {
    ScratchPgDatabase scratch;
    ScratchPgDatabase other(ScratchPgDatabase::Make::kNameOnly);
    first = scratch.name();
    ASSERT_NE(first, other.name());
    ASSERT_TRUE(DatabaseExists(scratch.server(), first));
    EXPECT_FALSE(DatabaseExists(scratch.server(), other.name()));
    auto held = scratch.server().Connect(first);  // still connected when the scratch database goes
    ASSERT_EQ(PQstatus(held.get()), CONNECTION_OK) << PQerrorMessage(held.get());
  }
  EXPECT_FALSE(DatabaseExists(PgServer::FromEnvironment(), first));
}

}  // namespace
