// A full search of a feature class in a workspace's edit session, with a tenth of its rows edited,
// against the provider's plain table search of the same stored rows, both measured in each
// iteration of one run. The class holds 100,000 point features (PointFeatureClass); the workspace
// starts editing, and one edit operation renames every tenth feature through the class's update
// cursor, so those rows live in the class's delta table. The class's search then merges the stored
// rows the session has not edited with the delta rows (the edited view); the baseline walks the
// stored table under the class. Both read each row's NAME. `edited_ms` and `table_ms` are the
// medians per search (`_min` the minimum); `ratio` is the edited search's median over the table's.
// Each iteration checks that the edited view shows every edit and the stored table none.
//
// Target, printed in the label: ratio <= 1.5.
//
// KESTRUM_BENCH_SMALL divides the count by 100.
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench_samples.h"
#include "bench_size.h"
#include "edited_point_class.h"
#include "interfaces/editing.h"
#include "point_feature_class.h"

namespace {

const int kRows = BenchSize(100000);
constexpr std::u16string_view kEdited = u"edited";

// Starts the workspace's edit session and renames every tenth row of the class in one operation;
// false when a step failed.
bool EditATenth(IWorkspaceEditing* editing, IRowTable* objectClass) {
  if (FAILED(editing->StartEditing(VARIANT_TRUE)) || FAILED(editing->StartEditOperation())) return false;
  const int renamed = RenameRows(objectClass, u"OBJECTID % 10 = 0", kEdited);
  return SUCCEEDED(editing->StopEditOperation()) && renamed == kRows / 10;
}

void BM_EditedSearchVsTable(benchmark::State& state) {
  PointFeatureClass poles(kRows);
  auto editing = InterfacePtr<IWorkspaceEditing>::ConstructQuery(poles.geodatabase.workspace);
  if (!editing || !poles.table || !EditATenth(editing.Get(), poles.objectClass.Get())) {
    state.SkipWithError("the edit session could not edit a tenth of the rows");
    if (editing) editing->StopEditing(VARIANT_FALSE);
    return;
  }
  BenchSamples editedTimes, tableTimes;
  for (auto _ : state) {
    int editedInView = 0, editedInTable = 0;
    auto start = std::chrono::steady_clock::now();
    const int throughSession = CountRows(poles.objectClass.Get(), kEdited, &editedInView);
    editedTimes.Add(MillisecondsSince(start));
    start = std::chrono::steady_clock::now();
    const int throughTable = CountRows(poles.table.Get(), kEdited, &editedInTable);
    tableTimes.Add(MillisecondsSince(start));
    if (throughSession != kRows || throughTable != kRows || editedInView != kRows / 10 || editedInTable != 0)
      state.SkipWithError("the edited view or the stored table did not show the rows expected");
  }
  editing->StopEditing(VARIANT_FALSE);
  editedTimes.Report(state, "edited_ms");
  tableTimes.Report(state, "table_ms");
  state.counters["ratio"] = tableTimes.Median() > 0 ? editedTimes.Median() / tableTimes.Median() : 0;
  state.SetLabel("target: ratio <= 1.5");
}
BENCHMARK(BM_EditedSearchVsTable)->Unit(benchmark::kMillisecond)->Iterations(11);

}  // namespace
