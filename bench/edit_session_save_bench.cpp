// Saving 10,000 edits of a feature class made in a workspace's edit session against the same writes
// through the provider's cursors in one transaction, both measured in each iteration of one run.
// The class starts with 10,000 point features (PointFeatureClass). In each iteration, outside the
// measure, the workspace starts editing and one edit operation inserts 5,000 points through the
// class's insert cursor and renames the first 5,000 features through its update cursor; the measure
// is the workspace's StopEditing with save (each class's edit session writes its delta rows into
// the stored table and, with system tables, the change log). The baseline, in one workspace
// transaction, inserts 5,000 points through the buffered insert cursor of the provider's plain
// table under the class and renames the same 5,000 features through its update cursor. `save_ms`
// and `cursors_ms` are the medians per pass (`_min` the minimum); `ratio` is the save's median over
// the cursors'.
//
// Target, printed in the label: ratio <= 3.
//
// KESTRUM_BENCH_SMALL divides the counts by 100.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "bench_samples.h"
#include "bench_size.h"
#include "edited_point_class.h"
#include "interfaces/editing.h"
#include "interfaces/provider.h"
#include "point_feature_class.h"
#include "system/text.h"

namespace {

const int kEdits = BenchSize(10000);
const int kInserts = kEdits / 2, kUpdates = kEdits - kEdits / 2;

// The where clause selecting the features the passes rename.
BString RenamedRows() { return BString(Utf8ToUtf16("OBJECTID <= " + std::to_string(kUpdates)).c_str()); }

// The edits of one pass made in a new edit session of the workspace, not yet saved; false when a
// step failed.
bool MakeEdits(IWorkspaceEditing* editing, IRowTable* objectClass, std::u16string_view name) {
  if (FAILED(editing->StartEditing(VARIANT_TRUE)) || FAILED(editing->StartEditOperation())) return false;
  const bool written = InsertPoints(objectClass, kInserts, name) == kInserts &&
                       RenameRows(objectClass, RenamedRows(), name) == kUpdates;
  return SUCCEEDED(editing->StopEditOperation()) && written;
}

// The same writes through the plain table's cursors in one transaction; false when a step failed.
bool WriteThroughCursors(IWorkspace* workspace, IRowTable* table, std::u16string_view name) {
  auto transactions = InterfacePtr<IWorkspaceTransactions>::ConstructQuery(workspace);
  if (!transactions || FAILED(transactions->StartTransaction())) return false;
  const bool written = InsertPoints(table, kInserts, name) == kInserts && RenameRows(table, RenamedRows(), name) == kUpdates;
  return SUCCEEDED(transactions->CommitTransaction()) && written;
}

void BM_EditSessionSaveVsCursors(benchmark::State& state) {
  PointFeatureClass poles(kEdits);
  IWorkspace* workspace = poles.geodatabase.workspace.Get();
  auto editing = InterfacePtr<IWorkspaceEditing>::ConstructQuery(poles.geodatabase.workspace);
  if (!editing || !poles.table) {
    state.SkipWithError("the geodatabase could not be made");
    return;
  }
  BenchSamples saveTimes, cursorTimes;
  int pass = 0;
  for (auto _ : state) {
    // Each pass writes names of its own, so that every update changes a value.
    const std::u16string saved = u"saved " + Utf8ToUtf16(std::to_string(pass)),
                         written = u"written " + Utf8ToUtf16(std::to_string(pass++));
    int named = 0;
    if (!MakeEdits(editing.Get(), poles.objectClass.Get(), saved) ||
        CountRows(poles.table.Get(), saved, &named) < 0 || named != 0) {
      state.SkipWithError("the edit session could not make the edits, or they reached the stored table");
      editing->StopEditing(VARIANT_FALSE);
      break;
    }
    auto start = std::chrono::steady_clock::now();
    const HRESULT stopped = editing->StopEditing(VARIANT_TRUE);
    saveTimes.Add(MillisecondsSince(start));
    if (FAILED(stopped) || CountRows(poles.table.Get(), saved, &named) < 0 || named != kEdits) {
      state.SkipWithError("the save did not write every edit");
      break;
    }
    start = std::chrono::steady_clock::now();
    const bool ok = WriteThroughCursors(workspace, poles.table.Get(), written);
    cursorTimes.Add(MillisecondsSince(start));
    if (!ok) {
      state.SkipWithError("the cursors did not write every row");
      break;
    }
  }
  saveTimes.Report(state, "save_ms");
  cursorTimes.Report(state, "cursors_ms");
  state.counters["ratio"] = cursorTimes.Median() > 0 ? saveTimes.Median() / cursorTimes.Median() : 0;
  state.SetLabel("target: ratio <= 3");
}
BENCHMARK(BM_EditSessionSaveVsCursors)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
