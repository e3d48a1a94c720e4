// RowSearch: the rows of one table that a filter selects, read through one SQL statement. Built by
// a table for its search and update cursors, its row counts and GetRows: it decides the fields to
// fetch (the filter's sub-fields and always the object ID), translates the where clause (binding
// the numbers of a key search's list, so that the database's kept statement for a list of that
// length serves every batch of a related-objects search), restricts the rows to the filter's ID set
// (one keyed look-up per ID, in ascending order) and to its search geometry (the R*Tree chooses the
// candidates; SpatialTest decides the relation), and then steps through the rows. Column 0 of every
// row is its rowid; Columns maps a field position to its column. A query definition's cursor reads
// its own statement through one as well (Adopt). Owned by one cursor; the database must outlive it.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "com/interface_ptr.h"
#include "geometry/spatial_reference.h"
#include "interfaces/filters.h"
#include "common/spatial_test.h"
#include "sqlite/sqlite_database.h"
#include "sqlite/sql_statement.h"
#include "sqlite/table_catalog.h"

class RowSearch {
 public:
  RowSearch() = default;
  RowSearch(const RowSearch&) = delete;
  RowSearch& operator=(const RowSearch&) = delete;
  // Hands a statement it compiled back to the database for the next search of the same text.
  ~RowSearch();

  // The search of `table` for `filter` (null: every row and field). S_OK; the failures of the
  // filter's parts (kColumnNotFound for an unknown sub-field, kInvalidSql for a where clause that
  // cannot be read, the spatial test's), reported against `failingInterface`.
  HRESULT Plan(SqliteDatabase& database, std::shared_ptr<const TableDefinition> table, IRowFilter* filter,
               const IID& failingInterface);
  // As Plan, the fields of `table` read from the rows of another stored table `source` that
  // carries them under the same names (an edit session's delta table read as its class): the
  // object ID is `source`'s column named like `table`'s object-ID field, `sourceCondition` (the
  // reading query's where clause, in `source`'s names) is ANDed with the filter's, and a
  // `sourceFields` list that names fields narrows what is fetched. `source`'s spatial index chooses
  // the candidates of a spatial search when its shape column is named like `table`'s shape field
  // (else the spatial test reads every row's shape). Plan's answers; kColumnNotFound when `source`
  // has no object-ID column, kNoOidField when `table` has no object-ID field.
  HRESULT PlanFrom(SqliteDatabase& database, std::shared_ptr<const TableDefinition> table,
                   std::shared_ptr<const TableDefinition> source, std::u16string_view sourceFields,
                   std::u16string_view sourceCondition, IRowFilter* filter, const IID& failingInterface);
  // The rows with the IDs `ids`, in that order (IDs without a row are passed over), fetching the
  // fields `fetched` marks (all for an empty vector).
  HRESULT PlanIds(SqliteDatabase& database, std::shared_ptr<const TableDefinition> table, std::vector<LONG> ids,
                  std::vector<bool> fetched, const IID& failingInterface);

  // The rows of a query the caller compiled, whose columns are the fields of `table` in order.
  void Adopt(SqliteDatabase& database, std::shared_ptr<const TableDefinition> table, SqlStatement statement);
  // After Adopt: the rows are also tested against `spatial` (null or inactive: none), prepared from
  // `filter` over the adopted table's fields, unless the statement's spatial index chose the
  // candidates (`indexed`) and that answers the relation; the shapes take `filter`'s output
  // reference.
  void AdoptSpatialTest(IRowFilter* filter, const SpatialTest* spatial, bool indexed);

  // The condition by which `index` (an R*Tree of a table's envelopes) chooses the rows whose
  // `idColumn` (their rowid) names an envelope that meets the search envelope: the parameters
  // `firstParameter` to `firstParameter` + 3, bound by BindEnvelope.
  static std::u16string EnvelopeCondition(std::u16string_view idColumn, std::u16string_view index,
                                          int firstParameter);
  // Binds `box` to EnvelopeCondition's parameters in `statement`. SQLITE_OK; SQLite's failure code.
  static int BindEnvelope(SqlStatement& statement, int firstParameter, const WKSEnvelope& box) noexcept;

  // Back to before the first row. S_OK; the failure, reported.
  HRESULT Start(const IID& failingInterface);
  // S_OK with the next row's columns in Current(); S_FALSE at the end; the failure, reported.
  HRESULT Next(const IID& failingInterface);
  sqlite3_stmt* Current() const noexcept { return statement_.Handle(); }
  // The rowid of the current row.
  LONG CurrentId() const noexcept { return LONG(sqlite3_column_int64(statement_.Handle(), 0)); }

  // Which fields the rows carry (by position) and the column of each (-1: not fetched).
  const std::vector<bool>& Fetched() const noexcept { return fetched_; }
  const std::vector<int>& Columns() const noexcept { return columnOf_; }
  // The output spatial reference the search's filter gives the shape field (null: none), spatial
  // search or not.
  ISpatialReference* ShapeOutputReference() const noexcept { return shapeOutput_.Get(); }
  // The number of rows the search selects, from the start. S_OK; the failure, reported.
  HRESULT Count(LONG* count, const IID& failingInterface);

 private:
  HRESULT PlanFields(IRowFilter* filter, const IID& failingInterface);
  // Takes the spatial side of `filter` (none when it is no spatial filter): SpatialTest::Prepare.
  HRESULT PrepareSpatial(IRowFilter* filter, const IID& failingInterface);
  HRESULT Compile(const std::u16string& condition, const std::u16string& orderBy, const IID& failingInterface);
  // The R*Tree of the table read (PlanFrom: the source's, when it indexes the shape), empty for none.
  const std::u16string& SpatialIndex() const noexcept;
  // Whether that R*Tree chooses the candidates of the spatial search in the statement.
  bool IndexInSql() const noexcept;
  // The table the rows are read from: source_ when set, else table_.
  const TableDefinition& ReadTable() const noexcept { return source_ ? *source_ : *table_; }
  // The number of the search's own parameter `own` (1 to 5): after the where clause's listed keys.
  int Parameter(int own) const noexcept { return int(listed_.size()) + own; }
  // Binds the where clause's listed keys and, when the R*Tree takes part, the search envelope to the
  // parameters of `statement`.
  HRESULT BindParameters(SqlStatement& statement, const IID& failingInterface);

  SqliteDatabase* database_ = nullptr;
  std::shared_ptr<const TableDefinition> table_;
  std::shared_ptr<const TableDefinition> source_;  // PlanFrom: the table read instead of table_
  std::u16string idColumn_ = u"rowid";              // the column that holds the rows' object IDs
  std::u16string sourceCondition_;                  // PlanFrom: the reading query's condition
  std::vector<bool> sourceFetched_;                 // PlanFrom: the fields its query names
  std::u16string sourceSpatialIndex_;               // PlanFrom: its R*Tree over the shape, if any
  SqlStatement statement_;
  std::u16string sql_;                     // the statement's text when this search compiled it
  SqliteDatabase::QuerySchema compiledFor_;  // the schema it was compiled for
  std::u16string countSql_;  // the statement's rows counted by SQL
  std::vector<bool> fetched_;
  std::vector<int> columnOf_;
  std::vector<int64_t> listed_;  // the keys the condition names as parameters (TranslatedClause)
  int shapeColumn_ = -1;  // the column the spatial test reads
  SpatialTest spatial_;
  InterfacePtr<ISpatialReference> shapeOutput_;  // the filter's output reference of the shape field
  bool useIds_ = false;
  std::vector<LONG> ids_;
  size_t nextId_ = 0;
  bool idPending_ = false;  // the statement is done with the current ID
  bool nothing_ = false;    // nothing can qualify (an empty ID set or search geometry)
  bool ended_ = false;      // S_FALSE was answered (stepping again would start over)
};
