// The where-clause evaluator against SQLite deciding the same clause over the same 1,000,000 rows,
// both measured in each iteration of one run. SQLite counts the matching rows of an in-memory table
// (SELECT count(*) ... WHERE clause, LIKE made case-sensitive as the evaluator's); the evaluator is
// given each row's values in place (the holders point at the stored VARIANTs) and counts the rows
// Matches accepts. Both counts must agree. Counters: the milliseconds of each side and `ratio`, the
// evaluator's time over SQLite's (below 1 is faster).
//
// Rows: NAME (6 letters, the first upper case), POP (integer 0 .. 999,999), AREA (double 0 .. 100),
// CODE (integer 0 .. 99, null in one row of ten).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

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

const char16_t* const kClauses[] = {
    u"POP > 500000",
    u"POP >= 1000 AND POP < 200000 OR AREA > 99.5",
    u"NAME LIKE 'B%'",
    u"CODE IN (3, 17, 42, 99)",
    u"NAME LIKE '_a%e' AND (POP > 1000 OR CODE IS NULL)",
    u"NOT (AREA < 50) AND CODE IS NOT NULL AND NAME <> 'Kabcde'",
};

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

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

// The same rows in an in-memory SQLite table "t".
sqlite3* Database() {
  static sqlite3* const database = [] {
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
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
  explicit EvaluatorScan(const char16_t* clause) : evaluator_(clause) {
    StringArray names;
    evaluator_.GetFieldNames(names);
    BaseArray<int32_t> types;
    for (const String& name : names) {
      int32_t column = 0;
      while (column < kColumnCount && name.CompareNoCase(kColumns[column]) != 0) ++column;
      columns_.push_back(column);
      types.Add(kFieldTypes[column]);
      values_.Add(nullptr);
    }
    evaluator_.BindFieldTypes(types);
  }

  bool IsValid() const { return evaluator_.IsValid(); }

  int64_t Count() {
    const std::vector<Variant>& rows = Rows();
    Variant* const first = const_cast<Variant*>(rows.data());
    int64_t count = 0;
    for (int32_t row = 0; row < kRowCount; ++row) {
      Variant* values = first + size_t(row) * kColumnCount;
      for (size_t i = 0; i < columns_.size(); ++i) values_.data[i] = values + columns_[i];
      count += evaluator_.Matches(values_);
    }
    return count;
  }

 private:
  WhereClauseEvaluator evaluator_;
  std::vector<int32_t> columns_;
  BaseArray<Variant*> values_;
};

// Argument: the index of the clause in kClauses.
void EvaluatorVsSqlite(benchmark::State& state) {
  const char16_t* clause = kClauses[state.range(0)];
  state.SetLabel(Utf16ToUtf8(clause));
  EvaluatorScan scan(clause);
  sqlite3_stmt* query = nullptr;
  const std::string sql = "SELECT count(*) FROM t WHERE " + Utf16ToUtf8(clause);
  if (!scan.IsValid() || sqlite3_prepare_v2(Database(), sql.c_str(), -1, &query, nullptr) != SQLITE_OK) {
    state.SkipWithError("the clause was refused");
    return;
  }
  double evaluatorSeconds = 0, sqliteSeconds = 0;
  int64_t evaluatorCount = 0, sqliteCount = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    evaluatorCount = scan.Count();
    evaluatorSeconds += SecondsSince(start);
    start = Clock::now();
    sqliteCount = CountWithSqlite(query);
    sqliteSeconds += SecondsSince(start);
  }
  sqlite3_finalize(query);
  if (evaluatorCount != sqliteCount) state.SkipWithError("the evaluator and SQLite selected different rows");
  const double n = double(state.iterations());
  state.counters["kes_ms"] = evaluatorSeconds / n * 1e3;
  state.counters["sqlite_ms"] = sqliteSeconds / n * 1e3;
  state.counters["ratio"] = evaluatorSeconds / sqliteSeconds;
  state.counters["rows"] = double(evaluatorCount);
}

BENCHMARK(EvaluatorVsSqlite)->DenseRange(0, int(std::size(kClauses)) - 1)->Unit(benchmark::kMillisecond);

}  // namespace
