// The where-clause evaluator against SQLite deciding the same clause over the same 1,000,000 rows,
// all measured in each iteration of one run. SQLite counts the matching rows of an in-memory table
// (SELECT count(*) ... WHERE clause, LIKE made case-sensitive as the evaluator's), on a connection
// opened without per-call locking, as the provider opens its own. The evaluator counts the rows
// Matches accepts, fed two ways:
//   ready:  the holders point at the stored VARIANTs, so no value moves (the evaluator alone);
//   copied: as its callers feed it, each row's values are copied into the evaluator's row holders
//           (cleared, then VariantCopy, as a row's GetValue hands a value out).
// All three counts must agree. Counters: the milliseconds of each side, the median over the
// iterations and the minimum (`_min`), and `ratio_ready`, `ratio_copied`, the evaluator's time over
// SQLite's (below 1 is faster), of the medians and of the minimums (`_min`). Target: ratio_copied
// <= 1 for every clause.
//
// Rows: NAME (6 letters, the first upper case), POP (integer 0 .. 999,999), AREA (double 0 .. 100),
// CODE (integer 0 .. 99, null in one row of ten). The long IN lists take POP and NAME values of
// rows spread over the table, so that some rows match.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "bench_samples.h"
#include "bench_size.h"
#include "ole/bstr.h"
#include "schema/where_clause_evaluator.h"
#include "system/text.h"

namespace {

using Clock = std::chrono::steady_clock;

const int32_t kRowCount = BenchSize<int32_t>(1000000);
constexpr int32_t kColumnCount = 4;
const char16_t* const kColumns[kColumnCount] = {u"NAME", u"POP", u"AREA", u"CODE"};
const int32_t kFieldTypes[kColumnCount] = {4, 1, 3, 1};  // string, integer, double, integer

// The rows as VARIANTs, row after row, kColumnCount values each.
const std::vector<Variant>& Rows() {
  static const std::vector<Variant> rows = [] {
    std::mt19937 random(7);
    std::vector<Variant> values;
    values.reserve(size_t(kRowCount) * kColumnCount);
    for (int32_t row = 0; row < kRowCount; ++row) {
      std::u16string name(1, char16_t(u'A' + random() % 26));
      for (int i = 0; i < 5; ++i) name += char16_t(u'a' + random() % 26);
      values.emplace_back(std::u16string_view(name));
      values.emplace_back(int32_t(random() % 1000000));
      values.emplace_back(double(random() % 1000000) / 10000.0);
      Variant code(int32_t(random() % 100));
      if (row % 10 == 3) code.Clear(), code.vt = VT_NULL;
      values.push_back(std::move(code));
    }
    return values;
  }();
  return rows;
}

// "column IN (v, v, ...)" with the values of `count` rows spread over the table: POP numbers, or
// NAME texts in quotes.
std::u16string InList(const char16_t* column, int32_t count) {
  const std::vector<Variant>& rows = Rows();
  const bool text = column == kColumns[0];
  std::u16string clause = std::u16string(column) + u" IN (";
  for (int32_t i = 0; i < count; ++i) {
    const Variant& value = rows[size_t(int64_t(i) * kRowCount / count) * kColumnCount + (text ? 0 : 1)];
    if (i) clause += u", ";
    clause += text ? u"'" + std::u16string(value.bstrVal) + u"'" : Utf8ToUtf16(std::to_string(value.lVal));
  }
  return clause + u")";
}

// A clause of the benchmark: its text, or an IN list of `listCount` values of `listColumn`.
struct ClauseSpec {
  const char16_t* text;
  const char16_t* listColumn = nullptr;
  int32_t listCount = 0;
};
const ClauseSpec kClauses[] = {
    {u"POP > 500000"},
    {u"POP >= 1000 AND POP < 200000 OR AREA > 99.5"},
    {u"NAME LIKE 'B%'"},
    {u"CODE IN (3, 17, 42, 99)"},
    {u"NAME LIKE '_a%e' AND (POP > 1000 OR CODE IS NULL)"},
    {u"NOT (AREA < 50) AND CODE IS NOT NULL AND NAME <> 'Kabcde'"},
    {u"POP IN (16 numbers)", kColumns[1], 16},
    {u"POP IN (128 numbers)", kColumns[1], 128},
    {u"POP IN (1024 numbers)", kColumns[1], 1024},
    {u"NAME IN (128 texts)", kColumns[0], 128},
};

std::u16string ClauseText(const ClauseSpec& spec) {
  return spec.listColumn ? InList(spec.listColumn, spec.listCount) : spec.text;
}

// The same rows in an in-memory SQLite table "t".
sqlite3* Database() {
  static sqlite3* const database = [] {
    sqlite3* db = nullptr;
    sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_exec(db, "CREATE TABLE t(NAME TEXT, POP INTEGER, AREA REAL, CODE INTEGER)", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA case_sensitive_like = ON", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?, ?, ?, ?)", -1, &insert, nullptr);
    const std::vector<Variant>& rows = Rows();
    for (size_t row = 0; row < size_t(kRowCount); ++row) {
      const Variant* v = &rows[row * kColumnCount];
      sqlite3_bind_text16(insert, 1, v[0].bstrVal, int(SysStringByteLen(v[0].bstrVal)), SQLITE_STATIC);
      sqlite3_bind_int(insert, 2, v[1].lVal);
      sqlite3_bind_double(insert, 3, v[2].dblVal);
      if (v[3].vt == VT_NULL) sqlite3_bind_null(insert, 4);
      else sqlite3_bind_int(insert, 4, v[3].lVal);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    return db;
  }();
  return database;
}

int64_t CountWithSqlite(sqlite3_stmt* query) {
  sqlite3_reset(query);
  sqlite3_step(query);
  return sqlite3_column_int64(query, 0);
}

// The evaluator set up as its users set it up: names, their field types, then Matches per row.
class EvaluatorScan {
 public:
  explicit EvaluatorScan(const std::u16string& clause) : evaluator_(String(clause.c_str())) {
    StringArray names;
    evaluator_.GetFieldNames(names);
    BaseArray<int32_t> types;
    for (const String& name : names) {
      int32_t column = 0;
      while (column < kColumnCount && name.CompareNoCase(kColumns[column]) != 0) ++column;
      columns_.push_back(column);
      types.Add(kFieldTypes[column]);
    }
    evaluator_.BindFieldTypes(types);
    holders_.resize(columns_.size());
    for (size_t i = 0; i < columns_.size(); ++i) {
      stored_.Add(nullptr);
      copied_.Add(&holders_[i]);
    }
  }

  bool IsValid() const { return evaluator_.IsValid(); }

  // The holders point at the stored values.
  int64_t CountReady() {
    Variant* const first = const_cast<Variant*>(Rows().data());
    int64_t count = 0;
    for (int32_t row = 0; row < kRowCount; ++row) {
      Variant* values = first + size_t(row) * kColumnCount;
      for (size_t i = 0; i < columns_.size(); ++i) stored_.data[i] = values + columns_[i];
      count += evaluator_.Matches(stored_);
    }
    return count;
  }

  // Each row's values copied into the evaluator's own holders.
  int64_t CountCopied() {
    const Variant* const first = Rows().data();
    int64_t count = 0;
    for (int32_t row = 0; row < kRowCount; ++row) {
      const Variant* values = first + size_t(row) * kColumnCount;
      for (size_t i = 0; i < columns_.size(); ++i) {
        holders_[i].Clear();
        if (FAILED(VariantCopy(&holders_[i], values + columns_[i]))) return -1;
      }
      count += evaluator_.Matches(copied_);
    }
    return count;
  }

 private:
  WhereClauseEvaluator evaluator_;
  std::vector<int32_t> columns_;
  BaseArray<Variant*> stored_;
  std::vector<Variant> holders_;
  BaseArray<Variant*> copied_;
};

// Argument: the index of the clause in kClauses.
void EvaluatorVsSqlite(benchmark::State& state) {
  const ClauseSpec& spec = kClauses[state.range(0)];
  state.SetLabel(Utf16ToUtf8(spec.text));
  const std::u16string clause = ClauseText(spec);
  const std::string sql = "SELECT count(*) FROM t WHERE " + Utf16ToUtf8(clause);
  EvaluatorScan scan(clause);
  sqlite3_stmt* query = nullptr;
  if (!scan.IsValid() || sqlite3_prepare_v2(Database(), sql.c_str(), -1, &query, nullptr) != SQLITE_OK) {
    state.SkipWithError("the clause was refused");
    return;
  }
  BenchSamples readyMs, copiedMs, sqliteMs;
  int64_t readyCount = 0, copiedCount = 0, sqliteCount = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    readyCount = scan.CountReady();
    readyMs.Add(MillisecondsSince(start));
    start = Clock::now();
    copiedCount = scan.CountCopied();
    copiedMs.Add(MillisecondsSince(start));
    start = Clock::now();
    sqliteCount = CountWithSqlite(query);
    sqliteMs.Add(MillisecondsSince(start));
  }
  sqlite3_finalize(query);
  if (readyCount != sqliteCount || copiedCount != sqliteCount)
    state.SkipWithError("the evaluator and SQLite selected different rows");
  readyMs.Report(state, "ready_ms");
  copiedMs.Report(state, "copied_ms");
  sqliteMs.Report(state, "sqlite_ms");
  state.counters["ratio_ready"] = readyMs.Median() / sqliteMs.Median();
  state.counters["ratio_ready_min"] = readyMs.Min() / sqliteMs.Min();
  state.counters["ratio_copied"] = copiedMs.Median() / sqliteMs.Median();
  state.counters["ratio_copied_min"] = copiedMs.Min() / sqliteMs.Min();
  state.counters["rows"] = double(sqliteCount);
}

BENCHMARK(EvaluatorVsSqlite)->DenseRange(0, int(std::size(kClauses)) - 1)->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace
