// PgBenchGeodatabase: the geodatabase of a PostgreSQL benchmark on the test server (scripts/
// pg-server: KESTRUM_PG_HOST, KESTRUM_PG_PORT, KESTRUM_PG_USER, KESTRUM_PG_DATABASE): a database of
// its own, named by a prefix and the process, made by the provider's factory and opened; dropped,
// with whatever is still connected to it, when the object goes (a holder lets its objects go
// first). A failed step leaves `error` set and `workspace` null.
#pragma once

#include <libpq-fe.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "bench_objects.h"
#include "com/interface_ptr.h"
#include "interfaces/provider.h"
#include "interfaces/workspace.h"
#include "postgres/pg_workspace_factory.h"
#include "system/text.h"
#include "wendle/bstring.h"
#include "wendle/variant.h"

inline std::string PgBenchEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// A libpq connection to `database` on the test server as the tests' role; the caller checks PQstatus.
inline std::unique_ptr<PGconn, void (*)(PGconn*)> PgBenchConnect(const std::string& database) {
  const std::string host = PgBenchEnvironment("KESTRUM_PG_HOST"), port = PgBenchEnvironment("KESTRUM_PG_PORT"),
                    user = PgBenchEnvironment("KESTRUM_PG_USER");
  const char* keys[] = {"host", "port", "user", "dbname", nullptr};
  const char* values[] = {host.c_str(), port.c_str(), user.c_str(), database.c_str(), nullptr};
  return {PQconnectdbParams(keys, values, 0), PQfinish};
}

struct PgBenchGeodatabase {
  std::string database;
  InterfacePtr<IWorkspace> workspace;
  std::string error;
  bool made = false;

  explicit PgBenchGeodatabase(const std::string& prefix) : database(prefix + std::to_string(::getpid())) {
    if (PgBenchEnvironment("KESTRUM_PG_HOST").empty()) {
      error = "KESTRUM_PG_HOST is not set: start the test server with eval \"$(scripts/pg-server start)\"";
      return;
    }
    auto factory = Make<IWorkspaceProviderFactory>(CLSID_PgWorkspaceFactory);
    auto properties = Make<IPropertyCollection>(CLSID_PropertySet);
    for (const auto& [name, variable] : {std::pair{u"HOST", "KESTRUM_PG_HOST"}, std::pair{u"PORT", "KESTRUM_PG_PORT"},
                                         std::pair{u"USER", "KESTRUM_PG_USER"}})
      properties->SetProperty(BString(name), Variant(Utf8ToUtf16(PgBenchEnvironment(variable)).c_str()));
    made = SUCCEEDED(factory->Create(nullptr, BString(Utf8ToUtf16(database).c_str()), properties.Get(), nullptr));
    if (!made) {
      error = "the geodatabase cannot be made";
      return;
    }
    properties->SetProperty(BString(u"DATABASE"), Variant(Utf8ToUtf16(database).c_str()));
    if (FAILED(factory->Open(properties.Get(), 0, workspace.Reset()))) error = "the geodatabase cannot be opened";
  }

  ~PgBenchGeodatabase() {
    workspace = nullptr;
    if (!made) return;
    auto server = PgBenchConnect(PgBenchEnvironment("KESTRUM_PG_DATABASE"));
    PQclear(PQexec(server.get(), ("DROP DATABASE IF EXISTS " + database + " WITH (FORCE)").c_str()));
  }
  PgBenchGeodatabase(const PgBenchGeodatabase&) = delete;
  PgBenchGeodatabase& operator=(const PgBenchGeodatabase&) = delete;
};
