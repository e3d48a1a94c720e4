// PgRowSearch: the rows of one table that a filter selects, as one SELECT. Built by a table for its
// search and update cursors, its row counts, GetRows and its writes by filter: it decides the
// fields to fetch (the filter's sub-fields, and always the object ID, read as column 0), translates
// the where clause (TranslatePgWhereClause, whose ORDER BY it keeps; without one the rows come in
// object-ID order, as on SQLite), and restricts the rows to the filter's ID set (the object ID
// `= ANY` of a bound array) and to its search geometry (NarrowToShapes: the envelope column's GiST
// index chooses the candidates, common/spatial_test.h decides). The search runs bounded as a
// caller's query (RunBounded), its rows (and a spatial filter's candidates) read a batch at a time
// through a server cursor (PgServerCursor). Used by one thread at a time.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/spatial_test.h"
#include "common/stored_field.h"
#include "interfaces/filters.h"
#include "postgres/pg_connection.h"

class PgServerCursor;

class PgRowSearch {
 public:
  // The search of `table` for `filter` (null: every row and field); its own parameters are numbered
  // from `firstParameter` on (a write by filter binds its values before them). S_OK; the failures
  // of the filter's parts (kColumnNotFound for an unknown sub-field, kInvalidSql for a where clause
  // the translator refuses, kNoOidField for an ID set or a search geometry over a table without
  // object IDs, SpatialTest::Prepare's), reported against `failingInterface`. A spatial filter's
  // shapes are tested here, through `connection`.
  HRESULT Plan(PgConnection& connection, std::shared_ptr<const TableDefinition> table, IRowFilter* filter,
               const IID& failingInterface, int firstParameter = 1);
  // The rows with the IDs `ids`, in that order (IDs without a row passed over), every field.
  // kNoOidField (reported) for a table without object IDs.
  HRESULT PlanIds(const PgConnection& connection, std::shared_ptr<const TableDefinition> table,
                  const std::vector<LONG>& ids, const IID& failingInterface);

  // Starts reading the rows through *rows: column 0 the object ID, then the fetched fields
  // (Columns). A filter's search, and rows by more IDs than a batch holds, run bounded. S_OK; the
  // server's failure, reported.
  HRESULT Open(PgConnection& connection, const IID& failingInterface, PgServerCursor* rows) const;
  // The number of rows the search selects, bounded. S_OK; the server's failure, reported.
  HRESULT Count(PgConnection& connection, LONG* count, const IID& failingInterface) const;

  // The search's condition (" WHERE ...", empty for every row) and the values it binds.
  const std::u16string& Where() const noexcept { return where_; }
  std::span<const PgValue> Values() const noexcept { return values_; }
  // Which fields the rows carry (by position) and the column of each (-1: not fetched).
  const std::vector<bool>& Fetched() const noexcept { return fetched_; }
  const std::vector<int>& Columns() const noexcept { return columnOf_; }

  // Runs `work` as a caller's query: in a savepoint of its own with kPgCallerQueryTimeout, so that
  // none of its statements runs longer than the bound. A read (`keepChanges` false) is rolled back
  // with its bound; a write keeps its changes and puts the transaction's former timeout back.
  // S_OK; the failure of `work` or the server's, reported.
  static HRESULT RunBounded(PgConnection& connection, bool keepChanges, const IID& failingInterface,
                            const std::function<HRESULT()>& work);

 private:
  // "SELECT" and the fetched fields' columns (the object ID first), each name after `qualifier`;
  // sets Columns.
  std::u16string SelectList(const std::u16string& qualifier);

  // Narrows the search to the rows whose shapes `spatial` accepts: the envelope column's && chooses
  // the candidates when the search is on the table's shape field, the shape test decides, and the
  // IDs of the rows that qualify stand for the condition and the ID set from then on.
  HRESULT NarrowToShapes(PgConnection& connection, const SpatialTest& spatial, const IID& failingInterface);
  // The object-ID column, quoted (empty without one).
  std::u16string OidColumn() const;
  // Sets Where and Values from the translated condition and the filter's ID set, the parameters
  // numbered from `firstParameter`.
  void ComposeWhere(int firstParameter);

  std::shared_ptr<const TableDefinition> table_;
  std::u16string tableSql_;  // the table as statements name it (PgSqlTableName)
  std::u16string condition_;  // the where clause translated
  bool restricted_ = false;   // to the IDs ids_
  std::vector<LONG> ids_;
  std::u16string sql_;    // the whole SELECT
  std::u16string where_;  // " WHERE ..." or empty
  std::vector<PgValue> values_;
  std::vector<bool> fetched_;
  std::vector<int> columnOf_;
  bool fitsOneBatch_ = false;  // rows by IDs that a batch holds: one plain statement
};
