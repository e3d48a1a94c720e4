// Copying a topology's error rows between two geodatabase files through the row copier with the
// error-table swizzler (a transfer context for the class and rule IDs and an object-ID map per
// target class) against the copier alone, both measured in each iteration of one run. The scene: a
// source file with the table "ERRORS" (the error tables' columns, no shape, so that the copy's own
// cost is as small as it gets) holding kErrors rows over ten classes and five rules, and a target
// file with two empty tables of the same columns. Each iteration empties both targets (untimed),
// then copies the rows into one with the swizzler and into the other without, each inside one
// transaction of the target workspace. `swizzled_ms` and `baseline_ms` are the medians per
// iteration (`_min` the minimum); `ratio` is the swizzled copy's median over the plain copy's.
//
// Target, printed in the label: ratio <= 1.5. Measured (Release, a shared machine, 100,000 rows,
// two runs): ratio 1.27 and 1.30 (swizzled 301-335 ms, baseline 231-263 ms).
//
// KESTRUM_BENCH_SMALL divides the count by 100.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench_objects.h"
#include "bench_samples.h"
#include "bench_size.h"
#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "datatransfer/datatransfer_classes.h"
#include "interfaces/fields.h"
#include "interfaces/provider.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "interfaces/topology.h"
#include "interfaces/workspace.h"
#include "test_support/dataset_mapping.h"
#include "test_support/geodatabase.h"
#include "wendle/bstring.h"
#include "wendle/data_transfer.h"
#include "wendle/variant.h"

namespace {

const LONG kErrors = BenchSize(LONG(100000));
constexpr LONG kClasses = 10;
constexpr LONG kRules = 5;
const char16_t* const kErrorColumns[] = {u"OriginClassID", u"OriginID", u"DestClassID", u"DestID",
                                         u"TopoRuleType", u"TopoRuleID", u"IsException"};

InterfacePtr<IFieldList> ErrorFields() {
  auto fields = Make<IFieldListEdit>(CLSID_Fields);
  if (!fields) return nullptr;
  fields->AddField(NewField(u"OBJECTID", kFieldTypeOID).Get());
  for (const char16_t* column : kErrorColumns) fields->AddField(NewField(column, kFieldTypeInteger).Get());
  return InterfacePtr<IFieldList>::ConstructQuery(fields);
}

InterfacePtr<IRowTable> CreateTable(IWorkspace* workspace, const char16_t* name) {
  auto access = InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(workspace);
  InterfacePtr<IRowTable> table;
  if (access) access->CreateTable(BString(name), ErrorFields().Get(), nullptr, nullptr, nullptr, table.Reset());
  return table;
}

// Row i: origin class 1 + i % 10 (object i), destination class 1 + (i + 1) % 10 (object i + 1) or
// none every fifth row, rule 1 + i % 5.
bool FillSource(IWorkspace* workspace, IRowTable* table) {
  auto transactions = InterfacePtr<IWorkspaceTransactions>::ConstructQuery(workspace);
  InterfacePtr<IRowCursor> cursor;
  InterfacePtr<IRowValues> buffer;
  if (!transactions || FAILED(table->Insert(VARIANT_TRUE, cursor.Reset())) ||
      FAILED(table->CreateRowBuffer(buffer.Reset())) || FAILED(transactions->StartTransaction()))
    return false;
  for (LONG i = 0; i < kErrors; ++i) {
    const bool oneClass = i % 5 == 4;
    const LONG values[] = {1 + i % kClasses, i + 1, oneClass ? 0 : 1 + (i + 1) % kClasses, oneClass ? 0 : i + 2,
                           4, 1 + i % kRules, 0};
    for (LONG column = 0; column < 7; ++column)
      if (FAILED(buffer->PutValue(column + 1, Variant(values[column])))) return false;
    if (FAILED(cursor->InsertRow(buffer.Get(), nullptr))) return false;
  }
  return SUCCEEDED(cursor->Flush()) && SUCCEEDED(transactions->CommitTransaction());
}

struct TransferScene {
  test_support::ScratchGeodatabase source{"source.geodatabase"};
  test_support::ScratchGeodatabase target{"target.geodatabase"};
  InterfacePtr<IRowTable> errors, swizzled, plain;
  InterfacePtr<ITransferContext> context;
  std::vector<InterfacePtr<IIdMap>> objectMaps;

  TransferScene() {
    RegisterDataTransferClasses();
    errors = CreateTable(source.workspace.Get(), u"ERRORS");
    swizzled = CreateTable(target.workspace.Get(), u"SWIZZLED");
    plain = CreateTable(target.workspace.Get(), u"PLAIN");
    if (!errors || !swizzled || !plain || !FillSource(source.workspace.Get(), errors.Get())) {
      errors = nullptr;
      return;
    }
    test_support::DatasetMapping* mapping = nullptr;
    context = test_support::NewDatasetMapping(&mapping);
    for (LONG classId = 1; classId <= kClasses; ++classId) mapping->Map(classId, 100 + classId);
    for (LONG rule = 1; rule <= kRules; ++rule) mapping->RuleIds().Record(rule, 50 + rule);
    for (LONG classId = 1; classId <= kClasses; ++classId) {
      test_support::IdMap* map = nullptr;
      objectMaps.push_back(test_support::NewIdMap(&map));
      for (LONG oid = classId; oid <= kErrors + 1; oid += kClasses) map->Record(oid, oid + 1000000);
    }
  }

  // Empties both targets.
  bool EmptyTargets() {
    return SUCCEEDED(target.workspace->ExecuteSQL(BString(u"DELETE FROM SWIZZLED"))) &&
           SUCCEEDED(target.workspace->ExecuteSQL(BString(u"DELETE FROM PLAIN")));
  }

  // Copies every source row into `into` inside one transaction, through a new swizzler when asked.
  bool Copy(IRowTable* into, bool withSwizzler) {
    auto copier = Make<ITableDataCopier>(CLSID_TableDataCopier);
    auto setup = InterfacePtr<ITableCopySetup>::ConstructQuery(copier);
    auto hooks = InterfacePtr<ITableCopyHooks>::ConstructQuery(copier);
    auto transactions = InterfacePtr<IWorkspaceTransactions>::ConstructQuery(target.workspace);
    if (!setup || !hooks || !transactions || FAILED(setup->PrepareCopy()) ||
        FAILED(copier->SetBufferedInsert(VARIANT_TRUE)))
      return false;
    if (withSwizzler) {
      auto swizzler = Make<IErrorTableSwizzlerSetup>(CLSID_ErrorTableSwizzler);
      if (!swizzler || FAILED(swizzler->SetTransferContext(context.Get()))) return false;
      for (LONG classId = 1; classId <= kClasses; ++classId)
        if (FAILED(swizzler->AddObjectIdMap(100 + classId, objectMaps[classId - 1].Get()))) return false;
      if (FAILED(hooks->SetSwizzler(InterfacePtr<ITableSwizzler>::ConstructQuery(swizzler).Get()))) return false;
    }
    if (FAILED(transactions->StartTransaction())) return false;
    const bool copied = SUCCEEDED(copier->CopyRows(errors.Get(), into));
    return SUCCEEDED(transactions->CommitTransaction()) && copied;
  }
};

void BM_CopyErrorRowsWithSwizzler(benchmark::State& state) {
  TransferScene scene;
  if (!scene.errors) {
    state.SkipWithError("the scene could not be built");
    return;
  }
  BenchSamples swizzledTimes, baselineTimes;
  for (auto _ : state) {
    if (!scene.EmptyTargets() ||
        !TimeSideBySide(
            swizzledTimes, [&] { return scene.Copy(scene.swizzled.Get(), true); }, baselineTimes,
            [&] { return scene.Copy(scene.plain.Get(), false); })) {
      state.SkipWithError("a copy failed");
      return;
    }
  }
  ReportRatio(state, swizzledTimes, "swizzled_ms", baselineTimes);
  state.SetLabel("target: ratio <= 1.5");
}
BENCHMARK(BM_CopyErrorRowsWithSwizzler)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
