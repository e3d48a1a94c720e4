// A stored logical network of the SQLite provider's geodatabase against plain SQLite doing the
// same work on the same tables. Adds: kCount junctions and kCount edges (each edge between two of
// the junctions) added through ILogicalNetworkEdit inside one workspace transaction, against the
// same rows (owner, description, ends, edges at each junction, the counters) inserted with prepared
// sqlite3_step statements in one transaction into the same indexed tables made the same way.
// Look-ups: every junction and edge found by its owner (ILogicalNetwork::ElementEID) and every
// edge's ends read (ILogicalNetworkTopology::EdgeEnds), against the indexed selects doing the same.
// Each iteration starts from a fresh file on both sides. `ratio` is the library's median over the
// baseline's (`_min` the minimum).
//
// Targets, printed in the labels: adds ratio <= 2.5, look-ups ratio <= 1. Measured once (Release,
// a shared 8-core machine, 100,000 of each): adds 7.4 (library 7.2 s, baseline 0.98 s), look-ups
// 0.005 (the library answers from its in-memory indexes). The adds stay above their target for a
// structural reason: the component reaches the file only through the provider's declared
// interfaces, so each row goes in as a composed statement that ExecuteSQL compiles anew (four to
// six per element), where the baseline steps statements prepared once.
//
// KESTRUM_BENCH_SMALL divides the count by 100.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <string>

#include "bench_samples.h"
#include "bench_size.h"
#include "com/interface_ptr.h"
#include "interfaces/logical_network.h"
#include "interfaces/provider.h"
#include "logicalnet/logical_network.h"
#include "plain_sqlite.h"
#include "test_support/geodatabase.h"
#include "test_support/temp_folder.h"
#include "wendle/bstring.h"
#include "wendle/variant.h"

namespace {

const LONG kCount = BenchSize(LONG(100000));

// The network made in a fresh geodatabase, and its interfaces.
struct LibrarySide {
  test_support::ScratchGeodatabase geodatabase;
  InterfacePtr<IDataset> dataset;
  InterfacePtr<ILogicalNetworkEdit> edit;
  InterfacePtr<ILogicalNetwork> network;
  InterfacePtr<ILogicalNetworkTopology> topology;

  LibrarySide() {
    auto container = InterfacePtr<ILogicalNetworkContainer>::ConstructQuery(geodatabase.workspace);
    if (!container || FAILED(container->CreateLogicalNetwork(BString(u"Bench_Net"), 1, Variant(), nullptr, Variant(),
                                                             dataset.Reset())))
      return;
    edit = InterfacePtr<ILogicalNetworkEdit>::ConstructQuery(dataset);
    network = InterfacePtr<ILogicalNetwork>::ConstructQuery(dataset);
    topology = InterfacePtr<ILogicalNetworkTopology>::ConstructQuery(dataset);
  }
};

// Adds the junctions and edges in one transaction; the milliseconds, -1 on a failure.
double LibraryAdds(LibrarySide& side) {
  auto transactions = InterfacePtr<IWorkspaceTransactions>::ConstructQuery(side.geodatabase.workspace);
  InterfacePtr<INetworkElementDescriptor> descriptor;
  if (!side.edit || !transactions ||
      FAILED(descriptor.CreateInstance(CLSID_NetworkElementDescriptor, nullptr, CLSCTX_INPROC_SERVER)))
    return -1;
  auto owner = InterfacePtr<INetworkElementUserIds>::ConstructQuery(descriptor);
  const auto start = std::chrono::steady_clock::now();
  if (FAILED(transactions->StartTransaction())) return -1;
  LONG eid = 0;
  descriptor->SetUserClassID(1);
  for (LONG i = 1; i <= kCount; ++i) {
    descriptor->SetUserID(i);
    if (FAILED(side.edit->AddJunction(owner.Get(), &eid))) return -1;
  }
  descriptor->SetUserClassID(2);
  for (LONG i = 1; i <= kCount; ++i) {
    descriptor->SetUserID(i);
    if (FAILED(side.edit->AddEdge(owner.Get(), i, i % kCount + 1, &eid))) return -1;
  }
  if (FAILED(transactions->CommitTransaction())) return -1;
  return MillisecondsSince(start);
}

// Every element by its owner and every edge's ends; the milliseconds, -1 on a wrong answer.
double LibraryLookUps(LibrarySide& side) {
  const auto start = std::chrono::steady_clock::now();
  LONG eid = 0, from = 0, to = 0, sum = 0;
  for (LONG i = 1; i <= kCount; ++i) {
    if (side.network->ElementEID(1, i, 0, 1, &eid) != S_OK || eid != i) return -1;
    if (side.network->ElementEID(2, i, 0, 2, &eid) != S_OK || eid != i) return -1;
    if (FAILED(side.topology->EdgeEnds(eid, &from, &to))) return -1;
    sum += from + to;
  }
  benchmark::DoNotOptimize(sum);
  return MillisecondsSince(start);
}

// The baseline: the same tables in a plain SQLite file.
struct PlainSide {
  TempFolder folder;
  sqlite3* db = nullptr;

  PlainSide() {
    // Made here, then used without per-call locking, as the provider's connection is.
    sqlite3_open_v2((folder.path() + "/plain.sqlite").c_str(), &db,
                    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    const char* schema =
        "CREATE TABLE Props (PROPERTY INTEGER PRIMARY KEY, VALUE INTEGER NOT NULL, TEXTVALUE TEXT);"
        "CREATE TABLE JTopo (JUNCTIONEID INTEGER NOT NULL, EDGEEID INTEGER NOT NULL, ATTOEND INTEGER NOT NULL);"
        "CREATE TABLE JDesc (EID INTEGER PRIMARY KEY, USERCLASSID INTEGER NOT NULL, USERID INTEGER NOT NULL, "
        "USERSUBID INTEGER NOT NULL);"
        "CREATE TABLE ETopo (EID INTEGER PRIMARY KEY, FROMEID INTEGER NOT NULL, TOEID INTEGER NOT NULL);"
        "CREATE TABLE EDesc (EID INTEGER PRIMARY KEY, USERCLASSID INTEGER NOT NULL, USERID INTEGER NOT NULL, "
        "USERSUBID INTEGER NOT NULL);"
        "CREATE TABLE Desc (EID INTEGER NOT NULL, ELEMENTTYPE INTEGER NOT NULL, USERCLASSID INTEGER NOT NULL, "
        "USERID INTEGER NOT NULL, USERSUBID INTEGER NOT NULL);"
        "CREATE INDEX JDesc_Owner ON JDesc (USERCLASSID, USERID, USERSUBID);"
        "CREATE INDEX EDesc_Owner ON EDesc (USERCLASSID, USERID, USERSUBID);"
        "INSERT INTO Props (PROPERTY, VALUE) VALUES (1, 0), (2, 0);";
    if (db && sqlite3_exec(db, schema, nullptr, nullptr, nullptr) != SQLITE_OK) {
      sqlite3_close(db);
      db = nullptr;
    }
  }
  ~PlainSide() { sqlite3_close(db); }
};

// Runs `statement` with `values` bound; false on a failure.
template <class... Values>
bool Step(sqlite3_stmt* statement, Values... values) {
  int at = 0;
  ((sqlite3_bind_int(statement, ++at, values)), ...);
  const bool done = sqlite3_step(statement) == SQLITE_DONE;
  sqlite3_reset(statement);
  return done;
}

double PlainAdds(PlainSide& side) {
  if (!side.db) return -1;
  const char* texts[] = {"INSERT INTO JDesc VALUES (?, ?, ?, ?)", "INSERT INTO EDesc VALUES (?, ?, ?, ?)",
                         "INSERT INTO Desc VALUES (?, ?, ?, ?, ?)", "INSERT INTO ETopo VALUES (?, ?, ?)",
                         "INSERT INTO JTopo VALUES (?, ?, 0), (?, ?, 1)",
                         "UPDATE Props SET VALUE = ? WHERE PROPERTY = ?"};
  sqlite3_stmt* s[6] = {};
  for (int i = 0; i < 6; ++i)
    if (sqlite3_prepare_v2(side.db, texts[i], -1, &s[i], nullptr) != SQLITE_OK) return -1;
  const auto start = std::chrono::steady_clock::now();
  bool ok = sqlite3_exec(side.db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
  for (LONG i = 1; ok && i <= kCount; ++i)
    ok = Step(s[0], i, 1, i, 0) && Step(s[2], i, 1, 1, i, 0) && Step(s[5], i, 1);
  for (LONG i = 1; ok && i <= kCount; ++i) {
    const LONG to = i % kCount + 1;
    ok = Step(s[1], i, 2, i, 0) && Step(s[2], i, 2, 2, i, 0) && Step(s[3], i, i, to) && Step(s[4], i, i, to, i) &&
         Step(s[5], i, 2);
  }
  ok = ok && sqlite3_exec(side.db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  const double elapsed = MillisecondsSince(start);
  for (sqlite3_stmt* statement : s) sqlite3_finalize(statement);
  return ok ? elapsed : -1;
}

double PlainLookUps(PlainSide& side) {
  sqlite3_stmt *junction = nullptr, *edge = nullptr, *ends = nullptr;
  const char* owner = " WHERE USERCLASSID = ? AND USERID = ? AND USERSUBID = ?";
  if (sqlite3_prepare_v2(side.db, (std::string("SELECT EID FROM JDesc") + owner).c_str(), -1, &junction, nullptr) ||
      sqlite3_prepare_v2(side.db, (std::string("SELECT EID FROM EDesc") + owner).c_str(), -1, &edge, nullptr) ||
      sqlite3_prepare_v2(side.db, "SELECT FROMEID, TOEID FROM ETopo WHERE EID = ?", -1, &ends, nullptr))
    return -1;
  const auto start = std::chrono::steady_clock::now();
  bool ok = true;
  long long sum = 0;
  const auto found = [](sqlite3_stmt* select, LONG classId, LONG userId) {
    sqlite3_bind_int(select, 1, classId);
    sqlite3_bind_int(select, 2, userId);
    sqlite3_bind_int(select, 3, 0);
    const LONG eid = sqlite3_step(select) == SQLITE_ROW ? sqlite3_column_int(select, 0) : 0;
    sqlite3_reset(select);
    return eid;
  };
  for (LONG i = 1; ok && i <= kCount; ++i) {
    ok = found(junction, 1, i) == i;
    const LONG eid = found(edge, 2, i);
    ok = ok && eid == i;
    sqlite3_bind_int(ends, 1, eid);
    ok = ok && sqlite3_step(ends) == SQLITE_ROW;
    if (ok) sum += sqlite3_column_int(ends, 0) + sqlite3_column_int(ends, 1);
    sqlite3_reset(ends);
  }
  const double elapsed = MillisecondsSince(start);
  benchmark::DoNotOptimize(sum);
  for (sqlite3_stmt* statement : {junction, edge, ends}) sqlite3_finalize(statement);
  return ok ? elapsed : -1;
}

void BM_LogicalNetworkAdds(benchmark::State& state) {
  BenchSamples library, plain;
  for (auto _ : state) {
    LibrarySide network;
    PlainSide baseline;
    const double measured = LibraryAdds(network), base = PlainAdds(baseline);
    if (measured < 0 || base < 0) {
      state.SkipWithError("a side failed to add every element");
      break;
    }
    library.Add(measured);
    plain.Add(base);
  }
  ReportRatio(state, library, "library_ms", plain);
  state.SetLabel("target: ratio <= 2.5");
}
BENCHMARK(BM_LogicalNetworkAdds)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LogicalNetworkLookUps(benchmark::State& state) {
  BenchSamples library, plain;
  for (auto _ : state) {
    LibrarySide network;
    PlainSide baseline;
    if (LibraryAdds(network) < 0 || PlainAdds(baseline) < 0) {
      state.SkipWithError("a side failed to add every element");
      break;
    }
    const double measured = LibraryLookUps(network), base = PlainLookUps(baseline);
    if (measured < 0 || base < 0) {
      state.SkipWithError("a side found a wrong element");
      break;
    }
    library.Add(measured);
    plain.Add(base);
  }
  ReportRatio(state, library, "library_ms", plain);
  state.SetLabel("target: ratio <= 1");
}
BENCHMARK(BM_LogicalNetworkLookUps)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
