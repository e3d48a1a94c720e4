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

}  // namespace
