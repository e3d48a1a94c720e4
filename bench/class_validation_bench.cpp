// The class's validation of every row of a search (IClassValidation::ValidateSearch, through the
// real validator and the provider's cursor) against a hand-written walk of the same provider cursor
// applying the same range tests, both measured in each iteration of one run. The class is a table
// of the SQLite provider (OBJECTID, DEPTH a double bound to the range domain 0-500, WIDTH an integer
// bound to the range domain 0-100), so it has two range-domain attribute rules; it holds 100,000
// rows, one in ten of them outside a range. Both sides read the rows through the same kind of
// cursor (every field, a recycled row) and must find the same count of invalid rows.
// `validate_ms` and `walk_ms` are the medians per search (`_min` the minimum); `ratio` is the
// validation's median over the walk's. `fill_ms`, not in the ratio, is the part of the validation
// that only fills its result: the walk's invalid IDs added to a new empty selection of the kind
// ValidateSearch makes, in one list as it adds them.
//
// Target, printed in the label: ratio <= 3.
//
// KESTRUM_BENCH_SMALL divides the count of rows by 10 (not 100: the rows must still show the cost).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "bench_objects.h"
#include "bench_samples.h"
#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "interfaces/classes.h"
#include "interfaces/domains.h"
#include "interfaces/fields.h"
#include "interfaces/filters.h"
#include "interfaces/rows.h"
#include "interfaces/selections.h"
#include "interfaces/tables.h"
#include "interfaces/workspace.h"
#include "ole/variant.h"
#include "test_support/geodatabase.h"
#include "wendle/bstring.h"
#include "wendle/variant.h"

namespace {

constexpr LONG kDepth = 1, kWidth = 2;
constexpr double kMaxDepth = 500;
constexpr LONG kMaxWidth = 100;
const LONG kRows = std::getenv("KESTRUM_BENCH_SMALL") ? 10000 : 100000;

// A range domain `name` of `fieldType` from `minimum` to `maximum`, stored and bound to `field`.
bool BindRange(IWorkspace* workspace, IRowTable* table, const char16_t* name, const char16_t* field, LONG fieldType,
               const Variant& minimum, const Variant& maximum) {
  auto domain = Make<IAttributeDomain>(CLSID_RangeDomain);
  auto limits = InterfacePtr<IRangeDomain>::ConstructQuery(domain);
  auto store = InterfacePtr<IWorkspaceDomainStore>::ConstructQuery(workspace);
  auto schema = InterfacePtr<IClassSchemaChange>::ConstructQuery(table);
  LONG id = -1;
  return limits && store && schema && SUCCEEDED(domain->SetName(BString(name))) &&
         SUCCEEDED(domain->SetFieldType(fieldType)) && SUCCEEDED(limits->SetMinValue(minimum)) &&
         SUCCEEDED(limits->SetMaxValue(maximum)) && SUCCEEDED(store->AddDomain(domain.Get(), &id)) &&
         SUCCEEDED(schema->AlterFieldDomain(BString(field), domain.Get()));
}

// Writes the rows through a buffered insert cursor: every tenth outside a range (DEPTH and WIDTH
// in turn).
bool InsertRows(IRowTable* table) {
  InterfacePtr<IRowValues> buffer;
  InterfacePtr<IRowCursor> cursor;
  if (FAILED(table->CreateRowBuffer(buffer.Reset())) || FAILED(table->Insert(VARIANT_TRUE, cursor.Reset())))
    return false;
  for (LONG i = 0; i < kRows; ++i) {
    const bool invalid = i % 10 == 9;
    const double depth = invalid && i % 20 == 9 ? 730.0 : double(i % 500);
    const int32_t width = invalid && i % 20 == 19 ? 180 : int32_t(i % 100);
    Variant id;
    if (FAILED(buffer->PutValue(kDepth, Variant(depth))) || FAILED(buffer->PutValue(kWidth, Variant(width))) ||
        FAILED(cursor->InsertRow(buffer.Get(), &id)))
      return false;
  }
  return SUCCEEDED(cursor->Flush());
}

// The table SOUNDINGS with its two range-domain rules and rows; `table` empty when a step failed.
struct ValidatedTable {
  test_support::ScratchGeodatabase geodatabase{"class_validation.geodatabase"};
  InterfacePtr<IRowTable> table;

  ValidatedTable() {
    auto fields = Make<IFieldListEdit>(CLSID_Fields);
    fields->AddField(NewField(u"OBJECTID", kFieldTypeOID).Get());
    fields->AddField(NewField(u"DEPTH", kFieldTypeDouble).Get());
    fields->AddField(NewField(u"WIDTH", kFieldTypeInteger).Get());
    auto access = geodatabase.Access();
    InterfacePtr<IRowTable> made;
    if (!access || FAILED(access->CreateTable(BString(u"SOUNDINGS"), InterfacePtr<IFieldList>::ConstructQuery(fields).Get(),
                                              nullptr, nullptr, nullptr, made.Reset())))
      return;
    IWorkspace* workspace = geodatabase.workspace.Get();
    if (BindRange(workspace, made.Get(), u"Depths", u"DEPTH", kFieldTypeDouble, Variant(0.0), Variant(kMaxDepth)) &&
        BindRange(workspace, made.Get(), u"Widths", u"WIDTH", kFieldTypeInteger, Variant(int32_t{0}),
                  Variant(int32_t{kMaxWidth})) &&
        InsertRows(made.Get()))
      table = made;
  }
};

// The count of invalid rows ValidateSearch selects; -1 on a failure.
LONG ValidateAll(IRowTable* table, IWorkspace* workspace) {
  auto validation = InterfacePtr<IClassValidation>::ConstructQuery(table);
  InterfacePtr<IObjectIdSelection> invalid;
  LONG count = -1;
  if (!validation || FAILED(validation->ValidateSearch(nullptr, workspace, invalid.Reset())) || !invalid ||
      FAILED(invalid->Count(&count)))
    return -1;
  return count;
}

// The same search walked by hand, each row's DEPTH and WIDTH tested against the ranges, the invalid
// rows' IDs into `invalid`; -1 on a failure. The cursor is the one the validation opens: every
// field, recycling its row.
LONG WalkAll(IRowTable* table, std::vector<LONG>* invalid) {
  auto filter = Make<IRowFilter>(CLSID_QueryFilter);
  InterfacePtr<IRowCursor> cursor;
  if (FAILED(filter->SetSubFields(BString(u"*"))) || FAILED(table->Search(filter.Get(), VARIANT_TRUE, cursor.Reset())))
    return -1;
  LONG count = 0;
  InterfacePtr<IStoredRow> row;
  while (cursor->NextRow(row.Reset()) == S_OK) {
    VARIANT depth, width;
    VariantInit(&depth);
    VariantInit(&width);
    if (FAILED(row->GetValue(kDepth, &depth)) || FAILED(row->GetValue(kWidth, &width))) return -1;
    const bool depthIn = depth.vt != VT_R8 || (depth.dblVal >= 0 && depth.dblVal <= kMaxDepth);
    const bool widthIn = width.vt != VT_I4 || (width.lVal >= 0 && width.lVal <= kMaxWidth);
    LONG id = -1;
    if (!depthIn || !widthIn) ++count, row->OID(&id), invalid->push_back(id);
    VariantClear(&depth);
    VariantClear(&width);
  }
  return count;
}

// The IDs `ids` added to a new empty selection of the kind the validation fills (the class's select,
// type 3, option 3), in one list as the validation adds them; false on a failure.
bool FillSelection(IRowTable* table, IWorkspace* workspace, const std::vector<LONG>& ids) {
  InterfacePtr<IObjectIdSelection> selection;
  if (FAILED(table->Select(nullptr, 3, 3, workspace, selection.Reset()))) return false;
  return SUCCEEDED(selection->AddList(LONG(ids.size()), ids.data()));
}

void BM_ValidateSearchVsCursorWalk(benchmark::State& state) {
  static ValidatedTable validated;
  if (!validated.table) {
    state.SkipWithError("the validated table could not be made");
    return;
  }
  BenchSamples validateTimes, walkTimes, fillTimes;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    const LONG validatedCount = ValidateAll(validated.table.Get(), validated.geodatabase.workspace.Get());
    validateTimes.Add(MillisecondsSince(start));
    std::vector<LONG> invalid;
    start = std::chrono::steady_clock::now();
    const LONG walkedCount = WalkAll(validated.table.Get(), &invalid);
    walkTimes.Add(MillisecondsSince(start));
    if (validatedCount != kRows / 10 || walkedCount != kRows / 10) {
      state.SkipWithError("the two sides found different invalid rows");
      return;
    }
    start = std::chrono::steady_clock::now();
    if (!FillSelection(validated.table.Get(), validated.geodatabase.workspace.Get(), invalid)) {
      state.SkipWithError("the selection could not be filled");
      return;
    }
    fillTimes.Add(MillisecondsSince(start));
  }
  validateTimes.Report(state, "validate_ms");
  walkTimes.Report(state, "walk_ms");
  // Not in the ratio: what filling the result's selection with the invalid rows costs by itself.
  fillTimes.Report(state, "fill_ms");
  state.counters["ratio"] = walkTimes.Median() > 0 ? validateTimes.Median() / walkTimes.Median() : 0;
  state.SetLabel("target: ratio <= 3");
}
BENCHMARK(BM_ValidateSearchVsCursorWalk)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
