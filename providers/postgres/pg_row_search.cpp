/*
 * Turns a filter or a list of IDs into one SELECT, then opens or counts it. Planning comes first:
 * it fills the table, the condition, the bound values and the column map that the later calls
 * read. A search geometry is settled in one of two ways, either by a test handed to whoever reads
 * the rows, or by reading the candidates at once and replacing the filter's conditions with the
 * IDs that passed. Reads, counts and filtered writes share a condition text whose parameter
 * numbers match the order of its values. The bounded runner wraps statements in a transaction or
 * savepoint with a time limit.
 */
#include "postgres/pg_row_search.h"

#include <optional>
#include <string>
#include <utility>

#include "com/error_codes.h"
#include "com/interface_ptr.h"
#include "common/row_filter_fields.h"
#include "common/spatial_test.h"
#include "postgres/pg_column_types.h"
#include "postgres/pg_column_value.h"
#include "postgres/pg_errors.h"
#include "postgres/pg_qualified_name.h"
#include "postgres/pg_server_cursor.h"
#include "postgres/pg_sql_translator.h"
#include "system/text.h"
#include "wendle/bstring.h"

namespace {

// The IDs as a PostgreSQL array's text ("{1,2,3}"), bound as one value.
PgValue IdArray(const std::vector<LONG>& ids) {
  // IDs 4 and 9 give "{4,9}". No IDs give "{}", and since = ANY of an empty array holds for no
  // row, an empty set selects nothing rather than everything.
  std::string text = "{";
  for (size_t i = 0; i < ids.size(); ++i) text += (i ? "," : "") + std::to_string(ids[i]);
  return PgValue::Utf8(text + "}");
}

}  // namespace

void PgRowSearch::AddTextColumns(const TableDefinition& table, PgTextColumns* text) {
  for (const StoredField& field : table.fields)
    if (field.type == kFieldTypeString) text->insert(FoldUpper(field.name));
}

std::u16string PgRowSearch::SelectList(const std::u16string& qualifier) {
  const TableDefinition& table = *table_;
  // Without an object-ID field a literal 0 fills column 0, so the other columns keep their
  // numbers.
  std::u16string sql =
      u"SELECT " +
      (table.oidField >= 0 ? qualifier + QuotePgName(table.fields[size_t(table.oidField)].name) : std::u16string(u"0"));
  // With the object ID at position 0 and positions 0 and 2 of three fetched, this ends as
  // {0,-1,1}: field 2 is read from column 1.
  columnOf_.assign(table.fields.size(), -1);
  int column = 1;
  for (size_t i = 0; i < fetched_.size(); ++i) {
    if (!fetched_[i]) continue;
    if (LONG(i) == table.oidField) {  // column 0 already
      columnOf_[i] = 0;
      continue;
    }
    sql += u", " + PgColumnRead(table.fields[i], qualifier + QuotePgName(table.fields[i].name));
    columnOf_[i] = column++;
  }
  if (rowTest_) {  // the shape the test reads, fetched or not
    const size_t field = size_t(rowTest_->Field());
    rowTestColumn_ = columnOf_[field];
    // Appended last and left out of columnOf_, so the row's reader still sees the field as not
    // fetched. In the example above, a shape at position 1 would be tested from column 2.
    if (rowTestColumn_ < 0) {
      sql += u", " + qualifier + QuotePgName(table.fields[field].name);
      rowTestColumn_ = column;
    }
  }
  return sql;
}

HRESULT PgRowSearch::Plan(PgConnection& connection, std::shared_ptr<const TableDefinition> table, IRowFilter* filter,
                          const IID& failingInterface, int firstParameter, bool testRowsAsRead) {
  table_ = std::move(table);
  tableSql_ = sourceSql_.empty() ? PgSqlTableName(connection, table_->name) : sourceSql_;
  fitsOneBatch_ = false;
  BString subFields, where;
  HRESULT hr = filter ? filter->SubFields(&subFields) : S_OK;
  if (SUCCEEDED(hr) && filter) hr = filter->WhereClause(&where);
  if (FAILED(hr)) return ReportFailure(hr, failingInterface, u"the filter cannot be read");
  // From here failures are carried in hr and each later step runs only on success, so the first
  // failure is the one returned.
  hr = FieldsNamed(*table_, {static_cast<BSTR>(subFields), subFields.Length()}, &fetched_, failingInterface);
  PgTranslatedClause clause;
  PgTextColumns text;
  AddTextColumns(*table_, &text);
  if (SUCCEEDED(hr))
    hr = TranslatePgWhereClause({static_cast<BSTR>(where), where.Length()}, text, failingInterface, &clause);
  if (SUCCEEDED(hr)) hr = FilterIds(filter, &restricted_, &ids_, failingInterface);
  SpatialTest spatial;
  auto spatialFilter = InterfacePtr<ISpatialRowFilter>::ConstructQuery(filter);
  if (SUCCEEDED(hr) && spatialFilter) hr = spatial.Prepare(spatialFilter.Get(), *table_, failingInterface);
  if (FAILED(hr)) return hr;
  // Both an ID set and a narrowed geometry select rows by object ID, so a table without that field
  // cannot serve them.
  if ((restricted_ || spatial.IsActive()) && table_->oidField < 0)
    return ReportFailure(kNoOidField, failingInterface, table_->name);
  // Read before the condition is moved out of `clause` on the next line.
  callerText_ = !clause.condition.empty() || !clause.orderBy.empty();
  condition_ = std::move(clause.condition);
  shapeOutput_ = FilterShapeOutput(filter, *table_);
  // An empty geometry goes to NarrowToShapes even for a cursor: it reads no candidates there and
  // leaves an empty ID set, which selects no rows.
  if (spatial.IsActive() && testRowsAsRead && !spatial.IsEmpty()) {
    TestRowsAsRead(std::move(spatial));
  } else if (spatial.IsActive() && FAILED(hr = NarrowToShapes(connection, spatial, failingInterface))) {
    return hr;
  }
  // Composed again even after NarrowToShapes, whose own statement numbered its parameters from 1
  // and used the conditions it has since replaced.
  ComposeWhere(firstParameter);
  const std::u16string oid = OidColumn();
  const std::u16string& order = clause.orderBy.empty() ? oid : clause.orderBy;
  // SelectList needs rowTest_ already set, since it adds the column that the test reads.
  sql_ =
      SelectList(u"") + u" FROM " + tableSql_ + where_ + (order.empty() ? u"" : u" ORDER BY " + order);
  return S_OK;
}

std::u16string PgRowSearch::OidColumn() const {
  return table_->oidField >= 0 ? QuotePgName(table_->fields[size_t(table_->oidField)].name) : u"";
}

std::optional<std::string> PgRowSearch::IndexedBox(const SpatialTest& spatial) const {
  // The box column describes the table's own shape field; for another field, or without an index,
  // there is no box and the shape test sees every row the other conditions leave.
  if (spatial.Field() != table_->shapeField || table_->spatialIndex.empty()) return std::nullopt;
  return PgBoxText(spatial.Envelope());
}

void PgRowSearch::TestRowsAsRead(SpatialTest&& spatial) {
  box_ = IndexedBox(spatial);
  // `spatial` is asked for its box and its need of a test before it is moved away. When the box
  // alone settles the search, rowTest_ stays null and no extra column is read.
  if (spatial.NeedsRowTest(box_.has_value())) rowTest_ = std::make_shared<const SpatialTest>(std::move(spatial));
}

HRESULT PgRowSearch::NarrowToShapes(PgConnection& connection, const SpatialTest& spatial, const IID& failingInterface) {
  std::vector<LONG> qualifying;
  PgServerCursor candidates;
  HRESULT hr = S_OK;
  if (!spatial.IsEmpty()) {
    box_ = IndexedBox(spatial);  // the index chooses the candidates
    // The caller's condition, the filter's ID set and the box all apply here, so shapes are read
    // just for rows that could still qualify.
    ComposeWhere(1);
    const std::u16string sql = u"SELECT " + OidColumn() + u", " +
                               QuotePgName(table_->fields[size_t(spatial.Field())].name) + u" FROM " +
                               tableSql_ + where_;
    hr = box_ ? candidates.OpenReused(connection, sql, values_, callerText_, failingInterface, table_->readsInBinary)
              : candidates.Open(connection, sql, values_, failingInterface, table_->readsInBinary);
  }
  const PgResult* batch = nullptr;
  int row = 0;
  // S_OK means a row was read; any other result ends the loop, and a failure from Next or from the
  // test is returned below.
  while (SUCCEEDED(hr) && (hr = candidates.Next(failingInterface, &batch, &row)) == S_OK) {
    bool qualifies = false;
    hr = TestShape(spatial, *batch, row, 1, &qualifies, failingInterface);
    if (SUCCEEDED(hr) && qualifies) qualifying.push_back(LONG(batch->Integer(row, 0)));
  }
  if (FAILED(hr)) return hr;
  // The qualifying rows are the search's rows: their IDs stand for the condition, the box and the
  // ID set.
  condition_.clear();
  // If 3, 7 and 9 were candidates and 7 failed the test, the search is now the ID set {3,9}. The
  // source condition is not cleared and is still ANDed by ComposeWhere. With no box, Open takes
  // its ordinary cursor.
  box_.reset();
  restricted_ = true;
  ids_ = std::move(qualifying);
  return S_OK;
}

HRESULT PgRowSearch::TestShape(const SpatialTest& spatial, const PgResult& rows, int row, int column, bool* qualifies,
                               const IID& failingInterface) {
  if (rows.IsNull(row, column)) return spatial.Test(nullptr, 0, qualifies, failingInterface);
  // Declared outside the call because the returned span may point into it.
  std::vector<uint8_t> scratch;
  const std::span<const uint8_t> shape = rows.Bytes(row, column, &scratch);
  return spatial.Test(shape.data(), shape.size(), qualifies, failingInterface);
}

void PgRowSearch::ComposeWhere(int firstParameter) {
  std::vector<std::u16string> conditions;
  // Cleared because one Plan can compose twice, and leftover values would shift the parameter
  // numbers.
  values_.clear();
  if (!sourceCondition_.empty()) conditions.push_back(u"(" + sourceCondition_ + u")");
  // The parentheses keep an OR in the caller's clause from reaching past its own term once other
  // conditions are ANDed to it.
  if (!condition_.empty()) conditions.push_back(u"(" + condition_ + u")");
  if (restricted_) {
    // The number is taken before the value is added. From firstParameter 3, an ID set gets 3 and a
    // box 4; a box alone gets 3.
    conditions.push_back(OidColumn() + u" = ANY(" + PgParameter(firstParameter + int(values_.size())) + u"::bigint[])");
    values_.push_back(IdArray(ids_));
  }
  if (box_) {
    conditions.push_back(QuotePgName(kPgShapeBoxColumn) + u" && " +
                         PgParameter(firstParameter + int(values_.size())) + u"::box");
    values_.push_back(PgValue::Utf8(*box_));
  }
  where_.clear();
  for (size_t i = 0; i < conditions.size(); ++i) where_ += (i ? u" AND " : u" WHERE ") + conditions[i];
}

HRESULT PgRowSearch::PlanIds(const PgConnection& connection, std::shared_ptr<const TableDefinition> table,
                             const std::vector<LONG>& ids, const IID& failingInterface) {
  table_ = std::move(table);
  tableSql_ = PgSqlTableName(connection, table_->name);
  if (table_->oidField < 0) return ReportFailure(kNoOidField, failingInterface, table_->name);
  fetched_.assign(table_->fields.size(), true);
  // Repeated IDs count too, as each yields its own row.
  fitsOneBatch_ = ids.size() <= size_t(PgServerCursor::kBatchRows);  // a row per ID at most
  values_ = {IdArray(ids)};
  const std::u16string oid = OidColumn();
  // The ordinality n numbers the IDs as given, so 9, 4, 9 come back in that order, and the inner
  // join drops an ID without a row. The kes_row qualifier keeps a table column called id or n from
  // clashing with those of kes_ids.
  sql_ = SelectList(u"kes_row.") + u" FROM unnest($1::bigint[]) WITH ORDINALITY AS kes_ids (id, n) JOIN " +
         tableSql_ + u" AS kes_row ON kes_row." + oid + u" = kes_ids.id ORDER BY kes_ids.n";
  return S_OK;
}

HRESULT PgRowSearch::Open(PgConnection& connection, const IID& failingInterface, PgServerCursor* rows) const {
  if (fitsOneBatch_) return rows->OpenWhole(connection, sql_, values_, failingInterface, table_->readsInBinary);
  // The index's candidates in a search envelope mostly fit a batch.
  if (box_) return rows->OpenReused(connection, sql_, values_, callerText_, failingInterface, table_->readsInBinary);
  return rows->Open(connection, sql_, values_, failingInterface, table_->readsInBinary);
}

HRESULT PgRowSearch::Count(PgConnection& connection, LONG* count, const IID& failingInterface) const {
  *count = 0;
  // Counts by where_ alone and does not apply rowTest_, so a spatial filter must have been planned
  // without testRowsAsRead for the number to be exact.
  const PgStatement counting[] = {{u"SELECT count(*) FROM " + tableSql_ + where_, values_}};
  std::vector<PgResult> counted;
  const HRESULT hr = RunBounded(connection, false, failingInterface, counting, &counted);
  if (SUCCEEDED(hr)) *count = LONG(counted[0].Integer(0, 0));
  return hr;
}

HRESULT PgRowSearch::RunBounded(PgConnection& connection, bool keepChanges, const IID& failingInterface,
                                std::span<const PgStatement> work, std::vector<PgResult>* results,
                                bool leaveOwnOpen) {
  static const std::u16string bound = Utf8ToUtf16(kPgCallerQueryTimeout);
  // In the workspace's transaction a write keeps the former timeout aside and puts it back after.
  static const std::u16string keptAndBound =
      u"SELECT set_config('kes.former_timeout', current_setting('statement_timeout'), true), "
      u"set_config('statement_timeout', '" + Utf8ToUtf16(std::to_string(kPgCallerQueryTimeoutMs)) + u"', true)";
  static const std::u16string restored =
      u"SELECT set_config('statement_timeout', current_setting('kes.former_timeout'), true)";
  // A transaction of its own outside one (its bound holds through the commit and ends with it),
  // else a savepoint.
  const bool own = !connection.TransactionBlockOpen();
  std::vector<PgStatement> statements;
  if (own) {
    statements = {{u"BEGIN", {}}, {bound, {}}};
  } else {
    // For a read, rolling back to the savepoint also undoes the timeout. Releasing a savepoint
    // keeps settings made inside it, so a write has to save the former value and restore it
    // itself.
    statements = {{u"SAVEPOINT kes_bounded", {}}, {keepChanges ? keptAndBound : bound, {}}};
  }
  statements.insert(statements.end(), work.begin(), work.end());
  if (own) {
    if (!leaveOwnOpen) statements.push_back({keepChanges ? u"COMMIT" : u"ROLLBACK", {}});
  } else {
    statements.push_back({keepChanges ? restored : u"ROLLBACK TO SAVEPOINT kes_bounded", {}});
    statements.push_back({u"RELEASE SAVEPOINT kes_bounded", {}});
  }
  std::vector<PgResult> all;
  HRESULT hr = connection.ExecutePipeline(statements, failingInterface, &all);
  // A statement kept prepared that went stale (a column's type changed since) is prepared anew.
  for (int again = 1; FAILED(hr); --again) {
    // Undone before the retry, because PostgreSQL refuses further statements in a failed
    // transaction until it is rolled back. `again` is 1 on the first failure and 0 on the second,
    // so a stale statement gets one retry and a second failure is returned.
    connection.UndoQuietly(own ? "" : "kes_bounded");
    if (!again || !connection.TakeStaleStatement()) return hr;
    hr = connection.ExecutePipeline(statements, failingInterface, &all);
  }
  results->clear();
  // Both branches above put exactly two statements before the work. For one count the results are
  // BEGIN, the bound, the count and ROLLBACK, and the count is all[2]; another leading statement
  // would have to change this index.
  for (size_t i = 0; i < work.size(); ++i) results->push_back(std::move(all[2 + i]));
  return S_OK;
}
