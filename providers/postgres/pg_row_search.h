// PgRowSearch: the rows of one table that a filter selects, as one SELECT. Built by a table for its
// search and update cursors, its row counts, GetRows and its writes by filter: it decides the
// fields to fetch (the filter's sub-fields, and always the object ID, read as column 0), translates
// the where clause (TranslatePgWhereClause, whose ORDER BY it keeps; without one the rows come in
// object-ID order, as on SQLite), and restricts the rows to the filter's ID set (the object ID
// `= ANY` of a bound array) and to its search geometry: the envelope column's GiST index chooses
// the candidates and common/spatial_test.h decides, as a cursor reads them (RowTest) or, for counts
// and writes, beforehand (NarrowToShapes, whose qualifying IDs then select the rows). The search
// runs bounded as a caller's query (RunBounded: its statements in one round trip), its rows read a
// batch at a time through a server cursor (PgServerCursor); a search in an envelope as a statement
// kept prepared, its rows mostly fitting a batch (PgServerCursor::OpenReused), bounded when the
// filter's where clause or ORDER BY is part of it. Used by one thread at a time.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "com/interface_ptr.h"
#include "common/spatial_test.h"
#include "common/stored_field.h"
#include "interfaces/filters.h"
#include "postgres/pg_connection.h"
#include "postgres/pg_sql_translator.h"

class PgServerCursor;

class PgRowSearch {
 public:
  // The search of `table` for `filter` (null: every row and field); its own parameters are numbered
  // from `firstParameter` on (a write by filter binds its values before them). S_OK; the failures
  // of the filter's parts (kColumnNotFound for an unknown sub-field, kInvalidSql for a where clause
  // the translator refuses, kNoOidField for an ID set or a search geometry over a table without
  // object IDs, SpatialTest::Prepare's), reported against `failingInterface`. A spatial filter's
  // shapes are tested here, through `connection`.
  // With `testRowsAsRead` (a cursor's search), a spatial filter's shapes are tested as the rows are
  // read (RowTest) rather than here: one statement, the index's candidates in the cursor's order.
  HRESULT Plan(PgConnection& connection, std::shared_ptr<const TableDefinition> table, IRowFilter* filter,
               const IID& failingInterface, int firstParameter = 1, bool testRowsAsRead = false);
  // Before Plan: the rows are read from `source` (a table as statements name it) whose columns
  // carry the fields of the planned table under their names, those `sourceCondition` (translated)
  // selects: an edit session's delta rows read as rows of its class.
  void ReadFrom(std::u16string source, std::u16string sourceCondition) {
    sourceSql_ = std::move(source);
    sourceCondition_ = std::move(sourceCondition);
  }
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
  // The test a row must pass as it is read (null: none) and the column of the shape it tests.
  const std::shared_ptr<const SpatialTest>& RowTest() const noexcept { return rowTest_; }
  int RowTestColumn() const noexcept { return rowTestColumn_; }
  // The output spatial reference the filter gives the shape field (null: none), spatial search or not.
  ISpatialReference* ShapeOutputReference() const noexcept { return shapeOutput_.Get(); }
  // Whether the shape in `column` of `row` of `rows` passes `spatial`. S_OK; the test's failure.
  static HRESULT TestShape(const SpatialTest& spatial, const PgResult& rows, int row, int column, bool* qualifies,
                           const IID& failingInterface);
  // Which fields the rows carry (by position) and the column of each (-1: not fetched).
  const std::vector<bool>& Fetched() const noexcept { return fetched_; }
  const std::vector<int>& Columns() const noexcept { return columnOf_; }

  // Adds the text fields of `table` by folded name: the translator compares them as padded texts.
  static void AddTextColumns(const TableDefinition& table, PgTextColumns* text);

  // Runs the statements of `work` as a caller's query, in one round trip: in a transaction of its
  // own (none is open) or a savepoint, after kPgCallerQueryTimeout, so that none of them runs longer
  // than the bound. A read (`keepChanges` false) is rolled back with its bound; a write keeps its
  // changes (its own transaction committed under the bound) and, in the workspace's transaction,
  // puts the transaction's former timeout back. With `leaveOwnOpen` a transaction of its own is
  // left open, still bounded, for the caller to end. Each statement's rows into the same place of
  // *results. S_OK; the first failure, reported, with nothing of `work` kept.
  static HRESULT RunBounded(PgConnection& connection, bool keepChanges, const IID& failingInterface,
                            std::span<const PgStatement> work, std::vector<PgResult>* results,
                            bool leaveOwnOpen = false);

 private:
  // "SELECT" and the fetched fields' columns (the object ID first, the object-ID field's column
  // too), each name after `qualifier`; sets Columns.
  std::u16string SelectList(const std::u16string& qualifier);

  // Narrows the search to the rows whose shapes `spatial` accepts: the envelope column's && chooses
  // the candidates when the search is on the table's shape field, the shape test decides, and the
  // IDs of the rows that qualify stand for the condition and the ID set from then on.
  HRESULT NarrowToShapes(PgConnection& connection, const SpatialTest& spatial, const IID& failingInterface);
  // Keeps `spatial` (taken over) as the rows' test and the box of the index's candidates.
  void TestRowsAsRead(SpatialTest&& spatial);
  // The search envelope as a box when the envelope column's index serves the search's field.
  std::optional<std::string> IndexedBox(const SpatialTest& spatial) const;
  // The object-ID column, quoted (empty without one).
  std::u16string OidColumn() const;
  // Sets Where and Values from the translated condition, the filter's ID set and the box of the
  // index's candidates, the parameters numbered from `firstParameter`.
  void ComposeWhere(int firstParameter);

  std::shared_ptr<const TableDefinition> table_;
  std::u16string tableSql_;  // the table as statements name it (PgSqlTableName)
  std::u16string condition_;  // the where clause translated
  bool callerText_ = false;   // the filter's where clause or ORDER BY is part of the search
  std::u16string sourceSql_, sourceCondition_;  // ReadFrom's
  bool restricted_ = false;   // to the IDs ids_
  std::vector<LONG> ids_;
  std::optional<std::string> box_;  // the envelope the candidates' boxes meet
  std::shared_ptr<const SpatialTest> rowTest_;
  int rowTestColumn_ = -1;
  InterfacePtr<ISpatialReference> shapeOutput_;
  std::u16string sql_;    // the whole SELECT
  std::u16string where_;  // " WHERE ..." or empty
  std::vector<PgValue> values_;
  std::vector<bool> fetched_;
  std::vector<int> columnOf_;
  bool fitsOneBatch_ = false;  // rows by IDs that a batch holds: one plain statement
};
