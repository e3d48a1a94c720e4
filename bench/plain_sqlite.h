// The plain-SQLite side of the benchmarks that compare the provider's work with SQLite doing the
// same: a connection that locks as little as the provider's, and reading a stepped row's values as
// the provider must (each by its storage class, to tell NULL from a value).
#pragma once

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <string>

// A plain connection to `file`, taking no lock on each call (SQLITE_OPEN_NOMUTEX), as the
// provider's connection does.
inline sqlite3* OpenPlain(const std::string& file) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  return db;
}

// Reads the first `columns` values of the current row of `select`: numbers are added to `sum`,
// the units of texts counted in `units`, blobs touched.
inline void ReadColumns(sqlite3_stmt* select, int columns, double& sum, size_t& units) {
  for (int i = 0; i < columns; ++i) {
    switch (sqlite3_column_type(select, i)) {
      case SQLITE_INTEGER: sum += double(sqlite3_column_int64(select, i)); break;
      case SQLITE_FLOAT: sum += sqlite3_column_double(select, i); break;
      case SQLITE_TEXT:
        benchmark::DoNotOptimize(sqlite3_column_text16(select, i));
        units += size_t(sqlite3_column_bytes16(select, i)) / 2;
        break;
      case SQLITE_BLOB: benchmark::DoNotOptimize(sqlite3_column_blob(select, i)); break;
      default: break;
    }
  }
}

// `sql` prepared on `db` and stepped to its end, the first `columns` values of each row read
// (ReadColumns); the rows seen, -1 when it does not prepare.
inline int StepSelect(sqlite3* db, const char* sql, int columns) {
  sqlite3_stmt* select = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &select, nullptr) != SQLITE_OK) return -1;
  int seen = 0;
  double sum = 0;
  size_t units = 0;
  while (sqlite3_step(select) == SQLITE_ROW) {
    ReadColumns(select, columns, sum, units);
    ++seen;
  }
  sqlite3_finalize(select);
  benchmark::DoNotOptimize(sum);
  return seen;
}
