// PgTest: a GoogleTest fixture over a scratch schema on a real PostgreSQL server, reached through
// libpq directly. The server is named by the environment: KESTRUM_PG_HOST (the socket folder or
// host), KESTRUM_PG_PORT, KESTRUM_PG_USER and KESTRUM_PG_DATABASE; a test without them fails and
// says so. Each test makes its own schema (first on the connection's search_path) and drops it with
// everything in it when it ends. A program using it links libpq (PostgreSQL::PostgreSQL).
#pragma once

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

// One result row: each value as PostgreSQL's text, nullopt for NULL.
using PgRow = std::vector<std::optional<std::string>>;

class PgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* names[] = {"KESTRUM_PG_HOST", "KESTRUM_PG_PORT", "KESTRUM_PG_USER", "KESTRUM_PG_DATABASE"};
    const char* keywords[] = {"host", "port", "user", "dbname", nullptr};
    const char* values[5] = {};
    for (int i = 0; i < 4; ++i) {
      values[i] = std::getenv(names[i]);
      if (!values[i] || !*values[i])
        GTEST_FAIL() << names[i] << " is not set: these tests need a PostgreSQL server named by KESTRUM_PG_HOST, "
                     << "KESTRUM_PG_PORT, KESTRUM_PG_USER and KESTRUM_PG_DATABASE (scripts/test starts one)";
    }
    connection_ = PQconnectdbParams(keywords, values, 0);
    ASSERT_EQ(PQstatus(connection_), CONNECTION_OK) << PQerrorMessage(connection_);
    static std::atomic<int> counter{0};
    schema_ = "kes_test_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    Exec("SET client_min_messages = warning");
    Exec("DROP SCHEMA IF EXISTS " + schema_ + " CASCADE");
    Exec("CREATE SCHEMA " + schema_);
    Exec("SET search_path = " + schema_);
  }

  void TearDown() override {
    if (!connection_) return;
    if (!schema_.empty()) {
      if (PQtransactionStatus(connection_) != PQTRANS_IDLE) PQclear(PQexec(connection_, "ROLLBACK"));
      Exec("DROP SCHEMA " + schema_ + " CASCADE");
    }
    PQfinish(connection_);
    connection_ = nullptr;
  }

  // Runs `sql` (one statement or several without parameters); a failure fails the test.
  void Exec(const std::string& sql) {
    PGresult* result = PQexec(connection_, sql.c_str());
    const ExecStatusType status = PQresultStatus(result);
    EXPECT_TRUE(status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) << sql << ": " << PQerrorMessage(connection_);
    PQclear(result);
  }

  // Runs `sql` with text parameters (nullopt for NULL): the rows, or nullopt and *error the server's
  // message when it fails.
  std::optional<std::vector<PgRow>> Query(const std::string& sql, const std::vector<std::optional<std::string>>& parameters = {},
                                          std::string* error = nullptr) {
    std::vector<const char*> values;
    for (const auto& parameter : parameters) values.push_back(parameter ? parameter->c_str() : nullptr);
    PGresult* result = PQexecParams(connection_, sql.c_str(), int(values.size()), nullptr, values.data(), nullptr,
                                    nullptr, 0);
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
      if (error) *error = PQerrorMessage(connection_);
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

  PGconn* connection_ = nullptr;
  std::string schema_;
};

}  // namespace test_support
