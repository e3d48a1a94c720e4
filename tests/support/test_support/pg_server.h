// The throwaway PostgreSQL server of the tests (scripts/pg-server; scripts/test starts it) and the
// scratch databases the tests make on it. Needs libpq and GoogleTest.
//
// PgServer reads the connection environment: KESTRUM_PG_HOST (the socket folder), KESTRUM_PG_PORT,
// KESTRUM_PG_USER, KESTRUM_PG_DATABASE. A test needing the server fails when one is missing, with
// how to start it; it never skips.
//
// ScratchPgDatabase: a database of one test's own, so that tests running side by side (ctest runs
// programs and shards in parallel) never meet: a name no other live scratch database has (the
// process ID and a count), made on the server (empty, or a copy of another) unless the test wants
// only the name (a workspace factory's Create makes it), and dropped with whatever is connected to it
// when the object goes.
#pragma once

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace test_support {

struct PgServer {
  std::string host, port, user, database;

  // The server's environment; a fatal test failure naming what is missing when it is not set.
  static PgServer FromEnvironment() {
    PgServer server;
    std::string missing;
    const auto read = [&](const char* name, std::string& into) {
      const char* value = std::getenv(name);
      if (value && *value)
        into = value;
      else
        missing += std::string(missing.empty() ? "" : ", ") + name;
    };
    read("KESTRUM_PG_HOST", server.host);
    read("KESTRUM_PG_PORT", server.port);
    read("KESTRUM_PG_USER", server.user);
    read("KESTRUM_PG_DATABASE", server.database);
    if (!missing.empty())
      ADD_FAILURE() << "this test needs the test PostgreSQL server, but " << missing
                    << " is not set: start it with eval \"$(scripts/pg-server start)\" (scripts/test does)";
    return server;
  }
  bool Available() const { return !host.empty() && !port.empty() && !user.empty() && !database.empty(); }

  // The role that logs in with a password only, and its password (KESTRUM_PG_PASSWORD_USER,
  // KESTRUM_PG_PASSWORD); false, with a test failure, when the environment names none.
  static bool PasswordRole(std::string* role, std::string* password) {
    const char* named = std::getenv("KESTRUM_PG_PASSWORD_USER");
    const char* secret = std::getenv("KESTRUM_PG_PASSWORD");
    if (named && *named && secret && *secret) {
      *role = named;
      *password = secret;
      return true;
    }
    ADD_FAILURE() << "this test needs KESTRUM_PG_PASSWORD_USER and KESTRUM_PG_PASSWORD: start the test server "
                     "with eval \"$(scripts/pg-server start)\"";
    return false;
  }

  // A new connection to `databaseName` (the run's database when empty) as the tests' role; the
  // caller checks PQstatus.
  std::unique_ptr<PGconn, void (*)(PGconn*)> Connect(const std::string& databaseName = {}) const {
    const char* keys[] = {"host", "port", "user", "dbname", nullptr};
    const std::string name = databaseName.empty() ? database : databaseName;
    const char* values[] = {host.c_str(), port.c_str(), user.c_str(), name.c_str(), nullptr};
    return {PQconnectdbParams(keys, values, 0), PQfinish};
  }

  // Runs `sql` on the run's database; false (with a test failure naming the server's message) when it fails.
  // It goes through the program's one connection to the run's database, kept open between calls (made
  // anew when it broke): scratch databases come and go without a connection made for each.
  bool Run(const std::string& sql) const {
    std::string failure;
    if (TryRun(sql, &failure)) return true;
    ADD_FAILURE() << failure;
    return false;
  }
  // Run without the test failure: false with the failure's text in *failure.
  bool TryRun(const std::string& sql, std::string* failure) const {
    std::lock_guard<std::mutex> hold(KeptConnection().lock);
    PGconn* connection = KeptConnectionToRunDatabase();
    if (PQstatus(connection) != CONNECTION_OK) {
      *failure = std::string("cannot connect to the test server: ") + PQerrorMessage(connection);
      return false;
    }
    std::unique_ptr<PGresult, void (*)(PGresult*)> result(PQexec(connection, sql.c_str()), PQclear);
    const ExecStatusType status = PQresultStatus(result.get());
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return true;
    *failure = sql + ": " + PQerrorMessage(connection);
    return false;
  }

 private:
  struct Kept {
    std::mutex lock;
    std::string key;  // the server and database it reaches
    std::unique_ptr<PGconn, void (*)(PGconn*)> connection{nullptr, PQfinish};
  };
  // Never destroyed: scratch databases held by static objects are dropped through it at exit.
  static Kept& KeptConnection() {
    static Kept* kept = new Kept;
    return *kept;
  }
  // The kept connection, made anew for another server or after it broke; its lock held by the caller.
  PGconn* KeptConnectionToRunDatabase() const {
    Kept& kept = KeptConnection();
    const std::string key = host + '\n' + port + '\n' + user + '\n' + database;
    if (!kept.connection || kept.key != key || PQstatus(kept.connection.get()) != CONNECTION_OK) {
      kept.connection = Connect();
      kept.key = key;
    }
    return kept.connection.get();
  }
};

// The first column of the rows of `sql` run on `connection` ("NULL" for a null); a test failure
// naming the server's message when it fails.
inline std::vector<std::string> FirstColumn(PGconn* connection, const std::string& sql) {
  std::unique_ptr<PGresult, void (*)(PGresult*)> result(PQexec(connection, sql.c_str()), PQclear);
  std::vector<std::string> rows;
  for (int i = 0; i < PQntuples(result.get()); ++i)
    rows.push_back(PQgetisnull(result.get(), i, 0) ? "NULL" : PQgetvalue(result.get(), i, 0));
  EXPECT_NE(PQresultStatus(result.get()), PGRES_FATAL_ERROR) << sql << ": " << PQresultErrorMessage(result.get());
  return rows;
}

#ifdef KESTRUM_PG_SERVER_SCRIPT
// A throwaway server of one test's own (scripts/pg-server, its path KESTRUM_PG_SERVER_SCRIPT, which
// the test program's CMakeLists defines), for a test that restarts its server while the shared one
// keeps serving the tests beside it: started by the constructor (a test failure when it does not
// start), stopped and removed by the destructor.
class OwnPgServer {
 public:
  OwnPgServer() {
    std::string output;
    if (!RunScript("start", &output)) return;
    // The script's export lines: export NAME='value'.
    for (size_t line = 0; line < output.size();) {
      const size_t end = std::min(output.find('\n', line), output.size());
      const std::string text = output.substr(line, end - line);
      const size_t equals = text.find("='");
      if (text.rfind("export ", 0) == 0 && equals != std::string::npos && text.back() == '\'') {
        const std::string name = text.substr(7, equals - 7), value = text.substr(equals + 2, text.size() - equals - 3);
        if (name == "KESTRUM_PG_HOST") server_.host = value;
        if (name == "KESTRUM_PG_PORT") server_.port = value;
        if (name == "KESTRUM_PG_USER") server_.user = value;
        if (name == "KESTRUM_PG_DATABASE") server_.database = value;
      }
      line = end + 1;
    }
    if (!server_.Available()) ADD_FAILURE() << "scripts/pg-server start gave no server: " << output;
  }
  ~OwnPgServer() {
    if (!server_.host.empty()) RunScript("stop '" + server_.host + "'", nullptr);
  }
  OwnPgServer(const OwnPgServer&) = delete;
  OwnPgServer& operator=(const OwnPgServer&) = delete;

  const PgServer& server() const { return server_; }
  // Restarts the server: every session ends at once; what was committed stays.
  bool Restart() { return RunScript("restart '" + server_.host + "'", nullptr); }

 private:
  // Runs the script with `arguments`, its output into *output (may be null); false, with a test
  // failure, when it fails.
  static bool RunScript(const std::string& arguments, std::string* output) {
    const std::string command = std::string("'") + KESTRUM_PG_SERVER_SCRIPT + "' " + arguments;
    FILE* run = ::popen(command.c_str(), "r");
    if (!run) {
      ADD_FAILURE() << "cannot run " << command;
      return false;
    }
    char buffer[256];
    std::string read;
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, run)) > 0;) read.append(buffer, got);
    const int status = ::pclose(run);
    if (output) *output = std::move(read);
    if (status == 0) return true;
    ADD_FAILURE() << command << " failed";
    return false;
  }

  PgServer server_;
};
#endif

class ScratchPgDatabase {
 public:
  enum class Make { kDatabase, kNameOnly };
  // `copyOf`: the database a made one copies (another scratch database nobody is connected to); empty
  // for an empty database.
  // `stem`: the name's start (a stem with capitals gives a name PostgreSQL keeps only quoted).
  explicit ScratchPgDatabase(Make make = Make::kDatabase, const std::string& copyOf = {},
                             const std::string& stem = "kestrum_test_")
      : server_(PgServer::FromEnvironment()) {
    static std::atomic<int> count{0};
    name_ = stem + std::to_string(::getpid()) + "_" + std::to_string(++count);
    // A file copy: for databases this small much faster than the default, which writes every page of
    // the copy to the write-ahead log.
    if (server_.Available() && make == Make::kDatabase)
      server_.Run("CREATE DATABASE \"" + name_ + "\"" + (copyOf.empty() ? "" : " TEMPLATE " + copyOf) + " STRATEGY FILE_COPY");
  }
  // A session of another role the test closed may still be ending on the server, and the tests' role
  // may not end it: the drop is tried again for a while before it fails the test.
  ~ScratchPgDatabase() {
    if (!server_.Available()) return;
    const std::string drop = "DROP DATABASE IF EXISTS \"" + name_ + "\" WITH (FORCE)";
    std::string failure;
    for (int attempt = 0; attempt < 50; ++attempt) {
      if (server_.TryRun(drop, &failure)) return;
      ::usleep(100'000);
    }
    ADD_FAILURE() << failure;
  }
  ScratchPgDatabase(const ScratchPgDatabase&) = delete;
  ScratchPgDatabase& operator=(const ScratchPgDatabase&) = delete;

  const PgServer& server() const { return server_; }
  const std::string& name() const { return name_; }

 private:
  PgServer server_;
  std::string name_;
};

}  // namespace test_support
