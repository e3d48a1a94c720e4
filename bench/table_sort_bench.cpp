// TableSort against the plain baseline doing the same work, both measured in each iteration of one
// run: 1,000,000 rows of a SQLite geodatabase table sorted by two keys, a text ignoring case
// (NAME, 5,000 distinct values) and an integer (POP), then the object ID.
//
//   TableSort: Sort through the provider (a recycling search cursor, keys packed into records,
//              the records ordered) and a walk of the sorted IDs.
//   Baseline:  the same columns read by a sqlite3_step loop into fixed-size records of the same
//              keys, ordered by std::sort with the same comparison, and their IDs walked.
// Counters: the milliseconds of each side, the baseline's read and sort shares, and `ratio`,
// TableSort's time over the baseline's (the target is at most 2).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench_size.h"
#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "interfaces/fields.h"
#include "interfaces/idsets.h"
#include "interfaces/provider.h"
#include "interfaces/rows.h"
#include "interfaces/sorting.h"
#include "interfaces/tables.h"
#include "interfaces/workspace.h"
#include "system/text.h"
#include "test_support/geodatabase.h"
#include "wendle/bstring.h"
#include "wendle/variant.h"

namespace {

using Clock = std::chrono::steady_clock;

const int kRows = BenchSize(1000000);
constexpr LONG kNameLength = 16;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A geodatabase file with the table T (OBJECTID, NAME text of 16, POP integer) of kRows rows of
// random values from a fixed seed, and a plain connection to the same file.
struct SortTable {
  test_support::ScratchGeodatabase geodatabase{"sort.geodatabase"};
  InterfacePtr<IRowTable> table;
  sqlite3* db = nullptr;

  SortTable() {
    geodatabase.Access()->CreateTable(BString(u"T"), Fields().Get(), nullptr, nullptr, nullptr, table.Reset());
    Fill();
    sqlite3_open(geodatabase.file.c_str(), &db);
  }
  ~SortTable() { sqlite3_close(db); }

  static InterfacePtr<IFieldList> Fields() {
    InterfacePtr<IFieldListEdit> list;
    list.CreateInstance(CLSID_Fields, nullptr, CLSCTX_INPROC_SERVER);
    const std::pair<const char16_t*, LONG> fields[] = {
        {u"OBJECTID", kFieldTypeOID}, {u"NAME", kFieldTypeString}, {u"POP", kFieldTypeInteger}};
    for (const auto& [name, type] : fields) {
      InterfacePtr<IFieldDefinitionEdit> field;
      field.CreateInstance(CLSID_Field, nullptr, CLSCTX_INPROC_SERVER);
      field->SetName(BString(name));
      field->SetType(type);
      if (type == kFieldTypeString) field->SetLength(kNameLength);
      list->AddField(field.Get());
    }
    return InterfacePtr<IFieldList>::ConstructQuery(list);
  }

  void Fill() {
    std::vector<Variant> names;
    for (int i = 0; i < 5000; ++i)
      names.emplace_back(
          std::u16string_view(Utf8ToUtf16((i % 2 ? "Town " : "town ") + std::to_string(i * 7919 % 5000))));
    std::mt19937 random(7);
    InterfacePtr<IRowCursor> cursor;
    InterfacePtr<IRowValues> buffer;
    table->Insert(VARIANT_TRUE, cursor.Reset());
    table->CreateRowBuffer(buffer.Reset());
    for (int i = 0; i < kRows; ++i) {
      buffer->PutValue(1, names[random() % names.size()]);
      buffer->PutValue(2, Variant(int32_t(random() % 100000)));
      cursor->InsertRow(buffer.Get(), nullptr);
    }
    cursor->Flush();
  }
};

// One baseline record: the same keys TableSort packs, in a fixed-size record.
struct Record {
  char16_t name[kNameLength];
  int32_t pop;
  int32_t id;
};

double SortWithTableSort(IRowTable* table, int64_t* checksum) {
  const Clock::time_point start = Clock::now();
  InterfacePtr<IRowSorter> sorter;
  sorter.CreateInstance(CLSID_TableSort, nullptr, CLSCTX_INPROC_SERVER);
  sorter->SetTable(table);
  sorter->SetSortFields(BString(u"NAME, POP"));
  sorter->Sort(nullptr);
  InterfacePtr<IObjectIdEnumerator> ids;
  sorter->GetSortedIds(ids.Reset());
  LONG id = 0;
  int64_t position = 0;
  while (ids->Next(&id) == S_OK) *checksum += id * (++position % 7);
  return MillisecondsSince(start);
}

double SortWithStdSort(sqlite3* db, int64_t* checksum, double* readMs) {
  const Clock::time_point start = Clock::now();
  std::vector<Record> records;
  sqlite3_stmt* select = nullptr;
  sqlite3_prepare_v2(db, "SELECT NAME, POP, OBJECTID FROM T", -1, &select, nullptr);
  while (sqlite3_step(select) == SQLITE_ROW) {
    Record record{};
    const auto* name = static_cast<const char16_t*>(sqlite3_column_text16(select, 0));
    const size_t units = std::min<size_t>(size_t(sqlite3_column_bytes16(select, 0)) / 2, kNameLength);
    if (name) std::memcpy(record.name, name, units * sizeof(char16_t));
    record.pop = sqlite3_column_int(select, 1);
    record.id = sqlite3_column_int(select, 2);
    records.push_back(record);
  }
  sqlite3_finalize(select);
  *readMs += MillisecondsSince(start);
  std::sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
    if (const int order = _wcsnicoll(a.name, b.name, kNameLength)) return order < 0;
    if (a.pop != b.pop) return a.pop < b.pop;
    return a.id < b.id;
  });
  int64_t position = 0;
  for (const Record& record : records) *checksum += record.id * (++position % 7);
  return MillisecondsSince(start);
}

void TableSortOfAMillionRows(benchmark::State& state) {
  SortTable data;
  double tableSort = 0, baseline = 0, baselineRead = 0;
  int64_t sortedSum = 0, baselineSum = 0;
  for (auto _ : state) {
    tableSort += SortWithTableSort(data.table.Get(), &sortedSum);
    baseline += SortWithStdSort(data.db, &baselineSum, &baselineRead);
  }
  if (sortedSum != baselineSum) state.SkipWithError("the two sides sorted differently");
  const double n = double(state.iterations());
  state.counters["kes_ms"] = tableSort / n;
  state.counters["std_ms"] = baseline / n;
  state.counters["std_read_ms"] = baselineRead / n;
  state.counters["std_sort_ms"] = (baseline - baselineRead) / n;
  state.counters["ratio"] = tableSort / baseline;
}
BENCHMARK(TableSortOfAMillionRows)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
