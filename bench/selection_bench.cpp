// Combining two stored selections of 100,000 IDs each (IDs 1..100,000 and 50,001..150,000 of a
// 150,000-row table, overlapping by half) against plain SQL doing the same work, both measured in
// each iteration of one run, once per combine operation.
//
//   Selection: Combine of the two Selection objects: a new stored selection (its "Selections" row),
//              the operation's INSERT ... SELECT and DELETE statements through the provider, and the
//              recount of the result.
//   Baseline:  the same statements on "SelectedObjects", run by sqlite3_exec on a plain connection to
//              the same file under a fresh selection ID, and a COUNT(*) of the result; for the
//              symmetric difference the DELETE takes the IDs of both from the grouped sub-query
//              directly, without the outer pass over "SelectedObjects" of the library's statement.
// The results are deleted outside the measured time. Counters: the milliseconds of each side, the
// members of the result, and `ratio`, Combine's time over the baseline's.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "bench_size.h"
#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "interfaces/fields.h"
#include "interfaces/filters.h"
#include "interfaces/provider.h"
#include "interfaces/rows.h"
#include "interfaces/selections.h"
#include "interfaces/tables.h"
#include "interfaces/workspace.h"
#include "system/text.h"
#include "test_support/geodatabase.h"
#include "wendle/bstring.h"
#include "wendle/variant.h"

namespace {

using Clock = std::chrono::steady_clock;

const LONG kRows = BenchSize<LONG>(150000);
const LONG kSelected = BenchSize<LONG>(100000);

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A geodatabase file with the table Parcels (OBJECTID, CODE = the object ID) of kRows rows, the
// stored selections A (CODE <= 100,000) and B (CODE > 50,000), and a plain connection to the file.
struct StoredSelections {
  test_support::ScratchGeodatabase geodatabase{"selections.geodatabase"};
  InterfacePtr<IRowTable> table;
  InterfacePtr<IObjectIdSelection> a, b;
  LONG keyA = -1, keyB = -1;
  sqlite3* db = nullptr;

  StoredSelections() {
    CreateTable();
    a = Select(u"CODE <= 100000", &keyA);
    b = Select(u"CODE > 50000", &keyB);
    sqlite3_open(geodatabase.file.c_str(), &db);
    sqlite3_busy_timeout(db, 10000);
  }
  ~StoredSelections() { sqlite3_close(db); }

  void CreateTable() {
    InterfacePtr<IFieldListEdit> list;
    list.CreateInstance(CLSID_Fields, nullptr, CLSCTX_INPROC_SERVER);
    for (const auto& [name, type] : {std::pair{u"OBJECTID", kFieldTypeOID}, std::pair{u"CODE", kFieldTypeInteger}}) {
      InterfacePtr<IFieldDefinitionEdit> field;
      field.CreateInstance(CLSID_Field, nullptr, CLSCTX_INPROC_SERVER);
      field->SetName(BString(name));
      field->SetType(type);
      list->AddField(field.Get());
    }
    geodatabase.Access()->CreateTable(
        BString(u"Parcels"), InterfacePtr<IFieldList>::ConstructQuery(list).Get(), nullptr, nullptr, nullptr,
        table.Reset());
    InterfacePtr<IRowCursor> cursor;
    InterfacePtr<IRowValues> buffer;
    table->Insert(VARIANT_TRUE, cursor.Reset());
    table->CreateRowBuffer(buffer.Reset());
    for (LONG code = 1; code <= kRows; ++code) {
      buffer->PutValue(1, Variant(int32_t(code)));
      cursor->InsertRow(buffer.Get(), nullptr);
    }
    cursor->Flush();
  }

  InterfacePtr<IObjectIdSelection> Select(const char16_t* where, LONG* key) {
    InterfacePtr<IRowFilter> filter;
    filter.CreateInstance(CLSID_QueryFilter, nullptr, CLSCTX_INPROC_SERVER);
    filter->SetWhereClause(BString(where));
    InterfacePtr<ISelectionSetControl> control;
    control.CreateInstance(CLSID_Selection, nullptr, CLSCTX_INPROC_SERVER);
    control->InitFromFilter(table.Get(), filter.Get(), kSelectionTypeIds, kSelectionOptionAll, nullptr);
    control->SelectionId(key);
    return InterfacePtr<IObjectIdSelection>::ConstructQuery(control);
  }
};

StoredSelections& Shared() {
  static StoredSelections selections;
  return selections;
}

std::string Format(const char* format, LONG first, LONG second = 0, LONG third = 0) {
  char text[512];
  snprintf(text, sizeof text, format, int(first), int(second), int(third));
  return text;
}

// The baseline's statements filling selection `n` with the combination of `a` and `b`.
std::string CombineStatements(LONG operation, LONG n, LONG a, LONG b) {
  const std::string insert = "INSERT INTO \"SelectedObjects\" (\"SelectionID\", \"ObjectID\") ";
  auto difference = [&](LONG from, LONG without) {
    return insert + Format("SELECT %d, \"ObjectID\" FROM \"SelectedObjects\" WHERE \"SelectionID\" = %d;", n, from) +
           Format("DELETE FROM \"SelectedObjects\" WHERE \"SelectionID\" = %d AND \"ObjectID\" IN (SELECT \"ObjectID\" "
                  "FROM \"SelectedObjects\" WHERE \"SelectionID\" = %d);",
                  n, without);
  };
  switch (operation) {
    case kCombineUnion:
      return difference(b, a) +
             insert + Format("SELECT %d, \"ObjectID\" FROM \"SelectedObjects\" WHERE \"SelectionID\" = %d;", n, a);
    case kCombineIntersection:
      return insert + Format("SELECT %d, \"ObjectID\" FROM \"SelectedObjects\" WHERE \"SelectionID\" = %d AND "
                             "\"ObjectID\" IN (SELECT \"ObjectID\" FROM \"SelectedObjects\" WHERE \"SelectionID\" = %d);",
                             n, a, b);
    case kCombineDifference:
      return difference(a, b);
    default:
      return insert +
             Format("SELECT %d, \"ObjectID\" FROM \"SelectedObjects\" WHERE \"SelectionID\" IN (%d, %d) GROUP BY "
                    "\"ObjectID\";",
                    n, a, b) +
             Format("DELETE FROM \"SelectedObjects\" WHERE \"SelectionID\" = %d AND \"ObjectID\" IN (SELECT "
                    "\"ObjectID\" FROM \"SelectedObjects\" WHERE \"SelectionID\" IN (%d, %d) GROUP BY \"ObjectID\" "
                    "HAVING Count(DISTINCT \"SelectionID\") > 1);",
                    n, a, b);
  }
}

LONG CountOf(sqlite3* db, LONG key) {
  sqlite3_stmt* count = nullptr;
  LONG result = -1;
  sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM \"SelectedObjects\" WHERE \"SelectionID\" = ?1", -1, &count, nullptr);
  sqlite3_bind_int(count, 1, key);
  if (sqlite3_step(count) == SQLITE_ROW) result = sqlite3_column_int(count, 0);
  sqlite3_finalize(count);
  return result;
}

void Combine(benchmark::State& state) {
  StoredSelections& s = Shared();
  const LONG operation = LONG(state.range(0));
  double library = 0, plain = 0;
  LONG members = 0, baselineMembers = 0, scratchKey = 1000000000;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    InterfacePtr<IObjectIdSelection> result;
    if (FAILED(s.a->Combine(s.b.Get(), operation, result.Reset())) || FAILED(result->Count(&members))) {
      state.SkipWithError("Combine failed");
      return;
    }
    library += MillisecondsSince(start);
    result = nullptr;  // deletes its stored rows

    const LONG key = ++scratchKey;
    start = Clock::now();
    if (sqlite3_exec(s.db, CombineStatements(operation, key, s.keyA, s.keyB).c_str(), nullptr, nullptr, nullptr) !=
        SQLITE_OK) {
      state.SkipWithError(sqlite3_errmsg(s.db));
      return;
    }
    baselineMembers = CountOf(s.db, key);
    plain += MillisecondsSince(start);
    sqlite3_exec(s.db, Format("DELETE FROM \"SelectedObjects\" WHERE \"SelectionID\" = %d", key).c_str(), nullptr,
                 nullptr, nullptr);
  }
  if (members != baselineMembers) state.SkipWithError("the two sides disagree");
  const double n = double(state.iterations());
  state.counters["kes_ms"] = library / n;
  state.counters["sql_ms"] = plain / n;
  state.counters["members"] = double(members);
  state.counters["ratio"] = library / plain;
}
BENCHMARK(Combine)
    ->ArgName("operation")
    ->DenseRange(kCombineUnion, kCombineSymmetricDifference)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace
