// A class's ID found by name in GDB_ObjectClasses by SQL, against plain SQLite doing the same
// look-up, both measured in each iteration of one run over the same names in the same order.
//
//   Library:  FindObjectClassID on a workspace without the object-class row cache, so each call
//             composes "UPPER(Name) = '<NAME>'" (the name split, upper-cased and quoted), evaluates
//             it as a query through the provider and reads the ID of the first row.
//   Baseline: "SELECT ID FROM GDB_ObjectClasses WHERE UPPER(Name) = ?" prepared once on a plain
//             connection to the same file that, like the provider's, takes no lock on each call
//             (SQLITE_OPEN_NOMUTEX); each look-up binds the upper-cased name (folded before the
//             run), steps once and reads the ID by its storage class, then resets the statement.
// The 1,000 classes are registered with InsertObjectClassRecord, as a user registers them; the
// names are looked up in lower case, each once per iteration, in a fixed scattered order.
// Counters: the microseconds per look-up of each side and `ratio`, the library's time over the
// baseline's. Target: ratio at most 3.
//
// A class's 10,000 subtypes copied from one geodatabase file to another, against plain SQLite
// copying the same rows, both measured in each iteration of one run.
//
//   Library:  CopySubtypeRecords: a provider search of the class's GDB_Subtypes rows, each code and
//             name put into a row buffer and inserted through one buffering insert cursor of the
//             destination, flushed at the end.
//   Baseline: "SELECT SubtypeCode, SubtypeName FROM GDB_Subtypes WHERE ClassID = ?" on a plain
//             connection to the source and "INSERT INTO GDB_Subtypes (ClassID, SubtypeCode,
//             SubtypeName) VALUES (?, ?, ?)" on one to the destination, both prepared once; each
//             iteration binds, steps every row, reads the code and the name by their storage class and
//             binds them to the insert, inside one transaction (BEGIN ... COMMIT).
// The two sides write under their own destination class; the destination is emptied between
// iterations (not measured). Counters: the microseconds per copied subtype of each side and
// `ratio`. Target: ratio at most 2.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench_size.h"
#include "plain_sqlite.h"
#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "dictionary/object_class_records.h"
#include "dictionary/subtype_rule_copy.h"
#include "system/text.h"
#include "test_support/geodatabase.h"
#include "wendle/bstring.h"
#include "wendle/uid.h"

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::u16string ClassName(int i) { return u"Class" + Utf8ToUtf16(std::to_string(i)); }

// A geodatabase whose GDB_ObjectClasses holds `count` plain object classes "Class<i>"; `registered`
// is false when a registration failed.
struct RegisteredClasses {
  test_support::ScratchGeodatabase geodatabase{"dictionary.geodatabase"};
  bool registered = true;

  explicit RegisteredClasses(int count) {
    auto instanceClass = InterfacePtr<IUID>::ConstructCreate(CLSID_UID, nullptr, CLSCTX_INPROC_SERVER);
    registered = instanceClass && SUCCEEDED(instanceClass->SetGuid(CLSID_Object, 0));
    for (int i = 0; registered && i < count; ++i) {
      LONG id = -1;
      registered = InsertObjectClassRecord(geodatabase.workspace.Get(), BString(ClassName(i).c_str()),
                                           instanceClass.Get(), nullptr, nullptr, -1, &id) == S_OK;
    }
  }
};

// The sum of the IDs FindObjectClassID answers for `names`, in their order.
[[gnu::noinline]] double LibraryLookups(IWorkspace* workspace, const std::vector<BString>& names) {
  double sum = 0;
  for (const BString& name : names) {
    LONG id = -1;
    FindObjectClassID(workspace, name, &id, nullptr);
    sum += id;
  }
  return sum;
}

// The sum of the IDs the prepared `select` answers for `upperNames`, in their order.
[[gnu::noinline]] double PlainLookups(sqlite3_stmt* select, const std::vector<std::u16string>& upperNames) {
  double sum = 0;
  size_t units = 0;
  for (const std::u16string& name : upperNames) {
    sqlite3_bind_text16(select, 1, name.data(), int(name.size() * 2), SQLITE_STATIC);
    if (sqlite3_step(select) == SQLITE_ROW) ReadColumns(select, 1, sum, units);
    sqlite3_reset(select);
  }
  return sum;
}

void FindByName(benchmark::State& state) {
  const int count = BenchSize(1000);
  RegisteredClasses classes(count);
  if (!classes.registered) {
    state.SkipWithError("registering the classes failed");
    return;
  }
  std::vector<BString> names;
  std::vector<std::u16string> upperNames;
  for (int i = 0; i < count; ++i) {
    const std::u16string name = ClassName(int((int64_t(i) * 7919) % count));
    names.emplace_back(FoldLower(name).c_str());
    upperNames.push_back(FoldUpper(name));
  }
  sqlite3* db = OpenPlain(classes.geodatabase.file);
  sqlite3_stmt* select = nullptr;
  sqlite3_prepare_v2(db, "SELECT ID FROM GDB_ObjectClasses WHERE UPPER(Name) = ?", -1, &select, nullptr);
  const double everyId = double(count) * (count + 1) / 2;  // the classes hold the IDs 1..count
  double library = 0, plain = 0;
  bool same = true;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    const double libraryIds = LibraryLookups(classes.geodatabase.workspace.Get(), names);
    library += MillisecondsSince(start);
    start = Clock::now();
    const double plainIds = PlainLookups(select, upperNames);
    plain += MillisecondsSince(start);
    same = same && libraryIds == everyId && plainIds == everyId;
  }
  sqlite3_finalize(select);
  sqlite3_close(db);
  if (!same) state.SkipWithError("a side did not find every class by its ID");
  const double lookups = double(state.iterations()) * count;
  state.counters["library_us_per_lookup"] = library * 1000 / lookups;
  state.counters["baseline_us_per_lookup"] = plain * 1000 / lookups;
  state.counters["ratio"] = library / plain;
}
BENCHMARK(FindByName)->Unit(benchmark::kMillisecond)->Iterations(5);

// The class whose subtypes are copied, and the destination classes of the two sides.
constexpr int kSourceClass = 7, kLibraryClass = 30, kPlainClass = 31;

// Runs `sql` on `db`: whether it succeeded.
bool Run(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// Gives class kSourceClass of the file of `db` `count` subtypes (codes 0.., names "Subtype <code>"), and
// a few of another class.
bool FillSubtypes(sqlite3* db, int count) {
  sqlite3_stmt* insert = nullptr;
  const char* sql = "INSERT INTO GDB_Subtypes (ClassID, SubtypeCode, SubtypeName) VALUES (?, ?, ?)";
  bool filled = Run(db, "BEGIN") && sqlite3_prepare_v2(db, sql, -1, &insert, nullptr) == SQLITE_OK;
  for (int i = 0; filled && i < count + 10; ++i) {
    const std::string name = "Subtype " + std::to_string(i);
    sqlite3_bind_int(insert, 1, i < count ? kSourceClass : kSourceClass + 1);
    sqlite3_bind_int(insert, 2, i);
    sqlite3_bind_text(insert, 3, name.c_str(), -1, SQLITE_TRANSIENT);
    filled = sqlite3_step(insert) == SQLITE_DONE;
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  return Run(db, "COMMIT") && filled;
}

// The plain copy: the rows `select` reads inserted through `insert` in one transaction of `destination`;
// the number of rows copied.
[[gnu::noinline]] int PlainCopy(sqlite3* destination, sqlite3_stmt* select, sqlite3_stmt* insert) {
  int copied = 0;
  Run(destination, "BEGIN");
  sqlite3_bind_int(select, 1, kSourceClass);
  sqlite3_bind_int(insert, 1, kPlainClass);
  while (sqlite3_step(select) == SQLITE_ROW) {
    // The code and the name by their storage class, as the provider must read them.
    if (sqlite3_column_type(select, 0) == SQLITE_NULL) sqlite3_bind_null(insert, 2);
    else sqlite3_bind_int(insert, 2, sqlite3_column_int(select, 0));
    const void* name = sqlite3_column_type(select, 1) == SQLITE_NULL ? nullptr : sqlite3_column_text16(select, 1);
    if (!name) sqlite3_bind_null(insert, 3);
    else sqlite3_bind_text16(insert, 3, name, sqlite3_column_bytes16(select, 1), SQLITE_TRANSIENT);
    copied += sqlite3_step(insert) == SQLITE_DONE;
    sqlite3_reset(insert);
  }
  sqlite3_reset(select);
  Run(destination, "COMMIT");
  return copied;
}

// The rows of class `classId` in the file of `db`.
int CountOfClass(sqlite3* db, int classId) {
  sqlite3_stmt* count = nullptr;
  sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM GDB_Subtypes WHERE ClassID = ?", -1, &count, nullptr);
  sqlite3_bind_int(count, 1, classId);
  const int rows = sqlite3_step(count) == SQLITE_ROW ? sqlite3_column_int(count, 0) : -1;
  sqlite3_finalize(count);
  return rows;
}

void CopySubtypes(benchmark::State& state) {
  const int count = BenchSize(10000);
  test_support::ScratchGeodatabase source{"source.geodatabase"}, destination{"destination.geodatabase"};
  sqlite3* plainSource = OpenPlain(source.file);
  sqlite3* plainDestination = OpenPlain(destination.file);
  sqlite3_stmt *select = nullptr, *insert = nullptr;
  bool same = source.workspace && destination.workspace && FillSubtypes(plainSource, count) &&
              sqlite3_prepare_v2(plainSource, "SELECT SubtypeCode, SubtypeName FROM GDB_Subtypes WHERE ClassID = ?",
                                 -1, &select, nullptr) == SQLITE_OK &&
              sqlite3_prepare_v2(plainDestination,
                                 "INSERT INTO GDB_Subtypes (ClassID, SubtypeCode, SubtypeName) VALUES (?, ?, ?)", -1,
                                 &insert, nullptr) == SQLITE_OK;
  if (!same) state.SkipWithError("the files could not be prepared");  // the loop is not entered
  double library = 0, plain = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    const HRESULT copied = CopySubtypeRecords(source.workspace.Get(), destination.workspace.Get(), kSourceClass,
                                              kLibraryClass);
    library += MillisecondsSince(start);
    start = Clock::now();
    const int plainRows = PlainCopy(plainDestination, select, insert);
    plain += MillisecondsSince(start);
    state.PauseTiming();
    same = copied == S_OK && plainRows == count && CountOfClass(plainDestination, kLibraryClass) == count &&
           CountOfClass(plainDestination, kPlainClass) == count && Run(plainDestination, "DELETE FROM GDB_Subtypes");
    state.ResumeTiming();
  }
  sqlite3_finalize(select);
  sqlite3_finalize(insert);
  sqlite3_close(plainSource);
  sqlite3_close(plainDestination);
  if (state.error_occurred()) return;
  if (!same) {
    state.SkipWithError("a side did not copy every subtype");
    return;
  }
  const double rows = double(state.iterations()) * count;
  state.counters["library_us_per_subtype"] = library * 1000 / rows;
  state.counters["baseline_us_per_subtype"] = plain * 1000 / rows;
  state.counters["ratio"] = library / plain;
}
BENCHMARK(CopySubtypes)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
