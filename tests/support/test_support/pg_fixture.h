// PgTest: a GoogleTest fixture over a scratch database of its own on the test server
// (test_support/pg_server.h), reached through libpq directly. The database is dropped with
// everything in it when the test ends. A program using it links libpq.
#pragma once

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "test_support/pg_server.h"

namespace test_support {

// One result row: each value as PostgreSQL's text, nullopt for NULL.
using PgRow = std::vector<std::optional<std::string>>;

class PgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch_.server().Available());
    connection_ = scratch_.server().Connect(scratch_.name());
    ASSERT_EQ(PQstatus(connection_.get()), CONNECTION_OK) << PQerrorMessage(connection_.get());
    Exec("SET client_min_messages = warning");
  }

  // Runs `sql` (one statement or several without parameters); a failure fails the test.
  void Exec(const std::string& sql) {
    PGresult* result = PQexec(connection_.get(), sql.c_str());
    const ExecStatusType status = PQresultStatus(result);
    EXPECT_TRUE(status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        << sql << ": " << PQerrorMessage(connection_.get());
    PQclear(result);
  }

  // Runs `sql` with text parameters (nullopt for NULL): the rows, or nullopt and *error the server's
  // message when it fails.
  std::optional<std::vector<PgRow>> Query(const std::string& sql, const std::vector<std::optional<std::string>>& parameters = {},
                                          std::string* error = nullptr) {
    std::vector<const char*> values;
    for (const auto& parameter : parameters) values.push_back(parameter ? parameter->c_str() : nullptr);
    PGresult* result = PQexecParams(connection_.get(), sql.c_str(), int(values.size()), nullptr, values.data(), nullptr,
                                    nullptr, 0);
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
      if (error) *error = PQerrorMessage(connection_.get());
      PQclear(result);
      return std::nullopt;
    }
    std::vector<PgRow> rows(size_t(PQntuples(result)));
    for (int row = 0; row < PQntuples(result); ++row)
      for (int column = 0; column < PQnfields(result); ++column)
        rows[size_t(row)].push_back(PQgetisnull(result, row, column)
                                        ? std::nullopt
                                        : std::optional<std::string>(PQgetvalue(result, row, column)));
    PQclear(result);
    return rows;
  }

  ScratchPgDatabase scratch_;  // made before the connection and dropped after it
  std::unique_ptr<PGconn, void (*)(PGconn*)> connection_{nullptr, PQfinish};
};

}  // namespace test_support
